// The vehicle purchase window's rules: how the types on offer are ordered and
// grouped, the capacity a type shows for a product, and which pool vehicle
// is chosen after one is sold.
#include "../shipped_data.h"
#include "../ui/ui_driver.h"
#include "data/generated/economy_tables.h"
#include "data/generated/interface_tables.h"
#include "data/generated/vehicle_tables.h"
#include "data/number_format.h"
#include "ingame/buy_vehicle_window.h"
#include "ingame/vehicle_purchase.h"
#include "ui/widgets/tree_list_box.h"
#include "vehicles/vehicle_types.h"
#include "world/static_object_services.h"
#include "world/world.h"

#include <gtest/gtest.h>

namespace {

class VehicleTables : public ::testing::Test {
protected:
    void SetUp() override { ClearTables(); }
    void TearDown() override { ClearTables(); }
    static void ClearTables() {
        VehicleTable::Clear();
        ProductTable::Clear();
        WaggonsTable::Clear();
        TruckTrailerTable::Clear();
        UIF_BuyVehicleTable::Clear();
    }
    static VehicleRow& Type(int32_t row, int32_t year) {
        VehicleRow& v = *VehicleTable::GetOrCreateRow(row);
        v.YearOfIntroduction = year;
        return v;
    }
};

TEST_F(VehicleTables, TypesOnOfferNewestFirstWithEachTypesVariantsAsOneGroup) {
    Type(1, 1900);
    Type(2, 1920);
    Type(3, 1920);
    Type(4, 1880);
    struct Case {
        const char* what;
        std::vector<OfferedEntry> entries;
        std::vector<OfferedEntry> sorted;
        // Node ids, each with its children's ids.
        std::vector<std::pair<int32_t, std::vector<int32_t>>> tree;
    };
    const Case cases[] = {
        {"one variant each: plain items, newest first",
         {{1, 0}, {2, 0}, {4, 0}},
         {{2, 0}, {1, 0}, {4, 0}},
         {{0, {}}, {1, {}}, {2, {}}}},
        {"three variants make one group ordered by variant",
         {{1, 2}, {4, 0}, {1, 0}, {1, 1}},
         {{1, 0}, {1, 1}, {1, 2}, {4, 0}},
         {{0, {0, 1, 2}}, {3, {}}}},
        {"types of one year keep their variants together",
         {{3, 1}, {2, 1}, {3, 0}, {2, 0}},
         {{2, 0}, {2, 1}, {3, 0}, {3, 1}},
         {{0, {0, 1}}, {2, {2, 3}}}},
        {"nothing on offer", {}, {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<OfferedEntry> entries = c.entries;
        SortOfferedTypes(entries);
        ASSERT_EQ(entries.size(), c.sorted.size()) << c.what;
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].type, c.sorted[i].type) << c.what << " at " << i;
            EXPECT_EQ(entries[i].variant, c.sorted[i].variant) << c.what << " at " << i;
        }
        const std::vector<OfferedTreeNode> nodes = GroupOfferedTypes(entries);
        ASSERT_EQ(nodes.size(), c.tree.size()) << c.what;
        for (size_t i = 0; i < nodes.size(); ++i) {
            EXPECT_EQ(nodes[i].id, c.tree[i].first) << c.what;
            EXPECT_EQ(nodes[i].children, c.tree[i].second) << c.what;
        }
    }
}

TEST_F(VehicleTables, PoolVehiclesByVariantThenOldestPurchaseTypesNewestFirst) {
    Type(1, 1900);
    Type(2, 1920);
    Type(3, 1920);
    struct Case {
        PoolKey a, b;
        bool aFirst;
    };
    for (const Case& c : {Case{{1, 0, 1910}, {1, 1, 1905}, true}, Case{{1, 1, 1905}, {1, 1, 1910}, true},
                          Case{{1, 1, 1910}, {1, 1, 1905}, false}, Case{{1, 0, 1905}, {2, 0, 1905}, false},
                          Case{{3, 0, 1925}, {2, 0, 1925}, true}})
        EXPECT_EQ(ComparePoolVehicles(c.a, c.b), c.aFirst)
            << c.a.type << "/" << c.a.variant << "/" << c.a.purchaseYear << " vs " << c.b.type;
}

