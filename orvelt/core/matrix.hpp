#pragma once
// Row-major matrices. Vectors are columns multiplied on the right (M · v), a product
// A · B applies B first, and a transform's translation sits in elements 3, 7 and 11.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "orvelt/core/vector.hpp"

namespace orvelt {

[[noreturn]] void raiseMatrixIndexError(int64_t index, int64_t high);
[[noreturn]] void raiseMatrixIndexOverflow(int64_t row, int64_t column, int64_t columns);

template <class T, size_t Rows, size_t Columns>
struct TMat {
    static constexpr size_t rows = Rows;
    static constexpr size_t columns = Columns;

    // Element (r, c) is data[r * Columns + c].
    T data[Rows * Columns];

    constexpr T& operator[](int64_t i) { return data[checked(i)]; }
    constexpr const T& operator[](int64_t i) const { return data[checked(i)]; }
    // Only the combined index r * Columns + c is checked, so m(0, 5) of a 4 × 4 matrix
    // reads row 1, column 1.
    constexpr T& operator()(int64_t r, int64_t c) { return data[checked(combined(r, c))]; }
    constexpr const T& operator()(int64_t r, int64_t c) const {
        return data[checked(combined(r, c))];
    }

    constexpr bool operator==(const TMat&) const = default;

private:
    static constexpr size_t checked(int64_t i) {
        if (i < 0 || i >= static_cast<int64_t>(Rows * Columns)) {
            raiseMatrixIndexError(i, static_cast<int64_t>(Rows * Columns) - 1);
        }
        return static_cast<size_t>(i);
    }
    static constexpr int64_t combined(int64_t r, int64_t c) {
        int64_t index = 0;
        if (__builtin_mul_overflow(r, static_cast<int64_t>(Columns), &index) ||
            __builtin_add_overflow(index, c, &index)) {
            raiseMatrixIndexOverflow(r, c, static_cast<int64_t>(Columns));
        }
        return index;
    }
};

template <class T>
using TMat2 = TMat<T, 2, 2>;
template <class T>
using TMat23 = TMat<T, 2, 3>;
template <class T>
using TMat32 = TMat<T, 3, 2>;
template <class T>
using TMat3 = TMat<T, 3, 3>;
template <class T>
using TMat34 = TMat<T, 3, 4>;
template <class T>
using TMat43 = TMat<T, 4, 3>;
template <class T>
using TMat4 = TMat<T, 4, 4>;

using Mat4 = TMat4<float>;

static_assert(sizeof(Mat4) == 16 * sizeof(float) && alignof(Mat4) == alignof(float));
static_assert(sizeof(Mat4[2]) == 32 * sizeof(float));
static_assert(sizeof(TMat43<double>) == 12 * sizeof(double));
static_assert(std::is_trivially_copyable_v<Mat4> && std::is_standard_layout_v<Mat4>);

inline constexpr Mat4 Unit4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
inline constexpr Mat4 Unit4f32 = Unit4;

Vec4f row(const Mat4& m, int64_t i);
Vec4f col(const Mat4& m, int64_t j);

// Float32 dot products, summed from 0 in element order.
Vec4f operator*(const Mat4& m, const Vec4f& v);
// The first three elements of m · (v, 1); the resulting w is dropped, never divided by.
Vec3f operator*(const Mat4& m, const Vec3f& v);
Mat4 operator*(const Mat4& a, const Mat4& b);
Mat4 operator+(const Mat4& a, const Mat4& b);
Mat4 operator*(const Mat4& m, float s);

Mat4 scale3d(float x, float y, float z);
Mat4 translate3d(float x, float y, float z);
// The axis is used as given, not normalised.
Mat4 rotate3d(float angle, const Vec3f& axis);
// Maps x from l..r and y from b..t to -1..1, z from n..f to 0..1, and keeps w.
Mat4 ortho(float l, float r, float b, float t, float n, float f);
// Fitted to a window whose height divided by its width is `aspect`: the shorter side
// spans -1..1, the longer side proportionally more.
Mat4 orthoWindowAspect(float aspect);

// "TMat4[system.float32]", "TMat23[system.float64]", ...
template <class T, size_t Rows, size_t Columns>
constexpr const char* matrixTypeName() {
    constexpr bool f32 = std::is_same_v<T, float>;
    static_assert(f32 || std::is_same_v<T, double>);
    if constexpr (Rows == 2 && Columns == 2) return f32 ? "TMat2[system.float32]" : "TMat2[system.float]";
    else if constexpr (Rows == 2 && Columns == 3) return f32 ? "TMat23[system.float32]" : "TMat23[system.float64]";
    else if constexpr (Rows == 3 && Columns == 2) return f32 ? "TMat32[system.float32]" : "TMat32[system.float64]";
    else if constexpr (Rows == 3 && Columns == 3) return f32 ? "TMat3[system.float32]" : "TMat3[system.float]";
    else if constexpr (Rows == 3 && Columns == 4) return f32 ? "TMat34[system.float32]" : "TMat34[system.float64]";
    else if constexpr (Rows == 4 && Columns == 3) return f32 ? "TMat43[system.float32]" : "TMat43[system.float64]";
    else {
        static_assert(Rows == 4 && Columns == 4);
        return f32 ? "TMat4[system.float32]" : "TMat4[system.float]";
    }
}

std::string matrixToString(const char* typeName, const double* elements, size_t rows,
                           size_t columns);

// The type name, then one line per row, every element padded to the widest one.
template <class T, size_t Rows, size_t Columns>
std::string toString(const TMat<T, Rows, Columns>& m) {
    double wide[Rows * Columns];
    for (size_t i = 0; i < Rows * Columns; ++i) wide[i] = static_cast<double>(m.data[i]);
    return matrixToString(matrixTypeName<T, Rows, Columns>(), wide, Rows, Columns);
}

}  // namespace orvelt
