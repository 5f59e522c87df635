#include "data/text_tables.h"
#include "files/chunk_stream.h"
#include "files/crc32.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/new_game.h"
#include "gameloop/route_commands.h"
#include "gameloop/saved_game.h"
#include "platform/endian.h"
#include "platform/file.h"
#include "tests/files/file_size_limit.h"
#include "tests/files/scratch_folder.h"
#include "tests/gameloop/log_capture.h"
#include "tests/gameloop/saved_game_checks.h"
#include "world/game_clock.h"
#include "world/random_streams.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct SavedGame : testing::Test {
    SavedGame() {
        StartGame(game, 1234);
        game.Goals().Add({GoalState::Open, GoalKind::Money, 1000});
        game.Goals().Add({GoalState::Open, GoalKind::Deadline, 1990});
        Run(game, 4000);
    }
    static void Run(Game& g, int frames) {
        for (int i = 0; i < frames; ++i) {
            g.AdvanceFrame(25);
            g.Random().Next();
            g.Step();
        }
    }

    GameLogCapture captured;
    Game game;
};

// The top-level chunks of a saved game: the header, then the sections.
std::vector<std::pair<uint32_t, size_t>> TopChunks(const std::vector<uint8_t>& bytes) {
    std::vector<std::pair<uint32_t, size_t>> chunks;
    for (size_t pos = 0; pos + 8 <= bytes.size();) {
        chunks.push_back({plat::LoadLE32(bytes.data() + pos), pos});
        pos += plat::LoadLE32(bytes.data() + pos + 4);
    }
    return chunks;
}

TEST_F(SavedGame, HoldsTheHeaderAndSixteenSectionsInOrder) {
    std::vector<uint8_t> bytes = SavedGameBytes(game);
    auto chunks = TopChunks(bytes);
    ASSERT_EQ(chunks.size(), 17u);
    EXPECT_EQ(chunks[0].first, kHeaderChunkTag);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(chunks[i + 1].first, kSaveSectionTags[i]) << i;
    EXPECT_EQ(plat::LoadLE32(bytes.data() + chunks[10].second), 0x00004743u); // "GC"
}

TEST_F(SavedGame, SaveLoadSaveIsByteIdentical) {
    std::vector<uint8_t> first = SavedGameBytes(game);
    Game other;
    ASSERT_TRUE(LoadGameFromMemory(other, first));
    EXPECT_EQ(SavedGameBytes(other), first);
    EXPECT_EQ(other.Goals().Goals().size(), 2u);
    EXPECT_EQ(other.Times().lastTownUpdate, game.Times().lastTownUpdate);
}

// The header carries the version the start configuration names; the saves
// of another version, and the default one, load all the same.
TEST_F(SavedGame, TheHeaderCarriesTheConfiguredVersion) {
    const std::vector<uint8_t> plain = SavedGameBytes(game);
    SetSaveHeaderText("MRD - Version  0.05");
    const std::vector<uint8_t> configured = SavedGameBytes(game);
    SetSaveHeaderText(std::string(kSaveHeaderText));
    const std::string text(configured.begin() + 20, configured.begin() + 39);
    EXPECT_EQ(text, "MRD - Version  0.05");
    for (const std::vector<uint8_t>* bytes : {&plain, &configured}) {
        std::string reason;
        EXPECT_TRUE(CheckSavedGame(*bytes, reason)) << reason;
        Game other;
        EXPECT_TRUE(LoadGameFromMemory(other, *bytes));
    }
    // A text of another kind is no saved game.
    std::vector<uint8_t> foreign = plain;
    foreign[20] = 'X';
    std::string reason;
    EXPECT_FALSE(CheckSavedGame(foreign, reason));
    EXPECT_FALSE(IsSaveHeaderText("MRD - Version  0.04 and more"));
    EXPECT_FALSE(IsSaveHeaderText("MRD - Version " + std::string(60, '1')));
}

// A game saved to its file, as it is made, holds the bytes of the same game
// saved to memory, also on a map whose cells pass the file's buffer many
// times over (the chunks' sizes and the checksum are written back into
// bytes already in the file); it loads.
TEST_F(SavedGame, AFileHoldsTheBytesOfTheGameSavedToMemory) {
    ScratchFolder folder;
    Game large;
    StartGame(large, 77);
    NewGameInit(large, 512, 512);
    Run(large, 50);
    for (Game* g : {&game, &large}) {
        const std::string path = folder / "game.mds";
        ASSERT_TRUE(SaveGame(*g, path));
        std::vector<uint8_t> file;
        std::string error;
        ASSERT_TRUE(plat::ReadWholeFile(path, file, uint64_t(1) << 26, &error)) << error;
        EXPECT_TRUE(file == SavedGameBytes(*g)) << file.size();
        Game loaded;
        EXPECT_TRUE(LoadGame(loaded, path));
        EXPECT_TRUE(SavedGameBytes(loaded) == file);
    }
    EXPECT_TRUE(captured.lines.empty());
}

