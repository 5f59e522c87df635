/*
 * Gathers what stands on the walked 4 by 4 blocks of map cells into lists of records, one list per
 * kind, and draws or sounds from those lists. VisitBlockCells fills them, and every record carries
 * a WalkOrderKey, which says where in the walk it belongs and from which block it came. After a
 * full fill SortDrawLists puts the lists in order. When the view moves, ShiftDrawLists must come
 * first, to move the old records and mark them as kept, then the visits to new blocks, then
 * PruneDrawLists to drop left blocks and merge in the new records. The `listed` map holds an
 * object of many cells to one record, and objects are looked up by handle again at each draw.
 */
#include "view/draw_lists.h"

#include "data/generated/economy_tables.h"
#include "data/generated/route_tables.h"
#include "engine/draw_layers.h"
#include "engine/graphic_sets.h"
#include "engine/quad_draw.h"
#include "engine/screen.h"
#include "engine/surfaces.h"
#include "engine/tiled_image.h"
#include "engine/viewport.h"
#include "transport/route_search.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "view/interface_state.h"
#include "view/map_view_frame.h"
#include "view/map_view_state.h"
#include "view/object_drawing.h"
#include "view/random_table.h"
#include "view/sound_events.h"
#include "world/cell_rows.h"
#include "world/headquarter.h"
#include "world/living_building.h"
#include "world/mountain.h"
#include "world/object_manager.h"
#include "world/small_static_objects.h"
#include "world/special_building.h"
#include "world/special_track.h"
#include "world/storage_hall.h"
#include "world/world_cell.h"
#include "world/world_map.h"

#include <algorithm>

