// Loading and unloading at a stop: passengers and mail boarding at the town
// factories, their fares on arrival, the income booked to the company, and
// the capacities and weight that follow from the cars.
#include "tests/vehicles/cargo_fixture.h"
#include "tests/vehicles/saved_mover_record.h"

#include "data/generated/economy_tables.h"
#include "data/generated/route_tables.h"
#include "files/chunk_stream.h"
#include "files/memory_stream.h"
#include "platform/endian.h"
#include "tests/world/object_section.h"
#include "world/player_statistics.h"
#include "world/prices.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr int32_t P = kPassengerCargo;
constexpr int32_t M = kMailCargo;

// A town at each end of the line: from by stop a, to by stop b.
struct LinkedTowns {
    ObjectHandle from;
    ObjectHandle to;
};

struct LoadingTest : CargoFixture {
    LinkedTowns LinkTowns() {
        const LinkedTowns towns{Town(12, 24), Town(42, 24)};
        a->LinkBuilding(towns.from);
        b->LinkBuilding(towns.to);
        return towns;
    }
    // A passenger bus between stops a and b, and a town linked to each.
    struct TownLine {
        Vehicle* bus;
        ObjectHandle from;
        ObjectHandle to;
    };
    TownLine PassengerTownLine() {
        Vehicle* bus = Line({P}, {P});
        if (!bus)
            return {nullptr, 0, 0};
        const LinkedTowns towns = LinkTowns();
        return {bus, towns.from, towns.to};
    }
};

// The objects saved with the vehicle's saved block changed by `edit`, then
// loaded back in place of every object; the loaded vehicle, or null when
// the block is not found in the save or the load fails.
template <typename Edit>
Vehicle* ReloadedWithBlockEdited(const Vehicle& vehicle, Edit edit) {
    const ObjectHandle id = vehicle.GetId();
    VehicleBlock block = vehicle.Block();
    const std::vector<uint8_t> image = kVehicleBlockLayout.Image(block);
    std::vector<uint8_t> bytes = SaveObjectSection();
    const auto at = std::search(bytes.begin(), bytes.end(), image.begin(), image.end());
    if (at == bytes.end())
        return nullptr;
    edit(block);
    kVehicleBlockLayout.Store(block, std::span(&*at, image.size()));
    return ReloadObjects(bytes) ? GetVehicle(id) : nullptr;
}

uint32_t Aboard(const CargoBook& book, ObjectHandle destination) {
    auto it = book.aboard.find(destination);
    uint32_t n = 0;
    if (it != book.aboard.end())
        for (const CargoRecord& r : it->second)
            n += r.amount;
    return n;
}

// Two motion records of the bus type, each with its own car.
void TwoCars(Vehicle& v, int32_t first, int32_t second) {
    Vehicle::MotionRecord record{};
    record.kind = 1;
    record.sprite = uint32_t(v.GetTypeIndex());
    std::vector<Vehicle::MotionRecord> records(2, record);
    records[1].carIndex = 1;
    v.SetMotionRecords(records);
    v.SetCar(0, CarRecord{first, 0, 0, -1, -1});
    v.SetCar(1, CarRecord{second, 0, 0, -1, -1});
}

TEST_F(LoadingTest, PassengersBoardOnePerDestinationAndPass) {
    const auto [bus, t1, t2] = PassengerTownLine();
    ASSERT_NE(bus, nullptr);
    const ObjectHandle t3 = Town(44, 24);
    b->LinkBuilding(t3);
    passengersWaiting[t1] = {{t2, 5}, {t3, 1}};
    EXPECT_EQ(bus->LoadPassengers(0), kServeDone);
    EXPECT_EQ(bus->GetPassengersAboard(), 4u);
    EXPECT_EQ(bus->GetPassengerCapacity(), 4u);
    ASSERT_EQ(bus->PassengerBook().aboard.size(), 2u);
    ASSERT_EQ(bus->PassengerBook().aboard.at(t2).size(), 1u);
    EXPECT_EQ(bus->PassengerBook().aboard.at(t2)[0].amount, 3u);
    EXPECT_EQ(bus->PassengerBook().aboard.at(t3)[0].amount, 1u);
    EXPECT_TRUE(bus->PassengerBook().boardings.empty());
    EXPECT_EQ(passengersWaiting[t1][t2], 2u);
    EXPECT_EQ(passengersWaiting[t1][t3], 0u);
    EXPECT_EQ(bus->Cars()[0].amount, 4);
    // The record's boarding tile is the centre of the boarding factory.
    EXPECT_EQ(bus->PassengerBook().aboard.at(t2)[0].boardX, 13);
    EXPECT_EQ(bus->PassengerBook().aboard.at(t2)[0].boardY, 25);
    // Full: the next call answers at once.
    EXPECT_EQ(bus->LoadPassengers(0), kServeDone);
    EXPECT_EQ(passengersWaiting[t1][t2], 2u);
}

