// The field machine of a crop farm: it drives once over the farm's footprint
// row by row, reports each tile it passes to the farm as harvested and then
// leaves. It holds no lanes and never blocks anybody; it is saved ("hvt1").
#pragma once

#include "vehicles/footprint_mover.h"

#include <cstdint>

inline constexpr int32_t kHarvesterSubtype = 4;
// The graphic-set kind of the machines' pictures.
inline constexpr int32_t kHarvesterGraphicKind = 18;
// The smallest footprint the sweep covers: its last four rows, four tiles
// shorter, need two tiles to turn in.
inline constexpr int32_t kHarvesterMinimumWidth = 6;
inline constexpr int32_t kHarvesterMinimumHeight = 5;

class Harvester : public FootprintMover {
public:
    static constexpr uint32_t kChunkBytes = 60;
    static constexpr uint32_t kStepMs = 1000;
    static constexpr uint32_t kStartDelayMs = 500;

    enum State : int32_t { kDriving = 0, kFinishing = 1, kDone = 2 };

    Harvester() : FootprintMover(kHarvesterSubtype) {}

    // Ties the machine to its farm and puts it on the tile (x, y), due to
    // start half a second after the current game time, heading for growing x.
    void Init(ObjectHandle factory, int32_t x, int32_t y);

    void Update(uint32_t now) override;
    void Serialize() override;
    bool IsReadyToBeRemoved() const override { return state_ == kDone; }
    ObjectHandle GetBlockerId() const override { return reserved_; }
    uint32_t GetSpeedLimit() const override;
    int32_t GetMovingKind() const override { return kMovingKindHarvester; }
    void Step() override;

    void Finish() { state_ = kFinishing; }
    // The graphic number of the machine for the farm's type in the current
    // year, -1 when the type lists none.
    int32_t GetHarvesterId() const;

    ObjectHandle GetFactoryId() const { return factory_; }
    int32_t GetState() const { return state_; }
    int32_t GetGraphicId() const { return harvesterId_; }

private:
    void SetLook(MoverPose& pose) const override;
    void ChooseStartDirection();

    ObjectHandle factory_ = 0;
    uint32_t reserved_ = 0;
    int32_t state_ = kDriving;
    int32_t harvesterId_ = 0;
};

// The field index of tile (x, y) of a W x H footprint at (bx, by) whose far
// 4 x 4 corner is no field: rows above the last four count W tiles, the last
// four W - 4. -1 for a tile outside the field.
int32_t HarvestFieldIndex(int32_t bx, int32_t by, int32_t w, int32_t h, int32_t x, int32_t y);
