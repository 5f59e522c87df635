// The shipped pictures are complete for the stations, bridges and tunnels
// the shipped tables can place: every station kind has each part of its
// layout, its upgrade stages and extensions in every turn the drawing asks
// for and its untyped track its atlas, the water tower its picture, and
// every bridge and tunnel route type the pieces of its spans (the long deck
// modules among them) and the way on the tiles before its ramps, the track end piece
// its buffer stop in each direction; the platforms their decorations, and
// the strip's pictures fit the slots they take.
#include "data/database.h"
#include "data/file_locations.h"
#include "data/generated/route_tables.h"
#include "data/generated/tables.h"
#include "engine/tga_reader.h"
#include "tests/shipped_layouts.h"
#include "transport/station.h"
#include "view/installed_pictures.h"
#include "world/bridge_span.h"
#include "world/small_static_objects.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kRouteKind = 8;
constexpr int32_t kStationKind = 10;
// A map picture one tile wide.
constexpr int32_t kTileWidth = 120;

class DefaultStationArtTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Database db;
        ASSERT_TRUE(LoadShippedDatabase(db));
        ASSERT_TRUE(LoadShippedStationLayouts());
    }
    static void TearDownTestSuite() {
        GetStationLayouts().Clear();
        ResetAllTables();
    }

    // Whether a picture of (kind, number, frame, fieldA, fieldB) at zoom
    // variant 0 lies in the kind's folder under the naming scheme.
    static bool HasPicture(int32_t kind, int32_t number, int32_t frame, int32_t a, int32_t b) {
        const char* folder = TexturesTable::GetVirtualDirNameOf(kind);
        if (!folder)
            return false;
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "%03d_0_%02d_%02d_%02d_", number, frame, a, b);
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(std::string("gamedata/") + folder, ec)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && name.rfind(prefix, 0) == 0 && name.ends_with(".tga"))
                return true;
        }
        return false;
    }
};

// Every part of every station kind's layout, in the turn the drawing asks
// for at each of the kind's rotations: ground pieces turned by their class,
// buildings by their own turns.
TEST_F(DefaultStationArtTest, EveryStationKindHasItsPartsInEachRotation) {
    int32_t kinds = 0;
    std::set<std::string> missing; // one line per picture, however many parts show it
    for (int32_t kind = 0; kind < StationTable::RowCount(); ++kind) {
        const StationRow* row = StationTable::Find(kind);
        if (!row)
            continue;
        ++kinds;
        const StationLayout* layout = GetLayoutForKind(kind);
        ASSERT_NE(layout, nullptr) << "station kind " << kind;
        for (int32_t r = 0; r < std::max(row->NrOfRotations, 1); ++r)
            for (const LayoutPart& part : layout->parts) {
                if (!part.used)
                    continue;
                const int32_t turn = part.c >= 5 && part.c <= 8 ? (r + part.c - 5) % 4
                                     : part.c == 0              ? r
                                                                : (r + part.f) % 4;
                if (!HasPicture(kStationKind, row->GrafikIndex, part.v, turn, 0))
                    missing.insert("station kind " + std::to_string(kind) + " part frame " +
                                   std::to_string(part.v) + " turn " + std::to_string(turn));
            }
    }
    EXPECT_GT(kinds, 0);
    for (const std::string& line : missing)
        ADD_FAILURE() << "no picture for " << line;
}

// A track station's tracks have no route type until a route reaches them:
// they draw from the atlas of row 0.
TEST_F(DefaultStationArtTest, UntypedStationTrackHasItsAtlas) {
    bool track = false;
    for (int32_t kind = 0; kind < StationTable::RowCount(); ++kind)
        if (const StationRow* row = StationTable::Find(kind))
            track = track || row->ConnectionType == 1;
    ASSERT_TRUE(track);
    const RouteBuilderRow* none = RouteBuilderTable::Find(0);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(HasPicture(kRouteKind, none->GfxIndex, 0, 0, 0));
}

