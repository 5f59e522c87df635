/*
 * Shows animated workers at the places where queued route construction is under way.
 * PlaceConstructionWorkers looks at the current step of each busy builder row and adds a
 * ConstructionWorkerEffect to the world's screen effects, unless the step is already finished or
 * has a worker. From then on the effect depends on the world and not on the queue: IsDone checks
 * whether the step's mark, span or piece has changed, and Draw picks the frame from the game
 * clock.
 */
#include "view/construction_workers.h"

#include "data/generated/route_tables.h"
#include "engine/draw_layers.h"
#include "engine/graphic_sets.h"
#include "engine/tiled_image.h"
#include "engine/viewport.h"
#include "transport/route_construction.h"
#include "transport/special_track.h"
#include "world/bridge_span.h"
#include "world/game_clock.h"
#include "world/object_manager.h"
#include "world/world_map.h"

namespace {

constexpr int32_t kEffectSet = 7;
constexpr int32_t kWorkerLayer = 1;

uint32_t GameNow(World& world) {
    const GameClock* clock = GetGameClock(world);
    return clock ? clock->GetCurrentTime() : 0;
}

// The route layer (1 track, 2 road) a route builder row lays.
uint32_t RowLayer(uint32_t row) {
    // 0 stands for a missing row or another route type; the placing loop uses it to reject steps
    // that need a layer.
    const RouteBuilderRow* r = RouteBuilderTable::Find(int32_t(row));
    return r && (r->RouteType == 1 || r->RouteType == 2) ? uint32_t(r->RouteType) : 0;
}

} // namespace

ConstructionWorkerEffect::ConstructionWorkerEffect(int32_t aX, int32_t aY, int32_t aWorkerType,
                                                   uint32_t aLayer, uint32_t aEndKind, uint32_t start,
                                                   uint32_t aObjectId, uint32_t aThreshold)
    : x_(aX), y_(aY), workerType_(aWorkerType), layer_(aLayer), endKind_(aEndKind), start_(start),
      objectId_(aObjectId), threshold_(aThreshold) {}

bool ConstructionWorkerEffect::IsDone(World& world, uint32_t) const {
    // This kind follows an object by id and needs no map position, so it is settled before the
    // bounds check. A piece that is gone or has another subtype counts as done. With a threshold
    // of 3 the worker stays at count 3 and leaves at 2.
    if (endKind_ == kPieceCountedDown) {
        const auto* piece = dynamic_cast<const SpecialTrack*>(BuildingFromId(world, objectId_));
        return !piece || piece->GetSubtype() != kSpecialTrackSubtype ||
               piece->GetCount() < int64_t(threshold_);
    }
    const MapRouteLayers& map = world.Map();
    // The sign is tested before the casts to unsigned. A position outside the map ends the effect.
    if (x_ < 0 || y_ < 0 || !map.Grid().InMap(uint32_t(x_), uint32_t(y_)))
        return true;
    const uint32_t x = uint32_t(x_), y = uint32_t(y_);
    switch (endKind_) {
    case kMarkCleared:
        return !map.GetRouteFlagA(layer_, x, y);
    case kFirstSlotSpanBuilt:
    case kSecondSlotSpanBuilt: {
        // The two kinds differ only in which object slot of the square holds the span. A span that
        // no longer exists ends the work just like a built one.
        const BridgeSpan* span = GetBridgeSpan(
            world, endKind_ == kFirstSlotSpanBuilt ? map.GetLayer1Object(x, y) : map.GetLayer2Object(x, y));
        return !span || (span->GetFlags() & BridgeSpan::kFlagUnderConstruction) == 0;
    }
    default:
        return true;
    }
}

int32_t ConstructionWorkerEffect::FrameAt(uint32_t t) const {
    const RouteConstructionWorkerRow* row = RouteConstructionWorkerTable::Find(workerType_);
    // Rejecting counts and durations of 0 or less also keeps the division below from dividing by
    // zero.
    if (!row || row->NrOfFrames <= 0 || row->MSPerFrame <= 0)
        return -1;
    const uint64_t frames = uint64_t(row->NrOfFrames);
    const uint64_t span = uint64_t(row->MSPerFrame) * frames;
    const uint64_t elapsed = t >= start_ ? t - start_ : 0;
    // The 64-bit product cannot overflow, and the last modulo loops the animation. With 8 frames
    // of 100 ms, 950 ms after the start gives 950 * 8 / 800 = 9, and 9 % 8 is frame 1. A time
    // before start_ shows frame 0.
    return int32_t(elapsed * frames / span % frames);
}

