// The schedule editor window over the shipped layout and data: the product
// palette with more products than its 30 buttons show (the palette list
// scrolls them five to a row, and a pick made on a scrolled page stays with
// its product); the Take and Return tips by mode; the pool taking vehicles
// bought while the window is open and keeping to the schedule's vehicle
// type; the consist buttons' pictures.
#include "../shipped_data.h"
#include "../shipped_layouts.h"
#include "../ui/ui_driver.h"
#include "app/in_game_hooks.h"
#include "app/message_box.h"
#include "data/generated/economy_tables.h"
#include "data/generated/terrain_tables.h"
#include "economy/factory_types.h"
#include "engine/viewport.h"
#include "files/file_location_hooks.h"
#include "files/virtual_file_system.h"
#include "game/game_builder.h"
#include "gameloop/building_commands.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "gameloop/station_commands.h"
#include "gameloop/vehicle_commands.h"
#include "ingame/idle_screen.h"
#include "ingame/in_game_screens.h"
#include "ingame/in_game_windows.h"
#include "ingame/panel.h"
#include "ingame/pre_menus.h"
#include "ingame/rename_windows.h"
#include "ingame/schedule_editor.h"
#include "ingame/schedule_window.h"
#include "platform/clock.h"
#include "platform/video/window.h"
#include "tests/transport/transport_game.h"
#include "transport/station.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/screen_stack.h"
#include "ui/tooltip.h"
#include "ui/ui_input.h"
#include "ui/widgets/button.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/tree_list_box.h"
#include "vehicles/schedule.h"
#include "vehicles/train_composition.h"
#include "vehicles/vehicle.h"
#include "world/cell_rows.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/prices.h"
#include "world/world_map.h"
#include "world/world_services.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kPaletteHalt = 3;
constexpr int32_t kProducts = 50, kPaletteList = 85, kPaletteFirstButton = 89;

class SchedulePaletteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadShippedGameData()); }

    void SetUp() override {
        GameBuilder().WithView().Assemble(game_);
        StartGame(game_, 1);
        ClearMapToLand(64);
        SetCompanyMoney(0, 100000000);
        MakeProducts();
        InstallInGameScreens();
        ProgramInGameHooks().enter(game_);
        Frame();
    }
    void TearDown() override {
        ProgramInGameHooks().leave(game_);
        // The product list is built again from the rows put back.
        ClearProductTable();
        ClearProductFlags(CurrentWorld());
        GetStationHooks() = StationHooks{};
    }

    // The shipped products and more, every one in use, in row order.
    static void MakeProducts() {
        std::vector<ProductRow> rows;
        for (const auto& slot : ProductTable::Rows())
            if (slot)
                rows.push_back(*slot);
        ASSERT_FALSE(rows.empty());
        ClearProductTable();
        for (int32_t k = 0; k < kProducts; ++k) {
            ProductRow* row = ProductTable::GetOrCreateRow(k);
            *row = rows[size_t(k) % rows.size()];
            row->Name = "Product " + std::to_string(k);
            row->UIOrderIndex = k;
            SetProductFlag(CurrentWorld(), uint32_t(k));
        }
    }

    void Frame() {
        dialogs_.Frame([this] { ProgramInGameHooks().step(game_); });
    }
    // The shipped products, every one of them in use.
    static void UseShippedProducts() {
        ClearProductTable();
        ClearProductFlags(CurrentWorld());
        ASSERT_TRUE(GetDatabase().ApplyAllTables(KindSelector::All));
        for (size_t row = 0; row < ProductTable::Rows().size(); ++row)
            if (ProductTable::Rows()[row])
                SetProductFlag(CurrentWorld(), uint32_t(row));
    }

    void Run(const GameCommand& command) { RunCommand(game_, command); }
    // Runs the command as the player's company.
    template <typename Command>
    void RunOwn(Command command) {
        command.SetPlayerId(0);
        Run(command);
    }

    // Buys one vehicle of the type and load variant for the player; its id,
    // 0 when none came.
    ObjectHandle Buy(int32_t type, uint32_t variant = 0) {
        const std::vector<Vehicle*> before = AllVehicles();
        RunOwn(BuyVehicleCommand(uint32_t(type), variant, 1, 0));
        for (const Vehicle* v : AllVehicles())
            if (std::find(before.begin(), before.end(), v) == before.end())
                return v->GetId();
        return 0;
    }
    // Opens the editor on a new schedule of the transport mode, restricted
    // to a vehicle type (0 any), with the vehicles as its consist.
    void OpenEditor(uint32_t mode, int32_t restriction, std::vector<ObjectHandle> consist = {}) {
        auto schedule = std::make_unique<VehicleSchedule>(false, 0);
        schedule->SetMode(mode);
        schedule->SetSupportedVehicleType(restriction);
        ScheduleEditorState editor;
        editor.working = std::move(schedule);
        editor.vehicle = consist.empty() ? 0 : consist[0];
        for (size_t i = 0; i < consist.size(); ++i)
            editor.consist[i] = consist[i];
        ScreenStack::InGame().PushScreen(std::make_unique<UIF_Schedule>(std::move(editor)));
        Frame();
        Frame();
        ASSERT_NE(Window(), nullptr);
    }
    // A left click on the map with the cursor on cell (x, y).
    static void ClickMap(int32_t x, int32_t y) {
        Viewport::SetCursorCell(x, y);
        Editor().ClickCell(x, y, false);
    }
    // The vehicles of the pool, in its order.
    static std::vector<ObjectHandle> Pool() {
        std::vector<ObjectHandle> out;
        for (int32_t i = 0; Editor().PoolVehicle(i) != 0; ++i)
            out.push_back(Editor().PoolVehicle(i));
        return out;
    }

    static Dialog* Window() { return DialogManager::Program().FindDialog("UIF_Schedule.uif"); }
    // The open editor; the callers have checked that its dialog is up.
    static UIF_Schedule& Editor() { return *UIF_Schedule::Open(); }
    static std::string Tip(int32_t button) {
        const ToolTip* tip = Window()->GetControl(kPaletteFirstButton + button)->GetToolTip();
        return tip ? tip->GetText() : std::string();
    }
    static bool Checked(int32_t button) {
        return Window()->GetControlAs<Button>(kPaletteFirstButton + button)->IsChecked();
    }

    Game game_;
    ProgramDialogs dialogs_; // after the game: its windows close first
};

