#pragma once
// The slot index of a virtual member function, read from its member pointer: this ABI
// stores 1 + 8 x index for a virtual function.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ov::test {

template <class MemberFunction>
size_t SlotOf(MemberFunction function) {
    static_assert(sizeof(function) == 2 * sizeof(uintptr_t));
    uintptr_t raw = 0;
    std::memcpy(&raw, &function, sizeof raw);
    EXPECT_EQ(raw % sizeof(void*), 1u) << "not a virtual member function";
    return (raw - 1) / sizeof(void*);
}

}  // namespace ov::test
