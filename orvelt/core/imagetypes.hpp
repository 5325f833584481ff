#pragma once
// CPU-side pixel data of textures: 8-bit RGBA pixels row by row, shared by reference.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvelt {

// Red, green, blue, alpha: exactly the byte layout of an 8-bit RGBA texture.
using Pixel = std::array<uint8_t, 4>;
static_assert(sizeof(Pixel) == 4 && sizeof(Pixel[3]) == 12);

// As a fill, "no fill".
inline constexpr Pixel EMPTYPIXEL{0, 0, 0, 0};

struct ImageObject {
    uint32_t width = 0;
    uint32_t height = 0;
    // width × height pixels; pixel (x, y) is element y × width + x.
    std::vector<Pixel> imagedata{};
};

using Image = std::shared_ptr<ImageObject>;

// `imagedata` is either empty (the image starts transparent black) or exactly
// width × height pixels; a fill other than EMPTYPIXEL then overwrites every pixel.
// Raises ValueError when width × height does not fit in 32 bits.
Image newImage(uint32_t width, uint32_t height, const std::vector<Pixel>& imagedata = {},
               Pixel fill = EMPTYPIXEL);

// image[x, y] = pixel
void setPixel(const Image& image, uint32_t x, uint32_t y, Pixel pixel);

}  // namespace orvelt
