// Route construction workers: an animated figure on each way piece that a
// construction worker is laying, from the route builder's queue, until the
// piece's construction mark goes. Their times are game milliseconds; none
// is saved.
#pragma once

#include "view/screen_effects.h"

#include <cstdint>

class ConstructionWorkerEffect final : public ScreenEffect {
public:
    // How a worker knows that its work is over: the kind of the queued
    // step it stands on.
    enum EndKind : uint32_t {
        // The construction mark of its layer has left its tile.
        kMarkCleared = 0,
        // The bridge or tunnel piece in the tile's first (second) attachment
        // slot is gone or no longer under construction.
        kFirstSlotSpanBuilt = 1,
        kSecondSlotSpanBuilt = 2,
        // The special track `objectId` is gone or its count of steps still
        // to lay has dropped below `threshold`.
        kPieceCountedDown = 3,
    };

    // A worker of `workerType` (a RouteConstructionWorker row) on tile
    // (x, y) of route layer `layer` (1 track, 2 road), from game time
    // `start`; any end kind beyond the four above ends it at once.
    ConstructionWorkerEffect(int32_t aX, int32_t aY, int32_t aWorkerType, uint32_t aLayer, uint32_t aEndKind,
                             uint32_t start, uint32_t aObjectId = 0, uint32_t aThreshold = 0);
    void Update(World&, uint32_t) override {}
    // Drawn at the game clock's time.
    void Draw(World& world, uint32_t now) override;
    bool IsDone(World& world, uint32_t now) const override;
    // The picture at game time t, -1 for none (a type without frames or
    // time).
    int32_t FrameAt(uint32_t t) const;
    int32_t X() const { return x_; }
    int32_t Y() const { return y_; }
    uint32_t Layer() const { return layer_; }
    int32_t WorkerType() const { return workerType_; }
    uint32_t EndKind() const { return endKind_; }
    // Whether both wait for the same work: the same mark or span on the
    // same tile, or the same count of the same piece.
    bool SameWork(const ConstructionWorkerEffect& other) const {
        return x_ == other.x_ && y_ == other.y_ && layer_ == other.layer_ && endKind_ == other.endKind_ &&
               (endKind_ != kPieceCountedDown ||
                (objectId_ == other.objectId_ && threshold_ == other.threshold_));
    }
    // Images queued by the last Draw.
    uint32_t ImagesDrawn() const { return imagesDrawn_; }

private:
    int32_t x_, y_, workerType_;
    uint32_t layer_, endKind_, start_, objectId_, threshold_;
    uint32_t imagesDrawn_ = 0;
};

// The graphic-set number of the workers' pictures (set 7; the frame is the
// worker type, field B the step).
inline constexpr int32_t kConstructionWorkerNumber = 6;

// Places a worker on the tile of the next step of every job that a
// construction worker is at (a way piece, a bridge or tunnel piece or a
// special track still to lay), unless one stands there for it already.
void PlaceConstructionWorkers(World& world, uint32_t gameNow);
void PlaceConstructionWorkers(uint32_t gameNow);
