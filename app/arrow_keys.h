// The scroll direction of an arrow key, as the map view takes it.
#pragma once

#include "engine/viewport.h"
#include "platform/video/window.h"

#include <cstdint>

// The view's arrow bit of a virtual key; 0 for any other key.
inline uint8_t ArrowOf(int32_t key) {
    switch (key) {
    case plat::vk::kLeft:
        return kArrowLeft;
    case plat::vk::kRight:
        return kArrowRight;
    case plat::vk::kUp:
        return kArrowUp;
    case plat::vk::kDown:
        return kArrowDown;
    default:
        return 0;
    }
}
