// Row records and the shared column accessors: how each kind of column
// stores and reads back, how tables grow, and the records' initial values.
#include "data/generated/tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The tables are global, so each test has to start and end with all of them empty.
class RowTables : public ::testing::Test {
protected:
    void SetUp() override { ResetAllTables(); }
    void TearDown() override { ResetAllTables(); }
};

struct WholeCase {
    float set;
    float expected;
};

// V columns keep whole numbers truncated toward zero; out-of-range floats
// saturate and NaN gives 0 instead of an undefined conversion.
TEST_F(RowTables, WholeNumberColumnsTruncateTowardZero) {
    const float inf = std::numeric_limits<float>::infinity();
    // Saturated values are compared as floats: 2147483647 has no exact float and rounds to
    // 2147483648, both here and when the column is read back.
    const WholeCase cases[] = {
        {2.9f, 2.0f},           {-2.9f, -2.0f},       {0.5f, 0.0f},
        {-0.5f, 0.0f},          {1850.0f, 1850.0f},   {std::nanf(""), 0.0f},
        {1e10f, 2147483647.0f}, {inf, 2147483647.0f}, {-1e10f, -2147483648.0f},
        {-inf, -2147483648.0f},
    };
    for (const WholeCase& c : cases) {
        ASSERT_TRUE(VehicleConstantsTable::SetMaxAcceleration(0, c.set));
        // No case expects 99, so a getter that reported success without writing would be noticed.
        float out = 99.0f;
        ASSERT_TRUE(VehicleConstantsTable::GetMaxAcceleration(0, &out));
        EXPECT_EQ(out, c.expected) << "set " << c.set;
    }
    // The last case set minus infinity, and the record itself holds the saturated integer, not a
    // float.
    EXPECT_EQ(VehicleConstantsTable::Find(0)->MaxAcceleration, INT32_MIN);
}

TEST_F(RowTables, FloatColumnsKeepTheValueUnchanged) {
    // The values include fractions and numbers near both ends of the float range, and they must
    // compare exactly equal since no conversion takes place.
    for (float value : {2.9f, -2.9f, 1e-30f, 3.4e38f}) {
        ASSERT_TRUE(VehicleTable::SetTravellingCostPerSquare(1, value));
        float out = 0;
        ASSERT_TRUE(VehicleTable::GetTravellingCostPerSquare(1, &out));
        EXPECT_EQ(out, value);
    }
}

TEST_F(RowTables, ByteFlagsKeepTheByteAndWordFlagsReadBackAsOneOrZero) {
    struct FlagCase {
        uint8_t set;
        uint8_t byteFlag;
        uint8_t wordFlag;
    };
    // With 2, the byte flag reads back as 2 but the word flag as 1. The record of the word flag
    // still holds 2, so the reduction to 0 or 1 happens in the getter and not in the setter.
    for (const FlagCase& c :
         {FlagCase{0, 0, 0}, FlagCase{1, 1, 1}, FlagCase{2, 2, 1}, FlagCase{255, 255, 1}}) {
        ASSERT_TRUE(TerrainTable::SetIsWater(0, c.set));
        ASSERT_TRUE(GlobalConstantsTable::SetCanDemolishCityBuilding(0, c.set));
        // No expected value is 7, which shows that both getters really wrote their output.
        uint8_t byteFlag = 7;
        uint8_t wordFlag = 7;
        ASSERT_TRUE(TerrainTable::GetIsWater(0, &byteFlag));
        ASSERT_TRUE(GlobalConstantsTable::GetCanDemolishCityBuilding(0, &wordFlag));
        EXPECT_EQ(byteFlag, c.byteFlag) << int(c.set);
        EXPECT_EQ(wordFlag, c.wordFlag) << int(c.set);
        EXPECT_EQ(GlobalConstantsTable::Find(0)->CanDemolishCityBuilding, c.set);
    }
}

TEST_F(RowTables, TextColumnsCopyTheTextAndNullMakesItEmpty) {
    std::string text = "Dampflok";
    ASSERT_TRUE(VehicleTable::SetName(2, text.c_str()));
    // Changing the caller's buffer after the set must not reach the column, which therefore needs
    // its own copy.
    text[0] = 'X';
    std::string out;
    ASSERT_TRUE(VehicleTable::GetName(2, &out));
    EXPECT_EQ(out, "Dampflok");

    ASSERT_TRUE(PrivateCarTable::SetName(0, "Car"));
    // Null overwrites the earlier "Car" with an empty text and still counts as success; it does
    // not mean "leave unchanged".
    ASSERT_TRUE(PrivateCarTable::SetName(0, nullptr));
    out = "unchanged";
    ASSERT_TRUE(PrivateCarTable::GetName(0, &out));
    EXPECT_EQ(out, "");
}