TEST_F(LoadingTest, OnlyPassengersForThePlacesOfTheLineBoard) {
    const auto [bus, t1, t2] = PassengerTownLine();
    ASSERT_NE(bus, nullptr);
    const ObjectHandle t3 = Town(44, 24);
    // Those bound for t3, which no stop of the line serves, stay behind.
    passengersWaiting[t1] = {{t2, 2}, {t3, 9}};
    EXPECT_EQ(bus->LoadPassengers(0), kServeDone);
    EXPECT_EQ(bus->GetPassengersAboard(), 2u);
    EXPECT_EQ(passengersWaiting[t1][t2], 0u);
    EXPECT_EQ(passengersWaiting[t1][t3], 9u);
    EXPECT_EQ(bus->PassengerBook().aboard.count(t3), 0u);
}

TEST_F(LoadingTest, AFullCarEndsTheCallAndTheNextCarGoesOn) {
    VehicleTable::GetOrCreateRow(kBus)->PassengerCapacity = 2;
    Vehicle* bus = Line({P, P}, {P, P});
    ASSERT_NE(bus, nullptr);
    TwoCars(*bus, P, P);
    const auto [t1, t2] = LinkTowns();
    passengersWaiting[t1] = {{t2, 9}};
    EXPECT_EQ(bus->LoadPassengers(0), kServeCarServed);
    EXPECT_EQ(bus->GetServedCar(), P);
    EXPECT_EQ(bus->GetPassengersAboard(), 2u);
    EXPECT_TRUE(bus->PassengerBook().aboard.empty()) << "boardings stay open until loading ends";
    EXPECT_EQ(bus->LoadPassengers(0), kServeDone);
    EXPECT_EQ(bus->GetPassengersAboard(), 4u);
    EXPECT_EQ(Aboard(bus->PassengerBook(), t2), 4u);
    EXPECT_EQ(bus->PassengerBook().aboard.at(t2).size(), 1u);
    EXPECT_EQ(bus->Cars()[0].amount, 2);
    EXPECT_EQ(bus->Cars()[1].amount, 2);
}

TEST_F(LoadingTest, NothingWaitingFinishesOrWaitsByTheStopsSetting) {
    const auto [bus, t1, t2] = PassengerTownLine();
    ASSERT_NE(bus, nullptr);
    passengersWaiting[t1] = {{t2, 0}};
    EXPECT_EQ(bus->LoadPassengers(0), kServeDone);
    bus->GetSchedule()->SetWaitOption1(0, 1);
    EXPECT_EQ(bus->LoadPassengers(0), kServeWaitsForCargo);
    EXPECT_EQ(bus->GetServedCar(), P);
    passengersWaiting[t1][t2] = 1;
    EXPECT_EQ(bus->LoadPassengers(0), kServeWaitsForCargo) << "one boarded, then nothing: it waits on";
    EXPECT_EQ(bus->GetPassengersAboard(), 1u);
    EXPECT_TRUE(bus->PassengerBook().aboard.empty());
    EXPECT_EQ(bus->PassengerBook().boardings.at(t2).at(t1), 1u);
}

TEST_F(LoadingTest, SurplusCarsOfACargoAreEmptiedBeforeLoading) {
    Vehicle* bus = Line({P}, {P});
    ASSERT_NE(bus, nullptr);
    TwoCars(*bus, P, P);
    bus->SetCar(1, CarRecord{P, 0, 3, -1, -1});
    // A car past the motion records that still holds passengers.
    bus->SetCar(40, CarRecord{P, 0, 7, -1, -1});
    EXPECT_EQ(bus->LoadPassengers(0), kServeDone);
    EXPECT_EQ(bus->Cars()[0].product, P);
    EXPECT_EQ(bus->Cars()[1].product, -1);
    EXPECT_EQ(bus->Cars()[40].product, -1);
    EXPECT_EQ(bus->GetPassengerCapacity(), 4u);
}

