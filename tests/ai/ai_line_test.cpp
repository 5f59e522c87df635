// A computer company's line on a generated map: the trial plans and prices
// the way between its station sites within the company's reach, and what a
// failed trial means for the next line's transport mode.
#include "ai/ai_player.h"
#include "data/generated/tables.h"
#include "economy/factory.h"
#include "economy/new_world.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/new_game.h"
#include "gameloop/route_commands.h"
#include "gameloop/saved_game.h"
#include "gameloop/station_commands.h"
#include "platform/clock.h"
#include "tests/ai/computer_game.h"
#include "tests/ai/station_site.h"
#include "tests/gameloop/saved_game_checks.h"
#include "transport/build_route_planner.h"
#include "transport/construction_rules.h"
#include "transport/route_construction.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "transport/station_layout.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"
#include "world/game_clock.h"
#include "world/living_building.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/world_map.h"
#include "world/yearly_modifiers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The road station kind the companies build.
constexpr int32_t kBusStop = 0;
// Where the sites are looked for: on open land of the map of seed 5, 25
// tiles apart with nothing but land between.
constexpr uint32_t kFirstX = 70, kFirstY = 90, kApartX = 20, kApartY = 5;

class AILineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartComputerGame(game_, 1, 5));
        ai_ = dynamic_cast<AIPlayer*>(CreateAIPlayer(-1, 1));
        ASSERT_NE(ai_, nullptr);
        row_ = AIPlayerTable::GetOrCreateRow(int32_t(ai_->GetAIRow()));
        saved_ = *row_;
        // Two bus stop sites some way apart on open land.
        ASSERT_TRUE(FindSitesApart(ai_->Plan(1), ai_->Plan(2)));
    }
    void TearDown() override {
        *row_ = saved_;
        ResetWorld(game_);
        InstallPath() = ".";
    }

    // The first site at or after (x, y) where a station of the kind fits
    // (a bus stop unless told).
    bool FindSite(uint32_t x0, uint32_t y0, AIStationPlan& plan, int32_t kind = kBusStop) {
        return FindStationSite(x0, y0, kind, int32_t(GetPlayerIndex(ai_)), kind == kBusStop, plan);
    }
    // Two sites of the kind some way apart: the first from (kFirstX,
    // kFirstY) on, the second from kApartX and kApartY beyond it.
    bool FindSitesApart(AIStationPlan& from, AIStationPlan& to, int32_t kind = kBusStop) {
        return FindSite(kFirstX, kFirstY, from, kind) &&
               FindSite(from.x + kApartX, from.y + kApartY, to, kind);
    }
    // A new game of the same seeds with a fresh company.
    void NewGame() {
        ResetWorld(game_);
        ASSERT_TRUE(StartComputerGame(game_, 1, 5));
        ai_ = dynamic_cast<AIPlayer*>(CreateAIPlayer(-1, 1));
        ASSERT_NE(ai_, nullptr);
    }
    // A new game with a fresh rail company, rich, and two sites for
    // stations of the kind some way apart.
    void StartRailCompany(int32_t kind) {
        ASSERT_NO_FATAL_FAILURE(NewGame());
        ai_->SetMode(1);
        ai_->Pay(10000000, 0, 0);
        ASSERT_TRUE(FindSitesApart(ai_->Plan(1), ai_->Plan(2), kind));
    }
    uint32_t Distance() const {
        return uint32_t(std::abs(int32_t(ai_->Plan(1).x) - int32_t(ai_->Plan(2).x)) +
                        std::abs(int32_t(ai_->Plan(1).y) - int32_t(ai_->Plan(2).y)));
    }
    // Runs the trial of a road line with the company's money.
    void Trial(int64_t money, bool ignoreMoney) {
        ai_->Pay(money - ai_->GetMoney(), 0, 0);
        ai_->SetIgnoreMoney(ignoreMoney);
        ai_->SetMode(0);
        ai_->SetState(AIPlayer::kBuildLine);
        ai_->Step();
    }

    Game game_;
    AIPlayer* ai_ = nullptr;
    AIPlayerRow* row_ = nullptr;
    AIPlayerRow saved_;
};

TEST_F(AILineTest, TheWayIsPlannedOnlyWithinTheCompanysReach) {
    row_->MaxLengthOfWay = 1000;
    const int64_t cost = ai_->PlanRoute(ai_->Plan(1), ai_->Plan(2));
    EXPECT_GT(cost, 0);
    // Planning builds nothing and leaves nothing planned.
    EXPECT_TRUE(PlannedRouteTiles().empty());
    // The same ends, the company's reach below their distance.
    row_->MaxLengthOfWay = int32_t(Distance()) - 5;
    EXPECT_EQ(ai_->PlanRoute(ai_->Plan(1), ai_->Plan(2)), kNoWay);
}

// A new station of the trial stands where the company's build command
// finds room for it, in debt too: the money is weighed for the whole line
// afterwards. It is priced as the build books it, the town house its site
// clears included, with the extensions the company adds to it.
TEST_F(AILineTest, ATrialStationStandsWhereTheBuildCommandFindsRoom) {
    struct Case {
        const char* what;
        bool taken;
        bool housed;
        int64_t money;
        bool fits;
    };
    const Case cases[] = {
        {"a free site, a rich company", false, false, 10000000, true},
        {"a free site, a company in debt", false, false, -1000, true},
        {"a site with a town house", false, true, 10000000, true},
        {"a site the company's station stands on", true, false, 10000000, false},
    };
    // What the trial adds to the build's answer: the same on every site.
    int64_t extensions = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(NewGame());
        AIStationPlan plan;
        ASSERT_TRUE(FindSite(kFirstX, kFirstY, plan));
        const uint8_t self = uint8_t(GetPlayerIndex(ai_));
        ai_->Pay(10000000 - ai_->GetMoney(), 0, 0);
        if (c.taken) {
            BuildStationCommand first(plan.x, plan.y, 0, plan.kind, 0, 0);
            first.SetPlayerId(self);
            game_.Post(first);
            game_.DrainCommands();
            ASSERT_NE(StationAtTile(int32_t(plan.x), int32_t(plan.y)), nullptr);
        }
        if (c.housed) {
            LivingBuildingRow* style = LivingBuildingTable::GetOrCreateRow(0);
            style->DemolitionCost = ValueTable();
            style->DemolitionCost.Resize(1, 1);
            style->DemolitionCost.SetCell(0, 0, 40);
            LayoutRect area;
            ASSERT_TRUE(GetLayoutArea(int32_t(plan.kind), 0, 1, int32_t(plan.x), int32_t(plan.y), area));
            auto* house =
                dynamic_cast<LivingBuilding*>(CreateMapObject(kCategoryBuilding, LivingBuilding::kSubtype));
            ASSERT_NE(house, nullptr);
            house->Init(1, 0, 1, 0);
            ASSERT_TRUE(house->Place(area.x, area.y, LivingBuilding::kSubtype, 1, 1, 1));
        }
        ai_->Pay(c.money - ai_->GetMoney(), 0, 0);
        BuildStationCommand build(plan.x, plan.y, 0, plan.kind, 0, 0);
        build.SetPlayerId(self);
        const CommandOutcome answer = build.Query(game_);
        // A computer company's build is never refused for its money.
        EXPECT_EQ(answer.accepted, c.fits);
        EXPECT_EQ(answer.cost > 0, c.fits);
        bool ok = true;
        AIStationPlan trial = plan;
        const int64_t cost = ai_->TrialStation(trial, ok);
        EXPECT_EQ(ok, c.fits);
        EXPECT_EQ(cost > 0, c.fits);
        int32_t clearing = 0;
        EXPECT_EQ(CanPlaceStation(int32_t(plan.kind), 1, int32_t(plan.x), int32_t(plan.y), self, clearing),
                  c.fits);
        if (!c.fits)
            continue;
        EXPECT_EQ(clearing, c.housed ? 40 : 0);
        EXPECT_EQ(answer.cost, NewStationPrice(game_.GetWorld(), int32_t(plan.kind)) + clearing);
        if (extensions < 0)
            extensions = cost - answer.cost;
        EXPECT_EQ(cost - answer.cost, extensions);
    }
}

