// Vehicle costs, wear, water and value; type queries; the company commands
// through the command path.
#include "data/generated/vehicle_tables.h"
#include "gameloop/command_handlers.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "gameloop/vehicle_commands.h"
#include "tests/gameloop/same_answer.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_costs.h"
#include "vehicles/vehicle_services.h"
#include "vehicles/vehicle_types.h"
#include "world/game_settings.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/prices.h"
#include "world/static_object_services.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The two types get the same price, power, reliability and costs below and differ only in travel
// time and acceleration, so a consist of both shows which unit set a limit.
constexpr int32_t kCostsEngine = 40;
constexpr int32_t kWaggon = 41;

// Both type rows are written again for each test, so a test may change them freely. Pay adds a
// signed amount, so paying the difference to 100000 leaves company 0 with exactly that sum
// whatever it started with.
struct VehicleCostsTest : VehicleGameTest {
    VehicleCostsTest() : VehicleGameTest(32) {
        for (int32_t t : {kCostsEngine, kWaggon}) {
            VehicleRow* row = TestVehicleType(t, "Test\\nengine", 1, 5);
            row->PurchasePrice = 1000;
            row->TravelTimeMsPerSquare = t == kCostsEngine ? 500 : 800;
            row->Accelaration = t == kCostsEngine ? 10 : 4;
            row->TractivePower = 100;
            row->Reliability = 10;
            row->TravellingCostPerSquare = 2.5f;
            row->RepairCostPerPercentage = 3;
            row->WaterDemandPerSquare = 30.0f;
            row->RegionCode = 7;
        }
        GetPlayer(0)->Pay(100000 - GetPlayer(0)->GetMoney(), -1, 0);
    }

    Vehicle* Make(int32_t type) {
        Vehicle* v = NewTestVehicle(type, 0);
        // A vehicle is the first unit of its own consist. Tests that build a longer train add the
        // others from index 1.
        v->SetUnit(0, v->GetId());
        return v;
    }
};

// The expected factors fit 2 - weight / power, held between 0.01 and 1. With a power of 100, a
// weight of 150 gives 0.5, and a weight of 200 gives 0, which is raised to 0.01 so that an
// overloaded train still moves. The factor then scales the type's acceleration of 10.
TEST_F(VehicleCostsTest, AccelerationFallsWithWeightAndNeverReachesZero) {
    Vehicle* v = Make(kCostsEngine);
    v->UpdateConsistLimits();
    struct Case {
        float weight;
        float factor;
    } cases[] = {{0.0f, 1.0f}, {100.0f, 1.0f}, {150.0f, 0.5f}, {200.0f, 0.01f}, {1000.0f, 0.01f}};
    for (const Case& c : cases) {
        v->SetTrainWeight(c.weight);
        EXPECT_FLOAT_EQ(v->GetAccelerationFactor(), 10.0f * c.factor) << c.weight;
    }
    // No power at all: any weight crawls, none gets the full value.
    VehicleTable::FindMutable(kCostsEngine)->TractivePower = 0;
    v->SetTrainWeight(1.0f);
    EXPECT_FLOAT_EQ(v->GetAccelerationFactor(), 0.1f);
    // Weight and power are both 0 here, so a plain ratio would be 0 / 0; the answer must still be
    // the full 10.
    v->SetTrainWeight(0.0f);
    EXPECT_FLOAT_EQ(v->GetAccelerationFactor(), 10.0f);
}

// The risk is the missing condition divided by the reliability: (100 - 50) / 10 = 5. A condition
// below 1 gives 100 outright, where the division would give only 9.95 for 0.5. A reliability of 0
// or less gives no risk instead of a division by zero or a negative risk.
TEST_F(VehicleCostsTest, BreakdownRiskAndDataDivisors) {
    Vehicle* v = Make(kCostsEngine);
    struct Case {
        float condition;
        int32_t reliability;
        float risk;
    } cases[] = {
        {0.5f, 10, 100.0f}, {50.0f, 10, 5.0f}, {100.0f, 10, 0.0f}, {50.0f, 0, 0.0f}, {50.0f, -3, 0.0f}};
    for (const Case& c : cases) {
        VehicleTable::FindMutable(kCostsEngine)->Reliability = c.reliability;
        v->SetCondition(c.condition);
        EXPECT_FLOAT_EQ(v->GetBreakDownRisk(), c.risk) << c.condition << " " << c.reliability;
    }
}