// A load takes over the grid storage of the world it replaced before:
// nothing of the cells that storage held shows in the game loaded next.
TEST_F(SavedGame, ALoadKeepsNoCellOfTheWorldItReplaced) {
    const std::vector<uint8_t> saved = SavedGameBytes(game);
    Game running;
    StartGame(running, 5);
    std::vector<WorldCell>& cells = running.GetWorld().Map().GetGrid();
    ASSERT_EQ(cells.size(), game.GetWorld().Map().GetGrid().size());
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i].SetTerrainIndex(uint32_t(i % 7 + 2));
    for (int load = 0; load < 3; ++load) {
        ASSERT_TRUE(LoadGameFromMemory(running, saved)) << load;
        EXPECT_EQ(SavedGameBytes(running), saved) << load;
    }
}

TEST_F(SavedGame, ALoadedGameContinuesExactlyAsTheOriginal) {
    Game loaded;
    ASSERT_TRUE(LoadGameFromMemory(loaded, SavedGameBytes(game)));
    Run(game, 3000);
    Run(loaded, 3000);
    EXPECT_EQ(loaded.Random().State(), game.Random().State());
    EXPECT_EQ(loaded.Clock().GetTickCount(), game.Clock().GetTickCount());
    EXPECT_EQ(SavedGameHash(SavedGameBytes(game)), SavedGameHash(SavedGameBytes(loaded)));
}

// A town table of 100 places, as far as the saved game sees it.
struct TownCursor : WorldHooks {
    uint32_t cursor = 0;
    uint32_t GetTownCursor() const override { return cursor; }
    bool SetTownCursor(uint32_t value) override {
        if (value >= 100)
            return false;
        cursor = value;
        return true;
    }
};

// What the game's clock does while a loaded game is rebuilt.
struct PauseWatch : WorldHooks {
    Game* game = nullptr;
    std::vector<std::pair<float, bool>> seen;
    void AfterLoad() override { seen.push_back({game->Clock().GetSpeed(), game->PausedForSaving()}); }
};

// A save stands the clock still once the clock's own section is written
// (which keeps the speed the game runs at), and a load while the loaded
// game is rebuilt; both put the speed back at the end.
TEST_F(SavedGame, TheClockStandsWhileAGameIsSavedOrLoaded) {
    game.Clock().SetSpeed(2.0f);
    std::vector<std::pair<float, bool>> seen;
    game.SetSectionSerializer(SaveSection::MiniMap, [&] {
        seen.push_back({game.Clock().GetSpeed(), game.PausedForSaving()});
        return true;
    });
    const std::vector<uint8_t> bytes = SavedGameBytes(game);
    EXPECT_EQ(seen, (std::vector<std::pair<float, bool>>{{0.0f, true}}));
    EXPECT_EQ(game.Clock().GetSpeed(), 2.0f);
    EXPECT_FALSE(game.PausedForSaving());

    Game loaded;
    auto watch = std::make_unique<PauseWatch>();
    watch->game = &loaded;
    PauseWatch& seenOnLoad = *watch;
    loaded.AdoptWorldHooks(std::move(watch));
    ASSERT_TRUE(LoadGameFromMemory(loaded, bytes));
    EXPECT_EQ(seenOnLoad.seen, (std::vector<std::pair<float, bool>>{{0.0f, true}}));
    EXPECT_EQ(loaded.Clock().GetSpeed(), 2.0f);
    EXPECT_FALSE(loaded.PausedForSaving());
}

// The session section's trailing chunk "cont": its offset in a saved game.
size_t ContinuationChunk(const std::vector<uint8_t>& bytes) {
    size_t section = TopChunks(bytes)[10].second;
    size_t end = section + plat::LoadLE32(bytes.data() + section + 4);
    // The section's header, then the session's four sized values.
    for (size_t pos = section + 8 + 4 * 8; pos + 8 <= end; pos += plat::LoadLE32(bytes.data() + pos + 4))
        if (plat::LoadLE32(bytes.data() + pos) == ChunkTag("cont"))
            return pos;
    ADD_FAILURE() << "no chunk cont";
    return 0;
}

// Where a saved game keeps its times: the clock's game time (the first word
// of the "time" section's sized field), the session's last tick and last
// date step (its third and fourth sized values) and the five loop times of
// "cont".
struct TimeFields {
    size_t clock = 0;
    std::vector<size_t> trailing;
};

