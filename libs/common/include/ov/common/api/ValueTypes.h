/*
 * Defines small arithmetic records and the X-macro tables that tie C++ types to data type codes.
 * The tables drive the rest: this header expands them into DataTypeFromType specialisations, and
 * VariantHandle expands them again into typed getters and setters. A new row therefore needs a
 * code in DataType, a C++ type no other row maps, and Get and Set methods of that name on the
 * Variant interface, or one of the expansions stops compiling. Generic code starts from a C++ type
 * and reads its code through DataTypeFromTypeV.
 */
#pragma once
// The fixed-size value types and the compile-time map from C++ types to data type codes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ov/common/api/DataType.h"

namespace ov::common {

// Component access shared by the value types (members only, so each type stays a plain
// record of its components).
#define OV_COMPONENT_ACCESSORS                                                  \
    constexpr T& operator[](size_t i) noexcept { return v[i]; }                 \
    constexpr const T& operator[](size_t i) const noexcept { return v[i]; }     \
    constexpr T* data() noexcept { return v; }                                  \
    constexpr const T* data() const noexcept { return v; }

// Each value type is a plain record of its components and nothing else, so a pointer
// to component 0 is a pointer to the whole value. The five kinds are distinct types.
template <class T, size_t N>
struct Vector {
    using ComponentType = T;
    static constexpr size_t ComponentCount = N;
    // The initializer zeroes the components, so Vec3f{} is (0, 0, 0). The type is still an
    // aggregate: Vec3f{1.f, 2.f} is accepted and leaves the last component 0.
    T v[N] = {};
    // Neither operator[] checks its index, so i must be below N. VariantHandle passes data() as
    // the buffer its getters fill, which relies on the N components being contiguous.
    OV_COMPONENT_ACCESSORS
    constexpr bool operator==(const Vector&) const = default;
};

// Has the same layout as a Vector of equal T and N, but no conversion exists between them. That
// separation lets Point3f map to TYPE_POINT3_FLOAT while Vec3f maps to TYPE_VEC3_FLOAT.
template <class T, size_t N>
struct Point {
    using ComponentType = T;
    static constexpr size_t ComponentCount = N;
    T v[N] = {};
    OV_COMPONENT_ACCESSORS
    constexpr bool operator==(const Point&) const = default;
};

// Takes no size parameter: a normal has three components, so the component type alone tells
// Normal3f from Normal3d.
template <class T>
struct Normal {
    using ComponentType = T;
    static constexpr size_t ComponentCount = 3;
    // The length must stay equal to ComponentCount and to the 3 in the Normal rows of
    // OV_AGGREGATE_TYPES.
    T v[3] = {};
    OV_COMPONENT_ACCESSORS
    constexpr bool operator==(const Normal&) const = default;
};

// The template accepts any N, but just the three- and four-component float and double forms have a
// data type code.
template <class T, size_t N>
struct Color {
    using ComponentType = T;
    static constexpr size_t ComponentCount = N;
    // A default-made Color4f is zero in all four components, the fourth included.
    T v[N] = {};
    OV_COMPONENT_ACCESSORS
    constexpr bool operator==(const Color&) const = default;
};

// R x C components in one sequence, row by row; a default-made matrix is the identity.
template <class T, size_t R, size_t C>
struct Matrix {
    using ComponentType = T;
    static constexpr size_t Rows = R;
    static constexpr size_t Columns = C;
    // For Matrix3f this is 3 * 3 = 9, the number its table row gives as the component count.
    static constexpr size_t ComponentCount = R * C;
    // Needs no initializer because the constructor writes each element.
    T v[R * C];

