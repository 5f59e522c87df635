// The game's rules in a network game: each changed from its window on the
// host and on the client reaches every peer as a command run in the same
// tick, so that the peers stay in step and save the same bytes.
#include "../shipped_data.h"
#include "../ui/ui_driver.h"
#include "app/in_game_hooks.h"
#include "app/network_game.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/game_rules.h"
#include "gameloop/loopback_carrier.h"
#include "gameloop/net_ticker.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "ingame/game_options.h"
#include "ingame/in_game_screens.h"
#include "ingame/in_game_windows.h"
#include "ingame/mission_dialogs.h"
#include "ingame/victory_conditions.h"
#include "platform/clock.h"
#include "tests/app/network_pair.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/widgets/button.h"
#include "ui/widgets/edit.h"
#include "world/game_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kRulesMapSize = 64;

std::string Show(const UiState& r) {
    return "region " + std::to_string(r.Region) + ", difficulty " + std::to_string(r.Difficulty) +
           ", mission " + std::to_string(r.CurrentMission) + " at " + std::to_string(r.MissionDifficulty) +
           ", money " + std::to_string(r.UnlimitedMoney) + ", switch " + std::to_string(r.DifficultySwitch) +
           ", conflicts " + std::to_string(r.TrainConflicts) + ", re-buy " + std::to_string(r.ReBuy) +
           ", from " + std::to_string(r.StartYear);
}

struct RulesPeer {
    // Without the view: a peer's saved game is its world alone.
    std::unique_ptr<Game> game = GameBuilder().WithPictures().Build();
    LoopbackCarrier* carrier = nullptr;
    std::unique_ptr<NetworkTicker> ticker;

    void Adopt(std::unique_ptr<LoopbackCarrier> made) {
        carrier = made.get();
        game->CreateNetworkSession(std::move(made));
    }
    std::vector<uint8_t> Saved() {
        WorldScope scope(game->GetWorld());
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(SaveGameToMemory(*game, bytes));
        return bytes;
    }
    UiState Rules() { return RulesOf(game->GetWorld()); }
    // Made in the peer's world, the command carries its player's slot.
    bool PostRules(const UiState& rules, uint32_t changed) {
        WorldScope scope(game->GetWorld());
        return game->Post(SetGameRulesCommand(rules, changed));
    }
};

class NetworkRules : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadShippedDatabase()); }

    void SetUp() override {
        InstallInGameScreens();
        host.Adopt(LoopbackCarrier::HostSession(NetworkVersionWord(), [] { return plat::Clock::Millis(); }));
        {
            WorldScope scope(host.game->GetWorld());
            StartGame(*host.game, 11);
            NewGameInit(*host.game, kRulesMapSize, kRulesMapSize);
        }
        NetRefusal refusal = NetRefusal::None;
        client.Adopt(LoopbackCarrier::Join(*host.carrier, NetworkVersionWord(), refusal));
        ASSERT_EQ(refusal, NetRefusal::None);
        std::string error;
        ASSERT_TRUE(ShareWithOneClient(*host.game, *host.carrier, *client.game, *client.carrier, error))
            << error;
        WorldScope scope(host.game->GetWorld());
        StartNetworkTime(*host.game, *host.carrier);
    }

    // Plays both peers `ticks` ticks further.
    void Play(uint64_t ticks) {
        for (RulesPeer* peer : {&host, &client})
            peer->ticker = std::make_unique<NetworkTicker>(*peer->game, *peer->carrier, nullptr, ticks);
        for (int round = 0; round < 200000 && !(host.ticker->Done() && client.ticker->Done()); ++round) {
            plat::Clock::Advance(1);
            for (RulesPeer* peer : {&host, &client}) {
                ASSERT_FALSE(peer->ticker->Lost());
                if (!peer->ticker->Done())
                    peer->ticker->Step();
                else
                    peer->carrier->Pump();
            }
        }
        ASSERT_TRUE(host.ticker->Done() && client.ticker->Done());
    }

    // The player of `peer` at its screen: `act` runs with that peer's game
    // shown, as its window's handlers find it.
    void AtScreenOf(RulesPeer& peer, const std::function<void()>& act) {
        WorldScope scope(peer.game->GetWorld());
        shown_ = peer.game.get();
        ProgramInGameHooks().enter(*shown_);
        Frame();
        act();
        Frame();
        ProgramInGameHooks().leave(*shown_);
        DialogManager::Program().UpdateDialogs();
        shown_ = nullptr;
    }
    // A frame of the screens alone: the peers' worlds move only as their
    // tickers play them.
    void Frame() {
        dialogs_.Frame([this] { ProgramInGameHooks().step(*shown_); });
    }

    // The options window: re-buying as the box shows it, then Okay.
    void ChooseReBuy(bool on) {
        ASSERT_TRUE(PushInGameWindow("UIF_Options"));
        Frame();
        Frame();
        Dialog* options = DialogManager::Program().FindDialog("UIF_Options.uif");
        ASSERT_NE(options, nullptr);
        Button* box = options->GetControlAs<Button>(5);
        ASSERT_NE(box, nullptr);
        box->SetChecked(on);
        HandlerRegistry::Program().Find("UIF_Options", "CheckReBuy")(box);
        HandlerRegistry::Program().Find("UIF_Options", "Okay")(nullptr);
    }
    // The mission's difficulty window: a difficulty and the signal option,
    // then Okay.
    static void ChooseDifficulty(void (UIF_mission_difficulty::*choose)(UifControl*), uint8_t signal) {
        auto opened = std::make_unique<UIF_mission_difficulty>();
        UIF_mission_difficulty* window = opened.get();
        ScreenStack::InGame().PushScreen(std::move(opened));
        (window->*choose)(nullptr);
        UIF_mission_difficulty::Chosen().signalOption = signal;
        window->StartPlay(nullptr);
    }

    // The rules after the windows' choices: re-buying, the difficulty (the
    // game's and the mission's) and the signal option.
    static UiState Chosen(UiState rules, uint8_t reBuy, uint32_t difficulty, uint8_t signal) {
        rules.ReBuy = reBuy;
        rules.Difficulty = rules.MissionDifficulty = difficulty;
        rules.DifficultySwitch = signal;
        return rules;
    }

    // The victory editor: a deadline and a mission typed, then Okay.
    void WriteGoals(const char* deadline, const char* mission) {
        ASSERT_TRUE(OpenVictoryConditionEditor());
        Frame();
        Frame();
        Dialog* editor = DialogManager::Program().FindDialog("EditMissionVictoryCondition.uif");
        ASSERT_NE(editor, nullptr);
        Button* deadlineBox = editor->GetControlAs<Button>(2);
        Edit* deadlineField = editor->GetControlAs<Edit>(4);
        Edit* missionField = editor->GetControlAs<Edit>(23);
        ASSERT_TRUE(deadlineBox && deadlineField && missionField);
        deadlineBox->SetChecked(true);
        deadlineField->SetText(deadline);
        missionField->SetText(mission);
        HandlerRegistry::Program().Find("EditMissionVictoryCondition", "Okay")(nullptr);
    }
    static std::string Goals(RulesPeer& peer) {
        std::string text;
        for (const MissionGoal& goal : peer.game->Goals().Goals())
            text += std::to_string(uint32_t(goal.kind)) + ":" + std::to_string(goal.value) + " ";
        return text;
    }

    void ExpectPeersAlike(const UiState& rules) {
        EXPECT_EQ(Show(host.Rules()), Show(rules));
        EXPECT_EQ(Show(client.Rules()), Show(rules));
        EXPECT_TRUE(host.game->Session().Carrier().InSync());
        EXPECT_TRUE(client.game->Session().Carrier().InSync());
        EXPECT_EQ(host.Saved(), client.Saved());
    }

    ProgramDialogs dialogs_;
    Game* shown_ = nullptr;
    RulesPeer host;
    RulesPeer client;
};