namespace {

// The tree and route kinds are the first argument of SpriteFetch, which picks the family of
// pictures.
constexpr int32_t kTreeKind = 2;
constexpr int32_t kRouteKind = 8;
constexpr uint32_t kStationPartSubKind = 8;
// Opaque, with the two outer colour channels held down to 0x4F, so that a marked tree turns green
// under the tint.
constexpr uint32_t kMarkedTreeColour = 0xFF4FFF4Fu;

// A zero handle stands for no picture, whether the image is null or has no textures; callers test
// for it and skip the drawing.
TextureHandle FirstTexture(const TiledImage* image) {
    return image && !image->textures.empty() ? TextureHandle(image->textures[0]) : TextureHandle(0);
}

// True the first time a handle is listed since the last rebuild; widens
// the cells the object was met on either way.
bool FirstListing(DrawLists& lists, ObjectHandle handle, int32_t x, int32_t y, bool building, uint8_t sub) {
    // One lookup both finds and inserts. The stored box starts as the single cell met and grows
    // with each later one; FirstWalkedOrder searches it for a new place once the first block is
    // left.
    auto [at, added] = lists.listed.try_emplace(handle);
    ListedObject& o = at->second;
    if (added) {
        o = {x, y, x, y, uint8_t(building ? 1 : 0), sub};
        return true;
    }
    o.x0 = std::min(o.x0, x);
    o.y0 = std::min(o.y0, y);
    o.x1 = std::max(o.x1, x);
    o.y1 = std::max(o.y1, y);
    // A new block may come earlier in the walk than the one that holds the record's place, so the
    // handle is noted and PruneDrawLists works out its order afresh.
    if (lists.noteMetAgain)
        lists.metAgain.push_back(handle);
    return false;
}

// Row by row from 0 to 15, the order in which VisitBlockCells walks a block: cell (6, 9) lies at
// column 2, row 1 of its block and gives 6.
int32_t CellInBlock(int32_t x, int32_t y) {
    return (y & 3) * 4 + (x & 3);
}

// Called for each cell a building may lie on; the first call makes the record, later ones just
// widen the box in `listed`. A record is added even if the building has no image, so that a listed
// handle has a record for PruneDrawLists to move or drop.
void CollectBuilding(World& world, DrawLists& lists, int32_t x, int32_t y) {
    const MapBuildingCells& map = world.Map();
    ObjectHandle id = map.GetBuildingAt(uint32_t(x), uint32_t(y));
    if (!id)
        id = map.GetCellBuilding(uint32_t(x), uint32_t(y));
    // The null test must come first, or an empty handle would be entered in `listed`.
    if (!id || !FirstListing(lists, id, x, y, true, 0))
        return;
    // Footprints count four units to a cell. Until an image is found the footprint is the cell
    // met, the image stays null and ShiftDrawLists leaves the rectangle alone.
    BuildingRecord record{id,
                          {x * 4, y * 4, x * 4 + 4, y * 4 + 4},
                          {},
                          nullptr,
                          WalkOrderKey(x & ~3, y & ~3, CellInBlock(x, y)),
                          0};
    // The record holds an index into `looks`, not a pointer, because records change place when
    // sorted and the vector may reallocate as it grows.
    if (lists.freeLooks.empty()) {
        record.look = uint32_t(lists.looks.size());
        lists.looks.emplace_back();
    } else {
        record.look = lists.freeLooks.back();
        lists.freeLooks.pop_back();
        // A slot given back by a dropped building still holds that building's look, so it is
        // emptied before its new owner draws with it.
        lists.looks[record.look] = {};
    }
    const auto* building = dynamic_cast<const Building*>(BuildingFromId(world, id));
    if (building && building->GetSubtype() != 8) {
        if (const TiledImage* image = FetchSpriteRef(building->GetGraphic())) {
            int32_t x0 = 0, y0 = 0;
            building->GetPosition(x0, y0);
            // An image may give no footprint; at least one cell keeps the rectangle's corner
            // beyond the origin. A 2 by 3 building at (10, 20) is anchored at (12, 23) and covers
            // 40 to 48 by 80 to 92 in footprint units.
            const int32_t w = std::max(image->footprintX, 1), h = std::max(image->footprintY, 1);
            record.image = image;
            record.rect = image->ScreenRectAt({x0 + w, y0 + h});
            record.footprint = {x0 * 4, y0 * 4, (x0 + w) * 4, (y0 + h) * 4};
        }
    }
    lists.buildings.push_back(record);
}

// The directions in which a road station's lane runs on from (x, y) to its
// other tiles: drawn with the tile's own, so that the lane shows whole
// where the map keeps only a stop end's outward direction.
uint32_t RoadStationLaneJoinsAt(World& world, ObjectHandle building, int32_t x, int32_t y) {
    // Anything but a road station yields no extra directions, so the caller can OR the result into
    // the tile's own without a test.
    const auto* station = building ? dynamic_cast<const Station*>(BuildingFromId(world, building)) : nullptr;
    if (!station || station->GetMode() != kModeRoad)
        return 0;
    return RoadStationLaneJoins(RoadStationPieces(world.Map(), station->GetKind(), station->GetRotation(),
                                                  station->GetOriginX(), station->GetOriginY()),
                                x, y);
}

// Makes one quad for the tile, choosing the atlas entry by what lies there: track and road
// together, road alone or track alone. Buildings, crossings, signals and masts found on the way go
// to their own lists, even if the tile itself turns out to have no texture.
void CollectRouteCell(MapViewFrame& frame, DrawLists& lists, const WorldMap& map, int32_t x, int32_t y) {
    const uint32_t ux = uint32_t(x), uy = uint32_t(y);
    if (map.GetRouteSubKind(ux, uy) == kStationPartSubKind) {
        // Drawn with the station: an airport's cells are all of this kind,
        // so they list it.
        CollectBuilding(*frame.world, lists, x, y);
        return;
    }
    const uint32_t d1 = map.GetTrackDirections(ux, uy), d2 = map.GetRoadDirections(ux, uy);
    if (d1 == 0 && d2 == 0)
        return;
    const RouteBuilderRow* type1 = RouteBuilderTable::Find(int32_t(map.GetRouteTypeAt(1, ux, uy)));
    const RouteBuilderRow* type2 = RouteBuilderTable::Find(int32_t(map.GetRouteTypeAt(2, ux, uy)));
    int32_t set = 0, atlasFrame = 0, entry = 0;
    if (d1 != 0 && d2 != 0) {
        // Crossings use atlas frame 1, where the road's directions pick the entry and the track
        // type moves it on by 4 or 8. Road directions 10 over high-speed track give 2 + 4 = 6;
        // directions other than 5 and 10 take the base entry.
        const int32_t i = d2 == 5 ? 1 : d2 == 10 ? 2 : 0;
        set = type2 ? type2->GfxIndex : 0;
        atlasFrame = 1;
        entry = type1 && type1->IsHighSpeedTrack ? i + 4 : type1 && type1->IsHorseTrack ? i + 8 : i;
        CollectCrossing(*frame.world, x, y, d2 & 15, WalkOrderKey(x & ~3, y & ~3, CellInBlock(x, y)),
                        lists.crossings);
    } else if (d2 != 0) {
        // A road station's lanes: they list it, where its strip lies over them.
        const ObjectHandle building = map.GetCellBuilding(ux, uy);
        if (building)
            CollectBuilding(*frame.world, lists, x, y);
        set = type2 ? type2->GfxIndex : 0;
        // The four direction bits are themselves the atlas entry: own directions 1 joined with
        // lane directions 4 give entry 5.
        entry = int32_t((d2 | RoadStationLaneJoinsAt(*frame.world, building, x, y)) & 15);
    } else {
        CollectBuilding(*frame.world, lists, x, y);
        set = type1 ? type1->GfxIndex : 0;
        entry = int32_t(d1 & 15);
        CollectSignal(*frame.world, x, y, d1 & 15, WalkOrderKey(x & ~3, y & ~3, CellInBlock(x, y)),
                      lists.signals);
    }
    if (d1 != 0)
        CollectOverheadMasts(map, x, y, WalkOrderKey(x & ~3, y & ~3, CellInBlock(x, y)), lists.masts);
    RouteQuad q;
    q.texture = FirstTexture(SpriteFetch(kRouteKind, set, atlasFrame));
    if (!q.texture)
        return;
    q.rect = Viewport::TileBounds(x, y);
    AtlasCell(frame.graphicsVariant, entry, q.u0, q.v0, q.u1, q.v1);
    q.order = WalkOrderKey(x & ~3, y & ~3, CellInBlock(x, y));
    lists.routes.push_back(q);
}

void CollectTree(MapViewFrame& frame, DrawLists& lists, const MapGrid& map, int32_t x, int32_t y) {
    const WorldCell* cell = map.FindCell(uint32_t(x), uint32_t(y));
    // A tree of several cells is listed from its origin cell alone, so trees need no entry in
    // `listed`.
    if (!cell || !(cell->word1 & decoration_bits::kOriginBit))
        return;
    const uint32_t graphic = (cell->word1 >> decoration_bits::kGraphicShift) & decoration_bits::kGraphicMask;
    if (graphic == 0)
        return;
    // The high bits are the graphic's number and the low byte is its variant counted from one:
    // 0x0203 means number 2, variant 2.
    const int32_t number = int32_t(graphic >> 8), variant = int32_t(graphic & 0xFF) - 1;
    const int32_t size = std::max<int32_t>(int32_t((cell->word1 >> decoration_bits::kColumnShift) & 7), 1);
    const bool seasons = InterfaceStateOf(*frame.world).SeasonSetting() == 1;
    // Field A is shared state that SpriteFetch reads. The fetch for the coming season below leaves
    // it changed, so it has to be set again for every tree.
    if (seasons)
        GraphicSets::SetFieldA(uint8_t(frame.season));
    const TiledImage* image = SpriteFetch(kTreeKind, number, variant);
    if (!image)
        return;
    TreeRecord t;
    t.image = image;
    if (seasons && frame.nextSeason != frame.season) {
        GraphicSets::SetFieldA(uint8_t(frame.nextSeason));
        const TiledImage* next = SpriteFetch(kTreeKind, number, variant);
        // The same picture in both seasons needs no fade, so `second` stays null and DrawTrees
        // draws the tree once at full strength.
        t.second = next != image ? next : nullptr;
    }
    t.rect = image->ScreenRectAt({x + size, y + size});
    // Trees of one cell are moved off the grid by an amount computed from the cell alone, so a
    // tree keeps its place however often the lists are rebuilt.
    if (image->footprintX == 1 && image->footprintY == 1) {
        const GlobalConstantsRow* g = GlobalConstantsTable::Find(0);
        const int32_t j1 = g ? g->TreeMaxXDisplacement : 0, j2 = g ? g->TreeMaxYDisplacement : 0;
        // The mask keeps just the bits set in 2 * j1, so for a displacement of zero or more the
        // result lies between -j1 and j1 before zooming. With j1 = 4, cell (0, 1) gives 24 * 17 =
        // 408, 408 & 8 = 8, and a shift of 4.
        const int32_t dx =
            Viewport::ScaleByZoom(int32_t((uint32_t(y + 23) * uint32_t(x + 17)) & uint32_t(2 * j1)) - j1);
        const int32_t dy =
            Viewport::ScaleByZoom(int32_t((uint32_t(y + 15) * uint32_t(x + 19)) & uint32_t(2 * j2)) - j2);
        t.rect = {t.rect.left + dx, t.rect.top + dy, t.rect.right + dx, t.rect.bottom + dy};
    }
    t.footprint = {x * 4, y * 4, (x + size) * 4 - 1, (y + size) * 4 - 1};
    t.order = WalkOrderKey(x & ~3, y & ~3, CellInBlock(x, y));
    lists.trees.push_back(t);
}

void CollectCellObjects(DrawLists& lists, const MapRouteLayers& map, int32_t x, int32_t y) {
    const ObjectHandle ids[2] = {map.GetLayer1Object(uint32_t(x), uint32_t(y)),
                                 map.GetLayer2Object(uint32_t(x), uint32_t(y))};
    // The layer goes into the key as its lowest part, so two objects that share a cell still have
    // different orders. An object found in both layers is listed once, under the first.
    for (uint8_t sub = 0; sub < 2; ++sub)
        if (ids[sub] && FirstListing(lists, ids[sub], x, y, false, sub))
            lists.cellObjects.push_back({ids[sub], WalkOrderKey(x & ~3, y & ~3, CellInBlock(x, y), sub)});
}

// The order of an object of many cells: that of its first cell in the first
// still walked block it was met in; false when no such block is left.
bool FirstWalkedOrder(const ListedObject& o, const std::vector<uint8_t>& present, int32_t blocksPerRow,
                      uint64_t& order) {
    // Looks at every block that the object's box touches and takes the smallest key among those
    // still present. For a box from (6, 2) to (9, 3), block (4, 0) comes first with cell 10; once
    // that block is left, block (8, 0) takes over with cell 8.
    bool found = false;
    for (int32_t by = o.y0 & ~3; by <= o.y1; by += 4)
        for (int32_t bx = o.x0 & ~3; bx <= o.x1; bx += 4) {
            // `present` holds one byte per block, row after row, so block (8, 4) in rows of 10
            // blocks is entry 12. The range test below must precede the read.
            const size_t at = size_t(by / 4) * size_t(blocksPerRow) + size_t(bx / 4);
            if (bx < 0 || by < 0 || bx / 4 >= blocksPerRow || at >= present.size() || !present[at])
                continue;
            const int32_t cx = std::max(o.x0, bx), cy = std::max(o.y0, by);
            const uint64_t key = WalkOrderKey(bx, by, CellInBlock(cx, cy), o.sub);
            if (!found || key < order)
                order = key;
            found = true;
        }
    return found;
}

bool BlockPresent(uint64_t key, const std::vector<uint8_t>& present, int32_t blocksPerRow) {
    int32_t bx = 0, by = 0;
    BlockOfKey(key, bx, by);
    const size_t at = size_t(by / 4) * size_t(blocksPerRow) + size_t(bx / 4);
    return by >= 0 && bx >= 0 && at < present.size() && present[at] != 0;
}

// Drops the records of blocks no longer walked, keeping the order of the
// rest; returns how many of the first `kept` records stay.
template <typename Record>
size_t DropLeftBlocks(std::vector<Record>& records, size_t kept, const std::vector<uint8_t>& present,
                      int32_t blocksPerRow) {
    // Compacts in place: `out` never passes `i`, so no record is overwritten before it has been
    // read. The returned count is the new border between kept and new records, which the merge
    // needs.
    size_t out = 0, stayed = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        if (!BlockPresent(records[i].order, present, blocksPerRow))
            continue;
        if (i < kept)
            ++stayed;
        records[out++] = records[i];
    }
    records.resize(out);
    return stayed;
}

