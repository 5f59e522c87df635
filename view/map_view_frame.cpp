#include "view/map_view_frame.h"
#include "view/vehicle_drawing.h"

#include "data/generated/terrain_tables.h"
#include "engine/draw_layers.h"
#include "engine/frame.h"
#include "engine/graphic_sets.h"
#include "engine/quad_draw.h"
#include "engine/screen.h"
#include "engine/surfaces.h"
#include "engine/tiled_image.h"
#include "engine/view_hooks.h"
#include "engine/viewport.h"
#include "platform/clock.h"
#include "view/gimmicks.h"
#include "view/interface_state.h"
#include "view/map_view_state.h"
#include "view/mover_depth.h"
#include "view/object_drawing.h"
#include "view/screen_effects.h"
#include "view/sound_events.h"
#include "view/sound_system.h"
#include "view/special_track_drawing.h"
#include "view/spray.h"
#include "view/text_queue.h"
#include "world/game_clock.h"
#include "world/world_map.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr int32_t kBlock = 4;
constexpr int32_t kTerrainKind = 1;
constexpr int32_t kOverlayKind = 4;
constexpr int32_t kOverlayBaseSet = 200;
constexpr int32_t kWaterBaseSet = 300;
constexpr uint32_t kOverlayColour = 0x40000000u;
constexpr uint32_t kDebugBlockColour = 0x8FFFFFFFu;
constexpr int32_t kMapLayers = 6;

bool Meets(const EngineRect& a, const EngineRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

const TerrainRow* TerrainOfCell(const WorldMap& map, int32_t x, int32_t y) {
    const WorldCell* cell = map.FindCell(uint32_t(x), uint32_t(y));
    return cell ? TerrainTable::Find(int32_t(cell->TerrainIndex())) : nullptr;
}

int32_t TerrainRowOfCell(const WorldMap& map, int32_t x, int32_t y) {
    const WorldCell* cell = map.FindCell(uint32_t(x), uint32_t(y));
    return cell ? int32_t(cell->TerrainIndex()) : 0;
}

TextureHandle FrameFirstTexture(const TiledImage* image) {
    return image && !image->textures.empty() ? TextureHandle(image->textures[0]) : TextureHandle(0);
}

const TiledImage* Fetch(int32_t kind, int32_t number, int32_t frame) {
    return SpriteFetch(kind, number, frame);
}

// 1 when the cell at corner k of the block at (x, y) is water, else 0; the
// corners as the terrain's blend takes them (the far ones stay on the block
// at the map's right and bottom edges).
float ShoreCorner(const WorldMap& map, int32_t x, int32_t y, int32_t width, int32_t height, int32_t k) {
    const int32_t cx = (k & 1) && x < width - kBlock ? x + kBlock : x;
    const int32_t cy = (k & 2) && y < height - kBlock ? y + kBlock : y;
    const TerrainRow* t = TerrainOfCell(map, cx, cy);
    return t && t->IsWater ? 1.0f : 0.0f;
}

// The alpha of the animated water at (s, t) of a shore block (0..1 along
// the map's x and y) from its corners' water flags: full where the corners'
// blend is nearly all water, none from half-way towards the land, where the
// terrain's shore masks draw the coast.
float ShoreWaterFade(const float water[4], float s, float t) {
    const float share =
        (water[0] * (1 - s) + water[1] * s) * (1 - t) + (water[2] * (1 - s) + water[3] * s) * t;
    return std::clamp((share - 0.5f) * 2.5f, 0.0f, 1.0f);
}
uint32_t ShoreWaterAlpha(float fade, uint32_t alpha) {
    return uint32_t(float(alpha) * fade + 0.5f);
}

// The block rectangles of the current viewport, its origin and tile size
// read once.
struct BlockProjection {
    ScreenPoint origin = Viewport::GetOrigin();
    int32_t tw = 0, th = 0;
    BlockProjection() { Viewport::GetTileSize(tw, th); }
    EngineRect Rect(int32_t x, int32_t y) const {
        const ScreenPoint top = Viewport::ProjectWithOrigin(origin, {x, y}, th);
        return {top.x - 2 * tw, top.y, top.x + 2 * tw, top.y + kBlock * th};
    }
};

} // namespace

// The images terrain blocks draw with, each fetched once: the terrain of
// each row met and the transition masks (two frames of mask 0, three of
// mask 100).
class TerrainImageSet {
public:
    TextureHandle Row(int32_t row) {
        if (row < 0)
            return FrameFirstTexture(Fetch(kTerrainKind, row, 0));
        if (size_t(row) >= rows_.size())
            rows_.resize(size_t(row) + 1, kUnknown);
        TextureHandle& t = rows_[size_t(row)];
        if (t == kUnknown)
            t = FrameFirstTexture(Fetch(kTerrainKind, row, 0));
        return t;
    }
    // The twelve masks of a block whose variation word is `word`.
    void Masks(uint32_t word, TextureHandle out[12]) {
        if (!masksFetched_) {
            masksFetched_ = true;
            for (int32_t frame = 0; frame < 2; ++frame)
                first_[size_t(frame)] = FrameFirstTexture(Fetch(kOverlayKind, 0, frame));
            for (int32_t n = 1; n <= 3; ++n)
                fixed_[size_t(n)] = FrameFirstTexture(Fetch(kOverlayKind, n, 0));
            for (int32_t frame = 0; frame < 3; ++frame)
                hundred_[size_t(frame)] = FrameFirstTexture(Fetch(kOverlayKind, 100, frame));
            for (int32_t n = 101; n <= 107; ++n)
                fixed_[size_t(n - 96)] = FrameFirstTexture(Fetch(kOverlayKind, n, 0));
        }
        std::copy(fixed_.begin(), fixed_.end(), out);
        out[0] = first_[word & 1];
        out[4] = hundred_[word % 3];
    }

private:
    static constexpr TextureHandle kUnknown = ~TextureHandle(0);
    std::vector<TextureHandle> rows_;
    bool masksFetched_ = false;
    std::array<TextureHandle, 2> first_{};
    std::array<TextureHandle, 3> hundred_{};
    std::array<TextureHandle, 12> fixed_{};
};

namespace {

// Draws the block's terrain.
void DrawTerrainBlock(MapViewFrame& f, const BlockRecord& b, TerrainImageSet& images) {
    const TextureHandle plain = FrameFirstTexture(b.terrain);
    const auto drawPlain = [&b, plain] {
        const TextureHandle only[4] = {plain, 0, 0, 0};
        const TextureHandle none[12] = {};
        const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        if (plain)
            Engine::DrawTerrainTile(nullptr, only, none, white, b.rect, 1);
    };
    if (!MapViewOf(*f.world).detailedTerrain) {
        drawPlain();
        return;
    }
    const WorldMap& map = f.world->Map();
    const int32_t x2 = b.x < f.mapWidth - kBlock ? b.x + kBlock : b.x;
    const int32_t y2 = b.y < f.mapHeight - kBlock ? b.y + kBlock : b.y;
    const int32_t cx[4] = {b.x, x2, b.x, x2}, cy[4] = {b.y, b.y, y2, y2};
    const std::array<uint32_t, 4> corners = TerrainCornerWords(f.world->Map(), b.x, b.y);
    TextureHandle textures[4] = {};
    uint32_t colours[4] = {};
    for (int k = 0; k < 4; ++k) {
        textures[k] = images.Row(TerrainRowOfCell(map, cx[k], cy[k]));
        const WorldCell* cell = map.FindCell(uint32_t(cx[k]), uint32_t(cy[k]));
        colours[k] = GetWaterColour(cell ? map.GetWaterColourIndex(uint32_t(cx[k]), uint32_t(cy[k])) : 0);
    }
    const auto& r = TerrainVariations();
    const uint32_t word = r[size_t(((b.y / 4 + 23) * (b.x / 4 + 17)) & 0x7FF)];
    TextureHandle masks[12] = {};
    images.Masks(word, masks);
    bool complete = true;
    for (TextureHandle t : textures)
        complete = complete && t != 0;
    for (TextureHandle t : masks)
        complete = complete && t != 0;
    // Without its images a block falls back to its plain terrain.
    if (!complete || !Engine::DrawTerrainTile(corners.data(), textures, masks, colours, b.rect, 1))
        drawPlain();
}

// Only while water is animated.
void BuildWaterList(MapViewFrame& f) {
    if (MapViewOf(*f.world).waterDetail == 0)
        return;
    f.waterList.clear();
    for (const BlockRecord& b : f.waterBlocks)
        if (b.waterAnimation < 8)
            f.waterList.push_back(&b);
    const auto byType = [](const BlockRecord* a, const BlockRecord* b) {
        return a->waterAnimation < b->waterAnimation;
    };
    if (!std::is_sorted(f.waterList.begin(), f.waterList.end(), byType))
        std::stable_sort(f.waterList.begin(), f.waterList.end(), byType);
}

uint64_t BlockKey(const BlockRecord& b) {
    return WalkOrderKey(b.x, b.y);
}

// Both block lists in walk order.
template <typename Visit>
void ForEachBlockInWalkOrder(const MapViewFrame& f, Visit&& visit) {
    size_t i = 0, j = 0;
    while (i < f.landBlocks.size() || j < f.waterBlocks.size()) {
        const bool land = j == f.waterBlocks.size() ||
                          (i < f.landBlocks.size() && BlockKey(f.landBlocks[i]) < BlockKey(f.waterBlocks[j]));
        visit(land ? f.landBlocks[i++] : f.waterBlocks[j++]);
    }
}

BlockRecord MakeBlock(const WorldMap& map, int32_t x, int32_t y) {
    BlockRecord b;
    b.rect = BlockRect(x, y);
    b.x = x;
    b.y = y;
    b.terrainRow = TerrainRowOfCell(map, x, y);
    b.terrain = Fetch(kTerrainKind, b.terrainRow, 0);
    const TerrainRow* t = TerrainTable::Find(b.terrainRow);
    b.waterAnimation = t ? t->WaterAnimationType : 0;
    return b;
}

bool IsWaterBlock(const BlockRecord& b) {
    const TerrainRow* t = TerrainTable::Find(b.terrainRow);
    return t && t->IsWater;
}

// What the water pass draws a water block with that depends on the map
// alone: its shore corners and fades, and its corners' water records (the
// vertex's own cell's when that is animated water, else the block's).
void NoteWaterShape(const WorldMap& map, BlockRecord& b, int32_t width, int32_t height) {
    for (int32_t k = 0; k < 4; ++k)
        b.shore[size_t(k)] = ShoreCorner(map, b.x, b.y, width, height, k);
    b.open = b.shore[0] + b.shore[1] + b.shore[2] + b.shore[3] == 4.0f;
    const int32_t own = b.waterAnimation;
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t px = b.x + ((k & 1) ? kBlock : 0), py = b.y + ((k & 2) ? kBlock : 0);
        const TerrainRow* t = TerrainOfCell(map, std::min(px, width - 1), std::min(py, height - 1));
        const int32_t r = t && t->IsWater ? t->WaterAnimationType : 0;
        const bool animated = r >= 1 && r <= int32_t(kWaterAnimationCount);
        b.vertexRecords[size_t(k)] = uint8_t(animated ? r - 1 : std::max(own - 1, 0));
    }
    for (int32_t dj = 0; dj <= kBlock; ++dj)
        for (int32_t di = 0; di <= kBlock; ++di)
            b.shoreFades[size_t(dj * (kBlock + 1) + di)] =
                b.open ? 1.0f : ShoreWaterFade(b.shore.data(), float(di) / kBlock, float(dj) / kBlock);
}

