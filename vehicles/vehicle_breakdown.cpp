// Breakdowns, scrapping, repairs and the booking on arrival at a stop. A
// vehicle is not repaired after a breakdown: the whole train is scrapped.
// Repairs happen on arrival at a station with a repair extension.
#include "vehicles/vehicle_breakdown.h"
#include "data/generated/ai_tables.h"
#include "data/generated/vehicle_tables.h"
#include "gameloop/game_log.h"
#include "platform/endian.h"
#include "transport/route_search.h"
#include "transport/station.h"
#include "vehicles/schedule.h"
#include "vehicles/schedule_list.h"
#include "vehicles/vehicle.h"
#include "world/game_clock.h"
#include "world/game_settings.h"
#include "world/headquarter_registry.h"
#include "world/money.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/player_statistics.h"
#include "world/prices.h"
#include "world/random_streams.h"
#include "world/world.h"

#include <algorithm>

namespace {

// The station extension type that repairs arriving vehicles.
constexpr uint32_t kRepairExtension = 8;
// The money account of vehicle purchases.
constexpr int32_t kAccountVehiclePurchase = 0;

// Unit i of the vehicle's train: the vehicle itself first, null for an
// empty place.
const Vehicle* UnitVehicle(const Vehicle& vehicle, uint32_t i) {
    const ObjectHandle handle = i == 0 ? vehicle.GetId() : vehicle.GetUnit(i);
    return handle == vehicle.GetId() ? &vehicle : handle ? GetVehicle(vehicle.GetWorld(), handle) : nullptr;
}

// Per world: each game's breakdowns reach its own news.
BreakdownNewsHook& NewsHook() {
    return Services().vehicleBrokeDown;
}

} // namespace

void SetBreakdownNewsHook(BreakdownNewsHook hook) {
    NewsHook() = std::move(hook);
}

namespace {

struct ScrapHold {
    std::function<bool()> holds;
};

} // namespace

std::function<bool()>& ScrapHoldHook() {
    return ScrapHoldHook(CurrentWorld());
}

std::function<bool()>& ScrapHoldHook(World& world) {
    return world.HookTable<ScrapHold>().holds;
}

ScrapAnimationHook& ScrapAnimationOf(World& world) {
    return world.Attached<ScrapAnimationHook>();
}

bool Vehicle::CheckBreakdown() {
    Player* owner = GetPlayer(GetWorld(), uint32_t(owner_));
    // Computer companies' vehicles never break down.
    if (!owner || !owner->IsHumanPlayer())
        return false;
    const CheatsRow* cheats = CheatsTable::Find(0);
    if (cheats && cheats->VehicleNeverBreaksDown != 0)
        return false;
    const VehicleConstantsRow* constants = VehicleConstantsTable::Find(0);
    const float threshold = constants ? float(constants->BreakDownTreshold) : 0.0f;
    bool broken = false;
    for (uint32_t i = 0; i < kUnits && !broken; ++i) {
        const Vehicle* unit = UnitVehicle(*this, i);
        if (!unit)
            continue;
        const float risk = unit->GetBreakDownRisk();
        if (risk < threshold)
            continue;
        const uint32_t n = GetWorld().gameRandom.Next() % 100;
        // A unit without any risk (new, or just repaired) never breaks down.
        broken = risk > 0.0f && float(n) <= risk;
    }
    if (!broken)
        return false;
    int32_t x = 0, y = 0;
    GetHeadPosition(x, y);
    GameLog("vehicle %u of company %d broke down at %d,%d", id_, owner_, x, y);
    SetState(kStateBroken);
    const uint32_t wake = block_.wakeTime;
    const uint32_t shown = constants && constants->BrokenVehicleDisplayTime > 0
                               ? uint32_t(constants->BrokenVehicleDisplayTime)
                               : 0;
    SetWake(wake, wake + shown);
    if (NewsHook())
        NewsHook()(x, y, GetTypeIndex());
    for (uint32_t i = 1; i < kUnits; ++i)
        if (Vehicle* unit = GetUnit(i) && GetUnit(i) != id_ ? GetVehicle(GetUnit(i)) : nullptr)
            unit->SetState(kStateBroken);
    Scrap();
    return true;
}

