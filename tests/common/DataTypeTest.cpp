// Data type codes, names, shapes and the value types.
#include <gtest/gtest.h>

#include <string>

#include "ov/common/api/DataType.h"
#include "ov/common/api/ValueTypes.h"

namespace {

using namespace ov::common;

TEST(DataType, NamesAreInCodeOrder) {
    EXPECT_EQ(DataTypeFullName(TYPE_VOID), "TYPE_VOID");
    EXPECT_EQ(DataTypeFullName(TYPE_ENUM), "TYPE_ENUM");
    EXPECT_EQ(DataTypeFullName(TYPE_VEC4_UINT64), "TYPE_VEC4_UINT64");
    EXPECT_EQ(DataTypeFullName(TYPE_POINT2_UINT64), "TYPE_POINT2_UINT64");
    EXPECT_EQ(DataTypeFullName(TYPE_COLOR4_DOUBLE), "TYPE_COLOR4_DOUBLE");
    EXPECT_EQ(DataTypeFullName(TYPE_MATRIX4_DOUBLE), "TYPE_MATRIX4_DOUBLE");
    EXPECT_EQ(DataTypeFullName(TYPE_ARRAY_STRING), "TYPE_ARRAY_STRING");
    EXPECT_EQ(DataTypeFullName(65), "");
    for (uint32_t code = 0; code < DATA_TYPE_COUNT; ++code) {
        EXPECT_EQ(DataTypeFullName(code).substr(0, 5), "TYPE_") << code;
    }
}

TEST(DataType, ShapesByTable) {
    struct Row {
        DataType code;
        uint32_t count;
        uint32_t size;
        bool variable;
    };
    const Row rows[] = {
        {TYPE_VOID, 0, 0, false},         {TYPE_BOOL, 1, 1, false},          {TYPE_CHAR, 1, 1, false},
        {TYPE_INT64, 1, 8, false},        {TYPE_FLOAT, 1, 4, false},         {TYPE_BYTE, 1, 1, false},
        {TYPE_POINTER, 1, 8, false},      {TYPE_INTERFACE, 1, 8, false},     {TYPE_VEC3_BOOL, 3, 1, false},
        {TYPE_VEC4_CHAR, 4, 1, false},    {TYPE_VEC2_UINT64, 2, 8, false},   {TYPE_POINT3_DOUBLE, 3, 8, false},
        {TYPE_POINT2_UINT32, 2, 4, false}, {TYPE_NORMAL_FLOAT, 3, 4, false}, {TYPE_COLOR4_DOUBLE, 4, 8, false},
        {TYPE_MATRIX3_DOUBLE, 9, 8, false}, {TYPE_MATRIX4_FLOAT, 16, 4, false}, {TYPE_STRING, 0, 1, true},
        {TYPE_ARRAY_UINT64, 0, 8, true},  {TYPE_ARRAY_FLOAT, 0, 4, true},
    };
    for (const Row& row : rows) {
        const DataTypeShape shape = GetDataTypeShape(row.code);
        EXPECT_TRUE(shape.hasValue) << row.code;
        EXPECT_EQ(shape.fixedElementCount, row.count) << row.code;
        EXPECT_EQ(shape.elementSize, row.size) << row.code;
        EXPECT_EQ(shape.variableLength, row.variable) << row.code;
    }
    EXPECT_FALSE(GetDataTypeShape(TYPE_ENUM).hasValue);
    EXPECT_FALSE(GetDataTypeShape(TYPE_ARRAY_STRING).hasValue);
    EXPECT_FALSE(GetDataTypeShape(99).hasValue);
}

// Each aggregate's component type and count agree with the data type table, and its
// size is exactly its components.
TEST(ValueTypes, AggregatesMatchTheirCodes) {
#define OV_CHECK_AGGREGATE(Name, Code, ValueType, Component, Count)                      \
    static_assert(DataTypeFromTypeV<ValueType> == Code);                                 \
    static_assert(sizeof(ValueType) == sizeof(Component) * Count);                      \
    static_assert(std::is_same_v<ValueType::ComponentType, Component>);                 \
    EXPECT_EQ(GetDataTypeShape(Code).fixedElementCount, Count) << #Name;                \
    EXPECT_EQ(GetDataTypeShape(Code).elementSize, sizeof(Component)) << #Name;
    OV_AGGREGATE_TYPES(OV_CHECK_AGGREGATE)
#undef OV_CHECK_AGGREGATE
}

TEST(ValueTypes, KindsAreDistinctAndDefaultsAsDeclared) {
    static_assert(!std::is_same_v<Point3f, Vec3f>);
    static_assert(!std::is_same_v<Normal3f, Vec3f>);
    static_assert(!std::is_same_v<Color3f, Normal3f>);
    static_assert(DataTypeFromTypeV<bool> == TYPE_BOOL);
    static_assert(DataTypeFromTypeV<char> == TYPE_CHAR);
    static_assert(DataTypeFromTypeV<unsigned char> == TYPE_BYTE);
    static_assert(DataTypeFromTypeV<uint64_t> == TYPE_UINT64);
    static_assert(DataTypeFromTypeV<void*> == TYPE_POINTER);
    static_assert(DataTypeFromTypeV<std::string> == TYPE_STRING);
    static_assert(DataTypeFromTypeV<std::vector<double>> == TYPE_ARRAY_DOUBLE);
    static_assert(DataTypeFromTypeV<const std::vector<uint32_t>> == TYPE_ARRAY_UINT32);

    constexpr Matrix3f m3;
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(m3[i], (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f) << i;
    constexpr Matrix4d m4;
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(m4[i], (i % 5 == 0) ? 1.0 : 0.0) << i;
    constexpr Color4f c;
    for (float component : c.v) EXPECT_EQ(component, 0.0f);
    EXPECT_EQ(Vec3b{}, (Vec3b{{false, false, false}}));
}

}  // namespace
