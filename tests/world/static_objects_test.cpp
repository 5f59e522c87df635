/*
 * Checks buildings, mountains, houses and bridge chains against a small world, along with the text
 * helpers their info texts use. The fixture resets the shared state and creates the players; a
 * test then fills the static data tables, creates objects through the map's object lists and
 * drives them by placing, updating or charging them. Service hooks stand in for sprites, towns and
 * drawing, so results can be counted instead of seen. Many tests end by saving, deleting and
 * reloading all objects, after which earlier object pointers are dead and the object has to be
 * fetched again by handle.
 */
#include "data/number_format.h"
#include "tests/world/economy_fixture.h"
#include "tests/world/world_fixture.h"
#include "world/bridge_span.h"
#include "world/cell_planes.h"
#include "world/data_text.h"
#include "world/headquarter.h"
#include "world/living_building.h"
#include "world/mountain.h"
#include "world/product_quantity_map.h"
#include "world/small_static_objects.h"
#include "world/special_building.h"
#include "world/storage_hall.h"
#include "world/world_warnings.h"

#include <memory>
#include <vector>

using namespace economy_fixture;

namespace {

class StaticObjectsTest : public WorldTest {
protected:
    void SetUp() override {
        // The reset comes first so that no table rows or players of an earlier test reach the new
        // world; the teardown resets once more for the test that follows.
        ResetEconomyState();
        WorldTest::SetUp();
        // Has to be set before the players are created, since they receive their money then; the
        // cost tests count down from this 1000.
        GlobalConstantsTable::GetOrCreateRow(0)->StartingMoney = 1000;
        CreatePlayers();
    }
    void TearDown() override {
        WorldTest::TearDown();
        ResetEconomyState();
    }

    template <typename T>
    static T* Create(int32_t subtype) {
        // The cast proves that the subtype is registered for the expected class. The check is an
        // EXPECT because an ASSERT cannot be used in a function that returns a value, so after a
        // failure the caller still gets null.
        auto* object = dynamic_cast<T*>(CreateMapObject(kCategoryBuilding, subtype));
        EXPECT_NE(object, nullptr);
        return object;
    }

    // Saves every object, reloads into empty lists and saves again: both
    // stores must be the same bytes.
    static void ExpectObjectsRoundTrip() {
        const Bytes stored = StoreSection([] { SaveMapObjects(); });
        DeleteAllMapObjects();
        // The register of headquarters is kept apart from the object lists. Clearing it means that
        // a headquarter found after the load was entered there by the load.
        ResetHeadquarters();
        // A failed ASSERT leaves only this helper, not the calling test, which is why callers
        // check the object they fetch afterwards.
        ASSERT_TRUE(LoadSection(stored, [] { EXPECT_TRUE(LoadMapObjects()); }));
        EXPECT_EQ(StoreSection([] { SaveMapObjects(); }), stored);
    }

    static Bytes Section(const std::function<void()>& body) { return StoreSection(body); }
};

} // namespace

TEST_F(StaticObjectsTest, HeadquarterPartsAreAddedOnce) {
    Headquarter* hq = Create<Headquarter>(Headquarter::kSubtype);
    EXPECT_TRUE(hq->HasFlag(0));
    EXPECT_FALSE(hq->HasFlag(1));
    EXPECT_EQ(hq->GetGraphic().number, 0);
    hq->AddPart(2);
    hq->AddPart(2);
    hq->AddPart(0);
    hq->AddPart(9);
    // Bit 0 is there from the start, the second AddPart(2) changes nothing and 9 is outside the
    // parts, which leaves bits 0 and 2.
    EXPECT_EQ(hq->GetParts(), 0b101u);
    // The count leaves out the part the building starts with: bits 0 and 2 are set, yet one part
    // was added.
    EXPECT_EQ(hq->GetPartCount(), 1u);
    for (uint32_t bit : {1u, 3u, 4u})
        hq->AddPart(bit);
    EXPECT_TRUE(hq->IsComplete());
    // The picture follows the added parts: 0 for a new building and 4 once bits 1 to 4 have joined
    // bit 0.
    EXPECT_EQ(hq->GetGraphic().number, 4);
}

TEST_F(StaticObjectsTest, HeadquarterRegistryForgetsDeletedBuildings) {
    Headquarter* hq = Create<Headquarter>(Headquarter::kSubtype);
    EXPECT_EQ(GetPlayerHeadquarter(0), nullptr);
    hq->SetOwner(uint8_t(0));
    EXPECT_EQ(GetPlayerHeadquarter(0), hq);
    // A change of owner has to clear the old slot as well as fill the new one, or player 0 would
    // still be shown a building that is no longer his.
    hq->SetOwner(uint8_t(1));
    EXPECT_EQ(GetPlayerHeadquarter(0), nullptr);
    EXPECT_EQ(GetPlayerHeadquarter(1), hq);
    DeleteMapObject(hq->GetId());
    EXPECT_EQ(GetPlayerHeadquarter(1), nullptr);
}

TEST_F(StaticObjectsTest, HeadquarterChargesItsPartsMonthlyAndRoundTrips) {
    HeadquarterTable::GetOrCreateRow(0)->BaseCosts = 100;
    // The table row is the part's bit number. With parts 0 and 3 the month costs 100 + 250 = 350.
    HeadquarterTable::GetOrCreateRow(3)->BaseCosts = 250;
    Headquarter* hq = Create<Headquarter>(Headquarter::kSubtype);
    hq->SetOwner(uint8_t(0));
    hq->AddPart(3);
    UpdateBuildingsMonth();
    EXPECT_EQ(GetPlayer(0)->GetMoney(), 1000 - 350);
    EXPECT_EQ(GetPlayer(0)->GetStatistics()->GetValue(2, 0), 350);
    // Without its owner the building costs nobody anything.
    hq->SetOwner(uint8_t(2));
    UpdateBuildingsMonth();
    EXPECT_EQ(GetPlayer(0)->GetMoney(), 1000 - 350);
    // The owner is given back before saving, because the reloaded building is looked up through
    // player 0's slot.
    hq->SetOwner(uint8_t(0));

    ExpectObjectsRoundTrip();
    Headquarter* loaded = GetPlayerHeadquarter(0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->HasFlag(3));
    EXPECT_EQ(loaded->GetPartCount(), 1u);
}

