#include "gameloop/game.h"

#include "gameloop/command_handlers.h"
#include "gameloop/game_log.h"
#include "gameloop/net_game_clock.h"
#include "gameloop/out_of_sync_check.h"
#include "gameloop/saved_game.h"
#include "platform/clock.h"
#include "world/catchment.h"
#include "world/player.h"

#include <cstdio>

namespace {

// Whether more than interval ms have passed from since to t: since +
// interval < t, without a sum that could wrap near the end of 32 bits.
bool MoreThanSince(uint32_t t, uint32_t since, uint32_t interval) {
    return t > since && t - since > interval;
}

} // namespace

Game::Game()
    : session_(std::make_unique<LocalSession>()), world_(std::make_unique<World>()), worldHold_(*world_),
      clock_(std::make_unique<FrameClock>()), handlers_(std::make_unique<CommandHandlers>()),
      random_(*world_) {
    // This game's network clock reads this game's session, whichever it is.
    world_->services.makeNetGameClock = [this]() -> std::unique_ptr<GameClock> {
        return std::make_unique<NetGameClock>([this] { return session_.get(); });
    };
    WireSession();
}

Game::~Game() {
    WorldScope scope(*world_);
    for (auto step = atEnd_.rbegin(); step != atEnd_.rend(); ++step)
        (*step)();
}

void Game::CreateLocalSession() {
    session_ = std::make_unique<LocalSession>();
    WireSession();
}

void Game::CreateNetworkSession(std::unique_ptr<GameCommunication> carrier) {
    session_ = std::make_unique<NetSession>(std::move(carrier));
    WireSession();
}

void Game::SetMessageSink(std::function<void(const std::string&)> sink) {
    messageSink_ = std::move(sink);
}

void Game::WireSession() {
    // The world's clock is looked up each time: a load swaps it.
    session_->SetClockLookup([this] { return dynamic_cast<NetGameClock*>(world_->clock.get()); });
    session_->SetMessageSink([this](const std::string& text) {
        if (messageSink_)
            messageSink_(text);
    });
}

FrameClock* Game::GetFrameClock() {
    return dynamic_cast<FrameClock*>(clock_.get());
}

uint32_t Game::MapWidth() const {
    uint32_t width = 0, height = 0;
    return hooks_->GetMapSize(width, height) ? width : mapWidth_;
}

uint32_t Game::MapHeight() const {
    uint32_t width = 0, height = 0;
    return hooks_->GetMapSize(width, height) ? height : mapHeight_;
}

void Game::AdvanceFrame(uint32_t ms) {
    if (FrameClock* clock = GetFrameClock())
        clock->Advance(ms);
    else
        plat::Clock::Advance(ms);
}

void Game::SetSectionSerializer(SaveSection section, SectionSerializer serializer) {
    sections_[size_t(section)] = std::move(serializer);
}

const Game::SectionSerializer& Game::GetSectionSerializer(SaveSection section) const {
    return sections_[size_t(section)];
}

std::vector<std::string> Game::StatsLines() const {
    std::vector<std::string> lines = profiler_.StatsLines();
    // The referee's last verdict; a local game has no peer to fall out of
    // step with.
    const bool network = session_->IsNetworkGame();
    lines.push_back(!network || session_->Carrier().InSync() ? "In Sync." : "Out of Sync.");
    const NetGameClock* paced = network ? session_->PaceClock() : nullptr;
    const double serverSpeed =
        network ? double(session_->Carrier().SpeedFactor()) : double(clock_->GetSpeed());
    char text[200];
    std::snprintf(text, sizeof text,
                  "Server speed %02.2f. Pace %02.2f. Net Time %u. Local Time %u. MQueue %u. Session %u. %s",
                  serverSpeed, paced ? double(paced->Pace()) : 1.0, session_->GetNetTime(), clock_->GetTime(),
                  uint32_t(session_->QueuedMessages()), session_->GetTickCounter(),
                  network ? "network" : "local");
    lines.push_back(text);
    return lines;
}

void Game::Step() {
    if (!IsStarted())
        return;
    WorldScope scope(*world_);
    UpdateWorld();
    profiler_.ClearCounters();
}

