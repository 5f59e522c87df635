// The station tool's picture at the cursor, with the shipped data, layouts
// and art: a road stop shows the road it will lay, turned as the space bar
// turns it, where and as the built stop's road is drawn.
#include "ingame/construction_tools.h"
#include "tests/ingame/shown_world.h"
#include "tests/shipped_layouts.h"
#include "tests/view/shipped_view_fixture.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "transport/station_tool.h"
#include "view/draw_lists.h"
#include "view/map_view_frame.h"
#include "world/world_map.h"
#include "world/yearly_modifiers.h"

#include <gtest/gtest.h>
#include <optional>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Station rows of the shipped data.
constexpr int32_t kBusStopRow = 0, kHaltRow = 3;

class StationToolPreviewTest : public ShippedViewTest {
protected:
    void SetUp() override {
        ShippedViewTest::SetUp();
        shown_.emplace(CurrentWorld());
        ASSERT_TRUE(LoadShippedStationLayouts());
        InstallStations();
        GetStationTool() = StationTool{};
        MapViewFrameOf().routePreview.clear();
    }
    void TearDown() override {
        EndStationToolMarks();
        GetStationTool() = StationTool{};
        MapViewFrameOf().routePreview.clear();
        GetStationLayouts().Clear();
        shown_.reset();
        ShippedViewTest::TearDown();
    }
    std::optional<ShownWorld> shown_;
};

TEST_F(StationToolPreviewTest, ABusStopAtTheCursorShowsTheRoadItWillLayInEachTurn) {
    constexpr int32_t x = 10, y = 10;
    for (uint8_t turn = 0; turn < 4; ++turn) {
        SCOPED_TRACE("turn " + std::to_string(turn));
        GetStationTool().row = uint32_t(kBusStopRow);
        GetStationTool().rotation = turn;
        std::vector<RouteQuad>& preview = MapViewFrameOf().routePreview;
        preview.clear();
        const bool fits = PreviewStationAt(x, y);
        std::vector<RouteLook> shown;
        for (const RouteQuad& q : preview) {
            EXPECT_EQ(q.colour, GetCursorColor(fits ? 0 : 1));
            shown.push_back(LookOf(q));
        }
        preview.clear();
        // The stop built there in that turn: its road as the map view draws it.
        const std::vector<RouteLook> built = BuiltStationRoad(kBusStopRow, 1u << turn, x, y);
        ASSERT_FALSE(built.empty());
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, built);
    }
    // A halt lays track, not road: no road shows with it.
    GetStationTool().row = uint32_t(kHaltRow);
    PreviewStationAt(x, y);
    EXPECT_TRUE(MapViewFrameOf().routePreview.empty());
}

} // namespace

namespace {

// The signal tool shows the signal itself at the cursor where it would
// stand, on straight track along either axis; on a curve, where no signal
// stands, it marks the cell alone.
TEST_F(StationToolPreviewTest, TheSignalToolShowsTheSignalOnStraightTrack) {
    WorldMap& map = GetWorldMap();
    const struct {
        uint32_t pattern;
        bool picture;
    } cases[] = {{5, true}, {10, true}, {3, false}};
    for (const auto& c : cases)
        for (const int32_t value : {3000, 3500}) {
            SCOPED_TRACE("pattern " + std::to_string(c.pattern) + " value " + std::to_string(value));
            map.SetRouteKindAndClear(12, 12, 1);
            map.SetRouteType(1, 12, 12, 2);
            map.SetTrackDirections(12, 12, c.pattern);
            MapViewFrameOf().toolPreview = nullptr;
            ClearLayers();
            PreviewConstructionAt(value, true, 12, 12);
            ASSERT_TRUE(MapViewFrameOf().toolPreview);
            MapViewFrameOf().toolPreview();
            MapViewFrameOf().toolPreview = nullptr;
            EXPECT_EQ(Items(1).size(), c.picture ? 1u : 0u);
            for (const DrawItem& item : Items(1))
                EXPECT_TRUE(item.colour == GetCursorColor(0) || item.colour == GetCursorColor(1));
        }
}

} // namespace
