#include "app/network_game.h"

#include "data/load_result.h"
#include "gameloop/company_commands.h"
#include "gameloop/enet_carrier.h"
#include "gameloop/game.h"
#include "gameloop/game_command.h"
#include "gameloop/game_log.h"
#include "gameloop/net_host_search.h"
#include "gameloop/net_ticker.h"
#include "gameloop/new_game.h"
#include "gameloop/rename_commands.h"
#include "gameloop/saved_game.h"
#include "platform/endian.h"
#include "vehicles/vehicle_breakdown.h"
#include "view/interface_state.h"
#include "world/game_settings.h"
#include "world/money.h"
#include "world/player.h"
#include "world/player_statistics.h"
#include "world/yearly_modifiers.h"

#include <bit>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// The block id of the world handed to joining players.
constexpr uint32_t kWorldBlock = 0;
// A host paced by its players lets them on one tick at a time.
constexpr uint32_t kPacingStepMs = 25;

using Steady = std::chrono::steady_clock;

bool Before(Steady::time_point end) {
    return Steady::now() < end;
}

// Puts this peer's own company in charge of its commands and views.
void TakeCompany(World& world, uint16_t slot) {
    SetLocalPlayerSlot(world, uint8_t(slot));
    SetCurrentPlayer(world, GetPlayer(world, slot));
}

// The world block: the tick of the session's last date step (u32), which a
// saved game does not hold, the game's re-buy switch (u32, 0 or 1), which
// the saved game's rules hold too (older peers read it here), then the
// saved game.
constexpr uint32_t kWorldBlockHeader = 8;

bool MakeWorldBlock(Game& game, std::vector<uint8_t>& block) {
    std::vector<uint8_t> saved;
    if (!SaveGameToMemory(game, saved))
        return false;
    const uint32_t lastStepTick = game.Session().GetLastDateStepTick();
    block.assign(kWorldBlockHeader, 0);
    plat::StoreLE32(block.data(), lastStepTick);
    plat::StoreLE32(block.data() + 4, RulesOf(game.GetWorld()).ReBuy != 0 ? 1 : 0);
    block.insert(block.end(), saved.begin(), saved.end());
    return true;
}

// The world a host sent into the game; refused, with the game as it was,
// saying why.
LoadResult LoadWorldBlock(Game& game, const std::vector<uint8_t>& block) {
    if (block.size() < kWorldBlockHeader)
        return LoadResult::Refused("the world's block is " + std::to_string(block.size()) +
                                   " bytes, too short");
    const uint32_t reBuy = plat::LoadLE32(block.data() + 4);
    if (reBuy > 1) {
        GameLog("network: the world's re-buy switch is %u, not 0 or 1", reBuy);
        return LoadResult::Refused("the world's re-buy switch is " + std::to_string(reBuy) + ", not 0 or 1");
    }
    if (LoadResult loaded =
            LoadGameFromMemory(game, std::span<const uint8_t>(block).subspan(kWorldBlockHeader));
        !loaded)
        return loaded;
    RulesOf(game.GetWorld()).ReBuy = uint8_t(reBuy);
    // The date steps fall on the same ticks as on the host.
    NetSession& session = game.Session();
    const uint32_t ticks = session.GetTickCounter();
    session.SetTickCounter(plat::LoadLE32(block.data()));
    session.AdvanceDateStep();
    session.SetTickCounter(ticks);
    return {};
}

// The first number that no company of slots 0 to 3 holds by `of`.
template <typename Of>
uint32_t FirstUnused(World& world, Of of) {
    // Four companies hold at most four numbers: one of 0 to 4 is free.
    for (uint32_t value = 0;; ++value) {
        bool taken = false;
        for (uint32_t slot = 0; slot < kNetMaxPlayers; ++slot)
            if (const Player* company = GetPlayer(world, slot); company && uint32_t(of(*company)) == value)
                taken = true;
        if (!taken)
            return value;
    }
}

// A company that has neither spent nor earned anything holds only the
// money its map or set-up gave it.
bool HasBookedNothing(const Player& company) {
    const PlayerStatistics* books = company.GetStatistics();
    if (!books)
        return true;
    for (const PlayerStatistics::Row& row : books->Rows())
        if (row.thisYear != 0 || row.lastYear != 0 || row.total != 0)
            return false;
    for (const int64_t account : books->Accounts())
        if (account != 0)
            return false;
    for (const PlayerStatistics::YearPair& year : books->YearHistory())
        if (year.first != 0 || year.second != 0)
            return false;
    return true;
}

