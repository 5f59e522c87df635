/*
 * Checks the state behind the map view: its defaults and lookup tables, the colours it yields for
 * players, water and objects, and its saved section. MapViewOf() gives the state the colour
 * functions consult, so a test sets a player's shown flag there first and asks for the colour
 * afterwards. The section tests write a stream to memory and read it into a separate MapViewState,
 * which keeps its defaults wherever the stream is silent. Colours carry alpha in the top byte, and
 * -1 means no colour.
 */
#include "data/generated/economy_tables.h"
#include "tests/view/view_state_fixture.h"
#include "tests/world/world_fixture.h"
#include "view/map_view_state.h"
#include "world/building.h"
#include "world/player.h"
#include "world/small_static_objects.h"
#include "world/yearly_modifiers.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

class MapViewStateTest : public WorldTest {};

TEST_F(MapViewStateTest, DefaultsAndTables) {
    MapViewState& v = MapViewOf();
    EXPECT_EQ(v.detailedTerrain, 1);
    EXPECT_EQ(v.showBuildings, 1);
    EXPECT_EQ(v.showTrees, 1);
    EXPECT_EQ(v.waterDetail, 2);
    EXPECT_EQ(v.viewToggle, 1u);
    for (uint8_t shown : v.colourShown)
        EXPECT_EQ(shown, 0);
    EXPECT_EQ(v.water[7].periodA, 19u);
    EXPECT_EQ(v.water[7].colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(v.water[3].turnsB, 4.89f);

    // A full turn is 256 steps, so entry 64 is a quarter turn, 128 a half and 192 three quarters.
    const auto& sine = SineTable();
    EXPECT_NEAR(sine[64], 1.0f, 1e-5f);
    EXPECT_NEAR(sine[128], 0.0f, 1e-5f);
    EXPECT_NEAR(sine[192], -1.0f, 1e-5f);

    // Records 1 to 16 form a 4 x 4 grid of squares with side c, counted row by row: record 6 is
    // column 1 of row 1 and starts at (c, c), and record 16 ends at (4c, 4c). The side halves with
    // each variant: 64, 32, 16.
    for (int32_t variant : {0, 1, 2}) {
        const auto& r = GetZoomLayoutRecord(variant);
        const int32_t c = 64 >> variant;
        EXPECT_EQ(r[1].left, 0);
        EXPECT_EQ(r[6].left, c);
        EXPECT_EQ(r[6].top, c);
        EXPECT_EQ(r[16].right, 4 * c);
        EXPECT_EQ(r[16].bottom, 4 * c);
        EXPECT_EQ(r[0].left, r[16].left);
        EXPECT_EQ(r[25].right, 0);
    }
    // Variants outside 0..2 are clamped.
    EXPECT_EQ(GetZoomLayoutRecord(7)[1].right, 16);
    // -1 becomes variant 0, whose first square is 64 wide; 7 above became variant 2, with 16.
    EXPECT_EQ(GetZoomLayoutRecord(-1)[1].right, 64);
}

TEST_F(MapViewStateTest, ColourShownRequestsRedrawOnlyOnChange) {
    MapViewState& v = MapViewOf();
    v.partialRedraw = 0;
    // The flag starts at 0, so hiding the player again succeeds without asking for a redraw. The
    // return value tells whether the slot exists, not whether anything changed.
    EXPECT_TRUE(v.SetPlayerColourShown(2, false));
    EXPECT_EQ(v.partialRedraw, 0);
    EXPECT_TRUE(v.SetPlayerColourShown(2, true));
    EXPECT_EQ(v.partialRedraw, 1);
    // Slot 4, the neutral company, is the last one accepted; 5 is refused.
    EXPECT_FALSE(v.SetPlayerColourShown(5, true));

    // The toggle steps by one and keeps the lowest bit, so a value other than 0 or 1 falls back
    // into that pair: 2 gives 1 and 7 gives 0.
    for (uint32_t start : {0u, 1u, 2u, 7u}) {
        v.viewToggle = start;
        v.ToggleOverlay();
        EXPECT_EQ(v.viewToggle, (start + 1) % 2) << start;
    }
}

TEST_F(MapViewStateTest, PlayerDrawColour) {
    InvalidatePlayerColours();
    // The neutral company takes colour 4; a slot without a player none.
    EXPECT_EQ(GetPlayerDrawColour(4, false), -1);
    // Passing true asks for the colour regardless of the shown flag, which is still 0 here. With
    // false the same colour appears once the flag is set, as checked below.
    EXPECT_EQ(uint32_t(GetPlayerDrawColour(4, true)), 0xFFFF00FFu);
    EXPECT_EQ(GetPlayerDrawColour(1, true), -1);
    EXPECT_EQ(GetPlayerDrawColour(9, true), -1);
    MapViewOf().SetPlayerColourShown(4, true);
    EXPECT_EQ(uint32_t(GetPlayerDrawColour(4, false)), 0xFFFF00FFu);
    EXPECT_EQ(GetPlayerColour(5), 0xFFFFFFFFu);
}

TEST_F(MapViewStateTest, WaterColoursFromTheTable) {
    WaterColorTable::Clear();
    ValueTable colour;
    colour.Resize(3, 1);
    colour.SetCell(0, 0, 10);
    colour.SetCell(1, 0, 20);
    colour.SetCell(2, 0, 30);
    WaterColorTable::GetOrCreateRow(1)->Color = colour;
    // The colours are looked up from what this call builds, so it has to follow the change to the
    // table. The three cells become red, green and blue under full alpha: 10, 20, 30 give 0A, 14,
    // 1E.
    InitMapViewTables();
    EXPECT_EQ(GetWaterColour(1), 0xFF0A141Eu);
    // A row without a record, and indices beyond the rows, are black.
    EXPECT_EQ(GetWaterColour(0), 0xFF000000u);
    EXPECT_EQ(GetWaterColour(2), 0xFF000000u);
    EXPECT_EQ(GetWaterColour(1000), 0xFF000000u);
    // Clear the row and build again, so that later tests do not see this colour.
    WaterColorTable::Clear();
    InitMapViewTables();
}

TEST_F(MapViewStateTest, SectionHoldsTheThreeChunks) {
    MapViewState& v = MapViewOf();
    v.overlayFrame = 7;
    v.overlaySet = 3;
    v.water[5].periodB = 41;
    v.water[5].amplitudeY = 2.5f;
    v.water[0].textureC = 9;
    const std::vector<uint8_t> bytes = StoreStream([&] { EXPECT_TRUE(v.Serialize()); });
    const auto chunks = TopChunks(bytes);
    ASSERT_EQ(chunks.size(), 3u);
    // A chunk's size counts its own 8-byte header. The 16 bytes after it are two 4-byte fields,
    // each preceded by a 4-byte length; in WP2 one length precedes 576 bytes of water records. The
    // tag holds its first letter in the highest of the three bytes used.
    EXPECT_EQ(chunks[0], std::make_pair(ChunkTag("WP1"), 8u + 16u));
    EXPECT_EQ(chunks[0].first, 0x00575031u);
    EXPECT_EQ(chunks[1], std::make_pair(ChunkTag("WP2"), 8u + 580u));
    // The closing chunk has tag 0 and nothing but its header.
    EXPECT_EQ(chunks[2], std::make_pair(0u, 8u));

    MapViewState loaded;
    ASSERT_TRUE(LoadStream(bytes, [&] { EXPECT_TRUE(loaded.Serialize()); }));
    EXPECT_EQ(loaded.overlayFrame, 7u);
    EXPECT_EQ(loaded.overlaySet, 3u);
    EXPECT_EQ(loaded.water[5].periodB, 41u);
    EXPECT_EQ(loaded.water[5].amplitudeY, 2.5f);
    EXPECT_EQ(loaded.water[0].textureC, 9u);
}

// Chunks in another order, short and long blocks and unknown tags: each
// block goes where its tag says and keeps what the file does not cover.
TEST_F(MapViewStateTest, LoadTakesChunksByTagAndKeepsUncoveredBytes) {
    // The block starts as zeros, so whatever part of the second record it still covers after the
    // cut loads as 0, not as a default.
    std::vector<uint8_t> records(576, 0);
    WaterAnimation changed;
    changed.periodA = 5;
    kWaterAnimationLayout.Store(changed, records);
    records.resize(100); // the first record and a little of the second
    std::vector<uint8_t> frame(8, 0);
    frame[0] = 4;
    const std::vector<uint8_t> bytes = StoreStream([&] {
        // A tag the section does not know; loading has to step over its contents to find WP2
        // behind it.
        StoreSizedChunk(ChunkTag("xyz"), {1, 2, 3});
        StoreSizedChunk(ChunkTag("WP2"), records);
        uint32_t tag = ChunkTag("WP1");
        BeginChunk(tag);
        TransferSized(frame.data(), 8); // longer than the field
        EndChunk();
        StoreEndChunk();
    });
    MapViewState loaded;
    // A value that is neither the default nor 0, so that the 0 expected below can come from the
    // stream alone.
    loaded.water[1].periodA = 77;
    ASSERT_TRUE(LoadStream(bytes, [&] { EXPECT_TRUE(loaded.Serialize()); }));
    EXPECT_EQ(loaded.water[0].periodA, 5u);
    EXPECT_EQ(loaded.water[1].periodA, 0u);         // covered by the short block
    EXPECT_FLOAT_EQ(loaded.water[1].turnsA, 3.22f); // not covered
    EXPECT_EQ(loaded.water[7].periodA, 19u);
    // The first four of the eight bytes fill the field, lowest byte first, which gives 4; the
    // surplus must not spill into overlaySet.
    EXPECT_EQ(loaded.overlayFrame, 4u);
    EXPECT_EQ(loaded.overlaySet, 0u);
}

TEST_F(MapViewStateTest, LoadedWaterIsSanitisedWhereUsed) {
    WaterAnimation w;
    w.periodA = 0;
    w.periodB = 0;
    w.shiftAU = std::numeric_limits<float>::quiet_NaN();
    w.amplitudeX = std::numeric_limits<float>::infinity();
    WaterAnimation loaded;
    // Image gives the record's stored bytes and Load reads them back, so the bad values take the
    // same layout as in a saved game.
    kWaterAnimationLayout.Load(kWaterAnimationLayout.Image(w), loaded);
    // The bytes are kept as they are...
    EXPECT_EQ(loaded.periodA, 0u);
    EXPECT_TRUE(std::isnan(loaded.shiftAU));
    // ...and the values used are safe.
    const WaterAnimation s = loaded.Sanitised();
    // A period of 0 is raised to 1, and a float that is not finite becomes 0. Finite values such
    // as amplitudeY pass through unchanged.
    EXPECT_EQ(s.periodA, 1u);
    EXPECT_EQ(s.periodB, 1u);
    EXPECT_EQ(s.shiftAU, 0.0f);
    EXPECT_EQ(s.amplitudeX, 0.0f);
    EXPECT_FLOAT_EQ(s.amplitudeY, 21.0f);
}

} // namespace