void Shift(EngineRect& r, int32_t dx, int32_t dy) {
    r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

} // namespace

// The records and `listed` must be emptied together: a handle left in `listed` would count as
// already met, and its object would get no new record. The looks go too, since the records hold
// indices into them.
void DrawLists::Clear() {
    routes.clear();
    trees.clear();
    buildings.clear();
    cellObjects.clear();
    masts.clear();
    crossings.clear();
    signals.clear();
    listed.clear();
    noteMetAgain = false;
    metAgain.clear();
    keptRoutes = keptTrees = 0;
    looks.clear();
    freeLooks.clear();
}

// Sorts blocks by diagonal (x + y), then by x, then by cell and layer. The fields take 24, 24, 12
// and 4 bits from the top, and each is masked so that it can't spill into its neighbour.
uint64_t WalkOrderKey(int32_t blockX, int32_t blockY, int32_t cell, int32_t sub) {
    return uint64_t(uint32_t(blockX + blockY) & 0xFFFFFFu) << 40 |
           uint64_t(uint32_t(blockX) & 0xFFFFFFu) << 16 | uint64_t(uint32_t(cell) & 0xFFF) << 4 |
           uint64_t(uint32_t(sub) & 0xF);
}

void BlockOfKey(uint64_t key, int32_t& blockX, int32_t& blockY) {
    // Undoes the block part of WalkOrderKey: block (8, 4) is stored as sum 12 and x 8, and 12 - 8
    // gives back y 4. This holds for block coordinates that are not negative and whose sum fits in
    // 24 bits.
    blockX = int32_t((key >> 16) & 0xFFFFFFu);
    blockY = int32_t(key >> 40) - blockX;
}

