#include "gameloop/building_commands.h"

#include "data/generated/economy_tables.h"
#include "data/generated/route_tables.h"
#include "gameloop/game.h"
#include "gameloop/removal_query.h"
#include "world/catchment.h"
#include "world/catchment_parties.h"
#include "world/headquarter.h"
#include "world/headquarter_registry.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/prices.h"
#include "world/small_static_objects.h"
#include "world/static_object_services.h"
#include "world/storage_hall.h"
#include "world/world.h"
#include "world/world_map.h"
#include "world/world_services.h"

#include <algorithm>
#include <bit>

namespace {

// Footprints beyond this many tiles a side come from damaged data.
constexpr uint32_t kMaxBuildingSide = 32;
// The side of the square of a size step without a FactoryLayout row.
constexpr uint32_t kFallbackFactorySide = 2;
// The kinds of factory (FactoryTyp) that stand on their picture, and the
// town centre, which only its town makes.
constexpr int32_t kAttractionKind = 6;
constexpr int32_t kTownCentreKind = 5;
// The pictures that buildings stand on: graphic sets and numbers.
constexpr int32_t kFactorySet = 3;
constexpr int32_t kHallSet = 19;
constexpr int32_t kHeadquarterSet = 9;
constexpr int32_t kWaterTowerSet = 10;
constexpr int32_t kDecorationSet = 8;
// The account and detail that buildings of a company are booked in.
constexpr int32_t kAccountBuildings = 5;
constexpr uint32_t kHeadquarterDetail = 99;
constexpr int32_t kAccountDemolition = 4;
// The detail that water towers are booked under.
constexpr uint32_t kWaterTowerDetail = 99;
// Water towers stand only beside these track route types.
constexpr uint32_t kFirstWaterTrackType = 1;
constexpr uint32_t kLastWaterTrackType = 3;

// The footprint of a building's picture; false without a picture, or with
// one larger than a building could be (damaged data).
bool PictureFootprint(World& world, const SpriteRef& sprite, uint32_t& width, uint32_t& height) {
    const auto& lookup = world.staticServices.pictureFootprint;
    int32_t w = 0, h = 0;
    if (!lookup || !lookup(sprite, w, h) || w < 1 || h < 1 || uint32_t(w) > kMaxBuildingSide ||
        uint32_t(h) > kMaxBuildingSide)
        return false;
    width = uint32_t(w);
    height = uint32_t(h);
    return true;
}

bool PictureFootprint(const SpriteRef& sprite, uint32_t& width, uint32_t& height) {
    return PictureFootprint(CurrentWorld(), sprite, width, height);
}

// A building's footprint: its picture's, else the given square.
void FootprintOr(World& world, const SpriteRef& sprite, uint32_t side, uint32_t& width, uint32_t& height) {
    if (!PictureFootprint(world, sprite, width, height))
        width = height = side;
}

// Whether the rectangle may take a building, with what clearing it costs.
bool AreaFree(World& world, uint32_t x, uint32_t y, uint32_t w, uint32_t h, int32_t& cost) {
    cost = 0;
    if (x > 0xFFFF || y > 0xFFFF)
        return false;
    const WorldServices& services = world.services;
    // The map's own tests hold; of the buildings, the land's owners say
    // which may be cleared.
    if (services.isAreaFree)
        return world.Map().IsAreaBuildable(x, y, w, h, 1) &&
               services.isAreaFree(int32_t(x), int32_t(y), int32_t(w), int32_t(h), cost);
    return world.Map().IsAreaBuildable(x, y, w, h, 0);
}

// Clears the rectangle for a building; cost is what the clearing cost,
// removed whether a building went.
bool ClearLand(World& world, uint32_t x, uint32_t y, uint32_t w, uint32_t h, int32_t& cost, bool& removed) {
    cost = 0;
    removed = false;
    const WorldServices& services = world.services;
    if (services.clearArea)
        return services.clearArea(int32_t(x), int32_t(y), int32_t(w), int32_t(h), cost, removed);
    return world.Map().IsAreaBuildable(x, y, w, h, 0);
}

// Books the clearing of a building's place.
void PayClearing(Player& player, int32_t cost) {
    if (cost != 0)
        player.Pay(-int64_t(cost), kAccountDemolition, 0);
}

// After houses were cleared for a building the stations count their
// towns anew.
void RelinkAfterClearing(World& world, bool removed) {
    if (!removed)
        return;
    LinkStationsToTowns();
    RefreshStations(world);
}

// Whether a tower may stand at (x, y) for the player: a free tile beside
// straight track of a plain track type, with no junction around it and no
// curve turning into a corner between two straight neighbours.
bool CanPlaceWaterTower(World& world, uint32_t x, uint32_t y, Player& player, int32_t& clearing) {
    const WorldMap& map = world.Map();
    uint32_t width = 1, height = 1;
    BuildWaterTowerCommand::Footprint(world, width, height);
    if (!map.InMap(x, y) || !AreaFree(world, x, y, width, height, clearing))
        return false;
    bool straight[4] = {};
    bool any = false;
    for (uint32_t d = 0; d < 4; ++d) {
        const uint32_t nx = x + uint32_t(kDirections[d].dx), ny = y + uint32_t(kDirections[d].dy);
        const uint32_t mask = map.GetTrackDirections(nx, ny);
        if (mask == 0)
            continue;
        if (std::popcount(mask & 15u) >= 3)
            return false;
        const uint32_t type = map.GetRouteTypeAt(1, nx, ny);
        straight[d] =
            (mask == 5 || mask == 10) && type >= kFirstWaterTrackType && type <= kLastWaterTrackType;
        any = any || straight[d];
    }
    if (!any)
        return false;
    for (uint32_t d = 0; d < 4; ++d) {
        const uint32_t e = (d + 1) & 3;
        if (!straight[d] || !straight[e])
            continue;
        const uint32_t cx = x + uint32_t(kDirections[d].dx + kDirections[e].dx);
        const uint32_t cy = y + uint32_t(kDirections[d].dy + kDirections[e].dy);
        const uint32_t corner = OppositeDirectionMask(d) | OppositeDirectionMask(e);
        if ((map.GetTrackDirections(cx, cy) & corner) == corner)
            return false;
    }
    return player.CanAfford(int64_t(GetWaterTowerPrice(world, 0)) + clearing);
}

// Whether a building belongs to a company other than the issuer (a
// neutral building belongs to none).
bool OwnedByAnother(const MapObject& building, uint8_t slot) {
    return building.GetOwner() != int32_t(slot) && building.GetOwner() != kNeutralOwner;
}

// The building of the type standing at a tile, or none.
template <typename Building>
Building* BuildingOfTypeAt(World& world, uint32_t x, uint32_t y) {
    if (x > 0xFFFF || y > 0xFFFF)
        return nullptr;
    return dynamic_cast<Building*>(BuildingFromId(world, world.Map().GetBuildingAt(x, y)));
}

// Takes a building out of every station's catchment.
void UnlinkFromStations(World& world, ObjectHandle id) {
    for (Building* station : BuildingsOf<Building>(world, kStationSubtype))
        station->RemoveCatchmentLink(id);
}

} // namespace

