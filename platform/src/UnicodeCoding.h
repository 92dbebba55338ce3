#pragma once
// Code-point steps shared by the converters of this library.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::detail {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The code point starting at text[position], advancing position past it; nullopt (position
// unchanged) when the code units there are not a well-formed character.
std::optional<char32_t> DecodeUtf8(std::string_view text, size_t& position) noexcept;
std::optional<char32_t> DecodeUtf16(std::u16string_view text, size_t& position) noexcept;

void AppendUtf8(std::string& out, char32_t codePoint);
void AppendUtf16(std::u16string& out, char32_t codePoint);

}  // namespace platform::detail
