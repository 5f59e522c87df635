// The game program's command line: the start words the game has always
// taken ("-fe", "-host", "-client", "-playername", "-debug_msg_filter"),
// read from the arguments only (never from the program's path), and the
// options of this build (the display mode, the data folder, headless runs
// driven by an input script).
#pragma once

#include "app/start_config.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct StartWords {
    // Set unless "-fe" stands on the line (and neither "-host" nor "-client").
    bool startImmediately = true;
    bool fullScreen = true;
    bool network = false, host = false;
    std::string serverName;             // at most 20 characters
    std::string playerName = "Unnamed"; // at most 64, read with "-host" or "-client"
    int32_t debugMask = 0;
};

// The start words of the arguments after the program's path: "-fe", "-host"
// and "-client" count anywhere, also inside another argument;
// "-debug_msg_filter N" only as the first two.
StartWords ReadStartWords(const std::vector<std::string>& args);

// The smallest display mode the game opens, as the options screen offers
// none smaller: the control bar alone is 1024 pixels wide.
inline constexpr int32_t kSmallestModeWidth = 1024;
inline constexpr int32_t kSmallestModeHeight = 768;

struct ShellOptions {
    StartWords words;
    bool help = false;
    bool headless = false;
    std::string data = "gamedata";
    std::string input;
    // Frames to run; none runs until the window closes.
    std::optional<uint64_t> frames;
    // --mode WxH[xD] and --windowed: the choice of the display-mode dialog.
    std::optional<DisplayModeRecord> mode;
    bool windowed = false;
};

// The options of the interactive program; false with one line in `error`.
bool ParseShellOptions(const std::vector<std::string>& args, ShellOptions& options, std::string& error);

// Whether `offered` (the display device's modes) has a mode of that size
// and depth; its refresh rate does not matter.
bool OffersDisplayMode(const std::vector<DisplayModeRecord>& offered, const DisplayModeRecord& mode);

// The display mode to open: --mode when given, else the saved one (the
// options screen's choice) when the game can take it and the display offers
// it, else the first such mode of "MD.ini" from 1024 to 1280 wide, else
// 1024 x 768 x 16.
DisplayModeRecord ChooseDisplayMode(const ShellOptions& options, const StartSettings& settings,
                                    const std::optional<DisplayModeRecord>& saved,
                                    const std::vector<DisplayModeRecord>& offered);

// The sizes and depths of `offered` for a message: "640x480, 800x600 (16 or
// 32 bits)".
std::string DescribeDisplayModes(const std::vector<DisplayModeRecord>& offered);

// The usage text of --help.
extern const char kShellUsage[];
