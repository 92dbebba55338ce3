#pragma once
// Locale names of Windows locale ids.
#include "platform/Types.h"

namespace platform {

// The longest locale name in characters, terminator included.
inline constexpr int32_t LOCALE_NAME_MAX_LENGTH = 85;

// A locale id of a language id with the default sort order (MAKELCID(language, SORT_DEFAULT)).
constexpr LCID MakeLcid(LANGID language) noexcept { return LCID(language); }

// Writes the name ("en-US") of a known locale id, terminated, into `name` and answers the
// characters written, terminator included. With `capacity` 0 it answers the characters
// needed and writes nothing. Answers 0 for an unknown locale id, a capacity too small or
// negative, or a null `name` with a non-zero capacity. `flags` are not looked at.
// The known ids are a table of common locales, not every locale Windows has.
int32_t LCIDToLocaleName(LCID locale, char16_t* name, int32_t capacity, DWORD flags) noexcept;

}  // namespace platform
