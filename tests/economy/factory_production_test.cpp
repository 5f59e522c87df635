// Factories of every kind on small tables of their own: monthly production,
// acceptance and demand, attractions, passengers and mail, the saved form
// and its damaged variants, the factory events and the texts.
#include "data/generated/interface_tables.h"
#include "data/number_format.h"
#include "economy/factory_events.h"
#include "economy/factory_types.h"
#include "files/crc32.h"
#include "gameloop/building_commands.h"
#include "gameloop/saved_game.h"
#include "gameloop/station_commands.h"
#include "tests/economy/town_fixture.h"
#include "transport/station.h"
#include "transport/station_layout.h"
#include "vehicles/building_walker.h"
#include "vehicles/moving_object.h"
#include "world/game_clock.h"
#include "world/world_warnings.h"

#include <cstring>
#include <tuple>

namespace {

// Fixture with its own small product and factory tables, one factory type for each production rule
// the tests check. SetUp fills the tables afresh and TearDown clears them, so a test may change a
// row or the difficulty level without putting it back.
class FactoryKindsTest : public TownTest {
protected:
    // Row numbers in FactoryTable, not the kinds. The rule a factory follows comes from the
    // FactoryTyp number that SetUp hands to Type: kDeposit is row 10 of kind 0, and kFarm is row
    // 13 of kind 4.
    static constexpr int32_t kDeposit = 10, kPlant = 11, kConsumer = 12, kFarm = 13, kCrop = 14,
                             kAttraction = 15, kWood = 16;
    // Product ids. SetUp names each product after its id, so the text tests look for "P20" where
    // ore is meant, "P21" for metal and so on up to "P24" for logs.
    static constexpr int32_t kOre = 20, kMetal = 21, kMeat = 22, kWheat = 23, kLogs = 24;

    // The base class sets up first and the tables are cleared after it, so the rows created below
    // are the ones the tests work with. The difficulty is set last, to level 1, where the amounts
    // apply unscaled.
    void SetUp() override {
        TownTest::SetUp();
        GlobalConstantsTable::Clear();
        ProductTable::Clear();
        FactoryEventsTable::Clear();
        ToolTip_FactoryTable::Clear();
        ToolTip_TownTable::Clear();
        for (int32_t p : {kOre, kMetal, kMeat, kWheat, kLogs, kPassengerProduct, kMailProduct}) {
            ProductRow* row = ProductTable::GetOrCreateRow(p);
            row->Name = "P" + std::to_string(p);
            row->MinimumInhabitants = 0;
        }
        // ResourceNeeded names the input that is used up for a product. Metal and meat both come
        // from ore, so the plant and the animal farm can be fed alike and differ only in their
        // rule.
        ProductTable::GetOrCreateRow(kMetal)->ResourceNeeded = kOre;
        ProductTable::GetOrCreateRow(kMeat)->ResourceNeeded = kOre;
        ProductTable::GetOrCreateRow(kWheat)->GrowthMonthLength = 3;
        // The length of this list decides how many fields a crop farm has: the three columns of
        // LayoutLeft give three entries in GetFieldStages, which the crop, saving and harvest
        // tests rely on.
        FactoryLayoutRow* layout = FactoryLayoutTable::GetOrCreateRow(0);
        layout->LayoutLeft = economy_fixture::MakeTable({{1, 2, -1}});
        layout->LayoutRight = economy_fixture::MakeTable({{1, -1}});
        // A row of made products holds the product, the base amount, the maximum and, where given,
        // a reserve. The deposit has no base, makes at most 10 a month and holds 25 in all. Where
        // the fourth number is left out, as for the plant, the reserve reads -1.
        Type(kDeposit, 0, {}, {{kOre, 0, 10, 25}});
        Type(kPlant, 1, {{kOre}}, {{kMetal, 2, 10}});
        Type(kConsumer, 2, {{kMetal}}, {{kMetal, 0, 10}});
        Type(kFarm, 4, {{kOre}}, {{kMeat, 3, 10}});
        Type(kCrop, 3, {}, {{kWheat, 5, 10}});
        Type(kAttraction, 6, {}, {{kPassengerProduct, 10, 40}});
        // The material an attraction needs before it opens: two units of metal. Until then the
        // passenger row above has no effect, and the site has no outputs.
        FactoryTable::GetOrCreateRow(kAttraction)->BuildingResources =
            economy_fixture::MakeTable({{kMetal, 2}});
        // The reserve of 0 is a starting value: felled trees are put into it and the monthly
        // output is drawn from it, so a woodcutter begins with no wood in hand.
        Type(kWood, 7, {}, {{kLogs, 0, 10, 0}});
        // For a town centre the base amounts count per 100 inhabitants, so a town of 250 sends 25
        // passengers. Some text tests call Type again for this row, before they create their
        // towns, to change the goods.
        Type(kTownCentreFactoryType, 5, {{kPassengerProduct}, {kMailProduct}, {kMetal}},
             {{kPassengerProduct, 0, 10}, {kMailProduct, 0, 5}});
        SetFactoryDifficulty(1);
    }
    void TearDown() override {
        GlobalConstantsTable::Clear();
        ProductTable::Clear();
        FactoryEventsTable::Clear();
        ToolTip_FactoryTable::Clear();
        ToolTip_TownTable::Clear();
        TownTest::TearDown();
    }

    // Fills one FactoryTable row. Calling it again for the same type replaces the row's contents,
    // but a factory already standing has its own output records, so change the row before building
    // or call SetupProducts afterwards.
    static void Type(int32_t type, int32_t kind, std::initializer_list<std::initializer_list<float>> accepts,
                     std::initializer_list<std::initializer_list<float>> makes) {
        FactoryRow* row = FactoryTable::GetOrCreateRow(type);
        row->Name = "T" + std::to_string(type);
        row->FactoryTyp = kind;
        row->AcceptProduct = economy_fixture::MakeTable(accepts);
        row->ProduceProduct = economy_fixture::MakeTable(makes);
        // One factor for each difficulty level. Levels 0 and 1 leave the amounts alone and level 2
        // halves them, so the plant's base of 2 and maximum of 10 become 1 and 5.
        row->DifficultyProductionModifier = economy_fixture::MakeTable({{1}, {1}, {0.5f}});
    }

