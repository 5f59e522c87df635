// The shipped game data for targets that fuzz commands and chunks against
// the real tables, found as the tests find it: in gamedata/ under the
// working folder (a run from the project root) or else under the source
// tree the target was built from. A target that finds neither stops with a
// message rather than fuzzing a game without its database. Also quiets
// the game's log, which would otherwise write a line for most inputs.
#pragma once

#include "data/database.h"
#include "gameloop/game_log.h"
#include "platform/file.h"
#include "transport/station_layout.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz_data {

// The text of gamedata/<relative>; exits with a message when neither
// place has it.
inline std::string ReadGameDataFile(const std::string& relative) {
    std::string text;
    for (const std::string& base : {std::string("gamedata"), std::string(MD_SOURCE_DIR) + "/gamedata"}) {
        const std::string path = base + "/" + relative;
        if (plat::ReadWholeFile(path, text))
            return text;
    }
    std::fprintf(stderr,
                 "fuzz target: cannot read gamedata/%s in the working folder or in %s/gamedata; "
                 "run it from the project root\n",
                 relative.c_str(), MD_SOURCE_DIR);
    std::exit(1);
}

// Reads and applies the shipped database; exits when it does not load.
inline void LoadDatabase() {
    const std::string text = ReadGameDataFile("config/MDConfig.gen");
    GetDatabase().Init();
    if (!GetDatabase().Read(text) || !GetDatabase().ApplyAllTables(KindSelector::All)) {
        std::fprintf(stderr, "fuzz target: the shipped database does not load\n");
        std::exit(1);
    }
}

// Reads the shipped station layouts; exits when they have errors.
inline void LoadStationLayouts() {
    const std::string text = ReadGameDataFile("station_config.txt");
    if (GetStationLayouts().Read(text, "station_config.txt") != 0) {
        std::fprintf(stderr, "fuzz target: the shipped station layouts have errors\n");
        std::exit(1);
    }
}

// Drops the game's log lines: refused commands are the usual case here.
inline void QuietGameLog() {
    SetGameLogSink([](const std::string&) {});
}

} // namespace fuzz_data
