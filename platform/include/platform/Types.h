#pragma once
// Windows data types with the widths they have on Windows. `long` is 64 bits here, so
// none of these is ever declared through it; wide text is UTF-16 in `char16_t`, never
// `wchar_t` (32 bits here).
#include <cstdint>

namespace platform {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using USHORT = uint16_t;
using INT = int32_t;
using UINT = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using FLOAT = float;
using DOUBLE = double;
using BOOL = int32_t;
using HRESULT = int32_t;
using VARIANT_BOOL = int16_t;
using OLECHAR = char16_t;
using LPVOID = void*;
using HINSTANCE = void*;
using LANGID = WORD;
using LCID = DWORD;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// The classic path capacity in characters, terminator included.
inline constexpr DWORD MAX_PATH = 260;

// A Windows file time: 100-nanosecond intervals since 1601-01-01 00:00 UTC, split in halves.
struct FILETIME {
    DWORD lowDateTime;
    DWORD highDateTime;
};

}  // namespace platform
