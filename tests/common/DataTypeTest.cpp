// Data type codes, names, shapes and the value types.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <type_traits>

#include "ov/common/api/DataType.h"
#include "ov/common/api/ValueTypes.h"

namespace {

using namespace ov::common;

// Spot checks along the numbering; the full list is compared in the next test.
TEST(DataType, NamesAreInCodeOrder) {
    EXPECT_EQ(DataTypeFullName(TYPE_VOID), "TYPE_VOID");
    EXPECT_EQ(DataTypeFullName(TYPE_ENUM), "TYPE_ENUM");
    EXPECT_EQ(DataTypeFullName(TYPE_VEC4_UINT64), "TYPE_VEC4_UINT64");
    EXPECT_EQ(DataTypeFullName(TYPE_POINT2_UINT64), "TYPE_POINT2_UINT64");
    EXPECT_EQ(DataTypeFullName(TYPE_COLOR4_DOUBLE), "TYPE_COLOR4_DOUBLE");
    EXPECT_EQ(DataTypeFullName(TYPE_MATRIX4_DOUBLE), "TYPE_MATRIX4_DOUBLE");
    EXPECT_EQ(DataTypeFullName(TYPE_ARRAY_STRING), "TYPE_ARRAY_STRING");
    // 65 is DATA_TYPE_COUNT, one past the last code, and an unknown code gives empty text.
    EXPECT_EQ(DataTypeFullName(65), "");
    // A code without a name would give empty text here, whose first five characters are not the
    // prefix, so gaps in the name list are caught.
    for (uint32_t code = 0; code < DATA_TYPE_COUNT; ++code) {
        EXPECT_EQ(DataTypeFullName(code).substr(0, 5), "TYPE_") << code;
    }
}

// Every code with its number, name and shape: element count of a fixed-size value (0 for
// strings and sequences, whose count is their length) and element size.
TEST(DataType, EveryCodeByTable) {
    // One expected line of the data type table. The loop below compares it with the enumerator,
    // the name lookup and the shape lookup.
    struct Row {
        // Written as a literal next to the enumerator, so inserting or reordering codes fails the
        // test instead of silently renumbering them.
        uint32_t number;
        DataType code;
        const char* name;
        // False only for TYPE_ENUM and TYPE_ARRAY_STRING. TYPE_VOID has a value shape, with no
        // elements of size 0.
        bool hasValue;
        uint32_t count;
        // Bytes of one element, not of the whole value: TYPE_MATRIX3_DOUBLE has 9 elements of 8
        // bytes, 72 in all. The 8 for pointers and interfaces holds on 64-bit targets.
        uint32_t size;
        // True for TYPE_STRING and the numeric arrays, codes 57 to 63. TYPE_ARRAY_STRING stays
        // false because it has no value shape at all.
        bool variable;
    };
    const Row rows[] = {
        {0, TYPE_VOID, "TYPE_VOID", true, 0, 0, false},
        {1, TYPE_BOOL, "TYPE_BOOL", true, 1, 1, false},
        {2, TYPE_CHAR, "TYPE_CHAR", true, 1, 1, false},
        {3, TYPE_INT32, "TYPE_INT32", true, 1, 4, false},
        {4, TYPE_UINT32, "TYPE_UINT32", true, 1, 4, false},
        {5, TYPE_INT64, "TYPE_INT64", true, 1, 8, false},
        {6, TYPE_UINT64, "TYPE_UINT64", true, 1, 8, false},
        {7, TYPE_FLOAT, "TYPE_FLOAT", true, 1, 4, false},
        {8, TYPE_DOUBLE, "TYPE_DOUBLE", true, 1, 8, false},
        {9, TYPE_BYTE, "TYPE_BYTE", true, 1, 1, false},
        {10, TYPE_ENUM, "TYPE_ENUM", false, 0, 0, false},
        {11, TYPE_POINTER, "TYPE_POINTER", true, 1, 8, false},
        {12, TYPE_INTERFACE, "TYPE_INTERFACE", true, 1, 8, false},
        {13, TYPE_VEC2_FLOAT, "TYPE_VEC2_FLOAT", true, 2, 4, false},
        {14, TYPE_VEC3_FLOAT, "TYPE_VEC3_FLOAT", true, 3, 4, false},
        {15, TYPE_VEC4_FLOAT, "TYPE_VEC4_FLOAT", true, 4, 4, false},
        {16, TYPE_VEC2_DOUBLE, "TYPE_VEC2_DOUBLE", true, 2, 8, false},
        {17, TYPE_VEC3_DOUBLE, "TYPE_VEC3_DOUBLE", true, 3, 8, false},
        {18, TYPE_VEC4_DOUBLE, "TYPE_VEC4_DOUBLE", true, 4, 8, false},
        {19, TYPE_VEC2_BOOL, "TYPE_VEC2_BOOL", true, 2, 1, false},
        {20, TYPE_VEC3_BOOL, "TYPE_VEC3_BOOL", true, 3, 1, false},
        {21, TYPE_VEC4_BOOL, "TYPE_VEC4_BOOL", true, 4, 1, false},
        {22, TYPE_VEC2_CHAR, "TYPE_VEC2_CHAR", true, 2, 1, false},
        {23, TYPE_VEC3_CHAR, "TYPE_VEC3_CHAR", true, 3, 1, false},
        {24, TYPE_VEC4_CHAR, "TYPE_VEC4_CHAR", true, 4, 1, false},
        {25, TYPE_VEC2_INT32, "TYPE_VEC2_INT32", true, 2, 4, false},
        {26, TYPE_VEC3_INT32, "TYPE_VEC3_INT32", true, 3, 4, false},
        {27, TYPE_VEC4_INT32, "TYPE_VEC4_INT32", true, 4, 4, false},
        {28, TYPE_VEC2_UINT32, "TYPE_VEC2_UINT32", true, 2, 4, false},
        {29, TYPE_VEC3_UINT32, "TYPE_VEC3_UINT32", true, 3, 4, false},
        {30, TYPE_VEC4_UINT32, "TYPE_VEC4_UINT32", true, 4, 4, false},
        {31, TYPE_VEC2_INT64, "TYPE_VEC2_INT64", true, 2, 8, false},
        {32, TYPE_VEC3_INT64, "TYPE_VEC3_INT64", true, 3, 8, false},
        {33, TYPE_VEC4_INT64, "TYPE_VEC4_INT64", true, 4, 8, false},
        {34, TYPE_VEC2_UINT64, "TYPE_VEC2_UINT64", true, 2, 8, false},
        {35, TYPE_VEC3_UINT64, "TYPE_VEC3_UINT64", true, 3, 8, false},
        {36, TYPE_VEC4_UINT64, "TYPE_VEC4_UINT64", true, 4, 8, false},
        {37, TYPE_POINT2_FLOAT, "TYPE_POINT2_FLOAT", true, 2, 4, false},
        {38, TYPE_POINT3_FLOAT, "TYPE_POINT3_FLOAT", true, 3, 4, false},
        {39, TYPE_POINT4_FLOAT, "TYPE_POINT4_FLOAT", true, 4, 4, false},
        {40, TYPE_POINT2_DOUBLE, "TYPE_POINT2_DOUBLE", true, 2, 8, false},
        {41, TYPE_POINT3_DOUBLE, "TYPE_POINT3_DOUBLE", true, 3, 8, false},
        {42, TYPE_POINT4_DOUBLE, "TYPE_POINT4_DOUBLE", true, 4, 8, false},
        {43, TYPE_POINT2_INT32, "TYPE_POINT2_INT32", true, 2, 4, false},
        {44, TYPE_POINT2_UINT32, "TYPE_POINT2_UINT32", true, 2, 4, false},
        {45, TYPE_POINT2_INT64, "TYPE_POINT2_INT64", true, 2, 8, false},
        {46, TYPE_POINT2_UINT64, "TYPE_POINT2_UINT64", true, 2, 8, false},
        {47, TYPE_NORMAL_FLOAT, "TYPE_NORMAL_FLOAT", true, 3, 4, false},
        {48, TYPE_NORMAL_DOUBLE, "TYPE_NORMAL_DOUBLE", true, 3, 8, false},
        {49, TYPE_COLOR3_FLOAT, "TYPE_COLOR3_FLOAT", true, 3, 4, false},
        {50, TYPE_COLOR3_DOUBLE, "TYPE_COLOR3_DOUBLE", true, 3, 8, false},
        {51, TYPE_COLOR4_FLOAT, "TYPE_COLOR4_FLOAT", true, 4, 4, false},
        {52, TYPE_COLOR4_DOUBLE, "TYPE_COLOR4_DOUBLE", true, 4, 8, false},
        {53, TYPE_MATRIX3_FLOAT, "TYPE_MATRIX3_FLOAT", true, 9, 4, false},
        {54, TYPE_MATRIX4_FLOAT, "TYPE_MATRIX4_FLOAT", true, 16, 4, false},
        {55, TYPE_MATRIX3_DOUBLE, "TYPE_MATRIX3_DOUBLE", true, 9, 8, false},
        {56, TYPE_MATRIX4_DOUBLE, "TYPE_MATRIX4_DOUBLE", true, 16, 8, false},
        {57, TYPE_STRING, "TYPE_STRING", true, 0, 1, true},
        {58, TYPE_ARRAY_INT32, "TYPE_ARRAY_INT32", true, 0, 4, true},
        {59, TYPE_ARRAY_UINT32, "TYPE_ARRAY_UINT32", true, 0, 4, true},
        {60, TYPE_ARRAY_INT64, "TYPE_ARRAY_INT64", true, 0, 8, true},
        {61, TYPE_ARRAY_UINT64, "TYPE_ARRAY_UINT64", true, 0, 8, true},
        {62, TYPE_ARRAY_FLOAT, "TYPE_ARRAY_FLOAT", true, 0, 4, true},
        {63, TYPE_ARRAY_DOUBLE, "TYPE_ARRAY_DOUBLE", true, 0, 8, true},
        {64, TYPE_ARRAY_STRING, "TYPE_ARRAY_STRING", false, 0, 0, false},
    };
    // A code added to the enum without a row here stops the test, so the table cannot fall behind.
    ASSERT_EQ(std::size(rows), size_t(DATA_TYPE_COUNT));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(uint32_t(row.code), row.number);
        EXPECT_EQ(DataTypeFullName(row.number), row.name);
        // Looked up by the literal number, which the check above has tied to the enumerator.
        const DataTypeShape shape = GetDataTypeShape(row.number);
        EXPECT_EQ(shape.hasValue, row.hasValue);
        EXPECT_EQ(shape.fixedElementCount, row.count);
        EXPECT_EQ(shape.elementSize, row.size);
        EXPECT_EQ(shape.variableLength, row.variable);
    }
    // Codes outside the table, the first one past the end and one well beyond, report no value.
    EXPECT_FALSE(GetDataTypeShape(DATA_TYPE_COUNT).hasValue);
    EXPECT_FALSE(GetDataTypeShape(99).hasValue);
    // Fixes the width of a code at four bytes; a change would break the build.
    static_assert(sizeof(DataType) == 4);
}

