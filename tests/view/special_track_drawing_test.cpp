// The drawing of special track pieces with the shipped data and art: each
// piece is one picture over exactly its footprint, for every type and
// rotation, from its route type's graphic set; the overhead line comes
// second where the route type has one; the colour is the owner's, or the
// construction colour while the piece is being built; the map view's
// frame draws every piece each frame. Plain electrified track carries the
// overhead line's masts.
#include "data/database.h"
#include "data/generated/route_tables.h"
#include "data/generated/tables.h"
#include "engine/demo_scene.h"
#include "engine/draw_layers.h"
#include "engine/graphic_sets.h"
#include "engine/tiled_image.h"
#include "engine/view_hooks.h"
#include "engine/viewport.h"
#include "files/virtual_file_system.h"
#include "tests/engine/null_engine.h"
#include "tests/shipped_data.h"
#include "tests/view/shipped_view_fixture.h"
#include "transport/special_track.h"
#include "view/map_view_frame.h"
#include "view/map_view_state.h"
#include "view/overhead_masts.h"
#include "view/special_track_drawing.h"
#include "world/cell_rows.h"
#include "world/game_clock.h"
#include "world/object_manager.h"
#include "world/world.h"
#include "world/world_map.h"
#include "world/yearly_modifiers.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int32_t kNeutralOwner = 4;
constexpr uint32_t kNeutralColour = 0xFFFF00FFu; // its default company colour
constexpr int32_t kPlainTrack = 2;               // "Steel track": no overhead line
constexpr int32_t kWiredTrack = 3;               // "Electrified track"

class SpecialTrackDrawingTest : public ShippedViewTest {
protected:
    void SetUp() override {
        ShippedViewTest::SetUp();
        MapViewOf().colourShown.fill(0);
    }
};

// Every shipped type in every rotation, on every route type that names a
// graphic set: one picture exactly over the piece's footprint, a picture of
// its own for each type and rotation, and the overhead line over the same
// footprint only where the route type has one.
TEST_F(SpecialTrackDrawingTest, ShippedPiecesCoverTheirFootprint) {
    ASSERT_GT(SpecialTrackGraphicSet(kPlainTrack), 0);
    ASSERT_FALSE(RouteBuilderTable::Find(kPlainTrack)->OverheadLine);
    ASSERT_TRUE(RouteBuilderTable::Find(kWiredTrack)->OverheadLine);
    std::set<TextureHandle> pieces, lines;
    int32_t types = 0;
    for (int32_t type = 0; type < SpecialTracksTable::RowCount(); ++type) {
        if (!SpecialTracksTable::Find(type))
            continue;
        ++types;
        for (uint8_t rotation = 0; rotation < 4; ++rotation)
            for (int32_t routeType = 0; routeType < RouteBuilderTable::RowCount(); ++routeType) {
                const RouteBuilderRow* row = RouteBuilderTable::Find(routeType);
                if (!row || row->SpecialTrackGfxIndex <= 0)
                    continue;
                const std::string what = "type " + std::to_string(type) + " rotation " +
                                         std::to_string(rotation) + " route " + std::to_string(routeType);
                uint32_t w = 0, h = 0;
                ASSERT_TRUE(SpecialTrackFootprint(type, rotation, w, h)) << what;
                SpecialTrack* piece =
                    CreateSpecialTrack(10, 11, rotation, uint8_t(type), uint32_t(routeType), kNeutralOwner);
                ASSERT_NE(piece, nullptr) << what;
                ClearLayers();
                const bool wired = row->OverheadLine != 0;
                EXPECT_EQ(DrawSpecialTrack(*piece), wired ? 2 : 1) << what;
                const EngineRect footprint = FootprintRectOf(10, 11, 0, int32_t(w), int32_t(h));
                ASSERT_EQ(Items(kSpecialTrackLayer).size(), 1u) << what;
                const DrawItem& item = Items(kSpecialTrackLayer)[0];
                EXPECT_EQ((EngineRect{item.x1, item.y1, item.x2, item.y2}), footprint) << what;
                if (!wired)
                    pieces.insert(item.texture);
                ASSERT_EQ(Items(kOverheadLineLayer).size(), wired ? 1u : 0u) << what;
                if (wired) {
                    const DrawItem& line = Items(kOverheadLineLayer)[0];
                    EXPECT_EQ((EngineRect{line.x1, line.y1, line.x2, line.y2}), footprint) << what;
                    lines.insert(line.texture);
                }
                RemoveSpecialTrack(piece);
            }
    }
    EXPECT_GE(types, 3);
    EXPECT_EQ(pieces.size(), size_t(types) * 4u);
    EXPECT_EQ(lines.size(), size_t(types) * 4u);
    for (TextureHandle t : lines)
        EXPECT_EQ(pieces.count(t), 0u);
}

