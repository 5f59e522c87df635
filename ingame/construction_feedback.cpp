#include "ingame/construction_feedback.h"

#include "gameloop/building_commands.h"
#include "gameloop/command_outcome.h"
#include "gameloop/game.h"
#include "gameloop/route_commands.h"
#include "gameloop/station_commands.h"
#include "platform/clock.h"
#include "view/map_view_frame.h"
#include "view/screen_effects.h"

#include <limits>

namespace {

template <class C>
bool TileOf(const GameCommand& command, int32_t& x, int32_t& y) {
    const auto* c = dynamic_cast<const C*>(&command);
    if (!c)
        return false;
    if constexpr (requires { c->startX; }) {
        x = c->startX;
        y = c->startY;
    } else {
        x = int32_t(c->x);
        y = int32_t(c->y);
    }
    return true;
}

} // namespace

bool ConstructionCommandTile(const GameCommand& command, int32_t& x, int32_t& y) {
    return TileOf<TrackRouteCommand>(command, x, y) || TileOf<RemoveRouteCommand>(command, x, y) ||
           TileOf<BuildStationCommand>(command, x, y) || TileOf<BuildSpecialTrackCommand>(command, x, y) ||
           TileOf<SignalCommand>(command, x, y) || TileOf<RemoveSignalCommand>(command, x, y) ||
           TileOf<BuildWaterTowerCommand>(command, x, y) ||
           TileOf<DemolishWaterTowerCommand>(command, x, y) ||
           TileOf<PlaceDecorationCommand>(command, x, y) || TileOf<RemoveDecorationCommand>(command, x, y);
}

int64_t ConstructionFeedbackAmount(const GameCommand& command, const CommandOutcome& outcome) {
    int32_t x = 0, y = 0;
    if (!outcome.accepted || outcome.cost == 0 || !ConstructionCommandTile(command, x, y))
        return 0;
    if (outcome.cost == std::numeric_limits<int64_t>::min())
        return std::numeric_limits<int64_t>::max();
    return -outcome.cost;
}

void InstallConstructionFeedback(Game& game) {
    game.SetOutcomeListener([](const GameCommand& command, const CommandOutcome& outcome) {
        int32_t x = 0, y = 0;
        if (!outcome.accepted || !ConstructionCommandTile(command, x, y))
            return;
        // Provisional pieces change the map too.
        RequestFullRedraw();
        RequestObjectRedraw();
        const int64_t amount = ConstructionFeedbackAmount(command, outcome);
        if (amount != 0) {
            const int64_t shown =
                std::max<int64_t>(std::min<int64_t>(amount, std::numeric_limits<int32_t>::max()),
                                  std::numeric_limits<int32_t>::min());
            ShowAmountAtTile(x, y, int32_t(shown), 0, 0, plat::Clock::Millis());
        }
    });
}

void RemoveConstructionFeedback(Game& game) {
    game.SetOutcomeListener({});
}
