/*
 * Turns the program's arguments into a CommandLine, and picks and describes display modes for the
 * start. ParseCommandLine first has ReadStartWords scan the whole line loosely, then fixes the run
 * from the first word or from words that ask for a game run, and only then walks the arguments
 * through the kOptions table, whose apply functions fill the line. Checks that need several
 * options together wait until that walk is done. The same table serves TakeSharedOption and the
 * option list in CommandLineUsage, so a new entry reaches parsing and help alike.
 */
#include "app/command_line.h"

#include "platform/escaped_text.h"

#include <algorithm>
#include <charconv>

namespace {

// Matches the word anywhere inside an argument, while After wants the whole argument to equal it.
bool Contains(const std::vector<std::string>& args, std::string_view word) {
    for (const std::string& a : args)
        if (a.find(word) != std::string::npos)
            return true;
    return false;
}

// The argument after the first that is exactly `word`, or none.
const std::string* After(const std::vector<std::string>& args, std::string_view word) {
    // The bound i + 1 keeps a word that stands last from matching, as nothing follows it; written
    // as an addition it also holds for an empty list, where size() - 1 would wrap around.
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == word)
            return &args[i + 1];
    return nullptr;
}

} // namespace

// Never fails: words it does not know are passed over, and refusing them is left to
// ParseCommandLine. Only one of the three start words takes effect, -host before -client before
// -fe.
StartWords ReadStartWords(const std::vector<std::string>& args) {
    StartWords w;
    if (Contains(args, "-host")) {
        w.network = w.host = true;
    } else if (Contains(args, "-client")) {
        w.network = true;
        // With -client as the last argument there is no name to take and serverName keeps its
        // default; a longer name is cut to 20 bytes.
        if (const std::string* server = After(args, "-client"))
            w.serverName = server->substr(0, 20);
    } else if (Contains(args, "-fe")) {
        w.startImmediately = w.fullScreen = false;
    }
    // The player name is read only once -host or -client has made this a network start, and is cut
    // to 64 bytes.
    if (w.network)
        if (const std::string* name = After(args, "-playername"))
            w.playerName = name->substr(0, 64);
    if (args.size() >= 2 && args[0] == "-debug_msg_filter") {
        // A signed decimal number, clamped to 32 bits; anything else is 0.
        int64_t mask = 0;
        const std::string& text = args[1];
        // The sign is taken off by hand because from_chars accepts no plus sign at all and no
        // minus sign for an unsigned target.
        const bool negative = !text.empty() && text[0] == '-';
        std::string_view digits = text;
        if (negative || (!text.empty() && text[0] == '+'))
            digits.remove_prefix(1);
        uint64_t magnitude = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
        // An end that has not moved means there were no digits, and the mask stays 0. Digits
        // followed by other text still count: "12abc" gives 12.
        if (end != digits.data() && (error == std::errc() || error == std::errc::result_out_of_range)) {
            // On overflow from_chars leaves magnitude at 0, so the error itself must be tested
            // here. The cap of 2^31 is the size of the lowest 32-bit number; the min below takes
            // one off for positive values. So "-5000000000" becomes -2147483648 and "5000000000"
            // becomes 2147483647.
            if (error == std::errc::result_out_of_range || magnitude > (uint64_t(1) << 31))
                magnitude = uint64_t(1) << 31;
            mask = negative ? -int64_t(magnitude) : int64_t(magnitude);
            mask = std::min<int64_t>(mask, INT32_MAX);
        }
        w.debugMask = int32_t(mask);
    }
    return w;
}

std::string ShownArgument(std::string_view word) {
    constexpr size_t kShownArgumentBytes = 60;
    // The cut comes before the escaping, so the limit counts bytes as typed and the shown text can
    // be longer than 60 characters. The dots appear only when something was cut off.
    std::string out = plat::EscapedText(word.substr(0, kShownArgumentBytes), {.beyondAscii = true});
    return word.size() > kShownArgumentBytes ? out + "..." : out;
}

