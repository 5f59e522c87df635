// Loading and unloading at a stop: the stop service, the passenger and mail
// books, product cars, capacities, the train weight and the coupling of a
// train's units for a stop.
#include "vehicles/vehicle_loading.h"

#include "data/generated/economy_tables.h"
#include "data/generated/vehicle_tables.h"
#include "gameloop/game_log.h"
#include "transport/route_search.h"
#include "transport/station.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"
#include "world/building.h"
#include "world/catchment.h"
#include "world/game_clock.h"
#include "world/headquarter_registry.h"
#include "world/money.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/player_statistics.h"
#include "world/prices.h"
#include "world/world.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace {

// Booking category of a stop's income; the transport mode rides along.
constexpr int32_t kStopIncomeCategory = 7;
// The owner's statistics row that counts passengers delivered.
constexpr uint32_t kPassengersDeliveredRow = 10;
// A motion record's kind decides which table its sprite number is looked up in: a car reads the
// waggon or trailer table, anything else the vehicle table.
constexpr uint32_t kKindPowered = 1;
constexpr uint32_t kKindCar = 2;

// Null when no hook is set, which the boarding loop takes as nobody waiting at that origin.
const std::map<ObjectHandle, uint32_t>* Waiting(ObjectHandle factory, bool mail) {
    const VehicleCargoHooks& hooks = GetVehicleCargoHooks();
    return hooks.waiting ? hooks.waiting(factory, mail) : nullptr;
}

// Without a hook the demand factor is a neutral 1.0, so fares can still be worked out.
float Demand(ObjectHandle factory, int32_t product) {
    const VehicleCargoHooks& hooks = GetVehicleCargoHooks();
    return hooks.demand ? hooks.demand(factory, product) : 1.0f;
}

// The tile 0, 0 is only a filler when the handle is no building; callers must test `found` before
// measuring from it.
TilePoint CentreOf(ObjectHandle id, bool& found) {
    const auto* building = dynamic_cast<const Building*>(BuildingFromId(id));
    found = building != nullptr;
    return building ? building->GetCentre() : TilePoint{0, 0};
}

// Boarding stamps and delivery ages both come from this clock, so an age is a plain unsigned
// subtraction that stays right even if the counter wraps between the two.
uint32_t LoadingNow() {
    return CurrentGameTimeMs();
}

// A working list of a stop's cars, each set to `fill`: a few cars' on the
// stack, a long train's on the heap. The buses and lorries leaving their
// stops together would otherwise each ask the heap for several lists.
template <class T>
class CarScratch {
public:
    // A count of 8 still fits the stack array, 9 goes to the heap. Stack elements past the count
    // are not filled, and indexing is unchecked, so callers must stay below the count.
    CarScratch(size_t count, const T& fill) : count_(count) {
        if (count > kOnStack)
            heap_.assign(count, fill);
        else
            std::fill_n(stack_.begin(), count, fill);
    }
    // The storage is chosen by the count on each access, by the same test as in the constructor;
    // the three accessors and the constructor have to agree.
    T& operator[](size_t i) { return count_ > kOnStack ? heap_[i] : stack_[i]; }
    T* begin() { return count_ > kOnStack ? heap_.data() : stack_.data(); }
    T* end() { return begin() + count_; }

private:
    static constexpr size_t kOnStack = 8;
    size_t count_;
    std::array<T, kOnStack> stack_;
    std::vector<T> heap_;
};

} // namespace

VehicleCargoHooks& GetVehicleCargoHooks() {
    return CurrentWorld().HookTable<VehicleCargoHooks>();
}

// Keeps the first kTrail records and drops the rest, so the list never grows longer than the
// trail.
void Vehicle::SetMotionRecords(std::vector<MotionRecord> records) {
    if (records.size() > kTrail)
        records.resize(kTrail);
    motion_ = std::move(records);
}