// Lists a new block in its list, a water block with its water shape.
void ListBlock(MapViewFrame& f, const WorldMap& map, BlockRecord b) {
    if (IsWaterBlock(b)) {
        NoteWaterShape(map, b, f.mapWidth, f.mapHeight);
        f.waterBlocks.push_back(b);
    } else {
        f.landBlocks.push_back(b);
    }
}

// The record of the block at (x, y) in either list (both in walk order);
// null when the lists do not hold it.
const BlockRecord* FindBlock(const MapViewFrame& f, int32_t x, int32_t y) {
    const uint64_t key = WalkOrderKey(x, y);
    for (const std::vector<BlockRecord>* list : {&f.landBlocks, &f.waterBlocks}) {
        auto at = std::lower_bound(list->begin(), list->end(), key,
                                   [](const BlockRecord& b, uint64_t k) { return BlockKey(b) < k; });
        if (at != list->end() && at->x == x && at->y == y)
            return &*at;
    }
    return nullptr;
}

size_t BlockIndex(const MapViewFrame& f, int32_t x, int32_t y) {
    return size_t(y / kBlock) * size_t(f.blocksPerRow) + size_t(x / kBlock);
}

// Terrain of the blocks under the dirty rectangles, each rectangle drawn
// clipped to itself and the second without the part the first covers, so
// that the picture around them stays as kept and the blocks overlapping a
// strip's edge are blended once, as in a whole redraw. Every block when
// there is no dirty rectangle.
void DrawDirtyTerrain(MapViewFrame& f, const EngineRect& view) {
    // A whole walk fetches the images again; the scroll frames after it
    // draw with the same ones.
    if (!f.terrainImages || f.terrainImagesVariant != f.graphicsVariant) {
        f.terrainImages = std::make_shared<TerrainImageSet>();
        f.terrainImagesVariant = f.graphicsVariant;
    }
    TerrainImageSet& images = *f.terrainImages;
    if (f.dirtyCount <= 0) {
        ForEachBlockInWalkOrder(f, [&f, &images, &view](const BlockRecord& b) {
            if (!Meets(b.rect, view))
                return;
            DrawTerrainBlock(f, b, images);
            ++f.terrainBlocksDrawn;
        });
        return;
    }
    std::array<EngineRect, 2> clips = f.dirty;
    if (f.dirtyCount == 2) {
        const EngineRect& first = clips[0];
        EngineRect& second = clips[1];
        if (first.left <= second.left)
            second.left = std::max(second.left, first.right);
        else
            second.right = std::min(second.right, first.left);
    }
    for (int32_t i = 0; i < f.dirtyCount; ++i) {
        const EngineRect clip = clips[size_t(i)];
        if (clip.left >= clip.right || clip.top >= clip.bottom)
            continue;
        Engine::SetClipRect(&clip);
        const auto draw = [&](const BlockRecord& b) {
            if (!Meets(b.rect, clip))
                return;
            DrawTerrainBlock(f, b, images);
            // A block under both strips counts once.
            if (i == 0 || !Meets(b.rect, clips[0]))
                ++f.terrainBlocksDrawn;
        };
        if (clip == view) {
            ForEachBlockInWalkOrder(f, draw);
            continue;
        }
        // A strip: only the blocks under it are looked up, in walk order.
        for (auto [x, y] : WalkBlocksIn(f.mapWidth, f.mapHeight, clip))
            if (const BlockRecord* b = FindBlock(f, x, y))
                draw(*b);
    }
    Engine::SetClipRect(&view);
}

// The view with what the kept picture holds around it: a pass over the kept
// still layer lists and keeps the margins the device keeps around the
// screen too, so that a scroll within them finds them drawn.
EngineRect KeptArea(const MapViewFrame& f) {
    const EngineRect view = Viewport::GetRect();
    if (!f.stillPass)
        return view;
    const EngineRect p = Engine::PictureRect();
    int32_t w = 0, h = 0;
    Engine::GetScreenSize(&w, &h);
    return {view.left + p.left, view.top + p.top, view.right + p.right - w, view.bottom + p.bottom - h};
}

void KeepListedView(MapViewFrame& f, bool kept) {
    f.listsKept = kept;
    f.listedOrigin = Viewport::GetOrigin();
    f.listedView = Viewport::GetRect();
    f.listedArea = KeptArea(f);
    Viewport::GetTileSize(f.listedTileWidth, f.listedTileHeight);
    f.listedMapWidth = f.mapWidth;
    f.listedMapHeight = f.mapHeight;
    f.listedTrees = MapViewOf(*f.world).showTrees;
}

void SetSeasons(MapViewFrame& f) {
    const GameClock* clock = GetGameClock(*f.world);
    const uint32_t month = clock ? clock->GetMonth() : 0;
    f.season = SeasonOfMonth(month);
    f.nextSeason = SeasonOfMonth(month >= 11 ? 0 : month + 1);
}

// Walks the blocks: terrain where the dirty rectangles need it, and the
// block lists.
void RedrawDirtyRegion(MapViewFrame& f) {
    SetSeasons(f);
    f.landBlocks.clear();
    f.waterBlocks.clear();
    f.waterList.clear();
    f.lists.Clear();
    f.blocksPerRow = std::max(f.mapWidth / kBlock, 0);
    f.presentBlocks.assign(size_t(f.blocksPerRow) * size_t(std::max(f.mapHeight / kBlock, 0)), 0);
    const WorldMap& map = f.world->Map();
    int32_t tw = 0, th = 0;
    Viewport::GetTileSize(tw, th);
    for (auto [x, y] : WalkBlocksIn(f.mapWidth, f.mapHeight, ListedArea(KeptArea(f), tw, th))) {
        ListBlock(f, map, MakeBlock(map, x, y));
        f.presentBlocks[BlockIndex(f, x, y)] = 1;
        VisitBlockCells(f, f.lists, x, y);
        ++f.blocksVisited;
    }
    f.terrainImages.reset();
    // A pass over the kept still layer draws the terrain with it.
    if (!f.stillPass)
        DrawDirtyTerrain(f, Viewport::GetRect());
    SortDrawLists(f.lists, f.smallTiles != 0);
    const bool single = Viewport::GetCurrent() == 0 && Viewport::GetActiveCount() == 1;
    if (Viewport::GetCurrent() == 0 && !f.stillPass)
        Engine::SaveBackBuffer();
    KeepListedView(f, single);
    BuildWaterList(f);
}

// The lists of the last walk moved by a scroll of (dx, dy): the blocks that
// left the view and their records are dropped, only the blocks the scroll
// brings in are visited, and the terrain of the dirty strips is drawn. The
// lists come out as a whole walk of the new view would give them. False
// (nothing changed) when the lists were not walked for this view before
// the scroll.
bool ScrollDrawLists(MapViewFrame& f, int32_t dx, int32_t dy) {
    const EngineRect view = Viewport::GetRect();
    const ScreenPoint origin = Viewport::GetOrigin();
    int32_t tw = 0, th = 0;
    Viewport::GetTileSize(tw, th);
    const int32_t season = f.season, nextSeason = f.nextSeason;
    SetSeasons(f);
    const EngineRect kept = KeptArea(f);
    if (!f.listsKept || origin.x != f.listedOrigin.x + dx || origin.y != f.listedOrigin.y + dy ||
        !(view == f.listedView) || kept.right - kept.left != f.listedArea.right - f.listedArea.left ||
        kept.bottom - kept.top != f.listedArea.bottom - f.listedArea.top || tw != f.listedTileWidth ||
        th != f.listedTileHeight || f.mapWidth != f.listedMapWidth || f.mapHeight != f.listedMapHeight ||
        f.listedTrees != MapViewOf(*f.world).showTrees || season != f.season || nextSeason != f.nextSeason)
        return false;
    ShiftDrawLists(f.lists, dx, dy);
    // The listed area before the scroll, in the new picture's coordinates
    // (where the kept picture did not move against the whole picture, the
    // same).
    const EngineRect area = ListedArea(kept, tw, th);
    const EngineRect last = ListedArea(f.listedArea, tw, th);
    const EngineRect before{last.left + dx, last.top + dy, last.right + dx, last.bottom + dy};
    for (std::vector<BlockRecord>* blocks : {&f.landBlocks, &f.waterBlocks}) {
        size_t out = 0;
        for (BlockRecord& b : *blocks) {
            b.rect = {b.rect.left + dx, b.rect.top + dy, b.rect.right + dx, b.rect.bottom + dy};
            if (!Meets(b.rect, area)) {
                f.presentBlocks[BlockIndex(f, b.x, b.y)] = 0;
                continue;
            }
            (*blocks)[out++] = b;
        }
        blocks->resize(out);
    }
    // The blocks that met no part of the listed area before.
    std::vector<std::pair<int32_t, int32_t>> fresh;
    std::array<EngineRect, 2> strips{};
    const int32_t count = DirtyStrips(area, before.left - area.left, before.top - area.top, strips);
    const BlockProjection blocks;
    for (int32_t i = 0; i < count; ++i) {
        for (auto [x, y] : WalkBlocksIn(f.mapWidth, f.mapHeight, strips[size_t(i)])) {
            const EngineRect r = blocks.Rect(x, y);
            uint8_t& present = f.presentBlocks[BlockIndex(f, x, y)];
            if (present || !Meets(r, area) || Meets(r, before))
                continue;
            present = 1;
            fresh.emplace_back(x, y);
        }
    }
    std::sort(fresh.begin(), fresh.end(), [](auto a, auto b) {
        return WalkOrderKey(a.first, a.second) < WalkOrderKey(b.first, b.second);
    });
    const WorldMap& map = f.world->Map();
    const size_t landKept = f.landBlocks.size(), waterKept = f.waterBlocks.size();
    f.lists.noteMetAgain = true;
    for (auto [x, y] : fresh) {
        ListBlock(f, map, MakeBlock(map, x, y));
        VisitBlockCells(f, f.lists, x, y);
        ++f.blocksVisited;
    }
    const auto byKey = [](const BlockRecord& a, const BlockRecord& b) { return BlockKey(a) < BlockKey(b); };
    std::inplace_merge(f.landBlocks.begin(), f.landBlocks.begin() + std::ptrdiff_t(landKept),
                       f.landBlocks.end(), byKey);
    std::inplace_merge(f.waterBlocks.begin(), f.waterBlocks.begin() + std::ptrdiff_t(waterKept),
                       f.waterBlocks.end(), byKey);
    PruneDrawLists(f.lists, f.presentBlocks, f.blocksPerRow, f.smallTiles != 0);
    if (!f.stillPass) {
        DrawDirtyTerrain(f, view);
        Engine::SaveBackBuffer();
    }
    KeepListedView(f, true);
    f.waterList.clear();
    BuildWaterList(f);
    return true;
}

// A water kind's drift of its two layers (u, v) and its waves' angles.
struct WaterPhase {
    float u1 = 0, v1 = 0, u2 = 0, v2 = 0, a1 = 0, a2 = 0;
};