TEST_F(VehicleTables, CapacityByModeKindAndProduct) {
    constexpr int32_t kCoal = 5, kHeavy = 6, kWeightless = 7, kPassengers = 998, kMail = 999;
    CurrentRegion() = 1;
    ProductTable::GetOrCreateRow(kCoal)->ProductWeight = 1.0f;
    ProductTable::GetOrCreateRow(kHeavy)->ProductWeight = 100.0f;
    ProductTable::GetOrCreateRow(kWeightless)->ProductWeight = 0.0f;
    ProductRow& people = *ProductTable::GetOrCreateRow(kPassengers);
    people.ProductWeight = 0.1f;
    people.WaggonType = 1;
    people.HorseTrailerType = 17;
    ProductRow& mail = *ProductTable::GetOrCreateRow(kMail);
    mail.ProductWeight = 0.1f;
    mail.WaggonType = 1;
    mail.HorseTrailerType = 18;
    WaggonsRow& coach = *WaggonsTable::GetOrCreateRow(1);
    coach.PassengerCapacity = 40;
    coach.MailCapacity = 10;
    TruckTrailerTable::GetOrCreateRow(15)->PassengerCapacity = 6;
    TruckTrailerTable::GetOrCreateRow(17)->PassengerCapacity = 9;
    TruckTrailerTable::GetOrCreateRow(18)->MailCapacity = 4;
    TruckTrailerRow& trailer = *TruckTrailerTable::GetOrCreateRow(102);
    trailer.PassengerCapacity = 15;
    trailer.MailCapacity = 5;
    const auto type = [](int32_t row, int32_t connection, int32_t kind, int32_t capacity, int32_t power,
                         int32_t passengers, int32_t mailSeats) {
        VehicleRow& v = *VehicleTable::GetOrCreateRow(row);
        v.ConnectionType = connection;
        v.VehicleType = kind;
        v.Capacity = capacity;
        v.TractivePower = power;
        v.PassengerCapacity = passengers;
        v.MailCapacity = mailSeats;
    };
    type(1, 0, 4, 20, 1000, 0, 0);   // lorry
    type(2, 0, 2, 1, 1000, 30, 8);   // bus
    type(3, 0, 3, 1, 1000, 20, 2);   // bus with a trailer
    type(4, 2, 9, 3, 100000, 50, 9); // ship
    type(5, 1, 6, 4, 100000, 0, 2);  // engine with coaches
    type(6, 0, 1, 2, 1000, 0, 0);    // horse cart
    struct Case {
        const char* what;
        int32_t type, variant, product, expected;
    };
    const Case cases[] = {
        {"freight up to the capacity", 1, 0, kCoal, 20},
        {"freight limited by tractive power over the load weight", 1, 0, kHeavy, 10},
        {"a product without weight sets no limit", 1, 0, kWeightless, 20},
        {"a bus seats its own passengers", 2, 0, kPassengers, 30},
        {"a bus carries its own mail", 2, 0, kMail, 8},
        {"a trailer bus adds the trailer's seats, not a product", 3, 2, kPassengers, 35},
        {"a trailer bus adds the trailer's mail", 3, 2, kMail, 7},
        {"a ship: capacity times its seats", 4, 0, kPassengers, 150},
        {"rail: the coach's seats per unit plus the engine's own", 5, 0, kPassengers, 4 * 40},
        {"rail mail", 5, 0, kMail, 4 * 10 + 2},
        {"a horse cart takes the region's coach for passengers", 6, 0, kPassengers, 2 * 6},
        {"a horse cart takes the mail's own trailer", 6, 0, kMail, 2 * 4},
        {"no such type", 77, 0, kCoal, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetTypeCapacity(c.type, c.variant, c.product), c.expected) << c.what;
    CurrentRegion() = 2;
    EXPECT_EQ(GetTypeCapacity(6, 0, kPassengers), 2 * 9)
        << "without the region's coach, the product's trailer";
    CurrentRegion() = 1;
}

TEST_F(VehicleTables, DetailsPlaceEachValueInItsRangeAndShowAmountsInFull) {
    // Each text row reads "<row>:" and its argument (rows without one keep
    // the "%s").
    for (int32_t row : {0,  10, 20, 21, 22, 23, 24, 30, 31, 32, 33, 34, 40, 41, 42, 43,
                        44, 50, 51, 52, 53, 54, 55, 60, 61, 62, 63, 73, 74, 75, 76, 77})
        UIF_BuyVehicleTable::SetUIText(row, (std::to_string(row) + ":%s").c_str());
    VehicleRow& v = Type(1, 1900);
    v.PurchasePrice = 5000;
    v.TractivePower = 300;
    v.TravelTimeMsPerSquare = 0;
    v.CurveSpeedModifier = 2.0f;
    v.Accelaration = 150;
    v.Reliability = 3;
    v.RepairCostPerPercentage = 20;
    v.TravellingCostPerSquare = 2.0f;
    const auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        size_t from = 0;
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from = at + 1))
            out.push_back(text.substr(from, at - from));
        return out;
    };
    {
        // No width in any range: the bars show their fixed values, and the
        // curve line its last text.
        std::array<VehicleValueRange, 9> ranges;
        for (VehicleValueRange& r : ranges)
            r = {7.0f, 7.0f};
        const VehicleDetails d = DescribeVehicleType(CurrentWorld(), 1, false, 5000, 0, ranges);
        EXPECT_EQ(d.bars, (std::array<float, 9>{100, 100, 100, 100, 0, 100, 0, 0, 100}));
        const std::vector<std::string> l = lines(d.text);
        ASSERT_EQ(l.size(), 13u);
        EXPECT_EQ(l[4], "62:" + FormatAmount(5000)) << "an offered type shows its price";
        EXPECT_EQ(l[7], "24:%s");
        EXPECT_EQ(l[10], "50:%s") << "no water demand";
    }
    {
        // Wide ranges: the values placed in them; a travel time of 0 is no
        // speed rather than a division by 0; a curve speed beyond its range
        // shows the last text, not a negative row.
        std::array<VehicleValueRange, 9> ranges;
        for (VehicleValueRange& r : ranges)
            r = {0.0f, 1.0f};
        ranges[0] = {0.0f, 10000.0f};
        ranges[4] = {100.0f, 200.0f};
        const VehicleDetails d = DescribeVehicleType(CurrentWorld(), 1, true, -20000, 3, ranges);
        EXPECT_FLOAT_EQ(d.bars[0], -200.0f);
        EXPECT_FLOAT_EQ(d.bars[2], 0.0f);
        EXPECT_FLOAT_EQ(d.bars[3], -100.0f);
        EXPECT_FLOAT_EQ(d.bars[4], 50.0f);
        const std::vector<std::string> l = lines(d.text);
        ASSERT_EQ(l.size(), 13u);
        EXPECT_EQ(l[3], "73:" + FormatNumber(3));
        EXPECT_EQ(l[4], "63:" + FormatAmount(-20000))
            << "a value below 0 stays negative, not a huge unsigned one";
        EXPECT_EQ(l[7], "24:%s");
        EXPECT_EQ(l[8], "32:%s");
    }
}

