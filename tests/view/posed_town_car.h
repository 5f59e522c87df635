// A town car whose pose the test sets, the first town car type with a
// picture, and the pose of a town car on a step: for the tests that draw
// town cars without letting them drive.
#pragma once

#include "data/generated/vehicle_tables.h"
#include "engine/graphic_sets.h"
#include "vehicles/moving_object.h"
#include "vehicles/private_car.h"
#include "view/vehicle_drawing.h"

#include <cstdint>
#include <tuple>
#include <utility>

class PosedTownCar : public MovingObject {
public:
    PosedTownCar() : MovingObject(kPrivateCarSubtype) {}
    int32_t GetMovingKind() const override { return kMovingKindCar; }
    bool GetPose(MoverPose& out) const override {
        out = pose;
        return true;
    }
    MoverPose pose;
};

// The first town car type that has a picture; -1 when none has.
inline int32_t PicturedTownCarType() {
    for (int32_t row = 0; row < PrivateCarTable::RowCount(); ++row)
        if (PrivateCarTable::Find(row) && SpriteFetch(kPrivateCarSpriteKind, row, 0))
            return row;
    return -1;
}

using PoseTile = std::pair<int32_t, int32_t>;

// The three tiles of a town car's pose, the last the one it steps onto,
// and the ways it came onto each and leaves the last by (direction masks;
// a car with no way on waits).
struct TownCarStep {
    PoseTile before, previous, at;
    uint8_t directionBefore, previousDirection, direction;
};

// The pose of a town car of the type on the step, which runs from 1000 to
// 2000 ms.
inline MoverPose TownCarStepPose(const TownCarStep& step, int32_t type) {
    MoverPose pose;
    std::tie(pose.beforeX, pose.beforeY) = step.before;
    std::tie(pose.previousX, pose.previousY) = step.previous;
    std::tie(pose.x, pose.y) = step.at;
    pose.directionBefore = step.directionBefore;
    pose.previousDirection = step.previousDirection;
    pose.direction = step.direction;
    pose.moved = step.direction != 0;
    pose.stepStart = 1000;
    pose.nextStep = 2000;
    pose.graphicKind = kPrivateCarGraphicKind;
    pose.graphicNumber = type;
    return pose;
}