// The extensions stand along a station's strip in its rotation; a track
// station's building can be replaced by the upgrade stages 1 to 3.
TEST_F(DefaultStationArtTest, EveryStationKindHasItsStagesAndExtensions) {
    int32_t extensions = 0;
    for (int32_t id = 4; id < StationExtentionTable::RowCount(); ++id)
        extensions += StationExtentionTable::Find(id) != nullptr;
    EXPECT_GT(extensions, 0);
    for (int32_t kind = 0; kind < StationTable::RowCount(); ++kind) {
        const StationRow* row = StationTable::Find(kind);
        if (!row || row->ConnectionType == 3)
            continue;
        for (int32_t r = 0; r < std::max(row->NrOfRotations, 1); ++r) {
            for (int32_t id = 4; id < StationExtentionTable::RowCount(); ++id) {
                if (StationExtentionTable::Find(id)) {
                    EXPECT_TRUE(HasPicture(kStationKind, row->GrafikIndex, id, r, 0))
                        << "station kind " << kind << " extension " << id << " rotation " << r;
                }
            }
            for (int32_t stage = 1; row->ConnectionType == 1 && stage <= 3; ++stage) {
                EXPECT_TRUE(HasPicture(kStationKind, row->GrafikIndex, stage, r, 0))
                    << "station kind " << kind << " stage " << stage << " rotation " << r;
            }
        }
    }
}

// A track station with platforms decorates them from the frames found in
// its graphic set: some below 50 and the plain frame 50, each frame of a
// range (as the world picks them, from lowest to highest) in every turn the
// drawing asks for, as the drawing finds them.
TEST_F(DefaultStationArtTest, EveryStationWithPlatformsHasItsDecorations) {
    std::set<int32_t> sets;
    for (int32_t kind = 0; kind < StationTable::RowCount(); ++kind) {
        const StationRow* row = StationTable::Find(kind);
        const StationLayout* layout = row ? GetLayoutForKind(kind) : nullptr;
        if (!row || row->ConnectionType != 1 || !layout)
            continue;
        const bool platforms =
            std::any_of(layout->parts.begin(), layout->parts.end(),
                        [](const LayoutPart& p) { return p.used && p.c >= 5 && p.c <= 8; });
        for (uint32_t r = 0; platforms && r < row->GrafikSet.RowCount(); ++r)
            sets.insert(row->GrafikSet.IntCell(1, r));
    }
    ASSERT_FALSE(sets.empty());
    for (int32_t set : sets) {
        for (const auto& [lo, hi] : {std::pair{0, 49}, std::pair{50, 99}}) {
            std::vector<int32_t> found;
            for (int32_t frame = lo; frame <= hi; ++frame)
                if (HasInstalledSetPicture("gamedata", DecorationPicture(set, frame, 0)))
                    found.push_back(frame);
            ASSERT_FALSE(found.empty()) << "graphic set " << set << " frames " << lo << " to " << hi;
            if (lo == 50) {
                EXPECT_EQ(found.front(), int32_t(Station::kPlainDecoration)) << "graphic set " << set;
            }
            for (int32_t frame = found.front(); frame <= found.back(); ++frame) {
                for (int32_t turn = 0; turn < 4; ++turn) {
                    EXPECT_TRUE(HasInstalledSetPicture("gamedata", DecorationPicture(set, frame, turn)))
                        << "graphic set " << set << " frame " << frame << " turn " << turn;
                }
            }
        }
    }
}

// The world lets every building, stage and extension take one slot of the
// strip, and the drawing walks it alike: each such picture is no wider
// than one tile, so that none reaches into its neighbour's slot.
TEST_F(DefaultStationArtTest, StripPicturesFitOneSlot) {
    const char* folder = TexturesTable::GetVirtualDirNameOf(kStationKind);
    ASSERT_NE(folder, nullptr);
    int32_t pictures = 0;
    for (int32_t kind = 0; kind < StationTable::RowCount(); ++kind) {
        const StationRow* row = StationTable::Find(kind);
        if (!row || row->ConnectionType == 3)
            continue;
        for (int32_t frame = 0; frame < StationExtentionTable::RowCount(); ++frame) {
            char prefix[32];
            std::snprintf(prefix, sizeof prefix, "%03d_0_%02d_", row->GrafikIndex, frame);
            std::error_code ec;
            for (const auto& entry :
                 std::filesystem::directory_iterator(std::string("gamedata/") + folder, ec)) {
                const std::string name = entry.path().filename().string();
                if (name.rfind(prefix, 0) != 0 || !name.ends_with(".tga"))
                    continue;
                std::ifstream in(entry.path(), std::ios::binary);
                uint8_t header[18] = {};
                ASSERT_TRUE(in.read(reinterpret_cast<char*>(header), sizeof header)) << name;
                ++pictures;
                EXPECT_LE(header[12] | header[13] << 8, kTileWidth) << name;
            }
        }
    }
    EXPECT_GT(pictures, 0);
}

