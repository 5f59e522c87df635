#include "data/generated/tables.h"
#include "data/generated/terrain_tables.h"
#include "engine/graphic_sets.h"
#include "engine/state_blocks.h"
#include "tests/shipped_data.h"
#include "tests/view/null_engine_world.h"
#include "tests/view/shipped_view_fixture.h"
#include "tests/world/world_fixture.h"
#include "view/gimmicks.h"
#include "view/path_search.h"

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace {

// A 64 x 64 land world with extras of four kinds: a land walker (type 0,
// category 0), a free mover crossing the map (type 1, category 1), a screen
// figure (type 2, category 2) and a water swimmer (type 3, category 3).
class GimmicksTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        GimmickTable::Clear();
        GimmickCategoryTable::Clear();
        GimmickAppearances().clear();
        for (int32_t c = 0; c < 4; ++c) {
            GimmickCategoryRow* category = GimmickCategoryTable::GetOrCreateRow(c);
            category->AppearanceFactor = 1.0f;
            category->Movement = c == 0 ? 0 : c == 1 ? 3 : c == 2 ? 4 : 1;
            GimmickRow* row = GimmickTable::GetOrCreateRow(c);
            row->Category = c;
            row->ChanceToAppear = 1.0f;
            row->RegionCode = 0xFF;
            row->OneSquareTravelTime = 100;
            row->AnimationTime = 50;
            row->NrOfAnimPerRot = 1;
            row->NrOfRotations = 4;
        }
        GimmickTable::FindMutable(1)->MovingMethod = 2;
        GimmickTable::FindMutable(2)->MovingMethod = 4;
        InitGimmickTileLists();
    }
    void TearDown() override {
        DeleteAllGimmicks();
        GimmickTable::Clear();
        GimmickCategoryTable::Clear();
        GimmickAppearances().clear();
        WorldTest::TearDown();
    }
    static GimmickInputs Inputs() {
        GimmickInputs in;
        in.year = 1900;
        in.day = 15;
        in.month = 5;
        in.idleSeconds = 1000;
        return in;
    }
    // Only the given type may appear.
    static void OnlyType(int32_t type) {
        for (int32_t t = 0; t < GimmickTable::RowCount(); ++t)
            if (t != type)
                GimmickTable::FindMutable(t)->RegionCode = 0;
    }
    static uint32_t Occupancy(int32_t x, int32_t y) { return GimmicksOf().marks.Occupancy(Map(), x, y); }
    static std::vector<Gimmick*> Live() {
        std::vector<Gimmick*> out;
        for (auto& g : GimmicksOf().list)
            out.push_back(g.get());
        return out;
    }
};

TEST_F(GimmicksTest, SpawnRules) {
    GimmickInputs in = Inputs();
    EXPECT_TRUE(CanSpawnGimmick(0, in));
    struct Case {
        const char* what;
        void (*change)(GimmickRow&, GimmickCategoryRow&, GimmickInputs&);
    };
    const Case cases[] = {
        {"region", [](GimmickRow& r, GimmickCategoryRow&, GimmickInputs&) { r.RegionCode = 2; }},
        {"factor 0", [](GimmickRow&, GimmickCategoryRow& c, GimmickInputs&) { c.AppearanceFactor = 0; }},
        {"factor NaN", [](GimmickRow&, GimmickCategoryRow& c,
                          GimmickInputs&) { c.AppearanceFactor = std::numeric_limits<float>::quiet_NaN(); }},
        {"chance NaN", [](GimmickRow& r, GimmickCategoryRow&,
                          GimmickInputs&) { r.ChanceToAppear = std::numeric_limits<float>::quiet_NaN(); }},
        {"chance negative",
         [](GimmickRow& r, GimmickCategoryRow&, GimmickInputs&) { r.ChanceToAppear = -5; }},
        {"year before",
         [](GimmickRow& r, GimmickCategoryRow&, GimmickInputs&) { r.AppearanceYearStart = 1901; }},
        {"year after",
         [](GimmickRow& r, GimmickCategoryRow&, GimmickInputs&) { r.AppearanceYearEnd = 1899; }},
        {"only December", [](GimmickRow& r, GimmickCategoryRow&,
                             GimmickInputs&) { r.AppearanceMonthStart = r.AppearanceMonthEnd = 12; }},
        {"day window", [](GimmickRow& r, GimmickCategoryRow&, GimmickInputs&) { r.AppearanceDayEnd = 14; }},
        {"not idle",
         [](GimmickRow& r, GimmickCategoryRow&, GimmickInputs& i) {
             r.MovingMethod = 4;
             r.IdleTime = 60;
             i.idleSeconds = 59;
         }},
    };
    for (const Case& c : cases) {
        GimmickRow keepRow = *GimmickTable::Find(0);
        GimmickCategoryRow keepCategory = *GimmickCategoryTable::Find(0);
        GimmickInputs changed = in;
        c.change(*GimmickTable::FindMutable(0), *GimmickCategoryTable::FindMutable(0), changed);
        for (int i = 0; i < 20; ++i)
            EXPECT_FALSE(CanSpawnGimmick(0, changed)) << c.what;
        *GimmickTable::FindMutable(0) = keepRow;
        *GimmickCategoryTable::FindMutable(0) = keepCategory;
    }
    GimmickInputs december = in;
    december.month = 11;
    GimmickTable::FindMutable(0)->AppearanceMonthStart = GimmickTable::FindMutable(0)->AppearanceMonthEnd =
        12;
    EXPECT_TRUE(CanSpawnGimmick(0, december));
}

