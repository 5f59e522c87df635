/*
 * Checks the companies of a game: how they are created, how money moves through their books, and
 * how they are saved and loaded. CreatePlayers puts the human company in slot 0 and the neutral
 * one in slot 4, or the neutral one alone in a network game, and CreateAIPlayer adds computer
 * companies in free slots. Pay enters amounts in the statistics, which a new year shifts and
 * copies into a history. Loading is tried both on sections the game saved itself and on chunks put
 * together by hand.
 */
#include "files/chunk_transfer.h"
#include "platform/file.h"
#include "tests/files/scratch_folder.h"
#include "tests/loaded.h"
#include "tests/world/economy_fixture.h"
#include "world/player.h"
#include "world/random_streams.h"
#include "world/world_warnings.h"

#include <array>
#include <filesystem>
#include <optional>
#include <set>

using namespace economy_fixture;

namespace {

class PlayersTest : public EconomyTest {
protected:
    void SetUp() override {
        EconomyTest::SetUp();
        // The balances expected after CreatePlayers start from this sum.
        GlobalConstantsTable::GetOrCreateRow(0)->StartingMoney = 100000;
        // The three rows serve slots 1 to 3: a computer company that gets no name from the file
        // takes the row of its slot minus one.
        for (int32_t row = 0; row < 3; ++row) {
            AIPlayerRow* ai = AIPlayerTable::GetOrCreateRow(row);
            ai->Name = "Table" + std::to_string(row);
            ai->CompanyName = "Table Co " + std::to_string(row);
        }
        // The name file is looked for in the config folder below this path, so a test that writes
        // none runs without one.
        InstallPath() = folder_.Path();
        ConfigFolderName() = "config";
    }
    void TearDown() override {
        // The scratch folder is a member and outlives TearDown, so the global path is turned away
        // from it before it goes.
        InstallPath() = ".";
        EconomyTest::TearDown();
    }

    void WriteNames(const std::string& text) {
        std::filesystem::create_directories(folder_.Path() + "/config");
        ASSERT_TRUE(plat::WriteFileAtomically(folder_.Path() + "/config/AINames.txt", text));
    }

    void NetworkGame(bool network) {
        // Captured by value, because the stored function is called after this one has returned.
        // Set it before CreatePlayers, which decides by it whether to make a human company.
        Services().isNetworkGame = [network] { return network; };
    }

    ScratchFolder folder_;
};

} // namespace

TEST_F(PlayersTest, NewLocalGameHasHumanAndNeutralPlayer) {
    CreatePlayers();
    ASSERT_NE(GetPlayer(0), nullptr);
    EXPECT_EQ(GetCurrentPlayer(), GetPlayer(0));
    EXPECT_EQ(GetPlayer(0)->GetPlayerKind(), uint32_t(kPlayerKindHuman));
    ASSERT_NE(GetPlayer(4), nullptr);
    EXPECT_EQ(GetPlayer(4)->GetPlayerKind(), uint32_t(kPlayerKindGod));
    EXPECT_EQ(GetPlayer(4)->GetManagerName(), "God Player");
    // The neutral company has no statistics and is left out of CountPlayers, so code that walks
    // the slots must expect null here.
    EXPECT_EQ(GetPlayer(4)->GetStatistics(), nullptr);
    EXPECT_EQ(CountPlayers(), 1u);
    EXPECT_EQ(GetPlayer(0)->GetMoney(), 100000);

    NetworkGame(true);
    // A second call starts over: the human company of the local game must be gone, not carried
    // along.
    CreatePlayers();
    EXPECT_EQ(GetPlayer(0), nullptr);
    EXPECT_NE(GetPlayer(4), nullptr);
    EXPECT_EQ(CountPlayers(), 0u);
}

