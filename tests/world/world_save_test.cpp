/*
 * Checks that a world written to a save stream comes back the same, and that damaged streams are
 * refused and older layouts converted. The streams live in memory: WriteStream and ReadStream open
 * one, run a caller's body on it and close it, while Chunk, Words, Pool and Header build sections
 * by hand, so that a test can put a wrong value in a chosen field. The fixture's Save and Load go
 * through all world sections, LoadMap through the map section alone. World, clock, tables and open
 * stream are program-wide state, which is why loads are preceded by resets and the clock is faked.
 */
#include "world/world.h"
#include "world/world_sections.h"

#include "files/chunk_stream.h"
#include "files/memory_stream.h"
#include "platform/clock.h"
#include "platform/endian.h"
#include "tests/loaded.h"
#include "world/building.h"
#include "world/cell_rows.h"
#include "world/game_clock.h"
#include "world/map_check.h"
#include "world_fixture.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Runs body with a write stream open, so whatever it sends through the chunk calls lands in bytes.
// The stream keeps writing into the local vector, so it must be closed before the vector is
// returned. The checks are EXPECT, not ASSERT, because ASSERT can only be used in a function
// returning void.
Bytes WriteStream(uint32_t version, const std::function<void()>& body) {
    Bytes bytes;
    std::string text(kSaveHeaderText);
    EXPECT_TRUE(BeginSaveStream(OpenMemoryWriteStream(bytes), text, version));
    body();
    EXPECT_TRUE(CloseStream());
    return bytes;
}

// Opens the bytes for reading and hands back what body returns. Bytes whose opening fails become a
// refusal carrying the stream's own error text, so callers have one kind of failure to look at.
LoadResult ReadStream(const Bytes& bytes, const std::function<LoadResult()>& body) {
    std::string text;
    uint32_t version = 0;
    if (!BeginSaveStream(OpenMemoryReadStream(std::span(bytes)), text, version))
        return LoadResult::Refused("not a stream: " + StreamError());
    LoadResult result = body();
    // The result of closing is not looked at: a refused load may stop part way through the stream,
    // and the body's answer is the one that counts.
    CloseStream();
    return result;
}

// Body runs between the two calls, so nested Chunk calls give nested chunks. The stored size
// counts the chunk's own 8 bytes of tag and size: a chunk holding one word is 12 bytes long.
void Chunk(uint32_t tag, const std::function<void()>& body) {
    BeginChunk(tag);
    body();
    EndChunk();
}

// Stores each word with its low byte first whatever the host's byte order, and sends it through
// the same transfer call that the stream uses in either direction. It needs an open chunk.
void Words(std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) {
        uint8_t b[4];
        plat::StoreLE32(b, w);
        TransferInChunk(b, 4);
    }
}

// A pool chunk: row count, free head, then the rows as words.
void Pool(uint32_t tag, uint32_t count, uint32_t freeHead, uint32_t rowSize,
          std::initializer_list<uint32_t> rows) {
    // The count is stored twice, in "ind1" and again before the rows in "ind3", and nothing here
    // compares it with the number of words in rows. That lets a test claim more rows than it
    // writes.
    Chunk(tag, [&] {
        Chunk(ChunkTag("ind1"), [&] { Words({count}); });
        Chunk(ChunkTag("ind2"), [&] { Words({freeHead}); });
        Chunk(ChunkTag("ind3"), [&] {
            Words({count, rowSize});
            Words(rows);
        });
    });
}

// The leading 16 is the byte size of the four words behind it. Other hand-written records begin
// the same way: 32 before the eight words of "gob1", 8 before the two of "bld1", 16 before the
// four of "anz".
void Header(uint32_t w, uint32_t h) {
    Chunk(ChunkTag("map1"), [&] { Words({16, w, h, 7, 0x01000100}); });
}

class WorldSaveTest : public WorldTest {
protected:
    // The fake clock has to be in place before the game clock is created, or the game clock would
    // start from real time and the exact times the tests expect would not hold. The route builder
    // table is emptied first so that only rows 1 and 8 are in it.
    void SetUp() override {
        WorldTest::SetUp();
        plat::Clock::UseFake(0);
        CreateGameClock(0);
        RouteBuilderTable::Clear();
        RouteBuilderTable::GetOrCreateRow(1)->CanCrossTrack = 1;
        RouteBuilderTable::GetOrCreateRow(8);
    }
    // Undoes SetUp in reverse, with the base fixture last, so that neither the fake time nor the
    // two builder rows reach the tests that run afterwards.
    void TearDown() override {
        plat::Clock::UseReal();
        RouteBuilderTable::Clear();
        WorldTest::TearDown();
    }

    // Roads, a crossing, water, a decoration, buildings, a span and a few
    // free rows and slots.
    static void BuildSampleWorld() {
        // The steps depend on their order. The road along y = 5 is laid first, then the column x =
        // 7 is set over it, with kind 3 at (7, 5) where the two meet and kind 1 elsewhere. The
        // crossing is registered once that cell has its kind.
        WorldMap& map = Map();
        for (uint32_t x = 2; x < 12; ++x)
            map.PlaceTownRoad(x, 5, 10);
        for (uint32_t y = 2; y < 10; ++y) {
            map.SetRouteKindAndClear(7, y, y == 5 ? 3 : 1);
            map.SetRouteType(1, 7, y, 1);
            map.SetTrackDirections(7, y, 5);
        }
        map.RegisterCrossing(7, 5, 1234);
        for (uint32_t x = 20; x < 30; ++x) {
            SetTerrainOfCell(x, 20, kWater);
            map.SetRouteKindAndClear(x, 20, 4);
        }
        map.SetWaterwayValue(21, 20, 99);
        map.PlaceDecoration(40, 40, 3, 2);
        map.SetEdgeHeights(7, 3, 2, 5);
        // An object's id is its category shifted left by 19 bits plus an index from 1, so these
        // four buildings are 0x80001 to 0x80004. Owner i goes to building i + 1, and only the last
        // has subtype 6.
        for (int i = 0; i < 4; ++i) {
            auto* b = static_cast<Building*>(CreateMapObject(1, i == 3 ? 6 : 0));
            b->Place(30 + 3 * i, 30, b->GetSubtype(), 2, 2, 1);
            b->SetOwner(i);
        }
        // Leaves a hole between used slots, so that the save has to carry a free slot in the
        // middle of the list and not just at its end.
        DeleteMapObject(0x80002);
        // Category 3 gives the id 3 << 19 | 1 = 0x180001, which the test looks for at (7, 11), the
        // middle tile of the rectangle.
        MapObject* span = CreateMapObject(3, 0);
        map.AttachSpanToRect(7, 10, 7, 12, span->GetId());
        CreateMapObject(2, 3); // not saved
        CreateMapObject(2, 2);
        map.SetRouteKind(50, 50, 2);
        map.SetRouteKind(50, 50, 0); // a free route row
        GetGameClock()->AddTicks(123456);
    }

