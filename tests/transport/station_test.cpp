#include "tests/transport/station_fixture.h"

#include "data/generated/interface_tables.h"
#include "data/generated/route_tables.h"
#include "data/generated/tables.h"
#include "data/generated/vehicle_tables.h"
#include "data/number_format.h"
#include "files/chunk_stream.h"
#include "files/memory_stream.h"
#include "gameloop/loop_clock.h"
#include "platform/endian.h"
#include "tests/world/object_section.h"
#include "transport/route_search.h"
#include "transport/station_tool.h"
#include "transport/text_format.h"
#include "transport/transport_log.h"
#include "world/object_manager.h"
#include "world/prices.h"
#include "world/storage_hall.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kBusStop = 0, kStationKind = 4, kLandingStage = 7, kHarbour = 8;

// Another world of the fixture's size with the stations installed, current
// while it lives; its objects go with it.
struct StationWorld {
    StationWorld() {
        world.Map().SetMapSize(64, 64);
        InstallStations();
    }
    ~StationWorld() { DeleteAllMapObjects(); }
    World world;
    WorldScope scope{world};
};

void SetNames(std::vector<std::string> suffixes) {
    StationNameExtensionTable::Clear();
    for (size_t i = 0; i < suffixes.size(); ++i)
        StationNameExtensionTable::GetOrCreateRow(int32_t(i))->Name = suffixes[i];
}

// Towns for the names: every tile with x below 32 lies in town 7.
void UseTown(std::string name) {
    GetStationHooks().townAt = [name](int32_t x, int32_t, std::string& out) {
        out = name;
        return x < 32 ? 7 : 0;
    };
}

TEST_F(StationTest, SavedStationsLoadAndSaveByteIdentically) {
    Station* a = NewStation(kStationKind, 4, 10, 10);
    Station* b = NewStation(kHarbour, 2, 30, 30);
    ASSERT_TRUE(a && b);
    a->SetLoadAreaReserved(2, true);
    a->AddIncome(1, 1234);
    a->AddKey(0x100007);
    a->LinkStation(b->GetId());
    a->SetLinkValue(0x80042, 7);
    b->SetBusySlot(3);
    b->SetName(std::string(80, 'x'));
    // A preview stays a preview over a save and a load.
    b->SetPlanned(true);
    const Bytes first = SaveObjectSection();

    StationWorld other;
    ASSERT_TRUE(LoadObjectSection(first));
    const std::vector<Station*> loaded = AllStations();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0]->GetName(), a->GetName());
    EXPECT_EQ(loaded[0]->GetDecorations(), a->GetDecorations());
    EXPECT_TRUE(loaded[0]->IsLoadAreaReserved(2));
    EXPECT_TRUE(loaded[0]->HasVehicle(0x100007));
    EXPECT_EQ(loaded[0]->GetIncome(1), 1234);
    EXPECT_EQ(loaded[1]->GetName(), std::string(63, 'x'));
    EXPECT_EQ(loaded[1]->GetBusySlot(), 3);
    EXPECT_FALSE(loaded[0]->IsPlanned());
    EXPECT_TRUE(loaded[1]->IsPlanned());
    EXPECT_EQ(SaveObjectSection(), first);
}

TEST_F(StationTest, DamagedBlocksAreCutOrRefused) {
    Station* a = NewStation(kStationKind, 1, 10, 10);
    ASSERT_NE(a, nullptr);
    Bytes bytes = SaveObjectSection();
    // The name field without its terminating zero, and a rotation that is
    // no direction.
    const auto name = std::search(bytes.begin(), bytes.end(), a->GetName().begin(), a->GetName().end());
    ASSERT_NE(name, bytes.end());
    std::fill(name, name + 64, uint8_t('n'));
    name[-8] = 3;

    StationWorld other;
    ASSERT_TRUE(LoadObjectSection(bytes));
    ASSERT_EQ(AllStations().size(), 1u);
    EXPECT_EQ(AllStations()[0]->GetName(), std::string(63, 'n'));
    EXPECT_EQ(AllStations()[0]->GetRotation(), 1u);
}

// The block's fields lie at their places; the bytes no field holds are
// kept as loaded and saved again.
TEST_F(StationTest, TheBlockKeepsItsFieldsInPlaceAndItsSpareBytesAsLoaded) {
    Station* a = NewStation(kStationKind, 4, 10, 10);
    ASSERT_NE(a, nullptr);
    a->SetBusySlot(3);
    a->AddIncome(1, 1234);
    const std::array<uint8_t, Station::kBlockBytes> block = a->BlockImage();
    EXPECT_EQ(block[0], a->GetRotation());
    EXPECT_EQ(plat::LoadLE32(block.data() + 4), a->GetLayoutIndex());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data() + 8)), a->GetName());
    EXPECT_EQ(int32_t(plat::LoadLE32(block.data() + 76)), a->GetOriginX());
    EXPECT_EQ(block[95], 3);
    EXPECT_EQ(int32_t(plat::LoadLE32(block.data() + 116 + 4)), 1234);

    Bytes bytes = SaveObjectSection();
    const auto at = std::search(bytes.begin(), bytes.end(), block.begin(), block.end());
    ASSERT_NE(at, bytes.end());
    for (const uint32_t spare : {1u, 3u, 72u, 75u, 88u, 94u})
        at[spare] = uint8_t(0xA0 + spare);

    StationWorld other;
    ASSERT_TRUE(LoadObjectSection(bytes));
    ASSERT_EQ(AllStations().size(), 1u);
    EXPECT_EQ(AllStations()[0]->GetBusySlot(), 3);
    EXPECT_EQ(SaveObjectSection(), bytes);
}

