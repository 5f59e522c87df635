// Where a picture stands on the map: its hotspot (the bottom corner of its
// footprint) and its footprint in tiles, read from the magenta markers in
// its first row and column. The sprite cache places its pictures this way,
// and whoever needs a picture's footprint without a display reads it from
// the file with the same rule.
#pragma once

#include <cstddef>
#include <cstdint>

struct ImagePlacement {
    int32_t hotspotX = 0, hotspotY = 0;
    int32_t footprintX = 1, footprintY = 1;
};

// The placement of a decoded picture of width x height pixels shown in a
// display box of the given size at the given offset. Without markers (a
// keyed picture) the hotspot is the middle of the box's bottom edge.
ImagePlacement PlaceByMarkers(const uint32_t* pixels, int32_t width, int32_t height, int32_t displayWidth,
                              int32_t displayHeight, int32_t offsetX, int32_t offsetY, bool markers);

// The display box a TGA's footer gives, over the picture's own size: a box
// of no size is ignored (it would divide by zero when drawn), and so are a
// side or an offset larger than a TGA side. Without a footer the values
// stay as they are.
void ReadDisplayBox(const void* data, size_t size, int32_t& displayWidth, int32_t& displayHeight,
                    int32_t& offsetX, int32_t& offsetY);

// The placement of a TGA file's picture at its full size, as the sprite
// cache would place it; false when the data is no picture.
bool PlaceTga(const void* data, size_t size, ImagePlacement& placement);
