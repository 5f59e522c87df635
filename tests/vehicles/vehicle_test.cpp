/*
 * Checks vehicles from purchase to sale, with most changes made the way a player makes them: a
 * command is posted to the game, the queue is drained, and the resulting objects are inspected
 * through their handles. The fixture supplies a small vehicle table, a funded company and a
 * captured game log, and tears them down after each test. Schedules live in a list of their own,
 * apart from the map objects, so several tests check who owns a schedule and what happens to it
 * when a vehicle leaves. The last tests write the object section to bytes, load it back, and
 * damage single words of it.
 */
#include "data/generated/vehicle_tables.h"
#include "files/chunk_stream.h"
#include "files/memory_stream.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "gameloop/vehicle_commands.h"
#include "platform/clock.h"
#include "platform/endian.h"
#include "tests/world/object_section.h"
#include "transport/station.h"
#include "vehicles/editor_notifications.h"
#include "vehicles/schedule_list.h"
#include "vehicles/vehicle.h"
#include "world/object_manager.h"
#include "world/player.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kBus = 1;
constexpr int32_t kTrain = 2;

// A started game with the vehicles installed, a bus and a train type and
// a rich company 0.
struct VehicleTest : testing::Test {
    VehicleTest() {
        // The sink captures this fixture, so the one it replaces is kept and must be put back
        // before the fixture's members are destroyed.
        previous = SetGameLogSink([this](const std::string& line) { log.push_back(line); });
        // A fake clock starting at 0 keeps the tests independent of real time.
        plat::Clock::UseFake(0);
        GameBuilder().Through(GameLayer::Vehicles).Assemble(game);
        StartGame(game, 3);
        // Clearing first leaves exactly the two rows below, so any other type number, such as 77,
        // is unknown to the game.
        VehicleTable::Clear();
        VehicleRow* bus = VehicleTable::GetOrCreateRow(kBus);
        bus->Name = "Bus";
        bus->ConnectionType = 0;
        bus->PurchasePrice = 1000;
        bus->TravelTimeMsPerSquare = 400;
        bus->Capacity = 1;
        VehicleRow* train = VehicleTable::GetOrCreateRow(kTrain);
        train->Name = "Train";
        train->ConnectionType = 1;
        train->PurchasePrice = 5000;
        train->Capacity = 4;
        if (Player* player = GetPlayer(0))
            player->Pay(1000000, -1, 0);
    }
    ~VehicleTest() override {
        // Vehicles go before the table that describes their types. The log sink is restored last,
        // so lines written during the teardown still reach a live log.
        DeleteAllMapObjects();
        VehicleTable::Clear();
        SetGameLogSink(previous);
    }

    // Finds the new vehicle by comparing the list before and after the command, since the command
    // itself hands nothing back. Returns nullptr if no vehicle was added, which is what a refused
    // purchase looks like to the caller.
    Vehicle* Buy(int32_t type, uint8_t player = 0) {
        const std::vector<Vehicle*> before = AllVehicles();
        BuyVehicleCommand buy(uint32_t(type), 0, 1, 0);
        buy.SetPlayerId(player);
        game.Post(buy);
        game.DrainCommands();
        for (Vehicle* v : AllVehicles())
            if (std::find(before.begin(), before.end(), v) == before.end())
                return v;
        return nullptr;
    }

    static std::vector<uint8_t> SaveObjects() { return SaveObjectSection(); }
    static bool LoadObjects(const std::vector<uint8_t>& bytes) { return LoadObjectSection(bytes); }

    Game game;
    std::vector<std::string> log;
    GameLogSink previous;
};

// Three buses take the numbers 1, 2 and 3, and selling number 2 leaves a gap that is not filled:
// the next bus is 4. The train starts again at 1 because it is counted apart from the buses. Four
// vehicles remain: buses 1, 3 and 4 and the train.
TEST_F(VehicleTest, BuyingSetsUpAnIdleVehicleNumberedPerOwnerAndMode) {
    Vehicle* first = Buy(kBus);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetState(), kStateIdle);
    EXPECT_EQ(first->GetNumber(), 1u);
    EXPECT_EQ(first->Cars().size(), Vehicle::kCars);
    EXPECT_EQ(first->Trail().size(), Vehicle::kTrail);
    EXPECT_FLOAT_EQ(first->GetCondition(), 100.0f);
    Vehicle* second = Buy(kBus);
    Vehicle* third = Buy(kBus);
    EXPECT_EQ(third->GetNumber(), 3u);
    SellVehicleCommand sell(second->GetId(), 0);
    game.Post(sell);
    game.DrainCommands();
    EXPECT_EQ(Buy(kBus)->GetNumber(), 4u);
    EXPECT_EQ(Buy(kTrain)->GetNumber(), 1u);
    EXPECT_EQ(AllVehicles().size(), 4u);
}

