#include "app/command_line.h"

#include <algorithm>
#include <charconv>

const char kShellUsage[] =
    "usage: marrowdale [--headless] [--data FOLDER] [--mode WxH] [--windowed] [--input FILE]\n"
    "                  [--frames N] [-fe] [-host | -client SERVER] [-playername NAME]\n"
    "                  [-debug_msg_filter N]\n"
    "       marrowdale [--headless] (--new [--map FILE | --generate SIZE] [--seed S] | --load FILE)\n"
    "                  [--ticks N] [--frame-ms MS] [--script FILE.cmds] [--save FILE] [--autosave FOLDER]\n"
    "                  [--data FOLDER] [--difficulty-switch] [--train-conflicts]\n"
    "                  [--opponents N]\n"
    "       marrowdale -host [--port N] [--players N] [--companies N] [--wait S] [-playername NAME]\n"
    "                  (--new ... | --load FILE) [--mode WxH] [--windowed] [--input FILE]\n"
    "       marrowdale -client HOST [--port N] [--wait S] [-playername NAME] [--mode WxH] [--windowed]\n"
    "       marrowdale --headless -host ... (--new ... | --load FILE) [--ticks N] [--script FILE.cmds]\n"
    "                  [--save FILE]\n"
    "       marrowdale --headless -client HOST ... [--ticks N] [--script FILE.cmds] [--save FILE]\n"
    "       marrowdale --view (--load FILE | --generate SIZE [--seed S]) [--frames N] [--data FOLDER]\n"
    "                  [--input FILE] [--save FILE]\n"
    "       marrowdale --engine-demo | --ui-demo [--data FOLDER] [--fullscreen] [--frames N]\n"
    "       marrowdale -u UPDATE.ini [--data FOLDER]\n"
    "\n"
    "Without --new, --load or a demo the game starts in its window.\n"
    "  --headless         no display: SDL's dummy video driver and the Null render device\n"
    "  --data FOLDER      the installation's data (default gamedata)\n"
    "  --mode WxH[xD]     the display mode, at least 1024x768 (default: the one chosen in the\n"
    "                     options, else MD.ini's, else 1024x768x16)\n"
    "  --windowed         a window rather than the full screen\n"
    "  --input FILE       play a script of input lines (wait, mouse, click, key, press, dump, ...)\n"
    "  --frames N         end after N drawn frames (0: once the window is open)\n"
    "  -fe                start windowed\n"
    "  -u UPDATE.ini      (first) install the update the ini in the data folder describes, then end\n"
    "  -host              host a network game on --port (default 5555) for --players N (1 to 4,\n"
    "                     the host included); each player gets a company, slot 0 the host's\n"
    "  -client HOST       join the network game of HOST; the host hands over its world\n"
    "                     (an empty HOST, \"\": the first host found on the local network)\n"
    "                     (in the window the host's time runs with real time at the speed its\n"
    "                     control bar and speed keys set; with --headless and no --input, as the\n"
    "                     host's turns allow)\n"
    "  --wait S           how long the host waits for its players, a client for its host\n"
    "                     (in the window Escape stops the wait)\n"
    "  -playername NAME   the name the host learns for this player (at most 32 bytes); in a\n"
    "                     game without a window (--headless, no --input) it also names the\n"
    "                     manager of the player's company\n"
    "  --help             this text\n"
    "A saved game named FILE.mdp is written and read packed.\n"
    "Settings live in $XDG_CONFIG_HOME/marrowdale, saved games in $XDG_DATA_HOME/marrowdale/save,\n"
    "the log and the crash report (errorlog.txt) in $XDG_STATE_HOME/marrowdale.\n";

namespace {

bool Contains(const std::vector<std::string>& args, std::string_view word) {
    for (const std::string& a : args)
        if (a.find(word) != std::string::npos)
            return true;
    return false;
}

// The argument after the first that is exactly `word`, or none.
const std::string* After(const std::vector<std::string>& args, std::string_view word) {
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == word)
            return &args[i + 1];
    return nullptr;
}

template <typename T>
bool Number(std::string_view s, T& out) {
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), out);
    return error == std::errc() && end == s.data() + s.size();
}

} // namespace

StartWords ReadStartWords(const std::vector<std::string>& args) {
    StartWords w;
    if (Contains(args, "-host")) {
        w.network = w.host = true;
    } else if (Contains(args, "-client")) {
        w.network = true;
        if (const std::string* server = After(args, "-client"))
            w.serverName = server->substr(0, 20);
    } else if (Contains(args, "-fe")) {
        w.startImmediately = w.fullScreen = false;
    }
    if (w.network)
        if (const std::string* name = After(args, "-playername"))
            w.playerName = name->substr(0, 64);
    if (args.size() >= 2 && args[0] == "-debug_msg_filter") {
        // A signed decimal number, clamped to 32 bits; anything else is 0.
        int64_t mask = 0;
        const std::string& text = args[1];
        const bool negative = !text.empty() && text[0] == '-';
        std::string_view digits = text;
        if (negative || (!text.empty() && text[0] == '+'))
            digits.remove_prefix(1);
        uint64_t magnitude = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
        if (end != digits.data() && (error == std::errc() || error == std::errc::result_out_of_range)) {
            if (error == std::errc::result_out_of_range || magnitude > (uint64_t(1) << 31))
                magnitude = uint64_t(1) << 31;
            mask = negative ? -int64_t(magnitude) : int64_t(magnitude);
            mask = std::min<int64_t>(mask, INT32_MAX);
        }
        w.debugMask = int32_t(mask);
    }
    return w;
}

