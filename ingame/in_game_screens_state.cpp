#include "ingame/in_game_screens_state.h"

#include "gameloop/game.h"
#include "ingame/construction_tools.h"
#include "ingame/in_game_windows.h"
#include "ingame/minimap_window.h"
#include "ingame/panel.h"
#include "ui/dialog_manager.h"

#include <cstdio>
#include <cstdlib>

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
    if (InGameScreensState* held = HeldInGameScreensState())
        return *held;
    ScreenStack& stack = ScreenStack::InGame();
    if (stack.ShownStateLeft()) {
        // A fresh state here would outlive the screens, over a game they no
        // longer show.
        std::fputs("fatal: the in-game screens' state was reached after the screens were left\n", stderr);
        std::abort();
    }
    stack.HoldShownState(std::make_unique<InGameScreensState>());
    return static_cast<InGameScreensState&>(*stack.HeldShownState());
}

InGameScreensState* HeldInGameScreensState() {
    // Only the in-game screens hold a state on their stack.
    return static_cast<InGameScreensState*>(ScreenStack::InGame().HeldShownState());
}

bool InGameScreensLeft() {
    return ScreenStack::InGame().ShownStateLeft();
}

void EnterInGameScreensState() {
    ScreenStack& stack = ScreenStack::InGame();
    if (!stack.HeldShownState())
        stack.HoldShownState(std::make_unique<InGameScreensState>());
}

void ReleaseInGameScreensState() {
    ScreenStack::InGame().LeaveShownState();
}
