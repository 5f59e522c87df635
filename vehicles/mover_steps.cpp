/*
 * Answers what a mover needs to know about a tile: whether it lies on the map, whether a finished
 * road bridge spans it, which speed limit holds and who has its lanes. A car's entry direction
 * picks between deck and ground: if it lies in the bridge's orientation mask, speed and lanes come
 * from the bridge, otherwise from the road. Lane reads and writes make the same choice, so a hold
 * must be cleared with the heading it was set with.
 */
#include "vehicles/mover_steps.h"

#include "data/generated/route_tables.h"
#include "world/bridge_span.h"
#include "world/world.h"
#include "world/world_map.h"

namespace {

bool MoverTileOnMap(const MapGrid& map, int32_t x, int32_t y) {
    // The signs are tested before the casts, as -1 would turn into 4294967295.
    return x >= 0 && y >= 0 && map.InMap(uint32_t(x), uint32_t(y));
}

bool MoverTileOnMap(int32_t x, int32_t y) {
    return MoverTileOnMap(GetWorldMap(), x, y);
}

// The map's slot source of a bridge's deck (its pieces lie in the tiles'
// first object slot).
constexpr uint32_t kDeckSlotSource = 1;

// The built road bridge's piece over the tile, with the route row it
// carries; null where there is none.
const BridgeSpan* RoadBridgeAt(World& world, int32_t x, int32_t y, const RouteBuilderRow*& route) {
    // Cleared first, so that each early return leaves the caller a null route; a returned span
    // comes with a valid row.
    route = nullptr;
    const WorldMap& map = world.Map();
    if (!MoverTileOnMap(map, x, y))
        return nullptr;
    const BridgeSpan* span = GetBridgeSpan(world, map.GetLayer1Object(uint32_t(x), uint32_t(y)));
    if (!span || (span->GetFlags() & (BridgeSpan::kFlagUnderConstruction | BridgeSpan::kFlagTentative)) != 0)
        return nullptr;
    const uint32_t along = span->GetOrientation();
    if (along != BridgeSpan::kOrientationAlongX && along != BridgeSpan::kOrientationAlongY)
        return nullptr;
    // The route the chain carries tells a bridge from a tunnel, not the
    // piece's own graphics row.
    const RouteBuilderRow* row = RouteBuilderTable::Find(span->GetRouteType());
    if (!row || row->IsBridge != 1 || row->RouteType != 2)
        return nullptr;
    route = row;
    return span;
}

} // namespace

uint32_t RoadSpeedLimitAt(int32_t x, int32_t y) {
    if (!MoverTileOnMap(x, y))
        return 0;
    const RouteBuilderRow* row =
        RouteBuilderTable::Find(int32_t(GetWorldMap().GetRouteTypeAt(2, uint32_t(x), uint32_t(y))));
    return row && row->SpeedLimit > 0 ? uint32_t(row->SpeedLimit) : 0;
}

uint32_t RoadBridgeMaskAt(int32_t x, int32_t y) {
    return RoadBridgeMaskAt(CurrentWorld(), x, y);
}

uint32_t RoadBridgeMaskAt(World& world, int32_t x, int32_t y) {
    const RouteBuilderRow* route = nullptr;
    const BridgeSpan* span = RoadBridgeAt(world, x, y, route);
    return span ? span->GetOrientation() : 0;
}

bool TownCarOnDeck(int32_t x, int32_t y, uint32_t entry) {
    return TownCarOnDeck(CurrentWorld(), x, y, entry);
}

bool TownCarOnDeck(World& world, int32_t x, int32_t y, uint32_t entry) {
    // With a bridge mask of 10, entry 2 gives 2 and is on the deck, while entry 1 gives 0 and is
    // on the ground. A combined mask such as 3 is refused first, as it would match by one of its
    // bits.
    return IsSingleDirection(entry) && (RoadBridgeMaskAt(world, x, y) & entry) != 0;
}

uint32_t TownCarSpeedLimitAt(int32_t x, int32_t y, uint32_t entry) {
    const RouteBuilderRow* route = nullptr;
    // A deck whose route has no positive limit yields 0 and does not fall back to the road
    // beneath.
    if (IsSingleDirection(entry))
        if (const BridgeSpan* span = RoadBridgeAt(CurrentWorld(), x, y, route);
            span && (span->GetOrientation() & entry) != 0)
            return route->SpeedLimit > 0 ? uint32_t(route->SpeedLimit) : 0;
    return RoadSpeedLimitAt(x, y);
}

bool LoadedMoverFits(const MoverRecord& r) {
    const MapGrid& map = GetWorldMap();
    for (auto [x, y] :
         {std::pair{r.x, r.y}, std::pair{r.previousX, r.previousY}, std::pair{r.beforeX, r.beforeY}})
        if (x < 0 || y < 0 || !map.InMap(uint32_t(x), uint32_t(y)))
            return false;
    // Unset directions are 0 and pass; a mask of two sides, such as 3, rejects the record.
    for (uint8_t d : r.directions)
        if (d != 0 && !IsSingleDirection(d))
            return false;
    return true;
}

uint32_t TownCarLane(int32_t x, int32_t y, uint32_t lane, uint32_t entry) {
    if (!MoverTileOnMap(x, y))
        return 0;
    return TownCarLane(x, y, lane, entry, RoadBridgeMaskAt(x, y));
}

uint32_t TownCarLane(int32_t x, int32_t y, uint32_t lane, uint32_t entry, uint32_t along) {
    // The deck's lanes are keyed by the whole orientation, so entries 2 and 8 on a bridge of mask
    // 10 reach the same slot for a given lane. Nothing here checks the map's bounds; the caller
    // must have done so.
    if (IsSingleDirection(entry) && (along & entry) != 0)
        return GetWorldMap().GetRouteSlotValue(uint32_t(x), uint32_t(y), lane, kDeckSlotSource, along);
    return GetWorldMap().GetRouteSlotValue(uint32_t(x), uint32_t(y), lane, 0, entry);
}

void SetTownCarLane(int32_t x, int32_t y, uint32_t lane, uint32_t holder, uint32_t entry) {
    if (!MoverTileOnMap(x, y))
        return;
    // Must choose the slot just as TownCarLane does, or a hold written here would not be found
    // again.
    if (const uint32_t along = RoadBridgeMaskAt(x, y); IsSingleDirection(entry) && (along & entry) != 0)
        GetWorldMap().SetRouteSlotValue(uint32_t(x), uint32_t(y), lane, holder, kDeckSlotSource, along);
    else
        GetWorldMap().SetRouteSlotValue(uint32_t(x), uint32_t(y), lane, holder, 0, entry);
}
