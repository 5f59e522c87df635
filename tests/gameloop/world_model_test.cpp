#include "data/generated/terrain_tables.h"
#include "game/game_builder.h"
#include "gameloop/game_log.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "platform/clock.h"
#include "platform/endian.h"
#include "tests/gameloop/log_capture.h"
#include "tests/gameloop/saved_game_checks.h"
#include "world/bridge_span.h"
#include "world/cell_rows.h"
#include "world/mountain.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The game on the world model, in a world of its own.
struct WorldGame : testing::Test {
    WorldGame() {
        plat::Clock::UseFake(0);
        GameBuilder().Through(GameLayer::WorldModel).Assemble(game);
        StartGame(game, 99);
    }
    ~WorldGame() override { plat::Clock::UseReal(); }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) {
            game.AdvanceFrame(25);
            game.Step();
        }
    }

    GameLogCapture quiet;
    Game game;
};

TEST_F(WorldGame, StartsOnTheWorldsMapPlayersAndClock) {
    EXPECT_EQ(GetWorldMap().GetWidth(), 256u);
    EXPECT_TRUE(game.IsOccupied(0));
    EXPECT_TRUE(game.IsOccupied(4));
    EXPECT_FALSE(game.IsOccupied(1));
    Run(40);
    EXPECT_EQ(game.Clock().GetTime(), 1000u);
    EXPECT_EQ(game.Clock().GetTickCount(), 10u);
}

TEST_F(WorldGame, SaveLoadSaveIsByteIdenticalThroughTheWorldSections) {
    Run(500);
    std::vector<uint8_t> saved = SavedGameBytes(game);
    Run(500);
    ASSERT_TRUE(LoadGameFromMemory(game, saved));
    EXPECT_EQ(SavedGameBytes(game), saved);
    Run(300);
    std::vector<uint8_t> continued = SavedGameBytes(game);
    ASSERT_TRUE(LoadGameFromMemory(game, saved));
    Run(300);
    EXPECT_EQ(SavedGameBytes(game), continued);
}

// A plain object that tells when it is destroyed.
class WatchedObject : public MapObject {
public:
    ~WatchedObject() override {
        if (gone)
            *gone = true;
    }
    bool* gone = nullptr;
};

// A failed load leaves the running world as it was: the same objects and
// players, never destroyed and made again from a backup.
TEST_F(WorldGame, DecorationsTakenByAConstructionComeBackThroughTheSession) {
    WorldMap& map = GetWorldMap();
    ASSERT_TRUE(map.PlaceDecoration(10, 12, 5, 3));
    MapChangeLog* log = map.CreateMapChangeLog();
    map.RemoveDecorationAt(10, 12);
    ASSERT_EQ(map.GetCellKind(10, 12), uint32_t(kCellPlain));
    map.DeleteMapChangeLog(log);
    EXPECT_TRUE(TakePostedDecorations().empty()) << "posted as a command, not kept aside";
    EXPECT_EQ(map.GetCellKind(10, 12), uint32_t(kCellPlain)) << "not before the command runs";
    game.DrainCommands();
    EXPECT_EQ(map.GetCellKind(10, 12), uint32_t(kCellDecoration));
    EXPECT_EQ(map.GetDecorationNumber(10, 12), 5u);
}

TEST_F(WorldGame, AFailedLoadPutsTheWorldBack) {
    RegisterMapObjectClass(kCategoryPlain, -1, [](int32_t) { return std::make_unique<WatchedObject>(); });
    Run(100);
    std::vector<uint8_t> saved = SavedGameBytes(game);
    auto* object = dynamic_cast<WatchedObject*>(CreateMapObject(kCategoryPlain, 0));
    ASSERT_NE(object, nullptr);
    bool gone = false;
    object->gone = &gone;
    const ObjectHandle id = object->GetId();
    Player* player = GetCurrentPlayer();
    Run(100);
    std::vector<uint8_t> before = SavedGameBytes(game);
    saved.resize(saved.size() - 9);
    EXPECT_FALSE(LoadGameFromMemory(game, saved));
    EXPECT_EQ(SavedGameBytes(game), before);
    EXPECT_FALSE(gone);
    EXPECT_EQ(MapObjectFromId(id), object);
    EXPECT_EQ(GetCurrentPlayer(), player);
    // The object outlives this test's flag: the game ends after it.
    object->gone = nullptr;
}

