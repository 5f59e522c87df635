// The dump of an input script: the state a test checks, as one JSON object
// (the two screen stacks, the open dialogs, the date, the speed, the
// companies, the save folder, the news count and the message box).
#pragma once

#include <string>
#include <string_view>

class Game;

// The JSON text; `game` may be null before a game runs.
std::string DumpGameState(Game* game, const std::string& saveFolder);

// A text as a JSON string, quotes included; bytes that are not valid UTF-8
// become U+FFFD.
std::string JsonString(std::string_view text);
