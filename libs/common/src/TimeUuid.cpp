/*
 * Makes version 6 UUIDs from a 100 ns system clock, a 14-bit clock sequence and a random 48-bit
 * node. One TimeUuidState serves the process and is built on first use: it seeds two Pcg32
 * generators from the clock, the random device and two addresses, then draws its node and starting
 * sequence from them. Next holds a mutex over the sequence, node and last timestamp, while the
 * clock is read before that lock is taken. Tests can replace the clock through a pair of atomics.
 */
#include "internal/ov/common/TimeUuid.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <random>

#include "platform/Module.h"

namespace ov::common {
namespace {

constexpr uint64_t kNodeRange = uint64_t(1) << 48;
constexpr uint64_t kNodeMulticastBit = uint64_t(1) << 40;
constexpr uint16_t kClockSeqRange = 0x4000;
constexpr int kNodeRedraws = 128;

std::atomic<bool> g_clockFrozen{false};
std::atomic<uint64_t> g_frozenTimestamp{0};

// The system-time routine, looked up once it is found and kept for the process. Two threads
// may look it up at the same time; both find the same routine.
std::atomic<platform::GetSystemTimeRoutine> g_systemTime{nullptr};

// A failed lookup is not stored, so the next call tries again. The precise routine is preferred,
// with the coarser one as fallback.
platform::GetSystemTimeRoutine FindSystemTimeRoutine() noexcept {
    platform::GetSystemTimeRoutine routine = g_systemTime.load(std::memory_order_relaxed);
    if (routine != nullptr) return routine;
    platform::HMODULE kernel = platform::GetModuleHandle("Kernel32.dll");
    if (kernel == nullptr) return nullptr;
    platform::FARPROC found = platform::GetProcAddress(kernel, "GetSystemTimePreciseAsFileTime");
    if (found == nullptr) found = platform::GetProcAddress(kernel, "GetSystemTimeAsFileTime");
    if (found == nullptr) return nullptr;
    routine = reinterpret_cast<platform::GetSystemTimeRoutine>(found);
    g_systemTime.store(routine, std::memory_order_relaxed);
    return routine;
}

uint64_t Mix64(uint64_t x) noexcept {
    x += 0x9e3779b97f4a7c15;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9;
    x = (x ^ (x >> 27)) * 0x94d049bb133111eb;
    return x ^ (x >> 31);
}

// Where the random device has no entropy source it throws; the seed then comes from the
// monotonic clock, the process id and a stack address, so that ids are still made (a nil
// material id could not be read back).
uint32_t DrawSeed(TimeUuidState::RandomDevice randomDevice) noexcept {
    try {
        return randomDevice();
    } catch (...) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const int local = 0;
        uint64_t x = Mix64(uint64_t(now.tv_sec) * 1000000000 + uint64_t(now.tv_nsec));
        x = Mix64(x ^ uint64_t(getpid()));
        x = Mix64(x ^ uint64_t(reinterpret_cast<uintptr_t>(&local)));
        return uint32_t(x ^ (x >> 32));
    }
}

uint32_t SystemRandomDevice() {
    std::random_device device;
    return device();
}

uint64_t Draw64(std::mt19937& twister) {
    const uint64_t high = twister();
    const uint64_t low = twister();
    return high << 32 | low;
}

// A failed construction leaves a null pointer in the static for good: it is not retried, and
// GenerateTimeUuid then gives nil ids.
TimeUuidState* ProcessState() noexcept {
    static const std::unique_ptr<TimeUuidState> state = []() noexcept -> std::unique_ptr<TimeUuidState> {
        try {
            return std::make_unique<TimeUuidState>(&GetUuidTimestamp, &SystemRandomDevice);
        } catch (...) {
            return nullptr;
        }
    }();
    return state.get();
}

}  // namespace

uint64_t GetUuidTimestamp() noexcept {
    // Acquire pairs with the release store of the flag, which comes after the store of the
    // timestamp, so a thread that sees the flag also sees the frozen time.
    if (g_clockFrozen.load(std::memory_order_acquire))
        return g_frozenTimestamp.load(std::memory_order_acquire);
    platform::GetSystemTimeRoutine routine = FindSystemTimeRoutine();
    if (routine == nullptr) return 0;
    platform::FILETIME fileTime{};
    routine(&fileTime);
    return (uint64_t(fileTime.highDateTime) << 32 | fileTime.lowDateTime) + UUID_EPOCH_TO_FILE_TIME;
}

void GenerateTimeUuid(Uuid* out) noexcept {
    if (out == nullptr) return;
    TimeUuidState* state = ProcessState();
    if (state == nullptr) {
        *out = Uuid{};
        return;
    }
    // Read after ProcessState, since the first call sets last_ while building the state; an
    // earlier reading would look like a clock step backwards.
    const uint64_t now = GetUuidTimestamp();
    *out = state->Next(now);
}