    // Having a constructor makes Matrix a non-aggregate, unlike the other value types: it can't be
    // brace-initialised from a list of components. Make one, then overwrite the identity through
    // operator() or data().
    constexpr Matrix() noexcept {
        // Clearing must come before the diagonal is set, or it would wipe the ones.
        for (size_t i = 0; i < R * C; ++i) v[i] = T(0);
        // Diagonal element i sits at i * C + i: 0, 4, 8 for a 3 x 3 matrix and 0, 5, 10, 15 for a
        // 4 x 4 one. Testing both R and C keeps a non-square matrix within its shorter side.
        for (size_t i = 0; i < R && i < C; ++i) v[i * C + i] = T(1);
    }
    // Indexes the flat sequence, not a row: m[1] is row 0, column 1.
    constexpr T& operator[](size_t i) noexcept { return v[i]; }
    constexpr const T& operator[](size_t i) const noexcept { return v[i]; }
    // Element (1, 2) of a 4 x 4 matrix is v[1 * 4 + 2], that is v[6]. Nothing is range-checked,
    // and a column that is too large can land silently in the next row: (0, 4) reads the same
    // element as (1, 0).
    constexpr T& operator()(size_t r, size_t c) noexcept { return v[r * C + c]; }
    constexpr const T& operator()(size_t r, size_t c) const noexcept { return v[r * C + c]; }
    constexpr T* data() noexcept { return v; }
    constexpr const T* data() const noexcept { return v; }
    // Compares components exactly, with no tolerance. For floating-point matrices a NaN component
    // makes a matrix unequal even to itself, while 0.0 and -0.0 compare equal.
    constexpr bool operator==(const Matrix&) const = default;
};

#undef OV_COMPONENT_ACCESSORS

using Vec2f = Vector<float, 2>;
using Vec3f = Vector<float, 3>;
using Vec4f = Vector<float, 4>;
using Vec2d = Vector<double, 2>;
using Vec3d = Vector<double, 3>;
using Vec4d = Vector<double, 4>;
using Vec2b = Vector<bool, 2>;
using Vec3b = Vector<bool, 3>;
using Vec4b = Vector<bool, 4>;
using Vec2c = Vector<char, 2>;
using Vec3c = Vector<char, 3>;
using Vec4c = Vector<char, 4>;
using Vec2i = Vector<int32_t, 2>;
using Vec3i = Vector<int32_t, 3>;
using Vec4i = Vector<int32_t, 4>;
using Vec2ui = Vector<uint32_t, 2>;
using Vec3ui = Vector<uint32_t, 3>;
using Vec4ui = Vector<uint32_t, 4>;
using Vec2l = Vector<int64_t, 2>;
using Vec3l = Vector<int64_t, 3>;
using Vec4l = Vector<int64_t, 4>;
using Vec2ul = Vector<uint64_t, 2>;
using Vec3ul = Vector<uint64_t, 3>;
using Vec4ul = Vector<uint64_t, 4>;
using Point2f = Point<float, 2>;
using Point3f = Point<float, 3>;
using Point4f = Point<float, 4>;
using Point2d = Point<double, 2>;
using Point3d = Point<double, 3>;
using Point4d = Point<double, 4>;
using Point2i = Point<int32_t, 2>;
using Point2ui = Point<uint32_t, 2>;
using Point2l = Point<int64_t, 2>;
using Point2ul = Point<uint64_t, 2>;
using Normal3f = Normal<float>;
using Normal3d = Normal<double>;
using Color3f = Color<float, 3>;
using Color3d = Color<double, 3>;
using Color4f = Color<float, 4>;
using Color4d = Color<double, 4>;
using Matrix3f = Matrix<float, 3, 3>;
using Matrix4f = Matrix<float, 4, 4>;
using Matrix3d = Matrix<double, 3, 3>;
using Matrix4d = Matrix<double, 4, 4>;

// Every fixed-size value type with its data type code and accessor name, in code order.
// X(AccessorName, Code, ValueType, ComponentType, ComponentCount)
#define OV_AGGREGATE_TYPES(X)                                  \
    X(Vec2f, TYPE_VEC2_FLOAT, Vec2f, float, 2)                 \
    X(Vec3f, TYPE_VEC3_FLOAT, Vec3f, float, 3)                 \
    X(Vec4f, TYPE_VEC4_FLOAT, Vec4f, float, 4)                 \
    X(Vec2d, TYPE_VEC2_DOUBLE, Vec2d, double, 2)               \
    X(Vec3d, TYPE_VEC3_DOUBLE, Vec3d, double, 3)               \
    X(Vec4d, TYPE_VEC4_DOUBLE, Vec4d, double, 4)               \
    X(Vec2b, TYPE_VEC2_BOOL, Vec2b, bool, 2)                   \
    X(Vec3b, TYPE_VEC3_BOOL, Vec3b, bool, 3)                   \
    X(Vec4b, TYPE_VEC4_BOOL, Vec4b, bool, 4)                   \
    X(Vec2c, TYPE_VEC2_CHAR, Vec2c, char, 2)                   \
    X(Vec3c, TYPE_VEC3_CHAR, Vec3c, char, 3)                   \
    X(Vec4c, TYPE_VEC4_CHAR, Vec4c, char, 4)                   \
    X(Vec2i, TYPE_VEC2_INT32, Vec2i, int32_t, 2)               \
    X(Vec3i, TYPE_VEC3_INT32, Vec3i, int32_t, 3)               \
    X(Vec4i, TYPE_VEC4_INT32, Vec4i, int32_t, 4)               \
    X(Vec2ui, TYPE_VEC2_UINT32, Vec2ui, uint32_t, 2)           \
    X(Vec3ui, TYPE_VEC3_UINT32, Vec3ui, uint32_t, 3)           \
    X(Vec4ui, TYPE_VEC4_UINT32, Vec4ui, uint32_t, 4)           \
    X(Vec2l, TYPE_VEC2_INT64, Vec2l, int64_t, 2)               \
    X(Vec3l, TYPE_VEC3_INT64, Vec3l, int64_t, 3)               \
    X(Vec4l, TYPE_VEC4_INT64, Vec4l, int64_t, 4)               \
    X(Vec2ul, TYPE_VEC2_UINT64, Vec2ul, uint64_t, 2)           \
    X(Vec3ul, TYPE_VEC3_UINT64, Vec3ul, uint64_t, 3)           \
    X(Vec4ul, TYPE_VEC4_UINT64, Vec4ul, uint64_t, 4)           \
    X(Point2f, TYPE_POINT2_FLOAT, Point2f, float, 2)           \
    X(Point3f, TYPE_POINT3_FLOAT, Point3f, float, 3)           \
    X(Point4f, TYPE_POINT4_FLOAT, Point4f, float, 4)           \
    X(Point2d, TYPE_POINT2_DOUBLE, Point2d, double, 2)         \
    X(Point3d, TYPE_POINT3_DOUBLE, Point3d, double, 3)         \
    X(Point4d, TYPE_POINT4_DOUBLE, Point4d, double, 4)         \
    X(Point2i, TYPE_POINT2_INT32, Point2i, int32_t, 2)         \
    X(Point2ui, TYPE_POINT2_UINT32, Point2ui, uint32_t, 2)     \
    X(Point2l, TYPE_POINT2_INT64, Point2l, int64_t, 2)         \
    X(Point2ul, TYPE_POINT2_UINT64, Point2ul, uint64_t, 2)     \
    X(Normal3f, TYPE_NORMAL_FLOAT, Normal3f, float, 3)         \
    X(Normal3d, TYPE_NORMAL_DOUBLE, Normal3d, double, 3)       \
    X(Color3f, TYPE_COLOR3_FLOAT, Color3f, float, 3)           \
    X(Color3d, TYPE_COLOR3_DOUBLE, Color3d, double, 3)         \
    X(Color4f, TYPE_COLOR4_FLOAT, Color4f, float, 4)           \
    X(Color4d, TYPE_COLOR4_DOUBLE, Color4d, double, 4)         \
    X(Matrix3f, TYPE_MATRIX3_FLOAT, Matrix3f, float, 9)        \
    X(Matrix4f, TYPE_MATRIX4_FLOAT, Matrix4f, float, 16)       \
    X(Matrix3d, TYPE_MATRIX3_DOUBLE, Matrix3d, double, 9)      \
    X(Matrix4d, TYPE_MATRIX4_DOUBLE, Matrix4d, double, 16)

// Scalars in code order. X(AccessorName, Code, Type)
#define OV_SCALAR_TYPES(X)             \
    X(Bool, TYPE_BOOL, bool)           \
    X(Char, TYPE_CHAR, char)           \
    X(Int32, TYPE_INT32, int32_t)      \
    X(UInt32, TYPE_UINT32, uint32_t)   \
    X(Int64, TYPE_INT64, int64_t)      \
    X(UInt64, TYPE_UINT64, uint64_t)   \
    X(Float, TYPE_FLOAT, float)        \
    X(Double, TYPE_DOUBLE, double)     \
    X(Byte, TYPE_BYTE, unsigned char)

// Sequences in code order. X(AccessorName, Code, ElementType)
#define OV_SEQUENCE_TYPES(X)                  \
    X(Int32Array, TYPE_ARRAY_INT32, int32_t)   \
    X(UInt32Array, TYPE_ARRAY_UINT32, uint32_t) \
    X(Int64Array, TYPE_ARRAY_INT64, int64_t)   \
    X(UInt64Array, TYPE_ARRAY_UINT64, uint64_t) \
    X(FloatArray, TYPE_ARRAY_FLOAT, float)     \
    X(DoubleArray, TYPE_ARRAY_DOUBLE, double)

namespace detail {
// Matching is by exact type, so short has no code. Where int64_t is long, long long has none
// either, and the reverse holds where int64_t is long long.
template <class T>
struct DataTypeFromType;  // no code: using it is a compile error

// The trailing ... swallows the component type and count of aggregate rows, so one macro serves
// both the three-column scalar table and the five-column aggregate table. Two rows with the same
// C++ type would define one specialisation twice and fail to compile.
#define OV_MAP_TYPE(Name, Code, Type, ...) \
    template <>                            \
    struct DataTypeFromType<Type> : std::integral_constant<DataType, Code> {};
// The row for Int32, for example, becomes DataTypeFromType<int32_t> with the value TYPE_INT32.
OV_SCALAR_TYPES(OV_MAP_TYPE)
OV_AGGREGATE_TYPES(OV_MAP_TYPE)
#undef OV_MAP_TYPE
#define OV_MAP_SEQUENCE(Name, Code, Type) \
    template <>                           \
    struct DataTypeFromType<std::vector<Type>> : std::integral_constant<DataType, Code> {};
OV_SEQUENCE_TYPES(OV_MAP_SEQUENCE)
#undef OV_MAP_SEQUENCE
template <>
struct DataTypeFromType<void*> : std::integral_constant<DataType, TYPE_POINTER> {};
// Owned and viewed text share TYPE_STRING, so the map can't be reversed: the code alone doesn't
// tell which C++ type it came from.
template <>
struct DataTypeFromType<std::string> : std::integral_constant<DataType, TYPE_STRING> {};
// Character pointers have no entry; wrap them in a string_view first.
template <>
struct DataTypeFromType<std::string_view> : std::integral_constant<DataType, TYPE_STRING> {};
}  // namespace detail

// Strips top-level const and volatile, so const int32_t gives TYPE_INT32. References are not
// stripped: const Vec3f& fails to compile, so generic callers must remove the reference first. A
// const behind a pointer stays too, which leaves const void* without a code.
template <class T>
inline constexpr DataType DataTypeFromTypeV = detail::DataTypeFromType<std::remove_cv_t<T>>::value;

}  // namespace ov::common
