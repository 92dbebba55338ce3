/*
 * Converts UUIDs to lowercase 8-4-4-4-12 text and back, accepting either letter case when reading.
 * The variant bits in byte 8 choose the byte order for both directions, so a round trip restores
 * the same bytes. Text that is malformed gives the nil id.
 */
#include "ov/common/api/UuidText.h"

namespace ov::common {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Byte index shown at each of the 16 byte positions of the text.
constexpr uint8_t kTextOrder[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// Reverses the first three groups, which this variant stores little-endian: bytes 00 11 22 33 are
// shown as 33221100. The table is its own inverse.
constexpr uint8_t kMicrosoftTextOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

// Character position of the first digit of each byte position of the text.
constexpr uint8_t kDigitPositions[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};

constexpr bool IsDashPosition(size_t position) {
    return position == 8 || position == 13 || position == 18 || position == 23;
}

constexpr bool IsMicrosoftVariant(uint8_t byte8) { return (byte8 & 0xE0) == 0xC0; }

constexpr const uint8_t* TextOrder(uint8_t byte8) {
    return IsMicrosoftVariant(byte8) ? kMicrosoftTextOrder : kTextOrder;
}

constexpr int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void WriteText(const Uuid& id, char* out) noexcept {
    const uint8_t* order = TextOrder(id.bytes[8]);
    out[8] = out[13] = out[18] = out[23] = '-';
    for (size_t i = 0; i < 16; ++i) {
        const uint8_t byte = id.bytes[order[i]];
        out[kDigitPositions[i]] = kHexDigits[byte >> 4];
        out[kDigitPositions[i] + 1] = kHexDigits[byte & 0x0F];
    }
}

}  // namespace

std::string UuidToString(const Uuid& id) {
    std::string text(UUID_TEXT_LENGTH, '-');
    WriteText(id, text.data());
    return text;
}

// Writes no terminator and needs room for UUID_TEXT_LENGTH characters; the cursor ends just past
// them, ready for more text.
void UuidToString(const Uuid& id, char** cursor) noexcept {
    if (cursor == nullptr || *cursor == nullptr) return;
    WriteText(id, *cursor);
    *cursor += UUID_TEXT_LENGTH;
}

Uuid UuidFromString(std::string_view text) noexcept {
    if (text.size() != UUID_TEXT_LENGTH) return Uuid{};
    for (size_t position = 0; position < UUID_TEXT_LENGTH; ++position) {
        const bool valid = IsDashPosition(position) ? text[position] == '-' : HexValue(text[position]) >= 0;
        if (!valid) return Uuid{};
    }
    uint8_t shown[16];
    for (size_t i = 0; i < 16; ++i) {
        shown[i] = uint8_t(HexValue(text[kDigitPositions[i]]) << 4 | HexValue(text[kDigitPositions[i] + 1]));
    }
    // Byte 8 sits at position 8 in both orders, so the variant can be read before the other bytes
    // are put in place.
    const uint8_t* order = TextOrder(shown[8]);
    Uuid id;
    for (size_t i = 0; i < 16; ++i) id.bytes[order[i]] = shown[i];
    return id;
}

}  // namespace ov::common
