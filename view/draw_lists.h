// The map view's static draw lists, filled block by block when the frame
// redraws (every 4 x 4 block of the visible area is visited cell by cell):
// route quads from the route atlas, sorted by texture; trees from the
// decoration cells with their season; buildings and the objects standing
// on cells, each listed once per rebuild; masts, crossing barriers and
// signals along the routes. The per-frame passes draw them.
#pragma once

#include "engine/engine_state.h"
#include "view/object_drawing.h"
#include "view/overhead_masts.h"
#include "view/signal_drawing.h"
#include "world/map_object.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class TiledImage;
class MapViewFrame;

// Where a record stands in the order of a whole walk: its block's screen
// row (x + y), the block's x, the cell within the block (row by row) and
// which of the cell's objects it is. A scroll keeps the lists in this order,
// so that they equal the lists of a whole walk over the same view.
uint64_t WalkOrderKey(int32_t blockX, int32_t blockY, int32_t cell = 0, int32_t sub = 0);
// The origin of the block a walk order key was made for.
void BlockOfKey(uint64_t key, int32_t& blockX, int32_t& blockY);

struct RouteQuad {
    EngineRect rect;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    TextureHandle texture = 0;
    uint32_t colour = 0xFFFFFFFFu;
    uint64_t order = 0;
};

struct TreeRecord {
    EngineRect rect;
    EngineRect footprint; // quarter tiles
    const TiledImage* image = nullptr;
    const TiledImage* second = nullptr; // next season's, for the blend
    uint64_t order = 0;
};

struct BuildingRecord {
    ObjectHandle building = 0;
    EngineRect footprint; // quarter tiles
    EngineRect rect;      // on screen; empty without an image
    const TiledImage* image = nullptr;
    uint64_t order = 0;
    // Where DrawLists::looks keeps what the building queued in the last
    // frame (queued again while its look stays).
    uint32_t look = 0;
};

struct CellObjectRecord {
    ObjectHandle object = 0;
    uint64_t order = 0;
};

// An object listed once for the many cells it covers: the cells it was met
// on (inclusive) and the cell and slot it was first met at.
struct ListedObject {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint8_t building = 0; // listed as a building, else as a cell object
    uint8_t sub = 0;
};

struct DrawLists {
    std::vector<RouteQuad> routes;
    std::vector<TreeRecord> trees;
    std::vector<BuildingRecord> buildings;
    std::vector<CellObjectRecord> cellObjects;
    // The overhead line's masts on plain track, in walk order.
    std::vector<MastRecord> masts;
    // The barriers of level crossings and the signals on plain track, in
    // walk order.
    std::vector<CrossingRecord> crossings;
    std::vector<SignalRecord> signals;
    // The objects listed since the last rebuild (looked up, never walked).
    std::unordered_map<ObjectHandle, ListedObject> listed;
    // While a scroll's new blocks are visited: the objects listed before
    // met again there (their place may move to one of those blocks).
    bool noteMetAgain = false;
    std::vector<ObjectHandle> metAgain;
    // The records already in order when a scroll's new blocks are visited.
    size_t keptRoutes = 0, keptTrees = 0;
    // The buildings' kept sprites, apart from their records so that sorting
    // the records moves little; the slots of records dropped are reused.
    std::vector<KeptBuildingLook> looks;
    std::vector<uint32_t> freeLooks;

    void Clear();
};

// Visits the 16 cells of the block at (x, y), row by row, into the lists.
void VisitBlockCells(MapViewFrame& frame, DrawLists& lists, int32_t x, int32_t y);

// After a scroll by (dx, dy): moves every record on screen, drops what only
// the blocks that left the view (present says which blocks of the map are
// still walked, by block row) held, gives the objects of many cells the
// order of their first walked block, and puts the lists back in the order
// a whole walk gives them (the new blocks' records having been appended).
void ShiftDrawLists(DrawLists& lists, int32_t dx, int32_t dy);
void PruneDrawLists(DrawLists& lists, const std::vector<uint8_t>& present, int32_t blocksPerRow,
                    bool smallTiles);
// Sorts the route quads by texture (and trees by image with small tiles).
void SortDrawLists(DrawLists& lists, bool smallTiles);
// The per-frame drawing of the lists: route quads at once over the kept
// picture, trees as sprites (with the season cross-fade by the blend
// colour's alpha).
void DrawRouteQuads(const DrawLists& lists);
void DrawRouteQuads(const std::vector<RouteQuad>& routes);
// The quad of a plain way piece of a route builder row with a direction
// mask at a tile; false when the row has no image.
bool MakeRouteQuad(int32_t variant, int32_t x, int32_t y, uint32_t row, uint32_t mask, RouteQuad& quad);
void DrawTrees(const MapViewFrame& frame, const DrawLists& lists);
// The trees' ambient sound: at most once a second (real time), while
// effects are on and more than 230 trees are listed, a random tree plays a
// random category of the TreeSoundIndexTable (none when the table is
// empty), the next tree trying when it does not play. The tree it played
// at, or -1.
inline constexpr size_t kTreesForAmbientSound = 230;
int32_t PlayTreeAmbientSound(World& world, const DrawLists& lists, uint32_t nowMs, uint32_t& lastCheckMs,
                             bool soundOn);
int32_t PlayTreeAmbientSound(const DrawLists& lists, uint32_t nowMs, uint32_t& lastCheckMs, bool soundOn);

// Whether this frame is an ambient tick: more than a second (real time)
// since the last one, which it then becomes.
bool AmbientTick(uint32_t nowMs, uint32_t& lastTickMs);
// On an ambient tick with sound effects on and available and the ambient
// effects switched on: every listed building (not a special track) offers
// its sound; the number of buildings that did.
int32_t OfferBuildingSounds(World& world, const DrawLists& lists, bool ambientTick, bool soundOn);
int32_t OfferBuildingSounds(const DrawLists& lists, bool ambientTick, bool soundOn);

// Queues the images of every listed building and cell object (bridge and
// tunnel pieces) as each draws itself; the number of images queued. A
// building drawn by its graphic alone keeps what it queued in its record.
int32_t DrawBuildings(World& world, DrawLists& lists);

// The atlas cell of a layout entry as texture coordinates of the 4 x 4 atlas.
void AtlasCell(int32_t variant, int32_t entry, float& u0, float& v0, float& u1, float& v1);
