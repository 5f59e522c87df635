// Breakdowns scrap the whole train; computer companies' vehicles and the
// never-break-down setting keep running; repairs on arrival at a station
// with a repair extension, which hold the vehicle there for a while.
#include "tests/vehicles/cargo_fixture.h"

#include "data/generated/ai_tables.h"
#include "vehicles/moving_object.h"
#include "vehicles/schedule_list.h"
#include "vehicles/vehicle_breakdown.h"
#include "world/game_settings.h"
#include "world/player_statistics.h"
#include "world/prices.h"

namespace {

// The world hooks of the fixture that also keep the news they are told.
struct NewsRecorder : GameWorldHooks {
    NewsRecorder() : GameWorldHooks(CurrentWorld(), GameLayer::Vehicles) {}
    struct Item {
        uint32_t kind;
        int32_t x, y, value;
    };
    std::vector<Item> items;
    void AddNewsAt(uint32_t kind, int32_t x, int32_t y, int32_t value, const NewsDetails&) override {
        items.push_back({kind, x, y, value});
    }
};

struct BreakdownTest : CargoFixture {
    BreakdownTest() { game.SetWorldHooks(&news); }
    ~BreakdownTest() override { game.SetWorldHooks(nullptr); }
    NewsRecorder news;
};

TEST_F(BreakdownTest, WhoBreaksDown) {
    struct Case {
        const char* what;
        bool computer;
        int32_t neverBreaksDown;
        float condition;
        int32_t threshold;
        bool breaks;
        // Whether it breaks down on the very first check.
        bool first;
    };
    // With condition below 1 the risk is 100; with condition 60 and a
    // reliability of 1 it is 40.
    const Case cases[] = {
        {"a worn-out vehicle of a human company", false, 0, 0.0f, 50, true, true},
        {"a risk equal to the threshold of 100", false, 0, 0.5f, 100, true, true},
        {"a risk of 40 at a threshold of 40", false, 0, 60.0f, 40, true, false},
        {"a risk below the threshold", false, 0, 60.0f, 50, false, false},
        {"a new vehicle with no threshold", false, 0, 100.0f, 0, false, false},
        {"a computer company's vehicle", true, 0, 0.0f, 0, false, false},
        {"the never-break-down setting", false, 1, 0.0f, 0, false, false},
    };
    CheatsRow* cheats = CheatsTable::GetOrCreateRow(0);
    VehicleConstantsRow* constants = VehicleConstantsTable::GetOrCreateRow(0);
    const int32_t savedCheat = cheats->VehicleNeverBreaksDown;
    const int32_t savedThreshold = constants->BreakDownTreshold;
    ASSERT_TRUE(AddPlayer(std::make_unique<ComputerPlayerBase>(1), false));
    uint32_t computer = 0;
    for (uint32_t slot = 1; slot < 4; ++slot)
        if (GetPlayer(slot) && !GetPlayer(slot)->IsHumanPlayer())
            computer = slot;
    ASSERT_NE(computer, 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vehicle* bus = Line({kPassengerCargo}, {kPassengerCargo});
        ASSERT_NE(bus, nullptr);
        if (c.computer)
            bus->SetOwner(int32_t(computer));
        cheats->VehicleNeverBreaksDown = c.neverBreaksDown;
        constants->BreakDownTreshold = c.threshold;
        bus->SetCondition(c.condition);
        bus->SetState(kStateMoving);
        bus->SetHead(13, 21);
        news.items.clear();
        // Twenty checks: a breakdown at risk 100 comes on the first one.
        bool broke = false;
        int checks = 0;
        for (; checks < 20 && !broke; ++checks)
            broke = bus->CheckBreakdown();
        EXPECT_EQ(broke, c.breaks);
        EXPECT_EQ(bus->GetState() == kStateReadyToBeRemoved, c.breaks);
        if (c.first) {
            EXPECT_EQ(checks, 1);
        }
        // The owner is told once, with the head's tile and the type.
        ASSERT_EQ(news.items.size(), c.breaks ? 1u : 0u);
        if (c.breaks) {
            EXPECT_EQ(news.items[0].kind, kNewsVehicleBrokeDown);
            EXPECT_EQ(news.items[0].x, 13);
            EXPECT_EQ(news.items[0].y, 21);
            EXPECT_EQ(news.items[0].value, kBus);
        }
        DeleteAllMapObjects();
    }
    cheats->VehicleNeverBreaksDown = savedCheat;
    constants->BreakDownTreshold = savedThreshold;
}

TEST_F(BreakdownTest, TheBreakdownOfOneUnitScrapsTheWholeTrainAndFreesItsHold) {
    Vehicle* lead = Line({kPassengerCargo}, {kPassengerCargo});
    ASSERT_NE(lead, nullptr);
    // A second unit coupled into the train, worn out.
    BuyVehicleCommand buy(uint32_t(kBus), 0, 1, 0);
    game.Post(buy);
    game.DrainCommands();
    Vehicle* unit = AllVehicles().back();
    ASSERT_NE(unit, lead);
    unit->SetState(kStateCoupled);
    lead->SetUnit(1, unit->GetId());
    unit->SetCondition(0.0f);
    lead->SetReservedSlot(1);
    a->SetLoadAreaReserved(1, true);
    VehicleConstantsRow* constants = VehicleConstantsTable::GetOrCreateRow(0);
    const int32_t saved = constants->BreakDownTreshold;
    constants->BreakDownTreshold = 50;
    lead->SetState(kStateMoving);
    VehicleSchedule* schedule = lead->GetSchedule();
    ASSERT_TRUE(lead->CheckBreakdown());
    EXPECT_EQ(lead->GetState(), kStateReadyToBeRemoved);
    EXPECT_EQ(unit->GetState(), kStateReadyToBeRemoved);
    EXPECT_EQ(lead->GetSchedule(), nullptr);
    EXPECT_EQ(schedule->GetVehicleHandle(), 0u) << "the schedule no longer names it";
    EXPECT_FALSE(a->IsLoadAreaReserved(1)) << "its loading area is free";
    EXPECT_EQ(lead->GetReservedSlot(), 0u);
    constants->BreakDownTreshold = saved;
    // The manager removes both in its next update.
    UpdateMovingObjects(1);
    EXPECT_TRUE(AllVehicles().empty());
}

TEST_F(BreakdownTest, RepairsRestoreTheConditionAndCost) {
    Vehicle* bus = Line({kPassengerCargo}, {kPassengerCargo});
    ASSERT_NE(bus, nullptr);
    bus->SetCondition(40.0f);
    Player* owner = GetPlayer(0);
    const int64_t money = owner->GetMoney();
    const int64_t running = owner->GetStatistics()->GetValue(1, 0);
    // 60 missing percent at 10 each.
    EXPECT_FLOAT_EQ(bus->Repair(false), 600.0f);
    EXPECT_EQ(bus->GetCondition(), 100.0f);
    EXPECT_EQ(owner->GetMoney(), money - 600);
    EXPECT_EQ(owner->GetStatistics()->GetValue(1, 0) - running, 600) << "booked as running costs";
    EXPECT_EQ(bus->GetBreakDownRisk(), 0.0f);
    // Arriving at a stop without a repair extension repairs nothing.
    bus->SetCondition(50.0f);
    bus->OnArrival();
    EXPECT_EQ(bus->GetCondition(), 50.0f);
    EXPECT_EQ(bus->GetStopCosts(), 0.0f);
}

TEST_F(BreakdownTest, AScrappedVehicleFreesItsLanesItsStationAndItsCount) {
    Vehicle* bus = Line({kPassengerCargo}, {kPassengerCargo});
    ASSERT_NE(bus, nullptr);
    const ObjectHandle id = bus->GetId();
    bus->SetReservedSlot(1);
    a->SetLoadAreaReserved(1, true);
    a->AddKey(id);
    bus->SetHead(12, 20);
    bus->SetState(kStateMoving);
    bus->ClaimLanes();
    auto holdsLane = [&] { return GetLaneHolder(0, 12, 20, 0) == id || GetLaneHolder(0, 12, 20, 1) == id; };
    ASSERT_TRUE(holdsLane());
    PlayerStatistics* statistics = GetPlayer(0)->GetStatistics();
    const int64_t counted = statistics->GetAccount(0);
    bus->Scrap();
    EXPECT_FALSE(holdsLane()) << "its lanes are free";
    EXPECT_FALSE(a->IsLoadAreaReserved(1));
    EXPECT_FALSE(a->HasVehicle(id)) << "the station no longer lists it";
    EXPECT_EQ(statistics->GetAccount(0), counted - 1) << "the company counts one vehicle less";
    // Scrapping again (it is already gone) counts nothing more.
    bus->Scrap();
    EXPECT_EQ(statistics->GetAccount(0), counted - 1);
    UpdateMovingObjects(1);
    EXPECT_EQ(GetVehicle(id), nullptr);
}

TEST_F(BreakdownTest, ArrivingAtARepairStationWaitsForTheRepair) {
    // The shipped repair shop.
    int32_t repair = -1;
    for (int32_t row = 0; row < StationExtentionTable::RowCount() && repair < 0; ++row)
        if (const StationExtentionRow* r = StationExtentionTable::Find(row); r && r->Name == "Repair shop")
            repair = row;
    ASSERT_GE(repair, 0);
    VehicleConstantsRow* constants = VehicleConstantsTable::GetOrCreateRow(0);
    const int32_t savedTime = constants->RepairTimePerPercent;
    constants->RepairTimePerPercent = 50;
    struct Case {
        const char* what;
        bool repairs;
        float condition;
        uint32_t extraWait;
    };
    const Case cases[] = {
        {"a worn vehicle at a station without repairs", false, 40.0f, 0},
        {"a worn vehicle at a repair station", true, 40.0f, 60 * 50},
        {"a vehicle in full condition at a repair station", true, 100.0f, 0},
    };
    // The wait after the arrival at the same place without a repair.
    uint32_t plainWait = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vehicle* bus = Line({kPassengerCargo}, {kPassengerCargo});
        ASSERT_NE(bus, nullptr);
        if (c.repairs)
            b->AddExtension(uint32_t(repair));
        ASSERT_EQ(b->HasExtensionType(8), c.repairs);
        bus->SetCondition(c.condition);
        bus->SetHead(40, 20);
        bus->SetState(kStateArrives);
        const uint32_t arrived = bus->GetWakeTime();
        bus->Step();
        EXPECT_EQ(bus->GetCondition(), c.repairs ? 100.0f : c.condition);
        const uint32_t wait = bus->GetWakeTime() - arrived;
        if (!c.repairs)
            plainWait = wait;
        EXPECT_EQ(wait, plainWait + c.extraWait);
        DeleteAllMapObjects();
    }
    constants->RepairTimePerPercent = savedTime;
}

} // namespace