bool ParseShellOptions(const std::vector<std::string>& args, ShellOptions& o, std::string& error) {
    o.words = ReadStartWords(args);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool more = i + 1 < args.size();
        const auto needs = [&](const char* what) {
            error = a + " needs " + what;
            return false;
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--windowed") {
            o.windowed = true;
        } else if (a == "--data") {
            if (!more)
                return needs("a folder");
            o.data = args[++i];
        } else if (a == "--input") {
            if (!more)
                return needs("a file");
            o.input = args[++i];
        } else if (a == "--frames") {
            uint64_t n = 0;
            if (!more || !Number(args[i + 1], n))
                return needs("a whole number of frames");
            o.frames = n;
            ++i;
        } else if (a == "--mode") {
            if (!more)
                return needs("a mode WxH");
            const std::string& value = args[++i];
            DisplayModeRecord mode = ParseIniMode(value);
            if (mode.depth == 0)
                mode.depth = 16;
            // A smaller screen would cut off the control bar's right end.
            if (mode.width < kSmallestModeWidth || mode.height < kSmallestModeHeight || mode.width > 4096 ||
                mode.height > 4096 || (mode.depth != 16 && mode.depth != 32) ||
                value.find_first_not_of("0123456789x") != std::string::npos) {
                error =
                    "--mode takes a size WxH from 1024x768 to 4096x4096 (and a depth of 16 or 32), not '" +
                    value.substr(0, 40) + "'";
                return false;
            }
            o.mode = mode;
        } else if (a == "-fe" || a == "-host") {
        } else if (a == "-client" || a == "-playername") {
            if (more)
                ++i;
        } else if (a == "-debug_msg_filter") {
            if (more)
                ++i;
        } else if (a == "-u" && i == 0 && !more) {
            // The update switch without its file: the game starts as usual.
        } else {
            error = "unknown option '" + a.substr(0, 60) + "'";
            return false;
        }
    }
    return true;
}

namespace {

bool IsGameDisplayMode(const DisplayModeRecord& m) {
    return m.width >= kSmallestModeWidth && m.width <= 1280 && m.height >= kSmallestModeHeight &&
           (m.depth == 16 || m.depth == 32);
}

} // namespace

bool OffersDisplayMode(const std::vector<DisplayModeRecord>& offered, const DisplayModeRecord& mode) {
    for (const DisplayModeRecord& m : offered)
        if (m.width == mode.width && m.height == mode.height && m.depth == mode.depth)
            return true;
    return false;
}

DisplayModeRecord ChooseDisplayMode(const ShellOptions& options, const StartSettings& settings,
                                    const std::optional<DisplayModeRecord>& saved,
                                    const std::vector<DisplayModeRecord>& offered) {
    if (options.mode)
        return *options.mode;
    // A settings file or MD.ini naming a mode this display lacks (edited by
    // hand, or written on another machine) must not keep the game from
    // starting.
    const auto usable = [&](const DisplayModeRecord& m) {
        return IsGameDisplayMode(m) && OffersDisplayMode(offered, m);
    };
    if (saved && usable(*saved))
        return *saved;
    for (const DisplayModeRecord& m : settings.modes)
        if (usable(m))
            return m;
    return {1024, 768, 16, 0, 1};
}

std::string DescribeDisplayModes(const std::vector<DisplayModeRecord>& offered) {
    std::vector<std::pair<int32_t, int32_t>> sizes;
    std::vector<int32_t> depths;
    for (const DisplayModeRecord& m : offered) {
        if (std::find(sizes.begin(), sizes.end(), std::pair(m.width, m.height)) == sizes.end())
            sizes.emplace_back(m.width, m.height);
        if (std::find(depths.begin(), depths.end(), m.depth) == depths.end())
            depths.push_back(m.depth);
    }
    std::string text;
    for (const auto& [w, h] : sizes)
        text += (text.empty() ? "" : ", ") + std::to_string(w) + "x" + std::to_string(h);
    std::string bits;
    for (size_t i = 0; i < depths.size(); ++i)
        bits += (i == 0 ? "" : i + 1 == depths.size() ? " or " : ", ") + std::to_string(depths[i]);
    return text.empty() ? "no modes" : text + " (" + bits + " bits)";
}