namespace {

// The runs an option belongs to.
enum OptionRuns : uint8_t {
    // Single bits, so that an entry can belong to several runs and ParseCommandLine can test it
    // against the current run with one &.
    kForGame = 1,   // the game in its window, a game run, a network game
    kForView = 2,   // --view
    kForDemo = 4,   // --engine-demo, --ui-demo
    kForUpdate = 8, // -u
};

// Takes an option's value (empty for a switch) into the line; false with
// the refusal in `error`.
using ApplyOption = bool (*)(CommandLine& line, const std::string& value, std::string& error);

struct OptionEntry {
    const char* name;
    // The value's name in the usage; null for a switch.
    const char* value;
    // A mask of OptionRuns. ParseCommandLine refuses the option when the mask shares no bit with
    // the current run.
    uint8_t runs;
    // Its lines in the usage, '\n' between them; null: named in the forms
    // above the list only.
    const char* help;
    // Null for words that ParseCommandLine handles itself before its loop; met later on the line,
    // such a word is answered with "comes first".
    ApplyOption apply;
};

// Succeeds only when the whole text is a number that fits T, so "12x", an empty text and a leading
// plus sign all fail. The type's range is the only limit for options without a check of their own,
// such as --port and --seed. After a failure `out` may already have changed: "12x" leaves 12 in
// it.
template <typename T>
bool ReadNumber(std::string_view s, T& out) {
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), out);
    return error == std::errc() && end == s.data() + s.size();
}

// "OPTION takes KIND, not 'VALUE'", and false.
bool TakesOnly(std::string& error, const char* option, const char* kind, const std::string& value) {
    // The false lets an apply function end in `check || TakesOnly(...)`, which fills the error
    // only when the check failed.
    error = std::string(option) + " takes " + kind + ", not '" + ShownArgument(value) + "'";
    return false;
}

