// A command's query answers what executing it would give, accepted or
// refused with the same reason and the same cost, and leaves the game's
// world as it was: for every kind of command, where it is accepted and
// where it is refused.
#include "gameloop/building_commands.h"
#include "gameloop/company_commands.h"
#include "gameloop/game_rules.h"
#include "gameloop/mission_goal_commands.h"
#include "gameloop/rename_commands.h"
#include "gameloop/route_commands.h"
#include "gameloop/station_commands.h"
#include "gameloop/station_upgrade_commands.h"
#include "gameloop/vehicle_commands.h"
#include "tests/game/played_game.h"
#include "tests/gameloop/same_answer.h"
#include "transport/station_upgrade.h"
#include "vehicles/schedule.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace played;

// Row numbers handed to the route commands as the kind of way to build or remove. The type
// matters: the templates below deduce their arguments from it, and where a command is given a
// wider row the table casts it.
constexpr uint16_t kQueryTrackRow = 1, kQueryRoadRow = 8, kQueryTrackBridgeRow = 9;

// Where the rows build: free lots found once the game stands.
struct QueryPlace {
    // Held by reference, so a place must not outlive the played game it was made from.
    PlayedGame& played;
    // Each pair is the x and y of a lot's corner. The rows name lots by index, and nothing checks
    // that index when a row is made.
    std::vector<std::pair<uint32_t, uint32_t>> lots;
    // Where the rows that searched for room built, by row.
    std::map<std::string, std::pair<uint32_t, uint32_t>> spots;
    // The price the last row's answer told.
    int64_t lastPrice = 0;
    // The sum is done in signed 32 bits and then narrowed to the map's 16: a lot whose corner is
    // at x 40 gives 44 for dx 4. Makers whose commands take unsigned tiles widen the result again.
    int16_t X(size_t lot, int32_t dx) const { return int16_t(int32_t(lots[lot].first) + dx); }
    int16_t Y(size_t lot, int32_t dy) const { return int16_t(int32_t(lots[lot].second) + dy); }
};

using MakeCommand = std::function<std::unique_ptr<GameCommand>(QueryPlace&)>;

// A row holds a recipe, not a command. The command is made only when the row's turn comes, so it
// can look up ids, tiles and prices that the rows before have left behind.
struct QueryRow {
    const char* name;
    MakeCommand make;
    // The answer expected from executing. It also decides whether the command's type counts as
    // covered on the accepted or on the refused side.
    bool accepted;
    // Commits the tentative piece of the row before, at the price that
    // row's answer told.
    bool commitsPrevious = false;
};

// For commands that need nothing from the place. The arguments are copied into the closure with
// exactly the types written in the table, which is why the rows spell out casts such as uint8_t(0)
// and std::string("Nowhere").
template <typename C, typename... A>
MakeCommand Fixed(A... args) {
    return [=](QueryPlace&) -> std::unique_ptr<GameCommand> { return std::make_unique<C>(args...); };
}

// The first station kind of a transport mode (0 road, 1 track, 2 water,
// 3 air).
uint32_t QueryStationKind(int32_t mode) {
    // Kind numbers without a row are skipped, and the lowest number of the mode wins. A mode that
    // no row has gives 0 as well.
    for (int32_t kind = 0; kind < StationTable::RowCount(); ++kind)
        if (const StationRow* row = StationTable::Find(kind); row && row->ConnectionType == mode)
            return uint32_t(kind);
    return 0;
}

// 0xFFFFFF stands for no station. The command is then still made, and the row's expected answer
// shows the failure instead of a null pointer ending the run.
uint32_t StationIdAt(QueryPlace& place, size_t lot, int32_t dx, int32_t dy) {
    const Station* station = StationAtTile(place.X(lot, dx), place.Y(lot, dy));
    return station ? station->GetId() : 0xFFFFFFu;
}

// Counts on the newest vehicle standing last in the list. The rows that schedule and sell the bus
// both use it, so no row between them may buy another vehicle.
uint32_t LastVehicleId() {
    const std::vector<Vehicle*> vehicles = AllVehicles();
    return vehicles.empty() ? 0xFFFFFFu : vehicles.back()->GetId();
}

// The rail line's first stop, along which its track runs.
LayoutTile RailStop(const QueryPlace& place) {
    // The played game's ends hold a pair of stops for each line; index 2 is the rail line, index 0
    // the first bus line that BusSchedule uses.
    return place.played.ends[2].first;
}

