// The station's loading-area lookups by tile and route, its demolition
// cost, and the products of the buildings it serves.
#include "transport/station.h"

#include "data/generated/route_tables.h"
#include "transport/cheapest_point.h"
#include "world/catchment.h"
#include "world/game_clock.h"
#include "world/object_manager.h"
#include "world/prices.h"
#include "world/storage_hall.h"
#include "world/world.h"

#include <algorithm>

namespace {

// The right and bottom edges lie outside: a rectangle at x 4 with width 2 holds 4 and 5, but not
// 6. Negative tiles are refused even when the rectangle itself starts off the map.
bool ServiceRectHolds(const LayoutRect& r, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

// Returns the value of the route property that the vehicle type depends on, not a column number.
// For a type without such a property, needed becomes false and the result true, so callers can
// tell "no demand" from "demand met".
bool ColumnFor(int32_t vehicleType, const RouteBuilderRow& row, bool& needed) {
    needed = true;
    switch (vehicleType) {
    case 5:
    case 6:
        return row.CanCrossTrack;
    case 7:
    case 8:
        return row.OverheadLine;
    case 9:
        return row.IsMonoRail;
    case 10:
        return row.IsSupraConductor;
    case 17:
        return row.IsHorseTrack;
    default:
        needed = false;
        return true;
    }
}

// Whether a building takes part for a player: its own or the neutral
// player's; storage halls only the player's own.
bool TakesPart(const MapObject& building, int32_t player) {
    if (building.GetSubtype() == kStorageHallSubtype)
        return building.GetOwner() == player;
    return building.GetOwner() == player || building.GetOwner() == kNeutralOwner;
}

} // namespace

// Loading areas count from 1, so 0 can mean none. Where rectangles overlap, the lowest number
// wins. A tile inside a rectangle still does not count until there is track on it.
uint32_t Station::FindLoadAreaAt(int32_t x, int32_t y) const {
    if (GetMode() != kModeTrack || x < 0 || y < 0)
        return 0;
    for (uint32_t n = 1; n <= LoadAreaCount(); ++n) {
        LayoutRect rect;
        if (GetLoadAreaRect(n, rect) && ServiceRectHolds(rect, x, y) &&
            GetWorld().Map().HasTrack(uint32_t(x), uint32_t(y)))
            return n;
    }
    return 0;
}

// Widens FindLoadAreaAt to the connection points at a platform's two ends. A tile within a
// platform is tried first, so it is not taken for the end of another one.
uint32_t Station::FindLoadAreaAtOrEnd(int32_t x, int32_t y) const {
    if (GetMode() != kModeTrack)
        return 0;
    if (const uint32_t n = FindLoadAreaAt(x, y))
        return n;
    for (uint32_t n = 1; n <= LoadAreaCount(); ++n) {
        // Loading area n owns connection points 2n - 1 and 2n: area 1 has 1 and 2, area 3 has 5
        // and 6.
        for (uint32_t end : {2 * n - 1, 2 * n}) {
            LayoutTile tile;
            if (GetConnPoint(end, tile) && tile.x == x && tile.y == y)
                return n;
        }
    }
    return 0;
}

bool Station::SuitsVehicle(uint32_t n, int32_t vehicleType) const {
    if (n < 1)
        return false;
    bool needed = false;
    // A blank row is enough here, as only needed is read from this call. It spares vehicles
    // without a demand the map lookup, and they suit an area even when it has no load point.
    const RouteBuilderRow probe;
    ColumnFor(vehicleType, probe, needed);
    if (!needed)
        return true;
    LayoutTile tile;
    if (!GetLoadPoint(n, tile) || tile.x < 0 || tile.y < 0)
        return false;
    // The route type under the load point stands for the whole platform. A type with no row in the
    // table suits no vehicle that has a demand.
    const RouteBuilderRow* row = RouteBuilderTable::Find(
        int32_t(GetWorld().Map().GetRouteTypeAt(1, uint32_t(tile.x), uint32_t(tile.y))));
    return row && ColumnFor(vehicleType, *row, needed);
}

// Stricter than HasLoadAreaForVehicle: it has no exception for other modes, nor for platforms
// whose route type is still 0.
bool Station::SuitsVehicleAtAnyLoadArea(int32_t vehicleType) const {
    for (uint32_t n = 1; n <= LoadAreaCount(); ++n)
        if (SuitsVehicle(n, vehicleType))
            return true;
    return false;
}

bool Station::CanServe(uint32_t n, int32_t vehicleType) const {
    if (GetMode() != kModeTrack)
        return true;
    // A number outside the areas asks about the station as a whole. HasLoadAreaForVehicle calls
    // back with numbers from 1 to LoadAreaCount only, so the two methods do not recurse further.
    if (n < 1 || n > LoadAreaCount())
        return HasLoadAreaForVehicle(vehicleType);
    // A platform no way has reached yet lies on station track, which takes
    // the kind of the way laid to it.
    LayoutTile tile;
    if (GetLoadPoint(n, tile) && tile.x >= 0 && tile.y >= 0 &&
        GetWorld().Map().GetRouteTypeAt(1, uint32_t(tile.x), uint32_t(tile.y)) == 0)
        return true;
    return SuitsVehicle(n, vehicleType);
}

bool Station::HasLoadAreaForVehicle(int32_t vehicleType) const {
    if (GetMode() != kModeTrack)
        return true;
    for (uint32_t n = 1; n <= LoadAreaCount(); ++n)
        if (CanServe(n, vehicleType))
            return true;
    return false;
}

// Weighs the loading areas by the route cost between their load points and the tile (x, y). Each
// area asked about costs a full route search, so this is no query for every step of a vehicle.
bool Station::ChooseLoadAreaByRoute(uint32_t& n, int32_t x, int32_t y, const RouteVehicle* vehicle) const {
    if (x < 0 || y < 0)
        return false;
    return KeepOrChooseCheapestPoint(LoadAreaCount(), n, [&](uint32_t i) -> uint32_t {
        LayoutTile tile;
        if (!GetLoadPoint(i, tile) || tile.x < 0 || tile.y < 0)
            return 0;
        // A list of its own: an air route without one reports no distance.
        WaypointList route;
        const uint32_t cost =
            SearchRouteByMode(GetWorld(), uint32_t(GetMode()), uint32_t(tile.x), uint32_t(tile.y),
                              uint32_t(x), uint32_t(y), &route, vehicle, GetOwner(), 0, nullptr, nullptr);
        // The callback gives 0 for an area that is out of the choice. A cost of 50000 still
        // counts, 50001 does not.
        return cost > 50000 ? 0 : cost;
    });
}

int64_t Station::GetDemolitionCost() const {
    // A negative graphic stage is priced as stage 0; cast directly to unsigned, it would become a
    // huge number.
    int64_t cost = GetStationDemolitionCost(GetKind(), uint32_t(std::max(GetGraphicStage(), 0)));
    if (GetMode() != kModeTrack)
        return cost;
    // Each platform's pieces priced as taken back to no way.
    for (uint32_t n = 1; n <= LoadAreaCount(); ++n)
        cost += BuildLoadAreaTrack(GetKind(), n, GetId(), rotation_, int32_t(originX_), int32_t(originY_), 0,
                                   true, IsPlanned(), false);
    return cost;
}

bool Station::AcceptsProduct(int32_t product, int32_t vehicleOwner) const {
    const StationHooks& hooks = GetStationHooks(GetWorld());
    // The group is this station and those linked to it directly; links of links are not followed.
    // Handles that no longer lead to a station are passed over.
    std::vector<const Station*> group{this};
    for (const auto& [id, value] : linkedStations_)
        if (const Station* station = GetStation(id))
            group.push_back(station);
    for (const Station* station : group) {
        for (const auto& [id, mask] : station->linkedBuildings_) {
            const MapObject* building = BuildingFromId(id);
            if (!building || !(mask & kLinkServes) || building->GetSubtype() != 1 ||
                !TakesPart(*building, vehicleOwner))
                continue;
            if (hooks.factoryAccepts && hooks.factoryAccepts(*building, product))
                return true;
        }
        for (const auto& [id, mask] : station->linkedBuildings_) {
            // A dynamic_cast of null gives null, so the one test of hall covers both a missing
            // building and one of another class.
            const auto* hall = dynamic_cast<const StorageHall*>(BuildingFromId(id));
            if (hall && (mask & kLinkServes) && TakesPart(*hall, vehicleOwner) && hall->CanStore(product))
                return true;
        }
    }
    return false;
}

// Uses the same conditions as AcceptsProduct, but in two passes over the group: factories of all
// its stations come before any storage hall, so a factory at a linked station is preferred to a
// hall at this one. Returns the income, which is 0 when a hall stores the unit or no building
// takes it.
float Station::DeliverProduct(const Load& load) {
    const StationHooks& hooks = GetStationHooks(GetWorld());
    std::vector<Station*> group{this};
    for (const auto& [id, value] : linkedStations_)
        if (Station* station = GetStation(id))
            group.push_back(station);
    MapObject* best = nullptr;
    float bestFactor = 0.0f;
    for (Station* station : group) {
        for (const auto& [id, mask] : station->linkedBuildings_) {
            MapObject* building = BuildingFromId(id);
            if (!building || !(mask & kLinkServes) || building->GetSubtype() != 1 ||
                !TakesPart(*building, load.owner) || !hooks.factoryAccepts ||
                !hooks.factoryAccepts(*building, load.product))
                continue;
            // Without a demand hook all factories weigh 1.0, and the first one found gets the
            // load.
            const float factor = hooks.factoryDemand ? hooks.factoryDemand(*building, load.product) : 1.0f;
            // Of equal factors the first found stays.
            if (!best || factor > bestFactor) {
                best = building;
                bestFactor = factor;
            }
        }
    }
    if (best) {
        const auto* factory = dynamic_cast<const Building*>(best);
        const TilePoint centre = factory ? factory->GetCentre() : TilePoint{best->GetX(), best->GetY()};
        const int32_t distance = TileDistance(TilePoint{load.loadX, load.loadY}, centre);
        const uint32_t elapsed = CurrentGameTimeMs() - load.loadTime;
        const int32_t income =
            CalcFreightIncome(load.product, bestFactor, elapsed, uint32_t(std::max(distance, 0)), 1.0f);
        // The demand factor was read before this call, so the price rests on the demand as it
        // stood before this unit arrived.
        if (hooks.factoryReceive)
            hooks.factoryReceive(*best, load.product);
        return float(income);
    }
    for (Station* station : group) {
        for (const auto& [id, mask] : station->linkedBuildings_) {
            auto* hall = dynamic_cast<StorageHall*>(BuildingFromId(id));
            if (hall && (mask & kLinkServes) && TakesPart(*hall, load.owner) &&
                hall->CanStore(load.product)) {
                // The hall is given the original loading time and place along with the unit, and
                // nothing is paid at this point.
                hall->AddUnit(load.product, load.loadTime, uint32_t(load.loadX), uint32_t(load.loadY));
                return 0.0f;
            }
        }
    }
    return 0.0f;
}

// Rebuilds the set from this station's own links alone. MergeLinkedStationProducts must run
// afterwards, since the reset here drops whatever was merged before.
void Station::UpdateProductSet() {
    products_.reset();
    const StationHooks& hooks = GetStationHooks(GetWorld());
    for (const auto& [id, mask] : linkedBuildings_) {
        const MapObject* building = BuildingFromId(id);
        if (!building || !(mask & kLinkServes))
            continue;
        if (building->GetSubtype() == kStorageHallSubtype) {
            // A hall stores anything.
            products_.set();
            // With all bits set, further buildings could add nothing.
            return;
        }
        if (building->GetSubtype() != 1 || !TakesPart(*building, GetOwner()) || !hooks.factoryProducts)
            continue;
        std::vector<int32_t> products;
        hooks.factoryProducts(*building, products);
        // Numbers outside the set's range are passed over; a negative one would turn into a huge
        // index when cast.
        for (int32_t product : products)
            if (product >= 0 && size_t(product) < products_.size())
                products_.set(size_t(product));
    }
}

// Reads the linked stations' sets as they stand, so those should be updated first. A linked
// station that has already merged passes on what it took from its own links too.
void Station::MergeLinkedStationProducts() {
    for (const auto& [id, value] : linkedStations_)
        if (const Station* station = GetStation(id))
            products_ |= station->products_;
}

// Adds to out without clearing it. A factory listed by several stations of the group appears once.
void Station::GetTownFactoriesOfGroup(std::set<ObjectHandle>& out) const {
    out.insert(townFactories_.begin(), townFactories_.end());
    for (const auto& [id, value] : linkedStations_)
        if (const Station* station = GetStation(id))
            out.insert(station->townFactories_.begin(), station->townFactories_.end());
}

void Station::MarkTownsServed(int32_t company) const {
    const StationHooks& hooks = GetStationHooks(GetWorld());
    if (!hooks.townServed || !hooks.townAt || !hooks.factoryType)
        return;
    std::set<ObjectHandle> factories;
    GetTownFactoriesOfGroup(factories);
    std::string name;
    // Only factories of type 5 count, the type that GetLinkedFactories leaves out. Two of them in
    // one town report that town twice, so the townServed hook has to bear repeated calls.
    for (const ObjectHandle id : factories) {
        const MapObject* factory = BuildingFromId(id);
        if (!factory || hooks.factoryType(*factory) != 5)
            continue;
        if (const int32_t town = hooks.townAt(factory->GetX(), factory->GetY(), name); town > 0)
            hooks.townServed(town, company);
    }
}

// Looks at this station's own links only, whatever their mask, and adds to out. Without a
// factoryType hook no type can be told apart, so all linked buildings of subtype 1 are included.
void Station::GetLinkedFactories(std::set<ObjectHandle>& out) const {
    const StationHooks& hooks = GetStationHooks(GetWorld());
    for (const auto& [id, mask] : linkedBuildings_) {
        const MapObject* building = BuildingFromId(id);
        if (building && building->GetSubtype() == 1 &&
            (!hooks.factoryType || hooks.factoryType(*building) != 5))
            out.insert(id);
    }
}
