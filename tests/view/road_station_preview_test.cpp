// The road stop a construction tool is about to build shows the road it
// will lay on its tiles, turned as the tool turns it: the pieces wait in the
// frame's route preview in the tool's colour, each where and as the built
// stop's road is drawn; with the shipped data, layouts and art.
#include "tests/shipped_layouts.h"
#include "tests/view/shipped_view_fixture.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "view/draw_lists.h"
#include "view/map_view_frame.h"
#include "view/object_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Station rows of the shipped data.
constexpr int32_t kBusStop = 0, kTruckStop = 1, kRoadDepot = 2, kHalt = 3;

class RoadStationPreviewTest : public ShippedViewTest {
protected:
    void SetUp() override {
        ShippedViewTest::SetUp();
        ASSERT_TRUE(LoadShippedStationLayouts());
        InstallStations();
        MapViewFrameOf().routePreview.clear();
    }
    void TearDown() override {
        MapViewFrameOf().routePreview.clear();
        GetStationLayouts().Clear();
        ShippedViewTest::TearDown();
    }
};

TEST_F(RoadStationPreviewTest, TheStopShowsTheRoadItLaysWhereAndAsItIsDrawnOnceBuilt) {
    constexpr uint32_t kTint = 0xA0FF6060u;
    constexpr int32_t x = 10, y = 10;
    for (const int32_t kind : {kBusStop, kTruckStop, kRoadDepot}) {
        std::vector<RouteLook> previous;
        for (uint32_t turn = 0; turn < 4; ++turn) {
            SCOPED_TRACE("kind " + std::to_string(kind) + ", turn " + std::to_string(turn));
            const uint32_t rotation = 1u << turn;
            std::vector<RouteQuad>& preview = MapViewFrameOf().routePreview;
            preview.clear();
            const int32_t queued = QueueRoadStationPreview(kind, rotation, x, y, kTint);
            EXPECT_EQ(queued, int32_t(preview.size()));
            std::vector<RouteLook> shown;
            for (const RouteQuad& q : preview) {
                EXPECT_EQ(q.colour, kTint);
                shown.push_back(LookOf(q));
            }
            preview.clear();
            // The same stop built: its road as the map view draws it.
            const std::vector<RouteLook> built = BuiltStationRoad(kind, rotation, x, y);
            ASSERT_FALSE(built.empty());
            std::sort(shown.begin(), shown.end());
            EXPECT_EQ(shown, built);
            // Each turn lays its road elsewhere or otherwise.
            EXPECT_NE(shown, previous);
            previous = shown;
        }
    }
    // A station of another mode lays no road.
    EXPECT_EQ(QueueRoadStationPreview(kHalt, 1, x, y, kTint), 0);
    EXPECT_TRUE(MapViewFrameOf().routePreview.empty());
}

} // namespace