bool BuildFactoryCommand::Footprint(int32_t type, int32_t orientation, int32_t size, uint32_t& width,
                                    uint32_t& height) {
    const FactoryRow* factory = FactoryTable::Find(type);
    if (!factory || factory->FactoryTyp == kTownCentreKind || size < 0 || size > 2 || orientation < 0 ||
        orientation > 1)
        return false;
    if (factory->FactoryTyp == kAttractionKind && PictureFootprint({kFactorySet, type, 0}, width, height))
        return true;
    const FactoryLayoutRow* layout = FactoryLayoutTable::Find(factory->SizeIndexStart + size);
    int32_t w = layout ? layout->MapSize.IntCell(0, uint32_t(orientation)) : -1;
    int32_t h = layout ? layout->MapSize.IntCell(1, uint32_t(orientation)) : -1;
    if (w < 1 || h < 1 || uint32_t(w) > kMaxBuildingSide || uint32_t(h) > kMaxBuildingSide) {
        w = h = int32_t(kFallbackFactorySide + uint32_t(size));
    }
    width = uint32_t(w);
    height = uint32_t(h);
    return true;
}

void BuildStorageHallCommand::Footprint(World& world, uint32_t storageType, uint32_t& width,
                                        uint32_t& height) {
    FootprintOr(world, {kHallSet, int32_t(std::min<uint32_t>(storageType, INT32_MAX)), 0}, kFallbackSide,
                width, height);
}