// A vehicle found broken when it wakes (an aircraft with no airport to fly
// to, a loaded broken train) is scrapped as a breakdown scraps it.
TEST_F(BreakdownTest, AVehicleWokenBrokenIsScrappedAndCountedOff) {
    Vehicle* bus = Line({kPassengerCargo}, {kPassengerCargo});
    ASSERT_NE(bus, nullptr);
    const ObjectHandle id = bus->GetId();
    VehicleSchedule* schedule = bus->GetSchedule();
    ASSERT_NE(schedule, nullptr);
    schedule->SetVehicle(id);
    PlayerStatistics* statistics = GetPlayer(0)->GetStatistics();
    const int64_t counted = statistics->GetAccount(0);
    bus->SetState(kStateBroken);
    bus->WakeNow();
    UpdateMovingObjects(bus->GetNextWake());
    EXPECT_EQ(statistics->GetAccount(0), counted - 1) << "the company counts one vehicle less";
    EXPECT_EQ(schedule->GetVehicleHandle(), 0u);
    UpdateMovingObjects(1);
    EXPECT_EQ(GetVehicle(id), nullptr);
}

// While a special event's window is open the scrapping waits and is tried
// again 5000 ms later; once it is closed the vehicle is scrapped.
TEST_F(BreakdownTest, AVehicleWokenBrokenWaitsWhileTheScrappingIsHeld) {
    Vehicle* bus = Line({kPassengerCargo}, {kPassengerCargo});
    ASSERT_NE(bus, nullptr);
    const ObjectHandle id = bus->GetId();
    bool held = true;
    ScrapHoldHook() = [&held] { return held; };
    bus->SetState(kStateBroken);
    bus->WakeNow();
    const uint32_t now = bus->GetNextWake();
    UpdateMovingObjects(now);
    ASSERT_NE(GetVehicle(id), nullptr);
    EXPECT_EQ(bus->GetState(), kStateBroken);
    EXPECT_EQ(bus->GetNextWake(), now + kScrapHoldMs);
    held = false;
    // The first update scraps the bus: its wake is read before.
    const uint32_t retry = bus->GetNextWake();
    UpdateMovingObjects(retry);
    UpdateMovingObjects(retry + 1);
    EXPECT_EQ(GetVehicle(id), nullptr);
    ScrapHoldHook() = nullptr;
}

