// The control bar, the panel and the map screen run as the game screen runs
// them: the program's dialog manager over the shipped layouts and texts.
#include "../shipped_data.h"
#include "../ui/ui_driver.h"
#include "app/in_game_hooks.h"
#include "app/message_box.h"
#include "app/shell_hooks.h"
#include "data/generated/route_tables.h"
#include "data/generated/terrain_tables.h"
#include "data/generated/vehicle_tables.h"
#include "data/number_format.h"
#include "engine/draw_layers.h"
#include "engine/viewport.h"
#include "files/file_location_hooks.h"
#include "files/virtual_file_system.h"
#include "game/company_purchase.h"
#include "game/game_builder.h"
#include "gameloop/command_handlers.h"
#include "gameloop/game.h"
#include "gameloop/loopback_carrier.h"
#include "gameloop/net_messages.h"
#include "gameloop/new_game.h"
#include "gameloop/route_commands.h"
#include "gameloop/session.h"
#include "gameloop/vehicle_commands.h"
#include "ingame/building_placement.h"
#include "ingame/charts.h"
#include "ingame/construction_dialogs.h"
#include "ingame/control_bar.h"
#include "ingame/event_popups.h"
#include "ingame/game_options.h"
#include "ingame/idle_screen.h"
#include "ingame/in_game_screens.h"
#include "ingame/in_game_windows.h"
#include "ingame/minimap_window.h"
#include "ingame/mission_dialogs.h"
#include "ingame/news_list.h"
#include "ingame/news_list_window.h"
#include "ingame/panel.h"
#include "ingame/player_construction_undo.h"
#include "ingame/player_info.h"
#include "ingame/pre_menus.h"
#include "ingame/rename_windows.h"
#include "platform/clock.h"
#include "transport/route_construction.h"
#include "transport/station.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/tooltip.h"
#include "ui/widgets/button.h"
#include "ui/widgets/edit.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/text.h"
#include "vehicles/vehicle_breakdown.h"
#include "vehicles/vehicle_commands.h"
#include "view/interface_state.h"
#include "view/map_view_state.h"
#include "view/minimap.h"
#include "world/game_clock.h"
#include "world/game_settings.h"
#include "world/headquarter.h"
#include "world/headquarter_registry.h"
#include "world/map_object.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/prices.h"
#include "world/static_object_services.h"
#include "world/storage_hall.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// A window that records the mouse calls it gets.
class RecordingWindow : public Screen {
public:
    explicit RecordingWindow(std::string n, std::vector<std::string>* calls) : calls_(calls) {
        name = std::move(n);
    }
    void OnMouseDown(const void* e) override { Record("down", e); }
    void OnMouseUp(const void* e) override { Record("up", e); }
    void OnMouseMove(const void* e) override { Record("move", e); }

private:
    void Record(const char* what, const void* e) {
        if (calls_)
            calls_->push_back(std::string(what) + " " +
                              std::to_string(static_cast<const MouseEvent*>(e)->button));
    }
    std::vector<std::string>* calls_;
};

// A window whose step leaves the screens it stands on, as the control bar's
// exit leaves the game screen.
class LeavingWindow : public Screen {
public:
    explicit LeavingWindow(Game& game) : game_(game) { name = "Leaving"; }
    bool Step() override {
        // The window goes with the screens: nothing of it is read after.
        Game& game = game_;
        ProgramInGameHooks().leave(game);
        return true;
    }

private:
    Game& game_;
};

class InGameScreens : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadShippedDatabase()); }

    void SetUp() override {
        // The skin's images that rows and windows are hit through.
        dialogs_.painter.images["ui_row.tga"] = {224, 96};
        dialogs_.painter.images["ui_news.tga"] = {440, 300};
        StartGame(game_, 1);
        CreateGameClock(0);
        // The vehicle groups on offer, as a game's start from the front end
        // fills them.
        UpdateVehicleGroupFlags(InterfaceStateOf().vehicleGroups.data());
        InstallInGameScreens();
        ProgramInGameHooks().enter(game_);
    }
    void TearDown() override { ProgramInGameHooks().leave(game_); }
    // The screens left and entered again, as the shell leaves and enters
    // them: no window, no memory and no construction of before.
    void EnterAnew() {
        ProgramInGameHooks().leave(game_);
        ProgramInGameHooks().enter(game_);
    }

    // One frame as the game screen runs it.
    void Frame() {
        dialogs_.painter.drawn.clear();
        dialogs_.Frame([this] { ProgramInGameHooks().step(game_); });
    }
    void Click(UiPoint at, MouseInput::Button button = MouseInput::Button::Left) {
        dialogs_.mouse.RecordMove(at, 0);
        dialogs_.mouse.RecordPress(button, at, 0, UiDriver::kScreen);
        Frame();
        dialogs_.mouse.RecordRelease(button, at, 0, UiDriver::kScreen);
        Frame();
    }
    static Dialog* Find(const char* name) { return DialogManager::Program().FindDialog(name); }
    static Button* BarButton(int32_t n) { return Find("ControlBar.uif")->GetControlAs<Button>(n); }
    static Button* PanelButton(int32_t n) { return Find("UIF_Panel.uif")->GetControlAs<Button>(n); }
    static UiPoint Centre(UifControl* control) {
        const UiRect& r = control->GetLayoutRecord().Rect;
        return {r.left + r.Width() / 2, r.top + r.Height() / 2};
    }
    void ClickBar(int32_t n) { Click(Centre(BarButton(n))); }
    void ClickPanel(int32_t n) { Click(Centre(PanelButton(n))); }
    std::vector<std::string> StackNames() const { return ScreenStack::InGame().Names(); }
    float Speed() { return game_.Clock().GetSpeed(); }

    Game game_;
    ProgramDialogs dialogs_; // after the game: its windows close first
};

TEST_F(InGameScreens, EnterOpensBothBarsAtTheBottomOverTheMapScreen) {
    Frame();
    Dialog* bar = Find("ControlBar.uif");
    Dialog* panel = Find("UIF_Panel.uif");
    ASSERT_TRUE(bar && panel);
    EXPECT_EQ(bar->GetRect().left, 0);
    EXPECT_EQ(bar->GetRect().top, 768 - 58);
    EXPECT_EQ(panel->GetRect().left, 0);
    EXPECT_EQ(panel->GetRect().bottom, 768 - 58);
    // The panel is a column left of where the pre-menus (x 48) and the
    // windows (x 96) stand, its buttons in order from the top down.
    EXPECT_EQ(panel->GetRect().right, 48);
    int32_t above = panel->GetRect().top;
    for (int32_t n = 1; n <= kPanelButtonCount; ++n) {
        const UiRect& r = PanelButton(n)->GetLayoutRecord().Rect;
        EXPECT_TRUE(r.left >= 0 && r.right <= 48 && r.top >= above && r.bottom <= 768 - 58) << "button " << n;
        above = r.bottom;
    }
    EXPECT_EQ(StackNames(), std::vector<std::string>{"Idle"});
    // The captions come from the interface texts.
    EXPECT_EQ(PanelButton(2)->GetCaption(), "Buy");
    EXPECT_EQ(BarButton(kBarSpeed1)->GetCaption(), "1x");
}

TEST_F(InGameScreens, LeaveEmptiesTheStackAndClosesTheBars) {
    Frame();
    // What the bar holds goes with it: the status line, the speed that
    // pause brings back, a tool's price.
    game_.Clock().SetSpeed(4.0f);
    ClickBar(kBarPause);
    ASSERT_EQ(ShownControlBar()->RememberedSpeed(), 4.0f);
    SetStatusLine("building");
    SetConstructionCostPreview(25.0f);
    ProgramInGameHooks().leave(game_);
    DialogManager::Program().UpdateDialogs();
    EXPECT_TRUE(ScreenStack::InGame().Empty());
    EXPECT_EQ(Find("ControlBar.uif"), nullptr);
    EXPECT_EQ(Find("UIF_Panel.uif"), nullptr);
    EXPECT_EQ(InGameGame(), nullptr);
    EXPECT_EQ(ShownControlBar(), nullptr);
    EXPECT_EQ(StatusLine(), "");
    EXPECT_EQ(GetConstructionCostPreview(), 0.0f);
    ProgramInGameHooks().enter(game_);
    ASSERT_NE(ShownControlBar(), nullptr);
    EXPECT_EQ(ShownControlBar()->RememberedSpeed(), 0.0f);
    EXPECT_EQ(StatusLine(), "");
    // The display switches are the program's: a game entered anew shows
    // what the last one did.
    const bool signs = GetDisplayToggles().showSigns != 0;
    ClickBar(kBarSigns);
    ProgramInGameHooks().leave(game_);
    ProgramInGameHooks().enter(game_);
    EXPECT_EQ(GetDisplayToggles().showSigns != 0, !signs);
    ClickBar(kBarSigns);
}

TEST_F(InGameScreens, AStepThatLeavesTheScreensEndsThemAndHoldsNoState) {
    ScreenStack& stack = ScreenStack::InGame();
    stack.PushScreen(std::make_unique<LeavingWindow>(game_));
    // The window's step leaves the screens; the rest of that step and the
    // frames after it make no state over the screens left.
    for (int frame = 0; frame < 3; ++frame)
        Frame();
    EXPECT_TRUE(stack.Empty());
    EXPECT_EQ(stack.HeldShownState(), nullptr);
    EXPECT_TRUE(stack.ShownStateLeft());
    EXPECT_EQ(ShownControlBar(), nullptr);
    // Entered again, the screens have a state of their own.
    ProgramInGameHooks().enter(game_);
    EXPECT_NE(stack.HeldShownState(), nullptr);
    EXPECT_FALSE(stack.ShownStateLeft());
    EXPECT_NE(ShownControlBar(), nullptr);
}

// The box that tells of a lost network session leads the player out of the
// game once answered; answered after the screens were left (the game gone
// with them), it reaches no game.
TEST_F(InGameScreens, ALostSessionsBoxLeadsOutOnlyFromTheScreensItWasShownOver) {
    int menus = 0;
    GetIdleScreenHooks().openMainMenu = [&] { ++menus; };
    for (const bool leftFirst : {false, true}) {
        SCOPED_TRACE(leftFirst ? "answered after leaving" : "answered in the game");
        game_.CreateNetworkSession(LoopbackCarrier::HostSession(1, [] { return 0u; }));
        game_.Session().SetConnected(false);
        game_.TellPlayer("lost");
        ASSERT_TRUE(OpenMessageBoxText().has_value());
        if (leftFirst)
            ProgramInGameHooks().leave(game_);
        MessageBox_Dlg::Okay(nullptr);
        EXPECT_EQ(game_.Session().IsNetworkGame(), leftFirst);
        EXPECT_EQ(menus, 1) << "only the box answered in the game leads to the menu";
    }
    ProgramInGameHooks().enter(game_);
}