void BuildStorageHallCommand::Footprint(uint32_t storageType, uint32_t& width, uint32_t& height) {
    Footprint(CurrentWorld(), storageType, width, height);
}

void BuildWaterTowerCommand::Footprint(uint32_t& width, uint32_t& height) {
    Footprint(CurrentWorld(), width, height);
}

void BuildWaterTowerCommand::Footprint(World& world, uint32_t& width, uint32_t& height) {
    FootprintOr(world, {kWaterTowerSet, WaterTower::kGraphicNumber, 0}, 1, width, height);
}

void BuildHeadquarterCommand::Footprint(World& world, uint32_t& width, uint32_t& height) {
    SpriteRef look{kHeadquarterSet, 0, 0};
    look.colourFolder = GetHeadquarterGfxIndex(world);
    FootprintOr(world, look, kFallbackSide, width, height);
}

void BuildHeadquarterCommand::Footprint(uint32_t& width, uint32_t& height) {
    Footprint(CurrentWorld(), width, height);
}

void PlaceDecorationCommand::Footprint(uint8_t variant, uint32_t second, uint32_t& width, uint32_t& height) {
    Footprint(CurrentWorld(), variant, second, width, height);
}

void PlaceDecorationCommand::Footprint(World& world, uint8_t variant, uint32_t second, uint32_t& width,
                                       uint32_t& height) {
    SpriteRef look{kDecorationSet, TrackEndPiece::kGraphicNumber, 0};
    look.nameFieldA = variant;
    look.nameFieldB = int32_t(second & 0xFFu);
    FootprintOr(world, look, 1, width, height);
}

bool BuildFactoryCommand::CanPlace(World& world, const FactoryRequest& request, uint8_t player) {
    uint32_t width = 0, height = 0;
    if (player >= kCompanySlotCount || request.x < 0 || request.y < 0 ||
        !Footprint(request.type, request.orientation, request.size, width, height))
        return false;
    int32_t clearing = 0;
    return AreaFree(world, uint32_t(request.x), uint32_t(request.y), width, height, clearing);
}

CommandOutcome BuildFactoryCommand::Execute(Game& game) {
    World& world = game.GetWorld();
    FactoryRequest request{int32_t(x), int32_t(y), int32_t(type), int32_t(layoutVariant),
                           int32_t(layoutOffset)};
    uint32_t width = 0, height = 0;
    if (x > INT32_MAX || y > INT32_MAX || type > INT32_MAX || !CanPlace(world, request, GetPlayerId()) ||
        !Footprint(request.type, request.orientation, request.size, width, height)) {
        return CommandOutcome::Refused("factory type %u does not fit at (%u, %u)", type, x, y);
    }
    // Houses in the way go; factories pay nothing for them.
    int32_t clearing = 0;
    bool removed = false;
    if (!ClearLand(world, x, y, width, height, clearing, removed))
        return CommandOutcome::Refused("the place of the factory at (%u, %u) cannot be cleared", x, y);
    MapObject* object = CreateMapObject(world, kCategoryBuilding, kFactorySubtype);
    auto* factory = dynamic_cast<FactoryBase*>(object);
    if (!factory) {
        if (object)
            DeleteMapObject(world, object->GetId());
        return CommandOutcome::Refused("no factory object can be made");
    }
    factory->SetTypeIndex(request.type);
    factory->SetOwner(GetPlayerId());
    factory->SetLayout(layoutVariant, FactoryTable::Find(request.type)->SizeIndexStart + request.size);
    if (!factory->Place(request.x, request.y, kFactorySubtype, int32_t(width), int32_t(height), 0)) {
        DeleteMapObject(world, factory->GetId());
        return CommandOutcome::Refused("the factory cannot be placed at (%u, %u)", x, y);
    }
    // Setting up counts the products in use again and links the town
    // factories to a new attraction.
    factory->FinishSetup();
    LinkFactoriesToStations();
    RefreshStations(world);
    RelinkAfterClearing(world, removed);
    return CommandOutcome::Accepted();
}