TEST_F(VehicleTest, HostileCommandsChangeNothingAndSayWhy) {
    Vehicle* bus = Buy(kBus);
    const size_t count = AllVehicles().size();
    // Buying may have logged something, so the log is emptied to let only the commands below fill
    // it.
    log.clear();
    // The four commands fail for different reasons: a type with no row, a seller who is not the
    // owner, a handle that names no vehicle, and three bytes that are no schedule. All are queued
    // before the single drain, so one refusal must not disturb the next.
    BuyVehicleCommand unknown(77, 0, 1, 0);
    game.Post(unknown);
    SellVehicleCommand foreign(bus->GetId(), 1);
    foreign.SetPlayerId(1);
    game.Post(foreign);
    SellVehicleCommand nothing(0x12345, 1);
    game.Post(nothing);
    SetScheduleCommand damaged(bus->GetId(), {1, 2, 3});
    game.Post(damaged);
    game.DrainCommands();
    EXPECT_EQ(AllVehicles().size(), count);
    EXPECT_EQ(bus->GetSchedule(), nullptr);
    EXPECT_FALSE(log.empty());
}

TEST_F(VehicleTest, ASetScheduleCommandGivesAListedCopy) {
    Vehicle* bus = Buy(kBus);
    // The form is only a local draft. The command carries its flat bytes, and the game builds its
    // own schedule from them, which is the one the vehicle then points to.
    VehicleSchedule form(false, 0);
    form.InsertStationStop(0, 0x100001, 0, 1);
    form.InsertStationStop(1, 0x100002, 0, 1);
    form.SetSupportedVehicleType(16);
    std::vector<uint8_t> flat;
    ASSERT_TRUE(form.WriteFlat(flat, kMaxPayloadSize));
    SetScheduleCommand set(bus->GetId(), flat);
    game.Post(set);
    game.DrainCommands();
    ASSERT_NE(bus->GetSchedule(), nullptr);
    // The list was empty, so the new schedule gets id 0, the id used for the lookups and the
    // deletion below.
    EXPECT_EQ(bus->GetSchedule()->GetId(), 0);
    EXPECT_EQ(bus->GetState(), kStateWaitsPlacing);
    EXPECT_EQ(bus->GetSchedule()->GetStationStopCount(), 2u);
    // The vehicle type the schedule is restricted to comes with it.
    EXPECT_EQ(bus->GetSchedule()->GetSupportedVehicleType(), 16);
    // Setting the vehicle up again lets go of the schedule but leaves it
    // to the list that owns it.
    bus->Init(kBus, 0, 0);
    EXPECT_EQ(bus->GetSchedule(), nullptr);
    ASSERT_NE(GetSchedule(0), nullptr);
    // The vehicle is attached again so that the deletion has a user to detach. Otherwise the null
    // check at the end would pass without proving anything.
    bus->SetSchedule(GetSchedule(0));
    // Deleting the schedule takes it off the vehicle first.
    DeleteScheduleCommand remove(0);
    game.Post(remove);
    game.DrainCommands();
    EXPECT_EQ(GetSchedule(0), nullptr);
    EXPECT_EQ(bus->GetSchedule(), nullptr);
    EXPECT_EQ(bus->GetState(), kStateIdle);
}

