// The shipped pictures of the vehicles, the waggons, the road trailers and
// the town cars are drawn centred on the vehicle's point: each is the size
// the drawing expects, one piece with a clear rim round it and around that
// point, a picture of its own for each rotation whose outline differs from
// the one turned round (front and back tell apart), a vehicle's picture is
// light enough for its owner's colour, which multiplies it, to show, and a
// car that shows its load looks loaded. The news of a new model has each
// type's picture, large in its frame, and the type's consist button shows
// the same vehicle.
#include "data/database.h"
#include "data/file_locations.h"
#include "data/generated/tables.h"
#include "data/generated/vehicle_tables.h"
#include "engine/tga_reader.h"
#include "platform/file.h"
#include "tests/shipped_data.h"
#include "vehicles/vehicle_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The size of a vehicle's picture and the point on it the drawing puts on
// the vehicle's place.
constexpr int32_t kWidth = 96, kHeight = 64;
constexpr int32_t kAnchorX = 48, kAnchorY = 40;
// The graphic kinds of the waggons and the road trailers, and their
// rotations.
constexpr int32_t kWaggonKind = 17, kTrailerKind = 21;
constexpr int32_t kCarRotations = 16;
// The graphic kind of the vehicle types' pictures in the news of a new
// model, and the size of one of its four frames.
constexpr int32_t kNewsPictureKind = 23;
constexpr int32_t kNewsWidth = 96, kNewsHeight = 56, kNewsFrames = 4;
// The graphic kind of the consist buttons' pictures of the vehicle types.
constexpr int32_t kConsistKind = 22;

struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;

    uint32_t Alpha(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)] >> 24; }
    bool Solid(int32_t x, int32_t y) const { return Alpha(x, y) > 127; }
};

Picture Load(const std::string& path) {
    Picture p;
    std::vector<uint8_t> bytes;
    if (plat::ReadWholeFile(path, bytes))
        p.pixels = ReadTga(bytes.data(), bytes.size(), p.width, p.height, path);
    return p;
}

// The pictures of one vehicle or town car look, one a rotation; those of
// a car that shows its load, loaded.
struct Look {
    std::string name;
    std::vector<Picture> rotations;
    bool owned; // drawn in its owner's colour
    bool front; // a waggon or trailer runs either way round
    std::vector<Picture> loaded;
};

class DefaultVehicleArtTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ResetAllTables();
        Database db;
        ASSERT_TRUE(LoadShippedDatabase(db));
        looks_ = new std::vector<Look>();
        for (int32_t row = 0; row < VehicleTable::RowCount(); ++row)
            if (const VehicleRow* v = VehicleTable::Find(row))
                looks_->push_back(Read("vehicles", row, v->NrOfRotations, "vehicle", true));
        for (int32_t row = 0; row < PrivateCarTable::RowCount(); ++row)
            if (const PrivateCarRow* car = PrivateCarTable::Find(row))
                looks_->push_back(Read("privatecars", row, car->NrOfRotations, "car", false));
        // Waggons and trailers in the folders the game data names for them.
        const char* waggons = TexturesTable::GetVirtualDirNameOf(kWaggonKind);
        const char* trailers = TexturesTable::GetVirtualDirNameOf(kTrailerKind);
        ASSERT_TRUE(waggons && trailers);
        // The root holds the terrain's pictures under the same names.
        ASSERT_STRNE(waggons, "gfx");
        ASSERT_STRNE(trailers, "gfx");
        for (int32_t row = 0; row < WaggonsTable::RowCount(); ++row)
            if (const WaggonsRow* waggon = WaggonsTable::Find(row))
                looks_->push_back(ReadCar(waggons, row, "waggon", waggon->ShowsLoadedState));
        for (int32_t row = 0; row < TruckTrailerTable::RowCount(); ++row)
            if (const TruckTrailerRow* trailer = TruckTrailerTable::Find(row))
                looks_->push_back(ReadCar(trailers, row, "trailer", trailer->ShowsLoadedState));
    }
    static void TearDownTestSuite() {
        delete looks_;
        looks_ = nullptr;
        ResetAllTables();
    }

    static Look Read(const char* folder, int32_t row, int32_t rotations, const char* suffix, bool owned) {
        Look look{std::string(folder) + " " + std::to_string(row), {}, owned, true, {}};
        for (int32_t r = 0; r < std::max(rotations, 1); ++r)
            look.rotations.push_back(Load(PicturePath(std::string("gfx/") + folder, row, 0, r, suffix)));
        return look;
    }
    // A waggon or trailer: sixteen rotations, empty and, when it shows its
    // load, loaded.
    static Look ReadCar(const std::string& folder, int32_t row, const char* suffix, bool showsLoad) {
        Look look{folder + " " + std::to_string(row), {}, true, false, {}};
        for (int32_t r = 0; r < kCarRotations; ++r) {
            look.rotations.push_back(Load(PicturePath(folder, row, 0, r, suffix)));
            if (showsLoad)
                look.loaded.push_back(Load(PicturePath(folder, row, 1, r, suffix)));
        }
        return look;
    }
    static std::string PicturePath(const std::string& folder, int32_t row, int32_t frame, int32_t r,
                                   const char* suffix) {
        char name[64];
        std::snprintf(name, sizeof name, "/%03d_0_%02d_%02d_00_%s.tga", row, frame, r, suffix);
        return "gamedata/" + folder + name;
    }

    static const std::vector<Look>& Looks() { return *looks_; }

