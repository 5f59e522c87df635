/*
 * Checks a list of tiles joined by straight segments: how it grows, is searched, edited and
 * walked, and what it becomes when stored and read back. Make builds the lists, Save and Load pass
 * them through an in-memory stream, and RoutePayload finds the point in the saved bytes from which
 * the image tests count their offsets. Two ways of counting meet here: FindTile and
 * GetDirectionsAt number positions from 1, with 0 for no match, while Get, SetValue and the edits
 * number entries from 0.
 */
#include "files/chunk_stream.h"
#include "files/memory_stream.h"
#include "platform/endian.h"
#include "tests/files/memory_save.h"
#include "transport/transport_log.h"
#include "transport/waypoint_list.h"

#include "tests/transport/waypoint_tiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The default capacity of 5 matters to the image tests: their sizes and offsets assume five slots,
// however few tiles are given.
WaypointList Make(std::initializer_list<std::pair<uint32_t, uint32_t>> tiles, uint32_t capacity = 5) {
    WaypointList list(capacity);
    for (auto [x, y] : tiles)
        list.Add(x, y);
    return list;
}

// Transfer both stores and loads, the stream around it deciding which, so the list cannot be const
// even here.
std::vector<uint8_t> Save(WaypointList& list) {
    return StoreInMemory([&] { EXPECT_TRUE(list.Transfer()); });
}

// True only if the stream helper and Transfer both succeed. The helper must stay the left operand,
// since its callback is what sets ok; read first, ok would still be false.
bool Load(const std::vector<uint8_t>& bytes, WaypointList& list) {
    bool ok = false;
    return LoadFromMemory(bytes, [&] { ok = list.Transfer(); }) && ok;
}

// Where the "rut1" chunk's payload begins in a saved stream.
size_t RoutePayload(const std::vector<uint8_t>& bytes) {
    // The tag's characters stand in reverse order in the stream. The payload starts 8 bytes after
    // the tag begins: four for the tag and four more before the data. A missing tag gives an
    // offset past the end, which the size check in the image test then stops at.
    const uint8_t tag[4] = {'1', 't', 'u', 'r'};
    auto at = std::search(bytes.begin(), bytes.end(), tag, tag + 4);
    EXPECT_NE(at, bytes.end());
    return size_t(at - bytes.begin()) + 8;
}

// The byte size is a 12-byte header plus 16 bytes for each slot of capacity, used or not: 12 + 5 *
// 16 = 92, and 12 + 10 * 16 = 172 once the sixth tile has added five slots.
TEST(WaypointList, GrowsByFiveAndSavesItsByteSize) {
    WaypointList list = Make({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}});
    EXPECT_EQ(list.ByteSize(), 92u);
    list.Add(6, 6);
    EXPECT_EQ(list.Capacity(), 10u);
    EXPECT_EQ(list.ByteSize(), 172u);
    WaypointList other = Make({{7, 7}, {8, 8}, {9, 9}, {10, 10}, {11, 11}});
    list.Append(other);
    EXPECT_EQ(list.Count(), 11u);
    // Append grows to the exact count needed, not by fives: 6 + 5 = 11 entries give capacity 11,
    // not 15.
    EXPECT_EQ(list.Capacity(), 11u);
}

TEST(WaypointList, FindTileOnRowsAndColumns) {
    const WaypointList list = Make({{0, 0}, {0, 5}, {3, 5}});
    // The position is that of the waypoint on the tile, or of the one that starts the segment
    // crossing it. So (0,3) lies on the way from entry 1 to entry 2 and gives 1, the corner (0,5)
    // gives 2, and (4,5), one past the end, gives 0.
    const std::tuple<uint32_t, uint32_t, uint32_t> cases[] = {
        {0, 3, 1}, {0, 5, 2}, {2, 5, 2}, {3, 5, 3}, {1, 1, 0}, {0, 0, 1}, {4, 5, 0},
    };
    for (auto [x, y, position] : cases)
        EXPECT_EQ(list.FindTile(x, y), position) << x << "," << y;
    EXPECT_EQ(Make({{4, 4}}).FindTile(4, 4), 1u);
    EXPECT_EQ(WaypointList().FindTile(0, 0), 0u);

    auto nodeAt = [](uint32_t x, uint32_t y) { return x == 3 && y == 5; };
    // The search looks only at waypoints after the tile's position and returns an index from 0.
    // From (0,3) it passes (0,5), which is no node, and stops at (3,5), entry 2.
    EXPECT_EQ(list.FindNextNode(0, 3, nodeAt), 2u);
    EXPECT_EQ(list.FindNextNode(2, 5, nodeAt), 2u);
    // The last waypoint has no entry after it.
    EXPECT_EQ(list.FindNextNode(3, 5, nodeAt), 0u);
}