// With re-buying on, a train scrapped after a breakdown is made again for
// its owner: from an idle vehicle of the same type and line when there is
// one, else bought; the new lead runs a new copy of the old schedule.
TEST_F(BreakdownTest, ReBuyingReplacesATrainScrappedAfterABreakdown) {
    struct Case {
        const char* what;
        uint8_t reBuy;
        // An idle vehicle of the owner before the breakdown: its type
        // (-1 for none) and its line.
        int32_t spareType;
        uint32_t spareLine;
        bool replaced;
        bool reusesSpare;
        // The second stop's station is gone before the breakdown.
        bool stationGone = false;
        // Another bus runs the schedule too, and the schedule names it.
        bool sharedWithNamed = false;
    };
    const Case cases[] = {
        {"re-buying off", 0, -1, 0, false, false},
        {"no idle vehicle: one is bought", 1, -1, 0, true, false},
        {"an idle vehicle of the type and line is taken", 1, kBus, 0, true, true},
        {"an idle vehicle of another line is not", 1, kBus, 7, true, false},
        {"a schedule that lost a station is not run again", 1, -1, 0, false, false, true},
        {"a schedule another bus runs and is named by stays its own", 1, -1, 0, true, false, false, true},
    };
    VehicleConstantsRow* constants = VehicleConstantsTable::GetOrCreateRow(0);
    const int32_t savedThreshold = constants->BreakDownTreshold;
    constants->BreakDownTreshold = 50;
    Player* owner = GetPlayer(0);
    PlayerStatistics* statistics = owner->GetStatistics();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GetUiState().ReBuy = c.reBuy;
        Vehicle* bus = Line({kPassengerCargo}, {kPassengerCargo});
        ASSERT_NE(bus, nullptr);
        ObjectHandle spare = 0;
        if (c.spareType >= 0) {
            BuyVehicleCommand buy(uint32_t(c.spareType), c.spareLine, 1, 0);
            game.Post(buy);
            game.DrainCommands();
            spare = AllVehicles().back()->GetId();
            ASSERT_NE(spare, bus->GetId());
        }
        VehicleSchedule* old = bus->GetSchedule();
        ASSERT_NE(old, nullptr);
        old->SetName("Harbour line");
        old->AddIncome(500);
        const int32_t oldId = old->GetId();
        Vehicle* other = nullptr;
        if (c.sharedWithNamed) {
            other = Buy(kBus);
            ASSERT_NE(other, nullptr);
            other->SetSchedule(old);
            old->SetVehicle(other->GetId());
        }
        if (c.stationGone)
            DeleteMapObject(b->GetId());
        const uint32_t schedules = GetScheduleCount();
        const int64_t money = owner->GetMoney();
        const int64_t counted = statistics->GetAccount(0);
        const size_t vehicles = AllVehicles().size();
        bus->SetCondition(0.0f);
        bus->SetState(kStateMoving);
        bus->SetHead(13, 21);
        ASSERT_TRUE(bus->CheckBreakdown());
        UpdateMovingObjects(1);
        const bool bought = c.replaced && !c.reusesSpare;
        const int64_t price = GetVehiclePrice(kBus, 0);
        EXPECT_EQ(owner->GetMoney(), money - (bought ? price : 0));
        EXPECT_EQ(statistics->GetAccount(0), counted - (c.replaced && !c.reusesSpare ? 0 : 1));
        EXPECT_EQ(AllVehicles().size(), vehicles - 1 + (bought ? 1 : 0));
        Vehicle* lead = nullptr;
        for (Vehicle* v : AllVehicles())
            if (v->GetSchedule() && v != other)
                lead = v;
        ASSERT_EQ(lead != nullptr, c.replaced);
        if (c.replaced) {
            EXPECT_EQ(lead->GetId() == spare, c.reusesSpare);
            EXPECT_EQ(lead->GetTypeIndex(), kBus);
            EXPECT_GT(lead->GetState(), kStateDead) << "it runs the line";
            EXPECT_NE(lead->GetState(), kStateReadyToBeRemoved);
            // The new train runs the old schedule itself: its line keeps its
            // id, name, stops and income. Beside a bus the schedule names, it
            // runs a listed copy of it, and the other bus keeps the schedule.
            VehicleSchedule* runs = lead->GetSchedule();
            EXPECT_EQ(runs == old, !c.sharedWithNamed);
            EXPECT_EQ(runs->GetId() == oldId, !c.sharedWithNamed);
            EXPECT_EQ(runs->GetName(), "Harbour line");
            EXPECT_EQ(runs->GetStationStopCount(), 2u);
            EXPECT_EQ(runs->GetVehicleHandle(), lead->GetId());
            EXPECT_EQ(runs->GetSettingsBlock()[0], lead->GetId());
            if (other) {
                EXPECT_EQ(other->GetSchedule(), old);
                EXPECT_EQ(old->GetVehicleHandle(), other->GetId());
            } else {
                EXPECT_EQ(runs->GetTotalIncome(), 500);
            }
            // Nothing is left behind: every listed schedule has its vehicle.
            EXPECT_EQ(GetScheduleCount(), schedules + (c.sharedWithNamed ? 1 : 0));
            for (uint32_t i = 0; i < GetScheduleCount(); ++i) {
                if (const VehicleSchedule* listed = GetSchedule(i)) {
                    EXPECT_NE(GetVehicle(listed->GetVehicleHandle()), nullptr) << "schedule " << i;
                }
            }
        }
        DeleteAllMapObjects();
        DeleteAllSchedules();
    }
    GetUiState().ReBuy = 0;
    constants->BreakDownTreshold = savedThreshold;
}

