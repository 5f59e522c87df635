/*
 * The tests here feed hand-made messages to a network session and check when it releases commands,
 * what it sends and how the clock built on it moves. A test queues bytes in a script, the carrier
 * owned by the session hands them over, and time records among them fix the net time and the turn
 * of the commands that follow. The session's tick counter gives the game time, while a real time
 * moved by hand drives the pace. The later tests put whole games on such sessions, run them under
 * a fake platform clock and compare the check messages they send. Scripts are held by reference,
 * so each must outlive the session or game that uses it.
 */
#include "data/text_tables.h"
#include "files/chunk_stream.h"
#include "files/memory_stream.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/net_game_clock.h"
#include "gameloop/new_game.h"
#include "gameloop/out_of_sync_check.h"
#include "gameloop/saved_game.h"
#include "gameloop/session.h"
#include "gameloop/station_commands.h"
#include "platform/clock.h"
#include "platform/endian.h"
#include "tests/files/memory_save.h"
#include "tests/gameloop/log_capture.h"
#include "world/player.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <deque>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace {

// Slot 4 is the one that holds the neutral company in the whole-game tests below; 0 stands for an
// ordinary player.
struct Slots : PlayerSlots {
    bool IsOccupied(uint8_t slot) const override { return slot == 0 || slot == 4; }
};

// A carrier that hands out the messages a test gives it, in order, and
// keeps what the session sends.
class ScriptedCarrier : public GameCommunication {
public:
    struct Entry {
        std::vector<uint8_t> bytes;
        // Decides whether the carrier reports the bytes as System or as Data; the bytes themselves
        // are handed over the same way.
        bool notice = false;
    };
    // What the test sees of the carrier once the session owns it.
    struct Script {
        // The test keeps writing to these fields while the session runs. The carrier reads them at
        // each call, so a changed host flag or player count takes effect without a new carrier.
        std::deque<Entry> incoming;
        std::vector<std::vector<uint8_t>> sent;
        bool host = false;
        uint16_t localId = 1;
        uint16_t players = 2;
    };

    explicit ScriptedCarrier(Script& script) : script_(script) { connected_ = true; }
    bool IsHost() const override { return script_.host; }
    // Copies the bytes, since the caller's buffer need not outlive the call. A send on a closed
    // connection records nothing, which lets a test prove by an empty list that nothing went out.
    bool Send(const uint8_t* bytes, uint32_t size) override {
        if (!IsConnected())
            return false;
        script_.sent.emplace_back(bytes, bytes + size);
        return true;
    }
    // On entry size is the capacity of the buffer, on return the length of the message. TooSmall
    // leaves both size and the queue as they were, so the same message can be fetched again with a
    // larger buffer.
    NetReceive ReceiveNetMessage(uint8_t* buffer, uint32_t& size, uint32_t& sender) override {
        sender = 0;
        if (script_.incoming.empty()) {
            size = 0;
            return NetReceive::Empty;
        }
        Entry& front = script_.incoming.front();
        if (front.bytes.size() > size)
            return NetReceive::TooSmall;
        size = uint32_t(front.bytes.size());
        std::copy(front.bytes.begin(), front.bytes.end(), buffer);
        // Copied before the pop, because front refers into the queue and dangles once its entry is
        // gone.
        const bool notice = front.notice;
        script_.incoming.pop_front();
        return notice ? NetReceive::System : NetReceive::Data;
    }
    uint16_t LocalPlayerId() const override { return script_.localId; }
    uint16_t ConnectedPlayers() const override { return script_.players; }

private:
    Script& script_;
};

// The defaults describe a host at speed 10.0 with the peers in sync, so a test names only the
// values it is about.
std::vector<uint8_t> TimeRecord(uint32_t gameTime, uint32_t allowedTime, float speed = 10.0f,
                                uint32_t inSync = 1) {
    uint8_t bytes[kNetTimeMessageSize];
    WriteNetTimeRecord(NetTimeRecord{gameTime, allowedTime, speed, inSync}, bytes);
    return std::vector<uint8_t>(bytes, bytes + sizeof bytes);
}

// A notice is eight bytes: its number and then the player, both little-endian words.
std::vector<uint8_t> Notice(NetNotice notice, uint32_t player = 1) {
    std::vector<uint8_t> bytes(8);
    plat::StoreLE32(bytes.data(), uint32_t(notice));
    plat::StoreLE32(bytes.data() + 4, player);
    return bytes;
}

std::vector<uint8_t> CommandMessage(const GameCommand& command) {
    std::vector<uint8_t> message;
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and does not
    // compile in a function that returns one.
    EXPECT_TRUE(EncodeGameMessage(command, message));
    return message;
}

// A network session over a scripted carrier, with a network clock on a
// real time that the test moves by hand.
struct NetSessionTest : testing::Test {
    // Session and clock refer to each other, so each gets a lambda that finds the other when it is
    // called. The lambdas capture this, which ties them to the fixture's address.
    NetSessionTest()
        : session(std::make_unique<ScriptedCarrier>(script)),
          clock([this] { return &session; }, [this] { return now; }) {
        session.SetClockLookup([this] { return &clock; });
        session.SetMessageSink([this](const std::string& text) { shown.push_back(text); });
    }
    void Give(std::vector<uint8_t> bytes) { script.incoming.push_back({std::move(bytes), false}); }
    void GiveNotice(NetNotice notice) { script.incoming.push_back({Notice(notice), true}); }
    // Offers the whole buffer as capacity; size comes back as the length, so only the first size
    // bytes of the buffer belong to the message.
    ReceiveCode Receive(uint32_t& size) {
        return session.ReceiveMessage(buffer.data(), uint32_t(buffer.size()), size);
    }

