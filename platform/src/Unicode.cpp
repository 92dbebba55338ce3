/*
 * Converts text between UTF-8 and UTF-16 one code point at a time. A decoder reads the character
 * at position and moves past it; on ill-formed input it returns nullopt and leaves position alone,
 * so the caller decides how to go on. Transcode gives up there, while OutputDebugString puts in a
 * replacement and continues.
 */
#include "platform/Unicode.h"

#include "UnicodeCoding.h"

namespace platform {
namespace detail {
namespace {

constexpr bool IsSurrogate(char32_t c) noexcept { return c >= 0xD800 && c <= 0xDFFF; }
constexpr bool IsContinuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

}  // namespace

// position must be less than text.size(). For E2 82 AC the lead gives 2, then 2 << 6 | 2 = 0x82,
// then 0x82 << 6 | 0x2C = 0x20AC.
std::optional<char32_t> DecodeUtf8(std::string_view text, size_t& position) noexcept {
    const auto lead = static_cast<unsigned char>(text[position]);
    if (lead < 0x80) {
        ++position;
        return lead;
    }
    size_t length = 0;
    char32_t codePoint = 0;
    char32_t smallest = 0;  // below it the sequence is overlong
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, codePoint = lead & 0x1F, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, codePoint = lead & 0x0F, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, codePoint = lead & 0x07, smallest = 0x10000;
    } else {
        return std::nullopt;  // a continuation byte, C0, C1 or F5 to FF
    }
    // A sequence cut off by the end of the text is refused before the missing bytes are read.
    if (text.size() - position < length) return std::nullopt;
    for (size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[position + i]);
        if (!IsContinuation(byte)) return std::nullopt;
        codePoint = codePoint << 6 | (byte & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 comes to 0, ED A0 80 to 0xD800 and F4
    // 90 80 80 to 0x110000.
    if (codePoint < smallest || codePoint > 0x10FFFF || IsSurrogate(codePoint)) return std::nullopt;
    position += length;
    return codePoint;
}

std::optional<char32_t> DecodeUtf16(std::u16string_view text, size_t& position) noexcept {
    const char16_t first = text[position];
    if (!IsSurrogate(first)) {
        ++position;
        return first;
    }
    // Only a high surrogate may come first, and it needs a unit after it.
    if (first >= 0xDC00 || position + 1 >= text.size()) return std::nullopt;
    const char16_t second = text[position + 1];
    if (second < 0xDC00 || second > 0xDFFF) return std::nullopt;
    position += 2;
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return 0x10000 + ((char32_t(first) - 0xD800) << 10) + (char32_t(second) - 0xDC00);
}

// Expects a code point of at most 0x10FFFF, as the decoders return, and does not check it.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | c >> 6));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | c >> 12));
        out.push_back(char(0x80 | (c >> 6 & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | c >> 18));
        out.push_back(char(0x80 | (c >> 12 & 0x3F)));
        out.push_back(char(0x80 | (c >> 6 & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(char16_t(c));
    } else {
        // What remains fits in 20 bits, ten for each surrogate.
        c -= 0x10000;
        out.push_back(char16_t(0xD800 + (c >> 10)));
        out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    }
}

}  // namespace detail

namespace {

// Re-encodes every character of `text`; nullopt at the first that is not well-formed.
template <class Out, class In, class Decode, class Append>
std::optional<Out> Transcode(In text, Decode decode, Append append) {
    Out out;
    // This is enough for UTF-8 to UTF-16, which needs no more units than bytes; the other way the
    // text may outgrow it.
    out.reserve(text.size());
    for (size_t position = 0; position < text.size();) {
        const std::optional<char32_t> c = decode(text, position);
        if (!c) return std::nullopt;
        append(out, *c);
    }
    return out;
}

}  // namespace

std::optional<std::u16string> Utf8ToUtf16(std::string_view text) {
    return Transcode<std::u16string>(text, detail::DecodeUtf8, detail::AppendUtf16);
}

std::optional<std::string> Utf16ToUtf8(std::u16string_view text) {
    return Transcode<std::string>(text, detail::DecodeUtf16, detail::AppendUtf8);
}

}  // namespace platform