    // The check inside the body only records a failure, so a save that went wrong still returns
    // its bytes and the test goes on to report the later differences too.
    static Bytes Save() {
        return WriteStream(kSaveStreamVersion, [] { EXPECT_TRUE(SaveWorldSections(CurrentWorld())); });
    }
    static LoadResult Load(const Bytes& bytes) {
        return ReadStream(bytes, [] { return LoadWorldSections(CurrentWorld()); });
    }
    // Loads a stream that holds nothing but a map section. The world state is reset first, and the
    // chunk is ended whether or not the map was taken, so that a refusal leaves the stream in
    // order for closing.
    static LoadResult LoadMap(const Bytes& bytes) {
        return ReadStream(bytes, [] {
            ResetWorldState(CurrentWorld());
            uint32_t tag = 0;
            // When reading, BeginChunk fills in tag with the one found in the stream; when
            // writing, the same call is given the tag to store. The 0 above is only a starting
            // value.
            BeginChunk(tag);
            LoadResult result =
                tag == ChunkTag("gmap") ? GetWorldMap().LoadWorldMap() : LoadResult::Refused("no map chunk");
            EndChunk();
            return result;
        });
    }
    // The version is a parameter because the cell layout the loader expects depends on it: 1 is
    // used for 16-byte cells and 4 for 8-byte ones.
    static Bytes GmapStream(uint32_t version, const std::function<void()>& body) {
        return WriteStream(version, [&] { Chunk(ChunkTag("gmap"), body); });
    }
};

// Comparing two saves covers every saved field at once, but a field left out of both would go
// unnoticed, so the values below are also read back one by one. The second save is taken before
// any of them, since the last two lines create objects.
TEST_F(WorldSaveTest, SaveLoadSaveIsByteIdentical) {
    BuildSampleWorld();
    Bytes first = Save();
    // The world is made 8 x 8 in between, so the width of 64 checked below can only have come from
    // the stream.
    ResetWorld(8, 8);
    ASSERT_TRUE(Loaded(Load(first)));
    Bytes second = Save();
    EXPECT_EQ(first, second);

    EXPECT_EQ(Map().GetWidth(), 64u);
    EXPECT_EQ(Map().GetRoadDirections(3, 5), 10u);
    EXPECT_TRUE(Map().IsTrackRoadCrossing(7, 5));
    uint32_t time = 0;
    ASSERT_TRUE(Map().LookupCrossing(7, 5, time));
    EXPECT_EQ(time, 1234u);
    EXPECT_EQ(Map().GetWaterwayValue(21, 20), 99u);
    EXPECT_EQ(Map().GetDecorationNumber(40, 40), 3u);
    EXPECT_EQ(Map().GetLayer2Object(7, 11), 0x180001u);
    EXPECT_EQ(Map().GetTrackOwner(7, 3, 1, true), 2);
    EXPECT_EQ(GetGameClock()->GetTicks(), 123456u);
    EXPECT_EQ(Map().GetBuildingAt(30, 30), 0x80001u);
    // The deleted building must stay absent, and the buildings after it must keep their ids
    // instead of moving down into its slot: 0x80003 still has owner 2 and 0x80004 still has
    // subtype 6.
    EXPECT_EQ(MapObjectFromId(0x80002), nullptr);
    EXPECT_EQ(MapObjectFromId(0x80004)->GetSubtype(), 6);
    EXPECT_EQ(MapObjectFromId(0x80003)->GetOwner(), 2);
    EXPECT_EQ(MapObjectFromId(0x100001), nullptr) << "walkers are not saved";
    EXPECT_NE(MapObjectFromId(0x100002), nullptr);
    EXPECT_EQ(static_cast<Building*>(MapObjectFromId(0x80003))->GetWidth(), 2);
    EXPECT_EQ(CreateMapObject(1, 0)->GetId(), 0x80002u) << "the freed slot is taken first";
    // The unsaved walker's slot counts as free after the load. The saved object of that category
    // holds index 2, so the next one created gets index 1, which is 2 << 19 | 1 = 0x100001.
    EXPECT_EQ(CreateMapObject(2, 0)->GetId(), 0x100001u);
}

// Edits a real save to look like an older one. The unused bits are set in the world to show that
// saving drops them, then set in the bytes to show that loading drops them as well. The waterway
// placed on land at (9, 9) is saved as it is and becomes a plain cell on loading.
TEST_F(WorldSaveTest, UnusedCellBitsAreNeitherSavedNorLoadedButNodeIdsAre) {
    Map().PlaceTownRoad(3, 3, 5);
    Map().SetTileNodeId(3, 3, 77);
    Map().CellAt(4, 4)->word0 |= kCellUnusedBits0;
    SetTerrainOfCell(9, 9, kLand);
    Map().SetRouteKind(9, 9, 4);
    Map().SetWaterwayValue(9, 9, 5);
    Bytes bytes = Save();
    // The cell of (4, 4) in "map2", after its count and element size.
    const uint8_t tag[4] = {'2', 'p', 'a', 'm'};
    // The tag is a number stored low byte first, so its letters stand in the stream in reverse.
    // The search takes the first match.
    const auto map2 = std::search(bytes.begin(), bytes.end(), std::begin(tag), std::end(tag));
    ASSERT_NE(map2, bytes.end());
    // Tag, size, cell count and element size take 4 bytes each, hence the 16. Cells lie row by
    // row, 8 bytes each: on the 64-wide map (4, 4) is cell 4 * 64 + 4 = 260, which begins 2080
    // bytes further on.
    const size_t cell = size_t(map2 - bytes.begin()) + 16 + (4 * 64 + 4) * 8;
    EXPECT_EQ(plat::LoadLE32(&bytes[cell]) & kCellUnusedBits0, 0u) << "saved as 0";
    // An older file kept the landscape extras' marks there.
    plat::StoreLE32(&bytes[cell], plat::LoadLE32(&bytes[cell]) | kCellUnusedBits0);
    ASSERT_TRUE(Load(bytes));
    EXPECT_EQ(Map().GetTileNodeId(3, 3), 77u) << "the route planners take the numbers over";
    EXPECT_EQ(Map().CellAt(4, 4)->word0 & kCellUnusedBits0, 0u);
    EXPECT_EQ(Map().GetCellKind(9, 9), uint32_t(kCellPlain)) << "a waterway on land";
}

