// A fresh world with the shipped special tracks and the route planners
// installed, on which a test lays lines of track as a company lays them and
// puts the shipped switch and crossing on them.
#pragma once

#include "tests/shipped_data.h"
#include "tests/transport/route_network.h"
#include "tests/world/world_fixture.h"
#include "transport/route_planner.h"
#include "transport/special_track.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

using PieceRouteTile = std::pair<uint32_t, uint32_t>;

class PieceTrackTest : public WorldTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadShippedDatabase()); }

    void SetUp() override {
        WorldTest::SetUp();
        InstallSpecialTracks();
        CreateRoutePlanners();
    }

    // Lays the lines, each through its corner points, as track of the first
    // route type, as a company lays it.
    static void LayLines(std::initializer_list<std::initializer_list<PieceRouteTile>> lines) {
        RouteNetwork net;
        for (const auto& line : lines)
            net.Path(1, line);
        net.Apply();
        WorldMap& map = GetWorldMap();
        for (uint32_t y = 0; y < map.GetHeight(); ++y)
            for (uint32_t x = 0; x < map.GetWidth(); ++x)
                if (map.HasTrack(x, y))
                    map.SetRouteType(1, x, y, 1);
    }
};
