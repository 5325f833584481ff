/*
 * Creates shared images and writes single pixels into them. newImage checks the dimensions and
 * rejects a pixel count over 32 bits. It then takes the given pixels or transparent black and
 * records width and height. Only after that, for a fill other than EMPTYPIXEL, does it overwrite
 * every pixel through setPixel, which needs width already set.
 */
#include "orvelt/core/imagetypes.hpp"

#include <limits>
#include <string>

#include "orvelt/support/errors.hpp"

namespace orvelt {

void setPixel(const Image& image, uint32_t x, uint32_t y, Pixel pixel) {
    ORVELT_ASSERT(x < image->width, "imagetypes(36, 10)", "x < image.width");
    ORVELT_ASSERT(y < image->height, "imagetypes(37, 10)", "y < image.height");
    // The index is computed in size_t so that y × width cannot wrap; on a 4-wide image, (1, 2) is
    // element 9.
    image->imagedata[size_t(y) * image->width + x] = pixel;
}

Image newImage(uint32_t width, uint32_t height, const std::vector<Pixel>& imagedata, Pixel fill) {
    ORVELT_ASSERT(width > 0 && height > 0, "imagetypes(43, 10)", "width > 0 and height > 0");
    // A wrapped 32-bit pixel count would make a buffer smaller than the pixels addressed.
    const uint64_t count = uint64_t(width) * height;
    if (count > std::numeric_limits<uint32_t>::max()) {
        throw ValueError("image too large: " + std::to_string(width) + " x " +
                         std::to_string(height) + " pixels");
    }
    ORVELT_ASSERT(imagedata.size() == count || imagedata.empty(), "imagetypes(44, 10)",
                  "uint32(imagedata.len) == width * height or imagedata.len == 0");
    auto result = std::make_shared<ImageObject>();
    if (imagedata.empty()) {
        result->imagedata.assign(count, EMPTYPIXEL);
    } else {
        result->imagedata = imagedata;
    }
    ORVELT_ASSERT(count == result->imagedata.size(), "imagetypes(48, 10)",
                  "width * height == uint32(result.imagedata.len)");
    result->width = width;
    result->height = height;
    // A fill wins over supplied pixels: a 3 × 2 image gets all 6 overwritten.
    if (fill != EMPTYPIXEL) {
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) setPixel(result, x, y, fill);
        }
    }
    return result;
}

}  // namespace orvelt