TEST_F(WorldGame, AResetLeavesTheCompaniesRecreatedAndTheSameEmptyWorldTwice) {
    Run(500);
    ResetWorld(game);
    // The local company and the neutral player exist again, so that the
    // next game's commands have their issuers.
    EXPECT_TRUE(game.IsOccupied(0));
    EXPECT_TRUE(game.IsOccupied(4));
    EXPECT_NE(GetCurrentPlayer(), nullptr);
    std::vector<uint8_t> once = SavedGameBytes(game);
    ResetWorld(game);
    EXPECT_EQ(SavedGameBytes(game), once);
}

// Where chunks begin and end in bytes: the top-level chunks and, inside
// each, every run of payload that reads as a whole sequence of chunks.
void ChunkBoundaries(const std::vector<uint8_t>& bytes, size_t begin, size_t end, std::vector<size_t>& cuts) {
    std::vector<std::pair<size_t, size_t>> chunks;
    for (size_t pos = begin; pos < end;) {
        if (end - pos < 8)
            return;
        uint32_t size = plat::LoadLE32(bytes.data() + pos + 4);
        if (size < 8 || size > end - pos)
            return;
        chunks.push_back({pos, pos + size});
        pos += size;
    }
    for (auto [from, to] : chunks) {
        cuts.push_back(from);
        cuts.push_back(from + 8);
        cuts.push_back(to);
        ChunkBoundaries(bytes, from + 8, to, cuts);
    }
}

TEST_F(WorldGame, ACutAtAnyChunkBoundaryFailsAndLeavesTheWorld) {
    Run(200);
    std::vector<uint8_t> saved = SavedGameBytes(game);
    Run(100);
    std::vector<uint8_t> before = SavedGameBytes(game);
    std::vector<size_t> cuts;
    ChunkBoundaries(saved, 0, saved.size(), cuts);
    // The map's nested chunks, at least, are found.
    ASSERT_GT(cuts.size(), 3u * 17);
    for (size_t cut : cuts) {
        if (cut >= saved.size())
            continue;
        std::vector<uint8_t> cutFile(saved.begin(), saved.begin() + cut);
        EXPECT_FALSE(LoadGameFromMemory(game, cutFile)) << cut;
    }
    EXPECT_EQ(SavedGameBytes(game), before);
}

// Saving drops the route flags; loading repairs terrain blocks that mix
// water and land.
// A save reads the world only: route flags A and B stay set in the running
// game and are stored clear.
TEST_F(WorldGame, SaveStoresRouteFlagsClearAndLoadChecksTerrainBlocks) {
    TerrainTable::GetOrCreateRow(1)->IsWater = 0;
    TerrainTable::GetOrCreateRow(2)->IsWater = 1;
    WorldMap& map = GetWorldMap();
    map.SetRouteKindAndClear(10, 10, 1);
    map.SetRouteFlagA(1, 10, 10, true);
    map.SetRouteFlagB(1, 10, 10, true);
    // The block of points (6, 6)-(7, 7) paints cells (4, 4)-(5, 5).
    map.CellAt(4, 4)->SetTerrainIndex(2);
    std::vector<uint8_t> saved = SavedGameBytes(game);
    EXPECT_TRUE(map.GetRouteFlagA(1, 10, 10));
    EXPECT_TRUE(map.GetRouteFlagB(1, 10, 10));
    EXPECT_EQ(map.GetTerrainIndex(4, 4), 2u);
    EXPECT_EQ(SavedGameBytes(game), saved);
    ASSERT_TRUE(LoadGameFromMemory(game, saved));
    EXPECT_EQ(map.GetTerrainIndex(4, 4), 1u);
    EXPECT_EQ(map.GetCellKind(10, 10), uint32_t(kCellRoute));
    EXPECT_FALSE(map.GetRouteFlagA(1, 10, 10));
    EXPECT_FALSE(map.GetRouteFlagB(1, 10, 10));
}

