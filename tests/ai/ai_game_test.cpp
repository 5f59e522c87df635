// Computer companies in a generated game: what they own came from the
// commands they posted under their own ids, each builds a line, and in
// their first year they grow from what their lines earn without running
// into debt.
#include "ai/ai_player.h"
#include "data/generated/tables.h"
#include "economy/city.h"
#include "economy/factory.h"
#include "economy/new_world.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/new_game.h"
#include "gameloop/station_commands.h"
#include "platform/clock.h"
#include "tests/ai/computer_game.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "transport/station_upgrade.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"
#include "world/catchment.h"
#include "world/game_settings.h"
#include "world/object_manager.h"
#include "world/player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kFrames = 8000;

TEST(AIGameTest, CompaniesBuildTheirLinesThroughTheirOwnCommandsOnly) {
    Game game;
    ASSERT_TRUE(StartComputerGameWithCompanies(game, 3, 3));

    // Accepted station builds and vehicle purchases, sales by slot.
    std::array<int64_t, kPlayerSlotCount> stationsBuilt{}, vehiclesBought{};
    game.SetOutcomeListener(
        [&](const GameCommand& command, const CommandOutcome& outcome) {
            const uint8_t slot = command.GetPlayerId();
            if (!outcome.accepted || slot >= kPlayerSlotCount)
                return;
            const uint16_t type = command.GetTypeId();
            if (type == 2 || type == 25)
                ++stationsBuilt[slot];
            else if (type == 4)
                ++vehiclesBought[slot];
            else if (type == 6)
                --vehiclesBought[slot];
        },
        OutcomeScope::EverySlot);
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
        game.AdvanceFrame(25);
        game.Step();
    }

    std::array<int64_t, kPlayerSlotCount> stations{}, vehicles{}, lines{};
    for (const Station* station : AllStations())
        ++stations[uint32_t(station->GetOwner()) % kPlayerSlotCount];
    for (const Vehicle* vehicle : AllVehicles()) {
        ++vehicles[uint32_t(vehicle->GetOwner()) % kPlayerSlotCount];
        // A line: the vehicle runs between two stations.
        if (vehicle->GetSchedule() && vehicle->GetSchedule()->GetStationStopCount() >= 2)
            ++lines[uint32_t(vehicle->GetOwner()) % kPlayerSlotCount];
    }
    for (uint32_t slot = 1; slot <= 3; ++slot) {
        SCOPED_TRACE(slot);
        ASSERT_NE(dynamic_cast<AIPlayer*>(GetPlayer(slot)), nullptr);
        EXPECT_EQ(stations[slot], stationsBuilt[slot]);
        EXPECT_EQ(vehicles[slot], vehiclesBought[slot]);
        EXPECT_GE(stations[slot], 2);
        EXPECT_GE(vehicles[slot], 1);
        EXPECT_GE(lines[slot], 1);
    }
    ResetWorld(game);
    InstallPath() = ".";
}

// Once no vehicle is on sale any more (every type past its last year), a
// company's worn-out vehicles run on: none is replaced by a type of another
// transport mode, nor sold without a successor.
TEST(AIGameTest, WornOutVehiclesRunOnWhenNothingIsOnSale) {
    Game game;
    ASSERT_TRUE(StartComputerGameWithCompanies(game, 3, 3));
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
        game.AdvanceFrame(25);
        game.Step();
    }
    std::map<uint32_t, int32_t> fleet;
    bool rail = false;
    for (const Vehicle* vehicle : AllVehicles())
        if (vehicle->GetOwner() >= 1 && vehicle->GetOwner() <= 3 && vehicle->GetSchedule()) {
            fleet[vehicle->GetId()] = vehicle->GetConnectionType();
            rail = rail || vehicle->GetConnectionType() == 1;
        }
    ASSERT_TRUE(rail) << "no computer company runs a train on this map";
    for (int32_t t = 0; t < VehicleTable::RowCount(); ++t)
        VehicleTable::GetOrCreateRow(t)->YearOfDiscard = 0;
    for (int32_t r = 0; r < AIPlayerTable::RowCount(); ++r)
        AIPlayerTable::GetOrCreateRow(r)->MaxOperatingTimeOfVehicles = 0;
    // The year's fleet review finds every vehicle worn out.
    for (uint32_t slot = 1; slot <= 3; ++slot)
        dynamic_cast<AIPlayer*>(GetPlayer(slot))->OnNewYear();
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
        game.AdvanceFrame(25);
        game.Step();
    }
    std::map<uint32_t, int32_t> after;
    for (const Vehicle* vehicle : AllVehicles())
        if (vehicle->GetOwner() >= 1 && vehicle->GetOwner() <= 3 && vehicle->GetSchedule())
            after[vehicle->GetId()] = vehicle->GetConnectionType();
    EXPECT_EQ(after, fleet);
    ResetWorld(game);
    InstallPath() = ".";
}

