// Every saved game the project ships or keeps as a fixture loads and saves
// back to the very same bytes: the maps and missions of gamedata/, the
// test and seed fixtures. A field read into the wrong member, a byte of a
// record left out or a chunk rewritten on load shows here.
#include "files/packed_save.h"
#include "game/game_builder.h"
#include "gameloop/saved_game.h"
#include "platform/file.h"
#include "tests/shipped_game_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The saved games under the folders, plain (.mds) and compressed (.mdp),
// in name order.
std::vector<std::string> SavedGamesUnder(std::initializer_list<const char*> folders) {
    std::vector<std::string> paths;
    for (const char* folder : folders)
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file() &&
                (entry.path().extension() == ".mds" || entry.path().extension() == ".mdp"))
                paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The plain bytes of a saved game file; empty when it cannot be read or
// unpacked.
std::vector<uint8_t> PlainBytes(const std::string& path) {
    std::vector<uint8_t> file, plain;
    if (!plat::ReadWholeFile(path, file, kMaxSaveFileSize))
        return {};
    if (fs::path(path).extension() != ".mdp")
        return file;
    if (!UnpackSaveImage(file, plain))
        return {};
    return plain;
}

// The bytes a game loaded from `plain` saves again; empty when the load or
// the save fails.
std::vector<uint8_t> SavedAgain(const std::vector<uint8_t>& plain) {
    auto game = GameBuilder().WithViewSections().WithPictures().Build();
    std::vector<uint8_t> again;
    if (plain.empty() || !LoadGameFromMemory(*game, plain) || !SaveGameToMemory(*game, again))
        again.clear();
    return again;
}

std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size())
        return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    const auto at = std::mismatch(a.begin(), a.end(), b.begin()).first;
    return at == a.end() ? "" : "byte " + std::to_string(at - a.begin());
}

// A file the test passes over or compares otherwise, with the reason.
struct Excused {
    const char* path;
    const char* why;
};

// Files a load brings up to date by design: they save other bytes once,
// and from then on their own.
constexpr const char* kShrunkSeed =
    "a shrunk seed: its empty sections save in full, the minimap's as a 640 KB image";
constexpr Excused kRewrittenOnLoad[] = {
    {"tests/gameloop/fixtures/older_rules.mdp", "older rules: the set-up block takes the difficulty switch "
                                                "from the rules, the session its trailing chunk"},
    // Saved once more, these seeds would grow a hundredfold.
    {"fuzz/corpus/economy_saved_game/one_town.mds", kShrunkSeed},
    {"fuzz/corpus/economy_saved_game/two_towns.mds", kShrunkSeed},
    {"fuzz/corpus/saved_game/continued.mds", kShrunkSeed},
    {"fuzz/corpus/saved_game/world16.mds", kShrunkSeed},
    {"fuzz/corpus/saved_game_file/world16.mds", kShrunkSeed},
};

// Files that hold no whole game: a world file, a section reader's or the
// unpacker's input, a game a load must refuse. They must not load.
constexpr const char* kWorldFile = "a world file: the world model's sections without a game's";
constexpr const char* kWaypointList = "the waypoint list reader's seed: a list chunk alone";
constexpr Excused kNotAGame[] = {
    {"fuzz/corpus/chunk_load/game.mds", "the chunk calls' seed: a world file whose map rows are made up"},
    {"fuzz/corpus/chunk_load/objects.mds", "the chunk calls' seed: test sections of every kind of chunk"},
    {"fuzz/corpus/compressed_save/empty.mdp", "the unpacker's seed: a header of zero sizes, nothing packed"},
    {"fuzz/corpus/compressed_save/game.mdp", "the unpacker's seed: the chunk calls' world file packed"},
    {"fuzz/corpus/compressed_save/objects.mdp", "the unpacker's seed: the chunk calls' test sections packed"},
    {"fuzz/corpus/computer_player_chunks/opponents_16.mds",
     "the players section's seed: a game without the minimap section a whole load requires"},
    {"fuzz/corpus/map_objects_load/demo_16x20.mds", kWorldFile},
    {"fuzz/corpus/map_objects_load/demo_32x32.mds", kWorldFile},
    {"fuzz/corpus/map_objects_load/first_records_another_objects.mds", kWorldFile},
    {"fuzz/corpus/players_load/demo_16x20.mds", kWorldFile},
    {"fuzz/corpus/players_load/vehicle_colour.mds", kWorldFile},
    {"fuzz/corpus/saved_game/new.mds",
     "a game whose every section is empty, its clock's too, which a load refuses"},
    {"fuzz/corpus/saved_game_file/new.mds",
     "a game whose every section is empty, its clock's too, which a load refuses"},
    {"fuzz/corpus/special_events_load/demo_16x20.mds", kWorldFile},
    {"fuzz/corpus/special_events_load/demo_16x20_run.mds", kWorldFile},
    {"fuzz/corpus/waypoint_list_load/count_beyond_capacity.mds", kWaypointList},
    {"fuzz/corpus/waypoint_list_load/cut_short.mds", kWaypointList},
    {"fuzz/corpus/waypoint_list_load/route_six.mds", kWaypointList},
    {"fuzz/corpus/waypoint_list_load/size_beyond_chunk.mds", kWaypointList},
    {"fuzz/corpus/world_map_load/demo_16x20.mds", kWorldFile},
    {"fuzz/corpus/world_map_load/demo_32x32.mds", kWorldFile},
    {"tests/tools/fixtures/chunks/game.mdp", "the chunk lister's fixture: a world file packed"},
    {"tests/tools/fixtures/chunks/game.mds",
     "the chunk lister's fixture: a world file whose map rows are made up"},
};

const Excused* FindExcused(std::span<const Excused> list, const std::string& path) {
    for (const Excused& e : list)
        if (path == e.path)
            return &e;
    return nullptr;
}

class SavedGamesRoundTrip : public ShippedGameTest {};

// Every save of gamedata/, of the test fixtures and of the fuzz seeds loads
// and writes back its own bytes, unless it is excused above for its reason;
// an excused file must still be as its excuse says.
TEST_F(SavedGamesRoundTrip, EverySavedGameWritesBackItsOwnBytes) {
    const std::vector<std::string> paths = SavedGamesUnder({"gamedata", "tests", "fuzz/corpus"});
    size_t compared = 0;
    for (const std::string& path : paths) {
        const std::vector<uint8_t> bytes = PlainBytes(path);
        const std::vector<uint8_t> again = SavedAgain(bytes);
        if (const Excused* notAGame = FindExcused(kNotAGame, path)) {
            EXPECT_TRUE(again.empty()) << path << " loads now; it was excused as " << notAGame->why;
            continue;
        }
        if (again.empty()) {
            ADD_FAILURE() << path << " does not load";
            continue;
        }
        ++compared;
        if (const Excused* rewritten = FindExcused(kRewrittenOnLoad, path)) {
            EXPECT_NE(FirstDifference(bytes, again), "") << path << " now writes back its bytes";
            EXPECT_EQ(FirstDifference(again, SavedAgain(again)), "") << path << " (" << rewritten->why << ")";
            continue;
        }
        EXPECT_EQ(FirstDifference(bytes, again), "") << path;
    }
    EXPECT_GE(compared, 20u);
    // An excuse names a file the test finds.
    for (std::span<const Excused> list :
         {std::span<const Excused>(kRewrittenOnLoad), std::span<const Excused>(kNotAGame)})
        for (const Excused& e : list)
            EXPECT_NE(std::find(paths.begin(), paths.end(), e.path), paths.end()) << e.path << " is gone";
}

} // namespace