// Checks the raw numbers in the stream, not a loaded map, so that a mistake made the same way in
// saving and loading would still show. A 256 x 256 map must give 65536 cells of 8 bytes.
TEST_F(WorldSaveTest, HeaderAndCellCountOfASmallMap) {
    Map().SetMapSize(256, 256);
    Bytes bytes = WriteStream(4, [] { Chunk(ChunkTag("gmap"), [] { Map().SaveWorldMap(); }); });
    // The map1 chunk follows the gmap chunk's header.
    auto find = [&](const char* tag) {
        for (size_t i = 0; i + 4 <= bytes.size(); ++i)
            if (bytes[i] == uint8_t(tag[3]) && bytes[i + 1] == uint8_t(tag[2]) &&
                bytes[i + 2] == uint8_t(tag[1]) && bytes[i + 3] == uint8_t(tag[0]))
                return i;
        // Position 0 stands for not found. No map chunk can start there, because the stream begins
        // with its own header chunk.
        return size_t(0);
    };
    size_t map1 = find("map1");
    ASSERT_NE(map1, 0u);
    // The chunk's data starts 8 bytes after its tag, so + 8 is the record size and + 12 and + 16
    // are width and height. For "map2" the same places hold the cell count and the element size.
    EXPECT_EQ(plat::LoadLE32(&bytes[map1 + 8]), 16u);
    EXPECT_EQ(plat::LoadLE32(&bytes[map1 + 12]), 256u);
    EXPECT_EQ(plat::LoadLE32(&bytes[map1 + 16]), 256u);
    size_t map2 = find("map2");
    EXPECT_EQ(plat::LoadLE32(&bytes[map2 + 8]), 65536u);
    EXPECT_EQ(plat::LoadLE32(&bytes[map2 + 12]), 8u);
}

// Each old cell is four words: kind and terrain, then a number from bit 9 up, then one slot for
// each of two object layers. Loading must move all of this into the present 8-byte cells and their
// pools, and the values read back show where each part went.
TEST_F(WorldSaveTest, OlderCellLayoutLoads) {
    // Version 2: 16-byte cells with their slots, a footprint holding its
    // building id and a waterway its building index in the cell.
    const uint32_t route = kCellRoute << 1 | (1 << 4), plain = 1 << 4,
                   footprint = kCellFootprint << 1 | (1 << 4);
    const uint32_t waterway = kCellWaterway << 1 | (kWater << 4);
    Bytes bytes = GmapStream(1, [&] {
        Header(2, 2);
        Chunk(ChunkTag("map2"), [&] {
            Words({4, 16});
            // The third word is the first layer's slot and the fourth the second layer's, counted
            // from 1 with 0 for none. So slot 1 here finds the first "gmf3" row, 0x180001, and
            // slot 2 in the next cell finds the second, 0x180002.
            Words({route, 0 << 9, 1, 0});
            Words({plain, 0xFFFF0000u, 0, 2});
            Words({footprint, 0x80005u << 9, 0, 0});
            // A waterway stores only the index 7, and reading it back gives the full building id,
            // 1 << 19 | 7 = 0x80007. The footprint above stores the full id 0x80005 already.
            Words({waterway, 7u << 9, 0, 0});
        });
        Chunk(ChunkTag("map3"), [&] {
            // The route rows are declared 40 bytes long here, against the 36 used for the same
            // pool in a version 4 stream below. The loader has to go by the stored row size to
            // step from row to row.
            Pool(ChunkTag("gmf1"), 1, 0xFFFFFFFF, 40, {0x1, 0, 0xFFFF, 0, 0, 0, 0, 0, 0, 0, 0xAAAAAAAA});
            Pool(ChunkTag("gmf3"), 2, 0xFFFFFFFF, 12, {0x180001, 0, 0, 0x180002, 0, 0});
        });
    });
    ASSERT_TRUE(Loaded(LoadMap(bytes)));
    EXPECT_EQ(Map().GetRouteSubKind(0, 0), 1u);
    EXPECT_EQ(Map().GetLayer1Object(0, 0), 0x180001u);
    EXPECT_EQ(Map().GetRouteSignal(0, 0), 0u) << "the extra 4 bytes of each route row are skipped";
    EXPECT_EQ(Map().GetLayer2Object(1, 0), 0x180002u);
    EXPECT_EQ(Map().GetCellLowBits(1, 0), 0u);
    EXPECT_EQ(Map().GetBuildingAt(0, 1), 0x80005u);
    EXPECT_EQ(Map().GetCellBuilding(1, 1), 0x80007u);
}

TEST_F(WorldSaveTest, AHeaderAfterTheCellsStartsTheGridAgain) {
    // The cells of a larger grid, one route row shared, then a header of a
    // smaller one: the grid is made anew and the cells before it count no
    // more.
    const uint32_t route = kCellRoute << 1 | (1 << 4), plain = 1 << 4;
    Bytes bytes = GmapStream(4, [&] {
        Header(4, 2);
        Chunk(ChunkTag("map2"), [&] {
            Words({8, 8});
            // Eight cells for the 4 x 2 header, the last two both naming route row 0. Sharing a
            // row is refused in a finished map, so this loads only because the second header
            // throws these cells away together with what was noted about them.
            Words({plain, 0, plain, 0, plain, 0, plain, 0, plain, 0, plain, 0, route, 0, route, 0});
        });
        Header(2, 2);
    });
    ASSERT_TRUE(Loaded(LoadMap(bytes)));
    EXPECT_EQ(Map().GetWidth(), 2u);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x)
            EXPECT_EQ(Map().GetCellKind(x, y), uint32_t(kCellPlain)) << x << " " << y;
}

