#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/Unicode.h"

namespace {

using namespace std::string_view_literals;

struct Pair {
    std::string_view utf8;
    std::u16string_view utf16;
};

TEST(UnicodeTest, WellFormedTextConvertsBothWays) {
    const Pair pairs[] = {
        {"", u""},
        {"Steel 01", u"Steel 01"},
        {"a\0b"sv, u"a\0b"sv},                                       // embedded zero
        {"\xC3\xA9\xC3\x9F", u"\u00E9\u00DF"},                       // two bytes
        {"\xE2\x82\xAC\xEF\xBF\xBF", u"\u20AC\uFFFF"},               // three bytes
        {"\xF0\x9F\x8E\xA8", u"\U0001F3A8"},                         // a surrogate pair
        {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", u"\U00010000\U0010FFFF"},  // the ends of the pairs
        {"\xED\x9F\xBF\xEE\x80\x80", u"\uD7FF\uE000"},               // around the surrogates
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(testing::PrintToString(std::string(pair.utf8)));
        EXPECT_EQ(platform::Utf8ToUtf16(pair.utf8), std::u16string(pair.utf16));
        EXPECT_EQ(platform::Utf16ToUtf8(pair.utf16), std::string(pair.utf8));
    }
}

TEST(UnicodeTest, MalformedUtf8IsRefused) {
    const std::string_view malformed[] = {
        "\x80",                  // a continuation byte alone
        "ab\xBF",                // the same after text
        "\xC2",                  // truncated at the end
        "\xE2\x82",              // truncated three-byte sequence
        "\xE2\x82X",             // a sequence broken by an ASCII byte
        "\xC0\x80",              // overlong zero
        "\xC1\xBF",              // overlong two bytes
        "\xE0\x9F\xBF",          // overlong three bytes
        "\xF0\x8F\xBF\xBF",      // overlong four bytes
        "\xED\xA0\x80",          // an encoded high surrogate
        "\xED\xBF\xBF",          // an encoded low surrogate
        "\xF4\x90\x80\x80",      // beyond U+10FFFF
        "\xF5\x80\x80\x80",      // a lead byte that never occurs
        "\xFF",
    };
    for (std::string_view text : malformed) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        EXPECT_EQ(platform::Utf8ToUtf16(text), std::nullopt);
    }
}

TEST(UnicodeTest, UnpairedSurrogatesAreRefused) {
    const std::u16string_view malformed[] = {
        u"\xD83C"sv,            // a high surrogate at the end
        u"a\xDFA8"sv,           // a low surrogate alone
        u"\xD83C" u"b"sv,       // a high surrogate before an ordinary character
        u"\xDFA8\xD83C"sv,      // a pair in the wrong order
        u"\xD83C\xD83C"sv,      // two high surrogates
    };
    for (std::u16string_view text : malformed) {
        EXPECT_EQ(platform::Utf16ToUtf8(text), std::nullopt);
    }
}

}  // namespace