// A game year at 25 ms frames: 9000 date steps of 100 ms.
constexpr uint32_t kFramesPerYear = 36000;

// With a new company's start money, a first line that earns its cost back
// within the year lets the company open a second one; the money it keeps
// back for that is measured against the station prices, and a reserve
// taken from a richer economy leaves it sitting on its earnings.
TEST(AIGameTest, CompaniesOpenASecondLineFromTheirFirstYearsEarnings) {
    Game game;
    ASSERT_TRUE(StartComputerGameWithCompanies(game, 9, 3));
    std::array<int64_t, kPlayerSlotCount> lowest{};
    lowest.fill(INT64_MAX);
    for (uint32_t frame = 0; frame < kFramesPerYear; ++frame) {
        game.AdvanceFrame(25);
        game.Step();
        for (uint32_t slot = 1; slot <= 3; ++slot)
            if (const Player* player = GetPlayer(slot))
                lowest[slot] = std::min(lowest[slot], player->GetMoney());
    }

    uint32_t withTwoLines = 0;
    for (uint32_t slot = 1; slot <= 3; ++slot) {
        SCOPED_TRACE(slot);
        const auto* ai = dynamic_cast<AIPlayer*>(GetPlayer(slot));
        ASSERT_NE(ai, nullptr);
        // Lines: schedules between two stations; their income of the year
        // that just ended.
        std::vector<const VehicleSchedule*> lines;
        int64_t earned = 0;
        for (const Vehicle* vehicle : AllVehicles()) {
            const VehicleSchedule* schedule = vehicle->GetSchedule();
            if (uint32_t(vehicle->GetOwner()) != slot || !schedule || schedule->GetStationStopCount() < 2 ||
                std::find(lines.begin(), lines.end(), schedule) != lines.end())
                continue;
            lines.push_back(schedule);
            earned += schedule->GetPeriodIncome(1);
        }
        EXPECT_GE(lines.size(), 1u);
        EXPECT_GT(earned, 0);
        EXPECT_GE(lowest[slot], 0) << "the company spent money it did not have";
        EXPECT_EQ(ai->GetDebtPeriods(), 0u);
        withTwoLines += lines.size() >= 2 ? 1 : 0;
    }
    EXPECT_GE(withTwoLines, 2u);
    ResetWorld(game);
    InstallPath() = ".";
}

