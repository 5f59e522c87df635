// mdtool path: the route the game would search between two tiles of a
// saved game, in one transport mode.
#include "tools/mdtool/command.h"
#include "tools/mdtool/tool_game.h"

#include "files/chunk_stream.h"
#include "files/file_stream.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "platform/clock.h"
#include "transport/route_search.h"
#include "view/installed_pictures.h"
#include "world/object_manager.h"
#include "world/world.h"
#include "world/world_map.h"
#include "world/world_sections.h"

#include <charconv>
#include <cstdio>

namespace mdtool {
namespace {

// Runs the game's route search once over a loaded save or world and prints the waypoints, the cost
// and the number of expansions. RunPath checks the whole command line before it loads anything.
// After that the order matters: fake clock, assembled game, tool data, started game, loaded file,
// open-water marking, and then the map lookup and the search, which work on the state those steps
// leave behind.
constexpr const char* kPathUsage = "path FILE X1 Y1 X2 Y2 --mode road|track|water|air [--data FOLDER]";

// The whole text must be a plain decimal number: from_chars takes no leading blank or sign, and
// the end check turns down "12a", where parsing stops at the a. 65535 passes and 65536 does not.
bool ParseCoordinate(const std::string& text, uint32_t& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value <= 0xFFFF;
}

// The position in kNames is the mode number handed to the search, so the order of the names is
// fixed: "water" gives 2. On false, mode keeps its old value.
bool ParseMode(const std::string& text, uint32_t& mode) {
    static constexpr const char* kNames[] = {"road", "track", "water", "air"};
    for (uint32_t m = 0; m < kTransportModeCount; ++m) {
        if (text == kNames[m]) {
            mode = m;
            return true;
        }
    }
    return false;
}

int RunPath(const Args& args) {
    if (args.size() != 7 && args.size() != 9)
        return Usage(kPathUsage);
    uint32_t coordinates[4];
    for (size_t i = 0; i < 4; ++i)
        if (!ParseCoordinate(args[1 + i], coordinates[i]))
            return Usage(kPathUsage);
    std::string data = "gamedata";
    uint32_t mode = 0;
    bool haveMode = false;
    // Options come in pairs from index 5, one pair for 7 arguments and two for 9. A --mode after
    // an accepted one ends in the usage text; a repeated --data replaces the folder.
    for (size_t i = 5; i + 1 < args.size(); i += 2) {
        if (args[i] == "--mode" && !haveMode)
            haveMode = ParseMode(args[i + 1], mode);
        else if (args[i] == "--data")
            data = args[i + 1];
        else
            return Usage(kPathUsage);
    }
    if (!haveMode)
        return Usage(kPathUsage);

    plat::Clock::UseFake(0);
    Game game;
    GameBuilder().WithPictures().Assemble(game);
    if (!LoadToolGameData(data))
        return 1;
    StartGame(game, 0);
    // The file is tried as a world just when it fails to load as a saved game.
    if (!LoadGame(game, args[0]) && !LoadWorldFile(game.GetWorld(), args[0]))
        return Fail(args[0] + ": not a saved game or world this build can load");
    // A loaded game redoes its open-water marking.
    MarkOpenWaterTiles();
    const MapGrid& map = GetWorldMap();
    if (!map.InMap(coordinates[0], coordinates[1]) || !map.InMap(coordinates[2], coordinates[3]))
        return Fail("a point lies outside the " + std::to_string(map.GetWidth()) + " x " +
                    std::to_string(map.GetHeight()) + " map");

    WaypointList route;
    const uint32_t result = SearchRouteByMode(mode, coordinates[0], coordinates[1], coordinates[2],
                                              coordinates[3], &route, nullptr, -1, 0, nullptr, nullptr);
    if (result == 0) {
        std::printf("no path\n");
        return 1;
    }
    for (uint32_t i = 0; i < route.Count(); ++i)
        std::printf("%u %u\n", route.Get(i).x, route.Get(i).y);
    const RouteSearchReport& report = LastRouteSearch();
    std::printf("cost %u expansions %llu\n", report.cost, static_cast<unsigned long long>(report.expansions));
    return 0;
}

} // namespace

MDTOOL_COMMAND("path", kPathUsage, RunPath);

} // namespace mdtool
