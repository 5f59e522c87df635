// The road stop a construction tool is about to build shows the road it
// will lay on its tiles, turned as the tool turns it: the pieces wait in the
// frame's route preview in the tool's colour, each where and as the built
// stop's road is drawn; with the shipped data, layouts and art. A built
// road station's lanes are drawn whole, its map bytes as they were.
#include "tests/shipped_layouts.h"
#include "tests/view/shipped_view_fixture.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "view/draw_lists.h"
#include "view/map_view_frame.h"
#include "view/object_drawing.h"
#include "world/directions.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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
            const int32_t queued = QueueRoadStationPreview(CurrentWorld(), kind, rotation, x, y, kTint);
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
    EXPECT_EQ(QueueRoadStationPreview(CurrentWorld(), kHalt, 1, x, y, kTint), 0);
    EXPECT_TRUE(MapViewFrameOf().routePreview.empty());
}

// A built road station's lane is drawn without a gap: where a piece of it
// leads from one of its tiles onto the next, both tiles' drawn pieces reach
// their shared edge, though the map keeps a stop end's outward direction
// alone there (the end points are laid after the lane and take its place;
// saved games and the vehicles read those bytes, so they stay). The bus
// stop's two lane tiles are drawn as straight road.
TEST_F(RoadStationPreviewTest, ABuiltStationsLaneIsDrawnWithoutAGap) {
    constexpr int32_t x = 10, y = 10;
    // The atlas entry (direction mask) a route quad shows.
    const auto entryOf = [](const RouteQuad& q) {
        for (int32_t e = 0; e < 16; ++e) {
            float u0, v0, u1, v1;
            AtlasCell(MapViewFrameOf().graphicsVariant, e, u0, v0, u1, v1);
            if (u0 == q.u0 && v0 == q.v0 && u1 == q.u1 && v1 == q.v1)
                return e;
        }
        return -1;
    };
    for (const int32_t kind : {kBusStop, kTruckStop, kRoadDepot})
        for (uint32_t turn = 0; turn < 4; ++turn) {
            SCOPED_TRACE("kind " + std::to_string(kind) + ", turn " + std::to_string(turn));
            const uint32_t rotation = 1u << turn;
            auto* station = dynamic_cast<Station*>(CreateMapObject(kCategoryBuilding, kStationSubtype));
            ASSERT_NE(station, nullptr);
            station->SetUp(0, rotation, kind, x, y);
            UpdateMapTiles(*station);
            const std::vector<LayoutTile> pieces = RoadStationPieces(kind, rotation, x, y);
            // The map holds each tile's last piece's directions.
            std::vector<LayoutTile> last;
            for (const LayoutTile& piece : pieces) {
                const auto same = std::find_if(last.begin(), last.end(), [&](const LayoutTile& t) {
                    return t.x == piece.x && t.y == piece.y;
                });
                if (same == last.end())
                    last.push_back(piece);
                else
                    same->mask = piece.mask;
            }
            for (const LayoutTile& tile : last)
                EXPECT_EQ(GetWorldMap().GetRoadDirections(uint32_t(tile.x), uint32_t(tile.y)), tile.mask)
                    << "the map bytes of " << tile.x << " " << tile.y;
            // As the map view draws it.
            DrawLists lists;
            for (int32_t by = 4; by < 20; by += 4)
                for (int32_t bx = 4; bx < 20; bx += 4)
                    VisitBlockCells(MapViewFrameOf(), lists, bx, by);
            std::map<std::pair<int32_t, int32_t>, int32_t> drawn;
            for (const RouteQuad& q : lists.routes)
                for (const LayoutTile& tile : last)
                    if (q.rect == Viewport::TileBounds(tile.x, tile.y))
                        drawn[{tile.x, tile.y}] = entryOf(q);
            ASSERT_EQ(drawn.size(), last.size());
            for (const LayoutTile& piece : pieces)
                for (uint32_t d = 0; d < 4; ++d) {
                    const int32_t nx = piece.x + kDirections[d].dx, ny = piece.y + kDirections[d].dy;
                    if (!(piece.mask & kDirections[d].mask) || !drawn.count({nx, ny}))
                        continue;
                    const int32_t here = drawn[{piece.x, piece.y}], there = drawn[{nx, ny}];
                    EXPECT_TRUE(here & int32_t(kDirections[d].mask))
                        << piece.x << " " << piece.y << " is drawn " << here << ", not on to " << nx << " "
                        << ny;
                    EXPECT_TRUE(there & int32_t(kDirections[d].oppositeMask))
                        << nx << " " << ny << " is drawn " << there << ", not back to " << piece.x << " "
                        << piece.y;
                }
            if (kind == kBusStop) {
                for (const auto& [tile, entry] : drawn)
                    EXPECT_EQ(entry, turn % 2 == 0 ? 5 : 10) << tile.first << " " << tile.second;
            }
            DeleteAllMapObjects();
            GetWorldMap().SetMapSize(kMapSize, kMapSize);
        }
}

} // namespace
