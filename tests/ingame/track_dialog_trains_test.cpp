// The kinds of track the track dialog offers and the trains of the shipped
// data must fit together: a player who lays a page's track finds a train on
// sale that may run on it, and a train on sale has a page whose track it may
// run on. Either way round, money spent on the one is lost without the other.
#include "../shipped_data.h"
#include "data/generated/route_tables.h"
#include "data/generated/vehicle_tables.h"
#include "ingame/construction_dialogs.h"
#include "transport/route_search.h"
#include "world/game_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int32_t kTrackRoute = 1, kRailMode = 1;
constexpr int32_t kRegions[] = {1, 2, 4};
constexpr int32_t kLastYearChecked = 2200;

bool OnSale(const VehicleRow& vehicle, int32_t region, int32_t year) {
    return (vehicle.RegionCode & region) != 0 && vehicle.YearOfIntroduction <= year &&
           year < vehicle.YearOfDiscard;
}

// The dialog offers the page's track in the year.
bool Offered(int32_t row, int32_t year) {
    return IsRouteTypeAvailable(row, kTrackRoute, uint32_t(year));
}

bool TrainOnSaleFor(int32_t trackRow, int32_t region, int32_t year) {
    for (int32_t type = 0; type < VehicleTable::RowCount(); ++type) {
        const VehicleRow* vehicle = VehicleTable::Find(type);
        if (vehicle && vehicle->ConnectionType == kRailMode && OnSale(*vehicle, region, year) &&
            VehicleMayUse(vehicle->VehicleType, uint32_t(trackRow)))
            return true;
    }
    return false;
}

TEST(ShippedTrackDialog, EachPagesTrackHasATrainOnSaleWhileItIsOffered) {
    ASSERT_TRUE(LoadShippedDatabase());
    const std::vector<int32_t> rows = TrackDialogPageRows();
    ASSERT_FALSE(rows.empty());
    for (size_t page = 0; page < rows.size(); ++page) {
        const RouteBuilderRow* track = RouteBuilderTable::Find(rows[page]);
        ASSERT_NE(track, nullptr) << "page " << page + 1 << ", row " << rows[page];
        SCOPED_TRACE("page " + std::to_string(page + 1) + ": " + track->RouteName);
        int32_t offeredYears = 0;
        for (int32_t region : kRegions) {
            // The first year without a train is enough to tell.
            int32_t without = 0;
            for (int32_t year = int32_t(kFirstYear); year <= kLastYearChecked && without == 0; ++year)
                if (Offered(rows[page], year)) {
                    ++offeredYears;
                    without = TrainOnSaleFor(rows[page], region, year) ? 0 : year;
                }
            EXPECT_EQ(without, 0) << "no train runs on it in region " << region << ", " << without;
        }
        EXPECT_GT(offeredYears, 0) << "the page's track is never offered";
    }
}

TEST(ShippedTrackDialog, EachTrainOnSaleRunsOnAPagesTrackOfferedThen) {
    ASSERT_TRUE(LoadShippedDatabase());
    const std::vector<int32_t> rows = TrackDialogPageRows();
    int32_t trains = 0;
    for (int32_t type = 0; type < VehicleTable::RowCount(); ++type) {
        const VehicleRow* vehicle = VehicleTable::Find(type);
        if (!vehicle || vehicle->ConnectionType != kRailMode)
            continue;
        SCOPED_TRACE(vehicle->Name);
        ++trains;
        for (int32_t region : kRegions) {
            int32_t without = 0;
            for (int32_t year = int32_t(kFirstYear); year <= kLastYearChecked && without == 0; ++year) {
                bool track = !OnSale(*vehicle, region, year);
                for (int32_t row : rows)
                    track =
                        track || (Offered(row, year) && VehicleMayUse(vehicle->VehicleType, uint32_t(row)));
                without = track ? 0 : year;
            }
            EXPECT_EQ(without, 0) << "no page's track carries it in region " << region << ", " << without;
        }
    }
    EXPECT_GT(trains, 0);
}

} // namespace