private:
    static inline std::vector<Look>* looks_ = nullptr;
};

// The width over the height of what is painted (alpha above 0) in the
// picture's first `rows` rows; 0 where nothing is.
double PaintedProportion(const Picture& p, int32_t rows) {
    int32_t left = p.width, top = rows, right = -1, bottom = -1;
    for (int32_t y = 0; y < std::min(rows, p.height); ++y)
        for (int32_t x = 0; x < p.width; ++x)
            if (p.Alpha(x, y) > 0) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    return right < 0 ? 0.0 : double(right - left + 1) / double(bottom - top + 1);
}

// How many pixels with some alpha touch (eight ways) the first such pixel,
// and how many have alpha at all.
std::pair<size_t, size_t> FirstPieceAndAll(const Picture& p) {
    std::vector<bool> seen(p.pixels.size(), false);
    std::vector<std::pair<int32_t, int32_t>> stack;
    size_t all = 0;
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x)
            if (p.Alpha(x, y) > 0 && all++ == 0) {
                stack.push_back({x, y});
                seen[size_t(y) * size_t(p.width) + size_t(x)] = true;
            }
    size_t piece = 0;
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        ++piece;
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx) {
                const int32_t nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= p.width || ny >= p.height || p.Alpha(nx, ny) == 0)
                    continue;
                const size_t at = size_t(ny) * size_t(p.width) + size_t(nx);
                if (!seen[at]) {
                    seen[at] = true;
                    stack.push_back({nx, ny});
                }
            }
    }
    return {piece, all};
}

TEST_F(DefaultVehicleArtTest, EveryPictureIsOnePieceAboutTheVehiclesPoint) {
    ASSERT_FALSE(Looks().empty());
    for (const Look& look : Looks())
        for (const bool loaded : {false, true})
            for (size_t r = 0; r < (loaded ? look.loaded : look.rotations).size(); ++r) {
                const Picture& p = (loaded ? look.loaded : look.rotations)[r];
                SCOPED_TRACE(look.name + (loaded ? " loaded" : "") + " rotation " + std::to_string(r));
                ASSERT_EQ(p.width, kWidth);
                ASSERT_EQ(p.height, kHeight);
                // No stray pixels apart from the vehicle.
                const auto [piece, all] = FirstPieceAndAll(p);
                EXPECT_GT(all, 0u);
                EXPECT_EQ(piece, all);
                // Nothing cut off at the edges, and the vehicle's point inside
                // (or just below, for what floats) what is painted.
                int32_t left = kWidth, top = kHeight, right = -1, bottom = -1;
                for (int32_t y = 0; y < p.height; ++y)
                    for (int32_t x = 0; x < p.width; ++x)
                        if (p.Alpha(x, y) > 0) {
                            left = std::min(left, x), right = std::max(right, x);
                            top = std::min(top, y), bottom = std::max(bottom, y);
                        }
                EXPECT_GT(left, 0);
                EXPECT_GT(top, 0);
                EXPECT_LT(right, kWidth - 1);
                EXPECT_LT(bottom, kHeight - 1);
                EXPECT_LE(left, kAnchorX);
                EXPECT_GE(right, kAnchorX);
                EXPECT_LE(top, kAnchorY);
                EXPECT_GE(bottom, kAnchorY - 8);
            }
}

