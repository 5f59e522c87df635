// A road vehicle pulls the trailers its kind and the stop's cargo call for:
// it seats what its own seats and its trailers' add up to, and a vehicle
// saved with no trailer records takes them on at its next stop.
#include "tests/vehicles/cargo_fixture.h"

#include "data/generated/economy_tables.h"
#include "gameloop/saved_game.h"
#include "tests/shipped_layouts.h"
#include "vehicles/train_composition.h"
#include "vehicles/vehicle_types.h"
#include "world/static_object_services.h"

#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int32_t P = kPassengerCargo;
constexpr int32_t M = kMailCargo;
// Timber, which the shipped lorries carry.
constexpr int32_t kFreight = 3;

struct RoadTrailerTest : CargoFixture {
    RoadTrailerTest() : trailers(TruckTrailerTable::Copy()), products(ProductTable::Copy()) {
        // A coach drawn by horses for passengers, and the trailer of a
        // motor vehicle of variant 0.
        *TruckTrailerTable::GetOrCreateRow(kCoach) = TruckTrailerRow{3, 0, 30, 0};
        *TruckTrailerTable::GetOrCreateRow(kMotorTrailer) = TruckTrailerRow{3, 0, 10, 0};
        // The passenger coach of the regions 2 and 4.
        *TruckTrailerTable::GetOrCreateRow(kRegionCoach) = TruckTrailerRow{3, 0, 24, 0};
        ProductTable::GetOrCreateRow(P)->HorseTrailerType = kCoach;
    }
    ~RoadTrailerTest() override {
        TruckTrailerTable::Replace(trailers);
        ProductTable::Replace(products);
        CurrentRegion() = region;
    }

    // The test bus as a road vehicle of the kind, with own seats or not.
    static void BusKind(int32_t kind, bool ownSeats) {
        VehicleRow* row = TestVehicleType(kBus, "Trailer bus", 0, kind);
        row->CanCarryProduct = ownSeats ? 1 : 0;
        row->PassengerCapacity = 20;
        row->MailCapacity = 0;
    }

    // Two road stops joined by a road, town factories at each linked to
    // it, and the bus scheduled between them loading `load` at both.
    Vehicle* RunningLine(const std::vector<int32_t>& load, int32_t type = kBus) {
        LayoutTile pa, pb;
        if (!JoinTestRoadStops(a, b, pa, pb))
            return nullptr;
        townA = Town(12, 12);
        townB = Town(42, 12);
        a->LinkBuilding(townA);
        b->LinkBuilding(townB);
        Vehicle* bus = Buy(type);
        return bus && Schedule(*bus, {a, b}, {load, load}) ? bus : nullptr;
    }

    // Runs until the bus loads at a stop after driving to it (or, with
    // mustTravel false, at the stop it was placed at).
    bool RunToLoading(const Vehicle& bus, bool mustTravel) {
        bool travelled = !mustTravel;
        for (uint32_t frame = 0; frame < 8000; ++frame) {
            RunFrames(1);
            travelled = travelled || bus.GetState() == kStateMoving;
            if (travelled && bus.GetState() == kStateLoading)
                return true;
        }
        return false;
    }

    // The bus as a game saved before road vehicles had trailer records
    // held it (one record, seating its own passengers in the first car),
    // saved and loaded again; the test's town factories, which are not the
    // game's, linked to their stops anew.
    Vehicle* ReloadedWithoutTrailerRecords(Vehicle& bus) {
        Vehicle::MotionRecord old{};
        old.kind = 1;
        old.sprite = uint32_t(bus.GetTypeIndex());
        old.carIndex = 0;
        bus.SetMotionRecords({old});
        const ObjectHandle id = bus.GetId(), stopA = a->GetId(), stopB = b->GetId();
        std::vector<uint8_t> saved;
        if (!SaveGameToMemory(game, saved) || !LoadGameFromMemory(game, saved))
            return nullptr;
        GetStation(stopA)->LinkBuilding(townA);
        GetStation(stopB)->LinkBuilding(townB);
        return GetVehicle(id);
    }

