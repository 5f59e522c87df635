// The main window's message handling: the platform's input events become
// the interface's input state (mouse, keys, typed text) and the game's
// keyboard commands (the key table: scrolling, zoom, camera bookmarks,
// speed); focus stops and restarts the frames, the speed and the sound; the
// close request ends the program.
#pragma once

#include "platform/video/window.h"

#include <array>
#include <cstdint>
#include <deque>

class Game;

class MainWindow {
public:
    MainWindow();
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // The game the commands act on (null: none runs).
    void SetGame(Game* game) { game_ = game; }
    // Handles one event of the window.
    void Handle(const plat::InputEvent& event);
    // Once a frame before the screens run: hands the interface the next
    // waiting key (it reads one a frame) and the view its mouse state.
    void BeginFrame();
    // Once a frame after the screens ran: the frame's clicks are used up.
    void EndFrame();

    // Set by the close request (the window's close button, Alt+F4).
    bool CloseRequested() const { return closeRequested_; }
    // The close was not carried out: the window goes on.
    void KeepOpen() { closeRequested_ = false; }
    // Set while the window has no focus: the screens are not updated.
    bool FrameStopped() const { return frameStop_; }

    // The map view's mouse: the position and the right button.
    plat::DevicePoint Mouse() const { return mouse_; }
    bool RightDown() const { return rightDown_; }
    bool RightReleased() const { return rightReleased_; }

    // Camera bookmarks 0 to 9: a map cell each, (-1, -1) when empty.
    struct Bookmark {
        int32_t x = -1, y = -1;
    };
    const std::array<Bookmark, 10>& Bookmarks() const { return bookmarks_; }

    // F11 shows the engine's statistics line and steps the map view's block
    // overlay through its three modes.
    static constexpr int32_t kStatsOverlayKey = plat::vk::kF1 + 10;
    void ToggleStatsOverlay();
    // Key I: the marker of the map cell under the mouse shows or goes.
    static void ToggleCellInfo();

private:
    void KeyDown(const plat::InputEvent& event);
    void KeyUp(const plat::InputEvent& event);
    void Focus(bool focused);
    void SpeedCommand(int32_t key);
    static bool MapScreenOnTop();

    Game* game_ = nullptr;
    bool closeRequested_ = false;
    bool frameStop_ = false;
    float rememberedSpeed_ = 1.0f;
    // The speed before a pause by key, given back by the next.
    float pausedSpeed_ = 0.0f;
    plat::DevicePoint mouse_{512, 384};
    bool rightDown_ = false, rightReleased_ = false;
    uint8_t arrowsHeld_ = 0;
    std::deque<plat::InputEvent> keys_;
    // Where the Escape key went down: over the bare map or over a window.
    enum class EscapeDown : uint8_t { None, OverMap, OverWindow };
    EscapeDown escapeDown_ = EscapeDown::None;
    std::array<Bookmark, 10> bookmarks_{};
};