// The water tower the track dialog places draws the stations' picture of
// its number.
TEST_F(DefaultStationArtTest, TheWaterTowerHasItsPicture) {
    ASSERT_GT(WaterTowerTable::RowCount(), 0);
    const SpriteRef graphic = WaterTower().GetGraphic();
    EXPECT_EQ(graphic.set, kStationKind);
    EXPECT_TRUE(HasPicture(graphic.set, graphic.number, graphic.frame, 0, 0));
}

// Every piece a bridge or tunnel of each route type is laid in, along
// either axis and at every length up to its longest (both ramps from seven
// tiles on, long deck modules as long as their pictures on long spans),
// shows the images its drawing asks for.
TEST_F(DefaultStationArtTest, EveryBridgeAndTunnelHasItsPieces) {
    const std::string installed = InstallPath();
    InstallPath() = "gamedata";
    InstallPictureLookup(CurrentWorld());
    int32_t spans = 0, images = 0, longPieces = 0;
    for (int32_t row = 0; row < RouteBuilderTable::RowCount(); ++row) {
        const RouteBuilderRow* r = RouteBuilderTable::Find(row);
        if (!r || r->ConstructionCost <= 0 || r->IsBridge == 0)
            continue;
        ++spans;
        const int32_t longest = r->MaxLength > 0 ? r->MaxLength : 12;
        for (int32_t length = 2; length <= longest; ++length)
            for (const bool alongX : {false, true}) {
                const int32_t xb = alongX ? 10 + length - 1 : 10, yb = alongX ? 10 : 10 + length - 1;
                for (const BridgePiece& piece : PlanBridgePieces(10, 10, xb, yb, row)) {
                    longPieces += piece.frame == 2 ? 1 : 0;
                    BridgeSpan span;
                    span.SetRouteTypeField(row);
                    span.SetPieceGraphics(alongX ? 10 : 5, piece.pieceRow, piece.frame, piece.direction);
                    for (const SpriteRef& image : span.GetDrawImages()) {
                        ++images;
                        ASSERT_EQ(image.set, kRouteKind);
                        EXPECT_TRUE(HasPicture(kRouteKind, image.number, image.frame,
                                               std::max(image.nameFieldA, 0), std::max(image.nameFieldB, 0)))
                            << "route type " << row << " length " << length << " piece row " << image.number
                            << " frame " << image.frame << " field " << image.nameFieldA;
                    }
                }
            }
    }
    UninstallPictureLookup(CurrentWorld());
    InstallPath() = installed;
    EXPECT_GT(spans, 1);
    EXPECT_GT(images, 0);
    EXPECT_GT(longPieces, 0);
}

// The tile at each end of a span, before its ramp or portal, carries the
// span's ramp row as its way on the ground and is drawn from that row's
// atlas: each cell of it shows the way, so that the road or track runs on
// up to the ramp instead of leaving a tile of bare ground before it.
TEST_F(DefaultStationArtTest, TheWayBeforeEachRampIsDrawn) {
    int32_t ends = 0;
    for (int32_t row = 0; row < RouteBuilderTable::RowCount(); ++row) {
        const RouteBuilderRow* r = RouteBuilderTable::Find(row);
        const RouteBuilderRow* ramp = r ? RouteBuilderTable::Find(r->RampIndex) : nullptr;
        if (!r || r->ConstructionCost <= 0 || r->IsBridge == 0 || !ramp || ramp->GfxIndex <= 0)
            continue;
        SCOPED_TRACE("route type " + std::to_string(row) + ", ramp row " + std::to_string(r->RampIndex));
        std::string path;
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "%03d_0_00_00_00_", ramp->GfxIndex);
        for (const auto& entry : std::filesystem::directory_iterator("gamedata/gfx/routes"))
            if (const std::string name = entry.path().filename().string(); name.rfind(prefix, 0) == 0)
                path = entry.path().string();
        ASSERT_FALSE(path.empty()) << "no atlas";
        std::ifstream in(path, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int32_t w = 0, h = 0;
        const std::vector<uint32_t> pixels = ReadTga(bytes.data(), bytes.size(), w, h, path);
        ASSERT_EQ(w, 256);
        ASSERT_EQ(h, 256);
        // The cell of direction pattern m (1 to 15): (m - 1) mod 4, (m - 1)
        // div 4 of the 4 x 4 grid; the straight ones and a dead end.
        for (const int32_t mask : {4, 5, 10}) {
            const int32_t cx = (mask - 1) % 4 * 64, cy = (mask - 1) / 4 * 64;
            int32_t shown = 0;
            for (int32_t y = cy; y < cy + 64; ++y)
                for (int32_t x = cx; x < cx + 64; ++x)
                    shown += pixels[size_t(y) * size_t(w) + size_t(x)] >> 24 ? 1 : 0;
            EXPECT_GT(shown, 100) << "pattern " << mask << " shows " << shown << " pixels";
        }
        ++ends;
    }
    EXPECT_GT(ends, 3);
}

