/*
 * Checks that commands become messages and come back unchanged, and that bad messages yield no
 * command. A message is an 8-byte header followed by the command's payload; Message builds one by
 * hand, so that the decoder is tested against bytes the encoder did not produce.
 * CommandFromMessage turns bytes into a command for an occupied player slot, EncodeGameMessage
 * goes the other way, and the factory behind them is probed over the whole 16-bit id range. The
 * local player slot is shared by the whole process, so a test that changes it has to set it back.
 */
#include "gameloop/game_command.h"
#include "gameloop/game_log.h"
#include "gameloop/rename_commands.h"
#include "gameloop/route_commands.h"
#include "gameloop/station_commands.h"
#include "gameloop/vehicle_commands.h"
#include "tests/gameloop/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Slot 2 is the one empty slot, which gives the malformed messages a company that is in range but
// absent. The other tests must send from some other slot.
struct AllSlots : PlayerSlots {
    bool IsOccupied(uint8_t slot) const override { return slot != 2; }
};

// Header layout: kind in bytes 0 to 3, player in 4, a spare byte in 5, type id in 6 and 7, both
// numbers with their low byte first. Type 0x0102 would put 2 in byte 6 and 1 in byte 7. The kind
// defaults to 0, the value the decoder takes as a command; the malformed cases pass 1 to be
// refused.
std::vector<uint8_t> Message(uint16_t type, uint8_t player, const std::vector<uint8_t>& payload,
                             uint32_t kind = 0) {
    std::vector<uint8_t> m(8 + payload.size());
    for (int i = 0; i < 4; ++i)
        m[i] = uint8_t(kind >> (8 * i));
    m[4] = player;
    // A non-zero spare byte shows that decoding ignores it and that encoding writes 0 rather than
    // copying it.
    m[5] = 0xEE;
    m[6] = uint8_t(type);
    m[7] = uint8_t(type >> 8);
    std::copy(payload.begin(), payload.end(), m.begin() + 8);
    return m;
}

// The payload size of every type id, as the message layout fixes it.
uint32_t PayloadSize(uint16_t type) {
    switch (type) {
    case 3:
    case 10:
    case 29:
    case 36:
    case 39:
    case 46:
        return 4;
    case 6:
    case 23:
    case 24:
    case 30:
    case 33:
    case 35:
    case 38:
    case 41:
    case 43:
    case 44:
        return 8;
    case 20:
    case 21:
    case 31:
        return 12;
    case 4:
    case 8:
    case 22:
    case 28:
    case 37:
        return 16;
    case 1:
    case 7:
    case 32:
    case 40:
    case 42:
        return 20;
    case 2:
    case 25:
    case 26:
    case 27:
    case 45:
        return 24;
    case 34:
        return 0;
    case 5:
        // The 9 is only a sample length. The record runs to the end of the message, and another
        // test sends one of 3 bytes.
        return 4 + 9; // a vehicle id and a schedule record of 9 bytes
    case 9:
    case 11:
    case 13:
    case 14:
        return 4 + 9; // a company, station or town and a name of 9 bytes
    }
    // Type 47 and the ids without a command end here. The round trip skips them before it asks for
    // a size, so their 0 is never used as one.
    return 0;
}

// The ids have two gaps, 12 alone and 15 to 19, which leaves 41 commands. A new command id has to
// be added here and in PayloadSize, or the tests below fail.
bool HasCommand(uint16_t type) {
    return type >= 1 && type <= 47 && !(type == 12 || (type >= 15 && type <= 19));
}

TEST(GameCommandFactory, KnowsExactlyTheTypeIdsOneToFortySeven) {
    // The counter is 32 bits wide because a uint16_t could never exceed 0xFFFF and the loop would
    // not end.
    for (uint32_t type = 0; type <= 0xFFFF; ++type) {
        std::unique_ptr<GameCommand> command = CreateGameCommand(uint16_t(type));
        ASSERT_EQ(command != nullptr, HasCommand(uint16_t(type))) << type;
        if (command) {
            EXPECT_EQ(command->GetTypeId(), type);
        }
    }
}