// A water kind's textures and colour.
struct WaterKindLook {
    TextureHandle first = 0, second = 0;
    uint32_t colour = 0xFFFFFFFFu;
};

// What the water of one frame is drawn with, per water kind.
struct WaterPassState {
    std::array<WaterPhase, kWaterAnimationCount> phases{};
    std::array<WaterAnimation, kWaterAnimationCount> records{};
    std::array<WaterKindLook, kWaterAnimationCount> kinds{};
};

// The kinds' phases at `now`, their timers started again where a period
// or a turn ran out.
void StepWaterPhases(MapViewFrame& f, const MapViewState& v, uint64_t now, WaterPassState& water) {
    constexpr double kTurn = 6.2831855;
    for (size_t i = 0; i < kWaterAnimationCount; ++i) {
        const WaterAnimation w = v.water[i].Sanitised();
        water.records[i] = w;
        auto& timers = f.waterTimers[i];
        // Periods and elapsed times in milliseconds.
        const double p1 = 1000.0 * double(w.periodA), p2 = 1000.0 * double(w.periodB);
        double e[4];
        for (size_t t = 0; t < 4; ++t) {
            e[t] = double(int64_t(now - timers[t]));
            if (e[t] < 0) {
                timers[t] = now;
                e[t] = 0;
            }
        }
        if (e[0] >= p1) {
            timers[0] = now;
            e[0] = 0;
        }
        if (e[1] >= p2) {
            timers[1] = now;
            e[1] = 0;
        }
        double a1 = e[2] * double(w.turnsA) * kTurn / p1, a2 = e[3] * double(w.turnsB) * kTurn / p1;
        if (a1 >= kTurn || !std::isfinite(a1)) {
            timers[2] = now;
            a1 = 0;
        }
        if (a2 >= kTurn || !std::isfinite(a2)) {
            timers[3] = now;
            a2 = 0;
        }
        const float f1 = float(e[0] / p1), f2 = float(e[1] / p2);
        water.phases[i] = {f1 * w.shiftAU, f1 * w.shiftAV, f2 * w.shiftBU,
                           f2 * w.shiftBV, float(a1),      float(a2)};
    }
}

// Each kind's textures and colour: two textures at the higher detail of
// the first graphics, else one.
void FetchWaterKindLooks(const MapViewState& v, bool twoTextures, WaterPassState& water) {
    for (size_t i = 0; i < kWaterAnimationCount; ++i) {
        const WaterAnimation& w = v.water[i];
        WaterKindLook& k = water.kinds[i];
        k.colour = w.colour;
        if (twoTextures) {
            k.first = FrameFirstTexture(Fetch(kOverlayKind, kWaterBaseSet + int32_t(w.textureA & 0xFFFF), 0));
            k.second =
                FrameFirstTexture(Fetch(kOverlayKind, kWaterBaseSet + int32_t(w.textureB & 0xFFFF), 1));
        } else {
            k.first = FrameFirstTexture(Fetch(kOverlayKind, kWaterBaseSet + int32_t(w.textureC & 0xFFFF), 2));
        }
    }
}

// A corner s, t of the way across a block (a block spans each texture
// once) at the screen point `at`.
void PlaceWaterCorner(EngineVertex& p, const WaterPhase& ph, PointF at, float s, float t, uint32_t colour) {
    p.x = at.x, p.y = at.y, p.z = 0.0f, p.rhw = 1.0f;
    p.color = colour;
    p.u1 = ph.u1 + s, p.v1 = ph.v1 + t;
    p.u2 = ph.u2 + s, p.v2 = ph.v2 + t;
}

// A block on the shore: tile by tile, fading out towards its land corners
// where the terrain below draws the shore, instead of covering the land of
// the whole block.
void DrawShoreWaterBlock(MapViewFrame& f, const BlockRecord& b, const WaterKindLook& kind,
                         const WaterPhase& ph, const PointF (&corners)[4]) {
    constexpr int32_t kSide = kBlock + 1; // tile corners along a block's side
    // Each tile corner once, on the straight edges of the block's moved
    // corners, where the whole quads beside it meet it.
    std::array<EngineVertex, kSide * kSide> points;
    for (int32_t dj = 0; dj < kSide; ++dj)
        for (int32_t di = 0; di < kSide; ++di) {
            const size_t g = size_t(dj * kSide + di);
            const float s = float(di) / kBlock, t = float(dj) / kBlock;
            const PointF at{(corners[0].x * (1 - s) + corners[1].x * s) * (1 - t) +
                                (corners[2].x * (1 - s) + corners[3].x * s) * t,
                            (corners[0].y * (1 - s) + corners[1].y * s) * (1 - t) +
                                (corners[2].y * (1 - s) + corners[3].y * s) * t};
            PlaceWaterCorner(points[g], ph, at, s, t,
                             ShoreWaterAlpha(b.shoreFades[g], kind.colour >> 24) << 24 |
                                 (kind.colour & 0x00FFFFFFu));
        }
    // The block's tiles go to the batch at once, as one by one.
    std::vector<EngineVertex>& quads = f.waterQuads;
    quads.resize(4 * kBlock * kBlock);
    int32_t count = 0;
    for (int32_t j = 0; j < kBlock; ++j)
        for (int32_t i = 0; i < kBlock; ++i) {
            const size_t g = size_t(j * kSide + i);
            const size_t at[4] = {g, g + 1, g + kSide, g + kSide + 1};
            if (((points[at[0]].color | points[at[1]].color | points[at[2]].color | points[at[3]].color) >>
                 24) == 0)
                continue;
            EngineVertex* q = quads.data() + 4 * count++;
            for (int c = 0; c < 4; ++c)
                q[c] = points[at[c]];
        }
    if (count > 0)
        Engine::DrawQuads(quads.data(), count);
}

// One block in one draw: the colour of the first texture on its own
// coordinates and, for two-texture water, the alpha of the second on its
// own, each shifted by its layer's drift.
void DrawWaterBlock(MapViewFrame& f, const WaterPassState& water, const BlockRecord& b) {
    const size_t current = size_t(b.waterAnimation - 1);
    const WaterKindLook& kind = water.kinds[current];
    // The screen point of a map point, moved by its waves.
    const auto vertex = [&](int32_t px, int32_t py, size_t r) {
        const ScreenPoint p = MapToScreen(px, py);
        const PointF d = WaterVertexOffset(water.records[r], float(px), float(py), water.phases[r].a1,
                                           water.phases[r].a2, f.zoomScale);
        return PointF{float(p.x) + d.x, float(p.y) + d.y};
    };
    const WaterPhase& ph = water.phases[current];
    const PointF corners[4] = {vertex(b.x, b.y, b.vertexRecords[0]),
                               vertex(b.x + kBlock, b.y, b.vertexRecords[1]),
                               vertex(b.x, b.y + kBlock, b.vertexRecords[2]),
                               vertex(b.x + kBlock, b.y + kBlock, b.vertexRecords[3])};
    const Surface* first = Engine::TextureSurface(kind.first);
    const Surface* second = kind.second ? Engine::TextureSurface(kind.second) : nullptr;
    if (!first)
        return;
    // Blended, alpha-tested, filtered, wrapped: the layers scroll by up to
    // a whole texture and the pattern repeats.
    const auto bind = [&](int32_t tint) {
        const int32_t block = Engine::StateBlockIndex(1, 1, 1, second ? 2 : 1, tint, 1);
        return second ? Engine::BindTwoAndApply(first, second, block) : Engine::BindAndApply(first, block);
    };
    if (b.open) {
        if (!bind(kind.colour != 0xFFFFFFFFu ? 1 : 0))
            return;
        EngineVertex q[4];
        for (int32_t c = 0; c < 4; ++c)
            PlaceWaterCorner(q[c], ph, corners[c], float(c & 1), float(c >> 1), kind.colour);
        Engine::DrawQuads(q, 1);
        return;
    }
    // On the shore the vertices' alpha always counts (tinted), whatever
    // the record's colour.
    if (!bind(1))
        return;
    DrawShoreWaterBlock(f, b, kind, ph, corners);
}

void DrawWaterPass(MapViewFrame& f) {
    MapViewState& v = MapViewOf(*f.world);
    if (f.graphicsVariant == 2 || InterfaceStateOf(*f.world).WaterSetting() == 0)
        return;
    if (int32_t(v.waterDetail) != f.lastWaterDetail) {
        f.lastWaterDetail = v.waterDetail;
        BuildWaterList(f);
    }
    if (v.waterDetail == 0)
        return;
    // The waves follow the program's clock, which in a headless run moves
    // only from frame to frame: its pictures come out alike however fast
    // it runs.
    const uint64_t now = plat::Clock::Millis();
    WaterPassState water;
    StepWaterPhases(f, v, now, water);
    FetchWaterKindLooks(v, v.waterDetail >= 2 && f.graphicsVariant == 0, water);
    // Blocks never overlap one another: the open blocks and those on the
    // shore (drawn in two ways) go apart, so that the draws of one way
    // batch.
    const auto drawn = [&water](const BlockRecord* b) {
        const int32_t k = b->waterAnimation;
        return k > 0 && k <= int32_t(kWaterAnimationCount) && water.kinds[size_t(k - 1)].first != 0;
    };
    for (const bool open : {true, false})
        for (const BlockRecord* b : f.waterList)
            if (drawn(b) && b->open == open)
                DrawWaterBlock(f, water, *b);
    for (const BlockRecord* b : f.waterList)
        if (drawn(b))
            ++f.waterBlocksDrawn;
    Engine::FlushQuads();
}

// The lists again from the remembered blocks, without terrain.
void RebuildDrawLists(MapViewFrame& f) {
    const WorldMap& map = f.world->Map();
    for (BlockRecord& b : f.waterBlocks)
        NoteWaterShape(map, b, f.mapWidth, f.mapHeight);
    f.lists.Clear();
    ForEachBlockInWalkOrder(f, [&f](const BlockRecord& b) { VisitBlockCells(f, f.lists, b.x, b.y); });
    SortDrawLists(f.lists, f.smallTiles != 0);
    f.listedTrees = MapViewOf(*f.world).showTrees;
}

// The marks queued for this frame, as sprites.
void QueueTileMarks(MapViewFrame& f) {
    std::vector<const TileMark*> order;
    order.reserve(f.tileMarks.size());
    for (const TileMark& m : f.tileMarks)
        order.push_back(&m);
    std::stable_sort(order.begin(), order.end(),
                     [](const TileMark* a, const TileMark* b) { return a->texture < b->texture; });
    for (const TileMark* m : order)
        Engine::QueueSpriteTinted(1, m->texture, m->colour, m->rect, m->footprint, 0, 1, 1, 0, 0);
}

// The map overlay's texture while it is shown and drawable, else 0.
TextureHandle MapOverlayTexture(World& world) {
    const MapViewState& v = MapViewOf(world);
    if (!v.viewToggle)
        return 0;
    const TextureHandle texture = FrameFirstTexture(Fetch(
        kOverlayKind, kOverlayBaseSet + int32_t(v.overlaySet & 0xFFFF), int32_t(v.overlayFrame & 0xFF)));
    return texture && Engine::TextureSurface(texture) ? texture : 0;
}

// An overlay square on the screen: its bounding box, its corners (top,
// right, left, bottom) and their texture points.
struct SquareOnScreen {
    EngineRect box;
    PointF corners[4];
    PointF uv[4];
};

