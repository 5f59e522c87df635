// The colour set a company's vehicle pictures come from: the one its player
// chose, else its sign's, alike on the map and in the windows.
#include "data/file_locations.h"
#include "data/generated/vehicle_tables.h"
#include "engine/tga_reader.h"
#include "engine/tga_writer.h"
#include "engine/tiled_image.h"
#include "ingame/event_popups.h"
#include "tests/ingame/shown_world.h"
#include "tests/view/shipped_view_fixture.h"
#include "vehicles/vehicle.h"
#include "view/vehicle_drawing.h"
#include "world/player.h"

#include <gtest/gtest.h>
#include <optional>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <unistd.h>

namespace {

constexpr int32_t kCarKind = 11, kCarSetKind = 23, kBusType = 0, kSets = 3;

// The bus's pictures in three colour sets, each set's pictures of their own
// width, for the map (every rotation) and for the news window (its frame).
// The textures of the pictures drawn for a bus of the company's standing
// on row 12.
std::vector<uint64_t> DrawnBusTextures(int32_t company) {
    Vehicle v;
    v.Init(kBusType, company, 0);
    for (int32_t x = 6; x <= 12; ++x)
        v.SetHead(x, 12);
    v.SetState(kStateReadyToGo);
    for (int32_t layer = 0; layer < 6; ++layer)
        Engine::ResetLayer(layer);
    VehicleDrawStateOf().drawnRevision.clear();
    DrawVehicle(v, 0);
    std::vector<uint64_t> textures;
    for (int32_t layer = 0; layer < 6; ++layer)
        for (const DrawItem& item : Engine::Layer(layer)->items)
            textures.push_back(uint64_t(item.texture));
    return textures;
}

class VehicleColourTest : public ShippedViewTest {
protected:
    void SetUp() override {
        ShippedViewTest::SetUp();
        shown_.emplace(CurrentWorld());
        root_ = std::filesystem::temp_directory_path() / ("md_vehicle_colour_" + std::to_string(::getpid()));
        std::filesystem::remove_all(root_);
        const VehicleRow* bus = VehicleTable::Find(kBusType);
        ASSERT_NE(bus, nullptr);
        rotations_ = std::max(bus->NrOfRotations, 1);
        const int32_t newsFrame = NewVehiclePictureFrame(kBusType);
        for (int32_t set = 0; set < kSets; ++set) {
            const std::string folder = "00" + std::to_string(set) + "_set";
            for (int32_t r = 0; r < rotations_; ++r)
                Write("cars/" + folder + "/" + Name(0, r), SetWidth(set));
            Write("carsets/" + folder + "/" + Name(newsFrame, 0), SetWidth(set));
        }
        ASSERT_TRUE(VfsAddSource("file", root_.string()));
        ASSERT_TRUE(VfsAddVirtualDir("cars", "cars"));
        ASSERT_TRUE(VfsAddVirtualDir("carsets", "carsets"));
        for (const int32_t kind : {kCarKind, kCarSetKind})
            ASSERT_TRUE(TexturesTable::GetVirtualDirName(kind, &savedDirs_[kind]));
        ASSERT_TRUE(TexturesTable::SetVirtualDirName(kCarKind, "cars"));
        ASSERT_TRUE(TexturesTable::SetVirtualDirName(kCarSetKind, "carsets"));
        GraphicSets::ReleaseAll();
        CreatePlayers();
        ASSERT_NE(GetCurrentPlayer(), nullptr);
    }
    void TearDown() override {
        DeleteAllPlayers();
        for (const auto& [kind, name] : savedDirs_)
            TexturesTable::SetVirtualDirName(kind, name.c_str());
        ShippedViewTest::TearDown();
        std::filesystem::remove_all(root_);
    }