TEST_F(SchedulePaletteTest, TheListScrollsProductsBeyondTheButtonsAndAPickKeepsItsProduct) {
    // A stop with a storage hall in reach offers every product.
    RunOwn(BuildStationCommand(20, 20, 0, uint32_t(kPaletteHalt), 0, 0));
    RunOwn(BuildStorageHallCommand(25, 20, 0));
    ASSERT_EQ(AllStations().size(), 1u);
    const Station& station = *AllStations()[0];
    ASSERT_TRUE(station.GetProductSet().all());

    auto schedule = std::make_unique<VehicleSchedule>(false, 0);
    schedule->InsertStationStop(0, station.GetId(), 0, 1);
    ScheduleEditorState editor;
    editor.working = std::move(schedule);
    ScreenStack::InGame().PushScreen(std::make_unique<UIF_Schedule>(std::move(editor)));
    Frame();
    Frame();
    ASSERT_NE(Window(), nullptr);
    // Products show only in product mode: a click on the stop's row.
    ListBox* stops = Window()->GetControlAs<ListBox>(10);
    ASSERT_NE(stops, nullptr);
    stops->SetSelection(0);
    Editor().SelectStopInList(nullptr);
    Frame();

    ListBox* list = Window()->GetControlAs<ListBox>(kPaletteList);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetRowCount(), kProducts / 5);
    EXPECT_EQ(Tip(0), "Product 0");
    EXPECT_EQ(Tip(29), "Product 29");

    // Scrolled to the last page: the rows from the fifth on.
    list->SetFirstVisibleRow(4);
    Frame();
    EXPECT_EQ(Tip(0), "Product 20");
    EXPECT_EQ(Tip(29), "Product 49");

    // A pick on this page is product 42, wherever the list stands.
    Window()->GetControlAs<Button>(kPaletteFirstButton + 22)->SetChecked(true);
    Editor().SelectProduct(nullptr);
    EXPECT_TRUE(Checked(22));
    list->SetFirstVisibleRow(0);
    Frame();
    EXPECT_FALSE(Checked(22));
    list->SetFirstVisibleRow(3);
    Frame();
    EXPECT_TRUE(Checked(27)) << "product 42 is the sixth row's third button";
}

// Types of the shipped data: the omnibus, the tank engine, the biplane (a
// VehicleType 14 aircraft) and the helicopter (16).
constexpr int32_t kOmnibus = 0, kTankEngine = 8, kBiplane = 18, kHelicopter = 22;
constexpr int32_t kPutBack = 123, kTake = 124;

