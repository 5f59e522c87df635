// The computer companies' record: turns among the slots, month waits, the
// skill's choice, the periodic check and the saved plan.
#include "ai/ai_player.h"
#include "game/game_builder.h"
#include "gameloop/command_outcome.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "gameloop/route_commands.h"
#include "tests/world/economy_fixture.h"
#include "transport/station.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"
#include "world/game_settings.h"
#include "world/object_manager.h"
#include "world/player.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace economy_fixture;

namespace {

class AIPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetEconomyState();
        for (int32_t row = 0; row < 3; ++row) {
            AIPlayerRow* ai = AIPlayerTable::GetOrCreateRow(row);
            ai->Name = "Boss\\nSenior";
            ai->CompanyName = "Company " + std::to_string(row);
            ai->Skill = 100;
        }
        game_ = GameBuilder().Build();
        StartGame(*game_, 1);
        CreatePlayers();
    }
    void TearDown() override {
        game_.reset();
        ResetEconomyState();
    }

    // Computer companies in the slots, the others left empty.
    void FillSlots(std::initializer_list<uint32_t> slots) {
        DeleteAllPlayers();
        for (uint32_t slot : slots)
            ASSERT_TRUE(AddPlayerAt(slot));
    }
    bool AddPlayerAt(uint32_t slot) {
        // Fill the slots below with placeholders so that the company lands
        // in its own, then take them away again.
        std::vector<uint32_t> placeholders;
        for (uint32_t s = 0; s < slot; ++s) {
            if (!GetPlayer(s)) {
                AddPlayer(std::make_unique<Player>(0), false);
                placeholders.push_back(s);
            }
        }
        const bool added = CreateAIPlayer(-1, 1) != nullptr;
        for (uint32_t s : placeholders)
            DeletePlayer(s);
        return added && AI(slot);
    }
    static AIPlayer* AI(uint32_t slot) { return dynamic_cast<AIPlayer*>(GetPlayer(slot)); }
    // An empty world with the human player in slot 0 and a company in
    // slot 1.
    static AIPlayer* CompanyBesideAPlayer() {
        DeleteAllMapObjects();
        DeleteAllPlayers();
        if (!AddPlayer(std::make_unique<Player>(0), true))
            return nullptr;
        AIPlayer* ai = dynamic_cast<AIPlayer*>(CreateAIPlayer(-1, 1));
        return ai && GetPlayerIndex(ai) == 1 ? ai : nullptr;
    }
    // Stations of the owner (only counted, nowhere on the map).
    static std::vector<uint32_t> AddStations(int32_t owner, uint32_t count) {
        std::vector<uint32_t> ids;
        for (uint32_t n = 0; n < count; ++n)
            if (MapObject* station = CreateMapObject(kCategoryBuilding, kStationSubtype)) {
                station->SetOwner(owner);
                ids.push_back(station->GetId());
            }
        return ids;
    }

    std::unique_ptr<Game> game_;
};

TEST_F(AIPlayerTest, TurnsPassDownwardsOverTheComputerCompanies) {
    struct Case {
        std::initializer_list<uint32_t> slots;
        uint32_t start;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {{1, 2, 3}, 1, {3, 2, 1, 3}},
        // A single company keeps the turn.
        {{2}, 2, {2, 2}},
        {{1, 3}, 3, {1, 3, 1}},
        // A stored turn out of range does not loop.
        {{1}, 0, {1}},
        {{2}, 77, {2}},
    };
    for (const Case& c : cases) {
        FillSlots(c.slots);
        AIPlayer::SetTurn(game_->GetWorld(), c.start);
        for (uint32_t want : c.expected) {
            AIPlayer* next = AIPlayer::NextTurn(game_->GetWorld());
            ASSERT_NE(next, nullptr);
            EXPECT_EQ(GetPlayerIndex(next), want);
            EXPECT_EQ(AIPlayer::GetTurn(game_->GetWorld()), want);
        }
    }
    FillSlots({});
    EXPECT_EQ(AIPlayer::NextTurn(game_->GetWorld()), nullptr);
}

TEST_F(AIPlayerTest, NamesFromTheRowKeepTheirLineBreaks) {
    AIPlayer ai(game_->GetWorld(), 1, 2);
    EXPECT_EQ(ai.GetManagerName(), "Boss\nSenior");
    EXPECT_EQ(ai.GetCompanyName(), "Company 1");
    EXPECT_EQ(ai.GetState(), uint32_t(AIPlayer::kIdle));
}

