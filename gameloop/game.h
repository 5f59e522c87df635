// The running game: the session, the clock, the world's random generator,
// the loop's timestamps and profiler, the mission goals, and the world
// update that executes received commands and runs the ticks in their fixed
// order. The parts of the world that later subsystems own are reached
// through WorldHooks and the saved-game sections.
#pragma once

#include "data/load_result.h"

#include "gameloop/game_command.h"
#include "gameloop/game_random.h"
#include "gameloop/loop_clock.h"
#include "gameloop/mission_goals.h"
#include "gameloop/profiler.h"
#include "gameloop/session.h"
#include "gameloop/world_hooks.h"
#include "world/world.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

// The loop's timestamps, in game milliseconds.
struct LoopTimes {
    uint32_t lastTownUpdate = 0;
    uint32_t tickTime = 0;
    uint32_t lastSecondPass = 0;
    uint32_t lastProduction = 0;
    uint32_t lastScript = 0;
};

// The sixteen sections of a saved game, in their order.
enum class SaveSection : uint32_t {
    Time = 0,
    MiniMap,
    WorldMap,
    Schedules,
    Objects,
    Players,
    Towns,
    UiState,
    RoutePlanner,
    Session,
    SpecialEvents,
    Factories,
    MapView,
    Mission,
    News,
    Signals,
};
inline constexpr size_t kSaveSectionCount = 16;

struct CommandHandlers;

struct AutosaveSettings {
    // The user's setting; off until a game asks for it.
    bool enabled = false;
    // The folder that holds the save folders "save" and "mpsave".
    std::string baseFolder = ".";
    // The name the autosaves start with (the save folder's name).
    std::string name = "Game";
    // Around the save: take out of the world what must not be saved (a
    // player's provisional construction) and put it back. The commands
    // they post run before the save and after it.
    std::function<void()> beforeSave;
    std::function<void()> afterSave;
    // While it answers true no autosave is written: the world that runs
    // then (the main menu's, behind it) is not the player's game.
    std::function<bool()> held;
};

// Answers a command's query by its check, which only reads the game's world
// as it stands; by the scratch game's trial when the game has no check.
template <typename Command>
CommandOutcome AnswerFromWorld(const Game& game, const Command& command,
                               CommandOutcome (*check)(World&, const Command&));

class Game final : public PlayerSlots, private MissionWorld {
public:
    Game();
    ~Game() override;

    // The game's world, held current from the game's making to its end
    // (the latest game's, while several live) and during each step.
    World& GetWorld() { return *world_; }
    const World& GetWorld() const { return *world_; }

    // Replaces the session by a new local one.
    void CreateLocalSession();
    // Replaces the session by a network session over the carrier, which it
    // owns; a new game started then keeps it and runs on the network clock.
    void CreateNetworkSession(std::unique_ptr<GameCommunication> carrier);
    // Where the session's texts for the player go (the in-game message
    // box); none: they are only logged.
    void SetMessageSink(std::function<void(const std::string&)> sink);
    // Shows a text of the game's own to the player through the sink.
    void TellPlayer(const std::string& text) const {
        if (messageSink_)
            messageSink_(text);
    }
    NetSession& Session() { return *session_; }
    LoopClock& Clock() { return *clock_; }
    // The clock that the headless game advances, or none when the clock is
    // another kind.
    FrameClock* GetFrameClock();
    void SetClock(std::unique_ptr<LoopClock> clock) { clock_ = std::move(clock); }
    // Sets the clock and hands back the one it replaces.
    std::unique_ptr<LoopClock> ReplaceClock(std::unique_ptr<LoopClock> clock) {
        std::swap(clock, clock_);
        return clock;
    }
    // Hooks that the caller keeps alive (a test's recorder, say); none puts
    // back the game's own.
    void SetWorldHooks(WorldHooks* hooks) {
        hooks_ = hooks ? hooks : ownedHooks_ ? ownedHooks_.get() : &noHooks_;
    }
    // The game's own hooks, which it keeps (the game builder's).
    void AdoptWorldHooks(std::unique_ptr<WorldHooks> hooks) {
        ownedHooks_ = std::move(hooks);
        hooks_ = ownedHooks_ ? ownedHooks_.get() : &noHooks_;
    }
    WorldHooks& Hooks() { return *hooks_; }
    // What the mission goals read of the world; none reads only the clock.
    void SetMissionWorld(const MissionWorld* world) { missionWorld_ = world; }
    // A step that the game's end runs, the last added first, while its
    // world still stands (what an assembly installed beyond the game).
    void AtEnd(std::function<void()> step) { atEnd_.push_back(std::move(step)); }