namespace {

TEST_F(MapViewStateTest, ObjectOwnerColourByKind) {
    InvalidatePlayerColours();
    MapViewOf().SetPlayerColourShown(4, true);
    struct Case {
        int32_t subtype;
        uint32_t expected;
    };
    // Kinds 0, 1, 2, 6 and 8 take the owner's colour; 3, 4, 5 and 11 give white even though the
    // owner's colour is shown.
    const Case cases[] = {
        {0, 0xFFFF00FFu}, {1, 0xFFFF00FFu}, {2, 0xFFFF00FFu}, {3, 0xFFFFFFFFu},  {4, 0xFFFFFFFFu},
        {5, 0xFFFFFFFFu}, {6, 0xFFFF00FFu}, {8, 0xFFFF00FFu}, {11, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        Building building(c.subtype);
        building.SetOwner(4);
        EXPECT_EQ(uint32_t(GetObjectOwnerColour(building)), c.expected) << c.subtype;
    }
    // A hidden owner: nothing, but white under the factory's alpha.
    MapViewOf().SetPlayerColourShown(4, false);
    Building factory(1), storage(6);
    factory.SetOwner(4);
    storage.SetOwner(4);
    // Kind 6 reports -1 for a hidden owner. Cast to uint32_t, -1 has the same bits as opaque
    // white, so this comparison is made without the cast.
    EXPECT_EQ(GetObjectOwnerColour(storage), -1);
    EXPECT_EQ(uint32_t(GetObjectOwnerColour(factory)), 0xFFFFFFFFu);
    // An owner outside the companies has no colour.
    storage.SetOwner(-1);
    EXPECT_EQ(GetObjectOwnerColour(storage), -1);
}

// A kind-1 object that fades in, as a site under construction does.
class FadingBuilding : public Building {
public:
    explicit FadingBuilding(uint8_t alpha) : Building(1), alpha_(alpha) {}
    uint8_t GetDrawAlpha() const override { return alpha_; }

private:
    uint8_t alpha_;
};

// A kind-2 object (a station) that may still be planned.
class PlannedStation : public Building {
public:
    PlannedStation() : Building(2) {}
    bool IsUnderConstruction() const override { return planned; }
    bool planned = false;
};

TEST_F(MapViewStateTest, OwnerColourShowsFadingAndConstruction) {
    GlobalConstantsRow* constants = GlobalConstantsTable::GetOrCreateRow(0);
    // Row 0 is shared with the other tests, so its value is copied here and written back at the
    // end.
    const ValueTable saved = constants->RouteUnderConstructionColor;
    constants->RouteUnderConstructionColor.Resize(4, 1);
    // The cells hold 0x40 to 0x43, one byte each with the first highest, alpha included, which
    // makes 0x40414243.
    for (uint32_t i = 0; i < 4; ++i)
        constants->RouteUnderConstructionColor.SetCell(i, 0, float(0x40 + i));
    const uint32_t building = GetRouteUnderConstructionColor();
    ASSERT_EQ(building, 0x40414243u);
    InvalidatePlayerColours();
    MapViewOf().SetPlayerColourShown(4, true);
    const uint32_t owner = GetPlayerColour(4);

    // The fading kind keeps its alpha over the owner's colour, or over white
    // while the owner's colour is hidden.
    FadingBuilding half(0x7F), full(0xFF);
    half.SetOwner(4);
    full.SetOwner(4);
    // The alpha byte comes from the object and the other three from the owner: 0x7F over
    // 0xFFFF00FF gives 0x7FFF00FF.
    EXPECT_EQ(uint32_t(GetObjectOwnerColour(half)), 0x7F000000u | (owner & 0xFFFFFFu));
    EXPECT_EQ(uint32_t(GetObjectOwnerColour(full)), 0xFF000000u | (owner & 0xFFFFFFu));

    // A planned station, a provisional water tower and track end show the
    // under-construction colour, whether or not the owner's colour shows;
    // built ones their owner's colour.
    PlannedStation station;
    WaterTower tower;
    TrackEndPiece end;
    const auto setBuilding = [&](bool on) {
        station.planned = on;
        tower.SetProvisional(on);
        end.SetProvisional(on);
    };
    MapObject* objects[] = {&station, &tower, &end};
    for (MapObject* o : objects)
        o->SetOwner(4);
    struct Case {
        bool underConstruction, shown;
        uint32_t expected;
    };
    // Construction is decided before the shown flag is looked at, so the first two cases agree. In
    // the last, 0xFFFFFFFF is also what -1 looks like after the cast.
    const Case cases[] = {
        {true, true, building}, {true, false, building}, {false, true, owner}, {false, false, 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        setBuilding(c.underConstruction);
        MapViewOf().SetPlayerColourShown(4, c.shown);
        for (MapObject* o : objects)
            EXPECT_EQ(uint32_t(GetObjectOwnerColour(*o)), c.expected)
                << o->GetSubtype() << " " << c.underConstruction << c.shown;
    }
    MapViewOf().SetPlayerColourShown(4, false);
    half.SetOwner(4);
    // White under the object's own alpha, which sets this result apart from -1.
    EXPECT_EQ(uint32_t(GetObjectOwnerColour(half)), 0x7FFFFFFFu);
    constants->RouteUnderConstructionColor = saved;
}

} // namespace
