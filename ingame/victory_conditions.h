// The developer's editor of the running mission's victory conditions
// ("EditMissionVictoryCondition"), opened by a developer key: a box per goal
// kind with its values, the mission number, and Okay writing them into the
// game's goal list (saved with the game, read by `mdtool mission`).
#pragma once

#include "ingame/in_game_windows.h"

#include <cstdint>

class UifControl;

// The editor: made when it opens, gone when it closes; its layout's
// handlers run on it.
class EditMissionVictoryCondition : public InGameWindow {
public:
    EditMissionVictoryCondition() : InGameWindow("EditMissionVictoryCondition") {}
    // "Init": labels the rows and shows the game's goals and mission.
    void ShowCurrentGoals(UifControl* control);
    // "TownChosen": shows the town chosen in the list.
    void ShowChosenTown(UifControl* control);
    // "Okay": writes the checked goals and the mission into the game and
    // closes; a value that is no number keeps the editor open, the goals
    // as they were.
    void WriteGoalsAndClose(UifControl* control);
    // "Cancel": closes, the goals as they were.
    void CloseUnchanged(UifControl* control);
};

// Registers the window and its handlers.
void InstallVictoryConditionEditor();
// Opens the editor over the running game; false when none runs.
bool OpenVictoryConditionEditor();
