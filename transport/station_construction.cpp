#include "transport/station_construction.h"

#include "data/generated/route_tables.h"
#include "gameloop/command_handlers.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/removal_query.h"
#include "gameloop/rename_commands.h"
#include "gameloop/station_commands.h"
#include "transport/construction_rules.h"
#include "transport/pathfinder.h"
#include "transport/route_search.h"
#include "transport/signals.h"
#include "transport/station_charge.h"
#include "transport/station_tiles.h"
#include "transport/station_tool.h"
#include "world/catchment.h"
#include "world/directions.h"
#include "world/game_settings.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/player_statistics.h"
#include "world/prices.h"
#include "world/special_track.h"
#include "world/static_object_services.h"
#include "world/world.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

namespace {

struct ConstructionState : WorldAttachment {
    bool changed = false;
    bool trackMarked = false;
};

// Water stations release the water-route cells they claimed this far
// around their rectangle; other stations their track ends one tile out.
constexpr int32_t kWaterMargin = 10;
constexpr int32_t kEndMargin = 1;
// A removed station's tiles go up one after another, this far apart.
constexpr uint32_t kDemolitionTileDelayMs = 10;

// The ground of a road stop's entrance (its layout's point 0), judged as it
// will be once the stop has cleared its place: terrain that takes a road, a
// building on it only one that may be cleared (the stop's clearing takes it
// with its other tiles), no way naming a building, no tunnel mouth beside.
bool RoadEntranceGroundFits(int32_t kind, uint32_t rotation, int32_t x, int32_t y) {
    LayoutTile entry;
    if (!GetLayoutPoint(kind, 0, rotation, x, y, entry) || !station_tiles::TileInMap(entry.x, entry.y))
        return false;
    const WorldMap& map = GetWorldMap();
    const uint32_t ux = uint32_t(entry.x), uy = uint32_t(entry.y);
    const TerrainRow* ground = map.TerrainAt(ux, uy);
    int32_t clearing = 0;
    return ground && ground->CanBuildRoute &&
           (map.GetCellKind(ux, uy) != kCellFootprint ||
            station_tiles::AreaFree(entry.x, entry.y, 1, 1, clearing)) &&
           map.GetCellBuilding(ux, uy) == 0 && !map.TouchesTunnelEntrance(ux, uy);
}

// The land test of road and air stations: every tile of the station's
// rectangle free, without way or water, away from other stations.
bool LandRectangle(World& world, const LayoutRect& rect, bool tunnelTest, int32_t& cost) {
    const auto stationThere = [&world](int32_t x, int32_t y) {
        return StationAtTile(world, x, y) != nullptr;
    };
    return station_tiles::EveryTileOnMap(world.Map(), rect, [&](int32_t x, int32_t y) {
        int32_t tileCost = 0;
        if (!station_tiles::LandTileFree(world, x, y, tunnelTest, stationThere, tileCost))
            return false;
        cost += tileCost;
        return true;
    });
}

// The clear test of water stations: no building, water-route value, span or
// station; land or water by the water-allowed switch.
bool ClearRectangle(World& world, const LayoutRect& rect, bool waterAllowed) {
    const auto stationThere = [&world](int32_t x, int32_t y) {
        return StationAtTile(world, x, y) != nullptr;
    };
    return station_tiles::EveryTileOnMap(world.Map(), rect, [&](int32_t x, int32_t y) {
        return station_tiles::ClearTileFree(world.Map(), x, y, waterAllowed, stationThere);
    });
}

int32_t Owner(const Station& station) {
    return station.GetOwner();
}

// A tile of a road station: a road cell naming the station.
void WriteRoadTile(Station& station, int32_t x, int32_t y, uint8_t mask, int32_t& cost) {
    if (!station_tiles::TileInMap(x, y))
        return;
    WorldMap& map = GetWorldMap();
    int32_t cleared = 0;
    if (station_tiles::ClearTiles(x, y, 1, 1, cleared))
        cost += cleared;
    const uint32_t ux = uint32_t(x), uy = uint32_t(y);
    if (map.GetCellKind(ux, uy) != kCellRoute)
        map.SetRouteKind(ux, uy, 2);
    map.SetRoadDirections(ux, uy, mask);
    map.SetCellBuilding(ux, uy, station.GetId());
    map.SetEdgeHeights(ux, uy, Owner(station), mask);
}

// A track piece of a station: a track cell of the route type naming the
// station; a tile that carries track keeps it and names the station, and
// the end of a line there runs on along the platform.
void WriteTrackTile(Station& station, int32_t x, int32_t y, uint8_t mask, uint32_t routeType, int32_t& cost) {
    if (!station_tiles::TileInMap(x, y))
        return;
    WorldMap& map = GetWorldMap();
    const uint32_t ux = uint32_t(x), uy = uint32_t(y);
    if (!map.HasTrack(ux, uy)) {
        int32_t cleared = 0;
        if (station_tiles::ClearTiles(x, y, 1, 1, cleared))
            cost += cleared;
        if (map.GetCellKind(ux, uy) != kCellRoute)
            map.SetRouteKind(ux, uy, 1);
        map.SetRouteType(1, ux, uy, routeType);
        map.SetTrackDirections(ux, uy, mask);
        map.SetEdgeHeights(ux, uy, Owner(station), mask);
    } else if (const uint32_t old = map.GetTrackDirections(ux, uy); (old & ~uint32_t(mask)) == 0) {
        // Placing checked that the track lies along the platform.
        if (const uint8_t added = uint8_t(mask & ~old); added != 0) {
            map.SetTrackDirections(ux, uy, old | mask);
            map.SetEdgeHeights(ux, uy, Owner(station), added);
        }
    }
    map.SetCellBuilding(ux, uy, station.GetId());
}

// The route type of a loading area: that of the track already along it and
// one tile beyond each end; 0 when there is none or two that cannot meet.
uint32_t LoadAreaRouteType(const Station& station, const LayoutRect& rect) {
    const WorldMap& map = GetWorldMap();
    const bool alongY = station.GetRotationIndex() % 2 == 0;
    const LayoutRect wide = WithRunEnds(rect, alongY);
    uint32_t found = 0;
    bool conflict = false;
    station_tiles::ForTiles(wide, [&](int32_t x, int32_t y) {
        if (!station_tiles::TileInMap(x, y) || !map.HasTrack(uint32_t(x), uint32_t(y)))
            return;
        const uint32_t type = map.GetRouteTypeAt(1, uint32_t(x), uint32_t(y));
        if (type == 0 || type == found)
            return;
        if (found == 0) {
            found = type;
            return;
        }
        const RouteBuilderRow* a = RouteBuilderTable::Find(int32_t(found));
        const RouteBuilderRow* b = RouteBuilderTable::Find(int32_t(type));
        if (!a || !b || !a->CanCrossTrack || !b->CanCrossTrack)
            conflict = true;
        found = std::max(found, type);
    });
    return conflict ? 0 : found;
}

Station* PreviewAt(World& world, int32_t kind, uint32_t rotation, int32_t x, int32_t y, int32_t player) {
    LayoutRect whole;
    if (!GetLayoutArea(kind, 3, rotation, x, y, whole) || !station_tiles::TileInMap(whole.x, whole.y))
        return nullptr;
    Station* station = StationAtTile(whole.x, whole.y);
    if (!station)
        station = GetStation(world.Map().GetCellBuilding(uint32_t(whole.x), uint32_t(whole.y)));
    // Only the player's own preview turns real.
    if (station && station->IsPlanned() && station->GetOwner() == player)
        return station;
    // A corner that names no station (the land side of a harbour, say):
    // the player's preview of the kind at the place.
    for (Station* planned : AllStations())
        if (planned->IsPlanned() && planned->GetOwner() == player && planned->GetKind() == kind &&
            planned->GetRotation() == rotation && planned->GetOriginX() == x && planned->GetOriginY() == y)
            return planned;
    return nullptr;
}

// Walks the station's areas: areas 0, 1 and 9 are cleared (water stations
// clear nothing), then the station is written into the map.
int32_t ClearAndWrite(Station& station) {
    int32_t cost = 0;
    if (station.GetMode() != kModeWater) {
        for (uint32_t n : {0u, 1u, 9u}) {
            LayoutRect rect;
            if (!station.GetAreaRect(n, rect))
                continue;
            int32_t cleared = 0;
            if (station_tiles::ClearTiles(rect.x, rect.y, rect.w, rect.h, cleared))
                cost += cleared;
        }
    }
    cost += UpdateMapTiles(station);
    return cost;
}

// A road stop's first connection point takes roads from its sides too: a
// road that ends beside it, or already leads into it, joins it there, and
// the stop's tile gets the way out to that side. A road that only passes
// by keeps its way. Answers whether a road changed.
bool JoinRoadsAtSides(const Station& station) {
    LayoutTile point;
    if (!station.GetConnPoint(1, point) || !station_tiles::TileInMap(point.x, point.y))
        return false;
    WorldMap& map = GetWorldMap();
    const uint32_t px = uint32_t(point.x), py = uint32_t(point.y);
    if (map.GetCellBuilding(px, py) != station.GetId() || map.GetRoadDirections(px, py) == 0)
        return false;
    const uint32_t sides = station.GetConnectionMaskAt(point.x, point.y) & ~station.GetRotation();
    bool joined = false;
    for (uint32_t d = 0; d < 4; ++d) {
        const int32_t nx = point.x + kDirections[d].dx, ny = point.y + kDirections[d].dy;
        if (!(sides & DirectionMask(d)) || !station_tiles::TileInMap(nx, ny))
            continue;
        const uint32_t ux = uint32_t(nx), uy = uint32_t(ny), back = OppositeDirectionMask(d);
        const uint32_t road = map.GetRoadDirections(ux, uy), own = map.GetRoadDirections(px, py);
        if (road == 0 || ((road & back) && (own & DirectionMask(d))) || StationAtTile(nx, ny) ||
            (map.GetTrackDirections(ux, uy) & back) || map.TouchesTunnelEntrance(ux, uy))
            continue;
        // Nor does a bridge's or tunnel's way, which runs on along its span.
        if ((!(road & back) && std::popcount(road) != 1) || map.GetLayer1Object(ux, uy) != 0 ||
            map.GetLayer2Object(ux, uy) != 0)
            continue;
        map.SetRoadDirections(ux, uy, road | back);
        map.SetRoadDirections(px, py, own | DirectionMask(d));
        joined = true;
    }
    return joined;
}

// A road station's tiles lead onto the roads beside them: each such road
// gets its direction back into the station, as a road built up to it
// would. A road laid before the station (a town's, or a prepared map's)
// otherwise leads past it, and vehicles could leave the station but never
// reach it. A track across the road's side, another station's tile or a
// tunnel mouth is left as it is.
// Answers whether a road changed.
bool JoinRoadsInFront(const Station& station) {
    if (station.GetMode() != kModeRoad || station.IsPlanned())
        return false;
    LayoutRect rect;
    if (!StationRect(station.GetKind(), station.GetRotation(), station.GetOriginX(), station.GetOriginY(),
                     rect))
        return false;
    WorldMap& map = GetWorldMap();
    bool joined = false;
    const LayoutRect around{rect.x - kEndMargin, rect.y - kEndMargin, rect.w + 2 * kEndMargin,
                            rect.h + 2 * kEndMargin, 0};
    station_tiles::ForTiles(around, [&](int32_t x, int32_t y) {
        if (!station_tiles::TileInMap(x, y) ||
            map.GetCellBuilding(uint32_t(x), uint32_t(y)) != station.GetId())
            return;
        const uint32_t directions = map.GetRoadDirections(uint32_t(x), uint32_t(y));
        for (uint32_t d = 0; d < 4; ++d) {
            if (!(directions & DirectionMask(d)))
                continue;
            const int32_t nx = x + kDirections[d].dx, ny = y + kDirections[d].dy;
            if (!station_tiles::TileInMap(nx, ny))
                continue;
            const uint32_t ux = uint32_t(nx), uy = uint32_t(ny), back = OppositeDirectionMask(d);
            const uint32_t road = map.GetRoadDirections(ux, uy);
            if (road == 0 || (road & back) || StationAtTile(nx, ny) ||
                (map.GetTrackDirections(ux, uy) & back) || map.TouchesTunnelEntrance(ux, uy))
                continue;
            map.SetRoadDirections(ux, uy, road | back);
            joined = true;
        }
    });
    return JoinRoadsAtSides(station) || joined;
}

// The tiles whose connection to the station's ways the route graphs read:
// its rectangle, the margin its tiles may reach past it, and the ways
// beside those. Only road and track have graphs.
void NoteStationNetworkTiles(World& world, const Station& station) {
    if (station.GetMode() != kModeRoad && station.GetMode() != kModeTrack)
        return;
    LayoutRect rect;
    if (!StationRect(station.GetKind(), station.GetRotation(), station.GetOriginX(), station.GetOriginY(),
                     rect))
        rect = LayoutRect{station.GetOriginX(), station.GetOriginY(), 1, 1, 0};
    const int64_t margin = kEndMargin + 1;
    world.Map().NoteNetworkRect(int64_t(rect.x) - margin, int64_t(rect.y) - margin,
                                int64_t(rect.x) + rect.w - 1 + margin, int64_t(rect.y) + rect.h - 1 + margin);
}

// Builds a station object at the place, written into the map.
Station* CreateStation(int32_t kind, uint32_t rotation, int32_t x, int32_t y, int32_t player, bool preview) {
    auto* station = dynamic_cast<Station*>(CreateMapObject(kCategoryBuilding, kStationSubtype));
    if (!station)
        return nullptr;
    station->SetPlanned(preview);
    station->SetUp(player, rotation, kind, x, y);
    ClearAndWrite(*station);
    station->PlaceFootprint(false);
    NoteStationNetworkTiles(station->GetWorld(), *station);
    return station;
}

void Relink(World& world) {
    LinkStationsWhereChanged(world);
    LinkStationsToTowns();
    RefreshStations();
}

void MarkStationNetworkChanged(World& world, const Station& station) {
    NoteStationNetworkTiles(world, station);
    if (station.GetMode() == kModeTrack)
        world.Map().MarkTrackNetworkChangedAtNotedTiles();
    else if (station.GetMode() == kModeRoad)
        world.Map().MarkRoadNetworkChangedAtNotedTiles();
}

StationChangeHooks& ChangeHooks() {
    return CurrentWorld().HookTable<StationChangeHooks>();
}

void NoteStationChanged(ObjectHandle station) {
    if (ChangeHooks().changed)
        ChangeHooks().changed(station);
}

void CountStation(Player& player, int64_t delta) {
    if (PlayerStatistics* statistics = player.GetStatistics())
        statistics->AddToAccount(kStationCounter, delta);
}

} // namespace