    GameLogCapture log;
    // Declared before the session, which owns the carrier that refers to it. Members are destroyed
    // in reverse order, so the script is still there when the carrier goes.
    ScriptedCarrier::Script script;
    NetSession session;
    // Declared before the clock, so it already holds its value if the clock asks for the real time
    // while it is built.
    uint32_t now = 5000;
    NetGameClock clock;
    std::vector<std::string> shown;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(kMaxGameMessageSize);
};

TEST(NetTimeRecordTest, ReadsWhatItWrites) {
    NetTimeRecord record;
    const std::vector<uint8_t> bytes = TimeRecord(1200, 3200, 2.5f, 0);
    ASSERT_TRUE(ReadNetTimeRecord(bytes.data(), uint32_t(bytes.size()), record));
    EXPECT_EQ(record.gameTime, 1200u);
    EXPECT_EQ(record.allowedTime, 3200u);
    EXPECT_EQ(record.speed, 2.5f);
    EXPECT_EQ(record.inSync, 0u);
}

// Each case spoils one property of an otherwise valid record. The length must match exactly, the
// speed must be finite and lie between zero and the largest factor, the flag must be 0 or 1, and
// the allowed time may not lie before the game time.
TEST(NetTimeRecordTest, RefusesMalformedRecordsAndKeepsTheOldOne) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> longer = TimeRecord(0, 100);
    longer.push_back(0);
    std::vector<uint8_t> shorter = TimeRecord(0, 100);
    shorter.pop_back();
    std::vector<uint8_t> otherKind = TimeRecord(0, 100);
    // The first byte is the low byte of the record's kind, so this makes a message of the right
    // length but of another kind.
    otherKind[0] = 3;
    const Case cases[] = {
        {"one byte longer", longer},
        {"one byte shorter", shorter},
        {"another kind", otherKind},
        {"speed not a number", TimeRecord(0, 100, std::numeric_limits<float>::quiet_NaN())},
        {"speed infinite", TimeRecord(0, 100, std::numeric_limits<float>::infinity())},
        {"speed negative", TimeRecord(0, 100, -1.0f)},
        {"speed beyond the largest", TimeRecord(0, 100, kLargestNetSpeedFactor * 2)},
        {"in-sync flag 2", TimeRecord(0, 100, 1.0f, 2)},
        {"allowed before the game time", TimeRecord(500, 499)},
    };
    for (const Case& c : cases) {
        // Starts from values found in none of the cases, so a reader that stored a field before
        // refusing the record would be caught.
        NetTimeRecord record{7, 8, 9.0f, 1};
        EXPECT_FALSE(ReadNetTimeRecord(c.bytes.data(), uint32_t(c.bytes.size()), record)) << c.what;
        EXPECT_EQ(record.gameTime, 7u) << c.what;
        EXPECT_EQ(record.allowedTime, 8u) << c.what;
    }
}

// A command is due in the turn after the ticks that fit into the net time: 1000 / 25 + 1 = 41. The
// first Receive takes in both messages, applies the time record and keeps the command queued,
// because the counter still stands at 40.
TEST_F(NetSessionTest, AMessageReceivedAtNetTime1000RunsInTurn41) {
    Give(TimeRecord(900, 1000));
    Give(CommandMessage(DemolishStationCommand(5)));
    uint32_t size = 0;
    session.SetTickCounter(40);
    EXPECT_EQ(Receive(size), ReceiveCode::Empty);
    EXPECT_TRUE(session.IsGameStarted());
    EXPECT_EQ(session.GetNetTime(), 1000u);
    EXPECT_EQ(session.GetHostTime(), 900u);
    EXPECT_EQ(session.QueuedMessages(), 1u);
    // Moves the counter from 40 to 41, which makes the queued command due.
    session.EndTick(0);
    ASSERT_EQ(Receive(size), ReceiveCode::Message);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + size),
              CommandMessage(DemolishStationCommand(5)));
    EXPECT_EQ(Receive(size), ReceiveCode::Empty);
}

// Each command takes its turn from the time record before it: 100 / 25 + 1 = 5 and 200 / 25 + 1 =
// 9. The later record must not move the command already queued.
TEST_F(NetSessionTest, TurnsFollowTheTimeRecordsInTheOrderReceived) {
    Give(TimeRecord(0, 100));
    Give(CommandMessage(DemolishStationCommand(1)));
    Give(TimeRecord(100, 200));
    Give(CommandMessage(DemolishStationCommand(2)));
    uint32_t size = 0;
    EXPECT_EQ(Receive(size), ReceiveCode::Empty);
    const uint32_t expectedTurns[] = {5, 9};
    for (uint32_t turn : expectedTurns) {
        // One tick early the answer must still be Empty. For the second command this also shows
        // that it did not come out along with the first.
        session.SetTickCounter(turn - 1);
        EXPECT_EQ(Receive(size), ReceiveCode::Empty) << turn;
        session.SetTickCounter(turn);
        EXPECT_EQ(Receive(size), ReceiveCode::Message) << turn;
    }
}

