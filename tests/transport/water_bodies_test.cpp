#include "tests/world/world_fixture.h"
#include "transport/water_bodies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

class WaterBodiesTest : public WorldTest {
protected:
    // Water-route cells where the picture has '~', one row a string, from
    // the map's corner.
    static void Paint(const std::vector<std::string>& rows) {
        for (uint32_t y = 0; y < rows.size(); ++y)
            for (uint32_t x = 0; x < rows[y].size(); ++x)
                Map().SetRouteKind(x, y, rows[y][x] == '~' ? 4 : 0);
    }

    // The stretches as a plain flood over the eight neighbours numbers
    // them, 0 for a tile that is no water-route cell.
    static std::vector<uint32_t> Flooded() {
        const uint32_t w = Map().GetWidth(), h = Map().GetHeight();
        std::vector<uint32_t> body(size_t(w) * h, 0);
        uint32_t count = 0;
        std::vector<std::pair<uint32_t, uint32_t>> open;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                if (body[size_t(y) * w + x] || Map().GetCellKind(x, y) != kCellWaterway)
                    continue;
                body[size_t(y) * w + x] = ++count;
                open.push_back({x, y});
                while (!open.empty()) {
                    const auto [cx, cy] = open.back();
                    open.pop_back();
                    for (int32_t dy = -1; dy <= 1; ++dy)
                        for (int32_t dx = -1; dx <= 1; ++dx) {
                            const uint32_t nx = cx + uint32_t(dx), ny = cy + uint32_t(dy);
                            if (nx < w && ny < h && !body[size_t(ny) * w + nx] &&
                                Map().GetCellKind(nx, ny) == kCellWaterway) {
                                body[size_t(ny) * w + nx] = count;
                                open.push_back({nx, ny});
                            }
                        }
                }
            }
        return body;
    }
};

// Runs of a row join the runs of the row above that touch them, diagonally
// too; stretches that meet only further down are one.
TEST_F(WaterBodiesTest, StretchesJoinThroughAnyOfTheEightNeighbours) {
    struct Case {
        const char* what;
        std::vector<std::string> picture;
        uint32_t ax, ay, bx, by;
        bool joined;
    };
    const Case cases[] = {
        {"side by side", {"~~~~"}, 0, 0, 3, 0, true},
        {"a gap of one tile", {"~~.~~"}, 0, 0, 4, 0, false},
        {"corner to corner", {"~~..", "..~~"}, 0, 0, 3, 1, true},
        {"corner to corner leftwards", {"..~~", "~~.."}, 3, 0, 0, 1, true},
        {"two tiles apart diagonally", {"~...", "..~."}, 0, 0, 2, 1, false},
        {"a U meeting at its foot", {"~...~", "~...~", "~~~~~"}, 0, 0, 4, 0, true},
        {"three arms joined at two feet", {"~.~.~", "~.~.~", "~~~.~", "..~.~", "..~~~"}, 0, 0, 4, 0, true},
        {"a ring and its island's lake", {"~~~~~", "~...~", "~.~.~", "~...~", "~~~~~"}, 0, 0, 2, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetWorld(16, 16);
        Paint(c.picture);
        WaterBodies bodies;
        bodies.Build(Map());
        ASSERT_NE(bodies.BodyAt(c.ax, c.ay), 0u);
        ASSERT_NE(bodies.BodyAt(c.bx, c.by), 0u);
        EXPECT_EQ(bodies.BodyAt(c.ax, c.ay) == bodies.BodyAt(c.bx, c.by), c.joined);
        // Land and tiles off the map lie in no stretch.
        EXPECT_EQ(bodies.BodyAt(15, 15), 0u);
        EXPECT_EQ(bodies.BodyAt(16, 0), 0u);
        EXPECT_EQ(bodies.BodyAt(0, 16), 0u);
    }
}

// On random water the stretches are those a plain flood fill finds: two
// tiles share a number exactly where the flood joins them.
TEST_F(WaterBodiesTest, StretchesAreThoseAFloodFindsOnRandomWater) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        ResetWorld(64, 48);
        std::mt19937 random(seed);
        // From scattered puddles to nearly open sea.
        const uint32_t wet = 20 + seed * 5;
        for (uint32_t y = 0; y < 48; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                if (random() % 100 < wet)
                    Map().SetRouteKind(x, y, 4);
        WaterBodies bodies;
        bodies.Build(Map());
        const std::vector<uint32_t> flooded = Flooded();
        // Each flood number maps to one stretch and back.
        std::vector<uint32_t> toBody(size_t(64) * 48 + 1, 0), toFlood(size_t(64) * 48 + 1, 0);
        uint32_t floods = 0;
        for (uint32_t y = 0; y < 48; ++y)
            for (uint32_t x = 0; x < 64; ++x) {
                const uint32_t f = flooded[size_t(y) * 64 + x], b = bodies.BodyAt(x, y);
                ASSERT_EQ(f == 0, b == 0) << x << "," << y;
                if (f == 0)
                    continue;
                floods = std::max(floods, f);
                if (!toBody[f])
                    toBody[f] = b;
                if (!toFlood[b])
                    toFlood[b] = f;
                ASSERT_EQ(toBody[f], b) << x << "," << y;
                ASSERT_EQ(toFlood[b], f) << x << "," << y;
            }
        EXPECT_EQ(bodies.Count(), floods);
    }
}

// The stretches stand until a tile turns into a water-route cell or out of
// one; other changes of the map leave them current.
TEST_F(WaterBodiesTest, StretchesFollowTheWaterRouteCells) {
    Paint({"~~.~~"});
    WaterBodies bodies;
    EXPECT_FALSE(bodies.Current(Map()));
    bodies.Build(Map());
    EXPECT_TRUE(bodies.Current(Map()));
    Map().SetRouteKind(10, 10, 2);
    Map().SetTerrainAt(20, 20, kWater);
    EXPECT_TRUE(bodies.Current(Map()));
    Map().SetRouteKind(2, 0, 4);
    EXPECT_FALSE(bodies.Current(Map()));
    bodies.Build(Map());
    EXPECT_EQ(bodies.BodyAt(0, 0), bodies.BodyAt(4, 0));
    Map().SetRouteKind(2, 0, 0);
    EXPECT_FALSE(bodies.Current(Map()));
    bodies.Build(Map());
    Map().SetMapSizeNoReset(64, 64);
    EXPECT_FALSE(bodies.Current(Map()));
}

} // namespace