CommandOutcome SetBuildingLinkCommand::Execute(Game& game) {
    World& world = game.GetWorld();
    MapObject* building = BuildingFromId(world, buildingId);
    if (!building || building->GetOwner() != int32_t(GetPlayerId())) {
        return CommandOutcome::Refused("player %u has no building %u", GetPlayerId(), buildingId);
    }
    building->SetCatchmentLinkValue(first, second);
    return CommandOutcome::Accepted();
}

namespace {

// What a building's checks found before anything changes: its footprint,
// what clearing its place costs and its price.
struct BuildingPlaceCheck {
    Player* player = nullptr;
    uint32_t width = 1, height = 1;
    int32_t clearing = 0;
    int64_t price = 0;
};

// The last of a building's checks: whether the issuer can pay the price
// and the clearing.
CommandOutcome CheckMoneyFor(BuildingPlaceCheck& check, int64_t price) {
    check.price = price;
    if (!check.player->CanAfford(check.price + check.clearing))
        return CommandOutcome::CannotAfford(check.price + check.clearing);
    return CommandOutcome::Accepted();
}

// A building's query: its checks, and what its build books to the issuer,
// the price and the clearing.
template <typename Command, CommandOutcome (*Check)(World&, const Command&, BuildingPlaceCheck&)>
CommandOutcome QueryBuilding(World& world, const Command& command) {
    BuildingPlaceCheck check;
    CommandOutcome outcome = Check(world, command, check);
    if (outcome.accepted)
        outcome.cost =
            check.player->WouldBeCharged(check.price) + check.player->WouldBeCharged(check.clearing);
    return outcome;
}

// Clears the checked place (check.clearing becomes what that cost) and
// puts the issuer's new building on it, prepared before it is placed;
// removed tells whether houses went. The refusal when either fails.
template <typename Building>
CommandOutcome ClearAndPlace(World& world, uint32_t x, uint32_t y, uint8_t owner, BuildingPlaceCheck& check,
                             const char* what, bool& removed, void (*prepare)(Building&, uint32_t) = nullptr,
                             uint32_t detail = 0) {
    removed = false;
    if (!ClearLand(world, x, y, check.width, check.height, check.clearing, removed))
        return CommandOutcome::Refused("the place of the %s at (%u, %u) cannot be cleared", what, x, y);
    auto* building = dynamic_cast<Building*>(CreateMapObject(world, kCategoryBuilding, Building::kSubtype));
    if (!building)
        return CommandOutcome::Refused("no %s can be made", what);
    if (prepare)
        prepare(*building, detail);
    if (!building->Place(int32_t(x), int32_t(y), Building::kSubtype, int32_t(check.width),
                         int32_t(check.height), 0)) {
        DeleteMapObject(world, building->GetId());
        return CommandOutcome::Refused("the %s cannot be placed at (%u, %u)", what, x, y);
    }
    building->SetOwner(owner);
    return CommandOutcome::Accepted();
}

CommandOutcome CheckStorageHall(World& world, const BuildStorageHallCommand& command,
                                BuildingPlaceCheck& check) {
    const uint8_t slot = command.GetPlayerId();
    check.player = GetPlayer(world, slot);
    check.width = check.height = BuildStorageHallCommand::kFallbackSide;
    if (command.storageType <= INT32_MAX)
        BuildStorageHallCommand::Footprint(world, command.storageType, check.width, check.height);
    if (!check.player || command.storageType > INT32_MAX ||
        !StoragePlaceTable::Find(int32_t(command.storageType)) ||
        !AreaFree(world, command.x, command.y, check.width, check.height, check.clearing)) {
        return CommandOutcome::Refused("player %u may not build storage type %u at (%u, %u)", slot,
                                       command.storageType, command.x, command.y);
    }
    return CheckMoneyFor(check, GetStoragePlacePrice(world, int32_t(command.storageType)));
}

} // namespace

CommandOutcome BuildStorageHallCommand::Execute(Game& game) {
    BuildingPlaceCheck check;
    if (CommandOutcome outcome = CheckStorageHall(game.GetWorld(), *this, check); !outcome.accepted)
        return outcome;
    bool removed = false;
    const CommandOutcome placed = ClearAndPlace<StorageHall>(
        game.GetWorld(), x, y, GetPlayerId(), check, "storage hall", removed,
        [](StorageHall& hall, uint32_t type) { hall.SetTypeIndex(int32_t(type)); }, storageType);
    if (!placed.accepted)
        return placed;
    check.player->Pay(-check.price, kAccountBuildings, storageType);
    PayClearing(*check.player, check.clearing);
    LinkStorageHallsToStations();
    RefreshStations(game.GetWorld());
    RelinkAfterClearing(game.GetWorld(), removed);
    return CommandOutcome::Accepted();
}

