#include "data/generated/tables.h"
#include "game/game_builder.h"
#include "gameloop/building_commands.h"
#include "gameloop/command_handlers.h"
#include "gameloop/command_script.h"
#include "gameloop/company_commands.h"
#include "gameloop/game_log.h"
#include "gameloop/game_rules.h"
#include "gameloop/mission_goal_commands.h"
#include "gameloop/new_game.h"
#include "gameloop/rename_commands.h"
#include "gameloop/route_commands.h"
#include "gameloop/saved_game.h"
#include "platform/clock.h"
#include "platform/endian.h"
#include "tests/gameloop/log_capture.h"
#include "tests/gameloop/saved_game_checks.h"
#include "world/player.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A game on the world model whose session is stopped, so that a frame only
// drains the received messages and the world changes by commands alone.
struct CommandExecution : testing::Test {
    CommandExecution() {
        plat::Clock::UseFake(0);
        // An empty database, whatever another test read: no land to build on.
        ResetAllTables();
        GameBuilder().Through(GameLayer::WorldModel).Assemble(game);
        StartGame(game, 5);
        for (int i = 0; i < 200; ++i) {
            game.AdvanceFrame(25);
            game.Step();
        }
        game.Session().StopSession();
        captured.lines.clear();
    }
    ~CommandExecution() override { plat::Clock::UseReal(); }
    // Frames until the queue is empty (each dropped message ends a drain).
    void DrainAll() {
        for (int i = 0; i < 100 && game.Session().QueuedMessages() > 0; ++i)
            game.Step();
        EXPECT_EQ(game.Session().QueuedMessages(), 0u);
    }

    Game game;
    GameLogCapture captured;
};

std::vector<uint8_t> Message(uint16_t type, uint8_t player, size_t payload, uint32_t kind = 0) {
    std::vector<uint8_t> m(8 + payload);
    plat::StoreLE32(m.data(), kind);
    m[4] = player;
    plat::StoreLE16(m.data() + 6, type);
    return m;
}

// Commands of parts of the world that are not built yet travel the whole
// way, are refused with a line naming them, and leave the world alone. A
// command whose part gets built leaves this loop for tests of its own.
TEST_F(CommandExecution, CommandsOfUnbuiltPartsAreRefusedAndChangeNothing) {
    std::vector<uint8_t> before = SavedGameBytes(game);
    for (uint16_t type = 1; type <= kLastCommandTypeId; ++type) {
        std::unique_ptr<GameCommand> command = CreateGameCommand(type);
        // Sprite cells act on the world model alone, 34 has nothing to
        // rebuild, and a company's colour, the game's rules (re-buying
        // among them), the mission's goals and a new computer company are
        // the world model's (all tested on their own).
        if (!command || type == PlaceSpriteCellsCommand::kTypeId || type == 34 ||
            type == SetCompanyColourCommand::kTypeId || type == SetGameRulesCommand::kTypeId ||
            type == SetVehicleReBuyCommand::kTypeId || type == CreateComputerPlayerCommand::kTypeId ||
            type == SetMissionGoalsCommand::kTypeId)
            continue;
        SCOPED_TRACE(type);
        captured.lines.clear();
        ASSERT_TRUE(game.Post(*command));
        game.Step();
        EXPECT_EQ(game.Session().QueuedMessages(), 0u);
        ASSERT_EQ(captured.lines.size(), 1u);
        EXPECT_NE(captured.lines[0].find(command->Name()), std::string::npos) << captured.lines[0];
    }
    EXPECT_EQ(SavedGameBytes(game), before);
}

// The route-record rebuild after removals finds no cache to rebuild: it is
// executed quietly and changes nothing.
TEST_F(CommandExecution, RouteRecordRebuildChangesNothing) {
    std::vector<uint8_t> before = SavedGameBytes(game);
    captured.lines.clear();
    ASSERT_TRUE(game.Post(RefreshRouteCacheCommand()));
    game.Step();
    EXPECT_EQ(game.Session().QueuedMessages(), 0u);
    EXPECT_TRUE(captured.lines.empty());
    EXPECT_EQ(SavedGameBytes(game), before);
}

