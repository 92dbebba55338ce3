/*
 * Clears, copies and converts VARIANT values for a fixed set of type tags, refusing other tags
 * before a payload is read. Conversion builds its result in a local VARIANT and replaces the
 * destination last, so a failed conversion leaves the destination as it was, and source and
 * destination may be the same object. Numbers become text through std::to_chars, and text becomes
 * a number through a string of decimal digits, so neither direction follows the process locale. A
 * destination must be initialised beforehand, because its tag is read, and a BSTR in it freed,
 * before it is overwritten.
 */
#include "platform/Variant.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
namespace {

// A tag added here also needs a case in FormatValue and ToUi4, whose default branches would
// otherwise treat it as VT_EMPTY and VT_UI4.
bool IsKnownType(VARTYPE type) noexcept {
    switch (type) {
        case VT_EMPTY:
        case VT_I4:
        case VT_R4:
        case VT_R8:
        case VT_BSTR:
        case VT_BOOL:
        case VT_UI4:
        case VT_INT:
            return true;
        default:
            return false;
    }
}

VARIANT MakeEmpty() noexcept {
    VARIANT variant;
    VariantInit(&variant);
    return variant;
}

// --- to text ---

// A BSTR of ASCII text.
BSTR AllocAscii(std::string_view text) noexcept {
    BSTR result = SysAllocStringLen(nullptr, UINT(text.size()));
    if (result != nullptr) {
        // The step through unsigned char keeps a negative char from being sign-extended into a
        // high UTF-16 unit.
        for (size_t i = 0; i < text.size(); ++i) result[i] = char16_t(static_cast<unsigned char>(text[i]));
    }
    return result;
}

template <class Integer>
BSTR FormatInteger(Integer value) noexcept {
    // The longest 32-bit result, "-2147483648", takes 11 characters. std::to_chars writes no
    // terminator, so the length comes from the returned pointer.
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return AllocAscii(std::string_view(buffer, size_t(result.ptr - buffer)));
}

// printf's "%.<digits>G" in the "C" locale, whatever locale the process has set.
BSTR FormatReal(double value, int significantDigits) noexcept {
    // With at most 15 significant digits the longest form is like "-1.23456789012345e-308", 22
    // characters, so the conversion cannot run out of room.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general,
                                      significantDigits);
    // std::to_chars writes lower case, so 1e+20 becomes 1E+20 and inf becomes INF here.
    for (char* c = buffer; c != result.ptr; ++c) {
        if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');
    }
    return AllocAscii(std::string_view(buffer, size_t(result.ptr - buffer)));
}

// The text of a value of a known type other than VT_BSTR; null when memory runs out.
BSTR FormatValue(const VARIANT& source) noexcept {
    switch (source.vt) {
        case VT_I4: return FormatInteger(source.lVal);
        case VT_INT: return FormatInteger(source.intVal);
        case VT_UI4: return FormatInteger(source.ulVal);
        // Seven digits hide the noise of widening: 0.1f as a double is about 0.100000001490116,
        // yet prints as 0.1.
        case VT_R4: return FormatReal(double(source.fltVal), 7);
        case VT_R8: return FormatReal(source.dblVal, 15);
        case VT_BOOL: return AllocAscii(source.boolVal != VARIANT_FALSE ? "-1" : "0");
        default: return AllocAscii("");
    }
}

// --- to an unsigned 32-bit number ---

constexpr double kLargestUi4 = double(std::numeric_limits<ULONG>::max());

// Rounds to the nearest integer, halves to the even neighbour, independent of the
// floating-point rounding mode; DISP_E_OVERFLOW outside the range of ULONG.
HRESULT RoundToUi4(double value, ULONG* out) noexcept {
    // NaN compares false with both limits below, so without this test it would reach the cast to
    // ULONG.
    if (std::isnan(value)) return DISP_E_OVERFLOW;
    double whole = std::floor(value);
    const double fraction = value - whole;
    // 2.5 stays 2 because 2 is even, 3.5 becomes 4, and -0.5 has floor -1, which is odd, so it
    // rises to 0 and is accepted.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
    // Tested after rounding: 4294967295.5 rounds up to 4294967296 and overflows. Infinities end
    // here too.
    if (whole < 0.0 || whole > kLargestUi4) return DISP_E_OVERFLOW;
    *out = ULONG(whole);
    return S_OK;
}

