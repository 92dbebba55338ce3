// Value policies: the table of 65 entries, the policy kind of each code, counts and sizes,
// building a storage from a source (shallow, deep, moving) and releasing it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "SlotIndex.h"
#include "VariantTestObjects.h"
#include "internal/ov/common/ValuePolicy.h"
#include "internal/ov/common/Variant.h"
#include "ov/common/api/DataType.h"

namespace {

using namespace ov::common;
using namespace variant_test;
namespace abi = ov::common::abi;
using abi::IInterface;
using abi::IVariant;
using namespace abi::impl_1_3s;


// Each expected number is a position in the virtual table of PolicyBase, so adding, removing or
// reordering a virtual shifts the entries after it and fails here. Code built against the old
// order would call the wrong operation.
TEST(PolicyBase, OperationsFollowTheDestructorInOrder) {
    // The virtual destructor takes the first two entries (complete and deleting).
    EXPECT_EQ(ov::test::SlotOf(&PolicyBase::CopyFrom), 2u);
    EXPECT_EQ(ov::test::SlotOf(&PolicyBase::CloneFrom), 3u);
    EXPECT_EQ(ov::test::SlotOf(&PolicyBase::MoveFrom), 4u);
    EXPECT_EQ(ov::test::SlotOf(&PolicyBase::Reset), 5u);
    EXPECT_EQ(ov::test::SlotOf(&PolicyBase::GetElementCount), 6u);
    EXPECT_EQ(ov::test::SlotOf(&PolicyBase::GetElementSize), 7u);
    EXPECT_EQ(ov::test::SlotOf(&PolicyBase::GetByteSize), 8u);
    EXPECT_EQ(ov::test::SlotOf(&PolicyBase::Write), 9u);
    EXPECT_EQ(ov::test::SlotOf(&PolicyBase::Read), 10u);
}

// A dynamic_cast gives null both for a missing policy and for a policy of another class, so one
// check per code covers both cases.
TEST(PolicyTable, EachCodeHasThePolicyOfItsKind) {
    EXPECT_NE(dynamic_cast<const VoidPolicy*>(GetPolicy(TYPE_VOID)), nullptr);
// Expanded once for each row of the type list; the row's name is streamed so that a failure tells
// which code was wrong.
#define OV_CHECK_SCALAR(Name, Code, Type) \
    EXPECT_NE(dynamic_cast<const ScalarPolicy<Type>*>(GetPolicy(Code)), nullptr) << #Name;
    OV_SCALAR_TYPES(OV_CHECK_SCALAR)
#undef OV_CHECK_SCALAR
    EXPECT_EQ(GetPolicy(TYPE_ENUM), nullptr);
    EXPECT_NE(dynamic_cast<const ScalarPolicy<void*>*>(GetPolicy(TYPE_POINTER)), nullptr);
    EXPECT_NE(dynamic_cast<const InterfacePolicy*>(GetPolicy(TYPE_INTERFACE)), nullptr);
#define OV_CHECK_AGGREGATE(Name, Code, ValueType, Component, Count) \
    EXPECT_NE(dynamic_cast<const AggregatePolicy<ValueType>*>(GetPolicy(Code)), nullptr) << #Name;
    OV_AGGREGATE_TYPES(OV_CHECK_AGGREGATE)
#undef OV_CHECK_AGGREGATE
    EXPECT_NE((dynamic_cast<const ArrayPolicy<std::string, char>*>(GetPolicy(TYPE_STRING))), nullptr);
// The extra parentheses keep the comma between the template arguments from splitting the argument
// of EXPECT_NE, which the preprocessor would otherwise read as three arguments.
#define OV_CHECK_SEQUENCE(Name, Code, Element) \
    EXPECT_NE((dynamic_cast<const ArrayPolicy<std::vector<Element>, Element>*>(GetPolicy(Code))), nullptr) << #Name;
    OV_SEQUENCE_TYPES(OV_CHECK_SEQUENCE)
#undef OV_CHECK_SEQUENCE
    EXPECT_EQ(GetPolicy(TYPE_ARRAY_STRING), nullptr);
    // The table ends at code 64, so 65 is the first value past it and 0xFFFFFFFF the largest
    // possible one. Both have to give null instead of an entry beyond the table.
    EXPECT_EQ(GetPolicy(static_cast<DataType>(65)), nullptr);
    EXPECT_EQ(GetPolicy(static_cast<DataType>(0xFFFFFFFF)), nullptr);
}

// Callers may keep and compare policy pointers: the same code gives the same object on each call,
// and two codes with policies never share one.
TEST(PolicyTable, OneObjectPerCodeForTheLifeOfTheProcess) {
    for (uint32_t code = 0; code < DATA_TYPE_COUNT; ++code) {
        const auto type = static_cast<DataType>(code);
        EXPECT_EQ(GetPolicy(type), GetPolicy(type)) << code;
        for (uint32_t other = 0; other < code; ++other) {
            // Codes without a policy are left out because they are all null and so equal, as
            // TYPE_ENUM and TYPE_ARRAY_STRING are.
            if (GetPolicy(type) != nullptr) {
                EXPECT_NE(GetPolicy(type), GetPolicy(static_cast<DataType>(other))) << code << " " << other;
            }
        }
    }
}

// A storage holding a value of the code with `length` elements (strings and sequences).
VariantStorage StorageOf(DataType code, size_t length) {
    VariantStorage storage;
    switch (code) {
    // The character matters to the copy tests, which look for "xxxx" after asking for a length of
    // 4.
    case TYPE_STRING: storage.value = std::string(length, 'x'); break;
    case TYPE_ARRAY_INT32: storage.value = std::vector<int32_t>(length); break;
    case TYPE_ARRAY_UINT32: storage.value = std::vector<uint32_t>(length); break;
    case TYPE_ARRAY_INT64: storage.value = std::vector<int64_t>(length); break;
    case TYPE_ARRAY_UINT64: storage.value = std::vector<uint64_t>(length); break;
    case TYPE_ARRAY_FLOAT: storage.value = std::vector<float>(length); break;
    case TYPE_ARRAY_DOUBLE: storage.value = std::vector<double>(length); break;
    // Other codes leave the storage empty. The measuring test still expects STATUS_OK for those
    // that have a policy, so their counts and sizes must come from the type and not from a stored
    // value.
    default: break;
    }
    return storage;
}

TEST(PolicyMeasures, CountsAndSizesMatchTheDataTypeTable) {
    for (uint32_t code = 0; code < DATA_TYPE_COUNT; ++code) {
        SCOPED_TRACE(code);
        const auto type = static_cast<DataType>(code);
        const PolicyBase* policy = GetPolicy(type);
        const DataTypeShape shape = GetDataTypeShape(code);
        // A policy exists exactly for the codes whose shape says they have a value. ASSERT is
        // needed because the lines below use the policy.
        ASSERT_EQ(policy != nullptr, shape.hasValue);
        if (policy == nullptr) continue;
        // Strings and sequences report the 5 elements stored by StorageOf, fixed types the count
        // of their shape. TYPE_ARRAY_INT32, for example, gives 5 elements of 4 bytes, so 20 bytes.
        const size_t expectedCount = shape.variableLength ? 5 : shape.fixedElementCount;
        const VariantStorage storage = StorageOf(type, 5);
        // The start value 99 shows up in the comparison if a policy returns STATUS_OK without
        // writing its result.
        size_t count = 99, size = 99, bytes = 99;
        EXPECT_EQ(policy->GetElementCount(storage, &count), STATUS_OK);
        EXPECT_EQ(policy->GetElementSize(storage, &size), STATUS_OK);
        EXPECT_EQ(policy->GetByteSize(storage, &bytes), STATUS_OK);
        EXPECT_EQ(count, expectedCount);
        EXPECT_EQ(size, shape.elementSize);
        EXPECT_EQ(bytes, expectedCount * shape.elementSize);
        // A null result pointer has to be turned down with a status, not written through.
        EXPECT_EQ(policy->GetElementCount(storage, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(policy->GetElementSize(storage, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(policy->GetByteSize(storage, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    }
}

// The storage holds a double, which neither the float sequence nor the string policy can measure.
// The result is set to 0 as well as the call failing, so a caller that ignores the status does not
// go on with the old 99.
TEST(PolicyMeasures, AnArrayPolicyOverAnotherAlternativeAnswersZeroAndFailure) {
    VariantStorage storage;
    storage.value = 3.0;
    size_t count = 99, bytes = 99;
    EXPECT_EQ(GetPolicy(TYPE_ARRAY_FLOAT)->GetElementCount(storage, &count), STATUS_ERROR);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(GetPolicy(TYPE_STRING)->GetByteSize(storage, &bytes), STATUS_ERROR);
    EXPECT_EQ(bytes, 0u);
}

TEST(PolicyCopy, VoidEmptiesTheTarget) {
    auto source = NewVariant();
    // The target starts with a string, so finding it empty afterwards proves that the copy dropped
    // the old value.
    VariantStorage target = StorageOf(TYPE_STRING, 3);
    EXPECT_EQ(GetPolicy(TYPE_VOID)->CopyFrom(target, *source), STATUS_OK);
    EXPECT_TRUE(target.IsEmpty());
}

// A policy must read from the source before it touches the target. If it cleared or assigned
// first, a refused read would lose the value the target already had.
TEST(PolicyCopy, AFailingSourceAccessorLeavesTheTarget) {
    auto source = NewVariant();
    ASSERT_EQ(source->SetInt32(3), STATUS_OK);
    // The source holds an int32, which none of these codes can be read from. They span fixed-size,
    // pointer, interface and variable-length types.
    for (DataType code : {TYPE_VEC3_FLOAT, TYPE_BOOL, TYPE_POINTER, TYPE_INTERFACE, TYPE_MATRIX4_DOUBLE,
                          TYPE_STRING, TYPE_ARRAY_DOUBLE}) {
        VariantStorage target = StorageOf(TYPE_STRING, 4);
        EXPECT_EQ(GetPolicy(code)->CopyFrom(target, *source), STATUS_ERROR_INVALID_OPERATION) << code;
        EXPECT_EQ(GetPolicy(code)->CloneFrom(target, *source), STATUS_ERROR_INVALID_OPERATION) << code;
        EXPECT_EQ(GetPolicy(code)->MoveFrom(target, *source), STATUS_ERROR_INVALID_OPERATION) << code;
        // Checked after all three operations, so an overwrite by copy, clone or move is caught
        // alike.
        const auto* kept = std::get_if<std::string>(&target.value);
        ASSERT_NE(kept, nullptr) << code;
        EXPECT_EQ(*kept, "xxxx");
    }
}

TEST(PolicyCopy, AggregatesAreStoredWideWithTrailingZeros) {
    auto source = NewVariant();
    // 1.5 and -2.25 are exact as float and double, but 0.1f is not. Widening keeps the float's
    // rounding, so the expected value is double(0.1f) and not 0.1.
    const float vec[3] = {1.5f, -2.25f, 0.1f};
    ASSERT_EQ(source->SetVec3f(vec), STATUS_OK);
    // A string in the target makes the copy switch the stored alternative instead of filling a
    // matching one.
    VariantStorage target = StorageOf(TYPE_STRING, 2);
    ASSERT_EQ(GetPolicy(TYPE_VEC3_FLOAT)->CopyFrom(target, *source), STATUS_OK);
    const auto* wide = std::get_if<std::array<double, 4>>(&target.value);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(*wide, (std::array<double, 4>{1.5, -2.25, double(0.1f), 0.0}));

    Matrix3d matrix;
    for (size_t i = 0; i < 9; ++i) matrix[i] = double(i) + 0.5;
    ASSERT_EQ(source->SetMatrix3d(matrix.data()), STATUS_OK);
    ASSERT_EQ(GetPolicy(TYPE_MATRIX3_DOUBLE)->CopyFrom(target, *source), STATUS_OK);
    const auto* sixteen = std::get_if<std::array<double, 16>>(&target.value);
    ASSERT_NE(sixteen, nullptr);
    // The nine values are packed at the front and elements 9 to 15 are zero. They are not spread
    // over rows of four: element 3 is 3.5, the first value of the second row, and not padding.
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ((*sixteen)[i], i < 9 ? double(i) + 0.5 : 0.0) << i;

    // The largest 64-bit value has no exact double, so it survives only if unsigned components are
    // stored as integers.
    const uint64_t big[2] = {0xFFFFFFFFFFFFFFFFull, 7};
    ASSERT_EQ(source->SetPoint2ul(big), STATUS_OK);
    ASSERT_EQ(GetPolicy(TYPE_POINT2_UINT64)->CopyFrom(target, *source), STATUS_OK);
    const auto* unsignedWide = std::get_if<std::array<uint64_t, 4>>(&target.value);
    ASSERT_NE(unsignedWide, nullptr);
    EXPECT_EQ(*unsignedWide, (std::array<uint64_t, 4>{0xFFFFFFFFFFFFFFFFull, 7, 0, 0}));
}

TEST(PolicyCopy, StringsAndSequencesAreCopiedAndTheSourceKeepsThem) {
    auto source = NewVariant();
    // The explicit length of 4 carries the zero byte in the middle; measuring up to the terminator
    // would give 2.
    ASSERT_EQ(source->SetString("ab\0c", 4), STATUS_OK);
    VariantStorage target;
    // Even MoveFrom copies here: the source still reports its 4 elements afterwards. Only
    // interfaces are taken away from the source.
    ASSERT_EQ(GetPolicy(TYPE_STRING)->MoveFrom(target, *source), STATUS_OK);
    const auto* text = std::get_if<std::string>(&target.value);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(*text, std::string("ab\0c", 4));
    size_t length = 0;
    EXPECT_EQ(source->GetElementCount(&length), STATUS_OK);
    EXPECT_EQ(length, 4u);

    const int64_t values[] = {-1, 2};
    ASSERT_EQ(source->SetInt64Array(values, 2), STATUS_OK);
    ASSERT_EQ(GetPolicy(TYPE_ARRAY_INT64)->CopyFrom(target, *source), STATUS_OK);
    const auto* sequence = std::get_if<std::vector<int64_t>>(&target.value);
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(*sequence, (std::vector<int64_t>{-1, 2}));
}

// Reference counts tell sharing, cloning and moving apart. The test holds one reference of thing
// and the source variant a second, so the count is 2 before the first policy call.
TEST(PolicyCopy, InterfacesAreSharedClonedOrMoved) {
    const PolicyBase* policy = GetPolicy(TYPE_INTERFACE);
    auto thing = NewThing();
    auto source = NewVariant();
    ASSERT_EQ(source->SetInterfacePointer(thing.get()), STATUS_OK);
    {
        VariantStorage shared;
        ASSERT_EQ(policy->CopyFrom(shared, *source), STATUS_OK);
        EXPECT_EQ(std::get<InterfaceReference>(shared.value).Get(), thing.get());
        EXPECT_EQ(CountOf(thing.get()), 3u);
        VariantStorage cloned;
        ASSERT_EQ(policy->CloneFrom(cloned, *source), STATUS_OK);
        EXPECT_EQ(std::get<InterfaceReference>(cloned.value).Get(), thing.get()) << "no ICloneable: shared";
        EXPECT_EQ(CountOf(thing.get()), 4u);
    }
    // Both storages have gone out of scope and returned their references, so 4 falls back to 2.
    EXPECT_EQ(CountOf(thing.get()), 2u);

    // A variant can be cloned, unlike thing. Storing it in the source replaces thing, whose count
    // drops from 2 to 1, while inner now has two holders.
    auto inner = NewVariant();
    ASSERT_EQ(inner->SetDouble(2.5), STATUS_OK);
    ASSERT_EQ(source->SetInterfacePointer(inner.get()), STATUS_OK);
    EXPECT_EQ(CountOf(thing.get()), 1u);
    {
        VariantStorage cloned;
        ASSERT_EQ(policy->CloneFrom(cloned, *source), STATUS_OK);
        IInterface* clone = std::get<InterfaceReference>(cloned.value).Get();
        ASSERT_NE(clone, nullptr);
        EXPECT_NE(clone, static_cast<IInterface*>(inner.get()));
        EXPECT_EQ(CountOf(clone), 1u) << "the target holds the clone's only reference";
        // Still the test and the source: cloning leaves no extra reference on the original.
        EXPECT_EQ(CountOf(inner.get()), 2u);
    }

    {
        VariantStorage moved;
        ASSERT_EQ(policy->MoveFrom(moved, *source), STATUS_OK);
        EXPECT_EQ(std::get<InterfaceReference>(moved.value).Get(), static_cast<IInterface*>(inner.get()));
        EXPECT_EQ(CountOf(inner.get()), 2u) << "the reference went from the source to the target";
        // Starts at a value other than TYPE_VOID, so the check below proves that GetType wrote the
        // type of an emptied source.
        DataType type = TYPE_ENUM;
        EXPECT_EQ(source->GetType(&type), STATUS_OK);
        EXPECT_EQ(type, TYPE_VOID);
    }
    // With the source emptied and the moved storage gone, only the test's own reference is left.
    EXPECT_EQ(CountOf(inner.get()), 1u);
}

TEST(PolicyReset, ReleasesWhateverTheStorageHolds) {
    VariantStorage empty;
    // Resetting an empty storage is allowed and succeeds.
    EXPECT_EQ(GetPolicy(TYPE_STRING)->Reset(empty), STATUS_OK);
    EXPECT_TRUE(empty.IsEmpty());

    auto thing = NewThing();
    VariantStorage held;
    // Share adds a reference for the storage, taking the count from 1 to 2; Reset has to give back
    // exactly that one.
    held.value = InterfaceReference::Share(thing.get());
    EXPECT_EQ(CountOf(thing.get()), 2u);
    // Any type's policy releases it: the operation is the same for all.
    EXPECT_EQ(GetPolicy(TYPE_FLOAT)->Reset(held), STATUS_OK);
    EXPECT_TRUE(held.IsEmpty());
    EXPECT_EQ(CountOf(thing.get()), 1u);

    VariantStorage sequence = StorageOf(TYPE_ARRAY_DOUBLE, 1000);
    EXPECT_EQ(GetPolicy(TYPE_ARRAY_DOUBLE)->Reset(sequence), STATUS_OK);
    EXPECT_TRUE(sequence.IsEmpty());
}

}  // namespace
