// Signals and level-crossing barriers with the shipped art: a signal's
// picture follows the blocks on both sides and takes the construction
// colour while previewed; a crossing's barriers close while their closing
// time lies ahead or a vehicle holds the crossing, and open after.
#include "engine/draw_item.h"
#include "engine/graphic_sets.h"
#include "engine/tiled_image.h"
#include "platform/clock.h"
#include "tests/view/shipped_view_fixture.h"
#include "transport/signals.h"
#include "vehicles/vehicle.h"
#include "view/interface_state.h"
#include "view/signal_drawing.h"
#include "world/yearly_modifiers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kTrackType = 2; // "Steel track"
constexpr uint32_t kRoadType = 8;

class SignalDrawingTest : public ShippedViewTest {
protected:
    void SetUp() override {
        // Game time moves only when a test moves it: crossings close by it.
        plat::Clock::UseFake(1000);
        ShippedViewTest::SetUp();
        RegisterMapObjectClass(kCategoryMoving, kVehicleSubtype,
                               [](int32_t) { return std::make_unique<Vehicle>(); });
    }
    void TearDown() override {
        DeleteAllSignals();
        ShippedViewTest::TearDown();
        RegisterMapObjectClass(kCategoryMoving, kVehicleSubtype, nullptr);
        plat::Clock::UseReal();
    }
    static void LayTrack(uint32_t x, uint32_t y, uint32_t pattern) {
        WorldMap& map = GetWorldMap();
        map.SetRouteKindAndClear(x, y, 1);
        map.SetRouteType(1, x, y, kTrackType);
        map.SetTrackDirections(x, y, pattern);
    }
    // The one item a list queued on layer 1: its texture and colour.
    static const DrawItem& Only() {
        EXPECT_EQ(Items(1).size(), 1u);
        return Items(1).front();
    }
    static std::vector<TextureHandle> DrawnTextures(const std::vector<CrossingRecord>& crossings) {
        ClearLayers();
        EXPECT_EQ(DrawCrossingList(CurrentWorld(), crossings), int32_t(crossings.size()));
        std::vector<TextureHandle> out;
        for (const DrawItem& item : Items(1))
            out.push_back(item.texture);
        return out;
    }
    static TextureHandle Texture(const TiledImage* image) {
        return image && !image->textures.empty() ? TextureHandle(image->textures[0]) : TextureHandle(0);
    }
};

// On track along either axis a signal shows a picture of its own for each
// pair of lamps (the blocks of its two directions, held by a reservation or
// by a count), apart for each kind and style; a previewed one is drawn in
// the construction colour. Curves and cells without a signal list none.
TEST_F(SignalDrawingTest, SignalFollowsItsBlocksAndPreview) {
    LayTrack(10, 11, 5);
    LayTrack(14, 11, 10);
    LayTrack(16, 11, 6);
    Signal* alongY = CreateSignal(10, 11, 0);
    Signal* alongX = CreateSignal(14, 11, 0);
    ASSERT_TRUE(alongY && alongX);
    ASSERT_NE(CreateSignal(16, 11, 0), nullptr);
    std::vector<SignalRecord> records;
    EXPECT_EQ(CollectSignal(CurrentWorld(), 10, 11, 5, 0, records), 1);
    EXPECT_EQ(CollectSignal(CurrentWorld(), 14, 11, 10, 0, records), 1);
    EXPECT_EQ(CollectSignal(CurrentWorld(), 16, 11, 6, 0, records), 0) << "a curve carries no signal";
    EXPECT_EQ(CollectSignal(CurrentWorld(), 12, 11, 5, 0, records), 0) << "no signal there";
    ASSERT_EQ(records.size(), 2u);

    // The blocks held on the two sides of each signal: by a reservation on
    // the first, by a count on the second.
    struct Lamps {
        bool first, second;
    };
    std::set<TextureHandle> seen;
    for (Signal* signal : {alongY, alongX}) {
        const SignalRecord record = signal == alongY ? records[0] : records[1];
        const uint32_t first = record.pattern == 5 ? 0u : 1u, second = first + 2;
        for (int32_t kind = 0; kind < kSignalKindLooks; ++kind)
            for (uint8_t style = 0; style < kSignalStyles; ++style)
                for (const Lamps lamps : {Lamps{false, false}, {true, false}, {false, true}, {true, true}}) {
                    signal->kind = kind;
                    signal->style = style;
                    for (auto& d : signal->directions)
                        d.blocked = 0, d.counter = 0;
                    signal->directions[first].blocked = lamps.first ? 1 : 0;
                    signal->directions[second].counter = lamps.second ? 2 : 0;
                    const std::string what = "pattern " + std::to_string(record.pattern) + " kind " +
                                             std::to_string(kind) + " style " + std::to_string(style) +
                                             " held " + std::to_string(lamps.first) +
                                             std::to_string(lamps.second);
                    ClearLayers();
                    ASSERT_EQ(DrawSignalList(CurrentWorld(), {record}), 1) << what;
                    EXPECT_EQ(Only().colour, 0xFFFFFFFFu) << what;
                    EXPECT_TRUE(seen.insert(Only().texture).second) << what << ": a picture of its own";
                }
    }
    EXPECT_TRUE(GraphicSets::PlaceholderKeys().empty());

    alongY->preview = 1;
    ClearLayers();
    ASSERT_EQ(DrawSignalList(CurrentWorld(), {records[0]}), 1);
    EXPECT_EQ(Only().colour, GetRouteUnderConstructionColor());
    // A signal removed since the lists were made is left out.
    DeleteSignal(alongY->id);
    ClearLayers();
    EXPECT_EQ(DrawSignalList(CurrentWorld(), {records[0]}), 0);
}

