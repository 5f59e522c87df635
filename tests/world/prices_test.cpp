/*
 * Pins prices to exact figures computed from a few table rows that the fixture fills in before
 * each test. A price starts from its row and is then scaled, depending on its kind, by the year,
 * running events, the headquarters or the mission difficulty. Tests therefore set rows, year and
 * events first and ask for prices afterwards. Calls without a world use the current one, while the
 * overloads that take a world use that world's clock and event factors.
 */
#include "tests/world/economy_fixture.h"
#include "world/headquarter.h"
#include "world/prices.h"

#include <cmath>
#include <limits>

using namespace economy_fixture;

namespace {

class PricesTest : public EconomyTest {
protected:
    void SetUp() override {
        EconomyTest::SetUp();
        GlobalConstantsRow* constants = GlobalConstantsTable::GetOrCreateRow(0);
        // Each entry is a yearly percentage that holds from its year until the next entry, and the
        // years add up with the current one included. 1850 gives 1 + 0.01 = 1.01, 1899 gives 1 +
        // 50 x 0.01 = 1.5, and 1910 gives 1.5 + 11 x 0.02 = 1.72.
        constants->TrafficCostModifier = MakeTable({{1850, 1.0f}, {1900, 2.0f}});
        constants->BrigdeTunnelCostModifier = MakeTable({{1850, 4.0f}});
        // Freight falls where building costs rise: half a percent comes off in 1850, which leaves
        // 0.995.
        constants->FreightPriceModifiers = MakeTable({{1850, 0.5f}});
        RouteBuilderRow* track = RouteBuilderTable::GetOrCreateRow(1);
        track->ConstructionCost = 1000;
        track->DemolitionCost = 300;
        RouteBuilderRow* bridge = RouteBuilderTable::GetOrCreateRow(2);
        bridge->ConstructionCost = 1000;
        bridge->DemolitionCost = 300;
        // The flag moves this row from the traffic table to the bridge table, so 1899 gives 1 + 50
        // x 0.04 = 3 instead of 1.5.
        bridge->IsBridge = 1;
        SpecialTracksTable::GetOrCreateRow(0)->ConstructionCostMultiplier = 3;
        WaterTowerTable::GetOrCreateRow(0)->BaseCosts = 50;
        VehicleTable::GetOrCreateRow(0)->PurchasePrice = 20000;
        HeadquarterTable::GetOrCreateRow(1)->Modifier = 0.75f;
        ProductRow* coal = ProductTable::GetOrCreateRow(0);
        coal->FreightPrice = 100;
        coal->FreightPriceModifier = MakeTable({{0.5f, 10.0f}});
    }
};

} // namespace

TEST_F(PricesTest, PricesFollowModifiersAndEventsOverTheYears) {
    // An event that doubles track building from 1870 on.
    SpecialEventsRow* event = SpecialEventsTable::GetOrCreateRow(0);
    // The pair is route row and factor, so the bridge in row 2 keeps its price while the event
    // runs.
    event->RouteCostChange = MakeTable({{1, 2.0f}});

    struct Case {
        uint32_t year;
        bool eventRunning;
        int32_t track, trackDemolition, bridge, specialTrack, waterTower;
    };
    // The event raises building but not demolition: in 1900 the track costs 1000 x 1.52 x 2 =
    // 3040, its demolition 300 x 1.52 = 456. Special track is three times the track price with the
    // event included, hence 9120.
    const Case cases[] = {
        // 1850: traffic 1.01, bridges 1.04.
        {1850, false, 1010, 303, 1040, 3030, 50},
        {1899, false, 1500, 450, 3000, 4500, 75},
        {1900, true, 3040, 456, 3040, 9120, 76},
        {1910, true, 3440, 516, 3440, 10320, 86},
    };
    for (const Case& c : cases) {
        SetYear(c.year);
        // Ends the event of the previous case, so that each case starts its own or has none.
        SpecialEvents::EndAll();
        if (c.eventRunning) {
            // Start kind 0 in February of the year with a plan of this event.
            event->StartYear = 1850;
            event->EndYear = 3000;
            event->Probability = 100;
            event->NrOfYearsRunning = 5;
            // A month has 750 ticks, and the monthly step is run on the last of them.
            GetGameClock()->AddTicks(749);
            SpecialEvents::Update();
            ASSERT_EQ(SpecialEvents::RunningEvent(0), 0);
        }
        EXPECT_EQ(GetRouteConstructionCost(1), c.track) << c.year;
        EXPECT_EQ(GetRouteDemolitionCost(1), c.trackDemolition) << c.year;
        EXPECT_EQ(GetRouteConstructionCost(2), c.bridge) << c.year;
        EXPECT_EQ(GetSpecialTrackConstructionCost(0, 1), c.specialTrack) << c.year;
        EXPECT_EQ(GetWaterTowerBaseCosts(0), c.waterTower) << c.year;
    }
}

