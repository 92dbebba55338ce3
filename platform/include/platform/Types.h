#pragma once
// Windows data types with the widths they have on Windows. `long` is 64 bits here, so
// none of these is ever declared through it.
#include <cstdint>

namespace platform {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using BOOL = int32_t;
using HRESULT = int32_t;
using VARIANT_BOOL = int16_t;

// A Windows file time: 100-nanosecond intervals since 1601-01-01 00:00 UTC, split in halves.
struct FILETIME {
    DWORD lowDateTime;
    DWORD highDateTime;
};

}  // namespace platform