    // Builds through the command queue, as the game does, and drains it at once so that the
    // factory stands when the call returns. The ground must be free: the checks here do not stop
    // the test, and the result is dereferenced whatever they say. The reference ends with the
    // factory, so keep its id across a removal or a load.
    Factory& Build(int32_t type, int32_t x, int32_t y) {
        BuildFactoryCommand command(uint32_t(x), uint32_t(y), uint32_t(type), 0, 0);
        // The factory belongs to no company. The goal test at the end counts on this, since an
        // attraction of the neutral player must not weigh on the company's goal.
        command.SetPlayerId(kNeutralPlayerSlot);
        EXPECT_TRUE(game_.Post(command));
        game_.DrainCommands();
        Factory* factory = GetFactory(Map().GetBuildingAt(uint32_t(x), uint32_t(y)));
        EXPECT_NE(factory, nullptr);
        return *factory;
    }
    // Delivers the units one by one, so that whatever depends on the single unit, such as an
    // attraction opening with its last one, happens as it would in play. An amount of 0 delivers
    // nothing.
    static void Give(Factory& f, int32_t product, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            f.ReceiveUnit(product);
    }
};

// Runs each production rule on fresh factories. A plant makes the larger of its base and its
// usable input: 5 ore give 5 metal, 30 give the maximum of 10 and leave 20, and 1 ore is used up
// yet gives the base of 2. An animal farm adds instead: 4 feed and a base of 3 give 7, and of 20
// feed only 10 - 3 = 7 are eaten, leaving 13. At level 2 a plant without input makes nothing.
TEST_F(FactoryKindsTest, EachKindProducesByItsRuleOverTheMonths) {
    struct Case {
        const char* what;
        int32_t type;
        int32_t level;
        int32_t input; // units of the first accepted product delivered first
        int32_t months;
        int32_t product; // checked afterwards
        int32_t stock;
        int32_t inputLeft;
    } cases[] = {
        {"deposit fills to its maximum", kDeposit, 1, 0, 1, kOre, 10, 0},
        {"plant makes its base amount without input", kPlant, 1, 0, 2, kMetal, 4, 0},
        {"no base amount at the hardest level", kPlant, 2, 0, 2, kMetal, 0, 0},
        {"plant uses what lies between base and maximum", kPlant, 1, 5, 1, kMetal, 5, 0},
        {"plant uses at most its maximum", kPlant, 1, 30, 1, kMetal, 10, 20},
        {"input below the base amount is all used", kPlant, 1, 1, 1, kMetal, 2, 0},
        {"consumer uses up to its maximum", kConsumer, 1, 15, 1, kMetal, 5, 5},
        {"animal farm adds its base amount to the feed", kFarm, 1, 4, 1, kMeat, 7, 0},
        {"animal farm caps feed at maximum minus base", kFarm, 1, 20, 1, kMeat, 10, 13},
        {"animal farm without feed", kFarm, 1, 0, 1, kMeat, 3, 0},
    };
    // The factories of earlier cases stay on the map, so each case builds 4 tiles further on; the
    // footprint is 2 tiles wide.
    int32_t x = 2;
    for (const Case& c : cases) {
        SetFactoryDifficulty(c.level);
        Factory& f = Build(c.type, x, 40);
        x += 4;
        // A deposit accepts nothing, and -1 then skips both the delivery and the check of what is
        // left.
        const int32_t input = f.GetAcceptedProducts().empty() ? -1 : f.GetAcceptedProducts()[0];
        if (input >= 0)
            Give(f, input, c.input);
        for (int32_t m = 0; m < c.months; ++m)
            f.MonthlyUpdate();
        EXPECT_EQ(int32_t(f.GetStock(c.product)), c.stock) << c.what;
        // The consumer's product is also its input, so the stock check above has already covered
        // what is left: 15 delivered less the maximum of 10 gives 5. Comparing it again would say
        // nothing new.
        if (input >= 0 && input != c.product) {
            EXPECT_EQ(int32_t(f.GetStock(input)), c.inputLeft) << c.what;
        }
    }
}

// The reserve of 25 is paid out at no more than 10 a month: 25 - 10 = 15, 15 - 10 = 5, then the
// last 5, then nothing. The reserve ends at exactly 0, not below.
TEST_F(FactoryKindsTest, ADepositRunsOutOfItsReserve) {
    Factory& f = Build(kDeposit, 10, 40);
    const int32_t expected[] = {10, 10, 5, 0};
    for (int32_t month = 0; month < 4; ++month) {
        f.MonthlyUpdate();
        EXPECT_EQ(int32_t(f.GetStock(kOre)), expected[month]) << month;
        // The store is emptied each month so that the next stock read is that month's output
        // alone. A full store would hold production back at its maximum and the expected figures
        // would no longer hold.
        while (f.TakeUnit(kOre)) {
        }
        EXPECT_FALSE(f.TakeUnit(kOre));
    }
    EXPECT_EQ(f.GetOutputs().at(kOre).reserve, 0.0f);
    // Slot 0 counts the current month and slot 1 the one before. The 5 units were taken after the
    // third update; the fourth update moved them to slot 1, and nothing has been taken since.
    EXPECT_EQ(f.GetStore().GetOutCounter(kOre, 1), 5); // last month's units taken
}

// The first month turns 10 of the 30 ore into metal and leaves 20. At level 2 the maximum is 5, so
// the second month must lower the metal stock from 10 to 5.
TEST_F(FactoryKindsTest, AStoreAboveItsNewCapShrinksWithoutWrappingItsCounter) {
    Factory& f = Build(kPlant, 10, 40);
    Give(f, kOre, 30);
    f.MonthlyUpdate();
    ASSERT_EQ(f.GetStock(kMetal), 10u);
    // The maximum halves: the store is cut to it, the input still used.
    SetFactoryDifficulty(2);
    f.MonthlyUpdate();
    EXPECT_EQ(f.GetStock(kMetal), 5u);
    // The stock changed by -5 this month. The counter of incoming units must stay at 0 rather than
    // take up that negative amount, which would show as a huge delivery in an unsigned counter.
    EXPECT_EQ(f.GetStore().GetInCounter(kMetal, 0), 0);
    // The input is used at the new rate although no metal was added: 20 left after the first
    // month, less 5.
    EXPECT_EQ(f.GetStock(kOre), 15u);
}

// Follows one tree worth 12 wood through the woodcutter. The first month fells it, stores 10 and
// keeps 2 in the reserve; the second pays out those 2; the third finds neither reserve nor trees
// and marks this with a reserve of -1.
TEST_F(FactoryKindsTest, AWoodCutterFellsTreesAndStopsWithoutThem) {
    GlobalConstantsRow* constants = GlobalConstantsTable::GetOrCreateRow(0);
    constants->WoodCuttingRadius = 2;
    // Pairs a decoration's number with the wood it yields. Decoration 3 gives 12, and the tree
    // placed below is of that number.
    constants->WoodAmountTable = economy_fixture::MakeTable({{3, 12}});
    ASSERT_TRUE(Map().PlaceDecoration(21, 41, 3, 0));
    Factory& f = Build(kWood, 22, 40);
    EXPECT_EQ(FactoryWoodInReach(f), 12);
    f.MonthlyUpdate();
    EXPECT_EQ(f.GetStock(kLogs), 10u);
    EXPECT_EQ(f.GetOutputs().at(kLogs).reserve, 2.0f);
    EXPECT_EQ(FactoryWoodInReach(f), 0); // the tree is gone
    while (f.TakeUnit(kLogs)) {
    }
    f.MonthlyUpdate();
    EXPECT_EQ(f.GetStock(kLogs), 2u);
    f.MonthlyUpdate();
    EXPECT_EQ(f.GetOutputs().at(kLogs).reserve, -1.0f);
    // The month without wood adds nothing and takes nothing: the 2 units that were not collected
    // stay in store.
    EXPECT_EQ(f.GetStock(kLogs), 2u);
}

// The wood search walks only the part of its square that lies on the map,
// whatever radius the tables give and whatever size a saved game gave the
// factory.
TEST_F(FactoryKindsTest, TheWoodSearchIsBoundedByTheMap) {
    GlobalConstantsRow* constants = GlobalConstantsTable::GetOrCreateRow(0);
    constants->WoodAmountTable = economy_fixture::MakeTable({{3, 12}});
    ASSERT_TRUE(Map().PlaceDecoration(21, 41, 3, 0));
    ASSERT_TRUE(Map().PlaceDecoration(0, 0, 3, 0));
    // The two trees give 12 each, one beside the factory and one in the corner of the map, so the
    // sum tells which of them the square covered: 12 for one, 24 for both. Adding a radius near
    // 2^31 to a coordinate overflows 32 bits, so these sums need a wider type or a limit set
    // first. A radius of -5 around a factory 2 wide leaves an empty square and no wood.
    struct Case {
        const char* what;
        int32_t radius, x, y, width, height;
        int64_t wood;
    } cases[] = {
        {"a small square", 2, 22, 40, 2, 2, 12},
        {"a radius near 2^31 from the tables", INT32_MAX, 22, 40, 2, 2, 24},
        {"a negative radius", -5, 22, 40, 2, 2, 0},
        {"a loaded size of 3 x 0x6FFFFFFA", 2, 20, 0, 3, 0x6FFFFFFA, 12},
        {"a loaded size near 2^31 both ways", 0, 0, 0, INT32_MAX, INT32_MAX, 24},
        {"a negative loaded size", 2, 22, 40, -100, -100, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        constants->WoodCuttingRadius = c.radius;
        // Made directly instead of by a build command, because a command would take the size from
        // the layout tables and these sizes must come from the case.
        auto* f = dynamic_cast<Factory*>(CreateMapObject(kCategoryBuilding, kFactorySubtype));
        ASSERT_NE(f, nullptr);
        // Refused by the map for the sizes no map holds; the fields are set.
        f->Place(c.x, c.y, kFactorySubtype, c.width, c.height, 0);
        EXPECT_EQ(FactoryWoodInReach(*f), c.wood);
        // Cases share the same tiles, so each factory is removed before the next one is placed.
        DeleteMapObject(f->GetId());
    }
}

// The growth state runs from 0, idle, to 4, ripe. A monthly update in the start month moves it
// from 0 to 1, ProductionTick takes it on with time, and the first monthly update after it reached
// 4 brings in the harvest and returns to 0.
TEST_F(FactoryKindsTest, ACropGrowsInThreeStagesAndIsHarvestedAtTheNextMonth) {
    Factory& f = Build(kCrop, 10, 40);
    ASSERT_EQ(f.GetFieldStages().size(), 3u); // the columns of the layout's list
    f.MonthlyUpdate();                        // month 0 is the start month
    ASSERT_EQ(f.GetGrowthState(), 1);
    // Growth is timed from the monthly update just made. The clock does not move by itself in the
    // test, so this is the same moment, and later times are passed to ProductionTick as offsets
    // from it.
    const uint32_t start = CurrentGameTimeMs();
    // The growth length of 3 puts the steps 75000 ms apart: state 2 after 75000, state 3 after
    // 150000 and state 4 after 225000. Each step is tried one millisecond before and one after its
    // time.
    for (uint32_t state = 2; state <= 4; ++state) {
        f.ProductionTick(start + 75000 * (state - 1) - 1);
        EXPECT_EQ(f.GetGrowthState(), state - 1);
        f.ProductionTick(start + 75000 * (state - 1) + 1);
        EXPECT_EQ(f.GetGrowthState(), state);
    }
    EXPECT_EQ(f.GetFieldStages()[0], 0u);
    // Ripe crops are not yet stock. The 5 units, the base amount of the row, appear with the next
    // monthly update.
    EXPECT_EQ(f.GetStock(kWheat), 0u);
    f.MonthlyUpdate();
    EXPECT_EQ(f.GetGrowthState(), 0);
    EXPECT_EQ(f.GetStock(kWheat), 5u);

    // Without a growth length the fields never start.
    ProductTable::GetOrCreateRow(kWheat)->GrowthMonthLength = 0;
    Factory& idle = Build(kCrop, 20, 40);
    // Captured from here on, after building, so that the line found below comes from the monthly
    // update that could not start the fields.
    WorldWarningCapture warnings;
    idle.MonthlyUpdate();
    EXPECT_EQ(idle.GetGrowthState(), 0);
    EXPECT_FALSE(warnings.Lines().empty());
}

// At level 1 the demand factor drops from 1 to 0.1 once the store holds ten months of the maximum:
// with a maximum of 10, 99 units still give 1 and 100 give 0.1. Levels 0 and 2 keep the factor at
// 1 whatever is in store. A level outside the three, here 7, gives 0, as does a product the
// factory does not take.
TEST_F(FactoryKindsTest, DemandFallsWithTenMonthsInStore) {
    Factory& consumer = Build(kConsumer, 10, 40);
    Factory& plant = Build(kPlant, 20, 40);
    struct Case {
        Factory* f;
        int32_t product, stock, level;
        float maxAmount, factor;
    } cases[] = {
        {&consumer, kMetal, 9, 1, 10, 1.0f},
        {&consumer, kMetal, 99, 1, 10, 1.0f},
        {&consumer, kMetal, 100, 1, 10, 0.1f},
        {&consumer, kMetal, 100, 0, 10, 1.0f},
        {&consumer, kMetal, 100, 2, 10, 1.0f},
        {&consumer, kMetal, 1, 1, 0.5f, 0.1f}, // a maximum below one unit
        {&consumer, kMetal, 5, 7, 10, 0.0f},
        {&plant, kOre, 99, 1, 10, 1.0f},
        {&plant, kOre, 100, 1, 10, 0.1f},
        {&plant, kOre, 1, 1, 0.5f, 0.0f},
        {&plant, kMetal, 0, 1, 10, 0.0f}, // nothing made from it
    };
    for (const Case& c : cases) {
        SetFactoryDifficulty(c.level);
        FactoryRow* row = FactoryTable::GetOrCreateRow(c.f->GetTypeIndex());
        // Column 2 of the made-product row is the maximum. Each case writes it anew, so the 0.5 of
        // one case does not carry over to the next.
        row->ProduceProduct.SetCell(2, 0, c.maxAmount);
        // The factory stands already, so it must set up its products again to take over the
        // changed maximum.
        c.f->SetupProducts();
        while (c.f->GetStock(c.product) < uint32_t(c.stock))
            c.f->ReceiveUnit(c.product);
        EXPECT_FLOAT_EQ(c.f->GetDemandFactor(c.product), c.factor)
            << c.f->GetTypeIndex() << " stock " << c.stock << " level " << c.level;
        // Both factories serve several cases, and the filling loop above only adds units, so the
        // store must be empty before the next case starts.
        while (c.f->TakeUnit(c.product)) {
        }
        (void)c.f->GetStore();
    }
    // The demand event puts its factor on the product's base.
    SetFactoryDifficulty(1);
    // The store is empty and the level is 1, so the base factor is 1 and the event's 1.5 comes
    // through unchanged.
    plant.SetEvent(kOre, 1.5f);
    EXPECT_FLOAT_EQ(plant.GetDemandFactor(kOre), 1.5f);
}

// At level 2 the plant's maximum is 10 * 0.5 = 5 and the store may hold two months of it, so 9
// units still let one more in and 10 do not. At level 1 this limit does not apply and the same 10
// units are no obstacle.
TEST_F(FactoryKindsTest, AtTheHardestLevelAFactoryTakesUpToTwoMonthsOfItsMaximum) {
    SetFactoryDifficulty(2);
    Factory& plant = Build(kPlant, 20, 40); // maximum 5 at this level
    Give(plant, kOre, 9);
    EXPECT_TRUE(plant.AcceptsProduct(kOre));
    Give(plant, kOre, 1);
    EXPECT_FALSE(plant.AcceptsProduct(kOre));
    EXPECT_FALSE(plant.AcceptsProduct(kMeat));
    SetFactoryDifficulty(1);
    EXPECT_TRUE(plant.AcceptsProduct(kOre));
}

// A building site takes only its material and makes nothing. With the second of its two units it
// changes over at once: it then takes and makes passengers and wants no more metal.
TEST_F(FactoryKindsTest, AnAttractionOpensWithItsLastUnitOfMaterial) {
    Factory& site = Build(kAttraction, 20, 40);
    EXPECT_TRUE(site.GetOutputs().empty());
    EXPECT_TRUE(site.AcceptsProduct(kMetal));
    EXPECT_FALSE(site.AcceptsProduct(kPassengerProduct));
    EXPECT_EQ(site.GetConstructionAlpha(), 127);
    // A product that is not asked for must not count as progress; the count is still 1 after the
    // metal unit that follows.
    site.ReceiveUnit(kOre); // not its material
    site.ReceiveUnit(kMetal);
    EXPECT_EQ(site.GetDeliveredBuildingUnits(), 1);
    EXPECT_FALSE(site.IsAttractionOpen());
    site.ReceiveUnit(kMetal);
    EXPECT_TRUE(site.IsAttractionOpen());
    EXPECT_TRUE(site.AcceptsProduct(kPassengerProduct));
    EXPECT_FALSE(site.AcceptsProduct(kMetal));
    EXPECT_TRUE(site.ProducesProduct(kPassengerProduct));
    site.MonthlyUpdate();
    EXPECT_EQ(site.GetStock(kPassengerProduct), 0u) << "no town to send visitors to: all are lost";
}

// An open attraction's text lists the visitors for each town on a line of
// their own, then how they come.
TEST_F(FactoryKindsTest, AnOpenAttractionListsItsVisitorsTownByTown) {
    // None of these rows has a place for an argument, so the arguments are put after the row's
    // text, and each line of the result shows the row it came from.
    for (int32_t i = 30; i < 36; ++i)
        ToolTip_FactoryTable::GetOrCreateRow(i)->Text = "R" + std::to_string(i);
    // Visitors come from towns, so two are needed before the attraction. Each centre is tied to
    // its town by index, and the towns get enough inhabitants to be chosen.
    for (int32_t x : {8, 30}) {
        City* city = CreateCity(x, 10, 9, 9, 0);
        Grow(*city, 200);
        city->SetName(x == 8 ? "Oxley" : "Ayton");
        GetFactory(city->GetCentreFactoryId())->InitTownCentre(city->GetIndex());
    }
    Factory& site = Build(kAttraction, 20, 40);
    Give(site, kMetal, 2);
    ASSERT_TRUE(site.IsAttractionOpen());
    site.MonthlyUpdate();
    std::string lines;
    // The expected lines are built by walking the same map as the factory does, since its order
    // follows the ids of the town centres and not the order or names of the towns.
    for (const auto& [id, count] : site.GetPassengersWaiting())
        lines += "R34 " + FormatNumber(count) + " " + GetFactory(id)->GetDisplayName() + "\n";
    ASSERT_EQ(site.GetPassengersWaiting().size(), 2u) << "both towns get visitors";
    std::string text;
    site.GetInfoText(text);
    const std::string head = GetFactoryTypeName(kAttraction) + "\n" + site.GetDisplayName() + "\n\n";
    EXPECT_EQ(text, head + "R33\n" + lines + "\nR35\nP" + std::to_string(kPassengerProduct) + "\n");
}

// With a limit of 2, a site without material still stands two years after the first year and is
// gone after three: the limit must be exceeded, not just reached.
TEST_F(FactoryKindsTest, AnAttractionSiteWithoutMaterialIsRemovedInTime) {
    GlobalConstantsTable::GetOrCreateRow(0)->AttractionNoMaterialTimeLimit = 2;
    Factory& waiting = Build(kAttraction, 20, 40);
    Factory& started = Build(kAttraction, 30, 40);
    // The ids are taken while both factories exist, because the reference to the waiting one is no
    // longer valid once the timeout has removed it.
    const ObjectHandle waitingId = waiting.GetId(), startedId = started.GetId();
    started.ReceiveUnit(kMetal);
    GetGameClock()->SetYear(kFirstYear + 2);
    CheckAttractionTimeouts();
    EXPECT_NE(GetFactory(waitingId), nullptr);
    GetGameClock()->SetYear(kFirstYear + 3);
    CheckAttractionTimeouts();
    EXPECT_EQ(GetFactory(waitingId), nullptr);
    EXPECT_NE(GetFactory(startedId), nullptr) << "one unit delivered keeps a site";
}

// The factories' own news reaches the news hook: an attraction that opens
// (kind 7, its id), a site given up for want of material (8, its type), a
// deposit whose reserve is used up and a woodcutter without trees (12, the
// factory's id), each once, at the factory's tile.
TEST_F(FactoryKindsTest, FactoryNewsReachesTheNewsHook) {
    // Equality compares kind, tile and value together, so an item of news with the right kind but
    // the wrong place or value does not match.
    struct Told {
        uint32_t kind;
        int32_t x, y, value;
        bool operator==(const Told&) const = default;
    };
    std::vector<Told> told;
    SetFactoryNewsHook(CurrentWorld(),
                       [&](uint32_t kind, int32_t x, int32_t y, int32_t value, const NewsDetails&) {
                           told.push_back({kind, x, y, value});
                       });
    GlobalConstantsRow* constants = GlobalConstantsTable::GetOrCreateRow(0);
    constants->AttractionNoMaterialTimeLimit = 2;
    constants->WoodCuttingRadius = 2;
    constants->WoodAmountTable = economy_fixture::MakeTable({{3, 12}});

    Factory& opened = Build(kAttraction, 20, 40);
    Factory& abandoned = Build(kAttraction, 30, 40);
    Factory& deposit = Build(kDeposit, 10, 20);
    Factory& cutter = Build(kWood, 40, 20);
    const int32_t openedId = int32_t(opened.GetId()), depositId = int32_t(deposit.GetId()),
                  cutterId = int32_t(cutter.GetId());
    // Drops anything told while the factories were built, so that the list begins with the
    // opening.
    told.clear();
    Give(opened, kMetal, 2);
    GetGameClock()->SetYear(kFirstYear + 3);
    CheckAttractionTimeouts();
    (void)abandoned;
    // The woodcutter has no trees within its radius and reports in the first month. The deposit
    // needs three months to pay out 25 as 10, 10 and 5, so its news comes later although it is
    // updated first. The remaining months show that neither repeats its news.
    for (int32_t month = 0; month < 5; ++month) {
        deposit.MonthlyUpdate();
        cutter.MonthlyUpdate();
        while (deposit.TakeUnit(kOre)) {
        }
    }
    const std::vector<Told> expected = {
        {kNewsAttractionOpened, 20, 40, openedId},
        {kNewsAttractionGivenUp, 30, 40, kAttraction},
        {kNewsReserveUsedUp, 40, 20, cutterId},
        {kNewsReserveUsedUp, 10, 20, depositId},
    };
    ASSERT_EQ(told.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(told[i] == expected[i]) << i << ": kind " << told[i].kind << " at " << told[i].x << " "
                                            << told[i].y << " value " << told[i].value;
    // The hook refers to the local list, so it must be taken off before the list goes out of
    // scope.
    SetFactoryNewsHook(CurrentWorld(), nullptr);
}

// A town centre wants a good until a month's need is in store, and that need is the population
// divided by InhabitantsPerUnit. Passengers are taken regardless, and a product missing from the
// row is refused.
TEST_F(FactoryKindsTest, TownCentresWantWhatTheirTownsNeed) {
    City* city = CreateCity(10, 10, 9, 9, 0);
    Grow(*city, 300);
    Factory* centre = GetFactory(city->GetCentreFactoryId());
    ASSERT_NE(centre, nullptr);
    centre->InitTownCentre(city->GetIndex());
    const uint32_t h = city->GetPopulation();
    // At 100 inhabitants per unit this makes the need at least 2 units, so the loop below really
    // delivers something before the centre is expected to refuse.
    ASSERT_GE(h, 200u);
    ProductTable::GetOrCreateRow(kMetal)->InhabitantsPerUnit = 100;
    EXPECT_TRUE(centre->AcceptsProduct(kPassengerProduct));
    EXPECT_TRUE(centre->AcceptsProduct(kMetal));
    EXPECT_FALSE(centre->AcceptsProduct(kOre));
    // The division drops the remainder: a town of 250 gets 2 units here, and those must already
    // satisfy it.
    for (uint32_t i = 0; i < h / 100; ++i)
        centre->ReceiveUnit(kMetal);
    EXPECT_FALSE(centre->AcceptsProduct(kMetal)) << "a month's need in store";
    EXPECT_EQ(centre->GetDemandFactor(kMetal), 0.0f);
    ProductTable::GetOrCreateRow(kMetal)->InhabitantsPerUnit = 0; // damaged data: never wanted
    EXPECT_FALSE(centre->AcceptsProduct(kMetal));
    EXPECT_EQ(centre->GetDemandFactor(kMetal), 0.0f);
    // One inhabitant short of the minimum is enough to refuse the good. InhabitantsPerUnit is set
    // back to a valid value so that the minimum alone can be the cause.
    ProductTable::GetOrCreateRow(kMetal)->MinimumInhabitants = int32_t(h) + 1;
    ProductTable::GetOrCreateRow(kMetal)->InhabitantsPerUnit = 100;
    EXPECT_FALSE(centre->AcceptsProduct(kMetal));
    EXPECT_FLOAT_EQ(centre->GetBaseProduction(kPassengerProduct), 10.0f * float(h) / 100.0f);

    // A town centre whose town is missing has no inhabitants.
    auto* orphan = dynamic_cast<Factory*>(CreateMapObject(kCategoryBuilding, kFactorySubtype));
    ASSERT_NE(orphan, nullptr);
    orphan->SetTypeIndex(kTownCentreFactoryType);
    // No town has index 77. The centre then counts 0 inhabitants, sends nobody and wants no metal.
    orphan->InitTownCentre(77);
    EXPECT_EQ(orphan->GetTownInhabitants(), 0u);
    EXPECT_EQ(orphan->GetBaseProduction(kPassengerProduct), 0.0f);
    EXPECT_FALSE(orphan->AcceptsProduct(kMetal));
    // These calls have no expected result beyond getting through: each may ask for the town, and
    // there is none.
    orphan->OnNewPeriod();
    orphan->MonthlyUpdate();
    std::string text;
    orphan->GetInfoText(text);
    orphan->GetDebugText(text);
}

// Each of three towns has the other two as destinations. The stock of passengers equals the sum
// waiting for the destinations, and taking some must lower both by the same number.
TEST_F(FactoryKindsTest, PassengersAndMailAreSharedOutOverTheTowns) {
    std::vector<Factory*> centres;
    for (int32_t x : {8, 30, 52}) {
        City* city = CreateCity(x, 10, 9, 9, 0);
        Grow(*city, 200);
        centres.push_back(GetFactory(city->GetCentreFactoryId()));
        centres.back()->InitTownCentre(city->GetIndex());
    }
    Factory& alone = *centres[0];
    // The sharing starts when the three centres exist and are tied to their towns, since a centre
    // needs the others as destinations.
    for (Factory* centre : centres)
        centre->OnNewPeriod();
    const uint32_t stock = alone.GetStock(kPassengerProduct);
    ASSERT_GT(stock, 0u);
    EXPECT_EQ(alone.GetPassengersWaiting().size(), 2u);
    EXPECT_EQ(alone.GetMailWaiting().size(), 2u);
    uint32_t waiting = 0;
    for (const auto& [id, count] : alone.GetPassengersWaiting())
        waiting += count;
    EXPECT_EQ(waiting, stock) << "what is not shared out is lost";

    // The binding holds a copy of the pair, so count keeps the number from before the passengers
    // are taken and can serve in the checks below.
    const auto [destination, count] = *alone.GetPassengersWaiting().begin();
    alone.TakePassengers(destination, count + 50); // more than wait: only those
    // A destination that has been emptied stays in the list with 0; it is not erased.
    EXPECT_EQ(alone.GetPassengersWaiting().at(destination), 0u);
    EXPECT_EQ(alone.GetStock(kPassengerProduct), stock - count);
    alone.TakePassengers(0x12345, 5); // no such destination
    EXPECT_EQ(alone.GetStock(kPassengerProduct), stock - count);

    // A destination at exactly the minimum rate is not chosen.
    GlobalConstantsTable::GetOrCreateRow(0)->MinimumPassengersForConnection = 1000000;
    // A new period draws up the destinations again from nothing. These towns cannot reach a
    // minimum of 1000000, so the earlier destinations vanish, and the stock with them.
    alone.OnNewPeriod();
    EXPECT_TRUE(alone.GetPassengersWaiting().empty());
    EXPECT_EQ(alone.GetStock(kPassengerProduct), 0u);
    // The month empties a town centre's goods but keeps its passengers.
    alone.ReceiveUnit(kMetal);
    alone.MonthlyUpdate();
    EXPECT_EQ(alone.GetStock(kMetal), 0u);
}

// A demand event's news tells what the factory now pays for which product,
// until which month and year, and which factory it is; a growth's news
// names the factory's type; a closure's news names the type that closed
// and where it stood.
TEST_F(FactoryKindsTest, DemandGrowthAndClosureNewsTellWhatTheyConcern) {
    struct Told {
        uint32_t kind;
        int32_t x, y, value;
        NewsDetails details;
    };
    std::vector<Told> told;
    SetFactoryNewsHook(CurrentWorld(),
                       [&](uint32_t kind, int32_t x, int32_t y, int32_t value, const NewsDetails& details) {
                           told.push_back({kind, x, y, value, details});
                       });
    // The event's factor is drawn from the range 0.5 to 2 and its length from the range 2 to 4
    // years, which is why the checks below compare with the stored record and test lower bounds
    // instead of fixed numbers.
    FactoryEventsRow* demand = FactoryEventsTable::GetOrCreateRow(0);
    demand->Modifier = economy_fixture::MakeTable({{0.5f, 2.0f}});
    demand->RunTime = economy_fixture::MakeTable({{2, 4}});
    GlobalConstantsTable::GetOrCreateRow(0)->FactoryEventRadius = 1000;
    GlobalConstantsTable::GetOrCreateRow(0)->StationRadius = 12;
    DefineTestHalt();
    Factory& plant = Build(kPlant, 20, 40);
    // Events and growth need a factory that a station serves. The halt stands 10 tiles from the
    // plant, within the station radius of 12.
    BuildStationCommand halt(30, 40, 0, 0, 0, 0);
    halt.SetPlayerId(0);
    ASSERT_TRUE(game_.Post(halt));
    game_.DrainCommands();
    ASSERT_EQ(AllStations().size(), 1u);
    told.clear();

    ASSERT_TRUE(StartDemandEvent(3, 1850));
    ASSERT_EQ(told.size(), 1u);
    const FactoryEventRecord& record = GetFactoryEventState().events.at(0);
    EXPECT_EQ(told[0].kind, 1u);
    // Ore is the one product an event can concern at this plant, so the value is certain although
    // the product is drawn.
    EXPECT_EQ(told[0].value, kOre);
    EXPECT_EQ(told[0].details.value, plant.GetEventFactor());
    EXPECT_GE(told[0].details.value, 0.5f);
    EXPECT_EQ(told[0].details.value2, int32_t(record.endYear));
    EXPECT_GE(record.endYear, 1852);
    // The month passed to StartDemandEvent comes back as the month in which the event ends; the
    // draw decides the year.
    EXPECT_EQ(told[0].details.textId, 3);
    EXPECT_EQ(told[0].details.building, int32_t(plant.GetId()));

    // The served plant grows: the news names its type, which outlives it.
    told.clear();
    ASSERT_TRUE(TryExpandFactory());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, 2u);
    EXPECT_EQ(told[0].value, kPlant);

    Build(kDeposit, 10, 20);
    Build(kDeposit, 50, 20);
    told.clear();
    // The draw may land on the plant, which is the last of its type and therefore stays. Such a
    // try tells nothing and is repeated, up to 20 times, until one of the two deposits closes.
    for (int i = 0; i < 20 && told.empty(); ++i)
        CloseRandomFactory();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, 3u);
    EXPECT_EQ(told[0].value, kDeposit);
    EXPECT_TRUE((told[0].x == 10 && told[0].y == 20) || (told[0].x == 50 && told[0].y == 20))
        << told[0].x << " " << told[0].y;
    SetFactoryNewsHook(CurrentWorld(), nullptr);
    // The halt and its layout were made for this test and the fixture's own TearDown does not
    // clear those tables, so it is done here, the objects going before the tables.
    DeleteAllMapObjects();
    StationTable::Clear();
    GetStationLayouts().Clear();
}

// The last factory of a type is kept, so that its product does not vanish from the map. With a
// second deposit a closure succeeds and also sets the world's factoryClosed mark.
TEST_F(FactoryKindsTest, OnlyAFactoryWithOthersOfItsTypeCloses) {
    Factory& only = Build(kDeposit, 10, 40);
    const ObjectHandle id = only.GetId();
    EXPECT_FALSE(CloseRandomFactory());
    EXPECT_NE(GetFactory(id), nullptr);
    Build(kDeposit, 20, 40);
    EXPECT_TRUE(CloseRandomFactory());
    EXPECT_EQ(GetFactoryCountOfType(kDeposit), 1u);
    EXPECT_TRUE(GetFactoryWorldState().factoryClosed);
}

TEST_F(FactoryKindsTest, AFactoryAComputerCompanyPlansOnIsSpared) {
    const ObjectHandle planned = Build(kDeposit, 10, 40).GetId();
    const ObjectHandle other = Build(kDeposit, 20, 40).GetId();
    // The hook is asked for a factory's id and answers whether a company has plans for it; a yes
    // keeps that factory open.
    FactoryPlannedHook() = [planned](ObjectHandle id) { return id == planned; };
    // Every draw that lands on the planned one is passed over.
    for (int i = 0; i < 20 && GetFactory(other); ++i)
        CloseRandomFactory();
    EXPECT_NE(GetFactory(planned), nullptr);
    EXPECT_EQ(GetFactory(other), nullptr);
    // With only planned ones left (and others of the type), none closes.
    Build(kDeposit, 30, 40);
    FactoryPlannedHook() = [](ObjectHandle) { return true; };
    EXPECT_FALSE(CloseRandomFactory());
    EXPECT_EQ(GetFactoryCountOfType(kDeposit), 2u);
    // The hook outlasts the test body, so it is set back to none for the tests that follow.
    FactoryPlannedHook() = nullptr;
}

// Gives both factories values that differ from those of a new one, saves, loads and compares. The
// second save must match the first byte for byte, which also covers fields that are not compared
// one by one.
TEST_F(FactoryKindsTest, ASavedFactoryLoadsAsItWas) {
    Factory& crop = Build(kCrop, 10, 40);
    crop.MonthlyUpdate();
    // After the first month the three fields stand at stage 1. Changing the middle one gives 1, 3,
    // 1, so a mix-up of their order or a default value would show after loading.
    crop.SetFieldStage(1, 3);
    crop.SetEvent(kWheat, 0.75f);
    Factory& plant = Build(kPlant, 20, 40);
    Give(plant, kOre, 7);
    plant.MonthlyUpdate();
    // A copy, because loading replaces the objects: from then on crop and plant must not be used,
    // and the new factories are looked up by their tiles.
    const auto records = plant.GetStore().Records();
    std::vector<uint8_t> saved;
    ASSERT_TRUE(SaveGameToMemory(game_, saved));
    ASSERT_TRUE(LoadGameFromMemory(game_, saved));
    Factory* loaded = GetFactory(Map().GetBuildingAt(10, 40));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetGrowthState(), 1);
    EXPECT_EQ(loaded->GetFieldStages(), (std::vector<uint32_t>{1, 3, 1}));
    EXPECT_EQ(loaded->GetEventProduct(), kWheat);
    EXPECT_EQ(loaded->GetEventFactor(), 0.75f);
    Factory* plantAgain = GetFactory(Map().GetBuildingAt(20, 40));
    ASSERT_NE(plantAgain, nullptr);
    EXPECT_EQ(plantAgain->GetStore().Records(), records);
    // The record holds the reserve, the base amount and the maximum, in that order. The -1 stands
    // for a product without a reserve.
    EXPECT_EQ(plantAgain->GetOutputs().at(kMetal), (ProductionRecord{-1.0f, 2.0f, 10.0f}));
    EXPECT_EQ(plantAgain->GetAcceptedProducts(), (std::vector<int32_t>{kOre}));
    std::vector<uint8_t> again;
    ASSERT_TRUE(SaveGameToMemory(game_, again));
    EXPECT_EQ(again, saved);
}