TEST_F(SchedulePaletteTest, TakeAndReturnTellWhatTheyDoInEachMode) {
    RunOwn(BuildStationCommand(20, 20, 0, uint32_t(kPaletteHalt), 0, 0));
    ASSERT_EQ(AllStations().size(), 1u);
    OpenEditor(0, 0);
    Editor().State().working->InsertStationStop(0, AllStations()[0]->GetId(), 0, 1);
    auto tips = [] {
        std::vector<std::string> out;
        for (int32_t id : {kPutBack, kTake}) {
            const ToolTip* tip = Window()->GetControl(id)->GetToolTip();
            out.push_back(tip ? ResolveToolTipId(tip->GetText()) : std::string("(none)"));
        }
        return out;
    };
    const std::vector<std::string> consist = {"Put the selected vehicle back into the pool",
                                              "Couple the vehicle chosen in the list at the selected place"};
    const std::vector<std::string> products = {"Empty the selected load slot",
                                               "Load the chosen product into the selected load slot"};
    EXPECT_EQ(tips(), consist) << "as the window opens";
    // A stop's row switches to the products, a consist button back.
    Window()->GetControlAs<ListBox>(10)->SetSelection(0);
    Editor().SelectStopInList(nullptr);
    EXPECT_EQ(tips(), products);
    Window()->GetControlAs<Button>(2)->SetChecked(true);
    Editor().SelectConsistSlot(nullptr);
    EXPECT_EQ(tips(), consist);
}

TEST_F(SchedulePaletteTest, AVehicleBoughtWhileTheEditorIsOpenIsInThePoolAtOnce) {
    const ObjectHandle first = Buy(kOmnibus);
    ASSERT_NE(first, 0u);
    OpenEditor(0, 0);
    EXPECT_EQ(Pool(), std::vector<ObjectHandle>{first});
    const ObjectHandle second = Buy(kOmnibus);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(Pool(), (std::vector<ObjectHandle>{first, second})) << "before any change of the consist";
    // The tree shows it, by its pool index.
    const TreeListBox* tree = Window()->GetControlAs<TreeListBox>(81);
    ASSERT_NE(tree, nullptr);
    EXPECT_NE(tree->FindItem(1), nullptr);
}

TEST_F(SchedulePaletteTest, AScheduleForOneKindOfAircraftPoolsOnlyThatKind) {
    const ObjectHandle helicopter = Buy(kHelicopter);
    const ObjectHandle biplane = Buy(kBiplane);
    ASSERT_TRUE(helicopter && biplane);
    // The schedules menu's helicopter group makes a schedule that keeps the
    // restriction (the schedule's form carries it in Okay's command and in
    // a saved game).
    LastPreMenuChoice() = PreMenuChoice{-1, 3, 16};
    ASSERT_TRUE(PushInGameWindow("UIF_Schedule"));
    Frame();
    Frame();
    ASSERT_NE(Window(), nullptr);
    ASSERT_NE(Editor().State().working, nullptr);
    EXPECT_EQ(Editor().State().working->GetSupportedVehicleType(), 16);
    EXPECT_EQ(Pool(), std::vector<ObjectHandle>{helicopter});

    // Of two air stations a click takes the heliport, not the airfield.
    constexpr uint32_t kAirfield = 9, kHeliport = 11;
    for (const auto& [x, kind] : {std::pair{10u, kAirfield}, std::pair{30u, kHeliport}}) {
        RunOwn(BuildStationCommand(x, 20, 0, kind, 0, 0));
    }
    ASSERT_EQ(AllStations().size(), 2u);
    Editor().State().vehicle = helicopter;
    ClickMap(12, 22);
    EXPECT_EQ(Editor().State().working->GetStopCount(), 0u) << "the airfield";
    ClickMap(30, 20);
    ASSERT_EQ(Editor().State().working->GetStopCount(), 1u) << "the heliport";
    EXPECT_EQ(Editor().State().working->GetStopStation(0)->GetTypeIndex(), int32_t(kHeliport));
    // Unrestricted, the same click takes the airfield.
    Editor().State().working->SetSupportedVehicleType(0);
    ClickMap(12, 22);
    EXPECT_EQ(Editor().State().working->GetStopCount(), 2u);
    Editor().State().vehicle = 0;

    struct Case {
        int32_t restriction;
        std::vector<ObjectHandle> pool;
    } cases[] = {{14, {biplane}}, {15, {}}, {0, {biplane, helicopter}}};
    for (const Case& c : cases) {
        Editor().State().working->SetSupportedVehicleType(c.restriction);
        Editor().BuildVehiclePoolTree();
        std::vector<ObjectHandle> pool = Pool();
        std::sort(pool.begin(), pool.end());
        std::vector<ObjectHandle> expected = c.pool;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(pool, expected) << "restricted to " << c.restriction;
    }
}