void Game::DrainCommands() {
    WorldScope scope(*world_);
    uint64_t start = plat::Clock::Timestamp();
    while (std::unique_ptr<GameCommand> command = session_->NextReceivedCommand(*this))
        ExecuteCommand(*command);
    profiler_.AddSince(ProfileBucket::StateChange, start);
}

void Game::SetOutcomeListener(CommandOutcomeListener listener, OutcomeScope scope) {
    outcomeListener_ = std::move(listener);
    outcomeScope_ = scope;
}

CommandOutcome Game::ExecuteCommand(GameCommand& command) {
    WorldScope scope(*world_);
    const uint8_t slot = command.GetPlayerId();
    const Player* issuer = GetPlayer(GetWorld(), slot);
    const int64_t moneyBefore = issuer ? issuer->GetMoney() : 0;
    ++world_->changes;
    CommandOutcome outcome = command.Execute(*this);
    RelinkTownsIfHousesChanged(GetWorld());
    // The cost is what left the issuer's money; a command that replaced the
    // issuer's company booked nothing to it. Money wraps as Pay does.
    if (issuer && GetPlayer(GetWorld(), slot) == issuer)
        outcome.cost = int64_t(uint64_t(moneyBefore) - uint64_t(issuer->GetMoney()));
    if (resultHook_)
        resultHook_(command, outcome);
    const bool heard =
        outcomeListener_ && (outcomeScope_ == OutcomeScope::EverySlot || slot == LocalPlayerSlot(GetWorld()));
    if (heard)
        outcomeListener_(command, outcome);
    else if (!outcome.accepted)
        GameLog("%s: %s", command.Name(), outcome.reason.c_str());
    return outcome;
}

CommandOutcome Game::TryCommand(const GameCommand& command) const {
    if (!scratchMaker_)
        return CommandOutcome::Refused("%s cannot be tried in this game", command.Name());
    // A save only reads the game; the copy is a game of its own that the
    // command may change as it would change this one.
    std::vector<uint8_t> bytes;
    if (!SaveGameToMemory(const_cast<Game&>(*this), bytes))
        return CommandOutcome::Refused("%s cannot be tried: the game cannot be copied", command.Name());
    std::unique_ptr<GameCommand> copy = command.Clone();
    // The scratch game holds its world while it lives; the caller's world is
    // current again once it has gone.
    World& caller = BoundWorld() ? *BoundWorld() : *world_;
    WorldScope keep(caller);
    std::unique_ptr<Game> scratch = scratchMaker_();
    if (!scratch || !LoadGameFromMemory(*scratch, bytes))
        return CommandOutcome::Refused("%s cannot be tried: the game cannot be copied", command.Name());
    // The scratch game's refusals are the caller's to report.
    scratch->SetOutcomeListener([](const GameCommand&, const CommandOutcome&) {}, OutcomeScope::EverySlot);
    return scratch->ExecuteCommand(*copy);
}

void Game::UpdateWorld() {
    WorldScope scope(*world_);
    int budget = session_->IsNetworkGame() ? 100 : 1;
    DrainCommands();
    while (budget > 0 && session_->CanRunTick()) {
        RunTick();
        --budget;
    }
    uint32_t t = clock_->GetTime();
    uint64_t start = plat::Clock::Timestamp();
    hooks_->UpdateEffects(t);
    profiler_.AddSince(ProfileBucket::Effects, start);
    start = plat::Clock::Timestamp();
    hooks_->UpdateGimmicks(t);
    profiler_.AddSince(ProfileBucket::Gimmick, start);
    start = plat::Clock::Timestamp();
    hooks_->UpdateSurf();
    profiler_.AddSince(ProfileBucket::Brandung, start);
    profiler_.AddSince(ProfileBucket::Firework, plat::Clock::Timestamp());
    profiler_.Report(plat::Clock::Timestamp());
}