SquareOnScreen OnScreen(const OverlaySquare& s) {
    const ScreenPoint top = MapToScreen(s.x, s.y);
    const ScreenPoint right = MapToScreen(s.x + s.size, s.y);
    const ScreenPoint left = MapToScreen(s.x, s.y + s.size);
    const ScreenPoint bottom = MapToScreen(s.x + s.size, s.y + s.size);
    return {{left.x, top.y, right.x, bottom.y},
            {{float(top.x), float(top.y)},
             {float(right.x), float(right.y)},
             {float(left.x), float(left.y)},
             {float(bottom.x), float(bottom.y)}},
            {{s.u0, s.v0}, {s.u1, s.v0}, {s.u0, s.v1}, {s.u1, s.v1}}};
}

void DrawMapOverlay(MapViewFrame& f) {
    const MapViewState& v = MapViewOf(*f.world);
    if (!v.viewToggle)
        return;
    const TextureHandle texture = FrameFirstTexture(Fetch(
        kOverlayKind, kOverlayBaseSet + int32_t(v.overlaySet & 0xFFFF), int32_t(v.overlayFrame & 0xFF)));
    if (!texture)
        return;
    const Surface* surface = Engine::TextureSurface(texture);
    if (!surface)
        return;
    uint8_t* vertexBuffers = Engine::UseVertexBufferFlag();
    const uint8_t keep = vertexBuffers ? *vertexBuffers : 0;
    if (vertexBuffers)
        *vertexBuffers = 0;
    for (const OverlaySquare& s : OverlaySquares(f.mapWidth, f.mapHeight)) {
        const SquareOnScreen q = OnScreen(s);
        if (!Engine::IsRectVisible(q.box))
            continue;
        if (!Engine::BindAndApply(surface, Engine::SpriteStateBlock(1, 1, kOverlayColour)))
            break;
        Engine::DrawQuadCorners(q.corners, q.uv, kOverlayColour);
        ++f.overlaySquaresDrawn;
    }
    Engine::FlushQuads();
    if (vertexBuffers)
        *vertexBuffers = keep;
}

// The map overlay over the rectangles (apart from each other) in one batch:
// each square's quad cut to each rectangle, where a clip to the rectangle
// would let it draw.
void DrawMapOverlayIn(MapViewFrame& f, const std::vector<EngineRect>& rects) {
    const TextureHandle texture = rects.empty() ? 0 : MapOverlayTexture(*f.world);
    const Surface* surface = texture ? Engine::TextureSurface(texture) : nullptr;
    if (!surface)
        return;
    uint8_t* vertexBuffers = Engine::UseVertexBufferFlag();
    const uint8_t keep = vertexBuffers ? *vertexBuffers : 0;
    if (vertexBuffers)
        *vertexBuffers = 0;
    bool applied = false;
    for (const OverlaySquare& s : OverlaySquares(f.mapWidth, f.mapHeight)) {
        const SquareOnScreen q = OnScreen(s);
        if (!Engine::IsRectVisible(q.box))
            continue;
        EngineVertex quad[4];
        Engine::QuadFromPoints(quad, q.corners);
        Engine::SetUVFromPoints(quad, q.uv);
        Engine::SetColour(quad, kOverlayColour);
        for (const EngineRect& r : rects) {
            if (!Meets(q.box, r))
                continue;
            EngineVertex cut[4 * Engine::kClippedQuadTriangles];
            const int32_t count = Engine::ClipQuadToPixels(quad, r, cut);
            if (count == 0)
                continue;
            if (!applied && !Engine::BindAndApply(surface, Engine::SpriteStateBlock(1, 1, kOverlayColour)))
                break;
            applied = true;
            Engine::DrawQuads(cut, count);
            ++f.overlaySquaresDrawn;
        }
    }
    Engine::FlushQuads();
    if (vertexBuffers)
        *vertexBuffers = keep;
}

// Every remembered block as a flat quad through its four projected corners:
// mode 1 adds it over the picture, mode 2 draws it plainly.
void DrawDebugBlocks(MapViewFrame& f) {
    Viewport::Select(0);
    constexpr int32_t kAdditive = 3, kPlain = 0;
    const int32_t blend = f.debugOverlay == 1 ? kAdditive : kPlain;
    if (!Engine::BindAndApply(nullptr, Engine::StateBlockIndex(blend, 0, 0, 0, 0, 0)))
        return;
    for (const std::vector<BlockRecord>* list : {&f.landBlocks, &f.waterBlocks})
        for (const BlockRecord& b : *list) {
            const ScreenPoint p[4] = {MapToScreen(b.x, b.y), MapToScreen(b.x + kBlock, b.y),
                                      MapToScreen(b.x + kBlock, b.y + kBlock),
                                      MapToScreen(b.x, b.y + kBlock)};
            const PointF corners[4] = {{float(p[0].x), float(p[0].y)},
                                       {float(p[1].x), float(p[1].y)},
                                       {float(p[3].x), float(p[3].y)},
                                       {float(p[2].x), float(p[2].y)}};
            Engine::DrawRotatedQuad(corners, kDebugBlockColour);
        }
    Engine::FlushQuads();
}

void ClearRequests(MapViewFrame& f) {
    MapViewState& v = MapViewOf(*f.world);
    f.scrollPending = 0;
    f.scrollMovedFurther = 0;
    f.scrollDx = f.scrollDy = 0;
    v.fullRedraw = v.partialRedraw = v.objectRedraw = 0;
}

// Queues the map's sprites of this frame on the layers, the still ones
// (marked as the layers' static part) first. With drawDirect, the pieces
// drawn straight onto the picture under the sprites (route quads, the
// route preview, the map overlay, spray) are drawn on the way, as the
// picture has them.
void QueueFrameSprites(MapViewFrame& f, bool drawDirect, uint32_t sprayNow) {
    // The map's layers sort the listed sprites out of sight too: a scroll
    // then never changes the order of those in sight, and the kept picture
    // stays as it was but for the strips.
    for (int32_t layer = 0; layer < kMapLayers; ++layer) {
        Engine::ResetLayer(layer);
        Engine::SetLayerSortsHidden(layer, true);
        Engine::SetLayerOrderMend(layer, MendMapMoverDepth);
    }
    QueueAirStationMarks();
    DrawAllSpecialTracks(*f.world);
    DrawOverheadMasts(f.lists.masts);
    if (drawDirect)
        DrawRouteQuads(f.lists);
    QueueTileMarks(f);
    f.tileMarks.clear();
    if (drawDirect) {
        DrawRouteQuads(f.routePreview);
        f.routePreview.clear();
        DrawMapOverlay(f);
    }
    DrawTrees(f, f.lists);
    const GameClock* gameClock = GetGameClock(*f.world);
    AdvanceBuildingAnimations(f, gameClock ? gameClock->GetCurrentTime() : 0);
    DrawBuildings(*f.world, f.lists);
    DrawCityNameSigns(*f.world);
    // What is queued so far comes back next frame unchanged unless the map
    // did: the engine keeps its order; the movers below are merged in.
    for (int32_t layer = 0; layer < kMapLayers; ++layer)
        Engine::MarkStaticItems(layer);
    // Barriers and signals change with the traffic.
    DrawCrossingList(*f.world, f.lists.crossings);
    DrawSignalList(*f.world, f.lists.signals);
    // Once a second the trees and the buildings may sound.
    const uint32_t lastTick = f.lastAmbientCheck;
    const bool soundOn = IsSoundEnabled() && IsSoundAvailable();
    PlayTreeAmbientSound(*f.world, f.lists, plat::Clock::Millis(), f.lastAmbientCheck, soundOn);
    OfferBuildingSounds(*f.world, f.lists, f.lastAmbientCheck != lastTick, soundOn);
    if (drawDirect)
        DrawSpray(*f.world, sprayNow);
    // The movers of the listed blocks: a scroll that brings no block in or
    // takes none out leaves them, and so the layers' sort, as they were.
    int32_t tw = 0, th = 0;
    Viewport::GetTileSize(tw, th);
    const EngineRect area = ListedArea(KeptArea(f), tw, th);
    MoverTiles listed;
    listed.bounds = {area.left - kBlock * tw, area.top - kBlock * th, area.right + kBlock * tw,
                     area.bottom + kBlock * th};
    listed.holds = [&f](int32_t x, int32_t y) {
        if (x < 0 || y < 0 || x >= f.blocksPerRow * kBlock)
            return false;
        const size_t at = BlockIndex(f, x, y);
        return at < f.presentBlocks.size() && f.presentBlocks[at] != 0;
    };
    const GameClock* clock = GetGameClock(*f.world);
    DrawMovingObjects(*f.world, clock ? clock->GetCurrentTime() : 0, &listed);
    DrawScreenEffects(*f.world, plat::Clock::Millis());
    DrawGimmicks(*f.world, clock ? clock->GetCurrentTime() : 0);
    if (f.toolPreview) {
        f.toolPreview();
        f.toolPreview = nullptr;
    }
}

// The per-frame passes over the kept picture.
void ResetFrameLists(MapViewFrame& f) {
    QueueFrameSprites(f, true, plat::Clock::Millis());
    // The map's sprites in depth order over the picture.
    for (int32_t layer = 0; layer < kMapLayers; ++layer) {
        Engine::EnsureLayerSorted(layer);
        Engine::DrawSpriteLayer(layer);
    }
    Engine::FlushQuads();
}

// Whether a still item can be kept in the picture, and its place on the
// screen: the rectangle its quad covers. Items of other kinds are drawn
// each frame, and an item whose extent is not known covers the view.
bool KeepableItem(const DrawItem& it) {
    return it.mode == kItemSprite || it.mode == kItemSpriteF || it.mode == kItemSpriteUV;
}
EngineRect ItemRect(const DrawItem& it, const EngineRect& view) {
    switch (it.mode) {
    case kItemSprite:
    case kItemSpriteUV:
        return Engine::SpriteInkRect(it);
    case kItemTwoTextures:
    case kItemRefresh:
        return it.dest;
    case kItemSpriteF:
        return {int32_t(std::floor(it.destF[0])) - 1, int32_t(std::floor(it.destF[1])) - 1,
                int32_t(std::ceil(it.destF[2])) + 1, int32_t(std::ceil(it.destF[3])) + 1};
    case kItemRotated: {
        // Turned about its centre: within the circle through its corners.
        const int64_t w = it.dest.right - it.dest.left, h = it.dest.bottom - it.dest.top;
        const int32_t reach = int32_t(std::sqrt(double(w * w + h * h)) / 2) + 2;
        const int32_t cx = (it.dest.left + it.dest.right) / 2, cy = (it.dest.top + it.dest.bottom) / 2;
        return {cx - reach, cy - reach, cx + reach, cy + reach};
    }
    default:
        return view;
    }
}

// The kept piece of a sprite drawn over r.
StillPiece PieceOf(const DrawItem& it, const EngineRect& r) {
    StillPiece p;
    p.kind = 1;
    p.mode = it.mode;
    p.stateBlock = it.stateBlock;
    p.flags = it.flags;
    p.colour = it.colour;
    p.orderKey = it.orderKey;
    p.texture = it.texture;
    p.rect = r;
    if (it.mode == kItemSpriteF)
        p.extra = it.destF;
    p.sort = {it.x1, it.y1, it.x2, it.y2};
    if (it.mode == kItemSpriteUV)
        p.params = {it.params[0], it.params[1], it.params[2], it.params[3]};
    return p;
}