// A category at its maximum spawns no more; a limited type appears as often
// as its limit in the whole run, also in another world.
TEST_F(GimmicksTest, CategoryMaximumAndAppearanceLimit) {
    OnlyType(0);
    GimmickCategoryTable::FindMutable(0)->AppearanceFactor = 3.0f / 128.0f; // 3 on a 64 x 64 map
    for (int frame = 0; frame < 50; ++frame)
        UpdateGimmicks(uint32_t(frame), Inputs());
    EXPECT_EQ(GimmicksOf().list.size(), 3u);
    EXPECT_EQ(GimmicksOf().categoryLive[0], 3);
    DeleteAllGimmicks();

    GimmickTable::FindMutable(0)->NrOfAppearances = 2;
    GimmickCategoryTable::FindMutable(0)->AppearanceFactor = 1.0f;
    for (int frame = 0; frame < 50; ++frame)
        UpdateGimmicks(uint32_t(frame), Inputs());
    EXPECT_EQ(GimmicksOf().list.size(), 2u);
    ResetWorld(64, 64);
    InitGimmickTileLists();
    for (int frame = 0; frame < 50; ++frame)
        UpdateGimmicks(uint32_t(frame), Inputs());
    EXPECT_TRUE(GimmicksOf().list.empty());
}

TEST_F(GimmicksTest, WalkersMarkTheirTilesAndTurnBackWhenBoxedIn) {
    OnlyType(0);
    GimmickState& s = GimmicksOf();
    s.list.push_back(std::make_unique<WalkerGimmick>(s, 0, 0, 10, 10, 0));
    auto* walker = static_cast<WalkerGimmick*>(s.list.back().get());
    EXPECT_EQ(Occupancy(10, 10), 1u);
    // Walls of water around (10, 11): the only way on from there is back.
    for (auto [x, y] : {std::pair{9, 11}, {11, 11}, {10, 12}})
        SetTerrainOfCell(uint32_t(x), uint32_t(y), kRock);
    for (auto [x, y] : {std::pair{9, 11}, {11, 11}, {10, 12}}) {
        GimmicksOf().marks.SetOccupancy(Map(), x, y, 1);
    }
    GimmickInputs in = Inputs();
    GimmickCategoryTable::FindMutable(0)->AppearanceFactor = 0; // no spawns
    UpdateGimmicks(100, in);
    ASSERT_FALSE(walker->IsDead());
    EXPECT_EQ(walker->X(), 10);
    EXPECT_EQ(walker->Y(), 11);
    EXPECT_EQ(walker->Direction(), 2); // back up
    EXPECT_EQ(Occupancy(10, 10), 0u);
    EXPECT_EQ(Occupancy(10, 11), 1u);
    EXPECT_EQ(walker->Frame(), 0);
    EXPECT_FALSE(walker->Stopped());
    // Boxed in with even the way back refused: it dies and leaves no mark.
    GimmicksOf().marks.SetOccupancy(Map(), 10, 10, 2);
    SetTerrainOfCell(10, 10, kWater);
    UpdateGimmicks(200, in);
    UpdateGimmicks(300, in);
    EXPECT_TRUE(GimmicksOf().list.empty());
    EXPECT_EQ(Occupancy(10, 11), 0u);
}

