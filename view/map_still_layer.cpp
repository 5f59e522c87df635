// The still layer of viewport 0, kept in the picture between frames: the
// terrain, the water and the sprites that stand still are drawn into it
// once, and a frame draws again only the places a scroll uncovered or a
// change touched, beside what moves, which is drawn every frame.
#include "view/map_frame_parts.h"
#include "view/map_view_frame.h"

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
#include "view/vehicle_drawing.h"
#include "world/game_clock.h"
#include "world/world_map.h"
#include <algorithm>
#include <climits>
#include <cmath>

namespace map_frame {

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
    ForEachBlockUnder(f, clip, view, draw);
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

} // namespace map_frame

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