    // The bus with twelve passengers boarded at the stop it was placed at,
    // then saved and loaded as above; none when it did not seat them.
    Vehicle* TwelveAboardReloadedWithoutTrailerRecords(Vehicle& bus) {
        passengersWaiting[townA] = {{townB, 12}};
        if (!RunToLoading(bus, false))
            return nullptr;
        RunFrames(400);
        return bus.GetPassengersAboard() == 12u ? ReloadedWithoutTrailerRecords(bus) : nullptr;
    }

    static uint32_t TrailerRecords(const Vehicle& v) {
        uint32_t n = 0;
        for (const Vehicle::MotionRecord& m : v.MotionRecords())
            n += m.kind == uint32_t(kPartCar) ? 1 : 0;
        return n;
    }

    static constexpr int32_t kCoach = 7, kMotorTrailer = 100, kRegionCoach = 16;
    RowTable<TruckTrailerRow>::Slots trailers;
    RowTable<ProductRow>::Slots products;
    uint32_t region = CurrentRegion();
    ObjectHandle townA = 0, townB = 0;
};

struct SeatsCase {
    const char* name;
    int32_t kind;
    bool ownSeats;
    std::vector<int32_t> load;
    uint32_t seats, trailers;
    uint32_t region = 1;
};

void PrintTo(const SeatsCase& c, std::ostream* os) {
    *os << c.name;
}

struct RoadTrailerSeatsTest : RoadTrailerTest, testing::WithParamInterface<SeatsCase> {};

TEST_P(RoadTrailerSeatsTest, ABusSeatsWhatItAndItsTrailersAddUpToAtItsFirstStop) {
    const SeatsCase& c = GetParam();
    CurrentRegion() = c.region;
    BusKind(c.kind, c.ownSeats);
    Vehicle* bus = RunningLine(c.load);
    ASSERT_NE(bus, nullptr);
    passengersWaiting[townA] = {{townB, 50}};
    ASSERT_TRUE(RunToLoading(*bus, false));
    RunFrames(400);
    EXPECT_EQ(bus->GetPassengerCapacity(), c.seats);
    EXPECT_EQ(bus->GetPassengersAboard(), c.seats) << "boards up to its seats";
    EXPECT_EQ(TrailerRecords(*bus), c.trailers);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RoadTrailerSeatsTest,
                         testing::Values(
                             // Its own seats and its motor trailer's: 20 + 10.
                             SeatsCase{"MotorBusWithTrailer", 3, true, {P, P}, 30, 1},
                             // A horse pulls the coach, which holds the seats.
                             SeatsCase{"HorseDrawnCoach", 1, false, {P}, 30, 1},
                             // Where the region has a coach of its own, passengers ride in it.
                             SeatsCase{"CoachOfTheRegion", 1, false, {P}, 24, 1, 2},
                             // A kind that never pulls a trailer seats its own.
                             SeatsCase{"VanWithoutTrailer", 2, true, {P}, 20, 0}),
                         [](const testing::TestParamInfo<SeatsCase>& param) {
                             return std::string(param.param.name);
                         });

// A bus saved before it had trailer records: it carries on with its
// passengers, is paid for them at its next stop, and has its trailer from
// then on.
TEST_F(RoadTrailerTest, ABusSavedWithoutItsTrailerTakesItOnAtItsNextStop) {
    BusKind(1, false);
    Vehicle* bus = RunningLine({P});
    ASSERT_NE(bus, nullptr);
    bus = TwelveAboardReloadedWithoutTrailerRecords(*bus);
    ASSERT_NE(bus, nullptr);
    ASSERT_EQ(bus->GetPassengersAboard(), 12u);
    ASSERT_EQ(TrailerRecords(*bus), 0u);

    const int64_t money = GetPlayer(0)->GetMoney();
    passengersWaiting[townB] = {{townA, 50}};
    ASSERT_TRUE(RunToLoading(*bus, true));
    RunFrames(400);
    EXPECT_GT(GetPlayer(0)->GetMoney(), money) << "the passengers aboard were paid for";
    EXPECT_EQ(TrailerRecords(*bus), 1u);
    EXPECT_EQ(bus->GetPassengerCapacity(), 30u);
    EXPECT_EQ(bus->GetPassengersAboard(), 30u);
}