void Vehicle::Scrap() {
    ReleaseStationSlot();
    // A train leaves the signal block it holds.
    if (GetState() > kStateDead && GetState() != kStateReadyToBeRemoved)
        ReleaseSignalBlocks();
    if (schedule_) {
        const auto block = schedule_->GetSettingsBlock();
        for (uint32_t i = 0; i < VehicleSchedule::kSettingsVehicles; ++i) {
            Vehicle* unit = block[i] && block[i] != id_ ? GetVehicle(block[i]) : nullptr;
            if (!unit || unit->GetState() != kStateHeld)
                continue;
            unit->SetState(kStateIdle);
            for (uint32_t k = 0; k < kUnits; ++k)
                unit->SetUnit(k, 0);
            unit->schedule_ = nullptr;
            unit->ResetCargoBooks();
        }
        if (schedule_->GetVehicleHandle() == id_)
            schedule_->SetVehicle(0);
    }
    PlayScrapAnimation();
    Player* owner = GetPlayer(GetWorld(), uint32_t(std::max(owner_, 0)));
    PlayerStatistics* statistics = owner ? owner->GetStatistics() : nullptr;
    for (uint32_t i = 1; i < kUnits; ++i) {
        Vehicle* unit = GetUnit(i) && GetUnit(i) != id_ ? GetVehicle(GetUnit(i)) : nullptr;
        // Only the units coupled into this train go with it.
        if (unit && (unit->GetState() == kStateCoupled || unit->GetState() == kStateBroken)) {
            unit->schedule_ = nullptr;
            unit->SetState(kStateReadyToBeRemoved);
            // The company's count of vehicles of that kind goes down.
            if (statistics)
                statistics->Book(unit->GetVehicleType(), -1);
        }
    }
    const bool scrappedNow = GetState() != kStateReadyToBeRemoved;
    if (statistics && scrappedNow)
        statistics->Book(GetVehicleType(), -1);
    SetState(kStateReadyToBeRemoved);
    ReleaseReservations();
    if (scrappedNow && GetWorld().uiState.ReBuy == 1)
        ReplaceTrain();
    schedule_ = nullptr;
    route_.reset();
}

