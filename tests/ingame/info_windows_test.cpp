// The rules behind the information windows: what a company costs and when
// it may be bought, how the charts scale their axes and place their lines,
// and the texts an event window shows.
#include "../shipped_data.h"
#include "data/generated/vehicle_tables.h"
#include "game/company_purchase.h"
#include "ingame/charts.h"
#include "ingame/event_popups.h"
#include "ingame/news_list.h"
#include "ingame/news_list_window.h"
#include "tests/ingame/shown_world.h"
#include "world/game_clock.h"
#include "world/game_settings.h"
#include "world/player.h"
#include "world/player_statistics.h"
#include "world/world.h"

#include <gtest/gtest.h>
#include <optional>

#include <limits>
#include <set>

namespace {

// A year's income and expenses booked and closed.
void Book(PlayerStatistics& statistics, uint32_t year, int64_t income, int64_t expenses) {
    statistics.AddToRow(7, income);
    statistics.AddToRow(0, expenses);
    statistics.OnNewYear(year + 1);
}

TEST(CompanyPurchase, PriceIsTenTimesTheLastThreeYearsDifferencesPlusPositiveMoney) {
    struct Case {
        int64_t money;
        int64_t expected;
    };
    PlayerStatistics statistics;
    Book(statistics, 1900, 500, 200); // 300: too old to count
    Book(statistics, 1901, 100, 400); // 300
    Book(statistics, 1902, 1000, 0);  // 1000
    Book(statistics, 1903, 50, 50);   // 0
    for (const Case& c : {Case{0, 13000}, Case{-5000, 13000}, Case{2000, 15000}})
        EXPECT_EQ(CompanyPurchasePrice(&statistics, c.money, 1904), c.expected) << c.money;
    // No statistics: the money alone; huge amounts saturate instead of wrapping.
    EXPECT_EQ(CompanyPurchasePrice(nullptr, 700, 1904), 700);
    PlayerStatistics huge;
    Book(huge, 1903, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min() + 1);
    EXPECT_EQ(CompanyPurchasePrice(&huge, std::numeric_limits<int64_t>::max(), 1904),
              std::numeric_limits<int64_t>::max());
}

class CompanyPurchaseRules : public ::testing::Test {
protected:
    void SetUp() override {
        CreatePlayers();
        AddPlayer(std::make_unique<Player>(1), false);
        CreateGameClock(0);
        RulesOf(world_).StartYear = 1900;
    }
    World world_;
    WorldScope scope_{world_};
};

TEST_F(CompanyPurchaseRules, OnlyAfterTwentyYearsAndForAnotherExistingCompany) {
    struct Case {
        uint32_t year, buyer, bought;
        bool allowed;
    };
    for (const Case& c : {Case{1920, 0, 1, false}, Case{1921, 0, 1, true}, Case{1950, 0, 1, true},
                          Case{1950, 0, 0, false}, Case{1950, 0, 3, false}}) {
        GetGameClock()->SetYear(c.year);
        int64_t price = 0;
        EXPECT_EQ(CanBuyPlayer(c.buyer, c.bought, price), c.allowed) << c.year << " " << c.bought;
    }
}

struct Series {
    int64_t (*pick)(uint32_t year, uint32_t i);
};

int64_t Pick(uint32_t year, uint32_t i, const void* context) {
    return static_cast<const Series*>(context)->pick(year, i);
}

TEST(Charts, LinesFillTheHundredSlotAxis) {
    // Five years of history: five lines per series, the first from the
    // first year's value to itself.
    Series small{[](uint32_t year, uint32_t i) { return int64_t(year - 1900) * 10 + i; }};
    ChartPicture p = ComputeChart(1900, 1905, 0, 0, 1000, 100, Pick, &small);
    EXPECT_EQ(p.maximum, 100);
    EXPECT_EQ(p.minimum, 0);
    EXPECT_EQ(p.firstYear, 1900u);
    EXPECT_EQ(p.lastYear, 2000u);
    ASSERT_EQ(p.lines.size(), 10u);
    EXPECT_EQ(p.lines[0].colour, 0xFFFF0000u); // the second series first, in red
    EXPECT_EQ(p.lines[5].x1, 0);
    EXPECT_EQ(p.lines[5].y1, p.lines[5].y2);
    EXPECT_EQ(p.lines[9].x2, 50);

    // The first year: nothing drawn, the labels 100, 0, S and S + 100.
    p = ComputeChart(1900, 1900, 0, 0, 1000, 100, Pick, &small);
    EXPECT_TRUE(p.lines.empty());
    EXPECT_EQ(p.maximum, 100);

    // The 130th year: the axis ends at the current year.
    p = ComputeChart(1900, 2030, 0, 0, 1000, 100, Pick, &small);
    EXPECT_EQ(p.firstYear, 1930u);
    EXPECT_EQ(p.lastYear, 2030u);
    EXPECT_EQ(p.lines.size(), 200u);

    // A small loss keeps the axis below zero, so its line stays in the frame.
    Series loss{[](uint32_t, uint32_t i) { return i == 0 ? int64_t(-50) : int64_t(1234567); }};
    p = ComputeChart(1900, 1902, 0, 0, 1000, 100, Pick, &loss);
    EXPECT_EQ(p.maximum, 2000000);
    EXPECT_EQ(p.minimum, -100);
    for (const ChartPicture::Line& line : p.lines) {
        EXPECT_GE(line.y1, 0);
        EXPECT_LE(line.y1, 100);
    }
}

class EventTexts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadShippedDatabase()); }
    void SetUp() override {
        CreatePlayers();
        CreateGameClock(0);
    }
    World world_;
    WorldScope scope_{world_};
    ShownWorld shown_{world_};
};

