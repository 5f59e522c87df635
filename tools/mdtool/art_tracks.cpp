#include "tools/mdtool/art_tracks.h"

#include "data/generated/route_tables.h"
#include "transport/special_track.h"
#include "view/overhead_masts.h"
#include "view/special_track_drawing.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <set>
#include <tuple>

namespace mdtool::art {
namespace {

// A quarter turn in eight steps: cosines of 0, 11.25, ..., 90 degrees.
constexpr float kQuarterCos[9] = {1.0f,        0.98078528f, 0.92387953f, 0.83146961f, 0.70710678f,
                                  0.55557023f, 0.38268343f, 0.19509032f, 0.0f};

// Unit steps of the four directions (1 north, 2 east, 4 south, 8 west) on
// the map.
constexpr float kStepX[4] = {0, 1, 0, -1};
constexpr float kStepY[4] = {-1, 0, 1, 0};

constexpr float kBallastHalf = 0.2f; // of a tile
constexpr float kRailOffset = 0.11f;
constexpr float kRailHalf = 0.025f;
constexpr uint32_t kBallast = 0xFFA8A098u;
constexpr uint32_t kRail = 0xFFF0F0F0u;
constexpr uint32_t kBuffer = 0xFFC03020u;
constexpr uint32_t kWire = 0xFF303030u;
constexpr uint32_t kMast = 0xFF606870u;
constexpr float kWireLift = 34.0f; // pixels
constexpr int32_t kOverheadTop = 44;

// A picture of a footprint of w x h tiles: the projection of local map
// points (tiles from the footprint's top corner) with a lift in pixels.
struct Canvas {
    ArtImage image;
    int32_t w, h, top;
    // Pixels per tile across and down, and where the footprint's top corner is.
    float sx = 60.0f, sy = 20.0f, ox, oy;