// A source the company serves already is taken again for a line to a place
// it does not carry to yet, never for a second line beside one it runs.
// The map of seed 37 has one raw-material site of its kind; every goods
// chain is made to run from it to a town centre within reach.
TEST(AIGameTest, AServedSourceFeedsALineToAnotherPlaceOnly) {
    Game game;
    ASSERT_TRUE(StartComputerGame(game, 37, 37, 256));
    std::map<int32_t, std::vector<const Factory*>> byType;
    for (const Factory* factory : BuildingsOf<Factory>(kFactorySubtype))
        byType[factory->GetTypeIndex()].push_back(factory);
    const Factory* source = nullptr;
    for (const auto& [type, factories] : byType)
        if (factories.size() == 1 && factories[0]->GetFactoryTyp() == 0 &&
            !factories[0]->GetOutputs().empty())
            source = factories[0];
    ASSERT_NE(source, nullptr);
    const auto& towns = byType[int32_t(source->GetTypeIndex()) == 999 ? 0 : 999];
    int32_t sx = 0, sy = 0;
    source->GetPosition(sx, sy);
    uint32_t near = 0;
    for (const Factory* town : towns) {
        int32_t x = 0, y = 0;
        town->GetPosition(x, y);
        near += std::abs(x - sx) + std::abs(y - sy) <= 100 ? 1 : 0;
    }
    ASSERT_GE(near, 2u);
    std::vector<FactoryLinesRow> saved;
    for (int32_t r = 0; r < FactoryLinesTable::RowCount(); ++r) {
        FactoryLinesRow* row = FactoryLinesTable::GetOrCreateRow(r);
        saved.push_back(*row);
        row->RegionCode = -1;
        row->Members.Resize(1, 2);
        row->Members.SetCell(0, 0, float(source->GetTypeIndex()));
        row->Members.SetCell(0, 1, float(towns.front()->GetTypeIndex()));
        row->MinimumDistance = 0;
        row->MaximumDistance = 100;
    }
    auto* ai = dynamic_cast<AIPlayer*>(CreateAIPlayer(-1, 1));
    ASSERT_NE(ai, nullptr);
    // The company's first line, run by a vehicle: from the source to a town.
    const VehicleSchedule* first = nullptr;
    for (uint32_t frame = 0; frame < 2 * kFramesPerYear && !first; ++frame) {
        game.AdvanceFrame(25);
        game.Step();
        for (const Vehicle* vehicle : AllVehicles())
            if (vehicle->GetOwner() == 1 && vehicle->GetSchedule() &&
                vehicle->GetSchedule()->GetStationStopCount() >= 2)
                first = vehicle->GetSchedule();
    }
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->GetStationOfStop(0)->GetLinkedBuildings().count(source->GetId()));
    uint32_t served = 0;
    for (const Factory* town : towns)
        if (first->GetStationOfStop(1)->GetLinkedBuildings().count(town->GetId()))
            served = town->GetId();
    ASSERT_NE(served, 0u);
    // No town is large enough for a passenger line: only the source makes one.
    for (int32_t i = 1; i <= GetCityCount(); ++i)
        ASSERT_LT(GetCity(i)->GetPopulation(), 6000u);

    ai->SetMode(first->GetMode());
    ai->RebuildFactoryIndex();
    ai->SetState(AIPlayer::kFindLine);
    ai->Step();
    EXPECT_EQ(ai->GetState(), AIPlayer::kPlanVehicles);
    ASSERT_GE(ai->GetLineCandidates().size(), 2u);
    EXPECT_EQ(ai->GetLineCandidates()[0], source->GetId());
    EXPECT_NE(ai->GetLineCandidates()[1], served);
    for (int32_t r = 0; r < int32_t(saved.size()); ++r)
        *FactoryLinesTable::GetOrCreateRow(r) = saved[size_t(r)];
    ResetWorld(game);
    InstallPath() = ".";
}