bool station_tiles::AreaFree(World& world, int32_t x, int32_t y, int32_t w, int32_t h, int32_t& cost) {
    cost = 0;
    const StationHooks& hooks = GetStationHooks(world);
    if (hooks.isAreaFree)
        return hooks.isAreaFree(x, y, w, h, cost);
    // Without the towns' area test: the footprint test alone, for nothing.
    return x >= 0 && y >= 0 && w >= 0 && h >= 0 &&
           world.Map().PlaceFootprint(uint32_t(x), uint32_t(y), 0, uint32_t(w), uint32_t(h), 1);
}

bool station_tiles::AreaFree(int32_t x, int32_t y, int32_t w, int32_t h, int32_t& cost) {
    return AreaFree(CurrentWorld(), x, y, w, h, cost);
}

bool station_tiles::ClearTiles(int32_t x, int32_t y, int32_t w, int32_t h, int32_t& cost) {
    const StationHooks& hooks = GetStationHooks();
    if (hooks.clearArea)
        return hooks.clearArea(x, y, w, h, cost);
    int32_t none = 0;
    return station_tiles::AreaFree(x, y, w, h, none);
}

int64_t NewStationPrice(World& world, int32_t kind) {
    return GetStationPrice(world, kind, uint32_t(std::max(GetCurrentGrafikSet(world, kind), 0)));
}

