// Factories: the build command with its footprint and its test, the names
// after the nearest town, the placement tests of the generator, and the
// factories' own chunks in a saved game.
#include "data/generated/interface_tables.h"
#include "economy/factory_types.h"
#include "gameloop/building_commands.h"
#include "gameloop/saved_game.h"
#include "tests/economy/town_fixture.h"
#include "world/prices.h"

namespace {

// The town fixture with the endings of factory names in the data.
class FactoryTest : public TownTest {
protected:
    // The table is reached through static calls and so is shared by all tests. It is cleared only
    // after the base set-up has run, then filled, so that the four endings are its only rows when
    // a test begins.
    void SetUp() override {
        TownTest::SetUp();
        ToolTip_FactoryTable::Clear();
        // The order matters: the first factory named after a town takes "Works", the second
        // "Mill", the third "Yard".
        const char* endings[] = {"Works", "Mill", "Yard", "Fields"};
        for (int32_t i = 0; i < 4; ++i)
            ToolTip_FactoryTable::GetOrCreateRow(kFactoryNameEndingRow + i)->Text = endings[i];
    }
    // Clears the shared table so that no ending reaches a later test.
    void TearDown() override {
        ToolTip_FactoryTable::Clear();
        TownTest::TearDown();
    }
};

// Collects the factories on the map afresh on each call, leaving out type 5. A town's centre
// factory therefore does not disturb the counts below, and a test can ask again after a command or
// a load.
std::vector<Factory*> Factories() {
    std::vector<MapObject*> objects;
    GetMapObjects(objects, kSelectCategory | kSelectSubtype, kCategoryBuilding, kFactorySubtype, 0);
    std::vector<Factory*> out;
    for (MapObject* object : objects)
        if (auto* factory = dynamic_cast<Factory*>(object); factory && factory->GetFactoryTyp() != 5)
            out.push_back(factory);
    return out;
}

// Checks the size calculation alone first, then a real build through the command queue. A quarter
// turn swaps the sides: size 1 is 3 by 2 at orientation 0 and 2 by 3 at orientation 1.
TEST_F(FactoryTest, TheBuildCommandPlacesTheLayoutsFootprint) {
    struct Case {
        int32_t type, orientation, size;
        bool known;
        uint32_t width, height;
    } cases[] = {
        {kMill, 0, 0, true, 2, 2},  {kMill, 0, 1, true, 3, 2},
        {kMill, 1, 1, true, 2, 3},  {kMill, 0, 2, true, 4, 4}, // no FactoryLayout row 2: a square of 2 + size
        {kMill, 2, 0, false, 0, 0}, {7, 0, 0, false, 0, 0},    // no such type
    };
    for (const Case& c : cases) {
        uint32_t w = 0, h = 0;
        EXPECT_EQ(BuildFactoryCommand::Footprint(c.type, c.orientation, c.size, w, h), c.known);
        // For an unknown type or orientation only the false result counts; width and height are
        // not looked at.
        if (c.known) {
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, c.height);
        }
    }

    BuildFactoryCommand command(10, 12, kMill, 1, 1);
    command.SetPlayerId(kNeutralPlayerSlot);
    ASSERT_TRUE(game_.Post(command));
    game_.DrainCommands();
    ASSERT_EQ(Factories().size(), 1u);
    Factory& factory = *Factories()[0];
    EXPECT_EQ(factory.GetWidth(), 2);
    EXPECT_EQ(factory.GetHeight(), 3);
    EXPECT_EQ(factory.GetSide(), 1); // the side is the layout's, kept as the link value
    EXPECT_EQ(factory.GetLayoutRow(), 1);
    // The far corner of the footprint: 2 by 3 cells from (10, 12) cover columns 10 to 11 and rows
    // 12 to 14.
    EXPECT_EQ(Map().GetBuildingAt(11, 14), factory.GetId());
    // With no town on the map, the name is made without one.
    EXPECT_EQ(factory.GetName(), "Mill 1");

    // The same place again is refused and changes nothing.
    game_.Post(command);
    game_.DrainCommands();
    EXPECT_EQ(Factories().size(), 1u);
}