TEST(DataText, FormatsFromTheDataNeverReadPastTheirValue) {
    // The value is used for the first %s alone; a second %s, %n and %d come out empty. A width
    // such as %-12s is dropped, %% becomes one percent sign, and a lone % at the end stays.
    const std::pair<const char*, const char*> cases[] = {
        {"Owner: %s", "Owner: Acme"},
        {"%s and %s%n%d", "Acme and "},
        {"100%% by %-12s!", "100% by Acme!"},
        {"cut %", "cut %"},
        {"line\\nbreak %s", "line\\nbreak Acme"},
    };
    for (const auto& [format, expected] : cases)
        EXPECT_EQ(FillFormat(format, "Acme"), expected) << format;
    // Turning the two characters \n into a line break is a step of its own that FillFormat leaves
    // undone. A single backslash at the end has no partner and is kept.
    EXPECT_EQ(WithLineBreaks("a\\nb\\"), "a\nb\\");
}

// A window's text table: row 1 written with a "\n" escape, row 2 the
// placeholder of a text never written.
struct TwoRowTextTable {
    static bool GetUIText(int32_t row, std::string* out) {
        if (row != 1 && row != 2)
            return false;
        *out = row == 1 ? "two\\nlines" : kMissingInterfaceText;
        return true;
    }
};

TEST(DataText, WindowTextsBreakTheirLinesAndLackMissingRows) {
    EXPECT_EQ(ScreenText<TwoRowTextTable>(1), "two\nlines");
    // The placeholder is treated like a missing row, so a window shows nothing instead of the
    // placeholder's wording.
    EXPECT_EQ(ScreenText<TwoRowTextTable>(2), "");
    EXPECT_EQ(ScreenText<TwoRowTextTable>(0), "");
}

TEST_F(StaticObjectsTest, InfoTextsNameThePartsAndTheOwner) {
    // The four rows are used in order for the heading, the costs, the company and the person. The
    // last has two %s, of which the second is filled with nothing.
    for (int32_t row = 0; row < 4; ++row)
        ToolTip_HeadquarterTable::GetOrCreateRow(row)->Text =
            std::vector<std::string>{"Seat\\nof", "Costs %s", "Firm %s", "Boss %s%s"}[size_t(row)];
    HeadquarterTable::GetOrCreateRow(0)->Name = "Base";
    HeadquarterTable::GetOrCreateRow(0)->BaseCosts = 1500;
    HeadquarterTable::GetOrCreateRow(2)->Name = "Shop";
    GetPlayer(0)->SetCompanyName("Acme");
    Headquarter* hq = Create<Headquarter>(Headquarter::kSubtype);
    hq->SetOwner(uint8_t(0));
    hq->AddPart(2);
    std::string text;
    hq->GetInfoText(text);
    // Parts are listed by rising bit, blank lines separate the blocks, and the escape in the
    // heading has become a real break. The number goes through FormatNumber so that the expected
    // text follows the same digit grouping.
    EXPECT_EQ(text, "Seat\nof\n\nBase\nShop\n\nCosts " + FormatNumber(1500) + "\n\nFirm Acme\nBoss Henrik");
}

TEST_F(StaticObjectsTest, HouseHighlightIsTheTowns) {
    Building townObject;
    // Town 4 alone has an object here, so moving the house to town 5 takes away the object its
    // highlight is read from.
    StaticServices().townLinkedObject = [&](uint32_t town) -> MapObject* {
        return town == 4 ? &townObject : nullptr;
    };
    LivingBuilding* house = Create<LivingBuilding>(LivingBuilding::kSubtype);
    house->Init(4, 0, 1, 0);
    house->SetHighlight(1);
    // The flag is stored in the town's object and the house reads it back from there, so houses of
    // one town light up together.
    EXPECT_EQ(townObject.GetHighlight(), 1u);
    EXPECT_EQ(house->GetHighlight(), 1u);
    // Without its town the house keeps its own flag.
    house->Init(5, 0, 1, 0);
    EXPECT_EQ(house->GetHighlight(), 0u);

    LivingBuildingTable::GetOrCreateRow(0);
    LivingBuildingTable::GetOrCreateRow(1);
    // Pretends that frames 0 up to colourFolder + number exist in set 15. The counting must then
    // find colourFolder + number + 1 frames for each combination.
    StaticServices().hasFrameFile = [](const SpriteRef& sprite) {
        return sprite.set == 15 && sprite.frame < sprite.colourFolder + sprite.number + 1;
    };
    CountLivingBuildingVariants();
    EXPECT_EQ(GetLivingBuildingValue(0, 0, 0), 1);
    // The two indices add up to 1 + 3 = 4, so frames 0 to 4 exist and the count is 5.
    EXPECT_EQ(GetLivingBuildingValue(1, 0, 3), 5);
    // There is no style row 9, and the lookup answers 0 instead of reading beyond the counted
    // rows.
    EXPECT_EQ(GetLivingBuildingValue(9, 0, 0), 0);
}

TEST_F(StaticObjectsTest, HeadquarterGraphicsFollowRegionAndYear) {
    // Each entry is a first year and a picture index. The last entry whose year has been reached
    // counts, so 1899 still gives 4 and 1900 gives 5.
    HeadquarterTable::GetOrCreateRow(0)->GrafikSet = MakeTable({{1850, 4}, {1900, 5}, {1950, 6}});
    struct Case {
        uint32_t region;
        uint32_t year;
        int32_t index;
    };
    // Region 1 reads the table by year. Regions 2 and 4 answer 8 and 9, which do not occur in the
    // table, and regions 3 and 0 answer 0.
    const Case cases[] = {{1, 1850, 4}, {1, 1899, 4}, {1, 1900, 5}, {1, 2010, 6},
                          {2, 1920, 8}, {4, 1960, 9}, {3, 1960, 0}, {0, 1900, 0}};
    for (const Case& c : cases) {
        CurrentRegion() = c.region;
        SetYear(c.year);
        EXPECT_EQ(GetHeadquarterGfxIndex(), c.index) << c.region << " " << c.year;
    }
    EXPECT_EQ(GetHeadquarterGrafikSet(0, 2, 1), 6);
    // The table has entries 0 to 2, so entry 3 is past its end; the next line asks for a
    // headquarter row that does not exist. Both answer -1.
    EXPECT_EQ(GetHeadquarterGrafikSet(0, 3, 1), -1);
    EXPECT_EQ(GetHeadquarterGrafikSet(7, 0, 0), -1);
}