TEST_F(SchedulePaletteTest, ConsistButtonsShowEachPartsPicture) {
    // The pictures of the shipped data.
    ASSERT_TRUE(VfsAddVirtualDir("gfx", "gfx"));
    struct Unmount {
        ~Unmount() { VfsRemoveVirtualDir("gfx", "gfx"); }
    } unmount;
    const ObjectHandle bus = Buy(kOmnibus);
    ASSERT_NE(bus, 0u);
    OpenEditor(0, 0, {bus});
    auto icon = [](int32_t button) { return Window()->GetControlAs<Button>(button)->GetIconImage(); };
    EXPECT_NE(icon(2).find("000_0_00_00_00_"), std::string::npos) << icon(2);
    for (int32_t button = 3; button <= 9; ++button)
        EXPECT_EQ(icon(button), "") << "button " << button;
    // Taken out again, the button is empty.
    Editor().SetConsistSlot(0, -1);
    EXPECT_EQ(icon(2), "");

    // Which picture a part shows: its type's, at its variant's frame, two
    // further when it is turned round; a car and a type without pictures
    // show none.
    struct Case {
        int32_t kind, type, variant;
        const char* file;
    } cases[] = {
        {kPartUnit, kTankEngine, 0, "008_0_00_00_00_"},
        {kPartUnitTurned, kTankEngine, 0, "008_0_02_00_00_"},
        {kPartUnit, kOmnibus, 0, "000_0_00_00_00_"},
        {kPartUnitTurned, kOmnibus, 0, ""},
        {kPartUnitSecond, kTankEngine, 1, ""},
        {kPartCar, kTankEngine, 0, ""},
        {kPartUnit, 700, 0, ""},
        {kPartUnit, -1, 0, ""},
    };
    for (const Case& c : cases) {
        CompositionPart part;
        part.kind = c.kind;
        part.type = c.type;
        part.variant = c.variant;
        const std::string file = ConsistPartIcon(part, 0);
        if (*c.file == 0)
            EXPECT_EQ(file, "") << c.kind << " " << c.type;
        else
            EXPECT_NE(file.find(c.file), std::string::npos) << c.kind << " " << c.type << ": " << file;
    }
}

} // namespace

// The propeller airliner carries passengers in its first load variant and
// mail in its second. Bought for mail, it is the mail variant in the pool
// and in the editor's palette.
TEST_F(SchedulePaletteTest, AVehicleBoughtForItsSecondLoadVariantIsThatVariantInTheEditor) {
    UseShippedProducts();
    BuildStationCommand stop(20, 20, 0, uint32_t(kPaletteHalt), 0, 0);
    stop.SetPlayerId(0);
    Run(stop);
    RunOwn(BuildStorageHallCommand(25, 20, 0));
    ASSERT_EQ(AllStations().size(), 1u);

    constexpr int32_t kAirliner = 19, kMail = 999;
    const ObjectHandle mail = Buy(kAirliner, 1);
    const ObjectHandle passengers = Buy(kAirliner, 0);
    ASSERT_TRUE(mail && passengers);
    EXPECT_EQ(GetVehicle(mail)->GetLoadVariant(), 1);
    OpenEditor(3, 0);
    EXPECT_EQ(Pool(), (std::vector<ObjectHandle>{passengers, mail})) << "sorted by variant";
    EXPECT_EQ(Editor().PoolVehicle(Editor().FindPoolEntry(kAirliner, 1)), mail);
    EXPECT_EQ(Editor().PoolVehicle(Editor().FindPoolEntry(kAirliner, 0)), passengers);

    // Taken into the consist, it offers mail alone at the stop.
    Editor().State().working->InsertStationStop(0, AllStations()[0]->GetId(), 0, 1);
    Editor().SetConsistSlot(0, Editor().FindPoolEntry(kAirliner, 1));
    ASSERT_EQ(Editor().State().consist[0], mail);
    Window()->GetControlAs<ListBox>(10)->SetSelection(0);
    Editor().SelectStopInList(nullptr);
    Frame();
    EXPECT_EQ(Tip(0), GetProductName(kMail));
    EXPECT_EQ(Tip(1), "");
}

