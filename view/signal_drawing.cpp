/*
 * Finds the barriers and signals of a tile for the draw lists and queues their sprites each frame.
 * The collecting calls append records that hold places, and for barriers both pictures; whether a
 * crossing is closed, or how a signal's lamps stand, is asked of the world only while drawing.
 * Signal records hold no pointer to the signal, which is looked up again by tile at each draw.
 */
#include "view/signal_drawing.h"

#include "engine/graphic_sets.h"
#include "engine/tiled_image.h"
#include "transport/signals.h"
#include "vehicles/moving_object.h"
#include "view/interface_state.h"
#include "view/object_drawing_parts.h"
#include "world/game_clock.h"
#include "world/world_map.h"
#include "world/yearly_modifiers.h"

namespace {

constexpr int32_t kSignalDrawingRouteKind = 8;
constexpr uint32_t kSignalDrawingUntinted = 0xFFFFFFFFu;
// Laid over the map with the picture's own alpha.
constexpr int32_t kSignalDrawingBlendPlain = 1;
// The transport modes whose lanes cross on a level crossing.
constexpr uint32_t kRoadMode = 0;
constexpr uint32_t kRailMode = 1;

// Fields A and B are shared state that the fetch goes by, so both are set on every call; a value
// left by an earlier fetch would pick another picture.
const TiledImage* Picture(int32_t number, int32_t frame, int32_t fieldA, int32_t fieldB) {
    GraphicSets::SetFieldA(uint8_t(fieldA));
    GraphicSets::SetFieldB(uint8_t(fieldB));
    return SpriteFetch(kSignalDrawingRouteKind, number, frame);
}

bool HeldByMover(World& world, uint32_t mode, int32_t x, int32_t y) {
    for (uint32_t lane = 0; lane < 2; ++lane) {
        const uint32_t holder = PeekLaneHolder(world, mode, x, y, lane, 0);
        // A holder's number alone is not enough: the object must still exist, so a leftover number
        // does not hold the barriers shut.
        if (holder != 0 && GetMovingObject(world, holder))
            return true;
    }
    return false;
}

} // namespace

bool BarrierPlace(uint32_t pattern, int32_t i, int32_t& field, int32_t& part) {
    // Each barrier stands at the corner of the tile to the right of the road
    // as traffic comes in, its arm across the road.
    static constexpr int32_t kAlongY[2][2] = {{2, 8}, {3, 5}};
    static constexpr int32_t kAlongX[2][2] = {{0, 6}, {1, 7}};
    if ((pattern != 5 && pattern != 10) || i < 0 || i > 1)
        return false;
    // Field first, then part: pattern 10 with i = 1 gives field 1 and part 7.
    const auto& place = pattern == 5 ? kAlongY[i] : kAlongX[i];
    field = place[0];
    part = place[1];
    return true;
}

int32_t BarrierFrame(uint32_t unitSystem) {
    return unitSystem == 1 ? 1 : 0;
}

int32_t SignalFrame(int32_t kind, uint8_t style) {
    // Kind 1 in a nonzero style gives 1 + 2 = 3; any other kind in style 0 gives 0.
    return (kind == 1 ? 1 : 0) + 2 * (style != 0 ? 1 : 0);
}

int32_t SignalField(uint32_t pattern) {
    return pattern == 5 ? 0 : pattern == 10 ? 3 : -1;
}

int32_t SignalPart(uint32_t pattern) {
    return pattern == 5 ? 6 : pattern == 10 ? 5 : -1;
}

int32_t SignalLampField(World& world, uint32_t signalId, uint32_t pattern) {
    // A lamp per direction the track runs: red (1) while the block that way
    // is held, else green (0).
    const auto lamp = [&world, signalId](uint32_t direction) {
        return IsSignalBlocked(world, signalId, direction) ? 1 : 0;
    };
    // With direction 2 blocked and 0 free the field is 2; with both blocked it is 3.
    if (pattern == 5)
        return 2 * lamp(2) + lamp(0);
    if (pattern == 10)
        return 2 * lamp(1) + lamp(3);
    return 0;
}