namespace {

// What a station build's checks found: where it goes, the player's own
// tentative station that it makes real (none for a new one), what clearing
// its land costs and the price it charges besides.
struct StationBuildCheck {
    int32_t kind = 0;
    uint32_t rotation = 0;
    int32_t x = 0, y = 0;
    int32_t mode = 0;
    Player* player = nullptr;
    Station* preview = nullptr;
    int32_t clearing = 0;
    int64_t price = 0;
};

// The checks of a station build before anything changes: the kind and
// place, the room, and for a real build the issuer and its money.
// roomRefused tells a refusal for want of room.
CommandOutcome CheckBuild(World& world, const BuildStationCommand& command, StationBuildCheck& check,
                          bool& roomRefused) {
    roomRefused = false;
    const int32_t playerId = command.GetPlayerId();
    const StationRow* row = StationTable::Find(int32_t(std::min<uint32_t>(command.kind, INT32_MAX)));
    if (!row || command.rotation > 3 || !world.Map().InMap(command.x, command.y) ||
        !GetLayoutForKind(int32_t(command.kind)))
        return CommandOutcome::Refused("no station kind %u with rotation %u at (%u, %u) on the map",
                                       command.kind, command.rotation, command.x, command.y);
    check.kind = int32_t(command.kind);
    check.rotation = 1u << command.rotation;
    check.x = int32_t(command.x);
    check.y = int32_t(command.y);
    check.mode = row->ConnectionType;
    check.player = GetPlayer(world, uint32_t(playerId));
    if (!CanPlaceStation(check.kind, check.rotation, check.x, check.y, playerId, check.clearing)) {
        check.preview = PreviewAt(world, check.kind, check.rotation, check.x, check.y, playerId);
        if (!check.preview) {
            roomRefused = true;
            return CommandOutcome::Refused("no room for station kind %d at (%d, %d)", check.kind, check.x,
                                           check.y);
        }
        check.clearing = 0;
    }
    if (command.preview)
        return CommandOutcome::Accepted();
    if (!check.player)
        return CommandOutcome::Refused("player slot %d has no company", playerId);
    // Money is checked before anything changes.
    check.price = command.price;
    if (command.price == 0) {
        check.price = NewStationPrice(world, check.kind);
        if (!check.player->CanAfford(check.price + check.clearing))
            return CommandOutcome::CannotAfford(check.price + check.clearing);
    }
    return CommandOutcome::Accepted();
}

CommandOutcome QueryBuild(World& world, const BuildStationCommand& command) {
    StationBuildCheck check;
    bool roomRefused = false;
    CommandOutcome outcome = CheckBuild(world, command, check, roomRefused);
    // A tentative station is placed free of charge.
    if (outcome.accepted && !command.preview)
        outcome.cost = check.player->WouldBeCharged(check.price) +
                       (command.price == 0 ? check.player->WouldBeCharged(check.clearing) : 0);
    return outcome;
}

CommandOutcome ExecuteBuild(World& world, const BuildStationCommand& command) {
    const int32_t playerId = command.GetPlayerId();
    StationBuildCheck check;
    bool roomRefused = false;
    CommandOutcome outcome = CheckBuild(world, command, check, roomRefused);
    if (!outcome.accepted) {
        if (roomRefused && command.preview)
            ConstructionChanged(world) = true;
        return outcome;
    }
    const int32_t kind = check.kind;
    const uint32_t rotation = check.rotation;
    const int32_t x = check.x, y = check.y;
    const int32_t mode = check.mode;
    Player* player = check.player;
    Station* const preview = check.preview;
    const int32_t clearing = check.clearing;
    if (command.preview) {
        // A preview leaves the networks' change marks as they were.
        MapChangeMarks& map = world.Map();
        const bool road = map.RoadNetworkChanged(), track = map.TrackNetworkChanged();
        if (preview)
            UpdateMapTiles(*preview);
        else
            CreateStation(kind, rotation, x, y, playerId, true);
        if (!road)
            map.ClearRoadNetworkChanged();
        if (!track)
            map.ClearTrackNetworkChanged();
        ConstructionChanged(world) = true;
        return CommandOutcome::Accepted();
    }
    const int64_t price = check.price;
    Station* station = preview;
    if (station) {
        station->SetPlanned(false);
        UpdateMapTiles(*station);
    } else {
        station = CreateStation(kind, rotation, x, y, playerId, false);
        if (!station)
            return CommandOutcome::Refused("station kind %d cannot be built at (%d, %d)", kind, x, y);
    }
    JoinRoadsInFront(*station);
    player->Pay(-price, kAccountStations, uint32_t(mode));
    if (command.price == 0)
        player->Pay(-int64_t(clearing), kAccountDemolition, uint32_t(mode));
    Relink(world);
    CountStation(*player, 1);
    MarkStationNetworkChanged(world, *station);
    NoteStationChanged(station->GetId());
    ConstructionChanged(world) = true;
    return CommandOutcome::Accepted();
}

// The checks of a station's demolition before anything changes: the
// station, its owner and the money; cost is what taking it down books (a
// tentative station goes free of charge).
CommandOutcome CheckDemolish(World& world, const DemolishStationCommand& command, Station*& station,
                             int64_t& cost) {
    cost = 0;
    station = GetStation(command.stationId);
    if (!station)
        return CommandOutcome::Refused("there is no station %u", command.stationId);
    const bool preview = station->IsPlanned();
    if (!preview && !station->IsFree(15))
        return CommandOutcome::Refused("station %u is in use by a vehicle", command.stationId);
    Player* player = GetPlayer(world, command.GetPlayerId());
    // Only the owner takes a station down.
    if (!player || station->GetOwner() != int32_t(command.GetPlayerId()))
        return CommandOutcome::Refused("station %u is not player %u's", command.stationId,
                                       unsigned(command.GetPlayerId()));
    // The platforms' track goes with the station and is paid for with it.
    cost = preview ? 0 : station->GetDemolitionCost();
    if (!player->CanAfford(cost))
        return CommandOutcome::CannotAfford(cost);
    // The station is gone once it has run: its origin goes with the outcome.
    return CommandOutcome::AcceptedAt(station->GetOriginX(), station->GetOriginY());
}

CommandOutcome ExecuteDemolish(World& world, const DemolishStationCommand& command) {
    Station* station = nullptr;
    int64_t cost = 0;
    const CommandOutcome outcome = CheckDemolish(world, command, station, cost);
    if (!outcome.accepted)
        return outcome;
    Player* player = GetPlayer(world, command.GetPlayerId());
    MarkStationNetworkChanged(world, *station);
    if (!station->IsPlanned())
        CountStation(*player, -1);
    // No vehicle and no schedule keeps a stop at a station that is gone.
    if (ChangeHooks().removing)
        ChangeHooks().removing(command.stationId);
    RemoveStation(world, command.stationId, true);
    LinkNeighbourStations();
    player->Pay(-cost, kAccountDemolition, 0);
    ConstructionChanged(world) = true;
    return outcome;
}

// Whether the extension may be added in the world as it stands; the station,
// the company and the price when it may.
CommandOutcome CheckExtend(World& world, const BuildStationExtentionCommand& command, StationCharge& charge) {
    Station* station = charge.station = GetStation(command.stationId);
    charge.player = GetPlayer(world, command.GetPlayerId());
    if (!station)
        return CommandOutcome::Refused("there is no station %u", command.stationId);
    if (!charge.player)
        return CommandOutcome::Refused("player slot %u has no company", unsigned(command.GetPlayerId()));
    // Only the owner extends its station: a peer's command for another
    // company's station is refused on every machine alike.
    if (station->GetOwner() != int32_t(command.GetPlayerId()))
        return CommandOutcome::Refused("station %u is not player %u's", command.stationId,
                                       unsigned(command.GetPlayerId()));
    // An extension without room is refused rather than paid for nothing.
    if (command.extension > INT32_MAX || !station->CanAddExtension(command.extension))
        return CommandOutcome::Refused("station %u has no room for extension %u", command.stationId,
                                       command.extension);
    charge.price = GetStationExtentionPrice(int32_t(command.extension));
    return CommandOutcome::Accepted();
}

CommandOutcome ExecuteExtend(World& world, const BuildStationExtentionCommand& command) {
    return RunStationCharge<BuildStationExtentionCommand, CheckExtend>(
        world, command, [&command](StationCharge& charge) {
            charge.station->AddExtension(command.extension);
            NoteStationChanged(charge.station->GetId());
            charge.player->Pay(-charge.price, kAccountStations, command.extension);
        });
}

// A company names its own stations and the neutral ones, as the map's
// Shift click offers them.
CommandOutcome ExecuteRenameStation(World&, const RenameStationCommand& command) {
    Station* station = GetStation(command.target);
    if (!station)
        return CommandOutcome::Refused("there is no station %u", command.target);
    const int32_t owner = station->GetOwner();
    if (owner != int32_t(command.GetPlayerId()) && owner != int32_t(kNeutralPlayerSlot))
        return CommandOutcome::Refused("station %u is not player %u's", command.target,
                                       unsigned(command.GetPlayerId()));
    station->SetName(command.name);
    return CommandOutcome::Accepted();
}

} // namespace

