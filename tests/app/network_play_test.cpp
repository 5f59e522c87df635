// Network play in one process: a host and a client, each a whole game over
// the in-process carrier, play their own companies' commands and end on
// the same world, the one that a game playing both scripts alone reaches;
// a peer whose world differs from the host's, or who sends false checks, is
// dropped as out of sync while the others play on.
#include "app/network_game.h"
#include "data/text_tables.h"
#include "economy/city.h"
#include "economy/new_world.h"
#include "game/game_builder.h"
#include "gameloop/command_script.h"
#include "gameloop/game.h"
#include "gameloop/game_command.h"
#include "gameloop/game_log.h"
#include "gameloop/loopback_carrier.h"
#include "gameloop/net_messages.h"
#include "gameloop/net_ticker.h"
#include "gameloop/new_game.h"
#include "gameloop/rename_commands.h"
#include "gameloop/saved_game.h"
#include "platform/clock.h"
#include "platform/endian.h"
#include "tests/app/network_pair.h"
#include "tests/shipped_game_test.h"
#include "tests/shipped_layouts.h"
#include "transport/station.h"
#include "vehicles/vehicle_breakdown.h"
#include "view/interface_state.h"
#include "world/game_settings.h"
#include "world/player.h"
#include "world/world_map.h"
#include "world/yearly_modifiers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kNetMapSize = 128;
constexpr uint32_t kNetSeed = 42;

// Plain free lots of the world, in row order, apart from each other.
std::vector<std::pair<uint32_t, uint32_t>> PlainLots(uint32_t wanted) {
    const WorldMap& map = GetWorldMap();
    const uint32_t w = map.GetWidth(), h = map.GetHeight();
    std::vector<std::pair<uint32_t, uint32_t>> lots;
    std::vector<uint8_t> used(size_t(w) * h, 0);
    for (uint32_t y = 3; y + 6 < h && lots.size() < wanted; ++y)
        for (uint32_t x = 3; x + 6 < w && lots.size() < wanted; ++x) {
            bool ok = true;
            for (uint32_t ty = y - 2; ty < y + 5 && ok; ++ty)
                for (uint32_t tx = x - 2; tx < x + 5 && ok; ++tx) {
                    const uint32_t kind = map.GetCellKind(tx, ty);
                    ok = !used[size_t(ty) * w + tx] && (kind == kCellPlain || kind == kCellDecoration) &&
                         !map.IsWater(tx, ty);
                }
            if (!ok)
                continue;
            lots.push_back({x, y});
            for (uint32_t ty = y - 2; ty < y + 5; ++ty)
                for (uint32_t tx = x - 2; tx < x + 5; ++tx)
                    used[size_t(ty) * w + tx] = 1;
        }
    return lots;
}

// A company's script: two stations on its own lots, a route, a vehicle and
// its schedule, at ticks of its own (the companies never share a tick).
std::string CompanyScript(uint32_t slot, const std::vector<std::pair<uint32_t, uint32_t>>& lots) {
    std::string text;
    auto line = [&](uint32_t tick, const std::string& command) {
        text += std::to_string(tick + slot) + " p" + std::to_string(slot) + " " + command + "\n";
    };
    const auto [x0, y0] = lots[2 * slot];
    const auto [x1, y1] = lots[2 * slot + 1];
    line(4, "BuildStationCommand " + std::to_string(x0) + " " + std::to_string(y0) + " 1 3 0 0");
    line(8, "BuildStationCommand " + std::to_string(x1) + " " + std::to_string(y1) + " 1 3 0 0");
    line(40, "TrackRouteCommand -2 5 300 -1 9 0 0");
    line(300, "BuyVehicleCommand 4 0 0 1");
    line(420, "SetScheduleCommand 7 1 2 3 4");
    return text;
}

std::vector<ScriptedCommand> Script(const std::string& text) {
    std::vector<ScriptedCommand> commands;
    std::string error;
    EXPECT_TRUE(ParseCommandScript(text, commands, error)) << error;
    return commands;
}

struct NetPeer {
    std::unique_ptr<Game> game = GameBuilder().WithPictures().Build();
    LoopbackCarrier* carrier = nullptr;
    std::unique_ptr<CommandScriptRunner> runner;
    std::unique_ptr<NetworkTicker> ticker;
    std::vector<std::string> told;

    NetPeer() {
        game->SetMessageSink([this](const std::string& text) { told.push_back(text); });
    }
    void Adopt(std::unique_ptr<LoopbackCarrier> made) {
        carrier = made.get();
        game->CreateNetworkSession(std::move(made));
    }
    void Play(const std::string& script, uint64_t ticks) {
        WorldScope scope(game->GetWorld());
        runner = std::make_unique<CommandScriptRunner>(*game, Script(script));
        ticker = std::make_unique<NetworkTicker>(*game, *carrier, runner.get(), ticks);
    }
    uint32_t Hash() {
        WorldScope scope(game->GetWorld());
        std::vector<uint8_t> bytes;
        uint32_t hash = 0;
        std::string reason;
        EXPECT_TRUE(SaveGameToMemory(*game, bytes));
        EXPECT_TRUE(HashSavedGame(bytes, hash, reason)) << reason;
        return hash;
    }
    uint32_t Stations(uint32_t slot) {
        WorldScope scope(game->GetWorld());
        uint32_t n = 0;
        for (const Station* station : AllStations())
            n += uint32_t(station->GetOwner()) == slot ? 1 : 0;
        return n;
    }
};

class NetworkPlay : public ShippedGameTest {
protected:
    // A host alone with a generated world.
    void GenerateHostWorld() {
        peers.clear();
        peers.push_back(std::make_unique<NetPeer>());
        peers[0]->Adopt(
            LoopbackCarrier::HostSession(NetworkVersionWord(), [] { return plat::Clock::Millis(); }));
        {
            WorldScope scope(peers[0]->game->GetWorld());
            StartGame(*peers[0]->game, kNetSeed);
            NewWorldOptions options;
            options.settings.MapWidth = options.settings.MapHeight = kNetMapSize;
            options.seed = kNetSeed;
            ASSERT_TRUE(GenerateNewWorld(*peers[0]->game, options));
        }
    }

