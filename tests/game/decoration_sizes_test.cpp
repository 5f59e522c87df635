// The decorations' sizes every game is given are those their pictures in
// the shipped graphic set give (the footprint that the sprite cache reads
// from a picture's markers, as a square of at most seven tiles), and one
// tile where there is no picture.
#include "engine/image_footprint.h"
#include "engine/tga_reader.h"
#include "game/decoration_sizes.h"
#include "platform/file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

namespace {

// The decorations' pictures at the plain zoom and first turn,
// "NNN_0_FF_00_00_<name>.tga".
constexpr const char* kDecorationPictures = "gamedata/gfx/trees";
constexpr uint32_t kLargestDecorationSide = 7;

std::map<std::pair<uint32_t, uint32_t>, uint32_t> SizesOfThePictures() {
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> sizes;
    for (const auto& entry : std::filesystem::directory_iterator(kDecorationPictures)) {
        const std::string name = entry.path().filename().string();
        unsigned number = 0, frame = 0;
        int end = 0;
        if (std::sscanf(name.c_str(), "%3u_0_%2u_00_00_%n", &number, &frame, &end) != 2 || end != 15)
            continue;
        std::vector<uint8_t> bytes;
        ImagePlacement placement;
        EXPECT_TRUE(plat::ReadWholeFile(entry.path().string(), bytes, kMaxTgaFileSize)) << name;
        EXPECT_TRUE(PlaceTga(bytes.data(), bytes.size(), placement)) << name;
        const int32_t side = std::max(placement.footprintX, placement.footprintY);
        sizes[{number, frame}] = uint32_t(std::clamp<int32_t>(side, 1, kLargestDecorationSide));
    }
    return sizes;
}

TEST(ShippedDecorationSizes, AreThoseOfTheirPictures) {
    const auto pictured = SizesOfThePictures();
    // The trees and rocks the map generator places, each in its frames.
    ASSERT_GE(pictured.size(), 12u) << "decoration pictures missing under " << kDecorationPictures;
    // Every number and frame a map cell can hold.
    for (uint32_t number = 0; number < 128; ++number) {
        for (uint32_t frame = 0; frame < 127; ++frame) {
            const auto at = pictured.find({number, frame});
            const uint32_t expected = at == pictured.end() ? 1 : at->second;
            EXPECT_EQ(ShippedDecorationSize(number, frame), expected)
                << "decoration " << number << " frame " << frame;
        }
    }
}

} // namespace