TEST_F(InGameScreens, SpeedButtonsSetTheClock) {
    struct Case {
        std::vector<int32_t> presses;
        float start;
        float speed;
        int32_t shown;
    };
    const Case cases[] = {
        {{5}, 2.0f, 1.0f, 5},
        {{6}, 1.0f, 2.0f, 6},
        {{7}, 1.0f, 4.0f, 7},
        {{8}, 1.0f, 8.0f, 8},
        {{8, 8}, 1.0f, 8.0f, 8},
        // Pause remembers the speed and brings it back.
        {{7, 4}, 1.0f, 0.0f, 4},
        {{7, 4, 4}, 1.0f, 4.0f, 7},
        // Nothing remembered: pause brings back normal speed.
        {{4}, 0.0f, 1.0f, 5},
    };
    for (const Case& c : cases) {
        // Each case on a bar of its own, as a game entered anew shows it.
        ProgramInGameHooks().leave(game_);
        ProgramInGameHooks().enter(game_);
        game_.Clock().SetSpeed(c.start);
        RefreshControlBar(kRefreshSpeed);
        Frame();
        for (int32_t n : c.presses)
            ClickBar(n);
        EXPECT_EQ(Speed(), c.speed) << "after " << c.presses.size() << " presses, last " << c.presses.back();
        for (int32_t n = kBarPause; n <= kBarSpeed8; ++n)
            EXPECT_EQ(BarButton(n)->IsChecked(), n == c.shown) << "button " << n;
    }
}

// While a mission's window holds the clock still, the speed buttons leave
// it so, and the bar shows it paused.
TEST_F(InGameScreens, SpeedButtonsLeaveAClockAMissionWindowHolds) {
    game_.Clock().SetSpeed(2.0f);
    {
        SavedClockSpeed held;
        for (int32_t n : {kBarSpeed1, kBarSpeed8, kBarPause}) {
            ClickBar(n);
            EXPECT_EQ(Speed(), 0.0f) << "button " << n;
            EXPECT_TRUE(BarButton(kBarPause)->IsChecked()) << "button " << n;
        }
    }
    EXPECT_EQ(Speed(), 2.0f);
    ClickBar(kBarSpeed8);
    EXPECT_EQ(Speed(), 8.0f);
}

TEST_F(InGameScreens, RefreshShowsTheSpeedItIsNearest) {
    const std::pair<float, int32_t> cases[] = {{0.0f, 4}, {0.5f, 5}, {1.0f, 5}, {1.5f, 6},
                                               {3.0f, 7}, {4.0f, 7}, {6.0f, 8}, {8.0f, 8}};
    for (auto [speed, button] : cases) {
        game_.Clock().SetSpeed(speed);
        RefreshControlBar(0);
        RefreshControlBar(kRefreshSpeed);
        for (int32_t n = kBarPause; n <= kBarSpeed8; ++n)
            EXPECT_EQ(BarButton(n)->IsChecked(), n == button) << "speed " << speed;
    }
}

TEST_F(InGameScreens, TogglesFlipTheirSwitchesAndShowThem) {
    Frame();
    const bool signs = GetDisplayToggles().showSigns != 0;
    ClickBar(kBarSigns);
    EXPECT_EQ(GetDisplayToggles().showSigns != 0, !signs);
    EXPECT_EQ(BarButton(kBarSigns)->IsChecked(), !signs);
    ClickBar(kBarSigns);
    EXPECT_EQ(GetDisplayToggles().showSigns != 0, signs);
}

// The company colours are the game's: a loaded game's view shows them or
// not, and the bar's button tells which and switches from there.
TEST_F(InGameScreens, TheColourButtonFollowsTheGamesView) {
    Frame();
    MapViewState& view = MapViewOf();
    for (bool shown : {true, false, true}) {
        for (uint32_t p = 0; p < kPlayerColourCount; ++p)
            view.SetPlayerColourShown(p, shown);
        RefreshControlBar(kRefreshAll);
        EXPECT_EQ(BarButton(kBarPlayerColour)->IsChecked(), shown);
        ClickBar(kBarPlayerColour);
        EXPECT_EQ(view.colourShown[0] != 0, !shown);
        EXPECT_EQ(view.colourShown[4] != 0, !shown);
        EXPECT_EQ(BarButton(kBarPlayerColour)->IsChecked(), !shown);
    }
}

TEST_F(InGameScreens, UpdateWritesDateMoneyAndStatus) {
    Frame();
    GetGameClock()->AddTicks(9000 * 10);
    SetStatusLine("building");
    UpdateControlBar();
    Dialog* bar = Find("ControlBar.uif");
    EXPECT_EQ(bar->GetControlAs<Text>(kBarStatus)->GetText(), "building");
    EXPECT_EQ(bar->GetControlAs<Text>(kBarDate)->GetText(), "01/01/1860");
    EXPECT_FALSE(bar->GetControlAs<Text>(kBarMoney)->GetText().empty());
    // The map screen clears the status line every frame.
    Frame();
    EXPECT_EQ(bar->GetControlAs<Text>(kBarStatus)->GetText(), "");
}

TEST_F(InGameScreens, PanelButtonsOpenTheirWindowsOneAtATime) {
    RegisterInGameWindow("UIF_PreBuyVehicle",
                         [] { return std::make_unique<RecordingWindow>("UIF_PreBuyVehicle", nullptr); });
    RegisterInGameWindow("UIF_PreSchedule",
                         [] { return std::make_unique<RecordingWindow>("UIF_PreSchedule", nullptr); });
    Frame();
    ClickPanel(2);
    EXPECT_EQ(UIF_Panel::ActiveEntry(), 2);
    EXPECT_EQ(StackNames(), (std::vector<std::string>{"Idle", "UIF_PreBuyVehicle"}));
    // Another entry first closes every window over the map.
    ClickPanel(3);
    EXPECT_EQ(UIF_Panel::ActiveEntry(), 3);
    EXPECT_EQ(StackNames(), (std::vector<std::string>{"Idle", "UIF_PreSchedule"}));
    // The active entry pressed again closes its window.
    ClickPanel(3);
    EXPECT_EQ(UIF_Panel::ActiveEntry(), -1);
    EXPECT_FALSE(PanelButton(3)->IsChecked());
    EXPECT_EQ(StackNames(), std::vector<std::string>{"Idle"});
    // An entry whose window is not there becomes active alone.
    RegisterInGameWindow("UIF_PreBuildingList", nullptr);
    ClickPanel(7);
    EXPECT_EQ(UIF_Panel::ActiveEntry(), 7);
    EXPECT_EQ(StackNames(), std::vector<std::string>{"Idle"});
    UIF_Panel::ReleaseActiveButton();
    EXPECT_FALSE(PanelButton(7)->IsChecked());
}

// A mission window that holds the game (briefing, difficulty, result) is
// not closed by a panel entry: the panel opens nothing until it is answered.
TEST_F(InGameScreens, PanelOpensNothingOverAMissionWindow) {
    RegisterInGameWindow("UIF_PreBuyVehicle",
                         [] { return std::make_unique<RecordingWindow>("UIF_PreBuyVehicle", nullptr); });
    Frame();
    {
        SavedClockSpeed held;
        ScreenStack::InGame().PushScreen(std::make_unique<RecordingWindow>("UIF_MissionBriefing", nullptr));
        ClickPanel(2);
        EXPECT_EQ(StackNames(), (std::vector<std::string>{"Idle", "UIF_MissionBriefing"}));
        EXPECT_EQ(UIF_Panel::ActiveEntry(), -1);
        EXPECT_FALSE(PanelButton(2)->IsChecked());
        CloseScreensDownTo(kIdleScreenName);
    }
    ClickPanel(2);
    EXPECT_EQ(StackNames(), (std::vector<std::string>{"Idle", "UIF_PreBuyVehicle"}));
    UIF_Panel::ReleaseActiveButton();
    CloseScreensDownTo(kIdleScreenName);
}

TEST_F(InGameScreens, TheTopScreenGetsOneMouseCallPerFrame) {
    std::vector<std::string> calls;
    ScreenStack::InGame().PushScreen(std::make_unique<RecordingWindow>("UIF_Test", &calls));
    Frame();
    dialogs_.mouse.RecordMove({500, 300}, 0);
    dialogs_.mouse.RecordPress(MouseInput::Button::Left, {500, 300}, 0, UiDriver::kScreen);
    dialogs_.mouse.RecordPress(MouseInput::Button::Right, {500, 300}, 0, UiDriver::kScreen);
    Frame();
    dialogs_.mouse.RecordRelease(MouseInput::Button::Left, {500, 300}, 0, UiDriver::kScreen);
    Frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"move 0", "down 1", "up 1"}));
    // The right button still held, then released: the release closes the
    // windows over the map.
    calls.clear();
    Frame();
    dialogs_.mouse.RecordRelease(MouseInput::Button::Right, {500, 300}, 0, UiDriver::kScreen);
    Frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"down 3", "up 3"}));
    EXPECT_EQ(StackNames(), std::vector<std::string>{"Idle"});
}

TEST_F(InGameScreens, AreaToolTakesTheMouseWhileActive) {
    std::vector<std::string> calls;
    int steps = 0;
    GetIdleScreenHooks().areaToolStep = [&steps] { ++steps; };
    ScreenStack::InGame().PushScreen(std::make_unique<RecordingWindow>("UIF_Test", &calls));
    UIF_Panel::SetActiveButton(kPanelAreaDemolition);
    Frame();
    Frame();
    EXPECT_EQ(steps, 2);
    EXPECT_TRUE(calls.empty());
    UIF_Panel::ReleaseActiveButton();
}

// A start cell clicked before the area demolition was left (by another
// panel entry or by its own) is forgotten when the tool is chosen again:
// the next click starts a new rectangle instead of pulling down everything
// from the old cell to it.
TEST_F(InGameScreens, TheAreaToolStartsAfreshEachTimeItIsChosen) {
    const std::function<void()> choose[] = {
        [] { UIF_Panel::PressButton(kPanelAreaDemolition); },
        [] { UIF_Panel::SetActiveButton(kPanelAreaDemolition); },
    };
    for (size_t way = 0; way < std::size(choose); ++way) {
        SCOPED_TRACE(way);
        MapDragTool& tool = AreaDemolitionTool();
        tool.SetAreaDemolition();
        tool.SetState(1);
        UIF_Panel::PressButton(9);
        CloseScreensDownTo(kIdleScreenName);
        UIF_Panel::ReleaseActiveButton();
        EXPECT_EQ(tool.GetState(), 1);
        choose[way]();
        EXPECT_EQ(UIF_Panel::ActiveEntry(), kPanelAreaDemolition);
        EXPECT_EQ(tool.GetState(), 0);
        EXPECT_TRUE(tool.IsAreaDemolition());
        UIF_Panel::ReleaseActiveButton();
    }
}

