#include "app/main_window.h"

#include "app/arrow_keys.h"
#include "app/shell_hooks.h"
#include "engine/frame.h"
#include "engine/viewport.h"
#include "gameloop/game.h"
#include "gameloop/session.h"
#include "ui/dialog.h"
#include "ui/dialog_manager.h"
#include "ui/mouse_input.h"
#include "ui/screen_stack.h"
#include "ui/ui_input.h"
#include "view/map_view_frame.h"
#include "view/map_view_state.h"
#include "view/sound_system.h"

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
        RequestFullRedraw();
    } else {
        if (game_ != nullptr) {
            rememberedSpeed_ = game_->Clock().GetSpeed();
            game_->Clock().SetSpeed(0.0f);
        }
        SoundSystem::PauseAll();
        arrowsHeld_ = 0;
    }
}

void MainWindow::ToggleStatsOverlay() {
    uint8_t* stats = Engine::StatsOverlayFlag();
    *stats = *stats ? 0 : 1;
    uint8_t* blocks = GetDirtyOverlayMode();
    *blocks = uint8_t((*blocks + 1) % 3);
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
    } else if (key == plat::vk::kF1 + 11) {
        set(1.0f);
    }
}

void MainWindow::ToggleCellInfo() {
    uint8_t& shown = MapViewOf().cursorMarkerShown;
    shown = shown != 0 ? 0 : 1;
}

void MainWindow::KeyDown(const plat::InputEvent& e) {
    // The interface takes its keys (Left, Right, Delete, Enter, Backspace)
    // one a frame; Escape when it is released.
    if (e.key != plat::vk::kEscape)
        keys_.push_back(e);
    if (game_ == nullptr || IsFrontEndScreenOnTop() || IsTextBeingTyped())
        return;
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
            RequestFullRedraw();
        }
    } else if (key == plat::vk::kAdd || key == plat::vk::kSubtract || key == 'P' ||
               key == plat::vk::kF1 + 11) {
        SpeedCommand(key);
    } else if (key == kStatsOverlayKey) {
        ToggleStatsOverlay();
    } else if (key == 'I' && (e.modifiers & (plat::kCtrl | plat::kAlt)) == 0) {
        ToggleCellInfo();
    }
    if (const auto& gameKey = ProgramShellHooks().gameKey)
        gameKey(key);
}

void MainWindow::KeyUp(const plat::InputEvent& e) {
    arrowsHeld_ &= uint8_t(~ArrowOf(e.key));
    if (e.key != plat::vk::kEscape)
        return;
    // Escape closes a shown message box, else over the map screen goes
    // back to the main menu, else goes to the top window (its Cancel). One
    // of these only: the press that closes a window, and so uncovers the
    // map screen, does not leave the game for the main menu as well.
    if (game_ != nullptr) {
        ShellHooks& hooks = ProgramShellHooks();
        if (hooks.closeMessageBox && hooks.closeMessageBox())
            return;
        const Screen* top = ScreenStack::InGame().Top();
        if (top != nullptr && top->name == kIdleScreenName && hooks.returnToMainMenu) {
            hooks.returnToMainMenu(*game_);
            return;
        }
    }
    plat::InputEvent key = e;
    key.type = plat::InputEvent::Type::KeyDown;
    keys_.push_back(key);
}