// The local player's listener hears the outcome of that player's commands
// and reports their refusals itself; another company's refusal goes to the
// log, unless the listener hears every slot. Nobody listening, the log
// has the refusal.
TEST_F(CommandExecution, OutcomesReachTheListenerOfTheirScopeAndRefusalsElseTheLog) {
    struct Heard {
        std::string name;
        CommandOutcome outcome;
    };
    std::vector<Heard> heard;
    auto listener = [&heard](const GameCommand& command, const CommandOutcome& outcome) {
        heard.push_back({command.Name(), outcome});
    };
    SetBuildingLinkCommand own(99999, 1, 2);
    own.SetPlayerId(LocalPlayerSlot());
    SetBuildingLinkCommand neutral(99999, 1, 2);
    neutral.SetPlayerId(kNeutralPlayerSlot);
    ASSERT_NE(LocalPlayerSlot(), kNeutralPlayerSlot);
    struct Case {
        const char* name;
        bool listening;
        OutcomeScope scope;
        size_t heardOwn, heardNeutral;
    };
    const Case cases[] = {
        {"nobody listens", false, OutcomeScope::LocalPlayer, 0, 0},
        {"the local player's listener", true, OutcomeScope::LocalPlayer, 1, 0},
        {"a listener of every slot", true, OutcomeScope::EverySlot, 1, 1},
    };
    std::vector<uint8_t> before = SavedGameBytes(game);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game.SetOutcomeListener(c.listening ? CommandOutcomeListener(listener) : nullptr, c.scope);
        for (const GameCommand* command : std::vector<const GameCommand*>{&own, &neutral}) {
            heard.clear();
            captured.lines.clear();
            ASSERT_TRUE(game.Post(*command));
            game.Step();
            const size_t expected = command == &own ? c.heardOwn : c.heardNeutral;
            ASSERT_EQ(heard.size(), expected);
            EXPECT_EQ(captured.lines.size(), 1 - expected);
            const std::string reason = expected                 ? heard[0].outcome.reason
                                       : captured.lines.empty() ? ""
                                                                : captured.lines[0];
            EXPECT_NE(reason.find("has no building 99999"), std::string::npos) << reason;
            if (expected) {
                EXPECT_EQ(heard[0].name, "SetBuildingLinkCommand");
                EXPECT_FALSE(heard[0].outcome.accepted);
            } else if (!captured.lines.empty()) {
                EXPECT_EQ(captured.lines[0].rfind("SetBuildingLinkCommand: ", 0), 0u) << captured.lines[0];
            }
        }
    }
    game.SetOutcomeListener({});
    EXPECT_EQ(SavedGameBytes(game), before);
}

TEST_F(CommandExecution, MalformedMessagesAreDroppedWithALineEachAndChangeNothing) {
    std::vector<uint8_t> before = SavedGameBytes(game);
    std::vector<std::vector<uint8_t>> messages = {
        {0, 0, 0, 0, 0},       // shorter than a header
        Message(3, 0, 4, 1),   // not a command message
        Message(0, 0, 0),      // type 0
        Message(12, 0, 296),   // the consistency check
        Message(48, 0, 0),     // past the last type
        Message(0xFFFF, 0, 0), // far past it
        Message(3, 5, 4),      // player byte 5
        Message(3, 2, 4),      // an empty company slot
        Message(2, 0, 23),     // a station payload short by one
        Message(2, 0, 25),     // and long by one
        Message(5, 0, 3),      // a schedule without its vehicle id
    };
    for (const std::vector<uint8_t>& m : messages)
        ASSERT_TRUE(game.Session().SendBytes(m.data(), uint32_t(m.size())));
    DrainAll();
    EXPECT_EQ(captured.lines.size(), messages.size());
    EXPECT_EQ(SavedGameBytes(game), before);
}