// The mill is 2 by 2 and needs a ring of one cell free of water. From (19, 19) it would cover the
// water at (20, 20), from (21, 21) it would touch it at the corner, and from (22, 22) the ring
// begins at 21. At x = 62 it ends in column 63, the last one that fits.
TEST_F(FactoryTest, FactoriesDoNotFitOnWaterOrBesideIt) {
    Map().CellAt(20, 20)->SetTerrainIndex(kWater);
    struct Case {
        int32_t x, y;
        bool fits;
    } cases[] = {{30, 30, true}, {19, 19, false}, {21, 21, false}, {22, 22, true},
                 {62, 30, true}, {63, 30, false}, {-1, 5, false}};
    for (const Case& c : cases)
        EXPECT_EQ(BuildFactoryCommand::CanPlace(CurrentWorld(), {c.x, c.y, kMill, 0, 0}, kNeutralPlayerSlot),
                  c.fits)
            << c.x << "," << c.y;
}

TEST_F(FactoryTest, FactoriesAreNamedAfterTheNearestTown) {
    CreateCity(10, 10, 5, 5, 0)->SetName("Ashgrove");
    // All three commands are queued before the single drain, and the names then follow the order
    // of posting.
    for (int32_t x : {20, 30, 40}) {
        BuildFactoryCommand command(uint32_t(x), 10, kMill, 0, 0);
        game_.Post(command);
    }
    game_.DrainCommands();
    ASSERT_EQ(Factories().size(), 3u);
    EXPECT_EQ(Factories()[0]->GetName(), "Ashgrove Works");
    EXPECT_EQ(Factories()[1]->GetName(), "Ashgrove Mill");
    EXPECT_EQ(Factories()[2]->GetName(), "Ashgrove Yard");

    // The new town is nearer only to the third factory: 15 cells from x = 40 against 30, but 25
    // against 20 from x = 30. Endings are counted for each town, so Brinmoor starts again at
    // "Works".
    CreateCity(55, 10, 5, 5, 0)->SetName("Brinmoor");
    RenameAllFactories();
    EXPECT_EQ(Factories()[0]->GetName(), "Ashgrove Works");
    EXPECT_EQ(Factories()[1]->GetName(), "Ashgrove Mill");
    EXPECT_EQ(Factories()[2]->GetName(), "Brinmoor Works");
}

TEST_F(FactoryTest, PlacementTestsOfTheGenerator) {
    EXPECT_TRUE(FactoryFarEnoughFromTown(11, 10, kMill)); // no town yet
    // The cases fit a straight-line distance of at least 10 from (10, 10): (17, 17) gives 49 + 49
    // = 98, below 100, while (18, 17) gives 64 + 49 = 113.
    CreateCity(10, 10, 3, 3, 0);
    struct Case {
        int32_t x, y;
        bool farEnough;
    } cases[] = {{19, 10, false}, {20, 10, true}, {18, 17, true}, {17, 17, false}};
    for (const Case& c : cases)
        EXPECT_EQ(FactoryFarEnoughFromTown(c.x, c.y, kMill), c.farEnough) << c.x << "," << c.y;

    BuildFactoryCommand command(40, 40, kMill, 0, 0);
    game_.Post(command);
    game_.DrainCommands();
    // The radius itself is excluded: the mill at x = 40 is found from 45, at distance 5, but not
    // from 46, at distance 6. Type -1 matches any type.
    EXPECT_TRUE(FactoryOfTypeWithin(45, 40, kMill, 6));
    EXPECT_FALSE(FactoryOfTypeWithin(46, 40, kMill, 6));
    EXPECT_FALSE(FactoryOfTypeWithin(45, 40, 2, 6));
    EXPECT_TRUE(FactoryOfTypeWithin(45, 40, -1, 6));
    // The town's own factory counts for "any type" as well.
    EXPECT_TRUE(FactoryOfTypeWithin(11, 10, -1, 2));

    // The mill goes, while the town keeps its centre factory, which its stored id must still find.
    DeleteFactoriesButTownCentres();
    EXPECT_TRUE(Factories().empty());
    EXPECT_NE(BuildingFromId(GetCity(1)->GetCentreFactoryId()), nullptr);
}

