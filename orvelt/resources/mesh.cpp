/*
 * Creates and clears the shared one-pixel white default texture held in a global.
 */
#include "orvelt/resources/mesh.hpp"

namespace orvelt {

Texture DEFAULTEXTURE;

void makeDefaultTexture() {
    DEFAULTEXTURE = Texture{"", newImage(1, 1, {Pixel{255, 255, 255, 255}}), DEFAULTSAMPLER};
}

void releaseDefaultTexture() { DEFAULTEXTURE = Texture{}; }

}  // namespace orvelt