void Station::UpgradeTo(int32_t x, int32_t y, int32_t kind) {
    const StationRow* row = StationTable::Find(kind);
    if (!row)
        return;
    // The tiles of the old layout change as well as the new one's.
    NoteStationNetworkTiles(GetWorld(), *this);
    SetTypeIndex(kind);
    layoutIndex_ = uint32_t(std::max(row->LayoutIndex, 0));
    originX_ = uint32_t(x);
    originY_ = uint32_t(y);
    SetPosition(x, y);
    const StationLayout* layout = GetLayout();
    if (GetMode() == kModeTrack && layout && layout->areas[StationLayout::kExtensionArea].used) {
        const LayoutArea& strip = layout->areas[StationLayout::kExtensionArea];
        const size_t length = size_t(std::max(strip.y2 - strip.y1 + 1, 0));
        std::vector<uint32_t> grown(length, kEmptySlot);
        const size_t start = length > extensions_.size() ? (length - extensions_.size()) / 2 : 0;
        for (size_t i = 0; i < extensions_.size() && start + i < length; ++i)
            grown[start + i] = extensions_[i];
        extensions_ = std::move(grown);
        GenerateDecorations();
    }
    UpdateMapTiles(*this);
    // The routes through it are searched anew on the new platforms.
    MarkStationNetworkChanged(GetWorld(), *this);
    NoteStationChanged(GetId());
}