TEST_F(VehicleTest, AScheduleForgetsItsSoldVehicleAndStaysItsCompanys) {
    // Two buses of company 0 run one listed schedule; the one it names is sold.
    Vehicle* first = Buy(kBus);
    Vehicle* second = Buy(kBus);
    ASSERT_TRUE(first && second);
    // The id in the form decides what the command does: -1 asks for a new schedule, while the id
    // of a listed one edits that one in place and attaches the bus to it. The lambda returns
    // nothing because ASSERT_TRUE needs a void function.
    auto setSchedule = [this](Vehicle* bus, int32_t id, uint32_t stop, uint8_t player) {
        VehicleSchedule form(false, 0);
        form.SetId(id);
        form.InsertStationStop(0, stop, 0, 1);
        form.InsertStationStop(1, 0x100002, 0, 1);
        std::vector<uint8_t> flat;
        ASSERT_TRUE(form.WriteFlat(flat, kMaxPayloadSize));
        SetScheduleCommand set(bus->GetId(), flat);
        set.SetPlayerId(player);
        game.Post(set);
        game.DrainCommands();
    };
    setSchedule(first, -1, 0x100001, 0);
    VehicleSchedule* listed = first->GetSchedule();
    ASSERT_NE(listed, nullptr);
    // Sending the same id makes the second bus share the schedule object instead of getting a
    // copy, so both pointers are equal.
    setSchedule(second, listed->GetId(), 0x100001, 0);
    ASSERT_EQ(second->GetSchedule(), listed);
    const ObjectHandle sold = first->GetId();
    // The schedule still names the first bus although the second joined later, so the sale below
    // removes exactly the vehicle it refers to.
    ASSERT_EQ(listed->GetVehicleHandle(), sold);
    SellVehicleCommand sell(sold, 0);
    game.Post(sell);
    game.DrainCommands();
    EXPECT_EQ(listed->GetVehicleHandle(), 0u);

    // A bus of company 1 that takes the sold one's id cannot rewrite it.
    if (!GetPlayer(1)) {
        ASSERT_TRUE(AddPlayer(std::make_unique<Player>(1), false));
    }
    GetPlayer(1)->Pay(1000000, -1, 0);
    Vehicle* foreign = Buy(kBus, 1);
    ASSERT_NE(foreign, nullptr);
    // Handles are reused: the new bus gets the sold one's id. Had the schedule kept that handle,
    // the bus of company 1 would look like its rightful vehicle, which is why the sale has to
    // reset it to 0.
    EXPECT_EQ(foreign->GetId(), sold);
    setSchedule(foreign, listed->GetId(), 0x100007, 1);
    // The first stop is still 0x100001 and not the 0x100007 that company 1 sent, and its bus is
    // not attached either.
    EXPECT_EQ(listed->GetStopTarget(0), 0x100001u);
    EXPECT_EQ(foreign->GetSchedule(), nullptr);
    // Its owner still can.
    setSchedule(second, listed->GetId(), 0x100005, 0);
    EXPECT_EQ(listed->GetStopTarget(0), 0x100005u);
}

TEST_F(VehicleTest, TheScheduleEditorHearsOfItsScheduleAndOfVehiclesComingAndLeaving) {
    VehicleEditorNotifications& n = GetVehicleEditorNotifications();
    std::vector<ObjectHandle> bought;
    n.vehicleBought = [&](ObjectHandle id) {
        // Told once the vehicle is there, waiting in the pool.
        const Vehicle* vehicle = GetVehicle(id);
        ASSERT_NE(vehicle, nullptr);
        EXPECT_EQ(vehicle->GetState(), kStateIdle);
        bought.push_back(id);
    };
    Vehicle* lead = Buy(kBus);
    Vehicle* pooled = Buy(kBus);
    Vehicle* sold = Buy(kBus);
    ASSERT_TRUE(lead && pooled && sold);
    // One call for each purchase, in the order of buying.
    EXPECT_EQ(bought, (std::vector<ObjectHandle>{lead->GetId(), pooled->GetId(), sold->GetId()}));
    std::vector<std::pair<uint32_t, ObjectHandle>> added;
    std::vector<ObjectHandle> removed, executed;
    int32_t openSchedule = -1;
    // The callback reads the local each time it is asked, so assigning openSchedule later is
    // enough to open a schedule in the editor. With -1 none is open.
    n.workingScheduleId = [&] { return openSchedule; };
    n.poolVehicleAdded = [&](uint32_t slot, ObjectHandle id) { added.emplace_back(slot, id); };
    n.vehicleRemoved = [&](ObjectHandle id) {
        // Told once the vehicle is gone.
        EXPECT_EQ(GetVehicle(id), nullptr);
        removed.push_back(id);
    };
    n.scheduleCommandExecuted = [&](ObjectHandle id) { executed.push_back(id); };
    auto setSchedule = [this, lead, pooled](int32_t id) {
        VehicleSchedule form(false, 0);
        form.SetId(id);
        form.InsertStationStop(0, 0x100001, 0, 1);
        form.InsertStationStop(1, 0x100002, 0, 1);
        auto block = form.GetSettingsBlock();
        // The index of a word in the settings block is the slot the editor is told: lead in 0,
        // pooled in 1.
        block[0] = lead->GetId();
        block[1] = pooled->GetId();
        form.SetSettingsBlock(block);
        std::vector<uint8_t> flat;
        ASSERT_TRUE(form.WriteFlat(flat, kMaxPayloadSize));
        game.Post(SetScheduleCommand(lead->GetId(), flat));
        game.DrainCommands();
    };
    // A new schedule is no open one.
    setSchedule(-1);
    ASSERT_NE(lead->GetSchedule(), nullptr);
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(executed, std::vector<ObjectHandle>{lead->GetId()});
    // The editor has it open: each member is told by its slot.
    openSchedule = lead->GetSchedule()->GetId();
    setSchedule(openSchedule);
    EXPECT_EQ(added,
              (std::vector<std::pair<uint32_t, ObjectHandle>>{{0, lead->GetId()}, {1, pooled->GetId()}}));
    // The handle is copied while the vehicle exists, because the pointer must not be used after
    // the sale.
    const ObjectHandle soldId = sold->GetId();
    game.Post(SellVehicleCommand(soldId, 0));
    game.DrainCommands();
    EXPECT_EQ(removed, std::vector<ObjectHandle>{soldId});
    // The callbacks refer to locals of this test, and the fixture still deletes vehicles after the
    // body ends, so they are cleared before those locals go.
    n = VehicleEditorNotifications();
}

