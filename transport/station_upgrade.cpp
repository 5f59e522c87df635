/*
 * Decides whether a station may grow to another row or take another graphic set, prices the change
 * and carries it out. CheckUpgrade and CheckRestyle gather the station, the player and the price
 * in a StationCharge. The execute and query handlers are built on the same two checks, so a quoted
 * answer and the real command follow the same rules. The execute callbacks alter the station first
 * and book the payment after. InstallStationUpgradeCommands has to run before the game's handlers
 * lead here.
 */
#include "transport/station_upgrade.h"

#include "data/generated/economy_tables.h"
#include "data/generated/route_tables.h"
#include "gameloop/command_handlers.h"
#include "gameloop/game.h"
#include "gameloop/station_upgrade_commands.h"
#include "transport/station.h"
#include "transport/station_charge.h"
#include "transport/station_construction.h"
#include "transport/station_tiles.h"
#include "transport/station_tool.h"
#include "world/catchment.h"
#include "world/player.h"
#include "world/prices.h"
#include "world/world_map.h"

#include <algorithm>

namespace {

// The vehicle types of the air stations' limits.
constexpr int32_t kAircraft = 14;
constexpr int32_t kHelicopter = 15;
constexpr int32_t kZeppelin = 16;

// A set below 0 or past the table's rows, or a table without columns, gives -1, which
// CanUpgradeStation takes as no limit.
int32_t LimitAt(const ValueTable& table, int32_t graphicSet) {
    if (graphicSet < 0 || uint32_t(graphicSet) >= table.RowCount() || table.ColumnCount() == 0)
        return -1;
    return table.IntCell(0, uint32_t(graphicSet));
}

// A tile of the larger footprint: the station's own tiles always pass,
// another station never, a foreign building when it may be cleared; ways
// and water by the station's mode; track under a rail station is the
// player's own and of one row with the rest (or rows that may cross).
bool UpgradeTile(const Station& station, int32_t x, int32_t y, uint8_t mask, int32_t player,
                 uint32_t& trackRow) {
    const WorldMap& map = GetWorldMap();
    if (!station_tiles::TileInMap(map, x, y))
        return false;
    const uint32_t ux = uint32_t(x), uy = uint32_t(y);
    const ObjectHandle own = station.GetId();
    // Own tiles pass before the other tests, or the station's present track and building could
    // block its own growth.
    if (map.GetCellBuilding(ux, uy) == own || map.GetBuildingAt(ux, uy) == own)
        return true;
    if (const Station* other = StationAtTile(x, y); other && other->GetId() != own)
        return false;
    if (map.GetBuildingAt(ux, uy) != 0) {
        int32_t cost = 0;
        if (!station_tiles::AreaFree(station.GetWorld(), x, y, 1, 1, cost))
            return false;
    }
    if (map.GetLayer1Object(ux, uy) != 0 && station.GetMode() != kModeTrack)
        return false;
    switch (station.GetMode()) {
    case kModeTrack: {
        if (map.HasRoad(ux, uy))
            return false;
        // A tile with a building passes here because AreaFree has already accepted it above;
        // CanPlaceRouteTile is asked only where no building stands.
        if (!map.HasTrack(ux, uy))
            return map.GetBuildingAt(ux, uy) != 0 || map.CanPlaceRouteTile(ux, uy, mask);
        // trackRow belongs to CanUpgradeStation and lives through its whole walk, so that rows
        // found on different tiles can be compared.
        if (!StationTrackRowFits(trackRow, map.GetRouteTypeAt(1, ux, uy)))
            return false;
        if (!map.IsTrackOwnedBy(ux, uy, player, false))
            return false;
        return !map.TouchesTunnelEntrance(ux, uy);
    }
    case kModeWater:
        // Dry land passes as well as water; a tile is refused only when it has a waterway value
        // and is not water.
        return map.GetWaterwayValue(ux, uy) == 0 || map.IsWater(ux, uy);
    default:
        return !map.HasRoad(ux, uy) && !map.HasTrack(ux, uy) && !map.IsWater(ux, uy) &&
               !map.TouchesTunnelEntrance(ux, uy);
    }
}

// The planned origin: the larger footprint grows away from the entrance.
void PlannedOrigin(const Station& station, int32_t target, int32_t& x, int32_t& y) {
    // The present origin is kept if either row is unknown. A rail station grows to both sides, so
    // half of the extra y size goes before the origin, and rotations 4 and 8 also move back by the
    // extra x size. From 3 by 4 to 5 by 8, dX and h are both 2: rotation 1 takes 2 from y,
    // rotation 4 takes 2 from x and 2 from y. An odd growth of 3 gives h = 1.
    const StationRow* now = StationTable::Find(station.GetKind());
    const StationRow* next = StationTable::Find(target);
    x = station.GetOriginX();
    y = station.GetOriginY();
    if (!now || !next)
        return;
    const int32_t dX = next->XSizeInMapSquares - now->XSizeInMapSquares;
    const uint32_t rotation = station.GetRotation();
    if (station.GetMode() == kModeTrack) {
        const int32_t h = (next->YSizeInMapSquares - now->YSizeInMapSquares) / 2;
        switch (rotation) {
        case 1:
            y -= h;
            break;
        case 2:
            x -= h;
            break;
        case 4:
            x -= dX;
            y -= h;
            break;
        case 8:
            x -= h;
            y -= dX;
            break;
        default:
            break;
        }
        return;
    }
    // Other modes move only by the extra x size; a larger y size leaves their origin alone.
    if (rotation == 4)
        x -= dX;
    else if (rotation == 8)
        y -= dX;
}

StationUpgradeRequest RequestOf(const StationUpgradeCommand& command) {
    // The clamp keeps a huge unsigned target positive: 4294967295 becomes 2147483647, not -1.
    return {command.stationId, int32_t(std::min<uint32_t>(command.targetKind, INT32_MAX))};
}

// Whether the upgrade may go ahead in the world as it stands; the station,
// the company, the cost and where the larger station stands when it may
// (the outcome's tile too: the station's origin moves).
CommandOutcome CheckUpgrade(World& world, const StationUpgradeCommand& command, StationCharge& charge) {
    // CanUpgradeStation writes the planned origin into the charge, and ExecuteUpgrade later hands
    // it to UpgradeTo.
    const int32_t playerId = command.GetPlayerId();
    charge.station = GetStation(command.stationId);
    charge.player = GetPlayer(world, uint32_t(playerId));
    if (!charge.station || !charge.player)
        return CommandOutcome::Refused("no station %u of player %d", command.stationId, playerId);
    // Only the owner enlarges a station, and only where it fits.
    if (charge.station->GetOwner() != playerId ||
        !CanUpgradeStation(RequestOf(command), playerId, &charge.x, &charge.y))
        return CommandOutcome::Refused("station %u cannot grow to row %u", command.stationId,
                                       command.targetKind);
    charge.price = GetStationUpgradeCost(RequestOf(command));
    return CommandOutcome::AcceptedAt(charge.x, charge.y);
}

// Whether the restyle may go ahead in the world as it stands; the station,
// the company and the cost when it may.
CommandOutcome CheckRestyle(World& world, const StationRestyleCommand& command, StationCharge& charge) {
    const int32_t playerId = command.GetPlayerId();
    Station* station = charge.station = GetStation(command.stationId);
    charge.player = GetPlayer(world, uint32_t(playerId));
    if (!station || !charge.player || station->GetOwner() != playerId)
        return CommandOutcome::Refused("no station %u of player %d", command.stationId, playerId);
    const int32_t graphicSet = int32_t(std::min<uint32_t>(command.graphicSet, INT32_MAX));
    if (graphicSet == station->GetGraphicStage())
        return CommandOutcome::Refused("station %u already has graphic set %d", command.stationId,
                                       graphicSet);
    charge.price = GetStationRestyleCost(*station, graphicSet);
    return CommandOutcome::Accepted();
}

CommandOutcome ExecuteUpgrade(World& world, const StationUpgradeCommand& command) {
    return RunStationCharge<StationUpgradeCommand, CheckUpgrade>(
        world, command, [&world, &command](StationCharge& charge) {
            const int32_t row = RequestOf(command).targetRow;
            charge.station->UpgradeTo(charge.x, charge.y, row);
            // Pay takes a charge as a negative amount: a price of 360 is passed as -360. The
            // catchment passes follow once the station has its new size.
            charge.player->Pay(-charge.price, kAccountStations, uint32_t(row));
            RunStationCatchmentPasses(world);
        });
}

CommandOutcome ExecuteRestyle(World& world, const StationRestyleCommand& command) {
    return RunStationCharge<StationRestyleCommand, CheckRestyle>(
        world, command, [&command](StationCharge& charge) {
            Station& station = *charge.station;
            station.SetGraphicStage(int32_t(std::min<uint32_t>(command.graphicSet, INT32_MAX)));
            // Only rail stations rewrite their cells, and only while the switch is 1; the graphic
            // set changes either way.
            if (station.GetMode() == kModeTrack && RestyleRewritesTrack() == 1)
                UpdateMapTiles(station);
            charge.player->Pay(-charge.price, kAccountStations, uint32_t(station.GetKind()));
        });
}

} // namespace