// The command made at a tile of a lot.
template <typename C, typename... A>
MakeCommand OnLot(size_t lot, int32_t dx, int32_t dy, A... args) {
    // The lot's corner is read when the row runs, not when the table is built. OnLot for lot 5 at
    // (2, 2) with the corner at (40, 60) makes the command at tile (42, 62).
    return [=](QueryPlace& place) -> std::unique_ptr<GameCommand> {
        return std::make_unique<C>(uint32_t(place.X(lot, dx)), uint32_t(place.Y(lot, dy)), args...);
    };
}

// Track across lot 2: tentative (mode 1), or committed (mode 0) at the
// price the row before told.
MakeCommand TrackAcrossLotTwo(uint32_t mode) {
    // Only the mode is captured; the price is read from the place when the row runs. The
    // committing row must therefore follow the tentative one directly, since lastPrice remembers a
    // single row. The tentative command passes 0 as its price.
    return [mode](QueryPlace& p) -> std::unique_ptr<GameCommand> {
        return std::make_unique<TrackRouteCommand>(p.X(2, 1), p.Y(2, 8), p.X(2, 10), p.Y(2, 8),
                                                   kQueryTrackRow, mode,
                                                   mode == 0 ? uint32_t(p.lastPrice) : 0u);
    };
}

// The command made on the rail line's track, dx tiles along from its
// first stop.
template <typename C, typename... A>
MakeCommand OnTheRailLine(int32_t dx, A... args) {
    // The offset goes along x alone, as the track leaves the stop in that direction. Rows that
    // place, commit and remove one signal must use the same dx: 3 for the first signal, 4 for the
    // second kind's.
    return [=](QueryPlace& place) -> std::unique_ptr<GameCommand> {
        const LayoutTile a = RailStop(place);
        return std::make_unique<C>(uint32_t(a.x + dx), uint32_t(a.y), args...);
    };
}

// The schedule of the first bus line, for the last vehicle bought.
std::unique_ptr<GameCommand> BusSchedule(QueryPlace& place) {
    // Needs a vehicle bought by an earlier row and both stops of the first bus line still
    // standing.
    VehicleSchedule form(false, 0);
    // Counts up only when a station is found, so the positions have no gaps: with both ends
    // standing the stops get 0 and 1, with the first one gone the second gets 0.
    uint32_t stop = 0;
    for (const LayoutTile& end : {place.played.ends[0].first, place.played.ends[0].second})
        if (const Station* station = StationAtTile(end.x, end.y))
            form.InsertStationStop(stop++, station->GetId(), 0, 1);
    std::vector<uint8_t> flat;
    // An ASSERT cannot be used in a function that returns a value. A failure is recorded here and
    // the command is made from whatever bytes were written.
    EXPECT_TRUE(form.WriteFlat(flat, kMaxPayloadSize));
    return std::make_unique<SetScheduleCommand>(LastVehicleId(), flat);
}

// The command made at the first of the tiles where its query accepts it,
// remembered under the row's name; the last tile's when none does.
using MakeAt = std::function<std::unique_ptr<GameCommand>(uint32_t x, uint32_t y)>;
// Searches by asking only: nothing is executed here. The test queries the returned command once
// more between its two hashes and then executes it. The list of tiles must not be empty, as the
// fallback takes its last one.
std::unique_ptr<GameCommand> FirstAccepted(QueryPlace& place, const std::string& name,
                                           const std::vector<std::pair<uint32_t, uint32_t>>& tiles,
                                           MakeAt make) {
    for (const auto& [x, y] : tiles) {
        std::unique_ptr<GameCommand> command = make(x, y);
        if (command->Query(*place.played.game).accepted) {
            // Later rows find the tile again by this name, so it must be spelled the same there.
            // Nothing is remembered when no tile was accepted.
            place.spots[name] = {x, y};
            return command;
        }
    }
    // Records the failure without stopping, then still hands back a command, so the caller never
    // has a null pointer to query.
    ADD_FAILURE() << "no room for " << name;
    return make(tiles.back().first, tiles.back().second);
}

