#include "app/main_window.h"

#include "app/arrow_keys.h"
#include "app/shell_hooks.h"
#include "engine/frame.h"
#include "engine/viewport.h"
#include "gameloop/game.h"
#include "gameloop/session.h"
#include "transport/signals.h"
#include "ui/dialog.h"
#include "ui/dialog_manager.h"
#include "ui/mouse_input.h"
#include "ui/screen_stack.h"
#include "ui/ui_input.h"
#include "view/interface_state.h"
#include "view/map_view_requests.h"
#include "view/map_view_state.h"
#include "view/sound_system.h"
#include "view/vehicle_drawing.h"
#include "world/player.h"
#include "world/world.h"

namespace {

// The key table is off while a dialog's text field takes typed text, so that
// typing a name neither pauses the game nor moves the view.
bool IsTextBeingTyped() {
    for (const Dialog* dialog : DialogManager::Program().GetOpenDialogs())
        if (dialog->IsEditing())
            return true;
    return false;
}

UiRect ScreenRect() {
    return DialogManager::Program().GetUiScreenRect();
}

} // namespace

namespace {

using plat::kAlt;
using plat::kCtrl;
using plat::kShift;
constexpr int32_t F(int32_t n) {
    return plat::vk::kF1 + n - 1;
}

constexpr KeyBinding kKeyTable[] = {
    {F(4), kAlt, KeyCommand::CloseTop},
    {F(2), kShift, KeyCommand::ZoomClosest},
    {F(3), kShift, KeyCommand::ZoomDefault},
    {F(4), kShift, KeyCommand::ZoomFarthest},
    {'A', 0, KeyCommand::WaterDetail},
    {F(2), 0, KeyCommand::Buildings},
    {F(3), 0, KeyCommand::Trees},
    {F(4), 0, KeyCommand::Signs},
    {'W', 0, KeyCommand::MapOverlay},
    {F(8), 0, KeyCommand::LoadIcons},
    {F(11), 0, KeyCommand::PlayerColours},
    {'U', kCtrl | kShift, KeyCommand::SoftwareCursor},
    {'M', 0, KeyCommand::MiniMap},
    {'M', kShift, KeyCommand::LargeMiniMap},
    {'C', kAlt, KeyCommand::CellMarker},
    {'I', 0, KeyCommand::CellMarker},
    {'G', kCtrl | kShift, KeyCommand::MoneyUp, true},
    {'G', kCtrl | kAlt | kShift, KeyCommand::MoneyDown, true},
    {'Y', kCtrl | kShift, KeyCommand::NextYear, true},
    {F(9), kCtrl, KeyCommand::BlockOverlay},
    // F9 alone as well: the key that scripts and players without the
    // modifiers reach (it was F11's before the company colours took it).
    {F(9), 0, KeyCommand::BlockOverlay},
    {'V', 0, KeyCommand::VehicleSmoke},
    {'W', kCtrl | kAlt, KeyCommand::MissionWon, true},
    {'L', kCtrl | kAlt, KeyCommand::MissionLost, true},
    {'S', kCtrl | kShift, KeyCommand::SignalsChanged},
    {F(11), kShift, KeyCommand::StatsLine},
    {'V', kCtrl | kAlt, KeyCommand::VictoryEditor, true},
    {'D', kCtrl | kAlt, KeyCommand::DeveloperMenu},
};

} // namespace

std::span<const KeyBinding> KeyTable() {
    return kKeyTable;
}

const KeyBinding* FindKeyBinding(int32_t key, uint16_t modifiers) {
    modifiers &= kShift | kCtrl | kAlt;
    for (const KeyBinding& b : kKeyTable)
        if (b.key == key && b.modifiers == modifiers)
            return &b;
    return nullptr;
}

MainWindow::MainWindow() = default;
MainWindow::~MainWindow() = default;

void MainWindow::Handle(const plat::InputEvent& e) {
    using Type = plat::InputEvent::Type;
    DialogManager& manager = DialogManager::Program();
    MouseInput& mouse = MouseInput::Program();
    switch (e.type) {
    case Type::Quit:
        closeRequested_ = true;
        break;
    case Type::Focus:
        Focus(e.focused);
        break;
    case Type::MouseMove:
        mouse_ = {e.x, e.y};
        RecordUiInput(e, manager, mouse, ScreenRect());
        break;
    case Type::MouseDown:
    case Type::MouseUp:
        mouse_ = {e.x, e.y};
        if (e.button == 3) {
            rightReleased_ = rightDown_ && e.type == Type::MouseUp;
            rightDown_ = e.type == Type::MouseDown;
        }
        RecordUiInput(e, manager, mouse, ScreenRect());
        break;
    case Type::Wheel:
        RecordUiInput(e, manager, mouse, ScreenRect());
        // The wheel zooms the map, not over a dialog or a front-end screen.
        if (game_ != nullptr && !IsFrontEndScreenOnTop() && !manager.IsMouseOverDialog())
            Viewport::Zoom(e.wheel > 0 ? 0 : 1);
        break;
    case Type::KeyDown:
        KeyDown(e);
        break;
    case Type::KeyUp:
        KeyUp(e);
        break;
    case Type::Text:
        keys_.push_back(e);
        break;
    default:
        break;
    }
}

