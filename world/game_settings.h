// The rules of the running game, part of its world: saved with it, counted
// in its hash and changed only by commands, so that every peer holds the
// same ones. Also the installation paths the front end sets at start-up.
// The defaults describe a game without a mission run from the current
// folder.
#pragma once

#include <cstdint>
#include <string>

class World;

struct UiState {
    // 1 when the current player's money stands still (endless game, high
    // difficulty choice).
    uint8_t UnlimitedMoney = 0;
    // 0xFFFFFFFF when no mission is played.
    uint32_t CurrentMission = 0xFFFFFFFFu;
    // Row of the mission-difficulty tables, 0xFFFFFFFF when none is chosen.
    uint32_t MissionDifficulty = 0xFFFFFFFFu;
    // The game's difficulty (0 easy, 1 medium, 2 hard): the factories'
    // demand mode; with a mission difficulty that is not 0, one that is not 0
    // makes vehicles wear as they travel.
    uint32_t Difficulty = 0;
    // 1 when the harder construction rules of the game's difficulty
    // choice hold (curve pieces keep clear of existing track).
    uint8_t DifficultySwitch = 0;
    // 1 when trains watch for each other on shared track: a train placed
    // on the track holds the signal in front of it against oncoming ones.
    uint8_t TrainConflicts = 0;
    // 1 when a train scrapped after a breakdown is bought again.
    uint8_t ReBuy = 0;
    // The region whose vehicles and buildings the game has: 1, 2 or 4.
    uint32_t Region = 1;
    // The year the game began in: a company may be bought only twenty years
    // on.
    uint32_t StartYear = 1850;

    bool operator==(const UiState&) const = default;
};

// The rules of the current world, or of the given one.
UiState& GetUiState();
UiState& RulesOf(World& world);
void ResetUiState();
void ResetUiState(World& world);

// The installation folder (default ".") and its configuration sub-folder
// (default "config"), where "AINames.txt" is looked for.
std::string& InstallPath();
std::string& ConfigFolderName();