TEST_F(AILineTest, ATrackReachesANewStationsLoadingAreaOnlyAtItsEnds) {
    constexpr int32_t kHalt = 3;
    row_->MaxLengthOfWay = 1000;
    ai_->SetMode(1);
    AIStationPlan from, to;
    ASSERT_TRUE(FindSitesApart(from, to, kHalt));
    EXPECT_GT(ai_->PlanRoute(from, to), 0);
    // The ground beyond both ends of the destination's loading area built
    // over; along its long sides the land stays open, but a track cannot
    // turn into the platform from there.
    LayoutRect strip;
    ASSERT_TRUE(GetLayoutLoadArea(kHalt, 1, 1, int32_t(to.x), int32_t(to.y), strip));
    const bool alongX = strip.w >= strip.h;
    const int32_t length = alongX ? strip.w : strip.h;
    for (int32_t depth = 0; depth < 3; ++depth) {
        for (int32_t across = -3; across <= 3; ++across) {
            for (int32_t end : {-1 - depth, length + depth}) {
                const int32_t x = alongX ? strip.x + end : strip.x + across;
                const int32_t y = alongX ? strip.y + across : strip.y + end;
                GetWorldMap().SetCellKindAt(uint32_t(x), uint32_t(y), kCellFootprint);
            }
        }
    }
    EXPECT_EQ(ai_->PlanRoute(from, to), kNoWay);
}

// Lays another company's track in a ring around the rectangle (x0, y0) -
// (x1, y1), each side straight along itself.
void RingOfOtherTrack(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t owner) {
    WorldMap& map = GetWorldMap();
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) {
            const bool alongX = (y == y0 || y == y1) && x0 != x1;
            if (!alongX && x != x0 && x != x1)
                continue;
            const uint32_t mask = alongX ? 10 : 5;
            map.SetRouteKind(uint32_t(x), uint32_t(y), 1);
            map.SetRouteType(1, uint32_t(x), uint32_t(y), 1);
            map.SetTrackDirections(uint32_t(x), uint32_t(y), mask);
            map.SetEdgeHeights(uint32_t(x), uint32_t(y), owner, mask);
        }
    map.MarkTrackNetworkChanged();
}

