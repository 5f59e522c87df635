/*
 * Exercises ParseCommandScript, which turns text lines of the form tick, optional player word,
 * command name or id, and fields into ScriptedCommand entries. The accepting tests look through
 * the parsed commands' type ids, fields and payloads to show that each word landed in its place.
 * The refusing test compares the exact error text and checks that the caller's list keeps its
 * size.
 */
#include "gameloop/command_script.h"
#include "gameloop/route_commands.h"
#include "gameloop/vehicle_commands.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandScript, ReadsCommandsByNameOrIdInTickOrder) {
    std::vector<ScriptedCommand> commands;
    std::string error;
    ASSERT_TRUE(ParseCommandScript("# a comment\n"
                                   "\n"
                                   "40 TrackRouteCommand -2 5 300 -1 9 0 0\n"
                                   "5 4 7 0 0 2\r\n"
                                   "5 RefreshRouteCacheCommand\n"
                                   "6 SetScheduleCommand 9 1 2",
                                   commands, error))
        << error;
    // The indexes below follow tick order, not text order: the line for tick 40 comes first in the
    // script but ends up last. The two lines for tick 5 keep the order they were written in. The
    // casts rely on these positions.
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].tick, 5u);
    EXPECT_EQ(commands[0].command->GetTypeId(), 4);
    EXPECT_EQ(static_cast<BuyVehicleCommand&>(*commands[0].command).count, 2);
    EXPECT_EQ(commands[1].command->GetTypeId(), 34);
    // The first field, 9, is not part of the schedule; the words after it become its bytes, so
    // this command takes a variable number of fields.
    EXPECT_EQ(static_cast<SetScheduleCommand&>(*commands[2].command).schedule, (std::vector<uint8_t>{1, 2}));
    auto& route = static_cast<TrackRouteCommand&>(*commands[3].command);
    EXPECT_EQ(route.startX, -2);
    EXPECT_EQ(route.endY, -1);
}

TEST(CommandScript, FormerCommandNamesReadAsTheRenamedCommands) {
    struct Case {
        const char* former;
        const char* current;
        // May be empty. The script line then ends in a space after the name, which must not count
        // as a field.
        const char* fields;
    } cases[] = {
        {"BuildRouteCommand", "RemoveRouteCommand", "10 50 20 50 8 1"},
        {"GameCommand20", "SetBuildingLinkCommand", "99 1 2"},
        {"GameCommand22", "BuildWaterTowerCommand", "79 80 0 0"},
        {"GameCommand31", "ComputerRouteCommand", "12 58 50 58 1 8"},
        {"GameCommand33", "DemolishStorageHallCommand", "20 21"},
        {"GameCommand34", "RefreshRouteCacheCommand", ""},
        {"GameCommand37", "PlaceSpriteCellsCommand", "50 50 3 1"},
        {"GameCommand39", "ReplacePlayerCommand", "2"},
        {"GameCommand42", "PlaceDecorationCommand", "30 30 1 7 2"},
        {"GameCommand43", "RemoveDecorationCommand", "31 30"},
    };
    for (const Case& c : cases) {
        std::vector<ScriptedCommand> former, current;
        std::string error;
        ASSERT_TRUE(ParseCommandScript(std::string("1 p1 ") + c.former + " " + c.fields, former, error))
            << c.former << ": " << error;
        ASSERT_TRUE(ParseCommandScript(std::string("1 p1 ") + c.current + " " + c.fields, current, error))
            << c.current << ": " << error;
        ASSERT_EQ(former.size(), 1u);
        EXPECT_STREQ(former[0].command->Name(), c.current);
        EXPECT_EQ(former[0].command->GetTypeId(), current[0].command->GetTypeId()) << c.former;
        // Equal payloads show that both names read the same fields into the same places, which
        // equal type ids alone would not prove.
        std::vector<uint8_t> formerPayload, currentPayload;
        ASSERT_TRUE(former[0].command->WritePayload(formerPayload));
        ASSERT_TRUE(current[0].command->WritePayload(currentPayload));
        EXPECT_EQ(formerPayload, currentPayload) << c.former;
    }
}

