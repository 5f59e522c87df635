#include "ai/track_conversion.h"
#include "world/world.h"

namespace {

struct TrackConversionTable {
    TrackConversionHook convert;
};

} // namespace

TrackConversionHook& TrackConversionForComputers() {
    return CurrentWorld().HookTable<TrackConversionTable>().convert;
}
