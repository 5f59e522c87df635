#include "vehicles/vehicle_commands.h"

#include "data/generated/vehicle_tables.h"
#include "gameloop/command_handlers.h"
#include "gameloop/game.h"
#include "gameloop/vehicle_commands.h"
#include "gameloop/world_hooks.h"
#include "transport/route_command_handlers.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "vehicles/editor_notifications.h"
#include "vehicles/schedule_list.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_accessors.h"
#include "vehicles/vehicle_breakdown.h"
#include "world/catchment.h"
#include "world/game_clock.h"
#include "world/game_settings.h"
#include "world/headquarter.h"
#include "world/headquarter_registry.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/prices.h"
#include "world/world_map.h"
#include "world/world_services.h"

#include <utility>
#include <vector>

namespace {

constexpr int32_t kCommandsAccountVehiclePurchase = 0;
constexpr int32_t kAccountVehicleSale = 9;
constexpr int32_t kAccountCompanyPurchase = 6;
// News of a company that gave up ("... has been taken over", the slot, with
// the gone company's name index + 1 beside it, as the slot soon holds
// another) and of the company that took its place ("... now trades as ...",
// its name index).
constexpr uint32_t kNewsCompanyGone = 13;
constexpr uint32_t kNewsCompanyNew = 14;
// Slots of the companies that can be bought or replaced.
constexpr uint32_t kCompanySlots = 4;
// One command buys at most this many vehicles.
constexpr int32_t kMaxBuyCount = 64;

// The vehicle counts of a company's statistics go by the vehicle's kind.
void CountVehicle(Player* player, const Vehicle& vehicle, int64_t delta) {
    if (PlayerStatistics* statistics = player ? player->GetStatistics() : nullptr)
        statistics->Book(vehicle.GetVehicleType(), delta);
}

// What a purchase's checks found: the buyer, the vehicles' row, the price of
// each and how many of those asked for the buyer can pay one after another.
struct VehiclePurchase {
    const VehicleRow* row = nullptr;
    Player* player = nullptr;
    int64_t price = 0;
    int32_t count = 0;
};

// The checks of a purchase before anything changes: the type, the buyer,
// the count, and the money. Buying stops at the first vehicle that cannot
// be paid for; those before it are bought, so only a first one that cannot
// be paid for refuses the purchase.
CommandOutcome CheckBuy(World& world, const BuyVehicleCommand& command, VehiclePurchase& purchase) {
    purchase.row = VehicleTable::Find(int32_t(command.type));
    purchase.player = GetPlayer(world, command.GetPlayerId());
    if (!purchase.row || command.type > INT32_MAX || !purchase.player)
        return CommandOutcome::Refused("vehicle type %u cannot be bought by player %u", command.type,
                                       command.GetPlayerId());
    if (command.count <= 0)
        return CommandOutcome::Refused("no vehicles asked for");
    const int32_t asked = std::min(command.count, kMaxBuyCount);
    // The price does not change while the vehicles are bought: the next one
    // can be paid for when the money covers it and all bought before.
    purchase.price = GetVehiclePrice(world, int32_t(command.type), command.GetPlayerId());
    purchase.count = 0;
    while (purchase.count < asked && purchase.player->CanAfford(purchase.price * (purchase.count + 1)))
        ++purchase.count;
    if (purchase.count == 0)
        return CommandOutcome::CannotAfford(purchase.price);
    return CommandOutcome::Accepted();
}

CommandOutcome QueryBuy(World& world, const BuyVehicleCommand& command) {
    VehiclePurchase purchase;
    CommandOutcome outcome = CheckBuy(world, command, purchase);
    if (outcome.accepted)
        outcome.cost = purchase.player->WouldBeCharged(purchase.price * purchase.count);
    return outcome;
}

CommandOutcome ExecuteBuy(World& world, const BuyVehicleCommand& command) {
    VehiclePurchase purchase;
    if (CommandOutcome refused = CheckBuy(world, command, purchase); !refused.accepted)
        return refused;
    for (int32_t i = 0; i < purchase.count; ++i) {
        auto* vehicle = dynamic_cast<Vehicle*>(CreateMapObject(world, kCategoryMoving, kVehicleSubtype));
        if (!vehicle)
            return i == 0 ? CommandOutcome::Refused("no vehicle can be made") : CommandOutcome::Accepted();
        vehicle->Init(int32_t(command.type), command.GetPlayerId(), command.setup);
        vehicle->SetLoadVariant(int32_t(command.loadVariant));
        purchase.player->Pay(-purchase.price, kCommandsAccountVehiclePurchase,
                             uint32_t(std::max(purchase.row->ConnectionType, 0)));
        CountVehicle(purchase.player, *vehicle, 1);
        NotifyVehicleBought(vehicle->GetId());
    }
    return CommandOutcome::Accepted();
}

CommandOutcome ExecuteSell(World& world, const SellVehicleCommand& command) {
    Vehicle* vehicle = GetVehicle(world, command.vehicleId);
    // Only the owner sells a vehicle; a coupled unit goes with its train.
    if (!vehicle || vehicle->GetOwner() != int32_t(command.GetPlayerId()) ||
        vehicle->GetState() == kStateCoupled)
        return CommandOutcome::Refused("vehicle %u is not one player %u can sell", command.vehicleId,
                                       command.GetPlayerId());
    Player* owner = GetPlayer(world, uint32_t(vehicle->GetOwner()));
    if (owner) {
        if (command.fullRefund)
            owner->Pay(GetVehiclePrice(world, vehicle->GetTypeIndex(), command.GetPlayerId()), -1, 0);
        else
            owner->Pay(vehicle->GetCurrentValue(), kAccountVehicleSale, 0);
        CountVehicle(owner, *vehicle, -1);
    }
    const ObjectHandle id = vehicle->GetId();
    vehicle->ReleaseForRemoval();
    DeleteMapObject(world, id);
    NotifyVehicleRemoved(id);
    return CommandOutcome::Accepted();
}

CommandOutcome ExecuteSetSchedule(World& world, const SetScheduleCommand& command) {
    Vehicle* vehicle = GetVehicle(world, command.vehicleId);
    if (!vehicle || vehicle->GetOwner() != int32_t(command.GetPlayerId()))
        return CommandOutcome::Refused("vehicle %u is not one player %u can schedule", command.vehicleId,
                                       command.GetPlayerId());
    VehicleSchedule schedule(false, 0);
    if (!schedule.ReadFlat(command.schedule))
        return CommandOutcome::Refused("the schedule for vehicle %u is damaged", command.vehicleId);
    // The form names its schedule by id: a listed schedule of another
    // company is not the issuer's to change, and an unknown id is a new one.
    VehicleSchedule* listed =
        schedule.GetId() >= 0 ? GetSchedule(world, uint32_t(schedule.GetId())) : nullptr;
    Vehicle* user = listed ? GetVehicle(world, listed->GetVehicleHandle()) : nullptr;
    bool foreign = listed && user && user->GetOwner() != vehicle->GetOwner();
    // Nor is one that a vehicle of another company runs.
    if (listed)
        for (const Vehicle* runner : AllVehicles(world))
            foreign =
                foreign || (runner->GetSchedule() == listed && runner->GetOwner() != vehicle->GetOwner());
    if (foreign)
        return CommandOutcome::Refused("schedule %d belongs to another company", schedule.GetId());
    const auto block = schedule.GetSettingsBlock();
    for (uint32_t i = 0; i < VehicleSchedule::kSettingsVehicles; ++i) {
        Vehicle* unit = GetVehicle(world, block[i]);
        if (unit && unit != vehicle && unit->GetOwner() == vehicle->GetOwner() &&
            unit->GetState() == kStateIdle)
            unit->SetState(kStateHeld);
    }
    if (!listed) {
        schedule.SetId(-1);
        schedule.SetVehicle(vehicle->GetId());
        vehicle->SetSchedule(&schedule);
        if (VehicleSchedule* own = vehicle->GetSchedule()) {
            own->SetCreated(CurrentGameTimeMs(world));
            own->RebuildRoutes(vehicle->GetId());
        }
    } else {
        // The stops are replaced in place: every vehicle running them gives
        // up its bookings while the old stops still name the stations.
        std::vector<std::pair<Vehicle*, ObjectHandle>> runners;
        for (Vehicle* runner : AllVehicles(world))
            if (runner->GetSchedule() == listed)
                runners.emplace_back(runner, runner->LeaveStopsBeforeEdit());
        ApplyScheduleCopy(schedule);
        listed->RebuildRoutes(vehicle->GetId());
        for (const auto& [runner, oldNext] : runners)
            runner->ResumeAfterEdit(oldNext);
        vehicle->SetSchedule(listed);
    }
    // A running train takes the consist its new schedule names at once; one
    // still to be placed is made up when it is placed.
    if (vehicle->GetSchedule() && vehicle->GetConnectionType() == int32_t(kModeTrack) &&
        vehicle->GetState() != kStateWaitsPlacing)
        vehicle->RebuildConsistFromSchedule();
    NotifyScheduledVehicle(*vehicle);
    NotifyScheduleCommandExecuted(vehicle->GetId());
    return CommandOutcome::Accepted();
}

CommandOutcome ExecuteDeleteSchedule(World& world, const DeleteScheduleCommand& command) {
    VehicleSchedule* schedule = GetSchedule(world, command.schedule);
    if (!schedule)
        return CommandOutcome::Refused("there is no schedule %u", command.schedule);
    for (Vehicle* vehicle : AllVehicles(world))
        if (vehicle->GetOwner() == int32_t(command.GetPlayerId()))
            vehicle->RemoveFromSchedule(int32_t(command.schedule));
    // Other companies' vehicles may still run it: only an unused schedule goes.
    for (Vehicle* vehicle : AllVehicles(world)) {
        // The issuer's own vehicles have left it above.
        if (vehicle->GetSchedule() == schedule)
            return CommandOutcome::Refused("schedule %u is still run by vehicle %u of another company",
                                           command.schedule, vehicle->GetId());
    }
    DeleteSchedule(world, command.schedule);
    return CommandOutcome::Accepted();
}

std::vector<MapObject*> ObjectsOf(World& world, int32_t category, uint32_t owner) {
    std::vector<MapObject*> out;
    GetMapObjects(world, out, kSelectCategory | kSelectOwner, category, 0, int32_t(owner));
    return out;
}

// Ownership changed all over the map: the minimap is painted anew.
void RepaintMiniMap(World& world) {
    const MapGrid& map = world.Map();
    if (world.services.invalidateMiniMapRect)
        world.services.invalidateMiniMapRect(0, 0, int32_t(map.GetWidth()), int32_t(map.GetHeight()));
}

void RelinkStations(World& world) {
    LinkFactoriesToStations();
    LinkStorageHallsToStations();
    RefreshStations(world);
}

// Whether the purchase may go ahead in the world as it stands; the buyer and
// the price when it may.
CommandOutcome CheckBuyPlayer(const Game& game, const BuyPlayerCommand& command, Player*& buyer,
                              int64_t& price) {
    World& world = const_cast<World&>(game.GetWorld());
    buyer = GetPlayer(world, command.buyer);
    const Player* bought = GetPlayer(world, command.bought);
    // Only a company buys for itself, and only another company.
    if (command.buyer != command.GetPlayerId() || command.buyer >= kCompanySlots ||
        command.bought >= kCompanySlots || command.buyer == command.bought || !buyer || !bought)
        return CommandOutcome::Refused("player %u cannot buy company %u for company %u",
                                       command.GetPlayerId(), command.bought, command.buyer);
    price = 0;
    const CompanyPurchaseTest test = game.Handlers().companyPurchase;
    if (!test || !test(command.buyer, command.bought, price))
        return CommandOutcome::Refused("company %u may not buy company %u", command.buyer, command.bought);
    return CommandOutcome::Accepted();
}

CommandOutcome QueryBuyPlayer(const Game& game, const BuyPlayerCommand& command) {
    Player* buyer = nullptr;
    int64_t price = 0;
    CommandOutcome outcome = CheckBuyPlayer(game, command, buyer, price);
    if (outcome.accepted)
        outcome.cost = buyer->WouldBeCharged(price);
    return outcome;
}

CommandOutcome ExecuteBuyPlayer(Game& game, const BuyPlayerCommand& command) {
    Player* buyer = nullptr;
    int64_t price = 0;
    if (CommandOutcome refused = CheckBuyPlayer(game, command, buyer, price); !refused.accepted)
        return refused;
    PlayerStatistics* statistics = buyer->GetStatistics();
    for (MapObject* building : ObjectsOf(game.GetWorld(), kCategoryBuilding, command.bought)) {
        // A company has one headquarters: the bought one becomes the buyer's
        // (registered under its slot) unless the buyer has its own already,
        // and is then pulled down.
        if (auto* headquarter = dynamic_cast<Headquarter*>(building)) {
            if (GetPlayerHeadquarter(game.GetWorld(), command.buyer) != nullptr)
                DeleteMapObject(game.GetWorld(), headquarter->GetId());
            else
                headquarter->SetOwner(uint8_t(command.buyer));
            continue;
        }
        building->SetOwner(int32_t(command.buyer));
        if (statistics && dynamic_cast<Station*>(building))
            statistics->AddToAccount(kStationCounter, 1);
    }
    for (MapObject* span : ObjectsOf(game.GetWorld(), kCategorySpan, command.bought))
        span->SetOwner(int32_t(command.buyer));
    for (MapObject* object : ObjectsOf(game.GetWorld(), kCategoryMoving, command.bought)) {
        object->SetOwner(int32_t(command.buyer));
        if (auto* vehicle = dynamic_cast<Vehicle*>(object))
            CountVehicle(buyer, *vehicle, 1);
    }
    HandOverRouteDirections(game.GetWorld(), command.bought, command.buyer);
    DeletePlayer(game.GetWorld(), command.bought);
    RepaintMiniMap(game.GetWorld());
    RelinkStations(game.GetWorld());
    buyer->Pay(-price, kAccountCompanyPurchase, 0);
    return CommandOutcome::Accepted();
}

CommandOutcome ExecuteReplacePlayer(Game& game, const ReplacePlayerCommand& command) {
    auto* company = dynamic_cast<ComputerPlayerBase*>(GetPlayer(game.GetWorld(), command.replaced));
    // Only a computer company gives up; a human company is never wiped.
    if (command.replaced >= kCompanySlots || !company)
        return CommandOutcome::Refused("slot %u holds no computer company to replace", command.replaced);
    const int32_t nameIndex = company->GetNameIndex();
    for (MapObject* object : ObjectsOf(game.GetWorld(), kCategoryMoving, command.replaced)) {
        auto* vehicle = dynamic_cast<Vehicle*>(object);
        if (!vehicle)
            continue;
        const int32_t schedule = vehicle->GetScheduleIndex();
        const ObjectHandle id = vehicle->GetId();
        vehicle->ReleaseForRemoval();
        DeleteMapObject(game.GetWorld(), id);
        NotifyVehicleRemoved(id);
        // Other vehicles may share the schedule: it goes once none runs it.
        bool used = false;
        for (Vehicle* other : AllVehicles(game.GetWorld()))
            used = used || other->GetScheduleIndex() == schedule;
        if (schedule >= 0 && !used)
            DeleteSchedule(game.GetWorld(), uint32_t(schedule));
    }
    for (MapObject* building : ObjectsOf(game.GetWorld(), kCategoryBuilding, command.replaced)) {
        if (dynamic_cast<Station*>(building)) {
            // No vehicle may keep a stop at a station that is gone.
            RemoveStopFromVehicles(building->GetId());
            RemoveStation(game.GetWorld(), building->GetId(), false);
        } else {
            DeleteMapObject(game.GetWorld(), building->GetId());
        }
    }
    ReleaseCompanyRoutes(game.GetWorld(), command.replaced);
    NewsDetails gone;
    gone.value2 = nameIndex >= 0 ? nameIndex + 1 : 0;
    game.Hooks().AddNewsAt(kNewsCompanyGone, -1, -1, int32_t(command.replaced), gone);
    DeletePlayer(game.GetWorld(), command.replaced);
    const uint32_t difficulty = game.GetWorld().uiState.MissionDifficulty == 0xFFFFFFFFu
                                    ? 0
                                    : game.GetWorld().uiState.MissionDifficulty;
    const ComputerPlayerBase* successor = CreateAIPlayer(game.GetWorld(), nameIndex, difficulty);
    RepaintMiniMap(game.GetWorld());
    RelinkStations(game.GetWorld());
    game.Hooks().AddNewsAt(kNewsCompanyNew, -1, -1, successor ? successor->GetNameIndex() : -1);
    return CommandOutcome::Accepted();
}

} // namespace

void InstallVehicleCommands(Game& game) {
    VehicleCommandHandlers& handlers = game.Handlers().vehicle;
    handlers.buy = ExecuteBuy;
    handlers.queryBuy = QueryBuy;
    handlers.sell = ExecuteSell;
    handlers.setSchedule = ExecuteSetSchedule;
    handlers.deleteSchedule = ExecuteDeleteSchedule;
    handlers.buyPlayer = ExecuteBuyPlayer;
    handlers.queryBuyPlayer = QueryBuyPlayer;
    handlers.replacePlayer = ExecuteReplacePlayer;
}
