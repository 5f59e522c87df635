// What the sound system sees of a building that sounds from the map: the
// row of its sound and the rectangle of tiles it sounds over.
#pragma once

#include <cstdint>

struct SoundRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A thing on the map that plays a sound over its rectangle.
class MapSoundSource {
public:
    virtual ~MapSoundSource() = default;
    virtual int32_t GetSoundIndex() const = 0;
    // {left, top, right, bottom}, right and bottom exclusive.
    virtual SoundRect GetRect() const = 0;
};
