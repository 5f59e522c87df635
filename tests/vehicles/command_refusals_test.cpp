// The vehicle, schedule and company commands' refusals as their issuer
// hears them: each names its reason, books nothing and leaves the saved
// world as it was.
#include "gameloop/command_handlers.h"
#include "gameloop/vehicle_commands.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "world/player.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// A vehicle type that the test company can buy.
constexpr uint32_t kRefusedVehicleType = 940;

// Stands in for the companyPurchase handler. The return value allows the purchase and the price
// goes back through the reference, here 0, so that the buyer's money plays no part.
bool AllowRefusalTestPurchase(uint32_t, uint32_t, int64_t& price) {
    price = 0;
    return true;
}

// A price other than 0 shows that the handler's figure reaches the outcome's cost, which the free
// purchase cannot tell from a default.
bool AllowPricedPurchase(uint32_t, uint32_t, int64_t& price) {
    price = 5000;
    return true;
}

// Leaves the price as the caller set it; the outcome is still expected to cost 0.
bool RefuseEveryPurchase(uint32_t, uint32_t, int64_t&) {
    return false;
}

// Runs one command at a time and keeps the outcome its issuer hears. Tests compare that outcome,
// the player's money and the bytes of a saved game from before and after the command.
struct VehicleRefusalTest : VehicleGameTest {
    VehicleRefusalTest() : VehicleGameTest(32) {
        TestVehicleType(int32_t(kRefusedVehicleType), "Refused bus", 0, TestVehicleKind(0));
        Fund();
        // The listener writes to a member through this, so the destructor must take it off again:
        // heard is destroyed before the base class. It hears every slot because one case issues
        // its command as another player.
        game.SetOutcomeListener(
            [this](const GameCommand&, const CommandOutcome& outcome) { heard = outcome; },
            OutcomeScope::EverySlot);
    }
    ~VehicleRefusalTest() override {
        game.SetOutcomeListener({});
        // Tests set this handler to their own functions; clearing it keeps one test's answer from
        // deciding another's purchase.
        game.Handlers().companyPurchase = nullptr;
    }

    // Posts the command and drains the queue, during which the listener fills heard. The reset
    // beforehand keeps an earlier outcome from passing for this one. If none arrives, the test
    // fails and a default outcome is returned, so the empty optional is not read.
    CommandOutcome Run(const GameCommand& command) {
        heard.reset();
        // Posting is expected to succeed even for a command that will be refused; the refusal
        // comes with the outcome.
        EXPECT_TRUE(game.Post(command));
        game.DrainCommands();
        EXPECT_TRUE(heard.has_value()) << command.Name();
        return heard.value_or(CommandOutcome{});
    }
    // The whole game as it would be saved. Equal bytes mean that nothing a save holds has changed;
    // state outside the save does not show up here.
    std::vector<uint8_t> Bytes() {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(SaveGameToMemory(game, bytes));
        return bytes;
    }

    std::optional<CommandOutcome> heard;
};

struct RefusalCase {
    const char* name;
    // Makes the command once the world is set up; may set the world up.
    std::function<std::shared_ptr<GameCommand>(VehicleRefusalTest&)> make;
    // A part of the expected reason, not the full text: it is searched for within the outcome's
    // reason.
    const char* reason;
};

// For commands that need nothing from the world. The arguments are captured by value because the
// function runs after this call has returned, and each run makes a new command.
template <typename Command, typename... Args>
std::function<std::shared_ptr<GameCommand>(VehicleRefusalTest&)> Just(Args... args) {
    return [=](VehicleRefusalTest&) { return std::make_shared<Command>(args...); };
}

// The cases share one world and run in order, so what one case sets up stays for the next. A
// failed ASSERT_TRUE leaves this function and skips the remaining cases.
void ExpectRefusals(VehicleRefusalTest& test, const std::vector<RefusalCase>& cases) {
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<GameCommand> command = c.make(test);
        ASSERT_TRUE(command);
        // Taken after make, which may itself spend money, buy a vehicle or add a player. Only
        // changes by the command under test count.
        const std::vector<uint8_t> before = test.Bytes();
        const int64_t money = GetPlayer(0)->GetMoney();
        const CommandOutcome outcome = test.Run(*command);
        EXPECT_FALSE(outcome.accepted);
        EXPECT_NE(outcome.reason.find(c.reason), std::string::npos) << outcome.reason;
        EXPECT_EQ(outcome.cost, 0);
        EXPECT_EQ(GetPlayer(0)->GetMoney(), money);
        EXPECT_EQ(test.Bytes(), before);
    }
}

