#include "app/network_game.h"

#include "gameloop/enet_carrier.h"
#include "gameloop/game.h"
#include "gameloop/game_command.h"
#include "gameloop/game_log.h"
#include "gameloop/net_ticker.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "platform/endian.h"
#include "world/player.h"
#include "world/yearly_modifiers.h"

#include <chrono>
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
void TakeCompany(uint16_t slot) {
    SetLocalPlayerSlot(uint8_t(slot));
    SetCurrentPlayer(GetPlayer(slot));
}

// The world block: the tick of the session's last date step (u32), which a
// saved game does not hold, then the saved game.
bool MakeWorldBlock(Game& game, std::vector<uint8_t>& block) {
    std::vector<uint8_t> saved;
    if (!SaveGameToMemory(game, saved))
        return false;
    const uint32_t lastStepTick = game.Session().GetLastDateStepTick();
    block.assign(4, 0);
    plat::StoreLE32(block.data(), lastStepTick);
    block.insert(block.end(), saved.begin(), saved.end());
    return true;
}

bool LoadWorldBlock(Game& game, const std::vector<uint8_t>& block) {
    if (block.size() < 4)
        return false;
    if (!LoadGameFromMemory(game, std::span<const uint8_t>(block).subspan(4)))
        return false;
    // The date steps fall on the same ticks as on the host.
    NetSession& session = game.Session();
    const uint32_t ticks = session.GetTickCounter();
    session.SetTickCounter(plat::LoadLE32(block.data()));
    session.AdvanceDateStep();
    session.SetTickCounter(ticks);
    return true;
}

} // namespace

void AddNetworkCompanies(uint32_t count) {
    for (uint32_t slot = 0; slot < count && slot < 4; ++slot) {
        if (GetPlayer(slot))
            continue;
        auto company = std::make_unique<Player>(uint8_t(slot));
        company->SetGraphicNumber(uint8_t(slot));
        company->SetColourIndex(slot);
        company->Pay(GetStartMoneyForDifficulty(1), -1, 0);
        AddPlayer(std::move(company), false);
    }
}

uint32_t NetworkVersionWord() {
    return NetVersionWord("MRD - Version 0.04");
}

EnetCarrier* HostNetworkSession(Game& game, const NetworkStart& start, std::string& error) {
    std::unique_ptr<EnetCarrier> carrier =
        EnetCarrier::HostSession("", start.port, NetworkVersionWord(), error);
    if (!carrier)
        return nullptr;
    carrier->SetPlayerName(start.playerName);
    // Players beyond those awaited may join the running game while a
    // company waits for them.
    carrier->Host()->SetMaxPlayers(std::max(start.players, start.companies));
    EnetCarrier* raw = carrier.get();
    game.CreateNetworkSession(std::move(carrier));
    return raw;
}

EnetCarrier* JoinNetworkSession(Game& game, const NetworkStart& start, std::string& error) {
    NetRefusal refusal = NetRefusal::None;
    std::unique_ptr<EnetCarrier> carrier =
        EnetCarrier::Join(start.server, start.port, NetworkVersionWord(), start.waitMs, refusal, error);
    if (!carrier)
        return nullptr;
    carrier->SetPlayerName(start.playerName);
    EnetCarrier* raw = carrier.get();
    game.CreateNetworkSession(std::move(carrier));
    return raw;
}

bool ShareNetworkWorld(Game& game, NetCarrier& carrier, const NetworkStart& start, std::string& error) {
    WorldScope scope(game.GetWorld());
    AddNetworkCompanies(std::max(start.players, start.companies));
    TakeCompany(0);
    std::vector<uint8_t> world;
    if (!MakeWorldBlock(game, world)) {
        error = "the world cannot be saved for the players";
        return false;
    }
    carrier.Host()->StoreBlock(kWorldBlock, world);
    const Steady::time_point end = Steady::now() + std::chrono::milliseconds(start.waitMs);
    while (carrier.ConnectedPlayers() < start.players) {
        if (!Before(end)) {
            error = "only " + std::to_string(carrier.ConnectedPlayers()) + " of " +
                    std::to_string(start.players) + " players came";
            return false;
        }
        carrier.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!LoadWorldBlock(game, world)) {
        error = "the world saved for the players does not load";
        return false;
    }
    TakeCompany(0);
    return true;
}

bool DeliverNetworkWorld(NetCarrier& carrier, const NetworkStart& start, std::string& error) {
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
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool ReceiveNetworkWorld(Game& game, NetCarrier& carrier, std::string& error) {
    std::vector<uint8_t> world;
    if (!carrier.DownloadBlock(kWorldBlock, 0, world)) {
        error = "the host's world did not arrive";
        return false;
    }
    WorldScope scope(game.GetWorld());
    if (!LoadWorldBlock(game, world)) {
        error = "the host's world does not load";
        return false;
    }
    if (!GetPlayer(carrier.LocalPlayerId())) {
        error = "the host's world has no company for player " + std::to_string(carrier.LocalPlayerId());
        return false;
    }
    TakeCompany(carrier.LocalPlayerId());
    return true;
}

void StartNetworkTime(Game& game, NetCarrier& carrier) {
    NetHostServices& host = *carrier.Host();
    host.SetPeerPacing(kPacingStepMs);
    host.SetSpeed(10.0f);
    carrier.SetSpeedFactor(10.0f);
    host.SetStartGameTime(game.Clock().GetTime());
    host.SetSynchronisation(true);
}

void StartRealTimeNetwork(Game& game, NetCarrier& carrier) {
    NetHostServices& host = *carrier.Host();
    // A player who came later would wait for a running game it never gets.
    host.SetOpen(false);
    host.SetPeerPacing(0);
    host.SetSpeed(1.0f);
    carrier.SetSpeedFactor(1.0f);
    host.SetStartGameTime(game.Clock().GetTime());
    host.SetSynchronisation(true);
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
    WorldScope scope(game.GetWorld());
    if (!GetPlayer(*waiting)) {
        GameLog("network: no company for player %u in the running game", unsigned(*waiting));
        host->Refuse(*waiting, NetRefusal::Full);
        return false;
    }
    std::vector<uint8_t> world;
    if (!MakeWorldBlock(game, world))
        return false;
    host->StoreBlock(kWorldBlock, std::move(world));
    host->Joined(*waiting);
    return true;
}

bool PlayNetworkTicks(Game& game, NetCarrier& carrier, CommandScriptRunner& runner, uint64_t ticks,
                      std::string& error) {
    NetworkTicker ticker(game, carrier, &runner, ticks);
    // A game that hears nothing from its host this long has lost it.
    constexpr auto kSilence = std::chrono::seconds(30);
    Steady::time_point last = Steady::now();
    while (!ticker.Done()) {
        if (ticker.Lost()) {
            error = "the network session was lost after " + std::to_string(ticker.TicksRun()) + " ticks";
            return false;
        }
        if (ticker.Step() || LetWaitingPlayerIn(game, carrier)) {
            last = Steady::now();
        } else {
            if (Steady::now() - last > kSilence) {
                error = "the host sent nothing for 30 s";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    return true;
}

void EndNetworkSession(NetCarrier& carrier) {
    if (carrier.IsHost()) {
        const Steady::time_point end = Steady::now() + std::chrono::seconds(10);
        while (carrier.ConnectedPlayers() > 1 && Before(end)) {
            carrier.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    carrier.Close();
}
