// A game saved in the frame in which a construction command was carried
// out, and loaded at once, goes on exactly as the same game never saved:
// whatever the command left for the next frames to do (the construction
// worker's first round, route graphs to update, signal blocks) is done
// alike in both.
#include "data/generated/route_tables.h"
#include "gameloop/game_command.h"
#include "gameloop/game_log.h"
#include "gameloop/route_commands.h"
#include "gameloop/station_commands.h"
#include "platform/clock.h"
#include "tests/game/played_game.h"
#include "tests/shipped_layouts.h"
#include "vehicles/private_car.h"
#include "world/bridge_span.h"
#include "world/living_building.h"
#include "world/object_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace played;

constexpr uint16_t kTrackRow = 1, kRoadRow = 8;
// After the change, long enough for the worker to finish the new ways and
// the vehicles to route over the changed networks.
constexpr uint32_t kFramesBefore = 200, kFramesAfter = 800;

// The first road station kind, to build on a free lot.
uint32_t RoadStationKind() {
    for (int32_t kind = 0; kind < StationTable::RowCount(); ++kind)
        if (const StationRow* row = StationTable::Find(kind); row && row->ConnectionType == 0)
            return uint32_t(kind);
    return 0;
}

// Commands for the game in scope, with a free lot of 24 x 8 tiles at
// (x, y) found when the game was made.
using Commands =
    std::function<std::vector<std::unique_ptr<GameCommand>>(const PlayedGame&, int16_t x, int16_t y)>;

struct Change {
    const char* name;
    // Carried out before the frames that lead to the change; may be empty.
    Commands prepare;
    Commands commands;
};

template <typename C, typename... A>
std::vector<std::unique_ptr<GameCommand>> One(A... args) {
    std::vector<std::unique_ptr<GameCommand>> out;
    out.push_back(std::make_unique<C>(args...));
    return out;
}

// A track along a lot's middle row.
std::vector<std::unique_ptr<GameCommand>> LotTrack(const PlayedGame&, int16_t x, int16_t y) {
    return One<ComputerRouteCommand>(int16_t(x + 2), int16_t(y + 4), int16_t(x + 20), int16_t(y + 4),
                                     kTrackRow, uint16_t(0));
}

// A road station on a lot.
std::vector<std::unique_ptr<GameCommand>> LotStation(const PlayedGame&, int16_t x, int16_t y) {
    return One<BuildStationCommand>(uint32_t(x + 4), uint32_t(y + 2), uint8_t(0), RoadStationKind(), 0u, 0u);
}

const Change kChanges[] = {
    {"a new track", nullptr, LotTrack},
    {"a new road", nullptr,
     [](const PlayedGame&, int16_t x, int16_t y) {
         return One<ComputerRouteCommand>(int16_t(x + 2), int16_t(y + 4), int16_t(x + 20), int16_t(y + 4),
                                          kRoadRow, uint16_t(0));
     }},
    {"a station", nullptr, LotStation},
    {"a station demolished", LotStation,
     [](const PlayedGame&, int16_t x, int16_t y) {
         const Station* station = StationAtTile(x + 4, y + 2);
         return One<DemolishStationCommand>(station ? station->GetId() : 0u);
     }},
    {"a road laid with the company's own tool", nullptr,
     [](const PlayedGame&, int16_t x, int16_t y) {
         return One<TrackRouteCommand>(int16_t(x + 2), int16_t(y + 2), int16_t(x + 20), int16_t(y + 6),
                                       kRoadRow, 0u, 0u);
     }},
    {"a signal on the rail line", nullptr,
     [](const PlayedGame& played, int16_t, int16_t) {
         // Placed as the tool does: a preview, then its commit.
         const LayoutTile a = played.ends[2].first;
         std::vector<std::unique_ptr<GameCommand>> out;
         for (uint32_t preview : {1u, 0u})
             out.push_back(
                 std::make_unique<SignalCommand>(uint32_t(a.x + 3), uint32_t(a.y), preview, 0u, 0u));
         return out;
     }},
    {"a stretch of track demolished", LotTrack,
     [](const PlayedGame&, int16_t x, int16_t y) {
         return One<RemoveRouteCommand>(int16_t(x + 8), int16_t(y + 4), int16_t(x + 10), int16_t(y + 4),
                                        kTrackRow, 0u);
     }},
};