// A few tiles of every lot from the first given on.
std::vector<std::pair<uint32_t, uint32_t>> LotTiles(const QueryPlace& place, size_t firstLot) {
    // Six tiles a lot, in the order (1, 1), (4, 1), (7, 1), (1, 4), (4, 4), (7, 4), before the
    // next lot is tried. With the 14 lots the test demands, starting at lot 13 leaves one lot and
    // six tiles.
    std::vector<std::pair<uint32_t, uint32_t>> tiles;
    for (size_t lot = firstLot; lot < place.lots.size(); ++lot)
        for (int32_t dy : {1, 4})
            for (int32_t dx : {1, 4, 7})
                tiles.push_back({uint32_t(place.X(lot, dx)), uint32_t(place.Y(lot, dy))});
    return tiles;
}

// A station of the tool's type where one fits, from lot 13 on.
template <typename C>
MakeCommand StationWithRoom(const char* name, uint32_t kind) {
    // The name is kept as a bare pointer, so it must be a literal or live as long as the row. All
    // the station rows search the same lots; each one is executed before the next searches, so its
    // query already sees the stations built before it.
    return [name, kind](QueryPlace& p) {
        return FirstAccepted(p, name, LotTiles(p, 13), [kind](uint32_t x, uint32_t y) {
            return std::make_unique<C>(x, y, uint8_t(0), kind, 0u, 0u);
        });
    };
}

// The station a row built, by its name.
uint32_t StationBuiltBy(QueryPlace& place, const std::string& name) {
    // Looks the name up without adding it, so a row that built nothing ends in the id for no
    // station rather than in some default tile.
    const auto spot = place.spots.find(name);
    const Station* station = spot == place.spots.end()
                                 ? nullptr
                                 : StationAtTile(int32_t(spot->second.first), int32_t(spot->second.second));
    return station ? station->GetId() : 0xFFFFFFu;
}

// A water tower beside the track laid on lot 1, built or placed
// tentatively, remembered under the name.
MakeCommand WaterTowerBesideTheTrack(const char* name, uint32_t preview) {
    // The track runs along the lot's y offset 4 from x 1 to 10, with a stretch at 4 and 5 removed
    // again by then. The tiles directly beside it, at y 3 and 5, are tried before those one
    // further off, at 2 and 6: 40 candidates in all. A preview of 1 places the tower tentatively,
    // 0 builds it.
    return [name, preview](QueryPlace& place) {
        std::vector<std::pair<uint32_t, uint32_t>> tiles;
        for (int32_t dy : {3, 5, 2, 6})
            for (int32_t dx = 1; dx <= 10; ++dx)
                tiles.push_back({uint32_t(place.X(1, dx)), uint32_t(place.Y(1, dy))});
        return FirstAccepted(place, name, tiles, [preview](uint32_t x, uint32_t y) {
            return std::make_unique<BuildWaterTowerCommand>(x, y, preview, 0u);
        });
    };
}

// The command of the class along a stretch of a lot, from (x1, y1) to
// (x2, y2) inside it, with the rest of its arguments.
template <typename C, typename... A>
MakeCommand AcrossLot(size_t lot, int32_t x1, int32_t y1, int32_t x2, int32_t y2, A... args) {
    // The tiles stay 16-bit here, unlike in OnLot, as the route commands take them so. For lot 12
    // with its corner at (40, 60), the stretch from (1, 1) to (10, 6) runs from (41, 61) to (50,
    // 66).
    return [=](QueryPlace& p) -> std::unique_ptr<GameCommand> {
        return std::make_unique<C>(p.X(lot, x1), p.Y(lot, y1), p.X(lot, x2), p.Y(lot, y2), args...);
    };
}

// The command made at the tile a row before remembered under the name.
template <typename C, typename... A>
MakeCommand AtSpot(const char* name, A... args) {
    // The subscript adds an entry at (0, 0) for a name not yet remembered, so the row that
    // searched must stand earlier in the table and have found its tile.
    return [=](QueryPlace& place) -> std::unique_ptr<GameCommand> {
        const auto spot = place.spots[name];
        return std::make_unique<C>(spot.first, spot.second, args...);
    };
}

