#include "ai/track_conversion.h"

TrackConversionHook& TrackConversionForComputers() {
    static TrackConversionHook hook;
    return hook;
}