// Builds the list that capacities, weight and loading walk over. Scheduled rail and road vehicles
// get it from their schedule; the others get one powered record for each unit that can be found.
void Vehicle::BuildMotionRecords() {
    const int32_t mode = GetConnectionType();
    if (schedule_ && (mode == int32_t(kModeTrack) || mode == int32_t(kModeRoad))) {
        // A train is made of its units' layouts and the stop's waggons,
        // laid on the platform it stands at; a road vehicle of its units
        // and the trailers the stop's products call for.
        ComposeFromSchedule();
        if (mode == int32_t(kModeTrack) && GetStationUnderVehicle())
            PlaceAtPlatform(trail_[0].x, trail_[0].y, block_.heading);
        return;
    }
    motion_.clear();
    for (uint32_t i = 0; i < kUnits; ++i) {
        const ObjectHandle handle = GetUnit(i);
        // Place 0 may hold no handle, which means the vehicle itself leads. An empty later place
        // is looked up like any other handle and skipped if nothing is found.
        const Vehicle* unit = handle == id_ || (i == 0 && handle == 0) ? this : GetVehicle(handle);
        if (!unit)
            continue;
        MotionRecord record{};
        record.kind = kKindPowered;
        record.sprite = uint32_t(unit->GetTypeIndex());
        // Numbered by the records built so far, not by the unit's place, so a missing unit leaves
        // no gap in the car indexes.
        record.carIndex = uint32_t(motion_.size());
        motion_.push_back(record);
    }
    // Coupling gave up the vehicle's lanes: it holds those it stands on again.
    ClaimLanes();
}

// Brings the two aboard counts back in line with the cargo records, which are taken as the truth.
// With records of 30 and 12 and a count of 40, the count becomes 42. The weight is worked out
// again afterwards in either case.
void Vehicle::RecountCargo() {
    for (const bool mail : {false, true}) {
        const CargoBook& book = mail ? mail_ : passengers_;
        uint32_t& aboard = mail ? block_.mailAboard : block_.passengersAboard;
        uint64_t sum = 0;
        for (const auto& [destination, records] : book.aboard)
            for (const CargoRecord& r : records)
                sum += r.amount;
        // Summed in 64 bits and capped, so that damaged or huge records cannot wrap round to a
        // small count.
        const uint32_t counted = uint32_t(std::min<uint64_t>(sum, INT32_MAX));
        if (counted != aboard) {
            GameLog("vehicle %u: %u %s aboard by its books, %u by its count; the books count", id_, counted,
                    mail ? "mail" : "passengers", aboard);
            aboard = counted;
        }
    }
    ComputeTrainWeight();
}

// Takes the index of a motion record, not of a car; the two are linked through carIndex. An index
// past the end, or a type without a table row, gives 0. The first test also guarantees that
// motion_[0] exists for the water and air case below.
uint32_t Vehicle::CarCapacity(uint32_t record, bool mail) const {
    if (record >= motion_.size())
        return 0;
    const MotionRecord& m = motion_[record];
    const int32_t type = int32_t(m.sprite);
    auto vehicleColumn = [mail](int32_t row) {
        const VehicleRow* r = VehicleTable::Find(row);
        return r ? (mail ? r->MailCapacity : r->PassengerCapacity) : 0;
    };
    int32_t capacity = 0;
    switch (GetConnectionType()) {
    case int32_t(kModeRoad):
    case int32_t(kModeTrack):
        if (m.kind == kKindCar) {
            if (GetConnectionType() == int32_t(kModeTrack)) {
                const WaggonsRow* w = WaggonsTable::Find(type);
                capacity = w ? (mail ? w->MailCapacity : w->PassengerCapacity) : 0;
            } else {
                const TruckTrailerRow* t = TruckTrailerTable::Find(type);
                capacity = t ? (mail ? t->MailCapacity : t->PassengerCapacity) : 0;
            }
        } else {
            capacity = vehicleColumn(type);
        }
        break;
    case int32_t(kModeWater):
    case int32_t(kModeAir):
        // Ships and aircraft use the first record's type whichever record was asked for.
        capacity = vehicleColumn(int32_t(motion_[0].sprite));
        break;
    default:
        break;
    }
    // A negative capacity in the data is none.
    return capacity > 0 ? uint32_t(capacity) : 0;
}

// Counts only records whose car is currently assigned to this cargo, so the result changes
// whenever products in the car list change. With three waggons of 40 places, two of them set to
// passengers, the passenger capacity is 80.
uint32_t Vehicle::TrainCapacity(bool mail) const {
    const int32_t product = mail ? kMailCargo : kPassengerCargo;
    uint64_t sum = 0;
    for (uint32_t r = 0; r < motion_.size(); ++r) {
        const uint32_t car = motion_[r].carIndex;
        if (car < cars_.size() && cars_[car].product == product)
            sum += CarCapacity(r, mail);
    }
    return uint32_t(std::min<uint64_t>(sum, INT32_MAX));
}