// Moves the screen rectangles alone; footprints are map positions and stay valid.
void ShiftDrawLists(DrawLists& lists, int32_t dx, int32_t dy) {
    for (RouteQuad& q : lists.routes)
        Shift(q.rect, dx, dy);
    for (TreeRecord& t : lists.trees)
        Shift(t.rect, dx, dy);
    for (BuildingRecord& b : lists.buildings)
        if (b.image)
            Shift(b.rect, dx, dy);
    // What is listed now counts as old. Records appended after this point form the unsorted tail
    // that PruneDrawLists sorts and merges, so the new blocks must be visited after this call.
    lists.keptRoutes = lists.routes.size();
    lists.keptTrees = lists.trees.size();
}

// The kept routes and trees must already be in the order used here, as the merge joins two sorted
// runs. So `smallTiles` must be the same as at the last sort; if it changes, the lists need
// SortDrawLists.
void PruneDrawLists(DrawLists& lists, const std::vector<uint8_t>& present, int32_t blocksPerRow,
                    bool smallTiles) {
    // Routes and trees belong to one cell: kept records stay in order, the
    // new ones (in walk order) are sorted and merged in.
    const auto byTexture = [](const RouteQuad& a, const RouteQuad& b) {
        return a.texture != b.texture ? a.texture < b.texture : a.order < b.order;
    };
    size_t kept = DropLeftBlocks(lists.routes, lists.keptRoutes, present, blocksPerRow);
    std::sort(lists.routes.begin() + std::ptrdiff_t(kept), lists.routes.end(), byTexture);
    std::inplace_merge(lists.routes.begin(), lists.routes.begin() + std::ptrdiff_t(kept), lists.routes.end(),
                       byTexture);
    // With small tiles, trees that share an image are brought together and walk order decides
    // within each group; otherwise walk order alone decides which tree is drawn over which.
    const auto treeOrder = [smallTiles](const TreeRecord& a, const TreeRecord& b) {
        if (smallTiles && a.image != b.image)
            return a.image < b.image;
        return a.order < b.order;
    };
    kept = DropLeftBlocks(lists.trees, lists.keptTrees, present, blocksPerRow);
    std::sort(lists.trees.begin() + std::ptrdiff_t(kept), lists.trees.end(), treeOrder);
    std::inplace_merge(lists.trees.begin(), lists.trees.begin() + std::ptrdiff_t(kept), lists.trees.end(),
                       treeOrder);
    lists.keptRoutes = lists.routes.size();
    lists.keptTrees = lists.trees.size();
    // A stable sort of what is mostly in order already: only when needed.
    const auto byOrder = [](const auto& a, const auto& b) { return a.order < b.order; };
    const auto keepInOrder = [&](auto& records) {
        DropLeftBlocks(records, records.size(), present, blocksPerRow);
        if (!std::is_sorted(records.begin(), records.end(), byOrder))
            std::stable_sort(records.begin(), records.end(), byOrder);
    };
    keepInOrder(lists.masts);
    keepInOrder(lists.crossings);
    keepInOrder(lists.signals);
    // Objects of many cells stay while any block they were met in is walked,
    // in the place of the first of those. That place stays while its block
    // is walked and no new block met the object.
    lists.noteMetAgain = false;
    // The binary search below needs sorted handles; one that was noted several times does no harm.
    std::sort(lists.metAgain.begin(), lists.metAgain.end());
    const auto reorder = [&](auto& records, auto handleOf, auto dropped) {
        size_t out = 0;
        for (size_t i = 0; i < records.size(); ++i) {
            const ObjectHandle id = handleOf(records[i]);
            // The cheap case: the block that gave the record its place is still walked and no new
            // block met the object, so its order stands.
            if (BlockPresent(records[i].order, present, blocksPerRow) &&
                !std::binary_search(lists.metAgain.begin(), lists.metAgain.end(), id)) {
                records[out++] = records[i];
                continue;
            }
            auto at = lists.listed.find(id);
            uint64_t order = 0;
            if (at == lists.listed.end() || !FirstWalkedOrder(at->second, present, blocksPerRow, order)) {
                // Forgetting the handle lets the object be listed afresh when the view comes back
                // to it.
                if (at != lists.listed.end())
                    lists.listed.erase(at);
                // For a building this hands its look back to `freeLooks`, for CollectBuilding to
                // use again.
                dropped(records[i]);
                continue;
            }
            records[i].order = order;
            records[out++] = records[i];
        }
        records.resize(out);
        // Mostly few records move, and not far: an insertion sort, given up
        // for a full sort when it moves too many (the new blocks' records
        // all going to the front, say). The orders are unique (one first
        // cell each), so any sort gives this order.
        size_t budget = 4 * records.size() + 64;
        for (size_t i = 1; i < records.size() && budget > 0; ++i) {
            if (!byOrder(records[i], records[i - 1]))
                continue;
            auto record = records[i];
            size_t j = i;
            for (; j > 0 && budget > 0 && byOrder(record, records[j - 1]); --j, --budget)
                records[j] = records[j - 1];
            // Written even when the budget runs out halfway, so no record is lost or doubled
            // before the full sort.
            records[j] = record;
        }
        if (budget == 0)
            std::sort(records.begin(), records.end(), byOrder);
    };
    reorder(
        lists.buildings, [](const BuildingRecord& b) { return b.building; },
        [&lists](const BuildingRecord& b) { lists.freeLooks.push_back(b.look); });
    reorder(
        lists.cellObjects, [](const CellObjectRecord& c) { return c.object; },
        [](const CellObjectRecord&) {});
    lists.metAgain.clear();
}