// The order here is the order of the help text. Many apply functions return the assignment of true
// itself, which sets the field and reports success at once. Those of -fe and -debug_msg_filter
// change nothing, as ReadStartWords has already read these words; their entries keep them from
// being refused as unknown.
const OptionEntry kOptions[] = {
    {"--headless", nullptr, kForGame, "no display: SDL's dummy video driver and the Null render device",
     [](CommandLine& l, const std::string&, std::string&) { return l.shell.headless = true; }},
    {"--data", "FOLDER", kForGame | kForView | kForDemo | kForUpdate,
     "the installation's data (default gamedata)",
     [](CommandLine& l, const std::string& v, std::string&) {
         l.shell.data = v;
         return true;
     }},
    {"--mode", "WxH[xD]", kForGame,
     "the display mode, at least 1024x768 (default: the one chosen in the\noptions, else MD.ini's, else "
     "1024x768x16)",
     [](CommandLine& l, const std::string& v, std::string& error) {
         // A depth of 0 has to become 16 before the checks, which let only 16 and 32 through. The
         // text itself is searched as well, so that a character other than a digit or "x" is
         // refused whatever mode was read from it.
         DisplayModeRecord mode = ParseIniMode(v);
         if (mode.depth == 0)
             mode.depth = 16;
         // A smaller screen would cut off the control bar's right end.
         if (mode.width < kSmallestModeWidth || mode.height < kSmallestModeHeight || mode.width > 4096 ||
             mode.height > 4096 || (mode.depth != 16 && mode.depth != 32) ||
             v.find_first_not_of("0123456789x") != std::string::npos)
             return TakesOnly(error, "--mode",
                              "a size WxH from 1024x768 to 4096x4096 (and a depth of 16 or 32)", v);
         l.shell.mode = mode;
         // Notes that an option of the windowed game was given; CheckGameRun refuses these in a
         // game run without a network.
         return l.windowOptions = true;
     }},
    {"--windowed", nullptr, kForGame, "a window rather than the full screen",
     [](CommandLine& l, const std::string&, std::string&) {
         return l.shell.windowed = l.windowOptions = true;
     }},
    {"--input", "FILE", kForGame | kForView,
     "play a script of input lines (wait, mouse, click, key, press, dump, ...)",
     [](CommandLine& l, const std::string& v, std::string&) {
         l.shell.input = v;
         return l.windowOptions = true;
     }},
    {"--frames", "N", kForGame | kForView | kForDemo, "end after N drawn frames (0: once the window is open)",
     [](CommandLine& l, const std::string& v, std::string& error) {
         // Read into a local first, so that a refused value leaves shell.frames untouched.
         uint64_t n = 0;
         if (!ReadNumber(v, n))
             return TakesOnly(error, "--frames", "a whole number of frames", v);
         l.shell.frames = n;
         return l.windowOptions = true;
     }},
    {"--fullscreen", nullptr, kForDemo, "a demonstration on the full screen",
     [](CommandLine& l, const std::string&, std::string&) { return l.fullScreen = true; }},
    {"-fe", nullptr, kForGame, "start windowed, choose the display mode; Ctrl+Alt+D: the developer menu",
     [](CommandLine&, const std::string&, std::string&) { return true; }},
    {"--new", nullptr, kForGame, "a new game, played headless",
     [](CommandLine& l, const std::string&, std::string&) { return l.newGame = true; }},
    {"--load", "FILE", kForGame | kForView, "a saved game, played headless (with --view: shown)",
     [](CommandLine& l, const std::string& v, std::string&) {
         l.load = v;
         return true;
     }},
    {"--map", "FILE", kForGame, "the new game's map from a map file",
     [](CommandLine& l, const std::string& v, std::string&) {
         l.map = v;
         return true;
     }},
    {"--generate", "SIZE", kForGame | kForView,
     "the new game's map from the map generator, SIZE x SIZE tiles",
     [](CommandLine& l, const std::string& v, std::string& error) {
         // ReadNumber must come first, since the tests after it look at the size it has just
         // stored. An odd size is refused even within the limits: 64 passes where 65 does not.
         if (!ReadNumber(v, l.size) || l.size < 2 || l.size > kLargestMapSide || l.size % 2) {
             error = "--generate takes an even size from 2 to " + std::to_string(kLargestMapSide);
             return false;
         }
         return l.generate = true;
     }},
    {"--seed", "S", kForGame | kForView, "the new map's seed (default: from the clock; with --view 1)",
     [](CommandLine& l, const std::string& v, std::string& error) {
         if (!ReadNumber(v, l.seed))
             return TakesOnly(error, "--seed", "a whole number from 0 to 4294967295", v);
         // A seed of 0 is allowed, so the number cannot tell whether one was given; this flag
         // does, and CheckGameRun uses it to refuse --seed for a client.
         return l.seeded = true;
     }},
    {"--difficulty-switch", nullptr, kForGame, "the new game's difficulty switch: curves keep clear of track",
     [](CommandLine& l, const std::string&, std::string&) { return l.difficultySwitch = true; }},
    {"--train-conflicts", nullptr, kForGame, "the new game's trains conflict",
     [](CommandLine& l, const std::string&, std::string&) { return l.trainConflicts = true; }},
    {"--opponents", "N", kForGame, "computer companies of the new game, 0 to 3",
     [](CommandLine& l, const std::string& v, std::string& error) {
         // "4" is read without trouble but fails the range test, and so ends in TakesOnly just as
         // "x" does.
         return (ReadNumber(v, l.opponents) && l.opponents <= 3) ||
                TakesOnly(error, "--opponents", "a number of computer companies from 0 to 3", v);
     }},
    {"--ticks", "N", kForGame, "frames the headless game plays",
     [](CommandLine& l, const std::string& v, std::string& error) {
         return ReadNumber(v, l.ticks) || TakesOnly(error, "--ticks", "a whole number of frames", v);
     }},
    {"--frame-ms", "MS", kForGame, "game time of a headless frame (default 25)",
     [](CommandLine& l, const std::string& v, std::string& error) {
         if (ReadNumber(v, l.frameMs) && l.frameMs != 0 && l.frameMs <= kLargestFrameMs)
             return true;
         error = "--frame-ms takes 1 to " + std::to_string(kLargestFrameMs) + " ms of game time";
         return false;
     }},
    {"--script", "FILE.cmds", kForGame, "game commands posted at their frames",
     [](CommandLine& l, const std::string& v, std::string&) {
         l.script = v;
         return true;
     }},
    {"--save", "FILE", kForGame | kForView, "save the game at the end",
     [](CommandLine& l, const std::string& v, std::string& error) {
         // An empty name would look the same as no --save at all, because CheckGameRun tells the
         // two apart by whether the text is empty.
         if (v.empty()) {
             error = "--save needs a file name, not an empty one";
             return false;
         }
         l.save = v;
         return true;
     }},
    {"--autosave", "FOLDER", kForGame, "the headless game's autosaves",
     [](CommandLine& l, const std::string& v, std::string&) {
         l.autosaveBase = v;
         return true;
     }},
    {"-host", nullptr, kForGame,
     "host a network game on --port (default 5555) for --players N (1 to 4,\nthe host included); each player "
     "gets a company, slot 0 the host's",
     [](CommandLine& l, const std::string&, std::string&) { return l.multiplayer = l.host = true; }},
    {"-client", "HOST", kForGame,
     "join the network game of HOST; the host hands over its world\n(an empty HOST, \"\": the first host "
     "found on the local network)\n(in the window the host's time runs with real time at the speed its\n"
     "control bar and speed keys set; with --headless and no --input, as the\nhost's turns allow)",
     [](CommandLine& l, const std::string& v, std::string&) {
         // A client is recognised by multiplayer being set while host is not. The server name
         // cannot serve for that, because an empty one is allowed.
         l.server = v;
         return l.multiplayer = true;
     }},
    {"--port", "N", kForGame, "the network game's port (0: one the system chooses)",
     [](CommandLine& l, const std::string& v, std::string& error) {
         return ReadNumber(v, l.port) || TakesOnly(error, "--port", "a port from 0 to 65535", v);
     }},
    {"--players", "N", kForGame, "players of the hosted game, the host included, 1 to 4",
     [](CommandLine& l, const std::string& v, std::string& error) {
         return (ReadNumber(v, l.players) && l.players >= 1 && l.players <= 4) ||
                TakesOnly(error, "--players", "a number of players from 1 to 4, the host included", v);
     }},
    {"--companies", "N", kForGame, "companies of the hosted game, 0 to 4",
     [](CommandLine& l, const std::string& v, std::string& error) {
         return (ReadNumber(v, l.companies) && l.companies <= 4) ||
                TakesOnly(error, "--companies", "a number of companies from 0 to 4", v);
     }},
    {"--wait", "S", kForGame,
     "how long the host waits for its players, a client for its host\n(in the window Escape stops the wait)",
     [](CommandLine& l, const std::string& v, std::string& error) {
         return (ReadNumber(v, l.waitSeconds) && l.waitSeconds != 0 && l.waitSeconds <= 3600) ||
                TakesOnly(error, "--wait", "1 to 3600 seconds", v);
     }},
    {"-playername", "NAME", kForGame,
     "the name the host learns for this player (at most 32 bytes); in a\ngame without a window (--headless, "
     "no "
     "--input) it also names the\nmanager of the player's company",
     [](CommandLine& l, const std::string& v, std::string&) {
         // Kept as given here, apart from the shortened copy that ReadStartWords puts into the
         // start words.
         l.playerName = v;
         return true;
     }},
    // Read by the start words, first on the line only.
    {"-debug_msg_filter", "N", kForGame, "(first) the debug log's categories; not counted elsewhere",
     [](CommandLine&, const std::string&, std::string&) { return true; }},
    {"-u", "UPDATE.ini", kForUpdate,
     "(first) install the update the ini in the data folder describes, then end",
     [](CommandLine& l, const std::string& v, std::string&) {
         l.updateIni = v;
         return true;
     }},
    {"--view", nullptr, kForView, "(first) the world in a window", nullptr},
    {"--engine-demo", nullptr, kForDemo, "(first) the engine's test scene", nullptr},
    {"--ui-demo", nullptr, kForDemo, "(first) the interface's demonstration dialog", nullptr},
    {"--help", nullptr, 0, "this text", nullptr},
};