// The first of the company's stations that can grow a kind up.
std::unique_ptr<GameCommand> StationUpgrade(QueryPlace&) {
    // Takes whichever station of company 0 comes first, which need not be the bus stop the row is
    // named after. The owner and the next kind are checked first, so CanUpgradeStation is asked
    // only about a real step; the tile it writes to x and y goes into the command.
    for (const Station* station : AllStations()) {
        int32_t x = 0, y = 0;
        const int32_t next = GetStationUpgradeIndex(station->GetKind(), 0);
        if (station->GetOwner() == 0 && next >= 0 && CanUpgradeStation({station->GetId(), next}, 0, &x, &y))
            return std::make_unique<StationUpgradeCommand>(station->GetId(), uint32_t(next), uint32_t(x),
                                                           uint32_t(y));
    }
    // As in FirstAccepted, the failure is noted and a command is returned all the same.
    ADD_FAILURE() << "no station of the company can grow";
    return std::make_unique<StationUpgradeCommand>(0u, 0u, 0u, 0u);
}

// Wraps another maker and changes only who gives the command. The id is set after the inner maker
// is done, so it works with makers that look up a tile or an id.
MakeCommand AsSlot(uint8_t slot, MakeCommand make) {
    return [slot, make](QueryPlace& place) {
        std::unique_ptr<GameCommand> command = make(place);
        command->SetPlayerId(slot);
        return command;
    };
}

// The game's rules with train conflicts switched and the difficulty given.
MakeCommand Rules(uint32_t mask, uint32_t difficulty) {
    // Changes a copy of the rules in force at the row's turn. Train conflicts are flipped rather
    // than set to a fixed value, so the command always asks for a real change. Both rows fill in
    // both fields; the mask tells which rule is meant.
    return [mask, difficulty](QueryPlace&) -> std::unique_ptr<GameCommand> {
        UiState rules = GetUiState();
        rules.TrainConflicts = rules.TrainConflicts ? 0 : 1;
        rules.Difficulty = difficulty;
        return std::make_unique<SetGameRulesCommand>(rules, mask);
    };
}

