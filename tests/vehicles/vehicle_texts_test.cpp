// The vehicle's info text from the tooltip rows and its developer text.
#include "tests/vehicles/cargo_fixture.h"

#include "data/generated/interface_tables.h"
#include "world/player.h"

#include <memory>

namespace {

using VehicleTextsTest = CargoFixture;

TEST_F(VehicleTextsTest, InfoTextFollowsTheTooltipRows) {
    Vehicle* bus = Line({kPassengerCargo}, {kPassengerCargo});
    ASSERT_NE(bus, nullptr);
    std::string text;
    bus->GetInfoText(text);
    const std::string name = bus->GetSchedule()->GetName();
    EXPECT_EQ(
        text.rfind(name + "\n\nCurrent stop: " + a->GetName() + "\nNext stop: " + b->GetName() + "\n\n", 0),
        0u)
        << text;
    EXPECT_NE(text.find("Speed: 0 "), std::string::npos) << "a standing vehicle shows speed 0";
    EXPECT_NE(text.find("\nCargo bus\nAge: 0 years\nCondition: 100\nWater: not needed\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\nLoad: 0 %\n"), std::string::npos) << text;
    const Player* owner = GetPlayer(0);
    EXPECT_EQ(text.substr(text.size() - std::string("Company: " + owner->GetCompanyName()).size()),
              "Company: " + owner->GetCompanyName());
}

TEST_F(VehicleTextsTest, EdgesOfTheInfoText) {
    Vehicle* bus = Line({kPassengerCargo}, {kPassengerCargo});
    ASSERT_NE(bus, nullptr);
    // A vanished unit adds only a line break; empty places add nothing.
    std::string before;
    bus->GetInfoText(before);
    bus->SetUnit(3, 0xDEAD);
    std::string after;
    bus->GetInfoText(after);
    EXPECT_EQ(after.size(), before.size() + 1);
    // A tooltip row holding other printf places prints them as they stand.
    ToolTip_VehicleRow* row = ToolTip_VehicleTable::GetOrCreateRow(0);
    const std::string saved = row->Text;
    row->Text = "%d %n %s %%";
    bus->GetInfoText(after);
    EXPECT_NE(after.find("\n\n%d %n " + a->GetName() + " %\n"), std::string::npos) << after;
    row->Text = saved;
    // A train without tractive power shows no load rather than dividing by 0.
    VehicleTable::GetOrCreateRow(kBus)->TractivePower = 0;
    bus->SetCar(0, CarRecord{0, 0, 5, -1, -1});
    ASSERT_GT(bus->ComputeTrainWeight(), 0.0f);
    bus->GetInfoText(after);
    EXPECT_NE(after.find("\nLoad: 0 %\n"), std::string::npos) << after;
    // Without a schedule the text is empty.
    bus->RemoveFromSchedule(bus->GetScheduleIndex());
    bus->GetInfoText(after);
    EXPECT_EQ(after, "");
}

TEST_F(VehicleTextsTest, TheOwnerPlayingHereReadsThatTheVehicleFindsNoWay) {
    Vehicle* bus = Line({kPassengerCargo}, {kPassengerCargo});
    ASSERT_NE(bus, nullptr);
    const std::string plain = "\nNext stop: " + b->GetName() + "\n\n";
    const std::string told = "\nNext stop: " + b->GetName() + "\nNo route to the next stop!\n\n";
    std::string text;
    bus->GetInfoText(text);
    EXPECT_NE(text.find(plain), std::string::npos) << "before it looked for a way: " << text;
    // No road joins the stops: leaving the first, the bus finds no way and
    // stands blocked.
    ASSERT_TRUE(bus->Place());
    ASSERT_FALSE(bus->PlanRouteToNextStop(true));
    ASSERT_TRUE(bus->HasNoRouteNotice());
    ASSERT_EQ(bus->GetRoute(), nullptr);
    struct Case {
        const char* what;
        int32_t owner;
        bool ownerPlaysHere;
        int32_t state;
        bool hasWay;
        bool told;
    };
    const Case cases[] = {
        {"the owner plays on this machine", 0, true, kStateBlockedOnTrack, false, true},
        {"another company's vehicle", 1, true, kStateBlockedOnTrack, false, false},
        {"no company plays on this machine", 0, false, kStateBlockedOnTrack, false, false},
        // The mark stays from an earlier search: the vehicle is served at
        // its stop, or drives on along the way it had.
        {"served at its stop", 0, true, kStateLoading, false, false},
        {"driving on along its old way", 0, true, kStateMoving, true, false},
        {"held up on its old way", 0, true, kStateBlockedOnTrack, true, false},
    };
    Player* const local = GetCurrentPlayer();
    ASSERT_NE(local, nullptr);
    for (const Case& c : cases) {
        SetCurrentPlayer(c.ownerPlaysHere ? local : nullptr);
        bus->SetOwner(c.owner);
        bus->SetState(c.state);
        auto way = std::make_unique<WaypointList>();
        way->Add(20, 20);
        bus->SetRoute(c.hasWay ? std::move(way) : nullptr);
        bus->GetInfoText(text);
        EXPECT_NE(text.find(c.told ? told : plain), std::string::npos) << c.what << ": " << text;
    }
    SetCurrentPlayer(local);
    bus->SetOwner(0);
    // A database without the text adds no empty line.
    bus->SetState(kStateBlockedOnTrack);
    bus->SetRoute(nullptr);
    ToolTip_VehicleTable::GetOrCreateRow(12)->Text = "";
    bus->GetInfoText(text);
    EXPECT_NE(text.find(plain + "Speed: "), std::string::npos) << text;
}

TEST_F(VehicleTextsTest, DebugTextListsTheRouteFiveToALine) {
    Vehicle* bus = Line({}, {});
    ASSERT_NE(bus, nullptr);
    auto route = std::make_unique<WaypointList>();
    for (uint32_t i = 0; i < 12; ++i)
        route->Add(i, 7);
    bus->SetRoute(std::move(route));
    std::string text;
    bus->DebugDump(text);
    EXPECT_EQ(text.rfind("Cargo bus\nZustand: 100.000000\n", 0), 0u) << text;
    EXPECT_NE(text.find("ID " + std::to_string(bus->GetId()) + "\n"), std::string::npos);
    EXPECT_NE(text.find("Route 0:  0 -  7 (0)\nRoute 1:"), std::string::npos) << text;
    EXPECT_NE(text.find("Route 4:  4 -  7 (0)Route 5:  5 -  7 (0)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Route 10:  10 -  7 (0)\nRoute 11:  11 -  7 (0)\nLoks 1: 0\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Loks 7: 0\n"), std::string::npos);
}

} // namespace
