/*
 * Fetches the track conversion hook from a world's hook table, taking the current world when none
 * is named.
 */
#include "ai/track_conversion.h"
#include "world/world.h"

namespace {

struct TrackConversionTable {
    TrackConversionHook convert;
};

} // namespace

TrackConversionHook& TrackConversionForComputers() {
    return TrackConversionForComputers(CurrentWorld());
}

TrackConversionHook& TrackConversionForComputers(World& world) {
    return world.HookTable<TrackConversionTable>().convert;
}