// The marks live beside the extras: the map's cells stay as they were, a
// tile off the map reads free and takes nothing, and a map of another size
// starts with no marks.
TEST_F(GimmicksTest, MarksStayOutOfTheMapCells) {
    const std::vector<WorldCell> before = Map().GetGrid();
    GimmickState& s = GimmicksOf();
    s.list.push_back(std::make_unique<WalkerGimmick>(s, 0, 0, 10, 10, 0));
    s.list.push_back(std::make_unique<FreeGimmick>(s, 1, 0, 20, 0, 0));
    s.list.push_back(PathGimmick::Create(s, 4, 0, {{30, 30}, {31, 30}}));
    EXPECT_EQ(Occupancy(10, 10), 1u);
    EXPECT_EQ(Occupancy(31, 30), 2u);
    EXPECT_TRUE(s.marks.HasFreeMark(Map(), 20, 0));
    const std::vector<WorldCell>& after = Map().GetGrid();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        ASSERT_TRUE(after[i].word0 == before[i].word0 && after[i].word1 == before[i].word1) << "cell " << i;

    GimmickMarks& marks = s.marks;
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {64, 0}, {0, 64}}) {
        marks.SetOccupancy(Map(), x, y, 1);
        marks.SetFreeMark(Map(), x, y, true);
        EXPECT_EQ(marks.Occupancy(Map(), x, y), 0u);
        EXPECT_FALSE(marks.HasFreeMark(Map(), x, y));
    }
    Map().SetMapSize(128, 128);
    EXPECT_EQ(Occupancy(10, 10), 0u);
    EXPECT_FALSE(marks.HasFreeMark(Map(), 20, 0));
    marks.SetOccupancy(Map(), 100, 100, 2);
    EXPECT_EQ(Occupancy(100, 100), 2u);
    EXPECT_EQ(Occupancy(10, 10), 0u) << "the old size's marks are gone";
    s.list.clear();
}

TEST_F(GimmicksTest, FreeMoverCrossesToTheFarEdge) {
    GimmickState& s = GimmicksOf();
    GimmickCategoryTable::FindMutable(1)->AppearanceFactor = 0;
    s.list.push_back(std::make_unique<FreeGimmick>(s, 1, 0, 20, 0, 0));
    auto* mover = static_cast<FreeGimmick*>(s.list.back().get());
    EXPECT_TRUE(GimmicksOf().marks.HasFreeMark(Map(), 20, 0));
    GimmickInputs in = Inputs();
    OnlyType(-1);
    uint32_t now = 0;
    while (!s.list.empty() && now < 100000) {
        now += 100;
        if (!s.list.empty()) {
            EXPECT_EQ(mover->X(), 20);
        }
        UpdateGimmicks(now, in);
    }
    EXPECT_TRUE(s.list.empty());
    EXPECT_EQ(now, 6300u); // 63 squares down, dead on reaching row 63
    for (int32_t y = 0; y < 64; ++y)
        EXPECT_FALSE(GimmicksOf().marks.HasFreeMark(Map(), 20, y));
}