// Each rotation has its picture, and turned round a vehicle shows another
// outline: its front is not its back (a waggon's or trailer's may look
// alike).
TEST_F(DefaultVehicleArtTest, EachRotationDiffersAndTheFrontReads) {
    constexpr int32_t kFewestOutlinePixels = 8;
    for (const Look& look : Looks()) {
        const size_t n = look.rotations.size();
        for (size_t a = 0; a < n; ++a)
            for (size_t b = a + 1; b < n; ++b) {
                EXPECT_NE(look.rotations[a].pixels, look.rotations[b].pixels)
                    << look.name << " rotations " << a << " and " << b;
            }
        if (n < 2 || n % 2 != 0 || !look.front)
            continue;
        for (size_t r = 0; r < n / 2; ++r) {
            const Picture &p = look.rotations[r], &turned = look.rotations[r + n / 2];
            ASSERT_EQ(p.pixels.size(), turned.pixels.size());
            int32_t differ = 0;
            for (int32_t y = 0; y < p.height; ++y)
                for (int32_t x = 0; x < p.width; ++x)
                    differ += p.Solid(x, y) != turned.Solid(x, y) ? 1 : 0;
            EXPECT_GE(differ, kFewestOutlinePixels) << look.name << " rotation " << r << " turned round";
        }
    }
}

// The owner's colour multiplies the picture: a dark picture would hide it.
TEST_F(DefaultVehicleArtTest, VehiclesAreLightEnoughForTheirOwnersColour) {
    constexpr uint32_t kLight = 128;
    constexpr double kFewestLight = 0.4;
    for (const Look& look : Looks()) {
        if (!look.owned)
            continue;
        for (size_t r = 0; r < look.rotations.size(); ++r) {
            size_t solid = 0, light = 0;
            for (uint32_t px : look.rotations[r].pixels) {
                if (px >> 24 != 0xFF)
                    continue;
                ++solid;
                const uint32_t luma =
                    ((px >> 16 & 0xFF) * 30 + (px >> 8 & 0xFF) * 59 + (px & 0xFF) * 11) / 100;
                light += luma >= kLight ? 1 : 0;
            }
            ASSERT_GT(solid, 0u) << look.name << " rotation " << r;
            EXPECT_GE(double(light) / double(solid), kFewestLight) << look.name << " rotation " << r;
        }
    }
}

