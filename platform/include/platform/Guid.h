#pragma once
// GUID in the Windows layout: the first group a 32-bit number and the second and third
// 16-bit numbers, each stored in the machine's (little-endian) order, then the last
// eight bytes in text order.
#include <cstddef>
#include <string_view>

#include "platform/Types.h"

namespace platform {

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

    friend constexpr bool operator==(const GUID&, const GUID&) = default;
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

namespace detail {

consteval uint32_t GuidHexDigit(char c) {
    if (c >= '0' && c <= '9') return uint32_t(c - '0');
    if (c >= 'a' && c <= 'f') return uint32_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return uint32_t(c - 'A' + 10);
    throw "GUID text holds a character that is not a hex digit";
}

consteval uint32_t GuidHexField(std::string_view text, size_t first, size_t count) {
    uint32_t value = 0;
    for (size_t i = first; i < first + count; ++i) value = value << 4 | GuidHexDigit(text[i]);
    return value;
}

}  // namespace detail

// The GUID of a text "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", with or without braces, hex
// digits in either case. Evaluated at compile time only: a malformed text does not compile.
consteval GUID MakeGuid(std::string_view text) {
    if (text.size() == 38) {
        if (text.front() != '{' || text.back() != '}') throw "GUID text has unbalanced braces";
        text = text.substr(1, 36);
    }
    if (text.size() != 36) throw "GUID text must have 36 characters";
    if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
        throw "GUID text must group its digits 8-4-4-4-12";
    }
    GUID guid{};
    guid.Data1 = detail::GuidHexField(text, 0, 8);
    guid.Data2 = uint16_t(detail::GuidHexField(text, 9, 4));
    guid.Data3 = uint16_t(detail::GuidHexField(text, 14, 4));
    const size_t byteStarts[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (size_t i = 0; i < 8; ++i) guid.Data4[i] = uint8_t(detail::GuidHexField(text, byteStarts[i], 2));
    return guid;
}

}  // namespace platform