// The script runner posts each command at its tick and reports each
// refusal with the tick, the command's name and the reason, and counts them.
TEST_F(CommandExecution, TheScriptRunnerReportsEachRefusalWithItsTick) {
    std::vector<ScriptedCommand> script;
    std::string error;
    ASSERT_TRUE(ParseCommandScript("2 SetBuildingLinkCommand 99999 1 2\n"
                                   "2 RefreshRouteCacheCommand\n"
                                   "4 p4 RemoveDecorationCommand 7 8\n",
                                   script, error))
        << error;
    {
        CommandScriptRunner runner(game, std::move(script));
        for (uint64_t tick = 0; tick < 6; ++tick) {
            runner.PostDue(tick);
            game.Step();
        }
        EXPECT_EQ(runner.RefusedCount(), 2u);
    }
    ASSERT_EQ(captured.lines.size(), 2u);
    EXPECT_EQ(captured.lines[0], "tick 2: SetBuildingLinkCommand refused: player 0 has no building 99999");
    EXPECT_EQ(captured.lines[1],
              "tick 4: RemoveDecorationCommand refused: player 4 has no decoration at (7, 8)");
    // Gone with the runner, its listener hears nothing more.
    captured.lines.clear();
    ASSERT_TRUE(game.Post(RemoveDecorationCommand(7, 8)));
    game.Step();
    ASSERT_EQ(captured.lines.size(), 1u);
    EXPECT_EQ(captured.lines[0].rfind("RemoveDecorationCommand: ", 0), 0u) << captured.lines[0];
}

// A name that the name field cannot keep or the lists cannot show is
// refused alike on every machine before it reaches a station or a town;
// any other reaches them as it was sent.
TEST_F(CommandExecution, RenamesRefuseNamesTheFieldCannotKeep) {
    static std::vector<std::string> reached;
    reached.clear();
    game.Handlers().rename.station = [](World&, const RenameStationCommand& command) {
        reached.push_back(command.name);
        return CommandOutcome::Accepted();
    };
    game.Handlers().rename.town = [](World&, const RenameTownCommand& command) {
        reached.push_back(command.name);
        return CommandOutcome::Accepted();
    };
    struct Case {
        const char* what;
        std::string name;
        bool accepted;
    };
    const Case cases[] = {
        {"plain", "Nordhafen", true},
        {"empty", "", true},
        {"63 bytes", std::string(kMaxNameBytes, 'x'), true},
        {"bytes above ASCII", "K\xC3\xB6ln", true},
        {"64 bytes", std::string(kMaxNameBytes + 1, 'x'), false},
        {"a line break", "Nord\nhafen", false},
        {"a tab", "\tNord", false},
        {"a NUL inside", std::string("Nord\0hafen", 10), false},
        {"DEL", "Nord\x7F", false},
    };
    std::vector<std::string> accepted;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenameStationCommand station(5, c.name);
        RenameTownCommand town(1, c.name);
        for (GameCommand* command : {static_cast<GameCommand*>(&station), static_cast<GameCommand*>(&town)}) {
            const CommandOutcome outcome = game.ExecuteCommand(*command);
            EXPECT_EQ(outcome.accepted, c.accepted) << command->Name();
            if (!outcome.accepted) {
                EXPECT_NE(outcome.reason.find("name"), std::string::npos) << outcome.reason;
            }
            if (c.accepted)
                accepted.push_back(c.name);
        }
    }
    EXPECT_EQ(reached, accepted);
}

