/*
 * Checks the message queue and tick timing behind game sessions. Commands posted to a local
 * session are queued as bytes and rebuilt as commands on receipt, filtered by which player slots
 * are occupied. The timing tests drive the start, tick and stop calls by hand with made-up clock
 * values, so no real time passes.
 */
#include "gameloop/game_log.h"
#include "gameloop/session.h"
#include "gameloop/station_commands.h"
#include "tests/gameloop/log_capture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Slots : PlayerSlots {
    // Slots 0 and 4 are the occupied ones; the drop test relies on slot 3 being empty.
    bool IsOccupied(uint8_t slot) const override { return slot == 0 || slot == 4; }
};

TEST(LocalSession, HandsBackEachMessageByteForByteInOrder) {
    LocalSession session;
    std::vector<uint8_t> first = {0, 0, 0, 0, 1, 0, 3, 0, 9, 9, 9, 9};
    std::vector<uint8_t> second(8, 0);
    ASSERT_TRUE(session.SendBytes(first.data(), uint32_t(first.size())));
    ASSERT_TRUE(session.SendBytes(second.data(), uint32_t(second.size())));
    std::vector<uint8_t> buffer(kMaxGameMessageSize);
    uint32_t size = 0;
    ASSERT_EQ(session.ReceiveMessage(buffer.data(), uint32_t(buffer.size()), size), ReceiveCode::Message);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + size), first);
    // One byte less room than the 8-byte message needs. The refusal must leave the message at the
    // head of the queue, since the next call, with room for 8, still receives it.
    ASSERT_EQ(session.ReceiveMessage(buffer.data(), 7, size), ReceiveCode::TooLarge);
    ASSERT_EQ(session.ReceiveMessage(buffer.data(), 8, size), ReceiveCode::Message);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(session.ReceiveMessage(buffer.data(), 8, size), ReceiveCode::Empty);
}

TEST(LocalSession, PostedCommandComesBackAsTheSameCommand) {
    LocalSession session;
    Slots slots;
    BuildStationCommand command(10, 20, 1, 3, 0, 0);
    command.SetPlayerId(0);
    EXPECT_TRUE(PostGameCommand(session, command));
    // Posting the same object again queues a second, separate message, so the loop below must get
    // two commands back.
    EXPECT_TRUE(PostGameCommand(session, command));
    for (int i = 0; i < 2; ++i) {
        auto back = session.NextReceivedCommand(slots);
        ASSERT_TRUE(back);
        auto& station = static_cast<BuildStationCommand&>(*back);
        EXPECT_EQ(station.x, 10u);
        EXPECT_EQ(station.y, 20u);
        EXPECT_EQ(station.kind, 3u);
    }
    EXPECT_FALSE(session.NextReceivedCommand(slots));
}

TEST(LocalSession, OversizeMessagesNeitherEnterNorBlockTheQueue) {
    GameLogCapture log;
    LocalSession session;
    Slots slots;
    std::vector<uint8_t> huge(kMaxGameMessageSize + 1);
    EXPECT_FALSE(session.SendBytes(huge.data(), uint32_t(huge.size())));
    EXPECT_EQ(session.QueuedMessages(), 0u);
    EXPECT_FALSE(session.SendGameMessage(0, 3, huge.data(), kMaxPayloadSize + 1));
    EXPECT_EQ(session.QueuedMessages(), 0u);
}

TEST(LocalSession, DroppedMessageEndsTheDrainButNotTheQueue) {
    GameLogCapture log;
    LocalSession session;
    Slots slots;
    DemolishStationCommand command(5);
    command.SetPlayerId(3); // an empty slot
    ASSERT_TRUE(PostGameCommand(session, command));
    command.SetPlayerId(0);
    ASSERT_TRUE(PostGameCommand(session, command));
    // No command comes back although a valid one is still queued, so an empty result here does not
    // mean an empty queue; the next call returns player 0's command.
    EXPECT_FALSE(session.NextReceivedCommand(slots));
    EXPECT_EQ(log.lines.size(), 1u);
    auto next = session.NextReceivedCommand(slots);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->GetPlayerId(), 0);
}

TEST(LocalSession, RunsTicksAndDateStepsOnlyWhileRunning) {
    LocalSession session;
    EXPECT_FALSE(session.CanRunTick());
    EXPECT_FALSE(session.IsDateStepDue(1000));
    EXPECT_TRUE(session.GetTickRan());
    session.StartSession();
    // Must be read before CanRunTick, because that call turns the flag to true.
    EXPECT_FALSE(session.GetTickRan());
    EXPECT_TRUE(session.CanRunTick());
    EXPECT_TRUE(session.GetTickRan());
    session.EndTick(75);
    EXPECT_EQ(session.GetTickCounter(), 2u);
    EXPECT_EQ(session.GetLastTickTime(), 75u);
    session.StopSession();
    EXPECT_FALSE(session.CanRunTick());
}

TEST(LocalSession, AClockJumpOf350MsGivesThreeDateSteps) {
    LocalSession session;
    session.StartSession();
    int steps = 0;
    // Each advance moves the last step by 100 ms, not up to the clock: 100, 200, 300. The
    // remaining 50 ms are too short for a fourth step.
    while (session.IsDateStepDue(350)) {
        session.AdvanceDateStep();
        ++steps;
    }
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(session.GetLastDateStep(), 300u);
}

TEST(NetSession, DropsPostedCommandsBeforeItsGameStarts) {
    NetSession session;
    // Unlike the local session, which accepts commands without StartSession, this one refuses and
    // tells the caller so.
    EXPECT_FALSE(PostGameCommand(session, DemolishStationCommand(1)));
}

} // namespace
