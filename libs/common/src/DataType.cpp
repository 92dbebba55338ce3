/*
 * Answers two questions about a numeric type code: its name and the shape of its value. Both come
 * from constant tables indexed directly by the code, so table positions must agree with the
 * enumerators in DataType.h. The lookups test the code before indexing, and unknown codes get an
 * empty name or the no-value shape.
 */
#include "ov/common/api/DataType.h"

namespace ov::common {
namespace {

// The position is the code, so a new type's name must go at its enumerator's place. The compiler
// rejects too many names, but too few leave empty views at the end and swapped ones go unnoticed.
constexpr std::array<std::string_view, DATA_TYPE_COUNT> kNames = {
    "TYPE_VOID",          "TYPE_BOOL",          "TYPE_CHAR",          "TYPE_INT32",
    "TYPE_UINT32",        "TYPE_INT64",         "TYPE_UINT64",        "TYPE_FLOAT",
    "TYPE_DOUBLE",        "TYPE_BYTE",          "TYPE_ENUM",          "TYPE_POINTER",
    "TYPE_INTERFACE",     "TYPE_VEC2_FLOAT",    "TYPE_VEC3_FLOAT",    "TYPE_VEC4_FLOAT",
    "TYPE_VEC2_DOUBLE",   "TYPE_VEC3_DOUBLE",   "TYPE_VEC4_DOUBLE",   "TYPE_VEC2_BOOL",
    "TYPE_VEC3_BOOL",     "TYPE_VEC4_BOOL",     "TYPE_VEC2_CHAR",     "TYPE_VEC3_CHAR",
    "TYPE_VEC4_CHAR",     "TYPE_VEC2_INT32",    "TYPE_VEC3_INT32",    "TYPE_VEC4_INT32",
    "TYPE_VEC2_UINT32",   "TYPE_VEC3_UINT32",   "TYPE_VEC4_UINT32",   "TYPE_VEC2_INT64",
    "TYPE_VEC3_INT64",    "TYPE_VEC4_INT64",    "TYPE_VEC2_UINT64",   "TYPE_VEC3_UINT64",
    "TYPE_VEC4_UINT64",   "TYPE_POINT2_FLOAT",  "TYPE_POINT3_FLOAT",  "TYPE_POINT4_FLOAT",
    "TYPE_POINT2_DOUBLE", "TYPE_POINT3_DOUBLE", "TYPE_POINT4_DOUBLE", "TYPE_POINT2_INT32",
    "TYPE_POINT2_UINT32", "TYPE_POINT2_INT64",  "TYPE_POINT2_UINT64", "TYPE_NORMAL_FLOAT",
    "TYPE_NORMAL_DOUBLE", "TYPE_COLOR3_FLOAT",  "TYPE_COLOR3_DOUBLE", "TYPE_COLOR4_FLOAT",
    "TYPE_COLOR4_DOUBLE", "TYPE_MATRIX3_FLOAT", "TYPE_MATRIX4_FLOAT", "TYPE_MATRIX3_DOUBLE",
    "TYPE_MATRIX4_DOUBLE", "TYPE_STRING",       "TYPE_ARRAY_INT32",   "TYPE_ARRAY_UINT32",
    "TYPE_ARRAY_INT64",   "TYPE_ARRAY_UINT64",  "TYPE_ARRAY_FLOAT",   "TYPE_ARRAY_DOUBLE",
    "TYPE_ARRAY_STRING",
};

// For types whose element count follows from the type: count elements of size bytes each.
constexpr DataTypeShape Fixed(uint32_t count, uint32_t size) { return {count, size, true, false}; }
// The count is 0 because it belongs to the individual value, not to the type; size is that of one
// element.
constexpr DataTypeShape Sequence(uint32_t size) { return {0, size, true, true}; }
constexpr DataTypeShape kNoValue{0, 0, false, false};

// Runs at compile time and assigns by enumerator, so the order of these lines does not matter,
// except in the vector loop, which computes its indexes.
constexpr std::array<DataTypeShape, DATA_TYPE_COUNT> MakeShapes() {
    std::array<DataTypeShape, DATA_TYPE_COUNT> s{};
    // Void has a shape of zero elements, which differs from kNoValue in its third field.
    s[TYPE_VOID] = Fixed(0, 0);
    s[TYPE_BOOL] = Fixed(1, 1);
    s[TYPE_CHAR] = Fixed(1, 1);
    s[TYPE_INT32] = Fixed(1, 4);
    s[TYPE_UINT32] = Fixed(1, 4);
    s[TYPE_INT64] = Fixed(1, 8);
    s[TYPE_UINT64] = Fixed(1, 8);
    s[TYPE_FLOAT] = Fixed(1, 4);
    s[TYPE_DOUBLE] = Fixed(1, 8);
    s[TYPE_BYTE] = Fixed(1, 1);
    s[TYPE_ENUM] = kNoValue;
    s[TYPE_POINTER] = Fixed(1, 8);
    s[TYPE_INTERFACE] = Fixed(1, 8);
    // Vectors: element types float, double, bool, char, int32, uint32, int64, uint64; N = 2, 3, 4.
    constexpr uint32_t vectorSizes[8] = {4, 8, 1, 1, 4, 4, 8, 8};
    // This needs the vector codes to be consecutive, in groups of three per element type. For t =
    // 4 (int32) and n = 3 the index is TYPE_VEC2_FLOAT + 12 + 1, which is TYPE_VEC3_INT32, and the
    // shape is 3 elements of 4 bytes.
    for (uint32_t t = 0; t < 8; ++t) {
        for (uint32_t n = 2; n <= 4; ++n) s[TYPE_VEC2_FLOAT + t * 3 + (n - 2)] = Fixed(n, vectorSizes[t]);
    }
    s[TYPE_POINT2_FLOAT] = Fixed(2, 4);
    s[TYPE_POINT3_FLOAT] = Fixed(3, 4);
    s[TYPE_POINT4_FLOAT] = Fixed(4, 4);
    s[TYPE_POINT2_DOUBLE] = Fixed(2, 8);
    s[TYPE_POINT3_DOUBLE] = Fixed(3, 8);
    s[TYPE_POINT4_DOUBLE] = Fixed(4, 8);
    s[TYPE_POINT2_INT32] = Fixed(2, 4);
    s[TYPE_POINT2_UINT32] = Fixed(2, 4);
    s[TYPE_POINT2_INT64] = Fixed(2, 8);
    s[TYPE_POINT2_UINT64] = Fixed(2, 8);
    s[TYPE_NORMAL_FLOAT] = Fixed(3, 4);
    s[TYPE_NORMAL_DOUBLE] = Fixed(3, 8);
    s[TYPE_COLOR3_FLOAT] = Fixed(3, 4);
    s[TYPE_COLOR3_DOUBLE] = Fixed(3, 8);
    s[TYPE_COLOR4_FLOAT] = Fixed(4, 4);
    s[TYPE_COLOR4_DOUBLE] = Fixed(4, 8);
    // Matrices count all their cells: 9 x 4 = 36 bytes here, and 16 x 8 = 128 for
    // TYPE_MATRIX4_DOUBLE.
    s[TYPE_MATRIX3_FLOAT] = Fixed(9, 4);
    s[TYPE_MATRIX4_FLOAT] = Fixed(16, 4);
    s[TYPE_MATRIX3_DOUBLE] = Fixed(9, 8);
    s[TYPE_MATRIX4_DOUBLE] = Fixed(16, 8);
    s[TYPE_STRING] = Sequence(1);
    s[TYPE_ARRAY_INT32] = Sequence(4);
    s[TYPE_ARRAY_UINT32] = Sequence(4);
    s[TYPE_ARRAY_INT64] = Sequence(8);
    s[TYPE_ARRAY_UINT64] = Sequence(8);
    s[TYPE_ARRAY_FLOAT] = Sequence(4);
    s[TYPE_ARRAY_DOUBLE] = Sequence(8);
    // Unlike the other arrays this one has a name but no shape, just like TYPE_ENUM.
    s[TYPE_ARRAY_STRING] = kNoValue;
    return s;
}

constexpr auto kShapes = MakeShapes();

}  // namespace

// The view points at a string literal, so it stays valid for the whole run of the program.
std::string_view DataTypeFullName(uint32_t code) noexcept {
    return IsValidDataType(code) ? kNames[code] : std::string_view{};
}

// An unknown code gets the same answer as TYPE_ENUM and TYPE_ARRAY_STRING, so the shape alone
// cannot tell whether a code is valid.
DataTypeShape GetDataTypeShape(uint32_t code) noexcept {
    return IsValidDataType(code) ? kShapes[code] : kNoValue;
}

}  // namespace ov::common