TEST_F(RowTables, TableColumnsStoreAndReturnCopies) {
    ValueTable table;
    // The column count comes first, then the row count, and cells are addressed in the same order,
    // so (1, 2) is the last cell of this grid.
    table.Resize(2, 3);
    table.SetCell(1, 2, 42.5f);
    ASSERT_TRUE(StationTable::SetPurchasePrice(4, table));
    // The stored table must keep 42.5 although the source cell is overwritten here.
    table.SetCell(1, 2, 0.0f);

    ValueTable out;
    ASSERT_TRUE(StationTable::GetPurchasePrice(4, &out));
    EXPECT_EQ(out.ColumnCount(), 2u);
    EXPECT_EQ(out.RowCount(), 3u);
    EXPECT_EQ(out.Cell(1, 2), 42.5f);
    EXPECT_EQ(StationTable::Find(4)->PurchasePrice.Cell(1, 2), 42.5f);
}

TEST_F(RowTables, SettingARowGrowsTheTableWithEmptySlots) {
    // Row 5 makes six slots, but only the last has a record. Slots 0 to 4 count as rows, yet Find
    // gives null for them and the getters fail, so a row below RowCount may still have no record.
    ASSERT_TRUE(ProductTable::SetFreightPrice(5, 7.0f));
    EXPECT_EQ(ProductTable::RowCount(), 6);
    for (int32_t row = 0; row < 5; ++row) {
        EXPECT_EQ(ProductTable::Find(row), nullptr) << row;
        float out = 123.0f;
        EXPECT_FALSE(ProductTable::GetFreightPrice(row, &out)) << row;
        EXPECT_EQ(out, 123.0f);
    }
    ASSERT_NE(ProductTable::Find(5), nullptr);
    EXPECT_EQ(ProductTable::Find(5)->FreightPrice, 7);
}

TEST_F(RowTables, GettersRefuseRowsWithoutRecordAndLeaveTheOutputAlone) {
    ASSERT_TRUE(SignalTable::SetPrice(1, 500.0f));
    // Besides wild values, the list has an empty slot (0) and the first row past the end (2). Row
    // 1, the only one with a price, is left out.
    for (int32_t row : {-1, 0, 2, 1000, INT32_MIN, INT32_MAX}) {
        float value = 5.5f;
        EXPECT_FALSE(SignalTable::GetPrice(row, &value)) << row;
        EXPECT_EQ(value, 5.5f) << row;
        std::string text = "kept";
        EXPECT_FALSE(StationTable::GetName(row, &text)) << row;
        EXPECT_EQ(text, "kept");
        ValueTable table;
        // The one-by-one size lets the check below notice a getter that empties its output on
        // failure.
        table.Resize(1, 1);
        EXPECT_FALSE(StationTable::GetPurchasePrice(row, &table)) << row;
        EXPECT_EQ(table.RowCount(), 1u);
    }
    // Looking up rows such as 1000 must not have grown the table.
    EXPECT_EQ(SignalTable::RowCount(), 2);
}

TEST_F(RowTables, ColumnOrGivesTheRecordsColumnOrTheMissingValue) {
    ASSERT_TRUE(SignalTable::SetPrice(1, 500.0f));
    // The column is chosen by a member pointer and comes back in the record's own type, here as
    // the integer 500.
    EXPECT_EQ(SignalTable::ColumnOr(1, &SignalRow::Price, -7), 500);
    for (int32_t row : {-1, 0, 2, INT32_MIN, INT32_MAX})
        EXPECT_EQ(SignalTable::ColumnOr(row, &SignalRow::Price, -7), -7) << row;
    EXPECT_EQ(SignalTable::RowCount(), 2) << "reading creates no record";
}

TEST_F(RowTables, GetOrCreateRowRefusesNegativeAndAbsurdRows) {
    // Valid rows run from 0 to kMaxTableRows - 1, so kMaxTableRows itself is the first one refused
    // above the range.
    for (int32_t row : {-1, INT32_MIN, kMaxTableRows, INT32_MAX}) {
        EXPECT_EQ(CheatsTable::GetOrCreateRow(row), nullptr) << row;
        EXPECT_FALSE(CheatsTable::SetVehicleNeverBreaksDown(row, 1.0f)) << row;
        EXPECT_FALSE(FE_MainTable::SetUIText(row, "x")) << row;
    }
    EXPECT_EQ(CheatsTable::RowCount(), 0);
    EXPECT_EQ(FE_MainTable::RowCount(), 0);
}