CommandOutcome BuildStorageHallCommand::Query(const Game& game) const {
    return AnswerFromWorld(game, *this, &QueryBuilding<BuildStorageHallCommand, CheckStorageHall>);
}

namespace {

// The provisional building of kind B standing at the tile, which
// committing a construction there makes final; none for a preview.
template <class B>
B* ProvisionalToCommit(World& world, uint32_t x, uint32_t y, bool preview) {
    auto* building = dynamic_cast<B*>(BuildingFromId(world, world.Map().GetBuildingAt(x, y)));
    return !preview && building && building->IsProvisional() ? building : nullptr;
}

// What a water tower's checks found: the player's own provisional tower
// that a commit makes real (none for a new tower) and what clearing its
// place costs.
struct WaterTowerCheck {
    Player* player = nullptr;
    WaterTower* committed = nullptr;
    int32_t clearing = 0;
};

CommandOutcome CheckWaterTower(World& world, const BuildWaterTowerCommand& command, WaterTowerCheck& check) {
    const uint8_t slot = command.GetPlayerId();
    const uint32_t x = command.x, y = command.y;
    check.player = GetPlayer(world, slot);
    if (!check.player || x > 0xFFFF || y > 0xFFFF) {
        return CommandOutcome::Refused("player %u may not build a water tower at (%u, %u)", slot, x, y);
    }
    if (!CanPlaceWaterTower(world, x, y, *check.player, check.clearing) ||
        (command.preview && check.clearing != 0)) {
        // Committing a construction makes its own preview real at the price
        // it was offered for.
        WaterTower* tower = ProvisionalToCommit<WaterTower>(world, x, y, command.preview);
        if (tower && tower->GetOwner() == int32_t(slot)) {
            check.committed = tower;
            return CommandOutcome::Accepted();
        }
        return CommandOutcome::Refused("no room for a water tower at (%u, %u)", x, y);
    }
    return CommandOutcome::Accepted();
}

// A preview books nothing and tells the price that committing it books.
CommandOutcome QueryWaterTower(World& world, const BuildWaterTowerCommand& command) {
    WaterTowerCheck check;
    CommandOutcome outcome = CheckWaterTower(world, command, check);
    if (!outcome.accepted)
        return outcome;
    if (check.committed)
        outcome.cost = check.player->WouldBeCharged(int64_t(command.price));
    else if (command.preview)
        outcome.price = check.player->WouldBeCharged(GetWaterTowerPrice(world, 0));
    else
        outcome.cost = check.player->WouldBeCharged(GetWaterTowerPrice(world, 0)) +
                       check.player->WouldBeCharged(check.clearing);
    return outcome;
}

} // namespace

CommandOutcome BuildWaterTowerCommand::Execute(Game& game) {
    World& world = game.GetWorld();
    WaterTowerCheck check;
    CommandOutcome outcome = CheckWaterTower(world, *this, check);
    if (!outcome.accepted)
        return outcome;
    Player* player = check.player;
    if (check.committed) {
        player->Pay(-int64_t(price), kAccountBuildings, kWaterTowerDetail);
        check.committed->SetProvisional(false);
        return outcome;
    }
    // A preview clears nothing: it goes only where nothing stands.
    int32_t clearing = check.clearing;
    uint32_t width = 1, height = 1;
    Footprint(world, width, height);
    bool removed = false;
    if (!preview && !ClearLand(world, x, y, width, height, clearing, removed))
        return CommandOutcome::Refused("the place of the water tower at (%u, %u) cannot be cleared", x, y);
    auto* tower = dynamic_cast<WaterTower*>(CreateMapObject(world, kCategoryBuilding, WaterTower::kSubtype));
    if (!tower)
        return CommandOutcome::Refused("no water tower can be made");
    if (!tower->Place(int32_t(x), int32_t(y), WaterTower::kSubtype, int32_t(width), int32_t(height), 0)) {
        DeleteMapObject(world, tower->GetId());
        return CommandOutcome::Refused("the water tower cannot be placed at (%u, %u)", x, y);
    }
    tower->SetOwner(GetPlayerId());
    tower->SetProvisional(preview != 0);
    if (!preview) {
        player->Pay(-int64_t(GetWaterTowerPrice(world, 0)), kAccountBuildings, kWaterTowerDetail);
        PayClearing(*player, clearing);
        RelinkAfterClearing(world, removed);
        return outcome;
    }
    outcome.price = player->WouldBeCharged(GetWaterTowerPrice(world, 0));
    return outcome;
}

