// The game program's command line: the start words the game has always
// taken ("-fe", "-host", "-client", "-playername", "-debug_msg_filter"),
// read from the arguments only (never from the program's path), and the
// options of this build (the display mode, the data folder, headless runs
// driven by an input script), read through one table of options.
#pragma once

#include "app/start_config.h"
#include "gameloop/game_communication.h"
#include "gameloop/new_game.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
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

// A headless frame moves the game time at most a minute on, so that the
// clock comes to its largest value only after many frames, the loop's
// catch-up of one frame stays short, and the platform's millisecond timer
// never wraps within one frame.
inline constexpr uint32_t kLargestFrameMs = 60000;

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

// What a command line runs: the game in its window, a game of --new, --load,
// -host or -client (headless, or a network game in the window), the world
// view, a demonstration, the update installer, or the usage.
enum class ProgramRun : uint8_t { Game, GameRun, View, EngineDemo, UiDemo, Update, Help };

// Everything the program's command line says, read by ParseCommandLine
// through one table of options.
struct CommandLine {
    ProgramRun run = ProgramRun::Game;
    // The game's window, its data and its input script; also the data,
    // frames and input of the view and the demonstrations.
    ShellOptions shell;
    // The world of a game run or the view: --new (a map file, a generated
    // map of `size`, else an empty one of `size`) or --load.
    bool newGame = false;
    std::string load;
    std::string map;
    uint32_t size = kNewGameMapSize;
    bool generate = false;
    bool seeded = false;
    uint32_t seed = 0;
    // The new game's difficulty switch: curve pieces keep clear of track.
    bool difficultySwitch = false;
    bool trainConflicts = false;
    // Computer companies a new game starts with, 0 to 3.
    uint32_t opponents = 0;
    // The headless run: its frames, the game time of each, its command
    // script, the save at its end and the autosave's folder (the view saves
    // too).
    uint64_t ticks = 0;
    uint32_t frameMs = 25;
    std::string script;
    std::string save;
    std::string autosaveBase;
    // Network play: -host, or -client with the host's name or address.
    bool multiplayer = false;
    bool host = false;
    std::string server;
    uint16_t port = kDefaultNetPort;
    uint32_t players = 1;
    uint32_t companies = 0;
    uint32_t waitSeconds = 60;
    std::string playerName;
    // The demonstrations' full screen.
    bool fullScreen = false;
    // -u: the update's ini file.
    std::string updateIni;
    // With a refusal: whether the usage helps (an unknown or misplaced
    // option), or the refusal's line says all (a refused value).
    bool showUsage = false;

    // A network game plays in the window unless --headless asks for the
    // game without one (with --input: the window's game driven headless).
    bool Windowed() const { return multiplayer && (!shell.headless || windowOptions); }
    // --input, --frames, --mode or --windowed stood on the line.
    bool windowOptions = false;
};

// Reads the arguments after the program's path; false with one line in
// `error` (and `showUsage` set when the usage should follow it).
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::string& error);

// A word from the command line as a message shows it: bytes outside
// printable ASCII as \xNN, cut to a line.
std::string ShownArgument(std::string_view word);

// For a tool that shares options with the program (mdtool's --data and
// --seed): when args[i] is one of `shared`, reads it and its value through
// the options table into `line`, steps i onto its last word and answers
// true. False when args[i] is none of them (error empty) or its value is
// refused (error says why).
bool TakeSharedOption(const std::vector<std::string>& args, size_t& i,
                      std::initializer_list<std::string_view> shared, CommandLine& line, std::string& error);

// The usage of --help, its options' lines made from the options table.
const std::string& CommandLineUsage();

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