void MainWindow::BeginFrame() {
    DialogManager& manager = DialogManager::Program();
    while (!keys_.empty() && manager.KeyWord() == 0) {
        const plat::InputEvent key = keys_.front();
        keys_.pop_front();
        RecordUiInput(key, manager, MouseInput::Program(), ScreenRect());
    }
    Engine::SetMousePosition(mouse_.x, mouse_.y);
}

void MainWindow::EndFrame() {
    MouseInput::Program().ConsumeMouseEvents();
    DialogManager::Program().ClearUiKeyInput();
    rightReleased_ = false;
}

void MainWindow::SyncCursor() {
    MouseInput::Program().SyncCursorVisible(softwareCursor_);
}

void MainWindow::Focus(bool focused) {
    // Only a change counts: a second loss in a row would remember the
    // stopped clock, and a gain without a loss would start a paused one.
    if (focused == !frameStop_)
        return;
    frameStop_ = !focused;
    if (focused) {
        if (game_ != nullptr)
            game_->Clock().SetSpeed(rememberedSpeed_);
        SoundSystem::ResumeAll();
        if (game_ != nullptr)
            RequestFullRedraw(game_->GetWorld());
    } else {
        if (game_ != nullptr) {
            rememberedSpeed_ = game_->Clock().GetSpeed();
            game_->Clock().SetSpeed(0.0f);
        }
        SoundSystem::PauseAll();
        arrowsHeld_ = 0;
        // Its release goes to another window.
        DialogManager::Program().SetTabHeld(false);
    }
}

void MainWindow::SpeedCommand(int32_t key) {
    // In a network game the host's keys set every player's speed, as its
    // control bar does; a player who is not the host has no say.
    if (const auto& held = ProgramShellHooks().clockHeld; held && held())
        return;
    NetSession& session = game_->Session();
    const bool network = session.IsNetworkGame();
    if (network && !session.IsHost())
        return;
    LoopClock& clock = game_->Clock();
    const float speed = network ? session.Carrier().SpeedFactor() : clock.GetSpeed();
    const auto set = [&](float to) {
        if (network)
            session.Carrier().SetHostSpeed(to);
        else
            clock.SetSpeed(to);
    };
    if (key == plat::vk::kAdd || key == '=') {
        set(speed < 1.0f ? 1.0f : speed < 8.0f ? speed * 2.0f : speed);
    } else if (key == plat::vk::kSubtract || key == '-') {
        if (speed > 1.0f)
            set(speed / 2.0f);
        else if (speed > 0.0f)
            SpeedCommand('P');
    } else if (key == 'P') {
        if (speed != 0.0f) {
            pausedSpeed_ = speed;
            set(0.0f);
        } else {
            set(pausedSpeed_ > 0.0f ? pausedSpeed_ : 1.0f);
        }
    } else if (key == F(12)) {
        set(1.0f);
    }
}

void MainWindow::RunKeyCommand(KeyCommand command) {
    const auto flip = [](uint8_t& flag) { flag = flag != 0 ? 0 : 1; };
    // The keys act on the game this window shows.
    const auto world = [this]() -> World& { return game_->GetWorld(); };
    switch (command) {
    case KeyCommand::CloseTop:
        closeRequested_ = true;
        return;
    case KeyCommand::ZoomClosest:
        Viewport::Zoom(4);
        return;
    case KeyCommand::ZoomDefault:
        Viewport::Zoom(2);
        return;
    case KeyCommand::ZoomFarthest:
        Viewport::Zoom(3);
        return;
    case KeyCommand::WaterDetail: {
        // The map view's switch and the interface state's, which a save keeps.
        InterfaceState& ui = InterfaceStateOf(world());
        const bool on = ui.WaterSetting() == 0;
        ui.SetWaterSetting(on ? 1 : 0);
        MapViewOf(world()).waterDetail = on ? 2 : 0;
        RequestFullRedraw(world());
        return;
    }
    case KeyCommand::MapOverlay:
        ToggleMapOverlay(world());
        RequestFullRedraw(world());
        return;
    case KeyCommand::SoftwareCursor:
        softwareCursor_ = !softwareCursor_;
        SyncCursor();
        return;
    case KeyCommand::CellMarker:
        flip(MapViewOf(world()).cursorMarkerShown);
        return;
    case KeyCommand::MoneyUp:
    case KeyCommand::MoneyDown:
        if (Player* local = GetCurrentPlayer(world()))
            local->Earn(command == KeyCommand::MoneyUp ? 1000000 : -100000, -1, 0);
        return;
    case KeyCommand::BlockOverlay: {
        // The statistics line stays off while the overlay steps.
        *Engine::StatsOverlayFlag() = 0;
        uint8_t* blocks = GetDirtyOverlayMode(world());
        *blocks = uint8_t((*blocks + 1) % 3);
        RequestFullRedraw(world());
        return;
    }
    case KeyCommand::StatsLine: {
        uint8_t* stats = Engine::StatsOverlayFlag();
        *stats = *stats ? 0 : 1;
        return;
    }
    case KeyCommand::VehicleSmoke: {
        bool& smoke = VehicleDrawStateOf(world()).smoke;
        smoke = !smoke;
        return;
    }
    case KeyCommand::SignalsChanged:
        MarkSignalsDirty(world());
        return;
    case KeyCommand::NextYear:
        game_->SkipYear();
        break;
    case KeyCommand::DeveloperMenu:
        if (const auto& open = ProgramShellHooks().developerMenu)
            open();
        return;
    default:
        break;
    }
    // What the in-game screens carry out (the control bar's toggles, the
    // minimap, the mission's result).
    if (const auto& hook = ProgramShellHooks().keyCommand)
        hook(uint8_t(command), *game_);
}

