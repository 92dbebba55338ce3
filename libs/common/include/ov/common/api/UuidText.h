#pragma once
// The text form of a Uuid: 36 characters, 32 lower-case hexadecimal digits grouped 8-4-4-4-12.
// Ids of the Microsoft variant (top bits of byte 8 are 110) show their first three groups
// in reverse byte order; every other id shows bytes 0 to 15 in order.
#include <string>
#include <string_view>

#include "ov/common/api/Uuid.h"

namespace ov::common {

// Number of characters in the text form of an id.
inline constexpr size_t UUID_TEXT_LENGTH = 36;

// Answers the 36-character text of the id.
std::string UuidToString(const Uuid& id);

// Writes exactly 36 characters at *cursor (no terminator) and advances *cursor past them.
// Writes nothing when cursor or *cursor is null.
void UuidToString(const Uuid& id, char** cursor) noexcept;

// Parses a 36-character id text (hexadecimal digits of either case); the nil id for any
// other text.
Uuid UuidFromString(std::string_view text) noexcept;

}  // namespace ov::common
