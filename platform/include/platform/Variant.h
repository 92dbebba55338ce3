#pragma once
// VARIANT: a tagged value of one of the types below. The owner of a VARIANT holding a BSTR
// frees it through VariantClear; copying the struct itself copies only the pointer.
#include "platform/Bstr.h"
#include "platform/HResult.h"
#include "platform/Types.h"

namespace platform {

using VARTYPE = uint16_t;

inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_R4 = 4;
inline constexpr VARTYPE VT_R8 = 5;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_BOOL = 11;
inline constexpr VARTYPE VT_UI4 = 19;
inline constexpr VARTYPE VT_INT = 22;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONG lVal;             // VT_I4
        INT intVal;            // VT_INT
        ULONG ulVal;           // VT_UI4
        FLOAT fltVal;          // VT_R4
        DOUBLE dblVal;         // VT_R8
        VARIANT_BOOL boolVal;  // VT_BOOL
        BSTR bstrVal;          // VT_BSTR; null is an empty string
    };
};

// Makes the VARIANT empty without looking at what it held.
void VariantInit(VARIANT* variant) noexcept;

// Frees what the VARIANT owns and makes it empty. E_INVALIDARG for null; DISP_E_BADVARTYPE
// (VARIANT unchanged) for a type not listed above.
HRESULT VariantClear(VARIANT* variant) noexcept;

// Clears `destination`, then gives it a copy of `source` (a BSTR is duplicated, embedded
// zero characters included). Copying a VARIANT onto itself changes nothing. Errors:
// E_INVALIDARG (a null argument), DISP_E_BADVARTYPE (either type unknown; nothing changed),
// E_OUTOFMEMORY (the destination is then empty).
HRESULT VariantCopy(VARIANT* destination, const VARIANT* source) noexcept;

// Puts into `destination` the value of `source` converted to `type`; the two may be the
// same VARIANT. The conversions:
// - to the source's own type: a copy, as VariantCopy makes it;
// - to VT_EMPTY: an empty VARIANT;
// - to VT_BSTR: VT_EMPTY gives an empty text; integers print in decimal; VT_R4 and VT_R8
//   print in the invariant form with 7 and 15 significant digits ("2.5", "0.05", "1E+20");
//   VT_BOOL gives "-1" for true and "0" for false;
// - to VT_UI4: VT_EMPTY gives 0; VT_I4 and VT_INT keep their value when it is not
//   negative; VT_R4 and VT_R8 round to the nearest integer, halves to even; VT_BOOL true
//   gives 0xFFFFFFFF (the bits of VARIANT_TRUE); a text is read in the invariant form:
//   optional blanks, an optional sign, decimal digits with an optional "." and fraction, an
//   optional exponent ("e" or "E", optional sign, digits), optional blanks; it is then
//   rounded the same way.
// Errors (the destination is left as it was): E_INVALIDARG for a null argument or flags
// other than 0; DISP_E_BADVARTYPE for an unknown type; DISP_E_TYPEMISMATCH for a text that
// is not a number; DISP_E_OVERFLOW for a value outside 0 to 4294967295; E_NOTIMPL for a
// conversion to another type; E_OUTOFMEMORY.
HRESULT VariantChangeType(VARIANT* destination, const VARIANT* source, USHORT flags, VARTYPE type) noexcept;

}  // namespace platform