// A goods chain of the map of seed 12 whose two raw-material sites lie 232
// tiles apart, each with a town within reach (every chain is made to run
// from such a site to a town centre), and a company whose track network is
// one halt.
class AINetworkReachTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartComputerGame(game_, 12, 12, 256));
        for (const Factory* factory : BuildingsOf<Factory>(kFactorySubtype))
            if (factory->GetFactoryTyp() == 0 && !factory->GetOutputs().empty())
                sites_.push_back(factory);
        ASSERT_EQ(sites_.size(), 2u);
        for (int32_t r = 0; r < FactoryLinesTable::RowCount(); ++r) {
            FactoryLinesRow* row = FactoryLinesTable::GetOrCreateRow(r);
            saved_.push_back(*row);
            row->RegionCode = -1;
            row->Members.Resize(1, 2);
            row->Members.SetCell(0, 0, float(sites_[0]->GetTypeIndex()));
            row->Members.SetCell(0, 1, 999.0f);
            row->MinimumDistance = 0;
            row->MaximumDistance = 60;
        }
        ai_ = dynamic_cast<AIPlayer*>(CreateAIPlayer(-1, 1));
        ASSERT_NE(ai_, nullptr);
    }
    void TearDown() override {
        for (int32_t r = 0; r < int32_t(saved_.size()); ++r)
            *FactoryLinesTable::GetOrCreateRow(r) = saved_[size_t(r)];
        saved_.clear();
        sites_.clear();
        ResetWorld(game_);
        InstallPath() = ".";
    }
    // The company's halt on the first free site at or after (x, y) where it
    // can grow a size, as a station of the network may where its way does
    // not reach it yet.
    const Station* BuildHalt(int32_t x0, int32_t y0) {
        constexpr int32_t kHalt = 3;
        const int32_t self = int32_t(GetPlayerIndex(ai_));
        for (int32_t y = y0; y < y0 + 40; ++y)
            for (int32_t x = x0; x < x0 + 40; ++x) {
                int32_t clearing = 0;
                if (!CanPlaceStation(kHalt, 1, x, y, self, clearing) || clearing != 0)
                    continue;
                BuildStationCommand build(uint32_t(x), uint32_t(y), 0, kHalt, 0, 0);
                build.SetPlayerId(uint8_t(self));
                if (!game_.Post(build))
                    return nullptr;
                game_.DrainCommands();
                const Station* halt = nullptr;
                for (const Station* station : AllStations())
                    halt = station->GetOwner() == self ? station : halt;
                if (!halt)
                    return nullptr;
                if (CanUpgradeStation({halt->GetId(), GetStationUpgradeIndex(kHalt, 0)}, self))
                    return halt;
                DemolishStationCommand demolish(halt->GetId());
                demolish.SetPlayerId(uint8_t(self));
                game_.Post(demolish);
                game_.DrainCommands();
            }
        return nullptr;
    }

    Game game_;
    AIPlayer* ai_ = nullptr;
    std::vector<const Factory*> sites_;
    std::vector<FactoryLinesRow> saved_;
};