TEST_F(RowTables, GetOrCreateRowReachesTheLastAllowedRowAndKeepsRecords) {
    CheatsRow* first = CheatsTable::GetOrCreateRow(3);
    ASSERT_NE(first, nullptr);
    first->VehicleNeverBreaksDown = 1;
    ASSERT_NE(CheatsTable::GetOrCreateRow(kMaxTableRows - 1), nullptr);
    EXPECT_EQ(CheatsTable::RowCount(), kMaxTableRows);
    // Growing to the maximum size must not move existing records, because callers may hold on to
    // the pointer they were given.
    EXPECT_EQ(CheatsTable::GetOrCreateRow(3), first);
    EXPECT_EQ(first->VehicleNeverBreaksDown, 1);
}

TEST_F(RowTables, FindNeverCreatesAndClearEmptiesTheTable) {
    // A lookup in an empty table gives null and leaves the row count at 0.
    EXPECT_EQ(InterfaceTextContainerTable::Find(0), nullptr);
    EXPECT_EQ(InterfaceTextContainerTable::RowCount(), 0);
    ASSERT_TRUE(InterfaceTextContainerTable::SetText_(2, "Hello"));
    ASSERT_NE(InterfaceTextContainerTable::Find(2), nullptr);
    EXPECT_EQ(InterfaceTextContainerTable::Find(2)->Text_, "Hello");

    ASSERT_TRUE(CityStyleTable::SetStyleName(0, "Alpine"));
    CityStyleTable::Clear();
    EXPECT_EQ(CityStyleTable::RowCount(), 0);
    EXPECT_EQ(CityStyleTable::Find(0), nullptr);
}

TEST_F(RowTables, NewRecordsStartFromTheirInitialValues) {
    // Many of these fields start at values other than 0, so a new record cannot simply be zeroed
    // memory; a changed default shows up here.
    const ProductRow& product = *ProductTable::GetOrCreateRow(0);
    EXPECT_EQ(product.ResourceNeeded, -1);
    EXPECT_EQ(product.ProductGroup, -1);
    EXPECT_EQ(product.FactoryID, -1);
    EXPECT_EQ(product.FreightPrice, 100);
    EXPECT_EQ(product.StartYear, 1850);
    EXPECT_EQ(product.ProductWeight, 1.5f);
    EXPECT_EQ(product.CanPlacedInStorageHall, 1);
    EXPECT_EQ(product.MinimumInhabitants, 1000);
    EXPECT_EQ(product.InhabitantsPerUnit, 200);
    EXPECT_EQ(product.WaggonType, 0);
    EXPECT_EQ(product.NeedsColdStorage, 0);
    EXPECT_TRUE(product.FreightPriceModifier.Empty());
    EXPECT_EQ(product.Name, "");

    const StoragePlaceRow& storage = *StoragePlaceTable::GetOrCreateRow(0);
    EXPECT_EQ(storage.Capacity, 5000);
    EXPECT_EQ(storage.Price, 50000);
    EXPECT_EQ(storage.DemolitionCosts, 25000);

    const WaterTowerRow& tower = *WaterTowerTable::GetOrCreateRow(0);
    EXPECT_EQ(tower.Price, 5000);
    EXPECT_EQ(tower.DemolistionCosts, 500);
    EXPECT_EQ(tower.BaseCosts, 50);

    const TerrainRow& terrain = *TerrainTable::GetOrCreateRow(0);
    EXPECT_EQ(terrain.CanBuildBuilding, 1);
    EXPECT_EQ(terrain.CanBuildRoute, 1);
    EXPECT_EQ(terrain.IsWater, 0);

    const VehicleConstantsRow& constants = *VehicleConstantsTable::GetOrCreateRow(0);
    EXPECT_EQ(constants.AnimalSpeedLimit, 4000);
    EXPECT_EQ(constants.UseSetPlatformWhenRouteBroken, 0);
    EXPECT_EQ(constants.EuropeanSpeedUnit, "");
    EXPECT_TRUE(constants.RoadDispX.Empty());
    EXPECT_EQ(constants.ResolveDeadlocksAutomatically, 0u);

    // Reading a fresh row through a getter gives the same initial value.
    float freightPrice = 0;
    // No setter has run on this row. The getter succeeds because the record exists, and it turns
    // the stored integer 100 into 100.0f.
    ASSERT_TRUE(ProductTable::GetFreightPrice(0, &freightPrice));
    EXPECT_EQ(freightPrice, 100.0f);
}