TEST(WaypointList, EditsKeepOrderAndIgnoreBadIndexes) {
    WaypointList list = Make({{1, 1}, {1, 1}, {1, 1}, {2, 2}});
    list.RemoveDuplicates();
    EXPECT_EQ(Tiles(list), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {2, 2}}));
    // Inserting after entry 0 gives (1,1), (5,5), (2,2), so index 2 is now (2,2). Index 9 is past
    // the end and removes nothing.
    list.InsertAfter(0, 5, 5);
    list.RemoveAt(2);
    list.RemoveAt(9);
    EXPECT_EQ(Tiles(list), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {5, 5}}));
    // Entry 7 does not exist: the write is dropped and the read gives 0. Dropping ten entries from
    // a list of two empties it.
    list.SetValue(7, 3);
    EXPECT_EQ(list.GetValue(7), 0u);
    list.DropLast(10);
    EXPECT_EQ(list.Count(), 0u);

    WaypointList route = Make({{0, 0}, {2, 0}, {2, 3}});
    route.SetValue(1, 9);
    // Reverse keeps the entries' values and leaves the capacity at the count, here 3 instead of
    // the 5 that Make gave.
    route.Reverse();
    EXPECT_EQ(Tiles(route), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 3}, {2, 0}, {0, 0}}));
    EXPECT_EQ(route.GetValue(1), 9u);
    EXPECT_EQ(route.Capacity(), 3u);
    WaypointList back(2);
    // AppendReversed copies the tiles but not the values, so the 9 on the middle entry arrives as
    // 0. The list also has to grow, from two slots to three entries.
    back.AppendReversed(route);
    EXPECT_EQ(Tiles(back), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {2, 0}, {2, 3}}));
    EXPECT_EQ(back.GetValue(1), 0u);
}

// A tile gets the direction of the segment before its own, then that of its own, with 0 where
// there is none. A corner is visited once, as the start of the next segment: (2,2) comes with 6
// from the diagonal, 4 towards greater y and segment 1. The last waypoint closes the walk with
// mask 0.
TEST(WaypointList, VisitTilesWalksEverySegment) {
    const WaypointList list = Make({{0, 0}, {2, 2}, {2, 4}});
    std::vector<std::tuple<uint32_t, uint32_t, uint8_t, uint8_t, uint32_t>> visited;
    list.VisitTiles([&](uint32_t x, uint32_t y, uint8_t previous, uint8_t mask, uint32_t segment) {
        visited.emplace_back(x, y, previous, mask, segment);
    });
    const std::vector<std::tuple<uint32_t, uint32_t, uint8_t, uint8_t, uint32_t>> expected = {
        {0, 0, 0, 6, 0}, {1, 1, 0, 6, 0}, {2, 2, 6, 4, 1}, {2, 3, 6, 4, 1}, {2, 4, 4, 0, 2},
    };
    EXPECT_EQ(visited, expected);
}

// The way runs from y 0 to 4 and doubles back to 2, so the entries hold 4 and then 1. Asked at the
// turning tile, position 2, the list gives 4 for leaving as well as arrival, not the stored 1.
TEST(WaypointList, DirectionsAtWaypointsAndReversals) {
    WaypointList list = Make({{0, 0}, {0, 4}, {0, 2}});
    list.ComputeDirections();
    EXPECT_EQ(list.GetDirection(0), 4);
    EXPECT_EQ(list.GetDirection(1), 1);
    uint8_t arrival = 0;
    uint8_t leaving = 0;
    list.GetDirectionsAt(0, 4, 2, arrival, leaving);
    EXPECT_EQ(arrival, 4);
    EXPECT_EQ(leaving, 4);
    list.GetDirectionsAt(0, 3, 1, arrival, leaving);
    EXPECT_EQ(arrival, 4);
    // Position 50 is beyond the list, and arrival keeps the 4 from the call before.
    list.GetDirectionsAt(9, 9, 50, arrival, leaving);
    EXPECT_EQ(arrival, 4);
}