// Tells how many entries of the car list take part in a stop. A ship with one motion record and a
// capacity of 6 has six cars, provided that kProductSlots and the list are at least that long. The
// last minimum keeps callers inside the car list.
uint32_t Vehicle::LoadedCarCount() const {
    uint32_t count = uint32_t(motion_.size());
    const int32_t mode = GetConnectionType();
    const VehicleRow* row = Row();
    // Its hold is not made of cars: each load slot the schedule window
    // offers it (its capacity) is a car of the list.
    if ((mode == int32_t(kModeWater) || mode == int32_t(kModeAir)) && row && row->CanCarryProduct)
        count = std::max(count, std::min<uint32_t>(GetCapacity(), StopRecord::kProductSlots));
    return std::min<uint32_t>(count, uint32_t(cars_.size()));
}

// Adds up the load by product weight and, on track only, the own weight of the waggons. Powered
// units add nothing of their own. 20 units of a product weighing 0.5 add 10. The result is both
// stored in the block and returned.
float Vehicle::ComputeTrainWeight() {
    float weight = 0.0f;
    for (const CarRecord& car : UsedCars()) {
        if (car.product == -1)
            continue;
        const ProductRow* row = ProductTable::Find(car.product);
        weight += float(uint32_t(car.amount)) * (row ? row->ProductWeight : 0.0f);
    }
    if (GetConnectionType() == int32_t(kModeTrack))
        for (const MotionRecord& m : motion_)
            if (m.kind == kKindCar)
                if (const WaggonsRow* w = WaggonsTable::Find(int32_t(m.sprite)))
                    weight += w->Weight;
    block_.trainWeight = weight;
    return weight;
}

// Works in two passes over the book, which is keyed by destination: first it drops what no stop
// serves any more, then it pays for what is bound for this station's group. Everything else stays
// aboard. Paid entries are erased, so calling it again during the same stop cannot pay twice.
// Fares are added to the caller's income, which is not reset here.
void Vehicle::UnloadTownCargo(uint32_t stop, bool mail, float& income) {
    CargoBook& book = mail ? mail_ : passengers_;
    uint32_t& aboard = mail ? block_.mailAboard : block_.passengersAboard;
    const int32_t product = mail ? kMailCargo : kPassengerCargo;
    Station* station = schedule_ ? schedule_->GetStopStation(stop) : nullptr;
    std::set<ObjectHandle> served;
    if (schedule_)
        for (uint32_t i = 0; i < schedule_->GetStopCount(); ++i)
            if (Station* s = schedule_->GetStopStation(i))
                s->GetTownFactoriesOfGroup(served);
    auto takeOff = [&](const std::vector<CargoRecord>& records) {
        // Stops at zero, because the count is unsigned and would wrap if it were lower than the
        // records.
        for (const CargoRecord& r : records)
            aboard = aboard >= r.amount ? aboard - r.amount : 0;
    };
    // Cargo bound for a town the schedule no longer serves is dropped unpaid.
    for (auto it = book.aboard.begin(); it != book.aboard.end();) {
        if (served.count(it->first)) {
            ++it;
            continue;
        }
        // The records must be counted off before the erase destroys them; erase then hands back
        // the next entry to look at.
        takeOff(it->second);
        it = book.aboard.erase(it);
    }
    // Without a station nothing can be delivered, but the unserved cargo above has already been
    // dropped.
    if (!station)
        return;
    std::set<ObjectHandle> group;
    station->GetTownFactoriesOfGroup(group);
    Player* owner = GetPlayer(GetWorld(), uint32_t(owner_));
    // This bonus is for mail; passengers get theirs from the headquarters further down.
    const float bonus = mail && station->HasExtensionType(64) ? station->GetExtensionFactor(64, 1) : 1.0f;
    const uint32_t now = LoadingNow();
    for (ObjectHandle town : group) {
        auto it = book.aboard.find(town);
        if (it == book.aboard.end())
            continue;
        bool found = false;
        const TilePoint centre = CentreOf(town, found);
        const float factor = Demand(town, product);
        for (const CargoRecord& r : it->second) {
            // If the destination is no building, the distance counts as 0 and the freight income
            // is worked out from that.
            const int32_t distance = found ? TileDistance({r.boardX, r.boardY}, centre) : 0;
            // The fare is first worked out for one unit, then scaled. A unit fare of 12 with a
            // headquarters modifier of 1.5 and 10 passengers makes 180.
            float fare = float(
                CalcFreightIncome(product, factor, now - r.time, uint32_t(std::max(distance, 0)), bonus));
            if (!mail && owner && PlayerHeadquarterHasPart(uint32_t(owner_), 4))
                fare *= GetHeadquarterModifier(4);
            fare *= float(r.amount);
            if (!mail && owner && owner->GetStatistics())
                owner->GetStatistics()->AddToRow(kPassengersDeliveredRow, int64_t(r.amount));
            income += fare;
        }
        takeOff(it->second);
        book.aboard.erase(it);
    }
}

