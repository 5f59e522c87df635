/*
 * Keeps the tile, direction and step times of a mover that goes one tile at a time. StandOn resets
 * it, StepTo moves it on, and GetPose copies the result for drawing, with SetLook adding the
 * derived class's picture.
 */
#include "vehicles/footprint_mover.h"

#include "world/game_clock.h"

uint32_t FootprintMover::GetStepTime() const {
    return HasMoved() ? nextStep_ - stepStart_ : GetSpeedLimit();
}

void FootprintMover::WakeNow() {
    nextStep_ = CurrentGameTimeMs();
    SetNextWake(nextStep_);
}

bool FootprintMover::GetPose(MoverPose& pose) const {
    pose = {};
    pose.x = tileX_;
    pose.y = tileY_;
    pose.previousX = previousX_;
    pose.previousY = previousY_;
    pose.stepStart = stepStart_;
    pose.nextStep = nextStep_;
    pose.direction = direction_;
    pose.previousDirection = previousDirection_;
    pose.directionBefore = directionBefore_;
    pose.moved = HasMoved();
    SetLook(pose);
    return true;
}

// Leaves the step times and the map position alone; the caller sets those.
void FootprintMover::StandOn(int32_t x, int32_t y) {
    tileX_ = previousX_ = x;
    tileY_ = previousY_ = y;
    direction_ = previousDirection_ = directionBefore_ = nextDirection_ = 0;
    moved_ = 0;
    travelTime_ = 0;
    steps_ = 0;
}

void FootprintMover::StepTo(int32_t x, int32_t y, uint32_t stepMs) {
    previousX_ = tileX_;
    previousY_ = tileY_;
    tileX_ = x;
    tileY_ = y;
    // Steps join without a gap: one due at 5000 with stepMs 400 runs from 5000 to 5400, even if
    // handled late.
    stepStart_ = nextStep_;
    nextStep_ += stepMs;
    moved_ = 1;
    SetPosition(tileX_, tileY_);
}