    // The handlers that carry out this game's commands.
    CommandHandlers& Handlers() { return *handlers_; }
    const CommandHandlers& Handlers() const { return *handlers_; }

    GameRandomStream& Random() { return random_; }
    MissionGoals& Goals() { return goals_; }
    LoopTimes& Times() { return times_; }
    // The loop's timestamps as a saved game's trailing chunk holds them,
    // from the chunk's reading to the end of the load that read it; none
    // when the file has no such chunk.
    std::optional<LoopTimes>& SavedTimes() { return savedTimes_; }
    Profiler& GetProfiler() { return profiler_; }
    AutosaveSettings& Autosave() { return autosave_; }
    // A developer's shortcut: the calendar jumps a year (the days between
    // are not played) and the year's autosave follows at the end of the
    // next tick.
    void SkipYear();

    // The map's size in tiles: the world map's, or the size a new game or a
    // load set without one.
    uint32_t MapWidth() const;
    uint32_t MapHeight() const;
    void SetMapSize(uint32_t width, uint32_t height) {
        mapWidth_ = width;
        mapHeight_ = height;
    }

    bool IsStarted() const { return started_ != 0; }
    void SetStarted(bool started) { started_ = started ? 1 : 0; }
    // Set while a save or a load holds the clock at speed 0 (the speed
    // controls leave it alone meanwhile).
    bool PausedForSaving() const { return pausedForSaving_; }
    void SetPausedForSaving(bool paused) { pausedForSaving_ = paused; }

    // The company slots, as the world's players fill them.
    bool IsOccupied(uint8_t slot) const override {
        return slot < kCompanySlotCount && hooks_->HasPlayer(slot);
    }

    // The routine that writes and reads a section's content, or none for
    // an empty section.
    // A section's transfer in the current stream's direction: refused, with
    // the reason when it has one, when its part cannot be loaded or stored.
    using SectionSerializer = std::function<LoadResult()>;
    void SetSectionSerializer(SaveSection section, SectionSerializer serializer);
    // A transfer that answers only whether it succeeded: refused without a
    // reason when it did not.
    template <class Transfer>
    requires std::is_same_v < std::invoke_result_t<Transfer&>,
    bool > void SetSectionSerializer(SaveSection section, Transfer transfer) {
        SetSectionSerializer(section, SectionSerializer([transfer = std::move(transfer)]() mutable {
                                 return transfer() ? LoadResult() : LoadResult::Refused({});
                             }));
    }
    const SectionSerializer& GetSectionSerializer(SaveSection section) const;
    // The loaded bytes of an interface section that no routine of this game
    // reads (a game run without its screens), written back unchanged.
    using KeptSectionBytes = std::array<std::vector<uint8_t>, kSaveSectionCount>;
    KeptSectionBytes& KeptSections() { return keptSections_; }

    // Moves the game time of a headless frame on: the frame clock by ms,
    // any other clock through the platform's fake clock.
    void AdvanceFrame(uint32_t ms);
    // One frame: the world update, then the profiler's counters cleared.
    // Nothing while no game is started.
    void Step();
    // Executes the received commands and runs the ticks that the session
    // allows, then the effects and the profiler report.
    void UpdateWorld();
    // Executes every command that the session hands back now.
    void DrainCommands();
    // The developer overlay's statistics: the profiler's lines, the
    // consistency state and the session's figures.
    std::vector<std::string> StatsLines() const;
    // Posts a command through the session.
    bool Post(const GameCommand& command) { return PostGameCommand(*session_, command); }

