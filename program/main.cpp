// marrowdale: the game program. Started plainly it opens the game in its
// window (or headless, driven by an input script). With --new or --load a
// new or loaded game runs headless a number of frames on a clock that
// advances a fixed amount of game time per frame, optionally driven by a
// command script, and is saved. `-host` and `-client` play a network game
// in the window (without one with --headless). `--engine-demo` opens the engine's test
// scene in a window instead, `--ui-demo` the interface's demonstration
// dialog, `--view` the world in a window.
#include "app/background_game.h"
#include "app/command_line.h"
#include "app/engine_demo.h"
#include "app/game_shell.h"
#include "app/game_status.h"
#include "app/message_box.h"
#include "app/network_game.h"
#include "app/progress_screen.h"
#include "app/save_files.h"
#include "app/shell_hooks.h"
#include "app/text_format.h"
#include "app/ui_demo.h"
#include "app/update_installer.h"
#include "app/user_data.h"
#include "app/world_view.h"
#include "app/xdg_folders.h"
#include "data/generated/interface_tables.h"
#include "economy/city.h"
#include "economy/factory.h"
#include "economy/game_data_check.h"
#include "economy/new_world.h"
#include "frontend/campaign.h"
#include "frontend/endless_game.h"
#include "frontend/fe_player.h"
#include "frontend/front_end.h"
#include "game/game_builder.h"
#include "gameloop/command_script.h"
#include "gameloop/enet_carrier.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/map_import.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "ingame/construction_undo.h"
#include "ingame/control_bar.h"
#include "ingame/idle_screen.h"
#include "ingame/in_game_screens.h"
#include "ingame/key_commands.h"
#include "ingame/news_list.h"
#include "ingame/world_tooltip.h"
#include "platform/clock.h"
#include "platform/crash_signals.h"
#include "platform/file.h"
#include "transport/station.h"
#include "ui/handler_registry.h"
#include "vehicles/vehicle.h"
#include "world/game_settings.h"
#include "world/object_manager.h"
#include "world/player.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A frame moves the game time at most a minute on, so that the clock comes
// to its largest value only after many frames, the loop's catch-up of one
// frame stays short, and the platform's millisecond timer never wraps
// within one frame.
constexpr uint32_t kLargestFrameMs = 60000;

struct Options {
    bool newGame = false;
    std::string load;
    std::string map;
    uint32_t size = kNewGameMapSize;
    // --generate: the map comes from the map generator.
    bool generate = false;
    bool seeded = false;
    uint32_t seed = 0;
    // The new game's difficulty switch: curve pieces keep clear of track.
    bool difficultySwitch = false;
    bool trainConflicts = false;
    // Computer companies a new game starts with, 0 to 3.
    uint32_t opponents = 0;
    uint64_t ticks = 0;
    uint32_t frameMs = 25;
    std::string script;
    std::string save;
    std::string autosaveBase;
    // The folder of the game's data: config/MDConfig.gen and config/ingame.txt.
    std::string data = "gamedata";
    // Start-up switches kept for the screens.
    bool frontEnd = false;
    bool multiplayer = false;
    std::string playerName;
    // Network play: -host, or -client with the host's name or address.
    bool host = false;
    std::string server;
    uint16_t port = kDefaultNetPort;
    uint32_t players = 1;
    uint32_t companies = 0;
    uint32_t waitSeconds = 60;
    bool headless = false;
    // Options of the game in its window, handed on to it.
    std::vector<std::string> shellArgs;
    // A network game plays in the window unless --headless asks for the
    // game without one (with --input: the window's game driven headless).
    bool Windowed() const { return multiplayer && (!headless || !shellArgs.empty()); }
};

template <typename T>
bool ParseNumber(const char* text, T& value) {
    std::string_view s(text);
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    return error == std::errc() && end == s.data() + s.size();
}

// Set when an option's value was refused with its own message, which the
// usage would only bury.
bool valueRefused = false;

// A word from the command line as a message shows it: bytes outside
// printable ASCII as \xNN, cut to a line.
std::string Shown(std::string_view word) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < word.size() && i < 60; ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        if (c >= 0x20 && c < 0x7F)
            out += char(c);
        else
            out += std::string{'\\', 'x', kHex[c >> 4], kHex[c & 15]};
    }
    return word.size() > 60 ? out + "..." : out;
}