CommandOutcome BuildWaterTowerCommand::Query(const Game& game) const {
    return AnswerFromWorld(game, *this, &QueryWaterTower);
}

namespace {

// The checks of a water tower's demolition; cost is what it books (a
// provisional tower goes free of charge).
CommandOutcome CheckTowerDemolition(World& world, const DemolishWaterTowerCommand& command,
                                    WaterTower*& tower, int64_t& cost) {
    tower = BuildingOfTypeAt<WaterTower>(world, command.x, command.y);
    const Player* player = GetPlayer(world, command.GetPlayerId());
    cost = 0;
    if (!tower || !player || OwnedByAnother(*tower, command.GetPlayerId()))
        return CommandOutcome::Refused("player %u has no water tower at (%u, %u)", command.GetPlayerId(),
                                       command.x, command.y);
    cost = tower->IsProvisional() ? 0 : GetWaterTowerDemolitionCost(world, 0);
    if (!player->CanAfford(cost))
        return CommandOutcome::CannotAfford(cost);
    return CommandOutcome::Accepted();
}

} // namespace

CommandOutcome DemolishWaterTowerCommand::Execute(Game& game) {
    WaterTower* tower = nullptr;
    int64_t cost = 0;
    if (CommandOutcome outcome = CheckTowerDemolition(game.GetWorld(), *this, tower, cost); !outcome.accepted)
        return outcome;
    const StaticObjectServices& statics = game.GetWorld().staticServices;
    if (!tower->IsProvisional() && statics.demolitionEffect)
        statics.demolitionEffect(int32_t(x), int32_t(y), 0);
    DeleteMapObject(game.GetWorld(), tower->GetId());
    GetPlayer(game.GetWorld(), GetPlayerId())->Pay(-cost, kAccountDemolition, 0);
    return CommandOutcome::Accepted();
}

CommandOutcome DemolishWaterTowerCommand::Query(const Game& game) const {
    return AnswerFromWorld(game, *this,
                           &QueryRemoval<DemolishWaterTowerCommand, WaterTower, CheckTowerDemolition>);
}

namespace {

// The checks of a storage hall's demolition; cost is what it books.
CommandOutcome CheckHallDemolition(World& world, const DemolishStorageHallCommand& command,
                                   StorageHall*& hall, int64_t& cost) {
    const uint32_t x = command.x, y = command.y;
    const uint8_t slot = command.GetPlayerId();
    hall = BuildingOfTypeAt<StorageHall>(world, x, y);
    cost = 0;
    if (!hall || !GetPlayer(world, slot) || hall->GetOwner() != int32_t(slot))
        return CommandOutcome::Refused("player %u has no storage hall at (%u, %u)", slot, x, y);
    const StoragePlaceRow* row = StoragePlaceTable::Find(hall->GetTypeIndex());
    cost = row ? row->DemolitionCosts : 0;
    return CommandOutcome::Accepted();
}

} // namespace

CommandOutcome DemolishStorageHallCommand::Execute(Game& game) {
    StorageHall* hall = nullptr;
    int64_t cost = 0;
    const CommandOutcome outcome = CheckHallDemolition(game.GetWorld(), *this, hall, cost);
    if (outcome.accepted) {
        UnlinkFromStations(game.GetWorld(), hall->GetId());
        DeleteMapObject(game.GetWorld(), hall->GetId());
        GetPlayer(game.GetWorld(), GetPlayerId())->Pay(-cost, kAccountDemolition, 0);
    }
    // Relinked even when refused, as every machine does.
    LinkStorageHallsToStations();
    return outcome;
}