// The offset of the first chunk with the tag in a saved game.
size_t FindTag(const std::vector<uint8_t>& bytes, uint32_t tag, size_t from = 0) {
    // Goes byte by byte, since a tag may stand at any offset. The 8 bytes kept free at the end are
    // the tag and the chunk's size, so a caller can add 8 to the result to reach the payload.
    for (size_t i = from; i + 8 <= bytes.size(); ++i)
        if (plat::LoadLE32(bytes.data() + i) == tag)
            return i;
    return std::string::npos;
}

// Changes one number in a sound save for each case and loads it. Most of the changes are repaired
// and the game loads with a warning line; the oversized list of accepted products makes the whole
// load fail.
TEST_F(FactoryKindsTest, DamagedFactoryChunksAreRefusedOrRepairedWithALine) {
    Factory& plant = Build(kPlant, 20, 40);
    plant.SetEvent(kOre, 1.25f);
    Give(plant, kOre, 3);
    // Puts one event into the save so that the event chunk holds a record, whose month one of the
    // cases then changes.
    GetFactoryEventState().events.push_back({4, 1852, plant.GetId()});
    std::vector<uint8_t> saved;
    ASSERT_TRUE(SaveGameToMemory(game_, saved));
    struct Case {
        const char* what;
        uint32_t tag;
        uint32_t offset; // into the payload
        uint32_t value;
        bool loads;
    } cases[] = {
        {"huge count of made products", ChunkTag("fac3"), 0, 0xFFFFFFF0u, true},
        {"huge count of passenger destinations", ChunkTag("fac5"), 0, 0x7FFFFFFFu, true},
        {"huge count of linked factories", ChunkTag("fac6"), 0, 0x10000000u, true},
        {"huge list of accepted products", ChunkTag("fac2"), 0, 0x40000000u, false},
        {"made product id out of range", ChunkTag("fac3"), 8, 5000u, true},
        {"event product out of range", ChunkTag("fac4"), 4 + 28, 4096u, true},
        {"growth state out of range", ChunkTag("fac4"), 4 + 20, 9u, true},
        {"event month out of range", ChunkTag("fse"), 8, 13u, true},
        {"event list of a wrong element size", ChunkTag("fse"), 4, 3u, true},
    };
    for (const Case& c : cases) {
        // Each case starts from the sound save, so the change of one does not add to that of
        // another.
        std::vector<uint8_t> bytes = saved;
        const size_t at = FindTag(bytes, c.tag);
        ASSERT_NE(at, std::string::npos) << c.what;
        plat::StoreLE32(bytes.data() + at + 8 + c.offset, c.value);
        // The header's own size stands at offset 4 and its last 4 bytes hold the checksum of what
        // follows it: with a header of 64 bytes that would be bytes 60 to 63. It is computed again
        // after the change, or the load would fail on the checksum and not get as far as the
        // chunk.
        const uint32_t headSize = plat::LoadLE32(bytes.data() + 4);
        plat::StoreLE32(bytes.data() + headSize - 4,
                        Crc32(std::span<const uint8_t>(bytes).subspan(headSize)));
        WorldWarningCapture warnings;
        const bool loaded = LoadGameFromMemory(game_, bytes).Ok();
        EXPECT_EQ(loaded, c.loads) << c.what;
        if (loaded) {
            EXPECT_FALSE(warnings.Lines().empty()) << c.what;
        }
        // Whatever stands after the load, or after its refusal, must be usable: ids and states
        // within their ranges, and a month that runs through.
        for (Factory* f : AllFactories()) {
            for (int32_t p : f->GetAcceptedProducts())
                EXPECT_LT(uint32_t(p), kProductSetSize) << c.what;
            EXPECT_LE(f->GetGrowthState(), 4) << c.what;
            f->MonthlyUpdate();
        }
        UpdateFactoryEvents();
    }
}