TEST_F(EventTexts, RowsByKindAndWhatIsGone) {
    NewsItem item;
    item.kind = kNewsCompanyReplaced;
    item.subject = 2; // an empty slot: the headline alone
    EventPopupTexts t = FactoryEventTexts(item);
    EXPECT_FALSE(t.headline.empty());
    EXPECT_TRUE(t.text.empty());
    item.subject = 0;
    t = FactoryEventTexts(item);
    EXPECT_NE(t.text.find(GetPlayer(0)->GetCompanyName()), std::string::npos) << t.text;

    // A demand event whose factory is gone keeps its headline.
    item = {};
    item.kind = kNewsFactoryDemand;
    item.building = 123456;
    t = FactoryEventTexts(item);
    EXPECT_FALSE(t.headline.empty());
    EXPECT_TRUE(t.text.empty());

    // A factory's growth, a closure, a new industry, a new attraction and a
    // given-up building site name the type, each with its own headline.
    std::string typeName;
    ASSERT_TRUE(FactoryTable::GetName(1, &typeName));
    std::set<std::string> headlines;
    for (const int32_t kind :
         {kNewsFactoryGrows, kNewsFactoryCloses, kNewsFactoryLineOpens, kNewsAttraction, kNewsFactoryNews2}) {
        SCOPED_TRACE(kind);
        item = {};
        item.kind = kind;
        item.subject = 1;
        t = FactoryEventTexts(item);
        EXPECT_FALSE(t.headline.empty());
        EXPECT_NE(t.text.find(typeName), std::string::npos) << t.text;
        EXPECT_EQ(UIF_NewsList::Headline(item), t.headline);
        headlines.insert(t.headline);
    }
    EXPECT_EQ(headlines.size(), 5u);

    // Kinds a window has no rows for stay empty.
    item.kind = kNewsMissionResult;
    EXPECT_TRUE(FactoryEventTexts(item).headline.empty());
    EXPECT_TRUE(NewVehicleTexts(item).headline.empty());
    item.kind = kNewsNewVehicleModel;
    item.subject = 0;
    EXPECT_FALSE(NewVehicleTexts(item).headline.empty());
    EXPECT_EQ(WithLineBreaks("a\\nb"), "a\nb");
}

// The new-model window shows a type with the load of its first
// transportable-products row that carries anything.
TEST_F(EventTexts, TheNewModelsPictureIsOfTheFirstRowThatCarriesSomething) {
    ValueTable saved;
    ASSERT_TRUE(VehicleTable::GetCanTransportProduct(0, &saved));
    struct Case {
        const char* what;
        std::vector<std::vector<float>> rows; // product ids, -1 none
        int32_t frame;
    };
    const Case cases[] = {
        {"the first row carries", {{5, -1}, {6, 7}}, 0},
        {"two empty rows first", {{-1, -1}, {-1, -1}, {3, -1}}, 2},
        {"no row carries", {{-1}, {-1}}, 0},
        {"the single entry -1 carries everything", {{-1}}, 0},
    };
    for (const Case& c : cases) {
        ValueTable table;
        table.Resize(uint32_t(c.rows[0].size()), uint32_t(c.rows.size()));
        for (size_t r = 0; r < c.rows.size(); ++r)
            for (size_t col = 0; col < c.rows[r].size(); ++col)
                table.SetCell(uint32_t(col), uint32_t(r), c.rows[r][col]);
        ASSERT_TRUE(VehicleTable::SetCanTransportProduct(0, table));
        EXPECT_EQ(NewVehiclePictureFrame(0), c.frame) << c.what;
    }
    ASSERT_TRUE(VehicleTable::SetCanTransportProduct(0, saved));
    EXPECT_EQ(NewVehiclePictureFrame(99999), 0);
    EXPECT_TRUE(NewVehiclePicture(99999).empty());
}

} // namespace