TEST_F(NetSessionTest, ATurnNeverFallsBehindOneGivenBefore) {
    // The host slowed down: its allowed time fell. A peer that has already
    // run up to the earlier net time must not see a turn it has passed.
    Give(TimeRecord(0, 2000));
    Give(TimeRecord(100, 1000));
    Give(CommandMessage(DemolishStationCommand(1)));
    // The allowed times stand for the turns 2000 / 25 + 1 = 81 and 1000 / 25 + 1 = 41. At 60 a
    // command stamped 41 would come out, so Empty here shows that it was given 81, although the
    // net time itself did fall back to 1000.
    session.SetTickCounter(60);
    uint32_t size = 0;
    EXPECT_EQ(Receive(size), ReceiveCode::Empty);
    EXPECT_EQ(session.GetNetTime(), 1000u);
    session.SetTickCounter(81);
    EXPECT_EQ(Receive(size), ReceiveCode::Message);
}

// One record is a byte short, the other has a negative speed. Both are dropped with one log line
// each and leave the session as it was: not started, net time 0, nothing queued.
TEST_F(NetSessionTest, MalformedTimeRecordIsRefusedNotTrusted) {
    std::vector<uint8_t> torn = TimeRecord(0, 50000);
    torn.pop_back();
    Give(torn);
    Give(TimeRecord(0, 50000, -3.0f));
    uint32_t size = 0;
    EXPECT_EQ(Receive(size), ReceiveCode::Empty);
    EXPECT_FALSE(session.IsGameStarted());
    EXPECT_EQ(session.GetNetTime(), 0u);
    EXPECT_EQ(session.QueuedMessages(), 0u);
    EXPECT_EQ(log.lines.size(), 2u);
}

// A time record carries the verdict on sync and the host's speed. The message appears on the
// change from in sync to out of sync; the change back in the third record shows nothing, so the
// count stays at 1.
TEST_F(NetSessionTest, TimeRecordSetsTheVerdictAndAClientTakesTheHostsSpeed) {
    Give(TimeRecord(0, 100, 3.0f, 0));
    uint32_t size = 0;
    Receive(size);
    EXPECT_FALSE(session.Carrier().InSync());
    EXPECT_EQ(session.Carrier().SpeedFactor(), 3.0f);
    EXPECT_EQ(shown, std::vector<std::string>{"Out of Sync."});
    // Told once as it turns, not with every record.
    Give(TimeRecord(100, 200, 3.0f, 0));
    Give(TimeRecord(200, 300, 3.0f, 1));
    Receive(size);
    EXPECT_TRUE(session.Carrier().InSync());
    EXPECT_EQ(shown.size(), 1u);

    // The host keeps its own speed.
    script.host = true;
    // Gives the host a speed that differs from the 7.0 in the record, so taking over the record's
    // speed would show.
    session.Carrier().SetSpeedFactor(1.0f);
    Give(TimeRecord(300, 400, 7.0f));
    Receive(size);
    EXPECT_EQ(session.Carrier().SpeedFactor(), 1.0f);
}

// A world made on this machine before the game starts (the generator
// builds by commands) runs its commands here at once; nothing goes out, and
// once it is made a command waits for the started game again.
TEST_F(NetSessionTest, AWorldBeingMadeRunsItsCommandsHereBeforeTheGameStarts) {
    Slots slots;
    EXPECT_FALSE(PostGameCommand(session, DemolishStationCommand(3)));
    session.SetMakingWorld(true);
    ASSERT_TRUE(PostGameCommand(session, DemolishStationCommand(4)));
    // Station 4 comes out first, so the refused command for station 3 left nothing in the queue.
    std::unique_ptr<GameCommand> command = session.NextReceivedCommand(slots);
    ASSERT_TRUE(command);
    EXPECT_EQ(static_cast<DemolishStationCommand&>(*command).stationId, 4u);
    EXPECT_TRUE(script.sent.empty());
    session.SetMakingWorld(false);
    EXPECT_FALSE(PostGameCommand(session, DemolishStationCommand(5)));
    EXPECT_FALSE(session.NextReceivedCommand(slots));
}

// No time record has come yet, so the kind 1 message shows that this kind needs neither a started
// game nor a turn: it is returned at once, byte for byte.
TEST_F(NetSessionTest, KindOneIsHandedOnAsItIsAndKindFiveIsSkipped) {
    std::vector<uint8_t> kindOne = CommandMessage(DemolishStationCommand(3));
    kindOne[0] = 1;
    Give(kindOne);
    uint32_t size = 0;
    ASSERT_EQ(Receive(size), ReceiveCode::Message);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + size), kindOne);

    Slots slots;
    std::vector<uint8_t> ping(8, 0);
    ping[0] = 5;
    // An allowed time of 0 puts the next command in turn 0 / 25 + 1 = 1, which is due without
    // moving the tick counter.
    Give(TimeRecord(0, 0));
    Give(ping);
    Give(CommandMessage(DemolishStationCommand(4)));
    // A single call passes over the kind 5 message and returns the command queued behind it.
    std::unique_ptr<GameCommand> command = session.NextReceivedCommand(slots);
    ASSERT_TRUE(command);
    EXPECT_EQ(static_cast<DemolishStationCommand&>(*command).stationId, 4u);
}

