// The map view's frame: once per frame every active viewport is drawn. The
// static picture (terrain blocks, water) is kept in the engine's spare
// surface between frames, with margins around the screen where the device
// keeps them; a frame copies it back shifted by the scroll since the last
// one (or shows another part of it, within the margins) and draws again
// only the strips the scroll uncovered, or everything after a full-redraw
// request. Blocks of 4 x 4 tiles are walked in screen order; each fills the
// block lists that the per-frame passes (water, tile marks, the map
// overlay) draw from.
#pragma once

#include "engine/engine_state.h"
#include "engine/quad_geometry.h"
#include "engine/viewport.h"
#include "view/draw_lists.h"
#include "view/map_view_requests.h"
#include "view/still_picture.h"
#include "world/world.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class TiledImage;
class TerrainImageSet;

// One 4 x 4 block of the last walk: its screen rectangle, origin tile and
// terrain image.
struct BlockRecord {
    EngineRect rect;
    int32_t x = 0, y = 0;
    const TiledImage* terrain = nullptr;
    int32_t terrainRow = 0;
    int32_t waterAnimation = 0; // the terrain's WaterAnimationType
    // Of a water block, read from the map when the block is listed (a
    // redraw request lists it again): the water flags of its corners as the
    // shore blend takes them, whether all four are water, the water record
    // each corner vertex moves by, and on the shore the fade of the water at
    // each tile corner (5 x 5, row by row).
    std::array<float, 4> shore{};
    bool open = false;
    std::array<uint8_t, 4> vertexRecords{};
    std::array<float, 25> shoreFades{};
    // The pass that last drew its terrain, to count it once a pass.
    mutable uint32_t drawnInPass = 0;
};

// A mark on a tile, drawn in the frame it was queued in.
struct TileMark {
    TextureHandle texture = 0;
    EngineRect rect;
    EngineRect footprint;
    uint32_t colour = 0xFFFFFFFFu;
};

// A square of the map overlay, in tiles, and its texture span.
struct OverlaySquare {
    int32_t x = 0, y = 0, size = 0;
    float u1 = 1.0f, v1 = 1.0f; // texture coordinates at the far corners
    float u0 = 0.0f, v0 = 0.0f;
};

class MapViewFrame : public WorldAttachment {
public:
    // The world the frame draws: the one it belongs to, set as it is
    // reached through MapViewFrameOf.
    World* world = nullptr;
    // The scroll request: the first of the frame's scrolls, and whether the
    // view moved further in the same frame.
    uint8_t scrollPending = 0;
    int32_t scrollDx = 0, scrollDy = 0;
    uint8_t scrollMovedFurther = 0;
    uint8_t viewMoved = 1; // the next whole frame puts the screen in the middle
    // How far this frame's scroll moved the kept picture against the whole
    // picture the device keeps (none while the screen stays within its
    // margins).
    int32_t keptShiftX = 0, keptShiftY = 0;

    // The dirty rectangles of the viewport being drawn: 0 means every block.
    int32_t dirtyCount = 0;
    std::array<EngineRect, 2> dirty{};

    // Values of the viewport being drawn.
    int32_t mapWidth = 0, mapHeight = 0;
    int32_t tileWidth = 0, tileHeight = 0;
    int32_t graphicsVariant = 0;
    float zoomScale = 1.0f;
    // The viewport passes drawn so far, counted here rather than in the
    // saved map so that drawing leaves the saved world alone; each pass's
    // count is its draw stamp (a vehicle is drawn once per stamp).
    uint32_t passCount = 0;
    uint32_t drawStamp = 0;
    uint8_t smallTiles = 0;
    // 2 while buildings animate (tiles of 10 pixels or more and the object
    // detail switched on), else 0.
    uint32_t objectDetail = 0;
    // The frame each animated building shows, moved on by the object pass;
    // the view's own, never the saved building's.
    std::map<ObjectHandle, int32_t> buildingFrames;
    // The frame each animated factory module shows, by factory and the
    // module's place in its layout list; likewise the view's own.
    std::map<std::pair<ObjectHandle, uint32_t>, int32_t> moduleFrames;

    // The season blend: the last day seen, the blend colour (alpha in the
    // top byte, 0 when off) and this and next month's seasons.
    uint32_t lastDay = 0xFFFFFFFFu;
    uint32_t blendColour = 0;
    int32_t season = 0, nextSeason = 0;

    // 0, 1 or 2: the statistics overlay's block quads (1 added over the
    // picture, 2 drawn plainly).
    uint8_t debugOverlay = 0;

    // The terrain and mask images the last whole walk drew with, fetched
    // once for the scroll frames after it.
    std::shared_ptr<TerrainImageSet> terrainImages;
    int32_t terrainImagesVariant = -1;