TEST_F(StationTest, TrackStationsLoadedWithoutDecorationsGetNewOnes) {
    Station* a = NewStation(kStationKind, 1, 10, 10);
    ASSERT_NE(a, nullptr);
    // Without decoration frames every platform tile is the plain one.
    ASSERT_EQ(a->GetDecorations().size(), a->LoadAreaCount());
    ASSERT_FALSE(a->GetDecorations().empty());
    for (const auto& list : a->GetDecorations()) {
        EXPECT_FALSE(list.empty());
        for (uint16_t code : list)
            EXPECT_EQ(code, 50 + 256 * 50);
    }

    // A track station saved without decoration lists (set up as a road
    // kind, then made a track kind) gets them on load.
    Station* bare = NewStation(kBusStop, 1, 30, 30);
    bare->SetTypeIndex(kStationKind);
    ASSERT_TRUE(bare->GetDecorations().empty());
    const Bytes bytes = SaveObjectSection();
    StationWorld other;
    ASSERT_TRUE(LoadObjectSection(bytes));
    ASSERT_EQ(AllStations().size(), 2u);
    EXPECT_EQ(AllStations()[0]->GetDecorations(), a->GetDecorations());
    EXPECT_EQ(AllStations()[1]->GetDecorations().size(), 1u);
}

TEST_F(StationTest, NamesAreUniqueAndFitTheirField) {
    SetNames({"North", "South"});
    UseTown("Ashford");
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i)
        names.push_back(NewStation(kBusStop, 1, 4 + 3 * i, 4)->GetName());
    EXPECT_EQ(names[0], "Ashford North");
    EXPECT_EQ(names[1], "Ashford South");
    EXPECT_TRUE(names[2] == "Ashford North 1" || names[2] == "Ashford South 1") << names[2];
    EXPECT_NE(names[3], names[2]);
    EXPECT_EQ(names[3].substr(0, 8), "Ashford ");

    // Outside the town: the owner's count, raised past a taken name.
    NewStation(kBusStop, 1, 40, 40)->SetName("Station06");
    EXPECT_EQ(NewStation(kBusStop, 1, 44, 40)->GetName(), "Station07");
    EXPECT_EQ(NewStation(kBusStop, 1, 48, 40)->GetName(), "Station08");
    NewStation(kBusStop, 1, 52, 40)->SetName("Station09");
    EXPECT_EQ(NewStation(kBusStop, 1, 56, 40)->GetName(), "Station10");
}

TEST_F(StationTest, NamesWithoutSuffixesOrTownNames) {
    SetNames({});
    UseTown("");
    EXPECT_EQ(NewStation(kBusStop, 1, 4, 4)->GetName(), "City 7");
    EXPECT_EQ(NewStation(kBusStop, 1, 8, 4)->GetName(), "City 7 1");
    SetNames({"Quay"});
    EXPECT_EQ(NewStation(kBusStop, 1, 12, 4)->GetName(), "City 7 Quay");

    // A town name that fills the field keeps the number whole.
    UseTown(std::string(70, 'T'));
    Station* first = NewStation(kBusStop, 1, 16, 4);
    Station* second = NewStation(kBusStop, 1, 20, 4);
    EXPECT_EQ(first->GetName(), std::string(63, 'T'));
    EXPECT_EQ(second->GetName(), std::string(61, 'T') + " 1");
    // A cut never splits a character.
    first->SetName(std::string(62, 'a') + "\xC3\xA9");
    EXPECT_EQ(first->GetName(), std::string(62, 'a'));
}

TEST_F(StationTest, ExtensionsAndStages) {
    StationExtentionTable::GetOrCreateRow(4)->Type = 1; // bit 2
    StationExtentionTable::GetOrCreateRow(5)->Type = 0; // bit 1
    StationExtentionTable::GetOrCreateRow(6)->Type = 8; // bit 256
    GetStationHooks().slotCount = [](int32_t, uint32_t frame) -> uint32_t { return frame == 6 ? 3 : 1; };
    Station* s = NewStation(kStationKind, 1, 10, 10);
    const std::vector<uint32_t> list = s->GetExtensions();
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(std::count(list.begin(), list.end(), 0u), 1);
    // A building of one slot takes its main part's row (2), so that no
    // extension is put where its picture stands.
    EXPECT_EQ(list[2], 0u);

    EXPECT_TRUE(s->CanAddExtension(2));
    s->AddExtension(2);
    EXPECT_EQ(s->GetUpgradeLevel(), 2u);
    EXPECT_FALSE(s->CanAddExtension(1));
    EXPECT_TRUE(s->CanAddExtension(3));
    EXPECT_EQ(std::count(s->GetExtensions().begin(), s->GetExtensions().end(), 2u), 1);

    s->AddExtension(5);
    EXPECT_EQ(s->GetExtensionTypeMask(), 1u);
    s->AddExtension(4);
    EXPECT_EQ(s->GetExtensionTypeMask(), 2u); // bit 2 replaces bit 1
    EXPECT_FALSE(s->CanAddExtension(4));
    // Stage 2 shares bit 2 and stands before extension 4 in the list.
    EXPECT_EQ(s->GetExtensionOfType(2), 2);
    EXPECT_EQ(s->GetExtensionOfType(64), -1);
    EXPECT_FLOAT_EQ(s->GetExtensionFactor(64, 1), 1.0f);
}