bool ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        auto value = [&](const char*& out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "marrowdale: %s needs a value\n", argv[i]);
                valueRefused = true;
                return false;
            }
            out = argv[++i];
            return true;
        };
        const char* v = nullptr;
        // A value that is not a number of the option's kind: one line naming
        // both (a missing value is reported by value()).
        auto badNumber = [&](const char* option, const char* kind) {
            if (v)
                std::fprintf(stderr, "marrowdale: %s takes %s, not '%s'\n", option, kind, Shown(v).c_str());
            valueRefused = true;
            return false;
        };
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--input" || a == "--frames" || a == "--mode") {
            if (!value(v))
                return false;
            o.shellArgs.insert(o.shellArgs.end(), {std::string(a), v});
        } else if (a == "--windowed") {
            o.shellArgs.emplace_back(a);
        } else if (a == "--new") {
            o.newGame = true;
        } else if (a == "--load") {
            if (!value(v))
                return false;
            o.load = v;
        } else if (a == "--map") {
            if (!value(v))
                return false;
            o.map = v;
        } else if (a == "--generate") {
            if (!value(v) || !ParseNumber(v, o.size) || o.size < 2 || o.size > kLargestMapSide ||
                o.size % 2) {
                std::fprintf(stderr, "marrowdale: --generate takes an even size from 2 to %u\n",
                             kLargestMapSide);
                valueRefused = true;
                return false;
            }
            o.generate = true;
        } else if (a == "--seed") {
            if (!value(v) || !ParseNumber(v, o.seed))
                return badNumber("--seed", "a whole number from 0 to 4294967295");
            o.seeded = true;
        } else if (a == "--difficulty-switch") {
            o.difficultySwitch = true;
        } else if (a == "--train-conflicts") {
            o.trainConflicts = true;
        } else if (a == "--opponents") {
            if (!value(v) || !ParseNumber(v, o.opponents) || o.opponents > 3)
                return badNumber("--opponents", "a number of computer companies from 0 to 3");
        } else if (a == "--ticks") {
            if (!value(v) || !ParseNumber(v, o.ticks))
                return badNumber("--ticks", "a whole number of frames");
        } else if (a == "--frame-ms") {
            if (!value(v))
                return false;
            if (!ParseNumber(v, o.frameMs) || o.frameMs == 0 || o.frameMs > kLargestFrameMs) {
                std::fprintf(stderr, "marrowdale: --frame-ms takes 1 to %u ms of game time\n",
                             kLargestFrameMs);
                return false;
            }
        } else if (a == "--script") {
            if (!value(v))
                return false;
            o.script = v;
        } else if (a == "--save") {
            if (!value(v))
                return false;
            if (!*v) {
                std::fprintf(stderr, "marrowdale: --save needs a file name, not an empty one\n");
                valueRefused = true;
                return false;
            }
            o.save = v;
        } else if (a == "--autosave") {
            if (!value(v))
                return false;
            o.autosaveBase = v;
        } else if (a == "--data") {
            if (!value(v))
                return false;
            o.data = v;
        } else if (a == "-fe") {
            o.frontEnd = true;
        } else if (a == "-host") {
            o.multiplayer = true;
            o.host = true;
        } else if (a == "-client") {
            if (!value(v))
                return false;
            o.multiplayer = true;
            o.server = v;
        } else if (a == "--port") {
            // 0: a free port of the system's choice (the host says which).
            if (!value(v) || !ParseNumber(v, o.port))
                return badNumber("--port", "a port from 0 to 65535");
        } else if (a == "--players") {
            if (!value(v) || !ParseNumber(v, o.players) || o.players < 1 || o.players > 4)
                return badNumber("--players", "a number of players from 1 to 4, the host included");
        } else if (a == "--wait") {
            if (!value(v) || !ParseNumber(v, o.waitSeconds) || o.waitSeconds == 0 || o.waitSeconds > 3600)
                return badNumber("--wait", "1 to 3600 seconds");
        } else if (a == "--companies") {
            if (!value(v) || !ParseNumber(v, o.companies) || o.companies > 4)
                return badNumber("--companies", "a number of companies from 0 to 4");
        } else if (a == "-playername") {
            if (!value(v))
                return false;
            o.playerName = v;
        } else if (a == "-debug_msg_filter") {
            uint32_t filter = 0;
            if (!value(v) || !ParseNumber(v, filter))
                return badNumber("-debug_msg_filter", "a whole number");
        } else {
            std::fprintf(stderr, "marrowdale: unknown option '%s'\n", Shown(argv[i]).c_str());
            return false;
        }
    }
    if (o.multiplayer && o.host && !o.server.empty()) {
        std::fprintf(stderr, "marrowdale: give either -host or -client HOST\n");
        return false;
    }
    if (!o.multiplayer && !o.shellArgs.empty()) {
        std::fprintf(stderr, "marrowdale: --input, --frames, --mode and --windowed go with the game in its "
                             "window, not with --new or --load\n");
        valueRefused = true;
        return false;
    }
    if (o.Windowed() && (o.ticks != 0 || !o.script.empty() || !o.save.empty() || !o.autosaveBase.empty())) {
        std::fprintf(stderr, "marrowdale: --ticks, --script, --save and --autosave go with the network game "
                             "without a window (--headless)\n");
        valueRefused = true;
        return false;
    }
    if (o.multiplayer && !o.host) {
        // A client receives its world from the host.
        if (o.newGame || !o.load.empty() || o.generate || !o.map.empty() || o.opponents != 0 || o.seeded ||
            o.difficultySwitch || o.trainConflicts) {
            std::fprintf(
                stderr,
                "marrowdale: -client receives the host's game: no --new, --load or choice of a new world\n");
            return false;
        }
        return true;
    }
    if (o.newGame == !o.load.empty()) {
        std::fprintf(stderr, "marrowdale: give either --new or --load FILE\n");
        return false;
    }
    if (o.difficultySwitch && !o.newGame) {
        std::fprintf(stderr,
                     "marrowdale: --difficulty-switch goes with --new (a loaded game keeps its own)\n");
        return false;
    }
    if (o.trainConflicts && !o.newGame) {
        std::fprintf(stderr, "marrowdale: --train-conflicts goes with --new (a loaded game keeps its own)\n");
        return false;
    }
    if (o.opponents != 0 && !o.newGame) {
        std::fprintf(stderr, "marrowdale: --opponents goes with --new (a loaded game keeps its companies)\n");
        return false;
    }
    if (!o.map.empty() && (!o.newGame || o.generate)) {
        std::fprintf(stderr, "marrowdale: --map goes with --new and without --generate\n");
        return false;
    }
    return true;
}

