#pragma once
// Time-based UUIDs (version 6, time-ordered layout) and their random source.
#include <cstdint>
#include <mutex>

#include "ov/common/api/Uuid.h"

namespace ov::common {

// 100-nanosecond intervals between the UUID epoch (1582-10-15) and the Windows file-time
// epoch (1601-01-01).
inline constexpr uint64_t UUID_EPOCH_TO_FILE_TIME = 5748192000000000;

// The current time as 100-nanosecond intervals since 1582-10-15 00:00 UTC; 0 when the
// system offers no time routine.
uint64_t GetUuidTimestamp() noexcept;

// Writes a new time-based id to *out, or the nil id when the generator could not be made.
// Any thread may call it.
void GenerateTimeUuid(Uuid* out) noexcept;

// One PCG32 stream (XSH-RR output).
struct Pcg32 {
    uint64_t state = 0;
    uint64_t increment = 0;

    void Seed(uint64_t initialState, uint64_t sequence) noexcept;
    uint32_t Next() noexcept;
};

// A value uniform in [0, n) from 64-bit draws (a's output high, b's low), rejecting the draws
// below (2^64 - n) mod n. Answers 0 for n == 0.
uint64_t RandomBelow(Pcg32& a, Pcg32& b, uint64_t n) noexcept;

// Packs a version-6 id: 60-bit timestamp, 14-bit clock sequence, 48-bit node.
Uuid PackTimeUuid(uint64_t timestamp, uint16_t clockSequence, uint64_t node) noexcept;

// The generator's state; the process keeps one, made on first use. Tests make their own
// with a frozen clock or a failing random device.
class TimeUuidState {
public:
    using Clock = uint64_t (*)() noexcept;
    // One 32-bit value from a non-deterministic source; may throw.
    using RandomDevice = uint32_t (*)();

    TimeUuidState(Clock clock, RandomDevice randomDevice);
    TimeUuidState(const TimeUuidState&) = delete;
    TimeUuidState& operator=(const TimeUuidState&) = delete;

    // Makes the id for the timestamp `now`, read by the caller before the call.
    Uuid Next(uint64_t now) noexcept;

private:
    uint64_t DrawNode() noexcept;

    Pcg32 a_;
    Pcg32 b_;
    std::mutex mutex_;
    uint64_t last_ = 0;
    uint64_t node_ = 0;
    uint16_t clockSeq_ = 0;
    uint16_t initialClockSeq_ = 0;
};

// Test hooks: while frozen, GetUuidTimestamp answers `timestamp` instead of reading the clock.
void FreezeUuidClockForTesting(uint64_t timestamp) noexcept;
void UnfreezeUuidClockForTesting() noexcept;

}  // namespace ov::common
