// The frame's requests: each is noted in the world's frame or map view
// state for the next frame.
#include "view/map_view_requests.h"

#include "engine/viewport.h"
#include "view/draw_lists.h"
#include "view/map_view_frame.h"
#include "view/map_view_state.h"

void RequestFullRedraw(World& world) {
    MapViewOf(world).RequestFullRedraw();
}
void RequestMovedViewRedraw(World& world) {
    MapViewFrameOf(world).viewMoved = 1;
    MapViewOf(world).RequestFullRedraw();
}
void RequestPartialRedraw(World& world) {
    MapViewOf(world).RequestPartialRedraw();
}
void RequestObjectRedraw(World& world) {
    MapViewOf(world).RequestObjectRedraw();
}

void RequestScroll(World& world, int32_t dx, int32_t dy) {
    MapViewFrame& f = MapViewFrameOf(world);
    if (Viewport::GetCurrent() != 0 || (dx == 0 && dy == 0))
        return;
    // The first request of a frame is served; the view moved by a later one
    // too, so the kept picture would stand off by it: that frame is drawn
    // whole instead.
    if (f.scrollPending) {
        f.scrollMovedFurther = 1;
        return;
    }
    f.scrollPending = 1;
    f.scrollDx = dx;
    f.scrollDy = dy;
}

uint8_t* GetDirtyOverlayMode(World& world) {
    return &MapViewFrameOf(world).debugOverlay;
}

void QueueTileMark(World& world, const TileMark& mark) {
    MapViewFrameOf(world).tileMarks.push_back(mark);
}

void QueueRoutePreview(World& world, int32_t x, int32_t y, uint32_t row, uint32_t mask, uint32_t colour) {
    MapViewFrame& f = MapViewFrameOf(world);
    RouteQuad q;
    if (MakeRouteQuad(f.graphicsVariant, x, y, row, mask, q)) {
        q.colour = colour;
        f.routePreview.push_back(q);
    }
}

void SetToolPreviewDrawing(World& world, std::function<void()> draw) {
    MapViewFrameOf(world).toolPreview = std::move(draw);
}

void SkipCursorInfoOnce(World& world) {
    MapViewOf(world).cursorInfoArmed = 0;
}