// Options that make a game of the window a game run.
bool AsksForGameRun(const std::string& word) {
    // Options such as --port, --players and --wait are not listed, so by themselves they do not
    // turn the line into a game run. An option added to kOptions that needs CheckGameRun has to be
    // listed here too.
    static const char* const kRunWords[] = {"--new",
                                            "--load",
                                            "--ticks",
                                            "--script",
                                            "--save",
                                            "--autosave",
                                            "--map",
                                            "--generate",
                                            "--seed",
                                            "--frame-ms",
                                            "--difficulty-switch",
                                            "--train-conflicts",
                                            "--opponents",
                                            "-host",
                                            "-client"};
    for (const char* run : kRunWords)
        if (word == run)
            return true;
    return false;
}

// Compares whole words only. The result points into the static table and stays valid; it is null
// for an unknown word.
const OptionEntry* FindOption(std::string_view word) {
    for (const OptionEntry& entry : kOptions)
        if (word == entry.name)
            return &entry;
    return nullptr;
}

// The checks of a game run's options together, as the old runs made them.
bool CheckGameRun(const CommandLine& l, std::string& error) {
    // Returns false, so each check can refuse and leave in one statement. The first rule broken is
    // the one reported.
    const auto refuse = [&error](const char* text) {
        error = text;
        return false;
    };
    if (l.multiplayer && l.host && !l.server.empty())
        return refuse("give either -host or -client HOST");
    // A network game is exempt because it can itself run in the window.
    if (!l.multiplayer && l.windowOptions)
        return refuse(
            "--input, --frames, --mode and --windowed go with the game in its window, not with --new "
            "or --load");
    if (l.Windowed() && (l.ticks != 0 || !l.script.empty() || !l.save.empty() || !l.autosaveBase.empty()))
        return refuse("--ticks, --script, --save and --autosave go with the network game without a window "
                      "(--headless)");
    // The client has to leave before the next check, which would demand a --new or --load that a
    // client must not have.
    if (l.multiplayer && !l.host) {
        // A client receives its world from the host.
        if (l.newGame || !l.load.empty() || l.generate || !l.map.empty() || l.opponents != 0 || l.seeded ||
            l.difficultySwitch || l.trainConflicts)
            return refuse("-client receives the host's game: no --new, --load or choice of a new world");
        return true;
    }
    // True when both or neither were given: with neither, false == false refuses; with both, true
    // == true does. With --new alone it is true == false, and the line passes.
    if (l.newGame == !l.load.empty())
        return refuse("give either --new or --load FILE");
    if (l.difficultySwitch && !l.newGame)
        return refuse("--difficulty-switch goes with --new (a loaded game keeps its own)");
    if (l.trainConflicts && !l.newGame)
        return refuse("--train-conflicts goes with --new (a loaded game keeps its own)");
    // "--opponents 0" passes with --load, since 0 cannot be told from the option not being given.
    if (l.opponents != 0 && !l.newGame)
        return refuse("--opponents goes with --new (a loaded game keeps its companies)");
    if (!l.map.empty() && (!l.newGame || l.generate))
        return refuse("--map goes with --new and without --generate");
    return true;
}

} // namespace

