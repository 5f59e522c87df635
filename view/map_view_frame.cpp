#include "view/map_view_frame.h"
#include "view/map_frame_parts.h"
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

using namespace map_frame;

namespace map_frame {

constexpr int32_t kOverlayBaseSet = 200;
constexpr uint32_t kOverlayColour = 0x40000000u;
constexpr uint32_t kDebugBlockColour = 0x8FFFFFFFu;

bool Meets(const EngineRect& a, const EngineRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

const TerrainRow* TerrainOfCell(const MapGrid& map, int32_t x, int32_t y) {
    const WorldCell* cell = map.FindCell(uint32_t(x), uint32_t(y));
    return cell ? TerrainTable::Find(int32_t(cell->TerrainIndex())) : nullptr;
}

int32_t TerrainRowOfCell(const MapGrid& map, int32_t x, int32_t y) {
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
float ShoreCorner(const MapGrid& map, int32_t x, int32_t y, int32_t width, int32_t height, int32_t k) {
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

} // namespace map_frame

namespace map_frame {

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
    const MapTerrain& map = f.world->Map();
    const int32_t x2 = b.x < f.mapWidth - kBlock ? b.x + kBlock : b.x;
    const int32_t y2 = b.y < f.mapHeight - kBlock ? b.y + kBlock : b.y;
    const int32_t cx[4] = {b.x, x2, b.x, x2}, cy[4] = {b.y, b.y, y2, y2};
    const std::array<uint32_t, 4> corners = TerrainCornerWords(f.world->Map(), b.x, b.y);
    TextureHandle textures[4] = {};
    uint32_t colours[4] = {};
    for (int k = 0; k < 4; ++k) {
        textures[k] = images.Row(TerrainRowOfCell(map.Grid(), cx[k], cy[k]));
        const WorldCell* cell = map.Grid().FindCell(uint32_t(cx[k]), uint32_t(cy[k]));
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

BlockRecord MakeBlock(const MapGrid& map, int32_t x, int32_t y) {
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
void NoteWaterShape(const MapGrid& map, BlockRecord& b, int32_t width, int32_t height) {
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
void ListBlock(MapViewFrame& f, const MapGrid& map, BlockRecord b) {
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
        ForEachBlockUnder(f, clip, view, draw);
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
    const MapGrid& map = f.world->Map();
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
    const MapGrid& map = f.world->Map();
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

// The lists again from the remembered blocks, without terrain.
void RebuildDrawLists(MapViewFrame& f) {
    const MapGrid& map = f.world->Map();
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

// The overlay's quads are drawn without the engine's vertex buffers: the
// flag is off while this lives (the quads flushed) and as it was after.
class WithoutVertexBuffers {
public:
    WithoutVertexBuffers() : flag_(Engine::UseVertexBufferFlag()), kept_(flag_ ? *flag_ : 0) {
        if (flag_)
            *flag_ = 0;
    }
    ~WithoutVertexBuffers() {
        if (flag_)
            *flag_ = kept_;
    }
    WithoutVertexBuffers(const WithoutVertexBuffers&) = delete;
    WithoutVertexBuffers& operator=(const WithoutVertexBuffers&) = delete;

private:
    uint8_t* flag_;
    uint8_t kept_;
};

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
    const TextureHandle texture = MapOverlayTexture(*f.world);
    const Surface* surface = texture ? Engine::TextureSurface(texture) : nullptr;
    if (!surface)
        return;
    const WithoutVertexBuffers unbuffered;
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
}

// The map overlay over the rectangles (apart from each other) in one batch:
// each square's quad cut to each rectangle, where a clip to the rectangle
// would let it draw.
void DrawMapOverlayIn(MapViewFrame& f, const std::vector<EngineRect>& rects) {
    const TextureHandle texture = rects.empty() ? 0 : MapOverlayTexture(*f.world);
    const Surface* surface = texture ? Engine::TextureSurface(texture) : nullptr;
    if (!surface)
        return;
    const WithoutVertexBuffers unbuffered;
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
    QueueAirStationMarks(*f.world);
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

} // namespace map_frame

MapViewFrame& MapViewFrameOf(World& world) {
    MapViewFrame& frame = world.Attached<MapViewFrame>();
    frame.world = &world;
    return frame;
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

std::array<uint32_t, 4> TerrainCornerWords(const MapGrid& map, int32_t x, int32_t y) {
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
    const MapGrid& map = world.Map();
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
    const MapGrid& map = world.Map();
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
