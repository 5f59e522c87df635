#include "data/generated/economy_tables.h"
#include "data/generated/vehicle_tables.h"
#include "economy/factory_types.h"
#include "gameloop/game.h"
#include "platform/endian.h"
#include "tests/view/view_state_fixture.h"
#include "tests/world/world_fixture.h"
#include "vehicles/vehicle_breakdown.h"
#include "vehicles/vehicle_costs.h"
#include "view/interface_state.h"
#include "view/map_view_state.h"
#include "view/view_sections.h"
#include "world/game_clock.h"
#include "world/game_settings.h"
#include "world/static_object_services.h"

namespace {

class InterfaceStateTest : public WorldTest {
protected:
    // A bus that carries product 0, on offer every year in the region.
    static void OfferBus(int32_t region) {
        VehicleRow* bus = VehicleTable::GetOrCreateRow(0);
        bus->YearOfIntroduction = 0;
        bus->YearOfDiscard = 100000;
        bus->RegionCode = region;
        bus->CanTransportProduct.Resize(1, 1);
        bus->CanTransportProduct.SetCell(0, 0, -1.0f);
    }
};

TEST_F(InterfaceStateTest, Defaults) {
    InterfaceState& ui = InterfaceStateOf();
    EXPECT_EQ(ui.KeepMiniMapPosition(), 1u);
    for (uint32_t i = 0; i < InterfaceState::kDialogPositionCount; ++i) {
        EXPECT_EQ(ui.DialogX(i), -1);
        EXPECT_EQ(ui.DialogY(i), -1);
    }
    EXPECT_EQ(ui.StoredZoomLevel(), 9u);
    EXPECT_EQ(ui.window.spare100[0] + ui.window.spare100[1] + ui.window.spare100[2], 3);
    EXPECT_EQ(ui.window.spare103, 0);
    // The control bar's defaults as saved.
    const std::vector<uint8_t> controlBar = kControlBarLayout.Image(ui.controlBar);
    struct Field {
        size_t offset;
        uint32_t value;
    };
    for (Field f : {Field{4, 1},
                    {8, 0},
                    {16, 0},
                    {20, 0},
                    {24, 1},
                    {28, 1},
                    {32, 0},
                    {36, 1},
                    {40, 1},
                    {44, 1},
                    {48, 0},
                    {52, 0},
                    {56, 1},
                    {60, 1}})
        EXPECT_EQ(plat::LoadLE32(controlBar.data() + f.offset), f.value) << f.offset;
    EXPECT_EQ(controlBar[0], 1);
    EXPECT_EQ(controlBar[12], 1);
    EXPECT_EQ(controlBar[13], 1);
    EXPECT_EQ(ui.setup.startYear, 1850u);
    EXPECT_EQ(ui.UnitSystem(), 1u);
    EXPECT_EQ(ui.setup.mission, InterfaceState::kNoSetupValue);
    EXPECT_EQ(ui.MiniMapX(), -1);
    EXPECT_EQ(ui.MiniMapOpen(), 1);
    EXPECT_EQ(ui.MiniMapSmall(), 1);
    for (uint32_t p = 0; p < 5; ++p)
        EXPECT_EQ(ui.OwnerFlag(p), 1u);
    EXPECT_EQ(ui.MusicOn() + ui.AmbientEffectsOn() + ui.VehicleEffectsOn(), 3u);
    EXPECT_EQ(ui.dialogSizes[3], 400u);
    EXPECT_EQ(ui.workingValues[5], 3u);
    EXPECT_EQ(ui.workingValues[27], 0xFFFFFFFFu);

    // The reset without set-up keeps the set-up block.
    ui.setup.startYear = 1900;
    ui.controlBar.showTrees = 0;
    ui.ResetKeepingSetup();
    EXPECT_EQ(ui.setup.startYear, 1900u);
    EXPECT_EQ(ui.ShowTrees(), 1u);
    ui.Reset();
    EXPECT_EQ(ui.setup.startYear, 1850u);
}

TEST_F(InterfaceStateTest, StoresTheFiveChunksAndLoadsThemBack) {
    InterfaceState& ui = InterfaceStateOf();
    ui.SetView(-300, 1200, 4);
    ui.SetMiniMapPosition(20, 30);
    ui.SetOwnerFlag(2, 0);
    ui.SetOwnerFlag(4, 0);
    ui.SetSoundSwitches(0, 1, 0);
    ui.window.spare103 = 0xAB; // padding is kept as it stands
    const std::vector<uint8_t> bytes = StoreStream([&] { EXPECT_TRUE(ui.Serialize(GetUiState())); });
    const auto chunks = TopChunks(bytes);
    ASSERT_EQ(chunks.size(), 7u);
    const std::pair<uint32_t, uint32_t> expected[] = {{ChunkTag("gUI1"), 8 + 108},
                                                      {ChunkTag("gIc1"), 8 + 68},
                                                      {ChunkTag("gST1"), 8 + 28},
                                                      {ChunkTag("gmm1"), 8 + 36},
                                                      {ChunkTag("gSFX"), 8 + 16},
                                                      {ChunkTag("gGS1"), 8 + 8},
                                                      {0, 8}};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(chunks[i], expected[i]) << i;

    InterfaceState loaded;
    ASSERT_TRUE(LoadStream(bytes, [&] { EXPECT_TRUE(loaded.Serialize(GetUiState())); }));
    EXPECT_EQ(loaded.window, ui.window);
    EXPECT_EQ(loaded.controlBar, ui.controlBar);
    EXPECT_EQ(loaded.ViewOriginX(), -300);
    EXPECT_EQ(loaded.MiniMapY(), 30);
    EXPECT_EQ(loaded.OwnerFlag(2), 0u);
    // Loading always shows the neutral player's property.
    EXPECT_EQ(loaded.OwnerFlag(4), 1u);
    EXPECT_EQ(loaded.MusicOn(), 0u);
    EXPECT_EQ(loaded.AmbientEffectsOn(), 1u);
}

// Blocks are chosen by the tag read, in any order; a short block fills
// its first bytes, a long one is cut, a missing one keeps its default.
TEST_F(InterfaceStateTest, LoadIsDrivenByTheTagsRead) {
    std::vector<uint8_t> sound(12, 0);
    std::vector<uint8_t> setup(40, 0xFF); // longer than the block
    setup[4] = 0x6C;                      // 1900 = 0x076C
    setup[5] = 0x07;
    setup[6] = setup[7] = 0;
    std::vector<uint8_t> window(2, 0); // shorter: only the first word's low bytes
    const std::vector<uint8_t> bytes = StoreStream([&] {
        StoreSizedChunk(ChunkTag("gSFX"), sound);
        StoreSizedChunk(ChunkTag("gST1"), setup);
        StoreSizedChunk(ChunkTag("junk"), {9, 9, 9, 9});
        StoreSizedChunk(ChunkTag("gUI1"), window);
        StoreEndChunk();
        // Behind the end: never read.
        StoreSizedChunk(ChunkTag("gIc1"), std::vector<uint8_t>(64, 0));
    });
    InterfaceState loaded;
    ASSERT_TRUE(LoadStream(bytes, [&] { EXPECT_TRUE(loaded.Serialize(GetUiState())); }));
    EXPECT_EQ(loaded.MusicOn(), 0u);
    // The set-up's start year is the rules'.
    EXPECT_EQ(GetUiState().StartYear, 1900u);
    EXPECT_EQ(GetUiState().Difficulty, 0xFFFFFFFFu);
    EXPECT_EQ(loaded.setup.spare22[1], 0xFF);
    // The set-up's unlimited money is the world's again.
    EXPECT_EQ(GetUiState().UnlimitedMoney, 1);
    EXPECT_EQ(loaded.window.spare0, 0u);
    EXPECT_EQ(loaded.KeepMiniMapPosition(), 1u);
    EXPECT_EQ(loaded.StoredZoomLevel(), 9u);
    EXPECT_EQ(loaded.ShowTrees(), 1u); // "gIc1" stood behind the end
}

// The difficulty switch goes with the saved game; a file from before the
// switch was saved (no "gGS1") loads as a game with it off, whatever the
// running game had.
TEST_F(InterfaceStateTest, TheDifficultySwitchGoesWithTheSave) {
    struct Case {
        const char* what;
        std::vector<uint8_t> switches; // the chunk's bytes; empty: no chunk
        uint8_t loaded;
    };
    const Case cases[] = {
        {"switched on", {1, 0, 0, 0}, 1},
        {"switched off", {0, 0, 0, 0}, 0},
        {"any non-zero byte is on", {7}, 1},
        {"an older file without the chunk", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = StoreStream([&] {
            StoreSizedChunk(ChunkTag("gSFX"), std::vector<uint8_t>(12, 1));
            if (!c.switches.empty())
                StoreSizedChunk(ChunkTag("gGS1"), c.switches);
            StoreEndChunk();
        });
        GetUiState().DifficultySwitch = 1;
        InterfaceState loaded;
        ASSERT_TRUE(LoadStream(bytes, [&] { EXPECT_TRUE(loaded.Serialize(GetUiState())); }));
        EXPECT_EQ(GetUiState().DifficultySwitch, c.loaded);
    }
    // Stored as it stands, and read back.
    for (uint8_t on : {0, 1}) {
        GetUiState().DifficultySwitch = on;
        const std::vector<uint8_t> bytes =
            StoreStream([&] { EXPECT_TRUE(InterfaceStateOf().Serialize(GetUiState())); });
        GetUiState().DifficultySwitch = uint8_t(1 - on);
        InterfaceState loaded;
        ASSERT_TRUE(LoadStream(bytes, [&] { EXPECT_TRUE(loaded.Serialize(GetUiState())); }));
        EXPECT_EQ(GetUiState().DifficultySwitch, on);
    }
    GetUiState().DifficultySwitch = 0;
}

// The game's difficulty (the set-up's first word) wears the vehicles, with
// a mission difficulty other than 0 (none counts), in the game that set it
// and in the game loaded from its save; a save without a set-up wears none.
TEST_F(InterfaceStateTest, TheGamesDifficultyWearsVehiclesAndGoesWithTheSave) {
    struct Case {
        const char* what;
        bool setup;
        uint32_t difficulty, missionDifficulty;
        bool wear;
    };
    const Case cases[] = {
        {"easy", true, 0, InterfaceState::kNoSetupValue, false},
        {"medium without a mission", true, 1, InterfaceState::kNoSetupValue, true},
        {"a hard mission", true, 2, 2, true},
        {"an easy mission", true, 0, 0, false},
        {"hard with a mission's difficulty of 0", true, 2, 0, false},
        {"hard again", true, 2, InterfaceState::kNoSetupValue, true},
        {"a file without a set-up", false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InterfaceState& ui = InterfaceStateOf();
        GetUiState().Difficulty = c.difficulty;
        GetUiState().MissionDifficulty = c.missionDifficulty;
        EXPECT_EQ(IsWearEnabled(), c.wear);
        const std::vector<uint8_t> bytes = c.setup
                                               ? StoreStream([&] { EXPECT_TRUE(ui.Serialize(GetUiState())); })
                                               : StoreStream([] { StoreEndChunk(); });
        // The running game's settings are not what the file brings.
        GetUiState().Difficulty = c.difficulty == 0 ? 2 : 0;
        GetUiState().MissionDifficulty = 1;
        InterfaceState loaded;
        ASSERT_TRUE(LoadStream(bytes, [&] { EXPECT_TRUE(loaded.Serialize(GetUiState())); }));
        EXPECT_EQ(IsWearEnabled(), c.wear);
    }
}

// The region (its vehicles, buildings and units) goes with the saved game:
// a map of the USA loads as one wherever the game played before; a region
// the game does not know, or a file without a set-up, loads as Europe.
TEST_F(InterfaceStateTest, TheRegionGoesWithTheSave) {
    struct Case {
        const char* what;
        uint32_t saved;   // the running game's region when saved
        uint32_t written; // the set-up word as the file has it, 0: as saved
        bool setup;
        uint32_t loaded;
    };
    const Case cases[] = {
        {"the USA", 2, 0, true, 2},
        {"Australia", 4, 0, true, 4},
        {"Europe", 1, 0, true, 1},
        {"a region the game does not know", 2, 3, true, 1},
        {"a file without a set-up", 2, 0, false, 1},
    };
    const uint32_t running = CurrentRegion();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CurrentRegion() = c.saved;
        InterfaceState& ui = InterfaceStateOf();
        std::vector<uint8_t> bytes = c.setup ? StoreStream([&] { EXPECT_TRUE(ui.Serialize(GetUiState())); })
                                             : StoreStream([] { StoreEndChunk(); });
        if (c.written != 0) {
            ASSERT_EQ(ui.setup.region, c.saved);
            ui.setup.region = c.written;
            bytes = StoreStream([&] {
                StoreSizedChunk(ChunkTag("gST1"), kSetupBlockLayout.Image(ui.setup));
                StoreEndChunk();
            });
        }
        CurrentRegion() = c.saved == 2 ? 4 : 2;
        InterfaceState loaded;
        ASSERT_TRUE(LoadStream(bytes, [&] { EXPECT_TRUE(loaded.Serialize(GetUiState())); }));
        EXPECT_EQ(CurrentRegion(), c.loaded);
    }
    CurrentRegion() = running;
}

// The train-conflict setting and the re-buying of vehicles scrapped after
// a breakdown go with the saved game beside the difficulty switch; a file
// without them (no "gGS1", or a shorter chunk) loads with them off,
// whatever the running game had.
TEST_F(InterfaceStateTest, TheTrainConflictAndReBuySettingsGoWithTheSave) {
    struct Case {
        const char* what;
        std::vector<uint8_t> switches; // the chunk's bytes; empty: no chunk
        uint8_t difficulty, conflicts, reBuy;
    };
    const Case cases[] = {
        {"on alone", {0, 1, 0, 0}, 0, 1, 0},
        {"both on", {1, 1, 0, 0}, 1, 1, 0},
        {"any non-zero byte is on", {0, 9, 0, 0}, 0, 1, 0},
        {"re-buying on alone", {0, 0, 1, 0}, 0, 0, 1},
        {"a chunk too short to hold them", {1}, 1, 0, 0},
        {"a chunk too short to hold re-buying", {0, 1}, 0, 1, 0},
        {"an older file without the chunk", {}, 0, 0, 0},
    };
    UiState& rules = GetUiState();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = StoreStream([&] {
            if (!c.switches.empty())
                StoreSizedChunk(ChunkTag("gGS1"), c.switches);
            StoreEndChunk();
        });
        GetUiState().DifficultySwitch = 1;
        GetUiState().TrainConflicts = 1;
        rules.ReBuy = 1;
        InterfaceState loaded;
        ASSERT_TRUE(LoadStream(bytes, [&] { EXPECT_TRUE(loaded.Serialize(GetUiState())); }));
        EXPECT_EQ(GetUiState().DifficultySwitch, c.difficulty);
        EXPECT_EQ(GetUiState().TrainConflicts, c.conflicts);
        EXPECT_EQ(rules.ReBuy, c.reBuy);
    }
    // Stored as they stand, and read back, independently of each other.
    for (uint8_t on : {0, 1}) {
        GetUiState().TrainConflicts = on;
        GetUiState().DifficultySwitch = uint8_t(1 - on);
        rules.ReBuy = uint8_t(1 - on);
        const std::vector<uint8_t> bytes =
            StoreStream([&] { EXPECT_TRUE(InterfaceStateOf().Serialize(GetUiState())); });
        GetUiState().TrainConflicts = uint8_t(1 - on);
        GetUiState().DifficultySwitch = on;
        rules.ReBuy = on;
        InterfaceState loaded;
        ASSERT_TRUE(LoadStream(bytes, [&] { EXPECT_TRUE(loaded.Serialize(GetUiState())); }));
        EXPECT_EQ(GetUiState().TrainConflicts, on);
        EXPECT_EQ(GetUiState().DifficultySwitch, uint8_t(1 - on));
        EXPECT_EQ(rules.ReBuy, uint8_t(1 - on));
    }
    GetUiState().TrainConflicts = 0;
    GetUiState().DifficultySwitch = 0;
    rules.ReBuy = 0;
}

TEST_F(InterfaceStateTest, AppliedToTheMapViewWithAClampedZoom) {
    InterfaceState& ui = InterfaceStateOf();
    ui.controlBar.overlay = 0;
    ui.controlBar.showTrees = 0;
    ui.controlBar.showBuildings = 5; // any non-zero
    ui.controlBar.companyColours = 1;
    ui.controlBar.water = 0;
    ApplyInterfaceState();
    const MapViewState& v = MapViewOf();
    EXPECT_EQ(v.viewToggle, 0u);
    EXPECT_EQ(v.showTrees, 0);
    EXPECT_EQ(v.showBuildings, 1);
    EXPECT_EQ(v.colourShown[0] + v.colourShown[4], 2);
    EXPECT_EQ(v.waterDetail, 0);

    for (auto [stored, used] : {std::pair{0u, 0}, {14u, 14}, {15u, 14}, {0xFFFFFFFFu, 14}}) {
        ui.SetView(0, 0, stored);
        EXPECT_EQ(ui.ViewZoomLevel(), used) << stored;
    }
    EXPECT_EQ(ui.OwnerFlag(5), 0u);
    EXPECT_EQ(ui.DialogX(10), -1);
}

TEST_F(InterfaceStateTest, RegionIndexAndOverlayToggle) {
    for (auto [code, index] : {std::pair{1u, 0u}, {2u, 1u}, {4u, 2u}, {3u, 0u}, {0u, 0u}, {8u, 0u}})
        EXPECT_EQ(RegionCodeToIndex(code), index) << code;
    for (uint32_t start : {0u, 1u, 6u, 7u}) {
        MapViewOf().viewToggle = start;
        ToggleMapOverlay();
        EXPECT_EQ(MapViewOf().viewToggle, (start + 1) % 2);
        EXPECT_EQ(InterfaceStateOf().OverlaySetting(), (start + 1) % 2);
    }
}

// Rows of vehicles on offer (or not) and the groups they light.
TEST_F(InterfaceStateTest, VehicleGroupsFollowTheVehiclesOnOffer) {
    VehicleTable::Clear();
    ProductTable::GetOrCreateRow(0); // what the vehicles carry
    const uint32_t region = CurrentRegion();
    CurrentRegion() = 1;
    const int32_t year = int32_t(GetGameClock()->GetCurrentYear());
    struct Row {
        int32_t connection, type, introduced, region;
    };
    struct Case {
        std::vector<Row> rows;
        std::array<uint8_t, 6> groups;
    };
    const Case cases[] = {
        {{}, {0, 0, 0, 0, 0, 0}},
        {{{0, 1, year, 1}, {2, 1, year, 1}}, {1, 0, 1, 0, 0, 0}},
        // Air by its types: 15, 16 and 14 light bytes 3, 4 and 5.
        {{{3, 16, year, 1}, {3, 14, year, 1}}, {0, 0, 0, 0, 1, 1}},
        {{{3, 15, year, 1}, {1, 7, year, 1}}, {0, 1, 0, 1, 0, 0}},
        // Not yet introduced, another region, another air type.
        {{{0, 1, year + 1, 1}, {1, 1, year, 2}, {3, 9, year, 1}}, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        VehicleTable::Clear();
        for (size_t i = 0; i < c.rows.size(); ++i) {
            VehicleRow* row = VehicleTable::GetOrCreateRow(int32_t(i));
            row->ConnectionType = c.rows[i].connection;
            row->VehicleType = c.rows[i].type;
            row->YearOfIntroduction = c.rows[i].introduced;
            row->YearOfDiscard = year + 10;
            row->RegionCode = c.rows[i].region;
            row->CanTransportProduct.Resize(1, 1);
            row->CanTransportProduct.SetCell(0, 0, -1.0f);
        }
        std::array<uint8_t, 6> groups{9, 9, 9, 9, 9, 9};
        UpdateVehicleGroupFlags(groups.data());
        EXPECT_EQ(groups, c.groups) << c.rows.size();
    }
    VehicleTable::Clear();
    CurrentRegion() = region;
}

// The groups of a world that is not the bound one follow that world's
// region: a bus offered only in the other world's region lights the road
// group there and nowhere else.
TEST_F(InterfaceStateTest, VehicleGroupsFollowTheGivenWorldsRegion) {
    VehicleTable::Clear();
    ProductTable::GetOrCreateRow(0);
    const uint32_t region = CurrentRegion();
    CurrentRegion() = 1;
    World other;
    CurrentRegion(other) = 2;
    OfferBus(2);
    std::array<uint8_t, 6> groups{9, 9, 9, 9, 9, 9};
    UpdateVehicleGroupFlags(other, groups.data());
    EXPECT_EQ(groups, (std::array<uint8_t, 6>{1, 0, 0, 0, 0, 0}));
    UpdateVehicleGroupFlags(CurrentWorld(), groups.data());
    EXPECT_EQ(groups, (std::array<uint8_t, 6>{0, 0, 0, 0, 0, 0}));
    VehicleTable::Clear();
    CurrentRegion() = region;
}

// A start from the front end: the set-up values stay, the rest (re-buying
// too) is reset, the vehicle groups are filled and the whole control bar
// refreshed.
TEST_F(InterfaceStateTest, DefaultsForAStartKeepTheSetUp) {
    VehicleTable::Clear();
    ProductTable::GetOrCreateRow(0);
    const uint32_t region = CurrentRegion();
    CurrentRegion() = 1;
    OfferBus(1);
    InterfaceState& ui = InterfaceStateOf();
    ui.setup.difficulty = 2;
    ui.setup.startYear = 1901;
    ui.controlBar.showTrees = 0;
    ui.SetMiniMapOpen(false);
    std::vector<uint32_t> refreshed;
    ControlBarRefreshHook() = [&refreshed](uint32_t mask) { refreshed.push_back(mask); };
    InitUiStateDefaults();
    ControlBarRefreshHook() = nullptr;
    EXPECT_EQ(ui.setup.difficulty, 2u);
    EXPECT_EQ(ui.setup.startYear, 1901u);
    EXPECT_EQ(ui.ShowTrees(), 1u);
    EXPECT_EQ(ui.MiniMapOpen(), 1);
    EXPECT_EQ(ui.vehicleGroups, (std::array<uint8_t, 6>{1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(refreshed, std::vector<uint32_t>{0xFFu});
    VehicleTable::Clear();
    CurrentRegion() = region;
}

} // namespace