// On false, `error` holds the refusal and `l` whatever was read up to then, so a caller must not
// start a run from it. l.showUsage tells whether the usage would help with this error.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& l, std::string& error) {
    l = CommandLine();
    error.clear();
    // Read before anything can be refused, so the start words are filled in for help and for a
    // faulty line as well.
    l.shell.words = ReadStartWords(args);
    // Help wins wherever it stands, even behind an unknown option, because this pass ends before
    // any option is checked. "-h" is known only here and has no entry in the table.
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            l.run = ProgramRun::Help;
            l.shell.help = true;
            return true;
        }
    // The run: a first word that names one, else a game run's options.
    const std::string first = args.empty() ? std::string() : args[0];
    // The first argument the loop reads. It is 1 when the first word has been dealt with already,
    // and the refusal for an option of another run then names that word.
    size_t from = 0;
    uint8_t runs = kForGame;
    if (first == "--view" || first == "--engine-demo" || first == "--ui-demo") {
        l.run = first == "--view"      ? ProgramRun::View
                : first == "--ui-demo" ? ProgramRun::UiDemo
                                       : ProgramRun::EngineDemo;
        runs = first == "--view" ? kForView : kForDemo;
        from = 1;
    } else if (first == "-u" && args.size() > 1) {
        // `from` stays 0 here, so the loop meets -u itself and its table entry takes the file name
        // that follows.
        l.run = ProgramRun::Update;
        runs = kForUpdate;
    } else if (first == "-u") {
        // The update switch without its file: the game starts as usual.
        from = 1;
    } else if (std::any_of(args.begin(), args.end(), AsksForGameRun)) {
        l.run = ProgramRun::GameRun;
    }
    for (size_t i = from; i < args.size(); ++i) {
        const std::string& a = args[i];
        const OptionEntry* entry = FindOption(a);
        // Set ahead of the three refusals that concern the option itself and cleared once they are
        // passed. A missing or bad value therefore brings only its own message, without the usage.
        l.showUsage = true;
        if (!entry) {
            error = "unknown option '" + ShownArgument(a) + "'";
            return false;
        }
        // The run words and -u count first only.
        if (!entry->apply || (a == "-u" && i != 0)) {
            error = a + " comes first";
            return false;
        }
        // For "--view --ticks 5" the run's bit is 2 and the option's mask is 1; they share none,
        // so the line is refused with "--ticks does not go with --view".
        if (!(entry->runs & runs)) {
            error = a + " does not go with " + (from ? first : std::string("the game"));
            return false;
        }
        l.showUsage = false;
        std::string value;
        if (entry->value) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            // The next word is the value whatever it looks like, so it may begin with a dash.
            // Moving i past it keeps the loop from reading it as an option.
            value = args[++i];
        }
        if (!entry->apply(l, value, error))
            return false;
    }
    // These checks run after the loop because they compare options that may stand in either order
    // on the line.
    if (l.run == ProgramRun::GameRun)
        return CheckGameRun(l, error);
    // Both sides are equal when neither source of the world was given (true == true) and when both
    // were (false == false); exactly one passes.
    if (l.run == ProgramRun::View && l.load.empty() == !l.generate) {
        error = "--view needs either --load FILE or --generate SIZE";
        l.showUsage = true;
        return false;
    }
    return true;
}
// Reads one option for a caller with its own argument loop. False with an empty error means the
// word is not a shared option and the caller may try it itself; false with a text means it was
// refused. The entry's run mask is not looked at: the list `shared` decides instead.
bool TakeSharedOption(const std::vector<std::string>& args, size_t& i,
                      std::initializer_list<std::string_view> shared, CommandLine& line, std::string& error) {
    error.clear();
    if (i >= args.size() || std::find(shared.begin(), shared.end(), args[i]) == shared.end())
        return false;
    const OptionEntry* entry = FindOption(args[i]);
    if (!entry || !entry->apply)
        return false;
    std::string value;
    if (entry->value) {
        if (i + 1 >= args.size()) {
            error = args[i] + " needs a value";
            return false;
        }
        value = args[i + 1];
    }
    if (!entry->apply(line, value, error))
        return false;
    // i moves onto the value, not past it, so that the caller's own step leads to the next option.
    // It changes only on success; after a refusal it still points at the option.
    i += entry->value ? 1 : 0;
    return true;
}