    std::vector<BlockRecord> landBlocks, waterBlocks;
    // Water blocks with an animation, by animation type.
    std::vector<const BlockRecord*> waterList;
    std::vector<TileMark> tileMarks;
    // The planned route's pieces shown while a way is dragged, this frame.
    std::vector<RouteQuad> routePreview;
    // The construction tools' preview of this frame (a station at the
    // cursor, say), drawn over the map after the moving objects.
    std::function<void()> toolPreview;
    // The water pass's quads of a shore block, kept for their room.
    std::vector<EngineVertex> waterQuads;
    // Routes, trees, buildings and cell objects of the visited blocks.
    DrawLists lists;
    // The water detail of the last water pass; -1 before the first.
    int32_t lastWaterDetail = -1;
    // Water timers: start times (the program clock's milliseconds) of the
    // two texture layers and two waves of each record.
    std::array<std::array<uint64_t, 4>, 8> waterTimers{};

    // The real time of the last check for the trees' ambient sound.
    uint32_t lastAmbientCheck = 0;

    // Which blocks of the map (by block row, blocksPerRow a row) the lists
    // hold, and the view they were walked for: a scroll of that view moves
    // the lists and visits only the blocks it brings in.
    std::vector<uint8_t> presentBlocks;
    int32_t blocksPerRow = 0;
    bool listsKept = false;
    ScreenPoint listedOrigin{};
    EngineRect listedView{};
    EngineRect listedArea{}; // the view with the margins it was listed for
    int32_t listedTileWidth = 0, listedTileHeight = 0;
    int32_t listedMapWidth = 0, listedMapHeight = 0;
    uint8_t listedTrees = 0;

    // The still layer of viewport 0 kept between frames: whether this pass
    // keeps it, whether the kept picture holds it, its pieces, and this
    // frame's working lists (what is drawn each frame under the sprites,
    // the route quads kept and those drawn each frame, the kept items of
    // each map layer by item index).
    bool keepStillLayer = true; // off: the still layer is drawn every frame
    bool stillPass = false;
    bool stillKept = false;
    bool keptCopied = false; // this frame began with the kept picture
    StillPicture still;
    CoverGrid stillCover;
    std::vector<EngineRect> stillBoxes;
    std::vector<StillPiece> stillPieces;
    std::vector<RouteQuad> keptRoutes, frameRoutes;
    // The map overlay of the kept picture (0 when none) and the places it
    // is left out of there, drawn each frame.
    TextureHandle keptOverlay = 0;
    std::vector<EngineRect> keptOverlayHoles;
    // The last holes worked out and what they were worked out from, less
    // the view's origin (fixed to the map).
    struct OverlayHoles {
        bool valid = false;
        std::vector<EngineRect> onTop, holes;
        EngineRect reach{};
    };
    OverlayHoles overlayHoles;
    std::array<std::vector<uint8_t>, 6> keptItems;
    std::array<std::vector<EngineRect>, 6> keptItemRects; // where each kept item lies
    // The moving objects' pieces seen standing (by hash, taken where they
    // stand on the map rather than in the view, so that a scroll leaves
    // them alike): one that has stood still long enough (a vehicle loading,
    // waiting, or a paused game) is kept in the picture like the still ones
    // until it changes. One gone out of sight is remembered for a while, so
    // that a view scrolled to and fro keeps it when it comes back.
    struct MoverAge {
        uint64_t hash = 0;
        EngineRect rect;              // less the view's origin: fixed to the map
        uint32_t since = 0, seen = 0; // frames
        bool operator<(const MoverAge& o) const { return hash < o.hash; }
    };
    std::vector<MoverAge> moverAges, moverAgesNext;
    uint32_t moverFrame = 0;
    ScreenPoint moverOrigin{}; // the view's origin this frame
    // Where the kept picture is drawn again: the kept route quads and items
    // under each place, and the places by cell of the view.
    std::vector<std::vector<RouteQuad>> coverRoutes;
    std::vector<std::array<std::vector<uint32_t>, 6>> coverItems;
    std::vector<std::vector<uint32_t>> coverCells;

    // Counters of the last frame, for statistics and tests.
    uint32_t blocksVisited = 0;
    uint32_t terrainBlocksDrawn = 0;
    uint32_t waterBlocksDrawn = 0;
    uint32_t overlaySquaresDrawn = 0;
    // The pixels of the kept still layer drawn again.
    uint32_t keptPixelsDrawn = 0;
};

MapViewFrame& MapViewFrameOf(World& world = CurrentWorld());