// The trial and the laying agree: a way the trial plans to a new rail
// station can be laid once the station stands, and a way it cannot lay is
// refused by the trial already, before any station is built. The
// platform's track runs on one tile beyond each end of its loading area,
// fixed along the platform, so a way must leave it straight on; and no
// bridge starts on the station's own tiles.
TEST_F(AILineTest, TheTrialOfATrackLineAgreesWithItsLaying) {
    constexpr int32_t kHalt = 3;
    row_->MaxLengthOfWay = 1000;
    enum Around { kOpen, kBlockStraightOn, kOtherTrackRing, kOtherTrackAhead };
    struct Case {
        const char* what;
        Around around;
        bool lays;
    };
    const Case cases[] = {
        {"open land all round", kOpen, true},
        // Built over the tile straight on beyond each end of the
        // destination's platform.
        {"the ground straight on beyond both platform ends built over", kBlockStraightOn, false},
        // Another company's track close around the first station: only a
        // bridge whose ramp began on the platform's end tile would cross.
        {"another company's track close around the first platform", kOtherTrackRing, false},
        // The same track only across the way out of the first platform's
        // end towards the destination: the way turns before it, where a
        // bridge from the platform's end would have its ramp.
        {"another company's track across the first platform's way out", kOtherTrackAhead, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(NewGame());
        // The new game read the tables again: the reach is set anew.
        AIPlayerTable::GetOrCreateRow(int32_t(ai_->GetAIRow()))->MaxLengthOfWay = 1000;
        ai_->SetMode(1);
        ai_->Pay(10000000, 0, 0);
        AIStationPlan from, to;
        ASSERT_TRUE(FindSitesApart(from, to, kHalt));
        LayoutRect strip;
        ASSERT_TRUE(GetLayoutLoadArea(kHalt, 1, 1, int32_t(to.x), int32_t(to.y), strip));
        const bool alongX = strip.w >= strip.h;
        const int32_t length = alongX ? strip.w : strip.h;
        if (c.around == kBlockStraightOn)
            for (int32_t end : {-2, length + 1}) {
                const int32_t x = alongX ? strip.x + end : strip.x;
                const int32_t y = alongX ? strip.y : strip.y + end;
                GetWorldMap().SetCellKindAt(uint32_t(x), uint32_t(y), kCellFootprint);
            }
        if (c.around == kOtherTrackRing || c.around == kOtherTrackAhead) {
            const int32_t self = int32_t(GetPlayerIndex(ai_));
            const int32_t other = self == 0 ? 1 : 0;
            if (!GetPlayer(uint32_t(other))) {
                ASSERT_TRUE(AddPlayer(std::make_unique<Player>(uint8_t(other)), false));
            }
            // Four tiles of ramp fit between the ring and the platform's
            // end tiles only straight on from them.
            const int32_t endGap = 4, sideGap = 3;
            LayoutRect first;
            ASSERT_TRUE(GetLayoutLoadArea(kHalt, 1, 1, int32_t(from.x), int32_t(from.y), first));
            // Only the ring's side beyond the platform's end that faces
            // the destination, when it is the track ahead.
            const bool ahead = c.around == kOtherTrackAhead;
            const int32_t near = alongX ? first.x - 1 - endGap : first.y - 1 - endGap;
            const int32_t far = alongX ? first.x + length + endGap : first.y + length + endGap;
            const bool farSide = 2 * (alongX ? int32_t(to.x) : int32_t(to.y)) >= near + far;
            const int32_t low = ahead && farSide ? far : near;
            const int32_t high = ahead && !farSide ? near : far;
            if (alongX)
                RingOfOtherTrack(low, first.y - sideGap, high, first.y + first.h - 1 + sideGap, other);
            else
                RingOfOtherTrack(first.x - sideGap, low, first.x + first.w - 1 + sideGap, high, other);
        }
        const bool planned = ai_->PlanRoute(from, to) != kNoWay;
        EXPECT_EQ(planned, c.lays);
        // The stations built for real and the way laid between their
        // loading points.
        LayoutTile ends[2];
        for (int i = 0; i < 2; ++i) {
            const AIStationPlan& plan = i == 0 ? from : to;
            BuildStationCommand build(plan.x, plan.y, plan.direction, plan.kind, 0, 0);
            build.SetPlayerId(uint8_t(GetPlayerIndex(ai_)));
            ASSERT_TRUE(game_.ExecuteCommand(build).accepted);
            ASSERT_TRUE(GetLayoutLoadPoint(kHalt, 1, 1, int32_t(plan.x), int32_t(plan.y), ends[i]));
            ASSERT_NE(StationAtTile(ends[i].x, ends[i].y), nullptr);
        }
        ComputerRouteCommand route{int16_t(ends[0].x), int16_t(ends[0].y), int16_t(ends[1].x),
                                   int16_t(ends[1].y), uint16_t(1),        29};
        route.SetPlayerId(uint8_t(GetPlayerIndex(ai_)));
        EXPECT_EQ(game_.ExecuteCommand(route).accepted, c.lays);
    }
}

// A way the laying refuses all the same (here: another company's track
// that rings the first station, laid after the trial) comes back to the
// company as its route command's result. It gives the line up and takes
// the stations it built for it down again instead of keeping them unused;
// a way that is laid goes on to wait for its construction.
TEST_F(AILineTest, ALineWhoseWayIsRefusedTakesItsNewStationsDown) {
    constexpr int32_t kHalt = 3;
    struct Case {
        const char* what;
        bool ringed;
        uint32_t state;
        size_t stations;
    };
    const Case cases[] = {
        {"the way is laid", false, AIPlayer::kRouteWait, 2},
        {"the way is refused", true, AIPlayer::kLineDone, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(StartRailCompany(kHalt));
        const int32_t self = int32_t(GetPlayerIndex(ai_));
        if (c.ringed) {
            const int32_t other = self == 0 ? 1 : 0;
            if (!GetPlayer(uint32_t(other))) {
                ASSERT_TRUE(AddPlayer(std::make_unique<Player>(uint8_t(other)), false));
            }
            LayoutRect strip;
            ASSERT_TRUE(
                GetLayoutLoadArea(kHalt, 1, 1, int32_t(ai_->Plan(1).x), int32_t(ai_->Plan(1).y), strip));
            RingOfOtherTrack(strip.x - 3, strip.y - 3, strip.x + strip.w + 2, strip.y + strip.h + 2, other);
        }
        // Construction from the posting of the stations on, each step's
        // commands carried out before the next step.
        ai_->SetState(AIPlayer::kUpgradeStations);
        for (int step = 0; step < 1000; ++step) {
            const uint32_t state = ai_->GetState();
            if (state != AIPlayer::kUpgradeStations && state != AIPlayer::kConnect &&
                state != AIPlayer::kVerify)
                break;
            ai_->Step();
            game_.DrainCommands();
        }
        EXPECT_EQ(ai_->GetState(), c.state);
        size_t own = 0;
        for (const Station* station : AllStations())
            own += station->GetOwner() == self ? 1 : 0;
        EXPECT_EQ(own, c.stations);
    }
}

// A feeder laid before the line's own way is not in the map during the
// trial: the track way keeps clear of it, but may start where it ends.
TEST_F(AILineTest, ATrackTrialKeepsClearOfTheFeederLaidBeforeIt) {
    constexpr int32_t kHalt = 3;
    row_->MaxLengthOfWay = 1000;
    ai_->SetMode(1);
    AIStationPlan from, to;
    ASSERT_TRUE(FindSitesApart(from, to, kHalt));
    LayoutTile start;
    ASSERT_TRUE(GetLayoutLoadPoint(kHalt, 1, 1, int32_t(from.x), int32_t(from.y), start));
    // A feeder running right across the map between the two stations, and
    // one that ends at the line's start.
    const uint16_t across = uint16_t((from.x + to.x) / 2);
    std::vector<PlannedTile> wall, endingAtStart;
    for (uint16_t y = 0; y < GetWorldMap().GetHeight(); ++y)
        wall.push_back({across, y, 5});
    for (uint16_t x = 1; x <= 6; ++x)
        endingAtStart.push_back({uint16_t(start.x - x), uint16_t(start.y), 10});
    endingAtStart.push_back({uint16_t(start.x), uint16_t(start.y), 10});
    struct Case {
        const char* what;
        const std::vector<PlannedTile>* feeder;
        bool planned;
    };
    const Case cases[] = {
        {"no feeder", nullptr, true},
        {"a feeder across the way", &wall, false},
        {"a feeder ending at the line's start", &endingAtStart, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PlannedTile> tiles;
        EXPECT_EQ(ai_->PlanRoute(from, to, c.feeder, &tiles) != kNoWay, c.planned);
        EXPECT_EQ(tiles.empty(), !c.planned);
    }
}

// A wood cutter's own reserve is only the tree it is felling (none before
// the first): what it has left is the wood in its reach, which decides
// whether the company's factory index takes it.
TEST_F(AILineTest, AWoodCutterIsIndexedByTheWoodInItsReach) {
    const Factory* cutter = nullptr;
    for (uint32_t seed = 1; seed <= 20 && !cutter; ++seed) {
        ResetWorld(game_);
        ASSERT_TRUE(StartComputerGame(game_, 1, seed));
        for (const Factory* factory : AllFactories())
            if (!cutter && factory->GetFactoryTyp() == 7 && uint32_t(factory->GetOwner()) == kGodPlayerSlot &&
                FactoryWoodInReach(*factory) > 0)
                cutter = factory;
    }
    ASSERT_NE(cutter, nullptr) << "no wood cutter among the maps";
    ai_ = dynamic_cast<AIPlayer*>(CreateAIPlayer(-1, 1));
    ASSERT_NE(ai_, nullptr);
    AIPlayerRow* limits = AIPlayerTable::GetOrCreateRow(int32_t(ai_->GetAIRow()));
    const int64_t wood = FactoryWoodInReach(*cutter);
    struct Case {
        const char* what;
        int64_t minimum;
        bool indexed;
    };
    const Case cases[] = {
        {"the wood in reach is what the company asks for", wood, true},
        {"the company asks for more", wood + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        limits->MinResourceLeft = int32_t(c.minimum);
        ai_->RebuildFactoryIndex();
        EXPECT_EQ(ai_->ResourceLeft(*cutter), wood);
        const auto found = ai_->GetFactoryIndex().find(uint32_t(cutter->GetTypeIndex()));
        const bool indexed =
            found != ai_->GetFactoryIndex().end() &&
            std::find(found->second.begin(), found->second.end(), cutter->GetId()) != found->second.end();
        EXPECT_EQ(indexed, c.indexed);
    }
}

// Two stops of the company that a road joins already leave nothing to
// build for a further line between them (mail beside passengers, say): the
// way is found at no cost, not taken for no way, and the line is built
// and waits for its vehicles' way.
TEST_F(AILineTest, ALineBetweenStopsThatARoadJoinsIsBuilt) {
    row_->MaxLengthOfWay = 1000;
    ai_->SetMode(0);
    uint32_t road = 0;
    for (int32_t r = 1; r < RouteBuilderTable::RowCount() && road == 0; ++r)
        if (const RouteBuilderRow* row = RouteBuilderTable::Find(r);
            row && row->RouteType == 2 && row->IsBridge == 0)
            road = uint32_t(r);
    ASSERT_NE(road, 0u);
    const int32_t self = int32_t(GetPlayerIndex(ai_));
    ai_->Pay(10000000, 0, 0);
    LayoutTile ends[2];
    for (uint32_t i = 0; i < 2; ++i) {
        AIStationPlan& plan = ai_->Plan(i + 1);
        BuildStationCommand25 build(plan.x, plan.y, plan.direction, plan.kind, 0, 0);
        build.SetPlayerId(uint8_t(self));
        ASSERT_TRUE(game_.ExecuteCommand(build).accepted);
        ASSERT_TRUE(GetLayoutPoint(kBusStop, 0, 1, int32_t(plan.x), int32_t(plan.y), ends[i]));
    }
    ComputerRouteCommand lay{int16_t(ends[0].x), int16_t(ends[0].y), int16_t(ends[1].x),
                             int16_t(ends[1].y), uint16_t(road),     29};
    lay.SetPlayerId(uint8_t(self));
    ASSERT_TRUE(game_.ExecuteCommand(lay).accepted);
    // The company waits while the road is laid, its plans kept aside.
    AIStationPlan plans[2] = {ai_->Plan(1), ai_->Plan(2)};
    ai_->WaitMonths(12, AIPlayer::kIdle);
    for (int frame = 0; frame < 100000 && IsConstructionPending(uint32_t(self), road); ++frame) {
        game_.AdvanceFrame(25);
        game_.Step();
    }
    ASSERT_FALSE(IsConstructionPending(uint32_t(self), road));
    for (uint32_t i = 0; i < 2; ++i) {
        const Station* stop = nullptr;
        for (const Station* station : AllStations())
            if (station->GetOwner() == self && station->GetOriginX() == int32_t(plans[i].x) &&
                station->GetOriginY() == int32_t(plans[i].y))
                stop = station;
        ASSERT_NE(stop, nullptr);
        plans[i].stationId = stop->GetId();
        ai_->Plan(i + 1) = plans[i];
    }
    EXPECT_EQ(ai_->PlanRoute(ai_->Plan(1), ai_->Plan(2)), 0);
    Trial(10000000, false);
    EXPECT_EQ(ai_->GetState(), AIPlayer::kUpgradeStations);
    for (int step = 0; step < 1000; ++step) {
        const uint32_t state = ai_->GetState();
        if (state != AIPlayer::kUpgradeStations && state != AIPlayer::kConnect && state != AIPlayer::kVerify)
            break;
        ai_->Step();
        game_.DrainCommands();
    }
    EXPECT_EQ(ai_->GetState(), AIPlayer::kRouteWait);
}

// The line choice takes goods chains whose factories stand up to the row's
// MaximumDistance apart; with its stations on either side and the bends of
// its way, a line's way runs up to about twice that. Every company of the
// shipped data reaches that far, the careful one too.
// A ring of land closed to building around a tile while it lives: no way
// gets in or out.
class ClosedRing {
public:
    ClosedRing(int32_t x, int32_t y, int32_t radius) : x_(x), y_(y), radius_(radius) {
        AddBuildTilePredicate(On, this);
    }
    ~ClosedRing() { RemoveBuildTilePredicate(On, this); }
    ClosedRing(const ClosedRing&) = delete;
    ClosedRing& operator=(const ClosedRing&) = delete;

private:
    static bool On(uint32_t x, uint32_t y, void* param) {
        const auto& ring = *static_cast<const ClosedRing*>(param);
        return std::max(std::abs(int32_t(x) - ring.x_), std::abs(int32_t(y) - ring.y_)) == ring.radius_;
    }
    int32_t x_, y_, radius_;
};

TEST_F(AILineTest, AWayThatCannotBeFoundCostsOnlyTheSearchAroundItsEnds) {
    // The destination stop walled in, the company's reach a little above
    // the stops' distance: the search must give up within the window the
    // reach allows around both ends, not comb the whole map.
    const int32_t reach = int32_t(Distance()) + 10;
    row_->MaxLengthOfWay = int32_t(float(reach) / GetProductionOutputModifier()) + 1;
    const int32_t margin = int32_t(float(row_->MaxLengthOfWay) * GetProductionOutputModifier());
    const ClosedRing ring(int32_t(ai_->Plan(2).x), int32_t(ai_->Plan(2).y), 6);
    LayoutTile a, b;
    ASSERT_TRUE(GetLayoutPoint(kBusStop, 0, 1, int32_t(ai_->Plan(1).x), int32_t(ai_->Plan(1).y), a));
    ASSERT_TRUE(GetLayoutPoint(kBusStop, 0, 1, int32_t(ai_->Plan(2).x), int32_t(ai_->Plan(2).y), b));
    const uint64_t window =
        uint64_t(std::abs(a.x - b.x) + margin + 1) * uint64_t(std::abs(a.y - b.y) + margin + 1);

    EXPECT_EQ(ai_->PlanRoute(ai_->Plan(1), ai_->Plan(2)), kNoWay);
    // The trial's way is planned by its query, in the query's planner.
    const uint64_t computer = CurrentWorld().Attached<QueryRoutePlanner>().planner.pathfinder->Expansions();
    EXPECT_GT(computer, 0u);
    EXPECT_LE(computer, window);

    // The local company's plan of the same way searches the whole map.
    uint32_t road = 0;
    for (uint32_t r : {7u, 9u, 8u})
        if (const RouteBuilderRow* row = RouteBuilderTable::Find(int32_t(r));
            row && row->RouteType == 2 && !road)
            road = r;
    ASSERT_NE(road, 0u);
    SetRoutePlannerPlayer(0);
    PlanRouteToCompletion(a.x, a.y, b.x, b.y, road, 8);
    EXPECT_GT(GetBuildRoutePlanner().pathfinder->Expansions(), 2 * window);
}

TEST_F(AILineTest, EveryShippedCompanyReachesTheFarthestGoodsChain) {
    int32_t farthest = 0;
    for (int32_t r = 0; r < FactoryLinesTable::RowCount(); ++r)
        if (const FactoryLinesRow* line = FactoryLinesTable::Find(r))
            farthest = std::max(farthest, line->MaximumDistance);
    ASSERT_GT(farthest, 0);
    ASSERT_GT(AIPlayerTable::RowCount(), 0);
    for (int32_t r = 0; r < AIPlayerTable::RowCount(); ++r) {
        const AIPlayerRow* company = r == int32_t(ai_->GetAIRow()) ? &saved_ : AIPlayerTable::Find(r);
        ASSERT_NE(company, nullptr) << r;
        EXPECT_GE(int64_t(float(company->MaxLengthOfWay) * GetProductionOutputModifier()), 2 * farthest)
            << company->CompanyName;
    }
}

TEST_F(AILineTest, AFailedTrialKeepsTheModeOnlyWhenMoneyWasShort) {
    struct Case {
        const char* what;
        int32_t reach;
        int64_t money;
        bool ignoreMoney;
        uint32_t state;
        uint32_t nextMode;
    };
    const Case cases[] = {
        {"affordable", 1000, 10000000, false, AIPlayer::kUpgradeStations, 0},
        {"too dear: the next line tries road again", 1000, 10, false, AIPlayer::kLineDone, 0},
        {"a first line is never too dear", 1000, 10, true, AIPlayer::kUpgradeStations, 0},
        // Its money not looked at, a first line never fails for money.
        {"a first line out of reach: the next line tries rail", 5, 10, true, AIPlayer::kLineDone, 1},
        {"out of reach: the next line tries rail", 5, 10000000, false, AIPlayer::kLineDone, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        row_->MaxLengthOfWay = c.reach;
        row_->MaxInvestOfCapital = 50;
        Trial(c.money, c.ignoreMoney);
        EXPECT_EQ(ai_->GetState(), c.state);
        EXPECT_EQ(ai_->GetNextMode(), c.nextMode);
    }
}

// Its stations never came: the track its route command laid is taken up
// again when the company gives the line up.
TEST_F(AILineTest, ALineWhoseStationsNeverCameTakesItsTrackBack) {
    const uint32_t y = ai_->Plan(1).y + 3, x0 = ai_->Plan(1).x, x1 = x0 + 12;
    ai_->Pay(10000000, 0, 0);
    ComputerRouteCommand route{int16_t(x0), int16_t(y), int16_t(x1), int16_t(y), 1, 29};
    route.SetPlayerId(uint8_t(GetPlayerIndex(ai_)));
    ASSERT_TRUE(game_.Post(route));
    game_.DrainCommands();
    const WorldMap& map = GetWorldMap();
    ASSERT_NE(map.GetTrackDirections(x0 + 6, y), 0u);
    ai_->SetMode(1);
    ai_->SetState(AIPlayer::kVerify);
    for (int step = 0; step < 1000 && ai_->GetState() == AIPlayer::kVerify; ++step)
        ai_->Step();
    EXPECT_EQ(ai_->GetState(), AIPlayer::kLineDone);
    for (uint32_t x = x0; x <= x1; ++x)
        EXPECT_EQ(map.GetTrackDirections(x, y), 0u) << x;
}

TEST_F(AILineTest, ARoadLineNeedsAVehicleOnSaleThatCarriesItsGoods) {
    // The first year offers one road vehicle, an omnibus with seats but no
    // room for goods or mail bags.
    struct Case {
        const char* what;
        int32_t product;
        uint32_t state;
        uint32_t nextMode;
    };
    const Case cases[] = {
        {"passengers ride the omnibus", kProductPassengers, AIPlayer::kSourceSite, 0},
        {"mail has no van yet: the next line tries rail", kProductMail, AIPlayer::kLineDone, 1},
        {"goods have no lorry yet: the next line tries rail", 2, AIPlayer::kLineDone, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ai_->Pay(10000000 - ai_->GetMoney(), 0, 0);
        ai_->SetMode(0);
        ai_->SetProduct(c.product);
        ai_->SetState(AIPlayer::kPlanVehicles);
        ai_->Step();
        EXPECT_EQ(ai_->GetState(), c.state);
        if (c.state == AIPlayer::kLineDone)
            EXPECT_EQ(ai_->GetNextMode(), c.nextMode);
        else
            EXPECT_EQ(ai_->GetVehicleType(), 0u);
    }
    // The omnibus's passengers ride in its coach: it is taken for them
    // even without seats of its own.
    VehicleTable::GetOrCreateRow(0)->PassengerCapacity = 0;
    ai_->SetProduct(kProductPassengers);
    ai_->SetState(AIPlayer::kPlanVehicles);
    ai_->Step();
    EXPECT_EQ(ai_->GetState(), AIPlayer::kSourceSite);
    EXPECT_EQ(ai_->GetVehicleType(), 0u);
}

TEST_F(AILineTest, ARoadLineGetsAsManyVehiclesAsItsWaitingPassengersFill) {
    // The town centre with the most passengers or mail bags waiting for one
    // destination; the cases lower that count step by step.
    struct Case {
        const char* what;
        int32_t product;
        uint32_t waiting;
        uint32_t vehicles;
    };
    const Case cases[] = {
        {"more than ten coaches fill: ten omnibuses", kProductPassengers, 330, 10},
        {"95 passengers fill three coaches of 30", kProductPassengers, 95, 3},
        {"60 passengers fill two coaches", kProductPassengers, 60, 2},
        {"29 passengers do not fill a coach: still one", kProductPassengers, 29, 1},
        {"nobody waiting: still one", kProductPassengers, 0, 1},
        {"45 bags fill two post vans of 20", kProductMail, 45, 2},
        {"19 bags: one post van", kProductMail, 19, 1},
    };
    // Three months and a little, for the town centres to send passengers
    // and mail to each other.
    for (int i = 0; i < 3 * 3000 + 100; ++i) {
        game_.AdvanceFrame(25);
        game_.Step();
    }
    // The post van on sale from the first year.
    VehicleRow* van = VehicleTable::GetOrCreateRow(4);
    const VehicleRow keptVan = *van;
    van->YearOfIntroduction = 1850;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool mail = c.product == kProductMail;
        Factory* centre = nullptr;
        ObjectHandle destination = 0;
        uint32_t most = 0;
        for (Factory* f : AllFactories()) {
            if (f->GetFactoryTyp() != 5)
                continue;
            for (const auto& [id, count] : mail ? f->GetMailWaiting() : f->GetPassengersWaiting())
                if (count > most || !centre) {
                    centre = f;
                    destination = id;
                    most = count;
                }
        }
        ASSERT_NE(centre, nullptr);
        ASSERT_GE(most, c.waiting) << "too few waiting on the map";
        if (mail)
            centre->TakeMail(destination, most - c.waiting);
        else
            centre->TakePassengers(destination, most - c.waiting);
        ai_->Plan(1).objectId = centre->GetId();
        ai_->Plan(2).objectId = destination;
        ai_->Pay(10000000 - ai_->GetMoney(), 0, 0);
        ai_->SetMode(0);
        ai_->SetProduct(c.product);
        ai_->SetState(AIPlayer::kPlanVehicles);
        ai_->Step();
        EXPECT_EQ(ai_->GetState(), AIPlayer::kSourceSite);
        EXPECT_EQ(ai_->GetVehicleType(), mail ? 4u : 0u);
        EXPECT_EQ(ai_->GetVehicleCount(), c.vehicles);
    }
    *van = keptVan;
}

TEST_F(AILineTest, ARailLineGetsAnEngineItsTrackCarries) {
    // The electric engine on sale from the first year, beside the tank
    // engine: it is the stronger one, but it needs an overhead line.
    constexpr int32_t kTankEngine = 8, kElectricEngine = 12;
    VehicleTable::GetOrCreateRow(kElectricEngine)->YearOfIntroduction = 1850;
    // The horse tram, the monorail train and the maglev train on sale as
    // well, stronger than both: the company lays neither horse track,
    // monorail nor magnetic rail, so it never takes them.
    constexpr int32_t kHorseTram = 23, kMonorailTrain = 24, kMaglevTrain = 25;
    for (int32_t other : {kHorseTram, kMonorailTrain, kMaglevTrain}) {
        VehicleRow* row = VehicleTable::GetOrCreateRow(other);
        ASSERT_EQ(row->ConnectionType, 1) << row->Name;
        row->YearOfIntroduction = 1850;
        row->TractivePower = 100000;
    }
    RouteBuilderRow* track = RouteBuilderTable::GetOrCreateRow(1);
    const RouteBuilderRow kept = *track;
    struct Case {
        const char* what;
        uint8_t overheadLine;
        uint32_t engine;
    };
    const Case cases[] = {
        {"plain track: the steam engine", 0, kTankEngine},
        {"track with an overhead line: the electric engine", 1, kElectricEngine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        track->OverheadLine = c.overheadLine;
        ai_->Pay(10000000 - ai_->GetMoney(), 0, 0);
        ai_->SetMode(1);
        ai_->SetProduct(4);
        ai_->SetState(AIPlayer::kPlanVehicles);
        ai_->Step();
        EXPECT_EQ(ai_->GetState(), AIPlayer::kSourceSite);
        EXPECT_EQ(ai_->GetVehicleType(), c.engine);
    }
    *track = kept;
}

TEST_F(AILineTest, ALineNeedsAVehicleOfItsModeOnSale) {
    // Every type past its last year: no line of either mode is planned,
    // and the next one tries the other mode.
    for (int32_t t = 0; t < VehicleTable::RowCount(); ++t)
        VehicleTable::GetOrCreateRow(t)->YearOfDiscard = 0;
    struct Case {
        const char* what;
        uint32_t mode;
        int32_t product;
    };
    const Case cases[] = {
        {"goods by rail", 1, 4},
        {"passengers by rail", 1, kProductPassengers},
        {"passengers by road", 0, kProductPassengers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ai_->Pay(10000000 - ai_->GetMoney(), 0, 0);
        ai_->SetMode(c.mode);
        ai_->SetProduct(c.product);
        ai_->SetState(AIPlayer::kPlanVehicles);
        ai_->Step();
        EXPECT_EQ(ai_->GetState(), AIPlayer::kLineDone);
        EXPECT_EQ(ai_->GetNextMode(), 1 - c.mode);
    }
}

TEST_F(AILineTest, TheFleetReviewReplacesWornOutVehiclesAndRenewsTheOldestHalf) {
    row_->MinOperatingTimeOfVehicles = 3;
    row_->MaxOperatingTimeOfVehicles = 10;
    GameClock* clock = GetGameClock();
    ASSERT_NE(clock, nullptr);
    const int32_t owner = int32_t(GetPlayerIndex(ai_));
    // One vehicle bought each year for twelve years: after them, the first
    // is twelve years old and the last one year old. One more of twelve
    // years stands without a schedule and is passed over.
    std::vector<uint32_t> byAge(13, 0);
    Vehicle* idle = nullptr;
    for (uint32_t age = 12; age >= 1; --age) {
        auto* v = dynamic_cast<Vehicle*>(CreateMapObject(kCategoryMoving, kVehicleSubtype));
        ASSERT_NE(v, nullptr);
        v->Init(0, owner, 0);
        v->SetState(2);
        byAge[age] = v->GetId();
        if (age == 12) {
            idle = dynamic_cast<Vehicle*>(CreateMapObject(kCategoryMoving, kVehicleSubtype));
            ASSERT_NE(idle, nullptr);
            idle->Init(0, owner, 0);
            idle->SetState(-3);
        }
        clock->AddTicks(uint32_t(kTicksPerYear));
    }
    ai_->ReviewFleet();
    EXPECT_EQ(ai_->GetReplaceList(), std::vector<uint32_t>({byAge[12], byAge[11], byAge[10]}));
    // Seven past the shortest time (3 to 9 years): the four oldest.
    EXPECT_EQ(ai_->GetRenewList(), std::vector<uint32_t>({byAge[9], byAge[8], byAge[7], byAge[6]}));
}

// A station of the company that a line reuses grows for the line only once
// the line has passed its trial: a line given up before leaves it as it was.
TEST_F(AILineTest, AReusedStationGrowsOnlyForALineThatPassedItsTrial) {
    constexpr int32_t kHalt = 3;
    struct Case {
        const char* what;
        int32_t reach;
        uint32_t state;
        bool grown;
    };
    const Case cases[] = {
        {"the line is built", 1000, AIPlayer::kConnect, true},
        {"the way is out of reach", 5, AIPlayer::kLineDone, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(StartRailCompany(kHalt));
        const int32_t self = int32_t(GetPlayerIndex(ai_));
        // The company's station at the line's source, with no track to it.
        BuildStationCommand build(ai_->Plan(1).x, ai_->Plan(1).y, 0, kHalt, 0, 0);
        build.SetPlayerId(uint8_t(self));
        ASSERT_TRUE(game_.Post(build));
        game_.DrainCommands();
        const Station* reused = nullptr;
        for (const Station* station : AllStations())
            reused = station->GetOwner() == self ? station : reused;
        ASSERT_NE(reused, nullptr);
        ai_->Plan(1).stationId = reused->GetId();
        ai_->Plan(1).loadArea = 0;
        row_->MaxLengthOfWay = c.reach;
        ai_->SetIgnoreMoney(false);
        const int64_t money = ai_->GetMoney();
        ai_->SetState(AIPlayer::kFreeLoadAreas);
        for (int step = 0; step < 10; ++step) {
            const uint32_t state = ai_->GetState();
            if (state != AIPlayer::kFreeLoadAreas && state != AIPlayer::kBuildLine &&
                state != AIPlayer::kUpgradeStations)
                break;
            ai_->Step();
            game_.DrainCommands();
        }
        EXPECT_EQ(ai_->GetState(), c.state);
        EXPECT_EQ(reused->GetKind() != kHalt, c.grown);
        if (!c.grown) {
            EXPECT_EQ(ai_->GetMoney(), money);
        }
    }
}

// Between lines a company keeps only the stations its vehicles stop at: one
// left serving nothing (its line's source closed and its vehicles were sold)
// is taken down rather than cost its upkeep and hold a place under the
// station limit for ever.
TEST_F(AILineTest, BetweenLinesAStationNoVehicleStopsAtIsTakenDown) {
    constexpr int32_t kHalt = 3;
    ASSERT_NO_FATAL_FAILURE(StartRailCompany(kHalt));
    const int32_t self = int32_t(GetPlayerIndex(ai_));
    for (int i = 1; i <= 2; ++i) {
        BuildStationCommand build(ai_->Plan(i).x, ai_->Plan(i).y, 0, kHalt, 0, 0);
        build.SetPlayerId(uint8_t(self));
        ASSERT_TRUE(game_.Post(build));
    }
    game_.DrainCommands();
    std::vector<uint32_t> own;
    for (const Station* station : AllStations())
        if (station->GetOwner() == self)
            own.push_back(station->GetId());
    ASSERT_EQ(own.size(), 2u);
    // A vehicle of the company stops at the first station only.
    auto* v = dynamic_cast<Vehicle*>(CreateMapObject(kCategoryMoving, kVehicleSubtype));
    ASSERT_NE(v, nullptr);
    v->Init(0, self, 0);
    VehicleSchedule form(true, v->GetId());
    form.SetMode(1);
    form.InsertStationStop(0, own[0], v->GetId(), 1);
    v->SetSchedule(&form);
    ASSERT_NE(v->GetSchedule(), nullptr);

    ai_->SetState(AIPlayer::kIdle);
    ai_->Step();
    game_.DrainCommands();
    std::vector<uint32_t> left;
    for (const Station* station : AllStations())
        if (station->GetOwner() == self)
            left.push_back(station->GetId());
    EXPECT_EQ(left, std::vector<uint32_t>{own[0]});
}

} // namespace

// A train leaves a new station along a straight run in front of each way
// out: open land or the company's own track lets it; a building or another
// company's track there rules the site out, whichever way the station runs.
TEST_F(AILineTest, AStationSiteNeedsARunOutTheCompanysTrainsCanUse) {
    constexpr int32_t kHalt = 3;
    ai_->SetMode(1);
    // A site with open land all round, whichever way the station turns.
    AIStationPlan plan;
    plan.kind = kHalt;
    const auto open = [](uint32_t x0, uint32_t y0) {
        for (uint32_t y = y0 - 6; y <= y0 + 10; ++y)
            for (uint32_t x = x0 - 6; x <= x0 + 10; ++x)
                if (!IsFreeGround(x, y))
                    return false;
        return true;
    };
    for (uint32_t y = 8; y + 12 < GetWorldMap().GetHeight() && plan.x == 0; ++y)
        for (uint32_t x = 8; x + 12 < GetWorldMap().GetWidth() && plan.x == 0; ++x)
            if (open(x, y)) {
                plan.x = x;
                plan.y = y;
            }
    ASSERT_NE(plan.x, 0u);
    const int32_t self = int32_t(GetPlayerIndex(ai_));
    const int32_t other = self == 0 ? 1 : 0;
    if (!GetPlayer(uint32_t(other))) {
        ASSERT_TRUE(AddPlayer(std::make_unique<Player>(uint8_t(other)), false));
    }
    enum Ground { kOpen, kOwnTrack, kOtherTrack, kBuilding };
    struct Case {
        const char* what;
        Ground ground;
        bool free;
    };
    const Case cases[] = {
        {"open land", kOpen, true},
        {"the company's own track", kOwnTrack, true},
        {"another company's track", kOtherTrack, false},
        {"a building", kBuilding, false},
    };
    WorldMap& map = GetWorldMap();
    for (uint8_t direction = 0; direction < 4; ++direction) {
        plan.direction = direction;
        for (uint32_t n = 1;; ++n) {
            LayoutTile point;
            if (!GetLayoutConnPoint(kHalt, n, 1u << direction, int32_t(plan.x), int32_t(plan.y), point))
                break;
            // The second tile out of the station in the way's direction.
            const int32_t dx = point.mask == 2 ? 2 : point.mask == 8 ? -2 : 0;
            const int32_t dy = point.mask == 4 ? 2 : point.mask == 1 ? -2 : 0;
            ASSERT_NE(dx + dy, 0);
            const uint32_t x = uint32_t(point.x + dx), y = uint32_t(point.y + dy);
            const uint32_t along = dx != 0 ? 10 : 5;
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.what) + ", direction " + std::to_string(direction) + ", way out " +
                             std::to_string(n));
                const WorldCell saved = *map.CellAt(x, y);
                if (c.ground == kOwnTrack || c.ground == kOtherTrack) {
                    map.SetRouteKind(x, y, 1);
                    map.SetRouteType(1, x, y, 1);
                    map.SetTrackDirections(x, y, along);
                    map.SetEdgeHeights(x, y, c.ground == kOwnTrack ? self : other, along);
                } else if (c.ground == kBuilding) {
                    map.SetCellKindAt(x, y, kCellFootprint);
                }
                EXPECT_EQ(ai_->ConnectionPointsFree(plan), c.free);
                *map.CellAt(x, y) = saved;
            }
        }
    }
}

// The sites a bus stop (2 x 2) is tried on around an area: one scan
// rectangle per rotation by the area's sides, with the station radius 4
// (R = 3) around it, clamped to the map (128 x 128), rows of y outer.
TEST_F(AILineTest, BusStopSitesAreScannedByTheAreasSidesPerRotation) {
    GlobalConstantsTable::GetOrCreateRow(0)->StationRadius = 4;
    ai_->SetMode(0);
    struct Case {
        const char* what;
        int32_t area[4];
        int32_t bounds[4][4]; // per rotation: x from, x to, y from, y to
    };
    const Case cases[] = {
        // hx = 2, hy = 1: rotation 0 keeps to the west half, 1 to the north
        // half, 2 to the east half, 3 to the south half.
        {"an area in the open",
         {40, 50, 45, 53},
         {{35, 43, 45, 57}, {35, 49, 45, 52}, {41, 49, 45, 57}, {35, 49, 50, 57}}},
        {"an area in the north-west corner",
         {0, 0, 1, 1},
         {{0, 1, 0, 5}, {0, 5, 0, 1}, {0, 5, 0, 5}, {0, 5, 0, 5}}},
        {"an area in the south-east corner",
         {125, 124, 127, 127},
         {{120, 127, 119, 127}, {120, 127, 119, 126}, {124, 127, 119, 127}, {120, 127, 124, 127}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<AIStationSite> sites = ai_->CandidateSites(c.area);
        for (uint32_t r = 0; r < 4; ++r) {
            SCOPED_TRACE(r);
            std::vector<AIStationSite> turned;
            for (const AIStationSite& s : sites)
                if (s.rotation == r)
                    turned.push_back(s);
            const int32_t* b = c.bounds[r];
            ASSERT_EQ(turned.size(), size_t((b[1] - b[0] + 1) * (b[3] - b[2] + 1)));
            for (size_t i = 0; i < turned.size(); ++i) {
                EXPECT_EQ(turned[i].x, b[0] + int32_t(i) % (b[1] - b[0] + 1));
                EXPECT_EQ(turned[i].y, b[2] + int32_t(i) / (b[1] - b[0] + 1));
                EXPECT_EQ(turned[i].kind, kBusStop);
            }
        }
        // The rotations follow each other in order.
        EXPECT_TRUE(
            std::is_sorted(sites.begin(), sites.end(), [](const AIStationSite& a, const AIStationSite& b) {
                return a.rotation < b.rotation;
            }));
    }
}

// A trial clears a new station's site as building it would, and puts the
// world back afterwards: the decoration it took off the site comes back
// through the game's own command, and the saved game is the one before.
TEST_F(AILineTest, ATrialLeavesTheWorldAsItWas) {
    row_->MaxLengthOfWay = 1000;
    LayoutRect site;
    const AIStationPlan& plan = ai_->Plan(2);
    ASSERT_TRUE(StationRect(kBusStop, 1, int32_t(plan.x), int32_t(plan.y), site));
    WorldMap& map = GetWorldMap();
    uint32_t dx = 0, dy = 0;
    for (int32_t y = site.y; y < site.y + site.h && dx == 0; ++y)
        for (int32_t x = site.x; x < site.x + site.w && dx == 0; ++x)
            if (map.PlaceDecoration(uint32_t(x), uint32_t(y), 1, 0))
                dx = uint32_t(x), dy = uint32_t(y);
    ASSERT_NE(dx, 0u);
    ai_->Pay(10000000, 0, 0);
    ai_->SetIgnoreMoney(true);
    ai_->SetMode(0);
    ai_->SetState(AIPlayer::kBuildLine);
    auto hash = [&] { return GameHash(game_); };
    const uint32_t before = hash();
    ai_->Step();
    ASSERT_EQ(ai_->GetState(), uint32_t(AIPlayer::kUpgradeStations));
    EXPECT_EQ(map.GetCellKind(dx, dy), uint32_t(kCellPlain)) << "the site was cleared";
    game_.DrainCommands();
    EXPECT_EQ(map.GetCellKind(dx, dy), uint32_t(kCellDecoration));
    ai_->SetState(AIPlayer::kBuildLine);
    EXPECT_EQ(hash(), before);
}

// A wall of buildings across the way between the two stops, open only at
// a gap some tiles aside. A line whose source another company's station
// serves already gets a share of its goods only: a way to it that winds
// to more than twice the distance of its ends (and a station radius) is
// refused, one around a near gap is built; a source no other company
// serves is worth the long way.
TEST_F(AILineTest, AWayThatWindsToASharedSourceIsRefused) {
    row_->MaxLengthOfWay = 1000;
    GlobalConstantsTable::GetOrCreateRow(0)->StationRadius = 4;
    // The other company's stop, far from the line, serving the source.
    const int32_t self = int32_t(GetPlayerIndex(ai_));
    const int32_t other = self == 0 ? 1 : 0;
    if (!GetPlayer(uint32_t(other))) {
        ASSERT_TRUE(AddPlayer(std::make_unique<Player>(uint8_t(other)), false));
    }
    AIStationPlan site;
    ASSERT_TRUE(FindSite(10, 10, site));
    BuildStationCommand25 build(site.x, site.y, 0, uint32_t(kBusStop), 0, 0);
    build.SetPlayerId(uint8_t(other));
    ASSERT_TRUE(game_.ExecuteCommand(build).accepted);
    ASSERT_EQ(AllStations().size(), 1u);
    const std::vector<Factory*> factories = AllFactories();
    ASSERT_FALSE(factories.empty());
    const uint32_t source = factories[0]->GetId();
    // A road stop's way ends at its entrance.
    LayoutTile a, b;
    ASSERT_TRUE(GetLayoutPoint(kBusStop, 0, 1, int32_t(ai_->Plan(1).x), int32_t(ai_->Plan(1).y), a));
    ASSERT_TRUE(GetLayoutPoint(kBusStop, 0, 1, int32_t(ai_->Plan(2).x), int32_t(ai_->Plan(2).y), b));
    const int32_t wallX = (a.x + b.x) / 2, middleY = (a.y + b.y) / 2;
    const int32_t distance = std::abs(b.x - a.x) + std::abs(b.y - a.y);
    struct Case {
        int32_t gapAside;
        bool shared, built;
    };
    const Case cases[] = {{0, true, true}, {6, true, true}, {distance, true, false}, {distance, false, true}};
    WorldMap& map = GetWorldMap();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.gapAside) + (c.shared ? " shared" : " not shared"));
        for (int32_t y = 1; y + 1 < int32_t(map.GetHeight()); ++y)
            map.SetCellKindAt(uint32_t(wallX), uint32_t(y),
                              y == middleY + c.gapAside ? kCellPlain : kCellFootprint);
        if (c.shared)
            AllStations()[0]->LinkBuilding(source);
        else
            AllStations()[0]->UnlinkBuilding(source);
        ai_->Plan(1).objectId = source;
        Trial(10000000, true);
        EXPECT_EQ(ai_->GetState(),
                  c.built ? uint32_t(AIPlayer::kUpgradeStations) : uint32_t(AIPlayer::kLineDone));
    }
}