// Boards waiting passengers or mail until the first car with room is full, then answers
// kServeCarServed if other cars still have room, so a long train fills over several calls. Between
// those calls the boarders stand in book.boardings; they become dated records only when boarding
// ends.
uint32_t Vehicle::LoadTownCargo(uint32_t stop, bool mail) {
    CargoBook& book = mail ? mail_ : passengers_;
    uint32_t& aboard = mail ? block_.mailAboard : block_.passengersAboard;
    uint32_t& trainCapacity = mail ? block_.mailCapacity : block_.passengerCapacity;
    const int32_t product = mail ? kMailCargo : kPassengerCargo;
    if (!schedule_)
        return kServeDone;
    const int32_t* list = nullptr;
    const uint32_t used = schedule_->GetProducts(stop, &list);
    uint32_t wanted = 0;
    for (uint32_t i = 0; i < used; ++i)
        wanted += list[i] == product ? 1 : 0;
    uint32_t carried = 0;
    for (const CarRecord& car : UsedCars())
        carried += car.product == product ? 1 : 0;
    // Fewer cars of this cargo asked for than carried: the surplus ones,
    // counted in train order, are emptied.
    if (carried > wanted) {
        uint32_t seen = 0;
        for (const MotionRecord& m : motion_) {
            const uint32_t car = m.carIndex;
            if (car >= cars_.size() || cars_[car].product != product)
                continue;
            // Counting before comparing keeps the first `wanted` cars: with one wanted, the first
            // car stays and the second is emptied.
            if (++seen > wanted)
                cars_[car] = CarRecord{};
        }
        // Used cars numbered past the motion records are emptied if they hold this cargo, without
        // being counted towards `wanted`.
        for (uint32_t r = uint32_t(motion_.size()); r < carsUsed_; ++r)
            if (cars_[r].product == product)
                cars_[r] = CarRecord{};
    }
    // Must follow the emptying above, since a car without this product no longer adds to the
    // capacity.
    trainCapacity = TrainCapacity(mail);
    const uint32_t capacity = trainCapacity;
    // If the remaining cars cannot hold the load, all of it goes and not just the excess: 90
    // aboard with room for 80 leaves 0.
    if (aboard > capacity) {
        book.aboard.clear();
        aboard = 0;
    }
    // The early answers in the boarding loop are given while the count is below capacity. So as
    // long as the capacity stays the same, a stop with boardings still open gets past this test
    // and they are turned into records later.
    if (aboard == capacity || capacity == 0)
        return kServeDone;
    Station* station = schedule_->GetStopStation(stop);
    std::set<ObjectHandle> served;
    for (uint32_t i = 0; i < schedule_->GetStopCount(); ++i)
        if (Station* s = schedule_->GetStopStation(i))
            s->GetTownFactoriesOfGroup(served);
    std::set<ObjectHandle> group;
    if (station)
        station->GetTownFactoriesOfGroup(group);

    // The cargo aboard spread over the cars in train order; the first car
    // with room left takes the next boarders.
    uint32_t unplaced = aboard;
    // With 50 aboard and two cars of 40, the first car gets 40 and the second 10; the second is
    // then the current one, with 30 places left. The split is redone on each call, which is how
    // the next call finds the next car to fill.
    CarRecord* current = nullptr;
    uint32_t currentCapacity = 0;
    for (uint32_t r = 0; r < motion_.size(); ++r) {
        const uint32_t car = motion_[r].carIndex;
        if (car >= cars_.size() || cars_[car].product != product)
            continue;
        const uint32_t room = CarCapacity(r, mail);
        const uint32_t put = std::min(unplaced, room);
        cars_[car].amount = int32_t(put);
        unplaced -= put;
        if (!current && put < room) {
            current = &cars_[car];
            currentCapacity = room;
        }
    }
    const VehicleCargoHooks& hooks = GetVehicleCargoHooks();
    bool full = false;
    // Each round takes one unit for each pair of origin and served destination that has someone
    // waiting, so the places are shared out evenly instead of going to the first pair.
    while (!full && current && aboard < capacity) {
        bool took = false;
        for (ObjectHandle from : group) {
            if (full)
                break;
            // Fetched anew for each origin in each round, as the numbers waiting change with the
            // boarding.
            const std::map<ObjectHandle, uint32_t>* waiting = Waiting(from, mail);
            if (!waiting)
                continue;
            // The served destinations with someone waiting, in order, as
            // they stand before this round's boarding: the taking below
            // changes the map. Looked up by the few served destinations, not
            // by a copy of the whole map each round (a large town waits for
            // hundreds of places).
            std::vector<ObjectHandle> boarding;
            for (ObjectHandle destination : served)
                if (auto it = waiting->find(destination); it != waiting->end() && it->second != 0)
                    boarding.push_back(destination);
            for (ObjectHandle destination : boarding) {
                if (hooks.take)
                    hooks.take(from, destination, mail, 1);
                took = true;
                // Counted by destination and origin, so 25 rounds of the same pair end up as one
                // record of 25 and not as 25 records.
                ++book.boardings[destination][from];
                ++current->amount;
                ++aboard;
                if (uint32_t(current->amount) >= currentCapacity) {
                    // This car is full but the train is not: the caller gets a pause for one
                    // served car, and the open boardings stay in the book for the next call.
                    if (aboard < capacity) {
                        block_.servedCar = product;
                        return kServeCarServed;
                    }
                    full = true;
                    break;
                }
            }
        }
        if (!took) {
            // A round in which nobody boarded means nobody is left for now. With the wait option
            // set the vehicle stays and asks again; otherwise it goes on with what it has.
            if (schedule_->GetWaitOption1(stop) != 0) {
                block_.servedCar = product;
                return kServeWaitsForCargo;
            }
            break;
        }
    }
    // The boardings of this stop become records.
    const uint32_t now = LoadingNow();
    uint64_t total = 0;
    for (const auto& [destination, byOrigin] : book.boardings)
        for (const auto& [origin, count] : byOrigin) {
            bool found = false;
            const TilePoint centre = CentreOf(origin, found);
            // A boarding factory gone in the meantime: the stop's station
            // stands in for the boarding tile.
            const TilePoint tile = found     ? centre
                                   : station ? TilePoint{station->GetX(), station->GetY()}
                                             : TilePoint{0, 0};
            book.aboard[destination].push_back({destination, now, count, tile.x, tile.y});
            total += count;
        }
    // The boardings have to go now that they are records, or the next stop would turn them into
    // records a second time.
    book.boardings.clear();
    if (!mail && station)
        for (uint32_t kind = 0; kind < 3; ++kind) {
            // The income kinds of the extensions of type bits 2, 4 and 256.
            const uint32_t bit = kind == 0 ? 2u : kind == 1 ? 4u : 256u;
            if (!station->HasExtensionType(bit))
                continue;
            const float ratio = station->GetExtensionFactor(bit, 3);
            const float amount = station->GetExtensionFactor(bit, 2);
            // Based on the passengers who boarded at this stop, not on everyone aboard: 40
            // boarders with a ratio of 0.5 and an amount of 3 give 60. Fractions are cut off.
            station->AddIncome(kind, int32_t(float(total) * ratio * amount));
        }
    return kServeDone;
}

