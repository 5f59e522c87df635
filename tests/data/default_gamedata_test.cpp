// The game data shipped in gamedata/ must stay complete and canonical, and
// must apply cleanly: the program reads it at every start.
#include "data/database.h"
#include "data/generated/economy_tables.h"
#include "data/generated/interface_tables.h"
#include "data/generated/route_tables.h"
#include "data/generated/tables.h"
#include "data/generated/vehicle_tables.h"
#include "data/number_format.h"
#include "data/schema.h"
#include "data/xlat_texts.h"
#include "platform/file.h"
#include "tests/shipped_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

namespace {

constexpr const char* kDefaultDatabase = "gamedata/config/MDConfig.gen";

std::string ReadDefaultDatabase() {
    std::string text;
    EXPECT_TRUE(plat::ReadWholeFile(kDefaultDatabase, text)) << kDefaultDatabase;
    return text;
}

TEST(DefaultGameData, NamesEveryTableAndColumnOfTheSchemaWithItsType) {
    // A database without schema knows only what the file itself declares.
    Database bare;
    SchemaRow terminator{};
    bare.InitFromSchema(&terminator);
    std::ostringstream log;
    bare.SetLog(&log);
    ASSERT_TRUE(bare.Read(ReadDefaultDatabase())) << log.str();

    int columns = 0;
    for (const SchemaRow* row = RegisterAccessors(); row->table && row->column; ++row) {
        const DatabaseTable* table = bare.FindTable(row->table);
        ASSERT_NE(table, nullptr) << row->table;
        auto column = table->columns.find(row->column);
        ASSERT_NE(column, table->columns.end()) << row->table << "." << row->column;
        EXPECT_EQ(column->second.type, row->type) << row->table << "." << row->column;
        ++columns;
    }
    EXPECT_EQ(columns, kSchemaColumnCount);
    EXPECT_EQ(bare.Tables().size(), size_t(kSchemaTableCount));
}

TEST(DefaultGameData, IsInTheWritersCanonicalForm) {
    const std::string text = ReadDefaultDatabase();
    Database db;
    db.Init();
    ASSERT_TRUE(db.Read(text));
    std::string written;
    ASSERT_TRUE(db.Write(written, KindSelector::All));
    EXPECT_TRUE(written == text) << "run `make gamedata` to rewrite " << kDefaultDatabase;
}

TEST(DefaultGameData, AppliesWithoutFailureAndFormatsNumbers) {
    Database db;
    db.Init();
    std::ostringstream log;
    db.SetLog(&log);
    ASSERT_TRUE(db.Read(ReadDefaultDatabase()));
    EXPECT_TRUE(db.ApplyAllTables(KindSelector::All)) << log.str();

    EXPECT_EQ(FormatNumber(1234567890), "1,234,567,890");
    EXPECT_EQ(FormatNumber(-1000), "-1,000");
    EXPECT_EQ(FormatAmount(5000000000), "$5,000,000,000");
    EXPECT_EQ(FormatAmount(-999), "-$999");

    const GlobalConstantsRow* globals = GlobalConstantsTable::Find(0);
    ASSERT_NE(globals, nullptr);
    EXPECT_GT(globals->StartingMoney, 0);
}

TEST(DefaultGameData, ShippedTranslationsReachTheirCells) {
    std::string texts;
    ASSERT_TRUE(plat::ReadWholeFile("gamedata/config/ingame.txt", texts));
    const struct {
        char letter;
        const char* number;
        const char* amount;
    } cases[] = {
        {kDefaultLanguageLetter, "-1,234,567", "$1,234,567"},
        {'f', "-1 234 567", "1 234 567 F"},
    };
    for (const auto& c : cases) {
        XlatTexts xlat;
        xlat.Load(texts);
        xlat.SetLetter(c.letter);
        Database db;
        db.Init();
        db.SetXlatTexts(&xlat);
        ASSERT_TRUE(db.Read(ReadDefaultDatabase()));
        ASSERT_TRUE(db.ApplyAllTables(KindSelector::All));
        EXPECT_EQ(FormatNumber(-1234567), c.number) << c.letter;
        EXPECT_EQ(FormatAmount(1234567), c.amount) << c.letter;
        // The news list's date and a headline in their own tables; the
        // minimap window keeps its caption.
        std::string date, headline, minimap;
        EXPECT_TRUE(UIF_NewsListTable::GetUIText(0, &date));
        EXPECT_TRUE(SpecialNewsTable::GetHeadline(2, &headline));
        EXPECT_TRUE(UIF_MinimapTable::GetUIText(0, &minimap));
        EXPECT_EQ(date, c.letter == 'f' ? "%02u.%u" : "%02u/%u");
        EXPECT_EQ(headline, c.letter == 'f' ? "Panne" : "Vehicle breakdown");
        EXPECT_EQ(minimap, "Small map") << c.letter;
    }
}

TEST(DefaultGameData, OffersAVehicleForEveryTransportMode) {
    Database db;
    ASSERT_TRUE(LoadShippedDatabase(db));

    const char* const modes[] = {"road", "track", "water", "air"};
    for (int32_t mode = 0; mode < 4; ++mode) {
        int offered = 0;
        for (int32_t type = 0; type < VehicleTable::RowCount(); ++type) {
            const VehicleRow* row = VehicleTable::Find(type);
            if (!row || row->ConnectionType != mode)
                continue;
            EXPECT_GT(row->PurchasePrice, 0) << row->Name;
            EXPECT_GT(row->TravelTimeMsPerSquare, 0) << row->Name;
            EXPECT_LT(row->YearOfIntroduction, row->YearOfDiscard) << row->Name;
            // Rail engines carry nothing themselves: their waggons do.
            if (mode != 1) {
                EXPECT_GT(row->Capacity, 0) << row->Name;
            }
            // Speed and acceleration weigh the load against the tractive power.
            EXPECT_GT(row->TractivePower, 0) << row->Name;
            ++offered;
        }
        EXPECT_GT(offered, 0) << modes[mode];
    }

    ASSERT_GT(WaggonsTable::RowCount(), 0);
    for (int32_t type = 0; type < WaggonsTable::RowCount(); ++type) {
        const WaggonsRow* waggon = WaggonsTable::Find(type);
        ASSERT_NE(waggon, nullptr) << type;
        EXPECT_GT(waggon->Weight, 0.0f) << type;
    }
    // Every product travels in a waggon of the table.
    for (int32_t product = 0; product < ProductTable::RowCount(); ++product) {
        if (const ProductRow* row = ProductTable::Find(product)) {
            EXPECT_NE(WaggonsTable::Find(row->WaggonType), nullptr) << row->Name;
        }
    }
    EXPECT_GT(TruckTrailerTable::RowCount(), 0);
    const VehicleConstantsRow* constants = VehicleConstantsTable::Find(0);
    ASSERT_NE(constants, nullptr);
    EXPECT_GT(constants->DepreciationTime, 0);
    // The info text of a vehicle reads rows 0 to 12, the last when it finds
    // no way to its next stop.
    EXPECT_EQ(ToolTip_VehicleTable::RowCount(), 13);
}

// An aircraft lands only at air stations built for its vehicle type: each
// one on sale must find such a station to build while it is still sold.
// Once a mode's first vehicle comes on sale, each region has one of that
// mode on sale every year after, also long after the last model came: an
// endless game started late runs on for decades.
TEST(DefaultGameData, EveryModeStaysOnSaleOnceItsFirstVehicleComes) {
    Database db;
    ASSERT_TRUE(LoadShippedDatabase(db));
    for (int32_t mode = 0; mode < 4; ++mode) {
        int32_t first = INT32_MAX;
        for (int32_t type = 0; type < VehicleTable::RowCount(); ++type)
            if (const VehicleRow* row = VehicleTable::Find(type); row && row->ConnectionType == mode)
                first = std::min(first, int32_t(row->YearOfIntroduction));
        ASSERT_NE(first, INT32_MAX) << mode;
        for (int32_t region : {1, 2, 4})
            for (int32_t year = first; year <= 3000; ++year) {
                bool onSale = false;
                for (int32_t type = 0; type < VehicleTable::RowCount() && !onSale; ++type) {
                    const VehicleRow* row = VehicleTable::Find(type);
                    onSale = row && row->ConnectionType == mode && (row->RegionCode & region) != 0 &&
                             row->YearOfIntroduction <= year && year < row->YearOfDiscard;
                }
                ASSERT_TRUE(onSale) << "mode " << mode << ", region " << region << ", year " << year;
            }
    }
}

// From the year it goes on sale: bought sooner, it could go nowhere.
TEST(DefaultGameData, EveryAircraftHasAStationKindWhileItIsSold) {
    Database db;
    ASSERT_TRUE(LoadShippedDatabase(db));
    for (int32_t type = 0; type < VehicleTable::RowCount(); ++type) {
        const VehicleRow* vehicle = VehicleTable::Find(type);
        if (!vehicle || vehicle->ConnectionType != 3)
            continue;
        bool served = false;
        for (int32_t kind = 0; kind < StationTable::RowCount(); ++kind) {
            const StationRow* station = StationTable::Find(kind);
            served = served || (station && station->ConnectionType == 3 &&
                                station->SupportedVehicleType == vehicle->VehicleType &&
                                station->StartingYear <= vehicle->YearOfIntroduction);
        }
        EXPECT_TRUE(served) << vehicle->Name;
    }
}

// MinimumSpeed is the slowest pace allowed, in ms per tile: every moving
// object's time per tile is cut to it. Below a vehicle's own pace it would
// make every vehicle and car run at that value instead.
TEST(DefaultGameData, SlowestPaceIsSlowerThanEveryVehicle) {
    Database db;
    ASSERT_TRUE(LoadShippedDatabase(db));
    const VehicleConstantsRow* constants = VehicleConstantsTable::Find(0);
    ASSERT_NE(constants, nullptr);
    const int32_t slowest = constants->MinimumSpeed;
    EXPECT_GE(slowest, constants->AnimalSpeedLimit);
    for (int32_t type = 0; type < VehicleTable::RowCount(); ++type)
        if (const VehicleRow* row = VehicleTable::Find(type)) {
            EXPECT_GE(slowest, row->TravelTimeMsPerSquare) << row->Name;
            EXPECT_GE(slowest, row->StartSpeed) << row->Name;
        }
    ASSERT_GT(PrivateCarTable::RowCount(), 0);
    for (int32_t type = 0; type < PrivateCarTable::RowCount(); ++type)
        if (const PrivateCarRow* row = PrivateCarTable::Find(type)) {
            EXPECT_GE(slowest, row->TravelTimeMsPerSquare) << "private car " << type;
        }
}

// A vehicle sets off slower than it cruises, at most at twice its travel
// time, and its acceleration brings it to its travel time within a few
// squares.
TEST(DefaultGameData, VehiclesSetOffSlowAndReachTheirSpeedWithinAFewSquares) {
    Database db;
    ASSERT_TRUE(LoadShippedDatabase(db));
    constexpr int32_t kSquaresToSpeed = 5;
    ASSERT_GT(VehicleTable::RowCount(), 0);
    for (int32_t type = 0; type < VehicleTable::RowCount(); ++type)
        if (const VehicleRow* row = VehicleTable::Find(type)) {
            EXPECT_GT(row->StartSpeed, row->TravelTimeMsPerSquare) << row->Name;
            EXPECT_LE(row->StartSpeed, 2 * row->TravelTimeMsPerSquare) << row->Name;
            EXPECT_LE(row->StartSpeed - row->TravelTimeMsPerSquare, kSquaresToSpeed * row->Accelaration)
                << row->Name;
        }
}

// The products a list of a factory row names (its first column).
std::set<int32_t> ProductsOf(const ValueTable& table) {
    std::set<int32_t> ids;
    for (uint32_t r = 0; r < table.RowCount(); ++r)
        ids.insert(int32_t(table.CellOr(0, r, -1.0f)));
    ids.erase(-1);
    return ids;
}

// Goods are made to be carried somewhere: whatever a factory makes, some
// factory or the town centre takes. (A consumer's list names what it uses
// up.)
TEST(DefaultGameData, EveryProductAFactoryMakesIsTakenSomewhere) {
    Database db;
    ASSERT_TRUE(LoadShippedDatabase(db));
    std::set<int32_t> taken;
    for (int32_t type = 0; type < FactoryTable::RowCount(); ++type)
        if (const FactoryRow* row = FactoryTable::Find(type)) {
            const std::set<int32_t> accepts = ProductsOf(row->AcceptProduct);
            taken.insert(accepts.begin(), accepts.end());
        }
    for (int32_t type = 0; type < FactoryTable::RowCount(); ++type)
        if (const FactoryRow* row = FactoryTable::Find(type); row && row->FactoryTyp != 2)
            for (int32_t product : ProductsOf(row->ProduceProduct)) {
                const ProductRow* made = ProductTable::Find(product);
                EXPECT_TRUE(taken.count(product))
                    << row->Name << " makes " << (made ? made->Name : "?") << ", which nothing takes";
            }
}

// A line of factories is a chain: the generator sets its members down one
// beside the next, and a computer company carries each member's goods to
// the next. Each member makes something the next one takes.
TEST(DefaultGameData, EachFactoryLineMemberMakesWhatTheNextTakes) {
    Database db;
    ASSERT_TRUE(LoadShippedDatabase(db));
    ASSERT_GT(FactoryLinesTable::RowCount(), 0);
    for (int32_t line = 0; line < FactoryLinesTable::RowCount(); ++line) {
        const FactoryLinesRow* row = FactoryLinesTable::Find(line);
        ASSERT_NE(row, nullptr) << "line " << line;
        ASSERT_GE(row->Members.RowCount(), 2u) << "line " << line;
        for (uint32_t m = 0; m + 1 < row->Members.RowCount(); ++m) {
            const FactoryRow* from = FactoryTable::Find(int32_t(row->Members.CellOr(0, m, -1.0f)));
            const FactoryRow* to = FactoryTable::Find(int32_t(row->Members.CellOr(0, m + 1, -1.0f)));
            ASSERT_TRUE(from && to) << "line " << line << " member " << m;
            const std::set<int32_t> made = ProductsOf(from->ProduceProduct),
                                    taken = ProductsOf(to->AcceptProduct);
            EXPECT_TRUE(std::any_of(made.begin(), made.end(), [&](int32_t p) { return taken.count(p) != 0; }))
                << "line " << line << ": " << from->Name << " makes nothing " << to->Name << " takes";
        }
    }
}

// The station extensions carry the type bits (1 << Type) that the game acts
// on; the goods shed speeds up the loading of every freight product, the
// concourse that of passengers and mail.
TEST(DefaultGameData, StationExtensionsCarryTheTypeBitsTheGameActsOn) {
    Database db;
    ASSERT_TRUE(LoadShippedDatabase(db));
    struct Case {
        const char* name;
        uint32_t bit;
    };
    const Case cases[] = {
        {"Booking hall", 2}, // passenger income, upgrade stage 2
        {"Concourse", 4},    // passenger income, upgrade stage 3
        {"Repair shop", 8},  // repairs arriving vehicles
        {"Water tank", 16},  // steam engines take water
        {"Goods shed", 32},  // the freight products' loading-time bonus
        {"Post office", 64}, // mail income bonus
        {"Restaurant", 256}, // passenger income
    };
    std::set<int32_t> types;
    auto typeBitOf = [](const std::string& name) -> int64_t {
        for (int32_t id = 0; id < StationExtentionTable::RowCount(); ++id)
            if (const StationExtentionRow* row = StationExtentionTable::Find(id); row && row->Name == name)
                return row->Type >= 0 && row->Type < 32 ? int64_t(1) << row->Type : -1;
        return -1;
    };
    for (const Case& c : cases)
        EXPECT_EQ(typeBitOf(c.name), int64_t(c.bit)) << c.name;
    // Row 0, the station's own building, shares the first stage's type.
    for (int32_t id = 1; id < StationExtentionTable::RowCount(); ++id) {
        if (const StationExtentionRow* row = StationExtentionTable::Find(id)) {
            EXPECT_TRUE(types.insert(row->Type).second) << row->Name << " shares its type";
        }
    }
    for (int32_t id = 0; id < ProductTable::RowCount(); ++id) {
        const ProductRow* row = ProductTable::Find(id);
        if (!row)
            continue;
        const bool townCargo = row->Name == "Passengers" || row->Name == "Mail";
        EXPECT_EQ(int64_t(1) << row->LoadingTimeBonusRequirement,
                  typeBitOf(townCargo ? "Concourse" : "Goods shed"))
            << row->Name;
    }
}

} // namespace
