/*
 * Tests for image creation and pixel writes. newImage sizes the pixel list from width and height,
 * keeps the given data in order or paints every pixel with a fill colour, and refuses bad sizes.
 * setPixel writes through any copy of the image handle into row-major storage. Failures are
 * compared as full text from raised, as "AssertionDefect: " or "ValueError: " followed by the
 * message, so rewording a check in the image code breaks these tests.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "orvelt/core/imagetypes.hpp"
#include "orvelt/support/errors.hpp"
#include "testing/expected_errors.hpp"
#include "testing/printers.hpp"

using namespace orvelt;
using orvelt::testing::raised;

namespace {

// Both colours have full alpha. Red differs from white only in its second and third bytes, which
// the byte checks below depend on.
const Pixel white{255, 255, 255, 255};
const Pixel red{255, 0, 0, 255};

}  // namespace

TEST(Image, Construction) {
    // The last case shows that a fill colour wins over any data given. The "no data, no fill" case
    // shows that every pixel starts as EMPTYPIXEL.
    struct Case {
        const char* name;
        Image image;
        uint32_t width, height;
        std::vector<Pixel> pixels;
    } cases[] = {
        {"one pixel of data", newImage(1, 1, {white}), 1, 1, {white}},
        {"one pixel of fill", newImage(1, 1, {}, white), 1, 1, {white}},
        {"no data, no fill", newImage(2, 2), 2, 2, {EMPTYPIXEL, EMPTYPIXEL, EMPTYPIXEL, EMPTYPIXEL}},
        {"data kept in order", newImage(3, 1, {red, white, EMPTYPIXEL}), 3, 1, {red, white, EMPTYPIXEL}},
        {"fill overwrites data", newImage(2, 1, {white, EMPTYPIXEL}, red), 2, 1, {red, red}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.image->width, c.width) << c.name;
        EXPECT_EQ(c.image->height, c.height) << c.name;
        EXPECT_EQ(c.image->imagedata, c.pixels) << c.name;
    }
}

TEST(Image, PixelsAreSharedAndRowMajor) {
    // Pixel (x, y) sits at y * width + x. So (3, 2) in a 4-wide image is 2*4+3 = 11 and (1, 0) is
    // 1. Writing through alias and reading through image shows that a copy of the handle shares
    // the pixels.
    Image image = newImage(4, 3);
    Image alias = image;
    setPixel(alias, 3, 2, red);
    setPixel(image, 1, 0, white);
    EXPECT_EQ(image->imagedata[11], red);
    EXPECT_EQ(image->imagedata[1], white);
    // Index 3 is where (1, 0) would land if columns were stored first (1*3+0). Index 4 is where it
    // would land if the row stride were off.
    for (size_t i : {0, 2, 3, 4, 8, 10}) EXPECT_EQ(image->imagedata[i], EMPTYPIXEL) << i;
    // Each pixel is four bytes with no padding. So pixel 11 starts at byte 44, and its first two
    // bytes are red's 255 and 0.
    static_assert(sizeof(Pixel[12]) == 48);
    const uint8_t* bytes = image->imagedata.data()->data();
    EXPECT_EQ(bytes[44], 255);
    EXPECT_EQ(bytes[45], 0);
}

// Bounds are exclusive: x = 4 fails for width 4. A fill colour does not excuse a zero size. The
// data must match width * height exactly unless it is empty, so both one too few and one too many
// fail.
TEST(Image, Assertions) {
    Image image = newImage(4, 3);
    struct Case {
        const char* name;
        std::function<void()> run;
        std::string message;
    } cases[] = {
        {"column", [&] { setPixel(image, 4, 0, red); }, "imagetypes(36, 10) `x < image.width` "},
        {"row", [&] { setPixel(image, 0, 3, red); }, "imagetypes(37, 10) `y < image.height` "},
        {"zero width", [] { newImage(0, 3); },
         "imagetypes(43, 10) `width > 0 and height > 0` "},
        {"zero height", [] { newImage(3, 0, {}, red); },
         "imagetypes(43, 10) `width > 0 and height > 0` "},
        {"short data", [] { newImage(2, 2, {red, red, red}); },
         "imagetypes(44, 10) `uint32(imagedata.len) == width * height or imagedata.len == 0` "},
        {"long data", [] { newImage(1, 1, {red, red}); },
         "imagetypes(44, 10) `uint32(imagedata.len) == width * height or imagedata.len == 0` "},
    };
    for (const auto& c : cases) EXPECT_EQ(raised(c.run), "AssertionDefect: " + c.message) << c.name;
}

TEST(Image, PixelCountBeyond32BitsIsRefused) {
    // 65536 × 65536 wraps to 0 in 32 bits; such an image would have no storage at all.
    EXPECT_EQ(raised([] { newImage(65536, 65536); }),
              "ValueError: image too large: 65536 x 65536 pixels");
    // 4294967295 * 2 wraps to 4294967294, not to 0, in 32 bits, and is still refused. So the
    // refusal is not limited to products that wrap to zero.
    EXPECT_THROW(newImage(4294967295u, 2), ValueError);
}