// Every command's message survives decoding and encoding byte for byte,
// except its padding, which is written as zeros whatever came in.
TEST(GameCommandFactory, EveryTypeRoundTripsItsMessage) {
    AllSlots players;
    for (uint16_t type = 1; type <= kLastCommandTypeId; ++type) {
        // The game's rules (45) and the mission goals (47, a payload of the
        // goals' count) have payload tests of their own.
        if (!HasCommand(type) || type == 45 || type == 47)
            continue;
        SCOPED_TRACE(type);
        // The probe finds the padding without a table of it: every payload byte goes in as 0xFF,
        // so a byte that comes out as 0 was filled in by the encoder and not carried by a field.
        std::vector<uint8_t> ones(PayloadSize(type), 0xFF);
        std::vector<uint8_t> zeroedPadding;
        std::unique_ptr<GameCommand> probe =
            CommandFromMessage(Message(type, 1, ones).data(), uint32_t(8 + ones.size()), players);
        ASSERT_TRUE(probe);
        ASSERT_TRUE(EncodeGameMessage(*probe, zeroedPadding));

        std::vector<uint8_t> payload(PayloadSize(type));
        // Neighbouring bytes differ by 37, so swapped or shifted fields show up. For type 3 the
        // payload is 3, 40, 77, 114.
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] = uint8_t(i * 37 + type);
        std::vector<uint8_t> sent = Message(type, 3, payload);
        std::unique_ptr<GameCommand> command =
            CommandFromMessage(sent.data(), uint32_t(sent.size()), players);
        ASSERT_TRUE(command);
        EXPECT_EQ(command->GetPlayerId(), 3);
        std::vector<uint8_t> again;
        ASSERT_TRUE(EncodeGameMessage(*command, again));
        ASSERT_EQ(again.size(), sent.size());
        sent[5] = 0; // the spare byte is written as 0
        // The header is left out of this, since its zero bytes are real values. In the payload the
        // padding found by the probe is cleared in the expected bytes too.
        for (size_t i = 8; i < sent.size(); ++i)
            if (zeroedPadding[i] == 0)
                sent[i] = 0;
        EXPECT_EQ(again, sent);
    }
}

TEST(GameCommandPayload, FieldsLieAtTheirOffsetsLittleEndian) {
    std::vector<uint8_t> m;
    // The header is followed by six values of four bytes each, 24 in all. 0x01020304 is written as
    // 4, 3, 2, 1, and 900, which is 0x0384, as 0x84, 3.
    ASSERT_TRUE(EncodeGameMessage(BuildStationCommand26(0x01020304, 7, 3, 0x0A0B, 1, 900), m));
    EXPECT_EQ(m, (std::vector<uint8_t>{0,    0,    0, 0,    LocalPlayerSlot(),
                                       0,    26,   0, 4,    3,
                                       2,    1,    7, 0,    0,
                                       0,    3,    0, 0,    0,
                                       0x0B, 0x0A, 0, 0,    1,
                                       0,    0,    0, 0x84, 3,
                                       0,    0}));

    // The first four values take two bytes each and the last three take four, 20 in all. -2
    // becomes 0xFE 0xFF, and 300, which is 0x012C, becomes 0x2C 1.
    ASSERT_TRUE(EncodeGameMessage(TrackRouteCommand(-2, 5, 300, -1, 9, 1, 0x12345678), m));
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + 8, m.end()),
              (std::vector<uint8_t>{0xFE, 0xFF, 5, 0, 0x2C, 1, 0xFF, 0xFF, 9,    0,
                                    0,    0,    1, 0, 0,    0, 0x78, 0x56, 0x34, 0x12}));

    // A command of one tile carries x, then y; a script line gives both.
    ASSERT_TRUE(EncodeGameMessage(RemoveSignalCommand(0x0102, 3), m));
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + 6, m.end()),
              (std::vector<uint8_t>{41, 0, 2, 1, 0, 0, 3, 0, 0, 0}));
    RemoveSignalCommand scripted;
    ASSERT_TRUE(scripted.SetFields({5, 6}));
    EXPECT_EQ(scripted.x, 5u);
    EXPECT_EQ(scripted.y, 6u);
    // One value is too few for a command of two fields, so the script line is refused.
    EXPECT_FALSE(scripted.SetFields({5}));

    // The constructor's order is not the payload's: the third argument, -1, is written last, after
    // the 8.
    ASSERT_TRUE(EncodeGameMessage(BuyVehicleCommand(5, 6, -1, 8), m));
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + 8, m.end()),
              (std::vector<uint8_t>{5, 0, 0, 0, 6, 0, 0, 0, 8, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));

    ASSERT_TRUE(EncodeGameMessage(RefreshRouteCacheCommand(), m));
    EXPECT_EQ(m.size(), 8u);

    // A name travels as its bytes, without a terminator.
    ASSERT_TRUE(EncodeGameMessage(RenameTownCommand(0x0107, "Au"), m));
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + 6, m.end()),
              (std::vector<uint8_t>{13, 0, 7, 1, 0, 0, 'A', 'u'}));
}

// A rename carries names of 0 to 63 bytes; a longer one cannot be sent and
// is not taken from a message (the malformed messages below).
TEST(GameCommandPayload, RenamesCarryNamesUpToTheFieldsLength) {
    AllSlots players;
    // The lengths are both ends of the range and 1. An empty name still makes a valid message, of
    // 8 header bytes and the 4 of the target.
    for (const size_t length : {size_t(0), size_t(1), size_t(kMaxNameBytes)}) {
        SCOPED_TRACE(length);
        const RenameStationCommand sent(77, std::string(length, 'x'));
        std::vector<uint8_t> m;
        ASSERT_TRUE(EncodeGameMessage(sent, m));
        auto command = CommandFromMessage(m.data(), uint32_t(m.size()), players);
        ASSERT_TRUE(command);
        // The cast holds because the factory picks the class by the type id that the encoder
        // wrote.
        const auto& got = static_cast<const RenameStationCommand&>(*command);
        EXPECT_EQ(got.target, 77u);
        EXPECT_EQ(got.name, sent.name);
    }
    std::vector<uint8_t> m;
    EXPECT_FALSE(EncodeGameMessage(RenameTownCommand(1, std::string(kMaxNameBytes + 1, 'x')), m));
    // A script gives the name as byte values.
    RenameTownCommand scripted;
    EXPECT_TRUE(scripted.SetFields({3, 'O', 's', 't'}));
    EXPECT_EQ(scripted.name, "Ost");
    // One value for the target and 64 for the name, one byte over the limit.
    std::vector<int64_t> tooLong(1 + kMaxNameBytes + 1, 'x');
    EXPECT_FALSE(scripted.SetFields(tooLong));
    // 256 does not fit a byte. A refused call leaves the name from the last accepted one, as the
    // next check shows.
    EXPECT_FALSE(scripted.SetFields({3, 'O', 256}));
    EXPECT_EQ(scripted.name, "Ost");
}