bool StationRect(int32_t kind, uint32_t rotation, int32_t x, int32_t y, LayoutRect& out) {
    int32_t w = 0, h = 0;
    if (!GetStationSize(kind, RotationIndex(rotation), w, h))
        return false;
    out = LayoutRect{x, y, w, h, 0};
    return true;
}

TileRect StationPlacementArea(int32_t kind, uint32_t rotation, int32_t x, int32_t y) {
    LayoutRect rect;
    if (GetLayoutArea(kind, 3, rotation, x, y, rect) || StationRect(kind, rotation, x, y, rect))
        return {rect.x, rect.y, rect.w, rect.h};
    return {x, y, 1, 1};
}

bool CanPlaceStation(int32_t kind, uint32_t rotation, int32_t x, int32_t y, int32_t player,
                     int32_t& clearingCost) {
    return CanPlaceStation(CurrentWorld(), kind, rotation, x, y, player, clearingCost);
}

bool CanPlaceStation(World& world, int32_t kind, uint32_t rotation, int32_t x, int32_t y, int32_t player,
                     int32_t& clearingCost) {
    clearingCost = 0;
    const StationRow* row = StationTable::Find(kind);
    const StationLayout* layout = GetLayoutForKind(kind);
    LayoutRect whole;
    if (!row || !layout || !StationRect(kind, rotation, x, y, whole))
        return false;
    const int32_t mode = row->ConnectionType;
    const WorldMap& map = world.Map();
    for (uint32_t n = 0; n < StationLayout::kAreas; ++n) {
        LayoutRect rect;
        if (!GetLayoutArea(kind, n, rotation, x, y, rect))
            continue;
        if (mode == kModeWater) {
            if (n == 0 || n == 1) {
                bool ok = true;
                station_tiles::ForTiles(rect, [&](int32_t tx, int32_t ty) {
                    if (!ok || !station_tiles::TileInMap(map, tx, ty)) {
                        ok = false;
                        return;
                    }
                    int32_t cost = 0;
                    if (map.GetBuildingAt(uint32_t(tx), uint32_t(ty)) != 0) {
                        ok = station_tiles::AreaFree(world, tx, ty, 1, 1, cost);
                        clearingCost += cost;
                    }
                });
                if (!ok || (rect.w > 0 && rect.h > 0 &&
                            !map.IsAreaBuildable(uint32_t(rect.x), uint32_t(rect.y), uint32_t(rect.w),
                                                 uint32_t(rect.h), 8)))
                    return false;
            } else if (n == 9) {
                bool ok = true;
                station_tiles::ForTiles(rect, [&](int32_t tx, int32_t ty) {
                    const uint32_t ux = uint32_t(tx), uy = uint32_t(ty);
                    if (!station_tiles::TileInMap(map, tx, ty) || !map.IsWater(ux, uy) ||
                        !map.IsNavigable(ux, uy) || map.GetBuildingAt(ux, uy) != 0 || map.HasRoad(ux, uy) ||
                        map.HasTrack(ux, uy) || StationAtTile(tx, ty))
                        ok = false;
                });
                if (!ok)
                    return false;
            }
            continue;
        }
        if (n == 0 || n == 1) {
            int32_t cost = 0;
            if (!station_tiles::AreaFree(world, rect.x, rect.y, rect.w, rect.h, cost))
                return false;
            clearingCost += cost;
        }
    }
    bool ground = false;
    switch (mode) {
    case kModeRoad: {
        int32_t cost = 0;
        ground = LandRectangle(world, whole, true, cost) && RoadEntranceGroundFits(kind, rotation, x, y);
        break;
    }
    case kModeTrack:
        ground = true;
        break;
    case kModeWater:
        ground = ClearRectangle(world, whole, true);
        break;
    case kModeAir: {
        int32_t cost = 0;
        ground = LandRectangle(world, whole, false, cost);
        break;
    }
    default:
        return false;
    }
    // The station tool's rules tile by tile: what it never offers is not
    // built either (a platform across a road or on another company's track,
    // a station on another's tiles). A platform's ends are left to the
    // writing of its track, which keeps off what belongs to others. The
    // walk's clearing cost is not charged: the areas above price the
    // clearing.
    int64_t modeCost = 0;
    return ground && StationModeFits(kind, rotation, x, y, player, false, modeCost);
}