TEST_F(StaticObjectsTest, HeadquarterFromADamagedSaveIsRepaired) {
    Headquarter* hq = Create<Headquarter>(Headquarter::kSubtype);
    hq->AddPart(1);
    hq->AddPart(2);
    // An owner outside the player slots, as a damaged file may hold.
    hq->MapObject::SetOwner(9);
    const Bytes stored = StoreSection([] { SaveMapObjects(); });
    DeleteAllMapObjects();
    WorldWarningCapture warnings;
    ASSERT_TRUE(LoadSection(stored, [] { EXPECT_TRUE(LoadMapObjects()); }));
    // The bad owner must not be used as an index into the slots. The load itself still succeeds,
    // and the repair shows up as a warning.
    for (uint32_t slot = 0; slot < kPlayerSlotCount; ++slot)
        EXPECT_EQ(GetPlayerHeadquarter(slot), nullptr);
    EXPECT_FALSE(warnings.Lines().empty());

    // A part count that disagrees with the parts follows the parts.
    ChunkWriter w;
    w.Empty();
    w.Empty();
    w.Begin(ChunkTag("hdq1"));
    w.U32(8);
    // Bits 0, 1, 3 and 4 are set. Without the starting part that makes 3, which has to replace the
    // stored count of 77.
    w.U32(0b11011);
    w.U32(77);
    w.End();
    w.Empty();
    Headquarter loose;
    ASSERT_TRUE(LoadSection(WrapSection(w.bytes), [&] { loose.Serialize(); }));
    EXPECT_EQ(loose.GetParts(), 0b11011u);
    EXPECT_EQ(loose.GetPartCount(), 3u);
}

TEST_F(StaticObjectsTest, StorageHallKeepsUnitsInArrivalOrderUpToItsCapacity) {
    ProductTable::GetOrCreateRow(0);
    ProductTable::GetOrCreateRow(1);
    ProductTable::GetOrCreateRow(2)->CanPlacedInStorageHall = 0;
    StoragePlaceTable::GetOrCreateRow(0)->Name = "Hall\\nsmall";
    StoragePlaceTable::GetOrCreateRow(1)->Capacity = 3;
    StorageHall* hall = Create<StorageHall>(StorageHall::kSubtype);
    // Picks table row 1 and with it the capacity of 3.
    hall->SetTypeIndex(1);
    EXPECT_FALSE(hall->CanStore(2));
    std::string debug;
    hall->GetDebugText(debug);
    EXPECT_EQ(debug, "");
    // The products alternate 0, 1, 0, and each unit carries its own numbers, so the order in which
    // units come out can be told from the values.
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(hall->CanStore(i % 2));
        hall->AddUnit(int32_t(i % 2), i, 10 + i, 20 + i);
    }
    EXPECT_FALSE(hall->CanStore(0));
    // The capacity is shared by all products: there is just one unit of product 1, but together
    // with two of product 0 the hall is full.
    EXPECT_FALSE(hall->CanStore(1));
    uint32_t first = 99, rest[2] = {99, 99};
    hall->TakeUnit(0, first, rest);
    // The oldest unit of the product leaves first. Unit 0 comes out with 10 and 20, and then unit
    // 2 with 12 and 22, past the unit of product 1 between them.
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(rest[0], 10u);
    hall->TakeUnit(0, first, rest);
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(rest[1], 22u);
    hall->TakeUnit(0, first, rest);
    // With no unit of product 0 left, the call does not touch its outputs, so the 2 of the
    // previous call is still there.
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(hall->GetUnitCount(), 1);
    std::string name;
    GetStoragePlaceName(name, 0);
    EXPECT_EQ(name, "Hall\nsmall");

    // Puts product 0 back in stock, so that the saved hall holds units of two products.
    hall->AddUnit(0, 7, 8, 9);
    ExpectObjectsRoundTrip();
    auto* loaded = dynamic_cast<StorageHall*>(BuildingFromId(MakeObjectHandle(1, 0)));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetUnitCount(), 2);
    EXPECT_EQ(loaded->GetStock(1), 1);
}

TEST_F(StaticObjectsTest, StorageChunksReadNoFurtherThanTheirBytes) {
    ProductTable::GetOrCreateRow(0);
    StorageHall hall;
    // Two products announced, one present; its units stored 16 bytes wide.
    // The base chunks' lists end at once; then the hall's own chunk.
    ChunkWriter w;
    w.Empty();
    w.Empty();
    w.Begin(ChunkTag("lag1"));
    w.U32(2);
    w.U32(4);
    w.U32(0);
    w.U32(2);
    w.U32(16);
    // Two units of 16 bytes make eight words. Each unit uses the first three of its four words, so
    // the first reads 0, 1, 2 and the second starts at 4, with word 3 skipped.
    for (uint32_t i = 0; i < 8; ++i)
        w.U32(i);
    w.End();
    w.Empty();
    WorldWarningCapture warnings;
    ASSERT_TRUE(LoadSection(WrapSection(w.bytes), [&] { hall.Serialize(); }));
    EXPECT_EQ(hall.GetStock(0), 2);
    uint32_t first = 0, rest[2] = {0, 0};
    hall.TakeUnit(0, first, rest);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(rest[1], 2u);
    hall.TakeUnit(0, first, rest);
    EXPECT_EQ(first, 4u);
    // The second product announced has no bytes left in the chunk. What was read before it is
    // kept, and the shortage is reported.
    EXPECT_FALSE(warnings.Lines().empty());
}

TEST_F(StaticObjectsTest, WaterTowerCostsOnlyOnceFinal) {
    WaterTowerTable::GetOrCreateRow(0)->BaseCosts = 40;
    WaterTower* tower = Create<WaterTower>(WaterTower::kSubtype);
    // A new tower has index 99, yet the 40 charged below are those of row 0.
    EXPECT_EQ(tower->GetTypeIndex(), 99);
    tower->SetOwner(0);
    tower->SetProvisional(true);
    UpdateBuildingsMonth();
    EXPECT_EQ(GetPlayer(0)->GetMoney(), 1000);
    // The provisional state does not survive the reload, so the tower starts to cost from here on:
    // 1000 - 40 = 960.
    ExpectObjectsRoundTrip();
    UpdateBuildingsMonth();
    EXPECT_EQ(GetPlayer(0)->GetMoney(), 960);
    DeletePlayer(0);
    // The owner's slot is now empty while the tower still names it. Nothing is compared; the pass
    // just has to get through without a player to charge.
    UpdateBuildingsMonth();
}