TEST_F(VehicleCostsTest, WearAndWaterStayInRange) {
    Vehicle* v = Make(kCostsEngine);
    GetUiState().Difficulty = 1;
    GetUiState().MissionDifficulty = 1;
    // At 7 a square, forty squares would take 280 from a condition that cannot exceed 100, so the
    // result of 0 below shows the lower bound at work. The water demand of 30 a square overshoots
    // in the same way.
    VehicleTable::FindMutable(kCostsEngine)->DetoriationPerSquare = 7.0f;
    for (int i = 0; i < 40; ++i)
        v->OnSquareTravelled();
    EXPECT_EQ(v->GetTilesTravelled(), 40u);
    EXPECT_FLOAT_EQ(v->GetCondition(), 0.0f);
    EXPECT_FLOAT_EQ(v->GetWater(), 0.0f);
    // Ten refills in a row test the upper bound: the tank must gain something but not pass 100.
    for (int i = 0; i < 10; ++i)
        v->TakeWater();
    EXPECT_LE(v->GetWater(), 100.0f);
    EXPECT_GT(v->GetWater(), 0.0f);
    // Without the wear setting nothing wears.
    GetUiState().Difficulty = 0;
    // The condition stands at its floor of 0 after the loop, where more wear would not show, so it
    // is raised before the square is travelled.
    v->SetCondition(80.0f);
    v->OnSquareTravelled();
    EXPECT_FLOAT_EQ(v->GetCondition(), 80.0f);
    // The settings are shared by the whole program, so they are put back to their defaults for the
    // tests that follow.
    GetUiState() = UiState{};
}

TEST_F(VehicleCostsTest, RunningCostsBookOnlyNewSquaresAndRepairChargesTheConsist) {
    Vehicle* v = Make(kCostsEngine);
    Vehicle* second = Make(kWaggon);
    v->SetUnit(1, second->GetId());
    v->SetState(kStateMoving);
    for (int i = 0; i < 10; ++i)
        v->OnSquareTravelled();
    const int64_t before = GetPlayer(0)->GetMoney();
    // Ten squares at 2.5 make 25. The waggon has the same cost per square but adds nothing, as
    // only the engine was moved. The second call finds no squares since the last booking and
    // charges 0.
    EXPECT_FLOAT_EQ(v->BookConsistRunningCost(), 25.0f);
    EXPECT_EQ(GetPlayer(0)->GetMoney(), before - 25);
    EXPECT_FLOAT_EQ(v->BookConsistRunningCost(), 0.0f);
    EXPECT_EQ(v->GetRunningCostBookings(), 3u);

    v->SetCondition(90.0f);
    second->SetCondition(80.0f);
    const int64_t money = GetPlayer(0)->GetMoney();
    // One call on the lead repairs every unit: 10 missing percent on the engine and 20 on the
    // waggon, at 3 each, make 90.
    EXPECT_FLOAT_EQ(v->Repair(false), 3.0f * 10 + 3.0f * 20);
    EXPECT_EQ(GetPlayer(0)->GetMoney(), money - 90);
    EXPECT_FLOAT_EQ(v->GetCondition(), 100.0f);
    EXPECT_FLOAT_EQ(second->GetCondition(), 100.0f);
}

TEST_F(VehicleCostsTest, ValueFallsInWholeYearsAndSurvivesAZeroLifetime) {
    Vehicle* v = Make(kCostsEngine);
    VehicleConstantsRow* constants = VehicleConstantsTable::GetOrCreateRow(0);
    // A lifetime of 0 must give a value of 0 and not a division by zero. With 4, a vehicle that
    // was just made is still worth its full price.
    constants->DepreciationTime = 0;
    EXPECT_EQ(v->GetCurrentValue(), 0);
    constants->DepreciationTime = 4;
    EXPECT_EQ(v->GetCurrentValue(), int64_t(GetVehiclePrice(kCostsEngine, 0)));
}

TEST_F(VehicleCostsTest, ConsistLimitsTakeTheWeakestUnit) {
    Vehicle* v = Make(kCostsEngine);
    v->UpdateConsistLimits();
    EXPECT_EQ(v->GetSpeedType(), kCostsEngine);
    EXPECT_EQ(v->GetAccelerationType(), kCostsEngine);
    // All StartSpeed 0: the start type keeps the acceleration type.
    EXPECT_EQ(v->GetStartType(), kCostsEngine);
    Vehicle* slow = Make(kWaggon);
    v->SetUnit(1, slow->GetId());
    // Coupling a unit is followed by a new call to work out the limits. The waggon needs 800 ms a
    // square against 500 and accelerates at 4 against 10, so it sets both, and the larger time is
    // the slower one.
    v->UpdateConsistLimits();
    EXPECT_EQ(v->GetSpeedType(), kWaggon);
    EXPECT_EQ(v->GetAccelerationType(), kWaggon);
    EXPECT_EQ(v->GetTimePerSquare(), 800u);
}