TEST_F(VehicleTest, UnitsOfATrainAreCoupledAndFreedOnSale) {
    Vehicle* lead = Buy(kTrain);
    Vehicle* unit = Buy(kTrain);
    // May be null if company 1 cannot buy, so each later use is guarded.
    Vehicle* foreign = Buy(kTrain, 1);
    VehicleSchedule* schedule = CreateSchedule(false, lead->GetId());
    schedule->InsertStationStop(0, 0x100001, 0, 1);
    // Words left at 0 are empty places. Word 0 is the lead itself and the following words are the
    // units behind it.
    std::array<uint32_t, VehicleSchedule::kSettingsWords> block{};
    block[0] = lead->GetId();
    block[1] = unit->GetId();
    if (foreign)
        block[2] = foreign->GetId();
    schedule->SetSettingsBlock(block);
    // Once the lead has the schedule, unit 1 is coupled. The train of company 1 in word 2 is
    // passed over: its place stays 0 and its state is not changed to coupled.
    lead->SetSchedule(schedule);
    EXPECT_EQ(unit->GetState(), kStateCoupled);
    EXPECT_EQ(lead->GetUnit(1), unit->GetId());
    if (foreign) {
        EXPECT_EQ(lead->GetUnit(2), 0u);
        EXPECT_NE(foreign->GetState(), kStateCoupled);
    }
    const ObjectHandle leadId = lead->GetId();
    SellVehicleCommand sell(leadId, 0);
    game.Post(sell);
    game.DrainCommands();
    EXPECT_EQ(GetVehicle(leadId), nullptr);
    // Selling the lead must not take the unit with it. It returns to idle, ready to be used again.
    EXPECT_EQ(unit->GetState(), kStateIdle);
    // The schedule is the list's and stays.
    EXPECT_EQ(GetSchedule(0), schedule);
}

// Selling a vehicle, or giving it a schedule elsewhere, gives up the
// loading area and the place in the station's queue it held.
TEST_F(VehicleTest, SaleAndANewScheduleReleaseTheStationSlot) {
    InstallStations();
    auto* station = dynamic_cast<Station*>(CreateMapObject(kCategoryBuilding, kStationSubtype));
    auto* other = dynamic_cast<Station*>(CreateMapObject(kCategoryBuilding, kStationSubtype));
    ASSERT_NE(station, nullptr);
    ASSERT_NE(other, nullptr);
    // Sets up a booking by hand on both sides: the vehicle remembers slot 3, and the station marks
    // that area and lists the vehicle. SetSchedule has to come first, since changing the schedule
    // gives up bookings and would undo the rest.
    auto hold = [&](Vehicle* v, VehicleSchedule* s) {
        v->SetSchedule(s);
        v->SetState(kStateLoading);
        v->SetReservedSlot(3);
        station->SetLoadAreaReserved(3, true);
        station->AddKey(v->GetId());
    };
    VehicleSchedule* first = CreateSchedule(false, 0);
    first->InsertStationStop(0, station->GetId(), 0, 1);
    first->InsertStationStop(1, other->GetId(), 0, 1);
    VehicleSchedule* second = CreateSchedule(false, 0);
    // This schedule does not call at the first station, so the release has to find that station
    // through the old schedule, not the new one.
    second->InsertStationStop(0, other->GetId(), 0, 1);

    Vehicle* bus = Buy(kBus);
    hold(bus, first);
    bus->SetSchedule(second);
    EXPECT_FALSE(station->IsLoadAreaReserved(3));
    EXPECT_FALSE(station->HasVehicle(bus->GetId()));
    EXPECT_EQ(bus->GetReservedSlot(), 0u);

    Vehicle* sold = Buy(kBus);
    // Uses area 3 again, which the first half of the test has just shown to be free.
    hold(sold, first);
    const ObjectHandle id = sold->GetId();
    SellVehicleCommand sell(id, 0);
    game.Post(sell);
    game.DrainCommands();
    EXPECT_EQ(GetVehicle(id), nullptr);
    EXPECT_FALSE(station->IsLoadAreaReserved(3));
    EXPECT_FALSE(station->HasVehicle(id));
}