// The upgrade stages are extensions of their own type: a station with a
// booking hall or a concourse takes that stage's time, income and passenger
// factors.
TEST_F(StationTest, AnUpgradeStageGivesTheFactorsOfItsType) {
    struct Case {
        const char* what;
        std::vector<uint32_t> stages;
        uint32_t bit;
        int32_t id;
        float time, income, ratio;
    };
    const Case cases[] = {
        {"booking hall", {2}, 2, 2, 0.95f, 1.1f, 1.25f},
        {"concourse", {3}, 4, 3, 0.9f, 1.2f, 1.5f},
        {"booking hall, then concourse", {2, 3}, 4, 3, 0.9f, 1.2f, 1.5f},
        // The stage replaced no longer counts.
        {"the booking hall once the concourse stands", {2, 3}, 2, -1, 1.0f, 1.0f, 1.0f},
    };
    int32_t x = 10;
    for (const Case& c : cases) {
        Station* s = NewStation(kStationKind, 1, x, 10);
        x += 12;
        ASSERT_NE(s, nullptr);
        for (uint32_t stage : c.stages) {
            ASSERT_TRUE(s->CanAddExtension(stage)) << c.what;
            s->AddExtension(stage);
        }
        EXPECT_EQ(s->GetExtensionOfType(c.bit), c.id) << c.what;
        EXPECT_FLOAT_EQ(s->GetExtensionFactor(c.bit, 0), c.time) << c.what;
        EXPECT_FLOAT_EQ(s->GetExtensionFactor(c.bit, 1), c.income) << c.what;
        EXPECT_FLOAT_EQ(s->GetExtensionFactor(c.bit, 2),
                        c.id < 0 ? 1.0f : float(GetStationExtentionIncome(c.id)))
            << c.what;
        EXPECT_FLOAT_EQ(s->GetExtensionFactor(c.bit, 3), c.ratio) << c.what;
    }
}

TEST_F(StationTest, AWideExtensionTakesTheBackRunWhenTheFrontIsShort) {
    StationExtentionTable::GetOrCreateRow(6)->Type = 8;
    StationExtentionTable::GetOrCreateRow(6)->BaseCosts = 100;
    // Slot counts: the building 3 wide, the extension 3.
    GetStationHooks().slotCount = [](int32_t, uint32_t frame) -> uint32_t {
        return frame == 0 || frame == 6 ? 3 : 1;
    };
    // Central station: an 8-slot strip; the building at slots 2-4.
    Station* s = NewStation(5, 1, 10, 10);
    ASSERT_EQ(s->GetExtensions(), (std::vector<uint32_t>{89, 89, 0, 0, 0, 89, 89, 89}));
    ASSERT_TRUE(s->CanAddExtension(6));
    const int64_t before = s->GetRunningCost();
    s->AddExtension(6);
    EXPECT_EQ(s->GetExtensions(), (std::vector<uint32_t>{89, 89, 0, 0, 0, 6, 6, 6}));
    EXPECT_EQ(s->GetRunningCost(), before + 100);
}

TEST_F(StationTest, LinkedStationsFormOneGroup) {
    Station* a = NewStation(kBusStop, 1, 4, 4);
    Station* b = NewStation(kBusStop, 1, 8, 4);
    Station* c = NewStation(kBusStop, 1, 12, 4);
    a->LinkStation(a->GetId());
    EXPECT_TRUE(a->GetLinkedStations().empty());
    a->LinkStation(c->GetId());
    b->LinkStation(a->GetId());
    for (Station* s : {a, b, c})
        EXPECT_EQ(s->GetLinkedStations().size(), 2u) << s->GetName();
    a->LinkStation(0x80000 | 999);
    EXPECT_EQ(a->GetLinkedStations().size(), 2u);

    a->LinkBuilding(0x80077);
    EXPECT_EQ(a->GetLinkValue(0x80077), 3u);
    UnlinkBuildingFromAllStations(0x80077);
    EXPECT_EQ(a->GetLinkValue(0x80077), 0u);
}

TEST_F(StationTest, UnlinkTownFactoriesKeepsOtherFactories) {
    std::map<ObjectHandle, int32_t> types;
    GetStationHooks().factoryType = [&types](const MapObject& o) {
        auto it = types.find(o.GetId());
        return it == types.end() ? -1 : it->second;
    };
    RegisterMapObjectClass(kCategoryBuilding, 1, [](int32_t) { return std::make_unique<Building>(1); });
    Station* s = NewStation(kBusStop, 1, 4, 4);
    for (int32_t type : {5, 5, 3}) {
        MapObject* factory = CreateMapObject(kCategoryBuilding, 1);
        ASSERT_NE(factory, nullptr);
        types[factory->GetId()] = type;
        s->LinkBuilding(factory->GetId());
    }
    EXPECT_EQ(s->GetTownFactories().size(), 2u);
    s->UnlinkTownFactories();
    EXPECT_TRUE(s->GetTownFactories().empty());
    ASSERT_EQ(s->GetLinkedBuildings().size(), 1u);
    EXPECT_EQ(types[s->GetLinkedBuildings().begin()->first], 3);
    RegisterMapObjectClass(kCategoryBuilding, 1, nullptr);
}

TEST_F(StationTest, SettlementMovesIncomeToLastPeriod) {
    Station* s = NewStation(kBusStop, 1, 4, 4);
    Player* owner = GetPlayer(0);
    s->AddIncome(0, 100);
    s->AddIncome(1, 20);
    s->AddIncome(2, 3);
    const int64_t money = owner->GetMoney();
    s->SettleAccounts();
    EXPECT_EQ(owner->GetMoney(), money + 123 - s->GetRunningCost());
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_EQ(s->GetIncome(k), 0);
    EXPECT_EQ(s->GetLastIncome(0), 100);
    EXPECT_EQ(s->GetLastIncome(1), 20);
    EXPECT_EQ(s->GetLastIncome(2), 3);
    s->SetPlanned(true);
    s->AddIncome(0, 5);
    s->SettleAccounts();
    EXPECT_EQ(s->GetIncome(0), 5);
}

TEST_F(StationTest, ReservationsOfWaterAndLargeNumbers) {
    Station* s = NewStation(kHarbour, 1, 20, 20);
    ASSERT_EQ(s->LoadAreaCount(), 3u);
    s->SetLoadAreaReserved(1, true);
    s->SetLoadAreaReserved(2, true);
    EXPECT_EQ(s->FindFreeLoadArea(false), 3u);
    EXPECT_EQ(s->CountFreeLoadAreas(false), 1u);
    s->SetBusySlot(3);
    EXPECT_EQ(s->FindFreeLoadAreaBesidesBusy(false), 0u);
    EXPECT_FALSE(s->IsFree(0));
    s->SetLoadAreaReserved(40, true);
    EXPECT_FALSE(s->IsLoadAreaReserved(40));
    s->SetLoadAreaReserved(1, false);
    s->SetLoadAreaReserved(2, false);
    EXPECT_TRUE(s->IsFree(0));
}

