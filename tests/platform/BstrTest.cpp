/*
 * Checks the BSTR functions: UTF-16 text with its byte length stored just before it and a zero
 * after it. The tests look at the memory directly as well as through SysStringLen, and hold the
 * strings in an owner that frees them with SysFreeString.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/Bstr.h"

namespace {

using namespace std::string_view_literals;
using platform::BSTR;

struct BstrDeleter {
    void operator()(char16_t* text) const noexcept { platform::SysFreeString(text); }
};
using OwnedBstr = std::unique_ptr<char16_t, BstrDeleter>;

uint32_t PrefixOf(BSTR text) {
    uint32_t bytes = 0;
    // The length sits in the 4 bytes before the text. Copying it out avoids reading a uint32_t
    // through a pointer to another type.
    std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(text) - sizeof bytes, sizeof bytes);
    return bytes;
}

TEST(BstrTest, AStringCarriesItsByteLengthBeforeAndATerminatorAfterItsText) {
    const OwnedBstr text(platform::SysAllocString(u"Quellmark"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(platform::SysStringLen(text.get()), 9u);
    EXPECT_EQ(PrefixOf(text.get()), 18u);
    // Ten characters take in the terminator. The sv suffix keeps the written \0, which a plain
    // literal would lose.
    EXPECT_EQ(std::u16string_view(text.get(), 10), u"Quellmark\0"sv);
    // The 4-byte prefix alone would not give this alignment on a 64-bit platform.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(text.get()) % alignof(void*), 0u);
}

TEST(BstrTest, ALengthCountsEmbeddedZerosAndANullSourceGivesZeros) {
    const OwnedBstr withZero(platform::SysAllocStringLen(u"a\0b", 3));
    ASSERT_NE(withZero, nullptr);
    EXPECT_EQ(platform::SysStringLen(withZero.get()), 3u);
    EXPECT_EQ(std::u16string_view(withZero.get(), 4), u"a\0b\0"sv);

    const OwnedBstr zeros(platform::SysAllocStringLen(nullptr, 4));
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(std::u16string_view(zeros.get(), 5), u"\0\0\0\0\0"sv);

    const OwnedBstr empty(platform::SysAllocString(u""));
    // An empty string is a real allocation, distinct from null, though both have length 0.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(platform::SysStringLen(empty.get()), 0u);
    EXPECT_EQ(empty.get()[0], u'\0');
}

TEST(BstrTest, NullAndOversizedStrings) {
    EXPECT_EQ(platform::SysAllocString(nullptr), nullptr);
    EXPECT_EQ(platform::SysStringLen(nullptr), 0u);
    platform::SysFreeString(nullptr);
    // The byte length would not fit the 32-bit prefix.
    EXPECT_EQ(platform::SysAllocStringLen(nullptr, 0x80000000u), nullptr);
    // Doubled in 32 bits, 0x80000000 would wrap to 0 and 0xFFFFFFFF to 0xFFFFFFFE.
    EXPECT_EQ(platform::SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
}

}  // namespace