CommandOutcome DemolishStorageHallCommand::Query(const Game& game) const {
    return AnswerFromWorld(game, *this,
                           &QueryRemoval<DemolishStorageHallCommand, StorageHall, CheckHallDemolition>);
}

namespace {

CommandOutcome CheckHeadquarter(World& world, const BuildHeadquarterCommand& command,
                                BuildingPlaceCheck& check) {
    const uint8_t slot = command.GetPlayerId();
    const uint32_t x = command.x, y = command.y;
    check.player = GetPlayer(world, slot);
    if (!check.player || !HeadquarterTable::Find(0) || x > 0xFFFF || y > 0xFFFF)
        return CommandOutcome::Refused("player %u may not build headquarters at (%u, %u)", slot, x, y);
    if (GetPlayerHeadquarter(world, slot))
        return CommandOutcome::Refused("player %u has headquarters already", slot);
    check.width = check.height = BuildHeadquarterCommand::kFallbackSide;
    BuildHeadquarterCommand::Footprint(world, check.width, check.height);
    if (!AreaFree(world, x, y, check.width, check.height, check.clearing))
        return CommandOutcome::Refused("no room for headquarters at (%u, %u)", x, y);
    return CheckMoneyFor(check, GetHeadquarterPrice(world, 0));
}

} // namespace

CommandOutcome BuildHeadquarterCommand::Execute(Game& game) {
    BuildingPlaceCheck check;
    if (CommandOutcome outcome = CheckHeadquarter(game.GetWorld(), *this, check); !outcome.accepted)
        return outcome;
    // The headquarters never stand on a house: what is in the way is
    // cleared and paid for.
    bool removed = false;
    const CommandOutcome placed =
        ClearAndPlace<Headquarter>(game.GetWorld(), x, y, GetPlayerId(), check, "headquarters", removed);
    if (!placed.accepted)
        return placed;
    check.player->Pay(-check.price, kAccountBuildings, kHeadquarterDetail);
    PayClearing(*check.player, check.clearing);
    RelinkAfterClearing(game.GetWorld(), removed);
    return CommandOutcome::Accepted();
}

CommandOutcome BuildHeadquarterCommand::Query(const Game& game) const {
    return AnswerFromWorld(game, *this, &QueryBuilding<BuildHeadquarterCommand, CheckHeadquarter>);
}

CommandOutcome UpdateStationCommand::CheckPart(World& world, Player*& player, Headquarter*& headquarter,
                                               int64_t& price) const {
    const uint8_t slot = GetPlayerId();
    player = GetPlayer(world, slot);
    headquarter = GetPlayerHeadquarter(world, slot);
    // Only the parts the building has, each bought once.
    if (!player || !headquarter)
        return CommandOutcome::Refused("player %u has no headquarters", slot);
    if (upgrade >= Headquarter::kPartCount || !HeadquarterTable::Find(int32_t(upgrade)))
        return CommandOutcome::Refused("headquarters have no part %u", upgrade);
    if (headquarter->HasFlag(upgrade))
        return CommandOutcome::Refused("the headquarters have part %u already", upgrade);
    price = GetHeadquarterPrice(world, int32_t(upgrade));
    return CommandOutcome::Accepted();
}

CommandOutcome UpdateStationCommand::Query(const Game& game) const {
    // The check only reads the world.
    World& world = const_cast<World&>(game.GetWorld());
    WorldScope scope(world);
    Player* player = nullptr;
    Headquarter* headquarter = nullptr;
    int64_t price = 0;
    const CommandOutcome outcome = CheckPart(world, player, headquarter, price);
    return outcome.accepted ? AnswerCharge(*player, price) : outcome;
}

CommandOutcome UpdateStationCommand::Execute(Game& game) {
    Player* player = nullptr;
    Headquarter* headquarter = nullptr;
    int64_t price = 0;
    if (CommandOutcome refused = CheckPart(game.GetWorld(), player, headquarter, price); !refused.accepted)
        return refused;
    if (!player->CanAfford(price))
        return CommandOutcome::CannotAfford(price);
    headquarter->AddPart(upgrade);
    player->Pay(-price, kAccountBuildings, kHeadquarterDetail);
    return CommandOutcome::Accepted();
}