TEST_F(StationTest, InfoTextFillsDataFormatsSafely) {
    const char* rows[14] = {"Road",
                            "Rail",
                            "Water",
                            "A3",
                            "A4",
                            "A5",
                            "Running %s",
                            "Base %d",
                            "Ext %s costs %s",
                            "----",
                            "Income %s / %s",
                            "Kind %s: %s, %s",
                            "Owner %s%s%n%s",
                            "Manager %s"};
    ToolTip_TerminalTable::Clear();
    for (int32_t i = 0; i < 14; ++i)
        ToolTip_TerminalTable::GetOrCreateRow(i)->Text = rows[i];
    StationExtentionTable::GetOrCreateRow(6)->Type = 8;
    StationExtentionTable::GetOrCreateRow(6)->Name = "Lounge";
    Station* s = NewStation(kLandingStage, 1, 20, 20);
    s->SetName("Pier");
    std::string text;
    s->GetInfoText(text);
    EXPECT_EQ(text.substr(0, 12), "Water\nPier\n\n");
    EXPECT_NE(text.find("\n----\nIncome $0 / $0\nOwner Unnamed Company\nManager Henrik\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("Ext "), std::string::npos);

    EXPECT_EQ(FormatDataText("%s and %d%% of %5.2f%n%s", {"a", "1"}), "a and 1% of ");
    EXPECT_EQ(FormatDataText("100%", {"x"}), "100%");
    EXPECT_EQ(FormatDataText("%y%s", {"x"}), "%yx");
    // A NUL in an edited text is a character, not a conversion.
    EXPECT_EQ(FormatDataText(std::string_view("%\0s|%5\0d", 8), {"x"}), std::string_view("%\0s|%5\0d", 8));
}

TEST_F(StationTest, LookupsOnTheLayout) {
    // Landing stage 2 x 3 at (20, 20), rotation 1: nothing turned.
    Station* s = NewStation(kLandingStage, 1, 20, 20);
    EXPECT_EQ(GetStation(s->GetId()), s);
    EXPECT_EQ(GetStation(0x80000 | 4000), nullptr);
    EXPECT_FALSE(s->AreaContainsTile(20, 20));     // no way area 2
    EXPECT_EQ(s->GetConnectionMaskAt(20, 20), 0u); // water stations offer none
    uint32_t n = 1;
    EXPECT_FALSE(s->FindLoadAreaContaining(60, 60, n));
}

// A stop's connection points are found wherever its layout's table holds
// them, its last entry too, and also one that a later read of the layout
// adds above those read before; at each of the four turns, the asked tile
// is turned back into the layout's coordinates.
TEST_F(StationTest, ConnectionPointsAreFoundAnywhereInTheLayoutsTable) {
    constexpr int32_t kLayout = 900;
    StationRow* row = StationTable::GetOrCreateRow(kBusStop);
    row->LayoutIndex = kLayout;
    row->XSizeInMapSquares = 2;
    row->YSizeInMapSquares = 3;
    const std::string layout = "STATION_DESC_BEGIN " + std::to_string(kLayout) + "\nAREA 3 0 0 1 2 0\n";
    ASSERT_EQ(GetStationLayouts().Read(layout + "CONN_POINT 1 0 0 1\nSTATION_DESC_END\n", "low.txt"), 0u);
    ASSERT_EQ(GetStationLayouts().Read(layout + "CONN_POINT 128 1 2 4\nSTATION_DESC_END\n", "high.txt"), 0u);
    struct Case {
        uint32_t rotation;
        int32_t x, y;
        uint32_t from;
        bool found;
        uint32_t n;
        uint8_t mask;
    };
    const Case cases[] = {
        {1, 10, 10, 0, true, 1, 1},   // the first point, as laid out
        {1, 11, 12, 0, true, 128, 4}, // the table's last entry
        {1, 10, 10, 2, false, 0, 0},  // asked from past the point
        {1, 11, 10, 0, false, 0, 0},  // a tile of the stop that is none
        {4, 11, 12, 0, true, 1, 4},   // turned half round
        {4, 10, 10, 0, true, 128, 1}, // and its last entry
        {2, 12, 10, 0, true, 1, 2},   // turned a quarter: the stop lies 3 x 2
        {2, 10, 11, 0, true, 128, 8}, // and its last entry
        {2, 10, 10, 0, false, 0, 0},  // and a corner that is no point
        {8, 10, 11, 0, true, 1, 8},   // turned three quarters
        {8, 12, 10, 0, true, 128, 2}, // and its last entry
        {8, 11, 11, 0, false, 0, 0},  // and a tile that is no point
    };
    for (const Case& c : cases) {
        Station* s = NewStation(kBusStop, c.rotation, 10, 10);
        ASSERT_NE(s, nullptr);
        uint32_t n = c.from;
        uint8_t mask = 0;
        EXPECT_EQ(s->FindConnPointAt(c.x, c.y, n, mask), c.found) << c.x << "," << c.y << " from " << c.from;
        if (c.found) {
            EXPECT_EQ(n, c.n) << c.x << "," << c.y;
            EXPECT_EQ(mask, c.mask) << c.x << "," << c.y;
        }
        DeleteAllMapObjects();
    }
}

// The shipped rows the stations read, in a suite of their own so that the
// tables are freshly read.
class ShippedStationData : public StationTest {};

TEST_F(ShippedStationData, NamesTextsAndStagesAreThere) {
    EXPECT_GE(StationNameExtensionTable::RowCount(), 1);
    for (int32_t row = 0; row <= 13; ++row)
        EXPECT_FALSE(GetTerminalToolTip(row).empty()) << row;
    // The three stages are the exclusive type bits 1, 2 and 4.
    for (uint32_t stage = 1; stage <= 3; ++stage) {
        const StationExtentionRow* row = StationExtentionTable::Find(int32_t(stage));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Type, int32_t(stage) - 1);
        EXPECT_GT(row->Price, 0);
    }
    UseTown("Ashford");
    Station* s = NewStation(kStationKind, 1, 10, 10);
    EXPECT_EQ(s->GetName(), "Ashford Station");
    std::string text;
    s->GetInfoText(text);
    EXPECT_EQ(text.substr(0, 16), "Railway station\n");
    EXPECT_NE(text.find("Owner: Unnamed Company\n"), std::string::npos) << text;
}

// A station is settled in every 48th of the year, four times a month: its
// text gives the running cost one settlement charges and the income of the
// settlements' span, so the span it names is the week, not the month (a
// player read a quarter of what the stop cost a month).
TEST_F(ShippedStationData, TextSpeaksOfTheSettlementsSpan) {
    std::set<uint32_t> periods;
    for (uint64_t tick = 0; tick < kCalendarTicksPerYear / 12; ++tick)
        periods.insert(LoopClock::PeriodOfTick(tick));
    ASSERT_EQ(periods.size(), 4u);

    UseTown("Ashford");
    Station* s = NewStation(kBusStop, 1, 10, 10);
    Player* owner = GetPlayer(0);
    ASSERT_TRUE(s && owner);
    std::string text;
    s->GetInfoText(text);
    const int64_t money = owner->GetMoney();
    s->SettleAccounts();
    const std::string charged = FormatAmount(money - owner->GetMoney());
    EXPECT_NE(text.find("Running costs: " + charged + " a week\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Last week $0, this week $0\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("month"), std::string::npos) << text;
}

TEST_F(StationTest, LoadAreasByTileAndVehicleKind) {
    // Station (3 x 6) unturned at (10, 10): loading areas along y.
    Station* s = NewStation(kStationKind, 1, 10, 10);
    for (uint32_t n = 1; n <= s->LoadAreaCount(); ++n) {
        LayoutRect rect;
        ASSERT_TRUE(s->GetLoadAreaRect(n, rect));
        EXPECT_EQ(s->FindLoadAreaAt(rect.x, rect.y), 0u); // no track yet
        Map().SetRouteKind(uint32_t(rect.x), uint32_t(rect.y), 1);
        Map().SetRouteType(1, uint32_t(rect.x), uint32_t(rect.y), 1);
        Map().SetTrackDirections(uint32_t(rect.x), uint32_t(rect.y), 5);
        EXPECT_EQ(s->FindLoadAreaAt(rect.x, rect.y), n);
        LayoutTile end;
        ASSERT_TRUE(s->GetConnPoint(2 * n, end));
        EXPECT_EQ(s->FindLoadAreaAtOrEnd(end.x, end.y), n);
        EXPECT_EQ(s->FindLoadAreaAt(end.x, end.y), 0u);
    }
    EXPECT_EQ(s->FindLoadAreaAtOrEnd(40, 40), 0u);

    // Electric trains (type 7) need an overhead line at the load point.
    RouteBuilderTable::GetOrCreateRow(1)->OverheadLine = 0;
    LayoutTile point;
    ASSERT_TRUE(s->GetLoadPoint(1, point));
    Map().SetRouteKind(uint32_t(point.x), uint32_t(point.y), 1);
    Map().SetRouteType(1, uint32_t(point.x), uint32_t(point.y), 1);
    Map().SetTrackDirections(uint32_t(point.x), uint32_t(point.y), 5);
    EXPECT_FALSE(s->SuitsVehicle(1, 7));
    EXPECT_TRUE(s->SuitsVehicle(1, 3));
    EXPECT_FALSE(s->SuitsVehicle(0, 3));
    RouteBuilderTable::GetOrCreateRow(1)->OverheadLine = 1;
    EXPECT_TRUE(s->SuitsVehicle(1, 7));
    EXPECT_TRUE(s->SuitsVehicleAtAnyLoadArea(7));
}

TEST_F(StationTest, TheLoadAreaNearestByRoute) {
    // An airfield: air routes are direct lines, so the nearest stand wins.
    Station* s = NewStation(9, 1, 20, 20);
    ASSERT_GE(s->LoadAreaCount(), 2u);
    LayoutTile second;
    ASSERT_TRUE(s->GetLoadPoint(2, second));
    // The tile beside stand 2.
    const int32_t tx = second.x + 1, ty = second.y;
    uint32_t n = 0;
    ASSERT_TRUE(s->ChooseLoadAreaByRoute(n, tx, ty, nullptr));
    EXPECT_EQ(n, 2u);
    n = 1; // a given loading area with a route is kept
    ASSERT_TRUE(s->ChooseLoadAreaByRoute(n, tx, ty, nullptr));
    EXPECT_EQ(n, 1u);
    // A road stop without a road planner has no route at all.
    Station* stop = NewStation(kBusStop, 1, 40, 40);
    n = 7;
    EXPECT_FALSE(stop->ChooseLoadAreaByRoute(n, 5, 5, nullptr));
    EXPECT_EQ(n, 7u);
}

TEST_F(StationTest, ProductsOfTheServedBuildings) {
    RegisterMapObjectClass(kCategoryBuilding, 1, [](int32_t) { return std::make_unique<Building>(1); });
    GetStationHooks().factoryAccepts = [](const MapObject&, int32_t product) { return product == 3; };
    GetStationHooks().factoryProducts = [](const MapObject&, std::vector<int32_t>& out) {
        out = {3, 8, 5000};
    };
    Station* a = NewStation(kBusStop, 1, 4, 4);
    Station* b = NewStation(kBusStop, 1, 8, 4);
    MapObject* neutral = CreateMapObject(kCategoryBuilding, 1);
    MapObject* rival = CreateMapObject(kCategoryBuilding, 1);
    neutral->SetOwner(kNeutralOwner);
    rival->SetOwner(2);
    // A made link serves; one whose mask lacks the serving bit takes part
    // in nothing.
    b->LinkBuilding(neutral->GetId());
    a->LinkStation(b->GetId());
    EXPECT_TRUE(a->AcceptsProduct(3, 0)); // through the linked station
    b->SetLinkValue(neutral->GetId(), 1);
    EXPECT_FALSE(a->AcceptsProduct(3, 0));
    b->SetLinkValue(neutral->GetId(), 7);
    EXPECT_TRUE(a->AcceptsProduct(3, 0));
    EXPECT_TRUE(a->AcceptsProduct(3, 2));
    EXPECT_FALSE(a->AcceptsProduct(4, 0));
    a->SetLinkValue(rival->GetId(), 7);
    b->SetLinkValue(neutral->GetId(), 1);
    EXPECT_FALSE(a->AcceptsProduct(3, 0)); // another company's factory
    EXPECT_TRUE(a->AcceptsProduct(3, 2));

    a->UpdateProductSet();
    EXPECT_TRUE(a->GetProductSet().none()); // the rival's factory offers nothing to a
    b->SetLinkValue(neutral->GetId(), 7);
    b->UpdateProductSet();
    EXPECT_EQ(b->GetProductSet().count(), 2u);
    a->MergeLinkedStationProducts();
    EXPECT_TRUE(a->GetProductSet().test(8));

    // A storage hall makes the set full.
    MapObject* hall = CreateMapObject(kCategoryBuilding, 6);
    ASSERT_NE(hall, nullptr);
    hall->SetOwner(0);
    b->SetLinkValue(hall->GetId(), 7);
    b->UpdateProductSet();
    EXPECT_TRUE(b->GetProductSet().all());
    RegisterMapObjectClass(kCategoryBuilding, 1, nullptr);
}

TEST_F(StationTest, DecorationsDependOnTheStationAloneAndUseTheFramesThere) {
    const auto frameExists = [](const World&, int32_t, int32_t frame) {
        return (frame >= 3 && frame <= 9) || (frame >= 60 && frame <= 64);
    };
    GetStationHooks().decorationFrameExists = frameExists;
    const std::vector<std::vector<uint16_t>> first = NewStation(kStationKind, 4, 10, 10)->GetDecorations();
    ASSERT_FALSE(first.empty());
    for (const auto& list : first) {
        for (uint16_t code : list) {
            for (uint32_t frame : {uint32_t(code & 0xFF), uint32_t(code >> 8)})
                EXPECT_TRUE((frame >= 3 && frame <= 9) || frame == 50 || (frame >= 60 && frame <= 64))
                    << frame;
        }
    }
    // Another world whose streams have moved on gives the same platforms.
    StationWorld other;
    GetStationHooks().decorationFrameExists = frameExists;
    for (int i = 0; i < 17; ++i) {
        CurrentWorld().runtimeRandom.Next();
        GameRandom();
    }
    EXPECT_EQ(NewStation(kStationKind, 4, 10, 10)->GetDecorations(), first);
}

TEST_F(StationTest, DeliveriesGoToTheHighestDemandOrAHall) {
    RegisterMapObjectClass(kCategoryBuilding, 1, [](int32_t) { return std::make_unique<Building>(1); });
    std::map<ObjectHandle, float> demand;
    std::vector<ObjectHandle> received;
    GetStationHooks().factoryAccepts = [](const MapObject&, int32_t product) { return product == 3; };
    GetStationHooks().factoryDemand = [&demand](const MapObject& f, int32_t) { return demand[f.GetId()]; };
    GetStationHooks().factoryReceive = [&received](MapObject& f, int32_t) { received.push_back(f.GetId()); };
    Station* a = NewStation(kBusStop, 1, 4, 4);
    Station* b = NewStation(kBusStop, 1, 8, 4);
    a->LinkStation(b->GetId());
    MapObject* low = CreateMapObject(kCategoryBuilding, 1);
    MapObject* high = CreateMapObject(kCategoryBuilding, 1);
    low->SetOwner(kNeutralOwner);
    high->SetOwner(kNeutralOwner);
    a->SetLinkValue(low->GetId(), 7);
    b->SetLinkValue(high->GetId(), 7);
    struct Case {
        float low, high;
        ObjectHandle winner;
    };
    const Case cases[] = {
        {0.8f, 1.2f, high->GetId()}, {1.0f, 1.0f, low->GetId()}, {1.5f, 1.2f, low->GetId()}};
    for (const Case& c : cases) {
        demand[low->GetId()] = c.low;
        demand[high->GetId()] = c.high;
        received.clear();
        a->DeliverProduct(Station::Load{3, 0, 0, 4, 4});
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0], c.winner) << c.low << " " << c.high;
    }

    // Nothing accepts product 4: the player's storage hall keeps it.
    ProductTable::GetOrCreateRow(4)->CanPlacedInStorageHall = 1;
    StoragePlaceTable::GetOrCreateRow(0)->Capacity = 10;
    auto* hall = dynamic_cast<StorageHall*>(CreateMapObject(kCategoryBuilding, 6));
    ASSERT_NE(hall, nullptr);
    hall->SetTypeIndex(0);
    hall->SetOwner(0);
    b->SetLinkValue(hall->GetId(), 7);
    received.clear();
    EXPECT_EQ(a->DeliverProduct(Station::Load{4, 0, 0, 4, 4}), 0.0f);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(hall->GetStock(4), 1);
    // Another company's load finds no hall of its own.
    EXPECT_EQ(a->DeliverProduct(Station::Load{4, 2, 0, 4, 4}), 0.0f);
    EXPECT_EQ(hall->GetStock(4), 1);
    RegisterMapObjectClass(kCategoryBuilding, 1, nullptr);
}

} // namespace