TEST_F(LoadingTest, ArrivalsPayAndCargoForTownsNoLongerServedIsDropped) {
    struct Case {
        const char* what;
        bool mail;
    };
    for (const Case c : {Case{"passengers", false}, Case{"mail", true}}) {
        SCOPED_TRACE(c.what);
        const int32_t cargo = c.mail ? M : P;
        Vehicle* bus = Line({cargo}, {cargo});
        ASSERT_NE(bus, nullptr);
        const auto [t1, t2] = LinkTowns();
        const ObjectHandle t4 = Town(46, 24);
        b->LinkBuilding(t4);
        (c.mail ? mailWaiting : passengersWaiting)[t1] = {{t2, 1}, {t4, 1}};
        EXPECT_EQ(c.mail ? bus->LoadMail(0) : bus->LoadPassengers(0), kServeDone);
        ASSERT_EQ(c.mail ? bus->GetMailAboard() : bus->GetPassengersAboard(), 2u);
        b->UnlinkBuilding(t4);
        PlayerStatistics* stats = GetPlayer(0)->GetStatistics();
        const int64_t delivered = stats->GetValue(10, 0);
        game.AdvanceFrame(5000);
        float income = 0.0f;
        if (c.mail)
            bus->UnloadMail(1, income);
        else
            bus->UnloadPassengers(1, income);
        EXPECT_GT(income, 0.0f);
        EXPECT_EQ(c.mail ? bus->GetMailAboard() : bus->GetPassengersAboard(), 0u);
        EXPECT_TRUE((c.mail ? bus->MailBook() : bus->PassengerBook()).aboard.empty());
        // Only passengers count as delivered.
        EXPECT_EQ(stats->GetValue(10, 0) - delivered, c.mail ? 0 : 1);
        DeleteAllMapObjects();
        passengersWaiting.clear();
        mailWaiting.clear();
    }
}

TEST_F(LoadingTest, TheStopServiceBooksTheIncomeToTheCompany) {
    const auto [bus, t1, t2] = PassengerTownLine();
    ASSERT_NE(bus, nullptr);
    passengersWaiting[t1] = {{t2, 3}};
    bus->SetState(kStateLoading);
    EXPECT_EQ(bus->ServeStop(0), kServeDone);
    ASSERT_EQ(bus->GetPassengersAboard(), 3u);
    Player* owner = GetPlayer(0);
    const int64_t money = owner->GetMoney();
    const int64_t income = owner->GetStatistics()->GetValue(7, 0);
    game.AdvanceFrame(20000);
    bus->OnArrival();
    EXPECT_EQ(bus->GetCurrentStop(), 1u);
    bus->SetState(kStateUnloading);
    EXPECT_EQ(bus->ServeStop(1), kServeDone);
    EXPECT_EQ(bus->GetState(), kStateLoading);
    const int64_t earned = owner->GetMoney() - money;
    EXPECT_GT(earned, 0);
    EXPECT_EQ(owner->GetStatistics()->GetValue(7, 0) - income, earned) << "booked as a stop's income";
    EXPECT_EQ(bus->GetSchedule()->GetTotalIncome(), earned);
    EXPECT_EQ(bus->GetStopIncome(), 0.0f);
    EXPECT_EQ(bus->GetPassengersAboard(), 0u);
}

// Passengers boarding at a station with a concourse earn its income: the
// stage's passenger ratio times its income amount per passenger, booked as
// the income of the concourse's kind.
TEST_F(LoadingTest, BoardingAtAConcourseEarnsItsIncome) {
    StationExtentionRow* concourse = StationExtentionTable::GetOrCreateRow(3);
    ASSERT_EQ(concourse->Type, 2);
    struct Restore {
        StationExtentionRow* row;
        StationExtentionRow saved;
        ~Restore() { *row = saved; }
    } restore{concourse, *concourse};
    concourse->Income = 40;
    concourse->PassengerRatio = 1.5f;
    a = TestStationOf(1, 10, 20);
    b = RoadStop(40, 20);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->CanAddExtension(3));
    a->AddExtension(3);
    Vehicle* bus = Buy(kBus);
    ASSERT_TRUE(bus && Schedule(*bus, {a, b}, {{P}, {P}}));
    bus->BuildMotionRecords();
    bus->SetCar(0, CarRecord{P, 0, 0, -1, -1});
    const ObjectHandle t1 = Town(12, 40), t2 = Town(42, 24);
    a->LinkBuilding(t1);
    b->LinkBuilding(t2);
    passengersWaiting[t1] = {{t2, 3}};
    EXPECT_EQ(bus->LoadPassengers(0), kServeDone);
    ASSERT_EQ(bus->GetPassengersAboard(), 3u);
    const float amount = float(GetStationExtentionIncome(3));
    EXPECT_GT(amount, 0.0f);
    EXPECT_EQ(a->GetIncome(1), int32_t(3.0f * 1.5f * amount));
    EXPECT_EQ(a->GetIncome(0), 0);
    EXPECT_EQ(a->GetIncome(2), 0);
}

