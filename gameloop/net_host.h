// The host's services of a network game, apart from any network: it admits
// peers and gives them player ids, passes every game message on to all
// players in one order, keeps the player flags and the state block, serves
// data blocks in pieces, referees the out-of-sync checks and, as the time
// master, tells every peer how far it may run. A carrier feeds it what
// arrives and delivers what it sends; player 0 is the host's own game.
#pragma once

#include "gameloop/net_messages.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class NetHostServices {
public:
    // Delivers a message to one player, in order with every other message to
    // that player.
    using SendFn = std::function<void(uint16_t player, const std::vector<uint8_t>& message)>;
    // Ends a player's link with a reason (a peer that broke the rules).
    using DropFn = std::function<void(uint16_t player, uint32_t reason)>;
    // Called when a player's flag changes: (player, bit, on).
    using FlagHook = std::function<void(uint32_t player, uint32_t bit, bool on)>;

    NetHostServices(uint32_t versionWord, SendFn send, DropFn drop);

    // A machine asks to join with its version word: the player id it gets,
    // or the refusal reason.
    struct Admission {
        NetRefusal refusal = NetRefusal::None;
        uint16_t player = 0;
    };
    Admission Admit(uint32_t versionWord);
    // The admitted player's link is up: it is told its id, and every player
    // the list of players.
    void Joined(uint16_t player);
    // A player admitted while the time runs, whose link is up and who waits
    // for the running game: none when no one waits. While one waits, a host
    // paced by its peers holds the time at the allowed time; once every
    // player has reached it (AtBarrier) and the host's game has run every
    // message it received, the game is stored as a block and the player
    // let in (Joined).
    std::optional<uint16_t> WaitingPlayer() const;
    void SetWaiting(uint16_t player);
    bool AtBarrier() const;
    // The player's link is gone (or it was dropped).
    void Left(uint16_t player);
    // Paced by the peers: drops, with the reason, every player that stands
    // short of the allowed time and has sent nothing since the last time
    // record or the last call (a game that froze, or a peer that holds the
    // others' time); true when one was.
    bool DropSilentPlayers(const char* why);
    // Ends an admitted player's link with the reason.
    void Refuse(uint16_t player, NetRefusal reason);

    // A message from a player: checked field by field against its bytes;
    // one that breaks the rules is dropped with a log line, and a player
    // that sends what no game of ours sends is dropped as well.
    void Receive(uint16_t player, const uint8_t* bytes, uint32_t size);

    // The time master's turn: sends the time record when it is due.
    void Pump(uint32_t nowMs);

    // Synchronisation on starts the time base at the start game time; false
    // when it already has the value.
    bool SetSynchronisation(bool on);
    bool Synchronising() const { return sync_; }
    void SetStartGameTime(uint32_t ms) { startGameTime_ = ms; }
    // The speed factor of the records. Paced by real time while the time
    // runs, the real time until the next turn still counts at the old speed,
    // the next record goes out at once, and a stop (0) makes the host's game
    // time the allowed time, which every peer may still reach.
    void SetSpeed(float speed);
    float Speed() const { return newSpeed_.value_or(speed_); }
    // Paced by the peers: the first record allows the start game time, and
    // each further one moves the allowed time on by stepMs of game time once
    // every player has reported (kind 5, its game time) reaching the allowed
    // time; the game time then no longer follows real time, and commands a
    // peer sends before its report run in the same tick on every peer. 0
    // paces by real time.
    void SetPeerPacing(uint32_t stepMs) { peerStep_ = stepMs; }

    // Each player's name as the player's game sent it ("Unnamed" until then);
    // player 0's is the host's own.
    const std::string& PlayerName(uint16_t player) const;
    void SetPlayerName(uint16_t player, const std::string& name);
    // The name the session shows to machines looking for hosts.
    void SetSessionName(const std::string& name) { sessionName_ = name.substr(0, kNetSessionNameMax); }
    const std::string& SessionName() const { return sessionName_; }
    // The answer to a machine looking for hosts with its version word: none
    // unless the session is open, open for joining and holds no more than
    // its most players.
    std::optional<NetHostAnswer> AnswerQuery(uint32_t versionWord, uint16_t port) const;

    void SetOpen(bool open) { open_ = open; }
    void SetSessionOpen(bool open) { sessionOpen_ = open; }
    void SetMaxPlayers(uint32_t players) { maxPlayers_ = std::min(players, kNetMaxPlayers); }
    // The player ids that have a company of their own (bit n: player n, 1
    // to 3; the host is player 0): only these are given to joining
    // machines, and a machine already given another is refused as full.
    void SetPlayerSlots(uint32_t mask);
    // Stores data block `id` for the players to fetch; false, with a log
    // line and the block stored before kept, for an id out of range or a
    // block larger than kNetMaxBlockSize.
    [[nodiscard]] bool StoreBlock(uint32_t id, std::vector<uint8_t> block);
    const std::vector<uint8_t>* Block(uint32_t id) const;
    // Whether the player has been sent the last piece of the block as it
    // now stands.
    bool BlockDelivered(uint16_t player, uint32_t id) const;
    // The player is to receive the block (it asks for pieces of it too).
    void ExpectBlock(uint16_t player, uint32_t id);
    // Some player is receiving the block and has not had its last piece: a
    // new block would reach it half old, half new.
    bool BlockBeingReceived(uint32_t id) const;
    void SetFlagHook(FlagHook hook) { flagHook_ = std::move(hook); }

    bool InSync() const { return inSync_; }
    uint32_t PlayerMask() const { return playerMask_; }
    uint16_t PlayerCount() const;
    uint16_t Flags() const;
    uint64_t BytesSent() const { return bytesSent_; }
    // Block pieces sent to the players so far: a player fetching a block is
    // busy, not silent, however long the time stands for it.
    uint64_t PiecesServed() const { return piecesServed_; }
    NetTimeRecord LastRecord() const { return last_; }