TEST_F(RowTables, FieldsThatNoColumnSetsStartAtZero) {
    // Fresh memory is mostly zero anyway: fill records with other values
    // and remove them first, so that the memory handed to the new records
    // (often the same) shows any field left uninitialised.
    for (int round = 0; round < 2; ++round) {
        // The references are fetched anew in each round, because the reset at the end of round 0
        // leaves the earlier ones dangling.
        LivingBuildingRow& house = *LivingBuildingTable::GetOrCreateRow(0);
        StationRow& station = *StationTable::GetOrCreateRow(0);
        SoundFilesRow& sound = *SoundFilesTable::GetOrCreateRow(0);
        HeadquarterRow& headquarter = *HeadquarterTable::GetOrCreateRow(0);
        if (round == 1) {
            for (const auto& counters : house.Counters)
                for (int32_t counter : counters)
                    EXPECT_EQ(counter, 0);
            EXPECT_EQ(station.Reserved0, 0u);
            EXPECT_EQ(station.Reserved1, 0u);
            EXPECT_EQ(sound.PlayCount, 0u);
            EXPECT_EQ(sound.LastStartTime, 0u);
            EXPECT_EQ(headquarter.Reserved, 0u);
            return;
        }
        for (auto& counters : house.Counters)
            for (int32_t& counter : counters)
                counter = 0x5A5A5A5A;
        station.Reserved0 = station.Reserved1 = 0xA5A5A5A5u;
        sound.PlayCount = sound.LastStartTime = 0xA5A5A5A5u;
        headquarter.Reserved = 0xA5A5A5A5u;
        ResetAllTables();
    }
}

// Outside the grid there is no value, and a cell that holds -1.0 is told
// apart from a missing one.
TEST(ValueTableReads, OutsideTheGridGivesNoValue) {
    // A table that was never resized has no cells, so even (0, 0) has no value.
    ValueTable empty;
    EXPECT_EQ(empty.Cell(0, 0), std::nullopt);

    ValueTable table;
    table.Resize(2, 3);
    table.SetCell(1, 2, 8.0f);
    table.SetCell(0, 0, -1.0f);
    EXPECT_EQ(table.Cell(1, 2), 8.0f);
    EXPECT_EQ(table.Cell(0, 0), -1.0f);
    // With two columns and three rows, (2, 0) is one column too far and (0, 3) one row too far.
    // Each index has to be compared with its own limit: in a single combined index, a column that
    // is too large could land on a cell of another row.
    EXPECT_EQ(table.Cell(2, 0), std::nullopt);
    EXPECT_EQ(table.Cell(0, 3), std::nullopt);
    // Arithmetic on indexes this large would wrap around, so they have to be rejected before any
    // cell position is computed.
    EXPECT_EQ(table.Cell(UINT32_MAX, UINT32_MAX), std::nullopt);
    // The fallback is used only outside the grid; a cell that exists returns its own value, as the
    // next line shows.
    EXPECT_EQ(table.CellOr(2, 0, 1.5f), 1.5f);
    EXPECT_EQ(table.CellOr(1, 2, 1.5f), 8.0f);
    // Readers of whole numbers keep -1 for none.
    EXPECT_EQ(table.IntCell(2, 0), -1);
}

} // namespace

// A snapshot puts back changed, added and removed records, and a record
// changed after the snapshot does not reach the copy.
TEST_F(RowTables, SnapshotPutsTheRecordsBack) {
    VehicleTable::GetOrCreateRow(3)->Name = "kept";
    VehicleTable::GetOrCreateRow(5)->Name = "removed later";
    // The copy is taken on construction, so it holds rows 3 and 5 and none of the changes below.
    const TablesSnapshot snapshot;
    VehicleTable::FindMutable(3)->Name = "changed";
    // Clearing also discards the record just changed, so the restore has to bring back both the
    // old text and the missing rows.
    VehicleTable::Clear();
    VehicleTable::GetOrCreateRow(9)->Name = "added";
    snapshot.Restore();
    // Row 9 had grown the table to ten rows; the restore brings back the old size too, six rows
    // with 5 as the last.
    ASSERT_EQ(VehicleTable::RowCount(), 6);
    EXPECT_EQ(VehicleTable::Find(3)->Name, "kept");
    EXPECT_EQ(VehicleTable::Find(5)->Name, "removed later");
    EXPECT_EQ(VehicleTable::Find(9), nullptr);
    // This changes a restored record. If the restore had handed out the snapshot's own records,
    // the second one would bring back this text instead of "kept".
    VehicleTable::FindMutable(3)->Name = "after the restore";
    snapshot.Restore();
    EXPECT_EQ(VehicleTable::Find(3)->Name, "kept");
}