const std::string& CommandLineUsage() {
    // Put together on the first call and kept, so the returned reference stays valid until the
    // program shuts down.
    static const std::string usage = [] {
        std::string text =
            "usage: marrowdale [--headless] [--data FOLDER] [--mode WxH] [--windowed] [--input FILE]\n"
            "                  [--frames N] [-fe] [-host | -client SERVER] [-playername NAME]\n"
            "                  [-debug_msg_filter N]\n"
            "       marrowdale [--headless] (--new [--map FILE | --generate SIZE] [--seed S] | --load FILE)\n"
            "                  [--ticks N] [--frame-ms MS] [--script FILE.cmds] [--save FILE] [--autosave "
            "FOLDER]\n"
            "                  [--data FOLDER] [--difficulty-switch] [--train-conflicts]\n"
            "                  [--opponents N]\n"
            "       marrowdale -host [--port N] [--players N] [--companies N] [--wait S] [-playername NAME]\n"
            "                  (--new ... | --load FILE) [--mode WxH] [--windowed] [--input FILE]\n"
            "       marrowdale -client HOST [--port N] [--wait S] [-playername NAME] [--mode WxH] "
            "[--windowed]\n"
            "       marrowdale --headless -host ... (--new ... | --load FILE) [--ticks N] [--script "
            "FILE.cmds]\n"
            "                  [--save FILE]\n"
            "       marrowdale --headless -client HOST ... [--ticks N] [--script FILE.cmds] [--save FILE]\n"
            "       marrowdale --view (--load FILE | --generate SIZE [--seed S]) [--frames N] [--data "
            "FOLDER]\n"
            "                  [--input FILE] [--save FILE]\n"
            "       marrowdale --engine-demo | --ui-demo [--data FOLDER] [--fullscreen] [--frames N]\n"
            "       marrowdale -u UPDATE.ini [--data FOLDER]\n"
            "\n"
            "Without --new, --load, -host, -client or a demo the game starts in its window.\n";
        constexpr size_t kHelpColumn = 21;
        for (const OptionEntry& entry : kOptions) {
            if (!entry.help)
                continue;
            std::string head =
                std::string("  ") + entry.name + (entry.value ? std::string(" ") + entry.value : "");
            // Pads to the help column but leaves at least one blank. "  --data FOLDER" has 15
            // characters and grows to 21; "  -debug_msg_filter N" already has 21 and becomes 22,
            // so its help starts one column further right.
            head.resize(std::max(head.size() + 1, kHelpColumn), ' ');
            std::string_view help = entry.help;
            while (!help.empty()) {
                // On the last line find gives npos, which the min turns into the end of the text.
                const size_t lineEnd = std::min(help.find('\n'), help.size());
                text += head;
                text += help.substr(0, lineEnd);
                text += '\n';
                // Drops the line with its '\n'. The last line has none, and removing more than is
                // left would be undefined, hence the min.
                help.remove_prefix(std::min(help.size(), lineEnd + 1));
                // Further lines of the same help get blanks in place of the option's name.
                head.assign(kHelpColumn, ' ');
            }
        }
        text +=
            "A saved game named FILE.mdp is written and read packed.\n"
            "Settings live in $XDG_CONFIG_HOME/marrowdale, saved games in $XDG_DATA_HOME/marrowdale/save,\n"
            "the log and the crash report (errorlog.txt) in $XDG_STATE_HOME/marrowdale.\n";
        return text;
    }();
    return usage;
}