TEST_F(LoadingTest, BrokenCarRecordsGiveNoCapacityAndNoCrash) {
    Vehicle* bus = Line({P}, {P});
    ASSERT_NE(bus, nullptr);
    // Records naming cars past the car list, types past the table, and more
    // records than a train may have.
    Vehicle::MotionRecord record{};
    record.kind = 2;
    record.sprite = 99999;
    record.carIndex = 500;
    bus->SetMotionRecords(std::vector<Vehicle::MotionRecord>(300, record));
    EXPECT_EQ(bus->MotionRecords().size(), Vehicle::kTrail);
    EXPECT_EQ(bus->LoadPassengers(0), kServeDone);
    EXPECT_EQ(bus->GetPassengerCapacity(), 0u);
    EXPECT_EQ(bus->GetCarPassengerCapacity(9999), 0u);
    // A type that claims more cars than a vehicle has: unloading walks only
    // the cars there are.
    VehicleTable::GetOrCreateRow(kBus)->Capacity = 100000;
    bus->SetState(kStateUnloading);
    EXPECT_EQ(bus->ServeStop(0), kServeDone);
    bus->SetMotionRecords({});
    EXPECT_EQ(bus->ComputeTrainWeight(), 0.0f);
}

TEST_F(LoadingTest, TrainWeightIsTheCargoAndTheWaggons) {
    VehicleRow* loco = VehicleTable::GetOrCreateRow(kBus);
    loco->ConnectionType = 1;
    WaggonsRow* w1 = WaggonsTable::GetOrCreateRow(0);
    WaggonsRow* w2 = WaggonsTable::GetOrCreateRow(1);
    const float saved1 = w1->Weight, saved2 = w2->Weight;
    w1->Weight = 10.0f;
    w2->Weight = 15.0f;
    Vehicle* train = Line({}, {});
    ASSERT_NE(train, nullptr);
    std::vector<Vehicle::MotionRecord> records(3, Vehicle::MotionRecord{});
    records[0].kind = 1;
    records[0].sprite = uint32_t(kBus);
    records[1].kind = 2;
    records[1].sprite = 0;
    records[1].carIndex = 1;
    records[2].kind = 2;
    records[2].sprite = 1;
    records[2].carIndex = 2;
    train->SetMotionRecords(records);
    EXPECT_EQ(train->ComputeTrainWeight(), 25.0f) << "empty waggons; the locomotive adds nothing";
    int32_t product = -1;
    for (int32_t p = 0; p < ProductTable::RowCount() && product < 0; ++p)
        if (ProductTable::Find(p))
            product = p;
    ASSERT_GE(product, 0);
    train->SetCar(1, CarRecord{product, 0, 3, -1, -1});
    EXPECT_FLOAT_EQ(train->ComputeTrainWeight(), 25.0f + 3.0f * ProductTable::Find(product)->ProductWeight);
    EXPECT_FLOAT_EQ(train->GetTrainWeight(), train->ComputeTrainWeight());
    w1->Weight = saved1;
    w2->Weight = saved2;
    loco->ConnectionType = 0;
}

} // namespace

