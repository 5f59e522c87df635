/*
 * Checks how a loose WorldCell borrows rows from the shared pools behind Rows(), and how route
 * data is packed into such a row. A cell carries only a reference: RowBits() is the row index plus
 * one, and zero means no row. ChangeKind decides which pool the cell uses, the setters take or
 * fill a row there, and clearing the last content hands it back, which the tests see through
 * FreeHead(). Index checks such as row 0 coming first rely on each test starting with fresh pools.
 * Route changes also raise the network flags on Map(), which tests clear between steps.
 */
#include "world/cell_rows.h"

#include "files/chunk_stream.h"
#include "files/memory_stream.h"
#include "tests/files/memory_save.h"
#include "world/span_piece.h"
#include "world_fixture.h"

#include <bit>
#include <utility>

namespace {

class CellRowsTest : public WorldTest {};

// Released rows are used up before the pool grows: once 1 and 0 are back, the next two calls
// return 0 and 1, and only the third extends the pool to row 3.
TEST_F(CellRowsTest, PoolsHandOutReleasedRowsFirst) {
    CellRowPool<PlainRow>& pool = Rows().plain;
    EXPECT_EQ(pool.Alloc(), 0u);
    EXPECT_EQ(pool.Alloc(), 1u);
    EXPECT_EQ(pool.Alloc(), 2u);
    pool.Release(1);
    pool.Release(0);
    EXPECT_EQ(pool.Alloc(), 0u);
    EXPECT_EQ(pool.Alloc(), 1u);
    EXPECT_EQ(pool.Alloc(), 3u);
    ResetCellRows();
    // A reset pool already counts one row although none is handed out; that row 0 is what the next
    // Alloc returns.
    EXPECT_EQ(pool.Size(), 1u);
    EXPECT_EQ(pool.Alloc(), 0u);
}

TEST_F(CellRowsTest, AttachingToPlainCellTakesAndReleasesRow) {
    WorldCell cell;
    SetAttachment(cell, 0x180001, 0);
    EXPECT_NE(cell.RowBits(), 0u);
    EXPECT_EQ(GetSlotObject(cell, 0), 0x180001u);
    SetAttachment(cell, 0, 0);
    EXPECT_EQ(cell.RowBits(), 0u);
    // Row 0 is the first a pool hands out, so a free head of 0 tells that both the plain row and
    // its attachment row came back.
    EXPECT_EQ(Rows().plain.FreeHead(), 0u);
    EXPECT_EQ(Rows().attachment.FreeHead(), 0u);
}

TEST_F(CellRowsTest, KindChangesCarryAttachmentsAndFreeRows) {
    uint32_t signalsDeleted = 0;
    // Ids are summed rather than flagged, so deleting signal 9 twice would show as 18.
    Services().deleteSignal = [&](uint32_t id) { signalsDeleted += id; };
    WorldCell cell;
    cell.word1 = 0x1FF; // bits that survive every change
    SetAttachment(cell, 0x180005, 1);
    ChangeKind(cell, kCellRoute);
    EXPECT_EQ(GetSlotObject(cell, 1), 0x180005u);
    EXPECT_EQ(Rows().plain.FreeHead(), 0u) << "the plain row was released";
    SetRouteSignal(cell, 9);
    ChangeKind(cell, kCellPlain);
    EXPECT_EQ(signalsDeleted, 9u);
    EXPECT_EQ(GetSlotObject(cell, 1), 0x180005u);
    EXPECT_EQ(cell.word1 & 0x1FF, 0x1FFu);
}

TEST_F(CellRowsTest, ChangeBetweenRowKindsReleasesOldRow) {
    // A footprint that still names a building becomes a waterway: the
    // footprint row is released rather than read from the waterway pool.
    WorldCell cell;
    ChangeKind(cell, kCellFootprint);
    SetFootprintBuilding(cell, 0x80007);
    // RowBits() holds index plus one, so one is taken off before comparing with the pool's free
    // head.
    uint32_t footprintRow = cell.RowBits() - 1;
    ChangeKind(cell, kCellWaterway);
    EXPECT_EQ(cell.RowBits(), 0u);
    EXPECT_EQ(Rows().footprint.FreeHead(), footprintRow);
    EXPECT_EQ(GetCellBuilding(cell), 0u);
    SetWaterwayValue(cell, 3);
    ChangeKind(cell, kCellDecoration);
    EXPECT_EQ(cell.RowBits(), 0u);
    // The cell is no longer a waterway, so the getter must answer 0 instead of reading the value 3
    // from the released row.
    EXPECT_EQ(GetWaterwayValue(cell), 0u);
}

TEST_F(CellRowsTest, DecorationTakesNoAttachmentRow) {
    WorldCell cell;
    ChangeKind(cell, kCellDecoration);
    uint32_t before = Rows().attachment.Size();
    SetAttachment(cell, 0x180001, 0);
    // The same attachment is set twice because a row taken and lost on each call would make the
    // pool grow.
    SetAttachment(cell, 0x180001, 0);
    EXPECT_EQ(Rows().attachment.Size(), before);
    EXPECT_EQ(Rows().attachment.FreeHead(), 0u);
}

// The row is freed only when both the building and the attachments are gone. Clearing the building
// first must keep it, or the attachment would be lost with it.
TEST_F(CellRowsTest, FootprintRowLivesWhileItHoldsSomething) {
    WorldCell cell;
    ChangeKind(cell, kCellFootprint);
    SetFootprintBuilding(cell, 0x80002);
    SetAttachment(cell, 0x180001, 0);
    SetFootprintBuilding(cell, 0);
    EXPECT_NE(cell.RowBits(), 0u);
    SetAttachment(cell, 0, 0);
    EXPECT_EQ(cell.RowBits(), 0u);
}

TEST_F(CellRowsTest, TrackTypeOnlyMovesForward) {
    RouteBuilderTable::Clear();
    auto addRow = [](int32_t row, int32_t year, bool line) {
        RouteBuilderRow* r = RouteBuilderTable::GetOrCreateRow(row);
        r->StartYear = year;
        r->OverheadLine = line;
    };
    addRow(1, 1850, false);
    addRow(2, 1900, false);
    addRow(3, 1920, true);
    addRow(4, 1950, false);
    WorldCell cell;
    ChangeKind(cell, kCellRoute);
    struct Step {
        uint32_t to, expected;
        bool flag;
    };
    // Each step continues from the type the last one left. Type 1 is refused after 2 as older, and
    // 4 is refused after 3 although 1950 is later, since it lacks the overhead line that 3 has.
    // The flag rises when track appears (0 to 2) or vanishes (3 to 0), not on the upgrade from 2
    // to 3.
    const Step steps[] = {{2, 2, true}, {1, 2, false}, {3, 3, false}, {4, 3, false}, {0, 0, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.to);
        Map().ClearTrackNetworkChanged();
        SetRouteType(cell, 1, s.to);
        EXPECT_EQ(GetRouteType(cell, 1), s.expected);
        EXPECT_EQ(Map().TrackNetworkChanged(), s.flag);
    }
    RouteBuilderTable::Clear();
}

TEST_F(CellRowsTest, DirectionChangesRaiseFlags) {
    WorldCell cell;
    ChangeKind(cell, kCellRoute);
    SetRouteDirections(cell, 2, 5);
    EXPECT_TRUE(Map().RoadNetworkChanged());
    Map().ClearRoadNetworkChanged();
    SetRouteDirections(cell, 8, 5);
    EXPECT_FALSE(Map().RoadNetworkChanged());
    // Going from directions 5 to none on layer 2 counts as a road change, and the track flag stays
    // down throughout.
    SetRouteDirections(cell, 2, 0);
    EXPECT_TRUE(Map().RoadNetworkChanged());
    EXPECT_FALSE(Map().TrackNetworkChanged());
}

TEST_F(CellRowsTest, EdgeHeights) {
    WorldCell cell;
    ChangeKind(cell, kCellRoute);
    int32_t heights[4];
    EXPECT_TRUE(GetEdgeHeights(cell, heights));
    EXPECT_EQ(heights[0], -1);
    // The start value 42 is no height used here, so the later check for 2 proves that the call
    // wrote its result.
    int32_t common = 42;
    EXPECT_FALSE(GetCommonEdgeHeight(cell, common));
    SetEdgeHeights(cell, 2, 5);
    EXPECT_EQ(GetEdgeHeight(cell, 4), -1) << "sub-kind 0 carries no heights";
    SetRouteSubKind(cell, 1);
    // The arguments are height 2 and edge mask 5, which is edges 1 and 4. Edge 2 stays at -1,
    // meaning unset, and unset edges do not spoil the common height. Giving edge 2 the height 3
    // below leaves two different heights, so there is no common one.
    SetEdgeHeights(cell, 2, 5);
    EXPECT_EQ(GetEdgeHeight(cell, 1), 2);
    EXPECT_EQ(GetEdgeHeight(cell, 4), 2);
    EXPECT_EQ(GetEdgeHeight(cell, 2), -1);
    EXPECT_EQ(GetEdgeHeightMatchMask(cell, 2), 5u);
    EXPECT_TRUE(GetCommonEdgeHeight(cell, common));
    EXPECT_EQ(common, 2);
    SetEdgeHeights(cell, 3, 2);
    EXPECT_FALSE(GetCommonEdgeHeight(cell, common));
}

TEST_F(CellRowsTest, RouteFieldsStayInTheirBits) {
    WorldCell cell;
    ChangeKind(cell, kCellRoute);
    SetRouteSubKind(cell, 3);
    SetRouteDirections(cell, 1, 15);
    SetRouteDirections(cell, 2, 10);
    SetLayerTag(cell, 1, 7);
    SetLayerTag(cell, 2, 0);
    SetRouteFlagA(cell, 1, true);
    SetRouteFlagB(cell, 2, true);
    // Oversized values are cut to their field: 0x1FF keeps its low byte 0xFF, and the node id
    // 0x12345 below keeps its low 16 bits, 0x2345.
    SetRouteByte(cell, 0x1FF);
    SetCellBuilding(cell, 0x80000 + 77);
    SetTileNodeId(cell, 0x12345);
    EXPECT_EQ(GetRouteSubKind(cell), 3u);
    EXPECT_EQ(GetRouteDirections(cell, 1), 15u);
    EXPECT_EQ(GetRouteDirections(cell, 2), 10u);
    EXPECT_EQ(GetLayerTag(cell, 1), 7u);
    EXPECT_EQ(GetLayerTag(cell, 2), 0u);
    EXPECT_TRUE(GetRouteFlagA(cell, 1));
    EXPECT_FALSE(GetRouteFlagA(cell, 2));
    EXPECT_TRUE(GetRouteFlagB(cell, 2));
    EXPECT_FALSE(GetRouteFlagB(cell, 1));
    EXPECT_EQ(GetRouteByte(cell), 0xFFu);
    EXPECT_EQ(GetCellBuilding(cell), 0x80000u + 77);
    EXPECT_EQ(GetTileNodeId(cell), 0x2345u);
    // A layer without saved directions answers -1, which cannot be mistaken for an empty mask of
    // 0.
    EXPECT_EQ(GetSavedDirections(cell, 3), -1);
    SnapshotRouteRows();
    EXPECT_EQ(GetSavedDirections(cell, 1), 15);
    EXPECT_EQ(GetSavedDirections(cell, 2), 10);
}

// Each layer field lies in its own bits of the row's words, one copy for the
// rail layer and one for the road layers; other layers keep none.
TEST_F(CellRowsTest, LayerFieldsTakeTheirOwnBits) {
    using Setter = void (*)(WorldCell&, uint32_t, uint32_t);
    using Getter = uint32_t (*)(const WorldCell&, uint32_t);
    struct Case {
        const char* what;
        Setter set;
        Getter get;
        // A member pointer selects the word of the row to watch, so one loop can serve fields in
        // both bits and saved.
        uint32_t RouteCell::*word;
        uint32_t railBits;
        uint32_t roadBits;
    };
    const Case cases[] = {
        {"route type", static_cast<Setter>(SetRouteType), static_cast<Getter>(GetRouteType), &RouteCell::bits,
         31u << 9, 31u << 4},
        {"directions", static_cast<Setter>(SetRouteDirections), static_cast<Getter>(GetRouteDirections),
         &RouteCell::bits, 15u << 18, 15u << 14},
        {"layer tag", static_cast<Setter>(SetLayerTag), static_cast<Getter>(GetLayerTag), &RouteCell::bits,
         7u << 25, 7u << 22},
        {"saved directions", static_cast<Setter>(SetSavedDirections),
         [](const WorldCell& cell, uint32_t layer) { return uint32_t(GetSavedDirections(cell, layer)); },
         &RouteCell::saved, 15u, 15u << 4},
        {"saved route type", static_cast<Setter>(SetSavedRouteType), static_cast<Getter>(GetSavedRouteType),
         &RouteCell::saved, 31u << 13, 31u << 8},
    };
    for (const Case& c : cases) {
        for (const auto& [layer, bits] :
             {std::pair{1u, c.railBits}, std::pair{2u, c.roadBits}, std::pair{3u, 0u}}) {
            WorldCell cell;
            ChangeKind(cell, kCellRoute);
            const RouteCell* row = RouteRowOf(cell);
            ASSERT_NE(row, nullptr);
            const uint32_t before = row->*c.word;
            // All ones are written so that a setter that does not mask its value would spill into
            // neighbouring fields. The XOR with the earlier word then shows exactly the bits that
            // changed.
            c.set(cell, layer, 0xFFFFFFFF);
            EXPECT_EQ((row->*c.word) ^ before, bits) << c.what << " on layer " << layer;
            // The getter is checked only for a non-empty mask, as shifting by countr_zero(0),
            // which is 32, would be undefined. For 31 << 9 the shift is 9 and the expected value
            // 31.
            if (bits != 0) {
                EXPECT_EQ(c.get(cell, layer), bits >> std::countr_zero(bits))
                    << c.what << " on layer " << layer;
            }
            c.set(cell, layer, 0);
            EXPECT_EQ(row->*c.word, before) << c.what << " on layer " << layer;
        }
    }
}

TEST_F(CellRowsTest, RouteRowBytesLayout) {
    RouteCell row;
    row.bits = 0x11223344;
    row.edgeHeights = 0xABCD;
    row.saved = 0x55667788;
    row.nodeId = 0x99AA;
    row.signal = 0x01020304;
    const std::vector<uint8_t> bytes = StoreSection([&] { row.Transfer(); }, ChunkTag("row"));
    ASSERT_GE(bytes.size(), size_t(RouteCell::kSize));
    // The row is the last thing stored, so it is found by counting back from the end, whatever
    // headers come before it. Words are little-endian, hence 0x44 first for 0x11223344.
    const uint8_t* p = bytes.data() + bytes.size() - RouteCell::kSize;
    EXPECT_EQ(p[0], 0x44);
    EXPECT_EQ(p[8], 0xCD);
    EXPECT_EQ(p[10], 0x88) << "the saved word sits unaligned at +10";
    EXPECT_EQ(p[14], 0xAA);
    EXPECT_EQ(p[32], 0x04);
}

} // namespace
