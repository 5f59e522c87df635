/*
 * Turns the outcome of a command that has run into what the player sees and hears. The listener
 * installed on the game logs a refusal and stops; for an accepted command it finds a tile,
 * requests the redraws, and shows an amount with a sound only when money moved. The tile comes
 * from the outcome if it carries one, else from the command's type, tried against a fixed list of
 * command classes.
 */
#include "ingame/construction_feedback.h"

#include "gameloop/building_commands.h"
#include "gameloop/command_outcome.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/route_commands.h"
#include "gameloop/station_commands.h"
#include "gameloop/station_upgrade_commands.h"
#include "ingame/in_game_windows.h"
#include "platform/clock.h"
#include "transport/station.h"
#include "view/map_view_requests.h"
#include "view/screen_effects.h"
#include "view/sound_events.h"
#include "view/sound_system.h"
#include "world/headquarter.h"
#include "world/headquarter_registry.h"

#include <limits>

namespace {

// The sound row of building.
constexpr uint32_t kConstructionSoundRow = 3;

// Matches by dynamic type, so a command derived from C counts as well. x and y are written only on
// a match, which lets the callers chain these tests with ||.
template <class C>
bool TileOf(const GameCommand& command, int32_t& x, int32_t& y) {
    const auto* c = dynamic_cast<const C*>(&command);
    if (!c)
        return false;
    // Decided at compile time for each C: a command with a start and an end yields its start, the
    // others their x and y. The branch not taken is never instantiated, so C needs only one of the
    // two pairs.
    if constexpr (requires { c->startX; }) {
        x = c->startX;
        y = c->startY;
    } else {
        x = int32_t(c->x);
        y = int32_t(c->y);
    }
    return true;
}

// The station's origin for the commands that name a station; the
// station's new origin after an upgrade.
template <class C>
bool StationTileOf(const GameCommand& command, int32_t& x, int32_t& y) {
    const auto* c = dynamic_cast<const C*>(&command);
    // A failed cast leaves c null, and the conditional then keeps stationId from being read. A
    // station the lookup doesn't find gives no tile either.
    const Station* station = c ? GetStation(InGameWorld(), c->stationId) : nullptr;
    if (!station)
        return false;
    x = station->GetOriginX();
    y = station->GetOriginY();
    return true;
}

// The headquarters of the company that extends it.
bool HeadquartersTileOf(World& world, const GameCommand& command, int32_t& x, int32_t& y) {
    // The tile isn't read from the command: its player id leads to the headquarters, whose
    // position is used. Without a headquarters there is no tile.
    const Headquarter* own = dynamic_cast<const UpdateStationCommand*>(&command)
                                 ? GetPlayerHeadquarter(world, command.GetPlayerId())
                                 : nullptr;
    if (!own)
        return false;
    x = own->GetX();
    y = own->GetY();
    return true;
}

} // namespace

// The first match ends the chain; when nothing matches, x and y keep the caller's values.
bool ConstructionCommandTile(World& world, const GameCommand& command, int32_t& x, int32_t& y) {
    return TileOf<TrackRouteCommand>(command, x, y) || TileOf<RemoveRouteCommand>(command, x, y) ||
           TileOf<BuildStationCommand>(command, x, y) || TileOf<BuildSpecialTrackCommand>(command, x, y) ||
           TileOf<SignalCommand>(command, x, y) || TileOf<RemoveSignalCommand>(command, x, y) ||
           TileOf<BuildWaterTowerCommand>(command, x, y) ||
           TileOf<DemolishWaterTowerCommand>(command, x, y) ||
           TileOf<PlaceDecorationCommand>(command, x, y) || TileOf<RemoveDecorationCommand>(command, x, y) ||
           TileOf<BuildStorageHallCommand>(command, x, y) ||
           TileOf<DemolishStorageHallCommand>(command, x, y) ||
           TileOf<BuildHeadquarterCommand>(command, x, y) ||
           StationTileOf<StationUpgradeCommand>(command, x, y) ||
           StationTileOf<StationRestyleCommand>(command, x, y) ||
           StationTileOf<BuildStationExtentionCommand>(command, x, y) ||
           HeadquartersTileOf(world, command, x, y);
}

bool ConstructionFeedbackTile(World& world, const GameCommand& command, const CommandOutcome& outcome,
                              int32_t& x, int32_t& y) {
    if (outcome.hasTile) {
        x = outcome.tileX;
        y = outcome.tileY;
        return true;
    }
    return ConstructionCommandTile(world, command, x, y);
}

// The tile found here is discarded, it only decides whether an amount can be shown. A cost of 500
// gives -500, a refund of 200 (cost -200) gives 200.
int64_t ConstructionFeedbackAmount(World& world, const GameCommand& command, const CommandOutcome& outcome) {
    int32_t x = 0, y = 0;
    if (!outcome.accepted || outcome.cost == 0 || !ConstructionFeedbackTile(world, command, outcome, x, y))
        return 0;
    // The lowest int64_t has no positive counterpart, so negating it would overflow; the largest
    // value stands in.
    if (outcome.cost == std::numeric_limits<int64_t>::min())
        return std::numeric_limits<int64_t>::max();
    return -outcome.cost;
}

void InstallConstructionFeedback(Game& game) {
    game.SetOutcomeListener([&game](const GameCommand& command, const CommandOutcome& outcome) {
        // Refusals go to the game's log, as they do without a listener.
        if (!outcome.accepted) {
            GameLog("%s: %s", command.Name(), outcome.reason.c_str());
            return;
        }
        // A command without a tile ends here, with no redraw, amount or sound.
        int32_t x = 0, y = 0;
        if (!ConstructionFeedbackTile(game.GetWorld(), command, outcome, x, y))
            return;
        // Provisional pieces change the map too.
        RequestFullRedraw(game.GetWorld());
        RequestObjectRedraw(game.GetWorld());
        const int64_t amount = ConstructionFeedbackAmount(game.GetWorld(), command, outcome);
        if (amount != 0) {
            // Clamped before the narrowing cast, which would otherwise wrap: -3,000,000,000 is
            // shown as -2,147,483,648.
            const int64_t shown =
                std::max<int64_t>(std::min<int64_t>(amount, std::numeric_limits<int32_t>::max()),
                                  std::numeric_limits<int32_t>::min());
            ShowAmountAtTile(game.GetWorld(), x, y, int32_t(shown), 0, 0, plat::Clock::Millis());
            // The building sound, heard over the 4 x 4 tiles from the tile.
            if (IsSoundEnabled() && IsSoundAvailable()) {
                const EngineRect area{x, y, x + 4, y + 4};
                PlaySoundEvent(kConstructionSoundRow, &area, 1);
            }
        }
    });
}

// An empty listener replaces the installed one, which holds a reference to its game.
void RemoveConstructionFeedback(Game& game) {
    game.SetOutcomeListener({});
}
