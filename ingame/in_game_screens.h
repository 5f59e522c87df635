// The program's in-game screens as one unit: their handlers registered by
// layout name, and the game screen's hooks (enter, step, leave) filled.
#pragma once

class Game;

// Registers the handlers of "ControlBar.uif" and "UIF_Panel.uif" and fills
// ProgramInGameHooks(); the program calls it once at start-up.
void InstallInGameScreens();

// What the hooks run. Enter opens the control bar and the panel, pushes
// "Idle" and routes the game's news and its "DLGC" section to the news
// list; Step updates the in-game stack and the control bar; Leave clears
// the stack, closes both bars and disconnects the news.
void EnterInGameScreens(Game& game);
void StepInGameScreens(Game& game);
void LeaveInGameScreens(Game& game);

// The player left the shown game for the menu, whose background game takes
// its place: the construction under way in it (its undo stack, the drag
// tools, the pending marks, the previewed cost) is dropped, so that none of
// it reaches the next game.
void DropConstructionOfLeftGame();

// The player leaves the program from the game: the game is kept as the last
// game, so that the main menu's Continue brings it back. Over the main menu
// the world is the menu's own and nothing is kept, nor is a mission whose
// briefing or difficulty choice is still open. When the game cannot be
// kept the player is told and stays in it (false); a second try leaves.
bool KeepGameForExit(Game& game);