// A world that is not the current one prices by its own year and its own
// running events: a screen or a second game asks for the world it shows.
TEST_F(PricesTest, AWorldPricesByItsOwnYearAndEventsWhileAnotherIsCurrent) {
    HeadquarterRow* part = HeadquarterTable::GetOrCreateRow(2);
    part->Price = 1000;
    part->BaseCosts = 100;
    SetYear(1850);
    World other;
    CreateGameClock(other, 0);
    GetGameClock(other)->SetYear(1900);
    // Set directly, without a running event, because the price reads the factor: 1000 x 1.52 x 2 =
    // 3040 in the other world, against 1010 in the current one.
    other.specialEvents.routeFactors[1] = 2.0f;
    struct Case {
        const char* what;
        int32_t current, asked, expectedCurrent, expectedAsked;
    };
    const Case cases[] = {
        {"track, doubled by the other's event", GetRouteConstructionCost(1),
         GetRouteConstructionCost(other, 1), 1010, 3040},
        {"headquarters part", GetHeadquarterPrice(2), GetHeadquarterPrice(other, 2), 1010, 1520},
        {"headquarters upkeep", GetHeadquarterBaseCosts(2), GetHeadquarterBaseCosts(other, 2), 101, 152},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.current, c.expectedCurrent) << c.what;
        EXPECT_EQ(c.asked, c.expectedAsked) << c.what;
    }
}

TEST_F(PricesTest, MissingRowsCostNothing) {
    EXPECT_EQ(GetRouteConstructionCost(-1), 0);
    EXPECT_EQ(GetRouteConstructionCost(99), 0);
    EXPECT_EQ(GetWaterTowerPrice(-1), 0);
    EXPECT_EQ(GetVehiclePrice(5, 0), 0);
    // Unlike the prices above, a missing station price is reported as -1, so callers must not add
    // it up as money.
    EXPECT_EQ(GetStationPurchasePriceValue(0, 0, 0), -1);
}

TEST_F(PricesTest, VehiclePriceIgnoresTheYearButNotTheHeadquarters) {
    CreatePlayers();
    SetYear(1850);
    EXPECT_EQ(GetVehiclePrice(0, 0), 20000);
    SetYear(1950);
    EXPECT_EQ(GetVehiclePrice(0, 0), 20000);
    auto* headquarters = static_cast<Headquarter*>(CreateMapObject(1, Headquarter::kSubtype));
    ASSERT_NE(headquarters, nullptr);
    headquarters->SetOwner(uint8_t(0));
    // Owning a headquarters changes nothing until it has a part whose row carries a modifier.
    EXPECT_EQ(GetVehiclePrice(0, 0), 20000);
    headquarters->AddPart(1);
    EXPECT_EQ(GetVehiclePrice(0, 0), 15000);
    EXPECT_EQ(GetVehiclePrice(0, 1), 20000);
    DeleteMapObject(headquarters->GetId());
    EXPECT_EQ(GetVehiclePrice(0, 0), 20000);
}

// Whatever the headquarters' modifier in the data, a vehicle costs
// something or nothing: a negative price would pay the buyer and turn the
// resale value into a huge sum.
TEST_F(PricesTest, AHeadquartersModifierNeverMakesAVehiclePayItsBuyer) {
    CreatePlayers();
    auto* headquarters = static_cast<Headquarter*>(CreateMapObject(1, Headquarter::kSubtype));
    ASSERT_NE(headquarters, nullptr);
    headquarters->SetOwner(uint8_t(0));
    headquarters->AddPart(1);
    struct Case {
        float modifier;
        int32_t price;
    };
    // The result is clamped to the range 0 to the int32_t maximum, and a modifier that is not a
    // number gives 0.
    const Case cases[] = {
        {0.5f, 10000}, {0.0f, 0},          {-0.75f, 0}, {1e30f, std::numeric_limits<int32_t>::max()},
        {-1e30f, 0},   {std::nanf(""), 0},
    };
    for (const Case& c : cases) {
        // The part refers to row 1 and the price reads that row on each call, so a change after
        // AddPart takes effect at once.
        HeadquarterTable::GetOrCreateRow(1)->Modifier = c.modifier;
        EXPECT_EQ(GetVehiclePrice(0, 0), c.price) << c.modifier;
    }
    DeleteMapObject(headquarters->GetId());
}