// How many frames a moving object's piece out of sight is remembered.
constexpr uint32_t kForgetFrames = 600;

// Notes a moving object's piece seen this frame and answers whether it has
// stood as it is for kMoverStillFrames frames.
bool StoodStill(MapViewFrame& f, const StillPiece& p) {
    MapViewFrame::MoverAge seen;
    const ScreenPoint o = f.moverOrigin;
    seen.hash = p.Hash(-o.x, -o.y);
    seen.rect = {p.rect.left - o.x, p.rect.top - o.y, p.rect.right - o.x, p.rect.bottom - o.y};
    seen.since = seen.seen = f.moverFrame;
    auto at = std::lower_bound(f.moverAges.begin(), f.moverAges.end(), seen);
    for (; at != f.moverAges.end() && at->hash == seen.hash; ++at)
        if (at->seen != f.moverFrame) {
            seen.since = at->since;
            at->seen = f.moverFrame; // taken
            break;
        }
    f.moverAgesNext.push_back(seen);
    return f.moverFrame - seen.since >= kMoverStillFrames;
}

// Starts a frame's count of the moving objects' pieces, taken where they
// stand from the view's origin: a view that jumps away and back (centred
// on a place, zoomed) finds them as one scrolled there does.
void BeginMoverAges(MapViewFrame& f) {
    ++f.moverFrame;
    f.moverOrigin = Viewport::GetOrigin();
    f.moverAgesNext.clear();
}

// Ends it: the pieces not seen this frame are remembered while they lie
// out of sight (one in sight but not seen has moved or gone), for a while.
void EndMoverAges(MapViewFrame& f, const EngineRect& view) {
    for (const MapViewFrame::MoverAge& a : f.moverAges) {
        if (a.seen == f.moverFrame || f.moverFrame - a.seen > kForgetFrames)
            continue;
        const ScreenPoint o = f.moverOrigin;
        const EngineRect r{a.rect.left + o.x, a.rect.top + o.y, a.rect.right + o.x, a.rect.bottom + o.y};
        if (!Meets(r, view))
            f.moverAgesNext.push_back(a);
    }
    std::sort(f.moverAgesNext.begin(), f.moverAgesNext.end());
    f.moverAges.swap(f.moverAgesNext);
}

// The tiles of a shore block the water pass draws (those with water at one
// of their corners), as the map rectangle round them within the block:
// false when it draws none.
bool ShoreTilesDrawn(const BlockRecord& b, int32_t& i0, int32_t& j0, int32_t& i1, int32_t& j1) {
    constexpr int32_t kSide = kBlock + 1;
    i0 = j0 = kBlock;
    i1 = j1 = 0;
    for (int32_t j = 0; j < kBlock; ++j)
        for (int32_t i = 0; i < kBlock; ++i) {
            const size_t g = size_t(j * kSide + i);
            if (b.shoreFades[g] > 0 || b.shoreFades[g + 1] > 0 || b.shoreFades[g + kSide] > 0 ||
                b.shoreFades[g + kSide + 1] > 0) {
                i0 = std::min(i0, i), j0 = std::min(j0, j);
                i1 = std::max(i1, i + 1), j1 = std::max(j1, j + 1);
            }
        }
    return i0 < i1;
}

// A water block's boxes: its shape in bands (of a shore block, the shape
// round its tiles with water alone), widened by the farthest its corners
// move, rx and ry (a tile's corners lie where the block's moved corners put
// them).
void BlockWaterBoxes(const BlockRecord& b, int32_t rx, int32_t ry, int32_t band, int32_t gridY,
                     std::vector<EngineRect>& out) {
    int32_t i0 = 0, j0 = 0, i1 = kBlock, j1 = kBlock;
    if (!b.open && !ShoreTilesDrawn(b, i0, j0, i1, j1))
        return;
    if (rx >= 1000000 || ry >= 1000000) {
        out.push_back({b.rect.left - rx, b.rect.top - ry, b.rect.right + rx, b.rect.bottom + ry});
        return;
    }
    const std::array<ScreenPoint, 4> corners = {
        MapToScreen(b.x + i0, b.y + j0), MapToScreen(b.x + i1, b.y + j0), MapToScreen(b.x + i1, b.y + j1),
        MapToScreen(b.x + i0, b.y + j1)};
    ShapeBands(corners, rx, ry, band, gridY, out);
}

// The screen boxes the animated water may cover this frame: each listed
// block's, so that the sprites beside the water's edge within the block's
// rectangle stay in the kept picture. The bands, eight or so to a block,
// lie on rows fixed to the map as the overlay holes' cells do: a scroll
// moves them with the picture.
void WaterBoxes(const MapViewFrame& f, std::vector<EngineRect>& out) {
    const MapViewState& v = MapViewOf(*f.world);
    if (f.graphicsVariant == 2 || InterfaceStateOf(*f.world).WaterSetting() == 0 || v.waterDetail == 0)
        return;
    float reachX = 0, reachY = 0;
    for (size_t i = 0; i < kWaterAnimationCount; ++i) {
        const WaterAnimation w = v.water[i].Sanitised();
        reachX = std::max(reachX, std::fabs(w.amplitudeX * f.zoomScale));
        reachY = std::max(reachY, std::fabs(w.amplitudeY * f.zoomScale));
    }
    const int32_t rx = std::isfinite(reachX) ? int32_t(std::min(reachX, 1e6f)) + 2 : 1000000;
    const int32_t ry = std::isfinite(reachY) ? int32_t(std::min(reachY, 1e6f)) + 2 : 1000000;
    const int32_t gridY = Viewport::GetOrigin().y;
    for (const BlockRecord* b : f.waterList) {
        const int32_t height = b->rect.bottom - b->rect.top;
        constexpr int32_t kRow = 8, kBands = 8;
        const int32_t band = std::max(kRow, (height / kBands + kRow - 1) / kRow * kRow);
        BlockWaterBoxes(*b, rx, ry, band, gridY, out);
    }
}

// Whether the diamond drawn in rectangle d (its corners on the middles of
// the sides) comes within two pixels of rectangle r: a block's terrain is
// that diamond, and a strip along the view's edge passes the corners of
// many blocks' rectangles without meeting their terrain.
bool DiamondMeets(const EngineRect& d, const EngineRect& r) {
    if (!Meets(d, r))
        return false;
    const int64_t cx = (d.left + d.right) / 2, cy = (d.top + d.bottom) / 2;
    const int64_t hw = std::max<int64_t>({cx - d.left, d.right - cx, 1});
    const int64_t hh = std::max<int64_t>({cy - d.top, d.bottom - cy, 1});
    const int64_t dx = cx < r.left ? r.left - cx : cx > r.right ? cx - r.right : 0;
    const int64_t dy = cy < r.top ? r.top - cy : cy > r.bottom ? cy - r.bottom : 0;
    constexpr int64_t kSpare = 2;
    return dx * hh + dy * hw < hw * hh + kSpare * (hw + hh);
}

// The terrain of the blocks under a rectangle of the view, clipped to it.
void DrawTerrainIn(MapViewFrame& f, const EngineRect& clip, const EngineRect& view) {
    if (!f.terrainImages || f.terrainImagesVariant != f.graphicsVariant) {
        f.terrainImages = std::make_shared<TerrainImageSet>();
        f.terrainImagesVariant = f.graphicsVariant;
    }
    TerrainImageSet& images = *f.terrainImages;
    const auto draw = [&](const BlockRecord& b) {
        if (!DiamondMeets(b.rect, clip))
            return;
        DrawTerrainBlock(f, b, images);
        // A block under several rectangles counts once.
        if (b.drawnInPass != f.drawStamp) {
            b.drawnInPass = f.drawStamp;
            ++f.terrainBlocksDrawn;
        }
    };
    if (clip == view) {
        ForEachBlockInWalkOrder(f, draw);
        return;
    }
    for (auto [x, y] : WalkBlocksIn(f.mapWidth, f.mapHeight, clip))
        if (const BlockRecord* b = FindBlock(f, x, y))
            draw(*b);
}

// The holes in the map overlay where what lies on top of it is drawn each
// frame. They are fixed to the map as what lies on top is: those of the
// last frame serve while it and the area reached lie where they lay on the
// map.
std::vector<EngineRect> StillOverlayHoles(MapViewFrame& f, const std::vector<EngineRect>& onTop,
                                          const EngineRect& reach) {
    std::vector<EngineRect> overlayHoles;
    const ScreenPoint origin = Viewport::GetOrigin();
    const auto by = [](const EngineRect& r, int32_t x, int32_t y) {
        return EngineRect{r.left + x, r.top + y, r.right + x, r.bottom + y};
    };
    const auto fixed = [&](const EngineRect& r) { return by(r, -origin.x, -origin.y); };
    MapViewFrame::OverlayHoles& last = f.overlayHoles;
    bool same = last.valid && last.onTop.size() == onTop.size() && last.reach == fixed(reach);
    for (size_t i = 0; same && i < onTop.size(); ++i)
        same = last.onTop[i] == fixed(onTop[i]);
    if (same) {
        for (const EngineRect& r : last.holes)
            overlayHoles.push_back(by(r, origin.x, origin.y));
        return overlayHoles;
    }
    // Past a number of holes, coarser cells join them (a long coast in
    // sight), and past that the overlay is drawn each frame everywhere.
    constexpr size_t kMostHoles = 64;
    for (int32_t cell = 16; cell <= 64; cell *= 2) {
        overlayHoles = DisjointCover(onTop, reach, cell, origin.x, origin.y);
        if (overlayHoles.size() <= kMostHoles)
            break;
    }
    if (overlayHoles.size() > kMostHoles)
        overlayHoles = {reach};
    last.valid = true;
    last.reach = fixed(reach);
    last.onTop.clear();
    for (const EngineRect& r : onTop)
        last.onTop.push_back(fixed(r));
    last.holes.clear();
    for (const EngineRect& r : overlayHoles)
        last.holes.push_back(fixed(r));
    return overlayHoles;
}

// The sprites in drawing order: a still one (or a moving one that has
// stood still a while) is kept unless it meets something drawn each frame
// before it. Marks the kept items of each layer and returns the kept
// pieces, the kept route quads first.
std::vector<StillPiece>& CollectStillPieces(MapViewFrame& f, CoverGrid& under, const EngineRect& kept) {
    std::vector<StillPiece>& pieces = f.stillPieces;
    BeginMoverAges(f);
    pieces.clear();
    for (const RouteQuad& q : f.keptRoutes) {
        StillPiece p;
        p.kind = 0;
        p.colour = q.colour;
        p.texture = q.texture;
        p.rect = q.rect;
        p.extra = {q.u0, q.v0, q.u1, q.v1};
        pieces.push_back(p);
    }
    // The layers' order holds what the clip shows: the margins too.
    Engine::SetClipRect(&kept);
    for (int32_t layer = 0; layer < kMapLayers; ++layer) {
        Engine::EnsureLayerSorted(layer);
        DrawLayer& l = *Engine::Layer(layer);
        std::vector<uint8_t>& skip = f.keptItems[size_t(layer)];
        skip.assign(l.items.size(), 0);
        std::vector<EngineRect>& keptRects = f.keptItemRects[size_t(layer)];
        keptRects.resize(l.items.size());
        for (uint32_t i : l.order) {
            const DrawItem& it = l.items[i];
            if (!KeepableItem(it)) {
                under.Add(ItemRect(it, kept));
                continue;
            }
            const StillPiece p = PieceOf(it, ItemRect(it, kept));
            keptRects[i] = p.rect;
            const bool still = i < l.staticCount || StoodStill(f, p);
            if (!still || under.Meets(p.rect)) {
                under.Add(p.rect);
                continue;
            }
            skip[i] = 1;
            pieces.push_back(p);
        }
    }
    EndMoverAges(f, kept);
    return pieces;
}