TEST_F(VehicleCostsTest, ProductSetsKindsAndTexts) {
    VehicleRow* row = VehicleTable::FindMutable(kCostsEngine);
    row->CanTransportProduct.Resize(1, 1);
    // A lone cell of -1 yields a set that is not empty, whereas further down a -1 beside a valid
    // entry adds nothing.
    row->CanTransportProduct.SetCell(0, 0, -1.0f);
    EXPECT_TRUE(GetTransportableProducts(kCostsEngine, 0).any());
    row->CanTransportProduct.Resize(3, 1);
    row->CanTransportProduct.SetCell(0, 0, 2.0f);
    row->CanTransportProduct.SetCell(1, 0, 5000.0f);
    row->CanTransportProduct.SetCell(2, 0, -1.0f);
    // The cells hold product numbers, not flags. 2 enters the set, 5000 is out of range and is
    // dropped, and -1 adds nothing, so one product is left. Index 1 lies outside the single column
    // and gives an empty set, as does a table without cells.
    const ProductSet set = GetTransportableProducts(kCostsEngine, 0);
    EXPECT_EQ(set.count(), 1u);
    EXPECT_TRUE(set.test(2));
    EXPECT_TRUE(GetTransportableProducts(kCostsEngine, 1).none());
    row->CanTransportProduct.Resize(0, 0);
    EXPECT_TRUE(GetTransportableProducts(kCostsEngine, 0).none());

    struct Kinds {
        int32_t a, b;
        bool ok;
    } kinds[] = {{2, 9, true},   {5, 9, false},  {5, 11, true},  {9, 9, true},
                 {9, 10, false}, {17, 5, false}, {12, 17, true}, {18, 9, true}};
    // Compatibility is more than equality: 2 goes with 9 and 5 with 11, but 5 does not go with 9.
    for (const Kinds& k : kinds)
        EXPECT_EQ(AreVehicleKindsCompatible(k.a, k.b), k.ok) << k.a << " " << k.b;

    // The table stores the line break as a backslash and an n; the name comes back with a real
    // one.
    EXPECT_EQ(GetVehicleTypeName(kCostsEngine), "Test\nengine");
    CurrentRegion() = 1;
    // The same input of 500 reads 103 in region 1 and 62 in region 2. Only the leading number and
    // its space are compared, which leaves the unit's text open.
    EXPECT_EQ(FormatSpeed(500.0f).substr(0, 4), "103 ");
    EXPECT_EQ(FormatSpeed(0.0f).substr(0, 2), "0 ");
    CurrentRegion() = 2;
    EXPECT_EQ(FormatSpeed(500.0f).substr(0, 3), "62 ");
    CurrentRegion() = 1;
}

TEST_F(VehicleCostsTest, RangesStayOpenWithoutTypes) {
    // When no type matches, the range stays inverted, with its minimum above its maximum, so a
    // caller must check for that before using it.
    const VehicleValueRange none = GetSpeedRange(7, -1);
    EXPECT_FLOAT_EQ(none.min, 2147483648.0f);
    EXPECT_FLOAT_EQ(none.max, -2147483648.0f);
    VehicleTable::FindMutable(kCostsEngine)->TravelTimeMsPerSquare = 0;
    const VehicleValueRange speeds = GetSpeedRange(1, 5);
    // A travel time of 0 counts as speed 0 instead of dividing by zero, which makes it the
    // minimum.
    EXPECT_FLOAT_EQ(speeds.min, 0.0f);
}

TEST_F(VehicleCostsTest, TypesOnOfferFollowTheYearAndCarryProducts) {
    CurrentRegion() = 1;
    std::vector<OfferedVehicleType> offer;
    ListAvailableVehicleTypes(0, -1, offer);
    std::vector<int32_t> types;
    for (const OfferedVehicleType& entry : offer) {
        EXPECT_TRUE(entry.products.any());
        types.push_back(entry.type);
    }
    // The game starts in the omnibus's first year; the motor bus comes later.
    EXPECT_NE(std::find(types.begin(), types.end(), 0), types.end());
    EXPECT_EQ(std::find(types.begin(), types.end(), 1), types.end());
    // A type without products is never on offer.
    VehicleTable::FindMutable(0)->CanTransportProduct.Resize(0, 0);
    // The vector still holds type 0 from the first call, so this also checks that the list is
    // emptied before it is filled.
    ListAvailableVehicleTypes(0, -1, offer);
    for (const OfferedVehicleType& entry : offer)
        EXPECT_NE(entry.type, 0);
}

