// The water pass: each frame the listed water blocks are drawn over the
// picture with their two texture layers drifting and their corners moved
// by the waves of their water record, the shore blended into the land.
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

} // namespace map_frame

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
