/*
 * Checks that map files of two formats replace the world of a running game, and that a bad file
 * leaves that world untouched. The fixture starts a game and then swaps the terrain tables for a
 * few rows whose matches are known. Input files are built in memory or saved from a world, written
 * to a scratch folder and imported from there. For refusals, the bytes of a saved game taken
 * before and after must be equal, which covers far more state than single checks could.
 */
#include "data/generated/terrain_tables.h"
#include "game/game_builder.h"
#include "gameloop/game_log.h"
#include "gameloop/map_import.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "platform/clock.h"
#include "platform/endian.h"
#include "tests/files/scratch_folder.h"
#include "tests/gameloop/log_capture.h"
#include "tests/gameloop/saved_game_checks.h"
#include "world/island_template.h"
#include "world/player.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An older-format map file: the header, a gap, the size block at the
// offset the header names, then one record per source cell whose terrain
// index and water colour come from the cell's place.
struct SiblingFile {
    uint32_t width = 16, height = 16;
    uint32_t blockOffset = 400;
    // Runs through the four SB2 rows along both axes; (1, 2) gives 3 and (2, 2) gives 0 again.
    uint32_t (*terrainOf)(uint32_t x, uint32_t y) = [](uint32_t x, uint32_t y) { return (x + y) % 4; };

    std::string Bytes() const {
        std::string bytes(blockOffset + kSiblingSizeBlockSize, '\0');
        auto* b = reinterpret_cast<uint8_t*>(bytes.data());
        plat::StoreLE32(b + kSiblingSizeBlockField, blockOffset);
        plat::StoreLE32(b + blockOffset, width);
        plat::StoreLE32(b + blockOffset + 4, height);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                uint8_t record[kSiblingRecordSize] = {};
                // The terrain index sits in bits 4 to 12 and the bits around it are all set, so a
                // reader that forgets to mask gets a wrong index. Index 2 is stored as 0xE02F.
                plat::StoreLE16(record, uint16_t(0xE00F | (terrainOf(x, y) << 4)));
                // The water colour takes bits 7 to 12, hence the limit of 64 values, again with
                // the neighbouring bits set. Column 6 has colour 3 and is stored as 0xE1FF.
                plat::StoreLE16(record + 4, uint16_t(0xE07F | (((x / 2) % 64) << 7)));
                bytes.append(reinterpret_cast<const char*>(record), sizeof record);
            }
        }
        return bytes;
    }
};

struct MapImportTest : testing::Test {
    MapImportTest() {
        plat::Clock::UseFake(0);
        GameBuilder().Through(GameLayer::WorldModel).Assemble(game);
        StartGame(game, 5);
        // SB2 rows 0-3: matched by Terrain row 7, unmatched land, unmatched
        // water, and a row whose classification has no key.
        TerrainTable::Clear();
        TerrainSB2Table::Clear();
        // Both rows get the same key, so SB2 row 0 has two candidates and the sprite hook can
        // decide between them.
        for (int32_t row : {3, 7}) {
            TerrainRow* terrain = TerrainTable::GetOrCreateRow(row);
            terrain->TerrainType = 1;
            terrain->TerrainMixtureTyp = 2;
            terrain->BaseType = 3;
        }
        *TerrainSB2Table::GetOrCreateRow(0) = {1, 2, 3};
        *TerrainSB2Table::GetOrCreateRow(1) = {2, 9, 9};
        *TerrainSB2Table::GetOrCreateRow(2) = {3, 0, 0};
        *TerrainSB2Table::GetOrCreateRow(3) = {1, 200, 0};
    }
    // The world, both tables and the clock are global and would otherwise carry over into the next
    // test.
    ~MapImportTest() override {
        ResetWorld(game);
        TerrainTable::Clear();
        TerrainSB2Table::Clear();
        plat::Clock::UseReal();
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        folder.Write(name, bytes);
        return folder / name;
    }

    ScratchFolder folder;
    Game game;
    // As a member it is built before the constructor body and destroyed after the destructor body,
    // so it also takes the log lines of starting and resetting the game.
    GameLogCapture quiet;
};

TEST_F(MapImportTest, EveryOtherSourceCellPaintsItsTwoByTwoTiles) {
    SiblingFile file;
    std::string path = Write("Game.sb2", file.Bytes());
    // Without a sprite for row 7, row 3 is the one that draws (1, 2, 3).
    for (bool row7Drawn : {true, false}) {
        // The hook tells the importer which terrain rows have a sprite. In the second round it
        // denies row 7 only.
        ASSERT_TRUE(ImportSiblingMap(game, path, [row7Drawn](int32_t row) { return row7Drawn || row != 7; }));
        WorldMap& map = GetWorldMap();
        // Two source cells make one tile along each axis, so 16 become 8.
        ASSERT_EQ(map.GetWidth(), 8u);
        ASSERT_EQ(map.GetHeight(), 8u);
        EXPECT_EQ(game.MapWidth(), 8u);
        EXPECT_TRUE(game.IsOccupied(0));
        EXPECT_TRUE(game.IsOccupied(4));
        // Painting point (x, y) colours cell (x - 2, y - 2): inner cell (X, Y)
        // shows the source cell (X + 2, Y + 2) rounded down to even.
        const uint32_t expected[4] = {row7Drawn ? 7u : 3u, 0u, 900u, 0u};
        // Stops two short of the edge, because cell (x, y) is compared with the source at x + 2
        // and y + 2.
        for (uint32_t y = 0; y + 2 < 8; ++y) {
            for (uint32_t x = 0; x + 2 < 8; ++x) {
                // Cells 0 and 1 both map to source 2, cells 2 and 3 to source 4. With both
                // coordinates even, terrainOf gives 0 or 2 here: (2, 2) gives 0 and (4, 2) gives
                // 2.
                const uint32_t sx = (x + 2) & ~1u, sy = (y + 2) & ~1u;
                const uint32_t sb2 = file.terrainOf(sx, sy);
                EXPECT_EQ(map.GetTerrainIndex(x, y), expected[sb2]) << x << "," << y;
                if (sb2 == 2) {
                    EXPECT_EQ(map.CellAt(x, y)->WaterColour(), (sx / 2) % 64) << x << "," << y;
                }
            }
        }
    }
    // An empty hook counts every sprite as there.
    ASSERT_TRUE(ImportSiblingMap(game, path));
    // This cell shows source (2, 2), which is SB2 row 0; with both candidates drawable, row 7 wins
    // over row 3.
    EXPECT_EQ(GetWorldMap().GetTerrainIndex(0, 0), 7u);
}