// Each aggregate's component type and count agree with the data type table, and its
// size is exactly its components.
TEST(ValueTypes, AggregatesMatchTheirCodes) {
// Expanded once for each entry of the aggregate list. The static assertions fail the build and the
// EXPECT lines fail at run time, with the entry's name in the message. The size check rules out
// padding: three double components must take exactly 3 * 8 = 24 bytes. Standard layout and trivial
// copying let a value be handled as raw bytes.
#define OV_CHECK_AGGREGATE(Name, Code, ValueType, Component, Count)                      \
    static_assert(DataTypeFromTypeV<ValueType> == Code);                                 \
    static_assert(sizeof(ValueType) == sizeof(Component) * Count);                      \
    static_assert(std::is_same_v<ValueType::ComponentType, Component>);                 \
    static_assert(std::is_standard_layout_v<ValueType>);                                 \
    static_assert(std::is_trivially_copyable_v<ValueType>);                              \
    EXPECT_EQ(GetDataTypeShape(Code).fixedElementCount, Count) << #Name;                \
    EXPECT_EQ(GetDataTypeShape(Code).elementSize, sizeof(Component)) << #Name;
    // Since the list drives the checks, an aggregate added there is covered without touching this
    // test.
    OV_AGGREGATE_TYPES(OV_CHECK_AGGREGATE)
#undef OV_CHECK_AGGREGATE
}