// One static value, starting at 1 and handed out by reference, so an assignment by one caller
// holds for later restyles.
uint8_t& RestyleRewritesTrack() {
    static uint8_t rewrite = 1;
    return rewrite;
}

int32_t GetStationUpgradeIndex(int32_t row, uint32_t path) {
    const StationRow* station = StationTable::Find(row);
    if (!station || path >= station->UpgradeIndex.RowCount() || station->UpgradeIndex.ColumnCount() == 0)
        return -1;
    // The table's entry must itself name an existing row, otherwise the path counts as having no
    // target.
    const int32_t target = station->UpgradeIndex.IntCell(0, path);
    return StationTable::Find(target) ? target : -1;
}

int32_t GetStationPlatformLimit(const Station& station) {
    const GlobalConstantsRow* constants = GlobalConstantsTable::Find(0);
    const StationRow* row = StationTable::Find(station.GetKind());
    if (!constants || !row)
        return -1;
    const int32_t set = station.GetGraphicStage();
    switch (row->ConnectionType) {
    case kModeTrack:
        return LimitAt(constants->TerminalPlatformLimitTrain, set);
    case kModeRoad:
        return LimitAt(constants->TerminalPlatformLimitRoad, set);
    case kModeWater:
        return LimitAt(constants->TerminalPlatformLimitShip, set);
    case kModeAir:
        if (row->SupportedVehicleType == kAircraft)
            return LimitAt(constants->TerminalPlatformLimitAircraft, set);
        if (row->SupportedVehicleType == kHelicopter)
            return LimitAt(constants->TerminalPlatformLimitHeli, set);
        if (row->SupportedVehicleType == kZeppelin)
            return LimitAt(constants->TerminalPlatformLimitZeppelin, set);
        return -1;
    default:
        return -1;
    }
}