// A later track line starts near the network where a site lies within its
// reach, though the other site is served by no one. Where none does, the
// line is refused however much the company's lines earned: it waits a month
// and tries the road next.
TEST_F(AINetworkReachTest, ALaterTrackLineStartsWithinTheNetworksReachOrIsRefused) {
    int32_t near[2] = {0, 0};
    sites_[0]->GetPosition(near[0], near[1]);
    struct Case {
        const char* what;
        int32_t x, y;
        bool earnedLastYear;
        bool joined;
    };
    const Case cases[] = {
        {"a halt serving the first site", near[0] - 6, near[1] - 6, false, true},
        {"a halt far from both sites, lines that earned last year", 40, 100, true, false},
        {"a halt far from both sites, lines earning this year only", 40, 100, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(TearDown());
        ASSERT_NO_FATAL_FAILURE(SetUp());
        const Station* halt = BuildHalt(c.x, c.y);
        ASSERT_NE(halt, nullptr);
        // A vehicle of the company calling at the halt, which earned.
        auto* v = dynamic_cast<Vehicle*>(CreateMapObject(kCategoryMoving, kVehicleSubtype));
        ASSERT_NE(v, nullptr);
        v->Init(0, GetPlayerIndex(ai_), 0);
        VehicleSchedule form(true, v->GetId());
        form.SetMode(1);
        form.InsertStationStop(0, halt->GetId(), v->GetId(), 1);
        form.InsertStationStop(1, halt->GetId(), v->GetId(), 1);
        v->SetSchedule(&form);
        ASSERT_NE(v->GetSchedule(), nullptr);
        v->GetSchedule()->AddIncome(500);
        if (c.earnedLastYear)
            v->GetSchedule()->RollIncomePeriod();

        ai_->SetMode(1);
        ai_->RebuildFactoryIndex();
        ai_->SetState(AIPlayer::kFindLine);
        ai_->Step();
        if (!c.joined) {
            EXPECT_EQ(ai_->GetState(), AIPlayer::kWait);
            EXPECT_TRUE(ai_->GetLineCandidates().empty());
            EXPECT_EQ(ai_->GetNextMode(), 0u);
            continue;
        }
        ASSERT_EQ(ai_->GetState(), AIPlayer::kPlanVehicles) << "no line found";
        ASSERT_GE(ai_->GetLineCandidates().size(), 2u);
        EXPECT_TRUE(ai_->Plan(0).stationId == halt->GetId() || ai_->Plan(1).stationId == halt->GetId());
        EXPECT_EQ(ai_->GetLineCandidates()[0], sites_[0]->GetId());
    }
}

// A company on the map of seed 7 from 1870, whose large towns send
// passengers and mail to each other: the cases run its line search after a
// few months, the company parked meanwhile.
class AILineSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartComputerGame(game_, 7, 7, 512, 1870));
        ai_ = dynamic_cast<AIPlayer*>(CreateAIPlayer(-1, 1));
        ASSERT_NE(ai_, nullptr);
        ai_->WaitMonths(120, AIPlayer::kIdle);
        for (uint32_t frame = 0; frame < kFramesPerYear / 4; ++frame) {
            game_.AdvanceFrame(25);
            game_.Step();
        }
        ai_->Pay(100000000, 0, 0);
        ai_->RebuildFactoryIndex();
        for (int32_t t = 0; t < VehicleTable::RowCount(); ++t)
            keptVehicles_.push_back(*VehicleTable::GetOrCreateRow(t));
        row_ = AIPlayerTable::GetOrCreateRow(int32_t(ai_->GetAIRow()));
        keptRow_ = *row_;
    }
    void TearDown() override {
        if (row_)
            *row_ = keptRow_;
        for (int32_t t = 0; t < int32_t(keptVehicles_.size()); ++t)
            *VehicleTable::GetOrCreateRow(t) = keptVehicles_[size_t(t)];
        ResetWorld(game_);
        InstallPath() = ".";
    }
    // One search in the mode: the line's two ends, none when nothing was
    // found.
    std::vector<uint32_t> Search(uint32_t mode) {
        ai_->SetMode(mode);
        ai_->SetState(AIPlayer::kFindLine);
        ai_->Step();
        if (ai_->GetState() != AIPlayer::kPlanVehicles)
            return {};
        return ai_->GetLineCandidates();
    }
    // Gives the chosen line up, as when its source vanishes.
    void GiveUp() {
        ai_->Plan(1) = AIStationPlan{};
        ai_->SetState(AIPlayer::kSourceSite);
        ai_->Step();
        ASSERT_TRUE(ai_->GetLineCandidates().empty());
    }

    // No vehicle on sale carries mail, but for the post van when told.
    void MailBy(bool van) {
        for (int32_t t = 0; t < VehicleTable::RowCount(); ++t)
            if (VehicleRow* row = VehicleTable::GetOrCreateRow(t); row->MailCapacity > 0)
                row->YearOfIntroduction = van && t == kPostVan ? 1850 : 3000;
    }
    static constexpr int32_t kPostVan = 4;

    Game game_;
    AIPlayer* ai_ = nullptr;
    std::vector<VehicleRow> keptVehicles_;
    AIPlayerRow* row_ = nullptr;
    AIPlayerRow keptRow_;
};