TEST_F(InGameScreens, TickerShowsOnePopupPerFrameOrDropsTheQueue) {
    std::vector<std::string> opened;
    for (const char* name : {"UIF_Popup_FactoryEvent", "UIF_Mission_wonlost"})
        RegisterInGameWindow(name, [name, &opened] {
            opened.push_back(name);
            return std::make_unique<RecordingWindow>(name, nullptr);
        });
    struct Case {
        bool popups;
        std::vector<int32_t> kinds;
        std::vector<std::string> opened;
        size_t left;
    };
    const Case cases[] = {
        {true, {kNewsFactoryDemand, kNewsVehicle}, {"UIF_Popup_FactoryEvent"}, 1},
        // The result behind other news is shown, not dropped with them.
        {false, {kNewsFactoryDemand, kNewsMissionResult}, {"UIF_Mission_wonlost"}, 1},
        {true, {kNewsFactoryDemand, kNewsMissionResult}, {"UIF_Mission_wonlost"}, 1},
        {false, {kNewsMissionResult, kNewsFactoryDemand}, {"UIF_Mission_wonlost"}, 1},
        {false, {kNewsFactoryDemand, kNewsVehicle}, {}, 0},
    };
    for (const Case& c : cases) {
        opened.clear();
        CloseScreensDownTo(kIdleScreenName);
        NewsList::Clear(game_.GetWorld());
        GetIdleScreenHooks().newsPopupsEnabled = [&c] { return c.popups; };
        for (int32_t kind : c.kinds) {
            NewsItem item;
            item.kind = kind;
            NewsList::Add(game_.GetWorld(), item, true);
        }
        Frame();
        EXPECT_EQ(opened, c.opened) << "pop-ups " << c.popups << ", first kind " << c.kinds[0];
        EXPECT_EQ(NewsList::Ticker(game_.GetWorld()).size(), c.left);
    }
}

// A mission's result is not left behind the windows the player left open
// (the game ran on past the mission's end unseen): they are closed and the
// result shown on the map. Only the front end keeps it waiting.
TEST_F(InGameScreens, MissionResultComesOverOpenWindows) {
    for (const char* name : {"UIF_Popup_FactoryEvent", "UIF_Mission_wonlost"})
        RegisterInGameWindow(name, [name] { return std::make_unique<RecordingWindow>(name, nullptr); });
    struct Case {
        std::vector<std::string> open;
        bool areaTool;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {{"UIF_Popup_FactoryEvent"}, false, {"Idle", "UIF_Mission_wonlost"}},
        {{"UIF_PreBilanz", "UIF_Bilanz"}, false, {"Idle", "UIF_Mission_wonlost"}},
        {{}, true, {"Idle", "UIF_Mission_wonlost"}},
        {{"FE_Main"}, false, {"Idle", "FE_Main"}},
    };
    for (const Case& c : cases) {
        CloseScreensDownTo(kIdleScreenName);
        NewsList::Clear(game_.GetWorld());
        for (const std::string& name : c.open)
            ScreenStack::InGame().PushScreen(std::make_unique<RecordingWindow>(name, nullptr));
        if (c.areaTool)
            UIF_Panel::SetActiveButton(kPanelAreaDemolition);
        NewsItem item;
        item.kind = kNewsMissionResult;
        NewsList::Add(game_.GetWorld(), item, true);
        Frame();
        EXPECT_EQ(StackNames(), c.after) << c.after.back();
        EXPECT_EQ(NewsList::Ticker(game_.GetWorld()).empty(), c.after.back() == "UIF_Mission_wonlost")
            << c.after.back();
        EXPECT_NE(UIF_Panel::ActiveEntry(), kPanelAreaDemolition);
        UIF_Panel::ReleaseActiveButton();
    }
    CloseScreensDownTo(kIdleScreenName);
}

// The track dialog offers only tools that build something, each under its
// own name: signals only in a game played with them, no piece the data
// lacks.
TEST_F(InGameScreens, TheTrackDialogOffersOnlyToolsThatBuild) {
    for (uint8_t signals : {uint8_t(0), uint8_t(1)}) {
        GetUiState().DifficultySwitch = signals;
        ASSERT_TRUE(PushInGameWindow("UIF_ConstructTrains"));
        Frame();
        Dialog* dialog = Find("UIF_ConstructTrains.uif");
        ASSERT_TRUE(dialog);
        for (int32_t n : {25, 26})
            EXPECT_EQ(dialog->GetControlAs<Button>(n)->IsDisabled(), signals == 0) << n;
        // The pieces the data has (by name, each once); the rest stay off.
        std::set<std::string> names;
        for (int32_t n = 8; n <= 15; ++n) {
            const Button* piece = dialog->GetControlAs<Button>(n);
            if (piece->GetCaption().empty())
                EXPECT_TRUE(piece->IsDisabled()) << n;
            else
                EXPECT_TRUE(names.insert(piece->GetCaption()).second) << n << " " << piece->GetCaption();
        }
        EXPECT_EQ(names, (std::set<std::string>{"Switch", "Crossing", "Double slip", "Three-way",
                                                "Buffer stop", "Two curves", "Crossover", "Curve"}));
        CloseScreensDownTo(kIdleScreenName);
    }
    GetUiState().DifficultySwitch = 0;
}

// The track dialog's page buttons, the first page's first: the magnetic
// rail page's button follows the dialog's other buttons.
const std::vector<int32_t> kTrackPageButtons = {1, 2, 3, 4, 5, 6, 32};

// Each page of the track dialog opens in the start year of its kind of
// track, not before; a page not open yet is not the one shown.
TEST_F(InGameScreens, EachTrackPageOpensInTheStartYearOfItsTrack) {
    const std::vector<int32_t> rows = TrackDialogPageRows();
    ASSERT_EQ(rows.size(), kTrackPageButtons.size());
    for (uint32_t year : {1850u, 1874u, 1875u, 1959u, 1960u, 1974u, 1975u, 1989u, 1990u}) {
        GetGameClock()->SetYear(year);
        ASSERT_TRUE(PushInGameWindow("UIF_ConstructTrains"));
        Frame();
        Dialog* dialog = Find("UIF_ConstructTrains.uif");
        ASSERT_TRUE(dialog);
        for (size_t i = 0; i < rows.size(); ++i) {
            const RouteBuilderRow* way = RouteBuilderTable::Find(rows[i]);
            ASSERT_TRUE(way);
            const Button* page = dialog->GetControlAs<Button>(kTrackPageButtons[i]);
            ASSERT_TRUE(page) << kTrackPageButtons[i];
            EXPECT_EQ(page->GetCaption(), way->RouteName);
            EXPECT_EQ(page->IsDisabled(), uint32_t(way->StartYear) > year) << year << " " << way->RouteName;
            // A page not open yet is never the one shown.
            EXPECT_FALSE(page->IsDisabled() && page->IsChecked()) << year << " " << way->RouteName;
        }
        CloseScreensDownTo(kIdleScreenName);
    }
}

// A click on a way on the map opens the track dialog on that way's page:
// its button alone is checked and the page's first tool lays that way.
TEST_F(InGameScreens, TheTrackDialogOpensOnThePageOfTheWayClicked) {
    GetGameClock()->SetYear(1990);
    const std::vector<int32_t> rows = TrackDialogPageRows();
    ASSERT_EQ(rows.size(), kTrackPageButtons.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SelectTrackPageForRow(rows[i]);
        ASSERT_TRUE(PushInGameWindow("UIF_ConstructTrains"));
        Frame();
        Dialog* dialog = Find("UIF_ConstructTrains.uif");
        ASSERT_TRUE(dialog);
        for (size_t p = 0; p < kTrackPageButtons.size(); ++p)
            EXPECT_EQ(dialog->GetControlAs<Button>(kTrackPageButtons[p])->IsChecked(), p == i)
                << "row " << rows[i] << ", page button " << kTrackPageButtons[p];
        EXPECT_EQ(dialog->GetControlAs<Button>(7)->GetUserValue(), rows[i]);
        CloseScreensDownTo(kIdleScreenName);
    }
}

// A track or road type not offered yet looks disabled on its page button,
// as the tools of the page do: a click on it does nothing.
TEST_F(InGameScreens, PageButtonsOfWaysNotOfferedYetLookDisabled) {
    GetGameClock()->SetYear(1850);
    const std::pair<const char*, std::vector<int32_t>> dialogs[] = {
        {"UIF_ConstructTrains", kTrackPageButtons}, {"UIF_ConstructTrucks", {1, 2, 3}}};
    for (const auto& [window, pages] : dialogs) {
        ASSERT_TRUE(PushInGameWindow(window));
        Frame();
        Dialog* dialog = Find((std::string(window) + ".uif").c_str());
        ASSERT_TRUE(dialog);
        int32_t offered = 0, withheld = 0;
        for (int32_t n : pages) {
            const Button* page = dialog->GetControlAs<Button>(n);
            ASSERT_TRUE(page) << window << " " << n;
            if (!page->IsDisabled()) {
                ++offered;
                continue;
            }
            ++withheld;
            EXPECT_FALSE(page->IsChecked()) << window << " " << n;
            EXPECT_EQ(page->GetState(), 3) << window << " " << n;
            // Its way's picture, where it has a way, faded as the disabled
            // tools' are; its name stays as the caption the picture stands for.
            if (page->GetCaption().empty())
                continue;
            const auto& drawn = dialogs_.painter.drawn;
            const auto picture = std::find_if(
                drawn.begin(), drawn.end(), [page](const auto& d) { return d.what == page->GetIconImage(); });
            ASSERT_NE(picture, drawn.end()) << window << " " << n;
            EXPECT_EQ(picture->colour >> 24, 0x40u) << window << " " << n;
            EXPECT_EQ(std::count_if(drawn.begin(), drawn.end(),
                                    [page](const auto& d) { return d.what == page->GetCaption(); }),
                      0)
                << window << " " << n;
        }
        EXPECT_GT(offered, 0) << window;
        EXPECT_GT(withheld, 0) << window;
        CloseScreensDownTo(kIdleScreenName);
    }
}

// A way's tooltip tells its top speed as the buy window tells a vehicle's:
// the way's time per tile as a speed in the unit of the game's region; and
// what a piece costs this year, not the table's price.
TEST_F(InGameScreens, AWaysToolTipTellsItsTopSpeedInTheRegionsUnit) {
    GetGameClock()->SetYear(1990);
    struct Case {
        const char* window;
        int32_t row;
        int32_t limit;
        uint32_t region;
        const char* speed;
    };
    const Case cases[] = {
        {"UIF_ConstructTrains", 2, 900, 1, "57 km/h"},  {"UIF_ConstructTrains", 2, 900, 2, "34 mph"},
        {"UIF_ConstructTrains", 4, 150, 1, "344 km/h"}, {"UIF_ConstructTrucks", 8, 500, 1, "103 km/h"},
        {"UIF_ConstructTrucks", 8, 500, 2, "62 mph"},
    };
    const uint32_t region = CurrentRegion();
    for (const Case& c : cases) {
        RouteBuilderRow* way = RouteBuilderTable::GetOrCreateRow(c.row);
        const int32_t shipped = way->SpeedLimit;
        way->SpeedLimit = c.limit;
        CurrentRegion() = c.region;
        const bool track = std::string(c.window) == "UIF_ConstructTrains";
        if (track)
            SelectTrackPageForRow(c.row);
        else
            SelectRoadPageForRow(c.row);
        ASSERT_TRUE(PushInGameWindow(c.window));
        Frame();
        Dialog* dialog = Find((std::string(c.window) + ".uif").c_str());
        ASSERT_TRUE(dialog);
        // The page's first tool lays the page's way.
        const Button* tool = dialog->GetControlAs<Button>(track ? 7 : 4);
        ASSERT_TRUE(tool);
        EXPECT_EQ(tool->GetUserValue(), c.row);
        const ToolTip* tip = tool->GetToolTip();
        const std::string text = tip ? tip->GetText() : std::string();
        const std::string line = std::string("Top speed: ") + c.speed;
        EXPECT_TRUE(text.size() >= line.size() &&
                    text.compare(text.size() - line.size(), line.size(), line) == 0)
            << c.window << " row " << c.row << " region " << c.region << ": " << text;
        // The price is this year's, not the table's.
        EXPECT_NE(GetRouteConstructionCost(c.row), way->ConstructionCost);
        EXPECT_NE(text.find(FormatAmount(GetRouteConstructionCost(c.row))), std::string::npos) << text;
        // A station tool tells the kind of stop, its price and the page's
        // way and speed in the same row of the window's texts.
        const Button* station = dialog->GetControlAs<Button>(track ? 21 : 10);
        ASSERT_TRUE(station && station->GetToolTip());
        const int32_t stationRow = station->GetUserValue() - 1000;
        ASSERT_TRUE(StationTable::Find(stationRow)) << station->GetUserValue();
        const std::string stationTip = station->GetToolTip()->GetText();
        for (const std::string& part :
             {GetTerminalToolTip(track ? 1 : 0), RouteBuilderTable::Find(c.row)->RouteName, line,
              FormatAmount(
                  GetStationPrice(stationRow, uint32_t(std::max(GetCurrentGrafikSet(stationRow), 0))))})
            EXPECT_NE(stationTip.find(part), std::string::npos) << part << " in " << stationTip;
        CloseScreensDownTo(kIdleScreenName);
        way->SpeedLimit = shipped;
    }
    CurrentRegion() = region;
}