TEST_F(AIPlayerTest, AWaitSetInDecemberEndsInJanuary) {
    FillSlots({1});
    AIPlayer* ai = AI(1);
    while (game_->Clock().GetMonth() != 11)
        game_->Clock().AdvanceTick();
    const uint32_t year = game_->Clock().GetCurrentYear();
    ai->WaitMonths(1, AIPlayer::kIdle);
    EXPECT_EQ(ai->GetWakeYear(), year + 1);
    EXPECT_EQ(ai->GetWakeMonth(), 0u);
    EXPECT_EQ(ai->GetState(), uint32_t(AIPlayer::kWait));
    // Still December: the wait holds and passes the turn on.
    AIPlayer::SetTurn(game_->GetWorld(), 1);
    EXPECT_FALSE(ai->Step());
    EXPECT_EQ(ai->GetState(), uint32_t(AIPlayer::kWait));
    while (game_->Clock().GetMonth() != 0)
        game_->Clock().AdvanceTick();
    EXPECT_TRUE(ai->Step());
    EXPECT_EQ(ai->GetState(), uint32_t(AIPlayer::kIdle));
    EXPECT_EQ(ai->GetWakeYear(), 0u);
}

TEST_F(AIPlayerTest, SkillLimitsTheChoiceToTheNearestCandidates) {
    struct Case {
        int32_t skill;
        uint32_t n;
        uint32_t below;
    };
    // Skill 50 of 5 picks among 2, skill 10 only the nearest; a skill past
    // 100 still picks a candidate that exists; no candidate gives 0.
    const Case cases[] = {{50, 5, 2}, {10, 5, 1}, {100, 7, 7}, {250, 4, 4}, {-30, 4, 1}, {100, 0, 1}};
    for (const Case& c : cases) {
        AIPlayerTable::GetOrCreateRow(0)->Skill = c.skill;
        AIPlayer ai(game_->GetWorld(), 0, 1);
        for (int i = 0; i < 50; ++i)
            EXPECT_LT(ai.ChooseBySkill(c.n), c.below) << "skill " << c.skill << " of " << c.n;
    }
}

TEST_F(AIPlayerTest, FiveYearsInDebtGiveTheCompanyUp) {
    FillSlots({1});
    AIPlayer* ai = AI(1);
    std::vector<uint16_t> posted;
    game_->SetOutcomeListener(
        [&](const GameCommand& command, const CommandOutcome&) { posted.push_back(command.GetTypeId()); },
        OutcomeScope::EverySlot);
    ai->Pay(-ai->GetMoney() - 1, -1, 0);
    for (uint32_t year = 1; year <= 4; ++year) {
        ai->OnNewYear();
        EXPECT_EQ(ai->GetDebtPeriods(), year);
    }
    game_->DrainCommands();
    EXPECT_TRUE(posted.empty());
    ai->OnNewYear();
    game_->DrainCommands();
    EXPECT_EQ(posted, std::vector<uint16_t>{39});
    // Money back above zero starts the count afresh.
    FillSlots({1});
    AI(1)->Pay(1000, -1, 0);
    AI(1)->OnNewYear();
    EXPECT_EQ(AI(1)->GetDebtPeriods(), 0u);
}

// A company builds while it has fewer stations than the player it is
// measured against. Every peer of a network game runs it with a local
// player of its own, so that player is the human company with the most
// stations, whichever company is the local one.
TEST_F(AIPlayerTest, TheStationLimitIsTheSameOnEveryPeer) {
    struct Case {
        const char* what;
        uint32_t difficulty;
        uint32_t firstHuman, secondHuman, own;
        bool builds;
    };
    const Case cases[] = {
        {"the busier player has more", 1, 0, 8, 6, true},
        {"the busier player has as many", 1, 3, 6, 6, false},
        {"easy: half the busier player's", 0, 0, 12, 6, false},
        {"hard: twice the busier player's", 2, 0, 4, 6, true},
        // Before the players build, the company opens its first two lines.
        {"nobody has built yet", 1, 0, 0, 2, true},
    };
    const uint32_t difficulty = GetUiState().MissionDifficulty;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Slot 0 and slot 2 human, the company in slot 1.
        AIPlayer* ai = CompanyBesideAPlayer();
        ASSERT_NE(ai, nullptr);
        ASSERT_TRUE(AddPlayer(std::make_unique<Player>(2), false));
        const std::pair<int32_t, uint32_t> owned[] = {{0, c.firstHuman}, {2, c.secondHuman}, {1, c.own}};
        for (const auto& [owner, count] : owned)
            ASSERT_EQ(AddStations(owner, count).size(), count);
        GetUiState().MissionDifficulty = c.difficulty;
        for (uint32_t local : {0u, 2u}) {
            SCOPED_TRACE(local);
            SetCurrentPlayer(GetPlayer(local));
            ai->SetState(AIPlayer::kIdle);
            ai->Step();
            EXPECT_EQ(ai->GetState(), c.builds ? uint32_t(AIPlayer::kTakeMode) : uint32_t(AIPlayer::kWait));
        }
    }
    GetUiState().MissionDifficulty = difficulty;
}

