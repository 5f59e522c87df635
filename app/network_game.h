// Network play started from the command line: the host opens its session,
// gives each player a company, waits for its players and hands them the
// world; a client joins, receives the world and plays its own company.
// Without a window both play paced by the host's turns (NetworkTicker); in
// the window by the host's real time.
#pragma once

#include "gameloop/game_communication.h"
#include "gameloop/net_messages.h"

#include <cstdint>
#include <functional>
#include <string>

class Game;
class World;
class EnetCarrier;
class NetCarrier;

struct NetworkStart {
    bool host = false;
    // The client's host to join.
    std::string server;
    uint16_t port = kDefaultNetPort;
    std::string playerName = "Unnamed";
    // The host waits for this many players, itself included (1 to 4).
    uint32_t players = 1;
    // Companies the host's world holds for its players, slots 0 upward (at
    // least one per player).
    uint32_t companies = 0;
    // How long the host waits for its players and a client for the host.
    uint32_t waitMs = 60000;
};

// Called again and again while a peer waits: the host for its players
// (have of want players) and for them to receive the world, a client for
// the world (have of 100 percent). False when the player stops waiting.
using NetworkWaitStep = std::function<bool(uint32_t have, uint32_t want)>;

// The word a joining game must show the host: its version's.
uint32_t NetworkVersionWord();

// A client given no host (an empty name) looks for one on the local network
// at the start's port and takes the first that answers (its address and
// game port); false with the reason when none does within the wait.
bool FindNetworkHost(NetworkStart& start, std::string& error, const NetworkWaitStep& step = {});
// The bit of its flags a player sets once it holds the host's world; the
// host logs each change of a player's flags.
constexpr uint32_t kNetworkWorldHeldFlag = 0;

// Opens the host's session on its port and makes the game's session a
// network one over it (before the game starts). None with the reason.
EnetCarrier* HostNetworkSession(Game& game, const NetworkStart& start, std::string& error);
// Joins the host and makes the game's session a network one over it. On a
// failure refusal, when given, holds the host's reason (None: the host did
// not answer or could not be reached).
EnetCarrier* JoinNetworkSession(Game& game, const NetworkStart& start, std::string& error,
                                const NetworkWaitStep& step = {}, NetRefusal* refusal = nullptr);

// Human companies in the empty slots from 0 upward, each with its own
// colours and the start money, until count slots hold a human company (a
// computer company keeps its slot); the mask of those slots.
uint32_t AddNetworkCompanies(World& world, uint32_t count);

// The host, once its world stands: companies for its players, every human
// company that has not played yet given the start money and the loaded
// game's unlimited money switched off (the players start alike), the world
// as the block the players receive, the players awaited, and the game
// reloaded from that block so that every peer starts from the same bytes.
bool ShareNetworkWorld(Game& game, NetCarrier& carrier, const NetworkStart& start, std::string& error,
                       const NetworkWaitStep& step = {});
// Gives this peer's own company and its manager the names its player chose
// (the player's settings): posted as the company is taken, before the game
// starts, they are held and reach every peer once the host's time runs. An
// empty name keeps the company's own; false, with a log line, when a name
// a company cannot keep stays unsent or the session is not connected.
bool NameOwnNetworkCompany(Game& game, const std::string& companyName, const std::string& managerName);
// Gives this peer's own company the colour, sign and vehicle colour its
// player chose (the player's settings; -1 for the vehicle colour keeps the
// company's), posted as the names are. Every peer gives each that no other
// company wears by then; one that another wears leaves the company its own,
// so that two players asking for the same one differ. False, with a log
// line, for a colour or sign past 255 or a vehicle colour past 254 (unsent)
// or a session that is not connected.
bool ColourOwnNetworkCompany(Game& game, int32_t colour, int32_t sign, int32_t vehicleColour = -1);
// The host waits until every player has received the whole world, serving
// it; false with the reason when that takes longer than the wait.
bool DeliverNetworkWorld(NetCarrier& carrier, const NetworkStart& start, std::string& error,
                         const NetworkWaitStep& step = {});
// A client: receives the host's world, takes its own company and tells the
// host it holds the world (kNetworkWorldHeldFlag).
bool ReceiveNetworkWorld(Game& game, NetCarrier& carrier, std::string& error,
                         const NetworkWaitStep& step = {});
// A client holding the world waits for the host's time to start the game
// (the host may still wait for other players or for them to receive it), so
// that nothing its player does meanwhile is dropped; the step sees the
// players there (want 0: not known here). False with the reason when the
// session ends first or the player stops waiting.
bool AwaitNetworkStart(NetCarrier& carrier, std::string& error, const NetworkWaitStep& step = {});
// The reason a wait ends with when the player stops it.
extern const char kNetworkWaitStopped[];
// The host lets a player waiting to join the running game in, when the
// game stands where every peer does: true when it did.
bool LetWaitingPlayerIn(Game& game, NetCarrier& carrier);
// The host starts the time (paced by its players).
void StartNetworkTime(Game& game, NetCarrier& carrier);
// The host starts the time of the game in the window: a time record every
// 200 ms of real time at the speed the host sets (1.0 to begin with), and
// no player joins once it runs.
void StartRealTimeNetwork(Game& game, NetCarrier& carrier);
// How long a game played without a window waits while nothing moves: for
// a word from the host (then it ends), and on the host for a player that
// holds every other's time without a word (then that player is dropped and
// the others play on, before they would give up on their host).
struct NetworkPatience {
    uint32_t hostSilenceMs = 30000;
    uint32_t silentPlayerMs = 15000;
};
// Asked between steps of the play: true ends it at once (an interrupt).
using NetworkInterrupted = std::function<bool()>;
// The reason play ends with when it is interrupted.
extern const char kNetworkInterrupted[];
// Plays ticks until done; false with the reason when the session is lost
// or the play interrupted.
class CommandScriptRunner;
bool PlayNetworkTicks(Game& game, NetCarrier& carrier, CommandScriptRunner& runner, uint64_t ticks,
                      std::string& error, const NetworkPatience& patience = {},
                      const NetworkInterrupted& interrupted = {});
// Ends the session: the host first waits a while for its players to end
// theirs, unless told to leave at once (an interrupted game), when the peers
// are told straight away.
void EndNetworkSession(NetCarrier& carrier, bool atOnce = false);
