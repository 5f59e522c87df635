#include "transport/signal_commands.h"

#include "data/generated/route_tables.h"
#include "gameloop/command_handlers.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/route_commands.h"
#include "transport/signals.h"
#include "transport/special_track.h"
#include "transport/station_construction.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/prices.h"
#include "world/world_map.h"

#include <algorithm>

namespace {

constexpr uint32_t kSignalDetail = 1;

// A track-only route cell whose pieces belong to the player.
bool PlayersTrackCell(uint32_t x, uint32_t y, int32_t player) {
    const WorldMap& map = GetWorldMap();
    if (map.GetCellKind(x, y) != kCellRoute || map.HasRoad(x, y) || !map.HasTrack(x, y))
        return false;
    return map.IsTrackOwnedBy(x, y, player, true);
}

// Whether the signal place at the tile is the player's: signals follow the
// owner of what carries them, the track pieces of a route cell (an unowned
// piece is anybody's) or the station or special track of a building cell.
bool SignalPlaceOfPlayer(uint32_t x, uint32_t y, int32_t player) {
    const WorldMap& map = GetWorldMap();
    if (map.GetCellKind(x, y) == kCellFootprint) {
        const MapObject* building = BuildingFromId(map.GetBuildingAt(x, y));
        return building && building->GetOwner() == player;
    }
    return map.IsTrackOwnedBy(x, y, player, true);
}

CommandOutcome ExecuteSignal(World& world, const SignalCommand& command) {
    WorldMap& map = world.Map();
    if (!map.InMap(command.x, command.y))
        return CommandOutcome::Refused("(%u, %u) is off the map", command.x, command.y);
    const int32_t kind = int32_t(command.kind);
    if (!SignalPlaceOfPlayer(command.x, command.y, int32_t(command.GetPlayerId())))
        return CommandOutcome::Refused("the track at (%u, %u) is another company's", command.x, command.y);
    Signal* signal = GetSignal(map.GetRouteSignal(command.x, command.y));
    if (command.preview) {
        const bool fits = CanPlaceSignal(command.x, command.y, kind);
        if (fits) {
            if (signal) {
                signal->style = CurrentSignalStyle();
                signal->kind = kind;
            } else {
                signal = CreateSignal(command.x, command.y, kind);
            }
            signal->preview = 1;
        }
        ConstructionChanged(world) = true;
        if (!fits)
            return CommandOutcome::Refused("no signal of kind %d fits at (%u, %u)", kind, command.x,
                                           command.y);
        return CommandOutcome::Accepted();
    }
    // A commit needs the preview it commits: a signal that already stands
    // is neither changed nor paid for again.
    if (!signal)
        return CommandOutcome::Refused("no signal to commit at (%u, %u)", command.x, command.y);
    if (!signal->preview)
        return CommandOutcome::Accepted();
    signal->Commit();
    // Booked for the issuer on every machine, so that their money agrees.
    if (Player* player = GetPlayer(world, command.GetPlayerId()))
        player->Pay(-GetSignalPrice(0), kAccountConstruction, kSignalDetail);
    ConstructionChanged(world) = true;
    return CommandOutcome::Accepted();
}

CommandOutcome ExecuteRemoveSignal(World& world, const RemoveSignalCommand& command) {
    WorldMap& map = world.Map();
    if (!map.InMap(command.x, command.y))
        return CommandOutcome::Refused("(%u, %u) is off the map", command.x, command.y);
    Signal* signal = GetSignal(map.GetRouteSignal(command.x, command.y));
    if (!signal)
        return CommandOutcome::Refused("no signal at (%u, %u)", command.x, command.y);
    if (!SignalPlaceOfPlayer(command.x, command.y, int32_t(command.GetPlayerId())))
        return CommandOutcome::Refused("the signal at (%u, %u) stands on another company's track", command.x,
                                       command.y);
    if (!signal->preview) {
        // A committed signal is paid for and taken away.
        if (Player* player = GetPlayer(world, command.GetPlayerId()))
            player->Pay(-GetSignalDemolitionCost(0), kAccountDemolition, kSignalDetail);
        DeleteSignal(signal->id);
    } else if (signal->kind == signal->committedKind && signal->style == signal->committedStyle) {
        DeleteSignal(signal->id);
    } else {
        signal->kind = signal->committedKind;
        signal->style = signal->committedStyle;
        signal->preview = 0;
    }
    ConstructionChanged(world) = true;
    return CommandOutcome::Accepted();
}

} // namespace

uint8_t CurrentSignalStyle() {
    return YearAtLeast1950() ? 1 : 0;
}

bool SignalFitsForPlayer(uint32_t x, uint32_t y, int32_t kind, int32_t player) {
    return GetWorldMap().InMap(x, y) && SignalPlaceOfPlayer(x, y, player) && CanPlaceSignal(x, y, kind);
}

bool SpecialTrackFitsForPlayer(int32_t x, int32_t y, uint8_t rotation, uint8_t type, int32_t player) {
    if (FindSpecialTrackPiece(x, y, rotation, type, player))
        return true;
    return !FindSpecialTrackPiece(x, y, rotation, type) && CanPlaceSpecialTrack(x, y, rotation, type, player);
}