TEST_F(MapImportTest, BadOrShortFilesAreRefusedBeforeTheWorldChanges) {
    std::string good = SiblingFile{}.Bytes();
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::vector<Case> cases;
    // The sizes lie at 400 and 404, so 405 ends inside the height. The last cut lacks a single
    // byte of the final record.
    for (size_t cut : {size_t(0), size_t(8), size_t(335), size_t(336), size_t(405), size_t(416),
                       size_t(416 + 8 * 16 * 3), good.size() - 1})
        cases.push_back({"cut", good.substr(0, cut)});
    auto sized = [](uint32_t w, uint32_t h) {
        SiblingFile file;
        file.width = w;
        file.height = h;
        return file.Bytes();
    };
    // Limits apply to the halved size: 6 gives an odd 3, and 4100 further down gives 2050, just
    // over 2048.
    cases.push_back({"odd map", sized(6, 16)});
    cases.push_back({"empty", sized(0, 16)});
    cases.push_back({"map of 2", sized(16, 2)});
    cases.push_back({"map over 2048", sized(4100, 4)});
    std::string huge = good;
    // Claims 4096 x 4096 cells while the file holds 16 x 16. Halved, that is 2048 and within the
    // limit, so only the file's length can refuse it.
    plat::StoreLE32(reinterpret_cast<uint8_t*>(huge.data()) + 400, 4096);
    plat::StoreLE32(reinterpret_cast<uint8_t*>(huge.data()) + 404, 4096);
    cases.push_back({"sizes beyond the file", huge});
    std::string lost = good;
    // In 32 bits this offset plus 16 wraps to 0, so an end check done in that width would let it
    // through.
    plat::StoreLE32(reinterpret_cast<uint8_t*>(lost.data()) + kSiblingSizeBlockField, 0xFFFFFFF0u);
    cases.push_back({"block past the end", lost});

    // Makes the world differ from a fresh one, so that a refused import which had merely reset it
    // would show in the comparison.
    GetWorldMap().CellAt(5, 5)->SetTerrainIndex(3);
    const std::vector<uint8_t> before = SavedGameBytes(game);
    for (const Case& c : cases) {
        EXPECT_FALSE(ImportSiblingMap(game, Write("bad.sb2", c.bytes))) << c.name << " " << c.bytes.size();
        EXPECT_EQ(GetWorldMap().GetWidth(), 256u) << c.name;
    }
    EXPECT_FALSE(ImportSiblingMap(game, folder / "missing.sb2"));
    EXPECT_EQ(SavedGameBytes(game), before);
}

TEST_F(MapImportTest, AnIslandFileBecomesTheWholeWorld) {
    // A world of 32 x 24 with a painted corner, written as an island.
    NewGameInit(game, 32, 24);
    GetWorldMap().CellAt(3, 4)->SetTerrainIndex(7);
    std::string island = folder / "1234.mdi";
    ASSERT_TRUE(SaveIsland(island, nullptr));
    // Back to another size, so that the 32 x 24 found later can only come from the file. The
    // unequal sides would also reveal swapped dimensions.
    NewGameInit(game, 256, 256);

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(plat::ReadWholeFile(island, bytes));
    const std::vector<uint8_t> before = SavedGameBytes(game);
    // Three bytes short at the end: the file starts out valid, yet nothing of it may reach the
    // world.
    EXPECT_FALSE(ImportMapFile(game, Write("cut.mdi", std::string(bytes.begin(), bytes.end() - 3))));
    EXPECT_FALSE(ImportMapFile(game, folder / "none.MDI"));
    EXPECT_EQ(SavedGameBytes(game), before);

    ASSERT_TRUE(ImportMapFile(game, island));
    EXPECT_EQ(GetWorldMap().GetWidth(), 32u);
    EXPECT_EQ(GetWorldMap().GetHeight(), 24u);
    EXPECT_EQ(game.MapWidth(), 32u);
    EXPECT_EQ(GetWorldMap().GetTerrainIndex(3, 4), 7u);
    // The companies are there again, as after a reset.
    EXPECT_TRUE(game.IsOccupied(0));
    EXPECT_TRUE(game.IsOccupied(4));
    EXPECT_NE(GetCurrentPlayer(), nullptr);
}

} // namespace