// A company renames itself and its manager only, to a name it can keep;
// another company, a slot without one and a name the field cannot keep are
// refused with the reason and the names stay.
TEST_F(CommandExecution, ACompanyRenamesItselfAndItsManagerOnly) {
    ASSERT_TRUE(GetPlayer(0));
    if (!GetPlayer(1)) {
        ASSERT_TRUE(AddPlayer(std::make_unique<Player>(uint8_t(1)), false));
    }
    const std::string longest(kMaxNameBytes, 'x');
    struct Case {
        const char* what;
        uint8_t player;
        uint32_t target;
        std::string name;
        const char* refusal; // none when accepted
        std::string zero, one;
    };
    const Case cases[] = {
        {"its own", 1, 1, "Birch", nullptr, "Zero", "Birch"},
        {"63 bytes", 0, 0, longest, nullptr, longest, "Birch"},
        {"another's", 1, 0, "Taken", "cannot rename company 0", longest, "Birch"},
        {"empty", 1, 1, "", "an empty one is not taken", longest, "Birch"},
        {"a line break", 1, 1, "Bi\nrch", "holds a control byte", longest, "Birch"},
        {"DEL", 1, 1, "Bi\x7Frch", "holds a control byte", longest, "Birch"},
        {"64 bytes", 1, 1, std::string(kMaxNameBytes + 1, 'y'), "is longer than 63 bytes", longest, "Birch"},
        {"a slot without a company", 3, 3, "Nobody", "has no company", longest, "Birch"},
    };
    using Name = std::string (*)(const Player&);
    struct Kind {
        std::unique_ptr<RenameCommand> (*make)(uint32_t target, const std::string& name);
        Name name;
        Name other;
    };
    const Kind kinds[] = {
        {[](uint32_t target, const std::string& name) -> std::unique_ptr<RenameCommand> {
             return std::make_unique<RenameCompanyCommand>(target, name);
         },
         [](const Player& p) { return p.GetCompanyName(); },
         [](const Player& p) { return p.GetManagerName(); }},
        {[](uint32_t target, const std::string& name) -> std::unique_ptr<RenameCommand> {
             return std::make_unique<RenameManagerCommand>(target, name);
         },
         [](const Player& p) { return p.GetManagerName(); },
         [](const Player& p) { return p.GetCompanyName(); }},
    };
    for (const Kind& kind : kinds) {
        GetPlayer(0)->SetCompanyName("Zero");
        GetPlayer(1)->SetCompanyName("Zero");
        GetPlayer(0)->SetManagerName("Zero");
        GetPlayer(1)->SetManagerName("Zero");
        for (const Case& c : cases) {
            std::unique_ptr<RenameCommand> command = kind.make(c.target, c.name);
            SCOPED_TRACE(std::string(command->Name()) + ": " + c.what);
            command->SetPlayerId(c.player);
            const CommandOutcome outcome = game.ExecuteCommand(*command);
            EXPECT_EQ(outcome.accepted, c.refusal == nullptr) << outcome.reason;
            if (c.refusal) {
                EXPECT_NE(outcome.reason.find(c.refusal), std::string::npos) << outcome.reason;
            }
            EXPECT_EQ(kind.name(*GetPlayer(0)), c.zero);
            EXPECT_EQ(kind.name(*GetPlayer(1)), c.one);
            // The other name is left alone.
            EXPECT_EQ(kind.other(*GetPlayer(0)), "Zero");
            EXPECT_EQ(kind.other(*GetPlayer(1)), "Zero");
        }
    }
}