// Editing the stops of a schedule that running vehicles share: each gives
// up what it booked at the old stations and takes a fresh route.
TEST_F(VehicleTest, EditingARunningScheduleReleasesEveryRunnersBookings) {
    InstallStations();
    // Stations 0 and 1 are the stops before the edit, 2 and 3 the stops after it.
    std::array<Station*, 4> stations{};
    for (Station*& s : stations) {
        s = dynamic_cast<Station*>(CreateMapObject(kCategoryBuilding, kStationSubtype));
        ASSERT_NE(s, nullptr);
    }
    VehicleSchedule* listed = CreateSchedule(false, 0);
    listed->InsertStationStop(0, stations[0]->GetId(), 0, 1);
    listed->InsertStationStop(1, stations[1]->GetId(), 0, 1);
    // One loads at the first stop's bay; the other holds a bay there too
    // and is also expected at the next stop.
    Vehicle* edited = Buy(kBus);
    Vehicle* sharer = Buy(kBus);
    const struct {
        Vehicle* bus;
        uint32_t slot;
    } runners[] = {{edited, 3}, {sharer, 4}};
    for (const auto& r : runners) {
        r.bus->SetSchedule(listed);
        ASSERT_EQ(r.bus->GetSchedule(), listed);
        r.bus->SetState(kStateLoading);
        r.bus->SetReservedSlot(r.slot);
        stations[0]->SetLoadAreaReserved(r.slot, true);
        stations[0]->AddKey(r.bus->GetId());
        // A route is given to both buses so that finding none after the edit shows that it was
        // dropped.
        auto route = std::make_unique<WaypointList>();
        route->Add(5, 6);
        r.bus->SetRoute(std::move(route));
    }
    // This booking is at a stop other than the one where the bus loads, so releasing only the
    // current station would not be enough.
    stations[1]->AddKey(sharer->GetId());

    VehicleSchedule form(false, 0);
    // Carrying the listed id turns the command into an edit of the shared schedule. It is
    // addressed to one bus only, yet the other must be released as well.
    form.SetId(listed->GetId());
    form.InsertStationStop(0, stations[2]->GetId(), 0, 1);
    form.InsertStationStop(1, stations[3]->GetId(), 0, 1);
    std::vector<uint8_t> flat;
    ASSERT_TRUE(form.WriteFlat(flat, kMaxPayloadSize));
    SetScheduleCommand set(edited->GetId(), flat);
    set.SetPlayerId(0);
    game.Post(set);
    game.DrainCommands();

    // Stops the test here if the edit was not carried out, as the checks below would then say
    // nothing about it.
    ASSERT_EQ(listed->GetStopTarget(0), stations[2]->GetId());
    for (const auto& r : runners) {
        // Adds the slot to failure messages: 3 is the bus the command named, 4 the one sharing its
        // schedule.
        SCOPED_TRACE(r.slot);
        EXPECT_EQ(r.bus->GetSchedule(), listed);
        EXPECT_FALSE(stations[0]->IsLoadAreaReserved(r.slot));
        EXPECT_FALSE(stations[0]->HasVehicle(r.bus->GetId()));
        EXPECT_FALSE(stations[1]->HasVehicle(r.bus->GetId()));
        EXPECT_EQ(r.bus->GetReservedSlot(), 0u);
        EXPECT_EQ(r.bus->GetRoute(), nullptr);
        // With the old route gone the bus is left blocked rather than loading at a station it no
        // longer serves.
        EXPECT_EQ(r.bus->GetState(), kStateBlockedOnTrack);
    }
}