    // A host with a generated world and `players` players in all, the
    // others joined and holding the host's world.
    // `prepare`, when given, makes the host's world the game it hosts; its
    // players then come while the host waits for them, when the host knows
    // which companies are theirs.
    void Start(uint32_t players, uint32_t companies, const std::function<void()>& prepare = {}) {
        GenerateHostWorld();
        ASSERT_FALSE(HasFatalFailure());
        NetPeer& host = *peers[0];
        if (prepare) {
            WorldScope scope(host.game->GetWorld());
            prepare();
            ASSERT_FALSE(HasFatalFailure());
        }
        for (uint32_t p = 1; p < players; ++p)
            peers.push_back(std::make_unique<NetPeer>());
        const auto join = [&] {
            for (uint32_t p = 1; p < players; ++p) {
                NetRefusal refusal;
                peers[p]->Adopt(LoopbackCarrier::Join(*host.carrier, NetworkVersionWord(), refusal));
                EXPECT_EQ(refusal, NetRefusal::None);
            }
        };
        if (!prepare)
            join();
        NetworkStart start;
        start.host = true;
        start.players = players;
        start.companies = companies;
        start.waitMs = 1000;
        std::string error;
        ASSERT_TRUE(ShareNetworkWorld(*host.game, *host.carrier, start, error, [&](uint32_t, uint32_t) {
            if (players > 1 && !peers[1]->carrier)
                join();
            return true;
        })) << error;
        ASSERT_EQ(peers.size(), players);
        for (uint32_t p = 1; p < players; ++p) {
            {
                WorldScope scope(peers[p]->game->GetWorld());
                StartGame(*peers[p]->game, 0);
            }
            ASSERT_TRUE(ReceiveNetworkWorld(*peers[p]->game, *peers[p]->carrier, error)) << error;
        }
        WorldScope scope(host.game->GetWorld());
        StartNetworkTime(*host.game, *host.carrier);
    }

    // Peers (bit n: peers[n]) that the host may drop: once dropped they
    // are left out of PlayAll.
    uint32_t droppable = 0;
    bool Dropped(size_t p) const { return (droppable >> p & 1) && peers[p]->ticker->Lost(); }

    // Steps every peer in turn until all are done; `each` runs before every
    // round with the least number of ticks any peer has run.
    void PlayAll(const std::function<void(uint64_t)>& each = {}) {
        for (int rounds = 0; rounds < 400000; ++rounds) {
            bool done = true;
            uint64_t least = UINT64_MAX;
            for (size_t p = 0; p < peers.size(); ++p) {
                if (Dropped(p))
                    continue;
                least = std::min(least, peers[p]->ticker->TicksRun());
                done = done && peers[p]->ticker->Done();
            }
            if (done)
                return;
            if (each)
                each(least);
            for (size_t p = 0; p < peers.size(); ++p) {
                if (Dropped(p))
                    continue;
                NetPeer* peer = peers[p].get();
                ASSERT_FALSE(peer->ticker->Lost());
                if (!peer->ticker->Done())
                    peer->ticker->Step();
                else
                    peer->carrier->Pump();
            }
        }
        for (auto& peer : peers) {
            NetSession& session = peer->game->Session();
            ADD_FAILURE() << "a peer stands at tick " << peer->ticker->TicksRun() << ", game time "
                          << peer->game->Clock().GetTime() << ", net time " << session.GetNetTime();
        }
        FAIL() << "the peers did not finish";
    }

    // Plays every peer until all are done, a third player joining the
    // running game once every peer has run `at` ticks; `received` runs on the
    // joiner once it has the world (with the least ticks run), before the
    // joiner plays on with the others. Whether it joined.
    bool PlayWithLateJoiner(uint64_t at, const std::function<void(NetPeer&, uint64_t)>& received) {
        auto late = std::make_unique<NetPeer>();
        NetPeer& joiner = *late;
        bool joined = false, done = false;
        PlayAll([&](uint64_t least) {
            if (least >= at && !joined) {
                joined = true;
                NetRefusal refusal;
                joiner.Adopt(LoopbackCarrier::Join(*peers[0]->carrier, NetworkVersionWord(), refusal));
                ASSERT_EQ(refusal, NetRefusal::None);
                WorldScope scope(joiner.game->GetWorld());
                StartGame(*joiner.game, 0);
            }
            if (joined && !done) {
                LetWaitingPlayerIn(*peers[0]->game, *peers[0]->carrier);
                joiner.carrier->Pump();
                if (joiner.carrier->LocalPlayerId() == 2) {
                    done = true;
                    std::string error;
                    ASSERT_TRUE(ReceiveNetworkWorld(*joiner.game, *joiner.carrier, error)) << error;
                    received(joiner, least);
                    peers.push_back(std::move(late));
                }
            }
        });
        return done;
    }

    // Every peer holds the host's world, in step, with no command held back
    // for the game's start; `check` then looks into each peer's world.
    void ExpectPeersAlike(const std::function<void()>& check) {
        const uint32_t hash = peers[0]->Hash();
        for (size_t p = 0; p < peers.size(); ++p) {
            SCOPED_TRACE(p);
            NetPeer& peer = *peers[p];
            EXPECT_EQ(peer.Hash(), hash);
            EXPECT_TRUE(peer.game->Session().Carrier().InSync());
            EXPECT_EQ(peer.game->Session().HeldUntilStarted(), 0u);
            WorldScope scope(peer.game->GetWorld());
            check();
        }
    }

    // Free lots of plain land in the host's world.
    std::vector<std::pair<uint32_t, uint32_t>> HostLots(uint32_t wanted) {
        WorldScope scope(peers[0]->game->GetWorld());
        return PlainLots(wanted);
    }

    std::vector<std::unique_ptr<NetPeer>> peers;
};