// Loading stamps every mountain's shape again, whatever the saved map held
// under it, and removes the mountains that stand in open water; a second
// round trip then changes nothing.
TEST_F(WorldGame, LoadStampsMountainsAndDropsThoseInOpenWater) {
    TerrainTable::GetOrCreateRow(1);
    TerrainRow* water = TerrainTable::GetOrCreateRow(2);
    water->IsWater = 1;
    water->IsNavigable = 1;
    ValueTable shape;
    shape.Resize(2, 2);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t r = 0; r < 2; ++r)
            shape.SetCell(c, r, 2);
    MountainsTable::SetAreaDescription(0, shape);
    WorldMap& map = GetWorldMap();
    for (uint32_t y = 0; y < 40; ++y)
        for (uint32_t x = 0; x < 256; ++x)
            map.CellAt(x, y)->SetTerrainIndex(y < 20 ? 2 : 1);
    auto place = [](int32_t x, int32_t y) {
        auto* mountain = dynamic_cast<Mountain*>(CreateMapObject(kCategoryBuilding, Mountain::kSubtype));
        EXPECT_NE(mountain, nullptr);
        if (mountain)
            mountain->Place(x, y, 0, 0, 0, 0, true);
        return mountain ? mountain->GetId() : 0u;
    };
    const ObjectHandle dry = place(100, 100);
    const ObjectHandle wet = place(10, 10);
    // The saved map has lost a tile of the dry mountain's shape.
    map.ResetCell(101, 101);
    ASSERT_EQ(map.GetBuildingAt(101, 101), 0u);
    std::vector<uint8_t> saved = SavedGameBytes(game);

    ASSERT_TRUE(LoadGameFromMemory(game, saved));
    for (auto [x, y] : {std::pair{100u, 100u}, {101u, 100u}, {100u, 101u}, {101u, 101u}})
        EXPECT_EQ(map.GetBuildingAt(x, y), dry) << x << "," << y;
    EXPECT_EQ(BuildingFromId(wet), nullptr);
    EXPECT_EQ(map.GetBuildingAt(10, 10), 0u);
    std::vector<uint8_t> repaired = SavedGameBytes(game);
    EXPECT_NE(repaired, saved);
    ASSERT_TRUE(LoadGameFromMemory(game, repaired));
    EXPECT_EQ(SavedGameBytes(game), repaired);
    ResetWorld(game);
    MountainsTable::Clear();
    TerrainTable::Clear();
}

// The game's load cuts bridge links that loop or lead nowhere, as the
// world file's load does.
TEST_F(WorldGame, LoadCutsLoopingBridgeLinks) {
    auto make = [](int32_t x) {
        auto* span = GetBridgeSpan(CreateMapObject(kCategorySpan, 0)->GetId());
        EXPECT_NE(span, nullptr);
        span->SetPosition(x, 5);
        return span;
    };
    BridgeSpan* a = make(5);
    BridgeSpan* b = make(6);
    BridgeSpan* lone = make(7);
    a->SetNext(b->GetId());
    b->SetPrev(a->GetId());
    b->SetNext(a->GetId());
    a->SetPrev(b->GetId());
    lone->SetNext(MakeObjectHandle(kCategorySpan, 100));
    const ObjectHandle ids[] = {a->GetId(), b->GetId(), lone->GetId()};
    std::vector<uint8_t> saved = SavedGameBytes(game);
    ASSERT_TRUE(LoadGameFromMemory(game, saved));
    BridgeSpan* loadedA = GetBridgeSpan(ids[0]);
    BridgeSpan* loadedB = GetBridgeSpan(ids[1]);
    ASSERT_NE(loadedA, nullptr);
    ASSERT_NE(loadedB, nullptr);
    const int cut = (loadedA->GetPrev() == 0) + (loadedA->GetNext() == 0) + (loadedB->GetPrev() == 0) +
                    (loadedB->GetNext() == 0);
    EXPECT_EQ(cut, 2) << "the ring is opened at one place";
    EXPECT_EQ(GetBridgeSpan(ids[2])->GetNext(), 0u) << "a link to no span is cut";
    EXPECT_LE(loadedA->GetChain().size(), 2u);
    ResetWorld(game);
}

} // namespace