TEST_F(VehicleRefusalTest, VehicleAndScheduleRefusalsNameTheirReason) {
    auto ownVehicle = [](VehicleRefusalTest& test) -> Vehicle* {
        return test.Buy(int32_t(kRefusedVehicleType));
    };
    ExpectRefusals(*this, {
                              {"no such type", Just<BuyVehicleCommand>(99999u, 0u, 1, 0u),
                               "vehicle type 99999 cannot be bought"},
                              {"none asked for", Just<BuyVehicleCommand>(kRefusedVehicleType, 0u, 0, 0u),
                               "no vehicles asked for"},
                              {"no money",
                               [](VehicleRefusalTest&) {
                                   // Empties the account, and it stays empty for the cases after
                                   // this one.
                                   GetPlayer(0)->Pay(-GetPlayer(0)->GetMoney(), -1, 0);
                                   return std::make_shared<BuyVehicleCommand>(kRefusedVehicleType, 0u, 3, 0u);
                               },
                               "not enough money"},
                              {"sell a missing vehicle", Just<SellVehicleCommand>(99999u, uint8_t(0)),
                               "vehicle 99999 is not one player 0 can sell"},
                              {"schedule a missing vehicle",
                               Just<SetScheduleCommand>(99999u, std::vector<uint8_t>{}), "can schedule"},
                              {"a damaged schedule",
                               [ownVehicle](VehicleRefusalTest& test) {
                                   // The case without money has emptied the account, so the
                                   // purchase below needs new funds.
                                   Fund();
                                   Vehicle* vehicle = ownVehicle(test);
                                   EXPECT_NE(vehicle, nullptr);
                                   // Three bytes do not form a schedule. The vehicle has to exist,
                                   // or the refusal would name the missing vehicle instead. Should
                                   // the purchase fail, id 0 avoids reading a null pointer.
                                   return std::make_shared<SetScheduleCommand>(
                                       vehicle ? vehicle->GetId() : 0u, std::vector<uint8_t>{1, 2, 3});
                               },
                               "is damaged"},
                              {"delete a missing schedule", Just<DeleteScheduleCommand>(99999u),
                               "there is no schedule 99999"},
                          });
}

TEST_F(VehicleRefusalTest, CompanyRefusalsNameTheirReason) {
    ComputerPlayerBase* computer = CreateAIPlayer(-1, 0);
    ASSERT_NE(computer, nullptr);
    const uint32_t slot = GetPlayerIndex(computer);
    ExpectRefusals(
        *this, {
                   {"buy itself", Just<BuyPlayerCommand>(0u, 0u), "cannot buy company 0"},
                   {"buy for another company", Just<BuyPlayerCommand>(slot, 0u), "cannot buy company"},
                   {"buy an empty slot", Just<BuyPlayerCommand>(0u, 3u), "cannot buy company 3"},
                   {"the purchase test refuses", Just<BuyPlayerCommand>(0u, slot), "may not buy company"},
                   {"replace a human company", Just<ReplacePlayerCommand>(0u), "holds no computer company"},
                   {"replace beyond the slots", Just<ReplacePlayerCommand>(7u), "holds no computer company"},
                   {"another player's company replaces it",
                    [slot](VehicleRefusalTest&) {
                        // A human player's company in the next free slot, as
                        // a network game gives each player.
                        uint8_t human = 1;
                        // Slot 0 is the test's own company and the computer company holds another,
                        // so the search starts at 1 and stops at the first free slot. This case
                        // comes last because the new company could otherwise fill slot 3, which an
                        // earlier case needs empty.
                        while (GetPlayer(human))
                            ++human;
                        AddPlayer(std::make_unique<Player>(human), false);
                        auto replace = std::make_shared<ReplacePlayerCommand>(slot);
                        // Issues the command as the new human player, who asks to replace a
                        // computer company that is not theirs.
                        replace->SetPlayerId(human);
                        return replace;
                    },
                    "may not replace company"},
               });
    // Allowed, the purchase goes through and books its price.
    game.Handlers().companyPurchase = AllowRefusalTestPurchase;
    // The same purchase was refused in the cases above; only the handler has changed. Once it is
    // accepted, the bought company's slot is empty.
    const CommandOutcome outcome = Run(BuyPlayerCommand(0, slot));
    EXPECT_TRUE(outcome.accepted) << outcome.reason;
    EXPECT_EQ(outcome.cost, 0);
    EXPECT_EQ(GetPlayer(slot), nullptr);
}

// The company window asks the purchase command before it offers Buy: the
// answer is the one the purchase then gives, and asking changes nothing.
TEST_F(VehicleRefusalTest, APurchaseIsAnsweredAsItThenRunsWithoutAChange) {
    struct Case {
        const char* name;
        CompanyPurchaseTest test;
        // Makes slot 0 buy itself, which must be refused even though the handler allows it.
        bool ofItself;
        bool accepted;
        int64_t cost;
    };
    const Case cases[] = {
        {"the test refuses", &RefuseEveryPurchase, false, false, 0},
        {"of itself", &AllowRefusalTestPurchase, true, false, 0},
        {"free", &AllowRefusalTestPurchase, false, true, 0},
        {"at its price", &AllowPricedPurchase, false, true, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fund();
        ComputerPlayerBase* computer = CreateAIPlayer(-1, 0);
        ASSERT_NE(computer, nullptr);
        const uint32_t slot = GetPlayerIndex(computer);
        game.Handlers().companyPurchase = c.test;
        // One command object serves both the question and the run, so the two answers cannot
        // differ through their arguments.
        const BuyPlayerCommand purchase(0, c.ofItself ? 0 : slot);
        const std::vector<uint8_t> before = Bytes();
        // Asked directly, without the queue. The bytes are compared before the command runs, so a
        // change made by asking is not mistaken for the purchase.
        const CommandOutcome asked = purchase.Query(game);
        EXPECT_EQ(Bytes(), before);
        EXPECT_EQ(asked.accepted, c.accepted) << asked.reason;
        EXPECT_EQ(asked.cost, c.cost);
        const CommandOutcome ran = Run(purchase);
        EXPECT_EQ(ran.accepted, asked.accepted);
        EXPECT_EQ(ran.cost, asked.cost);
        EXPECT_EQ(ran.reason, asked.reason);
        // The slot empties exactly when the purchase is accepted; after a refusal the computer
        // company is still there.
        EXPECT_EQ(GetPlayer(slot) == nullptr, c.accepted);
        // A refused round leaves its computer company behind. Removing it lets the next round
        // start without it, while an accepted purchase has already emptied the slot.
        if (GetPlayer(slot))
            DeletePlayer(slot);
    }
}

} // namespace