TEST_F(InGameScreens, SimulationNewsReachesTheList) {
    game_.Hooks().AddNewsAt(kNewsFactoryDemand, 12, 34, 5);
    game_.Hooks().AddNews(kNewsCompanyReplaced);
    ASSERT_EQ(NewsList::Items(game_.GetWorld()).size(), 2u);
    EXPECT_EQ(NewsList::Items(game_.GetWorld())[1].kind, kNewsFactoryDemand);
    EXPECT_EQ(NewsList::Items(game_.GetWorld())[1].x, 12);
    EXPECT_EQ(NewsList::Items(game_.GetWorld())[1].subject, 5);
    EXPECT_EQ(NewsList::Items(game_.GetWorld())[0].kind, kNewsCompanyReplaced);
}

// A computer company that gives up is news twice: the company taken over,
// by the name it had, and its successor, by its own name.
TEST_F(InGameScreens, AComputerCompanyThatGivesUpIsNewsByBothNames) {
    // The shipped name list, read afresh and forgotten again after.
    const std::string install = InstallPath(), config = ConfigFolderName();
    InstallPath() = "gamedata";
    ConfigFolderName() = "config";
    ClearAINames();
    struct Restore {
        std::string install, config;
        ~Restore() {
            InstallPath() = install;
            ConfigFolderName() = config;
            ClearAINames();
        }
    } restore{install, config};
    InstallVehicleCommands(game_);
    ComputerPlayerBase* gone = CreateAIPlayer(-1, 0);
    ASSERT_NE(gone, nullptr);
    ASSERT_GE(gone->GetNameIndex(), 0) << "the names come from the name list";
    const uint32_t slot = GetPlayerIndex(gone);
    const std::string goneName = gone->GetCompanyName();
    NewsList::Clear(game_.GetWorld());
    game_.Post(ReplacePlayerCommand(slot));
    game_.DrainCommands();
    const Player* successor = GetPlayer(slot);
    ASSERT_NE(successor, nullptr);
    ASSERT_NE(successor->GetCompanyName(), goneName);
    ASSERT_EQ(NewsList::Items(game_.GetWorld()).size(), 2u);
    // Newest first.
    const NewsItem& takenOver = NewsList::Items(game_.GetWorld())[1];
    const NewsItem& renamed = NewsList::Items(game_.GetWorld())[0];
    EXPECT_EQ(takenOver.kind, kNewsCompanyReplaced);
    EXPECT_EQ(renamed.kind, kNewsCompanyName);
    for (const auto& [item, name] :
         {std::pair{takenOver, goneName}, std::pair{renamed, successor->GetCompanyName()}}) {
        const EventPopupTexts t = FactoryEventTexts(item);
        EXPECT_FALSE(t.headline.empty()) << item.kind;
        EXPECT_NE(t.text.find(name), std::string::npos) << item.kind << ": " << t.text;
    }
}

// A left click on a cell with track or road (not both) opens construction
// for its kind through panel entry 4.
TEST_F(InGameScreens, AClickOnARouteOpensItsConstruction) {
    int32_t railRow = -1, roadRow = -1;
    for (int32_t r = 1; r < RouteBuilderTable::RowCount() && (railRow < 0 || roadRow < 0); ++r) {
        if (const RouteBuilderRow* row = RouteBuilderTable::Find(r)) {
            if (row->RouteType == 1 && railRow < 0)
                railRow = r;
            else if (row->RouteType == 2 && roadRow < 0)
                roadRow = r;
        }
    }
    ASSERT_TRUE(railRow > 0 && roadRow > 0);
    WorldMap& map = GetWorldMap();
    map.SetMapSize(32, 32);
    struct Case {
        const char* what;
        bool track, road;
        int32_t mode, entry;
    };
    const Case cases[] = {
        {"track", true, false, 2, 4},
        {"road", false, true, 1, 4},
        {"both", true, true, -1, -1},
        {"neither", false, false, -1, -1},
    };
    RegisterInGameWindow("UIF_PreConstruct",
                         [] { return std::make_unique<RecordingWindow>("UIF_PreConstruct", nullptr); });
    Frame();
    for (const Case& c : cases) {
        CloseScreensDownTo(kIdleScreenName);
        EnterAnew();
        map.SetRouteKindAndClear(10, 12, 1);
        map.SetTrackDirections(10, 12, c.track ? 5 : 0);
        map.SetRoadDirections(10, 12, c.road ? 10 : 0);
        map.SetRouteType(1, 10, 12, uint32_t(railRow));
        map.SetRouteType(2, 10, 12, uint32_t(roadRow));
        Viewport::SetCursorCell(10, 12);
        Frame();
        Click({500, 200});
        EXPECT_EQ(MapFlags().constructionRouteMode, c.mode) << c.what;
        EXPECT_EQ(UIF_Panel::ActiveEntry(), c.entry) << c.what;
        EXPECT_EQ(StackNames().size(), c.entry == 4 ? 2u : 1u) << c.what;
    }
    Viewport::ClearCursorCell();
}

// The news list shows the newest item on top, passes over items of kinds it
// does not show, and opens the chosen row's own item again.
TEST_F(InGameScreens, NewsListRowsOpenTheirOwnItems) {
    NewsList::Clear(game_.GetWorld());
    for (int32_t kind : {int32_t(kNewsFactoryGrows), 99, int32_t(kNewsVehicle)}) {
        NewsItem item;
        item.kind = kind;
        item.subject = kind * 10;
        NewsList::Add(game_.GetWorld(), item, false);
    }
    Frame();
    ASSERT_TRUE(PushInGameWindow("UIF_NewsList"));
    Frame();
    Dialog* dialog = Find("UIF_NewsList.uif");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->GetRect().left, 96);
    EXPECT_EQ(dialog->GetRect().bottom, 768 - 60);
    auto* list = dialog->GetControlAs<ListBox>(1);
    ASSERT_TRUE(list);
    const UIF_NewsList* window = OpenInGameWindow<UIF_NewsList>();
    ASSERT_TRUE(window);
    ASSERT_EQ(window->RowItems(), (std::vector<size_t>{0, 2}));
    EXPECT_NE(list->GetRows()[0].text.find("Vehicle breakdown"), std::string::npos)
        << list->GetRows()[0].text;
    const UiRect second = list->RowScreenRect(1);
    Click({second.left + 20, second.top + second.Height() / 2});
    Frame();
    const UIF_Popup_FactoryEvent* popup = OpenInGameWindow<UIF_Popup_FactoryEvent>();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->Item().kind, kNewsFactoryGrows);
    EXPECT_EQ(MapFlags().fromNewsList, 1);
    EXPECT_EQ(StackNames(), (std::vector<std::string>{"Idle", "UIF_Popup_FactoryEvent"}));
    EXPECT_EQ(Find("UIF_NewsList.uif"), nullptr);
}

// A started special event is news about its row once the world model is
// connected.
TEST(SpecialEventNews, ReachesTheListThroughTheWorldHooks) {
    std::unique_ptr<Game> game = GameBuilder().Through(GameLayer::WorldModel).Build();
    game->Hooks().newsSink = [&game](uint32_t kind, int32_t x, int32_t y, int32_t value,
                                     const NewsDetails& details) {
        AddSimulationNews(game->GetWorld(), kind, x, y, value, details);
    };
    NewsList::Clear(game->GetWorld());
    ASSERT_TRUE(game->GetWorld().specialEventHooks.announce);
    game->GetWorld().specialEventHooks.announce(5);
    ASSERT_EQ(NewsList::Items(game->GetWorld()).size(), 1u);
    EXPECT_EQ(NewsList::Items(game->GetWorld())[0].kind, kNewsSpecialEvent);
    EXPECT_EQ(NewsList::Items(game->GetWorld())[0].subject, 5);
    EXPECT_EQ(NewsList::Ticker(game->GetWorld()).size(), 1u);
}

TEST(FrontEndOnTop, ByTheTopScreensName) {
    const std::pair<const char*, bool> cases[] = {{"Idle", false},
                                                  {"FE_Main", true},
                                                  {"UIF_MissionBriefing", true},
                                                  {"UIF_mission_difficulty", true},
                                                  {"UIF_Options", false}};
    ScreenStack& stack = ScreenStack::InGame();
    EXPECT_FALSE(IsFrontEndScreenOnTop());
    for (auto [name, front] : cases) {
        stack.PushScreen(std::make_unique<RecordingWindow>(name, nullptr));
        EXPECT_EQ(IsFrontEndScreenOnTop(), front) << name;
        stack.Clear();
    }
}

TEST(SpeedSteps, DoubleUpToEight) {
    const std::pair<float, float> cases[] = {
        {0.0f, 1.0f}, {0.5f, 1.0f}, {1.0f, 2.0f}, {3.0f, 6.0f}, {8.0f, 8.0f}};
    for (auto [from, to] : cases)
        EXPECT_EQ(FasterSpeed(from), to) << from;
}

} // namespace