void Game::RunTick() {
    uint32_t t = clock_->GetTime();
    // A tick of a paused game, whose time stands, changes nothing by the
    // time; what it does change is counted where it happens.
    if (t != times_.tickTime)
        ++world_->changes;
    // Every minute of game time the peers of a network game compare their
    // worlds; a local game has no peer to compare with. A check the session
    // does not take (the game not started, not connected) is dropped.
    if (session_->IsNetworkGame() && t % OutOfSyncCheck::kPeriodMs == 0) {
        OutOfSyncCheck check(*this, "game", 748, "Update World loop");
        if (session_->IsGameStarted() && session_->IsConnected())
            session_->SendCommand(check);
    }
    uint64_t start = plat::Clock::Timestamp();
    // Towns catch up in steps of 200 ms, each with the same time.
    while (MoreThanSince(t, times_.lastTownUpdate, 200)) {
        hooks_->UpdateCities(t);
        times_.lastTownUpdate += 200;
    }
    profiler_.AddSince(ProfileBucket::CityG, start);

    start = plat::Clock::Timestamp();
    hooks_->RefreshSignalsIfDirty();
    times_.tickTime = clock_->GetTime();
    hooks_->StepConstruction(times_.tickTime);
    hooks_->UpdateMovingObjects(times_.tickTime);
    if (MoreThanSince(times_.tickTime, times_.lastSecondPass, 1000)) {
        hooks_->ResolveDeadlocks();
        times_.lastSecondPass = times_.tickTime;
    }
    profiler_.AddSince(ProfileBucket::Vehicles, start);

    start = plat::Clock::Timestamp();
    hooks_->UpdatePrivateCars(times_.tickTime);
    profiler_.AddSince(ProfileBucket::PrivateCars, start);

    start = plat::Clock::Timestamp();
    while (session_->IsDateStepDue(clock_->GetTime()))
        RunDateStep();
    profiler_.AddSince(ProfileBucket::World, start);

    start = plat::Clock::Timestamp();
    t = clock_->GetTime();
    if (MoreThanSince(t, times_.lastProduction, 50)) {
        times_.lastProduction = t;
        hooks_->BroadcastTimeUpdate(t);
    }
    profiler_.AddSince(ProfileBucket::Production, start);

    start = plat::Clock::Timestamp();
    if (MoreThanSince(t, times_.lastScript, 100))
        times_.lastScript = t;
    profiler_.AddSince(ProfileBucket::Script, start);

    start = plat::Clock::Timestamp();
    if (clock_->GetSpeed() > 0.0f)
        hooks_->UpdatePlayers();
    profiler_.AddSince(ProfileBucket::Players, start);

    session_->EndTick(clock_->GetTime());
    DrainCommands();
    // Houses the towns placed or lost this tick join their stations' towns.
    RelinkTownsIfHousesChanged(GetWorld());

    // The year's autosave is written once the tick is whole: a game loaded
    // from it takes up at the next tick, as this one goes on.
    if (autosaveDue_) {
        autosaveDue_ = false;
        const bool around = autosave_.enabled;
        if (around && autosave_.beforeSave) {
            autosave_.beforeSave();
            DrainCommands();
        }
        AutoSave(*this);
        if (around && autosave_.afterSave) {
            autosave_.afterSave();
            DrainCommands();
        }
    }
}

void Game::SkipYear() {
    if (FrameClock* clock = GetFrameClock())
        clock->SetTickCount(clock->GetTickCount() + kCalendarTicksPerYear);
    else if (world_->clock)
        world_->clock->AddTicks(uint32_t(kCalendarTicksPerYear));
    else
        return;
    ++world_->changes;
    autosaveDue_ = true;
}

void Game::RunDateStep() {
    ++world_->changes;
    uint32_t yearBefore = clock_->GetCurrentYear();
    uint32_t period = clock_->GetPeriod();
    uint32_t month = clock_->GetMonth();
    uint32_t nextMonth = clock_->GetNextTickMonth();
    uint32_t nextYear = clock_->GetNextTickYear();
    uint32_t nextPeriod = clock_->GetNextTickPeriod();

    if (period != nextPeriod)
        hooks_->BroadcastPeriodChange();
    if (month != nextMonth) {
        hooks_->BroadcastMonthChange();
        hooks_->UpdateSpecialEvents();
        hooks_->UpdatePlayersMonthly();
        hooks_->SetSignalsDirty();
    }
    if (clock_->NextTickStartsDay())
        hooks_->UpdateSpecialEventsDaily();
    if (!goals_.Decided()) {
        goals_.Check(missionWorld_ ? *missionWorld_ : static_cast<const MissionWorld&>(*this));
        if (goals_.Decided())
            hooks_->AddNews(6);
    }
    clock_->AdvanceTick();
    if (yearBefore != nextYear) {
        hooks_->YearlyUpdates();
        autosaveDue_ = true;
    }
    session_->AdvanceDateStep();
}