// A notice makes the session take the player count and the local number from the carrier again.
// Receive reports it as a notice, while NextReceivedCommand consumes it, shows its text where
// there is one and returns no command.
TEST_F(NetSessionTest, NoticesRefreshThePlayersAndTellThePlayer) {
    Slots slots;
    script.players = 3;
    script.localId = 2;
    GiveNotice(NetNotice::PlayerJoined);
    uint32_t size = 0;
    ASSERT_EQ(Receive(size), ReceiveCode::Notice);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(session.GetSessionPlayerCount(), 3u);
    EXPECT_EQ(session.GetLocalPlayerNumber(), 2u);

    GiveNotice(NetNotice::PlayerLeft);
    EXPECT_FALSE(session.NextReceivedCommand(slots));
    // One text in all, so the join read through Receive above showed none.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], TextTables::GetFE(73));
    EXPECT_TRUE(session.IsConnected());

    GiveNotice(NetNotice::SessionLost);
    // Queued behind the loss of the session, this notice must add no text: the list grows by one
    // only, and that text is the one for the loss.
    GiveNotice(NetNotice::PlayerLeft);
    EXPECT_FALSE(session.NextReceivedCommand(slots));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], TextTables::GetFE(72));
    EXPECT_FALSE(session.IsConnected());

    // Posting fails from then on, started or not, and says so.
    session.SetGameStarted(true);
    EXPECT_FALSE(PostGameCommand(session, DemolishStationCommand(1)));
    EXPECT_TRUE(script.sent.empty());
    EXPECT_NE(log.lines.back().find("not connected"), std::string::npos);
}

// Each successful change sends the whole record of words behind a header that holds the kind and
// the record's size. Word 0 is 1 from the start of the session and 0 after its stop; word 3 keeps
// its 77 through the stop.
TEST_F(NetSessionTest, StateRecordTravelsWholeWhenAWordChanges) {
    auto word = [](const std::vector<uint8_t>& message, uint32_t i) {
        return plat::LoadLE32(message.data() + kNetStateBlockHeaderSize + 4 * i);
    };
    ASSERT_TRUE(session.StartSession());
    ASSERT_TRUE(session.SetStateWord(3, 77));
    ASSERT_TRUE(session.StopSession());
    // The count is one past the last index. The refused call sends nothing, which is why three
    // messages are expected and not four.
    EXPECT_FALSE(session.SetStateWord(NetSession::kStateWordCount, 1));
    ASSERT_EQ(script.sent.size(), 3u);
    for (const std::vector<uint8_t>& message : script.sent) {
        ASSERT_EQ(message.size(), kNetStateBlockHeaderSize + NetSession::kStateRecordSize);
        EXPECT_EQ(plat::LoadLE32(message.data()), kNetKindStateBlock);
        EXPECT_EQ(plat::LoadLE32(message.data() + 4), NetSession::kStateRecordSize);
    }
    EXPECT_EQ(word(script.sent[0], 0), 1u);
    EXPECT_EQ(word(script.sent[1], 0), 1u);
    EXPECT_EQ(word(script.sent[1], 3), 77u);
    EXPECT_EQ(word(script.sent[2], 0), 0u);
    EXPECT_EQ(word(script.sent[2], 3), 77u);
}

// Takes the conditions away one at a time. After each check the missing one is put back, so that
// the next refusal has a single cause.
TEST_F(NetSessionTest, RunsATickOnlyConnectedStartedAndAllowedByTheClock) {
    // Not started yet.
    EXPECT_FALSE(session.CanRunTick());
    Give(TimeRecord(0, 1000, 10.0f));
    uint32_t size = 0;
    Receive(size);
    // Gives the paced time ample room for the next tick, which needs 25 ms of game time; the net
    // time of 1000 allows it too.
    now += 1000;
    EXPECT_TRUE(session.CanRunTick());
    // An empty lookup leaves the session without a clock, and without one no tick may run.
    session.SetClockLookup({});
    EXPECT_FALSE(session.CanRunTick());
    session.SetClockLookup([this] { return &clock; });
    session.SetConnected(false);
    EXPECT_FALSE(session.CanRunTick());
}

// Asks for due steps before each tick ends and notes the counter at each step, so the steps must
// land on the multiples of four. AdvanceDateStep has to clear the due state, or the inner loop
// would not end.
TEST_F(NetSessionTest, ADateStepFallsDueEveryFourTicks) {
    session.SetGameStarted(true);
    std::vector<uint32_t> stepsAt;
    for (int tick = 0; tick < 13; ++tick) {
        while (session.IsDateStepDue(0)) {
            session.AdvanceDateStep();
            stepsAt.push_back(session.GetTickCounter());
        }
        session.EndTick(0);
    }
    EXPECT_EQ(stepsAt, (std::vector<uint32_t>{4, 8, 12}));
}

// Game time is (counter - 1) * 25, so counter 41 gives 1000. Counter 0 gives 0 as well instead of
// wrapping below zero, and the largest counter is held at the largest game time instead of
// overflowing.
TEST_F(NetSessionTest, ClockTimeFollowsTheTickCounter) {
    const struct {
        uint32_t tickCounter;
        uint32_t time;
    } cases[] = {{0, 0}, {1, 0}, {2, 25}, {41, 1000}, {0xFFFFFFFFu, kLargestGameTime}};
    for (const auto& c : cases) {
        session.SetTickCounter(c.tickCounter);
        EXPECT_EQ(clock.GetTime(), c.time) << c.tickCounter;
    }
}

TEST_F(NetSessionTest, ATickWaitsForTheNetTimeHoweverFarRealTimeRuns) {
    session.SetTickCounter(41); // game time 1000
    // The next tick ends at 1025. A net time of 1024 falls one millisecond short and blocks it
    // however far the paced time has run; 1025 is just enough.
    session.SetNetTime(1024);
    now += 1000000;
    EXPECT_GT(clock.PacedTime(), 2000u);
    EXPECT_FALSE(clock.MayRunNextTick());
    session.SetNetTime(1025);
    EXPECT_TRUE(clock.MayRunNextTick());
    // Within the net time, the paced time decides.
    now = clock.RealStart();
    clock.AdjustPace(now);
    EXPECT_FALSE(clock.MayRunNextTick());
}

