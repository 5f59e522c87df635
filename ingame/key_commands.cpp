/*
 * Carries out the main window's key commands on the in-game screens and describes the display
 * switches as text for the shell. Both functions are put into the shell's hooks; a command byte
 * then presses the control bar, switches the minimap, decides the mission or opens the victory
 * editor. Once the screens have been left, a command does nothing and the description is empty.
 */
#include "ingame/key_commands.h"
#include "ingame/in_game_windows.h"

#include "app/main_window.h"
#include "app/shell_hooks.h"
#include "gameloop/game.h"
#include "ingame/control_bar.h"
#include "ingame/in_game_screens_state.h"
#include "ingame/minimap_window.h"
#include "ingame/mission_dialogs.h"
#include "ingame/victory_conditions.h"
#include "view/map_view_state.h"
#include "view/minimap.h"

#include <string>

namespace {

// Shift+M: the large minimap opens, or closes when it is the one shown.
void ToggleLargeMiniMap() {
    const bool small = MiniMapOf(InGameWorld()).smallSize != 0;
    if (IsMiniMapDialogOpen() && !small) {
        ToggleMiniMapDialog();
        return;
    }
    // A closed minimap set to small is switched too, so that it opens large. Whether the dialog is
    // open is asked again after the switch, so a small map on show is not closed by the toggle
    // below.
    if (small)
        SwitchMiniMapSize();
    if (!IsMiniMapDialogOpen())
        ToggleMiniMapDialog();
}

// Goals already decided stay as they are: pressing the key again neither changes the outcome nor
// queues a second result.
void DecideMission(Game& game, MissionOutcome outcome) {
    // Only a running mission has a result to show.
    if (CurrentMissionNumber() == kNoMission || game.Goals().Decided())
        return;
    game.Goals().Decide(outcome);
    QueueDecidedMissionResult(game.GetWorld(), game.Goals());
}

void RunCommand(uint8_t command, Game& game) {
    // A key held as the control bar's Exit left the screens reaches no
    // window of theirs.
    if (InGameScreensLeft())
        return;
    // The byte is cast without a check; a value that no case names ends in the default and does
    // nothing.
    switch (KeyCommand(command)) {
    case KeyCommand::Buildings:
        PressControlBar(&ControlBar::ToggleBuildings);
        break;
    case KeyCommand::Trees:
        PressControlBar(&ControlBar::ToggleTrees);
        break;
    case KeyCommand::Signs:
        PressControlBar(&ControlBar::ToggleSigns);
        break;
    case KeyCommand::LoadIcons:
        PressControlBar(&ControlBar::ToggleLoadIcons);
        break;
    case KeyCommand::PlayerColours:
        PressControlBar(&ControlBar::TogglePlayerColours);
        break;
    case KeyCommand::MiniMap:
        ToggleMiniMapDialog();
        break;
    case KeyCommand::LargeMiniMap:
        ToggleLargeMiniMap();
        break;
    case KeyCommand::MissionWon:
        DecideMission(game, MissionOutcome::Won);
        break;
    case KeyCommand::MissionLost:
        DecideMission(game, MissionOutcome::Lost);
        break;
    case KeyCommand::VictoryEditor:
        OpenVictoryConditionEditor();
        break;
    default:
        break;
    }
}

std::string DisplayState() {
    // This has to come before InGameWorld(), which stops the program when there is no world to
    // show.
    if (InGameScreensLeft())
        return {};
    const DisplayToggles& toggles = GetDisplayToggles();
    const MapViewState& view = MapViewOf(InGameWorld());
    const auto flag = [](bool on) { return on ? std::string("true") : std::string("false"); };
    // Without an open dialog the value is a bare null; the sizes bring their own quotes. The text
    // returned is a list of JSON members without the surrounding braces, so the caller has to
    // supply those.
    std::string minimap = "null";
    if (IsMiniMapDialogOpen())
        minimap = MiniMapOf(InGameWorld()).smallSize != 0 ? "\"small\"" : "\"large\"";
    return "\"trees\": " + flag(view.showTrees != 0) + ", \"buildings\": " + flag(view.showBuildings != 0) +
           ", \"signs\": " + flag(toggles.showSigns != 0) +
           ", \"load_icons\": " + flag(toggles.showLoadIcons != 0) +
           ", \"player_icons\": " + flag(toggles.showPlayerIcons != 0) +
           ", \"player_colours\": " + flag(toggles.showPlayerColour != 0) + ", \"minimap\": " + minimap;
}

} // namespace

void InstallKeyCommands() {
    ShellHooks& hooks = ProgramShellHooks();
    hooks.keyCommand = RunCommand;
    hooks.displayState = DisplayState;
}