namespace {

// A stop's income in a damaged save that is no finite amount books nothing
// when the stop is served: the company's money, its accounts and the
// line's result stay as they were.
TEST_F(LoadingTest, AStopIncomeThatIsNoAmountBooksNothing) {
    for (const float damaged :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(damaged);
        Fund();
        Vehicle* bus = Line({P}, {P});
        ASSERT_NE(bus, nullptr);
        Vehicle* loaded =
            ReloadedWithBlockEdited(*bus, [&](VehicleBlock& block) { block.stopIncome = damaged; });
        ASSERT_NE(loaded, nullptr);
        ASSERT_NE(loaded->GetSchedule(), nullptr);
        Player* owner = GetPlayer(0);
        const int64_t money = owner->GetMoney();
        const int64_t income = owner->GetStatistics()->GetValue(7, 0);
        const int64_t result = loaded->GetSchedule()->GetTotalIncome();
        loaded->SetState(kStateUnloading);
        loaded->ServeStop(1);
        EXPECT_EQ(owner->GetMoney(), money);
        EXPECT_EQ(owner->GetStatistics()->GetValue(7, 0), income);
        EXPECT_EQ(loaded->GetSchedule()->GetTotalIncome(), result);
        DeleteAllMapObjects();
    }
}

TEST_F(LoadingTest, ASavedCountOfCargoAboardYieldsToTheBooks) {
    const auto [bus, t1, t2] = PassengerTownLine();
    ASSERT_NE(bus, nullptr);
    passengersWaiting[t1] = {{t2, 3}};
    ASSERT_EQ(bus->LoadPassengers(0), kServeDone);
    // The saved block says 1000 passengers are aboard.
    Vehicle* loaded =
        ReloadedWithBlockEdited(*bus, [](VehicleBlock& block) { block.passengersAboard = 1000; });
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetPassengersAboard(), 3u);
    EXPECT_EQ(Aboard(loaded->PassengerBook(), t2), 3u);
}

// A reload keeps both parts of a book: the cargo aboard by destination and
// the boardings still open by destination and origin.
TEST_F(LoadingTest, AReloadKeepsTheCargoAboardAndTheOpenBoardings) {
    const auto [bus, t1, t2] = PassengerTownLine();
    ASSERT_NE(bus, nullptr);
    passengersWaiting[t1] = {{t2, 1}};
    ASSERT_EQ(bus->LoadPassengers(0), kServeDone);
    bus->GetSchedule()->SetWaitOption1(0, 1);
    ASSERT_EQ(bus->LoadPassengers(0), kServeWaitsForCargo);
    passengersWaiting[t1][t2] = 1;
    ASSERT_EQ(bus->LoadPassengers(0), kServeWaitsForCargo);
    const CargoBook kept = bus->PassengerBook();
    ASSERT_FALSE(kept.aboard.empty());
    ASSERT_FALSE(kept.boardings.empty());
    Vehicle* loaded = ReloadedWithBlockEdited(*bus, [](VehicleBlock&) {});
    ASSERT_NE(loaded, nullptr);
    const CargoBook& book = loaded->PassengerBook();
    ASSERT_EQ(book.aboard.size(), kept.aboard.size());
    for (const auto& [destination, records] : kept.aboard) {
        EXPECT_EQ(Aboard(book, destination), Aboard(kept, destination));
        EXPECT_EQ(book.aboard.at(destination).size(), records.size());
    }
    EXPECT_EQ(book.boardings, kept.boardings);
}

// A car far down the list keeps counting as it is set and after a reload:
// the train's weight holds its load and the stop empties it as a surplus.
TEST_F(LoadingTest, ACarFarDownTheListCountsAsSetAndReloaded) {
    const int32_t mail = kMailCargo;
    ASSERT_NE(ProductTable::Find(mail), nullptr);
    const float weight = 2.0f * ProductTable::Find(mail)->ProductWeight;
    for (const bool reload : {false, true}) {
        Vehicle* bus = Line({P}, {P});
        ASSERT_NE(bus, nullptr);
        TwoCars(*bus, P, P);
        bus->SetCar(60, CarRecord{P, 0, 7, -1, -1});
        bus->SetCar(70, CarRecord{mail, 0, 2, -1, -1});
        if (reload)
            bus = ReloadedWithBlockEdited(*bus, [](VehicleBlock&) {});
        ASSERT_NE(bus, nullptr);
        EXPECT_FLOAT_EQ(bus->ComputeTrainWeight(), weight + 7.0f * ProductTable::Find(P)->ProductWeight)
            << reload;
        EXPECT_EQ(bus->LoadPassengers(0), kServeDone);
        EXPECT_EQ(bus->Cars()[60].product, -1) << reload;
        EXPECT_EQ(bus->Cars()[70].product, mail) << reload;
        EXPECT_FLOAT_EQ(bus->ComputeTrainWeight(), weight) << reload;
        DeleteAllMapObjects();
    }
}

} // namespace
