#pragma once
// Strict conversion between UTF-8 and UTF-16. Input that is not well-formed (a truncated
// or overlong UTF-8 sequence, an encoded surrogate, a value beyond U+10FFFF, an unpaired
// UTF-16 surrogate) makes the conversion fail: nothing is replaced or guessed. Embedded
// zero characters are ordinary characters.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::optional<std::u16string> Utf8ToUtf16(std::string_view text);
std::optional<std::string> Utf16ToUtf8(std::u16string_view text);

}  // namespace platform
