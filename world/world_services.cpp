/*
 * Looks up the current world's hooks afresh on each call.
 */
#include "world/world_services.h"

#include "world/world.h"

WorldServices& Services() {
    return CurrentWorld().services;
}

bool VehicleOnTile(uint32_t way, uint32_t x, uint32_t y, uint32_t level) {
    const auto& hook = Services().vehicleOnTile;
    // Calling an empty std::function would throw, so it is tested first.
    return hook && hook(way, x, y, level);
}