std::vector<LayoutTile> RoadStationPieces(int32_t kind, uint32_t rotation, int32_t x, int32_t y) {
    return RoadStationPieces(GetWorldMap(), kind, rotation, x, y);
}

std::vector<LayoutTile> RoadStationPieces(const MapRouteLayers& map, int32_t kind, uint32_t rotation,
                                          int32_t x, int32_t y) {
    std::vector<LayoutTile> pieces;
    const StationRow* row = StationTable::Find(kind);
    if (!row || row->ConnectionType != kModeRoad)
        return pieces;
    const auto lay = [&](int32_t tx, int32_t ty, uint8_t mask) {
        if (station_tiles::TileInMap(map.Grid(), tx, ty))
            pieces.push_back({tx, ty, mask});
    };
    for (uint32_t n = 0; n < StationLayout::kAreas; ++n) {
        LayoutRect rect;
        if (GetLayoutArea(kind, n, rotation, x, y, rect) && rect.mask != 0)
            station_tiles::ForTiles(rect, [&](int32_t tx, int32_t ty) { lay(tx, ty, rect.mask); });
    }
    for (uint32_t n = 0; n < StationLayout::kPoints; ++n) {
        LayoutTile tile;
        if (GetLayoutPoint(kind, n, rotation, x, y, tile) && tile.mask != 0)
            lay(tile.x, tile.y, tile.mask);
    }
    // The entrance without a road of its own gets one across the station's
    // direction.
    LayoutTile entrance;
    if (GetLayoutPoint(kind, 0, rotation, x, y, entrance) &&
        station_tiles::TileInMap(map.Grid(), entrance.x, entrance.y) &&
        !map.HasRoad(uint32_t(entrance.x), uint32_t(entrance.y)) &&
        std::none_of(pieces.begin(), pieces.end(),
                     [&](const LayoutTile& piece) { return piece.x == entrance.x && piece.y == entrance.y; }))
        lay(entrance.x, entrance.y, uint8_t(rotation == 8 ? 1 : rotation << 1));
    return pieces;
}