namespace {

// Narrower than what --mode accepts: the width ends at 1280, while the height has no upper limit
// of its own. A 1920x1080 mode is therefore passed over here, though --mode may ask for it.
bool IsGameDisplayMode(const DisplayModeRecord& m) {
    return m.width >= kSmallestModeWidth && m.width <= 1280 && m.height >= kSmallestModeHeight &&
           (m.depth == 16 || m.depth == 32);
}

} // namespace

// Only size and depth are compared; the record's other fields play no part in the match.
bool OffersDisplayMode(const std::vector<DisplayModeRecord>& offered, const DisplayModeRecord& mode) {
    for (const DisplayModeRecord& m : offered)
        if (m.width == mode.width && m.height == mode.height && m.depth == mode.depth)
            return true;
    return false;
}

// Tries the sources in order of precedence: the command line, the saved choice, then the modes of
// the start settings, where the first usable one wins. With a saved 1920x1080x32 and a listed
// 1280x1024x16 that the display offers, the second is chosen.
DisplayModeRecord ChooseDisplayMode(const ShellOptions& options, const StartSettings& settings,
                                    const std::optional<DisplayModeRecord>& saved,
                                    const std::vector<DisplayModeRecord>& offered) {
    // Taken as it is, without asking whether the display offers it.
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
    // The last resort is returned even when `offered` does not contain it, so the caller gets a
    // mode in every case.
    return {1024, 768, 16, 0, 1};
}

// Sizes and depths are gathered apart, each once and in the order first met, so the text does not
// tell which depth belongs to which size. 1024x768x16, 1024x768x32 and 1280x1024x32 give
// "1024x768, 1280x1024 (16 or 32 bits)".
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
    // The test for the first depth comes before the one for the last, so a single depth gets no "
    // or " in front. Three depths read as "8, 16 or 32".
    for (size_t i = 0; i < depths.size(); ++i)
        bits += (i == 0 ? "" : i + 1 == depths.size() ? " or " : ", ") + std::to_string(depths[i]);
    return text.empty() ? "no modes" : text + " (" + bits + " bits)";
}