CommandOutcome ExecuteSpecialTrack(World& world, const BuildSpecialTrackCommand& command) {
    const int32_t player = command.GetPlayerId();
    const int32_t routeType = int32_t(std::min<uint32_t>(command.routeType, 0x7FFFFF));
    if (command.x > 0xFFFF || command.y > 0xFFFF || !RouteBuilderTable::Find(routeType))
        return CommandOutcome::Refused("no route type %u or (%u, %u) off the map", command.routeType,
                                       command.x, command.y);
    const int32_t x = int32_t(command.x), y = int32_t(command.y);
    SpecialTrack* own = FindSpecialTrackPiece(x, y, command.rotation, command.pieceType, player);
    SpecialTrack* any = own ? own : FindSpecialTrackPiece(x, y, command.rotation, command.pieceType);
    // Another company's piece is neither previewed over nor rebuilt.
    if (any && !own)
        return CommandOutcome::Refused("the piece at (%d, %d) is another company's", x, y);
    if (!any && !CanPlaceSpecialTrack(x, y, command.rotation, command.pieceType, player)) {
        if (command.mode == 1)
            ConstructionChanged(world) = true;
        return CommandOutcome::Refused("piece %u with rotation %u does not fit at (%d, %d)",
                                       command.pieceType, command.rotation, x, y);
    }
    if (command.mode == 1) {
        // The issuer's own piece already stands there as asked.
        if (own)
            return CommandOutcome::Accepted();
        SpecialTrack* piece = any;
        if (piece)
            piece->SetRouteType(uint32_t(routeType));
        else
            piece =
                CreateSpecialTrack(x, y, command.rotation, command.pieceType, uint32_t(routeType), player);
        if (!piece)
            return CommandOutcome::Refused("no special track piece can be made");
        piece->SetCount(true);
        piece->SetPositionFlag(true);
        ConstructionChanged(world) = true;
        return CommandOutcome::Accepted();
    }
    Player* payer = GetPlayer(world, uint32_t(player));
    int64_t cost = GetSpecialTrackConstructionCost(command.pieceType, routeType);
    if (!payer)
        return CommandOutcome::Refused("player slot %u has no company", unsigned(command.GetPlayerId()));
    SpecialTrack* piece = any;
    if (!piece) {
        piece = CreateSpecialTrack(x, y, command.rotation, command.pieceType, uint32_t(routeType), player);
        if (!piece)
            return CommandOutcome::Refused("no special track piece can be made");
        piece->SetCount(false);
    } else if (piece->CommittedRouteType() >= 0) {
        // Replacing a bought piece charges the difference to what it
        // carried, and the workers lay it anew.
        const int64_t before =
            GetSpecialTrackConstructionCost(command.pieceType, piece->CommittedRouteType());
        if (before <= cost)
            cost -= before;
        piece->SetCount(true);
        piece->SetRouteType(uint32_t(routeType));
    } else {
        // A preview committed is bought whole.
        piece->SetCount(false);
        piece->SetRouteType(uint32_t(routeType));
    }
    piece->SetSwitchWord(routeType);
    piece->SetPositionFlag(command.mode != 0);
    // A piece laid anew over one that stood is built by the workers.
    if (piece->GetCount() != 0)
        piece->QueueConstruction();
    if (piece->IsSwitch())
        world.Map().MarkTrackNetworkChanged();
    payer->Pay(-cost, kAccountConstruction, uint32_t(routeType));
    ConstructionChanged(world) = true;
    return CommandOutcome::Accepted();
}

bool CanPlaceSignal(uint32_t x, uint32_t y, int32_t kind) {
    const WorldMap& map = GetWorldMap();
    if (!map.InMap(x, y))
        return false;
    const Signal* signal = GetSignal(map.GetRouteSignal(x, y));
    if (signal && (signal->preview || (signal->kind == kind && signal->style == CurrentSignalStyle())))
        return false;
    if (map.GetCellKind(x, y) == kCellFootprint)
        return signal && kind == 0;
    return map.HasTrack(x, y) && !map.HasRoad(x, y);
}

bool CanPlaceSpecialTrack(int32_t x, int32_t y, uint8_t rotation, uint8_t type, int32_t player) {
    uint32_t w = 0, h = 0;
    const WorldMap& map = GetWorldMap();
    if (!SpecialTrackFootprint(type, rotation, w, h) || x < 0 || y < 0 ||
        !map.InMap(uint32_t(x) + w - 1, uint32_t(y) + h - 1))
        return false;
    const SpecialTracksRow* row = SpecialTracksTable::Find(type);
    for (uint32_t ly = 0; ly < h; ++ly) {
        for (uint32_t lx = 0; lx < w; ++lx) {
            const uint32_t tx = uint32_t(x) + lx, ty = uint32_t(y) + ly;
            const int32_t code = SpecialTrackAreaCode(int32_t(lx), int32_t(ly), type, rotation);
            if (code != 1 && code != 2)
                continue;
            if (map.IsWater(tx, ty) || map.TouchesTunnelEntrance(tx, ty) ||
                map.GetLayer1Object(tx, ty) != 0 || map.GetLayer2Object(tx, ty) != 0)
                return false;
            if (map.IsAreaBuildable(tx, ty, 1, 1, 4))
                continue;
            if (!PlayersTrackCell(tx, ty, player))
                return false;
            if (code == 2 && !row->IsSwitch)
                return false;
            // Rails keep the directions of the track they are laid on.
            if (code == 1 && map.GetTrackDirections(tx, ty) !=
                                 SpecialTrackDirections(int32_t(lx), int32_t(ly), type, rotation))
                return false;
        }
    }
    return true;
}

void InstallSignalCommands(Game& game) {
    RouteCommandHandlers& handlers = game.Handlers().route;
    handlers.signal = ExecuteSignal;
    handlers.removeSignal = ExecuteRemoveSignal;
    handlers.specialTrack = ExecuteSpecialTrack;
}
