// Who stands on a station: the vehicles occupying its areas and loading
// areas, asked through the world's occupants hook, and the free loading
// areas left for the next arrival.
#include "transport/station.h"

#include "world/world.h"

namespace {

// Per world: each game asks its own vehicles.
struct StationOccupantsTable {
    StationOccupantsHook occupants;
};

StationOccupantsHook& OccupantsHook(World& world) {
    return world.HookTable<StationOccupantsTable>().occupants;
}

// Vehicle states in which a train bound for its platform no longer holds
// it from the station's other tiles: arrived, unloading, blocked at the
// station, loading.
bool StopsAtPlatform(int32_t state) {
    return state == 3 || state == 4 || state == 6 || state == 17;
}

bool AnyOccupant(const StationOccupant&) {
    return true;
}

// On road a vehicle counts for area n when it holds the area's slot; for
// area 0 and numbers past the loading areas any vehicle does.
auto RoadSlotHolder(uint32_t n) {
    return [n](const StationOccupant& o) { return n == 0 || n > 64 || o.reservedSlot == n; };
}

} // namespace

void SetStationOccupantsHook(StationOccupantsHook hook) {
    SetStationOccupantsHook(CurrentWorld(), std::move(hook));
}

void SetStationOccupantsHook(World& world, StationOccupantsHook hook) {
    OccupantsHook(world) = std::move(hook);
}

ObjectHandle Station::FindOccupant(const LayoutRect& rect, bool ownTilesOnly,
                                   const std::function<bool(const StationOccupant&)>& counts) const {
    const StationOccupantsHook& hook = OccupantsHook(GetWorld());
    const int32_t mode = GetMode();
    if (!hook || mode < 0)
        return 0;
    const MapGrid& map = GetWorld().Map();
    std::vector<StationOccupant> found;
    const int64_t right = std::min<int64_t>(int64_t(rect.x) + rect.w, map.GetWidth());
    const int64_t bottom = std::min<int64_t>(int64_t(rect.y) + rect.h, map.GetHeight());
    for (int64_t y = std::max(rect.y, 0); y < bottom; ++y) {
        for (int64_t x = std::max(rect.x, 0); x < right; ++x) {
            if (ownTilesOnly && StationAtTile(int32_t(x), int32_t(y)) != this)
                continue;
            found.clear();
            hook(uint32_t(mode), int32_t(x), int32_t(y), found);
            for (const StationOccupant& occupant : found)
                if (occupant.id != 0 && counts(occupant))
                    return occupant.id;
        }
    }
    return 0;
}

ObjectHandle Station::IsAreaOccupied(uint32_t n) const {
    const int32_t mode = GetMode();
    LayoutRect rect;
    if (mode == kModeRoad) {
        const auto counts = RoadSlotHolder(n);
        if (GetAreaRect(n, rect))
            if (ObjectHandle id = FindOccupant(rect, false, counts))
                return id;
        LayoutTile exit;
        if (n == 0 && GetPoint(1, exit))
            return FindOccupant({exit.x, exit.y, 1, 1, 0}, false, counts);
        return 0;
    }
    if (mode == kModeTrack)
        return GetAreaRect(n, rect) ? FindOccupant(rect, true, AnyOccupant) : 0;
    if (mode == kModeWater) {
        if (GetAreaRect(0, rect))
            if (ObjectHandle id = FindOccupant(rect, true, AnyOccupant))
                return id;
        return n >= 1 && n <= 64 && GetLoadAreaRect(n, rect) ? FindOccupant(rect, true, AnyOccupant) : 0;
    }
    return 0;
}

ObjectHandle Station::IsLoadAreaOccupied(uint32_t n) const {
    const int32_t mode = GetMode();
    LayoutRect rect;
    if (mode == kModeRoad)
        return GetLoadAreaRect(n, rect) ? FindOccupant(rect, false, RoadSlotHolder(n)) : 0;
    if (mode == kModeTrack) {
        if (GetLoadAreaRect(n, rect))
            if (ObjectHandle id = FindOccupant(rect, true, AnyOccupant))
                return id;
        if (n < 1 || n > 64)
            return 0;
        // A train bound for the platform holds it from anywhere on the
        // station until it stops there.
        const ObjectHandle self = GetId();
        auto bound = [n, self](const StationOccupant& o) {
            return o.reservedSlot == n && o.nextStation == self && !StopsAtPlatform(o.state);
        };
        const TileRect whole = GetLayoutRect();
        return FindOccupant({whole.x, whole.y, whole.width, whole.height, 0}, true, bound);
    }
    if (mode == kModeWater)
        return GetLoadAreaRect(n, rect) ? FindOccupant(rect, true, AnyOccupant) : 0;
    return 0;
}

bool Station::IsFree(uint32_t n) const {
    const int32_t mode = GetMode();
    if (mode == kModeAir)
        return reservations_ == 0 && busySlot_ == 0;
    if (mode == kModeWater)
        return reservations_ == 0;
    if (n != 15)
        return IsAreaOccupied(n) == 0;
    if (IsAreaOccupied(0) != 0 || IsAreaOccupied(1) != 0)
        return false;
    for (uint32_t area = 1; area <= LoadAreaCount(); ++area)
        if (IsLoadAreaOccupied(area) != 0)
            return false;
    return true;
}

uint32_t Station::FreeLoadAreas(bool requireFree, bool besidesBusy, bool count) const {
    const int32_t mode = GetMode();
    const bool occupancy = mode == kModeRoad || mode == kModeTrack;
    if (occupancy && requireFree && !IsFree(0))
        return 0;
    uint32_t free = 0;
    for (uint32_t n = 1; n <= LoadAreaCount(); ++n) {
        if (IsLoadAreaReserved(n) || (besidesBusy && n == busySlot_) || (occupancy && !IsLoadAreaFree(n)))
            continue;
        if (!count)
            return n;
        ++free;
    }
    return free;
}

uint32_t Station::CountFreeLoadAreas(bool requireFree) const {
    return FreeLoadAreas(requireFree, false, true);
}
uint32_t Station::CountFreeLoadAreasBesidesBusy(bool requireFree) const {
    return FreeLoadAreas(requireFree, true, true);
}
uint32_t Station::FindFreeLoadArea(bool requireFree) const {
    return FreeLoadAreas(requireFree, false, false);
}
uint32_t Station::FindFreeLoadAreaBesidesBusy(bool requireFree) const {
    return FreeLoadAreas(requireFree, true, false);
}