TEST_F(StaticObjectsTest, TrackEndPieceCarriesItsFields) {
    TrackEndPiece* piece = Create<TrackEndPiece>(TrackEndPiece::kSubtype);
    piece->SetNameFields(12, 34);
    // Unlike the water tower, this piece keeps its provisional state through saving and loading.
    piece->SetProvisional(true);
    ExpectObjectsRoundTrip();
    auto* loaded = dynamic_cast<TrackEndPiece*>(BuildingFromId(MakeObjectHandle(1, 0)));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetNameFieldA(), 12u);
    EXPECT_EQ(loaded->GetNameFieldB(), 34u);
    EXPECT_TRUE(loaded->IsProvisional());
    EXPECT_EQ(loaded->GetGraphic().number, 400);
}

TEST_F(StaticObjectsTest, ProductStockCountsAndRoundTrips) {
    ProductQuantityMap stock;
    // Quantities can be booked only for products that were added first; the refused call must not
    // create the product either.
    EXPECT_FALSE(stock.AddQuantity(5, 10));
    EXPECT_FALSE(stock.Contains(5));
    stock.AddProduct(5);
    stock.AddProduct(998);
    EXPECT_TRUE(stock.AddQuantity(5, 10));
    EXPECT_TRUE(stock.AddQuantity(998, 4));
    EXPECT_TRUE(stock.TakeQuantity(5, 15));
    // Taking more than is there is allowed and leaves a debt: 10 - 15 = -5.
    EXPECT_EQ(stock.GetQuantity(5), -5);
    // Moves the running counters from index 0 to index 1 and starts index 0 again at zero; the
    // quantity itself is not affected.
    stock.StartNewPeriod();
    EXPECT_EQ(stock.GetInCounter(5, 1), 10);
    EXPECT_EQ(stock.GetOutCounter(5, 1), 15);
    EXPECT_EQ(stock.GetOutCounter(5, 0), 0);
    const Bytes stored = Section([&] { stock.Serialize(); });
    // Product 5 is set to zero but 998 keeps its 4, so clearing does not treat all products alike.
    // The section was stored before this and still holds -5.
    stock.ClearQuantities();
    EXPECT_EQ(stock.GetQuantity(5), 0);
    EXPECT_EQ(stock.GetQuantity(998), 4);

    ProductQuantityMap loaded;
    // Loading replaces the contents rather than adding to them, so this product has to be gone
    // afterwards.
    loaded.AddProduct(1);
    ASSERT_TRUE(LoadSection(stored, [&] { loaded.Serialize(); }));
    EXPECT_FALSE(loaded.Contains(1));
    EXPECT_EQ(loaded.GetQuantity(5), -5);
    EXPECT_EQ(Section([&] { loaded.Serialize(); }), stored);

    ProductQuantityMap empty;
    const Bytes none = Section([&] { empty.Serialize(); });
    ASSERT_TRUE(LoadSection(none, [&] { loaded.Serialize(); }));
    EXPECT_TRUE(loaded.Records().empty());

    // A count far beyond the chunk stops where the chunk ends.
    ChunkWriter w;
    w.Begin(ChunkTag("ist1"));
    // The chunk ends right after the count. Reading must stop there, with one warning and not one
    // for each of the million records.
    w.U32(1000000);
    w.End();
    WorldWarningCapture warnings;
    ASSERT_TRUE(LoadSection(WrapSection(w.bytes), [&] { loaded.Serialize(); }));
    EXPECT_TRUE(loaded.Records().empty());
    EXPECT_EQ(warnings.Lines().size(), 1u);
}

TEST_F(StaticObjectsTest, HousesGrowStageByStage) {
    CityGrowingConfigTable::GetOrCreateRow(0)->OneLevelBuildingTime = 100;
    struct Case {
        uint8_t level;
        std::vector<uint8_t> stages;
    };
    // A house of level 6 goes from stage 4 straight to 6 and never shows 5; one of level 3 passes
    // through every stage.
    const Case cases[] = {{3, {0, 1, 2, 3}}, {6, {0, 1, 2, 3, 4, 6}}};
    for (const Case& c : cases) {
        LivingBuilding* house = Create<LivingBuilding>(LivingBuilding::kSubtype);
        house->Init(7, 0, c.level, 0);
        // Starts the list with the stage shown before any update, which is the 0 at the head of
        // both expected lists.
        std::vector<uint8_t> seen{house->GetShownLevel()};
        // Steps of 50 are half the building time of a level, so a stage cannot be jumped over
        // unnoticed between two updates.
        for (uint32_t now = 0; now < 2000; now += 50) {
            house->Update(now);
            if (house->GetShownLevel() != seen.back())
                seen.push_back(house->GetShownLevel());
        }
        EXPECT_EQ(seen, c.stages) << int(c.level);
        DeleteMapObject(house->GetId());
    }
    // With the flag off, a house shows its full level right after Init instead of growing. It is
    // switched back on so that the world is left as it was found.
    SetMapGeneratorFlag(TheWorld(), false);
    LivingBuilding* finished = Create<LivingBuilding>(LivingBuilding::kSubtype);
    finished->Init(7, 0, 5, 2);
    SetMapGeneratorFlag(TheWorld(), true);
    EXPECT_EQ(finished->GetShownLevel(), 5);
    EXPECT_EQ(finished->GetGraphic(), (SpriteRef{15, 4, 2, 0}));
}

// The tick's pass steps over finished houses; a house given a new level, or
// a new house in a finished one's slot, grows again under the pass.
TEST_F(StaticObjectsTest, TheBuildingPassGrowsHousesWokenAfterTheyRested) {
    CityGrowingConfigTable::GetOrCreateRow(0)->OneLevelBuildingTime = 100;
    // The clock is captured by reference and runs on from one passUntil call to the next, so a
    // woken house continues at 1000 and does not start at time 0.
    uint32_t now = 0;
    auto passUntil = [&](uint32_t end) {
        for (; now < end; now += 50)
            UpdateBuildings(TheWorld(), now);
    };
    LivingBuilding* house = Create<LivingBuilding>(LivingBuilding::kSubtype);
    house->Init(7, 0, 2, 0);
    passUntil(1000);
    EXPECT_EQ(house->GetShownLevel(), 2);

    house->SetLevel(3);
    // A new level starts the building over from stage 0, even though the house already showed 2 of
    // the 3 stages.
    EXPECT_EQ(house->GetShownLevel(), 0);
    passUntil(2000);
    EXPECT_EQ(house->GetShownLevel(), 3);

    const ObjectHandle id = house->GetId();
    DeleteMapObject(id);
    LivingBuilding* next = Create<LivingBuilding>(LivingBuilding::kSubtype);
    // The rest of the test means something only if the new house really gets the finished one's
    // slot, hence the ASSERT.
    ASSERT_EQ(next->GetId(), id);
    next->Init(7, 0, 1, 0);
    passUntil(3000);
    EXPECT_EQ(next->GetShownLevel(), 1);
}

