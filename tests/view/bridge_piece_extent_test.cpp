// A bridge is laid in pieces as long as their pictures: the installed
// pictures' footprints, read from the files as the sprite cache places
// them, set the pieces' lengths, so that every process lays a bridge
// alike. With the shipped pictures a long span gets long deck modules of
// three tiles, a short one none, and a tunnel none.
#include "data/database.h"
#include "data/file_locations.h"
#include "data/generated/route_tables.h"
#include "data/generated/tables.h"
#include "engine/tga_writer.h"
#include "gameloop/game.h"
#include "tests/files/scratch_folder.h"
#include "tests/shipped_data.h"
#include "view/installed_pictures.h"
#include "world/bridge_span.h"
#include "world/static_object_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int32_t kBridgePictureSet = 8;
constexpr uint32_t kFootprintMarker = 0x00FF00FF;

class BridgePieceExtentTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = InstallPath(); }
    void TearDown() override {
        UninstallPictureLookup(game_.GetWorld());
        InstallPath() = saved_;
        ResetAllTables();
    }
    // The extent the world's hook gives a piece's picture.
    static int32_t Extent(int32_t row, int32_t frame, int32_t field, bool alongX) {
        return StaticServices().pieceExtent ? StaticServices().pieceExtent(row, frame, field, alongX) : -1;
    }

    std::string saved_;
    Game game_; // holds its world current
};

// A picture of the given width with markers in its first row at the
// columns given; its height is the width's third.
std::string MarkedPicture(int32_t width, std::vector<int32_t> markers) {
    const int32_t height = width / 3;
    std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0xFF808080u);
    for (int32_t x : markers)
        pixels[size_t(x)] = kFootprintMarker;
    if (!markers.empty())
        pixels[size_t(height - 1) * size_t(width)] = kFootprintMarker;
    const std::vector<uint8_t> bytes = WriteTga(pixels, width, height);
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(BridgePieceExtentTest, ExtentsAreThePicturesFootprints) {
    ScratchFolder folder;
    InstallPath() = folder.Path();
    ASSERT_TRUE(TexturesTable::SetVirtualDirName(kBridgePictureSet, "gfx\\Routes"));
    // Row 30: a long deck of 3 x 1 tiles along x and 1 x 4 along y, a
    // picture without markers, a damaged file; a one-tile ramp in row 31.
    folder.Write("gfx/routes/030_0_02_10_00_long.tga", MarkedPicture(240, {179, 239}));
    folder.Write("gfx/routes/030_0_02_05_00_long.tga", MarkedPicture(300, {59, 299}));
    folder.Write("gfx/routes/030_0_03_10_00_plain.tga", MarkedPicture(120, {}));
    folder.Write("gfx/routes/030_0_04_10_00_broken.tga", "not a picture");
    folder.Write("gfx/routes/031_0_00_02_00_ramp.TGA", MarkedPicture(120, {59, 119}));
    ASSERT_FALSE(StaticServices().pieceExtent);
    InstallPictureLookup(game_.GetWorld());
    struct Case {
        int32_t row, frame, field;
        bool alongX;
        int32_t extent;
    };
    const Case cases[] = {
        {30, 2, 10, true, 3}, {30, 2, 10, false, 1}, // along x: three tiles long, one wide
        {30, 2, 5, false, 4}, {30, 2, 5, true, 1},   // along y: four tiles long
        {30, 3, 10, true, 1},                        // no markers: a tile under the picture's middle
        {30, 4, 10, true, 0},                        // no picture to read
        {30, 5, 10, true, 0},                        // none at all
        {31, 0, 2, true, 1},                         // the name's case does not matter
        {31, 0, 8, true, 0},                         // another name field
    };
    for (const Case& c : cases)
        EXPECT_EQ(Extent(c.row, c.frame, c.field, c.alongX), c.extent)
            << "row " << c.row << " frame " << c.frame << " field " << c.field << (c.alongX ? " x" : " y");

    // Planned with those extents, a bridge of row 40 (decks of row 30,
    // ramps of row 31) lays its long deck over three tiles.
    RouteBuilderRow* bridge = RouteBuilderTable::GetOrCreateRow(40);
    bridge->IsBridge = 1;
    bridge->GfxIndex = 30;
    bridge->RampIndex = 41;
    RouteBuilderTable::GetOrCreateRow(41)->GfxIndex = 31;
    const std::vector<BridgePiece> pieces = PlanBridgePieces(5, 8, 13, 8, 40);
    std::vector<int32_t> lengths;
    for (const BridgePiece& piece : pieces)
        lengths.push_back(piece.x1 - piece.x0 + 1);
    EXPECT_EQ(lengths, (std::vector<int32_t>{1, 1, 1, 3, 1, 1, 1}));

    UninstallPictureLookup(game_.GetWorld());
    EXPECT_FALSE(StaticServices().pieceExtent);
}

// The shipped bridges of track and road, along either axis: the pieces in
// order (R ramp, d one-tile deck, L the long module) for each length.
TEST_F(BridgePieceExtentTest, ShippedPicturesLayLongDecksOnLongSpans) {
    Database db;
    ASSERT_TRUE(LoadShippedDatabase(db));
    InstallPath() = "gamedata";
    InstallPictureLookup(game_.GetWorld());
    struct Case {
        int32_t length;
        const char* pieces;
    };
    const Case cases[] = {
        {2, "Rd"},      {6, "Rddddd"},    {7, "Rdddddr"},  {8, "RdLddr"},
        {9, "RddLddr"}, {10, "RddLdddr"}, {11, "RdLLddr"}, {12, "RddLLddr"},
    };
    int32_t bridges = 0;
    for (int32_t row = 0; row < RouteBuilderTable::RowCount(); ++row) {
        const RouteBuilderRow* r = RouteBuilderTable::Find(row);
        if (!r || r->ConstructionCost <= 0 || r->IsBridge == 0)
            continue;
        const bool tunnel = r->IsBridge == 2;
        bridges += tunnel ? 0 : 1;
        for (const bool alongX : {true, false})
            for (const Case& c : cases) {
                if (r->MaxLength > 0 && c.length > r->MaxLength)
                    continue;
                const int32_t xb = alongX ? 10 + c.length - 1 : 10, yb = alongX ? 10 : 10 + c.length - 1;
                std::string laid;
                int32_t tiles = 0;
                for (const BridgePiece& piece : PlanBridgePieces(10, 10, xb, yb, row)) {
                    const int32_t length = piece.x1 - piece.x0 + piece.y1 - piece.y0 + 1;
                    tiles += length;
                    if (piece.pieceRow != r->GfxIndex)
                        laid += laid.empty() ? 'R' : 'r';
                    else if (piece.frame == 2 && length == 3)
                        laid += 'L';
                    else
                        laid += piece.frame == 0 && length == 1 ? 'd' : '?';
                }
                const std::string what = "row " + std::to_string(row) + (alongX ? " along x" : " along y") +
                                         " length " + std::to_string(c.length);
                EXPECT_EQ(tiles, c.length) << what;
                // A tunnel's inside has no pictures: no long pieces.
                if (tunnel) {
                    EXPECT_EQ(laid.find('L'), std::string::npos) << what;
                } else {
                    EXPECT_EQ(laid, c.pieces) << what;
                }
            }
    }
    EXPECT_GE(bridges, 2);
}

} // namespace