// Every line the search chooses gets its vehicles: with no vehicle on sale
// that carries mail no mail line by road is chosen, to be given up when its
// vehicles are planned; with a post van on sale mail lines are chosen too.
TEST_F(AILineSearchTest, EveryLineChosenHasAVehicleOnSale) {
    struct Case {
        const char* what;
        bool van;
    };
    const Case cases[] = {
        {"nothing carries mail: no mail line", false},
        {"a post van on sale: mail lines too", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MailBy(c.van);
        uint32_t chosen = 0, mail = 0;
        for (int i = 0; i < 40; ++i) {
            if (Search(0).size() < 2)
                continue;
            ++chosen;
            ai_->Step();
            ASSERT_EQ(ai_->GetState(), AIPlayer::kSourceSite) << "a line without a vehicle was chosen";
            mail += ai_->GetVehicleType() == uint32_t(kPostVan) ? 1 : 0;
            GiveUp();
        }
        EXPECT_GE(chosen, 10u);
        EXPECT_EQ(mail > 0, c.van);
    }
}

// Once the company runs passengers between two towns by road, the road's
// searches pass over that pair: a second line beside the first would only
// be found a duplicate once its stations are planned.
TEST_F(AILineSearchTest, ATownPairTheCompanyRunsIsNotChosenAgain) {
    MailBy(false);
    auto isTown = [](uint32_t id) {
        for (const Factory* f : AllFactories())
            if (f->GetId() == id)
                return f->GetFactoryTyp() == 5;
        return false;
    };
    // A passenger line between two towns that passes its trial, for a
    // company that reaches far.
    row_->MaxLengthOfWay = 1000;
    std::vector<uint32_t> pair;
    for (int i = 0; i < 60 && pair.empty(); ++i) {
        const std::vector<uint32_t> line = Search(0);
        if (line.size() < 2)
            continue;
        if (isTown(line[0]) && isTown(line[1]))
            while (ai_->GetState() >= AIPlayer::kPlanVehicles && ai_->GetState() <= AIPlayer::kBuildLine)
                ai_->Step();
        if (ai_->GetState() == AIPlayer::kUpgradeStations)
            pair = line;
        else if (!ai_->GetLineCandidates().empty())
            GiveUp();
    }
    ASSERT_EQ(pair.size(), 2u);
    // The company builds the line and schedules its omnibuses.
    // A station serves a town whose centre its catchment holds.
    auto serves = [](const Station* station, uint32_t town) {
        if (!station)
            return false;
        const std::vector<MapObject*> reach = CollectBuildingsInCatchment(
            station->GetOriginX(), station->GetOriginY(), station->GetKind(), station->GetRotationIndex());
        return std::any_of(reach.begin(), reach.end(), [town](MapObject* b) { return b->GetId() == town; });
    };
    auto runs = [&](const Vehicle* vehicle) {
        const VehicleSchedule* schedule = vehicle->GetSchedule();
        return vehicle->GetOwner() == 1 && schedule && schedule->GetStationStopCount() >= 2 &&
               serves(schedule->GetStationOfStop(0), pair[0]) &&
               serves(schedule->GetStationOfStop(1), pair[1]);
    };
    bool running = false;
    for (uint32_t frame = 0; frame < kFramesPerYear && !running; ++frame) {
        game_.AdvanceFrame(25);
        game_.Step();
        const std::vector<Vehicle*> all = AllVehicles();
        running = std::any_of(all.begin(), all.end(), runs);
    }
    ASSERT_TRUE(running);
    if (!ai_->GetLineCandidates().empty())
        GiveUp();
    uint32_t chosen = 0, again = 0;
    for (int i = 0; i < 60; ++i) {
        const std::vector<uint32_t> line = Search(0);
        if (line.size() < 2)
            continue;
        ++chosen;
        again +=
            (line[0] == pair[0] && line[1] == pair[1]) || (line[0] == pair[1] && line[1] == pair[0]) ? 1 : 0;
        GiveUp();
    }
    EXPECT_GE(chosen, 10u);
    EXPECT_EQ(again, 0u);
}

// A line whose trial failed for another reason than money (here: no way
// within the company's reach) is not chosen again in that mode that year;
// the year's end forgets it.
TEST_F(AILineSearchTest, ALineWhoseTrialFailedIsNotTriedAgainThatYear) {
    const int32_t reach = row_->MaxLengthOfWay;
    std::vector<uint32_t> failed;
    for (int i = 0; i < 40 && failed.empty(); ++i) {
        const std::vector<uint32_t> line = Search(0);
        if (line.size() < 2)
            continue;
        for (uint32_t state = AIPlayer::kPlanVehicles; state < AIPlayer::kBuildLine; state = ai_->GetState())
            ai_->Step();
        if (ai_->GetState() != AIPlayer::kBuildLine)
            continue;
        row_->MaxLengthOfWay = 1;
        ai_->Step();
        row_->MaxLengthOfWay = reach;
        ASSERT_EQ(ai_->GetState(), AIPlayer::kLineDone);
        failed = line;
    }
    ASSERT_EQ(failed.size(), 2u);
    auto isFailed = [&](const std::vector<uint32_t>& line) {
        return line.size() >= 2 && ((line[0] == failed[0] && line[1] == failed[1]) ||
                                    (line[0] == failed[1] && line[1] == failed[0]));
    };
    // Passed over by the road's searches this year.
    uint32_t again = 0, chosen = 0;
    for (int i = 0; i < 60; ++i) {
        const std::vector<uint32_t> line = Search(0);
        chosen += line.size() >= 2 ? 1 : 0;
        again += isFailed(line) ? 1 : 0;
        if (line.size() >= 2)
            GiveUp();
    }
    EXPECT_GE(chosen, 10u);
    EXPECT_EQ(again, 0u);
    // The year's end forgets it.
    ai_->OnNewYear();
    for (int i = 0; i < 60; ++i) {
        const std::vector<uint32_t> line = Search(0);
        again += isFailed(line) ? 1 : 0;
        if (line.size() >= 2)
            GiveUp();
    }
    EXPECT_GT(again, 0u);
}

} // namespace