// Each case writes a small map section with one thing wrong and must be refused with a reason that
// names the map. The world is reset to 8 x 8 before each, so one case's leftovers cannot cause the
// next one's refusal.
TEST_F(WorldSaveTest, BadMapSectionsAreRefused) {
    const uint32_t route = kCellRoute << 1 | (1 << 4), plain = 1 << 4;
    struct Case {
        const char* name;
        std::function<void()> body;
    };
    // Takes two words a cell, so the stored count is half the number of words and agrees with the
    // data. Cases that need a false count write the chunk themselves.
    auto cells = [](std::initializer_list<uint32_t> words) {
        Chunk(ChunkTag("map2"), [&] {
            Words({uint32_t(words.size() / 2), 8});
            Words(words);
        });
    };
    const Case cases[] = {
        {"odd width", [] { Header(255, 256); }},
        {"too wide", [] { Header(2050, 2048); }},
        {"more cells than the map",
         [&] {
             Header(2, 2);
             // Five cells for a 2 x 2 map, one more than it has room for.
             cells({plain, 0, plain, 0, plain, 0, plain, 0, plain, 0});
         }},
        {"cells beyond the chunk",
         [&] {
             Header(2, 2);
             // Claims four cells of 8 bytes, 32 in all, where the chunk holds only one cell's 8.
             Chunk(ChunkTag("map2"), [] { Words({4, 8, plain, 0}); });
         }},
        {"route row past the pool",
         [&] {
             Header(2, 2);
             cells({route | (5u << 9), 5u << 9, plain, 0, plain, 0, plain, 0});
         }},
        {"shared route row",
         [&] {
             Header(2, 2);
             // Two cells name route row 0. A row belongs to one cell, since otherwise changing or
             // freeing one route would change the other.
             cells({route, 0, route, 0, plain, 0, plain, 0});
         }},
        {"route row on the free list",
         [&] {
             Header(2, 2);
             cells({route, 0, plain, 0, plain, 0, plain, 0});
             Chunk(ChunkTag("map3"), [] {
                 // The free head is row 0, whose first word 0xFFFFFFFF ends the list. The row is
                 // therefore free while the cell above uses it, and the next route built would
                 // take it over.
                 Pool(ChunkTag("gmf1"), 1, 0, 36, {0xFFFFFFFF, 0, 0xFFFF, 0, 0, 0, 0, 0, 0});
             });
         }},
        {"looping free list",
         [&] {
             Header(2, 2);
             // Row 0 links to row 1 and row 1 back to row 0, so a walk along the free list would
             // never reach an end.
             Chunk(ChunkTag("map3"), [] { Pool(ChunkTag("brid"), 2, 0, 8, {1, 0, 0, 0}); });
         }},
        {"cell kind 6",
         [&] {
             Header(2, 2);
             cells({6 << 1, 0, plain, 0, plain, 0, plain, 0});
         }},
        {"pool claims too many rows",
         [&] {
             Header(2, 2);
             Chunk(ChunkTag("map3"), [] {
                 // The count of 0x7FFFFFFF has no rows behind it at all, so it must be turned down
                 // before memory is set aside for that many.
                 Chunk(ChunkTag("gmf1"), [] { Chunk(ChunkTag("ind1"), [] { Words({0x7FFFFFFF}); }); });
             });
         }},
        {"attachment past the pool",
         [&] {
             Header(2, 2);
             cells({plain | 0, 1u << 9, plain, 0, plain, 0, plain, 0});
             Chunk(ChunkTag("map3"), [] { Pool(ChunkTag("brid"), 1, 0xFFFFFFFF, 8, {9, 0}); });
         }},
        {"no header",
         [&] {
             cells({plain, 0});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWorld(8, 8);
        Bytes bytes = GmapStream(4, c.body);
        const LoadResult loaded = LoadMap(bytes);
        EXPECT_FALSE(loaded);
        EXPECT_NE(loaded.Reason().find("map refused: "), std::string::npos) << loaded.Reason();
        // Whatever was read, the pools are usable again.
        EXPECT_EQ(Rows().route.FreeHead(), 0u);
    }
}

// Checks the object directory "objs", whose records are three words each: id, category and
// subtype. After a refusal the building list must be back to no slots, whatever had been created
// or reserved by then.
TEST_F(WorldSaveTest, BadObjectSectionsAreRefused) {
    struct Case {
        const char* name;
        std::vector<uint32_t> records; // id, category, subtype
        uint32_t count = 0;            // the stored record count when not 0
        // Written as the second count of "anz", the one for category 1. An index has 19 bits, so
        // the largest is 0x7FFFF, and the last case's 0x80000 slots are one more than ids can
        // name.
        uint32_t buildingSlots = 1;
    };
    const Case cases[] = {
        {"index 0", {0x80000, 1, 0}},
        {"category differs from id", {0x80001, 2, 0}},
        {"unknown subtype", {0x80001, 1, 11}},
        {"duplicate id", {0x80001, 1, 0, 0x80001, 1, 0}},
        {"category 5", {0x280001, 5, 0}},
        {"more records than the chunk holds", {0x80001, 1, 0}, 0x10000000},
        {"slots past the largest index", {0x80001, 1, 0}, 0, 0x80000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWorld(8, 8);
        Bytes bytes = WriteStream(4, [&] {
            Chunk(ChunkTag("obj"), [&] {
                Chunk(ChunkTag("anz"), [&] { Words({16, 0, c.buildingSlots, 0, 0}); });
                Chunk(ChunkTag("objs"), [&] {
                    // A count of 0 in the table means the true number of records, words / 3. The
                    // case with 0x10000000 claims 12 bytes for each of them where the chunk holds
                    // 12 in all.
                    Words({c.count ? c.count : uint32_t(c.records.size() / 3), 12});
                    for (uint32_t w : c.records)
                        Words({w});
                });
            });
            Chunk(0, [] {});
        });
        const LoadResult loaded = Load(bytes);
        EXPECT_FALSE(loaded);
        EXPECT_FALSE(loaded.Reason().empty());
        EXPECT_EQ(MapObjectSlotCount(1), 0u);
    }
}

// Slot counts below the objects' ids, or none at all: every object past
// the counted slots grows the list, which must grow in amortised steps (it
// once grew by half per object and ran out of memory).
TEST_F(WorldSaveTest, ObjectsPastTheirSlotCountsLoad) {
    for (const bool withCounts : {true, false}) {
        SCOPED_TRACE(withCounts ? "a count of 1" : "no counts");
        ResetWorld(8, 8);
        constexpr uint32_t kObjects = 300;
        Bytes bytes = WriteStream(4, [&] {
            Chunk(ChunkTag("obj"), [&] {
                if (withCounts)
                    Chunk(ChunkTag("anz"), [] { Words({16, 0, 1, 0, 0}); });
                Chunk(ChunkTag("objs"), [&] {
                    Words({kObjects, 12});
                    for (uint32_t i = 1; i <= kObjects; ++i)
                        Words({0x80000 + i, 1, 0});
                });
                for (uint32_t i = 1; i <= kObjects; ++i) {
                    Chunk(ChunkTag("gob1"), [&] {
                        // After the size come id, category, subtype, x, y, type index and owner.
                        // The 0xFFFFFFFF pair is position (-1, -1), a building that was never
                        // placed, so the 300 objects need no room on the map.
                        Words({32, 0x80000 + i, 1, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 4, 0});
                    });
                    Chunk(0, [] {});
                    Chunk(ChunkTag("bld1"), [] { Words({8, 0, 0}); });
                    Chunk(0, [] {});
                }
            });
            Chunk(0, [] {});
        });
        ASSERT_TRUE(Loaded(Load(bytes)));
        // The list must end at exactly 300 slots, though it may have set aside memory for more
        // while growing. The last id is 0x80000 + 300 = 0x8012C.
        EXPECT_EQ(MapObjectSlotCount(1), kObjects);
        EXPECT_NE(MapObjectFromId(0x80000 + kObjects), nullptr);
    }
}

// The directory entry decides what an object is, because the object is created from it before its
// own records are read. Letting "gob1" change id or category would leave an object in a slot that
// does not match its id, or of a class that does not match its category.
TEST_F(WorldSaveTest, ObjectChunksKeepTheClassIdentity) {
    // A building whose "gob1" (written as "data") claims another id,
    // category and subtype keeps its own; the rest is taken.
    Bytes bytes = WriteStream(4, [&] {
        Chunk(ChunkTag("obj"), [&] {
            Chunk(ChunkTag("anz"), [] { Words({16, 0, 1, 0, 0}); });
            Chunk(ChunkTag("objs"), [] { Words({1, 12, 0x80001, 1, 0}); });
            // Claims id 0x80005, category 2 and subtype 8, which must be ignored, then x 3, y 4,
            // type index 17 and owner 2, which must be kept.
            Chunk(ChunkTag("data"), [] { Words({32, 0x80005, 2, 8, 3, 4, 17, 2, 1}); });
            Chunk(0, [] {});
            Chunk(ChunkTag("bld1"), [] { Words({8, 2, 3}); });
            Chunk(0, [] {});
        });
        Chunk(0, [] {});
    });
    ASSERT_TRUE(Loaded(Load(bytes)));
    auto* b = static_cast<Building*>(MapObjectFromId(0x80001));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetId(), 0x80001u);
    EXPECT_EQ(b->GetCategory(), 1);
    EXPECT_EQ(b->GetSubtype(), 0);
    EXPECT_EQ(b->GetX(), 3);
    EXPECT_EQ(b->GetTypeIndex(), 17);
    EXPECT_EQ(b->GetOwner(), 2);
    EXPECT_EQ(b->GetHeight(), 3);
}

// Positions read from a file must lie on the map, and footprints be no
// larger than a map (so that no sum over them nears 2^31): else the load
// is refused whole.
TEST_F(WorldSaveTest, ObjectsOffTheMapAreRefused) {
    struct Case {
        const char* what;
        uint32_t category, subtype, x, y, width, height;
        const char* refusal; // null when it loads
    } cases[] = {
        {"a house on the map", 1, 0, 60, 60, 4, 4, nullptr},
        {"a house at the map's far corner", 1, 0, 63, 63, 1, 1, nullptr},
        {"a house never placed", 1, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, nullptr},
        {"a house reaching past the map's edge", 1, 0, 62, 62, 3, 2, nullptr},
        {"a house one past the last column", 1, 0, 64, 3, 1, 1, "at (64, 3) lies off the 64 x 64 map"},
        {"a house near 2^31", 1, 0, 0x7FFFFFF0, 3, 1, 1, "lies off the 64 x 64 map"},
        {"a house at a negative tile", 1, 0, 0xFFFFFFFE, 3, 1, 1, "at (-2, 3) lies off"},
        {"a footprint near 2^31", 1, 0, 3, 3, 0x7FFFFFFF, 0x7FFFFFFF, "a footprint of 2147483647 x"},
        {"a footprint of negative width", 1, 0, 3, 3, 0xFFFFFFFF, 1, "a footprint of -1 x 1"},
        {"a span off the map", 3, 0, 64, 0, 0, 0, "lies off the 64 x 64 map"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Category 1 gives 0x80001 and category 3 gives 0x180001, so one table can cover buildings
        // and spans. Spans get no "bld1" chunk, and their width and height in the table go unused.
        const uint32_t id = (c.category << 19) | 1;
        Bytes bytes = WriteStream(4, [&] {
            Chunk(ChunkTag("obj"), [&] {
                Chunk(ChunkTag("objs"), [&] { Words({1, 12, id, c.category, c.subtype}); });
                Chunk(ChunkTag("gob1"), [&] { Words({32, id, c.category, c.subtype, c.x, c.y, 0, 4, 0}); });
                Chunk(0, [] {});
                if (c.category == 1) {
                    Chunk(ChunkTag("bld1"), [&] { Words({8, c.width, c.height}); });
                    Chunk(0, [] {});
                }
            });
            Chunk(0, [] {});
        });
        // LoadMapObjects is called directly, so the reason checked is the object loader's own and
        // no other section is needed.
        const LoadResult loaded = ReadStream(bytes, [] {
            uint32_t tag = 0;
            BeginChunk(tag);
            LoadResult result = LoadMapObjects();
            EndChunk();
            return result;
        });
        EXPECT_EQ(loaded.Ok(), c.refusal == nullptr) << loaded.Reason();
        if (c.refusal) {
            EXPECT_NE(loaded.Reason().find(c.refusal), std::string::npos) << loaded.Reason();
            EXPECT_EQ(MapObjectFromId(id), nullptr);
        }
        // This way of loading does not reset the world, so objects have to be cleared by hand or
        // the next case would find its id taken.
        DeleteAllMapObjects();
    }
}

// An object section whose directory and record sets disagree, made from
// real saves with every size consistent: one listing two objects with the
// records of one, one listing one with the records of two, and one whose
// first object's records are the second's.
TEST_F(WorldSaveTest, ObjectSectionWithRecordsMissingOrToSpareIsRefused) {
    const uint32_t first = (1u << 19) | 1, second = (1u << 19) | 2;
    auto save = [] {
        return WriteStream(4, [] { Chunk(ChunkTag("obj"), [] { EXPECT_TRUE(SaveMapObjects()); }); });
    };
    // The directory ("anz" and "objs") and the record sets of a saved
    // section, and where the section lies.
    struct Section {
        size_t start = 0, end = 0;
        Bytes directory, records;
    };
    auto split = [](const Bytes& bytes) {
        Section section;
        // The stream's first chunk starts at 0 and its size counts its own header, so the size at
        // byte 4 is also where the next chunk, "obj", begins.
        size_t at = plat::LoadLE32(bytes.data() + 4);
        EXPECT_EQ(plat::LoadLE32(bytes.data() + at), ChunkTag("obj"));
        section.start = at;
        section.end = at + plat::LoadLE32(bytes.data() + at + 4);
        // Skips the 8 bytes of tag and size, then steps over two chunks, "anz" and "objs", by
        // their sizes. What is left up to the section's end is the record sets.
        size_t records = at + 8;
        for (int i = 0; i < 2; ++i)
            records += plat::LoadLE32(bytes.data() + records + 4);
        section.directory.assign(bytes.begin() + std::ptrdiff_t(at + 8),
                                 bytes.begin() + std::ptrdiff_t(records));
        section.records.assign(bytes.begin() + std::ptrdiff_t(records),
                               bytes.begin() + std::ptrdiff_t(section.end));
        return section;
    };
    // Copies everything before and after the section from the real save and writes a new section
    // between. Its size has to be worked out again, as 8 for the header plus both parts, or the
    // chunks after it would be looked for in the wrong place.
    auto craft = [](const Bytes& real, const Section& place, const Bytes& directory, const Bytes& records) {
        Bytes out(real.begin(), real.begin() + std::ptrdiff_t(place.start));
        uint8_t header[8];
        plat::StoreLE32(header, ChunkTag("obj"));
        plat::StoreLE32(header + 4, uint32_t(8 + directory.size() + records.size()));
        out.insert(out.end(), header, header + 8);
        out.insert(out.end(), directory.begin(), directory.end());
        out.insert(out.end(), records.begin(), records.end());
        out.insert(out.end(), real.begin() + std::ptrdiff_t(place.end), real.end());
        return out;
    };
    auto load = [](const Bytes& bytes) {
        return ReadStream(bytes, [] {
            uint32_t tag = 0;
            BeginChunk(tag);
            LoadResult result = LoadMapObjects();
            EndChunk();
            return result;
        });
    };

    ASSERT_NE(CreateMapObject(1, 0, first), nullptr);
    ASSERT_NE(CreateMapObject(1, 0, second), nullptr);
    // Saved with both objects and then with only the second, so the records in one are those of
    // 0x80002.
    const Bytes both = save();
    DeleteMapObject(first);
    const Bytes one = save();
    DeleteAllMapObjects();
    const Section bothSection = split(both), oneSection = split(one);
    ASSERT_LT(oneSection.records.size(), bothSection.records.size());

    ASSERT_TRUE(Loaded(load(both)));
    EXPECT_NE(MapObjectFromId(first), nullptr);
    EXPECT_NE(MapObjectFromId(second), nullptr);
    DeleteAllMapObjects();

    LoadResult refused = load(craft(both, bothSection, bothSection.directory, oneSection.records));
    EXPECT_FALSE(refused);
    // The first object finds the second's records where its own should be.
    EXPECT_NE(refused.Reason().find("the records of object 0x80001 are missing"), std::string::npos)
        << refused.Reason();
    EXPECT_EQ(MapObjectFromId(first), nullptr);
    DeleteAllMapObjects();
    // The reverse: the directory lists only 0x80002, but the first record set is that of 0x80001,
    // so the id does not match at the very first object.
    refused = load(craft(both, bothSection, oneSection.directory, bothSection.records));
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.Reason().find("the records of object 0x80002 are missing (another object's"),
              std::string::npos)
        << refused.Reason();
    DeleteAllMapObjects();

    // As many record sets as listed objects, but the first object's are a
    // copy of the second's: it would load blank (a vehicle dead at 0, 0).
    // Each set begins with its base chunk, which names its object.
    const Bytes& records = bothSection.records;
    ASSERT_EQ(plat::LoadLE32(records.data()), ChunkTag("gob1"));
    size_t secondAt = 0;
    // Walks from chunk to chunk by their sizes, never by searching for the tag's bytes, which
    // could also turn up inside data. With two objects there are two "gob1" chunks, and leaving
    // out the one at 0 gives the start of the second set.
    for (size_t at = 0; at + 8 <= records.size(); at += plat::LoadLE32(records.data() + at + 4))
        if (at > 0 && plat::LoadLE32(records.data() + at) == ChunkTag("gob1"))
            secondAt = at;
    ASSERT_GT(secondAt, 0u);
    Bytes twice(records.begin() + std::ptrdiff_t(secondAt), records.end());
    twice.insert(twice.end(), records.begin() + std::ptrdiff_t(secondAt), records.end());
    refused = load(craft(both, bothSection, bothSection.directory, twice));
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.Reason().find("the records of object 0x80001 are missing (another object's"),
              std::string::npos)
        << refused.Reason();
    EXPECT_EQ(MapObjectFromId(first), nullptr);
    DeleteAllMapObjects();
}

TEST_F(WorldSaveTest, BuildingOfAnySizeDiesQuickly) {
    // A footprint claimed far beyond the map: deleting the building looks
    // only at the tiles on the map, and resets only those naming it.
    ASSERT_TRUE(Map().PlaceFootprint(60, 60, 0x80001, 2, 2, 2));
    ASSERT_TRUE(Map().PlaceFootprint(62, 62, 0x80009, 1, 1, 2));
    auto* b = static_cast<Building*>(CreateMapObject(1, 0, 0x80001));
    ASSERT_NE(b, nullptr);
    // The claimed corner and sides are each near 2^31, so a sum of the two as 32-bit signed
    // numbers would overflow. Place must turn this down, and GetCentre is called only to show that
    // it copes with the same numbers.
    EXPECT_FALSE(b->Place(0x7FFFFFF0, 0x7FFFFFF0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0));
    b->GetCentre();
    // Seen from (-5, -5), a side of 0x7FFFFFFF tiles covers the whole map. The deletion must then
    // clear (60, 60), which names 0x80001, and leave (62, 62), which names 0x80009, without
    // walking the billions of tiles outside.
    b->SetPosition(-5, -5);
    DeleteMapObject(0x80001);
    EXPECT_EQ(Map().GetCellKind(60, 60), uint32_t(kCellPlain));
    EXPECT_EQ(Map().GetBuildingAt(62, 62), 0x80009u);
}

// All three speeds must load as 0. NaN needs its own place in the list because every ordered
// comparison with it is false, so a check such as speed < 0 would let it through.
TEST_F(WorldSaveTest, ClockLoadsNoNegativeOrUndefinedSpeed) {
    // "tim1": ticks (u64), speed (f32), game time (u32).
    const float speeds[] = {-2.0f, std::numeric_limits<float>::quiet_NaN(),
                            -std::numeric_limits<float>::infinity()};
    for (float speed : speeds) {
        SCOPED_TRACE(speed);
        Bytes bytes = WriteStream(4, [&] {
            Chunk(ChunkTag("time"), [&] {
                // The ticks take two words, low half first, and bit_cast passes on the speed's
                // exact bits, which a conversion to an integer would lose.
                Chunk(ChunkTag("tim1"), [&] { Words({90000, 0, std::bit_cast<uint32_t>(speed), 4000}); });
            });
            Chunk(0, [] {});
        });
        CreateGameClock(0);
        Load(bytes);
        GameClock* clock = GetGameClock();
        EXPECT_EQ(clock->GetSpeed(), 0.0f);
        EXPECT_EQ(clock->GetCurrentYear(), 1860u);
        // Time passes on the fake clock, yet at speed 0 the game time must stay at the 4000 that
        // was loaded.
        plat::Clock::Advance(1000);
        EXPECT_EQ(clock->GetTime(), 4000u) << "the game time stands still";
    }
}

TEST_F(WorldSaveTest, AClockPastItsLargestTimeIsRefused) {
    // Tries the limit itself, which must load, the first value past it, and the largest a 32-bit
    // word can hold.
    for (uint32_t time : {kLargestGameTime + 1, 0xFFFFFFFFu, kLargestGameTime}) {
        SCOPED_TRACE(time);
        Bytes bytes = WriteStream(4, [&] {
            Chunk(ChunkTag("time"), [&] {
                Chunk(ChunkTag("tim1"), [&] { Words({90000, 0, std::bit_cast<uint32_t>(1.0f), time}); });
            });
            Chunk(0, [] {});
        });
        GameClock* clock = CreateGameClock(0);
        // Gives the clock a value that is not in the stream, so a refused load that had already
        // written its ticks would show 90000 in place of 5.
        clock->AddTicks(5);
        const bool good = time <= kLargestGameTime;
        const LoadResult loaded = Load(bytes);
        EXPECT_EQ(loaded.Ok(), good);
        if (good) {
            // The pointer was taken before the load, so loading has to fill in the existing clock
            // and not put a new one in its place.
            EXPECT_EQ(clock->GetTime(), time);
        } else {
            EXPECT_NE(loaded.Reason().find("past its largest"), std::string::npos) << loaded.Reason();
            EXPECT_EQ(clock->GetTicks(), 5u) << "the clock is left as it was";
        }
    }
}

// 5000 at the starting speed and 1000 at double speed make 5000 + 2 * 1000 = 7000. The 60000 that
// pass between save and load must not count, since the game was not running then.
TEST_F(WorldSaveTest, ClockContinuesFromSavedTime) {
    GameClock* clock = GetGameClock();
    plat::Clock::Advance(5000);
    clock->SetSpeed(2.0f);
    plat::Clock::Advance(1000);
    clock->GetTime();
    Bytes bytes = Save();
    plat::Clock::Advance(60000);
    CreateGameClock(0);
    ASSERT_TRUE(Load(bytes));
    EXPECT_EQ(GetGameClock()->GetTime(), 7000u);
    EXPECT_EQ(GetGameClock()->GetSpeed(), 2.0f);
}

// A load looks again at the few cells that need it, found as the cells come
// in, many at a time in a row as wide as the map: a cell anywhere in a run
// of 64, on any terrain, is found.
TEST_F(WorldSaveTest, CellsNeedingAnotherLookAreFoundAnywhereInARow) {
    constexpr uint32_t kFarLand = 100;
    struct Case {
        const char* what;
        // Changes the cell directly in the grid, past the checks of the map's own calls, which is
        // how impossible cells get into a save.
        std::function<void(WorldCell&)> make;
        // Refused, or else the kind the cell loads as.
        bool refused;
        uint32_t kind;
    } cases[] = {
        {"route row past the pool",
         [](WorldCell& cell) {
             cell.SetKindBits(kCellRoute);
             cell.SetRowBits(500);
         },
         true, 0},
        {"cell kind 6", [](WorldCell& cell) { cell.SetKindBits(6); }, true, 0},
        {"plain row past the pool", [](WorldCell& cell) { cell.SetRowBits(77); }, true, 0},
        {"footprint row past the pool",
         [](WorldCell& cell) {
             cell.SetKindBits(kCellFootprint);
             cell.SetRowBits(3);
         },
         true, 0},
        {"waterway on land", [](WorldCell& cell) { cell.SetKindBits(kCellWaterway); }, false, kCellPlain},
        {"waterway on water",
         [](WorldCell& cell) {
             cell.SetTerrainIndex(kWater);
             cell.SetKindBits(kCellWaterway);
         },
         false, kCellWaterway},
        {"decoration",
         [](WorldCell& cell) {
             // A row number of 77 is no error for a decoration, while the same number in a plain
             // cell is refused above: what the row bits must satisfy depends on the cell's kind.
             cell.SetKindBits(kCellDecoration);
             cell.SetRowBits(77);
         },
         false, kCellDecoration},
    };
    for (const Case& c : cases)
        for (const uint32_t x : {0u, 5u, 13u, 63u, 64u, 127u})
            for (const bool far : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(x) + (far ? ", terrain 100" : ""));
                // At 128 wide a row is two runs of 64. Columns 0 and 63 are the ends of the first,
                // 64 and 127 those of the second, and 5 and 13 lie inside.
                ResetWorld(128, 4);
                TerrainTable::GetOrCreateRow(kFarLand);
                WorldCell& cell = *Map().CellAt(x, 2);
                // Has to come before make, because the case of a waterway on water sets its own
                // terrain and would otherwise lose it.
                if (far)
                    cell.SetTerrainIndex(kFarLand);
                c.make(cell);
                const Bytes saved = Save();
                ResetWorld(8, 8);
                // Made once before the save and again after the reset, so that terrain 100 has a
                // row when the loader meets it and the cell is judged only by its kind and row.
                TerrainTable::GetOrCreateRow(kFarLand);
                const LoadResult loaded = Load(saved);
                EXPECT_EQ(loaded.Ok(), !c.refused) << loaded.Reason();
                if (!c.refused) {
                    EXPECT_EQ(Map().GetCellKind(x, 2), c.kind);
                }
            }
}