    Canvas(int32_t aw, int32_t ah, int32_t aTop)
        : image((aw + ah) * 60, (aw + ah) * 20 + aTop), w(aw), h(ah), top(aTop), ox(float(ah) * 60.0f),
          oy(float(aTop)) {
        // The hotspot markers: the footprint's bottom corner and its extent.
        image.Set(w * 60 - 1, 0, kKeyColour);
        image.Set((w + h) * 60 - 1, 0, kKeyColour);
        image.Set(0, top + (w + h) * 20 - 1, kKeyColour);
    }
    // A square picture of cells, each a tile's diamond stretched over it.
    explicit Canvas(int32_t side) : image(side, side), w(1), h(1), top(0), ox(0), oy(0) {}
    void SelectCell(int32_t left, int32_t cellTop, int32_t side) {
        sx = sy = float(side) / 2;
        ox = float(left) + sx;
        oy = float(cellTop);
    }
    Point At(float mx, float my, float lift = 0) const {
        return {(mx - my) * sx + ox, (mx + my) * sy + oy - lift};
    }
    // A band on the ground between two offsets across a straight run.
    void Band(float ax, float ay, float bx, float by, float off0, float off1, uint32_t colour) {
        const float len = std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
        if (len <= 0)
            return;
        const float nx = -(by - ay) / len, ny = (bx - ax) / len;
        image.FillPolygon({At(ax + nx * off0, ay + ny * off0), At(bx + nx * off0, by + ny * off0),
                           At(bx + nx * off1, by + ny * off1), At(ax + nx * off1, ay + ny * off1)},
                          colour);
    }
    // A band on the ground between two radii of a quarter circle round
    // (cx, cy), from the axis (ux, uy) to the axis (vx, vy).
    void Arc(float cx, float cy, float ux, float uy, float vx, float vy, float r0, float r1,
             uint32_t colour) {
        std::vector<Point> outline;
        for (int i = 0; i <= 8; ++i) {
            const float c = kQuarterCos[i], s = kQuarterCos[8 - i];
            outline.push_back(At(cx + r0 * (c * ux + s * vx), cy + r0 * (c * uy + s * vy)));
        }
        for (int i = 8; i >= 0; --i) {
            const float c = kQuarterCos[i], s = kQuarterCos[8 - i];
            outline.push_back(At(cx + r1 * (c * ux + s * vx), cy + r1 * (c * uy + s * vy)));
        }
        image.FillPolygon(outline, colour);
    }
    // A line in the picture, width in pixels.
    void Line(Point a, Point b, float width, uint32_t colour) { image.FillStroke(a, b, width, colour); }
};

// The directions drawn on each local cell of a piece: the cell's own, and
// the side towards a covered neighbour that runs into it (where a switch's
// branch leaves the straight track).
std::vector<uint32_t> CellMasks(int32_t type, int32_t rotation, int32_t w, int32_t h) {
    std::vector<uint32_t> masks(size_t(w * h), 0);
    for (int32_t ly = 0; ly < h; ++ly)
        for (int32_t lx = 0; lx < w; ++lx)
            if (SpecialTrackAreaCode(lx, ly, type, rotation) > 0)
                masks[size_t(ly * w + lx)] = SpecialTrackDirections(lx, ly, type, rotation) & 15u;
    std::vector<uint32_t> out = masks;
    for (int32_t ly = 0; ly < h; ++ly)
        for (int32_t lx = 0; lx < w; ++lx)
            for (int d = 0; d < 4; ++d) {
                if (!(masks[size_t(ly * w + lx)] & (1u << d)))
                    continue;
                const int32_t nx = lx + int32_t(kStepX[d]), ny = ly + int32_t(kStepY[d]);
                if (nx < 0 || ny < 0 || nx >= w || ny >= h ||
                    SpecialTrackAreaCode(nx, ny, type, rotation) <= 0)
                    continue;
                out[size_t(ny * w + nx)] |= 1u << ((d + 2) % 4);
            }
    return out;
}

// Two sides that meet at a corner of the tile: a curve.
bool IsBend(uint32_t mask) {
    return mask == 3 || mask == 6 || mask == 12 || mask == 9;
}

void PaintTrackCell(Canvas& c, int32_t lx, int32_t ly, uint32_t mask, float off0, float off1,
                    uint32_t colour) {
    const float mx = float(lx) + 0.5f, my = float(ly) + 0.5f;
    if (IsBend(mask)) {
        // The arc round the corner the two sides share.
        const int a = mask == 9 ? 3 : (mask == 3 ? 0 : mask == 6 ? 1 : 2), b = (a + 1) % 4;
        const float cx = mx + 0.5f * (kStepX[a] + kStepX[b]), cy = my + 0.5f * (kStepY[a] + kStepY[b]);
        // From the corner the sides' middles lie against the other side's step.
        c.Arc(cx, cy, -kStepX[b], -kStepY[b], -kStepX[a], -kStepY[a], 0.5f + off0, 0.5f + off1, colour);
        return;
    }
    for (int d = 0; d < 4; ++d) {
        if (!(mask & (1u << d)))
            continue;
        // From a little behind the middle, so that spokes meet without a notch.
        const float back = kBallastHalf;
        c.Band(mx - kStepX[d] * back, my - kStepY[d] * back, mx + kStepX[d] * 0.5f, my + kStepY[d] * 0.5f,
               off0, off1, colour);
    }
}

ArtImage PaintPiece(int32_t type, int32_t rotation, int32_t w, int32_t h) {
    Canvas c(w, h, 0);
    const std::vector<uint32_t> masks = CellMasks(type, rotation, w, h);
    for (const auto& [off0, off1, colour] :
         {std::tuple{-kBallastHalf, kBallastHalf, kBallast},
          std::tuple{-kRailOffset - kRailHalf, -kRailOffset + kRailHalf, kRail},
          std::tuple{kRailOffset - kRailHalf, kRailOffset + kRailHalf, kRail}})
        for (int32_t ly = 0; ly < h; ++ly)
            for (int32_t lx = 0; lx < w; ++lx) {
                // A cell whose ways curve shows each way (a curve where its
                // sides meet at a corner), else its directions.
                uint32_t ways[4];
                const uint32_t n = SpecialTrackWays(lx, ly, type, rotation, ways);
                const bool curves = std::any_of(ways, ways + n, IsBend);
                for (uint32_t i = 0; curves && i < n; ++i)
                    PaintTrackCell(c, lx, ly, ways[i], off0, off1, colour);
                if (const uint32_t m = masks[size_t(ly * w + lx)]; !curves && m)
                    PaintTrackCell(c, lx, ly, m, off0, off1, colour);
            }
    // Where the track ends on the piece, a buffer across it.
    for (int32_t ly = 0; ly < h; ++ly)
        for (int32_t lx = 0; lx < w; ++lx)
            if (const uint32_t m = masks[size_t(ly * w + lx)]; std::popcount(m) == 1) {
                const int across = (std::countr_zero(m) + 1) % 4;
                const float mx = float(lx) + 0.5f, my = float(ly) + 0.5f;
                c.Band(mx - kStepX[across] * 0.3f, my - kStepY[across] * 0.3f, mx + kStepX[across] * 0.3f,
                       my + kStepY[across] * 0.3f, -0.08f, 0.08f, kBuffer);
            }
    return std::move(c.image);
}

// The overhead line: over every run a wire, and a mast with its arm at a
// corner of each covered cell, clear of the track.
ArtImage PaintOverhead(int32_t type, int32_t rotation, int32_t w, int32_t h) {
    Canvas c(w, h, kOverheadTop);
    const std::vector<uint32_t> masks = CellMasks(type, rotation, w, h);
    for (int32_t ly = 0; ly < h; ++ly)
        for (int32_t lx = 0; lx < w; ++lx) {
            const uint32_t m = masks[size_t(ly * w + lx)];
            if (!m)
                continue;
            const float mx = float(lx) + 0.5f, my = float(ly) + 0.5f;
            const Point foot = c.At(float(lx) + 0.12f, float(ly) + 0.12f);
            const Point head = c.At(float(lx) + 0.12f, float(ly) + 0.12f, kWireLift + 4);
            c.Line(foot, head, 3.0f, kMast);
            c.Line(head, c.At(mx, my, kWireLift + 4), 1.5f, kMast);
            for (int d = 0; d < 4; ++d)
                if (m & (1u << d))
                    c.Line(c.At(mx, my, kWireLift),
                           c.At(mx + kStepX[d] * 0.5f, my + kStepY[d] * 0.5f, kWireLift), 1.5f, kWire);
        }
    return std::move(c.image);
}

// A mast of the overhead line over plain track of one direction pattern:
// frame 0 its foot on the ground, frame 1 the mast with its arm and the
// wire over the tile. It stands behind the track, on the side towards the
// top of the screen.
ArtImage PaintMast(int32_t frame, uint32_t pattern) {
    Canvas c(1, 1, kOverheadTop);
    const bool alongY = (pattern & 5u) != 0;
    const float mx = alongY ? 0.5f - 0.32f : 0.5f, my = alongY ? 0.5f : 0.5f - 0.32f;
    if (frame == 0) {
        const float r = 0.06f;
        c.image.FillPolygon(
            {c.At(mx - r, my - r), c.At(mx + r, my - r), c.At(mx + r, my + r), c.At(mx - r, my + r)}, kMast);
        return std::move(c.image);
    }
    const Point head = c.At(mx, my, kWireLift + 4);
    c.Line(c.At(mx, my), head, 3.0f, kMast);
    c.Line(head, c.At(0.5f, 0.5f, kWireLift + 4), 1.5f, kMast);
    for (int d = 0; d < 4; ++d)
        if (pattern & (1u << d))
            c.Line(c.At(0.5f, 0.5f, kWireLift),
                   c.At(0.5f + kStepX[d] * 0.5f, 0.5f + kStepY[d] * 0.5f, kWireLift), 1.5f, kWire);
    return std::move(c.image);
}

// How a route type looks from above: bands across its run, outermost first.
struct RouteLook {
    struct Layer {
        float off0, off1;
        uint32_t colour;
    };
    std::vector<Layer> layers;
    uint32_t sleepers = 0; // across the bed of a track; 0 none
};

constexpr uint32_t kAsphalt = 0xFF585858u;
constexpr uint32_t kRoadLine = 0xFFE8E8D8u;

RouteLook LookOf(const RouteBuilderRow& r) {
    const auto rails = [](uint32_t bed, float bedHalf, uint32_t rail) {
        return RouteLook{{{-bedHalf, bedHalf, bed},
                          {-kRailOffset - kRailHalf, -kRailOffset + kRailHalf, rail},
                          {kRailOffset - kRailHalf, kRailOffset + kRailHalf, rail}},
                         0xFF6A5040u};
    };
    if (r.RouteType == 2)
        return {{{-0.3f, 0.3f, kAsphalt}, {-0.015f, 0.015f, kRoadLine}}};
    if (r.IsMonoRail)
        return {{{-0.09f, 0.09f, 0xFF9098A0u}, {-0.035f, 0.035f, 0xFFD0D4D8u}}};
    if (r.IsSupraConductor)
        return {{{-0.16f, 0.16f, 0xFFB8C0C8u}, {-0.1f, -0.06f, 0xFF3050A0u}, {0.06f, 0.1f, 0xFF3050A0u}}};
    if (r.IsHorseTrack)
        return rails(0xFF9A7A50u, 0.22f, 0xFF707070u);
    if (r.IsHighSpeedTrack)
        return rails(0xFF807870u, kBallastHalf, 0xFFFFFFFFu);
    return rails(kBallast, kBallastHalf, kRail);
}

// The cell of atlas entry e (0 to 15): entry e at (e - 1) mod 4, (e - 1)
// div 4 of the grid; entry 0 shares the last cell.
void SelectAtlasCell(Canvas& c, int32_t entry) {
    constexpr int32_t kCell = 64;
    const int32_t cell = entry == 0 ? 15 : entry - 1;
    c.SelectCell(cell % 4 * kCell, cell / 4 * kCell, kCell);
}

void PaintRouteCell(Canvas& c, uint32_t mask, const RouteLook& look) {
    for (size_t i = 0; i < look.layers.size(); ++i) {
        const RouteLook::Layer& layer = look.layers[i];
        PaintTrackCell(c, 0, 0, mask, layer.off0, layer.off1, layer.colour);
        // Sleepers on the bed of straight runs and spokes, one in the middle.
        if (i != 0 || !look.sleepers || IsBend(mask))
            continue;
        for (int d = 0; d < 4; ++d) {
            if (!(mask & (1u << d)))
                continue;
            for (float t : {0.0f, 0.2f, 0.4f}) {
                const float ax = 0.5f + kStepX[d] * (t - 0.03f), ay = 0.5f + kStepY[d] * (t - 0.03f);
                const float bx = 0.5f + kStepX[d] * (t + 0.03f), by = 0.5f + kStepY[d] * (t + 0.03f);
                c.Band(ax, ay, bx, by, layer.off0 * 0.85f, layer.off1 * 0.85f, look.sleepers);
            }
        }
    }
}

} // namespace

ArtImage PaintRouteAtlas(const RouteBuilderRow& row) {
    const RouteLook look = LookOf(row);
    Canvas atlas(256);
    for (uint32_t mask = 1; mask < 16; ++mask) {
        SelectAtlasCell(atlas, int32_t(mask));
        PaintRouteCell(atlas, mask, look);
    }
    return std::move(atlas.image);
}

std::vector<std::pair<std::string, ArtImage>> PaintRouteAtlases() {
    std::vector<std::pair<std::string, ArtImage>> out;
    const RouteLook plainTrack = LookOf(RouteBuilderRow{});
    // A station's track that no route has reached yet has no type (row 0):
    // its bed alone.
    if (const RouteBuilderRow* none = RouteBuilderTable::Find(0); none && none->GfxIndex == 0) {
        Canvas atlas(256);
        const RouteLook bed{{{-kBallastHalf, kBallastHalf, kBallast}}};
        for (uint32_t mask = 1; mask < 16; ++mask) {
            SelectAtlasCell(atlas, int32_t(mask));
            PaintRouteCell(atlas, mask, bed);
        }
        out.emplace_back("gfx/routes/000_0_00_00_00_bed.tga", std::move(atlas.image));
    }
    for (int32_t row = 0; row < RouteBuilderTable::RowCount(); ++row) {
        const RouteBuilderRow* r = RouteBuilderTable::Find(row);
        // Only the route types laid on the ground; bridges and tunnels draw their own.
        if (!r || r->ConstructionCost <= 0 || r->IsBridge != 0 || r->GfxIndex <= 0 || r->GfxIndex > 254)
            continue;
        const RouteLook look = LookOf(*r);
        char name[64];
        const bool road = r->RouteType == 2;
        std::snprintf(name, sizeof name, "gfx/routes/%03d_0_00_00_00_%s.tga", r->GfxIndex,
                      road ? "road" : "track");
        out.emplace_back(name, PaintRouteAtlas(*r));
        if (!road)
            continue;
        // Level crossings: the road straight on, the track across it.
        Canvas crossings(256);
        RouteBuilderRow fast, horse;
        fast.IsHighSpeedTrack = 1;
        horse.IsHorseTrack = 1;
        const std::pair<int32_t, RouteLook> tracks[] = {
            {0, plainTrack}, {4, LookOf(fast)}, {8, LookOf(horse)}};
        for (const auto& [base, track] : tracks)
            for (int32_t i = 0; i < 3; ++i) {
                SelectAtlasCell(crossings, base + i);
                const uint32_t roadMask = i == 1 ? 5u : i == 2 ? 10u : 15u;
                PaintRouteCell(crossings, roadMask, look);
                if (i != 0) {
                    RouteLook rails = track;
                    rails.layers.erase(rails.layers.begin()); // no bed over the road
                    rails.sleepers = 0;
                    PaintRouteCell(crossings, roadMask ^ 15u, rails);
                }
            }
        std::snprintf(name, sizeof name, "gfx/routes/%03d_0_01_00_00_crossing.tga", r->GfxIndex);
        out.emplace_back(name, std::move(crossings.image));
    }
    return out;
}

std::vector<std::pair<std::string, ArtImage>> PaintOverheadMasts() {
    std::vector<std::pair<std::string, ArtImage>> out;
    bool overhead = false;
    for (int32_t row = 0; row < RouteBuilderTable::RowCount(); ++row)
        if (const RouteBuilderRow* r = RouteBuilderTable::Find(row))
            overhead = overhead || r->OverheadLine != 0;
    if (!overhead)
        return out;
    for (uint32_t pattern : {1u, 2u, 4u, 8u, 5u, 10u}) {
        const int32_t field = OverheadMastField(pattern, 0, 0);
        for (int32_t frame : {kMastFootFrame, kMastFrame}) {
            char name[96];
            std::snprintf(name, sizeof name, "gfx/routes/%03d_masts/%03d_0_%02d_%02d_00_mast.tga",
                          kOverheadMastSet, kOverheadMastSet, frame, field);
            out.emplace_back(name, PaintMast(frame, pattern));
        }
    }
    return out;
}

std::vector<std::pair<std::string, ArtImage>> PaintSpecialTracks() {
    std::set<int32_t> sets;
    bool overhead = false;
    for (int32_t row = 0; row < RouteBuilderTable::RowCount(); ++row)
        if (const RouteBuilderRow* r = RouteBuilderTable::Find(row)) {
            if (r->SpecialTrackGfxIndex > 0 && r->SpecialTrackGfxIndex <= 254)
                sets.insert(r->SpecialTrackGfxIndex);
            overhead = overhead || r->OverheadLine != 0;
        }
    std::vector<std::pair<std::string, ArtImage>> out;
    const auto add = [&out](int32_t set, const char* what, int32_t type, int32_t rotation, ArtImage image) {
        char name[96];
        std::snprintf(name, sizeof name, "gfx/routes/%03d_%s/%03d_0_%02d_%02d_00_%s.tga", set, what,
                      kSpecialTrackSpriteNumber, type, rotation, what);
        out.emplace_back(name, std::move(image));
    };
    for (int32_t type = 0; type < SpecialTracksTable::RowCount(); ++type) {
        if (!SpecialTracksTable::Find(type))
            continue;
        // Every rotation a piece may be placed in, whatever the row offers.
        for (int32_t rotation = 0; rotation < 4; ++rotation) {
            uint32_t w = 0, h = 0;
            if (!SpecialTrackFootprint(type, rotation, w, h))
                break;
            for (int32_t set : sets)
                add(set, "pieces", type, rotation, PaintPiece(type, rotation, int32_t(w), int32_t(h)));
            if (overhead)
                add(kOverheadLineSet, "overhead", type, rotation,
                    PaintOverhead(type, rotation, int32_t(w), int32_t(h)));
        }
    }
    return out;
}

} // namespace mdtool::art
