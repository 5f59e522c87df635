// mdtool route: the route the graph of road or track gives between two
// tiles of a saved game, and the size of each mode's graph.
#include "tools/mdtool/command.h"
#include "tools/mdtool/tool_game.h"

#include "files/chunk_stream.h"
#include "files/file_stream.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "platform/clock.h"
#include "transport/route_planner.h"
#include "view/installed_pictures.h"
#include "world/object_manager.h"
#include "world/world.h"
#include "world/world_map.h"
#include "world/world_sections.h"

#include <charconv>
#include <cstdio>

namespace mdtool {
namespace {

// Asks the prebuilt graph of road or track for a route, or prints how large both graphs are. The
// two forms share RouteTool, which sets up a game, loads the file and builds the graphs; RunRoute
// hands over to RunGraph when the first word is "graph". The planners are not members of RouteTool
// but are fetched by mode through EnsureRoutePlanner, so nothing may be asked of them until Load
// has returned true.
constexpr const char* kRouteUsage =
    "route FILE X1 Y1 X2 Y2 --mode road|track [--data FOLDER] | route graph FILE [--data FOLDER]";

// Accepts a bare decimal number from 0 to 65535, with nothing before or after it. Whether the tile
// is on the map can be told only once the map is loaded, so RunRoute tests that later.
bool ParseCoordinate(const std::string& text, uint32_t& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value <= 0xFFFF;
}

// Holds the game for the length of a command. The caller keeps it alive while it uses the map and
// the planners, and stops when Load returns false, since the reason is already printed by then.
struct RouteTool {
    Game game;
    // The fake clock comes first, so the game is assembled and later loaded under it and not under
    // real time.
    RouteTool() {
        plat::Clock::UseFake(0);
        GameBuilder().WithPictures().Assemble(game);
    }
    RouteTool(const RouteTool&) = delete;
    RouteTool& operator=(const RouteTool&) = delete;

    // Loads the file and builds both graphs afresh; false after a line
    // saying why.
    bool Load(const std::string& data, const std::string& path) {
        if (!LoadToolGameData(data))
            return false;
        StartGame(game, 0);
        // The look of the file decides which loader runs. A file taken for a saved game that then
        // fails to load is not tried again as a world.
        const bool loaded =
            LooksLikeSavedGame(path) ? LoadGame(game, path).Ok() : LoadWorldFile(game.GetWorld(), path);
        if (!loaded) {
            Fail(path + ": not a saved game or world this build can load");
            return false;
        }
        // The graphs come from the loaded world, so this has to follow the load. Both are built
        // whichever mode was asked for, because the graph report prints both.
        for (uint32_t mode : {kRouteModeRoad, kRouteModeTrack})
            EnsureRoutePlanner(mode).BuildGraph(true);
        return true;
    }
};

int RunGraph(const Args& args) {
    std::string data = "gamedata";
    // The word "graph" is args[0] and the file args[1], so the count is 2, or 4 with a data
    // folder.
    if (args.size() == 4 && args[2] == "--data")
        data = args[3];
    else if (args.size() != 2)
        return Usage(kRouteUsage);
    RouteTool tool;
    if (!tool.Load(data, args[1]))
        return 1;
    // The mode constants index this array, so road has to be 0 and track 1.
    static constexpr const char* kNames[] = {"road", "track"};
    for (uint32_t mode : {kRouteModeRoad, kRouteModeTrack}) {
        const RoutePlanner& planner = EnsureRoutePlanner(mode);
        std::printf("%s nodes %u edges %u\n", kNames[mode], planner.NodeCount(), planner.EdgeCount());
    }
    return 0;
}

int RunRoute(const Args& args) {
    if (!args.empty() && args[0] == "graph")
        return RunGraph(args);
    if (args.size() != 7 && args.size() != 9)
        return Usage(kRouteUsage);
    uint32_t coordinates[4];
    for (size_t i = 0; i < 4; ++i)
        if (!ParseCoordinate(args[1 + i], coordinates[i]))
            return Usage(kRouteUsage);
    std::string data = "gamedata";
    uint32_t mode = 0;
    bool haveMode = false;
    for (size_t i = 5; i + 1 < args.size(); i += 2) {
        // A second --mode, or a mode such as "water", fails this test and ends in the usage text.
        if (args[i] == "--mode" && !haveMode && (args[i + 1] == "road" || args[i + 1] == "track")) {
            mode = args[i + 1] == "road" ? kRouteModeRoad : kRouteModeTrack;
            haveMode = true;
        } else if (args[i] == "--data") {
            data = args[i + 1];
        } else {
            return Usage(kRouteUsage);
        }
    }
    if (!haveMode)
        return Usage(kRouteUsage);

    RouteTool tool;
    if (!tool.Load(data, args[0]))
        return 1;
    const MapGrid& map = GetWorldMap();
    if (!map.InMap(coordinates[0], coordinates[1]) || !map.InMap(coordinates[2], coordinates[3]))
        return Fail("a point lies outside the " + std::to_string(map.GetWidth()) + " x " +
                    std::to_string(map.GetHeight()) + " map");

    WaypointList route;
    const uint32_t cost = EnsureRoutePlanner(mode).FindRoute(coordinates[0], coordinates[1], coordinates[2],
                                                             coordinates[3], &route, nullptr, nullptr);
    // A cost of 0 is the planner's sign for no route, and the command then exits with 1.
    if (cost == 0) {
        std::printf("no route\n");
        return 1;
    }
    // The list runs from the goal back to the start.
    for (uint32_t i = route.Count(); i-- > 0;)
        std::printf("%u %u\n", route.Get(i).x, route.Get(i).y);
    std::printf("cost %u\n", cost);
    return 0;
}

} // namespace

MDTOOL_COMMAND("route", kRouteUsage, RunRoute);

} // namespace mdtool