TEST_F(GimmicksTest, ScreenFiguresFallAndVanishOnInput) {
    GimmickState& s = GimmicksOf();
    OnlyType(-1);
    GimmickInputs in = Inputs();
    in.screenWidth = 256;
    in.screenHeight = 0;
    s.inputs = in;
    s.list.push_back(std::make_unique<ScreenGimmick>(s, 2, 0, 256));
    auto* figure = static_cast<ScreenGimmick*>(s.list.back().get());
    EXPECT_EQ(figure->ScreenX(), 64); // a narrow screen leaves no choice
    EXPECT_EQ(figure->ScreenY(), -128);
    in.realMs = 100;
    UpdateGimmicks(0, in);
    EXPECT_EQ(figure->ScreenY(), -88);
    for (uint32_t t = 200; t <= 300; t += 100) {
        in.realMs = t;
        UpdateGimmicks(0, in);
    }
    EXPECT_EQ(figure->ScreenY(), -8);
    // The next step takes it below a screen of height 0: gone.
    in.realMs = 400;
    UpdateGimmicks(0, in);
    EXPECT_TRUE(s.list.empty());
    s.list.push_back(std::make_unique<ScreenGimmick>(s, 2, 0, 1024));
    GimmickTable::FindMutable(2)->IdleTime = 30;
    in.idleSeconds = 5;
    UpdateGimmicks(0, in);
    EXPECT_TRUE(s.list.empty());
}

TEST_F(GimmicksTest, LifeTimeAndPause) {
    GimmickState& s = GimmicksOf();
    OnlyType(-1);
    GimmickTable::FindMutable(0)->LifeTime = 1000;
    s.list.push_back(std::make_unique<WalkerGimmick>(s, 0, 0, 30, 30, 1));
    GimmickInputs in = Inputs();
    in.paused = true;
    UpdateGimmicks(5000, in);
    EXPECT_EQ(s.list.size(), 1u);
    in.paused = false;
    UpdateGimmicks(999, in);
    EXPECT_EQ(s.list.size(), 1u);
    UpdateGimmicks(1000, in);
    EXPECT_TRUE(s.list.empty());
}

TEST_F(GimmicksTest, TravellersFollowAFoundWayAndStopShortOfItsEnd) {
    OnlyType(-1);
    GimmickRow* row = GimmickTable::GetOrCreateRow(4);
    *row = *GimmickTable::Find(0);
    row->MovingMethod = 1;
    row->RegionCode = 0xFF;
    row->Category = 0;
    GimmickInputs in = Inputs();
    uint32_t now = 0;
    GimmickState& s = GimmicksOf();
    while (s.list.empty() && now < 100000) {
        now += 10;
        UpdateGimmicks(now, in);
    }
    ASSERT_EQ(s.list.size(), 1u);
    auto* traveller = dynamic_cast<PathGimmick*>(s.list[0].get());
    ASSERT_NE(traveller, nullptr);
    ASSERT_GE(traveller->Index(), 1u);
    EXPECT_TRUE(s.SearchesIdle());
    // It walks node by node towards the front, marking where it stands.
    GimmickTable::FindMutable(4)->RegionCode = 0;
    size_t index = traveller->Index();
    while (!s.list.empty()) {
        const TilePoint p = traveller->Position();
        EXPECT_EQ(Occupancy(p.x, p.y), 2u);
        EXPECT_GE(traveller->Index(), 1u);
        EXPECT_LE(traveller->Index(), index);
        index = traveller->Index();
        now += 100;
        UpdateGimmicks(now, in);
    }
    EXPECT_EQ(index, 1u);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            ASSERT_EQ(Occupancy(x, y), 0u);
    // A way of fewer than two nodes makes no traveller.
    EXPECT_EQ(PathGimmick::Create(s, 4, 0, {{3, 3}}), nullptr);
    EXPECT_EQ(PathGimmick::Create(s, 4, 0, {}), nullptr);
}

// Block and edge lists hold whole coordinates on maps wider than 1024
// tiles; an empty list spawns nothing.
TEST_F(GimmicksTest, TileListsOnLargeMaps) {
    ResetWorld(1200, 8);
    SetTerrainOfCell(1100, 0, kWater);
    InitGimmickTileLists();
    const GimmickState& s = GimmicksOf();
    ASSERT_EQ(s.waterBlocks.size(), 1u);
    EXPECT_EQ(s.waterBlocks[0].x, 275);
    EXPECT_EQ(s.landBlocks.size(), 300u * 2 - 1);
    EXPECT_EQ(s.landBlocks.back().x, 299);
    bool farEdge = false;
    for (const EdgePoint& e : s.landEdges)
        farEdge = farEdge || e.x == 1199;
    EXPECT_TRUE(farEdge);

    GimmicksOf().landBlocks.clear();
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(SpawnGimmick(0, 0));
}

} // namespace

