// Input scripts: a test's or a demonstration's input to the running game,
// one line a step ("wait 10", "click 512 384", "click 512 384 shift",
// "key escape", "hold tab", "release tab", "press
// FE_Main::EndlessGame", "dump out.json", "news 1 40 52 3", ...). The player of a script puts
// its events into the platform's event queue, so that the game takes them
// as a player's own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct InputLine {
    enum class Kind : uint8_t {
        Wait,       // a = frames
        Mouse,      // a, b = x, y
        Down,       // a = button (1 left, 3 right)
        Up,         // a = button
        Click,      // a, b = x, y; c = button
        Wheel,      // a = steps
        Key,        // a = virtual-key code
        Hold,       // a = virtual-key code, pressed until its Release
        Release,    // a = virtual-key code
        Text,       // text = the characters, UTF-8
        Press,      // text = handler ("Class::Name") or layout with a = widget
        Tile,       // a, b = map tile; c = the button that clicks it, 0 none
        News,       // a = kind, b, c = map place (-1 for none), d = value
        Screenshot, // text = file
        Dump,       // text = file
        Quit,
        During, // the next long operation plays the script in its progress frames
    };
    Kind kind = Kind::Wait;
    int32_t a = 0, b = 0, c = 0, d = 0;
    // The keys held through the line's events (plat::kShift, plat::kCtrl,
    // plat::kAlt): "click X Y shift", "tile X Y left shift", "key a ctrl alt".
    uint16_t held = 0;
    std::string text;
    // press LAYOUT N: set when the widget is named by its number.
    bool byNumber = false;
    // The line's number in the script, for messages.
    int32_t line = 0;
};

// The most lines and the longest script read.
inline constexpr size_t kMaxInputScriptSize = 1 << 20;

// Reads a script; blank lines and lines starting with "#" are skipped.
// False with the first bad line's number and what is wrong in `error`.
bool ParseInputScript(std::string_view text, std::vector<InputLine>& lines, std::string& error);

// The virtual-key code of a key name of the scripts, 0 for an unknown name.
int32_t ScriptKeyCode(std::string_view name);
