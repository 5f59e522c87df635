// The view of the tests that draw a game on the Null engine: the current
// world's map of a size seen through one 1024 x 768 viewport at a zoom
// level, the cursor in its middle.
#pragma once

#include "engine/graphic_sets.h"
#include "engine/view_hooks.h"
#include "engine/viewport.h"

#include <cstdint>

inline void SetUpMapView(int32_t mapSize, int32_t zoomLevel) {
    ViewHooks view;
    view.mapWidth = [mapSize] { return mapSize; };
    view.mapHeight = [mapSize] { return mapSize; };
    view.cursorPosition = [](int32_t& x, int32_t& y) { x = 512, y = 384; };
    SetViewHooks(view);
    Viewport::ResetAll();
    const EngineRect rect{0, 0, 1024, 768};
    Viewport::SetMainRect(rect);
    Viewport::SetActive(0, true, &rect);
    Viewport::Select(0);
    Viewport::SetZoomLevel(zoomLevel);
}