// Gives a company the start money of a network game in place of its own.
void GiveStartMoney(World& world, Player& company) {
    company.Pay(SaturatingAdd(GetStartMoneyForDifficulty(world, 1), SaturatingNegate(company.GetMoney())), -1,
                0);
}

// Every player starts alike: a loaded game's unlimited money (the single
// player's cheat) would hold each peer's own company's money on that peer
// only, and a human company that has not played yet (a prepared map's)
// gets the start money the others get. The host shapes the world so before
// it shares it, while no command can run yet.
void EvenTheStart(World& world) {
    RulesOf(world).UnlimitedMoney = 0;
    for (uint32_t slot = 0; slot < kNetMaxPlayers; ++slot)
        if (Player* company = GetPlayer(world, slot);
            company && company->IsHumanPlayer() && HasBookedNothing(*company))
            GiveStartMoney(world, *company);
}

// Posts the rename of this peer's own company, unless the name is empty;
// what is named is "company" or "manager" in the log line.
template <typename Rename>
bool PostOwnName(Game& game, const std::string& name, const char* what) {
    if (name.empty())
        return true;
    if (const char* fault = NameFault(name)) {
        GameLog("network: the %s name of %zu bytes %s; the company keeps its own", what, name.size(), fault);
        return false;
    }
    return PostGameCommandOnceStarted(game.Session(), Rename(LocalPlayerSlot(game.GetWorld()), name));
}

} // namespace

const char kNetworkWaitStopped[] = "the player stopped waiting";
const char kNetworkInterrupted[] = "the game was interrupted";

uint32_t AddNetworkCompanies(World& world, uint32_t count) {
    uint32_t human = 0;
    for (uint32_t slot = 0; slot < kNetMaxPlayers; ++slot) {
        if (uint32_t(std::popcount(human)) >= count)
            break;
        if (const Player* company = GetPlayer(world, slot)) {
            if (company->IsHumanPlayer())
                human |= 1u << slot;
            continue;
        }
        auto company = std::make_unique<Player>(uint8_t(slot));
        // A loaded game's companies may wear any colour and sign: a new one
        // takes the first that none of them does, as a computer company's.
        company->SetGraphicNumber(
            uint8_t(FirstUnused(world, [](const Player& p) { return p.GetGraphicNumber(); })));
        company->SetColourIndex(FirstUnused(world, [](const Player& p) { return p.GetColourIndex(); }));
        // The start money, not added to what a new company holds.
        GiveStartMoney(world, *company);
        AddPlayer(world, std::move(company), false);
        human |= 1u << slot;
    }
    return human;
}

uint32_t NetworkVersionWord() {
    return NetVersionWord("MRD - Version 0.04");
}

bool FindNetworkHost(NetworkStart& start, std::string& error, const NetworkWaitStep& step) {
    using SteadyClock = std::chrono::steady_clock;
    const auto began = SteadyClock::now();
    const auto elapsedMs = [&began] {
        return uint32_t(
            std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - began).count());
    };
    NetHostSearch search;
    // The query goes out again every second: a datagram may be lost.
    constexpr uint32_t kRequeryMs = 1000;
    uint32_t sentMs = 0;
    if (!search.Start("", start.port, NetworkVersionWord(), 0, error))
        return false;
    while (elapsedMs() < start.waitMs) {
        search.Refresh(elapsedMs(), 20);
        if (!search.Hosts().empty()) {
            const NetFoundHost& found = search.Hosts().front();
            GameLog("network: found the host %s:%u (%s, %u of %u players)", found.address.c_str(),
                    unsigned(found.port), found.sessionName.c_str(), unsigned(found.players),
                    unsigned(found.maxPlayers));
            start.server = found.address;
            start.port = found.port;
            return true;
        }
        if (step && !step(0, 100)) {
            error = kNetworkWaitStopped;
            return false;
        }
        if (elapsedMs() - sentMs >= kRequeryMs) {
            sentMs = elapsedMs();
            if (!search.Start("", start.port, NetworkVersionWord(), sentMs, error))
                return false;
        }
    }
    error = "no host answered on the local network";
    return false;
}