// Run in order on one game: a row may stand on what the rows before built.
std::vector<QueryRow> QueryRows() {
    // Looked up once while the table is built, before any row has run and outside any world scope.
    // Only table data may be read here; whatever depends on the world belongs inside a maker.
    const uint32_t road = QueryStationKind(0), rail = QueryStationKind(1), air = QueryStationKind(3);
    // The rows are spread over the lots so that one does not block another: fixed rows use lots 0
    // to 3, 5 to 7 and 9 to 12, while the searches start at lot 4 for the switch, 8 for the
    // storage hall and 13 for stations. A new row needs ground that no other expects to be free,
    // and must not come between a tentative row and the one that commits it.
    return {
        // Ways.
        {"a road on a lot", AcrossLot<TrackRouteCommand>(12, 1, 1, 10, 6, kQueryRoadRow, 0u, 0u), true},
        {"a way off the map",
         Fixed<TrackRouteCommand>(int16_t(-2), int16_t(5), int16_t(300), int16_t(-1), kQueryTrackRow, 0u, 0u),
         false},
        {"a track placed tentatively", TrackAcrossLotTwo(1), true},
        {"that track committed at its price", TrackAcrossLotTwo(0), true, true},
        {"a computer's track on a lot",
         AcrossLot<ComputerRouteCommand>(1, 1, 4, 10, 4, kQueryTrackRow, uint16_t(0)), true},
        {"a computer's way off the map",
         Fixed<ComputerRouteCommand>(int16_t(-2), int16_t(5), int16_t(3), int16_t(5), kQueryTrackRow,
                                     uint16_t(0)),
         false},
        {"a computer's free track bending on a lot",
         AcrossLot<ComputerRouteCommand>(3, 4, 4, 10, 6, kQueryTrackRow, uint16_t(8 | 16)), true},
        {"a computer's bridge too short to span",
         AcrossLot<ComputerRouteCommand>(3, 1, 7, 5, 7, kQueryTrackBridgeRow, uint16_t(0)), false},
        {"a stretch of that track removed", AcrossLot<RemoveRouteCommand>(1, 4, 4, 5, 4, kQueryTrackRow, 0u),
         true},
        {"a removal where nothing stands", AcrossLot<RemoveRouteCommand>(2, 2, 2, 6, 2, kQueryTrackRow, 0u),
         false},
        {"the build closed", Fixed<RefreshRouteCacheCommand>(), true},
        {"a signal placed tentatively on the rail line", OnTheRailLine<SignalCommand>(3, 1u, 0u, 0u), true},
        {"that signal committed", OnTheRailLine<SignalCommand>(3, 0u, 0u, 0u), true, true},
        {"a signal off the map", Fixed<SignalCommand>(999u, 5u, 1u, 0u, 0u), false},
        {"that signal removed", OnTheRailLine<RemoveSignalCommand>(3), true},
        {"a signal removed where none stands", Fixed<RemoveSignalCommand>(999u, 5u), false},
        {"a signal of the second kind placed tentatively", OnTheRailLine<SignalCommand>(4, 1u, 0u, 1u), true},
        {"the second kind's signal committed", OnTheRailLine<SignalCommand>(4, 0u, 0u, 1u), true, true},
        {"that signal committed again", OnTheRailLine<SignalCommand>(4, 0u, 0u, 1u), true},
        {"special track of no type",
         Fixed<BuildSpecialTrackCommand>(5u, 5u, uint8_t(0), uint8_t(0), 99999u, 0u), false},
        {"a switch placed tentatively",
         [](QueryPlace& p) {
             // Only placed tentatively here, and remembered as "switch". The three rows after it
             // work on that tile: the commit, a second one over it, and the same command from an
             // empty slot.
             return FirstAccepted(p, "switch", LotTiles(p, 4), [](uint32_t x, uint32_t y) {
                 return std::make_unique<BuildSpecialTrackCommand>(x, y, uint8_t(0), uint8_t(1),
                                                                   uint32_t(kQueryTrackRow), 1u);
             });
         },
         true},
        {"that switch committed",
         AtSpot<BuildSpecialTrackCommand>("switch", uint8_t(0), uint8_t(1), uint32_t(kQueryTrackRow), 0u),
         true, true},
        {"a switch over the company's own",
         AtSpot<BuildSpecialTrackCommand>("switch", uint8_t(0), uint8_t(1), uint32_t(kQueryTrackRow), 1u),
         true},
        {"a switch for a company of an empty slot",
         AsSlot(3, AtSpot<BuildSpecialTrackCommand>("switch", uint8_t(0), uint8_t(1),
                                                    uint32_t(kQueryTrackRow), 0u)),
         false},
        {"sprite cells on a lot",
         [](QueryPlace& p) -> std::unique_ptr<GameCommand> {
             return std::make_unique<PlaceSpriteCellsCommand>(uint32_t(p.X(3, 2)), uint32_t(p.Y(3, 2)), 3u,
                                                              1u);
         },
         true},
        {"sprite cells off the map", Fixed<PlaceSpriteCellsCommand>(0xFFFFFFFFu, 3u, 3u, 1u), false},
        // Stations.
        {"a bus stop on a lot",
         [road](QueryPlace& p) -> std::unique_ptr<GameCommand> {
             // The stop at (4, 2) of lot 0 is what the rename, restyle and extension rows look up
             // by its tile, so all four have to move together.
             return std::make_unique<BuildStationCommand>(uint32_t(p.X(0, 4)), uint32_t(p.Y(0, 2)),
                                                          uint8_t(0), road, 0u, 0u);
         },
         true},
        {"a station of no kind", Fixed<BuildStationCommand>(20u, 20u, uint8_t(0), 99999u, 0u, 0u), false},
        {"a road tool's stop", StationWithRoom<BuildStationCommand25>("a road tool's stop", road), true},
        {"a road tool's stop on the first", Fixed<BuildStationCommand25>(0u, 0u, uint8_t(0), 99999u, 0u, 0u),
         false},
        {"a rail station", StationWithRoom<BuildStationCommand26>("a rail station", rail), true},
        {"a harbour tool's station of no kind",
         Fixed<BuildStationCommand26>(20u, 20u, uint8_t(0), 99999u, 0u, 0u), false},
        {"an airport", StationWithRoom<BuildStationCommand27>("an airport", air), true},
        {"an airport of no kind", Fixed<BuildStationCommand27>(20u, 20u, uint8_t(0), 99999u, 0u, 0u), false},
        {"the bus stop renamed",
         [](QueryPlace& p) -> std::unique_ptr<GameCommand> {
             // The id exists only once the stop's own row has been executed, hence the lookup by
             // tile inside the maker.
             return std::make_unique<RenameStationCommand>(StationIdAt(p, 0, 4, 2), "Lot Stop");
         },
         true},
        {"a missing station renamed", Fixed<RenameStationCommand>(99999u, std::string("Nowhere")), false},
        {"the bus stop restyled",
         [](QueryPlace& p) -> std::unique_ptr<GameCommand> {
             return std::make_unique<StationRestyleCommand>(StationIdAt(p, 0, 4, 2), 1u);
         },
         true},
        {"a missing station restyled", Fixed<StationRestyleCommand>(99999u, 1u), false},
        {"the bus stop extended",
         [](QueryPlace& p) -> std::unique_ptr<GameCommand> {
             return std::make_unique<BuildStationExtentionCommand>(StationIdAt(p, 0, 4, 2), 0u);
         },
         true},
        {"a missing station extended", Fixed<BuildStationExtentionCommand>(99999u, 1u), false},
        {"the bus stop upgraded", StationUpgrade, true},
        {"a missing station upgraded", Fixed<StationUpgradeCommand>(99999u, 4u, 0u, 0u), false},
        {"the road tool's stop demolished",
         [](QueryPlace& p) -> std::unique_ptr<GameCommand> {
             // The text must match the name given to StationWithRoom, since that is the key its
             // tile was stored under.
             return std::make_unique<DemolishStationCommand>(StationBuiltBy(p, "a road tool's stop"));
         },
         true},
        {"a missing station demolished", Fixed<DemolishStationCommand>(99999u), false},
        // Buildings.
        {"a station upgrade without headquarters", Fixed<UpdateStationCommand>(1u), false},
        {"headquarters on a lot",
         [](QueryPlace& p) -> std::unique_ptr<GameCommand> {
             // The same station upgrade is refused in the row before this one and accepted after
             // it, so the headquarters must stay between the two.
             return std::make_unique<BuildHeadquarterCommand>(uint32_t(p.X(6, 2)), uint32_t(p.Y(6, 2)));
         },
         true},
        {"second headquarters",
         [](QueryPlace& p) -> std::unique_ptr<GameCommand> {
             // On a lot of its own, so that the ground taken by the first headquarters is not what
             // gets it refused.
             return std::make_unique<BuildHeadquarterCommand>(uint32_t(p.X(7, 2)), uint32_t(p.Y(7, 2)));
         },
         false},
        {"a station upgrade bought", Fixed<UpdateStationCommand>(1u), true},
        {"a storage hall",
         [](QueryPlace& p) {
             // The row that demolishes the hall reads the tile back under this name.
             return FirstAccepted(p, "storage hall", LotTiles(p, 8), [](uint32_t x, uint32_t y) {
                 return std::make_unique<BuildStorageHallCommand>(x, y, 0u);
             });
         },
         true},
        {"a storage hall of no type", Fixed<BuildStorageHallCommand>(10u, 10u, 99999u), false},
        {"that storage hall demolished", AtSpot<DemolishStorageHallCommand>("storage hall"), true},
        {"a missing storage hall demolished", Fixed<DemolishStorageHallCommand>(1u, 1u), false},
        {"a water tower beside the track", WaterTowerBesideTheTrack("water tower", 0), true},
        {"a water tower on a lot away from track",
         [](QueryPlace& p) -> std::unique_ptr<GameCommand> {
             // This lot is given no track by the rows, unlike lot 1, where the towers are
             // accepted.
             return std::make_unique<BuildWaterTowerCommand>(uint32_t(p.X(9, 4)), uint32_t(p.Y(9, 4)), 0u,
                                                             0u);
         },
         false},
        {"that water tower demolished", AtSpot<DemolishWaterTowerCommand>("water tower"), true},
        {"a missing water tower demolished", Fixed<DemolishWaterTowerCommand>(1u, 1u), false},
        {"a water tower placed tentatively", WaterTowerBesideTheTrack("tentative tower", 1), true},
        {"that water tower committed at its offered price",
         [](QueryPlace& p) {
             // The inner maker is built and called on the spot, because the offered price is known
             // only now. Written straight into the table, the price would have to be fixed before
             // any row had run.
             return AtSpot<BuildWaterTowerCommand>("tentative tower", 0u, uint32_t(p.lastPrice))(p);
         },
         true, true},
        {"a decoration on a lot",
         [](QueryPlace& p) -> std::unique_ptr<GameCommand> {
             return std::make_unique<PlaceDecorationCommand>(uint32_t(p.X(10, 2)), uint32_t(p.Y(10, 2)), 0u,
                                                             0u, uint8_t(0));
         },
         true},
        {"a decoration off the map", Fixed<PlaceDecorationCommand>(70000u, 5u, 1u, 0u, uint8_t(0)), false},
        {"a decoration placed tentatively", OnLot<PlaceDecorationCommand>(5, 2, 2, 1u, 0u, uint8_t(0)), true},
        {"that decoration committed", OnLot<PlaceDecorationCommand>(5, 2, 2, 0u, 0u, uint8_t(0)), true},
        {"a tentative decoration where one stands",
         OnLot<PlaceDecorationCommand>(5, 2, 2, 1u, 0u, uint8_t(0)), false},
        {"that decoration removed",
         [](QueryPlace& p) -> std::unique_ptr<GameCommand> {
             // The same tile as the first decoration. The one on lot 5 stays, and is what the
             // tentative row above is refused for.
             return std::make_unique<RemoveDecorationCommand>(uint32_t(p.X(10, 2)), uint32_t(p.Y(10, 2)));
         },
         true},
        {"a missing decoration removed", Fixed<RemoveDecorationCommand>(1u, 1u), false},
        {"a factory on a lot",
         [](QueryPlace& p) -> std::unique_ptr<GameCommand> {
             return std::make_unique<BuildFactoryCommand>(uint32_t(p.X(11, 2)), uint32_t(p.Y(11, 2)), 1u, 0u,
                                                          0u);
         },
         true},
        {"a factory off the map", Fixed<BuildFactoryCommand>(99999u, 99999u, 1u, 0u, 0u), false},
        {"a link of a missing building", Fixed<SetBuildingLinkCommand>(99999u, 1u, 2u), false},
        // Vehicles and schedules.
        {"a bus bought", Fixed<BuyVehicleCommand>(uint32_t(kBusType), 0u, 1, 0u), true},
        {"a vehicle of no type bought", Fixed<BuyVehicleCommand>(99999u, 0u, 1, 0u), false},
        {"the bus scheduled", BusSchedule, true},
        {"a missing vehicle scheduled", Fixed<SetScheduleCommand>(99999u, std::vector<uint8_t>{}), false},
        {"the bus sold",
         [](QueryPlace&) -> std::unique_ptr<GameCommand> {
             // Still the bus of the rows above, as no vehicle was bought in between. It is sold
             // only after it has been scheduled.
             return std::make_unique<SellVehicleCommand>(LastVehicleId(), uint8_t(0));
         },
         true},
        {"a missing vehicle sold", Fixed<SellVehicleCommand>(99999u, uint8_t(0)), false},
        {"the first schedule deleted", Fixed<DeleteScheduleCommand>(0u), true},
        {"a missing schedule deleted", Fixed<DeleteScheduleCommand>(99999u), false},
        {"re-buying switched on", Fixed<SetVehicleReBuyCommand>(1u), true},
        {"re-buying switched by a company not the host's", AsSlot(1, Fixed<SetVehicleReBuyCommand>(0u)),
         false},
        // Companies, names and rules.
        {"the company renamed", Fixed<RenameCompanyCommand>(0u, std::string("Query Lines")), true},
        {"the company given a name too long", Fixed<RenameCompanyCommand>(0u, std::string(200, 'x')), false},
        {"the manager renamed", Fixed<RenameManagerCommand>(0u, std::string("Ann Query")), true},
        {"the manager given an empty name", Fixed<RenameManagerCommand>(0u, std::string()), false},
        {"a town renamed", Fixed<RenameTownCommand>(1u, std::string("Queryton")), true},
        {"a missing town renamed", Fixed<RenameTownCommand>(99999u, std::string("Nowhere")), false},
        {"the company's colour", Fixed<SetCompanyColourCommand>(0u, uint8_t(2), uint8_t(2)), true},
        {"a missing company's colour", Fixed<SetCompanyColourCommand>(9u, uint8_t(2), uint8_t(2)), false},
        {"a rule set", Rules(kRuleTrainConflicts, 1), true},
        {"a difficulty out of range", Rules(kRuleDifficulty, 7), false},
        {"the mission's goals set",
         Fixed<SetMissionGoalsCommand>(std::vector<MissionGoal>{{GoalState::Open, GoalKind::Deadline, 1900}}),
         true},
        {"a mission goal of no kind",
         Fixed<SetMissionGoalsCommand>(
             std::vector<MissionGoal>{{GoalState::Open, GoalKind(kGoalKindCount), 1}}),
         false},
        {"a computer company made", Fixed<CreateComputerPlayerCommand>(-1), true},
        {"a computer company made by a company not the host's",
         AsSlot(1, Fixed<CreateComputerPlayerCommand>(-1)), false},
        {"a computer company replaced", Fixed<ReplacePlayerCommand>(1u), true},
        {"a missing company replaced", Fixed<ReplacePlayerCommand>(3u), false},
        {"a company bought in a game without purchases", Fixed<BuyPlayerCommand>(0u, 1u), false},
    };
}