// Empties at most one car per call and returns true if it dealt with one, so ServeStop comes back
// until this returns false. Passenger and mail cars are left to the town cargo code. The schedule
// must be set; ServeStop checks that. `more` reports that part of the car's load is still aboard.
bool Vehicle::UnloadOneProductCar(uint32_t stop, bool& more) {
    Station* station = schedule_->GetStopStation(stop);
    const int32_t* list = nullptr;
    const uint32_t used = schedule_->GetProducts(stop, &list);
    // One mark per entry of the stop's list, so each entry protects one car. If the list names a
    // product twice and three cars carry it, two are kept and the third is unloaded.
    CarScratch<uint8_t> keptBy(used, 0);
    const uint32_t cars = LoadedCarCount();
    for (uint32_t i = 0; i < cars; ++i) {
        CarRecord& car = cars_[i];
        if (car.product == -1 || car.product == kPassengerCargo || car.product == kMailCargo)
            continue;
        // Each entry of the stop's list keeps one car of its product.
        bool kept = false;
        for (uint32_t k = 0; k < used && !kept; ++k)
            if (!keptBy[k] && list[k] == car.product) {
                keptBy[k] = 1;
                kept = true;
            }
        if (kept)
            continue;
        more = false;
        if (!station || !station->AcceptsProduct(car.product, owner_)) {
            // Nobody takes it here: the car keeps its load.
            continue;
        }
        // Continues from the income stored in the block, so the caller has to store its town cargo
        // fares there before this call.
        float income = GetStopIncome();
        const bool bonus = station->HasExtensionType(512);
        while (car.amount > 0) {
            // With the wait option set, the station is asked again before each unit, and the car
            // keeps the rest when it refuses. Without the option, one acceptance covers the whole
            // load.
            if (schedule_->GetWaitOption2(stop) != 0 && !station->AcceptsProduct(car.product, owner_)) {
                more = true;
                break;
            }
            Station::Load load;
            load.product = car.product;
            load.owner = owner_;
            // These words are the load time and load tile that LoadProducts wrote when the car was
            // filled.
            load.loadTime = uint32_t(car.word1);
            load.loadX = car.word3;
            load.loadY = car.word4;
            float paid = station->DeliverProduct(load);
            if (bonus)
                paid *= station->GetExtensionFactor(512, 1);
            income += paid;
            --car.amount;
        }
        block_.stopIncome = income;
        block_.servedCar = car.product;
        // Clearing the record also clears the product, which frees the car for another one. A car
        // with a remainder keeps its product and is tried again on the next call.
        if (!more)
            car = CarRecord{};
        return true;
    }
    return false;
}

