/*
 * Implements the float32 4 × 4 matrix operations: products with vectors and matrices, sums,
 * scaling, and the scale, translation, rotation and orthographic constructors. It also holds the
 * index errors and the text layout that the matrix templates call. Products are built from row and
 * col, which read through the checked m(r, c) accessor, and from a dot that adds the four element
 * products in a fixed order.
 */
#include "orvelt/core/matrix.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "orvelt/support/errors.hpp"
#include "orvelt/support/textform.hpp"

namespace orvelt {

// Reports an index outside 0..high through the shared index error.
void raiseMatrixIndexError(int64_t index, int64_t high) { raiseIndexError(index, 0, high); }

void raiseMatrixIndexOverflow(int64_t row, int64_t column, int64_t columns) {
    throw OverflowDefect("matrix index " + std::to_string(row) + " * " + std::to_string(columns) +
                         " + " + std::to_string(column) + " overflows");
}

namespace {

// Adds left to right from 0.0f, so a given pair of vectors always rounds the same way.
float dot(const Vec4f& a, const Vec4f& b) {
    Vec4f p = a * b;
    float sum = 0.0f;
    sum += p[0];
    sum += p[1];
    sum += p[2];
    sum += p[3];
    return sum;
}

}  // namespace

// Through m(r, c), so that the index arithmetic is checked for overflow too.
Vec4f row(const Mat4& m, int64_t i) { return {m(i, 0), m(i, 1), m(i, 2), m(i, 3)}; }

Vec4f col(const Mat4& m, int64_t j) { return {m(0, j), m(1, j), m(2, j), m(3, j)}; }

Vec4f operator*(const Mat4& m, const Vec4f& v) {
    return {dot(row(m, 0), v), dot(row(m, 1), v), dot(row(m, 2), v), dot(row(m, 3), v)};
}

Vec3f operator*(const Mat4& m, const Vec3f& v) { return toVec3(m * toVec4(v, 1.0f)); }

Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 result{};
    for (int64_t i = 0; i < 4; ++i) {
        // Element (i, j) is row i of a times column j of b, so b's transform applies first.
        for (int64_t j = 0; j < 4; ++j) result.data[4 * i + j] = dot(row(a, i), col(b, j));
    }
    return result;
}

Mat4 operator+(const Mat4& a, const Mat4& b) {
    Mat4 result{};
    for (size_t i = 0; i < 16; ++i) result.data[i] = a.data[i] + b.data[i];
    return result;
}

Mat4 operator*(const Mat4& m, float s) {
    Mat4 result{};
    for (size_t i = 0; i < 16; ++i) result.data[i] = m.data[i] * s;
    return result;
}

Mat4 scale3d(float x, float y, float z) {
    Mat4 result{};
    result.data[0] = x;
    result.data[5] = y;
    result.data[10] = z;
    result.data[15] = 1.0f;
    return result;
}

Mat4 translate3d(float x, float y, float z) {
    // Starts from identity; M · v adds the last column to x, y and z when w is 1.
    Mat4 result = Unit4;
    result.data[3] = x;
    result.data[7] = y;
    result.data[11] = z;
    return result;
}

Mat4 rotate3d(float angle, const Vec3f& axis) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    const float x = axis[0], y = axis[1], z = axis[2];
    return Mat4{
        x * x * t + c,     x * y * t - z * s, x * z * t + y * s, 0.0f,
        x * y * t + z * s, y * y * t + c,     y * z * t - x * s, 0.0f,
        x * z * t - y * s, y * z * t + x * s, z * z * t + c,     0.0f,
        0.0f,              0.0f,              0.0f,              1.0f,
    };
}

Mat4 ortho(float l, float r, float b, float t, float n, float f) {
    Mat4 result{};
    result.data[0] = 2.0f / (r - l);
    result.data[3] = -(r + l) / (r - l);
    result.data[5] = 2.0f / (t - b);
    result.data[7] = -(t + b) / (t - b);
    // With n = −1 and f = 1, z = −1 maps to −0.5 + 0.5 = 0 and z = 1 maps to 1.
    result.data[10] = 1.0f / (f - n);
    result.data[11] = -n / (f - n);
    result.data[15] = 1.0f;
    return result;
}

Mat4 orthoWindowAspect(float aspect) {
    if (aspect > 1.0f) {
        // d reduces to aspect − 1: aspect 2 makes y span −2..2 while x keeps −1..1.
        const float d = ((aspect - 1.0f) * 2.0f) * 0.5f;
        return ortho(-1.0f, 1.0f, -1.0f - d, 1.0f + d, -1.0f, 1.0f);
    }
    // Also taken by a NaN aspect.
    const float d = ((1.0f / aspect - 1.0f) * 2.0f) * 0.5f;
    return ortho(-1.0f - d, 1.0f + d, -1.0f, 1.0f, -1.0f, 1.0f);
}

std::string matrixToString(const char* typeName, const double* elements, size_t rows,
                           size_t columns) {
    // All texts are made first, so the widest one is known before any row is written.
    std::vector<std::string> texts(rows * columns);
    size_t width = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        texts[i] = matrixElementToString(elements[i]);
        width = std::max(width, texts[i].size());
    }
    std::string result = typeName;
    result += '\n';
    for (size_t r = 0; r < rows; ++r) {
        result += "  ";
        for (size_t c = 0; c < columns; ++c) {
            if (c > 0) result += "  ";
            const std::string& text = texts[r * columns + c];
            // Right-aligns each element to that width: with a widest text of 5 characters, 1.0
            // gets two leading spaces.
            result.append(width - text.size(), ' ').append(text);
        }
        result += '\n';
    }
    return result;
}

}  // namespace orvelt