class SaveAfterCommand : public PlayedGameTest {
protected:
    // Posts the change's commands and carries them out, as the frame's end
    // does; false when one was refused.
    static bool Carry(PlayedGame& played, const Commands& make, std::pair<uint32_t, uint32_t> lot,
                      std::string& why) {
        bool accepted = true;
        played.game->SetOutcomeListener(
            [&](const GameCommand& command, const CommandOutcome& outcome) {
                if (!outcome.accepted) {
                    accepted = false;
                    why += std::string(command.Name()) + ": " + outcome.reason + "; ";
                }
            },
            OutcomeScope::EverySlot);
        std::vector<std::unique_ptr<GameCommand>> commands;
        {
            WorldScope scope(played.game->GetWorld());
            commands = make(played, int16_t(lot.first), int16_t(lot.second));
        }
        for (const auto& command : commands)
            if (!played.game->Post(*command))
                return false;
        played.game->DrainCommands();
        played.game->SetOutcomeListener(nullptr);
        return accepted && !commands.empty();
    }
};

TEST_F(SaveAfterCommand, ALoadedGameGoesOnAsTheGameNeverSaved) {
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.name);
        PlayedGame straight(11), saved(11);
        ASSERT_EQ(straight.error, "");
        ASSERT_EQ(saved.error, "");
        std::vector<std::pair<uint32_t, uint32_t>> lots;
        {
            WorldScope scope(saved.game->GetWorld());
            lots = FreeLots(1, 24, 8);
        }
        ASSERT_EQ(lots.size(), 1u);
        std::string why;
        if (change.prepare &&
            (!Carry(straight, change.prepare, lots[0], why) || !Carry(saved, change.prepare, lots[0], why))) {
            ADD_FAILURE() << "refused: " << why;
            continue;
        }
        PlayFrames({&straight, &saved}, kFramesBefore);
        if (!Carry(straight, change.commands, lots[0], why) || !Carry(saved, change.commands, lots[0], why)) {
            ADD_FAILURE() << "refused: " << why;
            continue;
        }
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(SaveGameToMemory(*saved.game, bytes));
        ASSERT_TRUE(LoadGameFromMemory(*saved.game, bytes));
        PlayFrames({&straight, &saved}, kFramesAfter);
        EXPECT_EQ(saved.Hash(), straight.Hash());
    }
}

// Which buildings and towns each station serves, station by station.
std::vector<std::vector<ObjectHandle>> StationLinks(PlayedGame& played) {
    WorldScope scope(played.game->GetWorld());
    std::vector<std::vector<ObjectHandle>> out;
    for (const Station* station : AllStations()) {
        out.emplace_back();
        for (const auto& [id, mask] : station->GetLinkedBuildings())
            out.back().push_back(id);
    }
    return out;
}

// A town's new house beside a station joins the station to the town in the
// frame it is built, as a game loaded after that frame derives it: a game
// saved then serves the same towns from the same stations and goes on as
// the unbroken one (before, only a loaded game had the station take the
// town's passengers and mark the town as served when a bus came).
TEST_F(SaveAfterCommand, AGameSavedAfterATownBuiltBesideAStationGoesOnTheSame) {
    PlayedGame straight(11), saved(11);
    ASSERT_EQ(straight.error, "");
    ASSERT_EQ(saved.error, "");
    PlayFrames({&straight, &saved}, kFramesBefore);
    for (PlayedGame* played : {&straight, &saved}) {
        WorldScope scope(played->game->GetWorld());
        // Beside the first bus stop, on its free lot; built as a town
        // builds, in the course of a frame.
        const LayoutTile stop = played->ends[0].first;
        const Station* station = StationAtTile(stop.x, stop.y);
        ASSERT_NE(station, nullptr);
        const int32_t x = station->GetX() - 2, y = station->GetY() - 2;
        ASSERT_EQ(GetWorldMap().GetBuildingAt(uint32_t(x), uint32_t(y)), 0u);
        auto* house =
            dynamic_cast<LivingBuilding*>(CreateMapObject(kCategoryBuilding, LivingBuilding::kSubtype));
        ASSERT_NE(house, nullptr);
        house->Init(1, 0, 1, 0);
        ASSERT_TRUE(house->Place(x, y, LivingBuilding::kSubtype, 1, 1, 0));
    }
    PlayFrames({&straight, &saved}, 1);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(SaveGameToMemory(*saved.game, bytes));
    ASSERT_TRUE(LoadGameFromMemory(*saved.game, bytes));
    const auto links = StationLinks(straight);
    EXPECT_EQ(links, StationLinks(saved));
    ASSERT_FALSE(links.empty());
    EXPECT_FALSE(links.front().empty()) << "the stop serves nothing";
    PlayFrames({&straight, &saved}, kFramesAfter);
    EXPECT_EQ(saved.Hash(), straight.Hash());
}

