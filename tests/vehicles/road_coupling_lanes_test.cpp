// A road vehicle with a unit behind it couples its units anew at each stop;
// it keeps holding the lanes it stands on, so a game saved then goes on
// after loading as the unsaved one does.
#include "data/generated/vehicle_tables.h"
#include "gameloop/game.h"
#include "gameloop/saved_game.h"
#include "gameloop/vehicle_commands.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "transport/station.h"
#include "transport/station_layout.h"
#include "vehicles/moving_object.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"
#include "world/object_manager.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

struct RoadCouplingLanesTest : VehicleGameTest {
    RoadCouplingLanesTest() {
        TestVehicleType(kTruck, "Test truck", 0, -1);
        TestVehicleType(kTrailer, "Test trailer", 0, 1);
        Fund();
    }

    // A truck with a trailer scheduled between two road stops joined by a
    // road; null when the set-up fails.
    Vehicle* SetUpTruck() {
        Station* a = nullptr;
        Station* b = nullptr;
        LayoutTile pa, pb;
        if (!JoinTestRoadStops(a, b, pa, pb))
            return nullptr;
        Vehicle* truck = Buy(kTruck);
        Vehicle* trailer = Buy(kTrailer);
        if (!truck || !trailer)
            return nullptr;
        VehicleSchedule form(false, 0);
        form.InsertStationStop(0, a->GetId(), 0, 1);
        form.InsertStationStop(1, b->GetId(), 0, 1);
        std::array<uint32_t, VehicleSchedule::kSettingsWords> block{};
        block[0] = truck->GetId();
        block[1] = trailer->GetId();
        form.SetSettingsBlock(block);
        std::vector<uint8_t> flat;
        if (!form.WriteFlat(flat, kMaxPayloadSize))
            return nullptr;
        SetScheduleCommand set(truck->GetId(), flat);
        game.Post(set);
        game.DrainCommands();
        return truck->GetSchedule() ? truck : nullptr;
    }

    // Whether a lane of every tile the vehicle covers holds it.
    static bool HoldsItsTiles(const Vehicle& v) {
        const uint32_t covered = std::max<uint32_t>(v.GetOccupiedLength(), 1);
        for (uint32_t i = 0; i < covered && i < v.Trail().size(); ++i) {
            const TrailPoint p = v.Trail()[i];
            if (GetLaneHolder(0, p.x, p.y, 0) != v.GetId() && GetLaneHolder(0, p.x, p.y, 1) != v.GetId())
                return false;
        }
        return true;
    }

    static constexpr int32_t kTruck = 5, kTrailer = 933;
};

TEST_F(RoadCouplingLanesTest, ATruckCoupledAtAStopHoldsItsLanesAndASaveThenGoesOnAlike) {
    Vehicle* truck = SetUpTruck();
    ASSERT_NE(truck, nullptr);
    const ObjectHandle id = truck->GetId();
    // Run until the truck has come to a stop and unloaded there (coupling
    // its units anew) and loads.
    bool travelled = false, coupled = false;
    for (uint32_t frame = 0; frame < 8000 && !coupled; ++frame) {
        RunFrames(1);
        travelled = travelled || truck->GetState() == kStateMoving;
        coupled = travelled && truck->GetState() == kStateLoading;
    }
    ASSERT_TRUE(coupled);
    EXPECT_NE(truck->GetUnit(1), 0u);
    EXPECT_TRUE(HoldsItsTiles(*truck));

    const auto loadedHoldsItsTiles = [&] {
        Vehicle* loaded = GetVehicle(id);
        ASSERT_NE(loaded, nullptr);
        EXPECT_TRUE(HoldsItsTiles(*loaded));
    };
    ExpectGoesOnAsUnsaved(
        game, [&] { RunFrames(1600); }, GoesOnChecks::AfterLoad(loadedHoldsItsTiles));
}

} // namespace
