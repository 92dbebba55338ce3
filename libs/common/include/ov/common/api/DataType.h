#pragma once
// The 65 data type codes and what each stands for.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ov::common {

enum DataType : uint32_t {
    TYPE_VOID = 0,
    TYPE_BOOL,
    TYPE_CHAR,
    TYPE_INT32,
    TYPE_UINT32,
    TYPE_INT64,
    TYPE_UINT64,
    TYPE_FLOAT,
    TYPE_DOUBLE,
    TYPE_BYTE,
    TYPE_ENUM,
    TYPE_POINTER,
    TYPE_INTERFACE,
    TYPE_VEC2_FLOAT,
    TYPE_VEC3_FLOAT,
    TYPE_VEC4_FLOAT,
    TYPE_VEC2_DOUBLE,
    TYPE_VEC3_DOUBLE,
    TYPE_VEC4_DOUBLE,
    TYPE_VEC2_BOOL,
    TYPE_VEC3_BOOL,
    TYPE_VEC4_BOOL,
    TYPE_VEC2_CHAR,
    TYPE_VEC3_CHAR,
    TYPE_VEC4_CHAR,
    TYPE_VEC2_INT32,
    TYPE_VEC3_INT32,
    TYPE_VEC4_INT32,
    TYPE_VEC2_UINT32,
    TYPE_VEC3_UINT32,
    TYPE_VEC4_UINT32,
    TYPE_VEC2_INT64,
    TYPE_VEC3_INT64,
    TYPE_VEC4_INT64,
    TYPE_VEC2_UINT64,
    TYPE_VEC3_UINT64,
    TYPE_VEC4_UINT64,
    TYPE_POINT2_FLOAT,
    TYPE_POINT3_FLOAT,
    TYPE_POINT4_FLOAT,
    TYPE_POINT2_DOUBLE,
    TYPE_POINT3_DOUBLE,
    TYPE_POINT4_DOUBLE,
    TYPE_POINT2_INT32,
    TYPE_POINT2_UINT32,
    TYPE_POINT2_INT64,
    TYPE_POINT2_UINT64,
    TYPE_NORMAL_FLOAT,
    TYPE_NORMAL_DOUBLE,
    TYPE_COLOR3_FLOAT,
    TYPE_COLOR3_DOUBLE,
    TYPE_COLOR4_FLOAT,
    TYPE_COLOR4_DOUBLE,
    TYPE_MATRIX3_FLOAT,
    TYPE_MATRIX4_FLOAT,
    TYPE_MATRIX3_DOUBLE,
    TYPE_MATRIX4_DOUBLE,
    TYPE_STRING,
    TYPE_ARRAY_INT32,
    TYPE_ARRAY_UINT32,
    TYPE_ARRAY_INT64,
    TYPE_ARRAY_UINT64,
    TYPE_ARRAY_FLOAT,
    TYPE_ARRAY_DOUBLE,
    TYPE_ARRAY_STRING,
};

inline constexpr uint32_t DATA_TYPE_COUNT = 65;
static_assert(TYPE_ARRAY_STRING == 64);

constexpr bool IsValidDataType(uint32_t code) noexcept { return code < DATA_TYPE_COUNT; }

// Shape of the values of one code: how many elements a fixed-size value has (0 for
// void, strings and sequences, whose count is their length) and the size of one element.
struct DataTypeShape {
    uint32_t fixedElementCount;
    uint32_t elementSize;
    bool hasValue;     // false for TYPE_ENUM and TYPE_ARRAY_STRING
    bool variableLength;  // strings and sequences
};

// The full name ("TYPE_...") of a code; empty for an unknown code.
std::string_view DataTypeFullName(uint32_t code) noexcept;
// The shape of a code; an unknown code has no value.
DataTypeShape GetDataTypeShape(uint32_t code) noexcept;

}  // namespace ov::common
