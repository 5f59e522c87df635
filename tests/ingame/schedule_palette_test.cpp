// The schedule editor's product palette over the shipped layout, with more
// products than its 30 buttons show: the palette list scrolls them five to
// a row, and a pick made on a scrolled page stays with its product.
#include "../shipped_data.h"
#include "../shipped_layouts.h"
#include "../ui/ui_driver.h"
#include "app/in_game_hooks.h"
#include "data/generated/economy_tables.h"
#include "data/generated/terrain_tables.h"
#include "economy/factory_types.h"
#include "files/file_location_hooks.h"
#include "files/virtual_file_system.h"
#include "game/game_builder.h"
#include "gameloop/building_commands.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "gameloop/station_commands.h"
#include "ingame/in_game_screens.h"
#include "ingame/schedule_window.h"
#include "platform/clock.h"
#include "transport/station.h"
#include "ui/dialog_manager.h"
#include "ui/screen_stack.h"
#include "ui/tooltip.h"
#include "ui/widgets/button.h"
#include "ui/widgets/list_box.h"
#include "vehicles/schedule.h"
#include "world/cell_rows.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/prices.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kPaletteLand = 1;
constexpr int32_t kPaletteHalt = 3;
constexpr int32_t kProducts = 50, kPaletteList = 85, kPaletteFirstButton = 89;

class SchedulePaletteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(LoadShippedDatabase());
        ASSERT_TRUE(LoadShippedStationLayouts());
    }

    void SetUp() override {
        GameBuilder().WithView().Assemble(game_);
        StartGame(game_, 1);
        MakeLand();
        MakeProducts();
        InstallInGameScreens();
        ProgramInGameHooks().enter(game_);
        Frame();
    }
    void TearDown() override {
        ProgramInGameHooks().leave(game_);
        // The product list is built again from the rows put back.
        ClearProductTable();
        ClearProductFlags();
        GetStationHooks() = StationHooks{};
    }

    static void MakeLand() {
        TerrainRow* land = TerrainTable::GetOrCreateRow(kPaletteLand);
        land->IsWater = land->IsNavigable = 0;
        land->CanBuildBuilding = land->CanBuildRoute = 1;
        DeleteAllMapObjects();
        ResetCellRows();
        GetWorldMap().ResetState();
        GetWorldMap().SetMapSizeNoReset(64, 64);
        for (WorldCell& cell : GetWorldMap().GetGrid()) {
            cell = WorldCell{};
            cell.SetTerrainIndex(kPaletteLand);
        }
        GetPlayer(0)->Pay(100000000 - GetPlayer(0)->GetMoney(), -1, 0);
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
            SetProductFlag(uint32_t(k));
        }
    }

    void Frame() {
        dialogs_.Frame([this] { ProgramInGameHooks().step(game_); });
    }

    void Run(const GameCommand& command) {
        ASSERT_TRUE(game_.Post(command));
        game_.DrainCommands();
    }

    static Dialog* Window() { return DialogManager::Program().FindDialog("UIF_Schedule.uif"); }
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
    BuildStationCommand halt(20, 20, 0, uint32_t(kPaletteHalt), 0, 0);
    halt.SetPlayerId(0);
    Run(halt);
    BuildStorageHallCommand hall(25, 20, 0);
    hall.SetPlayerId(0);
    Run(hall);
    ASSERT_EQ(AllStations().size(), 1u);
    const Station& station = *AllStations()[0];
    ASSERT_TRUE(station.GetProductSet().all());

    auto schedule = std::make_unique<VehicleSchedule>(false, 0);
    schedule->InsertStationStop(0, station.GetId(), 0, 1);
    UIF_Schedule::SetWorkingSchedule(std::move(schedule));
    UIF_Schedule::SetEditorVehicle(0);
    ScreenStack::InGame().PushScreen(std::make_unique<UIF_Schedule>());
    Frame();
    Frame();
    ASSERT_NE(Window(), nullptr);
    // Products show only in product mode: a click on the stop's row.
    ListBox* stops = Window()->GetControlAs<ListBox>(10);
    ASSERT_NE(stops, nullptr);
    stops->SetSelection(0);
    UIF_Schedule::SelectStation(nullptr);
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
    UIF_Schedule::SelectProduct(nullptr);
    EXPECT_TRUE(Checked(22));
    list->SetFirstVisibleRow(0);
    Frame();
    EXPECT_FALSE(Checked(22));
    list->SetFirstVisibleRow(3);
    Frame();
    EXPECT_TRUE(Checked(27)) << "product 42 is the sixth row's third button";
}

} // namespace