// An event ends when its month and year are reached or already passed. Its end also clears the
// factory's own event, back to product -1 and factor 1.
TEST_F(FactoryKindsTest, DemandEventsRunUntilTheirDateIsReached) {
    FactoryEventsRow* demand = FactoryEventsTable::GetOrCreateRow(0);
    demand->MaxEventsRatio = 100;
    // With no chance of a new event, the list changes only through events that end.
    demand->Probability = 0;
    Factory& plant = Build(kPlant, 20, 40);
    plant.SetEvent(kOre, 2.0f);
    FactoryEventState& state = GetFactoryEventState();
    // The second event names a factory that does not exist. It must run and end like the other
    // one.
    state.events = {{4, 1851, plant.GetId()}, {7, 1850, 0x4242}};
    UpdateFactoryEvents(); // January 1850: neither is over
    EXPECT_EQ(state.events.size(), 2u);
    // A ratio of 100 with one factory standing allows one event.
    EXPECT_EQ(state.limit, 1u);
    GetGameClock()->SetYear(1853); // a date passed unseen ends its event all the same
    UpdateFactoryEvents();
    EXPECT_TRUE(state.events.empty());
    EXPECT_EQ(plant.GetEventProduct(), -1);
    EXPECT_EQ(plant.GetEventFactor(), 1.0f);

    // A run time without a span starts no event (and draws nothing by zero).
    demand->Modifier = economy_fixture::MakeTable({{0.5f, 2.0f}});
    demand->RunTime = economy_fixture::MakeTable({{3, 3}});
    WorldWarningCapture warnings;
    GlobalConstantsTable::GetOrCreateRow(0)->FactoryEventRadius = 1000;
    // Without a station near, no event either way.
    EXPECT_FALSE(StartDemandEvent(0, 1853));
    EXPECT_TRUE(warnings.Lines().empty());
    EXPECT_EQ(GetEventProducts(plant), (std::vector<int32_t>{kOre}));

    const ObjectHandle plantId = plant.GetId();
    state.events = {{2, 1860, plantId}};
    state.newLine = 1;
    // The year's limit was set in January from the factories then; one
    // built since does not raise it before next January, loaded or not.
    ASSERT_EQ(state.limit, 1u);
    // Worked out again now, the limit would be 2, so finding 1 after loading shows that it came
    // from the save.
    Build(kPlant, 60, 40);
    std::vector<uint8_t> saved;
    ASSERT_TRUE(SaveGameToMemory(game_, saved));
    // Empties the running state, so that the values found after the load can only have come from
    // the saved game.
    ResetFactoryEvents();
    ASSERT_TRUE(LoadGameFromMemory(game_, saved));
    ASSERT_EQ(GetFactoryEventState().events.size(), 1u);
    EXPECT_EQ(GetFactoryEventState().events[0], (FactoryEventRecord{2, 1860, plantId}));
    EXPECT_EQ(GetFactoryEventState().newLine, 1);
    EXPECT_EQ(GetFactoryEventState().limit, 1u);
}