TEST_F(StaticObjectsTest, HousesRoundTripAndReadTheirStyle) {
    LivingBuildingRow* style = LivingBuildingTable::GetOrCreateRow(2);
    // Both tables are read at level - 1. Level 3 therefore takes entry 2, which gives a population
    // of 30 and a cost of 3.
    style->Population = MakeTable({{10}, {20}, {30}});
    style->DemolitionCost = MakeTable({{1}, {2}, {3}, {4}, {5}, {6}, {7}});
    LivingBuilding* house = Create<LivingBuilding>(LivingBuilding::kSubtype);
    house->Init(9, 2, 3, 1);
    EXPECT_EQ(house->GetHousePopulation(), 30);
    EXPECT_EQ(house->GetHouseDemolitionCost(), 3);
    house->SetLevel(7);
    // Level 7 has an entry in the cost table but is answered with 0. The population table ends at
    // level 3, so there the answer is -1.
    EXPECT_EQ(house->GetHouseDemolitionCost(), 0);
    EXPECT_EQ(house->GetHousePopulation(), -1);
    // One update advances the house by one stage, however late it comes, so stage 1 is what gets
    // saved and must be shown after the load.
    house->Update(5000);
    ExpectObjectsRoundTrip();
    auto* loaded = dynamic_cast<LivingBuilding*>(BuildingFromId(MakeObjectHandle(1, 0)));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetTown(), 9);
    EXPECT_EQ(loaded->GetLevel(), 7);
    EXPECT_EQ(loaded->GetStyle(), 2);
    EXPECT_EQ(loaded->GetShownLevel(), 1);
}

TEST_F(StaticObjectsTest, SpecialBuildingsKeepTheirTownsCounts) {
    SpecialBuildingTownTable::GetOrCreateRow(3);
    std::array<uint8_t, 8> counts{};
    bool townExists = true;
    // Hands out a pointer to the town's counter, or null when the town is gone or the type is out
    // of range. Both flags and counts are captured by reference, so the test can change them
    // between calls.
    StaticServices().specialBuildingCount = [&](uint32_t town, uint32_t type) -> uint8_t* {
        return town == 7 && townExists && type < counts.size() ? &counts[type] : nullptr;
    };
    auto* building = Create<SpecialBuilding>(SpecialBuilding::kSubtype);
    building->Init(7, 3);
    EXPECT_EQ(counts[3], 1);
    DeleteMapObject(building->GetId());
    EXPECT_EQ(counts[3], 0);

    building = Create<SpecialBuilding>(SpecialBuilding::kSubtype);
    building->Init(7, 3);
    // With the town gone the hook gives null and the deletion has no counter to lower, so the
    // count stays at 1.
    townExists = false;
    DeleteMapObject(building->GetId());
    townExists = true;
    EXPECT_EQ(counts[3], 1);

    // A loaded building its town never counted leaves the count at 0.
    counts[3] = 0;
    building = Create<SpecialBuilding>(SpecialBuilding::kSubtype);
    building->Init(7, 3);
    // Takes back what Init counted. Lowering the byte from 0 would wrap round to 255, so the
    // deletion has to stop at 0.
    counts[3] = 0;
    DeleteMapObject(building->GetId());
    EXPECT_EQ(counts[3], 0);
}

TEST_F(StaticObjectsTest, SpecialBuildingStyleLists) {
    // A -1 anywhere in the list opens the building to every style, which is why 3 and 9 pass here
    // without being listed. Row 2, which gets no list, allows none.
    SpecialBuildingTownTable::GetOrCreateRow(0)->AllowedInCityStyle = MakeTable({{2, -1, 5}});
    SpecialBuildingTownTable::GetOrCreateRow(1)->AllowedInCityStyle = MakeTable({{2, 5}});
    SpecialBuildingTownTable::GetOrCreateRow(2);
    for (int32_t style : {2, 3, 5, 9})
        EXPECT_TRUE(IsSpecialBuildingAllowedInStyle(0, style)) << style;
    EXPECT_TRUE(IsSpecialBuildingAllowedInStyle(1, 5));
    EXPECT_FALSE(IsSpecialBuildingAllowedInStyle(1, 3));
    EXPECT_FALSE(IsSpecialBuildingAllowedInStyle(2, 2));
    EXPECT_FALSE(IsSpecialBuildingAllowedInStyle(9, 2));

    auto* building = Create<SpecialBuilding>(SpecialBuilding::kSubtype);
    building->Init(12, 1);
    ExpectObjectsRoundTrip();
    auto* loaded = dynamic_cast<SpecialBuilding*>(BuildingFromId(MakeObjectHandle(1, 0)));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetTown(), 12);
    EXPECT_EQ(loaded->GetType(), 1);
}