private:
    void SendTo(uint16_t player, const std::vector<uint8_t>& message);
    void SendAll(const std::vector<uint8_t>& message);
    void Drop(uint16_t player, const char* why);
    void Referee(uint16_t player, const NetCheckWords& check);
    // Gives the verdict of every game time whose checks have all come.
    void JudgeCompleteChecks();
    void SetFlag(const NetFlagRequest& request);
    void SendRecord();

    uint32_t versionWord_;
    SendFn send_;
    DropFn drop_;
    FlagHook flagHook_;
    bool sessionOpen_ = true;
    bool open_ = true;
    uint32_t maxPlayers_ = kNetMaxPlayers;
    uint32_t slotMask_ = (1u << kNetMaxPlayers) - 1;
    std::array<std::string, kNetMaxPlayers> names_;
    std::string sessionName_ = kNetNewSessionName;
    // Bit n: player n is connected; admitted: given an id, link not yet up.
    uint32_t playerMask_ = 1;
    uint32_t admittedMask_ = 0;
    uint32_t waitingMask_ = 0;
    // Bit n: player n sent something since the last time record or the
    // last look for silent players.
    uint32_t heardMask_ = 0;
    std::array<uint8_t, kNetMaxPlayers> flagBytes_{};
    std::array<std::vector<uint8_t>, kNetBlockCount> blocks_;
    std::array<bool, kNetBlockCount> hasBlock_{};
    // Bit n: block n's last piece was sent to the player.
    std::array<uint32_t, kNetMaxPlayers> delivered_{};
    // Bit n: the player is to receive block n as it now stands.
    std::array<uint32_t, kNetMaxPlayers> expecting_{};

    // Out-of-sync checks filed by game time: one per player.
    using FiledChecks = std::array<std::optional<NetCheckWords>, kNetMaxPlayers>;
    std::map<uint32_t, FiledChecks> checks_;
    bool inSync_ = true;

    bool sync_ = false;
    bool timeStarted_ = false;
    uint32_t startGameTime_ = 0;
    float speed_ = 1.0f;
    std::optional<float> newSpeed_;
    double gameTime_ = 0.0;
    uint32_t realReference_ = 0;
    uint32_t nextMark_ = 0;
    uint32_t peerStep_ = 0;
    // The game time each player last reported reaching (-1: none yet).
    std::array<int64_t, kNetMaxPlayers> reached_{};
    NetTimeRecord last_;
    uint64_t bytesSent_ = 0;
    uint64_t piecesServed_ = 0;
};