// A way blocks a company only while another company in play holds it.
TEST_F(PlayersTest, OtherCompanysWayNeedsALiveOtherOwner) {
    CreatePlayers(); // slots 0 and 4
    struct Case {
        int32_t owner, player;
        bool other;
    };
    // Negative owners name nobody, and no company is in slots 2 and 5. The neutral company in slot
    // 4 does count as another one. In {0, 1} the asking slot 1 is empty as well, which shows that
    // it is the owner who has to be in play.
    const Case cases[] = {
        {-1, 0, false}, {-3, 0, false}, {0, 0, false}, {4, 0, true},
        {0, 1, true},   {2, 0, false},  {5, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsOtherCompanysWay(c.owner, c.player), c.other) << c.owner << " for " << c.player;
    DeletePlayer(4);
    EXPECT_FALSE(IsOtherCompanysWay(4, 0)) << "a gone company's way is free";
}

TEST_F(PlayersTest, PayBooksEachCategoryInItsRow) {
    struct Case {
        int64_t amount;
        int32_t category;
        int32_t bookedRow; // -1: nothing booked
    };
    // The money changes in every row of this table, but the booking depends on category and sign:
    // 300 in category 3 and -200 in category 7 reach no statistics row, nor does category -1 with
    // either sign.
    const Case cases[] = {
        {-500, 2, 2},   {300, 8, 8},  {300, 3, -1}, {-200, 7, -1},
        {-100, -1, -1}, {50, -1, -1}, {70, 9, 9},   {-40, 0, 0},
    };
    for (const Case& c : cases) {
        // New players for each case, so that the balance and all the rows start afresh.
        CreatePlayers();
        Player& player = *GetPlayer(0);
        player.Pay(c.amount, c.category, 0);
        EXPECT_EQ(player.GetMoney(), 100000 + c.amount) << c.amount << " in " << c.category;
        for (uint32_t row = 0; row < PlayerStatistics::kRowCount; ++row) {
            // Rows hold amounts without their sign: -500 in category 2 is booked as 500. Every
            // other row must stay at 0.
            const int64_t expected = int32_t(row) == c.bookedRow ? (c.amount < 0 ? -c.amount : c.amount) : 0;
            EXPECT_EQ(player.GetStatistics()->GetValue(row, 0), expected) << "row " << row;
            // Column 0 is the running year and column 2 the total over all years; before the first
            // new year they agree. Column 1 holds the year before.
            EXPECT_EQ(player.GetStatistics()->GetValue(row, 2), expected) << "row " << row;
        }
    }
}

TEST_F(PlayersTest, UnlimitedMoneyHoldsOnlyTheCurrentPlayersMoney) {
    NetworkGame(false);
    CreatePlayers();
    // The first argument is the index of a name that must not be drawn; -1 rules out none.
    ComputerPlayerBase* computer = CreateAIPlayer(-1, 0);
    ASSERT_NE(computer, nullptr);
    GetUiState().UnlimitedMoney = 1;
    const int64_t before = computer->GetMoney();
    // Ten times what the company owns, so a payment that got through would leave a negative
    // balance.
    GetPlayer(0)->Pay(-1000000, 2, 0);
    computer->Pay(-1000, 2, 0);
    EXPECT_EQ(GetPlayer(0)->GetMoney(), 100000);
    EXPECT_TRUE(GetPlayer(0)->CanAfford(INT64_MAX));
    EXPECT_EQ(computer->GetMoney(), before - 1000);
    // With the flag off the untouched balance counts again: 100000 can be paid and 100001 cannot.
    GetUiState().UnlimitedMoney = 0;
    EXPECT_TRUE(GetPlayer(0)->CanAfford(100000));
    EXPECT_FALSE(GetPlayer(0)->CanAfford(100001));
}

TEST_F(PlayersTest, BookChoosesTheAccountByCategory) {
    // Pairs of category and account. Several categories share an account, such as 5, 10 and 17 in
    // account 1, while 0, 19 and -1 lie outside and must change none.
    const std::pair<int32_t, int32_t> cases[] = {{1, 0},  {5, 1},  {10, 1}, {17, 1},  {11, 2},
                                                 {13, 2}, {2, 3},  {4, 3},  {18, 3},  {16, 4},
                                                 {15, 5}, {14, 6}, {0, -1}, {19, -1}, {-1, -1}};
    for (const auto& [category, account] : cases) {
        PlayerStatistics statistics;
        statistics.Book(category, 25);
        // All accounts are looked at, so an amount booked twice or in a neighbour shows too. An
        // expected account of -1 matches no index.
        for (uint32_t i = 0; i < PlayerStatistics::kAccountCount; ++i)
            EXPECT_EQ(statistics.GetAccount(i), int32_t(i) == account ? 25 : 0) << "category " << category;
    }
}

TEST_F(PlayersTest, YearRollOverMovesRowsAndFillsHistory) {
    SetYear(1900);
    CreatePlayers();
    Player& player = *GetPlayer(0);
    player.Pay(700, 8, 0);
    player.Pay(-300, 1, 0);
    // The year is set before the players are told, and the closed year's figures go under the year
    // before it: the rollover into 1901 fills the entry for 1900.
    SetYear(1901);
    NotifyPlayersNewYear();
    const PlayerStatistics& statistics = *player.GetStatistics();
    // Index 0 of a history year is the income and 1 the costs, again without a sign.
    EXPECT_EQ(statistics.GetYearValue(1900, 0), 700);
    EXPECT_EQ(statistics.GetYearValue(1900, 1), 300);
    EXPECT_EQ(statistics.GetValue(8, 0), 0);
    EXPECT_EQ(statistics.GetValue(8, 1), 700);
    EXPECT_EQ(statistics.GetValue(8, 2), 700);
    EXPECT_EQ(statistics.YearHistory().size(), 100u);

    // This rollover closes 1950, which no longer fits in the 100 entries there are, so the history
    // grows by 50. Years outside it read as 0 instead of failing.
    SetYear(1951);
    NotifyPlayersNewYear();
    EXPECT_EQ(statistics.YearHistory().size(), 150u);
    EXPECT_EQ(statistics.GetYearValue(1849, 0), 0);
    EXPECT_EQ(statistics.GetYearValue(2500, 0), 0);
}

TEST_F(PlayersTest, RollOverBeforeTheHistoryStartsStoresNothing) {
    PlayerStatistics statistics;
    statistics.AddToRow(8, 10);
    statistics.OnNewYear(1850);
    // The row still moves from this year to the last, although no history entry is written.
    EXPECT_EQ(statistics.GetValue(8, 1), 10);
    EXPECT_EQ(statistics.YearHistory().size(), 100u);
    // A history stretched to this year would need billions of entries, so its length must stay
    // within the limit.
    statistics.OnNewYear(4000000000u);
    EXPECT_LE(statistics.YearHistory().size(), PlayerStatistics::kMaxHistoryYears);
}

TEST_F(PlayersTest, SectionRoundTripsByteIdenticallyAcrossARollOver) {
    SetYear(1900);
    CreatePlayers();
    CreateAIPlayer(-1, 0);
    GetPlayer(0)->SetCompanyName("Marrow Freight");
    // Paid before the rollover, this ends up in the history, while the -55 below stays in the
    // running year. The section thus holds both kinds of figures.
    GetPlayer(0)->Pay(1234, 9, 0);
    GetPlayer(0)->GetStatistics()->Book(14, 99);
    SetYear(1901);
    NotifyPlayersNewYear();
    GetPlayer(0)->Pay(-55, 4, 0);

    const Bytes stored = StoreSection([] { SavePlayers(); });
    DeleteAllPlayers();
    ASSERT_TRUE(LoadSection(stored, [] { EXPECT_TRUE(LoadPlayers()); }));
    ASSERT_NE(GetPlayer(0), nullptr);
    EXPECT_EQ(GetCurrentPlayer(), GetPlayer(0));
    EXPECT_EQ(GetPlayer(0)->GetCompanyName(), "Marrow Freight");
    EXPECT_EQ(GetPlayer(0)->GetStatistics()->GetYearValue(1900, 0), 1234);
    EXPECT_EQ(GetPlayer(0)->GetStatistics()->GetValue(4, 0), 55);
    EXPECT_EQ(GetPlayer(0)->GetStatistics()->GetAccount(6), 99);
    ASSERT_NE(GetPlayer(1), nullptr);
    EXPECT_FALSE(GetPlayer(1)->IsHumanPlayer());
    // Saving what was loaded must give the same bytes, which also covers stored fields that are
    // not compared one by one above.
    EXPECT_EQ(StoreSection([] { SavePlayers(); }), stored);

    // The year after the load rolls over as it would have without it.
    SetYear(1902);
    NotifyPlayersNewYear();
    EXPECT_EQ(GetPlayer(0)->GetStatistics()->GetYearValue(1901, 1), 55);
}

namespace {

// A "plr" section with one player, written by hand.
Bytes CraftedSection(const std::vector<std::pair<uint32_t, uint32_t>>& directory,
                     const std::function<void(ChunkWriter&)>& players, bool withCount = true) {
    // Both counts come from the same list, so they cannot disagree here; the test of refused
    // sections writes its own chunks for that. Leaving out the first chunk gives the form without
    // a count.
    ChunkWriter w;
    if (withCount) {
        w.Begin(ChunkTag("anz"));
        w.U32(uint32_t(directory.size()));
        w.End();
    }
    w.Begin(ChunkTag("objs"));
    w.U32(uint32_t(directory.size()));
    w.U32(8);
    for (const auto& [slot, kind] : directory) {
        w.U32(slot);
        w.U32(kind);
    }
    w.End();
    // Records carry no slot of their own and belong to the directory entries in order, so the
    // callback must write one set for each entry, in the same order.
    players(w);
    return WrapSection(w.bytes);
}

void NeutralPlayerChunks(ChunkWriter& w, int64_t money, bool oldForm, const std::string& name = "",
                         const std::vector<uint8_t>* vehicleColour = nullptr) {
    // A null pointer leaves the chunk out altogether, while an empty vector writes a chunk without
    // bytes; the two are different cases for the loader.
    if (vehicleColour) {
        w.Begin(ChunkTag("plr4"));
        for (const uint8_t byte : *vehicleColour)
            w.U8(byte);
        w.End();
    }
    // The two forms differ in length, and the loader has nothing else to tell them apart by: 8 + 1
    // + 1 + 4 is 14 bytes for the short one, 8 + 1 + 33 is 42 for the older one.
    w.Begin(ChunkTag("plr1"));
    w.U64(uint64_t(money));
    w.U8(0);
    if (oldForm) {
        // The name fills exactly 33 bytes, padded with zeros; a longer one would be cut.
        for (size_t i = 0; i < 33; ++i)
            w.U8(i < name.size() ? uint8_t(name[i]) : 0);
    } else {
        // These become the graphic number and the colour index, and the tests below expect the 3
        // and the 7 back.
        w.U8(3);
        w.U32(7);
    }
    w.End();
    w.Begin(ChunkTag("plr2"));
    w.End();
    w.Empty();
}

} // namespace

TEST_F(PlayersTest, MoneyBlockFormFollowsItsStoredSize) {
    // The short form, as this game writes it.
    Bytes bytes =
        CraftedSection({{4, kPlayerKindGod}}, [](ChunkWriter& w) { NeutralPlayerChunks(w, 42, false); });
    ASSERT_TRUE(LoadSection(bytes, [] { LoadPlayers(); }));
    ASSERT_NE(GetPlayer(4), nullptr);
    EXPECT_EQ(GetPlayer(4)->GetMoney(), 42);
    EXPECT_EQ(GetPlayer(4)->GetGraphicNumber(), 3);
    EXPECT_EQ(GetPlayer(4)->GetColourIndex(), 7u);

    // The older, longer form carries the manager's name instead.
    bytes = CraftedSection({{4, kPlayerKindGod}},
                           [](ChunkWriter& w) { NeutralPlayerChunks(w, -9, true, "Old Name"); });
    ASSERT_TRUE(LoadSection(bytes, [] { LoadPlayers(); }));
    EXPECT_EQ(GetPlayer(4)->GetMoney(), -9);
    EXPECT_EQ(GetPlayer(4)->GetManagerName(), "Old Name");
    // The older form has no graphic number, so it must read as 0 and not as the 3 of the section
    // loaded before.
    EXPECT_EQ(GetPlayer(4)->GetGraphicNumber(), 0);
}

TEST_F(PlayersTest, DirectoryWithoutItsCountStillReadsThePlayers) {
    Bytes bytes = CraftedSection(
        {{4, kPlayerKindGod}}, [](ChunkWriter& w) { NeutralPlayerChunks(w, 42, false); }, false);
    ASSERT_TRUE(LoadSection(bytes, [] { LoadPlayers(); }));
    ASSERT_NE(GetPlayer(4), nullptr);
    EXPECT_EQ(GetPlayer(4)->GetMoney(), 42);
}

// A section whose directory and records disagree is refused as a whole,
// with its reason: a player skipped or loaded from another's records would
// change the game that goes on.
TEST_F(PlayersTest, DirectoryAndRecordsThatDisagreeAreRefused) {
    using Directory = std::vector<std::pair<uint32_t, uint32_t>>;
    struct Case {
        const char* what;
        Directory directory;
        // Sets written after the directory, whatever number it lists, so that records can be
        // missing or left over.
        int recordSets;
        std::optional<uint32_t> count;
        // Null when the section must load; otherwise a part of the message the refusal must give.
        const char* reason;
    };
    const Directory two = {{0, kPlayerKindHuman}, {4, kPlayerKindGod}};
    const Case cases[] = {
        {"as saved", two, 2, 2, nullptr},
        {"without a count, as older saves", two, 2, std::nullopt, nullptr},
        {"a count above the directory", two, 2, 3, "it counts 3 players but its directory lists 2"},
        {"a count below the directory", two, 2, 1, "it counts 1 players but its directory lists 2"},
        {"a slot outside", {{9, kPlayerKindHuman}, {4, kPlayerKindGod}}, 2, 2, "slot 9 lies outside"},
        {"a slot twice", {{4, kPlayerKindGod}, {4, kPlayerKindGod}}, 2, 2, "slot 4 is listed twice"},
        {"an unknown kind",
         {{0, kPlayerKindHuman}, {2, 77}},
         2,
         2,
         "slot 2 holds a player of unknown kind 77"},
        {"the last records missing", two, 1, 2, "the records of the player in slot 4 are missing"},
        {"no records at all", two, 0, 2, "the records of the player in slot 0 are missing"},
        {"records beyond the listed", two, 3, 2, "records beyond those of its 2 listed players"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChunkWriter w;
        if (c.count) {
            w.Begin(ChunkTag("anz"));
            w.U32(*c.count);
            w.End();
        }
        w.Begin(ChunkTag("objs"));
        w.U32(uint32_t(c.directory.size()));
        w.U32(8);
        for (const auto& [slot, kind] : c.directory) {
            w.U32(slot);
            w.U32(kind);
        }
        w.End();
        // The money tells the sets apart: the first holds 10 and the second 11, so below slot 0
        // must have 10 and slot 4 must have 11.
        for (int i = 0; i < c.recordSets; ++i)
            NeutralPlayerChunks(w, 10 + i, false);
        // Players exist before each load, so a refusal has to remove them too, not just those it
        // had begun to read.
        CreatePlayers();
        LoadResult loaded;
        // LoadSection must succeed even when the players are refused: the refusal is reported in
        // the result, not by a stream that failed.
        ASSERT_TRUE(LoadSection(WrapSection(w.bytes), [&loaded] { loaded = LoadPlayers(); }));
        if (!c.reason) {
            EXPECT_TRUE(Loaded(loaded));
            ASSERT_NE(GetPlayer(0), nullptr);
            EXPECT_EQ(GetPlayer(0)->GetMoney(), 10);
            ASSERT_NE(GetPlayer(4), nullptr);
            EXPECT_EQ(GetPlayer(4)->GetMoney(), 11);
            continue;
        }
        EXPECT_FALSE(loaded);
        EXPECT_NE(loaded.Reason().find(c.reason), std::string::npos) << loaded.Reason();
        // Nothing of a refused section stays behind.
        for (uint32_t slot = 0; slot < kPlayerSlotCount; ++slot)
            EXPECT_EQ(GetPlayer(slot), nullptr) << slot;
        // A current player left set would point to a company that is gone.
        EXPECT_EQ(GetCurrentPlayer(), nullptr);
    }
}

TEST_F(PlayersTest, CountsBeyondTheChunkNeitherCrashNorAllocate) {
    ChunkWriter w;
    w.Begin(ChunkTag("anz"));
    w.U32(5);
    w.End();
    w.Begin(ChunkTag("objs"));
    // Announces 2,147,483,647 entries with none behind them. At two 32-bit numbers each that is
    // about 17 billion bytes, so the count must not be trusted for reserving memory, and the load
    // has to fail.
    w.U32(0x7FFFFFFF);
    w.U32(8);
    w.End();
    ASSERT_FALSE(LoadSection(WrapSection(w.bytes), [] { LoadPlayers(); }));
    EXPECT_EQ(GetPlayer(0), nullptr);
}

TEST_F(PlayersTest, ComputerCompaniesDrawDistinctNamesAndNeverHang) {
    // Mixes both kinds of line end, a line that starts with a dot, an empty line and a last line
    // without an end; four usable names remain.
    WriteNames(". comment line\r\nAnna;Anna Cargo\r\nBert;Bert Lines\n\nCora;Cora Rail\nDirk;Dirk Ships");
    // Without a human company slots 0 to 3 are all free, enough for four computer companies.
    NetworkGame(true);
    CreatePlayers();
    // A fixed seed makes the draws the same in each run.
    SeedRuntimeRandom(7);
    std::set<std::string> companies;
    for (int i = 0; i < 4; ++i) {
        ComputerPlayerBase* player = CreateAIPlayer(-1, 0);
        ASSERT_NE(player, nullptr);
        EXPECT_GE(player->GetNameIndex(), 0);
        companies.insert(player->GetCompanyName());
    }
    EXPECT_EQ(companies, (std::set<std::string>{"Anna Cargo", "Bert Lines", "Cora Rail", "Dirk Ships"}));
    // Slots 0 to 3 and the neutral slot 4 are now taken, so a fifth company is refused.
    EXPECT_EQ(CreateAIPlayer(-1, 0), nullptr);
}

TEST_F(PlayersTest, EveryNameExcludedFallsBackToTheTable) {
    WriteNames("A;A Co\nB;B Co\nC;C Co\nD;D Co\n");
    NetworkGame(true);
    CreatePlayers();
    for (int i = 0; i < 3; ++i)
        CreateAIPlayer(-1, 0);
    // The last free name is the excluded one.
    std::set<int32_t> used;
    for (uint32_t slot = 0; slot < 3; ++slot)
        used.insert(static_cast<ComputerPlayerBase*>(GetPlayer(slot))->GetNameIndex());
    // Three of the four indexes are in use, and the loop stops at the one left over. Excluding
    // just that one leaves nothing to draw.
    int32_t last = 0;
    while (used.count(last))
        ++last;
    ComputerPlayerBase* player = CreateAIPlayer(last, 0);
    ASSERT_NE(player, nullptr);
    // Index -1 marks a name that is not from the file. The company stands in slot 3 and so gets
    // table row 2.
    EXPECT_EQ(player->GetNameIndex(), -1);
    EXPECT_EQ(player->GetCompanyName(), "Table Co 2");
}

TEST_F(PlayersTest, ShortOrMissingNameFileUsesTheTable) {
    const std::vector<std::string> table{"Table0;Table Co 0", "Table1;Table Co 1", "Table2;Table Co 2"};
    // The missing file comes first, because a file written by a later round stays in the folder.
    // The last text has two usable lines, as the dot takes the third out, and two are too few.
    const char* files[] = {nullptr, "", "One;One Co\nTwo;Two Co\n.Three;no\n"};
    for (const char* text : files) {
        // Forgets the list read before, so that the next call looks at the file again.
        ClearAINames();
        if (text)
            WriteNames(text);
        EXPECT_EQ(GetAINames(), table);
    }
    // Three usable lines stay the list, but a choice needs four.
    ClearAINames();
    WriteNames("One;One Co\nTwo;Two Co\nThree;Three Co\n");
    EXPECT_EQ(GetAINames().size(), 3u);
    CreatePlayers();
    // The human company holds slot 0, so this one is in slot 1 and takes row 0.
    ComputerPlayerBase* player = CreateAIPlayer(-1, 0);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetManagerName(), "Table0");
    EXPECT_EQ(player->GetNameIndex(), -1);
}

TEST_F(PlayersTest, ComputerCompanyInTheFirstSlotKeepsItsNamesWithoutATableRow) {
    // A network game has no human company, so a computer company may take
    // slot 0, for which the table fallback names no row.
    NetworkGame(true);
    CreatePlayers();
    ComputerPlayerBase* player = CreateAIPlayer(-1, 0);
    ASSERT_NE(player, nullptr);
    // Slot minus one would be row -1 here. The names checked below are those a computer company
    // has before any are assigned.
    ASSERT_EQ(GetPlayerIndex(player), 0u);
    EXPECT_EQ(player->GetNameIndex(), -1);
    EXPECT_EQ(player->GetManagerName(), "Henrik");
    EXPECT_EQ(player->GetCompanyName(), "Unnamed Company");
}

TEST_F(PlayersTest, NameEntriesSplitAtTheFirstSemicolonAndLongLinesAreCut) {
    WriteNames("NoSplit\nA;B;C\n" + std::string(400, 'x') + "\nD;E\n");
    std::string name, company;
    // Without a semicolon the whole line is the company and the manager's name stays empty.
    PickAIName(0, name, company);
    EXPECT_EQ(name, "");
    EXPECT_EQ(company, "NoSplit");
    PickAIName(1, name, company);
    EXPECT_EQ(name, "A");
    EXPECT_EQ(company, "B;C");
    PickAIName(2, name, company);
    // The line of 400 characters has no semicolon either, so the company shows the cut: 159
    // characters are kept.
    EXPECT_EQ(company.size(), 159u);
    // An index past the list must empty both strings, which still hold the previous entry.
    PickAIName(99, name, company);
    EXPECT_EQ(name, "");
    EXPECT_EQ(company, "");
}

// A company's chosen vehicle colour survives a save and a load; one that
// chose none stores nothing for it, as games saved before, and keeps
// wearing its sign's colour set.
TEST_F(PlayersTest, AChosenVehicleColourIsSavedAndNoneKeepsTheSignsLook) {
    CreatePlayers();
    // Saved before anything was chosen, to be compared at the end with new players that choose
    // nothing either.
    const Bytes before = StoreSection([] { SavePlayers(); });
    GetPlayer(0)->SetGraphicNumber(2);
    ASSERT_NE(CreateAIPlayer(-1, 0), nullptr);
    ASSERT_FALSE(GetPlayer(1)->HasVehicleColour());
    const Bytes unchosen = StoreSection([] { SavePlayers(); });
    GetPlayer(0)->SetVehicleColour(5);
    const Bytes stored = StoreSection([] { SavePlayers(); });
    // The choice adds a chunk to the section; that it is the only addition shows when the colour
    // is absent and the old bytes return.
    EXPECT_GT(stored.size(), unchosen.size());
    DeleteAllPlayers();
    ASSERT_TRUE(LoadSection(stored, [] { EXPECT_TRUE(LoadPlayers()); }));
    ASSERT_NE(GetPlayer(1), nullptr);
    EXPECT_EQ(GetPlayer(0)->GetVehicleColour(), 5);
    EXPECT_EQ(GetPlayer(0)->GetGraphicNumber(), 2);
    EXPECT_FALSE(GetPlayer(1)->HasVehicleColour());
    EXPECT_EQ(GetPlayer(1)->GetVehicleColour(), GetPlayer(1)->GetGraphicNumber());
    EXPECT_EQ(StoreSection([] { SavePlayers(); }), stored);

    // Without a choice the section is the one games wrote before.
    DeleteAllPlayers();
    CreatePlayers();
    EXPECT_EQ(StoreSection([] { SavePlayers(); }), before);
}

// The vehicle colour's chunk as a file may hold it: the first player reads
// what it can, and the player after it still loads.
TEST_F(PlayersTest, TheVehicleColourChunkIsReadWithinItsBytes) {
    struct Case {
        const char* what;
        std::optional<std::vector<uint8_t>> chunk; // none: no chunk at all
        bool chosen;
        uint8_t worn;
    };
    // Without a chosen colour the company wears 3, the graphic number that the helper writes. 0 is
    // a real colour and must count as chosen, whereas 255 stands for none, and only the first byte
    // of a longer chunk is used.
    const Case cases[] = {
        {"no chunk, as older saves", std::nullopt, false, 3},
        {"a colour", std::vector<uint8_t>{6}, true, 6},
        {"colour 0", std::vector<uint8_t>{0}, true, 0},
        {"an empty chunk", std::vector<uint8_t>{}, false, 3},
        {"the byte of none", std::vector<uint8_t>{255}, false, 3},
        {"bytes past the colour", std::vector<uint8_t>{2, 9, 9, 9}, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes =
            CraftedSection({{0, kPlayerKindHuman}, {4, kPlayerKindGod}}, [&c](ChunkWriter& w) {
                NeutralPlayerChunks(w, 42, false, "", c.chunk ? &*c.chunk : nullptr);
                // This second set shows whether the loader stepped over exactly the first one's
                // chunk: surplus bytes left unread would spoil the 7.
                NeutralPlayerChunks(w, 7, false);
            });
        ASSERT_TRUE(LoadSection(bytes, [] { LoadPlayers(); }));
        ASSERT_NE(GetPlayer(0), nullptr);
        EXPECT_EQ(GetPlayer(0)->GetMoney(), 42);
        EXPECT_EQ(GetPlayer(0)->HasVehicleColour(), c.chosen);
        EXPECT_EQ(GetPlayer(0)->GetVehicleColour(), c.worn);
        ASSERT_NE(GetPlayer(4), nullptr);
        EXPECT_EQ(GetPlayer(4)->GetMoney(), 7);
        EXPECT_FALSE(GetPlayer(4)->HasVehicleColour());
        DeleteAllPlayers();
    }
}

// Computer companies wear their signs' colour sets, unless the player
// chose one of those for its own vehicles: that computer company then wears
// the first that no company does. Every company's vehicles differ.
TEST_F(PlayersTest, ComputerCompaniesWearVehicleColoursNoOtherCompanyWears) {
    struct Case {
        const char* what;
        int32_t chosen; // -1: none
        std::array<uint8_t, 4> worn;
        std::array<bool, 4> chosenBy;
    };
    // By default each company wears the colour of its slot. When the player chose 1, the company
    // in slot 1 steps aside to 0, which nobody wears since the player left it; when the player
    // chose 3, the one in slot 3 does so. Colour 6 belongs to none of the signs, so nobody moves.
    const Case cases[] = {
        {"none chosen", -1, {0, 1, 2, 3}, {false, false, false, false}},
        {"the first computer company's sign", 1, {1, 0, 2, 3}, {true, true, false, false}},
        {"the last one's", 3, {3, 1, 2, 0}, {true, false, false, true}},
        {"one past them", 6, {6, 1, 2, 3}, {true, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CreatePlayers();
        // The player chooses first, and the computer companies made after it have to steer clear
        // of that colour.
        if (c.chosen >= 0)
            GetPlayer(0)->SetVehicleColour(uint8_t(c.chosen));
        for (int i = 0; i < 3; ++i)
            ASSERT_NE(CreateAIPlayer(-1, 0), nullptr);
        for (uint32_t slot = 0; slot < 4; ++slot) {
            EXPECT_EQ(GetPlayer(slot)->GetVehicleColour(), c.worn[slot]) << "company " << slot;
            // A computer company that stepped aside counts as having a chosen colour, while one
            // that kept its sign's colour does not.
            EXPECT_EQ(GetPlayer(slot)->HasVehicleColour(), c.chosenBy[slot]) << "company " << slot;
        }
        DeleteAllPlayers();
    }
}