// Each road vehicle of the shipped data, its load slots filled as the
// schedule window offers them, carries at its first stop what the buy
// dialog promises for each product, and pulls at most one trailer.
TEST_F(RoadTrailerTest, EachShippedRoadVehicleCarriesWhatTheBuyDialogPromises) {
    // The fixture made one shipped row a test bus: the shipped rows again.
    ASSERT_TRUE(LoadShippedGameData());
    GetVehicleCargoHooks().takeProduct = [](const Station&, int32_t) { return true; };
    int32_t checked = 0;
    for (int32_t type = 0; type < VehicleTable::RowCount(); ++type) {
        const VehicleRow* row = VehicleTable::Find(type);
        if (!row || row->ConnectionType != int32_t(kModeRoad))
            continue;
        const ProductSet carries = GetTransportableProducts(type, 0);
        for (const int32_t product : {P, M, kFreight}) {
            if (!carries.test(uint32_t(product)))
                continue;
            SCOPED_TRACE(row->Name + " carrying " + std::to_string(product));
            ++checked;
            ASSERT_GE(row->Capacity, 1);
            ASSERT_LE(row->Capacity, int32_t(StopRecord::kProductSlots));
            const std::vector<int32_t> slots(size_t(row->Capacity), product);
            Vehicle* v = Line(slots, slots, type);
            ASSERT_NE(v, nullptr);
            // Loaded at its first stop, with every product there and no
            // passengers or mail waiting: the seats are counted all the same.
            v->SetState(kStateLoading);
            for (uint32_t call = 0; call < 100 && v->ServeStop(0) == kServeCarServed; ++call)
                ;
            uint32_t carried = product == P ? v->GetPassengerCapacity() : v->GetMailCapacity();
            if (product != P && product != M) {
                carried = 0;
                for (const CarRecord& car : v->Cars())
                    carried += car.product == product ? uint32_t(car.amount) : 0;
                // Its trailer is drawn with the load it carries.
                for (const Vehicle::MotionRecord& m : v->MotionRecords())
                    if (m.kind == uint32_t(kPartCar)) {
                        ASSERT_LT(m.carIndex, v->Cars().size());
                        EXPECT_EQ(v->Cars()[m.carIndex].amount, 1);
                    }
            }
            EXPECT_EQ(int32_t(carried), GetTypeCapacity(type, 0, product));
            EXPECT_GT(carried, 0u);
            EXPECT_LE(TrailerRecords(*v), 1u);
        }
    }
    EXPECT_GT(checked, 0);
}

// The shipped omnibus saved while it loaded, before it had its coach: its
// one record seated the passengers. Loaded again and loading on, it keeps
// them rather than dropping them as more than it seats.
TEST_F(RoadTrailerTest, AnOmnibusSavedWhileLoadingKeepsItsPassengers) {
    ASSERT_TRUE(LoadShippedGameData());
    constexpr int32_t kOmnibus = 0;
    Vehicle* bus = RunningLine({P}, kOmnibus);
    ASSERT_NE(bus, nullptr);
    bus = TwelveAboardReloadedWithoutTrailerRecords(*bus);
    ASSERT_NE(bus, nullptr);
    ASSERT_EQ(bus->GetPassengersAboard(), 12u);
    // Loading on where it was saved, with more passengers come meanwhile.
    passengersWaiting[townA] = {{townB, 3}};
    bus->LoadPassengers(0);
    EXPECT_EQ(bus->GetPassengersAboard(), 15u);
}
} // namespace
