// What the vehicle drawing keeps of a world between its passes (the
// vehicles drawn in this pass, the switches, the counters) and the loads a
// vehicle's label counts.
#include "vehicles/vehicle.h"
#include "view/vehicle_drawing.h"

#include <algorithm>
#include <cstdio>

bool DrawnStamps::Mark(ObjectHandle id, uint32_t stamp) {
    const size_t slot = id & kObjectIndexMask;
    if (slot >= bySlot_.size())
        bySlot_.resize(slot + 1);
    Entry& e = bySlot_[slot];
    if (e.used && e.id == id && e.stamp == stamp)
        return false;
    if (!e.used)
        ++marked_;
    e = {id, stamp, true};
    return true;
}

void DrawnStamps::clear() {
    bySlot_.clear();
    marked_ = 0;
}

VehicleDrawState& VehicleDrawStateOf(World& world) {
    return world.Attached<VehicleDrawState>();
}

std::vector<LoadCount> CountLoads(const Vehicle& v) {
    std::vector<LoadCount> out;
    for (const CarRecord& car : v.Cars()) {
        if (car.product < 0)
            continue;
        auto it = std::find_if(out.begin(), out.end(),
                               [&](const LoadCount& c) { return c.product == car.product; });
        if (it == out.end())
            it = out.insert(out.end(), LoadCount{car.product, 0, 0});
        ++it->cars;
        if (car.amount > 0)
            ++it->loaded;
    }
    return out;
}

std::string LoadLabelText(const LoadCount& count) {
    char text[32];
    std::snprintf(text, sizeof text, "%ld/%ld", long(count.loaded), long(count.cars));
    return text;
}