// The saved form: a sized field with the byte size, a sized field with the
// image, the end chunk; pad bytes and entries past the count are zero
// whatever the list held there before.
TEST(WaypointList, SavesTheImageWithZeroPadding) {
    WaypointList list = Make({{1, 2}, {3, 4}, {9, 9}});
    list.SetValue(0, 0x11223344);
    list.SetDirection(1, 6);
    // Leaves two entries, with the third's tile (9,9) having been in a slot that must now be saved
    // as zeros.
    list.DropLast(1);
    const std::vector<uint8_t> bytes = Save(list);
    const size_t p = RoutePayload(bytes);
    // Covers every offset read below: 24 bytes of fields and header, five 16-byte slots and the
    // 8-byte end chunk.
    ASSERT_GE(bytes.size(), p + 24 + 5 * 16 + 8);
    // Each sized field starts with its length: 4 and the byte size 92, then 92 and the image. The
    // image repeats its size and goes on with the count, the capacity and the slots.
    EXPECT_EQ(plat::LoadLE32(&bytes[p]), 4u);
    EXPECT_EQ(plat::LoadLE32(&bytes[p + 4]), 92u);
    EXPECT_EQ(plat::LoadLE32(&bytes[p + 8]), 92u);
    EXPECT_EQ(plat::LoadLE32(&bytes[p + 12]), 92u);
    EXPECT_EQ(plat::LoadLE32(&bytes[p + 16]), 2u);
    EXPECT_EQ(plat::LoadLE32(&bytes[p + 20]), 5u);
    // An entry is x, y and value as little-endian words, then one direction byte and three pad
    // bytes.
    const uint8_t first[16] = {1, 0, 0, 0, 2, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(first, first + 16, &bytes[p + 24]));
    EXPECT_EQ(bytes[p + 24 + 16 + 12], 6);
    // Slots 2 to 4, 48 bytes in all, lie past the count.
    EXPECT_TRUE(std::all_of(&bytes[p + 24 + 32], &bytes[p + 24 + 80], [](uint8_t b) { return b == 0; }));
    const uint8_t end[8] = {0, 0, 0, 0, 8, 0, 0, 0};
    EXPECT_TRUE(std::equal(end, end + 8, &bytes[p + 24 + 80]));

    WaypointList loaded;
    ASSERT_TRUE(Load(bytes, loaded));
    EXPECT_EQ(Tiles(loaded), Tiles(list));
    EXPECT_EQ(loaded.GetValue(0), 0x11223344u);
    EXPECT_EQ(loaded.Capacity(), 5u);
    EXPECT_EQ(Save(loaded), bytes);
}

// Damaged counts and sizes fail the load with a warning and keep the list.
// A list set aside and put back after what a failed search does to it is
// the list a copy taken before would give back: count, capacity, entries
// with their values and directions, and the saved image.
TEST(WaypointList, SavedListComesBackAsACopyWould) {
    struct Case {
        const char* what;
        WaypointList list;
        void (*change)(WaypointList&);
    };
    WaypointList valued = Make({{1, 1}, {4, 1}, {4, 6}, {9, 6}, {9, 9}, {2, 9}}, 7);
    valued.SetValue(2, 77);
    valued.SetDirection(3, 4);
    const WaypointList grown = Make({{3, 3}, {3, 8}, {6, 8}});
    const Case cases[] = {
        {"empty, filled past its capacity", WaypointList(2),
         [](WaypointList& l) {
             for (uint32_t i = 0; i < 9; ++i)
                 l.Add(i, 2 * i);
         }},
        {"one, its start dropped and a way appended", Make({{5, 5}}, 10),
         [](WaypointList& l) {
             l.DropLast(1);
             l.Append(Make({{5, 5}, {5, 9}, {8, 9}}));
             l.ComputeDirections();
         }},
        {"four, directions filled in", Make({{1, 1}, {1, 5}, {6, 5}, {6, 2}}, 4),
         [](WaypointList& l) {
             l.DropLast(1);
             l.Add(6, 5);
             l.Add(9, 5);
             l.ComputeDirections();
         }},
        {"six with values, reversed and cleared", valued,
         [](WaypointList& l) {
             l.Reverse();
             l.ClearDirections();
             l.RemoveDuplicates();
             l.Clear();
         }},
        {"three, set and shortened", grown,
         [](WaypointList& l) {
             l.Set(0, 40, 40);
             l.RemoveAt(1);
             l.InsertAfter(0, 12, 12);
         }},
    };
    for (const Case& c : cases) {
        WaypointList list = c.list;
        const WaypointList copy = list;
        // Taken before the change, as the plain copy is. Each change alters the count, capacity,
        // values or directions, so Restore has to bring back more than the tiles.
        const WaypointList::Saved saved(list);
        c.change(list);
        saved.Restore(list);
        EXPECT_EQ(list.Count(), copy.Count()) << c.what;
        EXPECT_EQ(list.Capacity(), copy.Capacity()) << c.what;
        EXPECT_EQ(list.Image(), copy.Image()) << c.what;
        for (uint32_t i = 0; i < copy.Count(); ++i) {
            EXPECT_EQ(list.Get(i).direction, copy.Get(i).direction) << c.what << " entry " << i;
            EXPECT_EQ(list.Get(i).value, copy.Get(i).value) << c.what << " entry " << i;
        }
    }
}