TimeFields FindTimeFields(const std::vector<uint8_t>& bytes) {
    TimeFields fields;
    fields.clock = TopChunks(bytes)[1].second + 8 + 4;
    const size_t session = TopChunks(bytes)[10].second;
    fields.trailing = {session + 8 + 2 * 8 + 4, session + 8 + 3 * 8 + 4};
    const size_t cont = ContinuationChunk(bytes);
    for (size_t i = 0; i < 5; ++i)
        fields.trailing.push_back(cont + 12 + 4 * i);
    return fields;
}

// The file with its clock set to `clock` and, with `shift`, every other time
// moved along as in a game played up to then.
std::vector<uint8_t> WithClock(std::vector<uint8_t> bytes, uint32_t clock, bool shift) {
    const TimeFields fields = FindTimeFields(bytes);
    const int64_t by = int64_t(clock) - plat::LoadLE32(bytes.data() + fields.clock);
    plat::StoreLE32(bytes.data() + fields.clock, clock);
    if (shift)
        for (size_t at : fields.trailing)
            plat::StoreLE32(bytes.data() + at, uint32_t(plat::LoadLE32(bytes.data() + at) + by));
    FixChecksum(bytes);
    return bytes;
}

TEST_F(SavedGame, TheLoopStateTravelsInTheSessionsTrailingChunk) {
    TownCursor towns;
    towns.cursor = 7;
    game.SetWorldHooks(&towns);
    game.Times() = {101, 202, 303, 404, 505};
    SeedRuntimeRandom(111);
    HouseRandomStream().Seed(222);
    std::vector<uint8_t> bytes = SavedGameBytes(game);

    SeedRuntimeRandom(1);
    HouseRandomStream().Seed(2);
    TownCursor loadedTowns;
    Game loaded;
    loaded.SetWorldHooks(&loadedTowns);
    ASSERT_TRUE(LoadGameFromMemory(loaded, bytes));
    const LoopTimes& t = loaded.Times();
    EXPECT_EQ(std::vector<uint32_t>(
                  {t.lastTownUpdate, t.tickTime, t.lastSecondPass, t.lastProduction, t.lastScript}),
              std::vector<uint32_t>({101, 202, 303, 404, 505}));
    EXPECT_EQ(loadedTowns.cursor, 7u);
    EXPECT_EQ(GetRuntimeRandomState(), 111u);
    EXPECT_EQ(HouseRandomStream().State(), 222u);
    EXPECT_EQ(SavedGameBytes(loaded), bytes);
}

// A file from before the chunk: the loop's times are those a load sets,
// the towns' timer at the clock's time, and the streams stay as they are.
TEST_F(SavedGame, AFileWithoutTheTrailingChunkLoadsWithTheTimesALoadSets) {
    game.Times() = {101, 202, 303, 404, 505};
    std::vector<uint8_t> bytes = SavedGameBytes(game);
    size_t chunk = ContinuationChunk(bytes);
    uint32_t chunkSize = plat::LoadLE32(bytes.data() + chunk + 4);
    bytes.erase(bytes.begin() + chunk, bytes.begin() + chunk + chunkSize);
    size_t section = TopChunks(bytes)[10].second;
    plat::StoreLE32(bytes.data() + section + 4, plat::LoadLE32(bytes.data() + section + 4) - chunkSize);
    FixChecksum(bytes);

    TownCursor towns;
    towns.cursor = 5;
    Game loaded;
    loaded.SetWorldHooks(&towns);
    // The loading game's own world is current: its streams are the ones kept.
    SeedRuntimeRandom(31);
    HouseRandomStream().Seed(32);
    ASSERT_TRUE(LoadGameFromMemory(loaded, bytes));
    const LoopTimes& t = loaded.Times();
    const uint32_t now = loaded.Clock().GetTime();
    EXPECT_EQ(now, game.Clock().GetTime());
    EXPECT_EQ(std::vector<uint32_t>(
                  {t.lastTownUpdate, t.tickTime, t.lastSecondPass, t.lastProduction, t.lastScript}),
              std::vector<uint32_t>({now, now, 0, 0, 0}));
    EXPECT_EQ(towns.cursor, 5u);
    EXPECT_EQ(GetRuntimeRandomState(), 31u);
    EXPECT_EQ(HouseRandomStream().State(), 32u);
}

