// The shipped database read into the process-wide tables, for tests that
// need the real game data (tests/shipped_layouts.h adds the station
// layouts). Tests run from the project root, where gamedata/ lies. The
// loader tells on stderr which step failed.
#pragma once

#include "data/database.h"
#include "platform/file.h"

#include <cstdio>
#include <string>

inline constexpr const char* kShippedDatabasePath = "gamedata/config/MDConfig.gen";

// Reads the shipped database into `db` (a fresh Init first) and applies all
// its tables; false when the file is missing, does not parse or a table
// does not apply.
inline bool LoadShippedDatabase(Database& db = GetDatabase()) {
    std::string text;
    if (!plat::ReadWholeFile(kShippedDatabasePath, text)) {
        std::fprintf(stderr, "shipped data: cannot read %s\n", kShippedDatabasePath);
        return false;
    }
    db.Init();
    if (!db.Read(text)) {
        std::fprintf(stderr, "shipped data: %s does not parse\n", kShippedDatabasePath);
        return false;
    }
    if (!db.ApplyAllTables(KindSelector::All)) {
        std::fprintf(stderr, "shipped data: the tables of %s do not apply\n", kShippedDatabasePath);
        return false;
    }
    return true;
}