TEST_F(StationTest, RoadStopOccupancyCountsWhoStandsWhereAndWhatItHolds) {
    // Bus stop unturned at (30, 30): the lane is x 30, y 30 and 31 (loading
    // area 1, and its way out at (30, 30)); the shelter is x 31.
    Station* s = NewStation(kBusStop, 1, 30, 30);
    ASSERT_EQ(s->LoadAreaCount(), 1u);
    constexpr ObjectHandle kBus = 0x100009;
    struct Case {
        const char* what;
        int32_t x, y;
        uint32_t slot;
        bool inArea0, inLoadArea1;
        uint32_t freeRequired, freeAny;
    };
    const Case cases[] = {
        {"nobody", -1, -1, 0, false, false, 1, 1},
        {"on the bay, bound for another", 30, 31, 2, false, false, 1, 1},
        {"on the bay, bound for it", 30, 31, 1, false, true, 0, 0},
        {"on the way out, bound for another", 30, 30, 2, true, false, 0, 1},
    };
    for (const Case& c : cases) {
        SetStationOccupantsHook([&c](uint32_t mode, int32_t x, int32_t y, std::vector<StationOccupant>& out) {
            if (mode == 0 && x == c.x && y == c.y)
                out.push_back({kBus, c.slot, 0, 2});
        });
        EXPECT_EQ(s->IsAreaOccupied(0), c.inArea0 ? kBus : 0u) << c.what;
        EXPECT_EQ(s->IsLoadAreaOccupied(1), c.inLoadArea1 ? kBus : 0u) << c.what;
        EXPECT_EQ(s->IsLoadAreaFree(1), !c.inLoadArea1) << c.what;
        EXPECT_EQ(s->IsFree(15), !c.inArea0 && !c.inLoadArea1) << c.what;
        EXPECT_EQ(s->CountFreeLoadAreas(true), c.freeRequired) << c.what;
        EXPECT_EQ(s->CountFreeLoadAreas(false), c.freeAny) << c.what;
        EXPECT_EQ(s->FindFreeLoadArea(false), c.freeAny) << c.what;
    }
    // A reservation alone keeps the bay from being found but not the stop
    // from being free.
    SetStationOccupantsHook(nullptr);
    s->SetLoadAreaReserved(1, true);
    EXPECT_EQ(s->FindFreeLoadArea(false), 0u);
    EXPECT_TRUE(s->IsFree(15));
}