    // Hands the outcome of each executed command of the scope's issuers to
    // the listener, which then reports a refusal itself; an empty listener
    // stops it. A refusal that no listener hears goes to the game's log.
    void SetOutcomeListener(CommandOutcomeListener listener, OutcomeScope scope = OutcomeScope::LocalPlayer);
    // Hands the outcome of every executed command, whoever issued it, to
    // the part of the simulation that acts on its own commands' results
    // (the computer companies). Every machine executes the same commands in
    // the same order, so what the hook does stays alike on every peer; it
    // is heard before the listener above.
    void SetResultHook(CommandOutcomeListener hook) { resultHook_ = std::move(hook); }
    // Runs after every load that put a game in place (the shell's front end
    // brings a campaign mission's own rules back with it); none by default.
    void SetLoadedHook(std::function<void()> hook) { loadedHook_ = std::move(hook); }
    const std::function<void()>& LoadedHook() const { return loadedHook_; }
    // Executes one command and reports its outcome, with the cost that it
    // booked to the issuer.
    CommandOutcome ExecuteCommand(GameCommand& command);

    // Makes an empty game assembled as this one is, without its
    // presentation: the scratch game that commands are tried on. The
    // builder sets it.
    using ScratchMaker = std::function<std::unique_ptr<Game>()>;
    void SetScratchMaker(ScratchMaker maker) { scratchMaker_ = std::move(maker); }
    // Executes a copy of the command on a scratch game loaded with this
    // game's saved state and hands back its outcome; this game stays as it
    // was. Refused when the game has no scratch maker or cannot be copied.
    CommandOutcome TryCommand(const GameCommand& command) const;

private:
    void RunTick();
    void RunDateStep();
    uint32_t CurrentYear() const override { return clock_->GetCurrentYear(); }

    void WireSession();

    // The session outlives the world: what the world ends may still ask it.
    std::unique_ptr<NetSession> session_;
    std::function<void(const std::string&)> messageSink_;
    std::unique_ptr<World> world_;
    WorldHold worldHold_;
    std::unique_ptr<LoopClock> clock_;
    WorldHooks noHooks_;
    std::unique_ptr<WorldHooks> ownedHooks_;
    WorldHooks* hooks_ = &noHooks_;
    std::vector<std::function<void()>> atEnd_;
    std::unique_ptr<CommandHandlers> handlers_;
    const MissionWorld* missionWorld_ = nullptr;
    GameRandomStream random_;
    MissionGoals goals_;
    LoopTimes times_;
    std::optional<LoopTimes> savedTimes_;
    Profiler profiler_;
    AutosaveSettings autosave_;
    // A date step of this tick crossed a year's end: the autosave follows
    // at the tick's end.
    bool autosaveDue_ = false;
    bool pausedForSaving_ = false;
    uint32_t started_ = 0;
    uint32_t mapWidth_ = 0;
    uint32_t mapHeight_ = 0;
    std::array<SectionSerializer, kSaveSectionCount> sections_;
    KeptSectionBytes keptSections_;
    CommandOutcomeListener outcomeListener_;
    OutcomeScope outcomeScope_ = OutcomeScope::LocalPlayer;
    CommandOutcomeListener resultHook_;
    std::function<void()> loadedHook_;
    ScratchMaker scratchMaker_;
};

template <typename Command>
CommandOutcome AnswerFromWorld(const Game& game, const Command& command,
                               CommandOutcome (*check)(World&, const Command&)) {
    if (!check)
        return game.TryCommand(command);
    // The check only reads; the world is bound for what it asks below.
    World& world = const_cast<World&>(game.GetWorld());
    WorldScope scope(world);
    return check(world, command);
}