TEST_F(SavedGame, ADamagedTrailingChunkIsRefusedAndLeavesTheRunningGame) {
    const std::vector<uint8_t> good = SavedGameBytes(game);
    const size_t chunk = ContinuationChunk(good);
    struct Case {
        const char* name;
        size_t offset; // from the chunk's start
        uint32_t value;
        const char* logged;
    };
    const Case cases[] = {
        {"a town time past the clock's largest", 12, kLargestGameTime + 1, "past the clock's largest"},
        {"a script time at the end of 32 bits", 28, 0xFFFFFFFFu, "past the clock's largest"},
        {"a town cursor outside the table", 32, 100, "town cursor 100"},
        {"a field cut short", 8, 28, "cut short"},
    };
    TownCursor towns;
    Game running;
    running.SetWorldHooks(&towns);
    StartGame(running, 77);
    Run(running, 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        plat::StoreLE32(bytes.data() + chunk + c.offset, c.value);
        FixChecksum(bytes);
        ExpectLoadRefused(running, bytes, c.logged);
    }
}

TEST_F(SavedGame, AClockPastItsLargestTimeIsRefused) {
    std::vector<uint8_t> bytes = SavedGameBytes(game);
    // The "time" section: its header, then the frame clock's sized field
    // whose first word is the game time.
    const size_t time = TopChunks(bytes)[1].second + 8 + 4;
    for (uint32_t value : {kLargestGameTime + 1, 0xFFFFFFFFu}) {
        plat::StoreLE32(bytes.data() + time, value);
        FixChecksum(bytes);
        Game loaded;
        const LoadResult refused = LoadGameFromMemory(loaded, bytes);
        EXPECT_FALSE(refused) << value;
        EXPECT_NE(refused.Reason().find("past its largest"), std::string::npos) << refused.Reason();
    }
    // At its largest time, with the session and the loop gone along.
    bytes = WithClock(SavedGameBytes(game), kLargestGameTime, true);
    Game loaded;
    const LoadResult atLargest = LoadGameFromMemory(loaded, bytes);
    EXPECT_TRUE(atLargest) << atLargest.Reason();
    // The clock stops at its largest time.
    loaded.AdvanceFrame(1000);
    EXPECT_EQ(loaded.Clock().GetTime(), kLargestGameTime);
}

// The clock's time and the session's and the loop's times must go together:
// each lies at or before the clock and trails it by a year of date steps at
// most; else the first tick would catch up for as long as the file asks.
TEST_F(SavedGame, TimesThatDisagreeWithTheClockAreRefused) {
    const std::vector<uint8_t> good = SavedGameBytes(game);
    const TimeFields fields = FindTimeFields(good);
    const uint32_t clock = plat::LoadLE32(good.data() + fields.clock);
    constexpr uint32_t kYear = 9000 * 100;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* logged; // null when it loads
    };
    std::vector<Case> cases = {
        {"a clock far past the last date step", WithClock(good, 3000000000u, false),
         "the session's last tick at"},
        {"a clock a year past, all moved along", WithClock(good, clock + kYear, true), nullptr},
        {"a clock a year and a step past the session", WithClock(good, clock + kYear + 100, false),
         "trails the clock's time"},
        {"a clock before the session's last tick", WithClock(good, clock - 1000, false),
         "lies after the clock's"},
    };
    // One time changed in a game played two years further.
    const uint32_t later = clock + 2 * kYear;
    auto withField = [&](size_t index, uint32_t value) {
        std::vector<uint8_t> bytes = WithClock(good, later, true);
        plat::StoreLE32(bytes.data() + fields.trailing[index], value);
        FixChecksum(bytes);
        return bytes;
    };
    cases.push_back(
        {"a date step after the clock", withField(1, later + 100), "the session's last date step at"});
    cases.push_back({"a town update two years behind", withField(2, clock), "the towns' last update at"});
    cases.push_back({"a town update a year behind", withField(2, later - kYear), nullptr});
    cases.push_back(
        {"a script pass after the clock", withField(6, later + 1), "the loop's last script pass"});

    Game running;
    StartGame(running, 77);
    Run(running, 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        captured.lines.clear();
        Game fresh;
        const LoadResult fresher = LoadGameFromMemory(fresh, c.bytes);
        EXPECT_EQ(fresher.Ok(), c.logged == nullptr) << fresher.Reason();
        if (!c.logged)
            continue;
        const LoadResult refused = ExpectLoadRefused(running, c.bytes, c.logged);
        // The refusal is logged as well, in the same words.
        ASSERT_FALSE(captured.lines.empty());
        EXPECT_EQ(captured.lines.back(), refused.Reason());
    }
}