// The pictures of graphic set 1 give every shipped piece the footprint of
// its table, and with them installed each piece is found by them; a set
// without pictures gives no footprint.
TEST_F(SpecialTrackDrawingTest, PiecesAreFoundByTheirPicturesFootprint) {
    InstallSpecialTrackPictures(CurrentWorld());
    for (int32_t type = 0; type < SpecialTracksTable::RowCount(); ++type) {
        if (!SpecialTracksTable::Find(type))
            continue;
        for (uint8_t rotation = 0; rotation < 4; ++rotation) {
            const std::string what = "type " + std::to_string(type) + " rotation " + std::to_string(rotation);
            uint32_t w = 0, h = 0, pw = 0, ph = 0;
            ASSERT_TRUE(SpecialTrackFootprint(type, rotation, w, h)) << what;
            ASSERT_TRUE(SpecialTrackPictureFootprint(type, rotation, kSpecialTrackFindGraphicSet, pw, ph))
                << what;
            EXPECT_EQ(pw, w) << what;
            EXPECT_EQ(ph, h) << what;
            EXPECT_FALSE(SpecialTrackPictureFootprint(type, rotation, 77, pw, ph)) << what;
            SpecialTrack* piece =
                CreateSpecialTrack(10, 11, rotation, uint8_t(type), kPlainTrack, kNeutralOwner);
            ASSERT_NE(piece, nullptr) << what;
            EXPECT_EQ(FindSpecialTrackPiece(10, 11, rotation, uint8_t(type)), piece) << what;
            RemoveSpecialTrack(piece);
        }
    }
    GetSpecialTrackHooks() = {};
}