class CommandQueryTest : public PlayedGameTest {};

// Each row goes through the same steps: make the command, hash the world, query, hash again,
// execute, compare the two answers. The executed result stays in the game for the following rows.
// A last pass over the type ids checks that the table covers every kind of command.
TEST_F(CommandQueryTest, AQueryAnswersAsExecutingWouldAndChangesNothing) {
    PlayedGame played(17);
    ASSERT_EQ(played.error, "");
    QueryPlace place{played, {}, {}, 0};
    {
        // Lookups such as StationAtTile are given no game, so the world has to be made current
        // around them. The scope is kept to this block; the rows open their own.
        WorldScope scope(played.game->GetWorld());
        place.lots = FreeLots(20, 12, 8);
    }
    // The highest lot a row names is 13, so 14 are needed. This has to be fatal, because X and Y
    // index the lots without a check.
    ASSERT_GE(place.lots.size(), 14u);
    // Every kind of command has a row where it is refused, and every kind
    // but those that nothing refuses or no such game accepts a row where it
    // is accepted.
    std::set<uint16_t> accepted, refused;
    for (const QueryRow& row : QueryRows()) {
        SCOPED_TRACE(row.name);
        // Declared outside the scope below, since the command is queried and executed after that
        // scope has closed.
        std::unique_ptr<GameCommand> command;
        {
            WorldScope scope(played.game->GetWorld());
            command = row.make(place);
        }
        // Taken after the command is made, so that only the query itself lies between the two
        // hashes.
        const uint32_t before = played.Hash();
        const CommandOutcome queried = command->Query(*played.game);
        EXPECT_EQ(played.Hash(), before) << "the query changed the world";
        // The very same command, run on the world just hashed, so any difference between the two
        // answers comes from querying and not from changed circumstances.
        const CommandOutcome executed = played.game->ExecuteCommand(*command);
        // Checked against the table as well as against the query: were both answers wrong in the
        // same way, the comparison below would still pass.
        EXPECT_EQ(executed.accepted, row.accepted) << executed.reason;
        ExpectSameAnswer(queried, executed);
        if (row.commitsPrevious) {
            // lastPrice still belongs to the row before at this point. A track offered tentatively
            // at 500 must cost exactly 500 when committed; the check for more than 0 keeps two
            // zeros from passing as a match.
            EXPECT_EQ(executed.cost, place.lastPrice);
            EXPECT_GT(executed.cost, 0);
        }
        // Must come after the check above, which needs the older price. The set is chosen by the
        // expected answer, not the real one, so a row that goes wrong does not also show up as
        // missing coverage below.
        place.lastPrice = executed.price;
        (row.accepted ? accepted : refused).insert(command->GetTypeId());
    }
    // Nothing refuses closing a build; no game without the view's rules
    // lets a company buy another.
    const std::set<uint16_t> neverAccepted = {1, 20, 38};
    // These lists only excuse a missing row. A type named in one may still have such a row without
    // failing the test.
    const std::set<uint16_t> neverRefused = {34};
    for (uint16_t type = 1; type <= kLastCommandTypeId; ++type) {
        // Ids without a command are skipped. A newly added command within the range fails below
        // until the table has both an accepted and a refused row for it, or one of the lists names
        // it.
        if (!CreateGameCommand(type))
            continue;
        SCOPED_TRACE(CreateGameCommand(type)->Name());
        EXPECT_TRUE(refused.count(type) || neverRefused.count(type));
        EXPECT_TRUE(accepted.count(type) || neverAccepted.count(type));
    }
}

} // namespace
