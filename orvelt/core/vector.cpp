/*
 * Computes lengths and normalisation of float32 vectors, and the text of one vector element for
 * each element family.
 */
#include "orvelt/core/vector.hpp"

#include <cmath>

#include "orvelt/support/textform.hpp"

namespace orvelt {

float length(const Vec2f& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1]); }

// Adds x² and y² before z², the same order the Vec2f length uses.
float length(const Vec3f& v) { return std::sqrt((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]); }

namespace {

template <size_t N>
TVec<float, N> normalizedImpl(const TVec<float, N>& v) {
    float l = length(v);
    // An exact zero length returns the input, which avoids dividing 0 by 0.
    if (l == 0.0f) return v;
    TVec<float, N> result{};
    for (size_t i = 0; i < N; ++i) result[i] = v[i] / l;
    return result;
}

}  // namespace

Vec2f normalized(const Vec2f& v) { return normalizedImpl(v); }
Vec3f normalized(const Vec3f& v) { return normalizedImpl(v); }

std::string vectorElementToString(int64_t value) { return std::to_string(value); }
std::string vectorElementToString(uint64_t value) { return std::to_string(value); }
std::string vectorElementToString(double value) { return floatToString(value); }

}  // namespace orvelt