TEST_F(VehicleCostsTest, BuyingThreeWithMoneyForTwoMakesTwo) {
    GetPlayer(0)->Pay(2000 - GetPlayer(0)->GetMoney(), -1, 0);
    BuyVehicleCommand buy(uint32_t(kCostsEngine), 0, 3, 0);
    game.Post(buy);
    // Post only queues the command; it runs here. Units are paid for one by one at 1000, so the
    // third fails and the first two stay bought.
    game.DrainCommands();
    EXPECT_EQ(AllVehicles().size(), 2u);
    EXPECT_EQ(GetPlayer(0)->GetMoney(), 0);
}

// A purchase's query answers what buying then does: accepted with what it
// takes from the money, or refused with the same reason (for want of
// money, with the price asked), and the query buys nothing.
TEST_F(VehicleCostsTest, APurchasesAnswerIsWhatBuyingThenDoes) {
    struct Case {
        const char* what;
        uint32_t type;
        int32_t count;
        int64_t money;
        bool unlimited;
        bool accepted;
        size_t bought;
        int64_t cost;
        // What a refusal for want of money asked.
        int64_t price;
    };
    const uint32_t engine = uint32_t(kCostsEngine);
    // With 2500, two engines are bought for 2000 and the order still counts as accepted. With 999
    // not even the first can be paid, so it is refused and reports the price of 1000. An order for
    // 100 is cut to 64. Refusals for other reasons leave the price at 0.
    const Case cases[] = {
        {"one engine", engine, 1, 100000, false, true, 1, 1000, 0},
        {"three with money for two", engine, 3, 2500, false, true, 2, 2000, 0},
        {"the money for exactly one", engine, 1, 1000, false, true, 1, 1000, 0},
        {"money short of the first", engine, 2, 999, false, false, 0, 0, 1000},
        {"a company in debt", engine, 1, -5, false, false, 0, 0, 1000},
        {"more than one purchase takes", engine, 100, 100000, false, true, 64, 64000, 0},
        {"unlimited money takes nothing", engine, 3, 0, true, true, 3, 0, 0},
        {"none asked for", engine, 0, 100000, false, false, 0, 0, 0},
        {"a type that does not exist", 99999u, 1, 100000, false, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteAllMapObjects();
        // A purchase takes nothing while money is unlimited, so the setting is off while the
        // company is brought to the case's sum and is switched on only afterwards.
        GetUiState().UnlimitedMoney = 0;
        GetPlayer(0)->Pay(c.money - GetPlayer(0)->GetMoney(), -1, 0);
        GetUiState().UnlimitedMoney = c.unlimited ? 1 : 0;
        BuyVehicleCommand buy(c.type, 0, c.count, 0);
        buy.SetPlayerId(0);
        // The query has to come before the execution, which changes the money and the vehicles
        // that the answer depends on.
        const CommandOutcome queried = buy.Query(game);
        EXPECT_TRUE(AllVehicles().empty()) << "the query bought";
        EXPECT_EQ(GetPlayer(0)->GetMoney(), c.money) << "the query paid";
        const CommandOutcome executed = game.ExecuteCommand(buy);
        EXPECT_EQ(executed.accepted, c.accepted) << executed.reason;
        EXPECT_EQ(AllVehicles().size(), c.bought);
        EXPECT_EQ(executed.cost, c.cost);
        EXPECT_EQ(executed.price, c.price);
        ExpectSameAnswer(queried, executed);
    }
    GetUiState().UnlimitedMoney = 0;
}

// Table values far out of range never make money: a price below 0 does not
// pay the buyer, and huge running costs leave the company as deep in debt
// as can be without wrapping round to riches.
TEST_F(VehicleCostsTest, OutlandishTableValuesNeverWrapTheMoney) {
    VehicleTable::FindMutable(kCostsEngine)->PurchasePrice = INT32_MIN;
    const int64_t before = GetPlayer(0)->GetMoney();
    BuyVehicleCommand buy(uint32_t(kCostsEngine), 0, 1, 0);
    game.Post(buy);
    game.DrainCommands();
    EXPECT_LE(GetPlayer(0)->GetMoney(), before);

    // Ten squares at 1e30 lie far beyond the range of a 64-bit integer, so both the charge and the
    // balance have to stop at the limit. Any wrap would show as a balance above -8e18 after one of
    // the bookings.
    VehicleTable::FindMutable(kCostsEngine)->TravellingCostPerSquare = 1e30f;
    Vehicle* v = Make(kCostsEngine);
    v->SetState(kStateMoving);
    for (int booking = 0; booking < 4; ++booking) {
        for (int i = 0; i < 10; ++i)
            v->OnSquareTravelled();
        v->BookConsistRunningCost();
        EXPECT_LT(GetPlayer(0)->GetMoney(), -int64_t(8e18)) << "booking " << booking;
    }
    EXPECT_EQ(GetPlayer(0)->GetMoney(), INT64_MIN);
    GetPlayer(0)->Pay(INT64_MIN, 0, 0);
    EXPECT_EQ(GetPlayer(0)->GetMoney(), INT64_MIN);
    // The balance is exactly INT64_MIN here, so adding INT64_MAX gives -1. The floor therefore
    // holds the debt without blocking later income.
    GetPlayer(0)->Pay(INT64_MAX, 7, 0);
    EXPECT_EQ(GetPlayer(0)->GetMoney(), -1);
}

// Stands in for the game's purchase test: it agrees to every takeover and sets the price to 500.
bool AllowPurchase(uint32_t, uint32_t, int64_t& price) {
    price = 500;
    return true;
}

TEST_F(VehicleCostsTest, CompanyCommandsTakeOverAndReplaceOnlyWhatTheyMay) {
    ComputerPlayerBase* computer = CreateAIPlayer(-1, 0);
    ASSERT_NE(computer, nullptr);
    const uint32_t slot = GetPlayerIndex(computer);
    BuyVehicleCommand buy(uint32_t(kCostsEngine), 0, 1, 0);
    buy.SetPlayerId(slot);
    // The computer company needs money of its own, since the engine costs 1000 and is charged to
    // the company named in the command.
    computer->Pay(5000, -1, 0);
    game.Post(buy);
    game.DrainCommands();
    ASSERT_EQ(AllVehicles().size(), 1u);

    // A human company is never replaced; a purchase without a test is refused.
    ReplacePlayerCommand wipeHuman(0);
    game.Post(wipeHuman);
    BuyPlayerCommand refused(0, slot);
    game.Post(refused);
    game.DrainCommands();
    EXPECT_NE(GetPlayer(0), nullptr);
    EXPECT_NE(GetPlayer(slot), nullptr);

    // Buying for another company is refused too.
    game.Handlers().companyPurchase = AllowPurchase;
    // The first argument is the buyer and the second the company bought. The purchase test is now
    // installed and would agree, so the refusal comes from the buyer not being the company that
    // gives the command.
    BuyPlayerCommand forged(slot, 0);
    game.Post(forged);
    game.DrainCommands();
    EXPECT_NE(GetPlayer(0), nullptr);

    const int64_t money = GetPlayer(0)->GetMoney();
    BuyPlayerCommand take(0, slot);
    game.Post(take);
    game.DrainCommands();
    game.Handlers().companyPurchase = nullptr;
    EXPECT_EQ(GetPlayer(slot), nullptr);
    // The vehicle changes owner instead of being removed, and the buyer pays the 500 set by the
    // purchase test.
    EXPECT_EQ(AllVehicles()[0]->GetOwner(), 0);
    EXPECT_EQ(GetPlayer(0)->GetMoney(), money - 500);

    // Saved and loaded, the taken-over vehicle stays the buyer's.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(SaveGameToMemory(game, bytes));
    ASSERT_TRUE(LoadGameFromMemory(game, bytes));
    ASSERT_EQ(AllVehicles().size(), 1u);
    EXPECT_EQ(AllVehicles()[0]->GetOwner(), 0);

    // A replaced computer company loses its vehicles and a new one comes.
    ComputerPlayerBase* other = CreateAIPlayer(-1, 0);
    ASSERT_NE(other, nullptr);
    const uint32_t otherSlot = GetPlayerIndex(other);
    other->Pay(5000, -1, 0);
    buy.SetPlayerId(otherSlot);
    game.Post(buy);
    game.DrainCommands();
    ASSERT_EQ(AllVehicles().size(), 2u);
    ReplacePlayerCommand replace(otherSlot);
    game.Post(replace);
    game.DrainCommands();
    // Only the replaced company's engine goes; the one taken over earlier stays. The new company
    // is looked up by slot, because the old pointer belongs to the company that was replaced.
    EXPECT_EQ(AllVehicles().size(), 1u);
    ASSERT_NE(GetPlayer(otherSlot), nullptr);
    EXPECT_NE(GetPlayer(otherSlot)->GetPlayerKind(), uint32_t(kPlayerKindHuman));
}

} // namespace