int32_t GetGrafikUpdate(const Station& station) {
    return GetGrafikUpdate(CurrentWorld(), station);
}

int32_t GetGrafikUpdate(World& world, const Station& station) {
    const int32_t newest = GetCurrentGrafikSet(world, station.GetKind());
    // Strictly newer: at stage 2 with set 3 current the result is 3, at stage 3 it is -1.
    return newest > station.GetGraphicStage() ? newest : -1;
}

// The rows are compared first, then the platform limit, then the tiles. originX and originY are
// written before the tiles are tested, so they can hold a planned origin although the answer is
// false; when an earlier test fails they are left untouched.
bool CanUpgradeStation(const StationUpgradeRequest& request, int32_t player, int32_t* originX,
                       int32_t* originY) {
    const Station* station = GetStation(request.stationId);
    const StationRow* now = station ? StationTable::Find(station->GetKind()) : nullptr;
    const StationRow* next = StationTable::Find(request.targetRow);
    if (!station || !now || !next || next->ConnectionType != now->ConnectionType ||
        next->SupportedVehicleType != now->SupportedVehicleType || request.targetRow == station->GetKind())
        return false;
    // The limit applies only to the step to the next row number; other targets skip it. A road
    // station counts two load areas as one platform: 8 areas make 4 platforms, and a limit of 4
    // refuses because it is already reached.
    if (request.targetRow == station->GetKind() + 1) {
        const int32_t limit = GetStationPlatformLimit(*station);
        uint32_t platforms = station->LoadAreaCount();
        if (station->GetMode() == kModeRoad)
            platforms /= 2;
        if (limit >= 0 && platforms >= uint32_t(limit))
            return false;
    }
    int32_t x = 0, y = 0;
    PlannedOrigin(*station, request.targetRow, x, y);
    if (originX)
        *originX = x;
    if (originY)
        *originY = y;
    uint32_t trackRow = 0;
    return VisitStationTiles(
        x, y, request.targetRow, station->GetRotation(), nullptr,
        [&](int32_t ax, int32_t ay, int32_t w, int32_t h, uint8_t mask) {
            // Open buildable land under a rail area passes at once.
            if (station->GetMode() == kModeTrack && ax >= 0 && ay >= 0 && w >= 0 && h >= 0 &&
                GetWorldMap().PlaceFootprint(uint32_t(ax), uint32_t(ay), 0, uint32_t(w), uint32_t(h), 1))
                return true;
            // Reached when the station is not rail or the quick test fails: the tiles are judged
            // one by one, and a single refusal fails the area.
            for (int32_t ty = ay; ty < ay + h; ++ty)
                for (int32_t tx = ax; tx < ax + w; ++tx)
                    if (!UpgradeTile(*station, tx, ty, mask, player, trackRow))
                        return false;
            return true;
        },
        true, nullptr);
}