// The information windows over the map: the options apply their copy only
// on Okay, the minimap options, the pre-menus' switching, the event pop-ups
// and the company window.
class InfoWindows : public InGameScreens {
protected:
    void SetUp() override {
        InGameScreens::SetUp();
        GetWorldMap().SetMapSize(64, 64);
        MiniMapOf().smallSize = 1;
        Viewport::SetMainRect({0, 0, 1024, 768});
        Frame();
    }
    void Open(const char* name) {
        ASSERT_TRUE(PushInGameWindow(name)) << name;
        Frame();
        Frame();
        ASSERT_NE(Find(name), nullptr) << name;
    }
    // The close box of the top window.
    void CloseWindowOfTop() {
        const std::string layout = ScreenStack::InGame().Top()->name + ".uif";
        Dialog* dialog = Find(layout.c_str());
        const UiHandler close = HandlerRegistry::Program().Find(ScreenStack::InGame().Top()->name, "Close");
        ASSERT_NE(close, nullptr);
        close(dialog->GetControl(1));
        Frame();
    }
    static Button* Box(const char* layout, int32_t n) { return Find(layout)->GetControlAs<Button>(n); }
    // The whole 64 x 64 map of the first terrain that takes buildings.
    static void MakeBuildableLand() {
        int32_t land = -1;
        for (int32_t r = 0; r < TerrainTable::RowCount() && land < 0; ++r)
            if (const TerrainRow* row = TerrainTable::Find(r); row && row->CanBuildBuilding && !row->IsWater)
                land = r;
        ASSERT_GE(land, 0);
        for (WorldCell& cell : GetWorldMap().GetGrid())
            cell.SetTerrainIndex(land);
    }
    // Checks button n of a layout as a click does and runs its handler.
    // The handler a layout's widget runs; a name the program has none for
    // fails the test and does nothing.
    static UiHandler Handler(const char* window, const char* name) {
        const UiHandler handler = HandlerRegistry::Program().Find(window, name);
        EXPECT_NE(handler, nullptr) << window << "::" << name;
        return handler ? handler : [](UifControl*) {};
    }
    static void Choose(const char* layout, int32_t n, void (*handler)(UifControl*), bool on = true) {
        Button* button = Box(layout, n);
        button->SetChecked(on);
        if (on && button->GetLayoutRecord().Id != n)
            Find(layout)->UncheckRadioGroup(button);
        handler(button);
    }
};

// In a network game re-buying must change on every peer in the same tick:
// the host's Okay posts it as a command instead of setting it here, and a
// client cannot change it.
TEST_F(InfoWindows, NetworkReBuyIsTheHostsCommand) {
    auto hosted = LoopbackCarrier::HostSession(1, [] { return 0u; });
    NetRefusal refusal = NetRefusal::None;
    auto joined = LoopbackCarrier::Join(*hosted, 1, refusal);
    ASSERT_TRUE(joined);
    LoopbackCarrier& client = *joined;
    for (const bool host : {true, false}) {
        SCOPED_TRACE(host ? "host" : "client");
        game_.CreateNetworkSession(host ? std::move(hosted) : std::move(joined));
        game_.Session().SetGameStarted(true);
        RulesOf(game_.GetWorld()).ReBuy = 0;
        Open("UIF_Options");
        EXPECT_EQ(Box("UIF_Options.uif", 5)->IsDisabled(), !host);
        Choose("UIF_Options.uif", 5, Handler("UIF_Options", "CheckReBuy"), true);
        Handler("UIF_Options", "Okay")(nullptr);
        Frame();
        EXPECT_EQ(RulesOf(game_.GetWorld()).ReBuy, 0) << "not until the command runs";
    }
    // The host's command reached the players.
    std::vector<uint8_t> buffer(kMaxGameMessageSize);
    bool posted = false;
    for (;;) {
        uint32_t size = uint32_t(buffer.size()), sender = 0;
        const NetReceive got = client.ReceiveNetMessage(buffer.data(), size, sender);
        if (got != NetReceive::Data && got != NetReceive::System)
            break;
        posted = posted || NetMessageType(buffer.data(), size) == SetVehicleReBuyCommand::kTypeId;
    }
    EXPECT_TRUE(posted);
    game_.CreateLocalSession();
}

// The construction dialogs' Okay changes the world only by the commands it
// posts, which every player of a network game runs in the same tick: the
// build that the commit closes ends in each peer's world alike, and a saved
// world of the player who pressed it is the others'.
TEST_F(InfoWindows, ConstructionOkayChangesTheWorldOnlyByItsCommands) {
    if (!GetPlayer(0))
        AddPlayer(std::make_unique<Player>(0), false);
    SetCurrentPlayer(GetPlayer(0));
    GetPlayer(0)->Pay(1000000, -1, 0);
    for (const char* window : {"UIF_ConstructTrains", "UIF_ConstructTrucks"}) {
        std::vector<std::unique_ptr<GameCommand>> posted;
        // Each window's construction as in a game of its own.
        EnterAnew();
        GetConstructionUndo().SetPoster([&posted](const GameCommand& command) {
            std::vector<uint8_t> payload;
            ASSERT_TRUE(command.WritePayload(payload));
            posted.push_back(CreateGameCommand(command.GetTypeId()));
            ASSERT_TRUE(posted.back()->ReadPayload(payload.data(), uint32_t(payload.size())));
            posted.back()->SetPlayerId(command.GetPlayerId());
        });
        Open(window);
        ConstructionSlots planned;
        planned.laid = 0;
        planned.stepCost = planned.runningTotal = 500;
        GetConstructionUndo().Push(planned);
        Frame();
        const uint32_t counter = GetConstructionQueue().buildCounter;
        Handler(window, "Okay")(nullptr);
        EXPECT_EQ(GetConstructionQueue().buildCounter, counter) << window << ": not until the commands run";
        ASSERT_FALSE(posted.empty()) << window;
        EXPECT_STREQ(posted.back()->Name(), "RefreshRouteCacheCommand") << window;
        // A peer's world runs the commit's commands and closes the build.
        std::unique_ptr<Game> peer = GameBuilder().Through(GameLayer::Transport).Build();
        WorldScope scope(peer->GetWorld());
        StartGame(*peer, 1);
        const uint32_t peerCounter = GetConstructionQueue().buildCounter;
        EXPECT_TRUE(posted.back()->Execute(*peer).accepted) << window;
        EXPECT_EQ(GetConstructionQueue().buildCounter, peerCounter + 1) << window;
        CloseScreensDownTo(kIdleScreenName);
    }
}

TEST_F(InfoWindows, OptionsApplyTheirCopyOnlyOnOkay) {
    struct Case {
        std::vector<bool> seasonClicks;
        bool okay;
        uint32_t seasons;
        bool redraw;
    };
    const Case cases[] = {
        {{false}, true, 0, true},
        {{false, true}, true, 1, false}, // off and on again: nothing to redraw
        {{false}, false, 1, false},      // Cancel applies nothing
    };
    InterfaceState& ui = InterfaceStateOf(game_.GetWorld());
    for (const Case& c : cases) {
        // Each case as in a game of its own, whose screens start with the
        // settings' defaults.
        EnterAnew();
        ui.SetSeasonSetting(1);
        Open("UIF_Options");
        EXPECT_EQ(Find("UIF_Options.uif")->GetRect().left, 96);
        EXPECT_TRUE(Box("UIF_Options.uif", 3)->IsChecked());
        for (bool on : c.seasonClicks)
            Choose("UIF_Options.uif", 3, Handler("UIF_Options", "CheckSeason"), on);
        Choose("UIF_Options.uif", 1, Handler("UIF_Options", "CheckNews"), false);
        Choose("UIF_Options.uif", 5, Handler("UIF_Options", "CheckReBuy"), true);
        RulesOf(game_.GetWorld()).ReBuy = 0;
        MapViewOf().fullRedraw = 0;
        c.okay ? Handler("UIF_Options", "Okay")(nullptr) : Handler("UIF_Options", "Cancel")(nullptr);
        Frame();
        EXPECT_EQ(GameOptions().seasons, c.seasons);
        // The map view draws the seasons by the game's own setting.
        EXPECT_EQ(ui.SeasonSetting(), c.seasons);
        EXPECT_EQ(MapViewOf().fullRedraw != 0, c.redraw);
        EXPECT_EQ(GameOptions().newsPopups, c.okay ? 0 : 1);
        // Re-buying is a rule of the running game: its command, run with the
        // game's next update, sets it in a local game too.
        EXPECT_EQ(RulesOf(game_.GetWorld()).ReBuy, 0);
        game_.DrainCommands();
        EXPECT_EQ(RulesOf(game_.GetWorld()).ReBuy, c.okay ? 1 : 0);
        EXPECT_EQ(StackNames(), std::vector<std::string>{"Idle"});
        EXPECT_EQ(Find("UIF_Options.uif"), nullptr);
    }
    // The box shows the game's setting: a game saved without the seasons
    // opens the window with the box clear.
    ProgramInGameHooks().leave(game_);
    ProgramInGameHooks().enter(game_);
    ui.SetSeasonSetting(0);
    Open("UIF_Options");
    EXPECT_FALSE(Box("UIF_Options.uif", 3)->IsChecked());
    Handler("UIF_Options", "Cancel")(nullptr);
    Frame();
    EXPECT_EQ(ui.SeasonSetting(), 0u);
    ui.SetSeasonSetting(1);
    // News pop-ups off: the ticker is emptied without a window.
    GameOptions().newsPopups = 0;
    AddSimulationNews(game_.GetWorld(), kNewsFactoryGrows, 10, 10, 0);
    Frame();
    EXPECT_EQ(StackNames(), std::vector<std::string>{"Idle"});
    EXPECT_TRUE(NewsList::Ticker(game_.GetWorld()).empty());
}

TEST_F(InfoWindows, MinimapOptionsShowOnlyExistingCompaniesAndRepaintOnAFilterChange) {
    InterfaceStateOf().SetOwnerFlag(0, 1);
    Open("UIF_Minimap");
    EXPECT_TRUE(Box("UIF_Minimap.uif", 1)->IsChecked());
    EXPECT_TRUE(Box("UIF_Minimap.uif", 3)->IsChecked());
    for (int32_t n = 4; n <= 6; ++n) {
        EXPECT_TRUE(Box("UIF_Minimap.uif", n)->IsDisabled()) << n;
        EXPECT_FALSE(Box("UIF_Minimap.uif", n)->IsChecked()) << n;
    }
    // Only the size: the window switches, the picture is not reset.
    Choose("UIF_Minimap.uif", 2, Handler("UIF_Minimap", "SelectMiniMapSize"));
    MiniMapOf().ClearUpdates();
    Handler("UIF_Minimap", "Okay")(nullptr);
    EXPECT_EQ(MiniMapOf().smallSize, 0);
    EXPECT_TRUE(MiniMapOf().Pending().empty());
    // Company 1 left out: the whole map is queued for a repaint.
    Frame();
    Open("UIF_Minimap");
    Choose("UIF_Minimap.uif", 3, Handler("UIF_Minimap", "CheckPlayer1"), false);
    Handler("UIF_Minimap", "Okay")(nullptr);
    EXPECT_EQ(InterfaceStateOf().OwnerFlag(0), 0u);
    ASSERT_FALSE(MiniMapOf().Pending().empty());
    const MiniMapRect whole = MiniMapOf().Pending().back();
    EXPECT_EQ(whole.x1 - whole.x0, int32_t(GetWorldMap().GetWidth()));
    Frame();
    EXPECT_EQ(StackNames(), std::vector<std::string>{"Idle"});
}

// Each owner box is named after the company it filters, also where the
// player's own company is not the first (a network game's second player).
TEST_F(InfoWindows, MinimapOptionsNameEachBoxAfterItsCompany) {
    WorldScope scope(game_.GetWorld());
    CreatePlayers();
    ASSERT_TRUE(AddPlayer(std::make_unique<Player>(1), false));
    GetPlayer(0)->SetCompanyName("Alder Lines");
    GetPlayer(1)->SetCompanyName("Birch Haulage");
    Player* first = GetCurrentPlayer();
    SetCurrentPlayer(GetPlayer(1));
    Open("UIF_Minimap");
    Dialog* dialog = Find("UIF_Minimap.uif");
    EXPECT_EQ(dialog->GetControlAs<Text>(9)->GetText(), "Alder Lines");
    EXPECT_EQ(dialog->GetControlAs<Text>(10)->GetText(), "Birch Haulage");
    Handler("UIF_Minimap", "Cancel")(nullptr);
    Frame();
    SetCurrentPlayer(first);
}

