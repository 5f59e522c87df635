#include "ingame/in_game_screens_state.h"

#include "gameloop/game.h"
#include "ingame/construction_tools.h"
#include "ingame/in_game_windows.h"
#include "ingame/minimap_window.h"
#include "ingame/panel.h"
#include "ui/dialog_manager.h"

namespace {

void PostToShownGame(const GameCommand& command) {
    if (Game* game = InGameGame())
        game->Post(command);
}

} // namespace

ConstructionUnderWay::ConstructionUnderWay() : undo(PostToShownGame) {
    // A station record's station: the one of its row at its origin, which
    // need not be a tile that names the station.
    undo.SetStationFinder(
        [](const ConstructionSlots& record) { return StationOfUndoRecord(record.x, record.y, record.type); });
}

InGameScreensState::InGameScreensState()
    : construction(std::make_unique<ConstructionUnderWay>()), panel(std::make_unique<UIF_Panel>()) {}

InGameScreensState::~InGameScreensState() {
    if (worldToolTip.tip)
        DialogManager::Program().UnqueueToolTip(worldToolTip.tip.get());
}

InGameScreensState& CurrentInGameScreensState() {
    ScreenStack& stack = ScreenStack::InGame();
    // Only the in-game screens hold a state on their stack.
    if (ScreenStack::ShownState* held = stack.HeldShownState())
        return static_cast<InGameScreensState&>(*held);
    stack.HoldShownState(std::make_unique<InGameScreensState>());
    return static_cast<InGameScreensState&>(*stack.HeldShownState());
}

void ReleaseInGameScreensState() {
    ScreenStack::InGame().HoldShownState(nullptr);
}