// A company takes the colour and the sign it asks for where no other
// company wears them; else it keeps its own, or takes the first free one
// when another wears its own too. Only the company itself may ask.
TEST_F(CommandExecution, ACompanyChoosesItsColourAndSignWhereNoOtherWearsThem) {
    for (uint8_t slot = 1; slot < 3; ++slot)
        if (!GetPlayer(slot)) {
            ASSERT_TRUE(AddPlayer(std::make_unique<Player>(slot), false));
        }
    // The colour and sign of companies 0 to 2.
    using Looks = std::array<std::pair<uint32_t, uint8_t>, 3>;
    const Looks apart = {{{0, 0}, {1, 1}, {2, 2}}};
    struct Case {
        const char* what;
        uint8_t player;
        uint32_t company;
        uint8_t colour, sign;
        Looks before;
        const char* refusal; // none when accepted
        Looks after;
    };
    const Case cases[] = {
        {"both free", 1, 1, 3, 7, apart, nullptr, {{{0, 0}, {3, 7}, {2, 2}}}},
        {"its own", 1, 1, 1, 1, apart, nullptr, apart},
        {"both worn by others", 1, 1, 0, 2, apart, nullptr, apart},
        {"the colour free, the sign worn", 1, 1, 3, 0, apart, nullptr, {{{0, 0}, {3, 1}, {2, 2}}}},
        {"the neutral colour", 1, 1, 4, 7, apart, nullptr, {{{0, 0}, {1, 7}, {2, 2}}}},
        {"a colour past the table", 1, 1, 9, 1, apart, nullptr, apart},
        {"the colour worn, the sign free", 2, 2, 1, 255, apart, nullptr, {{{0, 0}, {1, 1}, {2, 255}}}},
        {"worn, and its own worn too",
         2,
         2,
         0,
         0,
         {{{0, 0}, {1, 1}, {1, 0}}},
         nullptr,
         {{{0, 0}, {1, 1}, {2, 2}}}},
        {"another's", 1, 0, 5, 5, apart, "cannot choose the colour of company 0", apart},
        {"a slot without a company", 3, 3, 5, 5, apart, "has no company", apart},
        {"the neutral player", 4, 4, 5, 5, apart, "has no company", apart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t slot = 0; slot < 3; ++slot) {
            GetPlayer(slot)->SetColourIndex(c.before[slot].first);
            GetPlayer(slot)->SetGraphicNumber(c.before[slot].second);
        }
        SetCompanyColourCommand command(c.company, c.colour, c.sign);
        command.SetPlayerId(c.player);
        const CommandOutcome outcome = game.ExecuteCommand(command);
        EXPECT_EQ(outcome.accepted, c.refusal == nullptr) << outcome.reason;
        if (c.refusal) {
            EXPECT_NE(outcome.reason.find(c.refusal), std::string::npos) << outcome.reason;
        }
        for (uint32_t slot = 0; slot < 3; ++slot) {
            EXPECT_EQ(GetPlayer(slot)->GetColourIndex(), c.after[slot].first) << "company " << slot;
            EXPECT_EQ(GetPlayer(slot)->GetGraphicNumber(), c.after[slot].second) << "company " << slot;
        }
    }
    // A script's colour or sign past a byte is not a command.
    SetCompanyColourCommand fromScript;
    EXPECT_TRUE(fromScript.SetFields({1, 255, 255}));
    EXPECT_FALSE(fromScript.SetFields({1, 256, 0}));
    EXPECT_FALSE(fromScript.SetFields({1, 0, 256}));
}

// The developer's new computer company takes the first free slot, posted
// as a command like any other; only the host's company asks for one, and
// four companies leave no room.
TEST_F(CommandExecution, ADeveloperCreatesComputerCompaniesUntilTheSlotsAreFull) {
    ASSERT_TRUE(GetPlayer(0));
    const uint32_t before = CountPlayers();
    CreateComputerPlayerCommand byAnother(-1);
    byAnother.SetPlayerId(1);
    EXPECT_FALSE(game.ExecuteCommand(byAnother).accepted);
    EXPECT_EQ(CountPlayers(), before);
    for (uint32_t made = before; made < 4; ++made) {
        ASSERT_TRUE(game.Post(CreateComputerPlayerCommand(int32_t(made) - 1)));
        game.Step();
        EXPECT_EQ(CountPlayers(), made + 1);
        ASSERT_TRUE(GetPlayer(made));
        EXPECT_FALSE(GetPlayer(made)->IsHumanPlayer());
    }
    CreateComputerPlayerCommand fifth(3);
    const CommandOutcome full = game.ExecuteCommand(fifth);
    EXPECT_FALSE(full.accepted);
    EXPECT_NE(full.reason.find("every company slot is taken"), std::string::npos) << full.reason;
    EXPECT_EQ(CountPlayers(), 4u);
}