// Once the pace is 0, real time no longer moves the paced time, here about 1175 + 10 = 1185. The
// tick that ends at 1200 must run all the same, or the peer would stay one tick behind the stopped
// host.
TEST_F(NetSessionTest, AtTheHostsStopThePeerRunsOnToTheTimeItStoppedAt) {
    session.SetGameStarted(true);
    session.SetTickCounter(48); // game time 1175
    session.SetNetTime(1175);
    clock.SetPace(1.0f);
    clock.SkipTicks(0);
    // The host stops at 1200, close to where this peer's paced time stands.
    now += 10;
    session.ApplySyncRecord(NetTimeRecord{1200, 1200, 0.0f, 1}, now);
    EXPECT_EQ(clock.Pace(), 0.0f);
    now += 10000;
    // The limit of ten ends the loop even if the clock kept allowing ticks; the check below would
    // then show a time past 1200.
    for (int i = 0; i < 10 && clock.MayRunNextTick(); ++i)
        session.EndTick(0);
    EXPECT_EQ(clock.GetTime(), 1200u) << "the peer stands where the host stopped";
}

TEST_F(NetSessionTest, PacedTimeRunsWithRealTimeScaledByThePace) {
    clock.SetPace(2.0f);
    session.SetTickCounter(1000);
    session.SetNetTime(100000);
    const uint32_t start = clock.RealStart();
    // Before the start the answer is the base time. The unsigned difference of the two moments
    // would otherwise wrap to a huge span.
    EXPECT_EQ(clock.TimeAt(start - 1), clock.BaseTime());
    EXPECT_EQ(clock.TimeAt(start + 100), clock.BaseTime() + 200);
}