void Vehicle::ReplaceTrain() {
    Player* owner = GetPlayer(GetWorld(), uint32_t(std::max(owner_, 0)));
    // A schedule that lost a station (an aircraft scrapped for having no
    // airport to fly to) would only scrap its replacement again.
    if (!schedule_ || !owner || schedule_->LacksStations(true))
        return;
    // The owner's idle vehicles of the same mode and kind may be reused.
    std::vector<Vehicle*> idle;
    for (Vehicle* v : VehiclesOf(owner_, GetConnectionType()))
        if (v != this && v->GetState() == kStateIdle && v->GetVehicleType() == GetVehicleType())
            idle.push_back(v);
    // Each unit of the old train is matched to an idle vehicle, or priced to
    // be bought.
    struct Replacement {
        bool present = false;
        int32_t type = 0;
        int32_t variant = 0;
        Vehicle* reused = nullptr;
        int64_t price = 0;
    };
    std::array<Replacement, VehicleSchedule::kSettingsVehicles> units{};
    int64_t cost = 0;
    for (uint32_t i = 0; i < kUnits && i < VehicleSchedule::kSettingsVehicles; ++i) {
        const Vehicle* unit = UnitVehicle(*this, i);
        if (!unit)
            continue;
        Replacement& r = units[i];
        r.present = true;
        r.type = unit->GetTypeIndex();
        r.variant = unit->GetLoadVariant();
        for (Vehicle*& v : idle)
            if (v && v->GetTypeIndex() == r.type && v->GetLoadVariant() == r.variant) {
                r.reused = v;
                v = nullptr;
                break;
            }
        if (!r.reused) {
            r.price = GetVehiclePrice(r.type, uint32_t(owner_));
            cost = SaturatingAdd(cost, r.price);
        }
    }
    // A company that cannot pay for the units it lacks gets no new train,
    // as a purchase it cannot afford is refused; nothing is bought in part.
    // Idle vehicles cost nothing, so a train made of them alone comes even
    // to a company in debt.
    if (cost > 0 && !owner->CanAfford(cost)) {
        GameLog("company %d cannot pay %lld to replace vehicle %u", owner_, static_cast<long long>(cost),
                id_);
        return;
    }
    std::array<uint32_t, VehicleSchedule::kSettingsWords> block{};
    for (uint32_t i = 0; i < units.size(); ++i) {
        const Replacement& r = units[i];
        if (!r.present)
            continue;
        Vehicle* vehicle = r.reused;
        if (!vehicle) {
            vehicle = dynamic_cast<Vehicle*>(CreateMapObject(kCategoryMoving, kVehicleSubtype));
            if (!vehicle)
                continue;
            vehicle->Init(r.type, owner_, 0);
            vehicle->SetLoadVariant(r.variant);
            const VehicleRow* row = VehicleTable::Find(r.type);
            owner->Pay(-r.price, kAccountVehiclePurchase,
                       uint32_t(std::max(row ? row->ConnectionType : 0, 0)));
            if (PlayerStatistics* statistics = owner->GetStatistics())
                statistics->Book(vehicle->GetVehicleType(), 1);
        }
        block[i] = vehicle->GetId();
    }
    Vehicle* lead = block[0] ? GetVehicle(block[0]) : nullptr;
    if (!lead)
        return;
    // The new train takes over the old one's listed schedule with its new
    // units: the line keeps its name, stops and income, and no schedule is
    // left behind that no vehicle runs. A schedule that names another train
    // still running it stays that train's; the new one runs a listed copy.
    VehicleSchedule* schedule = schedule_;
    const ObjectHandle named = schedule->GetVehicleHandle();
    if (named != 0 && named != id_ && GetVehicle(named)) {
        schedule = RegisterSchedule(GetWorld(), CopySchedule(*schedule_, lead->GetId()));
        if (!schedule)
            return;
    }
    auto settings = schedule->GetSettingsBlock();
    std::copy(block.begin(), block.begin() + VehicleSchedule::kSettingsVehicles, settings.begin());
    schedule->SetSettingsBlock(settings);
    schedule->SetVehicle(lead->GetId());
    lead->SetSchedule(schedule);
}

void Vehicle::OnArrival() {
    const uint32_t count = schedule_ ? schedule_->GetStopCount() : 0;
    uint32_t stop = count == 0 ? 0 : (GetCurrentStop() + 1) % count;
    if (count > 0) {
        int32_t x = 0, y = 0;
        GetHeadPosition(x, y);
        const Station* here = StationAtTile(x, y);
        const Station* next = schedule_->GetStopStation((stop + 1) % count);
        if (here && here == next)
            stop = (stop + 1) % count;
    }
    block_.currentStop = stop;
    // A train is made anew for the stop it now serves: its waggons follow
    // the stop's products, its limits and weight its units.
    if (GetConnectionType() == int32_t(kModeTrack))
        RebuildConsistFromSchedule();
    // The way since the last booking is paid on arrival; it is the stop's
    // cost, with a repair where the station offers one.
    const float running = BookConsistRunningCost();
    block_.stopIncome = 0.0f;
    block_.stopCosts = running;
    passengers_.boardings.clear();
    mail_.boardings.clear();
    Station* station = schedule_ ? schedule_->GetStopStation(stop) : nullptr;
    if (station && station->HasExtensionType(kRepairExtension))
        block_.stopCosts = running + Repair(false);
}
