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

// The checks of a signal's placing or commit before anything changes;
// signal is the one standing at the tile, placeTested whether the checks
// came as far as the signal's own place.
CommandOutcome CheckSignal(World& world, const SignalCommand& command, Signal*& signal, bool& placeTested) {
    MapRouteLayers& map = world.Map();
    signal = nullptr;
    placeTested = false;
    if (!map.Grid().InMap(command.x, command.y))
        return CommandOutcome::Refused("(%u, %u) is off the map", command.x, command.y);
    const int32_t kind = int32_t(command.kind);
    if (!SignalPlaceOfPlayer(command.x, command.y, int32_t(command.GetPlayerId())))
        return CommandOutcome::Refused("the track at (%u, %u) is another company's", command.x, command.y);
    signal = GetSignal(map.GetRouteSignal(command.x, command.y));
    placeTested = true;
    if (command.preview) {
        if (!CanPlaceSignal(command.x, command.y, kind))
            return CommandOutcome::Refused("no signal of kind %d fits at (%u, %u)", kind, command.x,
                                           command.y);
        return CommandOutcome::Accepted();
    }
    // A commit needs the preview it commits.
    if (!signal)
        return CommandOutcome::Refused("no signal to commit at (%u, %u)", command.x, command.y);
    return CommandOutcome::Accepted();
}

// What committing a signal books to the player: every signal is sold at
// the first row's price.
int64_t SignalCommitCharge(World& world, uint8_t slot) {
    const Player* player = GetPlayer(world, slot);
    return player ? player->WouldBeCharged(GetSignalPrice(0)) : 0;
}

// A preview books nothing and tells the price that committing it books;
// a commit books that price, once.
CommandOutcome QuerySignal(World& world, const SignalCommand& command) {
    Signal* signal = nullptr;
    bool placeTested = false;
    CommandOutcome outcome = CheckSignal(world, command, signal, placeTested);
    if (!outcome.accepted)
        return outcome;
    if (command.preview)
        outcome.price = SignalCommitCharge(world, command.GetPlayerId());
    else if (signal->preview)
        outcome.cost = SignalCommitCharge(world, command.GetPlayerId());
    return outcome;
}

CommandOutcome ExecuteSignal(World& world, const SignalCommand& command) {
    Signal* signal = nullptr;
    bool placeTested = false;
    CommandOutcome outcome = CheckSignal(world, command, signal, placeTested);
    if (command.preview) {
        if (placeTested)
            ConstructionChanged(world) = true;
        if (!outcome.accepted)
            return outcome;
        const int32_t kind = int32_t(command.kind);
        if (signal) {
            signal->style = CurrentSignalStyle();
            signal->kind = kind;
        } else {
            signal = CreateSignal(command.x, command.y, kind);
        }
        signal->preview = 1;
        outcome.price = SignalCommitCharge(world, command.GetPlayerId());
        return outcome;
    }
    // A signal that already stands is neither changed nor paid for again.
    if (!outcome.accepted || !signal->preview)
        return outcome;
    signal->Commit();
    // Booked for the issuer on every machine, so that their money agrees.
    if (Player* player = GetPlayer(world, command.GetPlayerId()))
        player->Pay(-GetSignalPrice(0), kAccountConstruction, kSignalDetail);
    ConstructionChanged(world) = true;
    return outcome;
}

CommandOutcome ExecuteRemoveSignal(World& world, const RemoveSignalCommand& command) {
    MapRouteLayers& map = world.Map();
    if (!map.Grid().InMap(command.x, command.y))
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
    return CurrentSignalStyle(CurrentWorld());
}

uint8_t CurrentSignalStyle(const World& world) {
    return YearAtLeast1950(world) ? 1 : 0;
}

