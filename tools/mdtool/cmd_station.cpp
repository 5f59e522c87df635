// mdtool station: checks and lists a station layout file against the
// `Station` rows of the default game data.
#include "tools/mdtool/command.h"
#include "tools/mdtool/tool_args.h"
#include "tools/mdtool/tool_game.h"

#include "data/database.h"
#include "data/generated/route_tables.h"
#include "files/file_location_hooks.h"
#include "files/virtual_file_system.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "transport/station.h"
#include "transport/station_layout.h"
#include "transport/transport_log.h"
#include "view/installed_pictures.h"

#include <cstdio>
#include <string>

namespace mdtool {
namespace {

// Checks station layouts against the station kinds of the database, or lists the stations of a
// saved game. RunLayouts needs no game: it fills the shared layouts object from a given file or
// from the default data, prints it, then loads the database and compares the two. RunList sets up
// and loads a whole game in a fixed order before it walks the stations. Findings go to standard
// error and the listings to standard output, so the two can be separated.
constexpr const char* kStationUsage = "station layouts [FILE] | station list FILE [--data FOLDER] [--slots]";
constexpr const char* kGameData = "gamedata";

// Prints how many entries of each table are in use, not how large the tables are. A route has no
// used flag and counts when it holds at least one waypoint.
void PrintLayout(uint32_t number, const StationLayout& layout) {
    // The lambda is generic because the tables hold different entry types; all it asks of an entry
    // is a used member.
    auto count = [](const auto& table) {
        uint32_t used = 0;
        for (const auto& entry : table)
            used += entry.used ? 1 : 0;
        return used;
    };
    uint32_t routes = 0;
    for (const WaypointList& route : layout.routes)
        routes += route.Count() > 0 ? 1 : 0;
    std::printf("layout %u: areas %u, loading areas %u, points %u, load points %u, connection points %u, "
                "parts %u, routes %u\n",
                number, count(layout.areas), layout.LoadAreaCount(), count(layout.points),
                count(layout.loadPoints), count(layout.connPoints), count(layout.parts), routes);
}

int RunLayouts(const Args& args) {
    if (args.size() > 2)
        return Usage(kStationUsage);
    std::vector<std::string> layoutProblems;
    StationLayouts& layouts = GetStationLayouts();
    bool read = false;
    if (args.size() == 2) {
        std::string text;
        if (!plat::ReadWholeFile(args[1], text))
            return Fail("cannot read " + args[1]);
        // The layouts object is shared, so it is emptied first and then holds the layouts of this
        // file alone.
        layouts.Clear();
        layouts.Read(text, args[1], &layoutProblems);
        // Complaints about the text do not stop the run. They are collected in layoutProblems,
        // printed below and counted in the exit status.
        read = true;
    } else {
        // The virtual file system is reset and its source types registered before the data folder
        // is added as a "file" source. If adding it fails, the configuration is not read at all.
        VfsShutdown();
        RegisterStandardSourceTypes();
        read = VfsAddSource("file", kGameData) && LoadStationConfig(kStationConfigPath, &layoutProblems);
    }
    for (const std::string& line : layoutProblems)
        std::fprintf(stderr, "mdtool: %s\n", Printable(line).c_str());
    const uint32_t warnings = uint32_t(layoutProblems.size());
    if (!read)
        return Fail("no station layouts read");
    for (uint32_t n = 0; n < layouts.Size(); ++n) {
        // A number without a layout gives null and is passed over, so the printed numbers can have
        // gaps.
        if (const StationLayout* layout = layouts.Get(n))
            PrintLayout(n, *layout);
    }

    Database& database = GetDatabase();
    // Needed for a given file as well: the kinds refer to layouts by number, and the check
    // compares those numbers with the layouts read above.
    if (!database.ReadFile(kDefaultDatabase) || !database.ApplyAllTables(KindSelector::All))
        return Fail(std::string("cannot read the station kinds of ") + kDefaultDatabase);
    const std::vector<std::string> problems = CheckStationKinds(layouts);
    for (const std::string& problem : problems)
        std::fprintf(stderr, "mdtool: %s\n", Printable(problem).c_str());
    for (int32_t kind = 0; kind < StationTable::RowCount(); ++kind) {
        if (const StationRow* row = StationTable::Find(kind))
            std::printf("kind %d %s: mode %d, %d x %d, layout %d, loading areas %u\n", kind,
                        Printable(row->Name).c_str(), row->ConnectionType, row->XSizeInMapSquares,
                        row->YSizeInMapSquares, row->LayoutIndex, GetLoadAreaCountForKind(kind));
    }
    // Tested last, so that a run with findings still prints the full listing before it exits with
    // 1.
    if (warnings > 0 || !problems.empty()) {
        std::fprintf(stderr, "mdtool: %u warnings, %zu problems\n", warnings, problems.size());
        return 1;
    }
    return 0;
}

// The stations of a saved game, one line each: id, kind, position, owner
// and name.
int RunList(Args args) {
    // --slots adds what vehicles hold at each station: the vehicles keyed
    // to it, its reserved loading areas and its busy slot.
    const bool slots = args.size() > 2 && args.back() == "--slots";
    // Args is taken by value so that the flag can be removed here. The count checks below then see
    // the same list with or without it: "list FILE --data D --slots" drops from 5 words to 4.
    if (slots)
        args.pop_back();
    if (args.size() != 2 && !(args.size() == 4 && args[2] == "--data"))
        return Usage(kStationUsage);
    const std::string data = args.size() == 4 ? args[3] : kGameData;
    plat::Clock::UseFake(0);
    Game game;
    GameBuilder().WithPictures().Assemble(game);
    if (!LoadToolGameData(data))
        return 1;
    StartGame(game, 0);
    // Only a saved game will do here; there is no second try as a world file.
    if (!LoadGame(game, args[1]))
        return Fail(args[1] + ": not a saved game this build can load");
    for (const Station* station : AllStations(game.GetWorld())) {
        std::printf("station %u kind %d at %d %d owner %d %s", station->GetId(), station->GetKind(),
                    station->GetOriginX(), station->GetOriginY(), station->GetOwner(),
                    Printable(station->GetName()).c_str());
        if (slots) {
            // Bit n stands for loading area n, and the mask is printed in decimal: areas 0 and 3
            // reserved give 1 + 8 = 9. The loop ends at 32 because the mask has 32 bits.
            uint32_t reserved = 0;
            for (uint32_t n = 0; n < 32; ++n)
                reserved |= station->IsLoadAreaReserved(n) ? 1u << n : 0u;
            std::printf(" vehicles %zu reserved %u busy %u", station->GetVehicles().size(), reserved,
                        unsigned(station->GetBusySlot()));
        }
        std::printf("\n");
    }
    return 0;
}

int RunStation(const Args& args) {
    if (!args.empty() && args[0] == "layouts")
        return RunLayouts(args);
    if (!args.empty() && args[0] == "list")
        return RunList(args);
    return Usage(kStationUsage);
}

} // namespace

MDTOOL_COMMAND("station", kStationUsage, RunStation);

} // namespace mdtool