// Where the kept overlay changed with its holes since the last frame: a
// place that went into the holes or out of them. (The holes' cells are
// fixed to the map: a scroll moves them with the picture.)
std::vector<EngineRect> KeptOverlayChanges(const MapViewFrame& f, const std::vector<EngineRect>& overlayHoles,
                                           int32_t dx, int32_t dy) {
    std::vector<EngineRect> holesChanged;
    std::vector<EngineRect> before = f.keptOverlayHoles;
    for (EngineRect& r : before)
        r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    // A place in both kept its look.
    if (before != overlayHoles) {
        for (const EngineRect& r : before)
            for (const EngineRect& part : CoverWithout(r, overlayHoles))
                holesChanged.push_back(part);
        for (const EngineRect& r : overlayHoles)
            for (const EngineRect& part : CoverWithout(r, before))
                holesChanged.push_back(part);
    }
    return holesChanged;
}

// How a frame moved the kept picture: the strips a scroll uncovered, the
// scroll of the picture kept on the device and of the view over it.
struct StillScroll {
    int32_t stripCount;
    const std::array<EngineRect, 2>& strips;
    int32_t dx, dy, keptDx, keptDy;
};

// Where the kept picture is drawn again, and whether those places are
// cleared first.
struct StillRedraw {
    std::vector<EngineRect> cover;
    bool clear = false;
};

// The places where the kept pieces changed, with the uncovered strips: the
// strips alone when nothing else changed (the second without the corner
// the first covers), else few enough disjoint rectangles, cleared first.
StillRedraw ChangedStillCover(std::vector<EngineRect> changed, const StillScroll& s, const EngineRect& kept) {
    StillRedraw redraw;
    const auto inside = [](const EngineRect& r, const EngineRect& o) {
        return r.left >= o.left && r.top >= o.top && r.right <= o.right && r.bottom <= o.bottom;
    };
    for (EngineRect& r : changed)
        r = {std::max(r.left, kept.left), std::max(r.top, kept.top), std::min(r.right, kept.right),
             std::min(r.bottom, kept.bottom)};
    // A change wholly outside the picture kept from before lies in the
    // strips, which are drawn again anyway.
    const EngineRect before{kept.left + s.keptDx, kept.top + s.keptDy, kept.right + s.keptDx,
                            kept.bottom + s.keptDy};
    std::erase_if(changed, [&](const EngineRect& r) {
        return r.left >= r.right || r.top >= r.bottom || (s.stripCount > 0 && inside(r, s.strips[0])) ||
               (s.stripCount > 1 && inside(r, s.strips[1])) || (s.stripCount > 0 && !Meets(r, before));
    });
    std::vector<EngineRect>& cover = redraw.cover;
    if (changed.empty()) {
        cover.assign(s.strips.begin(), s.strips.begin() + s.stripCount);
        if (s.stripCount == 2) {
            EngineRect& second = cover[1];
            if (cover[0].left <= second.left)
                second.left = std::max(second.left, cover[0].right);
            else
                second.right = std::min(second.right, cover[0].left);
        }
        return redraw;
    }
    changed.insert(changed.end(), s.strips.begin(), s.strips.begin() + s.stripCount);
    cover = DisjointCover(changed, kept, 16);
    redraw.clear = true;
    // Past many places each block under several of them would be drawn
    // again for each: the whole view costs less. (A scroll brings a few
    // dozen: the sprites at the view's edges that the depth order puts
    // elsewhere among their neighbours.)
    constexpr size_t kMostPlaces = 64;
    if (cover.size() > kMostPlaces)
        cover = {kept};
    // Places near each other are drawn as one where that adds at most a
    // square of 64 pixels: each place costs a round of calls.
    constexpr int64_t kJoinSlack = 64 * 64;
    JoinNearbyRects(cover, kJoinSlack);
    return redraw;
}

// Where the kept picture is drawn again: the uncovered strips (cleared by
// the scroll) and where the kept pieces changed, cleared here. A frame that
// began without the kept picture began cleared. Keeps the pieces and the
// overlay's holes for the next frame.
StillRedraw ChooseStillCover(MapViewFrame& f, bool whole, const StillScroll& s, const EngineRect& kept,
                             TextureHandle overlay, const std::vector<EngineRect>& overlayHoles,
                             std::vector<StillPiece>& pieces) {
    // Where the overlay is kept changes with its holes: drawn again there.
    std::vector<EngineRect> holesChanged;
    const bool sameOverlay = overlay == f.keptOverlay;
    if (sameOverlay && f.stillKept && !whole)
        holesChanged = KeptOverlayChanges(f, overlayHoles, s.dx, s.dy);
    f.keptOverlay = overlay;
    f.keptOverlayHoles = overlayHoles;
    StillRedraw redraw;
    if (whole || !f.stillKept || !sameOverlay) {
        f.still.Keep(pieces);
        redraw.cover.push_back(kept);
        redraw.clear = f.keptCopied;
    } else {
        std::vector<EngineRect> changed = std::move(holesChanged);
        f.still.Diff(pieces, s.dx, s.dy, kept, changed);
        redraw = ChangedStillCover(std::move(changed), s, kept);
    }
    std::erase_if(redraw.cover, [](const EngineRect& c) { return c.left >= c.right || c.top >= c.bottom; });
    return redraw;
}

// Sorts the kept route quads and items into the rectangles of `cover` they
// meet (f.coverRoutes, f.coverItems), in order, found through a grid of
// the rectangles. (Their lists keep their room from frame to frame.)
void SortKeptIntoCover(MapViewFrame& f, const std::vector<EngineRect>& cover, const EngineRect& kept) {
    const size_t n = cover.size();
    std::vector<std::vector<RouteQuad>>& routesIn = f.coverRoutes;
    std::vector<std::array<std::vector<uint32_t>, kMapLayers>>& itemsIn = f.coverItems;
    if (routesIn.size() < n) {
        routesIn.resize(n);
        itemsIn.resize(n);
    }
    for (size_t k = 0; k < n; ++k) {
        routesIn[k].clear();
        for (std::vector<uint32_t>& items : itemsIn[k])
            items.clear();
    }
    constexpr int32_t kCell = 64;
    const int32_t gw = n == 0 ? 0 : std::max(0, (kept.right - kept.left + kCell - 1) / kCell);
    const int32_t gh = n == 0 ? 0 : std::max(0, (kept.bottom - kept.top + kCell - 1) / kCell);
    std::vector<std::vector<uint32_t>>& cells = f.coverCells;
    cells.resize(size_t(gw) * size_t(gh));
    for (std::vector<uint32_t>& cell : cells)
        cell.clear();
    const auto forCells = [&](const EngineRect& r, auto&& visit) {
        const int32_t l = std::max(r.left, kept.left), t = std::max(r.top, kept.top);
        const int32_t rr = std::min(r.right, kept.right), b = std::min(r.bottom, kept.bottom);
        if (l >= rr || t >= b || cells.empty())
            return;
        for (int32_t cy = (t - kept.top) / kCell; cy <= (b - 1 - kept.top) / kCell; ++cy)
            for (int32_t cx = (l - kept.left) / kCell; cx <= (rr - 1 - kept.left) / kCell; ++cx)
                visit(cells[size_t(cy) * size_t(gw) + size_t(cx)]);
    };
    for (uint32_t k = 0; k < n; ++k)
        forCells(cover[k], [k](std::vector<uint32_t>& cell) { cell.push_back(k); });
    std::vector<uint64_t> seen(n, 0);
    uint64_t stamp = 0;
    // Calls take(k) once for each rectangle k that r meets.
    const auto forRects = [&](const EngineRect& r, auto&& take) {
        ++stamp;
        forCells(r, [&](const std::vector<uint32_t>& cell) {
            for (uint32_t k : cell)
                if (seen[k] != stamp) {
                    seen[k] = stamp;
                    if (Meets(r, cover[k]))
                        take(k);
                }
        });
    };
    for (const RouteQuad& q : f.keptRoutes)
        forRects(q.rect, [&](uint32_t k) { routesIn[k].push_back(q); });
    for (int32_t layer = 0; layer < kMapLayers && n > 0; ++layer) {
        const DrawLayer& l = *Engine::Layer(layer);
        const std::vector<uint8_t>& skip = f.keptItems[size_t(layer)];
        const std::vector<EngineRect>& keptRects = f.keptItemRects[size_t(layer)];
        for (uint32_t i : l.order)
            if (skip[i])
                forRects(keptRects[i], [&](uint32_t k) { itemsIn[k][size_t(layer)].push_back(i); });
    }
}

// Draws the kept picture again under each rectangle of the redraw: the
// terrain, the kept route quads, the overlay outside its holes and the
// kept items, each clipped to its rectangle.
void DrawKeptCover(MapViewFrame& f, const StillRedraw& redraw, const EngineRect& kept, TextureHandle overlay,
                   const std::vector<EngineRect>& overlayHoles) {
    const std::vector<EngineRect>& cover = redraw.cover;
    SortKeptIntoCover(f, cover, kept);
    for (size_t k = 0; k < cover.size(); ++k) {
        const EngineRect& c = cover[k];
        Engine::SetClipRect(&c);
        if (redraw.clear)
            Engine::FillRect(0xFF000000u, c);
        DrawTerrainIn(f, c, kept);
        DrawRouteQuads(f.coverRoutes[k]);
        if (overlay) {
            for (const EngineRect& part : CoverWithout(c, overlayHoles)) {
                Engine::SetClipRect(&part);
                DrawMapOverlay(f);
            }
            Engine::SetClipRect(&c);
        }
        for (int32_t layer = 0; layer < kMapLayers; ++layer)
            Engine::DrawSpriteItems(layer, f.coverItems[k][size_t(layer)]);
        Engine::FlushQuads();
    }
}

