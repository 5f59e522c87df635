// The common ground of the movers that step over their building's footprint
// a tile at a time (the livestock farm's animals, the crop farm's field
// machine): where they stand and came from, their directions and the times
// of the current step, and what the view and the wake table read of them.
#pragma once

#include "vehicles/moving_object.h"

#include <cstdint>

class FootprintMover : public MovingObject {
public:
    explicit FootprintMover(int32_t subtype) : MovingObject(subtype) {}

    uint8_t GetEntryDirection(uint32_t) const override { return previousDirection_; }
    uint8_t GetExitDirection(uint32_t) const override { return direction_; }
    // The current step's length while moving, else the speed limit.
    uint32_t GetStepTime() const override;
    void WakeNow() override;
    bool GetPose(MoverPose& pose) const override;

    bool HasMoved() const { return moved_ != 0; }
    uint32_t GetNextStep() const { return nextStep_; }
    uint32_t GetStepStart() const { return stepStart_; }
    uint8_t GetDirection() const { return direction_; }
    uint32_t GetSteps() const { return steps_; }

protected:
    // The picture of the mover: its graphic-set kind and number, and any
    // offset inside the tile.
    virtual void SetLook(MoverPose& pose) const = 0;
    // Stands the mover still on tile (x, y), with no direction and no steps
    // taken yet.
    void StandOn(int32_t x, int32_t y);
    // Moves to tile (x, y) in a step of stepMs from the end of the last one.
    void StepTo(int32_t x, int32_t y, uint32_t stepMs);

    uint32_t stepStart_ = 0;
    uint32_t nextStep_ = 0;
    int32_t tileX_ = 0, previousX_ = 0, tileY_ = 0, previousY_ = 0;
    uint8_t direction_ = 0, previousDirection_ = 0, directionBefore_ = 0;
    uint32_t moved_ = 0;
    uint8_t nextDirection_ = 0;
    uint32_t travelTime_ = 0;
    uint32_t steps_ = 0;
};