// A factory that closes, or an attraction site given up, takes its demand
// event with it: the running game keeps no event naming it, as a game
// loaded from a save made then has none (the loader drops such events). A
// kept one left the two counting different events against the year's
// limit, and a long game went on otherwise once saved and loaded.
TEST_F(FactoryKindsTest, AFactoryThatGoesTakesItsDemandEventWithIt) {
    GlobalConstantsTable::GetOrCreateRow(0)->AttractionNoMaterialTimeLimit = 2;
    struct Case {
        const char* what;
        int32_t type;
        void (*remove)();
    };
    const Case cases[] = {
        {"closed", kDeposit, [] { ASSERT_TRUE(CloseRandomFactory()); }},
        {"given up", kAttraction,
         [] {
             GetGameClock()->SetYear(kFirstYear + 3);
             CheckAttractionTimeouts();
         }},
    };
    int32_t x = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two of the type, one of them to go; each with an event.
        const ObjectHandle first = Build(c.type, x, 40).GetId(), second = Build(c.type, x + 10, 40).GetId();
        x += 20;
        // One delivered unit keeps the second site, so the timeout can take only the first.
        if (c.type == kAttraction)
            GetFactory(second)->ReceiveUnit(kMetal);
        FactoryEventState& state = GetFactoryEventState();
        // Both events end nine years on, well after the three years the second case moves ahead,
        // so an event cannot disappear merely because its date has passed.
        state.events = {{4, uint16_t(kFirstYear + 9), first}, {5, uint16_t(kFirstYear + 9), second}};
        c.remove();
        const ObjectHandle gone = GetFactory(first) ? second : first;
        ASSERT_EQ(GetFactory(gone), nullptr);
        ASSERT_EQ(state.events.size(), 1u);
        EXPECT_NE(state.events[0].factory, gone);
        std::vector<uint8_t> saved;
        ASSERT_TRUE(SaveGameToMemory(game_, saved));
        // Copied before loading, because the load writes into the same event state and would
        // otherwise be compared with itself.
        const std::vector<FactoryEventRecord> running = state.events;
        ASSERT_TRUE(LoadGameFromMemory(game_, saved));
        EXPECT_EQ(GetFactoryEventState().events, running);
        GetFactoryEventState().events.clear();
        // The next case measures its time limit from the first year again.
        GetGameClock()->SetYear(kFirstYear);
    }
}