// Turns a pixel rectangle of the layout into texture coordinates from 0 to 1. The atlas side is
// 256, 128 or 64 pixels for variants 0, 1 and 2, so a left edge at 64 in variant 0 becomes 0.25.
// An entry out of range is held to 0 to 25.
void AtlasCell(int32_t variant, int32_t entry, float& u0, float& v0, float& u1, float& v1) {
    const auto& layout = GetZoomLayoutRecord(variant);
    const ZoomLayoutRect& r = layout[size_t(std::clamp(entry, 0, 25))];
    const float side = float(4 * (64 >> std::clamp(variant, 0, 2)));
    u0 = float(r.left) / side;
    v0 = float(r.top) / side;
    u1 = float(r.right) / side;
    v1 = float(r.bottom) / side;
}

// (x, y) must be the first cell of a block, a multiple of 4 both ways, since the order keys are
// rounded to such blocks.
void VisitBlockCells(MapViewFrame& frame, DrawLists& lists, int32_t x, int32_t y) {
    const WorldMap& map = frame.world->Map();
    // Hidden trees are not listed at all, so showing them again takes a new visit to the blocks.
    // Buildings are listed regardless, and the setting is read when they are drawn.
    const bool trees = MapViewOf(*frame.world).showTrees != 0;
    for (int32_t cy = y; cy < y + 4; ++cy)
        for (int32_t cx = x; cx < x + 4; ++cx) {
            switch (map.GetCellKind(uint32_t(cx), uint32_t(cy))) {
            case kCellFootprint:
                CollectBuilding(*frame.world, lists, cx, cy);
                break;
            case kCellRoute:
                CollectRouteCell(frame, lists, map, cx, cy);
                break;
            case kCellWaterway:
                // A harbour's berths: they list it, where its strip lies
                // over the water.
                if (map.GetCellBuilding(uint32_t(cx), uint32_t(cy)))
                    CollectBuilding(*frame.world, lists, cx, cy);
                break;
            case kCellDecoration:
                if (trees)
                    CollectTree(frame, lists, map, cx, cy);
                break;
            default:
                break;
            }
            // Checked apart from the cell's kind, because a layer object can lie on a cell of any
            // kind.
            if (map.GetLayer1Object(uint32_t(cx), uint32_t(cy)) ||
                map.GetLayer2Object(uint32_t(cx), uint32_t(cy)))
                CollectCellObjects(lists, map, cx, cy);
        }
}

