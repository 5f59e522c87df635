/*
 * Queues one map marker per point of a schedule leg on each call, with a pulse that carries over
 * between calls.
 */
#include "ingame/schedule_leg_preview.h"

#include "ingame/in_game_windows.h"
#include "ingame/map_drag_tools.h"
#include "ingame/schedule_editor.h"
#include "transport/route_search.h"
#include "vehicles/schedule.h"
#include "view/map_view_requests.h"

void ScheduleLegPreview::Show(VehicleSchedule& schedule, uint32_t stop, uint32_t now) {
    if (now - frameTime_ > 50) {
        frame_ = frame_ >= 10 ? 0 : frame_ + 1;
        frameTime_ = now;
    }
    const uint32_t kind = schedule.GetMode() == kModeRoad ? 2 : 1;
    const uint32_t row = DemolitionRowOfKind(kind);
    // The frame stays within 0 to 10, so alpha climbs from 128 to 128 + 10 * 12 = 248 and still
    // fits the top byte.
    const uint32_t alpha = 0x80u + frame_ * 0x0Cu;
    for (const LegMarker& marker : LegPreviewMarkers(schedule, stop))
        QueueRoutePreview(InGameWorld(), marker.x, marker.y, row, marker.mask,
                          (alpha << 24) | (marker.junction ? 0xFFD020u : 0x40FF60u));
}