TEST_F(InfoWindows, PreMenuButtonsSwitchTheirTarget) {
    UIF_Panel::PressButton(8);
    Frame();
    ASSERT_EQ(StackNames(), (std::vector<std::string>{"Idle", "UIF_PreBilanz"}));
    Dialog* strip = Find("UIF_PreBilanz.uif");
    EXPECT_EQ(strip->GetRect().left, 48);
    EXPECT_EQ(strip->GetRect().bottom, 768 - 60);
    Choose("UIF_PreBilanz.uif", 2, Handler("UIF_PreBilanz", "Selected"));
    Frame();
    EXPECT_EQ(StackNames(), (std::vector<std::string>{"Idle", "UIF_PreBilanz", "UIF_Charts"}));
    const Screen* charts = ScreenStack::InGame().Top();
    // The same button again leaves the open target as it is.
    Choose("UIF_PreBilanz.uif", 2, Handler("UIF_PreBilanz", "Selected"));
    Frame();
    EXPECT_EQ(ScreenStack::InGame().Top(), charts);
    Choose("UIF_PreBilanz.uif", 3, Handler("UIF_PreBilanz", "Selected"));
    Frame();
    EXPECT_EQ(StackNames(), (std::vector<std::string>{"Idle", "UIF_PreBilanz", "UIF_PlayerInfo"}));
    EXPECT_EQ(Find("UIF_Charts.uif"), nullptr);
    // Its target closed by its own close box, the same button opens it again.
    CloseWindowOfTop();
    EXPECT_EQ(StackNames(), (std::vector<std::string>{"Idle", "UIF_PreBilanz"}));
    Choose("UIF_PreBilanz.uif", 3, Handler("UIF_PreBilanz", "Selected"));
    Frame();
    EXPECT_EQ(StackNames(), (std::vector<std::string>{"Idle", "UIF_PreBilanz", "UIF_PlayerInfo"}));
    // Closed down to the map, the strip forgets its choice.
    CloseScreensDownTo(kIdleScreenName);
    EXPECT_EQ(PreMenuWindow::Remembered("UIF_PreBilanz"), -1);
    // Outside a mission the goals button of the information strip is off.
    UIF_Panel::PressButton(9);
    Frame();
    EXPECT_TRUE(Box("UIF_PreInfo.uif", 2)->IsDisabled());
}

// A strip's group buttons open only the groups with vehicles on offer this
// year (the first year: road, rail and water, no aircraft), and follow the
// groups as they change.
TEST_F(InfoWindows, GroupButtonsOfferOnlyTheGroupsOnSale) {
    EXPECT_EQ(InterfaceStateOf().vehicleGroups, (std::array<uint8_t, 6>{1, 1, 1, 0, 0, 0}));
    // Buttons 1 to 6: road, rail, water, helicopter (byte 4), aeroplane
    // (byte 5), airship (byte 3).
    const auto enabled = [](const char* layout, int32_t first) {
        std::array<bool, 6> on{};
        for (int32_t b = 0; b < 6; ++b)
            on[size_t(b)] = !Box(layout, first + b)->IsDisabled();
        return on;
    };
    const std::pair<int32_t, const char*> strips[] = {
        {2, "UIF_PreBuyVehicle.uif"}, {4, "UIF_PreConstruct.uif"}, {6, "UIF_PreLineSchedule.uif"}};
    for (auto [panel, layout] : strips) {
        SCOPED_TRACE(layout);
        InterfaceStateOf().vehicleGroups = {1, 1, 1, 0, 0, 0};
        UIF_Panel::PressButton(panel);
        Frame();
        ASSERT_NE(Find(layout), nullptr);
        EXPECT_EQ(enabled(layout, 1), (std::array<bool, 6>{true, true, true, false, false, false}));
        InterfaceStateOf().vehicleGroups = {0, 1, 0, 1, 1, 0};
        Frame();
        EXPECT_EQ(enabled(layout, 1), (std::array<bool, 6>{false, true, false, true, false, true}));
        CloseScreensDownTo(kIdleScreenName);
        UIF_Panel::ReleaseActiveButton();
    }
    // The building list's groups stand on its buttons 3 to 8.
    InterfaceStateOf().vehicleGroups = {1, 0, 0, 0, 1, 0};
    UIF_Panel::PressButton(7);
    Frame();
    EXPECT_EQ(enabled("UIF_PreBuildingList.uif", 3),
              (std::array<bool, 6>{true, false, false, true, false, false}));
    EXPECT_FALSE(Box("UIF_PreBuildingList.uif", 1)->IsDisabled());
    CloseScreensDownTo(kIdleScreenName);
}

// Each air button of the strips leads to the vehicles it names: the
// aeroplanes, the helicopter and the airship of the shipped vehicles.
TEST_F(InfoWindows, TheAirButtonsLeadToTheVehiclesTheyName) {
    const auto typeOf = [](const char* name) {
        for (int32_t r = 0; r < VehicleTable::RowCount(); ++r)
            if (const VehicleRow* row = VehicleTable::Find(r); row && row->Name == name)
                return row->VehicleType;
        return -1;
    };
    const std::pair<const char*, const char*> named[] = {
        {"Air", "Biplane"}, {"Heli", "Helicopter"}, {"Zep", "Zeppelin"}};
    for (auto [panel, strip] : {std::pair{2, "UIF_PreBuyVehicle"}, std::pair{3, "UIF_PreSchedule"},
                                std::pair{6, "UIF_PreLineSchedule"}}) {
        const std::string layout = std::string(strip) + ".uif";
        for (auto [caption, vehicle] : named) {
            // Each button on screens of their own: no window, no pressed
            // panel button, no choice of before.
            CloseScreensDownTo(kIdleScreenName);
            EnterAnew();
            UIF_Panel::PressButton(panel);
            Frame();
            ASSERT_NE(Find(layout.c_str()), nullptr) << strip;
            int32_t n = 1;
            while (n <= 6 && Box(layout.c_str(), n)->GetCaption() != caption)
                ++n;
            ASSERT_LE(n, 6) << strip << " " << caption;
            Choose(layout.c_str(), n, Handler(strip, "Selected"));
            EXPECT_EQ(LastPreMenuChoice().vehicleType, typeOf(vehicle)) << strip << " " << caption;
        }
    }
    CloseScreensDownTo(kIdleScreenName);
}

// The construction strip's storage-hall and headquarters buttons open no
// window: they arm a map tool that previews the building under the cursor
// and places it with a left click where it fits, one headquarters only.
TEST_F(InfoWindows, TheHallAndHeadquartersToolsBuildWhereTheMapIsClicked) {
    WorldScope scope(game_.GetWorld());
    CreatePlayers();
    SetCurrentPlayer(GetPlayer(0));
    ASSERT_NO_FATAL_FAILURE(MakeBuildableLand());
    WorldMap& map = GetWorldMap();
    Player* player = GetPlayer(0);
    ASSERT_NE(player, nullptr);
    const uint32_t slot = 0;
    player->Pay(100000000 - player->GetMoney(), -1, 0);

    UIF_Panel::PressButton(4);
    Frame();
    ASSERT_EQ(StackNames(), (std::vector<std::string>{"Idle", "UIF_PreConstruct"}));
    EXPECT_FALSE(Box("UIF_PreConstruct.uif", 8)->IsDisabled());
    // A tool chosen over an open construction window closes it.
    Choose("UIF_PreConstruct.uif", 1, Handler("UIF_PreConstruct", "Selected"));
    Frame();
    ASSERT_EQ(StackNames().size(), 3u);
    const auto kindAt = [&](int32_t x, int32_t y) {
        const MapObject* object = MapObjectFromId(map.GetBuildingAt(uint32_t(x), uint32_t(y)));
        return object ? object->GetSubtype() : -1;
    };
    struct Case {
        const char* what;
        int32_t tool, x, y;
        int32_t subtype; // what stands at the cell afterwards, -1 nothing
        bool paid;
    };
    const Case cases[] = {
        {"a hall on open land", 7, 10, 12, StorageHall::kSubtype, true},
        {"a hall over the first", 7, 11, 12, StorageHall::kSubtype, false},
        {"a hall past the map's edge", 7, 63, 63, -1, false},
        {"headquarters on open land", 8, 20, 20, Headquarter::kSubtype, true},
        {"second headquarters", 8, 30, 30, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (PreMenuWindow::Remembered("UIF_PreConstruct") != c.tool) {
            Choose("UIF_PreConstruct.uif", c.tool, Handler("UIF_PreConstruct", "Selected"));
            // No window opens; the strip stays, not entered again.
            ASSERT_EQ(StackNames(), (std::vector<std::string>{"Idle", "UIF_PreConstruct"}));
            EXPECT_EQ(ScreenStack::InGame().Top()->state, Screen::kRunning);
            Frame();
        }
        Viewport::SetCursorCell(c.x, c.y);
        Frame();
        EXPECT_EQ(GetConstructionCostPreview() > 0, c.paid);
        const int64_t money = player->GetMoney();
        Click({500, 200});
        game_.DrainCommands();
        EXPECT_EQ(kindAt(c.x, c.y), c.subtype);
        EXPECT_EQ(player->GetMoney() < money, c.paid);
    }
    ASSERT_NE(GetPlayerHeadquarter(slot), nullptr);
    EXPECT_EQ(GetPlayerHeadquarter(slot)->GetX(), 20);
    // With the tool put away, its price goes and a click builds nothing.
    Choose("UIF_PreConstruct.uif", 7, Handler("UIF_PreConstruct", "Selected"));
    Viewport::SetCursorCell(40, 40);
    Frame();
    EXPECT_GT(GetConstructionCostPreview(), 0);
    CloseScreensDownTo(kIdleScreenName);
    EXPECT_EQ(GetConstructionCostPreview(), 0);
    Viewport::SetCursorCell(40, 40);
    Click({500, 200});
    game_.DrainCommands();
    EXPECT_EQ(kindAt(40, 40), -1);
    Viewport::ClearCursorCell();
}

// The hall and headquarters tools tell the building's price in the status
// line; a company that cannot pay it sees the building as one that does not
// fit, and its click posts nothing (the command would only be refused).
TEST_F(InfoWindows, TheBuildingToolsTellThePriceAndPlaceOnlyWhatIsPaidFor) {
    WorldScope scope(game_.GetWorld());
    CreatePlayers();
    SetCurrentPlayer(GetPlayer(0));
    ASSERT_NO_FATAL_FAILURE(MakeBuildableLand());
    Player* player = GetPlayer(0);
    ASSERT_NE(player, nullptr);
    struct Case {
        const char* what;
        int32_t tool;
        int64_t price;
        int32_t (*preview)(int32_t, int32_t);
        int32_t (*place)(int32_t, int32_t);
        int64_t money;
        bool placed;
    };
    const int64_t hall = GetStoragePlacePrice(0), headquarters = GetHeadquarterPrice(0);
    ASSERT_GT(hall, 0);
    ASSERT_GT(headquarters, 0);
    const Case cases[] = {
        {"a hall paid for", 7, hall, PreviewStorageHallAt, PlaceStorageHallAt, hall, true},
        {"a hall one short", 7, hall, PreviewStorageHallAt, PlaceStorageHallAt, hall - 1, false},
        {"headquarters one short", 8, headquarters, PreviewHeadquarterAt, PlaceHeadquarterAt,
         headquarters - 1, false},
        {"headquarters paid for", 8, headquarters, PreviewHeadquarterAt, PlaceHeadquarterAt, headquarters,
         true},
    };
    int32_t x = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player->Pay(c.money - player->GetMoney(), -1, 0);
        UIF_Panel::PressButton(4);
        Frame();
        ASSERT_EQ(StackNames(), (std::vector<std::string>{"Idle", "UIF_PreConstruct"}));
        Choose("UIF_PreConstruct.uif", c.tool, Handler("UIF_PreConstruct", "Selected"));
        Frame();
        ClearStatusLine();
        Viewport::SetCursorCell(x, 10);
        Frame();
        EXPECT_NE(StatusLine().find(FormatAmount(c.price)), std::string::npos) << StatusLine();
        EXPECT_EQ(c.preview(x, 10), c.placed ? 1 : 0);
        EXPECT_EQ(c.place(x, 10), c.placed ? 1 : 0);
        game_.DrainCommands();
        EXPECT_EQ(player->GetMoney(), c.placed ? 0 : c.money);
        // Put away, the tool leaves no price behind.
        CloseScreensDownTo(kIdleScreenName);
        UIF_Panel::ReleaseActiveButton();
        EXPECT_EQ(StatusLine(), "");
        x += 12;
    }
    Viewport::ClearCursorCell();
}