// Re-buying after a breakdown spends only money the owner has: a company
// that cannot pay for the units it lacks gets no new train and keeps its
// money, and no unit of a train is bought alone. Idle vehicles it reuses
// cost nothing, so they come even in debt.
TEST_F(BreakdownTest, ReBuyingAfterABreakdownNeedsTheMoneyForTheUnitsBought) {
    struct Case {
        const char* what;
        // The money before the breakdown, as a number of bus prices plus
        // an amount.
        int64_t prices;
        int64_t plus;
        // A second bus coupled into the train.
        bool twoUnits;
        // An idle bus of the line that the new train can take.
        bool spare;
        bool replaced;
    };
    const Case cases[] = {
        {"plenty of money", 10, 0, false, false, true},
        {"exactly the price", 1, 0, false, false, true},
        {"one less than the price", 1, -1, false, false, false},
        {"deep in debt", -50, 0, false, false, false},
        {"in debt with an idle bus to take", -50, 0, false, true, true},
        {"money for one unit of two", 2, -1, true, false, false},
        {"money for both units of two", 2, 0, true, false, true},
    };
    VehicleConstantsRow* constants = VehicleConstantsTable::GetOrCreateRow(0);
    const int32_t savedThreshold = constants->BreakDownTreshold;
    constants->BreakDownTreshold = 50;
    GetUiState().ReBuy = 1;
    Player* owner = GetPlayer(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fund();
        Vehicle* bus = Line({kPassengerCargo}, {kPassengerCargo});
        ASSERT_NE(bus, nullptr);
        if (c.twoUnits) {
            Vehicle* unit = Buy(kBus);
            ASSERT_NE(unit, nullptr);
            unit->SetState(kStateCoupled);
            bus->SetUnit(1, unit->GetId());
        }
        if (c.spare) {
            ASSERT_NE(Buy(kBus), nullptr);
        }
        VehicleSchedule* schedule = bus->GetSchedule();
        ASSERT_NE(schedule, nullptr);
        const int64_t price = GetVehiclePrice(kBus, 0);
        ASSERT_GT(price, 0);
        const int64_t money = c.prices * price + c.plus;
        owner->Pay(money - owner->GetMoney(), -1, 0);
        ASSERT_EQ(owner->GetMoney(), money);
        const size_t vehicles = AllVehicles().size();
        const size_t units = c.twoUnits ? 2 : 1;
        bus->SetCondition(0.0f);
        bus->SetState(kStateMoving);
        ASSERT_TRUE(bus->CheckBreakdown());
        UpdateMovingObjects(1);
        const int64_t bought = c.replaced && !c.spare ? int64_t(units) : 0;
        EXPECT_EQ(owner->GetMoney(), money - bought * price);
        EXPECT_EQ(AllVehicles().size(), vehicles - units + size_t(bought));
        const Vehicle* lead = GetVehicle(schedule->GetVehicleHandle());
        ASSERT_EQ(lead != nullptr, c.replaced) << "the line runs again only when replaced";
        if (lead) {
            EXPECT_EQ(lead->GetSchedule(), schedule);
            EXPECT_EQ(lead->GetUnit(1) != 0, c.twoUnits);
        }
        DeleteAllMapObjects();
        DeleteAllSchedules();
    }
    GetUiState().ReBuy = 0;
    constants->BreakDownTreshold = savedThreshold;
}