EnetCarrier* HostNetworkSession(Game& game, const NetworkStart& start, std::string& error) {
    std::unique_ptr<EnetCarrier> carrier =
        EnetCarrier::HostSession("", start.port, NetworkVersionWord(), error);
    if (!carrier)
        return nullptr;
    carrier->Host()->SetFlagHook([](uint32_t player, uint32_t bit, bool on) {
        GameLog("network: player %u %s flag %u%s", unsigned(player), on ? "set" : "cleared", unsigned(bit),
                bit == kNetworkWorldHeldFlag && on ? " (holds the world)" : "");
    });
    carrier->SetPlayerName(start.playerName);
    // Players beyond those awaited may join the running game while a
    // company waits for them.
    carrier->Host()->SetMaxPlayers(std::max(start.players, start.companies));
    EnetCarrier* raw = carrier.get();
    game.CreateNetworkSession(std::move(carrier));
    return raw;
}

EnetCarrier* JoinNetworkSession(Game& game, const NetworkStart& start, std::string& error,
                                const NetworkWaitStep& step, NetRefusal* refused) {
    NetRefusal refusal = NetRefusal::None;
    bool stopped = false;
    const auto keepWaiting = [&] {
        stopped = step && !step(0, 100);
        return !stopped;
    };
    std::unique_ptr<EnetCarrier> carrier = EnetCarrier::Join(start.server, start.port, NetworkVersionWord(),
                                                             start.waitMs, refusal, error, keepWaiting);
    if (stopped)
        error = kNetworkWaitStopped;
    if (!carrier) {
        // The host's own refusals only; a host that never answered gave none.
        if (refused)
            *refused = refusal;
        return nullptr;
    }
    carrier->SetPlayerName(start.playerName);
    EnetCarrier* raw = carrier.get();
    game.CreateNetworkSession(std::move(carrier));
    return raw;
}