namespace {

// A vehicle served at a station marks the towns of the town factories
// (kind 5) of the station and of its linked stations as served by its
// company; other factories and factories outside a town mark nothing.
TEST_F(StationTest, AServedStationMarksTheTownsOfItsGroupsTownFactories) {
    std::map<ObjectHandle, int32_t> types;
    GetStationHooks().factoryType = [&types](const MapObject& o) {
        auto it = types.find(o.GetId());
        return it == types.end() ? -1 : it->second;
    };
    // Town 7 west of x 32, town 8 east of it below y 32, no town beyond.
    GetStationHooks().townAt = [](int32_t x, int32_t y, std::string& name) {
        name = "T";
        return x < 32 ? 7 : y < 32 ? 8 : 0;
    };
    std::vector<std::pair<int32_t, int32_t>> marks;
    GetStationHooks().townServed = [&marks](int32_t town, int32_t company) {
        marks.push_back({town, company});
    };
    RegisterMapObjectClass(kCategoryBuilding, 1, [](int32_t) { return std::make_unique<Building>(1); });
    Station* s = NewStation(kBusStop, 1, 4, 4);
    Station* linked = NewStation(kBusStop, 1, 40, 4);
    Station* alone = NewStation(kBusStop, 1, 40, 40);
    ASSERT_TRUE(s && linked && alone);
    s->LinkStation(linked->GetId());
    struct Factory {
        Station* at;
        int32_t type, x, y;
    };
    for (const Factory& f : {Factory{s, 5, 5, 5}, Factory{s, 6, 6, 40}, Factory{linked, 5, 41, 5},
                             Factory{linked, 3, 42, 6}, Factory{alone, 5, 45, 45}}) {
        MapObject* factory = CreateMapObject(kCategoryBuilding, 1);
        ASSERT_NE(factory, nullptr);
        factory->SetPosition(f.x, f.y);
        types[factory->GetId()] = f.type;
        f.at->LinkBuilding(factory->GetId());
    }
    s->MarkTownsServed(2);
    std::sort(marks.begin(), marks.end());
    EXPECT_EQ(marks, (std::vector<std::pair<int32_t, int32_t>>{{7, 2}, {8, 2}}));
    marks.clear();
    alone->MarkTownsServed(0);
    EXPECT_TRUE(marks.empty());
    GetStationHooks().townServed = nullptr;
    RegisterMapObjectClass(kCategoryBuilding, 1, nullptr);
}

} // namespace

