/*
 * Checks a ranked table of entries, the score meant for it and the program-wide table behind the
 * free functions. The table tests each build their own table, insert entries and compare the
 * returned index with the order left behind. The last test works on shared state and refills it
 * before it ends.
 */
#include "app/highscores.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

// A full table whose points fall from 290 to 0 by tens.
HighscoreTable Ladder() {
    HighscoreTable table;
    table.Reset(100);
    // The arithmetic is unsigned, and the last row, i = 29, lands exactly on 0.
    for (size_t i = 0; i < table.Count(); ++i)
        table.SetPoints(i, int64_t(290 - 10 * i));
    return table;
}

TEST(Highscores, ResetGivesThirtyNobodies) {
    HighscoreTable table;
    table.Reset(1234);
    ASSERT_EQ(table.Count(), kHighscoreCount);
    for (const HighscoreEntry& entry : table.Entries())
        EXPECT_EQ(entry, (HighscoreEntry{"Nobody", 0, 1234}));
    // Index 30 is the first past the end: such reads give an empty name or 0 points, and the write
    // is dropped without growing the table.
    EXPECT_EQ(table.Name(30), "");
    EXPECT_EQ(table.Points(99), 0);
    table.SetName(30, "x");
    EXPECT_EQ(table.Count(), kHighscoreCount);
}

TEST(Highscores, Insertion) {
    struct Case {
        const char* what;
        int64_t points;
        int32_t index;
    };
    const Case cases[] = {
        {"best", 1000, 0},          {"ties go above older entries", 200, 9},
        {"between two", 195, 10},   {"equal to the last qualifies", 0, 29},
        {"below the last", -1, -1},
    };
    for (const Case& c : cases) {
        HighscoreTable table = Ladder();
        const int32_t at = table.Insert(c.points, "Greta", 777);
        EXPECT_EQ(at, c.index) << c.what;
        EXPECT_EQ(table.Count(), kHighscoreCount) << c.what;
        // A refused score returns -1, which the size_t cast below would turn into a huge index.
        if (at < 0)
            continue;
        EXPECT_EQ(table.Entries()[size_t(at)], (HighscoreEntry{"Greta", c.points, 777})) << c.what;
        EXPECT_EQ(table.LastInserted(), at);
        // The rest kept their order; the last one fell out.
        for (size_t i = 0; i + 1 < table.Count(); ++i)
            EXPECT_GE(table.Points(i), table.Points(i + 1)) << c.what;
    }
}

TEST(Highscores, DefaultTableTakesAFirstYearScoreOnTop) {
    HighscoreTable table;
    table.Reset(0);
    // The default entries hold 0 points and a tie goes above them, so A enters at 0 and B then
    // pushes it to 1.
    EXPECT_EQ(table.Insert(0, "A", 1), 0);
    EXPECT_EQ(table.Insert(0, "B", 2), 0);
    EXPECT_EQ(table.Name(0), "B");
    EXPECT_EQ(table.Name(1), "A");
    EXPECT_EQ(table.Insert(-5, "C", 3), -1);
}

TEST(Highscores, EmptyAndShortTables) {
    HighscoreTable table;
    EXPECT_EQ(table.Insert(5, "Lone", 1), 0);
    EXPECT_EQ(table.Count(), 1u);
    // The table does not grow past its one entry: 9 beats 5 and Lone falls out.
    EXPECT_EQ(table.Insert(9, "Next", 2), 0);
    EXPECT_EQ(table.Count(), 1u);
    EXPECT_EQ(table.Name(0), "Next");
}

TEST(Highscores, NamesAreCapped) {
    HighscoreTable table;
    table.Reset(0);
    table.Insert(1, std::string(500, 'n'), 0);
    EXPECT_EQ(table.Name(0).size(), kHighscoreNameLength);
}

TEST(Highscores, Score) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    struct Case {
        const char* what;
        int64_t money;
        int32_t difficulty;
        uint32_t year, start;
        int64_t score;
    };
    // The plain case is 5000000 / 1000 * (0 + 1) / 10 years = 500, and difficulty 2 triples it.
    // The 64-bit case splits kMax into quotient and remainder, since kMax * 4 would overflow here.
    const Case cases[] = {
        {"first year", 5000000, 0, 1850, 1850, 0},
        {"clock before the start", 5000000, 0, 1849, 1850, 0},
        {"plain", 5000000, 0, 1860, 1850, 500},
        {"difficulty multiplies", 5000000, 2, 1860, 1850, 1500},
        {"truncates toward zero", 1999, 0, 1851, 1850, 1},
        {"debt", -5000000, 0, 1855, 1850, -1000},
        {"product past 64 bits", kMax, 3, 1851, 1850, kMax / 1000 * 4 + (kMax % 1000 * 4) / 1000},
        {"saturates", kMax, std::numeric_limits<int32_t>::max(), 1851, 1850, kMax},
        {"saturates below", kMin, std::numeric_limits<int32_t>::max(), 1851, 1850, kMin},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeScore(c.money, c.difficulty, c.year, c.start), c.score) << c.what;
}

TEST(Highscores, DatesOfTheProgramTable) {
    ResetHighscores();
    // Noon keeps the date on January 1 under any zone shift of less than twelve hours.
    SetHighscoreTime(0, 4102444800 + 12 * 3600); // 2100-01-01 at noon, past 32 bits
    EXPECT_EQ(GetHighscoreYear(0), 2100);
    EXPECT_EQ(GetHighscoreMonth(0), 1);
    EXPECT_EQ(GetHighscoreDay(0), 1);
    EXPECT_EQ(GetHighscoreYear(30), 0);
    ClearHighscores();
    EXPECT_EQ(GetHighscoreCount(), 0u);
    EXPECT_EQ(InsertHighscore(3, "Only"), 0);
    ResetHighscores();
}

} // namespace
