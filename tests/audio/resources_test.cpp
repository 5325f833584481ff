/*
 * Tests the bundled resource package and the loaders that read from it. It checks the default
 * package's listing, and decodes each sound with stb_vorbis to check its channel count and rate.
 * Other tests cover loadAudio's stereo Samples, lookup errors, the independence of repeated loads,
 * and the default texture. The fixture selects the default mod before each test, since lookups go
 * through the selected package.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <string>

#include "orvelt/resources.hpp"
#include "orvelt/resources/mesh.hpp"
#include "orvelt/support/errors.hpp"
#include "testing/expected_errors.hpp"

#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

namespace orvelt {
namespace {

using testing::raised;

class Resources : public ::testing::Test {
protected:
    void SetUp() override { selectDefaultMod(); }
};

struct PackageFile {
    const char* name;
    int channels;
};

TEST_F(Resources, DefaultPackageHoldsTheGamesSounds) {
    const PackageFile files[] = {
        {"bullet_fired.ogg", 2},   {"bullet_impact_1.ogg", 1}, {"bullet_impact_2.ogg", 1},
        {"bullet_impact_3.ogg", 1}, {"level_finished.ogg", 2},  {"music.ogg", 2},
        {"player_die.ogg", 1},     {"rescued.ogg", 2},
    };
    const ResourcePackage& package = bundledResources()["default"];
    // The package must hold exactly these files, with no extras.
    EXPECT_EQ(package.len(), std::size(files));
    for (const PackageFile& file : files) {
        const std::string_view* bytes = package.find(file.name);
        ASSERT_TRUE(bytes) << file.name;
        stb_vorbis_info info{};
        int error = 0;
        // The decoder reads straight from the package bytes and is given no custom allocation
        // buffer.
        stb_vorbis* v = stb_vorbis_open_memory(reinterpret_cast<const unsigned char*>(bytes->data()),
                                               int(bytes->size()), &error, nullptr);
        ASSERT_TRUE(v) << file.name << " error " << error;
        info = stb_vorbis_get_info(v);
        // Closed right after reading the header info, before any check can end the test.
        stb_vorbis_close(v);
        EXPECT_EQ(info.channels, file.channels) << file.name;
        EXPECT_EQ(info.sample_rate, 44100u) << file.name;

        Sound sound = loadAudio(file.name);
        ASSERT_FALSE(sound->empty()) << file.name;
        if (file.channels == 1) {
            // Mono files come out of loadAudio with equal left and right samples.
            for (const Sample& s : *sound) ASSERT_EQ(s[0], s[1]) << file.name;
        }
    }
}

TEST_F(Resources, MusicLoopsWithoutAClick) {
    Sound music = loadAudio("music.ogg");
    ASSERT_GE(music->size(), size_t(44100));
    // A click is a step between neighbouring frames far beyond the music's own: the step
    // from the last frame back to the first must be no larger than a typical one inside.
    for (int side = 0; side < 2; ++side) {
        std::vector<int> steps;
        for (size_t i = 1; i < music->size(); ++i)
            steps.push_back(std::abs((*music)[i][side] - (*music)[i - 1][side]));
        // A partial sort is enough to place the median step at index size / 2.
        std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
        // The seam is the step from the last frame to the first, taken when the loop restarts.
        int seam = std::abs(music->front()[side] - music->back()[side]);
        EXPECT_LE(seam, steps[steps.size() / 2]) << "side " << side;
    }
}

TEST_F(Resources, LookupsAndTheirErrors) {
    const std::pair<const char*, const char*> cases[] = {
        {"music.OGG", "Resource music.OGG not found"},
        {"Music.ogg", "Resource Music.ogg not found"},
        {"missing.au", "Resource missing.au not found"},
        {"rescued.wav", "Unsupported audio file type: rescued.wav"},
        {"bullet_impact.aup3", "Unsupported audio file type: bullet_impact.aup3"},
        {"music", "Unsupported audio file type: music"},
        {".ogg", "Unsupported audio file type: .ogg"},
    };
    for (const auto& [name, message] : cases) {
        EXPECT_EQ(raised([&] { loadAudio(name); }), std::string("Exception: ") + message) << name;
    }
    // loadResource_intern does no extension check, so a .wav name only fails the lookup.
    EXPECT_EQ(raised([] { loadResource_intern("bullet_impact.wav"); }),
              "Exception: Resource bullet_impact.wav not found");
}

TEST_F(Resources, EveryLoadIsIndependent) {
    ByteStream first = loadResource_intern("rescued.ogg");
    // Advances the first stream to show that the second one starts at 0 on its own.
    first.readBytes(10);
    ByteStream second = loadResource_intern("rescued.ogg");
    EXPECT_EQ(second.position(), 0u);
    EXPECT_EQ(first.data(), second.data());
    // The bytes are equal but are separate copies.
    EXPECT_NE(first.data().data(), second.data().data());

    Sound a = loadAudio("rescued.ogg");
    Sound b = loadAudio("rescued.ogg");
    // Each loadAudio call gives its own Sound object, with equal frames.
    EXPECT_NE(a, b);
    EXPECT_EQ(*a, *b);
}

TEST_F(Resources, AnUnknownPackageIsAKeyError) {
    selectedMod = "original";
    // The package map itself raises the error, naming the unknown mod.
    EXPECT_EQ(raised([] { loadResource_intern("music.ogg"); }), "KeyError: key not found: original");
}

TEST(DefaultTexture, IsOneOpaqueWhitePixelSampledNearestWithRepeat) {
    makeDefaultTexture();
    EXPECT_EQ(DEFAULTEXTURE.name, "");
    ASSERT_TRUE(DEFAULTEXTURE.image);
    EXPECT_EQ(DEFAULTEXTURE.image->width, 1u);
    EXPECT_EQ(DEFAULTEXTURE.image->height, 1u);
    EXPECT_EQ(DEFAULTEXTURE.image->imagedata, std::vector<Pixel>{(Pixel{255, 255, 255, 255})});
    EXPECT_EQ(DEFAULTEXTURE.sampler.magnification, VK_FILTER_NEAREST);
    EXPECT_EQ(DEFAULTEXTURE.sampler.minification, VK_FILTER_NEAREST);
    EXPECT_EQ(DEFAULTEXTURE.sampler.wrapModeS, VK_SAMPLER_ADDRESS_MODE_REPEAT);
    EXPECT_EQ(DEFAULTEXTURE.sampler.wrapModeT, VK_SAMPLER_ADDRESS_MODE_REPEAT);
    releaseDefaultTexture();
    // Releasing the texture clears its image.
    EXPECT_FALSE(DEFAULTEXTURE.image);
}

}  // namespace
}  // namespace orvelt