// Ahead of the paced time the host may be up to 99 ms away and still count as level; 100 ms adds
// 0.05 to the pace. Behind it the band is narrower, since 2 ms already takes off 0.1. The result
// stays within 0.0 and 10.0: 0.05 - 0.1 ends at 0.0, and 10.0 + 0.05 at 10.0. A pace of exactly
// 10.0 with the host behind falls straight to 1.0.
TEST_F(NetSessionTest, AdjustPaceSteersTowardsTheHost) {
    struct Case {
        const char* what;
        float pace;
        uint32_t hostTime;
        float hostSpeed;
        float expected;
    };
    // The paced time stands at 10000 (the base time, no real time passed).
    const Case cases[] = {
        {"host within the band takes its speed", 4.0f, 10000 + 99, 2.0f, 2.0f},
        {"host ahead speeds up", 4.0f, 10000 + 100, 2.0f, 4.05f},
        {"host behind slows down", 4.0f, 10000 - 100, 2.0f, 3.9f},
        {"exactly 10.0 drops to 1.0", 10.0f, 10000 - 250, 2.0f, 1.0f},
        {"never above 10.0", 10.0f, 10000 + 250, 2.0f, 10.0f},
        {"never below 0.0", 0.05f, 10000 - 2, 2.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // A fresh clock for each case, so no pace or base time carries over from the case before.
        NetGameClock paced([this] { return &session; }, [this] { return now; });
        session.SetTickCounter(401);
        session.SetNetTime(10000);
        // Skips no tick, but sets the base time to the game time, (401 - 1) * 25 = 10000, and the
        // real start to now. The host times in the cases are measured from there.
        paced.SkipTicks(0);
        paced.SetPace(c.pace);
        session.Carrier().SetSpeedFactor(c.hostSpeed);
        session.ApplySyncRecord(NetTimeRecord{c.hostTime, 20000, c.hostSpeed, 1}, now);
        // ApplySyncRecord adjusted the fixture's clock; this one is adjusted here.
        paced.AdjustPace(now);
        EXPECT_NEAR(paced.Pace(), c.expected, 1e-5) << c.what;
    }
}

// The new base time is the paced time, limited by the end of the next tick and by the net time.
// After 3000 ms at pace 1.0 the tick limit of 41 * 25 = 1025 holds; with the net time lowered to
// 600, that is the smaller limit.
TEST_F(NetSessionTest, AdjustPaceRestartsWhereThisPeerMayBe) {
    session.SetTickCounter(41); // ran 40 ticks: may stand at 1025 at most
    session.SetNetTime(5000);
    clock.SetPace(1.0f);
    now += 3000;
    clock.AdjustPace(now);
    EXPECT_EQ(clock.BaseTime(), 41u * 25);
    EXPECT_EQ(clock.RealStart(), now);
    session.SetNetTime(600);
    now += 3000;
    clock.AdjustPace(now);
    EXPECT_EQ(clock.BaseTime(), 600u);
}

// Three date steps are 12 ticks, so the counter goes from 41 to 53 and the game time to 52 * 25 =
// 1300. The net time is set one tick further, to 1325, and the clock is rebased to the new game
// time at the current real time.
TEST_F(NetSessionTest, SkipTicksJumpsFourTicksADateStep) {
    session.SetTickCounter(41);
    const uint64_t calendar = clock.GetTicks();
    now += 77;
    clock.SkipTicks(3);
    EXPECT_EQ(clock.GetTicks(), calendar + 3);
    EXPECT_EQ(session.GetTickCounter(), 53u);
    EXPECT_EQ(session.GetNetTime(), 53u * 25);
    EXPECT_EQ(clock.GetTime(), 52u * 25);
    EXPECT_EQ(clock.BaseTime(), 52u * 25);
    EXPECT_EQ(clock.RealStart(), now);
}

TEST_F(NetSessionTest, ALoadedClockRunsOnFromTheSavedTick) {
    // Saved after 4002 ticks, the last date step after the 4000th: game
    // time 100050, the next date step after the 4004th tick.
    session.SetGameStarted(true);
    // Runs the due date steps before each tick ends, so the saved state lies two ticks past a date
    // step and not on one.
    for (uint32_t tick = 1; tick <= 4002; ++tick) {
        while (session.IsDateStepDue(0))
            session.AdvanceDateStep();
        session.EndTick(0);
    }
    ASSERT_EQ(session.GetLastDateStepTick(), 4000u);
    // The file keeps the host's speed, here 0 (a paused host).
    World world;
    WorldScope worldScope(world);
    world.services.isNetworkGame = [] { return true; };
    world.services.networkSpeed = [] { return 0.0f; };
    // The same Serialize call writes here and reads below; the memory file around it decides the
    // direction.
    const std::vector<uint8_t> bytes = StoreInMemory([&] { ASSERT_TRUE(clock.Serialize()); });
    // Overwrites the counter, the net time and the date step position, so the values checked after
    // the load can only come from the file.
    session.SetTickCounter(7);
    session.SetNetTime(0);
    session.ContinueDateStepsAt(0);
    LoadFromMemory(bytes, [&] { ASSERT_TRUE(clock.Serialize()); });
    EXPECT_EQ(clock.GetTime(), 100050u);
    EXPECT_EQ(session.GetTickCounter(), 4003u);
    EXPECT_EQ(session.GetNetTime(), 100050u);
    EXPECT_EQ(clock.BaseTime(), 100050u);
    // The position within the four ticks must survive the load. Counting afresh from 4003 would
    // put the next date step at 4007 instead of 4004.
    EXPECT_EQ(session.GetLastDateStepTick(), 4000u);
    // The stored speed of 0 does not become the speed of the loaded clock.
    EXPECT_EQ(clock.GetSpeed(), 1.0f);
}

// The message is an 8-byte header and the 296-byte payload, 304 bytes together. The header holds
// the kind at byte 0, the player slot at 4 and the type at 6, which are the bytes the bad cases
// alter; the slot is not part of the payload.
TEST(OutOfSyncCheckTest, MessageRoundTripsAndWrongSizesAreRefused) {
    OutOfSyncCheck check;
    std::vector<uint8_t> payload(OutOfSyncCheck::kPayloadSize);
    // Neighbouring bytes differ and the pattern repeats only after 256 bytes, so a field read from
    // a shifted offset gives a wrong value. The cast wraps: byte 36 is 253 and byte 37 is 260 -
    // 256 = 4.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = uint8_t(i * 7 + 1);
    ASSERT_TRUE(check.ReadPayload(payload.data(), uint32_t(payload.size())));
    check.SetPlayerId(2);
    std::vector<uint8_t> message = CommandMessage(check);
    ASSERT_EQ(message.size(), 304u);
    OutOfSyncCheck back;
    ASSERT_TRUE(back.ReadMessage(message.data(), uint32_t(message.size())));
    EXPECT_EQ(back.GetPlayerId(), 2u);
    EXPECT_EQ(back.Payload(), check.Payload());
    EXPECT_EQ(back.GetSequenceNumber(), plat::LoadLE32(payload.data() + 48));
    EXPECT_EQ(back.GetPlayerCount(), plat::LoadLE32(payload.data() + 288));

    for (uint32_t size : {0u, 295u, 297u})
        EXPECT_FALSE(back.ReadPayload(payload.data(), size)) << size;
    struct Bad {
        const char* what;
        size_t at;
        uint8_t value;
        int sizeChange;
    };
    const Bad bads[] = {
        {"one byte short", 0, 0, -1}, {"one byte long", 0, 0, 1}, {"kind 1", 0, 1, 0},
        {"type 13", 6, 13, 0},        {"player slot 5", 4, 5, 0},
    };
    for (const Bad& bad : bads) {
        std::vector<uint8_t> broken = message;
        broken.resize(size_t(int(broken.size()) + bad.sizeChange));
        if (bad.sizeChange == 0)
            broken[bad.at] = bad.value;
        // Filled with a good payload first, to show that a refused message leaves the check as it
        // was.
        OutOfSyncCheck kept;
        ASSERT_TRUE(kept.ReadPayload(payload.data(), uint32_t(payload.size())));
        EXPECT_FALSE(kept.ReadMessage(broken.data(), uint32_t(broken.size()))) << bad.what;
        EXPECT_EQ(kept.Payload(), check.Payload()) << bad.what;
    }
    // The general factory does not make this type from its number; a check is read through its own
    // ReadMessage.
    EXPECT_FALSE(CreateGameCommand(OutOfSyncCheck::kTypeId));
}

// Thirty words are the first 120 bytes. Each case sets one byte to 1 in a payload of zeros, so a
// single differing byte decides the result. The comparison is made both ways round, as neither
// peer's check may count for more.
TEST(OutOfSyncCheckTest, ComparesTheFirstThirtyWordsOnly) {
    std::vector<uint8_t> base(OutOfSyncCheck::kPayloadSize, 0);
    OutOfSyncCheck a;
    ASSERT_TRUE(a.ReadPayload(base.data(), uint32_t(base.size())));
    struct Case {
        const char* what;
        uint32_t at;
        bool equal;
    };
    const Case cases[] = {
        {"random value", OutOfSyncCheck::kRandomAt, false},
        {"game time", OutOfSyncCheck::kTimeAt, false},
        {"money of slot 4 by one unit", OutOfSyncCheck::kMoneyAt + 32, false},
        {"sequence number", OutOfSyncCheck::kSequenceAt, false},
        {"source line", OutOfSyncCheck::kLineAt, false},
        {"company name", OutOfSyncCheck::kCompanyAt, true},
        {"text", OutOfSyncCheck::kTextAt + 5, true},
        {"player count", OutOfSyncCheck::kPlayerCountAt, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> changed = base;
        changed[c.at] = 1;
        OutOfSyncCheck b;
        ASSERT_TRUE(b.ReadPayload(changed.data(), uint32_t(changed.size())));
        EXPECT_EQ(a.Compare(b), c.equal) << c.what;
        EXPECT_EQ(b.Compare(a), c.equal) << c.what;
    }
}

// A game on the world model over a network session whose carrier keeps what
// it is sent; the test plays the host's time records.
struct NetPeer {
    // The network session is in place before StartGame, so the game starts on it. The sink
    // captures this, so a peer has to stay at the address where it was built.
    explicit NetPeer(uint32_t seed) {
        GameBuilder().Through(GameLayer::WorldModel).Assemble(game);
        game.CreateNetworkSession(std::make_unique<ScriptedCarrier>(script));
        game.SetMessageSink([this](const std::string& text) { shown.push_back(text); });
        StartGame(game, seed);
    }

    // Lets the world run up to the allowed time and plays frames until it
    // stands there.
    void RunTo(uint32_t allowedTime, uint32_t inSync = 1) {
        script.incoming.push_back({TimeRecord(allowedTime, allowedTime, 10.0f, inSync), false});
        // The frame limit keeps a game that never arrives from hanging the test, so callers check
        // the time reached. A game already at the allowed time plays no frame and leaves the
        // record unread.
        for (int frame = 0; frame < 1000 && game.Clock().GetTime() < allowedTime; ++frame) {
            game.AdvanceFrame(1000);
            game.Step();
        }
    }
    // ReadMessage doubles as the filter: it refuses messages of another size, kind or type, so
    // what remains are the checks in the order they were sent.
    std::vector<OutOfSyncCheck> SentChecks() const {
        std::vector<OutOfSyncCheck> checks;
        for (const std::vector<uint8_t>& message : script.sent) {
            OutOfSyncCheck check;
            if (check.ReadMessage(message.data(), uint32_t(message.size())))
                checks.push_back(check);
        }
        return checks;
    }

    // Stands before the game for the same reason as in the session fixture: the game's carrier
    // refers to it until the game is gone.
    ScriptedCarrier::Script script;
    Game game;
    std::vector<std::string> shown;
};

// Restores the real clock in its destructor, so a test that ends early on a fatal assertion does
// not leave the fake one to the next test.
struct FakeRealTime {
    FakeRealTime() { plat::Clock::UseFake(0); }
    ~FakeRealTime() { plat::Clock::UseReal(); }
};

struct NetworkGame : testing::Test {
    void RunTo(uint32_t allowedTime, uint32_t inSync = 1) { peer.RunTo(allowedTime, inSync); }
    std::vector<OutOfSyncCheck> SentChecks() const { return peer.SentChecks(); }

    GameLogCapture log;
    // Declared before the peer, so the fake clock is set before the game is built and stays until
    // the game is destroyed.
    FakeRealTime realTime;
    NetPeer peer{99};
    Game& game = peer.game;
    std::vector<std::string>& shown = peer.shown;
};

TEST_F(NetworkGame, RunsOnTheNetworkClockUpToTheNetTime) {
    ASSERT_TRUE(game.Session().IsNetworkGame());
    ASSERT_NE(game.Session().PaceClock(), nullptr);
    RunTo(1000);
    EXPECT_EQ(game.Clock().GetTime(), 1000u);
    EXPECT_EQ(game.Session().GetTickCounter(), 41u);
    // Forty ticks: ten date steps of the calendar.
    EXPECT_EQ(game.Clock().GetTickCount(), 10u);
}

TEST_F(NetworkGame, PostsACheckEveryMinuteOfGameTime) {
    // One tick past the second minute, so the run takes in the checks at 0, 60000 and 120000.
    RunTo(120025);
    EXPECT_EQ(game.Clock().GetTime(), 120025u);
    // A network game's companies come with its players; the neutral one is
    // there from the start.
    WorldScope scope(game.GetWorld());
    ASSERT_EQ(GetPlayer(0), nullptr);
    ASSERT_NE(GetPlayer(4), nullptr);
    const int64_t money = GetPlayer(4)->GetMoney();
    const std::vector<OutOfSyncCheck> checks = SentChecks();
    ASSERT_EQ(checks.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(checks[i].GetGameTime(), i * 60000) << i;
        EXPECT_EQ(checks[i].GetSequenceNumber(), i) << i;
        EXPECT_EQ(checks[i].GetPlayerCount(), 2u) << i;
        EXPECT_EQ(checks[i].Field(OutOfSyncCheck::kSourceAt, OutOfSyncCheck::kSourceSize), "game") << i;
        // The source line is among the words that peers compare, so it has to be this fixed number
        // on every peer.
        EXPECT_EQ(checks[i].GetLine(), 748u) << i;
        EXPECT_EQ(checks[i].Field(OutOfSyncCheck::kTextAt, OutOfSyncCheck::kTextSize), "Update World loop")
            << i;
        EXPECT_EQ(checks[i].GetLocalSlot(), OutOfSyncCheck::kNoLocalPlayer) << i;
        EXPECT_EQ(checks[i].GetMoney(0), 0) << i;
        EXPECT_EQ(checks[i].GetMoney(4), money) << i;
    }
    EXPECT_NE(checks[0].GetRandomValue(), checks[1].GetRandomValue());
}

// The stats line shows the verdict in both states, while a message goes to the player only for the
// loss of sync.
TEST_F(NetworkGame, TheRefereesVerdictReachesThePlayer) {
    RunTo(100);
    EXPECT_EQ(game.StatsLines()[game.StatsLines().size() - 2], "In Sync.");
    RunTo(200, 0);
    EXPECT_EQ(game.StatsLines()[game.StatsLines().size() - 2], "Out of Sync.");
    EXPECT_EQ(shown, std::vector<std::string>{"Out of Sync."});
}

// Both games share the seed and the fake real time but are stepped differently: one goes to 60025
// in one run, the other stops at 30000 on the way. Their checks must agree all the same, since
// they depend on game time and not on how the frames fell.
TEST(TwoNetworkGames, EachRunsOnItsOwnClockAndTheirChecksAgree) {
    GameLogCapture log;
    FakeRealTime realTime;
    NetPeer first(7);
    NetPeer second(7);
    first.RunTo(60025);
    EXPECT_EQ(first.game.Clock().GetTime(), 60025u);
    EXPECT_EQ(second.game.Clock().GetTime(), 0u);
    second.RunTo(30000);
    EXPECT_EQ(second.game.Clock().GetTime(), 30000u);
    second.RunTo(60025);
    const std::vector<OutOfSyncCheck> a = first.SentChecks();
    const std::vector<OutOfSyncCheck> b = second.SentChecks();
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_TRUE(a[i].Compare(b[i])) << i;

    // One unit of money apart: the next check tells them apart.
    {
        WorldScope scope(second.game.GetWorld());
        // Comes after the checks at 0 and 60000, so only the third check, at index 2, can differ.
        // The scope ends with the block, before either game runs on.
        GetPlayer(4)->Pay(1, 0, 0);
    }
    first.RunTo(120025);
    second.RunTo(120025);
    ASSERT_EQ(first.SentChecks().size(), 3u);
    ASSERT_EQ(second.SentChecks().size(), 3u);
    EXPECT_FALSE(first.SentChecks()[2].Compare(second.SentChecks()[2]));
}

// A game saved alone stands at the time of its last frame, between two ticks
// of a network game: hosted, it goes on from the first tick at or after
// that time, where its loop already stands, and the load takes it.
TEST(HostedLocalGame, ASaveBetweenTwoTicksLoadsAndRunsOnFromTheNextTick) {
    GameLogCapture log;
    FakeRealTime realTime;
    Game local;
    GameBuilder().Through(GameLayer::WorldModel).Assemble(local);
    StartGame(local, 11);
    // Frames of 19 ms do not fit the 25 ms tick: 40 * 19 = 760 leaves a rest of 10. The assertion
    // below makes sure that the saved time really lies between two ticks.
    for (int frame = 0; frame < 40; ++frame) {
        local.AdvanceFrame(19);
        local.Step();
    }
    const uint32_t saved = local.Clock().GetTime();
    ASSERT_NE(saved % NetSession::kTickMs, 0u);
    ASSERT_EQ(local.Times().tickTime, saved);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(SaveGameToMemory(local, bytes));

    // Into a network game, as the host takes it up.
    ScriptedCarrier::Script script;
    script.host = true;
    Game host;
    GameBuilder().Through(GameLayer::WorldModel).Assemble(host);
    host.CreateNetworkSession(std::make_unique<ScriptedCarrier>(script));
    const LoadResult hosted = LoadGameFromMemory(host, bytes);
    ASSERT_TRUE(hosted) << hosted.Reason();
    // Rounds up to the next tick: 760 would give (30 + 1) * 25 = 775 and the counter 775 / 25 + 1
    // = 32. This holds only off a tick boundary, as a saved time of 750 would also give 775; hence
    // the assertion on the rest above.
    const uint32_t next = (saved / NetSession::kTickMs + 1) * NetSession::kTickMs;
    EXPECT_EQ(host.Clock().GetTime(), next);
    EXPECT_EQ(host.Session().GetTickCounter(), next / NetSession::kTickMs + 1);
    EXPECT_EQ(host.Session().GetNetTime(), next);
    // The loop keeps the saved time unrounded, while the network clock already stands at the next
    // tick.
    EXPECT_EQ(host.Times().tickTime, saved);
    // The hosted game saves a file that loads alone.
    std::vector<uint8_t> again;
    ASSERT_TRUE(SaveGameToMemory(host, again));
    Game alone;
    GameBuilder().Through(GameLayer::WorldModel).Assemble(alone);
    const LoadResult reloaded = LoadGameFromMemory(alone, again);
    EXPECT_TRUE(reloaded) << reloaded.Reason();
}

TEST(LocalGameCheck, ALocalGameMakesNoCheckAndDrawsNoValueForOne) {
    GameLogCapture log;
    Game local;
    StartGame(local, 5);
    // Any draw changes this state. A check made for a local game would show here, as a network
    // game sends its first one at game time 0, well within these frames.
    const uint32_t seeded = local.Random().State();
    for (int i = 0; i < 50; ++i) {
        local.AdvanceFrame(25);
        local.Step();
    }
    // Shows that the game did run its ticks, so the unchanged random state is not simply that of a
    // game standing still.
    EXPECT_GT(local.Session().GetTickCounter(), 40u);
    EXPECT_EQ(local.Random().State(), seeded);
}

} // namespace