// The orders for routes and trees must match those in PruneDrawLists, which later merges new
// records into lists sorted here.
void SortDrawLists(DrawLists& lists, bool smallTiles) {
    // The walk order breaks every tie, so that however the lists were
    // filled they come out alike.
    std::sort(lists.routes.begin(), lists.routes.end(), [](const RouteQuad& a, const RouteQuad& b) {
        return a.texture != b.texture ? a.texture < b.texture : a.order < b.order;
    });
    std::sort(lists.trees.begin(), lists.trees.end(), [smallTiles](const TreeRecord& a, const TreeRecord& b) {
        if (smallTiles && a.image != b.image)
            return a.image < b.image;
        return a.order < b.order;
    });
    std::sort(lists.buildings.begin(), lists.buildings.end(),
              [](const BuildingRecord& a, const BuildingRecord& b) { return a.order < b.order; });
    std::sort(lists.cellObjects.begin(), lists.cellObjects.end(),
              [](const CellObjectRecord& a, const CellObjectRecord& b) { return a.order < b.order; });
    lists.keptRoutes = lists.routes.size();
    lists.keptTrees = lists.trees.size();
}

void DrawRouteQuads(const DrawLists& lists) {
    DrawRouteQuads(lists.routes);
}

// Makes a single tile's quad outside the lists, from the type's plain atlas frame. On false the
// texture is zero and the rest of the quad is untouched; the order is not set on success either.
bool MakeRouteQuad(int32_t variant, int32_t x, int32_t y, uint32_t row, uint32_t mask, RouteQuad& quad) {
    const RouteBuilderRow* type = RouteBuilderTable::Find(int32_t(row));
    quad.texture = type ? FirstTexture(SpriteFetch(kRouteKind, type->GfxIndex, 0)) : 0;
    if (!quad.texture)
        return false;
    quad.rect = Viewport::TileBounds(x, y);
    AtlasCell(variant, int32_t(mask & 15), quad.u0, quad.v0, quad.u1, quad.v1);
    return true;
}

