/*
 * Tests for Mat4 and its relatives. They cover row-major storage of 16 float32 elements and
 * products summed in float32 from zero in index order. They also cover point transforms that drop
 * the fourth element, rotation, the two orthographic projections, bounds-checked indexing and text
 * forms. Most expectations use exact float equality. Reordering a sum or swapping a division for a
 * multiplication in the matrix code can therefore break them even when the algebra is unchanged.
 * Errors are compared as their full text from raised.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>

#include "orvelt/core/matrix.hpp"
#include "orvelt/support/errors.hpp"
#include "testing/expected_errors.hpp"
#include "testing/printers.hpp"

using namespace orvelt;
using orvelt::testing::raised;

namespace {

// Row-major, so element (r, c) holds 4r + c + 1. For example, (2, 1) holds 10.
const Mat4 sample{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// An absolute tolerance is needed where sin and cos rounding rules out exact equality.
void expectNear(const Vec3f& actual, const Vec3f& expected, float tolerance = 1e-6f) {
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << toString(actual) << " element " << i;
    }
}

}  // namespace

TEST(Matrix, IdentityLeavesVectorsAndMatricesAlone) {
    // These vectors mix huge and tiny magnitudes. Each must come back bit for bit, since every
    // off-diagonal term multiplies by zero.
    const Vec4f vectors[] = {{1, -2, 3.5f, 0}, {0, 0, 0, 1}, {1e30f, -1e-30f, 7, -8}};
    for (const Vec4f& v : vectors) EXPECT_EQ(Unit4 * v, v) << toString(v);
    EXPECT_EQ(Unit4 * sample, sample);
    EXPECT_EQ(sample * Unit4, sample);
    EXPECT_EQ(Unit4f32, Unit4);
}

TEST(Matrix, DotProductsSumInFloat32FromZeroInOrder) {
    Mat4 m{};
    m.data[0] = 1e8f, m.data[1] = 1, m.data[2] = -1e8f, m.data[3] = 1;
    // 0 + 1e8 + 1 rounds back to 1e8, so only the last 1 survives.
    EXPECT_EQ((m * Vec4f{1, 1, 1, 1}).data[0], 1.0f);
    // Column 0 of the identity picks only data[0]: 0 + 1e8*1 plus three zero products. The sum
    // stays exactly 1e8.
    EXPECT_EQ((m * Unit4).data[0], 1e8f);

    // The sum starts from +0, so products that are all -0 give +0.
    Mat4 negative = Unit4 * -1.0f;
    Vec4f zeros = negative * Vec4f{0, 0, 0, 0};
    // signbit is needed because +0 and -0 compare equal under EXPECT_EQ.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(std::signbit(zeros[i])) << i;
}

TEST(Matrix, ProductsElementwiseSumAndScale) {
    // Row 0 of the square is 1*1 + 2*5 + 3*9 + 4*13 = 90.
    Mat4 product = sample * sample;
    EXPECT_EQ(row(product, 0), (Vec4f{90, 100, 110, 120}));
    EXPECT_EQ(row(product, 3), (Vec4f{426, 484, 542, 600}));
    // Row 0 gives 1*1 + 2*0 + 3*(-1) + 4*2 = 6.
    EXPECT_EQ((sample * Vec4f{1, 0, -1, 2}), (Vec4f{6, 14, 22, 30}));
    // The sum is elementwise. Diagonal element 5 becomes 6 + 1 = 7, and off-diagonal element 4
    // keeps its 5.
    EXPECT_EQ((sample + Unit4).data[5], 7.0f);
    EXPECT_EQ((sample + Unit4).data[4], 5.0f);
    EXPECT_EQ((sample * 0.5f).data[15], 8.0f);

    // The product is built apart from both operands.
    Mat4 self = sample;
    // Writing into self while still reading it would feed overwritten elements into later rows,
    // and the result would differ from product.
    self = self * self;
    EXPECT_EQ(self, product);
}

TEST(Matrix, TransformsOfPoints) {
    // The right-hand matrix acts first. For translate * scale, (1,0,0) scales to 2 and then moves
    // to 3. For scale * translate, it moves to 2 and then scales to 4.
    struct Case {
        const char* name;
        Mat4 transform;
        Vec3f point, expected;
    } cases[] = {
        {"translate", translate3d(1, 2, 3), {0, 0, 0}, {1, 2, 3}},
        {"scale", scale3d(2, 3, 4), {1, 1, 1}, {2, 3, 4}},
        {"scaled first", translate3d(1, 0, 0) * scale3d(2, 2, 2), {1, 0, 0}, {3, 0, 0}},
        {"translated first", scale3d(2, 2, 2) * translate3d(1, 0, 0), {1, 0, 0}, {4, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.transform * c.point, c.expected) << c.name;

    // The translation sits in the last column. Row-major indices 3, 7 and 11 are (0,3), (1,3) and
    // (2,3).
    EXPECT_EQ(translate3d(4, 5, 6).data[3], 4.0f);
    EXPECT_EQ(translate3d(4, 5, 6).data[7], 5.0f);
    EXPECT_EQ(translate3d(4, 5, 6).data[11], 6.0f);
    EXPECT_EQ(scale3d(2, 3, 4).data[1], 0.0f);

    // The fourth element of the product is dropped, never divided by.
    Mat4 m = Unit4;
    // The point is extended with 1, as the translate case requires. Row 3, set to (5, 0, 0, 2),
    // then yields 5 + 2 = 7. Dividing by it would change the result, which stays (1, 2, 3).
    m.data[15] = 2;
    m.data[12] = 5;
    EXPECT_EQ(m * newVec3f(1, 2, 3), newVec3f(1, 2, 3));
}

TEST(Matrix, Rotation) {
    const float quarter = std::numbers::pi_v<float> / 2;
    Mat4 r = rotate3d(quarter, Z);
    Vec3f turned = r * newVec3f(1, 0, 0);
    // pi_v<float> / 2 is not exactly a quarter turn, so its cosine is tiny but nonzero. The matrix
    // must hold that exact value, not a rounded 0.
    EXPECT_EQ(turned[0], std::cos(quarter));
    EXPECT_LT(std::fabs(turned[0]), 1e-7f);
    EXPECT_NE(turned[0], 0.0f);
    EXPECT_EQ(turned[1], 1.0f);
    EXPECT_EQ(turned[2], 0.0f);
    // Upper-left block (c, -s; s, c): the x axis turns towards the y axis.
    EXPECT_EQ(r.data[0], std::cos(quarter));
    EXPECT_EQ(r.data[1], -std::sin(quarter));
    EXPECT_EQ(r.data[4], std::sin(quarter));
    EXPECT_EQ(r.data[5], std::cos(quarter));

    const Vec3f axes[] = {Z, {1, 0, 0}, {1, 2, 3}, {-0.5f, 7, 0}};
    // A zero angle gives exactly the identity for any axis, even unnormalised ones.
    for (const Vec3f& axis : axes) EXPECT_EQ(rotate3d(0, axis), Unit4) << toString(axis);

    // The axis is not normalised.
    Mat4 doubled = rotate3d(quarter, newVec3f(0, 0, 2));
    // With an axis of length 2, the component turned across the axis grows once, to 2. The
    // component along the axis grows with the square, to 4.
    expectNear(doubled * newVec3f(1, 0, 0), {0, 2, 0});
    expectNear(doubled * newVec3f(0, 0, 1), {0, 0, 4});

    // A quarter turn about x carries y onto z.
    expectNear(rotate3d(quarter, newVec3f(1, 0, 0)) * newVec3f(0, 1, 0), {0, 0, 1});
}

TEST(Matrix, OrthoMapsTheBoxCorners) {
    struct Case {
        float l, r, b, t, n, f;
    } cases[] = {{-1, 1, -1, 1, -1, 1}, {0, 800, 600, 0, 0.1f, 100}, {-3, 5, 2, 10, 4, -4}};
    for (const auto& c : cases) {
        Mat4 m = ortho(c.l, c.r, c.b, c.t, c.n, c.f);
        Vec4f low = m * Vec4f{c.l, c.b, c.n, 1};
        Vec4f high = m * Vec4f{c.r, c.t, c.f, 1};
        const float lowExpected[] = {-1, -1, 0, 1}, highExpected[] = {1, 1, 1, 1};
        for (int i = 0; i < 4; ++i) {
            // c.r only labels the case in the failure message.
            EXPECT_NEAR(low[i], lowExpected[i], 1e-6f) << c.r << " element " << i;
            EXPECT_NEAR(high[i], highExpected[i], 1e-6f) << c.r << " element " << i;
        }
    }
    Mat4 symmetric = ortho(-2, 2, -4, 4, 0, 1);
    // Symmetric bounds give negative-zero offsets. The sign bit is checked because -0 equals 0
    // under EXPECT_EQ, and it shows as "-0.0" in the text form below.
    EXPECT_TRUE(std::signbit(symmetric.data[3]));
    EXPECT_TRUE(std::signbit(symmetric.data[7]));
}

TEST(Matrix, OrthoWindowAspect) {
    struct Case {
        float aspect, element0, element5;
    } cases[] = {{0.75f, 0.75f, 1}, {1, 1, 1}, {2, 1, 0.5f}, {0.5f, 0.5f, 1}, {4, 1, 0.25f}};
    // Below 1, the x scale equals the aspect and y stays 1. From 1 upward, x stays 1 and y becomes
    // 1/aspect, so 4 gives 0.25. Depth becomes 0.5*z + 0.5, which takes -1..1 to 0..1.
    for (const auto& c : cases) {
        Mat4 m = orthoWindowAspect(c.aspect);
        EXPECT_FLOAT_EQ(m.data[0], c.element0) << c.aspect;
        EXPECT_FLOAT_EQ(m.data[5], c.element5) << c.aspect;
        EXPECT_EQ(m.data[10], 0.5f) << c.aspect;
        EXPECT_EQ(m.data[11], 0.5f) << c.aspect;
        EXPECT_EQ(m.data[15], 1.0f) << c.aspect;
        EXPECT_EQ(m.data[3], 0.0f) << c.aspect;
        EXPECT_EQ(m.data[7], 0.0f) << c.aspect;
        for (int i : {1, 2, 4, 6, 8, 9, 12, 13, 14}) EXPECT_EQ(m.data[i], 0.0f) << c.aspect;
    }
    Mat4 wide = orthoWindowAspect(0.75f);
    EXPECT_TRUE(std::signbit(wide.data[3]) && std::signbit(wide.data[7]));

    // A NaN aspect takes the branch of the wide window: only x is spoilt.
    Mat4 nan = orthoWindowAspect(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(nan.data[0]));
    EXPECT_EQ(nan.data[5], 1.0f);
    // An aspect of 0 makes the x bounds infinite; nothing guards against it.
    Mat4 flat = orthoWindowAspect(0);
    // With aspect 0 the x scale is 0 and the x offset is NaN, while the y row keeps its scale of
    // 1.
    EXPECT_EQ(flat.data[0], 0.0f);
    EXPECT_TRUE(std::isnan(flat.data[3]));
    EXPECT_EQ(flat.data[5], 1.0f);
}

// A (row, column) pair is flattened to 4*row + column before the single range check. That is why
// (0, 5) reads element 5, which holds 6.
TEST(Matrix, IndexChecks) {
    EXPECT_EQ(sample[0], 1.0f);
    EXPECT_EQ(sample[15], 16.0f);
    EXPECT_EQ(sample(2, 1), 10.0f);
    EXPECT_EQ(sample(0, 5), 6.0f);  // only the combined index is checked
    EXPECT_EQ(row(sample, 3), (Vec4f{13, 14, 15, 16}));
    EXPECT_EQ(col(sample, 2), (Vec4f{3, 7, 11, 15}));

    // row(r) reads 4r up to 4r+3, and col(c) reads c, c+4, c+8, c+12. The first index out of range
    // is reported. So row -1 reports -4, and col 4 passes 4, 8 and 12 before failing at 16.
    struct Case {
        const char* name;
        std::function<void()> read;
        const char* message;
    } cases[] = {
        {"[16]", [] { (void)sample[16]; }, "index 16 not in 0 .. 15"},
        {"[-1]", [] { (void)sample[-1]; }, "index -1 not in 0 .. 15"},
        {"(4, 0)", [] { (void)sample(4, 0); }, "index 16 not in 0 .. 15"},
        {"(0, -1)", [] { (void)sample(0, -1); }, "index -1 not in 0 .. 15"},
        {"row 4", [] { (void)row(sample, 4); }, "index 16 not in 0 .. 15"},
        {"row -1", [] { (void)row(sample, -1); }, "index -4 not in 0 .. 15"},
        {"col 4", [] { (void)col(sample, 4); }, "index 16 not in 0 .. 15"},
        {"col -1", [] { (void)col(sample, -1); }, "index -1 not in 0 .. 15"},
    };
    for (const auto& c : cases) EXPECT_EQ(raised(c.read), std::string("IndexDefect: ") + c.message) << c.name;

    Mat4 m = sample;
    m[5] = -1;
    m(3, 3) = -2;
    EXPECT_EQ(m.data[5], -1.0f);
    EXPECT_EQ(m.data[15], -2.0f);
    // Writes through [] are range-checked like reads.
    EXPECT_THROW(m[16] = 0, IndexDefect);

    const int64_t huge = std::numeric_limits<int64_t>::max();
    // 4 * huge does not fit in int64, so flattening fails with OverflowDefect before any range
    // check. 4 * (huge / 2) overflows too.
    EXPECT_THROW((void)sample(huge, 0), OverflowDefect);
    EXPECT_THROW((void)row(sample, huge / 2), OverflowDefect);
    // col starts from the column itself without multiplying, so the raw huge value reaches the
    // range check.
    EXPECT_EQ(raised([&] { (void)col(sample, huge); }),
              "IndexDefect: index 9223372036854775807 not in 0 .. 15");
}

TEST(Matrix, TextForms) {
    EXPECT_EQ(toString(Unit4),
              "TMat4[system.float32]\n"
              "  1.0  0.0  0.0  0.0\n"
              "  0.0  1.0  0.0  0.0\n"
              "  0.0  0.0  1.0  0.0\n"
              "  0.0  0.0  0.0  1.0\n");
    // Every column is padded to the widest entry in the whole matrix plus two spaces. Values agree
    // with two significant digits with trailing zeros kept, as with %#.2g. So 0.5 prints as 0.50,
    // 12.7 as 13., and 123 as 1.2e+02.
    EXPECT_EQ(toString(orthoWindowAspect(0.75f)),
              "TMat4[system.float32]\n"
              "  0.75   0.0   0.0  -0.0\n"
              "   0.0   1.0   0.0  -0.0\n"
              "   0.0   0.0  0.50  0.50\n"
              "   0.0   0.0   0.0   1.0\n");
    EXPECT_EQ(toString(TMat23<double>{12.7, 0.001, 123, -0.0, 1, 0.5}),
              "TMat23[system.float64]\n"
              "      13.   0.0010  1.2e+02\n"
              "     -0.0      1.0     0.50\n");

    // float64 is named system.float for the square sizes 2, 3 and 4, but system.float64 for every
    // non-square size.
    struct Case {
        std::string text;
        const char* name;
    } names[] = {
        {toString(TMat2<float>{}), "TMat2[system.float32]"},
        {toString(TMat2<double>{}), "TMat2[system.float]"},
        {toString(TMat23<float>{}), "TMat23[system.float32]"},
        {toString(TMat23<double>{}), "TMat23[system.float64]"},
        {toString(TMat32<float>{}), "TMat32[system.float32]"},
        {toString(TMat32<double>{}), "TMat32[system.float64]"},
        {toString(TMat3<float>{}), "TMat3[system.float32]"},
        {toString(TMat3<double>{}), "TMat3[system.float]"},
        {toString(TMat34<float>{}), "TMat34[system.float32]"},
        {toString(TMat34<double>{}), "TMat34[system.float64]"},
        {toString(TMat43<float>{}), "TMat43[system.float32]"},
        {toString(TMat43<double>{}), "TMat43[system.float64]"},
        {toString(TMat4<float>{}), "TMat4[system.float32]"},
        {toString(TMat4<double>{}), "TMat4[system.float]"},
    };
    for (const auto& c : names) EXPECT_EQ(c.text.substr(0, c.text.find('\n')), c.name);
    EXPECT_EQ(toString(TMat32<float>{}), "TMat32[system.float32]\n  0.0  0.0\n  0.0  0.0\n  0.0  0.0\n");
}

TEST(Matrix, SequencesArePackedRowMajor) {
    std::vector<Mat4> transforms = {translate3d(1, 2, 3), scale3d(4, 5, 6)};
    float elements[32];
    static_assert(sizeof elements == 2 * sizeof(Mat4));
    // Two Mat4 values lie back to back as 32 floats. Index 3 is the x translation, and 16 + 5 is
    // the y scale of the second matrix.
    std::memcpy(elements, transforms.data(), sizeof elements);
    EXPECT_EQ(elements[3], 1.0f);
    EXPECT_EQ(elements[11], 3.0f);
    EXPECT_EQ(elements[16 + 5], 5.0f);
    EXPECT_EQ(elements[16 + 15], 1.0f);
}
