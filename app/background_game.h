// The game the main menu runs over: a saved game of the installation's
// "config" folder, chosen at random, loaded at start-up and at every
// return to the menu.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Game;

// Whether a saved game's file name asks for the packed variant (".mdp").
bool IsPackedSaveName(const std::string& path);
// The saved games (".mds", or packed ".mdp") of the data folder's "config"
// folder, by name.
std::vector<std::string> BackgroundGameFiles(const std::string& dataFolder);
// Loads the one of them that pick chooses (modulo their count) into the
// game. Without any the game stays as it is (true); false, the game as the
// failed load left it, when the chosen file did not load.
bool LoadBackgroundGame(Game& game, const std::string& dataFolder, uint64_t pick);