// The game's log on stderr, its flood held back: a script of a million
// refused commands shows the first lines and then how many more there were.
class LogFloodGate {
public:
    LogFloodGate() {
        previous_ = SetGameLogSink([this](const std::string& line) {
            if (++lines_ <= kShownLines)
                std::fprintf(stderr, "%s\n", Escaped(line).c_str());
        });
    }
    ~LogFloodGate() {
        SetGameLogSink(previous_);
        if (lines_ > kShownLines)
            std::fprintf(stderr, "marrowdale: %llu more log lines not shown\n",
                         static_cast<unsigned long long>(lines_ - kShownLines));
    }
    LogFloodGate(const LogFloodGate&) = delete;
    LogFloodGate& operator=(const LogFloodGate&) = delete;

private:
    static constexpr uint64_t kShownLines = 100;

    // A line as the terminal should see it: control bytes, which a file's
    // name or content may bring, as \xNN; characters beyond ASCII kept.
    static std::string Escaped(const std::string& line) {
        static const char kHex[] = "0123456789ABCDEF";
        std::string out;
        for (char ch : line) {
            const unsigned char c = static_cast<unsigned char>(ch);
            if (c < 0x20 || c == 0x7F)
                out += std::string{'\\', 'x', kHex[c >> 4], kHex[c & 15]};
            else
                out += ch;
        }
        return out;
    }
    uint64_t lines_ = 0;
    GameLogSink previous_;
};

// Makes the missing folders of a save file's path; the ones made, deepest
// last.
std::vector<std::filesystem::path> MakeSaveFolders(const std::string& save) {
    std::vector<std::filesystem::path> made;
    std::error_code error;
    for (std::filesystem::path folder = std::filesystem::path(save).parent_path();
         !folder.empty() && !std::filesystem::exists(folder, error); folder = folder.parent_path()) {
        made.insert(made.begin(), folder);
        if (folder == folder.parent_path())
            break;
    }
    for (const std::filesystem::path& folder : made)
        if (!std::filesystem::create_directory(folder, error))
            break;
    return made;
}

void RemoveFolders(const std::vector<std::filesystem::path>& folders) {
    std::error_code error;
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
        std::filesystem::remove(*folder, error);
}