TEST_F(StaticObjectsTest, MountainsTakeTheirShape) {
    // A core cell only in the top-left corner, shape cells around it.
    MountainsTable::SetAreaDescription(0, MakeTable({{2, 1}, {1, 1}}));
    // 2 marks a core cell and 1 a loose shape cell; each inner list is one row of tiles from left
    // to right.
    MountainsTable::SetAreaDescription(1, MakeTable({{1, 2, 2}, {1, 2, 2}}));
    Mountain* first = Create<Mountain>(Mountain::kSubtype);
    ASSERT_TRUE(CanPlaceMountainTemplate(CurrentWorld(), 0, 10, 10));
    first->Place(10, 10, 3, 0, 0, 0, true);
    // The building's own size covers the core alone, 1 x 1, while the loose cells around it also
    // carry its id.
    EXPECT_EQ(first->GetWidth(), 1);
    EXPECT_EQ(first->GetHeight(), 1);
    EXPECT_EQ(Map().GetBuildingAt(11, 11), first->GetId());

    // A second shape may share the first's loose cells but not its core.
    EXPECT_TRUE(CanPlaceMountainTemplate(CurrentWorld(), 1, 12, 10));
    // At 11, 10 the loose left column falls on the first mountain's loose cells at x 11. At 10, 10
    // that column would cover the first one's core.
    EXPECT_TRUE(CanPlaceMountainTemplate(CurrentWorld(), 1, 11, 10));
    EXPECT_FALSE(CanPlaceMountainTemplate(CurrentWorld(), 1, 10, 10));
    EXPECT_FALSE(CanPlaceMountainTemplate(CurrentWorld(), 0, 63, 63));
    EXPECT_FALSE(CanPlaceMountainTemplate(CurrentWorld(), 5, 20, 20));
    // The rock lies under a loose cell of the shape, not under its core, and still forbids the
    // place.
    SetTerrainOfCell(31, 30, kRock);
    EXPECT_FALSE(CanPlaceMountainTemplate(CurrentWorld(), 0, 30, 30));

    Mountain* lost = Create<Mountain>(Mountain::kSubtype);
    lost->Place(40, 40, 3, 0, 0, 0, true);
    lost->SetTemplateIndex(17);
    WorldWarningCapture warnings;
    EXPECT_FALSE(ApplyMou1Templates());
    EXPECT_EQ(warnings.Lines().size(), 1u) << "the mountain without template is reported";
    // A loaded world keeps a route laid over a shape cell; a new one is
    // stamped whole.
    Map().SetRouteKindAndClear(11, 11, 2);
    ASSERT_EQ(Map().GetCellKind(11, 11), kCellRoute);
    // The argument true is the case of a loaded world and spares the route; the call without it
    // below stamps the mountain over it again.
    ApplyMou1Templates(true);
    EXPECT_EQ(Map().GetCellKind(11, 11), kCellRoute);
    ApplyMou1Templates();
    EXPECT_EQ(Map().GetBuildingAt(11, 11), first->GetId());

    // Taken before the round trip, which deletes the object behind the pointer. Deleting the
    // reloaded mountain must also free its loose cell at 11, 11.
    const ObjectHandle firstId = first->GetId();
    ExpectObjectsRoundTrip();
    DeleteMapObject(firstId);
    EXPECT_EQ(Map().GetBuildingAt(11, 11), 0u);
}

TEST_F(StaticObjectsTest, MountainsInOpenWaterAreRemoved) {
    MountainsTable::SetAreaDescription(0, MakeTable({{2}}));
    // Water covers 0 to 19 in both directions, so the tile at 10, 10 has at least nine water tiles
    // on every side, while 40, 40 lies on land.
    for (uint32_t y = 0; y < 20; ++y)
        for (uint32_t x = 0; x < 20; ++x)
            SetTerrainOfCell(x, y, kWater);
    Mountain* wet = Create<Mountain>(Mountain::kSubtype);
    wet->Place(10, 10, 0, 0, 0, 0, true);
    Mountain* dry = Create<Mountain>(Mountain::kSubtype);
    dry->Place(40, 40, 0, 0, 0, 0, true);
    const ObjectHandle dryId = dry->GetId();
    RemoveMountainsInOpenWater(CurrentWorld());
    EXPECT_EQ(BuildingFromId(MakeObjectHandle(1, 0)), nullptr);
    EXPECT_NE(BuildingFromId(dryId), nullptr);
}

TEST_F(StaticObjectsTest, MountainsInOpenWaterAreFoundAlikeWithALoadsPlanes) {
    // A lake across the 64-tile word boundary, open in its middle, and one
    // from the next boundary on, on a map of more than three words;
    // mountains of one tile and of a 10 x 2 shape inside, on the shores,
    // across the boundaries and on land.
    ResetWorld(200, 40);
    MountainsTable::SetAreaDescription(0, MakeTable({{2}}));
    MountainsTable::SetAreaDescription(
        1, MakeTable({{2, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}}));
    for (uint32_t y = 5; y < 31; ++y)
        for (uint32_t x = 50; x < 91; ++x)
            SetTerrainOfCell(x, y, kWater);
    for (uint32_t y = 5; y < 31; ++y)
        for (uint32_t x = 128; x < 171; ++x)
            SetTerrainOfCell(x, y, kWater);
    // One cell in open water is enough. The shape from x 85 to 94 leaves the first lake after 90
    // and the one from 124 to 133 enters the second at 128, and both go. The one from 41 to 50
    // reaches just the shore column 50 and stays.
    const struct {
        int32_t x, y, shape;
        bool removed;
    } cases[] = {
        {70, 18, 0, true},  {60, 10, 1, true},   {41, 10, 1, false}, {50, 5, 0, false},   {45, 2, 1, false},
        {91, 20, 0, false}, {120, 35, 1, false}, {10, 10, 0, false}, {62, 25, 1, true},   {127, 3, 0, false},
        {59, 31, 1, false}, {85, 20, 1, true},   {124, 15, 1, true}, {190, 38, 1, false},
    };
    // Both ways of finding water have to give the same answers, so the same mountains are placed
    // anew for each run.
    for (const bool planes : {false, true}) {
        DeleteAllMapObjects();
        std::vector<ObjectHandle> ids;
        for (const auto& c : cases) {
            Mountain* mountain = Create<Mountain>(Mountain::kSubtype);
            mountain->Place(c.x, c.y, 0, c.shape, 0, 0, false);
            ids.push_back(mountain->GetId());
        }
        if (planes) {
            auto made = std::make_unique<CellPlanes>(Map().GetWidth(), Map().GetHeight());
            made->grid = Map().GetGrid().data();
            // The planes are filled from the cells as they are after the mountains have been
            // placed, so this has to come after the loop above.
            for (size_t i = 0; i < Map().GetGrid().size(); ++i)
                made->Set(i, CellPlanes::Of(Map().GetGrid()[i]));
            Map().SetPlanes(std::move(made));
            // Without planes in force the second run would quietly repeat the first and prove
            // nothing.
            ASSERT_NE(Map().Planes(), nullptr);
        }
        RemoveMountainsInOpenWater(CurrentWorld());
        // The planes describe the cells before the removal, so they are taken off before anything
        // else uses the map.
        Map().SetPlanes(nullptr);
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(BuildingFromId(ids[i]) == nullptr, cases[i].removed)
                << "planes " << planes << ", mountain at " << cases[i].x << " " << cases[i].y;
    }
}