void DrawRouteQuads(const std::vector<RouteQuad>& routes) {
    // As Engine::DrawQuadUV would draw each (wrapped, filtered, blend 1),
    // with the surface looked up once per texture run.
    const EngineRect clip = Engine::State().clip;
    TextureHandle texture = 0;
    const Surface* surface = nullptr;
    for (const RouteQuad& q : routes) {
        const EngineRect& r = q.rect;
        // Quads wholly outside the clip rectangle, or just touching its edge, are skipped before
        // any texture work.
        if (!(r.bottom > clip.top && r.right > clip.left && r.top < clip.bottom && r.left < clip.right))
            continue;
        // The saving depends on quads of one texture standing together, as the sorted lists have
        // them; an unsorted vector draws too but looks surfaces up more often.
        if (q.texture != texture || !surface) {
            texture = q.texture;
            surface = Engine::TextureSurface(texture);
        }
        if (!surface) {
            const PointF uv[4] = {{q.u0, q.v0}, {q.u1, q.v0}, {q.u0, q.v1}, {q.u1, q.v1}};
            Engine::DrawQuadUV(q.texture, 0, q.colour, q.rect, uv, 1, 1); // reports the bad texture
            continue;
        }
        if (!Engine::BindAndApply(surface,
                                  Engine::StateBlockIndex(1, 0, 1, 1, q.colour != 0xFFFFFFFFu ? 1 : 0, 1)))
            continue;
        Engine::AddRectQuadUV(r, q.colour, {q.u0, q.v0, q.u1, q.v1});
    }
}

void DrawTrees(const MapViewFrame& frame, const DrawLists& lists) {
    if (!MapViewOf(*frame.world).showTrees)
        return;
    const MapDecorations& map = frame.world->Map();
    // The top byte of the blend colour is how far the change of season has gone, the same for
    // every tree. At 64 the current picture is drawn with alpha 191 and the coming one over it
    // with 64.
    const uint32_t alpha = frame.blendColour >> 24;
    for (const TreeRecord& t : lists.trees) {
        const bool marked = map.IsCellMarked(uint32_t(t.footprint.left / 4), uint32_t(t.footprint.top / 4));
        const uint32_t colour = marked ? kMarkedTreeColour : 0xFFFFFFFFu;
        const TextureHandle first = FirstTexture(t.image);
        if (!first)
            continue;
        // Small tiles skip the fade and show the current season's picture at full strength, which
        // saves a second sprite per tree.
        if (!t.second || frame.smallTiles) {
            Engine::QueueSpriteTinted(1, first, colour, t.rect, t.footprint, 0, 1, 1, 0, 0);
            continue;
        }
        const uint32_t rgb = colour & 0x00FFFFFFu;
        Engine::QueueSpriteTinted(1, first, (0xFF - alpha) << 24 | rgb, t.rect, t.footprint, 0, 1, 1, 0, 0);
        if (const TextureHandle second = FirstTexture(t.second))
            Engine::QueueSpriteTinted(1, second, alpha << 24 | rgb, t.rect, t.footprint, 0, 1, 1, 0, 0);
    }
}