TEST_F(FactoryTest, PlacingTypesAskForTerrainAndTrees) {
    FactoryPlacingTypesRow* fields = FactoryPlacingTypesTable::GetOrCreateRow(0);
    // A value of -1 asks for no trees, so this row tests terrain alone.
    fields->NeedsTrees = -1;
    // The list is indexed by terrain, with 1 for a terrain that is allowed.
    fields->NeedsTerrain = economy_fixture::MakeTable({{0}, {1}, {0}, {0}}); // land only
    FactoryPlacingTypesRow* forest = FactoryPlacingTypesTable::GetOrCreateRow(1);
    forest->NeedsTrees = 2;
    forest->TreeRadius = 2;
    Map().CellAt(5, 5)->SetTerrainIndex(kRock);
    // From (31, 31) both trees lie within the radius of 2. From (34, 31) the one at (32, 31) is
    // just in reach and the one at (30, 30) is 4 columns away, which leaves one of the two needed.
    ASSERT_TRUE(Map().PlaceDecoration(30, 30, 3, 0));
    ASSERT_TRUE(Map().PlaceDecoration(32, 31, 3, 0));
    struct Case {
        int32_t x, y, placing;
        bool suits;
    } cases[] = {
        {4, 5, 0, true},   {5, 5, 0, false},   {-3, 5, 0, true}, // off the map: no terrain to ask
        {31, 31, 1, true}, {34, 31, 1, false},                   // one tree in reach
        {31, 31, 9, true},                                       // no such row
    };
    for (const Case& c : cases)
        EXPECT_EQ(FactoryPlacingTest(c.x, c.y, c.placing), c.suits) << c.x << "," << c.y << " " << c.placing;
}

// The flags change when UpdateProductsInUse runs, so it is called once before the mill stands and
// again after. A product listed in the type's row is not in use until such a factory exists.
TEST_F(FactoryTest, ProductsInUseAreThoseOfStandingFactories) {
    FactoryTable::GetOrCreateRow(kMill)->ProduceProduct = economy_fixture::MakeTable({{4}, {7}, {-1}, {9}});
    UpdateProductsInUse();
    EXPECT_FALSE(TestProductFlag(4));
    BuildFactoryCommand command(40, 40, kMill, 0, 0);
    game_.Post(command);
    game_.DrainCommands();
    UpdateProductsInUse();
    EXPECT_TRUE(TestProductFlag(4));
    EXPECT_TRUE(TestProductFlag(7));
    EXPECT_FALSE(TestProductFlag(9)); // after the -1 that ends the list
}

TEST_F(FactoryTest, FactoriesAndTownsSurviveASavedGame) {
    CreateCity(10, 10, 9, 9, 0)->SetName("Caddow");
    // Growth gives the saved game more town to carry than a bare centre.
    Grow(*GetCity(1), 100);
    BuildFactoryCommand command(40, 40, kMill, 1, 1);
    game_.Post(command);
    game_.DrainCommands();
    std::vector<uint8_t> saved;
    ASSERT_TRUE(SaveGameToMemory(game_, saved));

    // Loads into the same running game. Finding one factory, not two, shows that the load replaces
    // the world and does not add to it.
    ASSERT_TRUE(LoadGameFromMemory(game_, saved));
    ASSERT_EQ(Factories().size(), 1u);
    EXPECT_EQ(Factories()[0]->GetName(), "Caddow Works");
    EXPECT_EQ(Factories()[0]->GetLayoutRow(), 1);
    ASSERT_NE(GetCity(1), nullptr);
    EXPECT_EQ(GetCity(1)->GetName(), "Caddow");
    EXPECT_NE(BuildingFromId(GetCity(1)->GetCentreFactoryId()), nullptr);
    std::vector<uint8_t> again;
    // Saving the loaded game must give the same bytes, which also covers saved values that the
    // checks above do not name.
    ASSERT_TRUE(SaveGameToMemory(game_, again));
    EXPECT_EQ(again, saved);
}

} // namespace