// A company lays the road and the track built in the year it chooses them
// (when it starts, and at each fleet review): the steel track once it is
// built, the wooden one before.
TEST(AIGameTest, ACompanyBuildsWithTheWaysOfTheYear) {
    struct Case {
        uint32_t year, rail;
    } cases[] = {{1850, 1}, {1874, 1}, {1875, 2}, {1900, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        Game game;
        ASSERT_TRUE(StartComputerGame(game, 1, 1, 64, c.year));
        const auto* ai = dynamic_cast<AIPlayer*>(CreateAIPlayer(-1, 1));
        ASSERT_NE(ai, nullptr);
        const RouteBuilderRow* rail = RouteBuilderTable::Find(int32_t(ai->GetRailRouteType()));
        const RouteBuilderRow* road = RouteBuilderTable::Find(int32_t(ai->GetRoadRouteType()));
        ASSERT_NE(rail, nullptr);
        ASSERT_NE(road, nullptr);
        EXPECT_EQ(ai->GetRailRouteType(), c.rail);
        EXPECT_LE(rail->StartYear, int32_t(c.year));
        EXPECT_EQ(rail->RouteType, 1);
        EXPECT_EQ(road->RouteType, 2);
        EXPECT_EQ(road->IsBridge, 0);
        ResetWorld(game);
    }
    InstallPath() = ".";
}

// The shipped towns stay below the 6000 inhabitants a passenger or mail
// line needs: here every house holds five times its people, so that a
// company finds two large towns and runs its road line between them. It
// keeps the bus stops apart, loads at both stops, records the line and
// does not plan it twice.
TEST(AIGameTest, ACompanyRunsARoadLineBetweenTwoLargeTowns) {
    Game game;
    ASSERT_TRUE(StartComputerGame(game, 3, 3, 256));
    for (int32_t r = 0; r < LivingBuildingTable::RowCount(); ++r)
        if (LivingBuildingRow* row = LivingBuildingTable::GetOrCreateRow(r))
            for (uint32_t level = 0; level < row->Population.RowCount(); ++level)
                row->Population.SetCell(0, level, row->Population.CellOr(0, level, 0.0f) * 5.0f);
    CountAllTownInhabitants(CurrentWorld());
    // Only towns to connect.
    FactoryLinesTable::Clear();
    uint32_t large = 0;
    for (int32_t i = 1; i <= GetCityCount(); ++i)
        large += GetCity(i) && GetCity(i)->GetPopulation() >= 6000 ? 1 : 0;
    ASSERT_GE(large, 2u);
    // A month for the town centres to send passengers and mail.
    for (uint32_t frame = 0; frame < 3000; ++frame) {
        game.AdvanceFrame(25);
        game.Step();
    }
    auto* ai = dynamic_cast<AIPlayer*>(CreateAIPlayer(-1, 1));
    ASSERT_NE(ai, nullptr);
    const Vehicle* bus = nullptr;
    bool plannedSeen = false;
    for (uint32_t frame = 0; frame < kFramesPerYear && !bus; ++frame) {
        game.AdvanceFrame(25);
        game.Step();
        if (ai->GetLineCandidates().size() >= 2 && ai->GetState() > AIPlayer::kFindLine)
            plannedSeen =
                plannedSeen || (AIPlayer::IsPlannedByAnyAI(game.GetWorld(), ai->GetLineCandidates()[0]) &&
                                AIPlayer::IsPlannedByAnyAI(game.GetWorld(), ai->GetLineCandidates()[1]));
        for (const Vehicle* vehicle : AllVehicles())
            if (vehicle->GetOwner() == 1 && vehicle->GetSchedule() &&
                vehicle->GetSchedule()->GetStationStopCount() >= 2)
                bus = vehicle;
    }
    ASSERT_NE(bus, nullptr);
    EXPECT_TRUE(plannedSeen);
    EXPECT_EQ(bus->GetConnectionType(), 0);
    const VehicleSchedule* schedule = bus->GetSchedule();
    const int32_t product = schedule->GetProduct(0, 0);
    EXPECT_TRUE(product == kProductPassengers || product == kProductMail) << product;
    // Passengers and mail come back: both stops load them.
    const int32_t* back = nullptr;
    ASSERT_GT(schedule->GetProducts(uint32_t(schedule->StationStopIndex(1)), &back), 0u);
    EXPECT_EQ(back[0], product);
    // The stops stand at least twice the station radius apart.
    const Station* ends[2] = {schedule->GetStationOfStop(0), schedule->GetStationOfStop(1)};
    ASSERT_NE(ends[0], nullptr);
    ASSERT_NE(ends[1], nullptr);
    const GlobalConstantsRow* constants = GlobalConstantsTable::Find(0);
    const int32_t radius = constants ? int32_t(constants->StationRadius) : 4;
    EXPECT_GT(std::abs(ends[0]->GetOriginX() - ends[1]->GetOriginX()) +
                  std::abs(ends[0]->GetOriginY() - ends[1]->GetOriginY()),
              2 * radius);
    // The line is recorded once its road stands, and is not planned again.
    for (uint32_t frame = 0; frame < 3000 && ai->GetBuiltLines().empty(); ++frame) {
        game.AdvanceFrame(25);
        game.Step();
    }
    ASSERT_EQ(ai->GetBuiltLines().size(), 1u);
    // And it earns.
    const uint32_t busId = bus->GetId();
    auto earned = [busId] {
        const auto* v = dynamic_cast<const Vehicle*>(MovingObjectFromId(busId));
        return v && v->GetSchedule() &&
               (v->GetSchedule()->GetPeriodIncome(0) > 0 || v->GetSchedule()->GetPeriodIncome(1) > 0);
    };
    for (uint32_t frame = 0; frame < kFramesPerYear && !earned(); ++frame) {
        game.AdvanceFrame(25);
        game.Step();
    }
    EXPECT_TRUE(earned());
    const AIBuiltLine line = ai->GetBuiltLines()[0];
    EXPECT_EQ(line.product, product);
    // The same two stops planned again, either way round, with the line's
    // product: the line stands already. Another product may run beside it.
    struct Case {
        uint32_t from, to;
        int32_t product;
        bool refused;
    };
    const int32_t other = product == kProductPassengers ? kProductMail : kProductPassengers;
    const Case cases[] = {{line.source, line.destination, product, true},
                          {line.destination, line.source, product, true},
                          {line.source, line.destination, other, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        ai->SetMode(0);
        ai->SetProduct(c.product);
        ai->Plan(1).stationId = c.from;
        ai->Plan(2).stationId = c.to;
        ai->SetState(AIPlayer::kDestinationSite);
        ai->Step();
        EXPECT_EQ(ai->GetState(),
                  c.refused ? uint32_t(AIPlayer::kLineDone) : uint32_t(AIPlayer::kFreeLoadAreas));
    }
    ResetWorld(game);
    InstallPath() = ".";
}
