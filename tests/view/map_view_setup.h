// The view of the tests that draw a game on the Null engine: the current
// world's map of a size seen through one 1024 x 768 viewport at a zoom
// level, the cursor in its middle.
#pragma once

#include "engine/demo_scene.h"
#include "engine/graphic_sets.h"
#include "engine/view_hooks.h"
#include "engine/viewport.h"
#include "files/virtual_file_system.h"
#include "view/map_view_state.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

// The shipped installation mounted and the map view's tables made; false
// with the reason when the installation cannot be mounted.
inline bool PrepareMapView(std::string& error) {
    if (!Engine::DemoScene::MountInstallation("gamedata", error))
        return false;
    InitMapViewTables();
    return true;
}

// The view, its pictures and the mounted installation let go.
inline void ReleaseMapView() {
    Viewport::ResetAll();
    SetViewHooks({});
    GraphicSets::ReleaseAll();
    VfsShutdown();
}

// The view hooks of a mapSize square map with the cursor where `cursor`
// puts it, and viewport 0 alone, 1024 x 768, selected at the zoom level.
inline void ShowTestViewport(int32_t mapSize, int32_t zoomLevel,
                             std::function<void(int32_t&, int32_t&)> cursor) {
    ViewHooks view;
    view.mapWidth = [mapSize] { return mapSize; };
    view.mapHeight = [mapSize] { return mapSize; };
    view.cursorPosition = std::move(cursor);
    SetViewHooks(view);
    Viewport::ResetAll();
    const EngineRect rect{0, 0, 1024, 768};
    Viewport::SetActive(0, true, &rect);
    Viewport::Select(0);
    Viewport::SetZoomLevel(zoomLevel);
}

inline void SetUpMapView(int32_t mapSize, int32_t zoomLevel) {
    ShowTestViewport(mapSize, zoomLevel, [](int32_t& x, int32_t& y) { x = 512, y = 384; });
}