int32_t CollectCrossing(World& world, int32_t x, int32_t y, uint32_t pattern, uint64_t order,
                        std::vector<CrossingRecord>& out) {
    // The frame is fixed here, so a change of the unit setting shows only in records collected
    // afterwards.
    const int32_t frame = BarrierFrame(InterfaceStateOf(world).UnitSystem());
    int32_t n = 0;
    for (int32_t i = 0; i < 2; ++i) {
        int32_t field = 0, part = 0;
        if (!BarrierPlace(pattern, i, field, part))
            return n;
        CrossingRecord r{x, y, part, nullptr, nullptr, order};
        r.open = Picture(kCrossingBarrierSet, frame, field, kBarrierOpen);
        r.closed = Picture(kCrossingBarrierSet, frame, field, kBarrierClosed);
        // Both pictures are needed, as drawing picks either without a test; a barrier lacking one
        // is left out by itself.
        if (!r.open || !r.closed)
            continue;
        out.push_back(r);
        ++n;
    }
    return n;
}

int32_t CollectSignal(World& world, int32_t x, int32_t y, uint32_t pattern, uint64_t order,
                      std::vector<SignalRecord>& out) {
    if ((pattern != 5 && pattern != 10) ||
        !GetSignal(world, world.Map().GetRouteSignal(uint32_t(x), uint32_t(y))))
        return 0;
    out.push_back({x, y, pattern, order});
    return 1;
}

bool CrossingClosedNow(World& world, int32_t x, int32_t y) {
    uint32_t until = 0;
    GameClock* clock = GetGameClock(world);
    const uint32_t now = clock ? clock->GetTime() : 0;
    // Closed up to and including the closing time: with until 100, the difference is 0 at 100 and
    // -1 at 101. Taken signed, it also holds when the clock wraps.
    if (world.Map().LookupCrossing(uint32_t(x), uint32_t(y), until) && int32_t(until - now) >= 0)
        return true;
    return HeldByMover(world, kRoadMode, x, y) || HeldByMover(world, kRailMode, x, y);
}

int32_t DrawCrossingList(World& world, const std::vector<CrossingRecord>& crossings) {
    int32_t n = 0;
    for (size_t i = 0; i < crossings.size();) {
        // The two barriers of a crossing lie side by side.
        const CrossingRecord& first = crossings[i];
        // Asked once per tile, so both barriers show the same state. The inner loop takes at least
        // this first record, so the outer one moves on.
        const bool closed = CrossingClosedNow(world, first.x, first.y);
        for (; i < crossings.size() && crossings[i].x == first.x && crossings[i].y == first.y; ++i) {
            const CrossingRecord& r = crossings[i];
            n += QueueAt(closed ? r.closed : r.open, r.x, r.y, r.part, kSignalDrawingUntinted,
                         kSignalDrawingBlendPlain, ObjectDepthKey(0, 1))
                     ? 1
                     : 0;
        }
    }
    return n;
}

bool DrawSignalPicture(int32_t kind, uint8_t style, int32_t x, int32_t y, uint32_t pattern, int32_t lamps,
                       uint32_t colour) {
    // Tested before the fetch, so the shared fields stay untouched and a part of -1 is never
    // queued.
    if (SignalField(pattern) < 0)
        return false;
    const TiledImage* image = Picture(kSignalSet, SignalFrame(kind, style), SignalField(pattern), lamps);
    return QueueAt(image, x, y, SignalPart(pattern), colour, kSignalDrawingBlendPlain, ObjectDepthKey(0, 1));
}

int32_t DrawSignalList(World& world, const std::vector<SignalRecord>& signals) {
    const MapRouteLayers& map = world.Map();
    int32_t n = 0;
    for (const SignalRecord& r : signals) {
        const Signal* signal = GetSignal(world, map.GetRouteSignal(uint32_t(r.x), uint32_t(r.y)));
        // The signal may have gone since the lists were built; its record is then passed over.
        if (!signal)
            continue;
        const uint32_t colour = signal->preview ? GetRouteUnderConstructionColor() : kSignalDrawingUntinted;
        n += DrawSignalPicture(signal->kind, signal->style, r.x, r.y, r.pattern,
                               SignalLampField(world, signal->id, r.pattern), colour)
                 ? 1
                 : 0;
    }
    return n;
}