// Beyond the player's stations a company has room for two lines more than
// the stations its lines earn at: it grows while its lines earn, and stops
// at two lines that earn nothing.
TEST_F(AIPlayerTest, BeyondThePlayersStationsACompanyGrowsWhileItsLinesEarn) {
    struct Case {
        const char* what;
        uint32_t own;
        int32_t income;
        bool lastPeriod;
        bool builds;
    };
    const Case cases[] = {
        {"two lines that earn nothing", 4, 0, false, false},
        {"a line earning in the running period", 4, 500, false, true},
        {"a line that earned in the period before", 4, 500, true, true},
        {"two lines beyond the one that earns", 6, 500, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AIPlayer* ai = CompanyBesideAPlayer();
        ASSERT_NE(ai, nullptr);
        const std::vector<uint32_t> stations = AddStations(1, c.own);
        ASSERT_EQ(stations.size(), c.own);
        // One vehicle of the company runs between its first two stations.
        auto* v = dynamic_cast<Vehicle*>(CreateMapObject(kCategoryMoving, kVehicleSubtype));
        ASSERT_NE(v, nullptr);
        v->Init(0, 1, 0);
        VehicleSchedule form(true, v->GetId());
        form.SetMode(1);
        form.InsertStationStop(0, stations[0], v->GetId(), 1);
        form.InsertStationStop(1, stations[1], v->GetId(), 1);
        v->SetSchedule(&form);
        ASSERT_NE(v->GetSchedule(), nullptr);
        v->GetSchedule()->AddIncome(c.income);
        if (c.lastPeriod)
            v->GetSchedule()->RollIncomePeriod();
        ai->SetState(AIPlayer::kIdle);
        ai->Step();
        EXPECT_EQ(ai->GetState(), c.builds ? uint32_t(AIPlayer::kTakeMode) : uint32_t(AIPlayer::kWait));
    }
}

TEST_F(AIPlayerTest, ThePlanSurvivesASaveAndLoad) {
    FillSlots({1, 3});
    AI(1)->SetState(AIPlayer::kBuyVehicle);
    // A refused way the company has heard of and not yet acted on.
    ComputerRouteCommand route;
    route.SetPlayerId(1);
    AI(1)->OnCommandResult(route, CommandOutcome::Refused("no way"));
    // A line whose trial failed (no station fits where planned), which the
    // company passes over for the rest of the year.
    AI(3)->Plan(1).objectId = 5;
    AI(3)->Plan(2).objectId = 6;
    AI(3)->SetState(AIPlayer::kBuildLine);
    AI(3)->Step();
    ASSERT_EQ(AI(3)->GetState(), uint32_t(AIPlayer::kLineDone));
    AI(3)->WaitMonths(2, AIPlayer::kIdle);
    AI(3)->SetIgnoreMoney(false);
    AIPlayer::SetTurn(game_->GetWorld(), 3);
    const Bytes stored = StoreSection([] { SavePlayers(); });
    FillSlots({});
    AIPlayer::SetTurn(game_->GetWorld(), 1);
    ASSERT_TRUE(LoadSection(stored, [] { EXPECT_TRUE(LoadPlayers()); }));
    ASSERT_NE(AI(1), nullptr);
    ASSERT_NE(AI(3), nullptr);
    EXPECT_EQ(AI(1)->GetState(), uint32_t(AIPlayer::kBuyVehicle));
    EXPECT_EQ(AI(3)->GetState(), uint32_t(AIPlayer::kWait));
    EXPECT_EQ(AI(3)->GetWakeMonth(), game_->Clock().GetMonth() + 2);
    ASSERT_EQ(AI(3)->GetFailedLines().size(), 1u);
    EXPECT_EQ(AI(3)->GetFailedLines()[0].source, 5u);
    EXPECT_EQ(AI(3)->GetFailedLines()[0].destination, 6u);
    // The turn stays where it was saved.
    EXPECT_EQ(AIPlayer::GetTurn(game_->GetWorld()), 3u);
    EXPECT_EQ(StoreSection([] { SavePlayers(); }), stored);
}

TEST_F(AIPlayerTest, AStoredStateOutOfRangeStartsOver) {
    FillSlots({2});
    AI(2)->SetState(99);
    const Bytes stored = StoreSection([] { SavePlayers(); });
    ASSERT_TRUE(LoadSection(stored, [] { LoadPlayers(); }));
    ASSERT_NE(AI(2), nullptr);
    EXPECT_EQ(AI(2)->GetState(), uint32_t(AIPlayer::kIdle));
}

} // namespace