// A script's commands for ticks the run did not reach were never posted:
// said, so that a script longer than the run does not pass unnoticed.
void ReportUnsent(const CommandScriptRunner& runner, uint64_t ticks) {
    if (const uint64_t unsent = runner.UnsentCount())
        std::fprintf(
            stderr,
            "marrowdale: %llu commands of the script are due after the last of the %llu ticks: not sent\n",
            static_cast<unsigned long long>(unsent), static_cast<unsigned long long>(ticks));
}

void PrintSummary(Game& game, uint64_t frames) {
    LoopClock& clock = game.Clock();
    uint64_t ticks = clock.GetTickCount();
    uint32_t dayOfYear = uint32_t(ticks % kCalendarTicksPerYear * 365 / kCalendarTicksPerYear);
    std::printf("date %u, month %u, day %u of the year\n", clock.GetCurrentYear(), clock.GetMonth() + 1,
                dayOfYear + 1);
    std::printf("%llu frames, game time %u ms, %llu date steps, map %u x %u, random state %u\n",
                static_cast<unsigned long long>(frames), clock.GetTime(),
                static_cast<unsigned long long>(ticks), game.MapWidth(), game.MapHeight(),
                game.Random().State());
    uint32_t towns = 0;
    uint64_t inhabitants = 0;
    for (int32_t i = 1; i <= GetCityCount(); ++i) {
        if (const City* city = GetCity(i)) {
            ++towns;
            inhabitants += city->GetPopulation();
        }
    }
    std::vector<MapObject*> factories;
    GetMapObjects(factories, kSelectCategory | kSelectSubtype, kCategoryBuilding, kFactorySubtype, 0);
    std::printf("%u towns, %zu factories (with town centres), %llu inhabitants in the towns\n", towns,
                factories.size(), static_cast<unsigned long long>(inhabitants));
    uint64_t made = 0, madeLast = 0;
    for (const Factory* factory : AllFactories()) {
        made += factory->GetMonthOutput();
        for (const auto& entry : factory->GetOutputs())
            madeLast += uint32_t(factory->GetStore().GetInCounter(entry.first, 1));
    }
    std::printf("factories made %llu units this month, %llu last month\n",
                static_cast<unsigned long long>(made), static_cast<unsigned long long>(madeLast));
    std::printf("%zu vehicles\n", AllVehicles().size());
    if (const Player* local = GetCurrentPlayer())
        std::printf("local company money %lld\n", static_cast<long long>(local->GetMoney()));
    for (uint32_t slot = 0; slot < kGodPlayerSlot; ++slot) {
        const Player* player = GetPlayer(slot);
        if (!player || player->IsHumanPlayer())
            continue;
        uint32_t stations = 0, vehicles = 0;
        for (const Station* station : AllStations())
            stations += uint32_t(station->GetOwner()) == slot ? 1 : 0;
        for (const Vehicle* vehicle : AllVehicles())
            vehicles += uint32_t(vehicle->GetOwner()) == slot ? 1 : 0;
        std::printf("computer company %u money %lld, %u stations, %u vehicles\n", slot,
                    static_cast<long long>(player->GetMoney()), stations, vehicles);
    }
}

// Whether the arguments ask for the headless game of --new or --load rather
// than the game in its window.
bool AsksForHeadlessGame(int argc, char** argv) {
    static const char* const kHeadlessOptions[] = {"--new",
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
                                                   "--opponents"};
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-host") == 0 || std::strcmp(argv[i], "-client") == 0)
            return true;
    for (int i = 1; i < argc; ++i)
        for (const char* option : kHeadlessOptions)
            if (std::strcmp(argv[i], option) == 0)
                return true;
    return false;
}

