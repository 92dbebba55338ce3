/*
 * Checks LCIDToLocaleName, which turns a numeric language id into a locale name such as en-US. The
 * result counts the terminator, and 0 stands for failure.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Locale.h"

namespace {

using platform::LCIDToLocaleName;
using platform::LOCALE_NAME_MAX_LENGTH;
using platform::MakeLcid;

TEST(LocaleTest, KnownLanguagesHaveTheirLocaleNames) {
    const struct {
        platform::LANGID language;
        std::u16string name;
    } cases[] = {{0x0409, u"en-US"}, {0x0407, u"de-DE"}, {0x0809, u"en-GB"}, {0x0411, u"ja-JP"}, {0x0C0A, u"es-ES"}};
    for (const auto& c : cases) {
        char16_t name[LOCALE_NAME_MAX_LENGTH];
        // The result is the length plus one: en-US has five characters and gives 6.
        ASSERT_EQ(LCIDToLocaleName(MakeLcid(c.language), name, LOCALE_NAME_MAX_LENGTH, 0), int32_t(c.name.size() + 1));
        EXPECT_EQ(std::u16string(name), c.name);
    }
}

TEST(LocaleTest, SizeQueryShortBufferAndUnknownIds) {
    // With no buffer and size 0 the call only reports the size needed.
    EXPECT_EQ(LCIDToLocaleName(0x0409, nullptr, 0, 0), 6);
    char16_t name[6] = {u'x', u'x', u'x', u'x', u'x', u'x'};
    EXPECT_EQ(LCIDToLocaleName(0x0409, name, 5, 0), 0);  // no room for the terminator
    // The short buffer was left untouched.
    EXPECT_EQ(name[0], u'x');
    // A null buffer is accepted only together with size 0.
    EXPECT_EQ(LCIDToLocaleName(0x0409, nullptr, 6, 0), 0);
    EXPECT_EQ(LCIDToLocaleName(0x0409, name, -1, 0), 0);
    EXPECT_EQ(LCIDToLocaleName(0, name, 6, 0), 0);
    EXPECT_EQ(LCIDToLocaleName(0x7FFF, name, 6, 0), 0);
    // Exactly enough room: five characters and the terminator.
    EXPECT_EQ(LCIDToLocaleName(0x0409, name, 6, 0), 6);
}

}  // namespace
