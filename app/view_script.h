// The scripted input of the --view window: an input script's lines (see
// input_script.h) as events, each stamped with the frame it comes in.
#pragma once

#include "app/input_script.h"

#include <cstdint>
#include <string>
#include <vector>

struct ViewInput {
    uint64_t frame = 0;
    InputLine::Kind kind = InputLine::Kind::Quit; // Key, Mouse, Wheel or Quit
    int32_t a = 0, b = 0;
};

// The view takes "wait", "key", "mouse", "wheel" and "quit"; a wait moves
// the lines after it that many frames on. False with the first other line's
// number in `error`.
bool ViewInputOf(const std::vector<InputLine>& lines, std::vector<ViewInput>& out, std::string& error);

// Reads a script's text and turns it into the view's events.
bool ParseViewScript(std::string_view text, std::vector<ViewInput>& out, std::string& error);