// A town car saved on the deck of a road bridge, and loaded, holds the
// deck's lane and goes on over the bridge as in the game never saved. The
// bridge runs along a free lot's middle row from x + 8 to x + 14, town
// road on from x + 2 to it and from it to x + 20, with the town's dead
// ends at both ends.
TEST_F(SaveAfterCommand, AGameSavedWithATownCarOnARoadBridgeGoesOnTheSame) {
    constexpr int32_t kFirstRamp = 8, kLastRamp = 14, kRoadFrom = 2, kRoadTo = 20;
    PlayedGame straight(11), saved(11);
    ASSERT_EQ(straight.error, "");
    ASSERT_EQ(saved.error, "");
    int32_t bridgeRow = -1;
    for (int32_t row = 0; row < RouteBuilderTable::RowCount() && bridgeRow < 0; ++row)
        if (const RouteBuilderRow* r = RouteBuilderTable::Find(row);
            r && r->IsBridge == 1 && r->RouteType == 2 && r->ConstructionCost > 0)
            bridgeRow = row;
    ASSERT_GE(bridgeRow, 0);
    ObjectHandle car = 0;
    int32_t lotX = 0, lotY = 0;
    for (PlayedGame* played : {&straight, &saved}) {
        WorldScope scope(played->game->GetWorld());
        const auto lots = FreeLots(1, 24, 8);
        ASSERT_EQ(lots.size(), 1u);
        lotX = int32_t(lots[0].first);
        lotY = int32_t(lots[0].second) + 4;
        WorldMap& map = GetWorldMap();
        for (int32_t x = kRoadFrom; x <= kRoadTo; ++x) {
            if (x >= kFirstRamp && x <= kLastRamp)
                continue;
            const uint32_t mask = (x == kRoadFrom ? 0u : 8u) | (x == kRoadTo ? 0u : 2u) |
                                  (x == kFirstRamp - 1 ? 2u : 0u) | (x == kLastRamp + 1 ? 8u : 0u);
            map.PlaceTownRoad(uint32_t(lotX + x), uint32_t(lotY), mask);
        }
        map.SetRouteByte(uint32_t(lotX + kRoadFrom), uint32_t(lotY), 1);
        map.SetRouteByte(uint32_t(lotX + kRoadTo), uint32_t(lotY), 1);
        ASSERT_NE(BuildBridge(lotX + kFirstRamp, lotY, lotX + kLastRamp, lotY, bridgeRow, 0), 0);
        RebuildRoutePlannerGraph(0);
        PrivateCar* spawned = SpawnPrivateCar(1, lotX + kRoadFrom + 2, lotY);
        ASSERT_NE(spawned, nullptr);
        while (spawned->GetDirection() != 2) {
            spawned->ReleaseReservations();
            spawned->Init(1, spawned->GetX(), spawned->GetY());
            spawned->Reserve();
        }
        car = spawned->GetId();
    }
    // Where the car stands in the game, the lot's x; -1 when it is gone.
    const auto at = [&](PlayedGame& played) {
        WorldScope scope(played.game->GetWorld());
        const MapObject* object = MovingObjectFromId(car);
        return object ? object->GetX() - lotX : -1;
    };
    for (uint32_t frame = 0; frame < 400 && at(saved) < kFirstRamp + 2; ++frame)
        PlayFrames({&straight, &saved}, 1);
    ASSERT_EQ(at(saved), kFirstRamp + 2) << "the car is not on the deck";
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(SaveGameToMemory(*saved.game, bytes));
    ASSERT_TRUE(LoadGameFromMemory(*saved.game, bytes));
    {
        WorldScope scope(saved.game->GetWorld());
        const auto* loaded = dynamic_cast<const PrivateCar*>(MovingObjectFromId(car));
        ASSERT_NE(loaded, nullptr);
        EXPECT_TRUE(loaded->HoldsLane()) << "the deck's lane is the car's again";
    }
    int32_t farthest = 0;
    for (uint32_t frame = 0; frame < 400; ++frame) {
        PlayFrames({&straight, &saved}, 1);
        farthest = std::max(farthest, at(saved));
    }
    EXPECT_GT(farthest, kLastRamp) << "the car came off the bridge";
    EXPECT_EQ(saved.Hash(), straight.Hash());
}

} // namespace
