// The bridges and tunnels a page of the track dialog offers carry the page's
// trains: a span laid from the page between two pieces of the page's track
// lets every kind of train on sale for that track run over it. A span its
// trains stop before is money thrown away, so a page whose kind of track no
// shipped span carries offers none, and the other pages keep theirs.
#include "data/generated/route_tables.h"
#include "data/generated/vehicle_tables.h"
#include "ingame/construction_dialogs.h"
#include "tests/transport/route_network.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "tests/vehicles/vehicle_setup.h"
#include "transport/route_search.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"
#include "world/bridge_span.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kSpanTrain = 951;
constexpr int32_t kSpanRailMode = 1, kSpanRegion = 1;
// A line north-south along x = kSpanLineX; the span lies over its tiles
// kSpanTop to kSpanBottom. A train starts north of it and stops at
// kSpanRunEnd, south of it.
constexpr int32_t kSpanLineX = 20, kSpanTop = 21, kSpanBottom = 30, kSpanRunEnd = 36;

// The line's track laid as the page's way, then the span of the row over
// its middle as construction lays one; junctions with branches east on both
// sides of it make the stretch over it an edge of the route graph.
struct PageSpanWorld : VehicleTestGame {
    PageSpanWorld(int32_t wayRow, int32_t spanRow, int32_t trainKind) {
        TestVehicleType(kSpanTrain, "Span train", kSpanRailMode, trainKind);
        Fund();
        const uint32_t x = uint32_t(kSpanLineX);
        RouteNetwork net;
        net.Path(1, {{x, 4}, {x, uint32_t(kSpanTop - 1)}});
        net.Path(1, {{x, uint32_t(kSpanBottom + 1)}, {x, 50}});
        net.Path(1, {{x, 8}, {30, 8}});
        net.Path(1, {{x, 45}, {30, 45}});
        // The pieces before the span's ends run on onto it.
        net.Mask(1, x, uint32_t(kSpanTop - 1)) |= DirectionMask(2);
        net.Mask(1, x, uint32_t(kSpanBottom + 1)) |= DirectionMask(0);
        net.Apply();
        WorldMap& map = GetWorldMap();
        for (uint32_t y = 0; y < map.GetHeight(); ++y)
            for (uint32_t tx = 0; tx < map.GetWidth(); ++tx)
                if (map.GetTrackDirections(tx, y) != 0)
                    map.SetRouteType(1, tx, y, uint32_t(wayRow));
        built = BuildBridge(kSpanLineX, kSpanTop, kSpanLineX, kSpanBottom, spanRow, 0) != 0;
        SetUpScheduleStations(stops, 54, 58, 54);
    }

    // A train heading south from above the span; how far south its head
    // gets within two game minutes.
    int32_t RunSouth() {
        Vehicle* train = Buy(kSpanTrain);
        if (!train)
            return -1;
        ScheduleBetween(*train, stops);
        auto route = std::make_unique<WaypointList>();
        route->Add(uint32_t(kSpanLineX), uint32_t(kSpanRunEnd + 4));
        train->SetState(kStateMoving);
        train->SetHead(kSpanLineX, 11);
        train->SetHead(kSpanLineX, 12);
        train->SetRoute(std::move(route));
        train->SetRoutePosition(0);
        train->ClaimLanes();
        train->WakeNow();
        for (uint32_t frame = 0; frame < 120000 / 25 && train->Trail()[0].y < kSpanRunEnd; ++frame)
            RunFrames(1);
        return train->Trail()[0].y;
    }

    bool built = false;
    Station* stops[2] = {nullptr, nullptr};
};

bool SpanTrainOnSale(const VehicleRow& vehicle, uint32_t year) {
    return (vehicle.RegionCode & kSpanRegion) != 0 && vehicle.YearOfIntroduction <= int32_t(year) &&
           int32_t(year) < vehicle.YearOfDiscard;
}

// The kinds of the trains on sale in the year that run on the way, one
// each.
std::vector<int32_t> TrainKindsOnSaleFor(int32_t wayRow, uint32_t year) {
    std::vector<int32_t> kinds;
    for (int32_t type = 0; type < VehicleTable::RowCount(); ++type) {
        const VehicleRow* vehicle = VehicleTable::Find(type);
        if (vehicle && vehicle->ConnectionType == kSpanRailMode && SpanTrainOnSale(*vehicle, year) &&
            VehicleMayUse(vehicle->VehicleType, uint32_t(wayRow)) &&
            std::find(kinds.begin(), kinds.end(), vehicle->VehicleType) == kinds.end())
            kinds.push_back(vehicle->VehicleType);
    }
    return kinds;
}

struct TrackDialogSpansTest : testing::Test {
    static void SetUpTestSuite() { LoadShippedVehicleData(); }
};

TEST_F(TrackDialogSpansTest, EachSpanAPageOffersCarriesTheTrainsOnSaleForItsTrack) {
    struct Case {
        int32_t page;
        // A year in which the page's trains are on sale.
        uint32_t year;
        // The bridge and tunnel rows the page offers then.
        std::vector<int32_t> spans;
        // Rows of the page's tools it withholds: its trains stop before them.
        std::vector<int32_t> withheld;
    };
    // Horse track, monorail and magnetic rail have spans of their own that
    // end in their track; the railway's spans stop their trains.
    const Case cases[] = {
        {1, 1900, {22, 23}, {9, 13}}, // horse track
        {2, 1900, {9, 13}, {}},       // wood track
        {3, 1900, {9, 13}, {}},       // steel track
        {4, 1930, {17, 19}, {}},      // electrified track
        {5, 1980, {17, 19}, {}},      // fast track
        {6, 1980, {24, 25}, {9, 13}}, // monorail
        {7, 1995, {26, 27}, {9, 13}}, // magnetic rail
    };
    const std::vector<int32_t> pageRows = TrackDialogPageRows();
    ASSERT_EQ(pageRows.size(), std::size(cases));
    for (const Case& c : cases) {
        const int32_t wayRow = pageRows[size_t(c.page - 1)];
        const RouteBuilderRow* way = RouteBuilderTable::Find(wayRow);
        ASSERT_NE(way, nullptr);
        SCOPED_TRACE("page " + std::to_string(c.page) + ": " + way->RouteName + ", " +
                     std::to_string(c.year));
        const std::vector<int32_t> kinds = TrainKindsOnSaleFor(wayRow, c.year);
        ASSERT_FALSE(kinds.empty());
        const std::vector<int32_t> routes = TrackDialogPageRoutes(c.page, c.year);
        ASSERT_FALSE(routes.empty());
        EXPECT_EQ(routes.front(), wayRow);
        const std::vector<int32_t> spans(routes.begin() + 1, routes.end());
        EXPECT_EQ(spans, c.spans);
        for (int32_t span : spans) {
            for (int32_t kind : kinds) {
                SCOPED_TRACE("span " + std::to_string(span) + ", train kind " + std::to_string(kind));
                PageSpanWorld world(wayRow, span, kind);
                ASSERT_TRUE(world.built);
                EXPECT_GE(world.RunSouth(), kSpanRunEnd);
            }
        }
        for (int32_t span : c.withheld) {
            for (int32_t kind : kinds) {
                SCOPED_TRACE("withheld span " + std::to_string(span) + ", train kind " +
                             std::to_string(kind));
                PageSpanWorld world(wayRow, span, kind);
                ASSERT_TRUE(world.built);
                EXPECT_LT(world.RunSouth(), kSpanTop);
            }
        }
    }
}

} // namespace
