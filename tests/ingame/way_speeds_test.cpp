// The ways' speed limits in the shipped data against its vehicles. A way's
// SpeedLimit is a time per tile, the least any vehicle on it may take: a
// larger value is slower. A later way of the same kind is never slower than
// an earlier one, and the newest way the dialogs lay for a vehicle when it
// comes on sale lets it run at its own speed, also over that way's bridges
// and tunnels. Older ways may hold back the faster vehicles that come later:
// that is what the newer ways are for.
#include "../shipped_data.h"
#include "data/generated/route_tables.h"
#include "data/generated/vehicle_tables.h"
#include "ingame/construction_dialogs.h"
#include "transport/route_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int32_t kByRoad = 0, kByRail = 1;
constexpr int32_t kTrackWays = 1, kRoadWays = 2;
// More pages than either dialog has; a page it lacks offers nothing.
constexpr int32_t kDialogPages = 8;

// The route type of the ways a vehicle runs on, 0 for ships and aircraft.
int32_t RouteTypeOf(const VehicleRow& vehicle) {
    return vehicle.ConnectionType == kByRail ? kTrackWays : vehicle.ConnectionType == kByRoad ? kRoadWays : 0;
}

// A way that construction lays (not a span or the ends of one) and the
// vehicle may run on.
bool RunsOnWay(const VehicleRow& vehicle, int32_t row) {
    const RouteBuilderRow* way = RouteBuilderTable::Find(row);
    return way && way->IsBridge == 0 && way->ConstructionCost > 0 && way->RouteType == RouteTypeOf(vehicle) &&
           VehicleMayUse(vehicle.VehicleType, uint32_t(row));
}

std::string NameOf(int32_t row) {
    const RouteBuilderRow* way = RouteBuilderTable::Find(row);
    return way ? way->RouteName : "row " + std::to_string(row);
}

TEST(ShippedWaySpeeds, EveryWayHasALimitAndALaterWayIsNeverSlower) {
    ASSERT_TRUE(LoadShippedDatabase());
    // Without a limit the dialogs could tell no top speed.
    for (int32_t row = 1; row < RouteBuilderTable::RowCount(); ++row)
        if (const RouteBuilderRow* way = RouteBuilderTable::Find(row); way && way->RouteType != 0) {
            EXPECT_GT(way->SpeedLimit, 0) << way->RouteName;
        }
    int32_t pairs = 0;
    for (int32_t type = 0; type < VehicleTable::RowCount(); ++type) {
        const VehicleRow* vehicle = VehicleTable::Find(type);
        if (!vehicle || RouteTypeOf(*vehicle) == 0)
            continue;
        for (int32_t older = 1; older < RouteBuilderTable::RowCount(); ++older)
            for (int32_t newer = 1; newer < RouteBuilderTable::RowCount(); ++newer) {
                if (!RunsOnWay(*vehicle, older) || !RunsOnWay(*vehicle, newer))
                    continue;
                const RouteBuilderRow* a = RouteBuilderTable::Find(older);
                const RouteBuilderRow* b = RouteBuilderTable::Find(newer);
                if (a->StartYear >= b->StartYear)
                    continue;
                ++pairs;
                EXPECT_LE(b->SpeedLimit, a->SpeedLimit)
                    << vehicle->Name << ": " << b->RouteName << " (" << b->StartYear << ") is slower than "
                    << a->RouteName << " (" << a->StartYear << ")";
            }
    }
    EXPECT_GT(pairs, 0);
}

// The rows a dialog page offers in the year: its way first, then the
// bridges and tunnels for it.
std::vector<int32_t> PageRoutes(int32_t routeType, int32_t page, uint32_t year) {
    return routeType == kTrackWays ? TrackDialogPageRoutes(page, year) : RoadDialogPageRoutes(page, year);
}

TEST(ShippedWaySpeeds, TheNewestWayLaidForAVehicleDoesNotSlowIt) {
    ASSERT_TRUE(LoadShippedDatabase());
    int32_t vehicles = 0;
    for (int32_t type = 0; type < VehicleTable::RowCount(); ++type) {
        const VehicleRow* vehicle = VehicleTable::Find(type);
        if (!vehicle || RouteTypeOf(*vehicle) == 0)
            continue;
        SCOPED_TRACE(vehicle->Name);
        const uint32_t year = uint32_t(vehicle->YearOfIntroduction);
        std::vector<int32_t> best;
        for (int32_t page = 1; page <= kDialogPages; ++page) {
            const std::vector<int32_t> routes = PageRoutes(RouteTypeOf(*vehicle), page, year);
            if (routes.empty() || !RunsOnWay(*vehicle, routes[0]))
                continue;
            if (best.empty() ||
                RouteBuilderTable::Find(routes[0])->StartYear > RouteBuilderTable::Find(best[0])->StartYear)
                best = routes;
        }
        ASSERT_FALSE(best.empty()) << "no way is laid for it in " << year;
        ++vehicles;
        // The way, its spans and the ends the spans are laid with.
        std::vector<int32_t> rows = best;
        for (size_t i = 1; i < best.size(); ++i)
            rows.push_back(RouteBuilderTable::Find(best[i])->RampIndex);
        for (int32_t row : rows) {
            const RouteBuilderRow* route = RouteBuilderTable::Find(row);
            ASSERT_NE(route, nullptr) << "row " << row;
            EXPECT_LE(route->SpeedLimit, vehicle->TravelTimeMsPerSquare)
                << NameOf(row) << " slows it, laid for " << NameOf(best[0]) << " in " << year;
        }
    }
    EXPECT_GT(vehicles, 0);
}

} // namespace