// A car that shows its load looks loaded: the load changes a fair part of
// its picture in every rotation but the two that see it end on, where a
// closed van hides it.
TEST_F(DefaultVehicleArtTest, ALoadedCarShowsItsLoad) {
    constexpr int32_t kFewestChanged = 40;
    constexpr size_t kEndOn = 2;
    int32_t checked = 0;
    for (const Look& look : Looks()) {
        if (look.loaded.empty())
            continue;
        ASSERT_EQ(look.loaded.size(), look.rotations.size()) << look.name;
        size_t showing = 0;
        for (size_t r = 0; r < look.rotations.size(); ++r) {
            const Picture &empty = look.rotations[r], &loaded = look.loaded[r];
            ASSERT_EQ(empty.pixels.size(), loaded.pixels.size()) << look.name << " rotation " << r;
            int32_t changed = 0;
            for (size_t i = 0; i < empty.pixels.size(); ++i)
                changed += empty.pixels[i] != loaded.pixels[i] ? 1 : 0;
            showing += changed >= kFewestChanged ? 1 : 0;
        }
        EXPECT_GE(showing, look.rotations.size() - kEndOn) << look.name;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// The news of a new model shows its type's picture for the first
// transportable-products row that carries something: every such row has
// one, in four equal frames (the list that shows it draws a row's
// states). In each the vehicle stands on a clear ground with a margin all
// round, drawn large enough to fill its frame across or down, and no two
// types look alike.
TEST_F(DefaultVehicleArtTest, EveryTypeHasALargeNewModelPicture) {
    constexpr int32_t kMargin = 2;
    constexpr double kLeastFill = 0.8;
    const char* folder = TexturesTable::GetVirtualDirNameOf(kNewsPictureKind);
    ASSERT_TRUE(folder);
    ASSERT_STRNE(folder, "gfx");
    std::vector<std::pair<int32_t, Picture>> firstRows;
    for (int32_t row = 0; row < VehicleTable::RowCount(); ++row) {
        const VehicleRow* vehicle = VehicleTable::Find(row);
        if (!vehicle)
            continue;
        const int32_t rows = std::max(int32_t(vehicle->CanTransportProduct.RowCount()), 1);
        for (int32_t r = 0; r < rows; ++r) {
            if (r > 0 && GetTransportableProducts(row, r).none())
                continue;
            char name[64];
            std::snprintf(name, sizeof name, "/%03d_0_%02d_00_00_picture.tga", row, r);
            SCOPED_TRACE(std::string(folder) + name);
            const Picture p = Load(std::string("gamedata/") + folder + name);
            ASSERT_EQ(p.width, kNewsWidth);
            ASSERT_EQ(p.height, kNewsFrames * kNewsHeight);
            const size_t frame = size_t(kNewsWidth) * size_t(kNewsHeight);
            for (int32_t k = 1; k < kNewsFrames; ++k)
                EXPECT_TRUE(std::equal(p.pixels.begin(), p.pixels.begin() + ptrdiff_t(frame),
                                       p.pixels.begin() + ptrdiff_t(k * frame)))
                    << "frame " << k << " differs from frame 0";
            int32_t left = kNewsWidth, top = kNewsHeight, right = -1, bottom = -1;
            for (int32_t y = 0; y < kNewsHeight; ++y)
                for (int32_t x = 0; x < kNewsWidth; ++x)
                    if (p.Alpha(x, y) > 0) {
                        left = std::min(left, x), right = std::max(right, x);
                        top = std::min(top, y), bottom = std::max(bottom, y);
                    }
            ASSERT_GE(right, 0) << "nothing painted";
            EXPECT_GE(left, kMargin);
            EXPECT_GE(top, kMargin);
            EXPECT_LT(right, kNewsWidth - kMargin);
            EXPECT_LT(bottom, kNewsHeight - kMargin);
            EXPECT_TRUE(right - left + 1 >= kLeastFill * kNewsWidth ||
                        bottom - top + 1 >= kLeastFill * kNewsHeight)
                << "painted " << right - left + 1 << " x " << bottom - top + 1;
            if (r == 0)
                firstRows.emplace_back(row, p);
        }
    }
    ASSERT_FALSE(firstRows.empty());
    for (size_t a = 0; a < firstRows.size(); ++a)
        for (size_t b = a + 1; b < firstRows.size(); ++b)
            EXPECT_NE(firstRows[a].second.pixels, firstRows[b].second.pixels)
                << "types " << firstRows[a].first << " and " << firstRows[b].first;
}

// A type's picture on a consist button (and the line window's rows) and in
// the news of the new model show the same vehicle from the same side: what
// is painted has about the same proportions in both (the omnibus is its
// team with the coach in both, not the team alone on the button).
TEST_F(DefaultVehicleArtTest, EveryTypeLooksTheSameOnItsButtonAsInTheNews) {
    constexpr double kTolerance = 1.2;
    const char* consist = TexturesTable::GetVirtualDirNameOf(kConsistKind);
    const char* news = TexturesTable::GetVirtualDirNameOf(kNewsPictureKind);
    ASSERT_TRUE(consist && news);
    int32_t compared = 0;
    for (int32_t row = 0; row < VehicleTable::RowCount(); ++row) {
        if (!VehicleTable::Find(row))
            continue;
        char name[64];
        std::snprintf(name, sizeof name, "/%03d_0_00_00_00_consist.tga", row);
        const Picture button = Load(std::string("gamedata/") + consist + name);
        // A type whose consist has no part of the first kind has no such
        // picture.
        if (button.pixels.empty())
            continue;
        std::snprintf(name, sizeof name, "/%03d_0_00_00_00_picture.tga", row);
        const Picture picture = Load(std::string("gamedata/") + news + name);
        SCOPED_TRACE("vehicle " + std::to_string(row));
        const double onButton = PaintedProportion(button, button.height);
        const double inNews = PaintedProportion(picture, kNewsHeight);
        ASSERT_GT(onButton, 0.0);
        ASSERT_GT(inNews, 0.0);
        EXPECT_LT(std::max(onButton, inNews) / std::min(onButton, inNews), kTolerance)
            << "across over down: " << onButton << " on the button, " << inNews << " in the news";
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

} // namespace
