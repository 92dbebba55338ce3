// Variant: slot order, every value type through its own accessors, the getter and setter
// rules, shallow, deep and moving copies, clones, and reference counts of held objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "SlotIndex.h"
#include "VariantTestObjects.h"
#include "internal/ov/common/Variant.h"
#include "ov/common/api/DataType.h"
#include "ov/common/api/ValueTypes.h"
#include "ov/common/api/abi/IParameter.h"
#include "ov/common/api/abi/ISerializable.h"
#include "ov/common/api/abi/IVariant.h"

namespace {

using namespace ov::common;
using namespace variant_test;
namespace abi = ov::common::abi;
using abi::IInterface;
using abi::IVariant;
using abi::impl_1_3s::Variant;

// ---------------------------------------------------------------------------------------
// Slot order

using ov::test::SlotOf;

// SlotOf gives the position of a virtual method in the interface's method table. Callers built
// separately reach methods by that position, so inserting, removing or reordering a virtual method
// would silently redirect their calls. These are fixed numbers at the edges of each group; the
// next test derives every accessor from its type code.
TEST(VariantSlots, NamedSlotsSitWhereCallersExpectThem) {
    EXPECT_EQ(SlotOf(&IVariant::Clone), 8u);
    EXPECT_EQ(SlotOf(&IVariant::HasValue), 9u);
    EXPECT_EQ(SlotOf(&IVariant::MoveFrom), 18u);
    EXPECT_EQ(SlotOf(&IVariant::GetBool), 19u);
    EXPECT_EQ(SlotOf(&IVariant::SetBool), 20u);
    EXPECT_EQ(SlotOf(&IVariant::GetPointer), 37u);
    EXPECT_EQ(SlotOf(&IVariant::GetInterfacePointer), 39u);
    EXPECT_EQ(SlotOf(&IVariant::GetVec2f), 41u);
    EXPECT_EQ(SlotOf(&IVariant::GetColor3f), 113u);
    EXPECT_EQ(SlotOf(&IVariant::SetMatrix4d), 128u);
    EXPECT_EQ(SlotOf(&IVariant::GetString), 129u);
    EXPECT_EQ(SlotOf(&IVariant::SetDoubleArray), 149u);
    EXPECT_EQ(SlotOf(&abi::ISerializable::Serialize), 8u);
    EXPECT_EQ(SlotOf(&abi::ISerializable::Deserialize), 9u);
    EXPECT_EQ(SlotOf(&abi::ISerializable::IsTransient), 10u);
}

TEST(VariantSlots, EveryAccessorFollowsTheCodeOrder) {
    // These ten methods fill slots 9 to 18 without a gap, directly after Clone at 8 and before
    // GetBool at 19. The array order is the required slot order.
    const std::pair<const char*, size_t> management[] = {
        {"HasValue", SlotOf(&IVariant::HasValue)},     {"Reset", SlotOf(&IVariant::Reset)},
        {"GetType", SlotOf(&IVariant::GetType)},       {"GetElementCount", SlotOf(&IVariant::GetElementCount)},
        {"GetElementSize", SlotOf(&IVariant::GetElementSize)}, {"GetByteSize", SlotOf(&IVariant::GetByteSize)},
        {"MakeCopy", SlotOf(&IVariant::MakeCopy)},     {"CopyFrom", SlotOf(&IVariant::CopyFrom)},
        {"CloneFrom", SlotOf(&IVariant::CloneFrom)},   {"MoveFrom", SlotOf(&IVariant::MoveFrom)},
    };
    for (size_t i = 0; i < std::size(management); ++i) EXPECT_EQ(management[i].second, 9 + i) << management[i].first;

    // Codes 1 to 9: getter 17 + 2k; codes 11 to 56: getter 2k + 15; setters one further.
#define OV_CHECK_SCALAR(Name, Code, Type)                                  \
    EXPECT_EQ(SlotOf(&IVariant::Get##Name), 17u + 2 * Code) << "Get" #Name; \
    EXPECT_EQ(SlotOf(&IVariant::Set##Name), 18u + 2 * Code) << "Set" #Name;
    // Code 1 gives slots 19 and 20, code 9 gives 35 and 36. The code between 9 and 11 has no
    // accessor pair, which is why the constant for the later codes is smaller by 2: code 11 then
    // lands on 37, right after 36.
    OV_SCALAR_TYPES(OV_CHECK_SCALAR)
#undef OV_CHECK_SCALAR
    EXPECT_EQ(SlotOf(&IVariant::GetPointer), 2u * TYPE_POINTER + 15);
    EXPECT_EQ(SlotOf(&IVariant::SetPointer), 2u * TYPE_POINTER + 16);
    EXPECT_EQ(SlotOf(&IVariant::GetInterfacePointer), 2u * TYPE_INTERFACE + 15);
    EXPECT_EQ(SlotOf(&IVariant::SetInterfacePointer), 2u * TYPE_INTERFACE + 16);
#define OV_CHECK_AGGREGATE(Name, Code, ValueType, Component, Count)         \
    EXPECT_EQ(SlotOf(&IVariant::Get##Name), 2u * Code + 15) << "Get" #Name; \
    EXPECT_EQ(SlotOf(&IVariant::Set##Name), 2u * Code + 16) << "Set" #Name;
    // Aggregates continue the same pairs. The last one, code 56, gives 2 x 56 + 15 = 127 for the
    // getter and 128 for the setter, the slot the fixed list names for SetMatrix4d.
    OV_AGGREGATE_TYPES(OV_CHECK_AGGREGATE)
#undef OV_CHECK_AGGREGATE
    EXPECT_EQ(SlotOf(&IVariant::ViewString), 130u);
    // From the string on, each type takes three slots instead of two, because a view stands
    // between getter and setter: 129, 130, 131.
    EXPECT_EQ(SlotOf(&IVariant::SetString), 131u);
#define OV_CHECK_SEQUENCE(Name, Code, Element)                                                 \
    EXPECT_EQ(SlotOf(&IVariant::Get##Name), 132u + 3 * (Code - TYPE_ARRAY_INT32)) << "Get" #Name;  \
    EXPECT_EQ(SlotOf(&IVariant::View##Name), 133u + 3 * (Code - TYPE_ARRAY_INT32)) << "View" #Name; \
    EXPECT_EQ(SlotOf(&IVariant::Set##Name), 134u + 3 * (Code - TYPE_ARRAY_INT32)) << "Set" #Name;
    // The first sequence type takes 132, 133 and 134. A code 5 further takes 132 + 15 = 147 up to
    // 149, which is where SetDoubleArray has to be.
    OV_SEQUENCE_TYPES(OV_CHECK_SEQUENCE)
#undef OV_CHECK_SEQUENCE
}

// ---------------------------------------------------------------------------------------
// The object

TEST(VariantObject, AnswersItsInterfacesNameAndId) {
    auto v = NewVariant();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(CountOf(v.get()), 1u);
    // All three ids must give the address of the object itself, since they belong to one
    // inheritance chain. The release balances the reference that each successful query adds.
    for (const Uuid& id : {abi::IVariant::InterfaceId, abi::ICloneable::InterfaceId, abi::IInterface::InterfaceId}) {
        void* face = nullptr;
        ASSERT_EQ(v->QueryInterface(id, &face), STATUS_OK);
        EXPECT_EQ(face, static_cast<void*>(v.get()));
        static_cast<IInterface*>(face)->Release();
    }
    void* face = nullptr;
    ASSERT_EQ(v->QueryInterface(abi::ISerializable::InterfaceId, &face), STATUS_OK);
    auto* serializable = static_cast<abi::ISerializable*>(face);
    // ISerializable is a second base and so has another address, but it counts on the same object:
    // the query raises the count to 2, and the release through this face brings it back.
    EXPECT_NE(face, static_cast<void*>(v.get()));
    bool transient = true;
    // The null check comes first and must not disturb the following call. transient starts as true
    // so that the expected false has to be written.
    EXPECT_EQ(serializable->IsTransient(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(serializable->IsTransient(&transient), STATUS_OK);
    EXPECT_FALSE(transient);
    EXPECT_EQ(CountOf(v.get()), 2u);
    serializable->Release();
    EXPECT_EQ(v->QueryInterface(abi::IParameter::InterfaceId, &face), STATUS_ERROR_INTERFACE_NOT_SUPPORTED);

    const char* name = nullptr;
    size_t length = 0;
    EXPECT_EQ(v->GetClassNameString(&name, &length), STATUS_OK);
    // The name is built from pointer and length, so nothing here depends on a terminator; the 19
    // characters exclude one.
    EXPECT_EQ(std::string(name, length), "ov::common::Variant");
    EXPECT_EQ(length, 19u);
    Uuid id;
    EXPECT_EQ(v->GetClassUUID(&id), STATUS_OK);
    EXPECT_EQ(id, abi::IVariant::InterfaceId);
}

// ---------------------------------------------------------------------------------------
// One table over every value type

template <class T>
T Distinct(size_t i) {
    // Supplies test values that would be damaged by a wrong conversion. The branch is chosen at
    // compile time, and a type without a branch stops at the static_assert. For bool there are
    // just two values, so indices of equal parity give the same one.
    if constexpr (std::is_same_v<T, bool>) {
        return i % 2 == 0;
    } else if constexpr (std::is_same_v<T, char>) {
        // Index 0 gives -100 and index 1 gives -93. A path that treats the character as unsigned
        // on widening would turn -100 into 156.
        return static_cast<char>(-100 + static_cast<int>(i) * 7);  // negative: sign kept
    } else if constexpr (std::is_same_v<T, unsigned char>) {
        // The conversion wraps modulo 256: index 0 gives 250, index 5 gives 255 and index 6 gives
        // 0. The values for indices 0 to 16 still differ from each other.
        return static_cast<unsigned char>(250 + i);  // above 127: no sign extension
    } else if constexpr (std::is_same_v<T, int32_t>) {
        return -2000000000 + static_cast<int32_t>(i) * 3;
    } else if constexpr (std::is_same_v<T, uint32_t>) {
        // Above the largest int32_t, so a path through a signed 32-bit value would come back
        // negative or sign-extended.
        return 4000000000u + static_cast<uint32_t>(i);
    } else if constexpr (std::is_same_v<T, int64_t>) {
        // Near the lower end of the range, where neighbouring doubles are far more than 1 apart. A
        // detour through double would lose the small offset.
        return std::numeric_limits<int64_t>::min() + 5 + static_cast<int64_t>(i);
    } else if constexpr (std::is_same_v<T, uint64_t>) {
        // The same idea at the upper end: doubles just below 2^64 are 2048 apart, so these values
        // survive only if they are kept as integers.
        return 0xFFFFFFFFFFFFFF00ull + i;
    } else if constexpr (std::is_same_v<T, float>) {
        return (0.1f + static_cast<float>(i)) * -3.7f;  // no short double equals it
    } else {
        static_assert(std::is_same_v<T, double>);
        // One third has no exact binary form and needs the full precision of a double, so storing
        // it as a float would change it.
        return 1.0 / 3.0 + static_cast<double>(i) * 1e10;
    }
}

// Components start at Distinct(1), not Distinct(0), because the check fills its output with
// Distinct(0) first. For int32_t the components are -1999999997, -1999999994 and so on, so a
// component that the getter skips is noticed. With bool, every second component equals the fill
// value.
template <class V>
V DistinctAggregate() {
    V value;
    for (size_t i = 0; i < V::ComponentCount; ++i) value[i] = Distinct<typename V::ComponentType>(i + 1);
    return value;
}

// Uses indices 0 to 2. The check for sequences fills its buffer with Distinct(7), which lies
// outside these three, to recognise an element the getter has not written.
template <class E>
std::vector<E> DistinctSequence() {
    return {Distinct<E>(0), Distinct<E>(1), Distinct<E>(2)};
}

// Hides the C++ type of a value behind callables that all take an IVariant, so plain loops can
// combine any type with any other. The callables act on the Variant passed in, which lets the
// probe of one row run on a Variant set by another.
struct Row {
    DataType code;
    std::string name;
    size_t count;                              // element count of the distinctive value
    std::function<void(IVariant&)> set;        // sets the distinctive value
    std::function<void(IVariant&)> check;      // reads it back through every accessor of the type
    std::function<Status(IVariant&)> probe;    // the getter with room for any value
    std::function<Status(IVariant&)> probeNull;  // the getters and views with a null first out-pointer
};

// The rows capture object as a plain pointer and hold no reference. The caller has to keep it
// alive for as long as the rows are used, and the tests can count references exactly because the
// table adds none.
std::vector<Row> MakeRows(IInterface* object) {
    std::vector<Row> rows;
#define OV_SCALAR_ROW(Name, Code, Type)                                               \
    rows.push_back(Row{Code, #Name, 1,                                                \
                       [](IVariant& v) { EXPECT_EQ(v.Set##Name(Distinct<Type>(0)), STATUS_OK); }, \
                       [](IVariant& v) {                                              \
                           Type out = Distinct<Type>(1);                              \
                           EXPECT_EQ(v.Get##Name(&out), STATUS_OK);                   \
                           EXPECT_EQ(out, Distinct<Type>(0));                         \
                       },                                                             \
                       [](IVariant& v) {                                              \
                           Type out{};                                                \
                           return v.Get##Name(&out);                                  \
                       },                                                             \
                       [](IVariant& v) { return v.Get##Name(nullptr); }});
    // Each check first loads out with Distinct(1) and expects Distinct(0), so even for bool, where
    // these are false and true, the getter must write.
    OV_SCALAR_TYPES(OV_SCALAR_ROW)
#undef OV_SCALAR_ROW

    void* const address = reinterpret_cast<void*>(uintptr_t{0x7f00deadbeef});
    // The address is just a bit pattern to store and read back; nothing dereferences it. It needs
    // more than 32 bits, so a truncated pointer would show.
    rows.push_back(Row{TYPE_POINTER, "Pointer", 1,
                       [address](IVariant& v) { EXPECT_EQ(v.SetPointer(address), STATUS_OK); },
                       [address](IVariant& v) {
                           void* out = nullptr;
                           EXPECT_EQ(v.GetPointer(&out), STATUS_OK);
                           EXPECT_EQ(out, address);
                       },
                       [](IVariant& v) {
                           void* out = nullptr;
                           return v.GetPointer(&out);
                       },
                       [](IVariant& v) { return v.GetPointer(nullptr); }});

    rows.push_back(Row{TYPE_INTERFACE, "InterfacePointer", 1,
                       [object](IVariant& v) { EXPECT_EQ(v.SetInterfacePointer(object), STATUS_OK); },
                       [object](IVariant& v) {
                           IInterface* out = nullptr;
                           // The count is taken right before the call, because how many Variants
                           // hold the object differs between the tests that use this row.
                           const uint32_t before = CountOf(object);
                           EXPECT_EQ(v.GetInterfacePointer(&out), STATUS_OK);
                           EXPECT_EQ(out, object);
                           EXPECT_EQ(CountOf(object), before + 1) << "the getter adds a reference";
                           if (out != nullptr) out->Release();
                       },
                       [](IVariant& v) {
                           // A successful getter hands over a reference, so the probe must release
                           // it. Otherwise the final reference counts in the tests would not come
                           // back to 1.
                           IInterface* out = nullptr;
                           const Status status = v.GetInterfacePointer(&out);
                           if (out != nullptr) out->Release();
                           return status;
                       },
                       [](IVariant& v) { return v.GetInterfacePointer(nullptr); }});

#define OV_AGGREGATE_ROW(Name, Code, ValueType, Component, Count)                              \
    rows.push_back(Row{Code, #Name, Count,                                                     \
                       [](IVariant& v) {                                                       \
                           const ValueType value = DistinctAggregate<ValueType>();             \
                           EXPECT_EQ(v.Set##Name(value.data()), STATUS_OK);                    \
                       },                                                                      \
                       [](IVariant& v) {                                                       \
                           ValueType out;                                                      \
                           for (size_t i = 0; i < Count; ++i) out[i] = Distinct<Component>(0); \
                           EXPECT_EQ(v.Get##Name(out.data()), STATUS_OK);                      \
                           EXPECT_EQ(out, DistinctAggregate<ValueType>());                     \
                       },                                                                      \
                       [](IVariant& v) {                                                       \
                           Component out[16] = {};                                             \
                           return v.Get##Name(out);                                            \
                       },                                                                      \
                       [](IVariant& v) { return v.Get##Name(nullptr); }});
    // The probe's buffer has 16 components, enough for the largest aggregate, a 4 x 4 matrix. The
    // getter receives no size and relies on the caller for the room, so a larger aggregate type
    // would need a larger buffer here.
    OV_AGGREGATE_TYPES(OV_AGGREGATE_ROW)
#undef OV_AGGREGATE_ROW

    static const std::string text("a\0b\xff", 4);
    // The text has four bytes, including an embedded zero and a byte above 127, so any step that
    // measured it as a C string would stop after one byte. It is static because the lambdas use it
    // without capturing it, after MakeRows has returned.
    rows.push_back(Row{TYPE_STRING, "String", text.size(),
                       [](IVariant& v) { EXPECT_EQ(v.SetString(text.data(), text.size()), STATUS_OK); },
                       [](IVariant& v) {
                           char buffer[8];
                           // The marker makes writes past the end visible: after the four bytes of
                           // the text, position 4 must still hold '#'.
                           std::fill(std::begin(buffer), std::end(buffer), '#');
                           size_t length = 0;
                           EXPECT_EQ(v.GetString(buffer, &length), STATUS_OK);
                           EXPECT_EQ(length, text.size());
                           EXPECT_EQ(std::string(buffer, text.size()), text);
                           EXPECT_EQ(buffer[text.size()], '#') << "no terminator is written";
                           EXPECT_EQ(v.GetString(buffer, nullptr), STATUS_OK) << "the length is optional";
                           const char* view = nullptr;
                           length = 0;
                           EXPECT_EQ(v.ViewString(&view, &length), STATUS_OK);
                           EXPECT_EQ(std::string(view, length), text);
                       },
                       [](IVariant& v) {
                           char buffer[64];
                           return v.GetString(buffer, nullptr);
                       },
                       [](IVariant& v) {
                           // Two calls are folded into one status. If getter and view disagree,
                           // the row answers STATUS_ERROR, which the callers do not expect, so a
                           // difference fails the test.
                           size_t length = 0;
                           const Status get = v.GetString(nullptr, &length);
                           const Status view = v.ViewString(nullptr, &length);
                           return get == view ? get : STATUS_ERROR;
                       }});

#define OV_SEQUENCE_ROW(Name, Code, Element)                                               \
    rows.push_back(Row{Code, #Name, 3,                                                     \
                       [](IVariant& v) {                                                   \
                           const auto values = DistinctSequence<Element>();                \
                           EXPECT_EQ(v.Set##Name(values.data(), values.size()), STATUS_OK); \
                       },                                                                  \
                       [](IVariant& v) {                                                   \
                           std::vector<Element> out(4, Distinct<Element>(7));              \
                           size_t count = 0;                                               \
                           EXPECT_EQ(v.Get##Name(out.data(), &count), STATUS_OK);          \
                           EXPECT_EQ(count, 3u);                                           \
                           EXPECT_EQ(out[3], Distinct<Element>(7)) << "only the value is written"; \
                           out.resize(3);                                                  \
                           EXPECT_EQ(out, DistinctSequence<Element>());                    \
                           const Element* view = nullptr;                                  \
                           count = 0;                                                      \
                           EXPECT_EQ(v.View##Name(&view, &count), STATUS_OK);              \
                           ASSERT_EQ(count, 3u);                                           \
                           EXPECT_EQ(std::vector<Element>(view, view + count), DistinctSequence<Element>()); \
                       },                                                                  \
                       [](IVariant& v) {                                                   \
                           Element out[64] = {};                                           \
                           return v.Get##Name(out, nullptr);                               \
                       },                                                                  \
                       [](IVariant& v) {                                                   \
                           size_t count = 0;                                               \
                           const Status get = v.Get##Name(nullptr, &count);                \
                           const Status view = v.View##Name(nullptr, &count);              \
                           return get == view ? get : STATUS_ERROR;                        \
                       }});
    // The output buffer has one element more than the value, and that guard element must keep its
    // content. The ASSERT on the view's count protects the copy after it, which would otherwise
    // read view with a wrong length; it leaves just the lambda, not the calling test.
    OV_SEQUENCE_TYPES(OV_SEQUENCE_ROW)
#undef OV_SEQUENCE_ROW
    return rows;
}

// Checks a Variant's own description of its value against the shape table for the code. The
// variables start with values that no correct answer has in the tests using this helper, so a
// query that returns STATUS_OK without writing is caught.
void ExpectShape(IVariant& v, DataType code, size_t count) {
    const DataTypeShape shape = GetDataTypeShape(code);
    DataType type = TYPE_ENUM;
    bool has = false;
    size_t elementCount = 99, elementSize = 99, byteSize = 99;
    EXPECT_EQ(v.GetType(&type), STATUS_OK);
    EXPECT_EQ(type, code);
    EXPECT_EQ(v.HasValue(&has), STATUS_OK);
    EXPECT_EQ(has, code != TYPE_VOID);
    EXPECT_EQ(v.GetElementCount(&elementCount), STATUS_OK);
    EXPECT_EQ(v.GetElementSize(&elementSize), STATUS_OK);
    EXPECT_EQ(v.GetByteSize(&byteSize), STATUS_OK);
    EXPECT_EQ(elementCount, count);
    // For a fixed-size type the expected count must also agree with the table. Strings and
    // sequences skip this, as their count belongs to the value and not to the type.
    if (!shape.variableLength) {
        EXPECT_EQ(elementCount, shape.fixedElementCount);
    }
    EXPECT_EQ(elementSize, shape.elementSize);
    // The byte size describes the value as callers see it, not its widened storage: a Vec3b
    // reports 3 x 1 = 3 bytes. An empty Variant has count 0 and so 0 bytes.
    EXPECT_EQ(byteSize, count * shape.elementSize);
}

// Guards the table that the other tests loop over. Comparing the set with the rows finds a code
// entered twice, and the loop finds a code left out. The 62 rows and the three codes named in the
// loop together make up DATA_TYPE_COUNT. A new type code fails here until it gets a row.
TEST(VariantValues, TheTableCoversEveryTypeWithAValue) {
    auto thing = NewThing();
    const auto rows = MakeRows(thing.get());
    std::set<DataType> codes;
    for (const Row& row : rows) codes.insert(row.code);
    EXPECT_EQ(codes.size(), rows.size());
    EXPECT_EQ(rows.size(), 62u);  // with TYPE_VOID, the 63 types that have a value
    for (uint32_t code = 0; code < DATA_TYPE_COUNT; ++code) {
        const bool listed = codes.count(static_cast<DataType>(code)) != 0;
        EXPECT_EQ(listed, code != TYPE_VOID && code != TYPE_ENUM && code != TYPE_ARRAY_STRING) << code;
    }
}

TEST(VariantValues, EveryTypeReadsBackAndDemandsItsOwnAccessor) {
    auto thing = NewThing();
    const auto rows = MakeRows(thing.get());
    // Besides a new Variant for each row, this one is overwritten again and again. It covers the
    // change from each kind of stored value to the next, including the release of the held object.
    auto reused = NewVariant();  // goes from each type to the next
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto fresh = NewVariant();
        for (IVariant* v : {fresh.get(), reused.get()}) {
            row.set(*v);
            ExpectShape(*v, row.code, row.count);
            row.check(*v);
            // Each value is tried against the accessors of all rows, so a getter that accepts a
            // related type is found. The rows are compared by address, which works because both
            // loops run over the same vector.
            for (const Row& other : rows) {
                if (&other != &row) {
                    EXPECT_EQ(other.probe(*v), STATUS_ERROR_INVALID_OPERATION) << other.name;
                }
                // Expected for the row's own type as well as for the others: the null check must
                // come before the type check.
                EXPECT_EQ(other.probeNull(*v), STATUS_ERROR_INVALID_ARGUMENT) << other.name;
            }
            row.check(*v);  // the failed getters changed nothing
        }
    }
    reused.reset();
    EXPECT_EQ(CountOf(thing.get()), 1u) << "every reference taken was released";
}

// Runs every getter against an empty Variant, then sets and resets each type in turn. Resetting
// the interface row must also release the object, which the count after the loop confirms.
TEST(VariantValues, AnEmptyVariantHasNoValueAndEveryGetterRefuses) {
    auto thing = NewThing();
    const auto rows = MakeRows(thing.get());
    auto v = NewVariant();
    ExpectShape(*v, TYPE_VOID, 0);
    for (const Row& row : rows) {
        EXPECT_EQ(row.probe(*v), STATUS_ERROR_INVALID_OPERATION) << row.name;
        EXPECT_EQ(row.probeNull(*v), STATUS_ERROR_INVALID_ARGUMENT) << row.name;
    }
    // Reset empties any value.
    for (const Row& row : rows) {
        row.set(*v);
        EXPECT_EQ(v->Reset(), STATUS_OK);
        ExpectShape(*v, TYPE_VOID, 0);
    }
    EXPECT_EQ(CountOf(thing.get()), 1u);
    bool has = true;
    DataType type;
    size_t size;
    EXPECT_EQ(v->HasValue(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(v->GetType(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(v->GetElementCount(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(v->GetElementSize(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(v->GetByteSize(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    // The queries about the value also succeed on an empty Variant; it is the typed getters that
    // refuse.
    EXPECT_EQ(v->HasValue(&has), STATUS_OK);
    EXPECT_EQ(v->GetType(&type), STATUS_OK);
    EXPECT_EQ(v->GetByteSize(&size), STATUS_OK);
}

// Getters compare the type code, not the stored form. A float is stored as a double and a Vec3f
// has the same three components as a Point3f, yet each can be read only through its own accessor.
TEST(VariantValues, NoConversionBetweenTypes) {
    auto v = NewVariant();
    ASSERT_EQ(v->SetFloat(0.1f), STATUS_OK);
    float f = 0;
    double d = 0;
    EXPECT_EQ(v->GetFloat(&f), STATUS_OK);
    // Exact comparison is right here: widening a float to double and narrowing it again gives the
    // same float.
    EXPECT_EQ(f, 0.1f);
    EXPECT_EQ(v->GetDouble(&d), STATUS_ERROR_INVALID_OPERATION);
    EXPECT_EQ(d, 0.0) << "a refused getter writes nothing";

    const float components[3] = {1, 2, 3};
    ASSERT_EQ(v->SetVec3f(components), STATUS_OK);
    float out[3] = {};
    EXPECT_EQ(v->GetPoint3f(out), STATUS_ERROR_INVALID_OPERATION);
    EXPECT_EQ(v->GetNormal3f(out), STATUS_ERROR_INVALID_OPERATION);
    EXPECT_EQ(v->GetColor3f(out), STATUS_ERROR_INVALID_OPERATION);

    // Even a conversion without loss, such as -5 from 32 to 64 bits, is refused. The caller has to
    // ask for the type that was set.
    ASSERT_EQ(v->SetInt32(-5), STATUS_OK);
    int64_t wide = 0;
    EXPECT_EQ(v->GetInt64(&wide), STATUS_ERROR_INVALID_OPERATION);
}

TEST(VariantValues, SmallIntegerTypesKeepSignAndBits) {
    auto v = NewVariant();
    const bool flags[3] = {true, false, true};
    ASSERT_EQ(v->SetVec3b(flags), STATUS_OK);
    // Each element starts as the opposite of what was stored, so all three must be written for the
    // test to pass.
    bool flagsOut[3] = {false, true, false};
    EXPECT_EQ(v->GetVec3b(flagsOut), STATUS_OK);
    EXPECT_TRUE(flagsOut[0] && !flagsOut[1] && flagsOut[2]);
    size_t size = 0;
    EXPECT_EQ(v->GetElementSize(&size), STATUS_OK);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(v->GetByteSize(&size), STATUS_OK);
    EXPECT_EQ(size, 3u);

    // The casts matter because plain char may be signed or unsigned; comparing with the same cast
    // makes the test hold on either kind of platform.
    ASSERT_EQ(v->SetChar(static_cast<char>(-1)), STATUS_OK);
    char c = 0;
    EXPECT_EQ(v->GetChar(&c), STATUS_OK);
    EXPECT_EQ(c, static_cast<char>(-1));
    ASSERT_EQ(v->SetByte(255), STATUS_OK);
    unsigned char b = 0;
    EXPECT_EQ(v->GetByte(&b), STATUS_OK);
    EXPECT_EQ(b, 255);
    ASSERT_EQ(v->SetUInt64(std::numeric_limits<uint64_t>::max()), STATUS_OK);
    uint64_t u = 0;
    EXPECT_EQ(v->GetUInt64(&u), STATUS_OK);
    EXPECT_EQ(u, std::numeric_limits<uint64_t>::max());
}

// Storage invariants the archive record relies on: widened components, zeros beyond
// the value's own components.
TEST(VariantStorageForm, ValuesAreStoredWidenedWithZerosBeyondTheirComponents) {
    // The concrete class is used instead of the interface because Storage and Type are not part of
    // IVariant. Create returns an object with one reference, which owner takes over, so v needs no
    // release of its own.
    Variant* v = Variant::Create();
    Owned<IVariant> owner(v);
    const char chars[2] = {-3, 4};
    ASSERT_EQ(v->SetVec2c(chars), STATUS_OK);
    const auto* signedWide = std::get_if<std::array<int64_t, 4>>(&v->Storage().value);
    ASSERT_NE(signedWide, nullptr);
    // std::get_if gives null when another alternative is active, so the ASSERT before this line
    // also proves the stored kind. The two chars arrive as -3 and 4 with the sign kept, and the
    // two unused places must be 0 rather than left over.
    EXPECT_EQ(*signedWide, (std::array<int64_t, 4>{-3, 4, 0, 0}));

    ASSERT_EQ(v->SetUInt32(0xFFFFFFFFu), STATUS_OK);
    const auto* unsignedWide = std::get_if<uint64_t>(&v->Storage().value);
    ASSERT_NE(unsignedWide, nullptr);
    // Widening an unsigned value must fill with zeros: the result is 4294967295, where a step
    // through a signed type would give all 64 bits set.
    EXPECT_EQ(*unsignedWide, 0xFFFFFFFFull);

    ASSERT_EQ(v->SetFloat(0.1f), STATUS_OK);
    const auto* real = std::get_if<double>(&v->Storage().value);
    ASSERT_NE(real, nullptr);
    // The stored double is the widened float, not the double closest to 0.1. The two differ.
    EXPECT_EQ(*real, static_cast<double>(0.1f));

    const Matrix3f identity;
    ASSERT_EQ(v->SetMatrix3f(identity.data()), STATUS_OK);
    const auto* matrix = std::get_if<std::array<double, 16>>(&v->Storage().value);
    ASSERT_NE(matrix, nullptr);
    // The nine components lie next to each other, so the diagonal is at 0, 4 and 8. Padding the
    // rows to four columns would put it at 0, 5 and 10. Places 9 to 15 must be 0.
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ((*matrix)[i], (i == 0 || i == 4 || i == 8) ? 1.0 : 0.0) << i;
    EXPECT_EQ(v->Type(), TYPE_MATRIX3_FLOAT);
}

// ---------------------------------------------------------------------------------------
// Null inputs of setters

TEST(VariantNullInputs, FixedSizeSettersStoreZerosForANullPointer) {
#define OV_NULL_AGGREGATE(Name, Code, ValueType, Component, Count)                       \
    {                                                                                    \
        SCOPED_TRACE(#Name);                                                             \
        auto v = NewVariant();                                                           \
        const ValueType value = DistinctAggregate<ValueType>();                          \
        ASSERT_EQ(v->Set##Name(value.data()), STATUS_OK);                                \
        EXPECT_EQ(v->Set##Name(nullptr), STATUS_OK);                                     \
        DataType type = TYPE_VOID;                                                       \
        EXPECT_EQ(v->GetType(&type), STATUS_OK);                                         \
        EXPECT_EQ(type, Code);                                                           \
        ValueType out = value;                                                           \
        EXPECT_EQ(v->Get##Name(out.data()), STATUS_OK);                                  \
        for (size_t i = 0; i < Count; ++i) EXPECT_EQ(out[i], Component(0)) << i;         \
    }
    // Each type is first given a distinctive value, so the zeros must come from the setter with
    // the null pointer and not from a new object. The output starts with that same value, which
    // makes a getter that writes nothing fail too. The type code stays that of the setter.
    OV_AGGREGATE_TYPES(OV_NULL_AGGREGATE)
#undef OV_NULL_AGGREGATE
}

TEST(VariantNullInputs, StringAndSequenceSettersStoreEmptyValues) {
    auto v = NewVariant();
    size_t count = 99;
    // With a null pointer the length of 5 is ignored; otherwise the setter would read five
    // elements from address 0. The result is an empty array, not an empty Variant.
    ASSERT_EQ(v->SetInt32Array(nullptr, 5), STATUS_OK);
    DataType type = TYPE_VOID;
    EXPECT_EQ(v->GetType(&type), STATUS_OK);
    EXPECT_EQ(type, TYPE_ARRAY_INT32);
    EXPECT_EQ(v->GetElementCount(&count), STATUS_OK);
    EXPECT_EQ(count, 0u);
    // The view starts as a non-null pointer to unrelated memory and is not dereferenced. Just the
    // count is checked, so callers should go by the count when a sequence is empty.
    const int32_t* view = reinterpret_cast<const int32_t*>(&count);
    EXPECT_EQ(v->ViewInt32Array(&view, &count), STATUS_OK);
    EXPECT_EQ(count, 0u);

    ASSERT_EQ(v->SetString(nullptr, 5), STATUS_OK);
    EXPECT_EQ(v->GetType(&type), STATUS_OK);
    EXPECT_EQ(type, TYPE_STRING);
    count = 99;
    EXPECT_EQ(v->GetElementCount(&count), STATUS_OK);
    EXPECT_EQ(count, 0u);
    // A length of 0 with a valid pointer gives the same empty string as a null pointer does. The
    // three characters are not read.
    ASSERT_EQ(v->SetString("abc", 0), STATUS_OK);
    EXPECT_EQ(v->GetElementCount(&count), STATUS_OK);
    EXPECT_EQ(count, 0u);
    bool has = false;
    EXPECT_EQ(v->HasValue(&has), STATUS_OK);
    EXPECT_TRUE(has) << "an empty string is a value";
}

// No container can hold this many elements, so the copy must fail before it reads the source,
// which has a single element. The failure is answered as a status, because exceptions must not
// cross the interface. The 12 must survive, so a setter may replace the old value only once the
// new one is complete.
TEST(VariantNullInputs, ALengthBeyondAnyContainerFailsAndKeepsTheValue) {
    auto v = NewVariant();
    ASSERT_EQ(v->SetInt32(12), STATUS_OK);
    const char text[] = "x";
    const double values[] = {1.0};
    EXPECT_EQ(v->SetString(text, std::numeric_limits<size_t>::max()), STATUS_ERROR);
    EXPECT_EQ(v->SetDoubleArray(values, std::numeric_limits<size_t>::max()), STATUS_ERROR);
    int32_t kept = 0;
    EXPECT_EQ(v->GetInt32(&kept), STATUS_OK);
    EXPECT_EQ(kept, 12);
}

// An interface slot holding null differs from an empty Variant: the type is TYPE_INTERFACE and the
// element count is 1. Reading it succeeds and gives null.
TEST(VariantNullInputs, ANullInterfaceIsAValue) {
    auto v = NewVariant();
    ASSERT_EQ(v->SetInterfacePointer(nullptr), STATUS_OK);
    ExpectShape(*v, TYPE_INTERFACE, 1);
    // A non-null start value, not dereferenced, so the getter has to store null itself.
    IInterface* out = reinterpret_cast<IInterface*>(v.get());
    EXPECT_EQ(v->GetInterfacePointer(&out), STATUS_OK);
    EXPECT_EQ(out, nullptr);
}

// ---------------------------------------------------------------------------------------
// Held objects and aliasing (ASan finds a release too early)

TEST(VariantReferences, SettersReleaseTheHeldObject) {
    auto thing = NewThing();
    auto v = NewVariant();
    ASSERT_EQ(v->SetInterfacePointer(thing.get()), STATUS_OK);
    // One reference belongs to thing and one to the Variant. Storing a value of another type must
    // drop the second one at once.
    EXPECT_EQ(CountOf(thing.get()), 2u);
    const float p[3] = {1, 2, 3};
    ASSERT_EQ(v->SetPoint3f(p), STATUS_OK);
    EXPECT_EQ(CountOf(thing.get()), 1u);
    ASSERT_EQ(v->SetInterfacePointer(thing.get()), STATUS_OK);
    v.reset();
    EXPECT_EQ(CountOf(thing.get()), 1u) << "destroying the Variant releases its object";
}

// Guards the order inside the setter. The new reference has to be taken before the old one is
// released; the other way round the count would reach 0, and inner would be destroyed while it is
// being stored again.
TEST(VariantReferences, StoringTheObjectItAlreadyHoldsAsItsOnlyReference) {
    auto v = NewVariant();
    IVariant* inner = Variant::Create();
    ASSERT_EQ(v->SetInterfacePointer(inner), STATUS_OK);
    inner->Release();  // the Variant now holds the only reference
    ASSERT_EQ(CountOf(inner), 1u);
    ASSERT_EQ(v->SetInterfacePointer(inner), STATUS_OK);
    EXPECT_EQ(CountOf(inner), 1u);
    IInterface* out = nullptr;
    ASSERT_EQ(v->GetInterfacePointer(&out), STATUS_OK);
    EXPECT_EQ(out, static_cast<IInterface*>(inner));
    out->Release();
    EXPECT_EQ(v->Reset(), STATUS_OK);  // destroys it
}

// The setter's input points into the very memory it is about to replace. The new value therefore
// has to be copied completely before the old buffer is changed or freed.
TEST(VariantReferences, SettingFromItsOwnView) {
    auto v = NewVariant();
    ASSERT_EQ(v->SetString("hello world", 11), STATUS_OK);
    const char* view = nullptr;
    size_t length = 0;
    ASSERT_EQ(v->ViewString(&view, &length), STATUS_OK);
    // Offset 6 with length 5 is "world" inside "hello world". The view has to be fetched again
    // afterwards, since setting a value ends the life of the earlier one.
    ASSERT_EQ(v->SetString(view + 6, 5), STATUS_OK);
    ASSERT_EQ(v->ViewString(&view, &length), STATUS_OK);
    EXPECT_EQ(std::string(view, length), "world");

    const double values[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(v->SetDoubleArray(values, 10), STATUS_OK);
    const double* elements = nullptr;
    size_t count = 0;
    ASSERT_EQ(v->ViewDoubleArray(&elements, &count), STATUS_OK);
    // Elements 2 to 4 of 1 to 10 are 3, 4 and 5. The new array is shorter than the old one, so an
    // in-place copy would overlap its own source.
    ASSERT_EQ(v->SetDoubleArray(elements + 2, 3), STATUS_OK);
    ASSERT_EQ(v->ViewDoubleArray(&elements, &count), STATUS_OK);
    EXPECT_EQ(std::vector<double>(elements, elements + count), (std::vector<double>{3, 4, 5}));
}

TEST(VariantReferences, AVariantHoldingItsOwnLastReferenceMayBeReset) {
    // The release of the old value destroys the object whose Reset runs; nothing may touch
    // it afterwards.
    IVariant* outer = Variant::Create();
    // Reference counts: each object starts with 1 and gets a second one from the other. After the
    // two releases both are at 1. Reset on inner then releases outer, whose destructor releases
    // inner, so inner is destroyed while its own Reset is still running. Neither pointer may be
    // used after that.
    IVariant* inner = Variant::Create();
    ASSERT_EQ(inner->SetString("inner", 5), STATUS_OK);
    ASSERT_EQ(outer->SetInterfacePointer(inner), STATUS_OK);
    ASSERT_EQ(inner->SetInterfacePointer(outer), STATUS_OK);  // a cycle
    outer->Release();
    inner->Release();
    // Each now lives only through the other; breaking the cycle from one side frees both.
    EXPECT_EQ(inner->Reset(), STATUS_OK);
}

// ---------------------------------------------------------------------------------------
// Copies

TEST(VariantCopies, ArgumentsAndSelf) {
    auto v = NewVariant();
    ASSERT_EQ(v->SetString("keep", 4), STATUS_OK);
    EXPECT_EQ(v->CopyFrom(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(v->CloneFrom(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(v->MoveFrom(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    // Self-assignment must succeed and change nothing. For a move this needs care, since taking
    // the source's value and emptying it would empty the target as well.
    EXPECT_EQ(v->CopyFrom(v.get()), STATUS_OK);
    EXPECT_EQ(v->CloneFrom(v.get()), STATUS_OK);
    EXPECT_EQ(v->MoveFrom(v.get()), STATUS_OK);
    const char* view = nullptr;
    size_t length = 0;
    ASSERT_EQ(v->ViewString(&view, &length), STATUS_OK);
    EXPECT_EQ(std::string(view, length), "keep");
    EXPECT_EQ(v->Clone(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(v->MakeCopy(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
}

// Combines the three copy operations with every type. One target is kept for a whole operation, so
// each copy also has to replace a value of the previous type.
TEST(VariantCopies, EveryTypeCopiesClonesAndMoves) {
    auto thing = NewThing();
    const auto rows = MakeRows(thing.get());
    using CopyOp = Status (IVariant::*)(IVariant*);
    for (CopyOp op : {&IVariant::CopyFrom, &IVariant::CloneFrom, &IVariant::MoveFrom}) {
        auto target = NewVariant();
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            auto source = NewVariant();
            row.set(*source);
            ASSERT_EQ(((*target).*op)(source.get()), STATUS_OK);
            ExpectShape(*target, row.code, row.count);
            // For the interface row this demands the same object pointer, even under CloneFrom: an
            // object of this kind is shared and not duplicated.
            row.check(*target);
            // A held object is the one value that MoveFrom takes out of the source, leaving it
            // empty. All other types are copied, and the source can still be read afterwards.
            if (row.code == TYPE_INTERFACE && op == &IVariant::MoveFrom) {
                ExpectShape(*source, TYPE_VOID, 0);
            } else {
                row.check(*source);  // the source keeps its value
            }
        }
        auto empty = NewVariant();
        // An empty source is valid input and empties the target, whichever operation is used.
        ASSERT_EQ(((*target).*op)(empty.get()), STATUS_OK);
        ExpectShape(*target, TYPE_VOID, 0);
    }
    EXPECT_EQ(CountOf(thing.get()), 1u);
}

TEST(VariantCopies, CopyingAnEmptyVariantReleasesThePreviousValue) {
    auto thing = NewThing();
    auto v = NewVariant();
    ASSERT_EQ(v->SetInterfacePointer(thing.get()), STATUS_OK);
    auto empty = NewVariant();
    // Copying nothing still counts as replacing the value, so the reference to thing has to go.
    ASSERT_EQ(v->CopyFrom(empty.get()), STATUS_OK);
    ExpectShape(*v, TYPE_VOID, 0);
    EXPECT_EQ(CountOf(thing.get()), 1u);
}

TEST(VariantCopies, CopySharesAnObject) {
    auto thing = NewThing();
    auto a = NewVariant();
    auto b = NewVariant();
    ASSERT_EQ(a->SetInterfacePointer(thing.get()), STATUS_OK);
    ASSERT_EQ(b->CopyFrom(a.get()), STATUS_OK);
    // One reference each for thing, a and b: the copy adds a reference to the object instead of
    // duplicating it.
    EXPECT_EQ(CountOf(thing.get()), 3u);
    IInterface* held = nullptr;
    ASSERT_EQ(b->GetInterfacePointer(&held), STATUS_OK);
    EXPECT_EQ(held, thing.get());
    held->Release();
}

TEST(VariantCopies, MoveKeepsTheObjectsCount) {
    auto thing = NewThing();
    auto a = NewVariant();
    auto b = NewVariant();
    ASSERT_EQ(a->SetInterfacePointer(thing.get()), STATUS_OK);
    ASSERT_EQ(CountOf(thing.get()), 2u);
    ASSERT_EQ(b->MoveFrom(a.get()), STATUS_OK);
    // The reference passes from a to b, so the count stays at 2 instead of rising to 3, and a ends
    // up empty.
    EXPECT_EQ(CountOf(thing.get()), 2u);
    ExpectShape(*a, TYPE_VOID, 0);
    IInterface* held = nullptr;
    ASSERT_EQ(b->GetInterfacePointer(&held), STATUS_OK);
    EXPECT_EQ(held, thing.get());
    held->Release();

    // A string is copied: both hold it.
    ASSERT_EQ(a->SetString("both", 4), STATUS_OK);
    // b still holds thing at this point, so this move also has to release an object while storing
    // a string.
    ASSERT_EQ(b->MoveFrom(a.get()), STATUS_OK);
    EXPECT_EQ(CountOf(thing.get()), 1u) << "b's old value was released";
    for (IVariant* v : {a.get(), b.get()}) {
        const char* view = nullptr;
        size_t length = 0;
        ASSERT_EQ(v->ViewString(&view, &length), STATUS_OK);
        EXPECT_EQ(std::string(view, length), "both");
    }
}

TEST(VariantCopies, MovingFromAVariantThatOnlyTheTargetHolds) {
    // The target holds the source's last reference; the exchange releases the source after
    // its value has been taken.
    auto thing = NewThing();
    auto target = NewVariant();
    IVariant* source = Variant::Create();
    ASSERT_EQ(source->SetInterfacePointer(thing.get()), STATUS_OK);
    ASSERT_EQ(target->SetInterfacePointer(source), STATUS_OK);
    // From here on, target's stored value is the only thing that keeps source alive, although
    // source is about to be used as an argument.
    source->Release();
    // MoveFrom has to take the value out of source before it drops target's old value. In the
    // other order source would be destroyed first and then read. The pointer must not be used
    // after this line.
    ASSERT_EQ(target->MoveFrom(source), STATUS_OK);  // destroys source
    IInterface* held = nullptr;
    ASSERT_EQ(target->GetInterfacePointer(&held), STATUS_OK);
    EXPECT_EQ(held, thing.get());
    held->Release();
    // One reference is thing's own, the other came from source and now belongs to target.
    EXPECT_EQ(CountOf(thing.get()), 2u);
}

// Covers the three cases of cloning an interface value: a held Variant is duplicated, an object
// that is not cloneable is shared, and null stays null.
TEST(VariantCopies, CloneDeepCopiesAHeldVariantAndSharesOtherObjects) {
    auto inner = NewVariant();
    ASSERT_EQ(inner->SetString("abc", 3), STATUS_OK);
    auto a = NewVariant();
    ASSERT_EQ(a->SetInterfacePointer(inner.get()), STATUS_OK);
    ASSERT_EQ(CountOf(inner.get()), 2u);

    auto b = NewVariant();
    ASSERT_EQ(b->CloneFrom(a.get()), STATUS_OK);
    EXPECT_EQ(CountOf(inner.get()), 2u) << "the original is not shared";
    IInterface* held = nullptr;
    ASSERT_EQ(b->GetInterfacePointer(&held), STATUS_OK);
    // Takes over the reference from the getter. It keeps the cloned object alive after b is given
    // other values further down, where held is reused for another pointer.
    Owned<IInterface> heldOwner(held);
    ASSERT_NE(held, nullptr);
    EXPECT_NE(held, static_cast<IInterface*>(inner.get()));
    EXPECT_EQ(CountOf(held), 2u);  // b's and ours
    void* face = nullptr;
    ASSERT_EQ(held->QueryInterface(IVariant::InterfaceId, &face), STATUS_OK);
    // QueryInterface adds a reference of its own, which clone owns independently of heldOwner.
    Owned<IVariant> clone(static_cast<IVariant*>(face));
    const char* view = nullptr;
    size_t length = 0;
    ASSERT_EQ(clone->ViewString(&view, &length), STATUS_OK);
    EXPECT_EQ(std::string(view, length), "abc");
    // Changing the original after the clone was made is what proves the copy is deep: the clone
    // must still say "abc".
    ASSERT_EQ(inner->SetString("changed", 7), STATUS_OK);
    ASSERT_EQ(clone->ViewString(&view, &length), STATUS_OK);
    EXPECT_EQ(std::string(view, length), "abc");

    auto thing = NewThing();
    ASSERT_EQ(a->SetInterfacePointer(thing.get()), STATUS_OK);
    ASSERT_EQ(b->CloneFrom(a.get()), STATUS_OK);
    // References of thing, a and b. Storing thing in a also dropped a's hold on inner.
    EXPECT_EQ(CountOf(thing.get()), 3u);
    ASSERT_EQ(b->GetInterfacePointer(&held), STATUS_OK);
    EXPECT_EQ(held, thing.get());
    held->Release();

    ASSERT_EQ(a->SetInterfacePointer(nullptr), STATUS_OK);
    ASSERT_EQ(b->CloneFrom(a.get()), STATUS_OK);
    ExpectShape(*b, TYPE_INTERFACE, 1);
    EXPECT_EQ(CountOf(thing.get()), 1u) << "both released the object";
}

TEST(VariantCopies, AFailingCloneLeavesTheTargetAsItWas) {
    // This object answers Clone with a status and a result chosen by the test, so failures in the
    // middle of a clone can be produced.
    auto fake = Owned<FakeCloneable>(new FakeCloneable());
    auto source = NewVariant();
    ASSERT_EQ(source->SetInterfacePointer(fake.get()), STATUS_OK);
    auto target = NewVariant();
    ASSERT_EQ(target->SetInt32(7), STATUS_OK);

    // The status of the inner Clone is passed on unchanged, and the target keeps its 7, so the
    // clone has to be made before the old value is touched.
    fake->status = STATUS_ERROR_INVALID_OPERATION;
    EXPECT_EQ(target->CloneFrom(source.get()), STATUS_ERROR_INVALID_OPERATION);
    fake->status = STATUS_OK;  // succeeds but yields nothing
    // A success without an object cannot be stored as a clone, so it is turned into STATUS_ERROR
    // instead of leaving a null interface in the target.
    EXPECT_EQ(target->CloneFrom(source.get()), STATUS_ERROR);
    EXPECT_EQ(fake->cloneCalls, 2);
    int32_t value = 0;
    EXPECT_EQ(target->GetInt32(&value), STATUS_OK);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(CountOf(fake.get()), 2u) << "no reference was left behind";

    // Starts non-null to show that Clone clears the pointer when it fails. The cast value is not
    // dereferenced.
    IVariant* out = reinterpret_cast<IVariant*>(fake.get());
    EXPECT_EQ(source->Clone(&out), STATUS_ERROR);
    EXPECT_EQ(out, nullptr) << "a failed Clone leaves its out pointer null";

    auto replacement = NewVariant();
    ASSERT_EQ(replacement->SetBool(true), STATUS_OK);
    // The clone result need not be related to the original; whatever comes back is stored. The
    // final count of 2 covers replacement and target, so fake keeps no reference for the result it
    // was given.
    fake->result = replacement.get();
    ASSERT_EQ(target->CloneFrom(source.get()), STATUS_OK);
    IInterface* held = nullptr;
    ASSERT_EQ(target->GetInterfacePointer(&held), STATUS_OK);
    EXPECT_EQ(held, static_cast<IInterface*>(replacement.get()));
    held->Release();
    EXPECT_EQ(CountOf(replacement.get()), 2u);
}

TEST(VariantCopies, ASourceOfAnotherImplementationIsReadThroughItsSlots) {
    // Another implementation of the interface has no storage that could be read directly, so every
    // operation must go through GetType and the getters, each of which can be made to fail here.
    auto foreign = Owned<ForeignVariant>(new ForeignVariant());
    auto target = NewVariant();
    ASSERT_EQ(target->SetString("keep", 4), STATUS_OK);
    // Run after each refused operation. The captured target must still hold its first value, so a
    // source has to be read completely before anything is replaced.
    const auto expectKept = [&] {
        const char* view = nullptr;
        size_t length = 0;
        ASSERT_EQ(target->ViewString(&view, &length), STATUS_OK);
        EXPECT_EQ(std::string(view, length), "keep");
    };
    using CopyOp = Status (IVariant::*)(IVariant*);
    for (CopyOp op : {&IVariant::CopyFrom, &IVariant::CloneFrom, &IVariant::MoveFrom}) {
        // Codes without a value, and codes beyond the table, are refused.
        for (uint32_t code : {uint32_t{TYPE_ENUM}, uint32_t{TYPE_ARRAY_STRING}, uint32_t{65}, uint32_t{0xFFFFFFFF}}) {
            foreign->type = static_cast<DataType>(code);
            // The type code is checked before any getter is called. In the second and third round
            // getterStatus is still STATUS_ERROR from the round before, and the answer must be
            // STATUS_ERROR_INVALID_ARGUMENT all the same.
            EXPECT_EQ(((*target).*op)(foreign.get()), STATUS_ERROR_INVALID_ARGUMENT) << code;
            expectKept();
        }
        // A failing GetType or getter is answered unchanged.
        foreign->typeStatus = STATUS_ERROR_NOT_FOUND;
        EXPECT_EQ(((*target).*op)(foreign.get()), STATUS_ERROR_NOT_FOUND);
        foreign->typeStatus = STATUS_OK;
        // One code for each way of reading a value: scalar, interface, aggregate, string and
        // sequence. Each takes a different path through the getters, and each has to pass a
        // failure on.
        for (DataType code : {TYPE_INT32, TYPE_INTERFACE, TYPE_COLOR4_DOUBLE, TYPE_STRING, TYPE_ARRAY_UINT64}) {
            foreign->type = code;
            // Stays set after the loops. The copy of the empty value at the end therefore succeeds
            // only if it calls no getter.
            foreign->getterStatus = STATUS_ERROR;
            EXPECT_EQ(((*target).*op)(foreign.get()), STATUS_ERROR) << code;
            expectKept();
        }
    }
    // Its empty value needs no getter.
    foreign->type = TYPE_VOID;
    EXPECT_EQ(target->CopyFrom(foreign.get()), STATUS_OK);
    ExpectShape(*target, TYPE_VOID, 0);
}

TEST(VariantCopies, CloneAndMakeCopyMakeNewVariants) {
    auto v = NewVariant();
    const double values[] = {1.5, 2.5};
    ASSERT_EQ(v->SetDoubleArray(values, 2), STATUS_OK);
    IVariant* made = nullptr;
    ASSERT_EQ(v->Clone(&made), STATUS_OK);
    Owned<IVariant> clone(made);
    EXPECT_EQ(CountOf(clone.get()), 1u);
    // Shortens the original to one element. The clone must keep both of its elements, which shows
    // that the two arrays share no storage.
    ASSERT_EQ(v->SetDoubleArray(values, 1), STATUS_OK);
    ExpectShape(*clone, TYPE_ARRAY_DOUBLE, 2);
    const double* elements = nullptr;
    size_t count = 0;
    ASSERT_EQ(clone->ViewDoubleArray(&elements, &count), STATUS_OK);
    EXPECT_EQ(std::vector<double>(elements, elements + count), (std::vector<double>{1.5, 2.5}));

    // MakeCopy shares a held Variant; Clone copies it.
    auto inner = NewVariant();
    ASSERT_EQ(v->SetInterfacePointer(inner.get()), STATUS_OK);
    ASSERT_EQ(v->MakeCopy(&made), STATUS_OK);
    Owned<IVariant> shallow(made);
    ASSERT_EQ(v->Clone(&made), STATUS_OK);
    Owned<IVariant> deep(made);
    // The three references belong to inner, v and shallow. deep holds a Variant of its own and
    // adds none.
    EXPECT_EQ(CountOf(inner.get()), 3u);
    IInterface* held = nullptr;
    ASSERT_EQ(shallow->GetInterfacePointer(&held), STATUS_OK);
    EXPECT_EQ(held, static_cast<IInterface*>(inner.get()));
    held->Release();
    ASSERT_EQ(deep->GetInterfacePointer(&held), STATUS_OK);
    EXPECT_NE(held, static_cast<IInterface*>(inner.get()));
    held->Release();
}

// ---------------------------------------------------------------------------------------
// Late process exit

// Made during static initialisation, before any policy is used, and used again by its
// destructor after every local static made during the tests has been destroyed.
struct LateExitUser {
    IVariant* variant = Variant::Create();
    // Exercises the setters, queries and copies once more at a time when other static objects may
    // already be gone. It cannot use gtest assertions, because the test run has finished by then,
    // so it reports through the exit code of the process.
    ~LateExitUser() {
        IVariant* copy = nullptr;
        size_t count = 0;
        // The && chain stops at the first failing step, so no later step works on a null variant
        // or copy. In order: store four characters, count them, copy the Variant twice into the
        // same copy, store that copy as an interface, and release it through Reset.
        const bool ok = variant != nullptr && variant->SetString("late", 4) == STATUS_OK &&
                        variant->GetElementCount(&count) == STATUS_OK && count == 4 &&
                        variant->MakeCopy(&copy) == STATUS_OK && copy->CopyFrom(variant) == STATUS_OK &&
                        variant->SetInterfacePointer(copy) == STATUS_OK && variant->Reset() == STATUS_OK;
        // copy may still be null if an earlier step failed. Otherwise this is the reference from
        // MakeCopy; the one taken by SetInterfacePointer has already been released by Reset.
        if (copy != nullptr) copy->Release();
        if (variant != nullptr) variant->Release();
        if (!ok) {
            std::fputs("Variant failed during static destruction\n", stderr);
            // Ends the process at once without running further destructors. Calling std::exit here
            // is not allowed, as the process is already inside its exit handling.
            std::_Exit(3);
        }
    }
};
// Static objects are destroyed in the reverse order of their creation. This one is created before
// main, so statics that are first needed while the tests run are destroyed before it.
LateExitUser lateExitUser;

// Sets an array on the shared object while the tests run, so that whatever the Variant creates on
// first use exists by then and is torn down before the late destructor runs.
TEST(VariantLifetime, WorksDuringStaticDestruction) {
    ASSERT_NE(lateExitUser.variant, nullptr);
    const double values[] = {1, 2};
    EXPECT_EQ(lateExitUser.variant->SetDoubleArray(values, 2), STATUS_OK);  // the policies are now in use
}

}  // namespace
