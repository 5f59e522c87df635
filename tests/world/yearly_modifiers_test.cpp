/*
 * Checks the modifiers that move prices year by year and the global constants they are read from.
 * The first test hands tables straight to YearlyModifier; the later ones fill row 0 of the global
 * constants, set the year or the mission difficulty, and read the result through getters. Missing
 * data has its own cases: a modifier without a matching row stays at 1, while a missing colour
 * value counts as -1.
 */
#include "tests/world/economy_fixture.h"
#include "world/yearly_modifiers.h"

using namespace economy_fixture;

namespace {

struct ModifierCase {
    const char* name;
    // Each row is a start year and a percentage per year, in force until a later row takes over.
    ValueTable rows;
    ModifierKind kind;
    uint32_t year;
    float expected;
};

class YearlyModifierTest : public EconomyTest {};

} // namespace

TEST_F(YearlyModifierTest, CompoundsRowByRow) {
    const ValueTable twoRows = MakeTable({{1850, 1.0f}, {1900, 2.0f}});
    // The percentages are added, not multiplied, and the start year itself counts. By 1899 the
    // first row has run 50 years, 1 + 50 * 0.01 = 1.50; 1910 adds eleven years at 2 percent,
    // giving 1.72. Cost rises with the sum and is held at 1 or more; Output falls with it and is
    // held at 0 or more.
    const ModifierCase cases[] = {
        {"first year of the first row", twoRows, ModifierKind::Cost, 1850, 1.01f},
        {"year before the second row", twoRows, ModifierKind::Cost, 1899, 1.50f},
        {"second row takes over", twoRows, ModifierKind::Cost, 1900, 1.52f},
        {"second row ten years on", twoRows, ModifierKind::Cost, 1910, 1.72f},
        {"before any row", twoRows, ModifierKind::Cost, 1849, 1.0f},
        {"future row does not count", MakeTable({{1850, 1.0f}, {2000, 50.0f}}), ModifierKind::Cost, 1860,
         1.11f},
        {"cost never below one", MakeTable({{1850, -5.0f}}), ModifierKind::Cost, 1900, 1.0f},
        {"missing start year never counts", MakeTable({{-1, 50.0f}}), ModifierKind::Cost, 1900, 1.0f},
        {"no rows", ValueTable{}, ModifierKind::Output, 1900, 1.0f},
        {"output shrinks", MakeTable({{1850, 1.0f}}), ModifierKind::Output, 1859, 0.9f},
        {"output never negative", MakeTable({{1850, 3.0f}}), ModifierKind::Output, 1900, 0.0f},
    };
    for (const ModifierCase& c : cases)
        EXPECT_NEAR(YearlyModifier(c.rows, c.year, c.kind), c.expected, 1e-4f) << c.name;
}

TEST_F(YearlyModifierTest, GlobalModifiersFollowTheClock) {
    GlobalConstantsRow* row = GlobalConstantsTable::GetOrCreateRow(0);
    row->TrafficCostModifier = MakeTable({{1850, 1.0f}, {1900, 2.0f}});
    // Freight prices fall with the sum: 50 years at 60 percent would give 1 - 30, so the result is
    // held at 0.
    row->FreightPriceModifiers = MakeTable({{1850, 60.0f}});
    SetYear(1899);
    EXPECT_NEAR(GetTrafficCostModifier(), 1.50f, 1e-4f);
    EXPECT_FLOAT_EQ(GetBridgeTunnelCostModifier(), 1.0f);
    EXPECT_FLOAT_EQ(GetFreightPriceModifier(), 0.0f);
    SetYear(1910);
    EXPECT_NEAR(GetTrafficCostModifier(), 1.72f, 1e-4f);
}

TEST_F(YearlyModifierTest, MissionDifficultyAppliesOnlyWhenChosen) {
    GlobalConstantsTable::GetOrCreateRow(0)->MissionDifficultyFreightPriceModifier =
        MakeTable({{0.5f}, {0.8f}});
    // Row 0 holds 0.5, so a result of 1 shows that no choice is not taken for difficulty 0.
    EXPECT_FLOAT_EQ(GetMissionDifficultyFreightPriceModifier(), 1.0f);
    GetUiState().MissionDifficulty = 1;
    EXPECT_FLOAT_EQ(GetMissionDifficultyFreightPriceModifier(), 0.8f);
    // A difficulty without a row changes no price (it never turns prices
    // negative).
    GetUiState().MissionDifficulty = 7;
    EXPECT_FLOAT_EQ(GetMissionDifficultyFreightPriceModifier(), 1.0f);
}

TEST_F(YearlyModifierTest, StartMoneyScalesWithDifficultyAndYear) {
    GlobalConstantsRow* row = GlobalConstantsTable::GetOrCreateRow(0);
    row->StartingMoney = 200000;
    row->StartMoneyMultiplier = MakeTable({{1.0f}, {0.5f}});
    row->TrafficCostModifier = MakeTable({{1850, 1.0f}});
    SetYear(1859);
    // 1859 is the tenth year of the 1 percent row: 200000 * 1.0 * 1.10.
    EXPECT_EQ(GetStartMoneyForDifficulty(0), 220000);
    EXPECT_EQ(GetStartMoneyForDifficulty(1), 110000);
    // A difficulty without a row has no multiplier rather than -1.
    EXPECT_EQ(GetStartMoneyForDifficulty(5), 220000);
}

TEST_F(YearlyModifierTest, PacksColoursWithWrapAround) {
    EXPECT_EQ(PackColour(255, 128, 0, 255), 0xFF8000FFu);
    // A missing fourth value (-1) borrows from the third.
    EXPECT_EQ(PackColour(255, 128, 0, -1), 0xFF7FFFFFu);

    GlobalConstantsRow* row = GlobalConstantsTable::GetOrCreateRow(0);
    // Three columns: the fourth value of every row is missing.
    row->HighlightColor = MakeTable({{1, 2, 3}, {255, 128, 0}});
    row->CursorColor = MakeTable({{9, 8, 7, 6}});
    // The missing value takes 1 from 0x01020300, which lowers the third byte from 3 to 2.
    EXPECT_EQ(GetHighlightColor(0), 0x010202FFu);
    EXPECT_EQ(GetHighlightColor(1), 0xFF7FFFFFu);
    // Rows past the table's end pack four missing values.
    EXPECT_EQ(GetHighlightColor(5), 0xFEFEFEFFu);
    EXPECT_EQ(GetCursorColor(0), 0x09080706u);
    // Cached for the run: a later change of the table is not seen.
    row->HighlightColor = MakeTable({{0, 0, 0, 0}});
    EXPECT_EQ(GetHighlightColor(0), 0x010202FFu);
}