    static int32_t SetWidth(int32_t set) { return 16 + 8 * set; }
    static std::string Name(int32_t frame, int32_t rotation) {
        char name[40];
        std::snprintf(name, sizeof name, "%03d_0_%02d_%02d_00_bus.tga", kBusType, frame, rotation);
        return name;
    }
    void Write(const std::string& path, int32_t width) {
        std::filesystem::create_directories((root_ / path).parent_path());
        const std::vector<uint8_t> bytes =
            WriteTga(std::vector<uint32_t>(size_t(width) * 8, 0xFF808080u), width, 8);
        std::ofstream(root_ / path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // The width of the picture the map shows for a bus of the company's,
    // told by the texture drawn; 0 when none of the sets' is.
    int32_t MapPictureWidth(uint32_t company) {
        std::map<uint64_t, int32_t> widths;
        for (int32_t set = 0; set < kSets; ++set)
            for (int32_t r = 0; r < rotations_; ++r) {
                GraphicSets::SetFieldA(uint8_t(r)).SelectColour(uint8_t(set));
                const TiledImage* picture = SpriteFetch(kCarKind, kBusType, 0);
                if (picture && !picture->textures.empty())
                    widths[uint64_t(TextureHandle(picture->textures[0]))] = picture->displayWidth;
            }
        for (const uint64_t texture : DrawnBusTextures(int32_t(company)))
            if (auto known = widths.find(texture); known != widths.end())
                return known->second;
        return 0;
    }

    std::filesystem::path root_;
    int32_t rotations_ = 1;
    std::map<int32_t, std::string> savedDirs_;
    std::optional<ShownWorld> shown_;
};

TEST_F(VehicleColourTest, TheChosenColourPicksTheSetOnTheMapAndInTheNewsWindow) {
    struct Case {
        const char* what;
        int32_t chosen; // -1: none chosen
        uint8_t sign;
        int32_t set;
    };
    const Case cases[] = {
        {"a chosen colour", 2, 0, 2},
        {"colour 0 chosen, whatever the sign", 0, 1, 0},
        {"none chosen: the sign's", -1, 1, 1},
        {"none chosen, sign 0", -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Player& company = *GetCurrentPlayer();
        company.SetGraphicNumber(c.sign);
        company.SetVehicleColour(c.chosen < 0 ? Player::kNoVehicleColour : uint8_t(c.chosen));
        EXPECT_EQ(MapPictureWidth(GetPlayerIndex(&company)), SetWidth(c.set));
        const std::string news = NewVehiclePicture(kBusType);
        EXPECT_NE(news.find("carsets/00" + std::to_string(c.set) + "_set"), std::string::npos) << news;
    }
}

// The shipped art: every vehicle type's pictures on the map (each
// rotation), its purchase icon and its consist part, in every colour set a
// player may choose, each set's its own and painted in the colour's sample.
class ShippedVehicleColourTest : public ShippedViewTest {
protected:
    static constexpr int32_t kVehicleColours = 8, kSetKind = 23, kIconFrame = 93, kConsistKind = 22;
    static constexpr int32_t kTrailerKind = 21, kTrailerRotations = 16;

    // The file the lookup finds for the picture in the colour set (255:
    // none), empty when none is there.
    static std::string FoundPicture(int32_t kind, int32_t number, int32_t frame, int32_t fieldA,
                                    int32_t colour) {
        GraphicSets::SetFieldA(uint8_t(fieldA)).SelectColour(uint8_t(colour));
        const std::string pattern = GraphicSets::GetFilePattern(kind, number, frame, 0);
        FindRecord record;
        std::string found;
        if (VfsFindFirst(record, pattern, kFindFiles))
            found = pattern.substr(0, pattern.find_last_of("\\/") + 1) + record.name;
        VfsFindClose();
        return found;
    }

    // Hue in degrees and saturation in percent of an opaque pixel.
    static std::pair<int32_t, int32_t> HueOf(uint32_t argb) {
        const int32_t r = int32_t(argb >> 16 & 0xFF), g = int32_t(argb >> 8 & 0xFF), b = int32_t(argb & 0xFF);
        const int32_t hi = std::max({r, g, b}), lo = std::min({r, g, b}), span = hi - lo;
        if (span == 0)
            return {0, 0};
        int32_t hue = hi == r   ? 60 * (g - b) / span
                      : hi == g ? 120 + 60 * (b - r) / span
                                : 240 + 60 * (r - g) / span;
        return {(hue + 360) % 360, 100 * span / hi};
    }

    // The share (percent) of the picture's opaque pixels whose hue lies
    // near the sample's.
    static int32_t ShareInHue(const std::string& path, int32_t hue) {
        int32_t w = 0, h = 0, opaque = 0, near = 0;
        for (const uint32_t pixel : ReadTgaFile(path, w, h)) {
            if ((pixel >> 24) < 0x80)
                continue;
            ++opaque;
            const auto [pixelHue, saturation] = HueOf(pixel);
            const int32_t apart = std::abs(pixelHue - hue);
            if (saturation >= 30 && std::min(apart, 360 - apart) <= 20)
                ++near;
        }
        return opaque == 0 ? 0 : 100 * near / opaque;
    }

    // The sample's hue, or -1 for a grey or white one.
    static int32_t SampleHue(int32_t colour) {
        int32_t w = 0, h = 0;
        char name[64];
        std::snprintf(name, sizeof name, "gfx/vehicles/999_0_00_%02d_00_sample.tga", colour);
        const std::vector<uint32_t> pixels = ReadTgaFile(name, w, h);
        if (pixels.empty())
            return -1;
        const auto [hue, saturation] = HueOf(pixels[size_t(h / 2 * w + w / 2)]);
        return saturation >= 30 ? hue : -1;
    }
};

TEST_F(ShippedVehicleColourTest, EveryTypeHasItsOwnPicturesInEveryColourSet) {
    // Each picture that is missing, shared with another set or not in its
    // colour, as "type 3 on the map rotation 2 colour 5: <file>".
    std::vector<std::string> faults;
    const auto check = [&](const std::string& what, int32_t kind, int32_t number, int32_t frame, int32_t r) {
        const auto fault = [&](int32_t colour, const char* how, const std::string& found) {
            faults.push_back(what + " rotation " + std::to_string(r) + " colour " + std::to_string(colour) +
                             " " + how + ": " + found);
        };
        // Colour 0 is the plain picture, the one found without a set.
        const std::string plain = FoundPicture(kind, number, frame, r, 255);
        if (plain.empty())
            fault(255, "missing", plain);
        if (const std::string found = FoundPicture(kind, number, frame, r, 0); found != plain)
            fault(0, "not the plain one", found);
        std::set<std::string> seen{plain};
        for (int32_t colour = 1; colour < kVehicleColours; ++colour) {
            const std::string found = FoundPicture(kind, number, frame, r, colour);
            if (found.empty() || !seen.insert(found).second)
                fault(colour, "not its own", found);
            else if (const int32_t hue = SampleHue(colour); hue >= 0 && ShareInHue(found, hue) < 5)
                fault(colour, "not in the sample's hue", found);
        }
    };
    struct Picture {
        const char* what;
        int32_t kind, frame;
        bool rotations;
    };
    const Picture pictures[] = {
        {"on the map", kCarKind, 0, true},
        {"purchase icon", kSetKind, kIconFrame, false},
        {"consist part", kConsistKind, 0, false},
    };
    for (int32_t type = 0; type < VehicleTable::RowCount(); ++type) {
        const VehicleRow* row = VehicleTable::Find(type);
        if (!row)
            continue;
        for (const Picture& picture : pictures) {
            const int32_t rotations = picture.rotations ? std::max(row->NrOfRotations, 1) : 1;
            for (int32_t r = 0; r < rotations; ++r)
                check("type " + std::to_string(type) + " " + picture.what, picture.kind, type, picture.frame,
                      r);
        }
    }
    // The road trailers a company's vehicles draw, the omnibus's coach
    // among them, empty and (where shown) loaded, in every rotation of the
    // map's pictures.
    for (int32_t trailer = 0; trailer < TruckTrailerTable::RowCount(); ++trailer) {
        const TruckTrailerRow* row = TruckTrailerTable::Find(trailer);
        if (!row)
            continue;
        for (int32_t frame = 0; frame < (row->ShowsLoadedState ? 2 : 1); ++frame)
            for (int32_t r = 0; r < kTrailerRotations; ++r)
                check("trailer " + std::to_string(trailer) + " frame " + std::to_string(frame), kTrailerKind,
                      trailer, frame, r);
    }
    EXPECT_TRUE(faults.empty()) << faults.size()
                                << " pictures, the first: " << (faults.empty() ? "" : faults.front());
}

TEST_F(ShippedVehicleColourTest, ACompanysBusOnTheMapIsDrawnFromItsColoursSet) {
    const VehicleRow* bus = VehicleTable::Find(kBusType);
    ASSERT_NE(bus, nullptr);
    const int32_t rotations = std::max(bus->NrOfRotations, 1);
    CreatePlayers();
    Player& company = *GetCurrentPlayer();
    for (const int32_t colour : {0, 5}) {
        SCOPED_TRACE(colour);
        company.SetVehicleColour(uint8_t(colour));
        // Which colour set each of the bus's map pictures is of.
        std::map<uint64_t, int32_t> setOf;
        for (const int32_t set : {0, 5})
            for (int32_t r = 0; r < rotations; ++r) {
                // The set's own picture, not the plain one standing in.
                if (set != 0) {
                    ASSERT_NE(FoundPicture(kCarKind, kBusType, 0, r, set),
                              FoundPicture(kCarKind, kBusType, 0, r, 0));
                }
                GraphicSets::SetFieldA(uint8_t(r)).SelectColour(uint8_t(set));
                const TiledImage* picture = SpriteFetch(kCarKind, kBusType, 0);
                ASSERT_TRUE(picture && !picture->textures.empty());
                setOf[uint64_t(TextureHandle(picture->textures[0]))] = set;
            }
        std::set<int32_t> drawn;
        for (const uint64_t texture : DrawnBusTextures(int32_t(GetPlayerIndex(&company))))
            if (auto known = setOf.find(texture); known != setOf.end())
                drawn.insert(known->second);
        EXPECT_EQ(drawn, std::set<int32_t>{colour});
    }
    DeleteAllPlayers();
}

} // namespace