uint8_t RoadStationLaneJoins(const std::vector<LayoutTile>& pieces, int32_t x, int32_t y) {
    const auto covered = [&](int32_t tx, int32_t ty) {
        return std::any_of(pieces.begin(), pieces.end(),
                           [&](const LayoutTile& piece) { return piece.x == tx && piece.y == ty; });
    };
    uint8_t laid = 0;
    for (const LayoutTile& piece : pieces)
        if (piece.x == x && piece.y == y)
            laid = uint8_t(laid | piece.mask);
    uint8_t joins = 0;
    for (uint32_t d = 0; d < 4; ++d) {
        const uint8_t mask = uint8_t(1u << d);
        if ((laid & mask) && covered(x + kDirections[d].dx, y + kDirections[d].dy))
            joins = uint8_t(joins | mask);
    }
    return joins;
}

uint32_t RoadStationPieceType(int32_t x, int32_t y) {
    return RoadStationPieceType(GetWorldMap(), x, y);
}

uint32_t RoadStationPieceType(const MapRouteObjects& map, int32_t x, int32_t y) {
    if (!station_tiles::TileInMap(map.Grid(), x, y))
        return 0;
    // A cell that is no route cell yet becomes a road cell (WriteRoadTile).
    const uint32_t ux = uint32_t(x), uy = uint32_t(y);
    return map.Grid().GetCellKind(ux, uy) == kCellRoute ? map.GetRouteTypeAt(2, ux, uy) : kTownRoadType;
}

int32_t UpdateMapTiles(Station& station) {
    const StationLayout* layout = station.GetLayout();
    if (!layout)
        return 0;
    WorldMap& map = GetWorldMap();
    int32_t cost = 0;
    switch (station.GetMode()) {
    case kModeRoad:
        for (const LayoutTile& piece : RoadStationPieces(station.GetKind(), station.GetRotation(),
                                                         station.GetOriginX(), station.GetOriginY()))
            WriteRoadTile(station, piece.x, piece.y, piece.mask, cost);
        break;
    case kModeAir:
        for (uint32_t n = 0; n < StationLayout::kAreas; ++n) {
            LayoutRect rect;
            if (!station.GetAreaRect(n, rect))
                continue;
            station_tiles::ForTiles(rect, [&](int32_t x, int32_t y) {
                if (!station_tiles::TileInMap(x, y))
                    return;
                int32_t cleared = 0;
                if (station_tiles::ClearTiles(x, y, 1, 1, cleared))
                    cost += cleared;
                map.SetRouteKind(uint32_t(x), uint32_t(y), 8);
                map.SetCellBuilding(uint32_t(x), uint32_t(y), station.GetId());
            });
        }
        break;
    case kModeWater: {
        auto water = [&](int32_t x, int32_t y) {
            if (!station_tiles::TileInMap(x, y))
                return;
            map.SetRouteKind(uint32_t(x), uint32_t(y), 4);
            map.SetCellBuilding(uint32_t(x), uint32_t(y), station.GetId());
        };
        for (uint32_t n = 1; n < StationLayout::kLoadAreas; ++n) {
            LayoutRect rect;
            if (station.GetLoadAreaRect(n, rect))
                station_tiles::ForTiles(rect, water);
        }
        for (uint32_t n = 0; n < StationLayout::kConnPoints; ++n) {
            LayoutTile tile;
            if (station.GetConnPoint(n, tile))
                water(tile.x, tile.y);
        }
        for (uint32_t n = 0; n < StationLayout::kAreas; ++n) {
            LayoutRect rect;
            if (station.GetAreaRect(n, rect) && rect.mask != 0)
                station_tiles::ForTiles(rect, water);
        }
        // New water-route cells: routes kept as "none" may exist now.
        NoteWaterNetworkChanged();
        break;
    }
    case kModeTrack: {
        for (uint32_t n = 0; n < StationLayout::kAreas; ++n) {
            LayoutRect rect;
            if (station.GetAreaRect(n, rect) && rect.mask != 0)
                station_tiles::ForTiles(
                    rect, [&](int32_t x, int32_t y) { WriteTrackTile(station, x, y, rect.mask, 0, cost); });
        }
        std::vector<uint32_t> types(station.LoadAreaCount() + 1, 0);
        for (uint32_t n = 1; n <= station.LoadAreaCount(); ++n) {
            LayoutRect rect;
            if (!station.GetLoadAreaRect(n, rect) || rect.mask == 0)
                continue;
            // The platform takes the way that reaches it before its own
            // tiles are written.
            types[n] = LoadAreaRouteType(station, rect);
            station_tiles::ForTiles(
                rect, [&](int32_t x, int32_t y) { WriteTrackTile(station, x, y, rect.mask, 0, cost); });
        }
        for (uint32_t n = 1; n <= station.LoadAreaCount(); ++n) {
            LayoutRect rect;
            if (!station.GetLoadAreaRect(n, rect) || rect.mask == 0)
                continue;
            const int64_t pieces = Station::BuildLoadAreaTrack(
                station.GetKind(), n, station.GetId(), station.GetRotation(), station.GetOriginX(),
                station.GetOriginY(), types[n], false, station.IsPlanned(), true);
            cost = int32_t(std::clamp<int64_t>(int64_t(cost) + pieces, INT32_MIN, INT32_MAX));
        }
        break;
    }
    default:
        break;
    }
    return cost;
}

bool& StationTrackMarked() {
    return StationTrackMarked(CurrentWorld());
}

bool& StationTrackMarked(World& world) {
    return world.Attached<ConstructionState>().trackMarked;
}