// A frame of viewport 0 alone over its kept still layer. The picture kept
// between frames holds the terrain, the route quads and the still sprites
// (trees, buildings, ...), but none that lies over something drawn each
// frame and stands in front of it (the animated water, the moving things,
// spray, and so on, and in turn anything over those left out): these are
// drawn each frame in their order after the moving things. Of the kept
// picture only what changed is drawn again: the strips a scroll uncovered,
// and where a kept piece came, went or changed its look or order. `whole`
// draws it all again.
void StillLayerFrame(MapViewFrame& f, bool whole, int32_t stripCount, const std::array<EngineRect, 2>& strips,
                     int32_t dx, int32_t dy, int32_t keptDx, int32_t keptDy) {
    // What is drawn each frame is drawn in the view; the kept picture is
    // kept over the margins around it too.
    const EngineRect view = Viewport::GetRect();
    const EngineRect kept = KeptArea(f);
    // The holes drawn each frame are worked out over all the kept picture
    // may hold wherever the screen stands in it, so that they are the same
    // for a scrolled frame and a whole one of the same view.
    const int32_t margins = std::max(kept.right - kept.left - (view.right - view.left), 0);
    const EngineRect reach{view.left - margins, view.top - margins, view.right + margins,
                           view.bottom + margins};
    const uint32_t sprayNow = plat::Clock::Millis();
    QueueFrameSprites(f, false, sprayNow);
    if (int32_t(MapViewOf(*f.world).waterDetail) != f.lastWaterDetail) {
        f.lastWaterDetail = MapViewOf(*f.world).waterDetail;
        BuildWaterList(f);
    }
    // What is drawn each frame under the sprites.
    CoverGrid& under = f.stillCover;
    under.Reset(kept);
    std::vector<EngineRect>& boxes = f.stillBoxes;
    boxes.clear();
    WaterBoxes(f, boxes);
    for (const EngineRect& b : boxes)
        under.Add(b);
    // Route quads over the water come after it, and so does every one
    // drawn over one of those.
    std::vector<RouteQuad>& keptRoutes = f.keptRoutes;
    std::vector<RouteQuad>& frameRoutes = f.frameRoutes;
    keptRoutes.clear();
    frameRoutes.clear();
    for (const RouteQuad& q : f.lists.routes) {
        if (!under.Empty() && under.Meets(q.rect)) {
            under.Add(q.rect);
            frameRoutes.push_back(q);
        } else {
            keptRoutes.push_back(q);
        }
    }
    // The map overlay lies over those (kept over the rest): it is drawn
    // each frame over them, and so is every sprite over it there.
    std::vector<EngineRect> onTop = boxes;
    for (const RouteQuad& q : frameRoutes)
        onTop.push_back(q.rect);
    for (const RouteQuad& q : f.routePreview) {
        under.Add(q.rect);
        onTop.push_back(q.rect);
    }
    const TextureHandle overlay = MapOverlayTexture(*f.world);
    std::vector<EngineRect> overlayHoles;
    if (overlay) {
        overlayHoles = StillOverlayHoles(f, onTop, reach);
        for (const EngineRect& r : overlayHoles)
            under.Add(r);
    }
    boxes.clear();
    DrawSpray(*f.world, sprayNow, &boxes);
    for (const EngineRect& b : boxes)
        under.Add(b);
    std::vector<StillPiece>& pieces = CollectStillPieces(f, under, kept);
    const StillScroll scroll{stripCount, strips, dx, dy, keptDx, keptDy};
    const StillRedraw redraw = ChooseStillCover(f, whole, scroll, kept, overlay, overlayHoles, pieces);
    const std::vector<EngineRect>& cover = redraw.cover;
    for (const EngineRect& c : cover)
        f.keptPixelsDrawn += uint32_t(c.right - c.left) * uint32_t(c.bottom - c.top);
    DrawKeptCover(f, redraw, kept, overlay, overlayHoles);
    Engine::SetClipRect(&view);
    // Unmoved on the device, the kept picture changed only where it was
    // drawn again.
    if (!whole && f.stillKept && keptDx == 0 && keptDy == 0)
        Engine::SaveBackBufferRects(cover.data(), int32_t(cover.size()));
    else if (!cover.empty())
        Engine::SaveBackBuffer();
    f.stillKept = true;
    // What follows starts from the same device state however much of the
    // kept picture was drawn.
    Engine::BindAndApply(nullptr, Engine::kPrimitiveStateBlock);
    // Then what is drawn each frame, in the order of a whole picture.
    DrawWaterPass(f);
    DrawRouteQuads(frameRoutes);
    DrawRouteQuads(f.routePreview);
    f.routePreview.clear();
    if (overlay)
        DrawMapOverlayIn(f, overlayHoles);
    DrawSpray(*f.world, sprayNow);
    for (int32_t layer = 0; layer < kMapLayers; ++layer)
        Engine::DrawSpriteLayer(layer, &f.keptItems[size_t(layer)]);
    Engine::FlushQuads();
}

} // namespace

PointF WaterVertexOffset(const WaterAnimation& w, float px, float py, float a1, float a2, float zoomScale) {
    const auto& sine = SineTable();
    const auto wave = [&sine](double phase) {
        const double k = std::nearbyint(phase * 40.743664);
        if (!std::isfinite(k) || std::fabs(k) > 9.0e15)
            return 0.0f;
        return sine[size_t(int64_t(k) & 255)];
    };
    const float dx =
        wave(double(px) * w.waveAStepX + double(py) * w.waveAStepY - a1) * w.amplitudeX * zoomScale;
    const float dy =
        wave(double(px) * w.waveBStepX + double(py) * w.waveBStepY - a2) * w.amplitudeY * zoomScale;
    return {std::isfinite(dx) ? dx : 0.0f, std::isfinite(dy) ? dy : 0.0f};
}

MapViewFrame& MapViewFrameOf(World& world) {
    MapViewFrame& frame = world.Attached<MapViewFrame>();
    frame.world = &world;
    return frame;
}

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

int32_t DirtyStrips(const EngineRect& view, int32_t dx, int32_t dy, std::array<EngineRect, 2>& out) {
    int32_t count = 0;
    if (dx > 0)
        out[size_t(count++)] = {view.left, view.top, std::min(view.left + dx, view.right), view.bottom};
    else if (dx < 0)
        out[size_t(count++)] = {std::max(view.right + dx, view.left), view.top, view.right, view.bottom};
    if (dy > 0)
        out[size_t(count++)] = {view.left, view.top, view.right, std::min(view.top + dy, view.bottom)};
    else if (dy < 0)
        out[size_t(count++)] = {view.left, std::max(view.bottom + dy, view.top), view.right, view.bottom};
    return count;
}

void ShapeBands(const std::array<ScreenPoint, 4>& corners, int32_t rx, int32_t ry, int32_t band,
                int32_t gridY, std::vector<EngineRect>& out) {
    if (band < 1)
        return;
    int64_t top = INT64_MAX, bottom = INT64_MIN;
    for (const ScreenPoint& p : corners) {
        top = std::min<int64_t>(top, p.y);
        bottom = std::max<int64_t>(bottom, p.y);
    }
    // The shape's least and greatest x between two heights: at its corners
    // between them and where its sides cross them.
    const auto extent = [&corners](double y0, double y1, double& lo, double& hi) {
        lo = INFINITY, hi = -INFINITY;
        for (size_t i = 0; i < 4; ++i) {
            const ScreenPoint& p = corners[i];
            const ScreenPoint& q = corners[(i + 1) % 4];
            if (p.y >= y0 && p.y <= y1) {
                lo = std::min(lo, double(p.x));
                hi = std::max(hi, double(p.x));
            }
            for (const double y : {y0, y1})
                if ((p.y < y && q.y > y) || (q.y < y && p.y > y)) {
                    const double x = p.x + (q.x - p.x) * (y - p.y) / double(q.y - p.y);
                    lo = std::min(lo, x);
                    hi = std::max(hi, x);
                }
        }
    };
    const int64_t from = top - ry, to = bottom + ry + 1;
    // The first band's row through gridY at or above the top.
    const int64_t phase = ((from - gridY) % band + band) % band;
    for (int64_t y = from - phase; y < to; y += band) {
        double lo = 0, hi = 0;
        extent(double(y - ry), double(y + band + ry), lo, hi);
        if (lo > hi)
            continue;
        out.push_back({int32_t(std::floor(lo)) - rx, int32_t(std::max(y, from)),
                       int32_t(std::ceil(hi)) + rx + 1, int32_t(std::min(y + band, to))});
    }
}

uint32_t SeasonBlendAlpha(uint32_t day, uint32_t days, int32_t season, int32_t nextSeason) {
    if (season == nextSeason || days == 0)
        return 0;
    return std::min<uint32_t>(uint32_t(uint64_t(day) * 255 / days), 255);
}

int32_t SeasonOfMonth(uint32_t month) {
    const TreeColorRow* row = TreeColorTable::Find(int32_t(month));
    return row ? row->Season : 0;
}

EngineRect ListedArea(const EngineRect& view, int32_t tileWidth, int32_t tileHeight) {
    return {view.left - 2 * tileWidth, view.top, view.right + 2 * tileWidth,
            view.bottom + kBlock * tileHeight};
}

EngineRect BlockRect(int32_t x, int32_t y) {
    return BlockProjection().Rect(x, y);
}

std::vector<std::pair<int32_t, int32_t>> WalkBlocks(int32_t mapWidth, int32_t mapHeight) {
    return WalkBlocksIn(mapWidth, mapHeight, Viewport::GetRect());
}

std::vector<std::pair<int32_t, int32_t>> WalkBlocksIn(int32_t mapWidth, int32_t mapHeight,
                                                      const EngineRect& view) {
    std::vector<std::pair<int32_t, int32_t>> out;
    if (mapWidth < kBlock || mapHeight < kBlock || view.left >= view.right || view.top >= view.bottom)
        return out;
    int32_t sMin = INT32_MAX, sMax = INT32_MIN, dMin = INT32_MAX, dMax = INT32_MIN;
    for (ScreenPoint p : {ScreenPoint{view.left, view.top}, ScreenPoint{view.right, view.top},
                          ScreenPoint{view.left, view.bottom}, ScreenPoint{view.right, view.bottom}}) {
        const MapCell c = Viewport::ScreenToCell(p);
        sMin = std::min(sMin, c.x + c.y);
        sMax = std::max(sMax, c.x + c.y);
        dMin = std::min(dMin, c.x - c.y);
        dMax = std::max(dMax, c.x - c.y);
    }
    // One block more on every side, then whole blocks.
    const auto down = [](int32_t v) {
        return v >= 0 ? v / kBlock * kBlock : -((-v + kBlock - 1) / kBlock) * kBlock;
    };
    sMin = std::max(down(sMin) - 2 * kBlock, 0);
    sMax = std::min(down(sMax) + 2 * kBlock, mapWidth + mapHeight - 2 * kBlock);
    dMin = down(dMin) - 2 * kBlock;
    dMax = down(dMax) + 2 * kBlock;
    const BlockProjection blocks;
    for (int32_t s = sMin; s <= sMax; s += kBlock) {
        // x - y = 2x - s lies in dMin..dMax.
        int32_t xLo = std::max({down((s + dMin) / 2), 0, s - (mapHeight - kBlock)});
        int32_t xHi = std::min({(s + dMax) / 2, mapWidth - kBlock, s});
        xLo = (xLo + kBlock - 1) / kBlock * kBlock;
        for (int32_t x = xLo; x <= xHi; x += kBlock) {
            const EngineRect r = blocks.Rect(x, s - x);
            if (Meets(r, view))
                out.emplace_back(x, s - x);
        }
    }
    return out;
}