TEST(CommandScript, ALineMayNameTheIssuingPlayer) {
    std::vector<ScriptedCommand> commands;
    std::string error;
    ASSERT_TRUE(
        ParseCommandScript("1 p2 BuyVehicleCommand 7 0 1 0\n2 BuyVehicleCommand 7 0 1 0", commands, error))
        << error;
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].command->GetPlayerId(), 2);
    // Without a player word the command belongs to the local slot.
    EXPECT_EQ(commands[1].command->GetPlayerId(), LocalPlayerSlot());
    // Still 7, so the player word was taken out before the fields were counted.
    EXPECT_EQ(static_cast<BuyVehicleCommand&>(*commands[0].command).type, 7u);
}

TEST(CommandScript, RefusesBadLinesWithTheirNumber) {
    struct Case {
        const char* text;
        // The whole message is compared, so its wording is fixed here. Blank lines count towards
        // the line number. Fields can fail by number or by range: 4294967296 is one past the
        // largest 32-bit value, and 256 is one past a schedule byte. A word such as 1x fails
        // earlier, as not being a number. A backslash in the input is itself escaped, so it cannot
        // be mistaken for the start of an escape.
        const char* error;
    } cases[] = {
        {"x 4 1 2 3 4", "line 1: a tick number is expected, not 'x'"},
        {"\n3", "line 2: the command is missing"},
        {"3 12", "line 1: '12' is not a command"},
        {"3 NoSuchCommand", "line 1: 'NoSuchCommand' is not a command"},
        {"3 DemolishStationCommand", "line 1: the fields do not fit DemolishStationCommand"},
        {"3 DemolishStationCommand 1 2", "line 1: the fields do not fit DemolishStationCommand"},
        {"3 DemolishStationCommand 4294967296", "line 1: the fields do not fit DemolishStationCommand"},
        {"3 TrackRouteCommand 40000 0 0 0 0 0 0", "line 1: the fields do not fit TrackRouteCommand"},
        {"3 DemolishStationCommand 1x", "line 1: '1x' is not a number"},
        {"3 RefreshRouteCacheCommand 1", "line 1: the fields do not fit RefreshRouteCacheCommand"},
        {"3 p5 RefreshRouteCacheCommand", "line 1: 'p5' is not a player slot"},
        {"3 p-1 RefreshRouteCacheCommand", "line 1: 'p-1' is not a player slot"},
        {"3 px RefreshRouteCacheCommand", "line 1: 'px' is not a player slot"},
        {"3 p0", "line 1: the command is missing"},
        {"3 SetScheduleCommand 1 256", "line 1: the fields do not fit SetScheduleCommand"},
        // Words are shown escaped and cut, whatever the file holds.
        {"3 \x01\xFFmd\\x", "line 1: '\\x01\\xFFmd\\x5Cx' is not a command"},
        {"\x1B[2J 4", "line 1: a tick number is expected, not '\\x1B[2J'"},
    };
    for (const Case& c : cases) {
        // Starts with one entry so that a failed parse can be seen to neither clear the list nor
        // add to it.
        std::vector<ScriptedCommand> commands(1);
        std::string error;
        EXPECT_FALSE(ParseCommandScript(c.text, commands, error)) << c.text;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(commands.size(), 1u);
    }
    // A megabyte of one word is cut to a line.
    std::vector<ScriptedCommand> commands;
    std::string error;
    // 1 << 20 is 1048576, the byte count in the message. Only the first 40 characters are quoted,
    // with the dots outside the quotes.
    EXPECT_FALSE(ParseCommandScript("3 " + std::string(1 << 20, 'A'), commands, error));
    EXPECT_EQ(error, "line 1: '" + std::string(40, 'A') + "'... (1048576 bytes) is not a command");
}

} // namespace
