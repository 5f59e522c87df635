/*
 * Hands out a world's rules, which a reset returns to their defaults, and two path strings kept
 * once for the whole process.
 */
#include "world/game_settings.h"

#include "world/world.h"

UiState& GetUiState() {
    return CurrentWorld().uiState;
}

UiState& RulesOf(World& world) {
    return world.uiState;
}

void ResetUiState() {
    ResetUiState(CurrentWorld());
}

void ResetUiState(World& world) {
    world.uiState = UiState{};
}

std::string& InstallPath() {
    static std::string path = ".";
    return path;
}

std::string& ConfigFolderName() {
    static std::string name = "config";
    return name;
}