TEST(ValueTypes, KindsAreDistinctAndDefaultsAsDeclared) {
    // These types have components of the same type and number, yet must remain separate types, as
    // a type can map to only one code.
    static_assert(!std::is_same_v<Point3f, Vec3f>);
    static_assert(!std::is_same_v<Normal3f, Vec3f>);
    static_assert(!std::is_same_v<Color3f, Normal3f>);
    static_assert(DataTypeFromTypeV<bool> == TYPE_BOOL);
    static_assert(DataTypeFromTypeV<char> == TYPE_CHAR);
    // char and unsigned char are distinct types in C++ and carry different codes, although both
    // take one byte.
    static_assert(DataTypeFromTypeV<unsigned char> == TYPE_BYTE);
    static_assert(DataTypeFromTypeV<uint64_t> == TYPE_UINT64);
    static_assert(DataTypeFromTypeV<void*> == TYPE_POINTER);
    static_assert(DataTypeFromTypeV<std::string> == TYPE_STRING);
    static_assert(DataTypeFromTypeV<std::vector<double>> == TYPE_ARRAY_DOUBLE);
    // A const qualifier does not change the code.
    static_assert(DataTypeFromTypeV<const std::vector<uint32_t>> == TYPE_ARRAY_UINT32);

    // Default construction must work at compile time and give the identity. In nine consecutive
    // elements the diagonal is at 0, 4 and 8, whether stored by rows or by columns.
    constexpr Matrix3f m3;
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(m3[i], (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f) << i;
    constexpr Matrix4d m4;
    // The diagonal of a 4x4 matrix is every fifth element: 0, 5, 10 and 15.
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(m4[i], (i % 5 == 0) ? 1.0 : 0.0) << i;
    constexpr Color4f c;
    // The fourth component defaults to 0 as well, not to 1.
    for (float component : c.v) EXPECT_EQ(component, 0.0f);
    // The outer parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments.
    EXPECT_EQ(Vec3b{}, (Vec3b{{false, false, false}}));
}

}  // namespace