namespace {

// With the engine running, an extra that is not drawn on screen (its
// rectangle empty, as at its start or after a drawing off screen) still
// dies when its life has passed.
class GimmicksOnScreenTest : public NullEngineWorldTest {
protected:
    void SetUp() override {
        NullEngineWorldTest::SetUp();
        CreateGameClock(0);
        GetWorldMap().SetMapSize(64, 64);
        GimmickTable::Clear();
        GimmickCategoryTable::Clear();
        GimmickCategoryTable::GetOrCreateRow(0)->Movement = 0;
        GimmickRow* row = GimmickTable::GetOrCreateRow(0);
        row->LifeTime = 1000;
        row->OneSquareTravelTime = 100000;
    }
    void TearDown() override {
        DeleteAllGimmicks();
        GimmickTable::Clear();
        GimmickCategoryTable::Clear();
        GimmickAppearances().clear();
        NullEngineWorldTest::TearDown();
    }
};

TEST_F(GimmicksOnScreenTest, UndrawnExtrasStillDie) {
    GimmickState& s = GimmicksOf();
    s.list.push_back(std::make_unique<WalkerGimmick>(s, 0, 0, 10, 10, 0));
    DrawGimmicks(CurrentWorld(), 500); // no picture: nothing drawn
    EXPECT_EQ(s.list[0]->ScreenRect(), (EngineRect{1, 1, 1, 1}));
    UpdateGimmicks(999, GimmickInputs{});
    EXPECT_EQ(s.list.size(), 1u);
    UpdateGimmicks(1000, GimmickInputs{});
    EXPECT_TRUE(s.list.empty());
}

// Drawing extras, on screen or off it, leaves no picture name field set
// for the next picture fetched (a left field made the map's shade overlay
// fall back to the placeholder).
TEST_F(GimmicksOnScreenTest, DrawingLeavesNoNameFieldBehind) {
    GimmickTable::FindMutable(0)->NrOfRotations = 4;
    GimmickState& s = GimmicksOf();
    for (const auto& [x, y] : {std::pair{10, 10}, std::pair{60, 60}}) {
        s.list.clear();
        s.list.push_back(std::make_unique<WalkerGimmick>(s, 0, 0, x, y, 3));
        DrawGimmicks(CurrentWorld(), 500);
        const SpriteKey& left = GraphicSets::Request().key;
        EXPECT_EQ(left.fieldA, 0) << x << "," << y;
        EXPECT_EQ(left.fieldB, 0) << x << "," << y;
    }
}

// The shipped tables bring an extra of every kind: on a map half land (a
// forest in its middle) and half sea, walkers and hikers stay on the open
// land, deer among the trees, swimmers and boats on the sea, birds anywhere
// on the map and leaves on the screen; each one seen moves.
TEST_F(GimmicksTest, TheShippedExtrasOfEveryKindAppearAndMove) {
    GimmickTable::Clear();
    GimmickCategoryTable::Clear();
    ASSERT_TRUE(LoadShippedDatabase());
    constexpr uint32_t kShippedLand = 1, kShippedWater = 2;
    ASSERT_TRUE(TerrainTable::Find(int32_t(kShippedWater)) &&
                TerrainTable::Find(int32_t(kShippedWater))->IsWater);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            SetTerrainOfCell(x, y, x < 32 ? kShippedLand : kShippedWater);
    for (uint32_t y = 8; y < 56; ++y)
        for (uint32_t x = 10; x < 22; ++x)
            ASSERT_TRUE(Map().PlaceDecoration(x, y, 1, 0));
    GimmickAppearances().clear();
    InitGimmickTileLists();
    enum class Ground { kOpenLand, kForest, kSea, kAnyTile, kScreen };
    struct Kind {
        int32_t movement, movingMethod;
        Ground ground;
    };
    const Kind kinds[] = {
        {0, 0, Ground::kOpenLand}, {1, 0, Ground::kSea},     {2, 0, Ground::kForest},
        {3, 0, Ground::kAnyTile},  {3, 2, Ground::kAnyTile}, {4, 4, Ground::kScreen},
        {0, 1, Ground::kOpenLand}, {1, 1, Ground::kSea},
    };
    const auto kindOf = [&](int32_t type) -> const Kind* {
        const GimmickRow* row = GimmickTable::Find(type);
        const GimmickCategoryRow* category = row ? GimmickCategoryTable::Find(row->Category) : nullptr;
        for (const Kind& k : kinds)
            if (category && category->Movement == k.movement && row->MovingMethod == k.movingMethod)
                return &k;
        return nullptr;
    };
    std::set<const Kind*> shipped;
    for (int32_t type = 0; type < GimmickTable::RowCount(); ++type)
        if (GimmickTable::Find(type)) {
            ASSERT_NE(kindOf(type), nullptr) << "type " << type << " is of no kind the game places";
            shipped.insert(kindOf(type));
        }
    EXPECT_EQ(shipped.size(), std::size(kinds)) << "a row for every kind";
    // Where each type was seen: tiles, or screen points.
    std::map<int32_t, std::set<std::pair<int32_t, int32_t>>> seen;
    const auto moved = [&] {
        for (int32_t type = 0; type < GimmickTable::RowCount(); ++type)
            if (GimmickTable::Find(type) && seen[type].size() < 2)
                return false;
        return true;
    };
    GimmickInputs in = Inputs();
    in.screenWidth = 1024;
    in.screenHeight = 768;
    for (uint32_t frame = 0; frame < 60000 && !moved(); ++frame) {
        in.realMs = frame * 20;
        UpdateGimmicks(frame * 20, in);
        for (Gimmick* g : Live()) {
            const Kind* kind = kindOf(g->Type());
            ASSERT_NE(kind, nullptr);
            std::pair<int32_t, int32_t> at;
            if (const auto* onTile = dynamic_cast<TileGimmick*>(g))
                at = {onTile->X(), onTile->Y()};
            else if (const auto* traveller = dynamic_cast<PathGimmick*>(g))
                at = {traveller->Position().x, traveller->Position().y};
            else if (const auto* figure = dynamic_cast<ScreenGimmick*>(g))
                at = {figure->ScreenX(), figure->ScreenY()};
            else
                FAIL() << "type " << g->Type() << " is of no known class";
            seen[g->Type()].insert(at);
            if (kind->ground == Ground::kScreen) {
                ASSERT_NE(dynamic_cast<ScreenGimmick*>(g), nullptr) << "type " << g->Type();
                continue;
            }
            ASSERT_TRUE(Map().InMap(uint32_t(at.first), uint32_t(at.second))) << "type " << g->Type();
            const uint32_t x = uint32_t(at.first), y = uint32_t(at.second);
            const bool water = Map().IsWater(x, y), forest = Map().GetCellKind(x, y) == kCellDecoration;
            const bool fits = kind->ground == Ground::kOpenLand ? !water && !forest
                              : kind->ground == Ground::kForest ? forest
                              : kind->ground == Ground::kSea    ? water
                                                                : true;
            ASSERT_TRUE(fits) << "type " << g->Type() << " at " << x << "," << y;
        }
    }
    for (int32_t type = 0; type < GimmickTable::RowCount(); ++type)
        if (GimmickTable::Find(type)) {
            EXPECT_GE(seen[type].size(), 2u) << "type " << type << " never appeared or never moved";
        }
    DeleteAllGimmicks();
    ResetAllTables();
}

} // namespace