int64_t GetStationUpgradeCost(const StationUpgradeRequest& request) {
    const Station* station = GetStation(request.stationId);
    if (!station || !StationTable::Find(request.targetRow))
        return 0;
    // A negative graphic stage is priced as set 0. With 600 for the present row, 900 for the
    // target, 3 load areas in the target and a signal at 20, a rail station pays 300 + 60 = 360.
    // The clamp comes after the signals are added, so a cheaper target can offset them, but the
    // result never drops below 0.
    const uint32_t set = uint32_t(std::max(station->GetGraphicStage(), 0));
    int64_t cost =
        int64_t(GetStationPrice(request.targetRow, set)) - GetStationPrice(station->GetKind(), set);
    if (station->GetMode() == kModeTrack)
        cost += int64_t(GetLoadAreaCountForKind(request.targetRow)) * GetSignalPrice(0);
    return std::max<int64_t>(cost, 0);
}

int64_t GetStationRestyleCost(const Station& station, int32_t graphicSet) {
    // Negative sets are priced as set 0 here too, and a change to a cheaper set costs 0 and pays
    // nothing back.
    const uint32_t now = uint32_t(std::max(station.GetGraphicStage(), 0));
    const int64_t cost = int64_t(GetStationPrice(station.GetKind(), uint32_t(std::max(graphicSet, 0)))) -
                         GetStationPrice(station.GetKind(), now);
    return std::max<int64_t>(cost, 0);
}

void InstallStationUpgradeCommands(Game& game) {
    StationCommandHandlers& handlers = game.Handlers().station;
    handlers.upgrade = ExecuteUpgrade;
    handlers.restyle = ExecuteRestyle;
    handlers.queryUpgrade = QueryStationCharge<StationUpgradeCommand, CheckUpgrade>;
    handlers.queryRestyle = QueryStationCharge<StationRestyleCommand, CheckRestyle>;
}
