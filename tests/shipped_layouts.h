// The shipped station layouts read into the game's layouts, beside the
// shipped database, for tests that place stations. Kept apart from
// tests/shipped_data.h so that the database loader pulls in no transport
// header.
#pragma once

#include "platform/file.h"
#include "tests/shipped_data.h"
#include "transport/station_layout.h"

#include <cstdio>
#include <string>

inline constexpr const char* kShippedStationLayoutsPath = "gamedata/station_config.txt";

// Replaces the game's station layouts by the shipped ones; false when the
// file is missing or has errors.
inline bool LoadShippedStationLayouts() {
    std::string text;
    if (!plat::ReadWholeFile(kShippedStationLayoutsPath, text)) {
        std::fprintf(stderr, "shipped data: cannot read %s\n", kShippedStationLayoutsPath);
        return false;
    }
    GetStationLayouts().Clear();
    const uint32_t errors = GetStationLayouts().Read(text, "station_config.txt");
    if (errors != 0) {
        std::fprintf(stderr, "shipped data: %u errors in %s\n", unsigned(errors), kShippedStationLayoutsPath);
        return false;
    }
    return true;
}

// The shipped database and station layouts.
inline bool LoadShippedGameData() {
    return LoadShippedDatabase() && LoadShippedStationLayouts();
}