TEST_F(SavedGame, ATruncatedFileFailsAndLeavesTheRunningGame) {
    std::vector<uint8_t> bytes = SavedGameBytes(game);
    Game other;
    StartGame(other, 99);
    Run(other, 10);
    std::vector<uint8_t> before = SavedGameBytes(other);
    // Every chunk boundary, nested ones included, and a few bytes inside.
    for (size_t cut = 0; cut < bytes.size(); cut += (cut < 200 ? 1 : 7)) {
        std::vector<uint8_t> cutFile(bytes.begin(), bytes.begin() + cut);
        ASSERT_FALSE(LoadGameFromMemory(other, cutFile)) << cut;
    }
    EXPECT_EQ(SavedGameBytes(other), before);
}

TEST_F(SavedGame, FlippedBytesFailTheLoadAndLeaveTheRunningGame) {
    std::vector<uint8_t> bytes = SavedGameBytes(game);
    Game other;
    StartGame(other, 99);
    std::vector<uint8_t> before = SavedGameBytes(other);
    for (size_t at = 0; at < bytes.size(); ++at) {
        std::vector<uint8_t> flipped = bytes;
        flipped[at] ^= 0x40;
        EXPECT_FALSE(LoadGameFromMemory(other, flipped)) << at;
    }
    EXPECT_EQ(SavedGameBytes(other), before);
}

TEST_F(SavedGame, ADamagedSectionBehindACorrectChecksumRestoresTheWorld) {
    std::vector<uint8_t> bytes = SavedGameBytes(game);
    // Damage the stored map size, then make the checksum fit again.
    auto chunks = TopChunks(bytes);
    size_t map = chunks[3].second;
    plat::StoreLE32(bytes.data() + map + 12, 4097);
    size_t head = plat::LoadLE32(bytes.data() + 4);
    plat::StoreLE32(bytes.data() + head - 4, Crc32(std::span<const uint8_t>(bytes).subspan(head)));
    Game other;
    StartGame(other, 5);
    other.SetMapSize(64, 32);
    std::vector<uint8_t> before = SavedGameBytes(other);
    EXPECT_FALSE(LoadGameFromMemory(other, bytes));
    EXPECT_EQ(SavedGameBytes(other), before);
    EXPECT_TRUE(other.IsStarted());
}

TEST_F(SavedGame, FilesAreReplacedWholeOrNotAtAll) {
    ScratchFolder folder;
    std::string path = folder / "game.mds";
    ASSERT_TRUE(SaveGame(game, path));
    Game loaded;
    EXPECT_FALSE(LoadGame(loaded, folder / "missing.mds"));
    EXPECT_FALSE(loaded.IsStarted());
    ASSERT_TRUE(LoadGame(loaded, path));
    EXPECT_EQ(SavedGameBytes(loaded), SavedGameBytes(game));
    // A file that cannot be opened leaves a running game as it was.
    std::vector<uint8_t> running = SavedGameBytes(game);
    EXPECT_FALSE(LoadGame(game, folder / "missing.mds"));
    EXPECT_TRUE(game.IsStarted());
    EXPECT_EQ(SavedGameBytes(game), running);
    // A save into a folder that does not exist fails and writes nothing.
    EXPECT_FALSE(SaveGame(game, folder / "no/such/folder.mds"));
    // The packed variant round-trips too.
    ASSERT_TRUE(SaveGame(game, folder / "game.mdp", true));
    Game unpacked;
    ASSERT_TRUE(LoadGame(unpacked, folder / "game.mdp", true));
    EXPECT_EQ(SavedGameBytes(unpacked), SavedGameBytes(game));
}

// The progress screen hears ten percent more after each section, and the
// same bytes are written as without it.
TEST_F(SavedGame, ProgressAdvancesTenPercentASection) {
    ScratchFolder folder;
    std::vector<int32_t> saved, loaded;
    ASSERT_TRUE(SaveGame(game, folder / "game.mds", [&saved](int32_t p) { saved.push_back(p); }));
    EXPECT_EQ(saved,
              (std::vector<int32_t>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 100, 100, 100, 100, 100, 100}));
    Game back;
    ASSERT_TRUE(LoadGame(back, folder / "game.mds", [&loaded](int32_t p) { loaded.push_back(p); }));
    EXPECT_EQ(loaded, (std::vector<int32_t>{10, 10, 20, 30, 40, 50, 60, 70, 80, 90, 90, 90, 90, 90, 90, 90,
                                            90, 100}));
    EXPECT_EQ(SavedGameBytes(back), SavedGameBytes(game));
    // A failed load ends without its 100.
    loaded.clear();
    EXPECT_FALSE(LoadGame(back, folder / "missing.mds", [&loaded](int32_t p) { loaded.push_back(p); }));
    EXPECT_EQ(loaded, std::vector<int32_t>{10});
}

