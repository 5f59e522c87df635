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
#include "ingame/control_bar.h"
#include "ingame/idle_screen.h"
#include "ingame/in_game_screens.h"
#include "ingame/key_commands.h"
#include "ingame/news_list.h"
#include "ingame/world_tooltip.h"
#include "platform/clock.h"
#include "platform/crash_signals.h"
#include "platform/escaped_text.h"
#include "platform/file.h"
#include "transport/station.h"
#include "ui/handler_registry.h"
#include "vehicles/vehicle.h"
#include "world/game_settings.h"
#include "world/object_manager.h"
#include "world/player.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The game's log on stderr, its flood held back: a script of a million
// refused commands shows the first lines and then how many more there were.
class LogFloodGate {
public:
    LogFloodGate() {
        previous_ = SetGameLogSink([this](const std::string& line) {
            if (++lines_ <= kShownLines)
                std::fprintf(stderr, "%s\n", plat::EscapedText(line).c_str());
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
    for (int32_t i = 1; i <= GetCityCount(game.GetWorld()); ++i) {
        if (const City* city = GetCity(game.GetWorld(), i)) {
            ++towns;
            inhabitants += city->GetPopulation();
        }
    }
    std::vector<MapObject*> factories;
    GetMapObjects(game.GetWorld(), factories, kSelectCategory | kSelectSubtype, kCategoryBuilding,
                  kFactorySubtype, 0);
    std::printf("%u towns, %zu factories (with town centres), %llu inhabitants in the towns\n", towns,
                factories.size(), static_cast<unsigned long long>(inhabitants));
    uint64_t made = 0, madeLast = 0;
    for (const Factory* factory : AllFactories(game.GetWorld())) {
        made += factory->GetMonthOutput();
        for (const auto& entry : factory->GetOutputs())
            madeLast += uint32_t(factory->GetStore().GetInCounter(entry.first, 1));
    }
    std::printf("factories made %llu units this month, %llu last month\n",
                static_cast<unsigned long long>(made), static_cast<unsigned long long>(madeLast));
    std::printf("%zu vehicles\n", AllVehicles(game.GetWorld()).size());
    if (const Player* local = GetCurrentPlayer(game.GetWorld()))
        std::printf("local company money %lld\n", static_cast<long long>(local->GetMoney()));
    for (uint32_t slot = 0; slot < kGodPlayerSlot; ++slot) {
        const Player* player = GetPlayer(game.GetWorld(), slot);
        if (!player || player->IsHumanPlayer())
            continue;
        uint32_t stations = 0, vehicles = 0;
        for (const Station* station : AllStations(game.GetWorld()))
            stations += uint32_t(station->GetOwner()) == slot ? 1 : 0;
        for (const Vehicle* vehicle : AllVehicles(game.GetWorld()))
            vehicles += uint32_t(vehicle->GetOwner()) == slot ? 1 : 0;
        std::printf("computer company %u money %lld, %u stations, %u vehicles\n", slot,
                    static_cast<long long>(player->GetMoney()), stations, vehicles);
    }
}

// Whether the game's start read its game data (the station layouts, the
// town plan rules) whole; when not, says why: no game runs on it.
bool GameDataRead(const LoadResult& started) {
    if (!started)
        std::fprintf(stderr, "marrowdale: %s\n", started.Reason().c_str());
    return started.Ok();
}

// The host's world: a new one as the options choose it, or a saved game
// (which replaces a running one, as the front end's load does).
bool MakeWorld(Game& game, const CommandLine& o) {
    if (o.newGame) {
        // Without a seed the game starts from the moment, as a player expects.
        uint32_t seed = o.seeded ? o.seed : uint32_t(plat::Clock::Timestamp() % 12345);
        if (!GameDataRead(StartGame(game, seed)))
            return false;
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
            if (!GameDataRead(NewGameInit(game, o.size, o.size)))
                return false;
        }
        // Chosen before the game starts, kept and saved with it.
        game.GetWorld().uiState.DifficultySwitch = o.difficultySwitch ? 1 : 0;
        game.GetWorld().uiState.TrainConflicts = o.trainConflicts ? 1 : 0;
        // In a network game the players' companies come first: player n
        // plays slot n, and the computer companies take the slots after.
        if (o.multiplayer && o.host)
            AddNetworkCompanies(game.GetWorld(), std::max(o.players, o.companies));
        for (uint32_t i = 0; i < o.opponents; ++i)
            if (!CreateAIPlayer(game.GetWorld(), -1, 1))
                std::fprintf(stderr, "marrowdale: no free company slot for computer company %u\n", i + 1);
    } else {
        // A load replaces a running game, as the front end's does.
        if (!GameDataRead(StartGame(game, 0)))
            return false;
        if (!LoadGame(game, o.load, IsPackedSaveName(o.load)))
            return false;
    }
    return true;
}

// The screens over the shell: the in-game screens, the front end, the
// message box, the player's settings file and the news count of the dump.
void InstallProgramScreens() {
    ShellHooks& hooks = ProgramShellHooks();
    hooks.installScreens = [] {
        InstallInGameScreens();
        InstallKeyCommands();
        InstallFrontEnd();
        InstallEndlessGameScreens();
        InstallCampaign(HandlerRegistry::Program());
    };
    hooks.newsCount = [](Game& game) { return uint32_t(NewsList::Items(game.GetWorld()).size()); };
    hooks.messageBoxText = OpenMessageBoxText;
    hooks.mapToolTipText = ShownWorldToolTip;
    hooks.statusText = [] { return StatusLine(); };
    hooks.closeMessageBox = CloseMessageBoxWithoutAnswer;
    hooks.readSettings = [] {
        StartUserData(InstallPath(), HandlerRegistry::Program());
        ApplyUserSettings(InstallPath());
    };
    hooks.writeSettings = [] { StopUserData(); };
}

// What the command line asks of the network session.
NetworkStart NetworkStartOf(const CommandLine& o) {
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
bool StartWindowedNetworkGame(Game& game, const CommandLine& o) {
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
        if (!GameDataRead(StartGame(game, 0)))
            return false;
        game.Session().StartSession();
        if (!LoadBackgroundGame(game, o.shell.data, plat::Clock::Timestamp()))
            GameLog("the front end's game did not load; the empty game stays");
        MapFlags().mainMenuPending = 0;
        SetMessageBoxCallback([] { MapFlags().mainMenuPending = 1; });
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
        if (const LoadResult started = StartGame(game, 0); !started) {
            error = started.Reason();
            return failed();
        }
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
    MapFlags().mainMenuPending = 0;
    return true;
}

int RunWindowedNetworkGame(const CommandLine& o) {
    InstallProgramScreens();
    return RunGameProgram(o.shell, [&o](Game& game) { return StartWindowedNetworkGame(game, o); });
}

// Tries the save's place before the run, so that a long run does not end
// in a save that cannot be written; folders made for the try are taken away
// again and made for good only when the game is saved.
bool CheckSavePlace(const std::string& save) {
    std::vector<std::filesystem::path> made = MakeSaveFolders(save);
    plat::AtomicFileWriter probe(save);
    const bool opened = probe.Open();
    if (opened)
        probe.Abandon();
    RemoveFolders(made);
    if (!opened)
        std::fprintf(stderr, "marrowdale: the game could not be saved: %s\n", probe.Error().c_str());
    return opened;
}

// Reads and parses a command script, saying what is wrong with it.
bool ReadCommandScript(const std::string& path, std::vector<ScriptedCommand>& script) {
    std::string text, error;
    script.clear();
    if (!plat::ReadWholeFile(path, text, kMaxCommandScriptSize, &error) ||
        !ParseCommandScript(text, script, error)) {
        std::fprintf(stderr, "marrowdale: %s: %s\n", ShownArgument(path).c_str(), error.c_str());
        return false;
    }
    return true;
}

// The headless game runs without the texts, so their failure is only
// reported; damaged game data (its line shown by the log) stops it.
bool LoadHeadlessGameData(const std::string& data) {
    const GameDataResult loaded = LoggedRefusal(LoadGameTexts(data, false));
    std::string dataFault = loaded.DataDamaged() ? loaded.Reason() : std::string();
    if (dataFault.empty() && !CheckGameDataFiles(data, dataFault))
        std::fprintf(stderr, "%s\n", dataFault.c_str());
    return dataFault.empty();
}

// An interrupt (Ctrl-C, SIGTERM) ends a network game's waits and play at
// the next step, and the session is left properly, so that the peers hear
// of it at once rather than when they give up waiting.
bool NotInterrupted(uint32_t, uint32_t) {
    return !plat::ShutdownRequested();
}

int NetworkFailure(const std::string& error) {
    std::fprintf(stderr, "marrowdale: %s\n", plat::ShutdownRequested() ? kNetworkInterrupted : error.c_str());
    return 1;
}

// Plays a headless network game to its end, saves it with --save and
// leaves the session.
int PlayHeadlessNetworkGame(Game& game, EnetCarrier& carrier, CommandScriptRunner& runner,
                            const CommandLine& o) {
    std::string error;
    const bool played =
        PlayNetworkTicks(game, carrier, runner, o.ticks, error, {}, [] { return plat::ShutdownRequested(); });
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
        saved = SaveGame(game, o.save, IsPackedSaveName(o.save)).Ok();
        if (saved)
            std::printf("saved to %s\n", o.save.c_str());
    }
    EndNetworkSession(carrier, plat::ShutdownRequested());
    return played && saved ? 0 : 1;
}

// Plays a local headless game for --ticks frames and saves it with --save.
int PlayHeadlessLocalGame(Game& game, CommandScriptRunner& runner, const CommandLine& o) {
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

// A game of --new or --load played headless for --ticks frames, or a
// network game without a window; saved at the end with --save.
int RunGameWithoutWindow(const CommandLine& o) {
    LogFloodGate logGate;
    if (!o.save.empty() && !CheckSavePlace(o.save))
        return 1;
    std::vector<ScriptedCommand> script;
    if (!o.script.empty() && !ReadCommandScript(o.script, script))
        return 1;
    if (!LoadHeadlessGameData(o.shell.data))
        return 1;

    // Game time moves only as the frames advance it, so that a run depends on
    // nothing but its inputs.
    plat::Clock::UseFake(0);
    // Islands and town names are looked for in the data folder.
    InstallPath() = o.shell.data;
    Game game;
    GameBuilder().WithView().WithPictures().Assemble(game);
    // The session's texts (the host lost, a player gone) reach the player.
    game.SetMessageSink(
        [](const std::string& text) { std::fprintf(stderr, "marrowdale: %s\n", text.c_str()); });
    NetworkStart net = NetworkStartOf(o);
    EnetCarrier* carrier = nullptr;
    if (o.multiplayer) {
        plat::InstallShutdownSignals();
        std::string error;
        if (!o.host && net.server.empty() && !FindNetworkHost(net, error, NotInterrupted))
            return NetworkFailure(error);
        carrier = o.host ? HostNetworkSession(game, net, error)
                         : JoinNetworkSession(game, net, error, NotInterrupted);
        if (!carrier)
            return NetworkFailure(error);
        if (o.host)
            std::printf("hosting on port %u, waiting for %u players\n", carrier->LocalPort(), o.players);
        else
            std::printf("joined %s as player %u\n", net.server.c_str(), carrier->LocalPlayerId());
        std::fflush(stdout);
    }
    if (o.multiplayer && !o.host) {
        if (const LoadResult started = StartGame(game, 0); !started)
            return NetworkFailure(started.Reason());
        std::string error;
        if (!ReceiveNetworkWorld(game, *carrier, error, NotInterrupted))
            return NetworkFailure(error);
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
        if (!ShareNetworkWorld(game, *carrier, net, error, NotInterrupted))
            return NetworkFailure(error);
        StartNetworkTime(game, *carrier);
        std::printf("the game starts with %u players\n", unsigned(carrier->ConnectedPlayers()));
        std::fflush(stdout);
    }
    // Without a window there are no player's settings: the player's name
    // given on the command line, as the host learns it, names the
    // company's manager on every peer.
    if (carrier && !o.playerName.empty())
        NameOwnNetworkCompany(game, "", carrier->PlayerName());
    // A peer's commands are its own company's: read again now that the peer
    // knows its slot.
    if (carrier && !o.script.empty() && !ReadCommandScript(o.script, script))
        return 1;
    CommandScriptRunner runner(game, std::move(script));
    return carrier ? PlayHeadlessNetworkGame(game, *carrier, runner, o)
                   : PlayHeadlessLocalGame(game, runner, o);
}

// Installs an update and ends.
int RunUpdate(const CommandLine& o) {
    UpdateRun run;
    run.iniName = o.updateIni;
    run.installFolder = o.shell.data;
    const XdgFolders folders;
    MakeFolders(folders.RuntimeDir());
    run.lockPath = folders.RuntimeDir() + "/" + GameShell::kInstanceLockName;
    return RunUpdateInstaller(run);
}

} // namespace

int main(int argc, char** argv) {
    CommandLine line;
    std::string error;
    if (!ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), line, error)) {
        std::fprintf(stderr, "marrowdale: %s\n", error.c_str());
        if (line.showUsage)
            std::fputs(CommandLineUsage().c_str(), stderr);
        return 2;
    }
    switch (line.run) {
    case ProgramRun::Help:
        std::fputs(CommandLineUsage().c_str(), stdout);
        return 0;
    case ProgramRun::Update:
        return RunUpdate(line);
    case ProgramRun::EngineDemo:
        return RunEngineDemo(line);
    case ProgramRun::UiDemo:
        return RunUiDemo(line);
    case ProgramRun::View:
        return RunWorldView(line);
    case ProgramRun::Game:
    case ProgramRun::GameRun:
        break;
    }
    if (line.run == ProgramRun::Game) {
        InstallProgramScreens();
        return RunGameProgram(line.shell);
    }
    return line.Windowed() ? RunWindowedNetworkGame(line) : RunGameWithoutWindow(line);
}