std::array<uint32_t, 4> TerrainCornerWords(const WorldMap& map, int32_t x, int32_t y) {
    const int32_t w = int32_t(map.GetWidth()), h = int32_t(map.GetHeight());
    const int32_t x2 = x < w - kBlock ? x + kBlock : x;
    const int32_t y2 = y < h - kBlock ? y + kBlock : y;
    const int32_t cx[4] = {x, x2, x, x2}, cy[4] = {y, y, y2, y2};
    const auto& r = TerrainVariations();
    const uint32_t ux = uint32_t(x), uy = uint32_t(y);
    const uint32_t variation[4] = {r[((ux + 31) * (uy + 13)) & 0x7FF], r[((uy + 28) * (ux + 11)) & 0x7FF],
                                   r[((ux + 42) * (uy + 18)) & 0x7FF], r[((uy + 51) * (ux + 10)) & 0x7FF]};
    std::array<uint32_t, 4> words{};
    for (uint32_t k = 0; k < 4; ++k) {
        const TerrainRow* t = TerrainOfCell(map, cx[k], cy[k]);
        const int32_t type = t ? t->TerrainType : 0;
        const uint32_t mixture = t && t->TerrainMixtureTyp != 0 ? 1u : 0u;
        const uint32_t special = type >= 12 && type <= 15 ? 1u : 0u;
        words[k] = (variation[k] & 0xF0000000u) | (uint32_t(type + 1) & 0x7F) << 21 |
                   ((mixture << (k + 8)) | (special << k)) << 1 | (t && t->IsWater ? 1u : 0u);
    }
    return words;
}

std::vector<OverlaySquare> OverlaySquares(int32_t mapWidth, int32_t mapHeight) {
    std::vector<OverlaySquare> out;
    if (mapWidth <= 0 || mapHeight <= 0)
        return out;
    const int32_t n = std::min(256, mapWidth);
    for (int32_t y = 0; y + n <= mapHeight; y += n)
        for (int32_t x = 0; x < mapWidth; x += n)
            out.push_back({x, y, n});
    const int32_t rest = mapHeight % n;
    if (n == 256 && rest != 0) {
        // The rows below the last whole square continue the texture.
        const float span = float(rest) / 256.0f;
        for (int32_t x = 0; x < mapWidth; x += rest) {
            OverlaySquare s{x, mapHeight - rest, rest};
            s.u0 = float(x % 256) / 256.0f - 0.125f;
            s.v0 = float((mapHeight - rest) % 256) / 256.0f - 0.0625f;
            s.u1 = s.u0 + span;
            s.v1 = s.v0 + span;
            out.push_back(s);
        }
    }
    return out;
}

void RenderViewport(World& world, int32_t n) {
    MapViewFrame& f = MapViewFrameOf(world);
    MapViewState& v = MapViewOf(world);
    Viewport::Select(n);
    Viewport::GetTileSize(f.tileWidth, f.tileHeight);
    f.smallTiles = f.tileHeight < 10 ? 1 : 0;
    f.objectDetail = f.tileHeight >= 10 && InterfaceStateOf(world).ObjectDetail() != 0 ? 2 : 0;
    f.graphicsVariant = Viewport::GetZoomGraphicsVariant();
    f.zoomScale = Viewport::GetZoomScale();
    f.dirtyCount = 0;
    const EngineRect view = Viewport::GetRect();
    // A redraw asked for (a switch of the view, a new day) draws the moving
    // objects anew too.
    if (v.fullRedraw || v.objectRedraw || v.partialRedraw)
        ForgetMoverReplay(world);
    // Viewport 0 alone keeps its still layer; any other pass leaves the
    // kept picture to be drawn again whole.
    f.stillPass = f.keepStillLayer && Viewport::GetActiveCount() == 1 && n == 0;
    if (!f.stillPass) {
        f.stillKept = false;
        f.still.Forget();
    }
    if (Viewport::GetActiveCount() == 1) {
        const bool whole = v.fullRedraw != 0 || !f.keptCopied;
        const int32_t shiftX = f.scrollPending ? f.scrollDx : 0, shiftY = f.scrollPending ? f.scrollDy : 0;
        // The kept picture's strips: those the scroll uncovered of it, none
        // while the screen stays within the margins around it.
        const EngineRect kept = KeptArea(f);
        const int32_t keptX = f.stillPass ? f.keptShiftX : shiftX,
                      keptY = f.stillPass ? f.keptShiftY : shiftY;
        if (v.fullRedraw) {
            f.dirtyCount = 1;
            f.dirty[0] = kept;
            RedrawDirtyRegion(f);
        } else if (f.scrollPending && (f.scrollDx != 0 || f.scrollDy != 0)) {
            f.dirtyCount = DirtyStrips(kept, keptX, keptY, f.dirty);
            // A rebuild asked for as well needs the whole walk.
            if (v.partialRedraw || v.objectRedraw || !ScrollDrawLists(f, f.scrollDx, f.scrollDy))
                RedrawDirtyRegion(f);
        } else if (v.partialRedraw || v.objectRedraw) {
            RebuildDrawLists(f);
        }
        if (f.stillPass) {
            const int32_t strips = whole ? 0 : f.dirtyCount;
            ClearRequests(f);
            StillLayerFrame(f, whole, strips, f.dirty, shiftX, shiftY, keptX, keptY);
            return;
        }
        DrawWaterPass(f);
        ClearRequests(f);
        ResetFrameLists(f);
        return;
    }
    if (n == 0) {
        if (v.fullRedraw) {
            f.dirtyCount = 1;
            f.dirty[0] = view;
        } else if (f.scrollPending && (f.scrollDx != 0 || f.scrollDy != 0)) {
            f.dirtyCount = DirtyStrips(view, f.scrollDx, f.scrollDy, f.dirty);
        }
    } else {
        Engine::FillRect(0xFF000000u, view);
    }
    // With several viewports, one without dirty rectangles is drawn whole.
    RedrawDirtyRegion(f);
    DrawWaterPass(f);
    ClearRequests(f);
    ResetFrameLists(f);
}

int32_t ShownBuildingFrame(MapViewFrame& f, ObjectHandle building, int32_t first, int32_t frameCount) {
    if (frameCount <= 1)
        return 0;
    auto [at, added] = f.buildingFrames.try_emplace(building, first);
    if (at->second < 1 || at->second >= frameCount)
        at->second = 1;
    return at->second;
}

void AdvanceBuildingAnimations(MapViewFrame& f, uint32_t t) {
    auto& animations = GetFactoryLookupMap();
    const bool animating = f.objectDetail != 0 && MapViewOf(*f.world).showBuildings;
    for (auto& [image, a] : animations)
        a.due = animating && t - a.lastChange >= a.frameMs;
    if (animating) {
        for (const BuildingRecord& b : f.lists.buildings) {
            const auto frame = f.buildingFrames.find(b.building);
            const auto animation = animations.find(b.image);
            if (frame == f.buildingFrames.end() || animation == animations.end())
                continue;
            if (animation->second.due)
                frame->second = frame->second + 1 >= animation->second.frameCount ? 1 : frame->second + 1;
        }
    }
    for (auto& [image, a] : animations)
        if (t - a.lastChange >= a.frameMs)
            a.lastChange = t;
}

int32_t ShownModuleFrame(MapViewFrame& f, ObjectHandle factory, uint32_t module,
                         const BuildingAnimation& animation) {
    if (animation.frameCount <= 1 || f.objectDetail == 0)
        return 0;
    auto [at, added] = f.moduleFrames.try_emplace({factory, module}, 1);
    if (at->second < 1 || at->second >= animation.frameCount)
        at->second = 1;
    else if (!added && animation.due)
        at->second = at->second + 1 >= animation.frameCount ? 1 : at->second + 1;
    return at->second;
}

void UpdateCursorCell(World& world) {
    int32_t mx = 0, my = 0;
    if (const auto& mouse = GetViewHooks().cursorPosition)
        mouse(mx, my);
    const WorldMap& map = world.Map();
    const MapCell cell = Viewport::ScreenToCell({mx, my});
    const int32_t w = int32_t(map.GetWidth()), h = int32_t(map.GetHeight());
    if (w > 0 && h > 0)
        Viewport::SetCursorCell(std::clamp(cell.x, 0, w - 1), std::clamp(cell.y, 0, h - 1));
    MapViewState& v = MapViewOf(world);
    if (v.cursorMarkerShown) {
        // The first frame after SkipCursorInfoOnce shows no marker.
        if (v.cursorInfoArmed) {
            const MapCell c = Viewport::GetCursorCell();
            QueueCursorMarker(world, c.x, c.y);
        } else {
            v.cursorInfoArmed = 1;
        }
    }
    DrawTextQueue(world);
}

void SkipCursorInfoOnce(World& world) {
    MapViewOf(world).cursorInfoArmed = 0;
}

// Whether the one viewport shows the view its lists were walked for, as
// it stood then: a frame drawn whole then keeps the picture where it
// stands, so that it draws what the scrolled frame before drew (the same
// blocks listed); any other puts the screen in the middle of the picture.
bool ShowsTheListedView(const MapViewFrame& f) {
    if (!f.listsKept || Viewport::GetCurrent() != 0 || Viewport::GetActiveCount() != 1 || f.scrollPending)
        return false;
    int32_t tw = 0, th = 0;
    Viewport::GetTileSize(tw, th);
    return Viewport::GetOrigin() == f.listedOrigin && Viewport::GetRect() == f.listedView &&
           tw == f.listedTileWidth && th == f.listedTileHeight;
}

void RenderMapFrame(World& world) {
    MapViewFrame& f = MapViewFrameOf(world);
    MapViewState& v = MapViewOf(world);
    const WorldMap& map = world.Map();
    f.mapWidth = int32_t(map.GetWidth());
    f.mapHeight = int32_t(map.GetHeight());
    f.terrainBlocksDrawn = f.waterBlocksDrawn = f.overlaySquaresDrawn = f.blocksVisited = 0;
    f.keptPixelsDrawn = 0;
    if (f.scrollMovedFurther)
        v.RequestFullRedraw();
    f.keptCopied = !v.fullRedraw && Viewport::GetCurrent() == 0;
    PointI32 keptShift{f.scrollPending ? f.scrollDx : 0, f.scrollPending ? f.scrollDy : 0};
    if (f.keptCopied)
        Engine::ScrollScreen(keptShift.x, keptShift.y, &keptShift);
    else if (f.viewMoved || !ShowsTheListedView(f))
        Engine::CentreScreen();
    f.viewMoved = 0;
    f.keptShiftX = keptShift.x;
    f.keptShiftY = keptShift.y;
    if (GameClock* clock = GetGameClock(world)) {
        const GameDate date = clock->GetDate();
        if (date.day != f.lastDay) {
            f.lastDay = date.day;
            const uint32_t month = std::min<uint32_t>(date.month, 11);
            const uint32_t next = month == 11 ? 0 : month + 1;
            const uint32_t alpha = SeasonBlendAlpha(date.day, clock->GetDaysInMonth(), SeasonOfMonth(month),
                                                    SeasonOfMonth(next));
            v.RequestFullRedraw();
            v.RequestObjectRedraw();
            f.blendColour = InterfaceStateOf(world).SeasonSetting() == 1 ? alpha << 24 : 0;
        }
    }
    Engine::BeginFrame();
    const int32_t previous = Viewport::GetCurrent();
    for (int32_t n = 0; n < Viewport::MaxCount(); ++n) {
        if (!Viewport::IsActive(n))
            continue;
        f.drawStamp = ++f.passCount;
        RenderViewport(world, n);
    }
    if (f.debugOverlay)
        DrawDebugBlocks(f);
    UpdateCursorCell(world);
    Viewport::Select(previous);
}
