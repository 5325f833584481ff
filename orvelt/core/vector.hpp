/*
 * Defines TVec, a fixed array of N elements with unchecked indexing, together with its two-,
 * three- and four-element aliases, the few arithmetic operators and conversions the float32
 * vectors use, and text output. Static assertions pin the layout to bare element arrays. The
 * scaling operators on float64 vectors are arranged so that a float64 factor is never narrowed to
 * float32 silently. toString picks the printed type name and formats each element through the
 * widest type of its family.
 */
#pragma once
// Fixed-size vectors: bare element arrays, so that a sequence of them is one tightly
// packed array of elements that goes to the GPU byte for byte.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace orvelt {

template <class T, size_t N>
struct TVec {
    // This is the only member, so the struct has no padding beyond its elements, which the
    // assertions below check.
    T data[N];

    // No bounds check, unlike the matrix accessors.
    constexpr T& operator[](size_t i) { return data[i]; }
    constexpr const T& operator[](size_t i) const { return data[i]; }

    constexpr T x() const { return data[0]; }
    constexpr T y() const { return data[1]; }

    // A Vec2f takes float64 values too, rounded to the nearest float32; a float32
    // value passes through the widening unchanged.
    using SetterArg = std::conditional_t<std::is_same_v<T, float>, double, T>;
    // For integer elements SetterArg is T itself, so nothing is converted.
    constexpr void setX(SetterArg value) { data[0] = static_cast<T>(value); }
    constexpr void setY(SetterArg value) { data[1] = static_cast<T>(value); }

    constexpr bool operator==(const TVec&) const = default;
};

template <class T>
using TVec2 = TVec<T, 2>;
template <class T>
using TVec3 = TVec<T, 3>;
template <class T>
using TVec4 = TVec<T, 4>;

using Vec2f = TVec2<float>;
using Vec3f = TVec3<float>;
using Vec4f = TVec4<float>;

static_assert(sizeof(Vec3f) == 3 * sizeof(float) && alignof(Vec3f) == alignof(float));
static_assert(sizeof(TVec4<double>) == 4 * sizeof(double));
// Five three-element vectors are fifteen contiguous int64 values, with no gaps between vectors.
static_assert(sizeof(TVec3<int64_t>[5]) == 15 * sizeof(int64_t));
static_assert(std::is_trivially_copyable_v<Vec4f> && std::is_standard_layout_v<Vec4f>);

inline constexpr Vec3f Z{0.0f, 0.0f, 1.0f};

constexpr Vec2f newVec2f(float x, float y) { return {x, y}; }
constexpr Vec3f newVec3f(float x, float y, float z) { return {x, y, z}; }
template <class T>
constexpr TVec2<T> newVec2(T x, T y) {
    return {x, y};
}

constexpr Vec2f operator+(const Vec2f& a, const Vec2f& b) { return {a[0] + b[0], a[1] + b[1]}; }
constexpr Vec2f operator-(const Vec2f& a, const Vec2f& b) { return {a[0] - b[0], a[1] - b[1]}; }
constexpr Vec3f operator-(const Vec3f& a, const Vec3f& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
// This product is component-wise, not a dot product; the matrix code sums its result.
constexpr Vec4f operator*(const Vec4f& a, const Vec4f& b) {
    return {a[0] * b[0], a[1] * b[1], a[2] * b[2], a[3] * b[3]};
}
constexpr Vec4f operator/(const Vec4f& v, float s) {
    return {v[0] / s, v[1] / s, v[2] / s, v[3] / s};
}
// The float32 components are widened before the product.
constexpr TVec2<double> operator*(const Vec2f& v, double s) {
    return {static_cast<double>(v[0]) * s, static_cast<double>(v[1]) * s};
}
// The float32 factor widens to float64 exactly, so no precision is lost before the product.
constexpr TVec2<double> operator*(const TVec2<double>& v, float s) {
    double wide = s;
    return {v[0] * wide, v[1] * wide};
}
// Would otherwise round a float64 factor to float32 without a word.
TVec2<double> operator*(const TVec2<double>& v, double s) = delete;

float length(const Vec2f& v);
float length(const Vec3f& v);
// Divided by its length per component; unchanged when the length compares equal to 0.
Vec2f normalized(const Vec2f& v);
Vec3f normalized(const Vec3f& v);

// Drops z; toVec3 drops w, and toVec4 appends the given w.
constexpr Vec2f toVec2(const Vec3f& v) { return {v[0], v[1]}; }
constexpr Vec3f toVec3(const Vec4f& v) { return {v[0], v[1], v[2]}; }
constexpr Vec4f toVec4(const Vec3f& v, float w) { return {v[0], v[1], v[2], w}; }

// Only 32- and 64-bit integers and the two floating types qualify, so vectors of 8- or 16-bit
// elements have no toString.
template <class T>
concept VectorElement = std::same_as<T, int32_t> || std::same_as<T, int64_t> ||
                        std::same_as<T, uint32_t> || std::same_as<T, uint64_t> ||
                        std::same_as<T, float> || std::same_as<T, double>;

// "system.float32", "system.int64", ...; float64 reads "system.float".
template <VectorElement T>
constexpr const char* elementTypeName() {
    if constexpr (std::same_as<T, int32_t>) return "system.int32";
    else if constexpr (std::same_as<T, int64_t>) return "system.int64";
    else if constexpr (std::same_as<T, uint32_t>) return "system.uint32";
    else if constexpr (std::same_as<T, uint64_t>) return "system.uint64";
    else if constexpr (std::same_as<T, float>) return "system.float32";
    else return "system.float";
}

std::string vectorElementToString(int64_t value);
std::string vectorElementToString(uint64_t value);
std::string vectorElementToString(double value);

// "TVec3[system.float32](1.0  2.5  -3.0)"
template <VectorElement T, size_t N>
    requires(N >= 2 && N <= 4)
std::string toString(const TVec<T, N>& v) {
    std::string text = "TVec" + std::to_string(N) + "[" + elementTypeName<T>() + "](";
    for (size_t i = 0; i < N; ++i) {
        if (i > 0) text += "  ";
        // Each element goes through the widest type of its family, so integers print exactly:
        // TVec2<uint32_t>{3, 4} gives TVec2[system.uint32](3  4).
        if constexpr (std::is_floating_point_v<T>) {
            text += vectorElementToString(static_cast<double>(v[i]));
        } else if constexpr (std::is_signed_v<T>) {
            text += vectorElementToString(static_cast<int64_t>(v[i]));
        } else {
            text += vectorElementToString(static_cast<uint64_t>(v[i]));
        }
    }
    return text + ")";
}

}  // namespace orvelt