// A list reset, whatever it held, is a new list of that capacity: as it
// stands, and after the same way is laid into both (its start dropped, a
// found way appended with its values, grown past the capacity, its
// directions filled in and its repeats dropped).
TEST(WaypointList, ResetListIsANewListOfThatCapacity) {
    WaypointList valued = Make({{1, 1}, {4, 1}, {4, 6}, {9, 6}, {9, 9}, {2, 9}}, 7);
    valued.SetValue(2, 77);
    valued.SetDirection(3, 4);
    WaypointList reversed = Make({{3, 3}, {3, 8}, {6, 8}, {6, 8}, {6, 1}}, 12);
    reversed.Reverse();
    WaypointList grown(1);
    for (uint32_t i = 0; i < 23; ++i)
        grown.Add(i, 40 - i);
    const WaypointList held[] = {WaypointList(10), valued, reversed, grown, Make({{7, 7}}, 10)};
    WaypointList found = Make({{5, 5}, {5, 9}, {8, 9}, {8, 9}, {8, 20}});
    found.SetValue(1, 3);
    found.SetDirection(2, 2);
    // Lays 1 + 5 + 12 = 18 entries before the repeated (8,9) is dropped. That outgrows capacities
    // 10 and 2 but fits in 30, so both growing and not growing are compared.
    auto lay = [&found](WaypointList& l) {
        l.Add(5, 4);
        l.Add(5, 5);
        l.DropLast(1);
        l.Append(found);
        for (uint32_t i = 0; i < 12; ++i)
            l.Add(8, 21 + i);
        l.ComputeDirections();
        l.RemoveDuplicates();
    };
    for (const uint32_t capacity : {10u, 2u, 30u}) {
        for (size_t h = 0; h < std::size(held); ++h) {
            const std::string what = "held " + std::to_string(h) + ", capacity " + std::to_string(capacity);
            // A copy, so that each capacity meets the held list as it was first built.
            WaypointList list = held[h];
            WaypointList fresh(capacity);
            list.Reset(capacity);
            EXPECT_EQ(list.Count(), 0u) << what;
            EXPECT_EQ(list.Capacity(), capacity) << what;
            EXPECT_EQ(list.Image(), fresh.Image()) << what;
            lay(list);
            lay(fresh);
            // Stops here on a mismatch, because the loop below reads both lists up to one count.
            ASSERT_EQ(list.Count(), fresh.Count()) << what;
            EXPECT_EQ(list.Capacity(), fresh.Capacity()) << what;
            EXPECT_EQ(list.Image(), fresh.Image()) << what;
            for (uint32_t i = 0; i < fresh.Count(); ++i) {
                EXPECT_EQ(list.Get(i).direction, fresh.Get(i).direction) << what << " entry " << i;
                EXPECT_EQ(list.Get(i).value, fresh.Get(i).value) << what << " entry " << i;
            }
        }
    }
}

TEST(WaypointList, DamagedImagesAreRefused) {
    WaypointList saved = Make({{1, 2}, {3, 4}});
    const std::vector<uint8_t> good = Save(saved);
    const size_t p = RoutePayload(good);
    struct Case {
        const char* name;
        size_t offset;
        uint32_t value;
    };
    // Each case spoils one word of a good image. With capacity 4 the size would have to be 12 + 4
    // * 16 = 76, not 92; a count of 6 exceeds the five slots.
    const Case cases[] = {
        {"first field not four bytes", p, 8},         {"image length differs from the size", p + 8, 76},
        {"size beyond the chunk", p + 4, 0x7FFFFFF0}, {"header size disagrees", p + 12, 60},
        {"count above capacity", p + 16, 6},          {"capacity disagrees with the size", p + 20, 4},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        plat::StoreLE32(&bytes[c.offset], c.value);
        WaypointList list = Make({{7, 7}});
        EXPECT_FALSE(Load(bytes, list)) << c.name;
        EXPECT_EQ(Tiles(list), (std::vector<std::pair<uint32_t, uint32_t>>{{7, 7}})) << c.name;
    }
    // Cuts the stream at every seventh byte from the payload on. The result of Load is not
    // checked, only that the list is either the old single tile or the complete saved pair, never
    // a part of it.
    for (size_t cut = p; cut < good.size(); cut += 7) {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + long(cut));
        WaypointList list = Make({{7, 7}});
        Load(bytes, list);
        EXPECT_TRUE(list.Count() == 1 || Tiles(list) == Tiles(saved)) << cut;
    }
}

} // namespace