// Fills at most one car per call. The entries are worked through in order, and the first one whose
// car cannot be filled makes the vehicle wait, so later entries are not tried before it. An entry
// that finds no usable car is passed over.
uint32_t Vehicle::LoadProducts(uint32_t stop) {
    Station* station = schedule_->GetStopStation(stop);
    const int32_t* list = nullptr;
    const uint32_t used = schedule_->GetProducts(stop, &list);
    const uint32_t cars = LoadedCarCount();
    CarScratch<uint8_t> taken(cars, 0);
    const VehicleCargoHooks& hooks = GetVehicleCargoHooks();
    for (uint32_t k = 0; k < used; ++k) {
        const int32_t product = list[k];
        if (product == -1 || product == kPassengerCargo || product == kMailCargo)
            continue;
        // A car of the product that already holds its unit is passed over.
        bool holds = false;
        for (uint32_t i = 0; i < cars && !holds; ++i)
            if (!taken[i] && cars_[i].product == product && cars_[i].amount > 0) {
                // Marked so that a second entry for the same product needs a second car.
                taken[i] = 1;
                holds = true;
            }
        if (holds)
            continue;
        for (uint32_t i = 0; i < cars; ++i) {
            CarRecord& car = cars_[i];
            // Usable is a car without a product, or one already set to this product but still
            // empty from an earlier wait.
            if (taken[i] || !(car.product == -1 || (car.product == product && car.amount == 0)))
                continue;
            taken[i] = 1;
            // Assigned before the goods are there, so that a waiting car stays reserved for this
            // product on the following calls.
            car.product = product;
            // Takes a count rather than an index, hence the one added.
            NoteCarsUsed(i + 1);
            block_.servedCar = product;
            // A missing station or hook ends in the same answer as a station without stock: the
            // vehicle waits.
            if (station && hooks.takeProduct && hooks.takeProduct(*station, product)) {
                car.amount = 1;
                // Time and station tile are kept with the load, since UnloadOneProductCar passes
                // them on when it delivers.
                car.word1 = int32_t(LoadingNow());
                car.word3 = station->GetX();
                car.word4 = station->GetY();
                return kServeCarServed;
            }
            return kServeWaitsForCargo;
        }
    }
    return kServeDone;
}