void MainWindow::KeyDown(const plat::InputEvent& e) {
    // The interface takes its keys (Left, Right, Delete, Enter, Backspace)
    // one a frame; Escape when it is released.
    if (e.key != plat::vk::kEscape)
        keys_.push_back(e);
    else if (!e.repeat)
        escapeDown_ = MapScreenOnTop() ? EscapeDown::OverMap : EscapeDown::OverWindow;
    if (game_ == nullptr || IsTextBeingTyped())
        return;
    // The developer's menu opens over the main menu as well: its first
    // entry starts the game.
    if (const KeyBinding* binding = FindKeyBinding(e.key, e.modifiers);
        binding && binding->command == KeyCommand::DeveloperMenu) {
        RunKeyCommand(binding->command);
        return;
    }
    if (IsFrontEndScreenOnTop())
        return;
    // While Tab is held the game's windows give way to the map: only the
    // bars and the minimap are drawn and take the mouse.
    if (e.key == plat::vk::kTab)
        DialogManager::Program().SetTabHeld(true);
    const int32_t key = e.key;
    const bool shift = (e.modifiers & plat::kShift) != 0;
    if (const uint8_t arrow = ArrowOf(key)) {
        arrowsHeld_ |= arrow;
        ScrollByArrowKey(arrow, arrowsHeld_);
    } else if (key == plat::vk::kPrior || key == plat::vk::kNext) {
        Viewport::Zoom(key == plat::vk::kPrior ? 0 : 1);
    } else if (key >= '0' && key <= '9' && (e.modifiers & (plat::kCtrl | plat::kAlt)) == 0) {
        // Key 1 is bookmark 0, key 0 bookmark 9.
        const int32_t n = key == '0' ? 9 : key - '1';
        Bookmark& mark = bookmarks_[size_t(n)];
        if (shift) {
            const EngineRect r = Viewport::GetRect();
            const MapCell cell = Viewport::ScreenToCell({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
            mark = {cell.x, cell.y};
        } else if (mark.x >= 0) {
            Viewport::CenterOn(mark.x, mark.y);
            RequestFullRedraw(game_->GetWorld());
        }
    } else if (key == plat::vk::kAdd || key == plat::vk::kSubtract || key == 'P' || key == F(12)) {
        SpeedCommand(key);
    } else if (const KeyBinding* binding = FindKeyBinding(key, e.modifiers)) {
        // The world's own commands stay out of a network game: each peer
        // would change its world alone.
        if (!binding->gameCommand || !game_->Session().IsNetworkGame()) {
            WorldScope scope(game_->GetWorld());
            RunKeyCommand(binding->command);
        }
    }
    if (const auto& gameKey = ProgramShellHooks().gameKey)
        gameKey(key);
}

bool MainWindow::MapScreenOnTop() {
    const Screen* top = ScreenStack::InGame().Top();
    return top != nullptr && top->name == kIdleScreenName;
}

void MainWindow::KeyUp(const plat::InputEvent& e) {
    arrowsHeld_ &= uint8_t(~ArrowOf(e.key));
    if (e.key == plat::vk::kTab)
        DialogManager::Program().SetTabHeld(false);
    if (e.key != plat::vk::kEscape)
        return;
    // Escape closes a shown message box, else over the map screen goes
    // back to the main menu, else goes to the top window (its Cancel). One
    // of these only: the press that closes a window, and so uncovers the
    // map screen, does not leave the game for the main menu as well.
    // A press that began over a window (a construction dialog closes as
    // the key goes down) does not leave the map it uncovered either.
    const bool beganOverWindow = escapeDown_ == EscapeDown::OverWindow;
    escapeDown_ = EscapeDown::None;
    if (game_ != nullptr) {
        ShellHooks& hooks = ProgramShellHooks();
        if (hooks.closeMessageBox && hooks.closeMessageBox())
            return;
        if (MapScreenOnTop() && hooks.returnToMainMenu) {
            if (!beganOverWindow)
                hooks.returnToMainMenu(*game_);
            return;
        }
    }
    plat::InputEvent key = e;
    key.type = plat::InputEvent::Type::KeyDown;
    keys_.push_back(key);
}