TEST_F(InfoWindows, PopupOkayCentresOnlyOnAPlaceAndReturnsToTheList) {
    struct Case {
        int32_t x, y;
        bool fromList;
    };
    for (const Case& c : {Case{-1, -1, false}, Case{20, 30, false}, Case{20, 30, true}}) {
        // Each case on screens of their own.
        EnterAnew();
        Viewport::Select(0);
        Viewport::CenterOn(100, 100);
        const ScreenPoint before = Viewport::GetOrigin();
        NewsItem item;
        item.kind = kNewsFactoryGrows;
        item.x = c.x;
        item.y = c.y;
        item.subject = 0;
        if (c.fromList)
            MapFlags().fromNewsList = 1;
        ShowEventPopup(item);
        Frame();
        ASSERT_EQ(StackNames().back(), "UIF_Popup_FactoryEvent");
        HandlerRegistry::Program().Find("UIF_Popup_FactoryEvent", "Okay")(nullptr);
        Frame();
        EXPECT_EQ(Viewport::GetOrigin() == before, c.x < 0) << c.x;
        EXPECT_EQ(StackNames().back(), c.fromList ? "UIF_NewsList" : "Idle");
        CloseScreensDownTo(kIdleScreenName);
    }
}

TEST_F(InfoWindows, CompanyWindowListsTheCompaniesAndBuysOnlyWhenAllowed) {
    // The passengers the company carried this year: a count, not money.
    {
        WorldScope scope(game_.GetWorld());
        CreatePlayers();
        ASSERT_NE(GetPlayer(0), nullptr);
        GetPlayer(0)->GetStatistics()->AddToRow(10, 1234);
    }
    Open("UIF_PlayerInfo");
    const auto& labels = Find("UIF_PlayerInfo.uif")->GetControlAs<ListBox>(7)->GetRows();
    const auto& values = Find("UIF_PlayerInfo.uif")->GetControlAs<ListBox>(11)->GetRows();
    ASSERT_FALSE(labels.empty());
    ASSERT_EQ(labels.size(), values.size());
    EXPECT_EQ(labels.back().text, "Passengers carried this year");
    EXPECT_EQ(values.back().text, FormatNumber(1234));
    const UIF_PlayerInfo* window = OpenInGameWindow<UIF_PlayerInfo>();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->Slots().slots, (std::array<int32_t, 4>{0, -1, -1, -1}));
    for (int32_t n = 2; n <= 4; ++n)
        EXPECT_TRUE(Box("UIF_PlayerInfo.uif", n)->IsDisabled()) << n;
    // The own company cannot be bought.
    EXPECT_TRUE(Box("UIF_PlayerInfo.uif", 15)->IsDisabled());
    Handler("UIF_PlayerInfo", "BuyPlayer")(nullptr);
    EXPECT_EQ(window->Slots().slots[0], 0);
    CloseScreensDownTo(kIdleScreenName);
    EXPECT_EQ(OpenInGameWindow<UIF_PlayerInfo>(), nullptr);
}

// The charts draw finished years only: in the first year the frame says so,
// and from the next year on it is clear again. Each legend name has a bar of
// its line's colour just left of it.
TEST_F(InfoWindows, ChartsExplainAnEmptyFrameAndColourTheirLegend) {
    Open("UIF_Charts");
    Dialog* charts = Find("UIF_Charts.uif");
    const Text* note = charts->GetControlAs<Text>(9);
    ASSERT_NE(note, nullptr);
    constexpr int32_t kLayer = 3;
    const uint32_t start = GetUiState().StartYear;
    const std::pair<uint32_t, const char*> cases[] = {{start, "No finished year yet."}, {start + 1, ""}};
    for (const auto& [year, text] : cases) {
        GetGameClock()->SetYear(year);
        ASSERT_EQ(GetGameClock()->GetCurrentYear(), year);
        Engine::ResetFrameLists();
        UIF_Charts::DrawOpenChart(kLayer);
        EXPECT_EQ(note->GetText(), text) << year;
        const std::vector<SceneLine>& lines = Engine::Layer(kLayer)->lines;
        for (const auto& [n, legendColour] : {std::pair{5, 0xFF00FF00u}, std::pair{6, 0xFFFF0000u}}) {
            const std::uint32_t colour = legendColour;
            const UiRect r = charts->GetControlAs<Text>(n)->GetLayoutRecord().Rect;
            const bool swatch = std::any_of(lines.begin(), lines.end(), [&](const SceneLine& l) {
                return l.colour == colour && l.width > 2 && l.y1 == l.y2 && l.y1 > r.top && l.y1 < r.bottom &&
                       l.x2 < r.left && l.x1 >= r.left - 24;
            });
            EXPECT_TRUE(swatch) << "legend " << n << " in " << year;
        }
    }
    CloseScreensDownTo(kIdleScreenName);
}

// The balance sheet and the company window title a company alike: its
// manager's name, then the company's.
TEST_F(InfoWindows, BalanceSheetAndCompanyWindowNameTheCompanyAlike) {
    {
        WorldScope scope(game_.GetWorld());
        CreatePlayers();
        ASSERT_NE(GetPlayer(0), nullptr);
        GetPlayer(0)->SetManagerName("Ada Moor");
        GetPlayer(0)->SetCompanyName("Moor Haulage");
    }
    for (const char* window : {"UIF_PlayerInfo", "UIF_Bilanz"}) {
        Open(window);
        const std::string layout = std::string(window) + ".uif";
        const Text* title = Find(layout.c_str())->GetControlAs<Text>(5);
        ASSERT_NE(title, nullptr) << window;
        EXPECT_EQ(title->GetText(), "Ada Moor - Moor Haulage") << window;
        CloseScreensDownTo(kIdleScreenName);
    }
}

// Escape over a construction dialog drops its pending work as Cancel does
// and goes back to the map, also when another window has the focus; a shown
// message box keeps Escape for itself. The Cancel button only drops the work.
TEST_F(InfoWindows, EscapeDropsPendingConstructionUnlessAMessageBoxIsShown) {
    struct Case {
        const char* window;
        bool messageBox;
        bool dropped;
    };
    const Case cases[] = {
        {"UIF_ConstructTrains", false, true},
        {"UIF_ConstructTrucks", false, true},
        {"UIF_ConstructAircraftsShipsAndMore", false, true},
        {"UIF_ConstructTrains", true, false},
    };
    ShellHooks& hooks = ProgramShellHooks();
    ConstructionSlots planned;
    planned.laid = 0;
    planned.stepCost = planned.runningTotal = 500;
    for (const Case& c : cases) {
        Open(c.window);
        // The Cancel button (a handler called with its button) keeps the dialog.
        GetConstructionUndo().Push(planned);
        Dialog* dialog = Find((std::string(c.window) + ".uif").c_str());
        ASSERT_NE(dialog, nullptr) << c.window;
        Button* button = nullptr;
        for (int32_t n = 0; n < dialog->GetControlCount() && !button; ++n)
            button = dialog->GetControlAs<Button>(n);
        ASSERT_NE(button, nullptr) << c.window;
        HandlerRegistry::Program().Find(c.window, "Cancel")(button);
        EXPECT_TRUE(GetConstructionUndo().IsEmpty()) << c.window;
        EXPECT_EQ(StackNames().back(), c.window);
        GetConstructionUndo().Push(planned);
        // The control bar takes the focus, as a click on it does.
        DialogManager::Program().OpenDialog("ControlBar.uif");
        hooks.messageBoxText = [&c]() -> std::optional<std::string> {
            return c.messageBox ? std::optional<std::string>("Really?") : std::nullopt;
        };
        hooks.gameKey(kUiKeyEscape);
        EXPECT_EQ(GetConstructionUndo().IsEmpty(), c.dropped) << c.window << " box " << c.messageBox;
        EXPECT_EQ(StackNames().back(), c.dropped ? kIdleScreenName : c.window) << c.window;
        hooks.messageBoxText = nullptr;
        GetConstructionUndo().UndoAll();
        CloseScreensDownTo(kIdleScreenName);
    }
}

TEST_F(InfoWindows, RenamingAStationThatIsGoneChangesNothingAndCloses) {
    // The station is kept by its id and looked up again: one pulled down
    // meanwhile is simply not renamed.
    ASSERT_TRUE(OpenStationRename(987654));
    Frame();
    Frame();
    ASSERT_EQ(OpenInGameWindow<UIF_NewStationName>()->StationId(), 987654u);
    Find("UIF_NewStationName.uif")->GetControlAs<Edit>(1)->SetText("Harbour");
    Handler("UIF_NewStationName", "Okay")(nullptr);
    Frame();
    EXPECT_EQ(OpenInGameWindow<UIF_NewStationName>(), nullptr);
    EXPECT_EQ(StackNames(), std::vector<std::string>{"Idle"});
    // Cancel closes the window too; opened by its name it renames nothing.
    Open("UIF_NewCityNameDlg");
    EXPECT_EQ(OpenInGameWindow<UIF_NewCityNameDlg>()->TownIndex(), 0);
    Handler("UIF_NewCityNameDlg", "Cancel")(nullptr);
    Frame();
    EXPECT_EQ(StackNames(), std::vector<std::string>{"Idle"});
    EXPECT_EQ(Find("UIF_NewCityNameDlg.uif"), nullptr);
}

