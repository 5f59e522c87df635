/*
 * Hands out references into a world, so assigning through them changes its hooks or region.
 */
#include "world/static_object_services.h"

#include "world/world.h"

StaticObjectServices& StaticServices() {
    return CurrentWorld().staticServices;
}

uint32_t& CurrentRegion() {
    return CurrentWorld().uiState.Region;
}

uint32_t& CurrentRegion(World& world) {
    return world.uiState.Region;
}