// A decimal number as read from text: sign, significant digits without leading or
// trailing zeros (empty for zero), and the power of ten of the last digit.
struct DecimalNumber {
    bool negative = false;
    std::string digits;
    int64_t exponent = 0;
};

bool IsBlank(char16_t c) noexcept { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
bool IsDigit(char16_t c) noexcept { return c >= u'0' && c <= u'9'; }

// Accepts one number with optional blanks around it, and nullopt for anything else. "12.50" first
// gives digits "1250" with exponent -2, then "125" with -1; ".05" gives "5" with -2. Growing the
// digit string can throw when memory is short.
std::optional<DecimalNumber> ParseDecimal(std::u16string_view text) {
    size_t i = 0;
    const size_t end = text.size();
    while (i < end && IsBlank(text[i])) ++i;
    DecimalNumber number;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) number.negative = text[i++] == u'-';
    bool sawDigit = false;
    int64_t exponent = 0;
    auto readDigits = [&](bool fraction) {
        for (; i < end && IsDigit(text[i]); ++i) {
            sawDigit = true;
            // Leading zeros carry no value; in the fraction they still move the point.
            if (number.digits.empty() && text[i] == u'0') {
                if (fraction) --exponent;
                continue;
            }
            number.digits.push_back(char(text[i]));
            if (fraction) --exponent;
        }
    };
    readDigits(false);
    if (i < end && text[i] == u'.') {
        ++i;
        readDigits(true);
    }
    // Rejects empty text, a lone sign and a lone point, while "5." and ".5" pass.
    if (!sawDigit) return std::nullopt;
    if (i < end && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < end && (text[i] == u'+' || text[i] == u'-')) negativeExponent = text[i++] == u'-';
        if (i == end || !IsDigit(text[i])) return std::nullopt;
        int64_t written = 0;
        constexpr int64_t kSaturated = int64_t(1) << 40;  // far beyond any number that matters
        // Clamping after each digit keeps the product far inside int64_t, however long the written
        // exponent is.
        for (; i < end && IsDigit(text[i]); ++i) written = std::min(kSaturated, written * 10 + (text[i] - u'0'));
        exponent += negativeExponent ? -written : written;
    }
    while (i < end && IsBlank(text[i])) ++i;
    if (i != end) return std::nullopt;
    // Leaves a non-zero last digit, which DecimalToUi4 relies on to tell an exact half from more
    // than a half.
    while (!number.digits.empty() && number.digits.back() == '0') {
        number.digits.pop_back();
        ++exponent;
    }
    number.exponent = exponent;
    return number;
}

HRESULT DecimalToUi4(const DecimalNumber& number, ULONG* out) noexcept {
    if (number.digits.empty()) {
        *out = 0;
        return S_OK;
    }
    // Digits before the decimal point; the leading digit is not zero.
    const int64_t wholeDigits = int64_t(number.digits.size()) + number.exponent;
    // Eleven whole digits mean at least 10000000000, beyond ULONG; up to ten fit easily in the
    // 64-bit accumulator.
    if (wholeDigits > 10) return DISP_E_OVERFLOW;
    uint64_t whole = 0;
    for (int64_t d = 0; d < wholeDigits; ++d) {
        // Positions past the stored digits are the zeros the exponent stands for: "12" with
        // exponent 2 yields 1200.
        whole = whole * 10 + (d < int64_t(number.digits.size()) ? uint64_t(number.digits[size_t(d)] - '0') : 0);
    }
    // The first digit behind the point and whether any non-zero digit follows it.
    int firstFraction = 0;
    bool moreFraction = false;
    if (wholeDigits >= 0 && wholeDigits < int64_t(number.digits.size())) {
        firstFraction = number.digits[size_t(wholeDigits)] - '0';
        // No trailing zeros are stored, so one more digit is enough to prove a non-zero remainder.
        moreFraction = wholeDigits + 1 < int64_t(number.digits.size());
    } else if (wholeDigits < 0) {
        moreFraction = true;  // below 0.1: rounds down
    }
    // Halves go to the even neighbour as in RoundToUi4: 12.5 gives 12, 13.5 gives 14, and 12.51
    // gives 13.
    if (firstFraction > 5 || (firstFraction == 5 && (moreFraction || whole % 2 == 1))) ++whole;
    // The sign is judged after rounding, so "-0.4" is accepted as 0 while "-1" overflows.
    if (whole != 0 && number.negative) return DISP_E_OVERFLOW;
    if (whole > std::numeric_limits<ULONG>::max()) return DISP_E_OVERFLOW;
    *out = ULONG(whole);
    return S_OK;
}