// A piece of a route type is found by the footprint of its picture in the
// graphic set the route type draws its pieces from, only with that route
// type, rotation and origin; asking for it to be redrawn has the map view
// rebuild its lists, and asking for a piece that is not there does not.
TEST_F(SpecialTrackDrawingTest, PiecesOfARouteTypeAreFoundAndRedrawn) {
    InstallSpecialTrackPictures(CurrentWorld());
    std::vector<int32_t> routeTypes;
    for (int32_t routeType = 0; routeType < RouteBuilderTable::RowCount(); ++routeType)
        if (const RouteBuilderRow* row = RouteBuilderTable::Find(routeType);
            row && row->SpecialTrackGfxIndex > 0)
            routeTypes.push_back(routeType);
    ASSERT_GE(routeTypes.size(), 2u);
    MapViewState& view = MapViewOf();
    for (int32_t type = 0; type < SpecialTracksTable::RowCount(); ++type) {
        if (!SpecialTracksTable::Find(type))
            continue;
        for (uint8_t rotation = 0; rotation < 4; ++rotation)
            for (const int32_t routeType : routeTypes) {
                const std::string what = "type " + std::to_string(type) + " rotation " +
                                         std::to_string(rotation) + " route " + std::to_string(routeType);
                const uint8_t t = uint8_t(type);
                const uint32_t route = uint32_t(routeType);
                SpecialTrack* piece = CreateSpecialTrack(10, 11, rotation, t, route, kNeutralOwner);
                ASSERT_NE(piece, nullptr) << what;
                EXPECT_EQ(FindSpecialTrackOfRouteType(10, 11, rotation, t, route), piece) << what;
                for (const int32_t other : routeTypes) {
                    if (other == routeType)
                        continue;
                    EXPECT_EQ(FindSpecialTrackOfRouteType(10, 11, rotation, t, uint32_t(other)), nullptr)
                        << what << " asked as route " << other;
                }
                EXPECT_EQ(FindSpecialTrackOfRouteType(10, 11, uint8_t((rotation + 1) % 4), t, route), nullptr)
                    << what;
                EXPECT_EQ(FindSpecialTrackOfRouteType(11, 11, rotation, t, route), nullptr) << what;
                view.partialRedraw = 0;
                EXPECT_TRUE(RedrawSpecialTrack(10, 11, rotation, t, route)) << what;
                EXPECT_EQ(view.partialRedraw, 1) << what;
                view.partialRedraw = 0;
                EXPECT_FALSE(RedrawSpecialTrack(10, 12, rotation, t, route)) << what;
                EXPECT_EQ(view.partialRedraw, 0) << what;
                RemoveSpecialTrack(piece);
                EXPECT_EQ(FindSpecialTrackOfRouteType(10, 11, rotation, t, route), nullptr) << what;
                EXPECT_FALSE(RedrawSpecialTrack(10, 11, rotation, t, route)) << what;
            }
    }
    // The footprint is asked of the route type's own graphic set.
    std::vector<int32_t> sets;
    GetSpecialTrackHooks().pictureFootprint = [&](int32_t type, int32_t rotation, int32_t set, uint32_t& w,
                                                  uint32_t& h) {
        sets.push_back(set);
        return SpecialTrackPictureFootprint(type, rotation, set, w, h);
    };
    for (const int32_t routeType : routeTypes) {
        sets.clear();
        FindSpecialTrackOfRouteType(10, 11, 0, 0, uint32_t(routeType));
        EXPECT_EQ(sets, std::vector<int32_t>{SpecialTrackGraphicSet(routeType)}) << "route " << routeType;
    }
    GetSpecialTrackHooks() = {};
}