// The long deck module (frames 2 and 3) of every bridge's deck, along
// either axis, whether or not a span of today's lengths lays it.
TEST_F(DefaultStationArtTest, EveryBridgeDeckHasItsLongModule) {
    int32_t decks = 0;
    for (int32_t row = 0; row < RouteBuilderTable::RowCount(); ++row) {
        const RouteBuilderRow* r = RouteBuilderTable::Find(row);
        if (!r || r->ConstructionCost <= 0 || r->IsBridge != 1 || r->GfxIndex <= 0)
            continue;
        ++decks;
        for (const int32_t orientation : {5, 10})
            for (const int32_t frame : {2, 3})
                EXPECT_TRUE(HasPicture(kRouteKind, r->GfxIndex, frame, orientation, 0))
                    << "route type " << row << " frame " << frame << " orientation " << orientation;
    }
    EXPECT_GT(decks, 1);
}

// A deck's frame stands on the piece's near edge and is drawn after the
// next frame, which stands on its far edge. The near picture is the
// front (a railing or truss over the vehicles) and must leave most of the
// back picture (pier, deck, far side) to be seen: a deck painted into the
// near frame hides the railing drawn before it.
TEST_F(DefaultStationArtTest, ADecksFrontPictureLeavesItsBackPictureSeen) {
    int32_t pairs = 0;
    for (int32_t row = 0; row < RouteBuilderTable::RowCount(); ++row) {
        const RouteBuilderRow* r = RouteBuilderTable::Find(row);
        if (!r || r->ConstructionCost <= 0 || r->IsBridge != 1 || r->GfxIndex <= 0)
            continue;
        for (const int32_t orientation : {5, 10})
            for (const int32_t frame : {0, 2}) {
                const auto read = [&](int32_t f, int32_t& w, int32_t& h) {
                    char name[64];
                    std::snprintf(name, sizeof name, "gamedata/gfx/routes/%03d_0_%02d_%02d_00_span.tga",
                                  r->GfxIndex, f, orientation);
                    std::ifstream in(name, std::ios::binary);
                    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                                  std::istreambuf_iterator<char>());
                    return ReadTga(bytes.data(), bytes.size(), w, h, name);
                };
                int32_t nw = 0, nh = 0, fw = 0, fh = 0;
                const std::vector<uint32_t> front = read(frame, nw, nh), back = read(frame + 1, fw, fh);
                ASSERT_FALSE(front.empty());
                ASSERT_EQ(front.size(), back.size());
                ASSERT_EQ(nw, fw);
                size_t shown = 0, covered = 0;
                for (size_t i = 0; i < back.size(); ++i)
                    if (back[i] >> 24)
                        ++(front[i] >> 24 ? covered : shown);
                EXPECT_GT(shown, covered)
                    << "route type " << row << " frame " << frame << " orientation " << orientation;
                ++pairs;
            }
    }
    EXPECT_GT(pairs, 3);
}

// The track end piece shows its buffer stop for each of the four
// directions of its first name field.
TEST_F(DefaultStationArtTest, TheTrackEndPieceHasItsBufferStops) {
    TrackEndPiece piece;
    for (uint8_t direction = 0; direction < 4; ++direction) {
        piece.SetNameFields(direction, 0);
        const SpriteRef graphic = piece.GetGraphic();
        EXPECT_EQ(graphic.set, kRouteKind);
        EXPECT_TRUE(HasPicture(graphic.set, graphic.number, graphic.frame, graphic.nameFieldA,
                               std::max(graphic.nameFieldB, 0)))
            << "direction " << int(direction);
    }
}

} // namespace