// A click on a station takes it as a stop only where the vehicle runs: on
// wood track an electric engine is refused, with the text for a station it
// cannot use from the pool and the text for one it cannot serve once on
// the map, and a steam engine is taken; a platform no way has reached yet
// takes either.
TEST_F(SchedulePaletteTest, AStationTheVehicleCannotServeIsRefusedWithItsText) {
    RegisterMessageBoxHandlers(HandlerRegistry::Program());
    RunOwn(BuildStationCommand(20, 20, 0, uint32_t(kPaletteHalt), 0, 0));
    ASSERT_EQ(AllStations().size(), 1u);
    const Station& station = *AllStations()[0];
    LayoutTile platform;
    ASSERT_TRUE(station.GetLoadPoint(1, platform));
    constexpr int32_t kElectricRow = 12;
    constexpr uint32_t kStationTrack = 0, kWoodTrack = 1;
    const ObjectHandle electric = Buy(kElectricRow), steam = Buy(kTankEngine);
    ASSERT_TRUE(electric && steam);

    struct Case {
        const char* name;
        ObjectHandle vehicle;
        bool onMap;
        uint32_t track;
        int32_t text; // -1: taken
    } cases[] = {
        {"electric, in the pool", electric, false, kWoodTrack, 1},
        {"electric, on the map", electric, true, kWoodTrack, 3},
        {"steam", steam, false, kWoodTrack, -1},
        {"electric, no way laid yet", electric, true, kStationTrack, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetWorldMap().SetRouteType(1, uint32_t(platform.x), uint32_t(platform.y), c.track);
        GetVehicle(c.vehicle)->SetState(c.onMap ? kStateWaitsPlacing : kStateIdle);
        OpenEditor(1, 0, {c.vehicle});
        ClickMap(platform.x, platform.y);
        const std::optional<std::string> box = OpenMessageBoxText();
        if (c.text < 0) {
            EXPECT_FALSE(box) << *box;
            EXPECT_EQ(Editor().State().working->GetStopCount(), 1u);
        } else {
            ASSERT_TRUE(box);
            EXPECT_FALSE(box->empty());
            EXPECT_EQ(*box, GetScheduleUIText(c.text));
            EXPECT_EQ(Editor().State().working->GetStopCount(), 0u);
            CloseMessageBoxWithoutAnswer();
        }
        GetVehicle(c.vehicle)->SetState(kStateIdle);
        ScreenStack::InGame().CloseTopScreen();
        Frame();
    }
}

// A left click on a station on the map, the keys held as the window's
// events carry them: the company's own station starts a schedule for it,
// with Shift held its renaming; another company's station takes the click
// and opens nothing.
TEST_F(SchedulePaletteTest, AClickOnAStationOpensWhatItsOwnerAndShiftSay) {
    for (uint32_t x : {20u, 40u}) {
        RunOwn(BuildStationCommand(x, 20, 0, 0, 0, 0));
    }
    ASSERT_EQ(AllStations().size(), 2u);
    Station* own = AllStations()[0];
    Station* foreign = AllStations()[1];
    if (own->GetOriginX() > foreign->GetOriginX())
        std::swap(own, foreign);
    foreign->SetOwner(1);
    // A cell of the station's own ground, not where it meets its road.
    const auto ground = [](const Station& station) {
        TileRect rect;
        EXPECT_TRUE(station.GetBuildingRect(rect));
        for (int32_t y = rect.y; y < rect.y + rect.height; ++y)
            for (int32_t x = rect.x; x < rect.x + rect.width; ++x)
                if (GetWorldMap().GetBuildingAt(uint32_t(x), uint32_t(y)) == station.GetId() &&
                    station.GetConnectionMaskAt(x, y) == 0)
                    return MapCell{x, y};
        return MapCell{-1, -1};
    };
    struct Case {
        const char* name;
        const Station* station;
        uint16_t held;
        const char* opens; // null: nothing
    } cases[] = {
        {"own", own, 0, "UIF_Schedule"},
        {"own, Shift", own, plat::kShift, "UIF_NewStationName"},
        {"another company's", foreign, 0, nullptr},
        {"another company's, Shift", foreign, plat::kShift, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloseScreensDownTo(kIdleScreenName);
        UIF_Panel::ReleaseActiveButton();
        Frame();
        const MapCell cell = ground(*c.station);
        ASSERT_GE(cell.x, 0);
        Viewport::SetCursorCell(cell.x, cell.y);
        for (const auto type : {plat::InputEvent::Type::MouseMove, plat::InputEvent::Type::MouseDown,
                                plat::InputEvent::Type::MouseUp}) {
            plat::InputEvent event;
            event.type = type;
            event.x = 500;
            event.y = 200;
            event.button = type == plat::InputEvent::Type::MouseMove ? 0 : 1;
            event.clicks = 1;
            event.modifiers = c.held;
            RecordUiInput(event, DialogManager::Program(), dialogs_.mouse, UiDriver::kScreen);
            if (type != plat::InputEvent::Type::MouseMove)
                Frame();
        }
        const std::vector<std::string> names = ScreenStack::InGame().Names();
        if (c.opens) {
            EXPECT_EQ(names.back(), c.opens);
        } else {
            EXPECT_EQ(names.back(), kIdleScreenName);
        }
        const UIF_NewStationName* rename = OpenInGameWindow<UIF_NewStationName>();
        EXPECT_EQ(rename ? rename->StationId() : 0u, c.held && c.opens ? c.station->GetId() : 0u);
    }
    CloseScreensDownTo(kIdleScreenName);
    Viewport::ClearCursorCell();
}

// The schedule buttons as a player presses them for each kind of road
// vehicle of the shipped data, on two stops that offer every product: the
// first slot of the first stop, the palette's first product and Take
// twice. Each has one load slot, so the second Take finds no slot left.
// A bus's and a post van's cargo is the passengers or the mail shared
// along the line, the same at both stops; a lorry's is a product it
// carries, loaded where it was put.
TEST_F(SchedulePaletteTest, EachRoadVehiclesButtonsLoadWhatItCarries) {
    UseShippedProducts();
    for (uint32_t x : {20u, 40u}) {
        BuildStationCommand stop(x, 20, 0, 0, 0, 0);
        stop.SetPlayerId(0);
        Run(stop);
        RunOwn(BuildStorageHallCommand(x + 4, 20, 0));
    }
    ASSERT_EQ(AllStations().size(), 2u);
    for (const Station* station : AllStations())
        ASSERT_TRUE(station->GetProductSet().all());

    constexpr int32_t kPostVan = 4, kSteamLorry = 5, kCoal = 2, kTimber = 3, kGrain = 4;
    constexpr int32_t kPassengers = 998, kMail = 999, kFirstSlot = 18;
    struct Case {
        const char* name;
        int32_t type;
        std::vector<int32_t> palette;
        std::vector<int32_t> first, second;
    } cases[] = {
        {"omnibus", kOmnibus, {kPassengers}, {kPassengers}, {kPassengers}},
        {"post van", kPostVan, {kMail}, {kMail}, {kMail}},
        {"steam lorry", kSteamLorry, {kGrain, kCoal, kTimber}, {kGrain}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ObjectHandle vehicle = Buy(c.type);
        ASSERT_NE(vehicle, 0u);
        OpenEditor(0, 0, {vehicle});
        // The two stops clicked on the map.
        ClickMap(20, 20);
        ClickMap(40, 20);
        ASSERT_EQ(Editor().State().working->GetStopCount(), 2u);
        Frame();
        auto* slot = Window()->GetControlAs<Button>(kFirstSlot);
        ASSERT_NE(slot, nullptr);
        slot->SetChecked(true);
        Editor().SelectProductSlot(slot);
        std::vector<int32_t> palette;
        for (int32_t k = 0; k < 30 && !Tip(k).empty(); ++k)
            palette.push_back(k);
        ASSERT_EQ(palette.size(), c.palette.size());
        for (size_t k = 0; k < c.palette.size(); ++k)
            EXPECT_EQ(Tip(int32_t(k)), GetProductName(c.palette[k])) << k;
        Window()->GetControlAs<Button>(kPaletteFirstButton)->SetChecked(true);
        Editor().SelectProduct(nullptr);
        Editor().TakeIntoConsist(nullptr);
        Editor().TakeIntoConsist(nullptr);
        const auto cargo = [](uint32_t stop) {
            std::vector<int32_t> out;
            for (int32_t value : GetStopSlots(*Editor().State().working, stop))
                if (value != -1)
                    out.push_back(value);
            return out;
        };
        EXPECT_EQ(cargo(0), c.first);
        EXPECT_EQ(cargo(1), c.second);
        ScreenStack::InGame().CloseTopScreen();
        Frame();
    }
}
