// A year's end in a whole game: the vehicle types first offered in the new
// year, in the game's region, are news, and the lines' income of the year
// becomes last year's.
#include "data/generated/vehicle_tables.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "tests/economy/shipped_game.h"
#include "tests/gameloop/log_capture.h"
#include "vehicles/schedule.h"
#include "vehicles/schedule_list.h"
#include "view/interface_state.h"
#include "world/game_clock.h"
#include "world/static_object_services.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Test rows past the shipped ones: (row, region, first year).
struct TypeRow {
    int32_t row;
    uint32_t region;
    int32_t year;
};
constexpr TypeRow kTypes[] = {
    {990, 1, 1852}, // offered in the region from the new year: news
    {991, 2, 1852}, // another region's
    {992, 1, 1851}, // offered since last year
    {993, 3, 1852}, // in this region among others: news
};

class YearEnd : public testing::Test {
protected:
    void TearDown() override {
        for (const TypeRow& t : kTypes)
            if (VehicleRow* row = VehicleTable::FindMutable(t.row))
                *row = VehicleRow();
        CurrentRegion() = 1;
    }
    GameLogCapture quiet_;
};

TEST_F(YearEnd, NewVehicleTypesOfTheRegionAreNews) {
    Game game;
    ASSERT_TRUE(StartShippedGame(game));
    WorldScope scope(game.GetWorld());
    std::vector<int32_t> shippedOf1852;
    for (size_t row = 0; row < VehicleTable::Rows().size(); ++row)
        if (const VehicleRow* type = VehicleTable::Rows()[row].get())
            if (type->YearOfIntroduction == 1852 && (type->RegionCode & 1) != 0)
                shippedOf1852.push_back(int32_t(row));
    for (const TypeRow& t : kTypes) {
        VehicleRow* row = VehicleTable::GetOrCreateRow(t.row);
        row->RegionCode = int32_t(t.region);
        row->YearOfIntroduction = t.year;
    }
    CurrentRegion() = 1;
    std::vector<std::pair<uint32_t, int32_t>> news;
    game.Hooks().newsSink = [&](uint32_t kind, int32_t, int32_t, int32_t value, const NewsDetails&) {
        news.push_back({kind, value});
    };

    GetGameClock()->SetYear(1852);
    game.Hooks().YearlyUpdates();
    std::vector<std::pair<uint32_t, int32_t>> expected;
    for (int32_t row : shippedOf1852)
        expected.push_back({GameWorldHooks::kNewVehicleNews, row});
    expected.push_back({GameWorldHooks::kNewVehicleNews, 990});
    expected.push_back({GameWorldHooks::kNewVehicleNews, 993});
    EXPECT_EQ(news, expected);

    // The first year's vehicles stand in the shop from the start.
    news.clear();
    GetGameClock()->SetYear(kFirstYear);
    game.Hooks().YearlyUpdates();
    EXPECT_EQ(news, (std::vector<std::pair<uint32_t, int32_t>>{}));
}

// The vehicle groups on offer, which the strips' group buttons follow, are
// the new year's: the airship's group opens with the first airship and
// closes with the last; the first helicopter and aeroplanes open theirs.
TEST_F(YearEnd, TheGroupsOnOfferAreTheNewYears) {
    Game game;
    ASSERT_TRUE(StartShippedGame(game, GameBuilder().WithView()));
    WorldScope scope(game.GetWorld());
    CurrentRegion() = 1;
    // Road, rail, water, then air of vehicle types 15, 16 and 14.
    const std::pair<uint32_t, std::array<uint8_t, 6>> years[] = {
        {1850, {1, 1, 1, 0, 0, 0}}, {1910, {1, 1, 1, 1, 0, 0}}, {1950, {1, 1, 1, 0, 1, 1}}};
    for (const auto& [year, groups] : years) {
        GetGameClock()->SetYear(year);
        game.Hooks().YearlyUpdates();
        EXPECT_EQ(InterfaceStateOf().vehicleGroups, groups) << year;
    }
}

// A line's income counts by years: a period's change keeps it, the year's
// end makes it last year's, as the line schedule window shows them.
TEST_F(YearEnd, LineIncomeRollsOverAtTheYearsEnd) {
    Game game;
    ASSERT_TRUE(StartShippedGame(game));
    WorldScope scope(game.GetWorld());
    VehicleSchedule* line = CreateSchedule(false, 0);
    ASSERT_NE(line, nullptr);
    line->AddIncome(500);
    game.Hooks().BroadcastPeriodChange();
    EXPECT_EQ(line->GetPeriodIncome(0), 500);
    game.Hooks().YearlyUpdates();
    EXPECT_EQ(line->GetPeriodIncome(0), 0);
    EXPECT_EQ(line->GetPeriodIncome(1), 500);
    EXPECT_EQ(line->GetTotalIncome(), 500);
}

} // namespace