TEST_F(InfoWindows, BuyingAnotherCompanyPostsTheCommandAndTakesItOffTheWindow) {
    WorldScope scope(game_.GetWorld());
    // The window asks the purchase command, as a built game answers it.
    InstallVehicleCommands(game_);
    game_.Handlers().companyPurchase = CanBuyPlayer;
    CreatePlayers();
    ASSERT_TRUE(AddPlayer(std::make_unique<Player>(1), false));
    RulesOf(game_.GetWorld()).StartYear = 1900;
    struct Case {
        uint32_t year;
        bool enabled;
    };
    for (const Case& c : {Case{1920, false}, Case{1921, true}}) {
        GetGameClock()->SetYear(c.year);
        Open("UIF_PlayerInfo");
        const UIF_PlayerInfo* window = OpenInGameWindow<UIF_PlayerInfo>();
        ASSERT_TRUE(window);
        EXPECT_EQ(window->Slots().slots, (std::array<int32_t, 4>{0, 1, -1, -1}));
        Choose("UIF_PlayerInfo.uif", 2, Handler("UIF_PlayerInfo", "Selected"));
        Frame();
        EXPECT_EQ(window->Slots().selected, 1);
        EXPECT_EQ(!Box("UIF_PlayerInfo.uif", 15)->IsDisabled(), c.enabled) << c.year;
        const size_t queued = game_.Session().QueuedMessages();
        Handler("UIF_PlayerInfo", "BuyPlayer")(nullptr);
        EXPECT_EQ(game_.Session().QueuedMessages(), queued + (c.enabled ? 1 : 0));
        EXPECT_EQ(window->Slots().slots[1], c.enabled ? -1 : 1);
        EXPECT_EQ(Box("UIF_PlayerInfo.uif", 2)->IsDisabled(), c.enabled);
        CloseScreensDownTo(kIdleScreenName);
        Frame();
    }
}

// The cursor rectangles the interface asks the window for; (-1, ...) frees.
class ClipRecorder : public CursorHost {
public:
    void SetStockCursor(StockCursor) override {}
    void ShowSystemCursor(bool) override {}
    void SetCursorImage(const CursorImage&) override {}
    CursorImage CursorImageOf(int32_t) override { return {}; }
    void ClipCursor(const UiRect* rect) override { clips.push_back(rect ? *rect : UiRect{-1, -1, -1, -1}); }
    std::vector<UiRect> clips;
};

// A game started or loaded shows the minimap window as its interface state
// says: open or closed, at its size and saved place, once no front-end
// screen is over it. The window of the game before goes without storing
// its own place over the new game's.
TEST_F(InfoWindows, AStartedOrLoadedGameShowsTheMinimapAsItsStateSays) {
    struct Case {
        const char* what;
        bool open, small;
    };
    const Case cases[] = {
        {"closed", false, true}, {"open and small", true, true}, {"open and large", true, false}};
    InterfaceState& ui = InterfaceStateOf();
    ui.window.keepWindowPositions = 1; // windows keep their places
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MiniMapOf().smallSize = 1;
        OpenMiniMapDialog();
        Find("MiniMap_S_Dlg.uif")->MoveTo(10, 20);
        ui.SetMiniMapOpen(c.open);
        ui.SetMiniMapSmall(c.small);
        ui.SetMiniMapPosition(300, 200);
        ScreenStack::InGame().PushScreen(std::make_unique<RecordingWindow>("FE_Main", nullptr));
        RequestMiniMapFromState();
        Frame();
        EXPECT_NE(Find("MiniMap_S_Dlg.uif"), nullptr) << "nothing changes under the front end";
        ASSERT_TRUE(ScreenStack::InGame().CloseTopScreen());
        Frame();
        Dialog* small = Find("MiniMap_S_Dlg.uif");
        Dialog* large = Find("MiniMap_L_Dlg.uif");
        EXPECT_EQ(small != nullptr, c.open && c.small);
        EXPECT_EQ(large != nullptr, c.open && !c.small);
        EXPECT_EQ(MiniMapOf().smallSize, c.small ? 1 : 0);
        EXPECT_EQ(ui.MiniMapOpen(), c.open ? 1 : 0);
        EXPECT_EQ(BarButton(17)->IsChecked(), c.open);
        if (Dialog* window = small ? small : large) {
            EXPECT_EQ(window->GetRect().left, 300);
            EXPECT_EQ(window->GetRect().top, 200);
        }
        EXPECT_EQ(ui.MiniMapX(), 300);
        CloseMiniMapDialog();
    }
    ui.window.keepWindowPositions = 0;
}

TEST_F(InfoWindows, MinimapWindowClickCentresTheViewAndALongPressDragsIt) {
    // Outlives the test's mouse, whatever fails.
    static ClipRecorder host;
    host.clips.clear();
    dialogs_.mouse.SetCursorHost(&host);
    Handler("ControlBar", "ToggleMiniMap")(nullptr);
    Frame();
    Dialog* window = Find("MiniMap_S_Dlg.uif");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(BarButton(17)->IsChecked());
    const UiRect picture = window->GetControl(1)->GetLayoutRecord().Rect;
    // A short click off the picture's centre moves the view there.
    Viewport::Select(0);
    Viewport::CenterOn(32, 32);
    const ScreenPoint before = Viewport::GetOrigin();
    const UiPoint at{picture.left + picture.Width() / 2 + 30, picture.top + picture.Height() / 2};
    Click(at);
    EXPECT_NE(Viewport::GetOrigin(), before);
    // After the click the window the player worked in is active again.
    Frame();
    EXPECT_FALSE(window->IsActive());
    EXPECT_TRUE(Find("UIF_Panel.uif")->IsActive());
    EXPECT_TRUE(host.clips.empty()) << "a click confines nothing";
    // A press held past 400 ms drags the window; its release moves no view.
    const ScreenPoint centred = Viewport::GetOrigin();
    const UiRect was = window->GetRect();
    dialogs_.mouse.RecordMove(at, 0);
    dialogs_.mouse.RecordPress(MouseInput::Button::Left, at, 0, UiDriver::kScreen);
    for (int i = 0; i < 30; ++i)
        Frame();
    // The cursor is held where the whole window stays in the work area.
    ASSERT_EQ(host.clips.size(), 1u);
    const UiRect work = DialogManager::Program().GetUiWorkRect();
    EXPECT_EQ(host.clips[0], (UiRect{work.left + at.x - was.left, work.top + at.y - was.top,
                                     work.right - (was.right - at.x), work.bottom - (was.bottom - at.y)}));
    const UiPoint to{at.x - 40, at.y + 20};
    dialogs_.mouse.RecordMove(to, 0);
    Frame();
    dialogs_.mouse.RecordRelease(MouseInput::Button::Left, to, 0, UiDriver::kScreen);
    Frame();
    EXPECT_EQ(window->GetRect().left, was.left - 40);
    EXPECT_EQ(window->GetRect().top, was.top + 20);
    EXPECT_EQ(Viewport::GetOrigin(), centred);
    Frame();
    ASSERT_EQ(host.clips.size(), 2u);
    EXPECT_EQ(host.clips[1], (UiRect{-1, -1, -1, -1})) << "freed after the drag";
    dialogs_.mouse.SetCursorHost(nullptr);
    // The other size replaces it about the same centre, and back.
    window->MoveTo(400, 300);
    SwitchMiniMapSize();
    Frame();
    EXPECT_EQ(Find("MiniMap_S_Dlg.uif"), nullptr);
    Dialog* large = Find("MiniMap_L_Dlg.uif");
    ASSERT_NE(large, nullptr);
    const UiRect small = was;
    EXPECT_EQ(large->GetRect().left, 400 - small.Width() / 2);
    EXPECT_EQ(large->GetRect().top, 300 - small.Height() / 2);
    const UiRect big = large->GetRect();
    SwitchMiniMapSize();
    Frame();
    ASSERT_NE(Find("MiniMap_S_Dlg.uif"), nullptr);
    EXPECT_EQ(Find("MiniMap_S_Dlg.uif")->GetRect().left, big.left + big.Width() / 4);
    // Its close button still takes a click, though the window hands the
    // activation on after each press.
    const UiRect close = Find("MiniMap_S_Dlg.uif")->GetControl(3)->GetLayoutRecord().Rect;
    dialogs_.painter.images["ui_button_small.tga"] = {16, 64};
    Click({close.left + close.Width() / 2, close.top + close.Height() / 2});
    Frame();
    EXPECT_EQ(Find("MiniMap_S_Dlg.uif"), nullptr);
}

// The minimap window is made when it opens and gone when it closes, beside
// the in-game stack: the screens on it stay as they were. A window closed
// in the middle of a drag frees the cursor, and the next one starts with
// no press of its own.
TEST_F(InfoWindows, TheMinimapWindowGoesWithItsDialogAndTakesItsDragWithIt) {
    static ClipRecorder host;
    host.clips.clear();
    dialogs_.mouse.SetCursorHost(&host);
    EXPECT_EQ(ShownMiniMapWindow(), nullptr);
    Handler("ControlBar", "ToggleMiniMap")(nullptr);
    Frame();
    ASSERT_NE(ShownMiniMapWindow(), nullptr);
    EXPECT_EQ(StackNames(), std::vector<std::string>{kIdleScreenName}) << "no screen of its own";
    Dialog* window = Find("MiniMap_S_Dlg.uif");
    const UiRect picture = window->GetControl(1)->GetLayoutRecord().Rect;
    const UiPoint at{picture.left + picture.Width() / 2 + 30, picture.top + picture.Height() / 2};
    dialogs_.mouse.RecordMove(at, 0);
    dialogs_.mouse.RecordPress(MouseInput::Button::Left, at, 0, UiDriver::kScreen);
    for (int i = 0; i < 30; ++i)
        Frame();
    ASSERT_EQ(host.clips.size(), 1u) << "the drag holds the cursor";
    Handler("MiniMap_S_Dlg", "Close")(nullptr);
    EXPECT_EQ(ShownMiniMapWindow(), nullptr);
    ASSERT_EQ(host.clips.size(), 2u);
    EXPECT_EQ(host.clips[1], (UiRect{-1, -1, -1, -1})) << "freed with the window, before its dialog goes";
    dialogs_.mouse.RecordRelease(MouseInput::Button::Left, at, 0, UiDriver::kScreen);
    Frame();
    // Opened again, a short click centres the view: no drag is left over.
    Handler("ControlBar", "ToggleMiniMap")(nullptr);
    Frame();
    ASSERT_NE(ShownMiniMapWindow(), nullptr);
    Viewport::Select(0);
    Viewport::CenterOn(32, 32);
    const ScreenPoint before = Viewport::GetOrigin();
    const UiRect placed = Find("MiniMap_S_Dlg.uif")->GetRect();
    Click(at);
    EXPECT_NE(Viewport::GetOrigin(), before);
    EXPECT_EQ(Find("MiniMap_S_Dlg.uif")->GetRect().left, placed.left);
    EXPECT_EQ(std::count_if(host.clips.begin(), host.clips.end(),
                            [](const UiRect& clip) { return clip.left != -1; }),
              1)
        << "the click confines nothing";
    dialogs_.mouse.SetCursorHost(nullptr);
    // The game going under the front end takes the window too.
    HideMiniMapWindow();
    EXPECT_EQ(ShownMiniMapWindow(), nullptr);
}