namespace {

// Sets up two bridges with ramp rows of their own, 20 with 21 and 22 with 23, and a tunnel in row
// 24. Rows 22 and 24 are copies of 20, so they share its prices and length limit.
class BridgeTest : public StaticObjectsTest {
protected:
    void SetUp() override {
        StaticObjectsTest::SetUp();
        RouteBuilderRow* bridge = RouteBuilderTable::GetOrCreateRow(20);
        bridge->ConstructionCost = 100;
        bridge->DemolitionCost = 10;
        bridge->IsBridge = 1;
        bridge->GfxIndex = 20;
        bridge->RampIndex = 21;
        bridge->RampModule = 4;
        bridge->MaxLength = 10;
        bridge->RouteType = 1;
        RouteBuilderRow* ramp = RouteBuilderTable::GetOrCreateRow(21);
        ramp->GfxIndex = 21;
        RouteBuilderRow* stone = RouteBuilderTable::GetOrCreateRow(22);
        *stone = *bridge;
        stone->GfxIndex = 22;
        stone->RampIndex = 23;
        RouteBuilderTable::GetOrCreateRow(23)->GfxIndex = 23;
        ramp->CanCrossTrack = 1;
        RouteBuilderTable::FindMutable(23)->CanCrossTrack = 1;
        // Copied after row 20 is complete, so the tunnel also keeps 21 as its ramp row until a
        // test changes it.
        RouteBuilderRow* tunnel = RouteBuilderTable::GetOrCreateRow(24);
        *tunnel = *RouteBuilderTable::Find(20);
        tunnel->IsBridge = 2;
    }
};

} // namespace

TEST_F(BridgeTest, PlansRampsAndDeckByLength) {
    struct Case {
        int32_t length;
        int32_t deckModule;
        std::vector<int32_t> frames; // frame per piece, in order
    };
    // Up to 6 tiles there is a ramp, frame 4, at the start only; from 7 on there is one at each
    // end. The 10 tiles split into two ramps, two single tiles, the long piece of 3 and three
    // single tiles: 2 + 2 + 3 + 3.
    const Case cases[] = {
        {6, 0, {4, 0, 0, 0, 0, 0}},
        {7, 0, {4, 0, 0, 0, 0, 0, 4}},
        // R = 8 with a module of 3: one long piece, one tile before, two after.
        {10, 3, {4, 0, 0, 2, 0, 0, 0, 4}},
        // R = 7: the long piece leaves four one-tile pieces, two on each side.
        {9, 3, {4, 0, 0, 2, 0, 0, 4}},
    };
    for (const Case& c : cases) {
        // Frame 2 is the long deck piece and takes the length given by the case; a length of 0
        // means that there is none, and the deck is made of single tiles.
        StaticServices().pieceExtent = [&](int32_t, int32_t frame, int32_t, bool) {
            return frame == 2 ? c.deckModule : 1;
        };
        const auto& pieces = PlanBridgePieces(5, 8, 5 + c.length - 1, 8, 20);
        std::vector<int32_t> frames;
        int32_t tiles = 0;
        for (const BridgePiece& piece : pieces) {
            frames.push_back(piece.frame);
            // The span runs along x, so the width of each piece is enough to check that no tile is
            // left out or covered twice.
            tiles += piece.x1 - piece.x0 + 1;
        }
        EXPECT_EQ(frames, c.frames) << c.length;
        EXPECT_EQ(tiles, c.length) << c.length;
        EXPECT_EQ(pieces.front().direction, 2);
        // A shorter bridge ends in a deck piece, so the direction of an end ramp can be checked
        // only from 7 tiles on.
        if (c.length >= 7) {
            EXPECT_EQ(pieces.back().direction, 8);
        }
    }
}

TEST_F(BridgeTest, PreviewHidesTheInsideOfATunnel) {
    std::vector<SpriteRef> shown;
    StaticServices().queueOverlayImage = [&](const SpriteRef& sprite, int32_t, int32_t, uint32_t, uint32_t) {
        shown.push_back(sprite);
    };
    RouteBuilderTable::GetOrCreateRow(25)->GfxIndex = 25; // a portal row: not a bridge piece
    RouteBuilderTable::FindMutable(24)->RampIndex = 25;
    PreviewBridge(5, 8, 12, 8, 24, 0, 0);
    // Of the eight tiles just the two portals are drawn; the bridge over the same tiles below
    // shows all eight pieces.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].number, 25);
    EXPECT_EQ(shown[1].nameFieldA, 8);
    shown.clear();
    PreviewBridge(5, 8, 12, 8, 20, 0, 0);
    EXPECT_EQ(shown.size(), 8u);
}

TEST_F(BridgeTest, PricesOnlyBuildableRuns) {
    struct Case {
        int32_t xa, ya, xb, yb;
        int32_t price;
    };
    // The price is 100 for each tile with both ends counted: 5 to 14 is 10 tiles and costs 1000. A
    // run that cannot be built costs 0.
    const Case cases[] = {
        {5, 8, 14, 8, 1000}, // MaxLength tiles
        {5, 8, 15, 8, 0},    // one more
        {0, 8, 5, 8, 0},     // starts on column 0
        {8, 5, 8, 9, 500},   // along y
        {5, 5, 8, 8, 0},     // not in one line
        {60, 8, 64, 8, 0},   // off the map
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetBridgeSpanCost(c.xa, c.ya, c.xb, c.yb, 20), c.price) << c.xa << "," << c.ya;
    // A MaxLength of 0 means no limit, so 40 tiles are priced at 4000.
    RouteBuilderTable::FindMutable(20)->MaxLength = 0;
    EXPECT_EQ(GetBridgeSpanCost(1, 8, 40, 8, 20), 4000);
}

