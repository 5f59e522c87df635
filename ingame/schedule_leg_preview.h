// The schedule editor's preview of one leg on the map: the way from the
// selected stop to the next, its junctions apart, with markers that pulse.
#pragma once

#include <cstdint>

class VehicleSchedule;

class ScheduleLegPreview {
public:
    // Queues the markers of the leg that leaves `stop` for this frame; `now`
    // in milliseconds moves the pulse on every 50.
    void Show(VehicleSchedule& schedule, uint32_t stop, uint32_t now);

private:
    // The pulse's frame (0..10) and when it last moved.
    uint32_t frame_ = 0;
    uint32_t frameTime_ = 0;
};