// The cell planes a load leaves for the walks after it: one bit a tile of
// water, open water, and the block check's water and land, as the cells
// say, through edits made after the load too; the block check answers and
// paints as without them.
TEST_F(WorldSaveTest, LoadedCellPlanesFollowTheCells) {
    // Terrains chosen for the awkward answers: 7 gets a water value of 2, which counts as wet but
    // as neither the block check's water nor its land, 9 gets no row here and so belongs to no
    // plane, and 70 lies past the first 64 terrain numbers.
    constexpr uint32_t kOddWater = 7, kNoRow = 9, kFarWater = 70;
    // Works out each plane's bit straight from the cell and its terrain row, slowly but
    // independently of the planes. A terrain without a row gives false for every plane.
    const auto expected = [](const WorldCell& cell, uint32_t plane) {
        const TerrainRow* row = TerrainTable::Find(int32_t(cell.TerrainIndex()));
        switch (plane) {
        case CellPlanes::kWet:
            return row && row->IsWater != 0;
        case CellPlanes::kOpen:
            return row && row->IsNavigable != 0 && cell.Kind() != kCellWaterway;
        case CellPlanes::kWater:
            return row && row->IsWater == 1;
        default:
            return row && row->IsWater == 0;
        }
    };
    const auto checkPlanes = [&](const char* when) {
        const CellPlanes* planes = Map().Planes();
        ASSERT_NE(planes, nullptr) << when;
        const uint32_t w = Map().GetWidth(), h = Map().GetHeight();
        // Counts the wrong bits and checks the total once, since a check on each would print
        // thousands of failures for a single mistake.
        size_t wrong = 0;
        for (uint32_t p = 0; p < CellPlanes::kPlaneCount; ++p)
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < uint32_t(planes->words * 64); ++x) {
                    // A row is a string of 64-bit words with the leftmost tile in the lowest bit:
                    // tile 70 is bit 6 of word 1. The loop runs on to the end of the last word, so
                    // at width 100 the bits from 100 on are checked too.
                    const bool bit = (planes->Row(CellPlanes::Plane(p), y)[x / 64] >> (x % 64)) & 1;
                    // Past the right edge only the water is set.
                    const bool want = x < w ? expected(*Map().CellAt(x, y), p) : p == CellPlanes::kWet;
                    wrong += bit != want;
                }
        EXPECT_EQ(wrong, 0u) << when;
    };
    struct Case {
        uint32_t w, h;
        // Land and water only, the check run before the save and no terrain
        // painted after the load: the loaded map passes it.
        bool repaired;
    } cases[] = {{64, 64, false}, {100, 70, false}, {130, 66, true}, {200, 8, true}, {4, 4, false}};
    bool passed = false, failed = false;
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.w) + " x " + std::to_string(c.h);
        ResetWorld(c.w, c.h);
        const auto rows = [] {
            TerrainTable::GetOrCreateRow(kOddWater)->IsWater = 2;
            TerrainTable::GetOrCreateRow(kFarWater)->IsWater = 1;
        };
        rows();
        const uint32_t terrains[] = {kLand, kWater, kWater, kRock, kOddWater, kNoRow, kFarWater};
        uint32_t seed = c.w * 31 + c.h;
        // A small generator with a fixed seed for each map size, so a failure comes back the same
        // on every run. It uses the upper bits because the low ones of such a generator repeat
        // after few steps. The result is 0 to n - 1, and n must not be 0.
        const auto next = [&seed](uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % n;
        };
        for (uint32_t y = 0; y < c.h; ++y)
            for (uint32_t x = 0; x < c.w; ++x) {
                WorldCell& cell = *Map().CellAt(x, y);
                // A terrain from 64 on now and then.
                cell.SetTerrainIndex(terrains[next(c.repaired ? 3 : next(50) == 0 ? 7 : 6)]);
                // One cell in four stays plain, one becomes a route and two become waterways, on
                // whatever terrain they have.
                if (const uint32_t kind = next(4); kind != 0)
                    ChangeKind(cell, kind == 1 ? kCellRoute : kCellWaterway);
            }
        if (c.repaired)
            MapCheck();
        const Bytes saved = Save();
        ResetWorld(8, 8);
        rows();
        ASSERT_TRUE(Loaded(Load(saved))) << what;
        checkPlanes(what.c_str());

        // Terrain painted, waterways made and taken away.
        for (int i = 0; i < 40; ++i) {
            const uint32_t x = next(c.w), y = next(c.h);
            // Repaired maps get only waterway changes, all 40 of them, as painted terrain could
            // make the check fail. The other maps take turns between terrain and waterways.
            if (i % 2 == 0 && !c.repaired)
                Map().SetTerrainAt(x, y, terrains[next(7)]);
            else
                Map().SetCellKindAt(x, y,
                                    Map().GetCellKind(x, y) == kCellWaterway ? kCellPlain : kCellWaterway);
        }
        checkPlanes((what + ", edited").c_str());

        // The block check with the planes, then on the same cells without.
        const std::vector<WorldCell> cells = Map().GetGrid();
        const bool withPlanes = MapCheck();
        const std::vector<WorldCell> painted = Map().GetGrid();
        Map().GetGrid() = cells;
        // Has to be done before the second run: the cells were put back directly, so the planes no
        // longer describe them, and without planes the check must read the cells themselves.
        Map().SetPlanes(nullptr);
        EXPECT_EQ(MapCheck(), withPlanes) << what;
        EXPECT_TRUE(std::equal(
            painted.begin(), painted.end(), Map().GetGrid().begin(),
            [](const WorldCell& a, const WorldCell& b) { return a.word0 == b.word0 && a.word1 == b.word1; }))
            << what;
        (withPlanes ? passed : failed) = true;

        // Sizing the grid drops them.
        Load(saved);
        ASSERT_NE(Map().Planes(), nullptr) << what;
        // The size is the same as before, and the planes must go all the same, since the grid they
        // described has been made anew.
        Map().SetMapSizeNoReset(c.w, c.h);
        EXPECT_EQ(Map().Planes(), nullptr) << what;
    }
    EXPECT_TRUE(passed);
    EXPECT_TRUE(failed);

    // One block of four cells on land, at the map's left edge (read as a
    // column), at either side of a word's end and as the last block read
    // (100 wide: the block at 96 is read, the one at 98 never).
    ResetWorld(100, 66);
    // Saved once and loaded again for every block, which gives each a fresh map of land with its
    // planes in place.
    const Bytes land = Save();
    const uint32_t blocks[][4] = {
        {kWater, kWater, kWater, kLand}, {kLand, kWater, kLand, kLand},    {kLand, kLand, kWater, kLand},
        {kLand, kLand, kLand, kWater},   {kWater, kWater, kWater, kWater}, {kWater, kLand, kLand, kLand},
    };
    for (const auto& [x, y] : {std::pair{0u, 0u},
                               {0u, 10u},
                               {2u, 2u},
                               {62u, 4u},
                               {64u, 6u},
                               {96u, 8u},
                               {98u, 12u},
                               {10u, 62u},
                               {10u, 64u}}) {
        for (const auto& block : blocks) {
            ASSERT_TRUE(Load(land));
            for (uint32_t k = 0; k < 4; ++k) {
                // k runs through the block row by row: 0 and 1 are the upper two cells, 2 and 3
                // the lower two. A block {kWater, kLand, kLand, kLand} thus has water at (x, y)
                // only.
                WorldCell& cell = *Map().CellAt(x + k % 2, y + k / 2);
                cell.SetTerrainIndex(block[k]);
                // The terrain was written straight into the cell, so the planes have to be told.
                // Without this they would still show land, and the two checks below would be
                // looking at different maps.
                Map().NotePlaneCell(cell);
            }
            const std::vector<WorldCell> cells = Map().GetGrid();
            const bool withPlanes = MapCheck();
            Map().GetGrid() = cells;
            Map().SetPlanes(nullptr);
            EXPECT_EQ(MapCheck(), withPlanes)
                << x << "," << y << ": " << block[0] << block[1] << block[2] << block[3];
        }
    }
}

} // namespace
