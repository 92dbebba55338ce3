#pragma once
// BSTR: a counted UTF-16 string. The pointer addresses the first character; the four bytes
// before it hold the length in bytes (terminator excluded), and a zero character follows
// the last one. The text may hold zero characters of its own. A null BSTR is an empty
// string to every routine here.
#include "platform/Types.h"

namespace platform {

using BSTR = OLECHAR*;

// A copy of the zero-terminated text; null for a null text or when memory runs out.
BSTR SysAllocString(const OLECHAR* text) noexcept;
// A string of `length` characters copied from `text`, or zero characters for a null text;
// null when memory runs out or the length in bytes does not fit 32 bits.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length) noexcept;
// Frees a string made by the routines above; a null string is ignored.
void SysFreeString(BSTR text) noexcept;
// The number of characters (0 for null).
UINT SysStringLen(BSTR text) noexcept;

}  // namespace platform
