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

// Files a load brings up to date by design: they save other bytes once,
// and from then on their own.
struct RewrittenOnLoad {
    const char* path;
    const char* why;
};
constexpr RewrittenOnLoad kRewrittenOnLoad[] = {
    {"tests/gameloop/fixtures/older_rules.mdp", "older rules: the set-up block takes the difficulty switch "
                                                "from the rules, the session its trailing chunk"},
    {"fuzz/corpus/economy_saved_game/one_town.mds", "a shrunk seed: its empty sections save in full"},
    {"fuzz/corpus/economy_saved_game/two_towns.mds", "a shrunk seed: its empty sections save in full"},
    {"fuzz/corpus/saved_game/continued.mds", "a shrunk seed: its empty sections save in full"},
    {"fuzz/corpus/saved_game/world16.mds", "a shrunk seed: its empty sections save in full"},
    {"fuzz/corpus/saved_game_file/world16.mds", "a shrunk seed: its empty sections save in full"},
};

const RewrittenOnLoad* FindRewritten(const std::string& path) {
    for (const RewrittenOnLoad& r : kRewrittenOnLoad)
        if (path == r.path)
            return &r;
    return nullptr;
}

class SavedGamesRoundTrip : public ShippedGameTest {};

// Every save of gamedata/ and of the test fixtures that loads writes back
// its own bytes; the project's own saves must all load. The fuzz seeds and
// tool fixtures that hold no whole game (a section reader's input, an
// empty world) are left out.
TEST_F(SavedGamesRoundTrip, EverySavedGameWritesBackItsOwnBytes) {
    size_t compared = 0;
    for (const std::string& path : SavedGamesUnder({"gamedata", "tests", "fuzz/corpus"})) {
        const std::vector<uint8_t> bytes = PlainBytes(path);
        const std::vector<uint8_t> again = SavedAgain(bytes);
        const bool mustLoad = path.starts_with("gamedata/") || path.starts_with("tests/gameloop/");
        if (again.empty()) {
            EXPECT_FALSE(mustLoad) << path << " does not load";
            continue;
        }
        ++compared;
        if (const RewrittenOnLoad* rewritten = FindRewritten(path)) {
            EXPECT_NE(FirstDifference(bytes, again), "") << path << " now writes back its bytes";
            EXPECT_EQ(FirstDifference(again, SavedAgain(again)), "") << path << " (" << rewritten->why << ")";
            continue;
        }
        EXPECT_EQ(FirstDifference(bytes, again), "") << path;
    }
    EXPECT_GE(compared, 20u);
}

} // namespace