// A row is filled in only if it has no conversion but %s and %%, and as many %s as there are
// arguments. Otherwise it is shown as it stands with the arguments after it, each behind a space.
// So a bad text row can never make the formatting read arguments that are not there, and the
// player still sees the numbers.
TEST(FactoryTextRows, OnlyPlainConversionsAreFilledIn) {
    struct Case {
        const char* row;
        std::vector<std::string> args;
        const char* text;
    } cases[] = {
        {"Output: %s a month", {"1,200"}, "Output: 1,200 a month"},
        {"%s of %s (100%%)", {"3", "Coal"}, "3 of Coal (100%)"},
        {"Stock %d", {"5"}, "Stock %d 5"}, // a conversion other than %s
        {"%s %s %s", {"a"}, "%s %s %s a"}, // too few arguments
        {"Plain", {"x"}, "Plain x"},       // too many
        {"%n%s%s%s", {"a", "b", "c"}, "%n%s%s%s a b c"},
        {"", {}, ""},
        {"trailing %", {}, "trailing %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FillTextRow(c.row, c.args), c.text) << c.row;
}

// Shows which row stands for which number. At level 2 the plant's base is 2 * 0.5 = 1 and its
// maximum 10 * 0.5 = 5, and it takes up to two months of that, which is 10.
TEST_F(FactoryKindsTest, InfoTextsFollowTheTooltipRows) {
    const char* rows[] = {"Makes %s", "Base %s",    "Most %s", "Taken %s", "Takes %s",
                          "Up to %s", "Brought %s", "Store:",  "%s x %s",  "any"};
    for (int32_t i = 0; i < 10; ++i)
        ToolTip_FactoryTable::GetOrCreateRow(i)->Text = rows[i];
    SetFactoryDifficulty(2);
    Factory& plant = Build(kPlant, 20, 40);
    Give(plant, kOre, 3);
    std::string text;
    plant.GetInfoText(text);
    auto n = [](int64_t v) { return FormatNumber(v); };
    EXPECT_EQ(text, "T11\nT11 1\n\nMakes P21\nBase " + n(1) + "\nMost " + n(5) + "\nTaken " + n(0) +
                        "\n\nTakes P20\nUp to " + n(10) + "\nBrought " + n(3) + "\n\nStore:\n" + n(0) +
                        " x P21\n" + n(3) + " x P20\n");
    // At the easiest level there is no limit on deliveries, so row 9 stands in place of a number.
    SetFactoryDifficulty(0);
    plant.GetInfoText(text);
    EXPECT_NE(text.find("Up to any\n"), std::string::npos);
    plant.GetDebugText(text);
    const std::string tail = "\nObjectID:" + std::to_string(plant.GetId()) + " ";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

} // namespace

namespace {

// The goal is met when no attraction of the company lacks service. It therefore holds with none at
// all and with one that is not the company's, and fails with the first unserved one of its own.
TEST_F(FactoryKindsTest, TheFactoriesServedGoalAsksForTheCompanysAttractions) {
    EXPECT_EQ(Mission().AllKind6FactoriesServed(), std::optional<bool>(true)); // none at all
    Build(kAttraction, 20, 40);                                                // the neutral player's
    EXPECT_EQ(Mission().AllKind6FactoriesServed(), std::optional<bool>(true));
    // Build would give the attraction to the neutral player, so the command is posted here with
    // player 0.
    BuildFactoryCommand command(30, 40, uint32_t(kAttraction), 0, 0);
    command.SetPlayerId(0);
    ASSERT_TRUE(game_.Post(command));
    game_.DrainCommands();
    EXPECT_EQ(Mission().AllKind6FactoriesServed(), std::optional<bool>(false)); // no station serves it
}

} // namespace

namespace {

// A factory grows by one size step at a time, using the next row of FactoryLayout, and only
// towards sides whose ground is free. Growing changes its size number, its footprint and the tiles
// the map assigns to it.
TEST_F(FactoryKindsTest, AFactoryGrowsOntoFreeLandBesideIt) {
    Factory& plant = Build(kPlant, 20, 40);
    ASSERT_EQ(plant.GetWidth(), 2);
    std::vector<int32_t> directions;
    ASSERT_TRUE(plant.CanExpand(directions));
    EXPECT_EQ(directions, (std::vector<int32_t>{0, 1, 2, 3}));
    plant.Expand(3); // towards higher x and y, on side 1: 2 x 3
    EXPECT_EQ(plant.GetSize(), 1);
    EXPECT_EQ(plant.GetSide(), 1);
    EXPECT_EQ(plant.GetWidth(), 2);
    EXPECT_EQ(plant.GetHeight(), 3);
    // The footprint now covers x 20 to 21 and y 40 to 42, so this tile is new to the factory.
    EXPECT_EQ(Map().GetBuildingAt(21, 42), plant.GetId());
    EXPECT_FALSE(plant.CanExpand(directions)) << "no FactoryLayout row 2";

    // A neighbour on the side it would grow to keeps that direction shut.
    Factory& other = Build(kPlant, 40, 40);
    // The plant covers x 40 and 41, so the deposit at 42 touches its right side.
    Build(kDeposit, 42, 40);
    ASSERT_TRUE(other.CanExpand(directions));
    EXPECT_EQ(directions, (std::vector<int32_t>{1, 2, 3}))
        << "direction 0 grows to the right, onto the deposit";
}

} // namespace

namespace {

// Passengers and mail are not listed among the goods, which leaves four. They fill one line of
// three, row 3, and one of a single good, row 5; row 4, for two goods, is not used. Each good
// shows its name and two numbers.
TEST_F(FactoryKindsTest, ATownCentresTextListsItsGoodsThreeToALine) {
    const char* rows[] = {"Centre",
                          "People %s",
                          "Goods:",
                          "3[%s %s %s|%s %s %s|%s %s %s]",
                          "2[%s %s %s|%s %s %s]",
                          "1[%s %s %s]",
                          "Sent:",
                          "%s %s %s",
                          "Passengers:",
                          "%s=%s",
                          "Mail:"};
    for (int32_t i = 0; i < 11; ++i)
        ToolTip_TownTable::GetOrCreateRow(i)->Text = rows[i];
    Type(kTownCentreFactoryType, 5, {{kPassengerProduct}, {kMailProduct}, {kOre}, {kMetal}, {kMeat}, {kLogs}},
         {{kPassengerProduct, 0, 10}, {kMailProduct, 0, 5}});
    // Builds a maker for each of the four goods and then brings the list of products in use up to
    // date, so that the town's text can include them.
    Build(kDeposit, 40, 40);
    Build(kPlant, 44, 40);
    Build(kFarm, 48, 40);
    Build(kWood, 52, 40);
    UpdateProductsInUse();
    City* city = CreateCity(10, 10, 9, 9, 0);
    city->SetName("Oxley");
    Factory* centre = GetFactory(city->GetCentreFactoryId());
    ASSERT_NE(centre, nullptr);
    centre->InitTownCentre(city->GetIndex());
    std::string text;
    centre->GetInfoText(text);
    const std::string zero = FormatNumber(0);
    EXPECT_EQ(text.substr(0, text.find("Sent:")),
              "Centre\nOxley\nPeople " + FormatNumber(city->GetPopulation()) + "\n\nGoods:\n3[P20 " + zero +
                  " " + zero + "|P21 " + zero + " " + zero + "|P22 " + zero + " " + zero + "]\n1[P24 " +
                  zero + " " + zero + "]\n\n");
    EXPECT_NE(text.find("Passengers:\nMail:\n"), std::string::npos) << "no destinations: headings alone";
}

// A town centre's waiting passengers and mail stand two destinations to a
// line, parted by a comma and a space; a lone last one has no comma after it.
TEST_F(FactoryKindsTest, ATownCentresWaitingPassengersStandTwoToALine) {
    ToolTip_TownTable::GetOrCreateRow(8)->Text = "Passengers:";
    ToolTip_TownTable::GetOrCreateRow(9)->Text = "%s=%s";
    ToolTip_TownTable::GetOrCreateRow(10)->Text = "Mail:";
    std::vector<Factory*> centres;
    // Four towns leave each with three destinations, an odd number, so the text has one full line
    // and one with a single entry.
    for (const auto& [x, y, name] : {std::tuple{8, 10, "Oxley"}, std::tuple{30, 10, "Ayton"},
                                     std::tuple{52, 10, "Brent"}, std::tuple{30, 24, "Colby"}}) {
        City* city = CreateCity(x, y, 9, 9, 0);
        ASSERT_NE(city, nullptr);
        Grow(*city, 200);
        city->SetName(name);
        centres.push_back(GetFactory(city->GetCentreFactoryId()));
        centres.back()->InitTownCentre(city->GetIndex());
    }
    Factory& home = *centres[0];
    home.OnNewPeriod();
    ASSERT_EQ(home.GetPassengersWaiting().size(), 3u);
    ASSERT_EQ(home.GetMailWaiting().size(), 3u);
    // Needs exactly three entries, which the two checks above make certain. They come in the order
    // of the map, as in the factory's text.
    const auto lines = [](const std::map<ObjectHandle, uint32_t>& waiting) {
        std::vector<std::string> entries;
        for (const auto& [id, count] : waiting)
            entries.push_back(GetFactory(id)->GetDisplayName() + "=" + FormatNumber(count));
        return entries[0] + ", " + entries[1] + "\n" + entries[2] + "\n";
    };
    std::string text;
    home.GetInfoText(text);
    // The comparison runs from this heading to the end of the text, so anything after the mail
    // would also be noticed.
    const size_t at = text.find("Passengers:\n");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.substr(at), "Passengers:\n" + lines(home.GetPassengersWaiting()) + "Mail:\n" +
                                   lines(home.GetMailWaiting()));
}

// Every row is its own number ("R20"), so that a row filled with arguments
// reads "R20 a b": the texts show which row each line comes from.
TEST_F(FactoryKindsTest, EachKindsTextTakesItsRowsAndNumbers) {
    for (int32_t i = 0; i < 36; ++i)
        ToolTip_FactoryTable::GetOrCreateRow(i)->Text = "R" + std::to_string(i);
    for (int32_t i = 0; i < 11; ++i)
        ToolTip_TownTable::GetOrCreateRow(i)->Text = "T" + std::to_string(i);
    for (int32_t m = 0; m < 12; ++m)
        InterfaceTextContainerTable::SetText_(4100 + m, ("M" + std::to_string(m)).c_str());
    // Growth starts in month 3 and lasts 4, so the farm's text names month 3 + 4 + 1 = 8. The case
    // looks for M8 and rules out its neighbours M7 and M9.
    ProductTable::GetOrCreateRow(kWheat)->GrowthStartMonth = 3;
    ProductTable::GetOrCreateRow(kWheat)->GrowthMonthLength = 4;
    const int32_t kBarePlant = 17;
    Type(kBarePlant, 1, {}, {{kMetal, 2, 10}});
    ProductTable::GetOrCreateRow(kLogs)->MinimumInhabitants = 1;
    Type(kTownCentreFactoryType, 5, {{kPassengerProduct}, {kMailProduct}, {kMetal}, {kLogs}},
         {{kPassengerProduct, 0, 10}, {kMailProduct, 0, 5}});
    // The woodcutter brings logs into use, so when they are missing from the town's text at the
    // end, the cause is their minimum of 1 inhabitant.
    Build(kWood, 60, 40);
    UpdateProductsInUse();
    const auto n = [](int64_t v) { return FormatNumber(v); };

    struct Case {
        const char* what;
        int32_t type;
        std::vector<std::string> has;
        std::vector<std::string> lacks;
    } cases[] = {
        {"a crop farm names the month after its growth",
         kCrop,
         {"R10 P23\n", "\nR17\n", "R19 M8"},
         {"M7", "M9"}},
        {"a deposit ends with its reserve", kDeposit, {"R20 P20\n", "\nR25\nR24 " + n(25) + " P20"}, {"R4"}},
        {"a plant that takes nothing lists only what it makes",
         kBarePlant,
         {"R0 P21\n", "\nR7\nR8 " + n(0) + " P21\n"},
         {"R4", "R5", "R6", "P20"}},
        {"an attraction being built asks for its material",
         kAttraction,
         {"R30\nR31 " + n(2) + " P21\n\nR32\nR31 " + n(0) + " P21\n"},
         {"R33", "R34", "R35"}},
    };
    int32_t x = 2;
    for (const Case& c : cases) {
        Factory& f = Build(c.type, x, 40);
        x += 6;
        std::string text;
        f.GetInfoText(text);
        // Searching backwards from position 0 can match only at the very start, so this asks that
        // the text begin with the type's name, the factory's own name and an empty line.
        EXPECT_EQ(text.rfind(GetFactoryTypeName(c.type) + "\n" + f.GetDisplayName() + "\n\n", 0), 0u)
            << c.what << ": " << text;
        for (const std::string& part : c.has)
            EXPECT_NE(text.find(part), std::string::npos) << c.what << ": " << part << " in " << text;
        for (const std::string& part : c.lacks)
            EXPECT_EQ(text.find(part), std::string::npos) << c.what << ": " << part << " in " << text;
    }

    // A town below a product's least number of inhabitants does not ask for it.
    City* city = CreateCity(30, 10, 9, 9, 0);
    ASSERT_NE(city, nullptr);
    Factory* centre = GetFactory(city->GetCentreFactoryId());
    ASSERT_NE(centre, nullptr);
    centre->InitTownCentre(city->GetIndex());
    // A town that has not grown has no inhabitants. That is below the minimum of 1 for logs but
    // meets the minimum of 0 for metal, so one is missing from the text and the other listed.
    ASSERT_EQ(city->GetPopulation(), 0u);
    std::string text;
    centre->GetInfoText(text);
    EXPECT_NE(text.find("T5 P21 " + n(0) + " " + n(0) + "\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("P24"), std::string::npos) << text;
}

} // namespace

namespace {

int32_t CountMovers(int32_t kind) {
    int32_t n = 0;
    // The comma makes the lambda add first and then return true, which lets the walk go on to the
    // next object.
    ForEachMovingObject([&](MovingObject& o) { return n += o.GetMovingKind() == kind ? 1 : 0, true; });
    return n;
}

// Checks that animals come and go with their farm, and that a harvester appears when the fields
// are ripe, clears them and leaves. The layouts are given larger ground than in the other tests.
TEST_F(FactoryKindsTest, AnimalFarmsKeepTheirAnimalsAndRipeFieldsGetAMachine) {
    FactoryLayoutTable::GetOrCreateRow(0)->MapSize = economy_fixture::MakeTable({{6, 6}, {6, 6}});
    Factory& farm = Build(kFarm, 10, 40);
    EXPECT_EQ(CountMovers(kMovingKindWalker), kWalkersPerFarm);
    DeleteMapObject(farm.GetId());
    EXPECT_EQ(CountMovers(kMovingKindWalker), 0) << "the animals go with their farm";

    // A farm that grows takes its animals off and puts new ones on the
    // larger ground: they start resting afresh from the time it grew.
    FactoryLayoutTable::GetOrCreateRow(1)->MapSize = economy_fixture::MakeTable({{8, 8}, {8, 8}});
    Factory& grown = Build(kFarm, 40, 40);
    ASSERT_EQ(CountMovers(kMovingKindWalker), kWalkersPerFarm);
    // Moves the clock on before the farm grows, so that an animal started afresh can be told from
    // one of the small farm by the time of its next step.
    GetGameClock()->AddTime(100000);
    const uint32_t grewAt = CurrentGameTimeMs();
    ASSERT_GE(grewAt, 100000u);
    grown.Expand(0);
    ASSERT_EQ(grown.GetWidth(), 8);
    int32_t walkers = 0;
    ForEachMovingObject([&](MovingObject& o) {
        if (const auto* walker = dynamic_cast<BuildingWalker*>(&o)) {
            ++walkers;
            EXPECT_EQ(walker->GetBuildingId(), grown.GetId());
            EXPECT_GE(walker->GetNextStep(), grewAt) << "an animal of the small farm";
        }
        return true;
    });
    EXPECT_EQ(walkers, kWalkersPerFarm);
    DeleteMapObject(grown.GetId());

    Factory& crop = Build(kCrop, 20, 40);
    EXPECT_EQ(CountMovers(kMovingKindHarvester), 0);
    crop.MonthlyUpdate();
    const uint32_t start = CurrentGameTimeMs();
    // The clock stands still, and the three steps of growth are reached through the times passed
    // in: 75001, 150001 and 225001 ms after the start.
    for (uint32_t stage = 1; stage <= 3; ++stage)
        crop.ProductionTick(start + 75000 * stage + 1);
    ASSERT_EQ(crop.GetGrowthState(), 4);
    EXPECT_EQ(CountMovers(kMovingKindHarvester), 1) << "a ripe field gets its machine";
    // Field 0 is already at 0, which leaves fields 1 and 2 for the machine.
    EXPECT_EQ(crop.GetFieldStages(), std::vector<uint32_t>({0u, 3u, 3u}));
    // Forty updates, each one second further on, give the machine time to work through both fields
    // and drive off. Small steps are used because it moves a little with each update.
    for (uint32_t s = 0; s < 40; ++s)
        UpdateMovingObjects(CurrentGameTimeMs() + 1000 * s);
    EXPECT_EQ(CountMovers(kMovingKindHarvester), 0) << "it leaves when the field is done";
    EXPECT_EQ(crop.GetFieldStages(), std::vector<uint32_t>({0u, 0u, 0u})) << "fields 1 and 2 harvested";
}

} // namespace