// A number without a name gives an empty string and not a null pointer, which EXPECT_STREQ would
// tell apart. That holds below the range, above it, and for 15.
TEST_F(VehicleTest, StateNamesAreBounded) {
    EXPECT_STREQ(VehicleStateName(1), "ST_VEHICLE_WAITS_PLACING");
    EXPECT_STREQ(VehicleStateName(15), "");
    EXPECT_STREQ(VehicleStateName(-1), "");
    EXPECT_STREQ(VehicleStateName(20), "");
}

TEST_F(VehicleTest, VehiclesSaveAndLoadByteIdentically) {
    Vehicle* bus = Buy(kBus);
    Buy(kTrain);
    VehicleSchedule* schedule = CreateSchedule(false, bus->GetId());
    schedule->InsertStationStop(0, 0x100001, 0, 1);
    bus->SetSchedule(schedule);
    bus->SetHead(5, 6);
    auto route = std::make_unique<WaypointList>();
    route->Add(5, 6);
    route->Add(9, 6);
    bus->SetRoute(std::move(route));
    const ObjectHandle id = bus->GetId();
    const std::vector<uint8_t> first = SaveObjects();
    // Deletes the map objects only. The schedule stays in its list, so the loaded vehicle must
    // find its way back to the very same object.
    DeleteAllMapObjects();
    ASSERT_TRUE(LoadObjects(first));
    Vehicle* loaded = GetVehicle(id);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetSchedule(), schedule);
    ASSERT_NE(loaded->GetRoute(), nullptr);
    EXPECT_EQ(loaded->GetRoute()->Count(), 2u);
    EXPECT_EQ(loaded->Trail()[0].x, 5);
    // Saving again must give the same bytes, which catches a field that is written but not
    // restored even if no check above names it.
    EXPECT_EQ(SaveObjects(), first);
}

TEST_F(VehicleTest, DamagedVehicleChunksAreRepairedOrRefused) {
    Vehicle* bus = Buy(kBus);
    // Moving differs from the idle state of a new vehicle and from the state used for repairs, so
    // the cases can tell a kept state from a replaced one.
    bus->SetState(kStateMoving);
    const ObjectHandle id = bus->GetId();
    const std::vector<uint8_t> good = SaveObjects();
    // Returns the offset of the first match, or the size of the data if there is none. The tag is
    // packed with its first letter highest and then stored low byte first, so "vec1" is searched
    // for as the bytes "1cev".
    auto find = [&](const char* tag) {
        uint8_t bytes[4];
        uint32_t t = 0;
        for (int i = 0; i < 4 && tag[i]; ++i)
            t = (t << 8) | uint8_t(tag[i]);
        plat::StoreLE32(bytes, t);
        for (size_t i = 0; i + 4 <= good.size(); ++i)
            if (std::equal(bytes, bytes + 4, good.begin() + long(i)))
                return i;
        return good.size();
    };
    const size_t vec1 = find("vec1");
    const size_t vec3 = find("vec3");
    const size_t dat1 = find("dat1");
    ASSERT_LT(dat1, good.size());
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
        int32_t state;
    };
    // vec1: tag, size, sized length, block; the state at 92, the slot at 16.
    const Case cases[] = {
        {"unknown state", vec1 + 12 + 92, 99, kStateBlockedOnTrack},
        {"huge trail", vec3 + 8, 0x40000000u, kStateMoving},
        {"huge route", dat1 + 12, 0x7FFFFFFFu, kStateMoving},
    };
    for (const Case& c : cases) {
        // Each case starts from the undamaged bytes, so only one word is wrong at a time.
        std::vector<uint8_t> bytes = good;
        plat::StoreLE32(bytes.data() + c.offset, c.value);
        DeleteAllMapObjects();
        log.clear();
        const bool loaded = LoadObjects(bytes);
        Vehicle* v = GetVehicle(id);
        // A refused load leaves no vehicle to check. After a repair, state 99 has become blocked,
        // while the other two cases keep the moving state, and the trail and cars have their fixed
        // sizes whatever length the data claimed.
        if (loaded && v) {
            EXPECT_EQ(v->GetState(), c.state) << c.what;
            EXPECT_EQ(v->Trail().size(), Vehicle::kTrail) << c.what;
            EXPECT_EQ(v->Cars().size(), Vehicle::kCars) << c.what;
        }
        // Refused as a whole, or repaired with a line that says why.
        EXPECT_TRUE(!loaded || !log.empty()) << c.what;
    }
}

} // namespace
