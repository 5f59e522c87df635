// The developer's editor of the running mission's victory conditions
// ("EditMissionVictoryCondition"), opened by a developer key: a box per goal
// kind with its values, the mission number, and Okay writing them into the
// game's goal list (saved with the game, read by `mdtool mission`).
#pragma once

#include <cstdint>

class UifControl;

class EditMissionVictoryCondition {
public:
    static void Init(UifControl* control);
    static void TownChosen(UifControl* control);
    static void Okay(UifControl* control);
    static void Cancel(UifControl* control);
};

// Registers the window and its handlers.
void InstallVictoryConditionEditor();
// Opens the editor over the running game; false when none runs.
bool OpenVictoryConditionEditor();