TEST_F(NetworkRules, EachRuleChangedFromItsWindowReachesBothPeersAlike) {
    Play(20);
    UiState expected = host.Rules();
    ASSERT_TRUE(expected == client.Rules());

    // The host's choices run on both peers.
    AtScreenOf(host, [&] { ChooseReBuy(true); });
    EXPECT_EQ(host.Rules().ReBuy, 0) << "not until the command runs";
    AtScreenOf(host, [] { ChooseDifficulty(&UIF_mission_difficulty::ChooseDifficulty<2>, 1); });
    Play(20);
    expected = Chosen(expected, 1, 2, 1);
    ExpectPeersAlike(expected);

    // The client's: its re-buy box is the host's to change, and its other
    // choices are refused on every peer alike.
    AtScreenOf(client, [&] { ChooseReBuy(false); });
    AtScreenOf(client, [] { ChooseDifficulty(&UIF_mission_difficulty::ChooseDifficulty<0>, 0); });
    Play(20);
    ExpectPeersAlike(expected);

    // The rules without a window in a running game, by their command: the
    // region, train conflicts and the start year from the host; unlimited
    // money is never a network game's.
    UiState region = expected;
    region.Region = 4;
    region.TrainConflicts = 1;
    region.StartYear = expected.StartYear + 30;
    UiState money = region;
    money.UnlimitedMoney = 1;
    ASSERT_TRUE(host.PostRules(region, kRuleRegion | kRuleTrainConflicts | kRuleStartYear));
    Play(20);
    ASSERT_TRUE(client.PostRules(expected, kAllGameRules));
    ASSERT_TRUE(host.PostRules(money, kRuleUnlimitedMoney));
    Play(20);
    ExpectPeersAlike(region);

    // And back from the host's windows.
    AtScreenOf(host, [&] { ChooseReBuy(false); });
    AtScreenOf(host, [] { ChooseDifficulty(&UIF_mission_difficulty::ChooseDifficulty<1>, 0); });
    Play(20);
    ExpectPeersAlike(Chosen(region, 0, 1, 0));
}

TEST_F(NetworkRules, TheVictoryEditorsMissionAndGoalsReachBothPeersAlike) {
    Play(20);
    const UiState before = host.Rules();
    const std::string goalsBefore = Goals(host);

    AtScreenOf(host, [&] { WriteGoals("1862", "3"); });
    EXPECT_EQ(Goals(host), goalsBefore) << "not until the command runs";
    EXPECT_EQ(Show(host.Rules()), Show(before)) << "not until the command runs";
    Play(20);
    UiState expected = before;
    expected.CurrentMission = 3;
    expected.MissionDifficulty = SetupBlock::kNone;
    ExpectPeersAlike(expected);
    const std::string written = Goals(host);
    EXPECT_EQ(written, std::to_string(uint32_t(GoalKind::Deadline)) + ":1862 ");
    EXPECT_EQ(Goals(client), written);

    // The client's editor is the host's to use: refused on every peer alike.
    AtScreenOf(client, [&] { WriteGoals("1900", "5"); });
    Play(20);
    ExpectPeersAlike(expected);
    EXPECT_EQ(Goals(host), written);
    EXPECT_EQ(Goals(client), written);
}

} // namespace