// One step of the service at a stop, to be called again until it answers kServeDone. While
// unloading, it empties town cargo and then one product car per call, couples the units and books
// the result; the state then changes to loading, so that part is not repeated. After that it sorts
// the cars and loads passengers, mail and products, in that order.
uint32_t Vehicle::ServeStop(uint32_t stop) {
    block_.servedCar = -1;
    if (!schedule_)
        return kServeDone;
    if (motion_.empty())
        BuildMotionRecords();
    if (GetState() == kStateUnloading) {
        float income = GetStopIncome();
        UnloadPassengers(stop, income);
        UnloadMail(stop, income);
        // Has to be stored before the product cars are unloaded, because UnloadOneProductCar reads
        // it and adds to it.
        block_.stopIncome = income;
        bool more = false;
        if (UnloadOneProductCar(stop, more))
            return kServeCarServed;
        // On false the schedule is no longer this vehicle's and its pointer is null, so nothing
        // below may run. The income is not booked here; when another vehicle takes the lead, it
        // goes along with the rest of the stop's state.
        if (!CoupleUnits(false))
            return kServeNotReady;
        SetState(kStateLoading);
        const float result = GetStopIncome() - GetStopCosts();
        // Only the income is booked here: the costs went to the owner as
        // they arose. The schedule keeps the stop's result. Figures of a
        // damaged save that are no finite amount book nothing.
        const int64_t paid = SaturateToInt64(double(GetStopIncome()));
        if (Player* owner = GetPlayer(GetWorld(), uint32_t(owner_)); owner && paid != 0)
            owner->Pay(paid, kStopIncomeCategory, uint32_t(GetConnectionType()));
        // The bounds of two thousand million lie inside the 32-bit range, so the conversion cannot
        // overflow.
        schedule_->AddIncome(std::isfinite(result) ? int32_t(std::clamp(result, -2.0e9f, 2.0e9f)) : 0);
        block_.stopIncome = 0.0f;
        block_.stopCosts = 0.0f;
    }
    // The car list in the order of the stop's list: each entry takes the
    // first car of its cargo not yet taken; a town cargo entry without
    // such a car gets an empty car of that cargo.
    const int32_t* list = nullptr;
    const uint32_t used = schedule_->GetProducts(stop, &list);
    const uint32_t cars = LoadedCarCount();
    // The new order is built from a copy, because places are written while cars further on are
    // still to be read.
    CarScratch<CarRecord> old(cars, CarRecord{});
    std::copy_n(cars_.begin(), cars, old.begin());
    CarScratch<uint8_t> taken(cars, 0);
    CarScratch<CarRecord> rebuilt(cars, CarRecord{});
    CarScratch<uint8_t> placed(cars, 0);
    // The index is both the place in the stop's list and the place in the train: a list of A, B
    // with cars B, A swaps the two cars. A product entry without a car leaves its place free, for
    // an unnamed car or for LoadProducts.
    for (uint32_t k = 0; k < used && k < cars; ++k) {
        if (list[k] == -1)
            continue;
        for (uint32_t i = 0; i < cars; ++i)
            if (!taken[i] && old[i].product == list[k]) {
                taken[i] = true;
                rebuilt[k] = old[i];
                placed[k] = true;
                break;
            }
        if (!placed[k] && (list[k] == kPassengerCargo || list[k] == kMailCargo)) {
            rebuilt[k].product = list[k];
            placed[k] = true;
        }
    }
    // Cars the list does not name keep their cargo in the free places.
    uint32_t free = 0;
    for (uint32_t i = 0; i < cars; ++i) {
        if (taken[i] || old[i].product == -1)
            continue;
        // The search never goes back, as places before `free` are already taken. Town cargo
        // entries may have claimed places without bringing a car, so the places can run out; the
        // loop then ends.
        while (free < cars && placed[free])
            ++free;
        if (free == cars)
            break;
        rebuilt[free] = old[i];
        placed[free] = true;
    }
    std::copy(rebuilt.begin(), rebuilt.end(), cars_.begin());
    NoteCarsUsed(cars);
    // Capacity depends on which product stands in which car, so it is worked out after the
    // reordering and before boarding.
    UpdatePassengerCapacity();
    UpdateMailCapacity();
    uint32_t answer = LoadPassengers(stop);
    if (answer == kServeDone)
        answer = LoadMail(stop);
    if (answer != kServeDone)
        return answer;
    return LoadProducts(stop);
}

// Sets the units to those the schedule names for this stop. Returns true if this vehicle keeps the
// lead and the schedule, false if it lost them; after false its schedule pointer is null.
// `handOver` only matters when another vehicle takes over.
bool Vehicle::CoupleUnits(bool handOver) {
    if (!schedule_)
        return true;
    const auto block = schedule_->GetSettingsBlock();
    ReleaseReservations();
    std::vector<Vehicle*> released;
    for (uint32_t i = 1; i < kUnits; ++i) {
        const ObjectHandle handle = GetUnit(i);
        if (handle != 0 && handle != id_)
            if (Vehicle* unit = GetVehicle(handle)) {
                // Released before the named unit is looked at, so a unit named again for the same
                // place is idle by then and can be coupled at once.
                unit->SetState(kStateIdle);
                for (uint32_t k = 0; k < kUnits; ++k)
                    unit->SetUnit(k, 0);
                unit->ResetCargoBooks();
                unit->schedule_ = nullptr;
                released.push_back(unit);
            }
        SetUnit(i, 0);
        const ObjectHandle named = i < VehicleSchedule::kSettingsVehicles ? block[i] : 0;
        Vehicle* next = named && named != id_ ? GetVehicle(named) : nullptr;
        // A unit is taken only if it has the same owner and is free; otherwise its place stays
        // empty.
        if (next && next->GetOwner() == owner_ &&
            (next->GetState() == kStateIdle || next->GetState() == kStateHeld)) {
            next->SetState(kStateCoupled);
            SetUnit(i, named);
        }
    }
    bool stays = true;
    const ObjectHandle lead = block[0];
    // No named lead, or one that already leads, changes nothing.
    if (lead != 0 && lead != GetUnit(0) && lead != id_) {
        stays = false;
        Vehicle* leader = GetVehicle(lead);
        if (leader && leader != this && leader->GetOwner() == owner_) {
            HandOverToLead(*leader, handOver);
        } else {
            SetState(kStateIdle);
            ReleaseStationSlot();
            // No usable leader: the schedule is left without a vehicle. It must be told so before
            // the pointer is dropped.
            schedule_->SetVehicle(0);
            schedule_ = nullptr;
            for (uint32_t k = 0; k < kUnits; ++k)
                SetUnit(k, 0);
            ResetCargoBooks();
        }
    }
    // This vehicle joins the list too, but only those still idle are repaired: units coupled again
    // are not, and neither is a vehicle that kept the lead.
    released.push_back(this);
    for (Vehicle* unit : released)
        if (unit->GetState() == kStateIdle)
            unit->Repair(true);
    // After a handover the new lead has already had its own records and capacities built.
    if (stays) {
        BuildMotionRecords();
        UpdatePassengerCapacity();
        UpdateMailCapacity();
    }
    return stays;
}

