/*
 * Tests for the vector helpers. They check length and normalisation with a fixed order of float32
 * operations, componentwise arithmetic, mixed float32/float64 products, size conversions and
 * rounding setters. They also check text forms that name the element type, and tight packing in
 * arrays. Exact float comparisons tie these results to the operation order in the vector code.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "orvelt/core/vector.hpp"
#include "testing/printers.hpp"

using namespace orvelt;

TEST(Vector, LengthSumsInFloat32InOrder) {
    EXPECT_EQ(length(newVec2f(3, 4)), 5.0f);
    EXPECT_EQ(length(newVec3f(2, 3, 6)), 7.0f);
    // (x·x + y·y) + z·z; adding y·y + z·z first gives 0.424264103.
    EXPECT_EQ(length(newVec3f(0.1f, 0.1f, 0.4f)), 0.424264073f);
    // Squares are summed in float32 without scaling. So 1e20 squared overflows to inf even though
    // the true length fits in float32.
    EXPECT_TRUE(std::isinf(length(newVec2f(1e20f, 0))));
    EXPECT_TRUE(std::isinf(length(newVec3f(0, 0, -1e20f))));
}

TEST(Vector, NormalizedDividesPerComponentAndKeepsZeroLength) {
    // Each component is divided by the length, so (3, 4) over 5 gives (0.6, 0.8).
    EXPECT_EQ(normalized(newVec2f(3, 4)), newVec2f(0.6f, 0.8f));
    // Multiplying by 1/length instead gives other float32 values here.
    float l = std::sqrt(37.0f);
    EXPECT_EQ(normalized(newVec2f(1, 6)), newVec2f(1 / l, 6 / l));
    EXPECT_EQ(normalized(newVec3f(0, 0, 5)), newVec3f(0, 0, 1));

    // Each of these has a squared length that underflows to 0 in float32, since 1e-30 squared is
    // 1e-60. They come back unchanged instead of being divided by zero.
    const Vec2f unchanged2[] = {newVec2f(0, 0), newVec2f(1e-30f, 0), newVec2f(0, -1e-25f)};
    for (const Vec2f& v : unchanged2) EXPECT_EQ(normalized(v), v) << toString(v);
    const Vec3f unchanged3[] = {newVec3f(0, 0, 0), newVec3f(1e-30f, -1e-30f, 1e-28f)};
    for (const Vec3f& v : unchanged3) EXPECT_EQ(normalized(v), v) << toString(v);

    // A NaN component makes the length NaN, so every component comes out NaN.
    Vec2f withNan = normalized(newVec2f(std::numeric_limits<float>::quiet_NaN(), 1));
    EXPECT_TRUE(std::isnan(withNan.x()) && std::isnan(withNan.y()));
}

TEST(Vector, ArithmeticAndConversions) {
    EXPECT_EQ(newVec2f(1, 2) + newVec2f(0.5f, -4), newVec2f(1.5f, -2));
    EXPECT_EQ(newVec2f(1, 2) - newVec2f(0.5f, -4), newVec2f(0.5f, 6));
    EXPECT_EQ(newVec3f(1, 2, 3) - newVec3f(3, 2, 1), newVec3f(-2, 0, 2));
    EXPECT_EQ((Vec4f{1, 2, 3, 4} * Vec4f{2, 0.5f, -1, 0}), (Vec4f{2, 1, -3, 0}));
    EXPECT_EQ((Vec4f{2, 4, 6, 8} / 2.0f), (Vec4f{1, 2, 3, 4}));

    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ((Vec4f{1, 2, 3, 4} / 0.0f), (Vec4f{inf, inf, inf, inf}));
    // 0/0 gives NaN while the nonzero components give inf.
    Vec4f withNan = Vec4f{0, 2, 3, 4} / 0.0f;
    EXPECT_TRUE(std::isnan(withNan[0]));
    EXPECT_EQ(withNan[3], inf);

    // The float32 component is widened before the float64 product.
    TVec2<double> wide = newVec2f(0.1f, 0) * 10.0;
    // 0.1f widened is 0.100000001490116..., so times 10 it gives 1.0000000149011612, not 1.
    EXPECT_EQ(wide.x(), 1.0000000149011612);
    EXPECT_EQ(wide.y(), 0.0);
    // The reverse also holds: a float32 scalar is widened before multiplying float64 components.
    TVec2<double> scaled = newVec2<double>(0.1, 3) * 0.1f;
    EXPECT_EQ(scaled.x(), 0.1 * double(0.1f));
    EXPECT_EQ(scaled.y(), 3 * double(0.1f));

    // toVec3 drops w without dividing by it, so (2,4,6,2) gives (2,4,6). toVec4 appends the w it
    // is given.
    EXPECT_EQ(toVec3(Vec4f{2, 4, 6, 2}), newVec3f(2, 4, 6));
    EXPECT_EQ(toVec2(newVec3f(7, 8, 9)), newVec2f(7, 8));
    EXPECT_EQ(toVec4(newVec3f(7, 8, 9), 1), (Vec4f{7, 8, 9, 1}));
    EXPECT_EQ(newVec2(1.5f, 2.5f), newVec2f(1.5f, 2.5f));
    EXPECT_EQ(Z, newVec3f(0, 0, 1));
}

TEST(Vector, SettersRoundFloat64ToFloat32) {
    Vec2f v = newVec2f(1, 2);
    // The setters take float64. 0.1 rounds to 0.1f, and 1e300 overflows to inf.
    v.setX(0.1);
    v.setY(1e300);
    EXPECT_EQ(v.x(), 0.1f);
    EXPECT_EQ(v.y(), std::numeric_limits<float>::infinity());
    v.setY(0.25f);
    EXPECT_EQ(v, newVec2f(0.1f, 0.25f));
}

template <class T, size_t N>
std::string prefixOf(const TVec<T, N>& v) {
    // Everything up to and including the opening parenthesis, that is, the type header.
    std::string text = toString(v);
    return text.substr(0, text.find('(') + 1);
}

// Float components print from their float64 value, so 0.1f shows as 0.1000000014901161. Whole
// floats gain ".0" and integers do not. Entries are separated by two spaces. float64 is named
// system.float for every vector size.
TEST(Vector, TextForms) {
    struct Case {
        std::string text, expected;
    } cases[] = {
        {toString(newVec3f(1, 2.5f, -3)), "TVec3[system.float32](1.0  2.5  -3.0)"},
        {toString(TVec2<uint32_t>{800, 600}), "TVec2[system.uint32](800  600)"},
        {toString(newVec2f(0.1f, 2)), "TVec2[system.float32](0.1000000014901161  2.0)"},
        {toString(TVec2<double>{1e20, 0}), "TVec2[system.float](1e+20  0.0)"},
        {toString(TVec4<int64_t>{-1, 0, 7, 9}), "TVec4[system.int64](-1  0  7  9)"},
        {toString(TVec3<uint64_t>{18446744073709551615u, 0, 1}),
         "TVec3[system.uint64](18446744073709551615  0  1)"},
        {toString(TVec2<int32_t>{-2147483647 - 1, 5}), "TVec2[system.int32](-2147483648  5)"},
        {toString(Vec4f{-0.0f, std::numeric_limits<float>::quiet_NaN(),
                        std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity()}),
         "TVec4[system.float32](-0.0  nan  inf  -inf)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);

    const std::string prefixes[] = {
        prefixOf(TVec2<int32_t>{}),  prefixOf(TVec3<int32_t>{}),  prefixOf(TVec4<int32_t>{}),
        prefixOf(TVec2<int64_t>{}),  prefixOf(TVec3<int64_t>{}),  prefixOf(TVec4<int64_t>{}),
        prefixOf(TVec2<uint32_t>{}), prefixOf(TVec3<uint32_t>{}), prefixOf(TVec4<uint32_t>{}),
        prefixOf(TVec2<uint64_t>{}), prefixOf(TVec3<uint64_t>{}), prefixOf(TVec4<uint64_t>{}),
        prefixOf(TVec2<float>{}),    prefixOf(TVec3<float>{}),    prefixOf(TVec4<float>{}),
        prefixOf(TVec2<double>{}),   prefixOf(TVec3<double>{}),   prefixOf(TVec4<double>{}),
    };
    const char* expected[] = {
        "TVec2[system.int32](",  "TVec3[system.int32](",  "TVec4[system.int32](",
        "TVec2[system.int64](",  "TVec3[system.int64](",  "TVec4[system.int64](",
        "TVec2[system.uint32](", "TVec3[system.uint32](", "TVec4[system.uint32](",
        "TVec2[system.uint64](", "TVec3[system.uint64](", "TVec4[system.uint64](",
        "TVec2[system.float32](", "TVec3[system.float32](", "TVec4[system.float32](",
        "TVec2[system.float](",  "TVec3[system.float](",  "TVec4[system.float](",
    };
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(prefixes[i], expected[i]);
}

TEST(Vector, SequencesArePackedElementArrays) {
    std::vector<Vec3f> points = {newVec3f(1, 2, 3), newVec3f(4, 5, 6)};
    float elements[6];
    static_assert(sizeof elements == 2 * sizeof(Vec3f));
    // Vec3f has no padding, so two points copy out as six consecutive floats.
    std::memcpy(elements, points.data(), sizeof elements);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(elements[i], float(i + 1));
}
