#pragma once
// A 16-byte identifier kept in the byte order of its text form.
#include <cstdint>

namespace ov::common {

struct Uuid {
    uint8_t bytes[16] = {};

    constexpr bool operator==(const Uuid& other) const noexcept {
        for (int i = 0; i < 16; ++i) {
            if (bytes[i] != other.bytes[i]) return false;
        }
        return true;
    }
};

// Packs the seven id parts of an interface declaration into id bytes, most significant byte first.
constexpr Uuid MakeUuid(uint32_t d1, uint16_t d2, uint16_t d3, uint8_t d4, uint8_t d5, uint16_t d6,
                        uint32_t d7) noexcept {
    Uuid u{};
    u.bytes[0] = uint8_t(d1 >> 24);
    u.bytes[1] = uint8_t(d1 >> 16);
    u.bytes[2] = uint8_t(d1 >> 8);
    u.bytes[3] = uint8_t(d1);
    u.bytes[4] = uint8_t(d2 >> 8);
    u.bytes[5] = uint8_t(d2);
    u.bytes[6] = uint8_t(d3 >> 8);
    u.bytes[7] = uint8_t(d3);
    u.bytes[8] = d4;
    u.bytes[9] = d5;
    u.bytes[10] = uint8_t(d6 >> 8);
    u.bytes[11] = uint8_t(d6);
    u.bytes[12] = uint8_t(d7 >> 24);
    u.bytes[13] = uint8_t(d7 >> 16);
    u.bytes[14] = uint8_t(d7 >> 8);
    u.bytes[15] = uint8_t(d7);
    return u;
}

}  // namespace ov::common