HRESULT ToUi4(const VARIANT& source, ULONG* out) {
    switch (source.vt) {
        case VT_EMPTY: *out = 0; return S_OK;
        case VT_I4:
        case VT_INT: {
            const LONG value = source.vt == VT_I4 ? source.lVal : source.intVal;
            if (value < 0) return DISP_E_OVERFLOW;
            *out = ULONG(value);
            return S_OK;
        }
        case VT_R4: return RoundToUi4(double(source.fltVal), out);
        case VT_R8: return RoundToUi4(source.dblVal, out);
        // The 16-bit value is sign-extended first, so VARIANT_TRUE (-1) becomes 4294967295.
        case VT_BOOL: *out = ULONG(LONG(source.boolVal)); return S_OK;
        case VT_BSTR: {
            // The length comes from the BSTR itself, so an embedded null character is parsed, and
            // refused, like other stray text. A null BSTR has length 0 and ends as a type
            // mismatch.
            const std::optional<DecimalNumber> number =
                ParseDecimal(std::u16string_view(source.bstrVal == nullptr ? u"" : source.bstrVal,
                                                 SysStringLen(source.bstrVal)));
            if (!number) return DISP_E_TYPEMISMATCH;
            return DecimalToUi4(*number, out);
        }
        default: *out = source.ulVal; return S_OK;  // VT_UI4
    }
}

}  // namespace

void VariantInit(VARIANT* variant) noexcept {
    if (variant != nullptr) std::memset(variant, 0, sizeof *variant);
}

HRESULT VariantClear(VARIANT* variant) noexcept {
    if (variant == nullptr) return E_INVALIDARG;
    // An unknown tag leaves the variant untouched, since its payload might own something this code
    // cannot release.
    if (!IsKnownType(variant->vt)) return DISP_E_BADVARTYPE;
    if (variant->vt == VT_BSTR) SysFreeString(variant->bstrVal);
    VariantInit(variant);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* destination, const VARIANT* source) noexcept {
    if (destination == nullptr || source == nullptr) return E_INVALIDARG;
    if (!IsKnownType(source->vt) || !IsKnownType(destination->vt)) return DISP_E_BADVARTYPE;
    if (destination == source) return S_OK;
    // The old value goes before the copy is allocated, so E_OUTOFMEMORY leaves the destination
    // empty, not with its former value.
    VariantClear(destination);
    if (source->vt == VT_BSTR && source->bstrVal != nullptr) {
        BSTR copy = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
        if (copy == nullptr) return E_OUTOFMEMORY;
        *destination = *source;
        // The structure assignment copied the source's pointer; replacing it gives each variant
        // its own string to free.
        destination->bstrVal = copy;
        return S_OK;
    }
    *destination = *source;
    return S_OK;
}

HRESULT VariantChangeType(VARIANT* destination, const VARIANT* source, USHORT flags, VARTYPE type) noexcept {
    if (destination == nullptr || source == nullptr || flags != 0) return E_INVALIDARG;
    if (!IsKnownType(source->vt) || !IsKnownType(destination->vt) || !IsKnownType(type)) return DISP_E_BADVARTYPE;
    VARIANT result = MakeEmpty();
    // Taken first so that FormatValue never meets a VT_BSTR source and ToUi4 never needs a case
    // for equal types.
    if (type == source->vt) {
        const HRESULT copied = VariantCopy(&result, source);
        if (FAILED(copied)) return copied;
    } else if (type == VT_BSTR) {
        result.bstrVal = FormatValue(*source);
        if (result.bstrVal == nullptr) return E_OUTOFMEMORY;
        result.vt = VT_BSTR;
    } else if (type == VT_UI4) {
        // The digit string may throw, and this function is noexcept; a caught exception leaves the
        // preset E_OUTOFMEMORY as the answer.
        HRESULT converted = E_OUTOFMEMORY;
        try {
            converted = ToUi4(*source, &result.ulVal);
        } catch (...) {
        }
        if (FAILED(converted)) return converted;
        result.vt = VT_UI4;
    } else if (type != VT_EMPTY) {
        return E_NOTIMPL;
    }
    // The source has been fully read by now, so clearing is harmless even when it is the
    // destination. The plain assignment then hands over the result's BSTR, and the local must not
    // be cleared.
    VariantClear(destination);
    *destination = result;
    return S_OK;
}

}  // namespace platform