bool JoinRoadStationsBeside(int32_t x, int32_t y) {
    const MapBuildingCells& map = GetWorldMap();
    bool joined = false;
    for (uint32_t d = 0; d < 4; ++d) {
        const int32_t nx = x + kDirections[d].dx, ny = y + kDirections[d].dy;
        if (!station_tiles::TileInMap(nx, ny))
            continue;
        if (const Station* station = GetStation(map.GetCellBuilding(uint32_t(nx), uint32_t(ny))))
            joined = JoinRoadsInFront(*station) || joined;
    }
    return joined;
}

void JoinRoadStationsToRoads() {
    bool joined = false;
    for (Station* station : AllStations())
        joined = JoinRoadsInFront(*station) || joined;
    if (joined)
        GetWorldMap().MarkRoadNetworkChangedAtNotedTiles();
}

void RemoveStation(ObjectHandle stationId, bool withEffect) {
    RemoveStation(CurrentWorld(), stationId, withEffect);
}

void RemoveStation(World& world, ObjectHandle stationId, bool withEffect) {
    Station* station = GetStation(stationId);
    if (!station)
        return;
    const int32_t mode = station->GetMode();
    NoteStationNetworkTiles(world, *station);
    LayoutRect rect;
    if (!StationRect(station->GetKind(), station->GetRotation(), station->GetOriginX(), station->GetOriginY(),
                     rect))
        rect = LayoutRect{station->GetOriginX(), station->GetOriginY(), 1, 1, 0};
    const StaticObjectServices& statics = world.staticServices;
    if (withEffect && !station->IsPlanned() && statics.demolitionEffect) {
        uint32_t delay = 0;
        station_tiles::ForTiles(rect, [&](int32_t x, int32_t y) {
            if (!station_tiles::TileInMap(x, y))
                return;
            statics.demolitionEffect(x, y, delay);
            delay += kDemolitionTileDelayMs;
        });
    }
    const int32_t margin = mode == kModeWater ? kWaterMargin : kEndMargin;
    WorldMap& map = world.Map();
    const LayoutRect around{rect.x - margin, rect.y - margin, rect.w + 2 * margin, rect.h + 2 * margin, 0};
    std::vector<std::array<int32_t, 2>> cleared;
    station_tiles::ForTiles(around, [&](int32_t x, int32_t y) {
        if (!station_tiles::TileInMap(x, y) || map.GetCellBuilding(uint32_t(x), uint32_t(y)) != stationId)
            return;
        // No signal is left standing on a tile without track.
        if (const Signal* signal = GetSignal(map.GetRouteSignal(uint32_t(x), uint32_t(y))))
            DeleteSignal(signal->id);
        map.ResetCell(uint32_t(x), uint32_t(y));
        cleared.push_back({x, y});
    });
    DeleteMapObject(world, stationId);
    if (mode == kModeWater) {
        MarkOpenWaterTiles(world);
        return;
    }
    if (mode == kModeRoad) {
        const LayoutRect ring{rect.x - 1, rect.y - 1, rect.w + 2, rect.h + 2, 0};
        station_tiles::ForTiles(ring, [&](int32_t x, int32_t y) {
            if (station_tiles::TileInMap(x, y) && map.HasRoad(uint32_t(x), uint32_t(y)) &&
                !map.TouchesTunnelEntrance(uint32_t(x), uint32_t(y)))
                map.UpdateRoadConnections(uint32_t(x), uint32_t(y));
        });
        return;
    }
    if (mode != kModeTrack)
        return;
    // The tracks that led into the station end before it now. A special
    // track keeps its directions in its own object.
    for (const auto& [x, y] : cleared)
        for (uint32_t d = 0; d < 4; ++d) {
            const uint32_t nx = uint32_t(x + kDirections[d].dx), ny = uint32_t(y + kDirections[d].dy);
            if (map.HasTrack(nx, ny) && !map.IsSpecialTrackAt(nx, ny) && !map.TouchesTunnelEntrance(nx, ny))
                map.UpdateTrackConnections(nx, ny);
        }
}

bool& ConstructionChanged() {
    return ConstructionChanged(CurrentWorld());
}

bool& ConstructionChanged(World& world) {
    return world.Attached<ConstructionState>().changed;
}

void SetStationChangeHooks(World& world, StationChangeHooks hooks) {
    world.HookTable<StationChangeHooks>() = std::move(hooks);
}

void NoteStationWaysChanged(ObjectHandle station) {
    NoteStationChanged(station);
}

void RewriteRailStationsUnderSwitch(Game& game, const UiState& before) {
    // Stations built under the difficulty switch carry its signals at their
    // track ends; those built before take them when it comes on.
    if (before.DifficultySwitch != 0 || RulesOf(game.GetWorld()).DifficultySwitch == 0)
        return;
    WorldScope scope(game.GetWorld());
    for (Station* station : AllStations())
        if (station->GetMode() == kModeTrack)
            UpdateMapTiles(*station);
}

void InstallStationCommands(Game& game) {
    game.Handlers().rulesChanged = RewriteRailStationsUnderSwitch;
    StationCommandHandlers& handlers = game.Handlers().station;
    handlers.build = ExecuteBuild;
    handlers.queryBuild = QueryBuild;
    handlers.demolish = ExecuteDemolish;
    handlers.queryDemolish = QueryRemoval<DemolishStationCommand, Station, CheckDemolish>;
    handlers.extend = ExecuteExtend;
    handlers.queryExtend = QueryStationCharge<BuildStationExtentionCommand, CheckExtend>;
    game.Handlers().rename.station = ExecuteRenameStation;
}