namespace {

// What a decoration's checks found: its footprint, and the provisional
// piece standing there that a commit makes final (none for a new one).
struct DecorationCheck {
    uint32_t width = 1, height = 1;
    TrackEndPiece* committed = nullptr;
};

CommandOutcome CheckDecoration(World& world, const PlaceDecorationCommand& command, DecorationCheck& check) {
    const MapGrid& map = world.Map();
    const uint32_t x = command.x, y = command.y;
    if (x > 0xFFFF || y > 0xFFFF || !map.InMap(x, y)) {
        return CommandOutcome::Refused("(%u, %u) is off the map", x, y);
    }
    // The look's own footprint is tested, cleared and taken.
    PlaceDecorationCommand::Footprint(world, command.variant, command.second, check.width, check.height);
    int32_t clearing = 0;
    if (!AreaFree(world, x, y, check.width, check.height, clearing) || (command.preview && clearing != 0)) {
        // A provisional piece standing there becomes final.
        if (TrackEndPiece* piece = ProvisionalToCommit<TrackEndPiece>(world, x, y, command.preview)) {
            check.committed = piece;
            return CommandOutcome::Accepted();
        }
        return CommandOutcome::Refused("no room at (%u, %u)", x, y);
    }
    return CommandOutcome::Accepted();
}

// Placed free of charge, clearing included.
CommandOutcome QueryDecoration(World& world, const PlaceDecorationCommand& command) {
    DecorationCheck check;
    return CheckDecoration(world, command, check);
}

} // namespace

CommandOutcome PlaceDecorationCommand::Execute(Game& game) {
    World& world = game.GetWorld();
    DecorationCheck check;
    if (CommandOutcome outcome = CheckDecoration(world, *this, check); !outcome.accepted)
        return outcome;
    if (check.committed) {
        check.committed->SetProvisional(false);
        return CommandOutcome::Accepted();
    }
    const uint32_t width = check.width, height = check.height;
    // A preview clears nothing.
    int32_t clearing = 0;
    bool removed = false;
    if (!preview && !ClearLand(world, x, y, width, height, clearing, removed))
        return CommandOutcome::Refused("the place at (%u, %u) cannot be cleared", x, y);
    auto* piece =
        dynamic_cast<TrackEndPiece*>(CreateMapObject(world, kCategoryBuilding, TrackEndPiece::kSubtype));
    if (!piece)
        return CommandOutcome::Refused("no decoration can be made");
    if (!piece->Place(int32_t(x), int32_t(y), TrackEndPiece::kSubtype, int32_t(width), int32_t(height), 0)) {
        DeleteMapObject(world, piece->GetId());
        return CommandOutcome::Refused("the decoration cannot be placed at (%u, %u)", x, y);
    }
    piece->SetOwner(GetPlayerId());
    piece->SetNameFields(variant, second);
    piece->SetProvisional(preview != 0);
    RelinkAfterClearing(world, removed);
    return CommandOutcome::Accepted();
}

CommandOutcome PlaceDecorationCommand::Query(const Game& game) const {
    return AnswerFromWorld(game, *this, &QueryDecoration);
}

namespace {

// The checks of a decoration's removal, which is free of charge.
CommandOutcome CheckDecorationRemoval(World& world, const RemoveDecorationCommand& command,
                                      TrackEndPiece*& piece) {
    const uint32_t x = command.x, y = command.y;
    piece = BuildingOfTypeAt<TrackEndPiece>(world, x, y);
    if (!piece || OwnedByAnother(*piece, command.GetPlayerId()))
        return CommandOutcome::Refused("player %u has no decoration at (%u, %u)", command.GetPlayerId(), x,
                                       y);
    return CommandOutcome::Accepted();
}

CommandOutcome QueryDecorationRemoval(World& world, const RemoveDecorationCommand& command) {
    TrackEndPiece* piece = nullptr;
    return CheckDecorationRemoval(world, command, piece);
}

} // namespace

CommandOutcome RemoveDecorationCommand::Execute(Game& game) {
    TrackEndPiece* piece = nullptr;
    const CommandOutcome outcome = CheckDecorationRemoval(game.GetWorld(), *this, piece);
    if (outcome.accepted)
        DeleteMapObject(game.GetWorld(), piece->GetId());
    return outcome;
}

CommandOutcome RemoveDecorationCommand::Query(const Game& game) const {
    return AnswerFromWorld(game, *this, &QueryDecorationRemoval);
}