TEST(GameCommandPayload, ScheduleCarriesItsRecordAsItCame) {
    AllSlots players;
    std::vector<uint8_t> sent = Message(5, 0, {9, 0, 0, 0, 1, 2, 3});
    auto command = CommandFromMessage(sent.data(), uint32_t(sent.size()), players);
    ASSERT_TRUE(command);
    auto& schedule = static_cast<SetScheduleCommand&>(*command);
    EXPECT_EQ(schedule.vehicleId, 9u);
    EXPECT_EQ(schedule.schedule, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(GameCommandMessage, MalformedMessagesAreDroppedWithALogLine) {
    AllSlots players;
    // Each row should break a single rule, or it could pass for the wrong reason. The oversized
    // message uses type 34 because that type takes any payload, which leaves only the size limit
    // to refuse it.
    struct Case {
        const char* name;
        std::vector<uint8_t> message;
    } cases[] = {
        {"header cut short", {0, 0, 0, 0, 0, 0, 3}},
        {"type 0", Message(0, 0, {})},
        {"type 12", Message(12, 0, std::vector<uint8_t>(296))},
        {"type 48", Message(48, 0, {})},
        {"payload short by one", Message(2, 0, std::vector<uint8_t>(23))},
        {"payload long by one", Message(3, 0, std::vector<uint8_t>(5))},
        {"schedule without its vehicle id", Message(5, 0, {1, 2, 3})},
        {"rename without its town", Message(13, 0, {1, 2, 3})},
        {"rename to a name of 64 bytes", Message(11, 0, std::vector<uint8_t>(4 + kMaxNameBytes + 1, 'x'))},
        {"player byte 5", Message(3, 5, std::vector<uint8_t>(4))},
        {"player byte 255", Message(3, 255, std::vector<uint8_t>(4))},
        {"empty company slot", Message(3, 2, std::vector<uint8_t>(4))},
        {"not a command message", Message(3, 0, std::vector<uint8_t>(4), 1)},
        {"larger than a message may be", Message(34, 0, std::vector<uint8_t>(kMaxPayloadSize + 1))},
    };
    for (const Case& c : cases) {
        // A fresh capture for each row keeps the count to that row: exactly one line, so a refusal
        // is neither silent nor reported twice.
        GameLogCapture log;
        EXPECT_EQ(CommandFromMessage(c.message.data(), uint32_t(c.message.size()), players), nullptr)
            << c.name;
        EXPECT_EQ(log.lines.size(), 1u) << c.name;
    }
}

TEST(GameCommandMessage, NoPayloadCommandAcceptsAnyBytes) {
    AllSlots players;
    // Type 34 has no fields, yet three stray bytes do not refuse it, unlike type 3, where one byte
    // too many does.
    std::vector<uint8_t> m = Message(34, 4, {1, 2, 3});
    auto command = CommandFromMessage(m.data(), uint32_t(m.size()), players);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->GetPlayerId(), 4);
}

TEST(GameCommandMessage, TooLargeAPayloadIsNotEncoded) {
    // The vehicle id takes 4 bytes of the payload, so this record fills it exactly. One more byte
    // must make encoding fail.
    SetScheduleCommand command(1, std::vector<uint8_t>(kMaxPayloadSize - 4));
    std::vector<uint8_t> m;
    EXPECT_TRUE(EncodeGameMessage(command, m));
    EXPECT_EQ(m.size(), kMaxGameMessageSize);
    command.schedule.push_back(0);
    EXPECT_FALSE(EncodeGameMessage(command, m));
}

TEST(GameCommand, CarriesTheLocalPlayerOrTheNeutralOne) {
    SetLocalPlayerSlot(2);
    EXPECT_EQ(DemolishStationCommand(1).GetPlayerId(), 2);
    // 9 is not a company's slot, so the command falls back to the neutral player.
    SetLocalPlayerSlot(9);
    EXPECT_EQ(DemolishStationCommand(1).GetPlayerId(), kNeutralPlayerSlot);
    // Left at 9, the slot would make commands built by later tests in this process carry the
    // neutral player.
    SetLocalPlayerSlot(0);
}

} // namespace