TEST_F(StationTest, TrainsOfTheStopLeavePlatformsByTheirExitRoute) {
    // Platform 1 of the 3 x 6 station leaves north by its exit route;
    // platform 2 has none.
    ASSERT_EQ(GetStationLayouts().Read("STATION_DESC_BEGIN 11\nAREA 3 0 0 2 5 0\n"
                                       "ROUTE 64 2 0 2 1 0 0 0 1 0\nSTATION_DESC_END\n",
                                       "exit.txt"),
              0u);
    struct Case {
        uint32_t rotation;
        int32_t x, y;
        bool rule;
        uint8_t exit;
        bool required;
    };
    const Case cases[] = {
        {1, 10, 10, true, 1, true},   // the end the exit route passes
        {1, 10, 15, true, 4, false},  // the other end: not out this way
        {1, 12, 10, false, 0, false}, // platform without an exit route
        {1, 10, 12, false, 0, false}, // inside the platform
        {4, 12, 15, true, 4, true},   // turned half round
        {4, 12, 10, true, 1, false},
    };
    for (const Case& c : cases) {
        Station* s = NewStation(kStationKind, c.rotation, 10, 10);
        ASSERT_NE(s, nullptr);
        uint8_t exit = 0;
        bool required = false;
        EXPECT_EQ(s->GetExitRuleAt(c.x, c.y, exit, required), c.rule) << c.x << "," << c.y;
        if (c.rule) {
            EXPECT_EQ(exit, c.exit) << c.x << "," << c.y;
            EXPECT_EQ(required, c.required) << c.x << "," << c.y;
        }
        DeleteAllMapObjects();
    }

    // The route search charges the wrong way out to trains of this stop
    // only.
    VehicleConstantsRow* penalties = VehicleConstantsTable::GetOrCreateRow(0);
    const VehicleConstantsRow kept = *penalties;
    penalties->RoutingWrongStationExitPenalty = 13;
    penalties->RoutingPassThroughStationPenalty = 11;
    Station* s = NewStation(kStationKind, 1, 10, 10);
    for (uint32_t y = 10; y <= 15; ++y) {
        Map().SetRouteKind(10, y, 1);
        Map().SetRouteType(1, 10, y, 1);
        Map().SetTrackDirections(10, y, 5);
        Map().SetCellBuilding(10, y, s->GetId());
    }
    RouteVehicle ours{3, 0, s->GetId()};
    RouteVehicle other{3, 0, 0};
    RouteStepContext mine{&ours, 0};
    RouteStepContext passing{&other, 0};
    EXPECT_EQ(RouteStepCheck(10, 10, 1, 1, &mine, 1), 0u);
    EXPECT_EQ(RouteStepCheck(10, 10, 4, 4, &mine, 1), 13u);
    EXPECT_EQ(RouteStepCheck(10, 15, 1, 1, &mine, 1), 0u);
    EXPECT_EQ(RouteStepCheck(10, 15, 4, 4, &mine, 1), 13u);
    EXPECT_EQ(RouteStepCheck(10, 12, 4, 4, &mine, 1), 0u);
    EXPECT_EQ(RouteStepCheck(10, 15, 4, 4, &passing, 1), 11u);
    *penalties = kept;
    ASSERT_TRUE(LoadShippedStationLayouts());
}