TEST_F(BridgeTest, BuildsALinkedChainAndRemovesItWhole) {
    // Built from x 14 down to 5, yet the chain's first piece leads from 5 to 14, as FindChainEnd
    // shows below.
    EXPECT_EQ(BuildBridge(14, 8, 5, 8, 20, 0), 1000);
    std::vector<MapObject*> spans;
    GetMapObjects(spans, 0, kCategorySpan, 0, 0);
    ASSERT_EQ(spans.size(), 10u);
    auto* first = GetBridgeSpan(spans.front()->GetId());
    auto* last = GetBridgeSpan(spans.back()->GetId());
    EXPECT_EQ(first->GetPrev(), 0u);
    EXPECT_EQ(last->GetNext(), 0u);
    EXPECT_EQ(first->GetChain().size(), 10u);
    EXPECT_EQ(last->GetChainLength(), 10);
    int32_t x = -1, y = -1;
    first->FindChainEnd(5, 8, 0, x, y);
    EXPECT_EQ(x, 14);
    EXPECT_EQ(y, 8);
    x = y = -1;
    // With 3 instead of 0 no end is found, and the outputs keep the -1 they were given.
    first->FindChainEnd(5, 8, 3, x, y);
    EXPECT_EQ(x, -1);

    // Called on the last piece but applied to the whole chain. The end becomes ramp row 23 and the
    // middle deck row 22.
    last->SetChainRouteType(22);
    EXPECT_EQ(first->GetPieceRow(), 23);
    EXPECT_EQ(GetBridgeSpan(spans[4]->GetId())->GetPieceRow(), 22);
    EXPECT_TRUE(last->CanRetypeChain(5, 8, 14, 8, 20));
    // A bridge cannot become a tunnel, and the ends must match the chain exactly. The first piece
    // refuses even the matching ends, so the question has to go to the last one.
    EXPECT_FALSE(last->CanRetypeChain(5, 8, 14, 8, 24));
    EXPECT_FALSE(last->CanRetypeChain(5, 8, 13, 8, 20));
    EXPECT_FALSE(first->CanRetypeChain(5, 8, 14, 8, 20));

    last->SetChainTentative(true);
    EXPECT_EQ(first->GetFlags() & 2u, 2u);
    EXPECT_EQ(GetBridgeSpan(spans[3]->GetId())->GetFlags() & 2u, 2u);
    ExpectObjectsRoundTrip();

    // Uses up the player's money beforehand, to show that the removal goes through without it.
    GetPlayer(0)->Pay(1000000, -1, 0);
    auto* loaded = GetBridgeSpan(MakeObjectHandle(kCategorySpan, 0));
    ASSERT_NE(loaded, nullptr);
    // Ten tiles at 10 each. The ramps are charged like the deck, although their row 23 was given
    // no demolition cost.
    EXPECT_EQ(loaded->GetChainDemolitionCost(), 100);
    RemoveBridgeChain(loaded, 1);
    GetMapObjects(spans, 0, kCategorySpan, 0, 0);
    EXPECT_TRUE(spans.empty());
}

// Retyping a chain keeps each piece's role, also where the ramp rows are
// bridge rows themselves (as the shipped bridge ramps are): the ends show
// the new ramp row, the middle the new deck row, retyped to another bridge
// or to the same one (as laying the span again over a preview does).
TEST_F(BridgeTest, RetypingKeepsRampsAtTheEnds) {
    struct Case {
        int32_t rampIsBridge;
        int32_t newType;
        int32_t endRow, middleRow;
    };
    const Case cases[] = {{0, 22, 23, 22}, {1, 22, 23, 22}, {1, 20, 21, 20}};
    for (const Case& c : cases) {
        // Set for both ramp rows, so a piece's role cannot be read from whether its row is a
        // bridge row.
        RouteBuilderTable::FindMutable(21)->IsBridge = c.rampIsBridge;
        RouteBuilderTable::FindMutable(23)->IsBridge = c.rampIsBridge;
        // Seven tiles is the shortest length with a ramp at both ends.
        ASSERT_EQ(BuildBridge(5, 8, 11, 8, 20, 0), 700);
        std::vector<MapObject*> spans;
        GetMapObjects(spans, 0, kCategorySpan, 0, 0);
        ASSERT_EQ(spans.size(), 7u);
        GetBridgeSpan(spans.front()->GetId())->SetChainRouteType(c.newType);
        for (size_t i = 0; i < spans.size(); ++i) {
            const BridgeSpan* piece = GetBridgeSpan(spans[i]->GetId());
            const bool end = i == 0 || i + 1 == spans.size();
            EXPECT_EQ(piece->GetPieceRow(), end ? c.endRow : c.middleRow)
                << "piece " << i << ", ramp IsBridge " << c.rampIsBridge << ", type " << c.newType;
        }
        // Frees the tiles for the next case and keeps its list of spans down to its own seven.
        DeleteAllMapObjects();
    }
}

TEST_F(BridgeTest, LoopingOrForeignLinksAreCut) {
    BuildBridge(5, 8, 10, 8, 20, 0);
    std::vector<MapObject*> spans;
    GetMapObjects(spans, 0, kCategorySpan, 0, 0);
    ASSERT_EQ(spans.size(), 6u);
    // The handles are noted because the objects are deleted and reloaded below, and the links are
    // stored as handles too.
    std::vector<ObjectHandle> ids;
    for (MapObject* object : spans)
        ids.push_back(object->GetId());
    auto* first = GetBridgeSpan(ids.front());
    auto* last = GetBridgeSpan(ids.back());
    // Close the chain into a ring, and let a middle piece name a building.
    first->SetPrev(last->GetId());
    last->SetNext(first->GetId());
    // Following the ring must stop after each piece has been seen once. FindChainEnd has to come
    // back as well, whatever end it names.
    EXPECT_LE(first->GetChain().size(), 6u);
    int32_t x = 0, y = 0;
    first->FindChainEnd(5, 8, 0, x, y);
    const Bytes stored = StoreSection([] { SaveMapObjects(); });
    DeleteAllMapObjects();
    ASSERT_TRUE(LoadSection(stored, [] { LoadMapObjects(); }));
    // Two links were set to close the ring, and two are reported cut.
    EXPECT_EQ(ValidateBridgeChains(), 2u);
    // Only one link is changed here, but the count is 2 again, so the repair also takes in a link
    // besides the foreign one.
    GetBridgeSpan(ids[2])->SetNext(MakeObjectHandle(1, 0));
    EXPECT_EQ(ValidateBridgeChains(), 2u);
    for (ObjectHandle id : ids) {
        auto* span = GetBridgeSpan(id);
        ASSERT_NE(span, nullptr);
        EXPECT_LE(span->GetChain().size(), 6u);
    }
    // A second run finds nothing more to cut, so one run leaves the chains in order.
    EXPECT_EQ(ValidateBridgeChains(), 0u);
}