bool ShareNetworkWorld(Game& game, NetCarrier& carrier, const NetworkStart& start, std::string& error,
                       const NetworkWaitStep& step) {
    WorldScope scope(game.GetWorld());
    const uint32_t wanted = std::max(start.players, start.companies);
    const uint32_t human = AddNetworkCompanies(game.GetWorld(), wanted);
    EvenTheStart(game.GetWorld());
    if (!(human & 1u) || uint32_t(std::popcount(human)) < start.players) {
        error = "the game has a company for only " + std::to_string(std::popcount(human)) + " of " +
                std::to_string(start.players) + " players (the computer companies keep theirs)";
        return false;
    }
    // A player plays the company of its id: only the human companies'.
    carrier.Host()->SetPlayerSlots(human);
    TakeCompany(game.GetWorld(), 0);
    std::vector<uint8_t> world;
    if (!MakeWorldBlock(game, world)) {
        error = "the world cannot be saved for the players";
        return false;
    }
    if (!carrier.Host()->StoreBlock(kWorldBlock, world)) {
        error = "the world is too large to send to the players (" + std::to_string(world.size()) +
                " bytes, at most " + std::to_string(kNetMaxBlockSize) + ")";
        return false;
    }
    const Steady::time_point end = Steady::now() + std::chrono::milliseconds(start.waitMs);
    while (carrier.ConnectedPlayers() < start.players) {
        if (!Before(end)) {
            error = "only " + std::to_string(carrier.ConnectedPlayers()) + " of " +
                    std::to_string(start.players) + " players came";
            return false;
        }
        if (step && !step(carrier.ConnectedPlayers(), start.players)) {
            error = kNetworkWaitStopped;
            return false;
        }
        carrier.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (const LoadResult loaded = LoadWorldBlock(game, world); !loaded) {
        error = "the world saved for the players does not load: " + loaded.Reason();
        return false;
    }
    TakeCompany(game.GetWorld(), 0);
    return true;
}

bool NameOwnNetworkCompany(Game& game, const std::string& companyName, const std::string& managerName) {
    WorldScope scope(game.GetWorld());
    const bool company = PostOwnName<RenameCompanyCommand>(game, companyName, "company");
    const bool manager = PostOwnName<RenameManagerCommand>(game, managerName, "manager");
    return company && manager;
}

bool ColourOwnNetworkCompany(Game& game, int32_t colour, int32_t sign, int32_t vehicleColour) {
    if (colour < 0 || colour > 255 || sign < 0 || sign > 255) {
        GameLog("network: colour %d and sign %d are not both 0 to 255; the company keeps its own", colour,
                sign);
        return false;
    }
    if (vehicleColour < -1 || vehicleColour >= int32_t(Player::kNoVehicleColour)) {
        GameLog("network: vehicle colour %d is not 0 to 254; the company keeps its own", vehicleColour);
        return false;
    }
    WorldScope scope(game.GetWorld());
    return PostGameCommandOnceStarted(
        game.Session(), SetCompanyColourCommand(LocalPlayerSlot(game.GetWorld()), uint8_t(colour),
                                                uint8_t(sign), uint8_t(vehicleColour + 1)));
}

bool DeliverNetworkWorld(NetCarrier& carrier, const NetworkStart& start, std::string& error,
                         const NetworkWaitStep& step) {
    NetHostServices* host = carrier.Host();
    if (!host)
        return false;
    const Steady::time_point end = Steady::now() + std::chrono::milliseconds(start.waitMs);
    for (;;) {
        carrier.Pump();
        bool all = true;
        for (uint16_t player = 1; player < kNetMaxPlayers; ++player)
            if ((host->PlayerMask() >> player & 1u) && !host->BlockDelivered(player, kWorldBlock))
                all = false;
        if (all)
            return true;
        if (!Before(end)) {
            error = "the players did not receive the world in time";
            return false;
        }
        if (step && !step(carrier.ConnectedPlayers(), start.players)) {
            error = kNetworkWaitStopped;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool ReceiveNetworkWorld(Game& game, NetCarrier& carrier, std::string& error, const NetworkWaitStep& step) {
    std::vector<uint8_t> world;
    bool stopped = false;
    const auto progress = [&](uint32_t percent) {
        stopped = step && !step(percent, 100);
        return !stopped;
    };
    if (!carrier.DownloadBlock(kWorldBlock, 0, world, progress)) {
        error = stopped ? kNetworkWaitStopped : "the host's world did not arrive";
        return false;
    }
    WorldScope scope(game.GetWorld());
    if (const LoadResult loaded = LoadWorldBlock(game, world); !loaded) {
        error = "the host's world does not load: " + loaded.Reason();
        return false;
    }
    const Player* own = GetPlayer(game.GetWorld(), carrier.LocalPlayerId());
    if (!own || !own->IsHumanPlayer()) {
        error = "the host's world has no company for player " + std::to_string(carrier.LocalPlayerId());
        return false;
    }
    TakeCompany(game.GetWorld(), carrier.LocalPlayerId());
    if (!carrier.RequestPlayerFlag(kNetworkWorldHeldFlag, true))
        GameLog("network: the host was not told that this player holds the world");
    return true;
}

bool AwaitNetworkStart(NetCarrier& carrier, std::string& error, const NetworkWaitStep& step) {
    for (;;) {
        carrier.Pump();
        if (carrier.HoldsTimeRecord())
            return true;
        if (!carrier.IsConnected()) {
            error = "the host ended the session before the game started";
            return false;
        }
        if (step && !step(carrier.ConnectedPlayers(), 0)) {
            error = kNetworkWaitStopped;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

namespace {

// The host's clock starts at the game's time, at the speed, the peers
// paced every pacingMs (0: not paced).
void StartHostClock(Game& game, NetCarrier& carrier, uint32_t pacingMs, float speed) {
    NetHostServices& host = *carrier.Host();
    host.SetPeerPacing(pacingMs);
    host.SetSpeed(speed);
    carrier.SetSpeedFactor(speed);
    host.SetStartGameTime(game.Clock().GetTime());
    host.SetSynchronisation(true);
}

} // namespace

void StartNetworkTime(Game& game, NetCarrier& carrier) {
    // Once the game runs the session goes by its host's name.
    carrier.Host()->SetSessionName(carrier.PlayerName());
    StartHostClock(game, carrier, kPacingStepMs, 10.0f);
}

void StartRealTimeNetwork(Game& game, NetCarrier& carrier) {
    NetHostServices& host = *carrier.Host();
    host.SetSessionName(carrier.PlayerName());
    // A player who came later would wait for a running game it never gets.
    host.SetOpen(false);
    StartHostClock(game, carrier, 0, 1.0f);
}

bool LetWaitingPlayerIn(Game& game, NetCarrier& carrier) {
    NetHostServices* host = carrier.Host();
    if (!host)
        return false;
    const std::optional<uint16_t> waiting = host->WaitingPlayer();
    // Every player stands at the allowed time, and the host's game has run
    // every message before it: the world as it stands is the one the
    // newcomer continues from.
    if (!waiting || !host->AtBarrier() || game.Session().QueuedMessages() != 0 ||
        carrier.QueuedNetMessages() != 0)
        return false;
    // A player let in before is still receiving the world: it is not
    // replaced under it.
    if (host->BlockBeingReceived(kWorldBlock))
        return false;
    WorldScope scope(game.GetWorld());
    if (const Player* joining = GetPlayer(game.GetWorld(), *waiting); !joining || !joining->IsHumanPlayer()) {
        GameLog("network: no company for player %u in the running game", unsigned(*waiting));
        host->Refuse(*waiting, NetRefusal::Full);
        return false;
    }
    std::vector<uint8_t> world;
    if (!MakeWorldBlock(game, world))
        return false;
    // A world too large to send would leave the newcomer the one stored
    // before: it is refused instead.
    if (!host->StoreBlock(kWorldBlock, std::move(world))) {
        GameLog("network: player %u refused: the running game is too large to send", unsigned(*waiting));
        host->Refuse(*waiting, NetRefusal::Other);
        return false;
    }
    host->Joined(*waiting);
    host->ExpectBlock(*waiting, kWorldBlock);
    return true;
}

bool PlayNetworkTicks(Game& game, NetCarrier& carrier, CommandScriptRunner& runner, uint64_t ticks,
                      std::string& error, const NetworkPatience& patience,
                      const NetworkInterrupted& interrupted) {
    NetworkTicker ticker(game, carrier, &runner, ticks);
    // A game that hears nothing from its host this long has lost it.
    const auto silence = std::chrono::milliseconds(patience.hostSilenceMs);
    const auto stall = std::chrono::milliseconds(patience.silentPlayerMs);
    Steady::time_point last = Steady::now();
    Steady::time_point lookedForSilent = last;
    // What this peer has heard: on the host, the pieces of the game served
    // to a player receiving it (busy while the time stands for it); on a
    // client, anything from the host, which may hold the time that long.
    const auto heard = [&carrier] {
        return carrier.Host() ? carrier.Host()->PiecesServed() : carrier.BytesReceived();
    };
    uint64_t heardBefore = heard();
    while (!ticker.Done()) {
        if (interrupted && interrupted()) {
            error = kNetworkInterrupted;
            return false;
        }
        if (ticker.Lost()) {
            error = "the network session was lost after " + std::to_string(ticker.TicksRun()) + " ticks";
            return false;
        }
        const bool moved = ticker.Step() || LetWaitingPlayerIn(game, carrier);
        if (moved || heard() != heardBefore) {
            heardBefore = heard();
            last = Steady::now();
        } else {
            const Steady::time_point now = Steady::now();
            if (carrier.Host() && now - last > stall && now - lookedForSilent > stall) {
                lookedForSilent = now;
                char why[96];
                std::snprintf(why, sizeof why, "it sent nothing for %.1f s while the others waited for it",
                              patience.silentPlayerMs / 1000.0);
                if (carrier.Host()->DropSilentPlayers(why))
                    last = now;
            }
            if (now - last > silence) {
                error = carrier.Host() ? "the players sent nothing for " : "the host sent nothing for ";
                error += std::to_string(patience.hostSilenceMs / 1000) + " s";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    return true;
}

void EndNetworkSession(NetCarrier& carrier, bool atOnce) {
    if (carrier.IsHost() && !atOnce) {
        const Steady::time_point end = Steady::now() + std::chrono::seconds(10);
        while (carrier.ConnectedPlayers() > 1 && Before(end)) {
            carrier.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    carrier.Close();
}