TEST_F(StationTest, TheInfoTextMarksTheWholeGroup) {
    RegisterMapObjectClass(kCategoryBuilding, 1, [](int32_t) { return std::make_unique<Building>(1); });
    std::set<std::pair<int32_t, int32_t>> marked;
    Services().queueCatchmentMarker = [&marked](int32_t x, int32_t y) { marked.insert({x, y}); };
    Station* a = NewStation(kBusStop, 1, 10, 10);
    Station* b = NewStation(kBusStop, 1, 40, 40);
    NewStation(kBusStop, 1, 10, 50); // not linked
    // A factory beside the linked station only.
    MapObject* factory = CreateMapObject(kCategoryBuilding, 1);
    Map().SetRouteKind(39, 40, 2);
    Map().SetCellBuilding(39, 40, factory->GetId());
    ASSERT_EQ(Map().GetCellBuilding(39, 40), factory->GetId());
    a->LinkStation(b->GetId());
    std::string text;
    a->GetInfoText(text);
    EXPECT_TRUE(marked.count({9, 10}));
    EXPECT_TRUE(marked.count({39, 40}));
    EXPECT_FALSE(marked.count({9, 50})) << "a station outside the group";
    EXPECT_EQ(factory->GetHighlight(), 1u);
    Services().queueCatchmentMarker = nullptr;
}

// The station tool turns a station through its row's rotations: a row that
// names none (or a negative number) stands in its one position instead of
// dividing by zero, and no row turns more than four ways.
TEST_F(StationTest, AStationRowTurnsThroughItsRotationsAndOneWithoutAnyStandsStill) {
    StationRow* row = StationTable::GetOrCreateRow(0);
    ASSERT_NE(row, nullptr);
    const int32_t shipped = row->NrOfRotations;
    const std::pair<int32_t, uint32_t> cases[] = {{0, 1}, {-3, 1}, {1, 1}, {2, 2}, {4, 4}, {9, 4}};
    for (const auto& [rotations, count] : cases) {
        row->NrOfRotations = rotations;
        EXPECT_EQ(StationRotationCount(0), count) << rotations;
    }
    row->NrOfRotations = shipped;
    EXPECT_EQ(StationRotationCount(100000), 1u) << "no such row";
}

// The station tool walks each layout area, platform and point of a
// station once, the third and the fifth area too (whose second walk would
// charge the clearing under them twice): for every shipped row with either
// area, at each rotation.
TEST_F(StationTest, TheStationToolWalksEachAreaOnce) {
    int32_t rowsWithThem = 0;
    for (int32_t row = 0; row < StationTable::RowCount(); ++row) {
        if (!StationTable::Find(row))
            continue;
        for (const uint32_t rotation : {1u, 2u, 4u, 8u}) {
            size_t pieces = 0;
            bool third = false;
            LayoutRect rect;
            LayoutTile tile;
            for (uint32_t n = 0; n < StationLayout::kAreas; ++n)
                if (GetLayoutArea(row, n, rotation, 20, 20, rect)) {
                    ++pieces;
                    third = third || n == 3 || n == 5;
                }
            if (!third)
                continue;
            rowsWithThem += rotation == 1u ? 1 : 0;
            for (uint32_t n = 1; n < StationLayout::kLoadAreas; ++n)
                pieces += GetLayoutLoadArea(row, n, rotation, 20, 20, rect) ? 1 : 0;
            for (uint32_t n = 0; n < StationLayout::kPoints; ++n)
                pieces += GetLayoutPoint(row, n, rotation, 20, 20, tile) ? 1 : 0;
            size_t walked = 0;
            ASSERT_TRUE(VisitStationTiles(
                20, 20, row, rotation, nullptr,
                [&](int32_t, int32_t, int32_t, int32_t, uint8_t) {
                    ++walked;
                    return true;
                },
                true, nullptr, false));
            EXPECT_EQ(walked, pieces) << "row " << row << " rotation " << rotation;
        }
    }
    EXPECT_GT(rowsWithThem, 0) << "no shipped station has a third or fifth area";
}