namespace {

// Every shipped extra, its shadow and the screen figure are drawn so that
// the clear texels of their pictures leave the map as it is: the figure
// was multiplied into the map and its shadow drawn inverted, which painted
// a black square around each extra on the map.
class DrawnGimmicksTest : public ShippedViewTest {
protected:
    void TearDown() override {
        DeleteAllGimmicks();
        GimmickAppearances().clear();
        ShippedViewTest::TearDown();
    }
};

TEST_F(DrawnGimmicksTest, ClearTexelsOfEveryExtraLeaveTheMap) {
    GimmickState& s = GimmicksOf();
    int32_t shown = 0;
    for (int32_t type = 0; type < GimmickTable::RowCount(); ++type) {
        if (!GimmickTable::Find(type))
            continue;
        SCOPED_TRACE(type);
        ClearLayers();
        Engine::ResetLayer(6);
        s.list.clear();
        if (s.MovementOf(type) == 4)
            s.list.push_back(std::make_unique<ScreenGimmick>(s, type, 0, 1024));
        else
            s.list.push_back(std::make_unique<WalkerGimmick>(s, type, 0, 12, 12, 1));
        DrawGimmicks(CurrentWorld(), 0);
        int32_t pictures = 0;
        for (int32_t n = 0; n < kDrawLayerCount; ++n) {
            const DrawLayer& layer = *Engine::Layer(n);
            for (const DrawItem& item : layer.items) {
                ++pictures;
                EXPECT_TRUE(Engine::ClearTexelsKeepPicture(item.stateBlock)) << "layer " << n;
            }
            for (const SceneRect& rect : layer.rects) {
                ++pictures;
                EXPECT_TRUE(Engine::ClearTexelsKeepPicture(rect.stateBlock)) << "layer " << n;
            }
        }
        EXPECT_GE(pictures, 1);
        shown += pictures > 0;
    }
    EXPECT_GE(shown, 8);
}

// The travellers' tile search: a goal walled off gives up once the search
// holds its bound of tiles, a few slices later rather than after the whole
// region; a way through a gap is found within the bound.
// A 200 x 200 field split by a wall at x = 100, open where y = gap.
struct WalledField {
    int32_t gap = -1;
};

bool WalledFieldWalkable(int32_t x, int32_t, void* context) {
    (void)context;
    return x != 100;
}

bool WalledFieldWithGap(int32_t x, int32_t y, void* context) {
    return x != 100 || y == static_cast<const WalledField*>(context)->gap;
}

uint32_t WalledFieldTurnCost(bool turning, void*) {
    return turning ? 2 : 1;
}

// Steps until the search ends; the slices taken.
int32_t RunWalledSearch(PathSearch& search, int32_t& state) {
    int32_t slices = 0;
    do {
        state = search.Step();
        ++slices;
    } while (state >= 0 && state != PathSearch::kFound && slices < 100000);
    return slices;
}

TEST(PathSearchTest, AWalledOffGoalGivesUpAtTheBound) {
    WalledField field;
    struct Case {
        uint32_t maxTiles;
        int32_t mostSlices;
    };
    // The land on the start's side is 100 x 200 tiles: unbounded, the search
    // takes it all (some 20000 tiles, 16 a slice).
    for (const Case c : {Case{1000, 80}, Case{4000, 300}, Case{100000, 1400}}) {
        PathSearch search(WalledFieldWalkable, WalledFieldTurnCost, &field);
        search.SetNodesPerStep(16);
        ASSERT_TRUE(search.Start(10, 10, 190, 10, 200, 200, c.maxTiles));
        int32_t state = 0;
        const int32_t slices = RunWalledSearch(search, state);
        EXPECT_LT(state, 0) << c.maxTiles;
        EXPECT_LE(slices, c.mostSlices) << c.maxTiles;
        EXPECT_GT(slices, c.mostSlices / 4) << c.maxTiles;
        search.Stop();
        EXPECT_EQ(search.State(), PathSearch::kIdle);
    }
}

TEST(PathSearchTest, AWayThroughAGapIsFoundWithinTheBound) {
    WalledField field;
    field.gap = 40;
    PathSearch search(WalledFieldWithGap, WalledFieldTurnCost, &field);
    search.SetNodesPerStep(16);
    ASSERT_TRUE(search.Start(10, 10, 190, 10, 200, 200, 20000));
    int32_t state = 0;
    RunWalledSearch(search, state);
    ASSERT_EQ(state, PathSearch::kFound);
    const auto path = search.Path();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), std::make_pair(190, 10));
    EXPECT_EQ(path.back(), std::make_pair(10, 10));
    bool throughGap = false;
    for (const auto& [x, y] : path)
        throughGap = throughGap || (x == 100 && y == 40);
    EXPECT_TRUE(throughGap);
}

} // namespace