// The speed bar places each type on offer within the group's speed range:
// the fastest fills it, the slowest leaves it empty. The range counts whole
// speeds; a bar that did not would pass 100 for a fastest type whose speed
// has a fraction, and the window kept such a bar at its last value.
TEST_F(VehicleTables, SpeedBarsSpanTheRangeOfTheTypesOnOffer) {
    struct Case {
        const char* group;
        int32_t mode;
        std::vector<int32_t> travelTimes; // the slowest first, the fastest last
    };
    const Case cases[] = {
        {"ships", 2, {1100, 1000, 650, 620}},
        {"aircraft", 3, {380, 260}},
        {"road", 0, {1000, 900, 560, 520}},
        {"whole speeds", 1, {1000, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        ClearTables();
        for (size_t i = 0; i < c.travelTimes.size(); ++i) {
            VehicleRow& v = Type(int32_t(i), 1850);
            v.ConnectionType = c.mode;
            v.RegionCode = 7;
            v.TravelTimeMsPerSquare = c.travelTimes[i];
        }
        std::array<VehicleValueRange, 9> ranges;
        ranges.fill({0.0f, 1.0f});
        ranges[2] = GetSpeedRange(c.mode, -1);
        for (size_t i = 0; i < c.travelTimes.size(); ++i) {
            const float bar = DescribeVehicleType(CurrentWorld(), int32_t(i), false, 0, 0, ranges).bars[2];
            EXPECT_GE(bar, 0.0f) << c.travelTimes[i];
            EXPECT_LE(bar, 100.0f) << c.travelTimes[i];
        }
        EXPECT_FLOAT_EQ(DescribeVehicleType(CurrentWorld(), 0, false, 0, 0, ranges).bars[2], 0.0f);
        const int32_t fastest = int32_t(c.travelTimes.size()) - 1;
        EXPECT_FLOAT_EQ(DescribeVehicleType(CurrentWorld(), fastest, false, 0, 0, ranges).bars[2], 100.0f);
    }
}

// The pool tree as the window builds it: a group per type (id type +
// 100000) with a child per vehicle (id its index in the pool), fillers to 8.
// The shipped engines: a train's freight capacity is the waggons its engine
// names, so an engine naming none would run empty, and one that named its
// product slots' worth would stand far beyond any platform.
TEST(ShippedEngines, EachPullsAFewWaggonsOfFreight) {
    ASSERT_TRUE(LoadShippedDatabase());
    constexpr int32_t kGrain = 4;
    int32_t engines = 0;
    for (int32_t type = 0; type < VehicleTable::RowCount(); ++type) {
        const VehicleRow* row = VehicleTable::Find(type);
        if (!row || row->ConnectionType != 1)
            continue;
        SCOPED_TRACE(row->Name);
        ++engines;
        const int32_t capacity = GetTypeCapacity(type, 0, kGrain);
        EXPECT_GE(capacity, 2);
        EXPECT_LE(capacity, 12);
    }
    EXPECT_GT(engines, 0);
}

// A ship or an aircraft carries the seats of its own row: the buy window
// must offer that many, not a multiple of them.
TEST(ShippedShipsAndAircraft, OfferTheSeatsTheyCarry) {
    constexpr int32_t kPassengersProduct = 998;
    ASSERT_TRUE(LoadShippedDatabase());
    int32_t checked = 0;
    for (int32_t type = 0; type < VehicleTable::RowCount(); ++type) {
        const VehicleRow* row = VehicleTable::Find(type);
        if (!row || (row->ConnectionType != 2 && row->ConnectionType != 3) || row->PassengerCapacity <= 0)
            continue;
        SCOPED_TRACE(row->Name);
        ++checked;
        EXPECT_EQ(GetTypeCapacity(type, 0, kPassengersProduct), row->PassengerCapacity);
    }
    EXPECT_GT(checked, 0);
}

// The purchase window's fuel line and water line of each shipped type agree:
// a type whose fuel takes water needs water on its way, and one that needs
// none burns a fuel that takes none. Every fuel has its text.
TEST(ShippedVehicles, FuelAndWaterLinesAgree) {
    ASSERT_TRUE(LoadShippedDatabase());
    std::string fuelLine, noWater;
    ASSERT_TRUE(UIF_BuyVehicleTable::GetUIText(0, &fuelLine));
    ASSERT_TRUE(UIF_BuyVehicleTable::GetUIText(50, &noWater));
    const std::string fuelLead = fuelLine.substr(0, fuelLine.find("%s"));
    const std::array<VehicleValueRange, 9> ranges{};
    int32_t checked = 0;
    for (int32_t type = 0; type < VehicleTable::RowCount(); ++type) {
        const VehicleRow* row = VehicleTable::Find(type);
        if (!row)
            continue;
        SCOPED_TRACE(row->Name);
        ++checked;
        const std::string text = DescribeVehicleType(CurrentWorld(), type, false, 1000, 0, ranges).text;
        const size_t at = text.find(fuelLead);
        ASSERT_NE(at, std::string::npos) << text;
        const std::string fuel =
            text.substr(at + fuelLead.size(), text.find('\n', at) - at - fuelLead.size());
        EXPECT_FALSE(fuel.empty()) << "fuel type " << row->FuelTypeID << " has no text";
        const bool fuelTakesWater = fuel.find("water") != std::string::npos;
        const bool needsNoWater = text.find(noWater) != std::string::npos;
        EXPECT_EQ(needsNoWater, row->WaterDemandPerSquare <= 0.0f);
        EXPECT_NE(fuelTakesWater, needsNoWater) << text;
    }
    EXPECT_GT(checked, 0);
}

class PoolTree : public ::testing::Test {
protected:
    void SetUp() override {
        ui.painter.images["dlg"] = {300, 400};
        ui.painter.images["arrow"] = {16, 64};
        std::string text;
        for (const LineSpec& line :
             {LineSpec("Dialog", 0, 0, 0, 300, 400).Image("dlg"), LineSpec("TreeListBox", 1, 10, 10, 200, 30),
              LineSpec("ScrollBar", 1, 200, 26, 216, 394).Image("arrow"),
              LineSpec("ScrollBtnUp", 1, 200, 10, 216, 26).Image("arrow"),
              LineSpec("ScrollBtnDown", 1, 200, 394, 216, 410).Image("arrow")})
            text += LayoutLine(line);
        ui.WriteLayout("UIF_Pool", text + "END\n");
        ASSERT_TRUE(ui.manager.LoadLayout("UIF_Pool")) << ui.problems.Last();
        ui.manager.OpenDialog("UIF_Pool");
        tree = ui.manager.FindDialog("UIF_Pool")->GetControlAs<TreeListBox>(1);
        ASSERT_TRUE(tree);
    }
    // Groups of (type, vehicle count), in order; returns the tree rebuilt.
    void Build(const std::vector<std::pair<int32_t, int32_t>>& groups, bool expand) {
        tree->Clear();
        int32_t index = 0;
        for (const auto& [type, count] : groups) {
            auto group = std::make_unique<TreeListItem>();
            group->id = type + 100000;
            group->hasChildren = true;
            TreeListItem* g = tree->AddItem(std::move(group));
            for (int32_t i = 0; i < count; ++i) {
                auto child = std::make_unique<TreeListItem>();
                child->id = index++;
                child->parent = g;
                tree->AddItem(std::move(child));
            }
            g->expanded = expand;
        }
        tree->SelectItem(nullptr);
        while (tree->GetRowCount() < 8) {
            auto filler = std::make_unique<TreeListItem>();
            filler->id = -1;
            tree->AddItem(std::move(filler));
        }
    }
    UiDriver ui;
    TreeListBox* tree = nullptr;
};

TEST_F(PoolTree, AfterASaleTheNeighbourOfTheSoldVehicleIsChosen) {
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> after;
        int32_t soldGroup, soldEntry, row;
        int32_t expected;
    };
    const Case cases[] = {
        {"the middle of three: the one that followed it", {{5, 2}}, 100005, 1, 2, 1},
        {"the last of three: the one before it", {{5, 2}}, 100005, 2, 3, 1},
        {"the first of three: the next", {{5, 2}}, 100005, 0, 1, 0},
        {"the only one of its group: the group on the row before", {{6, 1}}, 100005, 0, 1, 0},
        {"the only vehicle: nothing", {}, 100005, 0, 1, -1},
    };
    for (const Case& c : cases) {
        Build(c.after, true);
        int32_t row = c.row;
        EXPECT_EQ(ReselectAfterSale(*tree, c.soldGroup, c.soldEntry, row, c.after.empty()), c.expected)
            << c.what;
        EXPECT_GE(tree->GetRowCount(), 8) << c.what;
    }
}

} // namespace