// Moves the running service to another vehicle in the middle of a stop: cars, trail, route,
// schedule, cargo books and the running fields of the block. The order matters, since this
// vehicle's state, position and schedule are read before they are given up. Afterwards it is idle,
// with no schedule, units or cargo books.
void Vehicle::HandOverToLead(Vehicle& lead, bool handOver) {
    lead.cars_ = cars_;
    lead.carsUsed_ = carsUsed_;
    lead.trail_ = trail_;
    lead.trailObjects_ = trailObjects_;
    lead.trailFlags_ = trailFlags_;
    lead.route_.reset();
    if (route_) {
        // The lead gets a route list of its own, with the entries copied over; the list is made
        // for at least one entry even if the route is empty.
        lead.route_ = std::make_unique<WaypointList>(std::max<uint32_t>(route_->Count(), 1));
        lead.route_->Append(*route_);
    }
    lead.schedule_ = schedule_;
    lead.passengers_ = passengers_;
    lead.mail_ = mail_;
    // The running state of the block: stop, route position, slot, wake
    // times, the directions and length, the stop's income and costs, the
    // cargo totals.
    for (uint32_t VehicleBlock::*word :
         {&VehicleBlock::currentStop, &VehicleBlock::spare4, &VehicleBlock::routePosition,
          &VehicleBlock::reservedSlot, &VehicleBlock::previousWake, &VehicleBlock::wakeTime,
          &VehicleBlock::runningCostBookings, &VehicleBlock::value, &VehicleBlock::number,
          &VehicleBlock::passengersAboard, &VehicleBlock::mailAboard})
        lead.block_.*word = block_.*word;
    lead.block_.stopIncome = block_.stopIncome;
    lead.block_.stopCosts = block_.stopCosts;
    for (uint8_t VehicleBlock::*byte :
         {&VehicleBlock::spare28, &VehicleBlock::heading, &VehicleBlock::sideHeading,
          &VehicleBlock::trailLength, &VehicleBlock::spare32})
        lead.block_.*byte = block_.*byte;
    lead.block_.noRouteNotice = block_.noRouteNotice;
    lead.block_.placedHeading = block_.placedHeading;
    // Without `handOver` the lead starts in the unloading state, so its next ServeStop finishes
    // the unloading and books the income copied above. With it, the lead goes on in this vehicle's
    // state, which must be read before the change to idle below.
    lead.SetState(handOver ? GetState() : kStateUnloading);
    lead.SetPosition(trail_[0].x, trail_[0].y);
    lead.ListWake();
    SetState(kStateIdle);
    if (schedule_) {
        schedule_->SetVehicle(lead.GetId());
        lead.SetUnit(0, lead.GetId());
        const auto block = schedule_->GetSettingsBlock();
        // If the schedule also names the lead in a later place, that place becomes 0, so that it
        // is not coupled to itself.
        for (uint32_t i = 1; i < kUnits; ++i)
            lead.SetUnit(i, block[i] == lead.GetId() ? 0 : block[i]);
    }
    schedule_ = nullptr;
    // Comes after the schedule, units and cars are in place, because the records are built from
    // them and the capacities and weight are then read from the records.
    lead.BuildMotionRecords();
    lead.UpdatePassengerCapacity();
    lead.UpdateMailCapacity();
    lead.ComputeTrainWeight();
    for (uint32_t k = 0; k < kUnits; ++k)
        SetUnit(k, 0);
    ResetCargoBooks();
    // The lead now holds the slot number copied above, so it is forgotten here and not released.
    block_.reservedSlot = 0;
}