// A crossing of straight road over track has two barriers, each at its
// corner; they are closed while the crossing's closing time lies ahead or
// a train or a road vehicle holds the crossing, open otherwise; the look
// follows the speed unit setting.
TEST_F(SignalDrawingTest, CrossingBarriersCloseForTrafficAndTheirTime) {
    WorldMap& map = GetWorldMap();
    map.SetRouteKindAndClear(12, 12, 3); // track and road
    map.SetRouteType(1, 12, 12, kTrackType);
    map.SetTrackDirections(12, 12, 10);
    map.SetRouteType(2, 12, 12, kRoadType);
    map.SetRoadDirections(12, 12, 5);
    // Laying the crossing closed it until the moment it was laid.
    GetGameClock()->AddTime(1);
    std::vector<CrossingRecord> crossings;
    EXPECT_EQ(CollectCrossing(CurrentWorld(), 12, 12, 6, 0, crossings), 0)
        << "a bend of road holds no barriers";
    ASSERT_EQ(CollectCrossing(CurrentWorld(), 12, 12, 5, 0, crossings), 2);
    EXPECT_EQ(crossings[0].part, 8);
    EXPECT_EQ(crossings[1].part, 5);
    std::vector<TextureHandle> open, closed;
    for (const CrossingRecord& r : crossings) {
        open.push_back(Texture(r.open));
        closed.push_back(Texture(r.closed));
    }
    EXPECT_EQ(std::set<TextureHandle>(open.begin(), open.end()).size(), 2u);
    EXPECT_NE(open, closed);
    EXPECT_EQ(DrawnTextures(crossings), open) << "no closing time, nobody on it";
    // Each barrier covers its corner of the tile.
    ClearLayers();
    DrawCrossingList(CurrentWorld(), crossings);
    ASSERT_EQ(Items(1).size(), 2u);
    EXPECT_EQ((EngineRect{Items(1)[0].x1, Items(1)[0].y1, Items(1)[0].x2, Items(1)[0].y2}),
              FootprintRectOf(12, 12, 8, 1, 1));

    const uint32_t now = CurrentGameTimeMs();
    ASSERT_TRUE(map.RegisterCrossing(12, 12, now + 100000));
    EXPECT_EQ(DrawnTextures(crossings), closed) << "before its closing time";
    GetGameClock()->AddTime(200000);
    EXPECT_EQ(DrawnTextures(crossings), open) << "after its closing time";

    auto* vehicle = CreateMapObject(kCategoryMoving, kVehicleSubtype);
    ASSERT_NE(vehicle, nullptr);
    for (uint32_t mode : {0u, 1u}) {
        SetLaneHolder(mode, 12, 12, 1, vehicle->GetId());
        EXPECT_EQ(DrawnTextures(crossings), closed) << "held by mode " << mode;
        SetLaneHolder(mode, 12, 12, 1, 0);
        EXPECT_EQ(DrawnTextures(crossings), open) << "left by mode " << mode;
    }
    // A lane naming an object that is gone closes nothing.
    SetLaneHolder(1, 12, 12, 0, 4242);
    EXPECT_EQ(DrawnTextures(crossings), open);

    // The road along x: the other two corners.
    map.SetRoadDirections(12, 12, 10);
    std::vector<CrossingRecord> acrossX;
    ASSERT_EQ(CollectCrossing(CurrentWorld(), 12, 12, 10, 0, acrossX), 2);
    EXPECT_EQ(acrossX[0].part, 6);
    EXPECT_EQ(acrossX[1].part, 7);
    // The other look.
    const uint32_t units = InterfaceStateOf().UnitSystem();
    InterfaceStateOf().setup.region = units == 1 ? 0 : 1;
    std::vector<CrossingRecord> other;
    ASSERT_EQ(CollectCrossing(CurrentWorld(), 12, 12, 5, 0, other), 2);
    EXPECT_NE(other[0].open, crossings[0].open);
    // The setting outlives the test: put back, for the next one.
    InterfaceStateOf().setup.region = units;
    EXPECT_TRUE(GraphicSets::PlaceholderKeys().empty());
}

} // namespace