// The host's world: a new one as the options choose it, or a saved game
// (which replaces a running one, as the front end's load does).
bool MakeWorld(Game& game, const Options& o) {
    if (o.newGame) {
        // Without a seed the game starts from the moment, as a player expects.
        uint32_t seed = o.seeded ? o.seed : uint32_t(plat::Clock::Timestamp() % 12345);
        StartGame(game, seed);
        if (o.generate) {
            NewWorldOptions options;
            options.settings.MapWidth = options.settings.MapHeight = o.size;
            options.seed = seed;
            if (!GenerateNewWorld(game, options)) {
                return false;
            }
            std::printf("generated a map of %u x %u tiles from seed %u\n", o.size, o.size, seed);
        } else if (!o.map.empty()) {
            if (!ImportMapFile(game, o.map)) {
                std::fprintf(stderr, "marrowdale: %s: the map cannot be loaded\n", o.map.c_str());
                return false;
            }
            std::printf("a new game on the map %s of %u x %u tiles\n", o.map.c_str(), game.MapWidth(),
                        game.MapHeight());
        } else if (o.size != kNewGameMapSize) {
            NewGameInit(game, o.size, o.size);
        }
        // Chosen before the game starts, kept and saved with it.
        GetUiState().DifficultySwitch = o.difficultySwitch ? 1 : 0;
        GetUiState().TrainConflicts = o.trainConflicts ? 1 : 0;
        // In a network game the players' companies come first: player n
        // plays slot n, and the computer companies take the slots after.
        if (o.multiplayer && o.host)
            AddNetworkCompanies(std::max(o.players, o.companies));
        for (uint32_t i = 0; i < o.opponents; ++i)
            if (!CreateAIPlayer(-1, 1))
                std::fprintf(stderr, "marrowdale: no free company slot for computer company %u\n", i + 1);
    } else {
        // A load replaces a running game, as the front end's does.
        StartGame(game, 0);
        if (!LoadGame(game, o.load, IsPackedSaveName(o.load)))
            return false;
    }
    // The game found its station layouts or town rules damaged.
    if (!GameDataFault().empty()) {
        std::fprintf(stderr, "marrowdale: %s\n", GameDataFault().c_str());
        return false;
    }
    return true;
}

// The screens over the shell: the in-game screens, the front end, the
// message box, the player's settings file and the news count of the dump.
void InstallProgramScreens() {
    InstallInGameScreens();
    InstallKeyCommands();
    InstallFrontEnd();
    InstallEndlessGameScreens();
    InstallCampaign(HandlerRegistry::Program());
    ShellHooks& hooks = ProgramShellHooks();
    hooks.newsCount = [](Game&) { return uint32_t(NewsList::Items().size()); };
    hooks.messageBoxText = OpenMessageBoxText;
    hooks.mapToolTipText = ShownWorldToolTip;
    hooks.statusText = [] { return ControlBar::StatusText(); };
    hooks.closeMessageBox = CloseMessageBoxWithoutAnswer;
    hooks.readSettings = [] {
        StartUserData(InstallPath(), HandlerRegistry::Program());
        ApplyUserSettings(InstallPath());
    };
    hooks.writeSettings = [] { StopUserData(); };
}

// What the command line asks of the network session.
NetworkStart NetworkStartOf(const Options& o) {
    NetworkStart net;
    net.host = o.host;
    net.server = o.server;
    net.port = o.port;
    net.players = o.players;
    net.companies = o.companies;
    net.waitMs = o.waitSeconds * 1000;
    if (!o.playerName.empty())
        net.playerName = o.playerName.substr(0, 64);
    return net;
}

// The rows of the waiting screen's texts that tell a client why it could
// not join: one for each refusal reason of the host (1 to 5), one for a
// host that did not answer, one for a world that did not arrive.
constexpr int32_t kFirstRefusalRow = 3;
constexpr int32_t kNoAnswerRow = 8;
constexpr int32_t kWorldNotReceivedRow = 9;
// The row a client shows while it looks for a host on the local network.
constexpr int32_t kSearchRow = 10;

int32_t JoinFailureTextRow(NetRefusal refusal) {
    if (refusal == NetRefusal::None)
        return kNoAnswerRow;
    return kFirstRefusalRow + int32_t(refusal) - 1;
}

