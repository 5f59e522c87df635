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
#include <span>

class Game;

// The key table's commands besides scrolling, zoom by page keys, camera
// bookmarks and speed.
enum class KeyCommand : uint8_t {
    CloseTop,       // Alt+F4
    ZoomClosest,    // Shift+F2
    ZoomDefault,    // Shift+F3
    ZoomFarthest,   // Shift+F4
    WaterDetail,    // A: the water's animation and second texture
    Buildings,      // F2
    Trees,          // F3
    Signs,          // F4
    MapOverlay,     // W
    LoadIcons,      // F8
    PlayerColours,  // F11
    SoftwareCursor, // Ctrl+Shift+U
    MiniMap,        // M
    LargeMiniMap,   // Shift+M
    CellMarker,     // Alt+C (and I): the marker of the cell under the mouse
    MoneyUp,        // Ctrl+Shift+G, developer
    MoneyDown,      // Ctrl+Alt+Shift+G, developer
    NextYear,       // Ctrl+Shift+Y, developer
    BlockOverlay,   // Ctrl+F9 (and F9), developer
    VehicleSmoke,   // V: engines' smoke and ships' spray
    MissionWon,     // Ctrl+Alt+W, developer
    MissionLost,    // Ctrl+Alt+L, developer
    SignalsChanged, // Ctrl+Shift+S
    StatsLine,      // Shift+F11, developer: the engine's statistics line
    VictoryEditor,  // Ctrl+Alt+V, developer: the mission's victory conditions
    DeveloperMenu,  // Ctrl+Alt+D, developer start only: the developer's menu
};

struct KeyBinding {
    int32_t key = 0;
    uint16_t modifiers = 0; // plat::kShift | kCtrl | kAlt, exactly
    KeyCommand command = KeyCommand::CloseTop;
    // Changes the world: not taken in a network game.
    bool gameCommand = false;
};
std::span<const KeyBinding> KeyTable();
// The binding of a key with exactly these modifiers, or null.
const KeyBinding* FindKeyBinding(int32_t key, uint16_t modifiers);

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

    // Carries out a command of the key table on the game.
    void RunKeyCommand(KeyCommand command);
    // The software cursor's switch of Ctrl+Shift+U.
    bool SoftwareCursorOn() const { return softwareCursor_; }
    // Shows the cursor the switch chooses (on: the platform's, off: the
    // engine's image): at set-up, at each game start and when the switch
    // changes.
    void SyncCursor();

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
    bool softwareCursor_ = true;
};