TEST(OverheadMastField, DeadEndsAndEverySecondStraightTile) {
    struct Case {
        uint32_t pattern;
        int32_t x, y, field;
    };
    const Case cases[] = {
        {1, 3, 3, 0},  {2, 3, 3, 1},   {4, 3, 3, 2},  {8, 3, 3, 3},  {5, 3, 4, 4},   {5, 4, 3, -1},
        {10, 4, 3, 5}, {10, 3, 4, -1}, {3, 2, 2, -1}, {6, 2, 2, -1}, {15, 2, 2, -1}, {0, 2, 2, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OverheadMastField(c.pattern, c.x, c.y), c.field)
            << c.pattern << " at " << c.x << "," << c.y;
}

// Plain track of a route type with the overhead line carries masts from
// the shipped art, a foot flat with the track and the mast standing; track
// without the line, and a cell holding a layer-1 object, carries none.
TEST_F(SpecialTrackDrawingTest, ElectrifiedPlainTrackCarriesMasts) {
    WorldMap& map = GetWorldMap();
    // A run along x from 2 to 9 on row 5 (dead ends at both ends) and a
    // curve at (12, 5).
    const auto lay = [&map](uint32_t routeType) {
        for (uint32_t x = 2; x <= 9; ++x) {
            map.SetRouteKindAndClear(x, 5, 1);
            map.SetRouteType(1, x, 5, routeType);
            map.SetTrackDirections(x, 5, x == 2 ? 2 : x == 9 ? 8 : 10);
        }
        map.SetRouteKindAndClear(12, 5, 1);
        map.SetRouteType(1, 12, 5, routeType);
        map.SetTrackDirections(12, 5, 6);
    };
    const auto collect = [&map] {
        std::vector<MastRecord> masts;
        for (int32_t x = 0; x < 16; ++x)
            CollectOverheadMasts(map, x, 5, uint64_t(x), masts);
        return masts;
    };
    lay(kPlainTrack);
    EXPECT_TRUE(collect().empty());
    lay(kWiredTrack);
    const std::vector<MastRecord> masts = collect();
    // The ends 2 and 9 and the straight tiles 4, 6 and 8: a foot and a mast each.
    ASSERT_EQ(masts.size(), 10u);
    std::set<int32_t> tiles;
    std::set<const TiledImage*> pictures;
    for (size_t i = 0; i < masts.size(); ++i) {
        tiles.insert(masts[i].x);
        pictures.insert(masts[i].image);
        EXPECT_EQ(masts[i].y, 5);
        EXPECT_EQ(masts[i].layer, i % 2 == 0 ? kMastFootLayer : kMastLayer);
    }
    EXPECT_EQ(tiles, (std::set<int32_t>{2, 4, 6, 8, 9}));
    // Each end has its own pictures; the straight tiles share theirs.
    EXPECT_EQ(pictures.size(), 6u);
    ClearLayers();
    EXPECT_EQ(DrawOverheadMasts(masts), 10);
    EXPECT_EQ(Items(kMastFootLayer).size(), 5u);
    EXPECT_EQ(Items(kMastLayer).size(), 5u);
    SetAttachment(*map.FindCell(4, 5), 77, 0);
    ASSERT_EQ(map.GetLayer1Object(4, 5), 77u);
    EXPECT_EQ(collect().size(), 8u);
}

// The colour of both pictures: the construction colour while a count is
// left or the position flag is set, else the owner's company colour, or
// none (white) while the owner's colour is hidden.
TEST_F(SpecialTrackDrawingTest, OwnerOrConstructionColour) {
    const uint32_t building = GetRouteUnderConstructionColor();
    ASSERT_NE(building, kNeutralColour);
    ASSERT_NE(building, 0xFFFFFFFFu);
    struct Case {
        const char* what;
        bool count, position, shown;
        uint32_t expected;
    };
    const Case cases[] = {
        {"built, colour shown", false, false, true, kNeutralColour},
        {"built, colour hidden", false, false, false, 0xFFFFFFFFu},
        {"count left", true, false, true, building},
        {"position flag", false, true, true, building},
        {"both, colour hidden", true, true, false, building},
    };
    for (const Case& c : cases) {
        SpecialTrack* piece = CreateSpecialTrack(8, 8, 1, 0, kWiredTrack, kNeutralOwner);
        ASSERT_NE(piece, nullptr);
        piece->SetCount(c.count);
        piece->SetPositionFlag(c.position);
        MapViewOf().colourShown[kNeutralOwner] = c.shown ? 1 : 0;
        ClearLayers();
        ASSERT_EQ(DrawSpecialTrack(*piece), 2) << c.what;
        EXPECT_EQ(Items(kSpecialTrackLayer)[0].colour, c.expected) << c.what;
        EXPECT_EQ(Items(kOverheadLineLayer)[0].colour, c.expected) << c.what;
        RemoveSpecialTrack(piece);
    }
    // Counted down to nothing, the piece takes its owner's colour again.
    SpecialTrack* piece = CreateSpecialTrack(8, 8, 0, 0, kPlainTrack, kNeutralOwner);
    ASSERT_NE(piece, nullptr);
    MapViewOf().colourShown[kNeutralOwner] = 1;
    piece->SetCount(true);
    while (piece->GetCount() > 0) {
        EXPECT_EQ(SpecialTrackColour(*piece), building);
        piece->DecrementCount();
    }
    EXPECT_EQ(SpecialTrackColour(*piece), kNeutralColour);
}

// A route type without a graphic set of its own, or without a row, draws
// nothing rather than the placeholder; so does a set number beyond the
// sets' byte, rather than the set it would wrap to.
TEST_F(SpecialTrackDrawingTest, NoPictureWithoutAGraphicSet) {
    SpecialTrack* piece = CreateSpecialTrack(8, 8, 0, 0, kPlainTrack, kNeutralOwner);
    ASSERT_NE(piece, nullptr);
    for (uint32_t routeType : {0u, 8u, 999u}) {
        piece->SetRouteType(routeType);
        ClearLayers();
        EXPECT_EQ(DrawSpecialTrack(*piece), 0) << routeType;
        EXPECT_TRUE(Items(kSpecialTrackLayer).empty()) << routeType;
    }
    piece->SetRouteType(kPlainTrack);
    RouteBuilderTable::GetOrCreateRow(kPlainTrack)->SpecialTrackGfxIndex =
        256 + SpecialTrackGraphicSet(kPlainTrack);
    ClearLayers();
    EXPECT_EQ(DrawSpecialTrack(*piece), 0);
}

// The map view's frame draws every piece on the map each frame, on the
// kept picture as on a full redraw, and a removed piece no more.
TEST_F(SpecialTrackDrawingTest, EveryFrameDrawsEveryPiece) {
    SpecialTrack* a = CreateSpecialTrack(8, 8, 0, 0, kWiredTrack, kNeutralOwner);
    SpecialTrack* b = CreateSpecialTrack(14, 12, 2, 1, kPlainTrack, kNeutralOwner);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (int frame = 0; frame < 2; ++frame) {
        RenderMapFrame(CurrentWorld());
        EXPECT_EQ(Items(kSpecialTrackLayer).size(), 2u) << frame;
    }
    RemoveSpecialTrack(b);
    RenderMapFrame(CurrentWorld());
    EXPECT_EQ(Items(kSpecialTrackLayer).size(), 1u);
    EXPECT_EQ(DrawAllSpecialTracks(), 2); // the piece and its overhead line
}

// The frame's pass finds the pieces in slot order, as a pass over every
// building does: a new piece in a freed slot before the others, one put in
// a slot past them, and the pieces left after some are removed.
TEST_F(SpecialTrackDrawingTest, EveryFrameDrawsThePiecesInSlotOrder) {
    struct Drawn {
        uint32_t orderKey;
        TextureHandle texture;
        int32_t x1, y1;
        bool operator==(const Drawn&) const = default;
    };
    auto layer = [] {
        std::vector<Drawn> out;
        for (const DrawItem& item : Items(kSpecialTrackLayer))
            out.push_back({item.orderKey, item.texture, item.x1, item.y1});
        return out;
    };
    // The pieces as a pass over every building finds and draws them.
    auto scanned = [&] {
        ClearLayers();
        int32_t n = 0;
        for (const SpecialTrack* piece : BuildingsOf<SpecialTrack>(kSpecialTrackSubtype))
            n += DrawSpecialTrack(*piece);
        std::vector<Drawn> out = layer();
        ClearLayers();
        EXPECT_EQ(DrawAllSpecialTracks(), n);
        return out;
    };
    std::vector<SpecialTrack*> pieces;
    for (int32_t i = 0; i < 4; ++i) {
        pieces.push_back(
            CreateSpecialTrack(2 + 6 * i, 4 + 2 * i, uint8_t(i % 4), 0, kPlainTrack, kNeutralOwner));
        ASSERT_NE(pieces.back(), nullptr);
    }
    struct Step {
        const char* what;
        std::function<void()> change;
        size_t drawn;
    };
    const Step steps[] = {
        {"four pieces", [] {}, 4},
        {"the first removed", [&] { RemoveSpecialTrack(pieces[0]); }, 3},
        {"a piece in the freed slot",
         [&] { ASSERT_NE(CreateSpecialTrack(20, 20, 1, 0, kWiredTrack, kNeutralOwner), nullptr); }, 4},
        {"a piece at a slot past the others",
         [&] {
             auto* late = dynamic_cast<SpecialTrack*>(
                 CreateMapObject(kCategoryBuilding, kSpecialTrackSubtype,
                                 MakeObjectHandle(uint32_t(kCategoryBuilding), 300)));
             ASSERT_NE(late, nullptr);
             ASSERT_TRUE(late->PlacePiece(26, 26, 0, 0, kPlainTrack));
         },
         5},
        {"a middle one removed", [&] { RemoveSpecialTrack(pieces[2]); }, 4},
    };
    for (const Step& step : steps) {
        step.change();
        const std::vector<Drawn> expected = scanned();
        EXPECT_EQ(expected.size(), step.drawn) << step.what;
        EXPECT_TRUE(layer() == expected) << step.what;
    }
}

} // namespace
