/*
 * Works out where a picture stands on the map from its pixels and the display box in its TGA
 * footer. PlaceTga decodes the pixels, starts with the picture's own size and no offset, lets
 * ReadDisplayBox replace these, then hands everything to PlaceByMarkers. Markers are found in
 * pixel coordinates and moved by the offset into the box's coordinates.
 */
#include "engine/image_footprint.h"

#include "engine/tga_reader.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t kMarker = 0x00FF00FF;
constexpr int32_t kBaseTileWidthHalf = 60;

bool IsPowerOfTwo(int32_t v) {
    return v > 0 && (v & (v - 1)) == 0;
}

} // namespace

ImagePlacement PlaceByMarkers(const uint32_t* pixels, int32_t width, int32_t height, int32_t displayWidth,
                              int32_t displayHeight, int32_t offsetX, int32_t offsetY, bool markers) {
    ImagePlacement out;
    out.hotspotX = displayWidth / 2 - 1;
    out.hotspotY = displayHeight - 1;
    int32_t rightExtent = displayWidth;
    if (markers && pixels && width > 0 && height > 0) {
        // Scans the first column upwards, so the lowest marker wins.
        for (int32_t y = height - 1; y >= 0; --y) {
            if (pixels[size_t(y) * size_t(width)] == kMarker) {
                out.hotspotY = y + offsetY;
                break;
            }
        }
        for (int32_t x0 = 0; x0 < width; ++x0) {
            if (pixels[size_t(x0)] != kMarker)
                continue;
            out.hotspotX = x0 + offsetX;
            // A marker at x0 = 63 in a picture 100 wide puts the right extent just past the
            // hotspot, giving footprintY 1, unless a second marker follows.
            if (IsPowerOfTwo(x0 + 1) && !IsPowerOfTwo(width))
                rightExtent = out.hotspotX + 1;
            for (int32_t x1 = x0 + 1; x1 < width; ++x1) {
                if (pixels[size_t(x1)] == kMarker) {
                    rightExtent = x1 + offsetX + 1;
                    break;
                }
            }
            break;
        }
    }
    // A box 120 wide without markers has hotspotX 59: (59 + 29) / 60 and (120 - 59 + 29) / 60 both
    // give 1 tile.
    out.footprintX = std::max(1, (out.hotspotX + 29) / kBaseTileWidthHalf);
    out.footprintY = std::max(1, (rightExtent - out.hotspotX + 29) / kBaseTileWidthHalf);
    return out;
}

void ReadDisplayBox(const void* data, size_t size, int32_t& displayWidth, int32_t& displayHeight,
                    int32_t& offsetX, int32_t& offsetY) {
    TgaFooterValues footer;
    if (!ReadTgaFooter(data, size, footer))
        return;
    // A box no TGA picture could fill, or an offset further than a side,
    // is ignored: a display size is shifted and scaled as an int32_t.
    if (footer.displayWidth >= 1 && footer.displayHeight >= 1 && footer.displayWidth <= kMaxTgaSide &&
        footer.displayHeight <= kMaxTgaSide) {
        displayWidth = footer.displayWidth;
        displayHeight = footer.displayHeight;
    }
    // Widened to 64 bits because the absolute value of the smallest int32_t does not fit in 32.
    if (std::abs(int64_t(footer.offsetX)) <= kMaxTgaSide &&
        std::abs(int64_t(footer.offsetY)) <= kMaxTgaSide) {
        offsetX = footer.offsetX;
        offsetY = footer.offsetY;
    }
}

bool PlaceTga(const void* data, size_t size, ImagePlacement& placement) {
    int32_t width = 0, height = 0;
    const std::vector<uint32_t> pixels = ReadTga(data, size, width, height);
    if (pixels.empty())
        return false;
    int32_t displayWidth = width, displayHeight = height, offsetX = 0, offsetY = 0;
    ReadDisplayBox(data, size, displayWidth, displayHeight, offsetX, offsetY);
    placement =
        PlaceByMarkers(pixels.data(), width, height, displayWidth, displayHeight, offsetX, offsetY, true);
    return true;
}