// The network game in the window: the shell's game hosts or joins the
// session before the first frame; the host's time then runs with real
// time at the speed the host's control bar sets.
bool StartWindowedNetworkGame(Game& game, const Options& o) {
    // The session's texts (the host lost, a player gone, out of sync) reach
    // the player in the message box.
    game.SetMessageSink([](const std::string& text) {
        std::fprintf(stderr, "marrowdale: %s\n", text.c_str());
        ShowMessageBox(text, true);
    });
    // While the peer waits the window shows what for and takes Escape.
    const auto waitText = [](int32_t row) {
        std::string text;
        ProcessDlgTable::GetUIText(row, &text);
        return text;
    };
    const NetworkWaitStep forPlayers = [&waitText](uint32_t have, uint32_t want) {
        return ShowProgramWaitFrame(FormatDatabaseText(waitText(1), {int64_t(have), int64_t(want)}),
                                    int32_t(want ? have * 100 / want : 0));
    };
    const NetworkWaitStep forWorld = [&waitText](uint32_t have, uint32_t) {
        return ShowProgramWaitFrame(waitText(2), int32_t(have));
    };
    const NetworkWaitStep forStart = [&waitText](uint32_t, uint32_t) {
        return ShowProgramWaitFrame(waitText(0), 100);
    };
    const NetworkWaitStep forHost = [&waitText](uint32_t, uint32_t) {
        return ShowProgramWaitFrame(waitText(kSearchRow), 0);
    };
    NetworkStart net = NetworkStartOf(o);
    std::string error;
    NetRefusal refusal = NetRefusal::None;
    // A client given no host looks for one on the local network first.
    const bool found = o.host || !net.server.empty() || FindNetworkHost(net, error, forHost);
    EnetCarrier* carrier = !found   ? nullptr
                           : o.host ? HostNetworkSession(game, net, error)
                                    : JoinNetworkSession(game, net, error, forWorld, &refusal);
    const auto failed = [&error] {
        CloseProgressScreen();
        std::fprintf(stderr, "marrowdale: %s\n", error.c_str());
        return false;
    };
    // A client that could not join (refused, no answer, the world not
    // received) is told why in the window over the front end's game, and
    // comes to the main menu once the box is answered (the menu opened
    // first would cover the box); a player who stopped the wait ends the
    // program.
    const auto backToMenu = [&](int32_t row) {
        CloseProgressScreen();
        std::fprintf(stderr, "marrowdale: %s\n", error.c_str());
        if (error == kNetworkWaitStopped)
            return false;
        game.CreateLocalSession();
        if (!game.IsStarted())
            StartGame(game, 0);
        game.Session().StartSession();
        if (!LoadBackgroundGame(game, o.data, plat::Clock::Timestamp()))
            GameLog("the front end's game did not load; the empty game stays");
        MainMenuPending = 0;
        SetMessageBoxCallback([] { MainMenuPending = 1; });
        ShowMessageBox(waitText(row), true);
        return true;
    };
    if (!carrier)
        return o.host ? failed() : backToMenu(JoinFailureTextRow(refusal));
    if (o.host)
        std::printf("hosting on port %u, waiting for %u players\n", carrier->LocalPort(), o.players);
    else
        std::printf("joined %s as player %u\n", net.server.c_str(), carrier->LocalPlayerId());
    std::fflush(stdout);
    if (o.host) {
        if (!MakeWorld(game, o))
            return false;
        // Every player has the world before the time starts: the window's
        // frames would serve it slowly.
        if (!ShareNetworkWorld(game, *carrier, net, error, forPlayers) ||
            !DeliverNetworkWorld(*carrier, net, error, forPlayers))
            return failed();
        NameOwnNetworkCompany(game, NamedPlayerSettings().CompanyName, NamedPlayerSettings().Playername);
        ColourOwnNetworkCompany(game, GetUserSettings().player.Color, GetUserSettings().player.Logo,
                                AvailableVehicleColour(InstallPath(), GetUserSettings().player.VehicleColor));
        StartRealTimeNetwork(game, *carrier);
        std::printf("the game starts with %u players\n", unsigned(carrier->ConnectedPlayers()));
    } else {
        StartGame(game, 0);
        if (!ReceiveNetworkWorld(game, *carrier, error, forWorld))
            return backToMenu(kWorldNotReceivedRow);
        NameOwnNetworkCompany(game, NamedPlayerSettings().CompanyName, NamedPlayerSettings().Playername);
        ColourOwnNetworkCompany(game, GetUserSettings().player.Color, GetUserSettings().player.Logo,
                                AvailableVehicleColour(InstallPath(), GetUserSettings().player.VehicleColor));
        // The map comes once the host's time runs: a command before would
        // be dropped.
        if (!AwaitNetworkStart(*carrier, error, forStart)) {
            const uint32_t reason = carrier->EndReason();
            return backToMenu(JoinFailureTextRow(reason <= 5 ? NetRefusal(reason) : NetRefusal::Other));
        }
    }
    CloseProgressScreen();
    std::fflush(stdout);
    // The player comes to the map, not to the main menu.
    MainMenuPending = 0;
    return true;
}