// How many frames a moving object's piece must stand as it is before the
// kept picture takes it: about a second, well past the frames between the
// steps of the slowest vehicle at the farthest zoom, so that one that moves
// is never kept and drawn again between its steps.
constexpr uint32_t kMoverStillFrames = 60;

// The margin the map view asks the device to keep around the screen: the
// kept picture holds it too, so that a scroll of less than it on from the
// middle draws no strips, and the picture moves (its strips drawn) only
// past it. A move costs the same sort and copies however far it goes: a
// wider margin moves it less often as a player scrolls, for a little more
// to draw in a whole picture.
constexpr int32_t kMapPictureMargin = 64;

// The strips a scroll by (dx, dy) uncovers in a viewport rectangle, the
// horizontal one first; their count.
int32_t DirtyStrips(const EngineRect& view, int32_t dx, int32_t dy, std::array<EngineRect, 2>& out);
// Rectangles covering a convex four-cornered shape on the screen widened
// by (rx, ry) on every side: one for each band of `band` pixels on rows
// through gridY, as wide as the widened shape within the band. Appended to
// out.
void ShapeBands(const std::array<ScreenPoint, 4>& corners, int32_t rx, int32_t ry, int32_t band,
                int32_t gridY, std::vector<EngineRect>& out);
// The blend alpha of day `day` of a month of `days` days: day x 255 / days
// when the month's season differs from the next month's, else 0; 0 for a
// month of no days.
uint32_t SeasonBlendAlpha(uint32_t day, uint32_t days, int32_t season, int32_t nextSeason);
// The season of a month (the TreeColor table's Season of row month; 0 for
// a missing row).
int32_t SeasonOfMonth(uint32_t month);

// The block origins whose rectangles meet the current viewport's
// rectangle (or `area`), in screen order: rows of equal x + y from the top,
// each from left to right. Origins are multiples of 4 within the map.
std::vector<std::pair<int32_t, int32_t>> WalkBlocks(int32_t mapWidth, int32_t mapHeight);
std::vector<std::pair<int32_t, int32_t>> WalkBlocksIn(int32_t mapWidth, int32_t mapHeight,
                                                      const EngineRect& area);
// The area whose blocks the lists hold: the view, two tiles wider on
// either side and a block deeper, where the buildings and trees of the
// blocks under the view's edge reach up into it. A scroll within the margin
// brings into sight only sprites that were listed (and drawn, clipped)
// before.
EngineRect ListedArea(const EngineRect& view, int32_t tileWidth, int32_t tileHeight);
// The screen rectangle of the block at origin (x, y) in the current viewport.
EngineRect BlockRect(int32_t x, int32_t y);

// The four corner words of a detailed terrain block at (x, y): variation
// bits 28..31 from the terrain variations, the terrain type + 1 at bit 21,
// the mixture and special-type bits and the water bit.
std::array<uint32_t, 4> TerrainCornerWords(const MapGrid& map, int32_t x, int32_t y);

// The overlay squares of a map: n = min(256, width) tiles a side, and with
// n = 256 a second pass over the rows below the last whole square.
std::vector<OverlaySquare> OverlaySquares(int32_t mapWidth, int32_t mapHeight);

// The screen offset of a water vertex at map point (px, py): the first
// wave moves it across, the second up and down, at the wave phases a1, a2.
struct WaterAnimation;
PointF WaterVertexOffset(const WaterAnimation& w, float px, float py, float a1, float a2, float zoomScale);

// The frame an animated building shows (starting at `first`, kept within
// 1 .. frameCount - 1).
int32_t ShownBuildingFrame(MapViewFrame& frame, ObjectHandle building, int32_t first, int32_t frameCount);
// The object pass's animation step at game time t: while the object detail
// is on and buildings are shown, each listed building with an animation
// whose frame time has passed shows its next frame (after the last frame 1
// again); then every animation whose frame time has passed starts its next
// frame time at t.
void AdvanceBuildingAnimations(MapViewFrame& frame, uint32_t t);
// The frame a factory's module (its place in the layout list) shows with
// a picture of these frames: 0, the still picture, while the buildings do
// not animate; else its frame, moved on by one (after the last 1 again)
// in each object pass that moves the pictures on.
struct BuildingAnimation;
int32_t ShownModuleFrame(MapViewFrame& frame, ObjectHandle factory, uint32_t module,
                         const BuildingAnimation& animation);

// The cell under the mouse becomes the cursor cell (clamped to the map),
// the cursor marker is queued while it is switched on, and the screen text
// queue is drawn.
void UpdateCursorCell(World& world);

// Draws every active viewport of the world's view for this frame and
// serves the requests.
void RenderMapFrame(World& world);
void RenderViewport(World& world, int32_t n);