// The company commands change the companies of the game that runs them,
// whatever world the thread has current (another game's, say).
TEST_F(CommandExecution, CompanyCommandsChangeTheGameThatRunsThemOnly) {
    World& own = game.GetWorld();
    ASSERT_TRUE(GetPlayer(own, 0));
    World other;
    CreatePlayers(other);
    ASSERT_TRUE(GetPlayer(other, 0));
    const uint32_t ownCount = CountPlayers(own), otherCount = CountPlayers(other);
    struct Case {
        const char* what;
        std::function<std::unique_ptr<GameCommand>()> make;
        std::function<bool(World&)> changed;
    };
    const Case cases[] = {
        {"company name", [] { return std::make_unique<RenameCompanyCommand>(0, "Elsewhere"); },
         [](World& w) { return GetPlayer(w, 0)->GetCompanyName() == "Elsewhere"; }},
        {"manager name", [] { return std::make_unique<RenameManagerCommand>(0, "Someone"); },
         [](World& w) { return GetPlayer(w, 0)->GetManagerName() == "Someone"; }},
        {"colour", [] { return std::make_unique<SetCompanyColourCommand>(0, 3, 7); },
         [](World& w) {
             return GetPlayer(w, 0)->GetColourIndex() == 3 && GetPlayer(w, 0)->GetGraphicNumber() == 7;
         }},
        {"computer company", [] { return std::make_unique<CreateComputerPlayerCommand>(-1); },
         [&](World& w) { return CountPlayers(w) > (&w == &own ? ownCount : otherCount); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.changed(own));
        std::unique_ptr<GameCommand> command = c.make();
        command->SetPlayerId(0);
        {
            WorldScope otherCurrent(other);
            const CommandOutcome outcome = game.ExecuteCommand(*command);
            EXPECT_TRUE(outcome.accepted) << outcome.reason;
        }
        EXPECT_TRUE(c.changed(own));
        EXPECT_FALSE(c.changed(other));
    }
}

// The colour message's fourth byte carries the vehicle colour, one more
// than the colour set: 0, as older messages send, keeps the company's. A
// company takes it where no other company's vehicles wear it, as colours
// and signs.
TEST_F(CommandExecution, ACompanyChoosesItsVehicleColourWhereNoOtherWearsIt) {
    for (uint8_t slot = 1; slot < 3; ++slot)
        if (!GetPlayer(slot)) {
            ASSERT_TRUE(AddPlayer(std::make_unique<Player>(slot), false));
        }
    struct Case {
        const char* what;
        std::vector<uint8_t> payload; // company 1's message
        int32_t before;               // company 1's chosen colour, -1 none
        uint8_t worn;                 // what its vehicles wear after
        bool chosen;
    };
    const Case cases[] = {
        {"an older message", {1, 0, 0, 0, 1, 1, 0, 0}, -1, 1, false},
        {"an older message keeps a choice", {1, 0, 0, 0, 1, 1, 0, 0}, 6, 6, true},
        {"a free colour", {1, 0, 0, 0, 1, 1, 5, 0}, -1, 4, true},
        {"colour 0, another's", {1, 0, 0, 0, 1, 1, 1, 0}, -1, 1, false},
        {"the largest", {1, 0, 0, 0, 1, 1, 255, 0}, -1, 254, true},
        {"its own sign's set chosen", {1, 0, 0, 0, 1, 1, 2, 0}, 7, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t slot = 0; slot < 3; ++slot) {
            GetPlayer(slot)->SetColourIndex(slot);
            GetPlayer(slot)->SetGraphicNumber(uint8_t(slot));
            GetPlayer(slot)->SetVehicleColour(Player::kNoVehicleColour);
        }
        if (c.before >= 0)
            GetPlayer(1)->SetVehicleColour(uint8_t(c.before));
        std::unique_ptr<GameCommand> command = CreateGameCommand(
            SetCompanyColourCommand::kTypeId, c.payload.data(), uint32_t(c.payload.size()), 1);
        ASSERT_TRUE(command);
        EXPECT_TRUE(game.ExecuteCommand(*command).accepted);
        EXPECT_EQ(GetPlayer(1)->GetVehicleColour(), c.worn);
        EXPECT_EQ(GetPlayer(1)->HasVehicleColour(), c.chosen);
        EXPECT_EQ(GetPlayer(0)->GetVehicleColour(), 0);
        EXPECT_EQ(GetPlayer(2)->GetVehicleColour(), 2);
    }
    // A script line may leave the vehicle colour out; four numbers set it.
    SetCompanyColourCommand fromScript;
    ASSERT_TRUE(fromScript.SetFields({1, 2, 3}));
    EXPECT_EQ(fromScript.vehicle, 0);
    ASSERT_TRUE(fromScript.SetFields({1, 2, 3, 9}));
    EXPECT_EQ(fromScript.vehicle, 9);
    EXPECT_FALSE(fromScript.SetFields({1, 2, 3, 256}));
    EXPECT_FALSE(fromScript.SetFields({1, 2, 3, 4, 5}));
}

} // namespace