TEST_F(PricesTest, FreightIncomeDecaysWithTheAverageTime) {
    SetYear(1850);
    // Price 100 x freight modifier 0.995.
    const float price = GetProductFreightPrice(0);
    EXPECT_NEAR(price, 99.5f, 1e-3f);
    struct Case {
        const char* name;
        float factor;
        uint32_t totalTime;
        uint32_t amount;
        float priceFactor;
        int32_t expected;
    };
    // Decay works on the average time, total time divided by amount. In the second case 100 / 10 =
    // 10 equals the time constant, which costs half of the 0.5 share: 995 x 0.75 = 746.25, paid as
    // 746. With amount 0 the divisor is 1, giving 99.5 x 0.75 = 74.625, paid as 74.
    const Case cases[] = {
        {"no time: full price", 1.0f, 0, 10, 1.0f, 995},
        {"time constant reached: three quarters", 1.0f, 100, 10, 1.0f, 746},
        {"amount 0 counts as one unit", 1.0f, 10, 0, 1.0f, 74},
        {"negative factor pays nothing", -1.0f, 0, 10, 1.0f, 0},
        {"price factor doubles", 1.0f, 0, 10, 2.0f, 1990},
        {"huge results saturate", 1e30f, 0, 10, 1.0f, std::numeric_limits<int32_t>::max()},
        {"not a number pays nothing", std::nanf(""), 0, 10, 1.0f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalcFreightIncome(0, c.factor, c.totalTime, c.amount, c.priceFactor), c.expected) << c.name;
}

TEST_F(PricesTest, FreightIncomeWithACancellingTimeConstantPaysNothing) {
    // Average time and time constant are both 0, so their sum is 0 too. The income must then be 0,
    // not the full price that zero time otherwise earns.
    ProductTable::GetOrCreateRow(0)->FreightPriceModifier = MakeTable({{0.5f, 0.0f}});
    EXPECT_EQ(CalcFreightIncome(0, 1.0f, 0, 1, 1.0f), 0);
}

// A product without its decay figures is paid in full however long the
// freight took, never a made-up share or time constant.
TEST_F(PricesTest, FreightIncomeWithoutDecayFiguresPaysTheWholePrice) {
    SetYear(1850);
    // One table is empty, the other has the share but no time constant. Either gap switches the
    // decay off entirely.
    for (const ValueTable& figures : {ValueTable{}, MakeTable({{0.5f}})}) {
        ProductTable::GetOrCreateRow(0)->FreightPriceModifier = figures;
        EXPECT_EQ(CalcFreightIncome(0, 1.0f, 0, 10, 1.0f), 995);
        EXPECT_EQ(CalcFreightIncome(0, 1.0f, 1, 1, 1.0f), 99);
        EXPECT_EQ(CalcFreightIncome(0, 1.0f, 100000, 10, 1.0f), 995);
    }
}

TEST_F(PricesTest, MissionDifficultyScalesFreightOnlyDuringMissions) {
    GlobalConstantsTable::GetOrCreateRow(0)->MissionDifficultyFreightPriceModifier = MakeTable({{2.0f}});
    GetUiState().MissionDifficulty = 0;
    SetYear(1850);
    // Difficulty 0 has a row, but without a current mission its factor of 2 must not apply.
    EXPECT_NEAR(GetProductFreightPrice(0), 99.5f, 1e-3f);
    GetUiState().CurrentMission = 3;
    EXPECT_NEAR(GetProductFreightPrice(0), 199.0f, 1e-3f);
    // A mission difficulty without a row leaves the price as it is.
    GetUiState().MissionDifficulty = 4;
    EXPECT_NEAR(GetProductFreightPrice(0), 99.5f, 1e-3f);
}

TEST_F(PricesTest, ProductListFollowsDisplayOrder) {
    ClearProductTable();
    ProductTable::GetOrCreateRow(0)->UIOrderIndex = 5;
    ProductTable::GetOrCreateRow(2)->UIOrderIndex = 1;
    ProductTable::GetOrCreateRow(3)->UIOrderIndex = 3;
    // Row 1 does not exist and is left out of the list. The others are sorted by UIOrderIndex 1,
    // 3, 5.
    EXPECT_EQ(GetProductList(), (std::vector<int32_t>{2, 3, 0}));
    ClearProductTable();
}

TEST_F(PricesTest, ProductFlagsIgnoreIndicesOutsideTheSet) {
    ClearProductFlags(CurrentWorld());
    SetProductFlag(CurrentWorld(), 3);
    // One past the last valid index: setting it must be ignored, and testing it below must answer
    // false.
    SetProductFlag(CurrentWorld(), kProductFlagCount);
    EXPECT_TRUE(TestProductFlag(3));
    EXPECT_FALSE(TestProductFlag(4));
    EXPECT_FALSE(TestProductFlag(kProductFlagCount));
}