namespace {

// What a special-track build's checks found: the issuer's own piece there
// and any piece there, the issuer's or none.
struct SpecialTrackCheck {
    int32_t routeType = 0;
    SpecialTrack* own = nullptr;
    SpecialTrack* any = nullptr;
    // Refused because the piece does not fit there.
    bool misfit = false;
};

CommandOutcome CheckSpecialTrack(const BuildSpecialTrackCommand& command, SpecialTrackCheck& check) {
    const int32_t player = command.GetPlayerId();
    check.routeType = int32_t(std::min<uint32_t>(command.routeType, 0x7FFFFF));
    if (command.x > 0xFFFF || command.y > 0xFFFF || !RouteBuilderTable::Find(check.routeType))
        return CommandOutcome::Refused("no route type %u or (%u, %u) off the map", command.routeType,
                                       command.x, command.y);
    const int32_t x = int32_t(command.x), y = int32_t(command.y);
    check.own = FindSpecialTrackPiece(x, y, command.rotation, command.pieceType, player);
    check.any = check.own ? check.own : FindSpecialTrackPiece(x, y, command.rotation, command.pieceType);
    // Another company's piece is neither previewed over nor rebuilt.
    if (check.any && !check.own)
        return CommandOutcome::Refused("the piece at (%d, %d) is another company's", x, y);
    check.misfit = !check.any && !CanPlaceSpecialTrack(x, y, command.rotation, command.pieceType, player);
    if (check.misfit)
        return CommandOutcome::Refused("piece %u with rotation %u does not fit at (%d, %d)",
                                       command.pieceType, command.rotation, x, y);
    return CommandOutcome::Accepted();
}

// What building the piece over what stands there costs: a bought piece
// replaced charges the difference to what it carried, anything else the
// whole price.
int64_t SpecialTrackCost(const SpecialTrack* standing, uint8_t pieceType, int32_t routeType) {
    int64_t cost = GetSpecialTrackConstructionCost(pieceType, routeType);
    if (standing && standing->CommittedRouteType() >= 0) {
        const int64_t before = GetSpecialTrackConstructionCost(pieceType, standing->CommittedRouteType());
        if (before <= cost)
            cost -= before;
    }
    return cost;
}

// A preview books nothing and tells the price that committing it books.
CommandOutcome QuerySpecialTrack(World& world, const BuildSpecialTrackCommand& command) {
    SpecialTrackCheck check;
    CommandOutcome outcome = CheckSpecialTrack(command, check);
    if (!outcome.accepted)
        return outcome;
    const Player* payer = GetPlayer(world, command.GetPlayerId());
    const int64_t charge =
        payer ? payer->WouldBeCharged(SpecialTrackCost(check.any, command.pieceType, check.routeType)) : 0;
    if (command.mode == 1) {
        outcome.price = charge;
        return outcome;
    }
    if (!payer)
        return CommandOutcome::Refused("player slot %u has no company", unsigned(command.GetPlayerId()));
    outcome.cost = charge;
    return outcome;
}

} // namespace

CommandOutcome ExecuteSpecialTrack(World& world, const BuildSpecialTrackCommand& command) {
    const int32_t player = command.GetPlayerId();
    SpecialTrackCheck check;
    CommandOutcome outcome = CheckSpecialTrack(command, check);
    if (!outcome.accepted) {
        if (command.mode == 1 && check.misfit)
            ConstructionChanged(world) = true;
        return outcome;
    }
    const int32_t routeType = check.routeType;
    const int32_t x = int32_t(command.x), y = int32_t(command.y);
    Player* payer = GetPlayer(world, uint32_t(player));
    if (command.mode == 1) {
        // The committed piece will cost what it does over what stands now.
        const int64_t cost = SpecialTrackCost(check.any, command.pieceType, routeType);
        outcome.price = payer ? payer->WouldBeCharged(cost) : 0;
        // The issuer's own piece already stands there as asked.
        if (check.own)
            return outcome;
        SpecialTrack* piece = check.any;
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
        return outcome;
    }
    if (!payer)
        return CommandOutcome::Refused("player slot %u has no company", unsigned(command.GetPlayerId()));
    const int64_t cost = SpecialTrackCost(check.any, command.pieceType, routeType);
    SpecialTrack* piece = check.any;
    if (!piece) {
        piece = CreateSpecialTrack(x, y, command.rotation, command.pieceType, uint32_t(routeType), player);
        if (!piece)
            return CommandOutcome::Refused("no special track piece can be made");
        piece->SetCount(false);
    } else if (piece->CommittedRouteType() >= 0) {
        // Replacing a bought piece: the workers lay it anew.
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
    // The piece noted its tiles as it changed.
    if (piece->IsSwitch())
        world.Map().MarkTrackNetworkChangedAtNotedTiles();
    payer->Pay(-cost, kAccountConstruction, uint32_t(routeType));
    ConstructionChanged(world) = true;
    return outcome;
}

bool CanPlaceSignal(uint32_t x, uint32_t y, int32_t kind) {
    const MapRouteLayers& map = GetWorldMap();
    if (!map.Grid().InMap(x, y))
        return false;
    const Signal* signal = GetSignal(map.GetRouteSignal(x, y));
    if (signal && (signal->preview || (signal->kind == kind && signal->style == CurrentSignalStyle())))
        return false;
    if (map.Grid().GetCellKind(x, y) == kCellFootprint)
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
    handlers.querySignal = QuerySignal;
    handlers.querySpecialTrack = QuerySpecialTrack;
}
