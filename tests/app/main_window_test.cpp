#include "app/game_assembly.h"
#include "app/main_window.h"
#include "app/network_game.h"
#include "app/shell_hooks.h"
#include "engine/frame.h"
#include "gameloop/game.h"
#include "gameloop/loopback_carrier.h"
#include "gameloop/new_game.h"
#include "gameloop/session.h"
#include "ui/dialog_manager.h"
#include "ui/screen_stack.h"
#include "view/interface_state.h"
#include "view/map_view_frame.h"
#include "view/map_view_state.h"
#include "view/vehicle_drawing.h"
#include "world/player.h"
#include "world/world.h"

#include <gtest/gtest.h>

namespace {

plat::InputEvent Focus(bool focused) {
    plat::InputEvent e;
    e.type = plat::InputEvent::Type::Focus;
    e.focused = focused;
    return e;
}

plat::InputEvent Key(int32_t key) {
    plat::InputEvent e;
    e.type = plat::InputEvent::Type::KeyDown;
    e.key = key;
    return e;
}

struct MainWindowTest : testing::Test {
    MainWindowTest() {
        StartGame(game.Get(), 1);
        window.SetGame(&game.Get());
    }
    float Speed() { return game.Get().Clock().GetSpeed(); }
    ShellGame game;
    MainWindow window;
};

TEST_F(MainWindowTest, FocusStopsTheFramesAndGivesTheSpeedBack) {
    for (const float speed : {4.0f, 0.0f, 1.0f}) {
        SCOPED_TRACE(speed);
        game.Get().Clock().SetSpeed(speed);
        window.Handle(Focus(false));
        EXPECT_TRUE(window.FrameStopped());
        EXPECT_EQ(Speed(), 0.0f);
        // The window system may tell of a loss, or a gain, twice.
        window.Handle(Focus(false));
        window.Handle(Focus(true));
        EXPECT_FALSE(window.FrameStopped());
        EXPECT_EQ(Speed(), speed);
        window.Handle(Focus(true));
        EXPECT_EQ(Speed(), speed);
    }
    // A gain that follows no loss leaves a paused game paused.
    game.Get().Clock().SetSpeed(0.0f);
    window.Handle(Focus(true));
    EXPECT_EQ(Speed(), 0.0f);
}

TEST_F(MainWindowTest, SpeedKeys) {
    struct Case {
        float before;
        int32_t key;
        float after;
    };
    const Case cases[] = {
        {0.5f, plat::vk::kAdd, 1.0f},
        {1.0f, plat::vk::kAdd, 2.0f},
        {4.0f, plat::vk::kAdd, 8.0f},
        {8.0f, plat::vk::kAdd, 8.0f},
        {4.0f, plat::vk::kSubtract, 2.0f},
        {1.0f, plat::vk::kSubtract, 0.0f},
        {2.0f, 'P', 0.0f},
        {3.0f, plat::vk::kF1 + 11, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " key " << c.key);
        game.Get().Clock().SetSpeed(c.before);
        window.Handle(Key(c.key));
        EXPECT_EQ(Speed(), c.after);
    }
    // The pause key gives back the speed it took; a pause from none gives 1.
    game.Get().Clock().SetSpeed(4.0f);
    window.Handle(Key('P'));
    window.Handle(Key('P'));
    EXPECT_EQ(Speed(), 4.0f);
}

// A window that holds the clock still (a mission's briefing or result)
// keeps it still whatever speed key is pressed.
TEST_F(MainWindowTest, SpeedKeysLeaveAHeldClock) {
    ProgramShellHooks().clockHeld = [] { return true; };
    game.Get().Clock().SetSpeed(0.0f);
    for (const int32_t key : {int32_t(plat::vk::kAdd), int32_t('P'), int32_t(plat::vk::kF1 + 11)}) {
        window.Handle(Key(key));
        EXPECT_EQ(Speed(), 0.0f) << "key " << key;
    }
    ProgramShellHooks().clockHeld = nullptr;
    window.Handle(Key('P'));
    EXPECT_EQ(Speed(), 1.0f);
}

// Under a mission's briefing or difficulty choice, as under the front end,
// the game's keys leave the running game alone; over the map screen they
// act.
TEST_F(MainWindowTest, GameKeysRestUnderTheMissionsStartWindows) {
    ScreenStack& stack = ScreenStack::InGame();
    for (const char* name : {"FE_Main", "UIF_MissionBriefing", "UIF_mission_difficulty", kIdleScreenName}) {
        SCOPED_TRACE(name);
        stack.Clear();
        auto screen = std::make_unique<Screen>();
        screen->name = name;
        stack.PushScreen(std::move(screen));
        const bool acts = std::string(name) == kIdleScreenName;
        game.Get().Clock().SetSpeed(1.0f);
        window.Handle(Key(plat::vk::kAdd));
        EXPECT_EQ(Speed(), acts ? 2.0f : 1.0f);
    }
}

// Holding Tab over the map lets the game's windows give way; not over a
// front-end screen or while a name is typed, and its release or a lost
// focus ends it.
TEST_F(MainWindowTest, TabHeldOverTheMapOnly) {
    DialogManager& manager = DialogManager::Program();
    ScreenStack& stack = ScreenStack::InGame();
    plat::InputEvent up = Key(plat::vk::kTab);
    up.type = plat::InputEvent::Type::KeyUp;
    for (const char* name : {kIdleScreenName, "FE_Main", "DeveloperMenu"}) {
        SCOPED_TRACE(name);
        stack.Clear();
        auto screen = std::make_unique<Screen>();
        screen->name = name;
        stack.PushScreen(std::move(screen));
        window.Handle(Key(plat::vk::kTab));
        EXPECT_EQ(manager.IsTabHeld(), std::string(name) == kIdleScreenName);
        window.Handle(up);
        EXPECT_FALSE(manager.IsTabHeld());
    }
    window.Handle(Key(plat::vk::kTab));
    window.Handle(Focus(false));
    EXPECT_FALSE(manager.IsTabHeld());
    window.Handle(Focus(true));
}

// In a network game the host's speed keys set the speed its time records
// carry to every player; a client's keys change nothing, its own clock
// included.
TEST(MainWindowNetwork, OnlyTheHostsSpeedKeysSetTheSharedSpeed) {
    ShellGame host, client;
    auto hosted = LoopbackCarrier::HostSession(NetworkVersionWord(), [] { return 0u; });
    NetRefusal refusal = NetRefusal::None;
    auto joined = LoopbackCarrier::Join(*hosted, NetworkVersionWord(), refusal);
    ASSERT_TRUE(joined);
    LoopbackCarrier& hostCarrier = *hosted;
    LoopbackCarrier& clientCarrier = *joined;
    host.Get().CreateNetworkSession(std::move(hosted));
    client.Get().CreateNetworkSession(std::move(joined));
    MainWindow hostWindow, clientWindow;
    hostWindow.SetGame(&host.Get());
    clientWindow.SetGame(&client.Get());
    struct Case {
        float before;
        int32_t key;
        float after;
    };
    const Case cases[] = {
        {0.0f, plat::vk::kAdd, 1.0f},      {2.0f, plat::vk::kAdd, 4.0f},      {8.0f, plat::vk::kAdd, 8.0f},
        {4.0f, plat::vk::kSubtract, 2.0f}, {1.0f, plat::vk::kSubtract, 0.0f}, {2.0f, 'P', 0.0f},
        {4.0f, plat::vk::kF1 + 11, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " key " << c.key);
        ASSERT_TRUE(hostCarrier.SetHostSpeed(c.before));
        hostWindow.Handle(Key(c.key));
        EXPECT_EQ(hostCarrier.SpeedFactor(), c.after);
        EXPECT_EQ(hostCarrier.Host()->Speed(), c.after);
        const float clientSpeed = clientCarrier.SpeedFactor();
        clientWindow.Handle(Key(c.key));
        EXPECT_EQ(clientCarrier.SpeedFactor(), clientSpeed);
        EXPECT_EQ(hostCarrier.Host()->Speed(), c.after);
    }
    // The host's pause key gives back the speed it took.
    ASSERT_TRUE(hostCarrier.SetHostSpeed(4.0f));
    hostWindow.Handle(Key('P'));
    hostWindow.Handle(Key('P'));
    EXPECT_EQ(hostCarrier.Host()->Speed(), 4.0f);
}

plat::InputEvent KeyWith(int32_t key, uint16_t modifiers) {
    plat::InputEvent e = Key(key);
    e.modifiers = modifiers;
    return e;
}

// Each key of the table with its modifiers reaches its own command, and
// only with exactly those modifiers.
TEST(KeyTable, KeysFindTheirCommands) {
    using plat::kAlt;
    using plat::kCtrl;
    using plat::kShift;
    const int32_t f1 = plat::vk::kF1;
    struct Case {
        int32_t key;
        uint16_t modifiers;
        KeyCommand command;
    };
    const Case cases[] = {
        {f1 + 3, kAlt, KeyCommand::CloseTop},
        {f1 + 1, kShift, KeyCommand::ZoomClosest},
        {f1 + 2, kShift, KeyCommand::ZoomDefault},
        {f1 + 3, kShift, KeyCommand::ZoomFarthest},
        {'A', 0, KeyCommand::WaterDetail},
        {f1 + 1, 0, KeyCommand::Buildings},
        {f1 + 2, 0, KeyCommand::Trees},
        {f1 + 3, 0, KeyCommand::Signs},
        {'W', 0, KeyCommand::MapOverlay},
        {f1 + 7, 0, KeyCommand::LoadIcons},
        {f1 + 10, 0, KeyCommand::PlayerColours},
        {'U', kCtrl | kShift, KeyCommand::SoftwareCursor},
        {'M', 0, KeyCommand::MiniMap},
        {'M', kShift, KeyCommand::LargeMiniMap},
        {'C', kAlt, KeyCommand::CellMarker},
        {'G', kCtrl | kShift, KeyCommand::MoneyUp},
        {'G', kCtrl | kAlt | kShift, KeyCommand::MoneyDown},
        {'Y', kCtrl | kShift, KeyCommand::NextYear},
        {f1 + 8, kCtrl, KeyCommand::BlockOverlay},
        {f1 + 8, 0, KeyCommand::BlockOverlay},
        {'V', 0, KeyCommand::VehicleSmoke},
        {'W', kCtrl | kAlt, KeyCommand::MissionWon},
        {'L', kCtrl | kAlt, KeyCommand::MissionLost},
        {'S', kCtrl | kShift, KeyCommand::SignalsChanged},
        {f1 + 10, kShift, KeyCommand::StatsLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " with " << c.modifiers);
        const KeyBinding* binding = FindKeyBinding(c.key, c.modifiers);
        ASSERT_NE(binding, nullptr);
        EXPECT_EQ(binding->command, c.command);
    }
    // Other modifiers, or none, are another key.
    EXPECT_EQ(FindKeyBinding('G', kCtrl), nullptr);
    EXPECT_EQ(FindKeyBinding('G', 0), nullptr);
    EXPECT_EQ(FindKeyBinding(f1 + 8, kShift), nullptr);
    EXPECT_EQ(FindKeyBinding('A', kCtrl), nullptr);
}

// The shell's own commands change what the dump and the picture show.
TEST_F(MainWindowTest, TheShellsKeyCommands) {
    WorldScope scope(game.Get().GetWorld());
    *Engine::StatsOverlayFlag() = 1;
    *GetDirtyOverlayMode(CurrentWorld()) = 0;
    // Ctrl+F9 steps the block overlay with the statistics line off.
    for (const uint8_t mode : {1, 2, 0}) {
        window.Handle(KeyWith(plat::vk::kF1 + 8, plat::kCtrl));
        EXPECT_EQ(*GetDirtyOverlayMode(CurrentWorld()), mode);
        EXPECT_EQ(*Engine::StatsOverlayFlag(), 0);
    }
    window.Handle(KeyWith(plat::vk::kF1 + 10, plat::kShift));
    EXPECT_EQ(*Engine::StatsOverlayFlag(), 1);
    window.Handle(KeyWith(plat::vk::kF1 + 10, plat::kShift));
    EXPECT_EQ(*Engine::StatsOverlayFlag(), 0);
    // Alt+C and I: the cell marker.
    const uint8_t marker = MapViewOf().cursorMarkerShown;
    window.Handle(KeyWith('C', plat::kAlt));
    EXPECT_NE(MapViewOf().cursorMarkerShown, marker);
    window.Handle(Key('I'));
    EXPECT_EQ(MapViewOf().cursorMarkerShown, marker);
    // W: the overlay in the view and the interface state alike.
    const uint32_t overlay = MapViewOf().viewToggle;
    window.Handle(Key('W'));
    EXPECT_NE(MapViewOf().viewToggle, overlay);
    EXPECT_EQ(InterfaceStateOf().OverlaySetting(), MapViewOf().viewToggle);
    // A: the water's detail, 0 or 2, kept in the interface state.
    const bool water = MapViewOf().waterDetail != 0;
    window.Handle(Key('A'));
    EXPECT_EQ(MapViewOf().waterDetail, water ? 0 : 2);
    EXPECT_EQ(InterfaceStateOf().WaterSetting(), water ? 0u : 1u);
    // V: the engines' smoke.
    const bool smoke = VehicleDrawStateOf().smoke;
    window.Handle(Key('V'));
    EXPECT_NE(VehicleDrawStateOf().smoke, smoke);
    window.Handle(Key('V'));
    // Money and the year.
    Player* local = GetCurrentPlayer();
    ASSERT_NE(local, nullptr);
    const int64_t money = local->GetMoney();
    window.Handle(KeyWith('G', plat::kCtrl | plat::kShift));
    EXPECT_EQ(local->GetMoney(), money + 1000000);
    window.Handle(KeyWith('G', plat::kCtrl | plat::kAlt | plat::kShift));
    EXPECT_EQ(local->GetMoney(), money + 900000);
    const uint32_t year = game.Get().Clock().GetCurrentYear();
    window.Handle(KeyWith('Y', plat::kCtrl | plat::kShift));
    EXPECT_EQ(game.Get().Clock().GetCurrentYear(), year + 1);
    // Alt+F4 closes as the window's close button does.
    window.Handle(KeyWith(plat::vk::kF1 + 3, plat::kAlt));
    EXPECT_TRUE(window.CloseRequested());
    *GetDirtyOverlayMode(CurrentWorld()) = 0;
}

TEST_F(MainWindowTest, TheCloseRequestIsKept) {
    EXPECT_FALSE(window.CloseRequested());
    plat::InputEvent quit;
    quit.type = plat::InputEvent::Type::Quit;
    window.Handle(quit);
    EXPECT_TRUE(window.CloseRequested());
}

} // namespace