TEST_F(NetworkPlay, HostAndClientEndOnTheWorldOfBothScriptsPlayedAlone) {
    constexpr uint64_t kTicks = 700;
    Start(1, 2);
    const std::vector<std::pair<uint32_t, uint32_t>> lots = HostLots(4);
    ASSERT_EQ(lots.size(), 4u);
    const std::string hostScript = CompanyScript(0, lots), clientScript = CompanyScript(1, lots);
    peers[0]->Play(hostScript + clientScript, kTicks);
    PlayAll();
    const uint32_t alone = peers[0]->Hash();
    const uint32_t stationsAlone[2] = {peers[0]->Stations(0), peers[0]->Stations(1)};

    Start(2, 2);
    peers[0]->Play(hostScript, kTicks);
    peers[1]->Play(clientScript, kTicks);
    PlayAll();
    EXPECT_EQ(peers[0]->Hash(), peers[1]->Hash());
    EXPECT_EQ(peers[0]->Hash(), alone);
    for (uint32_t slot = 0; slot < 2; ++slot) {
        EXPECT_EQ(peers[1]->Stations(slot), stationsAlone[slot]) << "company " << slot;
        EXPECT_GT(stationsAlone[slot], 0u) << "company " << slot << " built its stations";
    }
    for (auto& peer : peers)
        EXPECT_TRUE(peer->game->Session().Carrier().InSync());

    // A network game's file loads as a game alone too, the same world.
    std::vector<uint8_t> saved;
    {
        WorldScope scope(peers[1]->game->GetWorld());
        ASSERT_TRUE(SaveGameToMemory(*peers[1]->game, saved));
    }
    std::unique_ptr<Game> local = GameBuilder().WithPictures().Build();
    WorldScope scope(local->GetWorld());
    StartGame(*local, 0);
    ASSERT_TRUE(LoadGameFromMemory(*local, saved));
    std::vector<uint8_t> again;
    ASSERT_TRUE(SaveGameToMemory(*local, again));
    uint32_t hash = 0;
    std::string reason;
    ASSERT_TRUE(HashSavedGame(again, hash, reason)) << reason;
    EXPECT_EQ(hash, peers[0]->Hash());
}

// The wait for the players and for the world goes through the step, which
// sees how many players are there and can stop the wait.
TEST_F(NetworkPlay, EveryPlayersCompanyStartsWithTheStartMoney) {
    Start(2, 3);
    ASSERT_FALSE(HasFatalFailure());
    for (const auto& peer : peers) {
        WorldScope scope(peer->game->GetWorld());
        for (uint32_t slot = 0; slot < 3; ++slot) {
            ASSERT_NE(GetPlayer(slot), nullptr) << slot;
            EXPECT_EQ(GetPlayer(slot)->GetMoney(), GetStartMoneyForDifficulty(1)) << slot;
        }
    }
}

// A hosted game whose companies came from elsewhere (a prepared map, a
// game saved alone): the players start alike and apart. A human company
// that has not played yet gets the start money the new ones get; one that
// has played, and a computer's, keep theirs; a new company wears a colour
// and sign of its own; the single player's unlimited money, which would
// hold each peer's own company's money on that peer only, is off.
TEST_F(NetworkPlay, AHostedGamesPlayersStartAlikeAndApart) {
    constexpr int64_t kMapMoney = 200000, kPlayedMoney = 87654;
    int64_t computerMoney = 0;
    Start(2, 4, [&] {
        // The host's company as a prepared map holds it, in the colour and
        // sign its player's settings gave it.
        AddNetworkCompanies(CurrentWorld(), 1);
        Player& fresh = *GetPlayer(0);
        fresh.Pay(kMapMoney - fresh.GetMoney(), -1, 0);
        fresh.SetColourIndex(2);
        fresh.SetGraphicNumber(2);
        ComputerPlayerBase* computer = CreateAIPlayer(-1, 0);
        ASSERT_NE(computer, nullptr);
        computerMoney = computer->GetMoney();
        // A player's company of an earlier session, which has built.
        auto played = std::make_unique<Player>(uint8_t(2));
        played->SetColourIndex(3);
        played->SetGraphicNumber(3);
        played->Pay(kPlayedMoney + 1000 - played->GetMoney(), -1, 0);
        played->Pay(-1000, 0, 0);
        ASSERT_TRUE(AddPlayer(std::move(played), false));
        GetUiState().UnlimitedMoney = 1;
        InterfaceStateOf().setup.unlimitedMoney = 1;
    });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(peers[1]->carrier->LocalPlayerId(), 2);
    const int64_t start = GetStartMoneyForDifficulty(1);
    ASSERT_NE(start, kMapMoney);
    const int64_t expected[4] = {start, computerMoney, kPlayedMoney, start};
    for (size_t p = 0; p < peers.size(); ++p) {
        SCOPED_TRACE(p);
        WorldScope scope(peers[p]->game->GetWorld());
        EXPECT_EQ(GetUiState().UnlimitedMoney, 0);
        for (uint32_t slot = 0; slot < 4; ++slot) {
            ASSERT_NE(GetPlayer(slot), nullptr) << slot;
            EXPECT_EQ(GetPlayer(slot)->GetMoney(), expected[slot]) << "company " << slot;
            for (uint32_t other = 0; other < slot; ++other) {
                EXPECT_NE(GetPlayer(slot)->GetColourIndex(), GetPlayer(other)->GetColourIndex())
                    << "companies " << other << " and " << slot;
                EXPECT_NE(GetPlayer(slot)->GetGraphicNumber(), GetPlayer(other)->GetGraphicNumber())
                    << "companies " << other << " and " << slot;
            }
        }
    }
    // Both players build: every peer charges both alike.
    const std::vector<std::pair<uint32_t, uint32_t>> lots = HostLots(6);
    ASSERT_EQ(lots.size(), 6u);
    peers[0]->Play(CompanyScript(0, lots), 500);
    peers[1]->Play(CompanyScript(2, lots), 500);
    PlayAll();
    EXPECT_EQ(peers[0]->Hash(), peers[1]->Hash());
    for (auto& peer : peers)
        EXPECT_TRUE(peer->game->Session().Carrier().InSync());
}

// The host's side of a game for two players with the whole minute to wait:
// its session open and its game started.
NetworkStart HostForTwo(NetPeer& host) {
    host.Adopt(LoopbackCarrier::HostSession(NetworkVersionWord(), [] { return plat::Clock::Millis(); }));
    {
        WorldScope scope(host.game->GetWorld());
        StartGame(*host.game, kNetSeed);
    }
    NetworkStart start;
    start.host = true;
    start.players = 2;
    start.waitMs = 60000;
    return start;
}