int RunWindowedNetworkGame(const Options& o) {
    InstallProgramScreens();
    std::vector<std::string> args = o.shellArgs;
    args.insert(args.end(), {"--data", o.data});
    if (o.headless)
        args.emplace_back("--headless");
    if (o.host)
        args.emplace_back("-host");
    else
        args.insert(args.end(), {"-client", o.server});
    if (!o.playerName.empty())
        args.insert(args.end(), {"-playername", o.playerName});
    return RunGameProgram(args, [&o](Game& game) { return StartWindowedNetworkGame(game, o); });
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kShellUsage, stdout);
            return 0;
        }
    // "-u FILE" as the first words installs an update and ends.
    if (argc > 2 && std::strcmp(argv[1], "-u") == 0) {
        UpdateRun run;
        run.iniName = argv[2];
        run.installFolder = "gamedata";
        if (argc > 4 && std::strcmp(argv[3], "--data") == 0)
            run.installFolder = argv[4];
        const XdgFolders folders;
        MakeFolders(folders.RuntimeDir());
        run.lockPath = folders.RuntimeDir() + "/" + GameShell::kInstanceLockName;
        return RunUpdateInstaller(run);
    }
    if (argc > 1 && std::strcmp(argv[1], "--engine-demo") == 0)
        return RunEngineDemo(argc - 1, argv + 1);
    if (argc > 1 && std::strcmp(argv[1], "--ui-demo") == 0)
        return RunUiDemo(argc - 1, argv + 1);
    if (argc > 1 && std::strcmp(argv[1], "--view") == 0)
        return RunWorldView(argc - 1, argv + 1);
    // Every game of the program, shown or headless, lets its computer
    // companies convert their lines' track.
    InstallComputerTrackConversion();
    if (!AsksForHeadlessGame(argc, argv)) {
        InstallProgramScreens();
        return RunGameProgram(std::vector<std::string>(argv + 1, argv + argc));
    }
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        if (!valueRefused)
            std::fputs(kShellUsage, stderr);
        return 2;
    }
    if (o.Windowed())
        return RunWindowedNetworkGame(o);
    LogFloodGate logGate;
    // The save's place is tried before the run, so that a long run does not
    // end in a save that cannot be written; folders made for the try are
    // taken away again and made for good only when the game is saved.
    if (!o.save.empty()) {
        std::vector<std::filesystem::path> made = MakeSaveFolders(o.save);
        plat::AtomicFileWriter probe(o.save);
        const bool opened = probe.Open();
        if (opened)
            probe.Abandon();
        RemoveFolders(made);
        if (!opened) {
            std::fprintf(stderr, "marrowdale: the game could not be saved: %s\n", probe.Error().c_str());
            return 1;
        }
    }
    std::vector<ScriptedCommand> script;
    if (!o.script.empty()) {
        std::string text, error;
        if (!plat::ReadWholeFile(o.script, text, kMaxCommandScriptSize, &error)) {
            std::fprintf(stderr, "marrowdale: %s: %s\n", Shown(o.script).c_str(), error.c_str());
            return 1;
        }
        if (!ParseCommandScript(text, script, error)) {
            std::fprintf(stderr, "marrowdale: %s: %s\n", Shown(o.script).c_str(), error.c_str());
            return 1;
        }
    }

    // The headless game runs without the texts, so their failure is only
    // reported; damaged game data (its line shown by the log) stops it.
    LoadGameTexts(o.data, false);
    std::string dataFault = GameDataFault();
    if (dataFault.empty() && !CheckGameDataFiles(o.data, dataFault))
        std::fprintf(stderr, "%s\n", dataFault.c_str());
    if (!dataFault.empty())
        return 1;

    // Game time moves only as the frames advance it, so that a run depends on
    // nothing but its inputs.
    plat::Clock::UseFake(0);
    // Islands and town names are looked for in the data folder.
    InstallPath() = o.data;
    Game game;
    GameBuilder().WithView().WithPictures().Assemble(game);
    // The session's texts (the host lost, a player gone) reach the player.
    game.SetMessageSink(
        [](const std::string& text) { std::fprintf(stderr, "marrowdale: %s\n", text.c_str()); });
    NetworkStart net = NetworkStartOf(o);
    EnetCarrier* carrier = nullptr;
    // An interrupt (Ctrl-C, SIGTERM) ends a network game's waits and play
    // at the next step, and the session is left properly, so that the
    // peers hear of it at once rather than when they give up waiting.
    const NetworkWaitStep untilInterrupted = [](uint32_t, uint32_t) { return !plat::ShutdownRequested(); };
    const auto networkFailure = [](const std::string& error) {
        std::fprintf(stderr, "marrowdale: %s\n",
                     plat::ShutdownRequested() ? kNetworkInterrupted : error.c_str());
        return 1;
    };
    if (o.multiplayer) {
        plat::InstallShutdownSignals();
        std::string error;
        if (!o.host && net.server.empty() && !FindNetworkHost(net, error, untilInterrupted))
            return networkFailure(error);
        carrier = o.host ? HostNetworkSession(game, net, error)
                         : JoinNetworkSession(game, net, error, untilInterrupted);
        if (!carrier)
            return networkFailure(error);
        if (o.host)
            std::printf("hosting on port %u, waiting for %u players\n", carrier->LocalPort(), o.players);
        else
            std::printf("joined %s as player %u\n", net.server.c_str(), carrier->LocalPlayerId());
        std::fflush(stdout);
    }
    if (o.multiplayer && !o.host) {
        StartGame(game, 0);
        std::string error;
        if (!ReceiveNetworkWorld(game, *carrier, error, untilInterrupted))
            return networkFailure(error);
        std::printf("received the host's game\n");
        std::fflush(stdout);
    } else if (!MakeWorld(game, o)) {
        return 1;
    }
    if (!o.autosaveBase.empty()) {
        game.Autosave().enabled = true;
        game.Autosave().baseFolder = o.autosaveBase;
        // The autosaves are named as the load and save screens name them.
        game.Autosave().name = GetAutosaveName();
    }

    if (carrier && o.host) {
        std::string error;
        if (!ShareNetworkWorld(game, *carrier, net, error, untilInterrupted))
            return networkFailure(error);
        StartNetworkTime(game, *carrier);
        std::printf("the game starts with %u players\n", unsigned(carrier->ConnectedPlayers()));
        std::fflush(stdout);
    }
    // Without a window there are no player's settings: the player's name
    // given on the command line, as the host learns it, names the
    // company's manager on every peer.
    if (carrier && !o.playerName.empty())
        NameOwnNetworkCompany(game, "", carrier->PlayerName());
    if (carrier && !o.script.empty()) {
        // A peer's commands are its own company's: read again now that the
        // peer knows its slot.
        std::string text, error;
        plat::ReadWholeFile(o.script, text, kMaxCommandScriptSize, &error);
        script.clear();
        if (!ParseCommandScript(text, script, error)) {
            std::fprintf(stderr, "marrowdale: %s: %s\n", Shown(o.script).c_str(), error.c_str());
            return 1;
        }
    }
    CommandScriptRunner runner(game, std::move(script));
    if (carrier) {
        std::string error;
        const bool played = PlayNetworkTicks(game, *carrier, runner, o.ticks, error, {},
                                             [] { return plat::ShutdownRequested(); });
        if (!played)
            std::fprintf(stderr, "marrowdale: %s\n", error.c_str());
        WorldScope scope(game.GetWorld());
        PrintSummary(game, o.ticks);
        if (played)
            ReportUnsent(runner, o.ticks);
        std::printf("%s\n", game.Session().Carrier().InSync() ? "In Sync." : "Out of Sync.");
        bool saved = true;
        if (played && !o.save.empty()) {
            MakeSaveFolders(o.save);
            saved = SaveGame(game, o.save, IsPackedSaveName(o.save));
            if (saved)
                std::printf("saved to %s\n", o.save.c_str());
        }
        EndNetworkSession(*carrier, plat::ShutdownRequested());
        return played && saved ? 0 : 1;
    }
    for (uint64_t frame = 0; frame < o.ticks; ++frame) {
        runner.PostDue(frame);
        game.AdvanceFrame(o.frameMs);
        game.Step();
    }
    PrintSummary(game, o.ticks);
    if (!o.script.empty())
        std::printf("%llu commands refused\n", static_cast<unsigned long long>(runner.RefusedCount()));
    ReportUnsent(runner, o.ticks);

    if (!o.save.empty()) {
        MakeSaveFolders(o.save);
        if (!SaveGame(game, o.save, IsPackedSaveName(o.save)))
            return 1;
        std::printf("saved to %s\n", o.save.c_str());
    }
    return 0;
}
