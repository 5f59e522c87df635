#include "gameloop/building_commands.h"

#include "data/generated/economy_tables.h"
#include "data/generated/route_tables.h"
#include "gameloop/game.h"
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
bool PictureFootprint(const SpriteRef& sprite, uint32_t& width, uint32_t& height) {
    const auto& lookup = StaticServices().pictureFootprint;
    int32_t w = 0, h = 0;
    if (!lookup || !lookup(sprite, w, h) || w < 1 || h < 1 || uint32_t(w) > kMaxBuildingSide ||
        uint32_t(h) > kMaxBuildingSide)
        return false;
    width = uint32_t(w);
    height = uint32_t(h);
    return true;
}

// A building's footprint: its picture's, else the given square.
void FootprintOr(const SpriteRef& sprite, uint32_t side, uint32_t& width, uint32_t& height) {
    if (!PictureFootprint(sprite, width, height))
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
void RelinkAfterClearing(bool removed) {
    if (!removed)
        return;
    LinkStationsToTowns();
    RefreshStations();
}

// Whether a tower may stand at (x, y) for the player: a free tile beside
// straight track of a plain track type, with no junction around it and no
// curve turning into a corner between two straight neighbours.
bool CanPlaceWaterTower(World& world, uint32_t x, uint32_t y, Player& player, int32_t& clearing) {
    const WorldMap& map = world.Map();
    uint32_t width = 1, height = 1;
    BuildWaterTowerCommand::Footprint(width, height);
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
    return player.CanAfford(int64_t(GetWaterTowerPrice(0)) + clearing);
}

// Whether a building belongs to a company other than the issuer (a
// neutral building belongs to none).
bool OwnedByAnother(const MapObject& building, uint8_t slot) {
    return building.GetOwner() != int32_t(slot) && building.GetOwner() != kNeutralOwner;
}

// Takes a building out of every station's catchment.
void UnlinkFromStations(World& world, ObjectHandle id) {
    for (Building* station : BuildingsOf<Building>(world, kStationSubtype))
        station->RemoveCatchmentLink(id);
}

} // namespace

bool WaterTowerFitsForPlayer(World& world, uint32_t x, uint32_t y, uint8_t player) {
    Player* owner = GetPlayer(world, player);
    int32_t clearing = 0;
    return owner && x <= 0xFFFF && y <= 0xFFFF && CanPlaceWaterTower(world, x, y, *owner, clearing) &&
           clearing == 0;
}

bool DecorationFitsAt(World& world, uint32_t x, uint32_t y, uint8_t variant, uint32_t second) {
    if (x > 0xFFFF || y > 0xFFFF || !world.Map().InMap(x, y))
        return false;
    uint32_t width = 1, height = 1;
    PlaceDecorationCommand::Footprint(variant, second, width, height);
    int32_t clearing = 0;
    return AreaFree(world, x, y, width, height, clearing) && clearing == 0;
}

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

void BuildStorageHallCommand::Footprint(uint32_t storageType, uint32_t& width, uint32_t& height) {
    FootprintOr({kHallSet, int32_t(std::min<uint32_t>(storageType, INT32_MAX)), 0}, kFallbackSide, width,
                height);
}

void BuildWaterTowerCommand::Footprint(uint32_t& width, uint32_t& height) {
    FootprintOr({kWaterTowerSet, WaterTower::kGraphicNumber, 0}, 1, width, height);
}

void BuildHeadquarterCommand::Footprint(uint32_t& width, uint32_t& height) {
    SpriteRef look{kHeadquarterSet, 0, 0};
    look.colourFolder = GetHeadquarterGfxIndex();
    FootprintOr(look, kFallbackSide, width, height);
}

