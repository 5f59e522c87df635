#include "tools/mdtool/art_signals.h"

#include "view/signal_drawing.h"

#include <cmath>
#include <cstdio>

namespace mdtool::art {
namespace {

constexpr int32_t kTop = 44; // room above the tile, pixels
constexpr uint32_t kPostGrey = 0xFF707880u;
constexpr uint32_t kPostDark = 0xFF404448u;
constexpr uint32_t kWhite = 0xFFF4F4F0u;
constexpr uint32_t kRed = 0xFFD82020u;
constexpr uint32_t kBlack = 0xFF202020u;
constexpr uint32_t kLampRed = 0xFFFF3030u;
constexpr uint32_t kLampGreen = 0xFF30E060u;
constexpr uint32_t kHeadBlack = 0xFF18181Cu;
constexpr uint32_t kMarkerYellow = 0xFFF0C820u;

// A picture of one tile: local map points (tiles from the tile's top
// corner) projected with a lift in pixels; the marker pixels give a
// footprint of 1 x 1 tile.
struct Tile {
    ArtImage image{120, 40 + kTop};
    Tile() {
        image.Set(59, 0, kKeyColour);
        image.Set(119, 0, kKeyColour);
        image.Set(0, kTop + 39, kKeyColour);
    }
    Point At(float mx, float my, float lift = 0) const {
        return {(mx - my) * 60.0f + 60.0f, (mx + my) * 20.0f + float(kTop) - lift};
    }
    void Line(Point a, Point b, float width, uint32_t colour) { image.FillStroke(a, b, width, colour); }
    // A line in stripes of two colours, `count` of them.
    void Striped(Point a, Point b, float width, int32_t count, uint32_t c0, uint32_t c1) {
        for (int32_t i = 0; i < count; ++i) {
            const float t0 = float(i) / float(count), t1 = float(i + 1) / float(count);
            Line({a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0},
                 {a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1}, width, i % 2 == 0 ? c0 : c1);
        }
    }
    void Disc(Point c, float r, uint32_t colour) {
        image.FillShape(
            int32_t(c.x - r) - 1, int32_t(c.y - r) - 1, int32_t(c.x + r) + 2, int32_t(c.y + r) + 2, colour,
            [c, r](float x, float y) { return (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y) <= r * r; });
    }
    void Box(float left, float top, float right, float bottom, uint32_t colour) {
        image.FillPolygon({{left, top}, {right, top}, {right, bottom}, {left, bottom}}, colour);
    }
};

// Where barrier field A stands and which way its arm reaches across the
// road (a corner of the tile, the arm along the other axis).
struct BarrierGeometry {
    float px, py, ex, ey;
};
constexpr BarrierGeometry kBarriers[4] = {
    {0.86f, 0.14f, 0.86f, 0.72f}, // field 0: road along x, right corner
    {0.14f, 0.86f, 0.14f, 0.28f}, // field 1: road along x, left corner
    {0.86f, 0.86f, 0.28f, 0.86f}, // field 2: road along y, bottom corner
    {0.14f, 0.14f, 0.72f, 0.14f}, // field 3: road along y, top corner
};

constexpr float kPivotLift = 9.0f;

// A barrier: a post with a red lamp and an arm lowered across the road or
// raised; frame 1 a red and white arm, frame 0 a black and white one with
// a crossbuck on the post.
ArtImage PaintBarrier(int32_t frame, int32_t field, bool closed) {
    Tile t;
    const BarrierGeometry& g = kBarriers[field];
    const Point foot = t.At(g.px, g.py), pivot = t.At(g.px, g.py, kPivotLift);
    t.Line(foot, t.At(g.px, g.py, kPivotLift + 4), 3.0f, kPostGrey);
    const uint32_t stripe = frame == 1 ? kRed : kBlack;
    if (closed) {
        t.Striped(pivot, t.At(g.ex, g.ey, kPivotLift - 2), 2.5f, 6, kWhite, stripe);
    } else {
        t.Striped(pivot, {pivot.x + 3.0f, pivot.y - 32.0f}, 2.5f, 6, kWhite, stripe);
    }
    if (frame == 0) {
        const Point c = t.At(g.px, g.py, kPivotLift + 12);
        t.Line({c.x - 5, c.y - 4}, {c.x + 5, c.y + 4}, 2.0f, kWhite);
        t.Line({c.x - 5, c.y + 4}, {c.x + 5, c.y - 4}, 2.0f, kWhite);
    }
    t.Disc(t.At(g.px, g.py, kPivotLift + 5), 1.6f, closed ? kLampRed : kPostDark);
    return std::move(t.image);
}

// A signal beside the track: a post with a head showing a lamp (or an
// arm) for each way along the track, the upper for lamp bit 2, the lower
// for bit 1 of name field B; red (arm level) while that way is held, else
// green (arm raised). Style 1 has coloured lights on a black plate, style 0
// semaphore arms; kind 1 carries a yellow marker on its post.
ArtImage PaintSignal(int32_t kind, int32_t style, uint32_t pattern, int32_t lamps) {
    Tile t;
    const float px = pattern == 5 ? 0.82f : 0.2f, py = pattern == 5 ? 0.2f : 0.18f;
    const Point foot = t.At(px, py), head = t.At(px, py, 30.0f);
    t.Line(foot, head, 2.5f, style == 1 ? kPostDark : kPostGrey);
    if (kind == 1)
        t.Box(foot.x - 2.5f, foot.y - 12.0f, foot.x + 2.5f, foot.y - 8.0f, kMarkerYellow);
    const bool held[2] = {(lamps & 2) != 0, (lamps & 1) != 0};
    if (style == 1) {
        t.Box(head.x - 3.5f, head.y - 4.0f, head.x + 3.5f, head.y + 10.0f, kHeadBlack);
        for (int32_t i = 0; i < 2; ++i)
            t.Disc({head.x, head.y + 6.0f * float(i)}, 2.3f, held[i] ? kLampRed : kLampGreen);
        return std::move(t.image);
    }
    for (int32_t i = 0; i < 2; ++i) {
        const Point pivot{head.x, head.y + 7.0f * float(i)};
        const float side = i == 0 ? 1.0f : -1.0f;
        const Point end =
            held[i] ? Point{pivot.x + 10.0f * side, pivot.y} : Point{pivot.x + 8.0f * side, pivot.y - 6.0f};
        t.Striped(pivot, end, 2.5f, 3, kRed, kWhite);
        t.Disc(pivot, 1.6f, held[i] ? kLampRed : kLampGreen);
    }
    return std::move(t.image);
}

} // namespace

std::vector<std::pair<std::string, ArtImage>> PaintSignalsAndBarriers() {
    std::vector<std::pair<std::string, ArtImage>> out;
    char name[96];
    for (int32_t frame = 0; frame < kBarrierFrames; ++frame)
        for (int32_t field = 0; field < 4; ++field)
            for (int32_t b : {kBarrierOpen, kBarrierClosed}) {
                std::snprintf(name, sizeof name, "gfx/routes/%03d_0_%02d_%02d_%02d_barrier.tga",
                              kCrossingBarrierSet, frame, field, b);
                out.emplace_back(name, PaintBarrier(frame, field, b == kBarrierClosed));
            }
    for (int32_t kind = 0; kind < kSignalKindLooks; ++kind)
        for (int32_t style = 0; style < kSignalStyles; ++style)
            for (uint32_t pattern : {5u, 10u})
                for (int32_t lamps = 0; lamps < 4; ++lamps) {
                    std::snprintf(name, sizeof name, "gfx/routes/%03d_0_%02d_%02d_%02d_signal.tga",
                                  kSignalSet, SignalFrame(kind, uint8_t(style)), SignalField(pattern), lamps);
                    out.emplace_back(name, PaintSignal(kind, style, pattern, lamps));
                }
    return out;
}

} // namespace mdtool::art