TEST_F(NetworkPlay, TheWaitForPlayersAndTheWorldShowsItselfAndCanBeStopped) {
    NetPeer host;
    const NetworkStart start = HostForTwo(host);
    std::string error;
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    // Nobody comes and the player stops waiting at the third step.
    EXPECT_FALSE(
        ShareNetworkWorld(*host.game, *host.carrier, start, error, [&](uint32_t have, uint32_t want) {
            seen.push_back({have, want});
            return seen.size() < 3;
        }));
    EXPECT_EQ(error, kNetworkWaitStopped);
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint32_t>>(3, {1, 2})));

    // A client comes during the wait; its own wait for the world stops too.
    NetPeer client;
    seen.clear();
    EXPECT_TRUE(ShareNetworkWorld(*host.game, *host.carrier, start, error, [&](uint32_t have, uint32_t want) {
        seen.push_back({have, want});
        if (!client.carrier) {
            NetRefusal refusal;
            client.Adopt(LoopbackCarrier::Join(*host.carrier, NetworkVersionWord(), refusal));
        }
        return true;
    })) << error;
    EXPECT_EQ(seen.front(), std::make_pair(1u, 2u));
    EXPECT_EQ(host.carrier->ConnectedPlayers(), 2);
    {
        WorldScope scope(client.game->GetWorld());
        StartGame(*client.game, 0);
    }
    uint32_t steps = 0;
    EXPECT_FALSE(ReceiveNetworkWorld(*client.game, *client.carrier, error, [&](uint32_t have, uint32_t want) {
        EXPECT_LE(have, want);
        return ++steps < 2;
    }));
    EXPECT_EQ(error, kNetworkWaitStopped);
    EXPECT_EQ(steps, 2u);
}