void PlaceDecorationCommand::Footprint(uint8_t variant, uint32_t second, uint32_t& width, uint32_t& height) {
    SpriteRef look{kDecorationSet, TrackEndPiece::kGraphicNumber, 0};
    look.nameFieldA = variant;
    look.nameFieldB = int32_t(second & 0xFFu);
    FootprintOr(look, 1, width, height);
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
    RefreshStations();
    RelinkAfterClearing(removed);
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

CommandOutcome BuildStorageHallCommand::Execute(Game& game) {
    World& world = game.GetWorld();
    const uint8_t slot = GetPlayerId();
    Player* player = GetPlayer(world, slot);
    int32_t clearing = 0;
    uint32_t width = kFallbackSide, height = kFallbackSide;
    if (storageType <= INT32_MAX)
        Footprint(storageType, width, height);
    if (!player || storageType > INT32_MAX || !StoragePlaceTable::Find(int32_t(storageType)) ||
        !AreaFree(world, x, y, width, height, clearing)) {
        return CommandOutcome::Refused("player %u may not build storage type %u at (%u, %u)", slot,
                                       storageType, x, y);
    }
    const int64_t price = GetStoragePlacePrice(int32_t(storageType));
    if (!player->CanAfford(price + clearing))
        return CommandOutcome::CannotAfford(price + clearing);
    bool removed = false;
    if (!ClearLand(world, x, y, width, height, clearing, removed))
        return CommandOutcome::Refused("the place of the storage hall at (%u, %u) cannot be cleared", x, y);
    auto* hall = dynamic_cast<StorageHall*>(CreateMapObject(world, kCategoryBuilding, StorageHall::kSubtype));
    if (!hall)
        return CommandOutcome::Refused("no storage hall can be made");
    hall->SetTypeIndex(int32_t(storageType));
    if (!hall->Place(int32_t(x), int32_t(y), StorageHall::kSubtype, int32_t(width), int32_t(height), 0)) {
        DeleteMapObject(world, hall->GetId());
        return CommandOutcome::Refused("the storage hall cannot be placed at (%u, %u)", x, y);
    }
    hall->SetOwner(slot);
    player->Pay(-price, kAccountBuildings, storageType);
    PayClearing(*player, clearing);
    LinkStorageHallsToStations();
    RefreshStations();
    RelinkAfterClearing(removed);
    return CommandOutcome::Accepted();
}

CommandOutcome BuildWaterTowerCommand::Execute(Game& game) {
    World& world = game.GetWorld();
    const uint8_t slot = GetPlayerId();
    Player* player = GetPlayer(world, slot);
    if (!player || x > 0xFFFF || y > 0xFFFF) {
        return CommandOutcome::Refused("player %u may not build a water tower at (%u, %u)", slot, x, y);
    }
    int32_t clearing = 0;
    if (!CanPlaceWaterTower(world, x, y, *player, clearing) || (preview && clearing != 0)) {
        // Committing a construction makes its own preview real at the price
        // it was offered for.
        auto* tower = dynamic_cast<WaterTower*>(BuildingFromId(world, world.Map().GetBuildingAt(x, y)));
        if (!preview && tower && tower->IsProvisional() && tower->GetOwner() == int32_t(slot)) {
            player->Pay(-int64_t(price), kAccountBuildings, kWaterTowerDetail);
            tower->SetProvisional(false);
            return CommandOutcome::Accepted();
        }
        return CommandOutcome::Refused("no room for a water tower at (%u, %u)", x, y);
    }
    // A preview clears nothing: it goes only where nothing stands.
    uint32_t width = 1, height = 1;
    Footprint(width, height);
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
    tower->SetOwner(slot);
    tower->SetProvisional(preview != 0);
    if (!preview) {
        player->Pay(-int64_t(GetWaterTowerPrice(0)), kAccountBuildings, kWaterTowerDetail);
        PayClearing(*player, clearing);
        RelinkAfterClearing(removed);
    }
    return CommandOutcome::Accepted();
}

CommandOutcome DemolishWaterTowerCommand::Execute(Game& game) {
    World& world = game.GetWorld();
    auto* tower = x <= 0xFFFF && y <= 0xFFFF
                      ? dynamic_cast<WaterTower*>(BuildingFromId(world, world.Map().GetBuildingAt(x, y)))
                      : nullptr;
    Player* player = GetPlayer(world, GetPlayerId());
    if (!tower || !player || OwnedByAnother(*tower, GetPlayerId())) {
        return CommandOutcome::Refused("player %u has no water tower at (%u, %u)", GetPlayerId(), x, y);
    }
    const int64_t cost = tower->IsProvisional() ? 0 : GetWaterTowerDemolitionCost(0);
    if (!player->CanAfford(cost))
        return CommandOutcome::CannotAfford(cost);
    if (!tower->IsProvisional() && world.staticServices.demolitionEffect)
        world.staticServices.demolitionEffect(int32_t(x), int32_t(y), 0);
    DeleteMapObject(world, tower->GetId());
    player->Pay(-cost, kAccountDemolition, 0);
    return CommandOutcome::Accepted();
}

CommandOutcome DemolishStorageHallCommand::Execute(Game& game) {
    World& world = game.GetWorld();
    const uint8_t slot = GetPlayerId();
    auto* hall = x <= 0xFFFF && y <= 0xFFFF
                     ? dynamic_cast<StorageHall*>(BuildingFromId(world, world.Map().GetBuildingAt(x, y)))
                     : nullptr;
    Player* player = GetPlayer(world, slot);
    CommandOutcome outcome;
    if (!hall || !player || hall->GetOwner() != int32_t(slot)) {
        outcome = CommandOutcome::Refused("player %u has no storage hall at (%u, %u)", slot, x, y);
    } else {
        const StoragePlaceRow* row = StoragePlaceTable::Find(hall->GetTypeIndex());
        const int64_t cost = row ? row->DemolitionCosts : 0;
        UnlinkFromStations(world, hall->GetId());
        DeleteMapObject(world, hall->GetId());
        player->Pay(-cost, kAccountDemolition, 0);
    }
    // Relinked even when refused, as every machine does.
    LinkStorageHallsToStations();
    return outcome;
}

CommandOutcome BuildHeadquarterCommand::Execute(Game& game) {
    World& world = game.GetWorld();
    const uint8_t slot = GetPlayerId();
    Player* player = GetPlayer(world, slot);
    if (!player || !HeadquarterTable::Find(0) || x > 0xFFFF || y > 0xFFFF)
        return CommandOutcome::Refused("player %u may not build headquarters at (%u, %u)", slot, x, y);
    if (GetPlayerHeadquarter(world, slot))
        return CommandOutcome::Refused("player %u has headquarters already", slot);
    uint32_t width = kFallbackSide, height = kFallbackSide;
    Footprint(width, height);
    int32_t clearing = 0;
    if (!AreaFree(world, x, y, width, height, clearing))
        return CommandOutcome::Refused("no room for headquarters at (%u, %u)", x, y);
    const int64_t price = GetHeadquarterPrice(0);
    if (!player->CanAfford(price + clearing))
        return CommandOutcome::CannotAfford(price + clearing);
    // The headquarters never stand on a house: what is in the way is
    // cleared and paid for.
    bool removed = false;
    if (!ClearLand(world, x, y, width, height, clearing, removed))
        return CommandOutcome::Refused("the place of the headquarters at (%u, %u) cannot be cleared", x, y);
    auto* headquarter =
        dynamic_cast<Headquarter*>(CreateMapObject(world, kCategoryBuilding, Headquarter::kSubtype));
    if (!headquarter)
        return CommandOutcome::Refused("no headquarters can be made");
    if (!headquarter->Place(int32_t(x), int32_t(y), Headquarter::kSubtype, int32_t(width), int32_t(height),
                            0)) {
        DeleteMapObject(world, headquarter->GetId());
        return CommandOutcome::Refused("the headquarters cannot be placed at (%u, %u)", x, y);
    }
    headquarter->SetOwner(slot);
    player->Pay(-price, kAccountBuildings, kHeadquarterDetail);
    PayClearing(*player, clearing);
    RelinkAfterClearing(removed);
    return CommandOutcome::Accepted();
}

CommandOutcome UpdateStationCommand::Execute(Game& game) {
    World& world = game.GetWorld();
    const uint8_t slot = GetPlayerId();
    Player* player = GetPlayer(world, slot);
    Headquarter* headquarter = GetPlayerHeadquarter(world, slot);
    // Only the parts the building has, each bought once.
    if (!player || !headquarter)
        return CommandOutcome::Refused("player %u has no headquarters", slot);
    if (upgrade >= Headquarter::kPartCount || !HeadquarterTable::Find(int32_t(upgrade)))
        return CommandOutcome::Refused("headquarters have no part %u", upgrade);
    if (headquarter->HasFlag(upgrade))
        return CommandOutcome::Refused("the headquarters have part %u already", upgrade);
    const int64_t price = GetHeadquarterPrice(int32_t(upgrade));
    if (!player->CanAfford(price))
        return CommandOutcome::CannotAfford(price);
    headquarter->AddPart(upgrade);
    player->Pay(-price, kAccountBuildings, kHeadquarterDetail);
    return CommandOutcome::Accepted();
}

CommandOutcome PlaceDecorationCommand::Execute(Game& game) {
    World& world = game.GetWorld();
    const WorldMap& map = world.Map();
    if (x > 0xFFFF || y > 0xFFFF || !map.InMap(x, y)) {
        return CommandOutcome::Refused("(%u, %u) is off the map", x, y);
    }
    // The look's own footprint is tested, cleared and taken.
    uint32_t width = 1, height = 1;
    Footprint(variant, second, width, height);
    int32_t clearing = 0;
    if (!AreaFree(world, x, y, width, height, clearing) || (preview && clearing != 0)) {
        // A provisional piece standing there becomes final.
        auto* piece = dynamic_cast<TrackEndPiece*>(BuildingFromId(world, map.GetBuildingAt(x, y)));
        if (!preview && piece && piece->IsProvisional()) {
            piece->SetProvisional(false);
            return CommandOutcome::Accepted();
        }
        return CommandOutcome::Refused("no room at (%u, %u)", x, y);
    }
    // Placed free of charge, clearing included; a preview clears nothing.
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
    RelinkAfterClearing(removed);
    return CommandOutcome::Accepted();
}

CommandOutcome RemoveDecorationCommand::Execute(Game& game) {
    World& world = game.GetWorld();
    auto* piece = x <= 0xFFFF && y <= 0xFFFF
                      ? dynamic_cast<TrackEndPiece*>(BuildingFromId(world, world.Map().GetBuildingAt(x, y)))
                      : nullptr;
    if (!piece || OwnedByAnother(*piece, GetPlayerId())) {
        return CommandOutcome::Refused("player %u has no decoration at (%u, %u)", GetPlayerId(), x, y);
    }
    DeleteMapObject(world, piece->GetId());
    return CommandOutcome::Accepted();
}