// True once more than 1000 ms have passed: after a tick at 5000, 6000 is too early and 6001 is
// not. The unsigned difference stays right when the clock wraps, and a long gap gives one tick,
// not one per missed second.
bool AmbientTick(uint32_t nowMs, uint32_t& lastTickMs) {
    if (nowMs - lastTickMs <= 1000)
        return false;
    lastTickMs = nowMs;
    return true;
}

int32_t OfferBuildingSounds(const DrawLists& lists, bool ambientTick, bool soundOn) {
    return OfferBuildingSounds(CurrentWorld(), lists, ambientTick, soundOn);
}

int32_t OfferBuildingSounds(World& world, const DrawLists& lists, bool ambientTick, bool soundOn) {
    if (!ambientTick || !soundOn || !InterfaceStateOf(world).AmbientEffectsOn() ||
        !MapViewOf(world).showBuildings)
        return 0;
    // Counts the buildings that were asked, whether or not a sound came of it.
    int32_t n = 0;
    for (const BuildingRecord& b : lists.buildings) {
        const MapObject* object = BuildingFromId(world, b.building);
        const Building* building = object ? object->AsBuilding() : nullptr;
        if (!building || building->GetSubtype() == kSpecialTrackSubtype)
            continue;
        const_cast<Building*>(building)->OfferSound(0);
        ++n;
    }
    return n;
}

int32_t PlayTreeAmbientSound(const DrawLists& lists, uint32_t nowMs, uint32_t& lastCheckMs, bool soundOn) {
    return PlayTreeAmbientSound(CurrentWorld(), lists, nowMs, lastCheckMs, soundOn);
}

int32_t PlayTreeAmbientSound(World& world, const DrawLists& lists, uint32_t nowMs, uint32_t& lastCheckMs,
                             bool soundOn) {
    // The check time moves on before the sound settings are read, so switching sound on does not
    // set off a check at once.
    if (!AmbientTick(nowMs, lastCheckMs))
        return -1;
    if (!soundOn || !InterfaceStateOf(world).AmbientEffectsOn() ||
        lists.trees.size() <= kTreesForAmbientSound)
        return -1;
    const GlobalConstantsRow* constants = GlobalConstantsTable::Find(0);
    if (!constants || constants->TreeSoundIndexTable.Empty())
        return -1;
    const ValueTable& table = constants->TreeSoundIndexTable;
    const size_t count = lists.trees.size();
    // Starts at a random tree and goes round the list once at most, until a sound starts. The size
    // test above has ruled out an empty list, so the remainder is defined.
    size_t tree = RandomTable() % count;
    for (size_t tries = 0; tries < count; ++tries, tree = (tree + 1) % count) {
        const uint32_t entry = RandomTable() % table.RowCount();
        // A category of zero or less is a silent entry; the next tree then draws an entry of its
        // own.
        const int32_t category = table.IntCell(0, entry);
        if (category <= 0)
            continue;
        const EngineRect& f = lists.trees[tree].footprint;
        // Footprint units go back to cells, four to one, so a left edge of 20 places the sound on
        // cell 5. The area is the tree's origin cell, even for a larger tree.
        const EngineRect area{f.left / 4, f.top / 4, f.left / 4, f.top / 4};
        if (PlaySoundEvent(uint32_t(category), &area, 1) >= 0)
            return int32_t(tree);
    }
    return -1;
}

int32_t DrawBuildings(World& world, DrawLists& lists) {
    int32_t n = 0;
    const bool shown = MapViewOf(world).showBuildings != 0;
    // The zoom variant and the map placement are read once, so every building of this pass is
    // drawn with the same values.
    const int32_t variant = Viewport::GetZoomGraphicsVariant();
    const MapPlacement placement = CurrentMapPlacement();
    for (BuildingRecord& b : lists.buildings) {
        const MapObject* object = BuildingFromId(world, b.building);
        // The list may be older than the world's state: a handle that no longer finds its object
        // is passed over.
        if (!object)
            continue;
        const Building* building = object->AsBuilding();
        // The look belongs to the record and lasts from one draw to the next, so it is passed by
        // reference for the drawing to use and update. Objects that are no building take the plain
        // way.
        if (building && b.look < lists.looks.size())
            n += DrawMapBuildingKept(*building, lists.looks[b.look], shown, variant, placement);
        else
            n += DrawMapObject(*object);
    }
    // Drawn after the buildings, in their own walk order; the setting that hides buildings is not
    // applied to them here.
    for (const CellObjectRecord& c : lists.cellObjects)
        if (const MapObject* object = MapObjectFromId(world, c.object))
            n += DrawMapObject(*object);
    return n;
}