// A world from the host that does not load is refused with the reason it
// does not load, and the joining game stays as it was.
TEST_F(NetworkPlay, AJoiningPlayerSaysWhyTheHostsWorldDoesNotLoad) {
    NetPeer host;
    const NetworkStart start = HostForTwo(host);
    NetPeer client;
    std::string error;
    ASSERT_TRUE(ShareNetworkWorld(*host.game, *host.carrier, start, error, [&](uint32_t, uint32_t) {
        if (!client.carrier) {
            NetRefusal refusal;
            client.Adopt(LoopbackCarrier::Join(*host.carrier, NetworkVersionWord(), refusal));
        }
        return true;
    })) << error;
    std::vector<uint8_t> saved;
    {
        WorldScope scope(host.game->GetWorld());
        ASSERT_TRUE(SaveGameToMemory(*host.game, saved));
    }
    // The world's block: the tick of the last date step, the re-buy
    // switch, then the saved game.
    const auto block = [&saved](uint32_t reBuy, size_t savedBytes) {
        std::vector<uint8_t> bytes(8, 0);
        plat::StoreLE32(bytes.data() + 4, reBuy);
        bytes.insert(bytes.end(), saved.begin(), saved.begin() + std::ptrdiff_t(savedBytes));
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        const char* reason;
    };
    const Case cases[] = {
        {"a block shorter than its head", std::vector<uint8_t>(4, 0),
         "the world's block is 4 bytes, too short"},
        {"a re-buy switch of 2", block(2, saved.size()), "the world's re-buy switch is 2, not 0 or 1"},
        {"a saved game cut short", block(0, saved.size() / 2), "saved game not loaded: "},
    };
    {
        WorldScope scope(client.game->GetWorld());
        StartGame(*client.game, 0);
    }
    const uint32_t before = client.Hash();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(host.carrier->Host()->StoreBlock(0, c.block));
        error.clear();
        EXPECT_FALSE(ReceiveNetworkWorld(*client.game, *client.carrier, error));
        EXPECT_EQ(error.rfind("the host's world does not load: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(client.Hash(), before);
    }
}

// A client holding the world waits, its wait shown, until the host's time
// runs; it stops when its player stops waiting or the host goes first.
TEST_F(NetworkPlay, AClientWithTheWorldWaitsForTheHostsTimeToRun) {
    struct Case {
        const char* what;
        bool hostStarts;
        bool result;
        const char* error;
    };
    const Case cases[] = {
        {"the host's time starts", true, true, ""},
        {"the player stops waiting", false, false, kNetworkWaitStopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GenerateHostWorld();
        ASSERT_FALSE(HasFatalFailure());
        NetPeer& host = *peers[0];
        NetPeer client;
        NetRefusal refusal;
        client.Adopt(LoopbackCarrier::Join(*host.carrier, NetworkVersionWord(), refusal));
        std::string error;
        ASSERT_TRUE(ShareWithOneClient(*host.game, *host.carrier, *client.game, *client.carrier, error))
            << error;
        uint32_t steps = 0;
        const bool started = AwaitNetworkStart(*client.carrier, error, [&](uint32_t have, uint32_t) {
            EXPECT_EQ(have, 2u);
            if (++steps == 3 && c.hostStarts) {
                WorldScope scope(host.game->GetWorld());
                StartRealTimeNetwork(*host.game, *host.carrier);
                host.carrier->Pump();
            }
            return steps < 5;
        });
        EXPECT_EQ(started, c.result);
        EXPECT_EQ(steps, c.hostStarts ? 3u : 5u);
        if (!c.result) {
            EXPECT_EQ(error, c.error);
        }
    }
    // The host goes before its time runs.
    GenerateHostWorld();
    ASSERT_FALSE(HasFatalFailure());
    NetPeer client;
    NetRefusal refusal;
    client.Adopt(LoopbackCarrier::Join(*peers[0]->carrier, NetworkVersionWord(), refusal));
    peers[0]->carrier->Close();
    std::string error;
    EXPECT_FALSE(AwaitNetworkStart(*client.carrier, error));
    EXPECT_NE(error.find("ended the session"), std::string::npos) << error;
}

// A peer whose world differs from the host's is told it is out of sync and
// dropped, whether its world changed or it sends false checks in its own
// name; the host and the peers that agree with it play on in sync.
TEST_F(NetworkPlay, APeerOutOfSyncWithTheHostIsDroppedAndTheOthersPlayOn) {
    // Past the check of game time 60000 ms.
    constexpr uint64_t kTicks = 60000 / 25 + 10;
    for (const bool lies : {false, true}) {
        SCOPED_TRACE(lies ? "a peer sending false checks" : "a peer whose world changed");
        Start(3, 3);
        ASSERT_FALSE(HasFatalFailure());
        for (auto& peer : peers)
            peer->Play("", kTicks);
        NetPeer& rogue = *peers[2];
        droppable = 1u << 2;
        uint32_t falseChecks = 0;
        if (lies)
            rogue.carrier->SetSendFilter([&falseChecks](std::vector<uint8_t>& message) {
                if (NetMessageType(message.data(), uint32_t(message.size())) != kNetTypeCheck)
                    return;
                // Random words, but the game time and the sequence number.
                uint32_t state = 0x9E3779B9u + falseChecks++;
                for (uint32_t w = 0; w < kNetCheckComparedWords; ++w) {
                    const uint32_t at = 8 + 4 * w;
                    state = state * 1664525u + 1013904223u;
                    if (at != kNetCheckTimeOffset && at != kNetCheckSequenceOffset)
                        plat::StoreLE32(message.data() + at, state);
                }
            });
        bool changed = false;
        PlayAll([&](uint64_t least) {
            if (!lies && least >= 100 && !changed) {
                changed = true;
                WorldScope scope(rogue.game->GetWorld());
                GetPlayer(2)->Pay(1, -1, 0);
            }
        });
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(rogue.ticker->Lost());
        EXPECT_EQ(rogue.carrier->EndReason(), uint32_t(NetRefusal::OutOfSync));
        EXPECT_NE(std::find(rogue.told.begin(), rogue.told.end(), "Out of Sync."), rogue.told.end());
        EXPECT_EQ(peers[0]->carrier->Host()->PlayerCount(), 2);
        for (size_t p = 0; p < 2; ++p) {
            EXPECT_TRUE(peers[p]->game->Session().Carrier().InSync()) << p;
            EXPECT_FALSE(peers[p]->ticker->Lost()) << p;
            EXPECT_EQ(peers[p]->ticker->TicksRun(), kTicks) << p;
            const std::vector<std::string> lines = peers[p]->game->StatsLines();
            EXPECT_NE(std::find(lines.begin(), lines.end(), "In Sync."), lines.end()) << p;
        }
        EXPECT_EQ(peers[0]->Hash(), peers[1]->Hash());
        droppable = 0;
    }
}

// A station and a town renamed on one player's machine are renamed on
// every one, and their saved games agree. A rename of another company's
// station, or to a name that the field cannot keep, is refused alike on
// every machine.
TEST_F(NetworkPlay, RenamesReachEveryPlayer) {
    constexpr uint64_t kTicks = 200;
    Start(2, 2);
    const std::vector<std::pair<uint32_t, uint32_t>> lots = HostLots(4);
    ASSERT_EQ(lots.size(), 4u);
    peers[0]->Play(CompanyScript(0, lots), kTicks);
    peers[1]->Play(CompanyScript(1, lots), kTicks);
    const auto stationOf = [](uint32_t slot) -> const Station* {
        for (const Station* station : AllStations())
            if (station->GetOwner() == int32_t(slot))
                return station;
        return nullptr;
    };
    uint32_t hostStation = 0, clientStation = 0;
    std::string hostStationName, town2Name;
    bool renamed = false;
    PlayAll([&](uint64_t least) {
        if (least < 60 || renamed)
            return;
        renamed = true;
        {
            WorldScope scope(peers[1]->game->GetWorld());
            const Station* own = stationOf(1);
            const Station* other = stationOf(0);
            ASSERT_TRUE(own && other);
            ASSERT_TRUE(GetCity(1) && GetCity(2));
            clientStation = own->GetId();
            hostStation = other->GetId();
            hostStationName = other->GetName();
            town2Name = GetCity(2)->GetName();
            Game& client = *peers[1]->game;
            EXPECT_TRUE(client.Post(RenameStationCommand(clientStation, "Client Halt")));
            EXPECT_TRUE(client.Post(RenameStationCommand(hostStation, "Taken Over")));
            EXPECT_TRUE(client.Post(RenameTownCommand(1, "Clientville")));
            EXPECT_TRUE(client.Post(RenameTownCommand(2, "Two\nLines")));
        }
        // The host renames the same town in the same round: whichever
        // comes first, every machine ends on the same name.
        WorldScope scope(peers[0]->game->GetWorld());
        EXPECT_TRUE(peers[0]->game->Post(RenameTownCommand(1, "Hostham")));
    });
    ASSERT_TRUE(renamed);
    ASSERT_FALSE(HasFatalFailure());
    std::string town1;
    {
        WorldScope scope(peers[0]->game->GetWorld());
        town1 = GetCity(1)->GetName();
    }
    EXPECT_TRUE(town1 == "Clientville" || town1 == "Hostham") << town1;
    ExpectPeersAlike([&] {
        ASSERT_TRUE(GetStation(clientStation) && GetStation(hostStation));
        EXPECT_EQ(GetStation(clientStation)->GetName(), "Client Halt");
        EXPECT_EQ(GetStation(hostStation)->GetName(), hostStationName);
        EXPECT_EQ(GetCity(1)->GetName(), town1);
        EXPECT_EQ(GetCity(2)->GetName(), town2Name);
    });
}

// Each player names its company and its manager as it takes the company,
// before the host's time runs (when a command would be dropped), and so
// does a player joining the running game: every company and manager bears
// its player's name on every peer, and the worlds agree. Without a session
// the names cannot be sent and say so.
TEST_F(NetworkPlay, CompaniesNamedAsTheyAreTakenAreNamedOnEveryPeer) {
    constexpr uint64_t kTicks = 400;
    Start(2, 3);
    const char* const names[] = {"Alder Lines", "Birch Haulage", "Cedar Freight"};
    const char* const managers[] = {"Ada Alder", "Bo Birch", "Cy Cedar"};
    for (uint32_t p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        ASSERT_FALSE(peers[p]->game->Session().IsGameStarted());
        EXPECT_TRUE(NameOwnNetworkCompany(*peers[p]->game, names[p], managers[p]));
    }
    peers[0]->Play("", kTicks);
    peers[1]->Play("", kTicks);
    ASSERT_TRUE(PlayWithLateJoiner(100, [&](NetPeer& joiner, uint64_t least) {
        EXPECT_TRUE(NameOwnNetworkCompany(*joiner.game, names[2], managers[2]));
        joiner.Play("", kTicks - least);
    }));
    ExpectPeersAlike([&] {
        for (uint32_t slot = 0; slot < 3; ++slot) {
            EXPECT_EQ(GetPlayer(slot)->GetCompanyName(), names[slot]) << "company " << slot;
            EXPECT_EQ(GetPlayer(slot)->GetManagerName(), managers[slot]) << "company " << slot;
        }
    });
    // A session gone, the names stay unsent and are not held.
    peers[1]->carrier->Close();
    WorldScope scope(peers[1]->game->GetWorld());
    EXPECT_FALSE(NameOwnNetworkCompany(*peers[1]->game, "Too Late", "Late Manager"));
    EXPECT_FALSE(NameOwnNetworkCompany(*peers[1]->game, "", "Late Manager"));
    EXPECT_EQ(peers[1]->game->Session().HeldUntilStarted(), 0u);
    EXPECT_EQ(GetPlayer(1)->GetCompanyName(), names[1]);
    EXPECT_EQ(GetPlayer(1)->GetManagerName(), managers[1]);
}

// Each player asks for the colour, sign and vehicle colour its settings
// hold as it takes its company, and so does a player joining the running
// game: every peer gives each company the same ones, those no other company
// wears, so that two players asking for the same colour end in different
// ones. A colour or sign past a byte, or a vehicle colour past 254, is not
// sent, nor anything once the session is gone.
TEST_F(NetworkPlay, CompaniesWearTheColoursTheirPlayersChoseAlikeOnEveryPeer) {
    constexpr uint64_t kTicks = 400;
    Start(2, 3);
    ASSERT_FALSE(HasFatalFailure());
    // The new companies wear colours and signs 0 to 2.
    struct Wish {
        int32_t colour, sign, vehicle;
    };
    const Wish wishes[] = {{3, 5, 4}, {3, 6, 4}, {9, 5, 7}};
    for (uint32_t p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        ASSERT_FALSE(peers[p]->game->Session().IsGameStarted());
        EXPECT_TRUE(
            ColourOwnNetworkCompany(*peers[p]->game, wishes[p].colour, wishes[p].sign, wishes[p].vehicle));
    }
    peers[0]->Play("", kTicks);
    peers[1]->Play("", kTicks);
    ASSERT_TRUE(PlayWithLateJoiner(100, [&](NetPeer& joiner, uint64_t least) {
        EXPECT_TRUE(
            ColourOwnNetworkCompany(*joiner.game, wishes[2].colour, wishes[2].sign, wishes[2].vehicle));
        joiner.Play("", kTicks - least);
    }));
    std::vector<std::pair<uint32_t, uint32_t>> looks;
    std::vector<uint8_t> vehicles;
    {
        WorldScope scope(peers[0]->game->GetWorld());
        for (uint32_t slot = 0; slot < 3; ++slot) {
            looks.push_back({GetPlayer(slot)->GetColourIndex(), GetPlayer(slot)->GetGraphicNumber()});
            vehicles.push_back(GetPlayer(slot)->GetVehicleColour());
        }
    }
    // Whichever of the two asking for colour 3 came first wears it; the
    // other keeps its own. Each gets its sign, and the joiner, whose sign
    // the host wears and whose colour is no company's, keeps its own.
    const bool hostFirst = looks[0].first == 3;
    EXPECT_EQ(looks[0], std::make_pair(hostFirst ? 3u : 0u, 5u));
    EXPECT_EQ(looks[1], std::make_pair(hostFirst ? 1u : 3u, 6u));
    EXPECT_EQ(looks[2], std::make_pair(2u, 2u));
    // The first of the two asking for vehicle colour 4 wears it; the other
    // keeps wearing its new sign's. The joiner's is no company's.
    EXPECT_EQ(vehicles, (std::vector<uint8_t>{uint8_t(hostFirst ? 4 : 5), uint8_t(hostFirst ? 6 : 4), 7}));
    ExpectPeersAlike([&] {
        for (uint32_t slot = 0; slot < 3; ++slot) {
            EXPECT_EQ(GetPlayer(slot)->GetColourIndex(), looks[slot].first) << "company " << slot;
            EXPECT_EQ(GetPlayer(slot)->GetGraphicNumber(), looks[slot].second) << "company " << slot;
            EXPECT_EQ(GetPlayer(slot)->GetVehicleColour(), vehicles[slot]) << "company " << slot;
        }
    });
    WorldScope scope(peers[1]->game->GetWorld());
    EXPECT_FALSE(ColourOwnNetworkCompany(*peers[1]->game, 256, 0));
    EXPECT_FALSE(ColourOwnNetworkCompany(*peers[1]->game, 0, -1));
    EXPECT_FALSE(ColourOwnNetworkCompany(*peers[1]->game, 0, 0, 255));
    EXPECT_FALSE(ColourOwnNetworkCompany(*peers[1]->game, 0, 0, -2));
    peers[1]->carrier->Close();
    EXPECT_FALSE(ColourOwnNetworkCompany(*peers[1]->game, 3, 3));
    EXPECT_EQ(peers[1]->game->Session().HeldUntilStarted(), 0u);
}

TEST_F(NetworkPlay, AClientJoiningTheRunningGameReceivesItAndStaysInStep) {
    // Past a check of the three players' worlds.
    constexpr uint64_t kTicks = 60000 / 25 + 50;
    Start(2, 3);
    // The host switches re-buying on before the third player joins; the
    // client's try to switch it off is refused on every peer alike.
    peers[0]->Play("100 p0 SetVehicleReBuyCommand 1\n", kTicks);
    peers[1]->Play("150 p1 SetVehicleReBuyCommand 0\n", kTicks);
    ASSERT_TRUE(
        PlayWithLateJoiner(300, [&](NetPeer& joiner, uint64_t least) { joiner.Play("", kTicks - least); }));
    EXPECT_GT(peers[0]->game->Clock().GetTime(), 60000u);
    const uint32_t hash = peers[0]->Hash();
    for (auto& peer : peers) {
        EXPECT_EQ(peer->Hash(), hash);
        EXPECT_TRUE(peer->game->Session().Carrier().InSync());
        EXPECT_EQ(RulesOf(peer->game->GetWorld()).ReBuy, 1);
    }
    EXPECT_EQ(peers[1]->runner->RefusedCount(), 1u);
}

// Two players join the running game one right after the other: the second
// waits until the first has received the whole game, which is not replaced
// by the second's while the first still receives it.
TEST_F(NetworkPlay, APlayerJoiningWhileAnotherReceivesTheGameWaitsItsTurn) {
    Start(2, 4);
    peers[0]->Play("", 1000);
    peers[1]->Play("", 1000);
    // Steps the players in the game until the host lets a waiting one in.
    auto letIn = [&] {
        for (int i = 0; i < 20000; ++i) {
            if (LetWaitingPlayerIn(*peers[0]->game, *peers[0]->carrier))
                return true;
            peers[0]->ticker->Step();
            peers[1]->ticker->Step();
        }
        return false;
    };
    for (int i = 0; i < 200000 && peers[1]->ticker->TicksRun() < 100; ++i) {
        peers[0]->ticker->Step();
        peers[1]->ticker->Step();
    }
    std::vector<std::unique_ptr<NetPeer>> late;
    for (int n = 0; n < 2; ++n) {
        late.push_back(std::make_unique<NetPeer>());
        NetRefusal refusal;
        late[n]->Adopt(LoopbackCarrier::Join(*peers[0]->carrier, NetworkVersionWord(), refusal));
        ASSERT_EQ(refusal, NetRefusal::None);
        WorldScope scope(late[n]->game->GetWorld());
        StartGame(*late[n]->game, 0);
    }
    ASSERT_TRUE(letIn());
    late[0]->carrier->Pump();
    late[1]->carrier->Pump();
    EXPECT_EQ(late[0]->carrier->LocalPlayerId(), 2);
    // The first newcomer has a piece of the game, not the rest.
    const std::vector<uint8_t> request = WriteNetBlockRequest(2, {0, 0});
    late[0]->carrier->SendRaw(request.data(), uint32_t(request.size()));
    peers[0]->carrier->Pump();
    const std::vector<uint8_t> world = *peers[0]->carrier->Host()->Block(0);
    EXPECT_FALSE(letIn()) << "the second is let in while the first receives the game";
    EXPECT_EQ(*peers[0]->carrier->Host()->Block(0), world);
    std::string error;
    ASSERT_TRUE(ReceiveNetworkWorld(*late[0]->game, *late[0]->carrier, error)) << error;
    EXPECT_TRUE(letIn()) << "once the first has the game, the second comes in";
    late[1]->carrier->Pump();
    EXPECT_EQ(late[1]->carrier->LocalPlayerId(), 3);
}

TEST_F(NetworkPlay, ARogueClientIsDroppedAndTheOthersPlayOnInStep) {
    constexpr uint64_t kTicks = 60000 / 25 + 50;
    Start(3, 3);
    // The third player sends a time record of its own, which only the host
    // may send, and never plays.
    const std::vector<uint8_t> forged = WriteNetTime({0, 10000000, 10.0f, 1});
    // It stays linked unless dropped: a player that never reports would
    // hold the others' time.
    std::unique_ptr<NetPeer> rogue = std::move(peers[2]);
    peers.pop_back();
    rogue->carrier->SendRaw(forged.data(), uint32_t(forged.size()));
    peers[0]->Play("", kTicks);
    peers[1]->Play("", kTicks);
    PlayAll();
    EXPECT_EQ(peers[0]->carrier->ConnectedPlayers(), 2);
    rogue->carrier->Pump();
    EXPECT_FALSE(rogue->carrier->IsConnected());
    EXPECT_EQ(peers[0]->Hash(), peers[1]->Hash());
    for (auto& peer : peers)
        EXPECT_TRUE(peer->game->Session().Carrier().InSync());
}

// A player whose game stands still without a word (it froze, or it holds
// the others' time on purpose) is dropped by the host, which plays on,
// before the other players would give up on a silent host.
TEST_F(NetworkPlay, TheHostDropsAPlayerThatHoldsTheTimeWithoutAWord) {
    Start(2, 2);
    std::vector<std::string> log;
    SetGameLogSink([&](const std::string& line) { log.push_back(line); });
    NetPeer& host = *peers[0];
    NetPeer& silent = *peers[1];
    host.Play("", 200);
    std::string error;
    NetworkPatience patience;
    patience.hostSilenceMs = 2000;
    patience.silentPlayerMs = 300;
    ASSERT_TRUE(PlayNetworkTicks(*host.game, *host.carrier, *host.runner, 200, error, patience)) << error;
    EXPECT_EQ(host.carrier->ConnectedPlayers(), 1);
    silent.carrier->Pump();
    EXPECT_FALSE(silent.carrier->IsConnected()) << "the silent player hears that it was dropped";
    bool said = false;
    for (const std::string& line : log)
        said = said || line.find("player 1 dropped: it sent nothing for 0.3 s") != std::string::npos;
    EXPECT_TRUE(said) << "the host's log says why";
}

// A player joining the running game receives it slowly (a large world, a
// slow line): the time stands for it meanwhile, yet neither the host nor
// the other client takes that for a silent peer and gives up the game.
TEST_F(NetworkPlay, APlayerSlowlyReceivingTheRunningGameKeepsTheOthersWaiting) {
    using Steady = std::chrono::steady_clock;
    constexpr uint64_t kTicks = 300;
    NetworkPatience patience;
    patience.hostSilenceMs = 1000;
    patience.silentPlayerMs = 300;
    // The peer that plays as the game does, with that patience: the host,
    // then the first client; the others are stepped while it waits.
    for (const uint16_t watched : {uint16_t(0), uint16_t(1)}) {
        SCOPED_TRACE(watched == 0 ? "the host" : "the first client");
        Start(2, 3);
        ASSERT_FALSE(HasFatalFailure());
        peers[0]->Play("", kTicks + 100);
        peers[1]->Play("", kTicks + 100);
        for (int i = 0; i < 200000 && peers[1]->ticker->TicksRun() < 50; ++i) {
            peers[0]->ticker->Step();
            peers[1]->ticker->Step();
        }
        NetPeer joiner;
        NetRefusal refusal;
        joiner.Adopt(LoopbackCarrier::Join(*peers[0]->carrier, NetworkVersionWord(), refusal));
        ASSERT_EQ(refusal, NetRefusal::None);
        {
            WorldScope scope(joiner.game->GetWorld());
            StartGame(*joiner.game, 0);
        }
        NetPeer& other = *peers[1 - watched];
        // The newcomer asks for a piece of the game every 20 ms, for
        // longer than the watched peer's patience, then takes all of it.
        const Steady::time_point began = Steady::now();
        Steady::time_point nextPiece = began;
        uint32_t offset = 0;
        bool received = false;
        std::string joinError;
        const NetworkInterrupted stepOthers = [&] {
            if (watched != 0)
                LetWaitingPlayerIn(*peers[0]->game, *peers[0]->carrier);
            other.ticker->Step();
            if (received) {
                joiner.ticker->Step();
                return false;
            }
            joiner.carrier->Pump();
            const std::vector<uint8_t>* world = peers[0]->carrier->Host()->Block(0);
            if (joiner.carrier->LocalPlayerId() != 2 || !world || Steady::now() < nextPiece)
                return false;
            if (Steady::now() - began < std::chrono::milliseconds(patience.hostSilenceMs * 3 / 2)) {
                const std::vector<uint8_t> request = WriteNetBlockRequest(2, {0, offset});
                joiner.carrier->SendRaw(request.data(), uint32_t(request.size()));
                offset = std::min<uint32_t>(offset + kNetBlockPieceData, uint32_t(world->size()));
                nextPiece = Steady::now() + std::chrono::milliseconds(20);
                return false;
            }
            received = true;
            if (!ReceiveNetworkWorld(*joiner.game, *joiner.carrier, joinError))
                return true;
            joiner.Play("", kTicks + 100);
            return false;
        };
        NetPeer& player = *peers[watched];
        std::string error;
        EXPECT_TRUE(PlayNetworkTicks(*player.game, *player.carrier, *player.runner, kTicks, error, patience,
                                     stepOthers))
            << error << joinError;
        EXPECT_TRUE(received);
        EXPECT_EQ(peers[0]->carrier->ConnectedPlayers(), 3);
    }
}

// A world whose second company is a computer's (a game saved alone): the
// joining player gets a human company of its own, not the computer's.
TEST_F(NetworkPlay, AJoiningPlayerGetsAHumanCompanyNotAComputers) {
    GenerateHostWorld();
    ASSERT_FALSE(HasFatalFailure());
    NetPeer& host = *peers[0];
    {
        WorldScope scope(host.game->GetWorld());
        AddNetworkCompanies(host.game->GetWorld(), 1);
        ComputerPlayerBase* computer = CreateAIPlayer(-1, 0);
        ASSERT_NE(computer, nullptr);
        ASSERT_EQ(GetPlayerIndex(computer), 1u);
    }
    NetworkStart start;
    start.host = true;
    start.players = 2;
    start.waitMs = 1000;
    // The client comes while the host waits for its players.
    peers.push_back(std::make_unique<NetPeer>());
    NetPeer& client = *peers[1];
    const NetworkWaitStep arrive = [&](uint32_t, uint32_t) {
        if (!client.carrier) {
            NetRefusal refusal;
            client.Adopt(LoopbackCarrier::Join(*host.carrier, NetworkVersionWord(), refusal));
        }
        return true;
    };
    std::string error;
    ASSERT_TRUE(ShareNetworkWorld(*host.game, *host.carrier, start, error, arrive)) << error;
    {
        WorldScope scope(client.game->GetWorld());
        StartGame(*client.game, 0);
    }
    ASSERT_TRUE(ReceiveNetworkWorld(*client.game, *client.carrier, error)) << error;
    EXPECT_EQ(client.carrier->LocalPlayerId(), 2);
    WorldScope scope(client.game->GetWorld());
    EXPECT_EQ(LocalPlayerSlot(), 2);
    ASSERT_NE(GetPlayer(2), nullptr);
    EXPECT_TRUE(GetPlayer(2)->IsHumanPlayer());
    ASSERT_NE(GetPlayer(1), nullptr);
    EXPECT_FALSE(GetPlayer(1)->IsHumanPlayer()) << "the computer keeps its company";
}

TEST_F(NetworkPlay, AClientThatLosesItsHostIsToldAndPostsNoMore) {
    Start(2, 2);
    peers[0]->Play("", 1000);
    peers[1]->Play("150 p1 BuyVehicleCommand 4 0 0 1\n", 1000);
    for (int i = 0; i < 100000 && peers[1]->ticker->TicksRun() < 50; ++i) {
        peers[0]->ticker->Step();
        peers[1]->ticker->Step();
    }
    ASSERT_GE(peers[1]->ticker->TicksRun(), 50u);
    std::vector<std::string> log;
    SetGameLogSink([&](const std::string& line) { log.push_back(line); });
    peers[0]->carrier->Close();
    NetPeer& client = *peers[1];
    for (int i = 0; i < 10 && !client.ticker->Lost(); ++i)
        client.ticker->Step();
    EXPECT_TRUE(client.ticker->Lost());
    ASSERT_FALSE(client.told.empty());
    EXPECT_EQ(client.told.back(), TextTables::GetFE(72)) << "the session-lost text reaches the player";
    {
        WorldScope scope(client.game->GetWorld());
        client.runner->PostDue(200);
    }
    EXPECT_EQ(client.runner->RefusedCount(), 1u);
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("not posted: the network session is lost"), std::string::npos) << log.back();
}

} // namespace
