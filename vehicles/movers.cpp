/*
 * Registers, under the moving category, a factory for each of three mover subtypes, and takes them
 * out again by registering null. The two lists must match, or a factory would outlast the
 * unregistering.
 */
#include "vehicles/movers.h"

#include "vehicles/building_walker.h"
#include "vehicles/harvester.h"
#include "vehicles/private_car.h"
#include "world/object_manager.h"
#include "world/world.h"

#include <memory>

void RegisterMoverClasses() {
    RegisterMoverClasses(CurrentWorld());
}

void RegisterMoverClasses(World& world) {
    RegisterMapObjectClass(world, kCategoryMoving, kPrivateCarSubtype,
                           [](int32_t) { return std::make_unique<PrivateCar>(); });
    RegisterMapObjectClass(world, kCategoryMoving, kBuildingWalkerSubtype,
                           [](int32_t) { return std::make_unique<BuildingWalker>(); });
    // The factory ignores its argument, since Harvester's constructor passes on its own subtype.
    RegisterMapObjectClass(world, kCategoryMoving, kHarvesterSubtype,
                           [](int32_t) { return std::make_unique<Harvester>(); });
}

void UnregisterMoverClasses() {
    World& world = CurrentWorld();
    RegisterMapObjectClass(world, kCategoryMoving, kPrivateCarSubtype, nullptr);
    RegisterMapObjectClass(world, kCategoryMoving, kBuildingWalkerSubtype, nullptr);
    RegisterMapObjectClass(world, kCategoryMoving, kHarvesterSubtype, nullptr);
}