void Pcg32::Seed(uint64_t initialState, uint64_t sequence) noexcept {
    state = 0;
    // The increment must be odd for the generator to run through its full 2^64 period.
    increment = sequence << 1 | 1;
    Next();
    state += initialState;
    Next();
}

uint32_t Pcg32::Next() noexcept {
    const uint64_t old = state;
    state = old * 6364136223846793005ULL + increment;
    const uint32_t shifted = uint32_t(((old >> 18) ^ old) >> 27);
    const uint32_t rotation = uint32_t(old >> 59);
    // The mask keeps the left shift below 32: with rotation 0 it shifts by 0 instead of 32, which
    // would be undefined.
    return (shifted >> rotation) | (shifted << ((32 - rotation) & 31));
}

// Joins one draw from each generator into 64 bits and rejects values below 2^64 mod n, so that the
// remainder is unbiased. For n = 10 the threshold is 6, leaving a multiple of 10 accepted values.
// Both ranges used here are powers of two, so their threshold is 0 and the first draw is taken.
uint64_t RandomBelow(Pcg32& a, Pcg32& b, uint64_t n) noexcept {
    if (n == 0) return 0;
    const uint64_t threshold = (0 - n) % n;
    for (;;) {
        const uint64_t high = a.Next();
        const uint64_t x = high << 32 | b.Next();
        if (x >= threshold) return x % n;
    }
}

// Stores the low 60 bits of the timestamp, highest first, so ids compare bytewise in time order.
// Timestamp 0x123456789ABCDEF gives bytes 12 34 56 78 9A BC 6D EF, the 6 being the version; the
// top two bits of byte 8 hold the variant.
Uuid PackTimeUuid(uint64_t timestamp, uint16_t clockSequence, uint64_t node) noexcept {
    Uuid id;
    id.bytes[0] = uint8_t(timestamp >> 52);
    id.bytes[1] = uint8_t(timestamp >> 44);
    id.bytes[2] = uint8_t(timestamp >> 36);
    id.bytes[3] = uint8_t(timestamp >> 28);
    id.bytes[4] = uint8_t(timestamp >> 20);
    id.bytes[5] = uint8_t(timestamp >> 12);
    id.bytes[6] = uint8_t(0x60 | ((timestamp >> 8) & 0x0F));
    id.bytes[7] = uint8_t(timestamp);
    id.bytes[8] = uint8_t(0x80 | ((clockSequence >> 8) & 0x3F));
    id.bytes[9] = uint8_t(clockSequence);
    for (int i = 0; i < 6; ++i) id.bytes[10 + i] = uint8_t(node >> (40 - 8 * i));
    return id;
}

TimeUuidState::TimeUuidState(Clock clock, RandomDevice randomDevice) {
    const uint64_t t = clock();
    const uint64_t sequenceA = ~t ^ uint64_t(reinterpret_cast<uintptr_t>(this));
    const uint64_t sequenceB = t ^ uint64_t(reinterpret_cast<uintptr_t>(clock));

    std::mt19937 twister(DrawSeed(randomDevice));
    const uint64_t hA = Draw64(twister);
    const uint64_t hB = Draw64(twister);
    a_.Seed(hA ^ t, sequenceA);
    b_.Seed(~t ^ hB, sequenceB);

    last_ = clock();
    node_ = DrawNode();
    clockSeq_ = uint16_t(RandomBelow(a_, b_, kClockSeqRange));
    initialClockSeq_ = clockSeq_;
}

uint64_t TimeUuidState::DrawNode() noexcept { return RandomBelow(a_, b_, kNodeRange) | kNodeMulticastBit; }

Uuid TimeUuidState::Next(uint64_t now) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    // Covers a repeated tick, a clock set back, and threads arriving out of order after reading
    // the clock. With last_ = 100, now = 100 and sequence 7, the id carries 100 and 8.
    if (now <= last_) {
        clockSeq_ = uint16_t(clockSeq_ + 1);
        if (clockSeq_ == kClockSeqRange) clockSeq_ = 0;
        if (clockSeq_ == initialClockSeq_) {
            // The clock sequence went all the way round without the clock moving: a new node
            // keeps the ids apart.
            const uint64_t previous = node_;
            int draws = 0;
            do {
                node_ = DrawNode();
            } while (node_ == previous && ++draws < kNodeRedraws);
            if (node_ == previous) node_ = (previous + 1 == kNodeRange) ? 0 : previous + 1;
        }
    }
    last_ = now;
    return PackTimeUuid(now, clockSeq_, node_);
}

void FreezeUuidClockForTesting(uint64_t timestamp) noexcept {
    g_frozenTimestamp.store(timestamp, std::memory_order_release);
    g_clockFrozen.store(true, std::memory_order_release);
}

void UnfreezeUuidClockForTesting() noexcept { g_clockFrozen.store(false, std::memory_order_release); }

}  // namespace ov::common