// A failed save says why, in the writer's words: the folder that is
// missing, the device in the way, the disk that is full.
TEST_F(SavedGame, AFailedSaveSaysWhy) {
    ScratchFolder folder;
    std::filesystem::create_directory(folder / "a-folder.mds");
    struct Case {
        std::string path;
        const char* reason;
        rlim_t fileSizeLimit;
        bool packed = false;
    } cases[] = {
        {folder / "no/such/folder.mds", "No such file or directory", RLIM_INFINITY},
        {"/dev/null", "a character device, not a regular file", RLIM_INFINITY},
        {folder / "a-folder.mds", "a folder, not a regular file", RLIM_INFINITY},
        {folder / "full.mds", "File too large", 64},
        {folder / "no/such/folder.mdp", "No such file or directory", RLIM_INFINITY, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        captured.lines.clear();
        LoadResult saved;
        {
            std::unique_ptr<FileSizeLimit> limit;
            if (c.fileSizeLimit != RLIM_INFINITY)
                limit = std::make_unique<FileSizeLimit>(c.fileSizeLimit);
            saved = SaveGame(game, c.path, c.packed);
        }
        EXPECT_FALSE(saved);
        ASSERT_EQ(captured.lines.size(), 1u);
        EXPECT_NE(captured.lines[0].find("cannot be written"), std::string::npos) << captured.lines[0];
        EXPECT_NE(captured.lines[0].find(c.reason), std::string::npos) << captured.lines[0];
        // The caller gets the same line from the result.
        EXPECT_EQ(saved.Reason(), captured.lines[0]);
    }
}

// A section that refuses to be stored is named with its reason, in the log
// and in the result, whichever way the save is written; no file is left.
TEST_F(SavedGame, ASectionThatRefusesToBeStoredIsNamedWithItsReason) {
    ScratchFolder folder;
    game.SetSectionSerializer(SaveSection::News,
                              [] { return LoadResult::Refused("the news list is in use"); });
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "plain");
        captured.lines.clear();
        const std::string path = folder / (packed ? "game.mdp" : "game.mds");
        const LoadResult saved = SaveGame(game, path, packed);
        EXPECT_FALSE(saved);
        for (const std::string& said :
             {saved.Reason(), captured.lines.empty() ? std::string() : captured.lines[0]}) {
            EXPECT_NE(said.find("DLGC"), std::string::npos) << said;
            EXPECT_NE(said.find("the news list is in use"), std::string::npos) << said;
        }
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

// A plain file is checked and loaded a piece at a time: the same damage
// that a load from memory refuses is refused from disk, and the running
// game stays as it was.
TEST_F(SavedGame, DamagedFilesOnDiskLeaveTheRunningGame) {
    ScratchFolder folder;
    std::vector<uint8_t> good = SavedGameBytes(game);
    auto chunks = TopChunks(good);
    ASSERT_EQ(chunks.size(), 17u);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
    for (auto [tag, at] : chunks) {
        cases.push_back({"cut before " + ChunkTagName(tag), {good.begin(), good.begin() + at}});
        cases.push_back({"cut inside " + ChunkTagName(tag), {good.begin(), good.begin() + at + 5}});
    }
    cases.push_back({"cut at the last byte", {good.begin(), good.end() - 1}});
    std::vector<uint8_t> flipped = good;
    flipped[chunks[3].second + 9] ^= 0x40;
    cases.push_back({"a flipped byte", flipped});
    // The checksum is taken while the sections load: a byte flipped where
    // it reads as a plausible value, or in a section that the load passes
    // over, is refused for the checksum.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> checksumCases;
    for (size_t i = 1; i < chunks.size(); ++i) {
        const size_t end = i + 1 < chunks.size() ? chunks[i + 1].second : good.size();
        if (end - chunks[i].second <= 8)
            continue;
        std::vector<uint8_t> damaged = good;
        damaged[(chunks[i].second + 8 + end) / 2] ^= 0x01;
        checksumCases.push_back({"a flipped byte inside " + ChunkTagName(chunks[i].first), damaged});
    }
    ASSERT_GE(checksumCases.size(), 3u);
    std::vector<uint8_t> bigHead = good;
    plat::StoreLE32(bigHead.data() + 4, 1u << 20);
    cases.push_back({"a header larger than the file", bigHead});
    cases.push_back({"an empty file", {}});

    Game running;
    StartGame(running, 77);
    Run(running, 300);
    const std::vector<uint8_t> before = SavedGameBytes(running);
    for (const auto& [name, bytes] : cases) {
        const std::string path = folder / "damaged.mds";
        ASSERT_TRUE(plat::WriteFileAtomically(path, bytes.data(), bytes.size()));
        EXPECT_FALSE(LoadGame(running, path)) << name;
        EXPECT_EQ(SavedGameBytes(running), before) << name;
    }
    for (const auto& [name, bytes] : checksumCases) {
        const std::string path = folder / "damaged.mds";
        ASSERT_TRUE(plat::WriteFileAtomically(path, bytes.data(), bytes.size()));
        const LoadResult loaded = LoadGame(running, path);
        EXPECT_FALSE(loaded) << name;
        EXPECT_EQ(SavedGameBytes(running), before) << name;
        EXPECT_NE(loaded.Reason().find(path + ": saved game not loaded: "), std::string::npos)
            << loaded.Reason();
        EXPECT_NE(loaded.Reason().find("checksum"), std::string::npos) << name << ": " << loaded.Reason();
    }
    const std::string path = folder / "good.mds";
    ASSERT_TRUE(plat::WriteFileAtomically(path, good.data(), good.size()));
    ASSERT_TRUE(LoadGame(running, path));
    EXPECT_EQ(SavedGameBytes(running), good);
}

struct Autosave : SavedGame {
    Autosave() {
        game.Autosave().enabled = true;
        game.Autosave().baseFolder = folder.Path();
        game.Autosave().name = "Game";
    }
    std::vector<std::string> Files() {
        std::vector<std::string> names;
        for (auto& entry : std::filesystem::directory_iterator(folder / "save"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Runs the game to the first date step of the next year.
    void RunToNextYear() {
        uint64_t next = (game.Clock().GetTickCount() / kCalendarTicksPerYear + 1) * kCalendarTicksPerYear;
        game.GetFrameClock()->SetTickCount(next - 1);
        Run(game, 4);
    }
    ScratchFolder folder;
};

TEST_F(Autosave, KeepsExactlyOneFilePerGame) {
    folder.Write("save/Other_map_1850.mds", "a user's save");
    folder.Write("save/Game_final.mds", "not an autosave");
    RunToNextYear();
    RunToNextYear();
    EXPECT_EQ(Files(),
              (std::vector<std::string>{"Game_final.mds", "Game_map_1852.mds", "Other_map_1850.mds"}));
    Game loaded;
    EXPECT_TRUE(LoadGame(loaded, folder / "save/Game_map_1852.mds"));
}

// The autosave holds the game as the tick that crossed the year's end left
// it, so that a game loaded from it goes on exactly as the one that wrote it
// (written inside the date step, it held the calendar one step on but the
// session's date step not yet counted).
TEST_F(Autosave, HoldsTheWholeTickAndALoadedGameGoesOnAlike) {
    const uint64_t next = (game.Clock().GetTickCount() / kCalendarTicksPerYear + 1) * kCalendarTicksPerYear;
    game.GetFrameClock()->SetTickCount(next - 1);
    const std::string path = folder / ("save/" + AutosaveFileName("Game", game.Clock().GetCurrentYear() + 1));
    for (int frame = 0; frame < 10 && !plat::FileExists(path); ++frame)
        Run(game, 1);
    std::string text, error;
    ASSERT_TRUE(plat::ReadWholeFile(path, text, 1 << 24, &error)) << error;
    const std::vector<uint8_t> autosave(text.begin(), text.end());
    EXPECT_TRUE(autosave == SavedGameBytes(game))
        << "the autosave differs from a save at the end of its frame";

    Game loaded;
    ASSERT_TRUE(LoadGameFromMemory(loaded, autosave));
    Run(game, 1000);
    Run(loaded, 1000);
    EXPECT_EQ(loaded.Clock().GetTickCount(), game.Clock().GetTickCount());
    EXPECT_TRUE(SavedGameBytes(loaded) == SavedGameBytes(game)) << "the loaded autosave went on otherwise";
}

TEST_F(Autosave, AFailedWriteKeepsThePreviousFile) {
    RunToNextYear();
    ASSERT_EQ(Files(), (std::vector<std::string>{"Game_map_1851.mds"}));
    // A folder in the way of the next year's file makes its save fail.
    std::filesystem::create_directories(folder / "save/Game_map_1852.mds");
    RunToNextYear();
    EXPECT_TRUE(plat::FileExists(folder / "save/Game_map_1851.mds"));
}

TEST_F(Autosave, AReadOnlyAutosaveIsKeptAndNoneIsWritten) {
    RunToNextYear();
    std::filesystem::permissions(folder / "save/Game_map_1851.mds", std::filesystem::perms::owner_read);
    std::vector<std::string> told;
    game.SetMessageSink([&told](const std::string& text) { told.push_back(text); });
    RunToNextYear();
    EXPECT_EQ(Files(), (std::vector<std::string>{"Game_map_1851.mds"}));
    ASSERT_FALSE(captured.lines.empty());
    EXPECT_NE(captured.lines.back().find("\"Game_map_1851.mds\""), std::string::npos);
    // The player is told, not only the log.
    EXPECT_EQ(told, std::vector<std::string>{"\"Game_map_1851.mds\" " + TextTables::GetFE(82)});
}

TEST_F(Autosave, WhileHeldNoneIsWrittenAndThePreviousOneStays) {
    RunToNextYear();
    ASSERT_EQ(Files(), (std::vector<std::string>{"Game_map_1851.mds"}));
    // The main menu over another world: its year's end must not replace
    // the player's autosave.
    bool held = true;
    game.Autosave().held = [&held] { return held; };
    RunToNextYear();
    EXPECT_EQ(Files(), (std::vector<std::string>{"Game_map_1851.mds"}));
    held = false;
    RunToNextYear();
    EXPECT_EQ(Files(), (std::vector<std::string>{"Game_map_1853.mds"}));
}

TEST_F(Autosave, TakesPendingWorkOutAroundTheSave) {
    // What the hooks post runs before the file is written, and after it.
    std::vector<std::string> events;
    const std::string path = folder / "save";
    game.SetOutcomeListener(
        [&](const GameCommand& command, const CommandOutcome&) {
            if (command.GetTypeId() == 34)
                events.push_back(std::filesystem::exists(path) ? "command after" : "command before");
        },
        OutcomeScope::EverySlot);
    auto post = [&] {
        RefreshRouteCacheCommand refresh;
        refresh.SetPlayerId(0);
        game.Post(refresh);
    };
    game.Autosave().beforeSave = [&] {
        events.push_back("before");
        post();
    };
    game.Autosave().afterSave = [&] {
        events.push_back("after");
        post();
    };
    RunToNextYear();
    EXPECT_EQ(events, (std::vector<std::string>{"before", "command before", "after", "command after"}));
}

TEST_F(Autosave, OffStillRunsTheYearlyUpdates) {
    struct Years : WorldHooks {
        int years = 0;
        void YearlyUpdates() override { ++years; }
    } world;
    game.SetWorldHooks(&world);
    game.Autosave().enabled = false;
    RunToNextYear();
    EXPECT_EQ(world.years, 1);
    EXPECT_FALSE(std::filesystem::exists(folder / "save"));
}

// The size of the saved game's top-level section with the tag.
uint32_t SectionSize(const std::vector<uint8_t>& bytes, uint32_t tag) {
    for (const auto& [at, offset] : TopChunks(bytes))
        if (at == tag)
            return plat::LoadLE32(bytes.data() + offset + 4);
    ADD_FAILURE() << "no section " << ChunkTagName(tag);
    return 0;
}

// A game run without its screens (a headless re-save, a tool) keeps the
// news and the view a windowed game saved, through a load that fails, and
// drops them for a new game.
TEST_F(SavedGame, InterfaceSectionsNobodyReadsAreWrittenBackAsLoaded) {
    const uint32_t emptyNews = SectionSize(SavedGameBytes(game), ChunkTag("DLGC"));
    const uint32_t emptyView = SectionSize(SavedGameBytes(game), ChunkTag("WoP"));
    const auto writeOwn = [](const char* text) {
        return [text] {
            uint32_t tag = ChunkTag("nws1");
            BeginChunk(tag);
            std::string copy = text;
            const bool ok = SerializeString(copy) != 0;
            EndChunk();
            return ok;
        };
    };
    game.SetSectionSerializer(SaveSection::News, writeOwn("the first train arrives"));
    game.SetSectionSerializer(SaveSection::MapView, writeOwn("view at 12, 40"));
    const std::vector<uint8_t> windowed = SavedGameBytes(game);
    ASSERT_GT(SectionSize(windowed, ChunkTag("DLGC")), emptyNews);

    Game headless;
    ASSERT_TRUE(LoadGameFromMemory(headless, windowed));
    EXPECT_EQ(SavedGameBytes(headless), windowed);

    // The last section renamed: the load fails after the news was read.
    std::vector<uint8_t> damaged = windowed;
    plat::StoreLE32(damaged.data() + TopChunks(damaged).back().second, ChunkTag("XXXX"));
    FixChecksum(damaged);
    EXPECT_FALSE(LoadGameFromMemory(headless, damaged));
    EXPECT_EQ(SavedGameBytes(headless), windowed);

    ResetGameGlobals(headless);
    StartGame(headless, 1234);
    const std::vector<uint8_t> fresh = SavedGameBytes(headless);
    EXPECT_EQ(SectionSize(fresh, ChunkTag("DLGC")), emptyNews);
    EXPECT_EQ(SectionSize(fresh, ChunkTag("WoP")), emptyView);
}

} // namespace
