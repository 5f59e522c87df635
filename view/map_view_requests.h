// The requests the rest of the program makes of the map view's frame:
// redraws, a scroll, the statistics overlay's mode, the cursor marker, and
// this frame's tile marks, route preview and tool preview. Each asks the
// frame of the world given, and the world's next frame serves it.
#pragma once

#include <cstdint>
#include <functional>

class World;
struct TileMark;

// The next frame draws the whole map again.
void RequestFullRedraw(World& world);
// The same after the view jumped, zoomed or lost a viewport: the screen goes
// back to the middle of the kept picture. (Another whole redraw keeps the
// picture where it stands, so that it draws what the frame before drew.)
void RequestMovedViewRedraw(World& world);
void RequestPartialRedraw(World& world);
void RequestObjectRedraw(World& world);
// Ignored unless viewport 0 is current and a delta is non-zero; the first
// request of a frame is kept, and a further one has the frame drawn whole.
void RequestScroll(World& world, int32_t dx, int32_t dy);
// The statistics overlay's block mode: 0 off, 1 or 2 (the key command
// advances it).
uint8_t* GetDirtyOverlayMode(World& world);
// Queues a mark for this frame's tile marks.
void QueueTileMark(World& world, const TileMark& mark);
// Queues a way piece of a route builder row with the direction mask at a
// tile for this frame, tinted by colour (the planner's preview).
void QueueRoutePreview(World& world, int32_t x, int32_t y, uint32_t row, uint32_t mask, uint32_t colour);
// Sets the construction tools' preview drawing for the next frame; a later
// call in the same frame replaces it.
void SetToolPreviewDrawing(World& world, std::function<void()> draw);
// The next frame shows no cursor marker.
void SkipCursorInfoOnce(World& world);
