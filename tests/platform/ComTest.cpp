/*
 * Checks that platform::GUID has the byte layout Windows uses and that the COM interfaces place
 * their methods in the expected vtable slots. Identifiers are built from text by MakeGuid and
 * compared as raw memory or through the operators. SlotOf turns a member function pointer into a
 * slot index, which is compared with the COM order. Several layout rules are static_asserts, so
 * breaking them stops the build rather than failing a test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "platform/Com.h"

namespace {

using platform::GUID;
using platform::MakeGuid;

// The vtable slot of a virtual member function (g++ represents it as 1 + 8 x slot).
template <class Member>
size_t SlotOf(Member member) {
    // Only the first word of the member pointer is needed, so the copy below may leave the rest
    // unread.
    static_assert(sizeof(Member) >= sizeof(uintptr_t));
    uintptr_t value = 0;
    std::memcpy(&value, &member, sizeof value);
    // For Release the word holds 17, and (17 - 1) / 8 gives slot 2.
    return (value - 1) / sizeof(void*);
}

TEST(ComTest, GuidKeepsTheWindowsLayout) {
    constexpr GUID guid = MakeGuid("19600806-ABBE-1234-CAFE-080036B4D602");
    // The first three fields lie in memory low byte first, so 19600806 becomes 06 08 60 19. The
    // last eight bytes keep the order of the text.
    const unsigned char expected[16] = {0x06, 0x08, 0x60, 0x19, 0xBE, 0xAB, 0x34, 0x12,
                                        0xCA, 0xFE, 0x08, 0x00, 0x36, 0xB4, 0xD6, 0x02};
    EXPECT_EQ(std::memcmp(&guid, expected, sizeof expected), 0);
    EXPECT_EQ(MakeGuid("{19600806-abbe-1234-cafe-080036b4d602}"), guid);

    const unsigned char unknown[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    EXPECT_EQ(std::memcmp(&platform::IID_IUnknown, unknown, sizeof unknown), 0);
    EXPECT_EQ(platform::IID_IClassFactory.Data1, 1u);
}

TEST(ComTest, GuidsAreEqualOnlyWhenEveryFieldIs) {
    constexpr GUID base = MakeGuid("19600806-ABBE-1234-CAFE-080036B4D602");
    const GUID others[] = {
        MakeGuid("19600807-ABBE-1234-CAFE-080036B4D602"),
        MakeGuid("19600806-ABBF-1234-CAFE-080036B4D602"),
        MakeGuid("19600806-ABBE-1235-CAFE-080036B4D602"),
        MakeGuid("19600806-ABBE-1234-FACE-080036B4D602"),
        MakeGuid("19600806-ABBE-1234-CAFE-080036B4D603"),
    };
    // Each entry differs from base in one field, so a comparison that left a field out would fail
    // here.
    for (const GUID& other : others) {
        EXPECT_FALSE(other == base);
        EXPECT_TRUE(other != base);
    }
    EXPECT_TRUE(MakeGuid("19600806-ABBE-1234-CAFE-080036B4D602") == base);
}

TEST(ComTest, InterfacesHaveTheirSlotsInComOrderAndNoDestructorSlot) {
    using platform::IClassFactory;
    using platform::IUnknown;
    EXPECT_EQ(SlotOf(&IUnknown::QueryInterface), 0u);
    EXPECT_EQ(SlotOf(&IUnknown::AddRef), 1u);
    EXPECT_EQ(SlotOf(&IUnknown::Release), 2u);
    EXPECT_EQ(SlotOf(&IClassFactory::CreateInstance), 3u);
    EXPECT_EQ(SlotOf(&IClassFactory::LockServer), 4u);
    static_assert(!std::has_virtual_destructor_v<IUnknown> && !std::has_virtual_destructor_v<IClassFactory>);
    // One vtable pointer and no data, even though IClassFactory extends IUnknown.
    static_assert(sizeof(IClassFactory) == sizeof(void*));
    static_assert(!std::is_destructible_v<IUnknown>, "objects are freed by Release, never through an interface");
}

}  // namespace