void ConstructionWorkerEffect::Draw(World& world, uint32_t) {
    // Cleared first, so a draw that returns early leaves a count of 0 and not that of the previous
    // call.
    imagesDrawn_ = 0;
    const int32_t frame = FrameAt(GameNow(world));
    if (frame < 0)
        return;
    GraphicSets::SetFieldA(0);
    // The frame must be set before the fetch and is put back to 0 right after it, ahead of the
    // early return, so it does not carry over to later sprite fetches.
    GraphicSets::SetFieldB(uint8_t(frame));
    const TiledImage* image = SpriteFetch(kEffectSet, kConstructionWorkerNumber, workerType_);
    GraphicSets::SetFieldB(0);
    if (!image || image->textures.empty())
        return;
    EngineRect screen, footprint;
    image->PlaceOnMap(x_, y_, screen, footprint, 0);
    if (Engine::QueueSpriteTinted(kWorkerLayer, TextureHandle(image->textures[0]), 0xFFFFFFFFu, screen,
                                  footprint, 0, 1, 1, 0, 0))
        ++imagesDrawn_;
}

void PlaceConstructionWorkers(uint32_t gameNow) {
    PlaceConstructionWorkers(CurrentWorld(), gameNow);
}

void PlaceConstructionWorkers(World& world, uint32_t gameNow) {
    ConstructionQueue& queue = GetConstructionQueue(world);
    const MapGrid& map = world.Map();
    std::vector<std::unique_ptr<ScreenEffect>>& effects = ScreenEffectsOf(world).effects;
    // Keeps repeated calls from stacking workers on one step: a candidate is refused while an
    // effect for the same work is still in the list.
    const auto standing = [&effects](const ConstructionWorkerEffect& candidate) {
        for (const auto& effect : effects)
            if (const auto* worker = dynamic_cast<const ConstructionWorkerEffect*>(effect.get()))
                if (worker->SameWork(candidate))
                    return true;
        return false;
    };
    for (uint32_t player = 0; player < queue.players.size(); ++player) {
        const std::vector<ConstructionRowRecord>& rows = queue.players[player];
        for (uint32_t row = 0; row < rows.size(); ++row) {
            const ConstructionRowRecord& record = rows[row];
            // Only the front job counts, and index must lie inside it; an index at its end means
            // there is no current step.
            if (!record.busy || record.jobs.empty() || record.index >= record.jobs.front().size())
                continue;
            const ConstructionStep& step = record.jobs.front()[record.index];
            const uint32_t layer = RowLayer(row);
            uint32_t type = 0, interval = 0, fields = 0;
            // Refuses step kinds numbered above the last one an effect knows, squares off the map,
            // and mark steps without a route layer, as there would be no flag to watch.
            // GetConstructionWorker comes last and supplies the worker type.
            if (step.kind > ConstructionWorkerEffect::kPieceCountedDown || !map.InMap(step.x, step.y) ||
                (step.kind == ConstructionWorkerEffect::kMarkCleared && layer == 0) ||
                !GetConstructionWorker(world, row, player, type, interval, fields))
                continue;
            // A step whose work is already done (its mark gone, its span
            // built, its piece counted down) gets no worker.
            auto worker = std::make_unique<ConstructionWorkerEffect>(int32_t(step.x), int32_t(step.y),
                                                                     int32_t(type), layer, step.kind, gameNow,
                                                                     step.handle, step.value);
            // The candidate is built before the checks because both IsDone and the comparison work
            // on a finished effect; a refused one is freed when the loop continues.
            if (worker->IsDone(world, gameNow) || standing(*worker))
                continue;
            AddScreenEffect(world, std::move(worker));
        }
    }
}
