// The colour set a company's vehicle pictures come from: the one its player
// chose, else its sign's, alike on the map and in the windows.
#include "data/file_locations.h"
#include "data/generated/vehicle_tables.h"
#include "engine/tga_writer.h"
#include "engine/tiled_image.h"
#include "ingame/event_popups.h"
#include "tests/view/shipped_view_fixture.h"
#include "vehicles/vehicle.h"
#include "view/vehicle_drawing.h"
#include "world/player.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace {

constexpr int32_t kCarKind = 11, kCarSetKind = 23, kBusType = 0, kSets = 3;

// The bus's pictures in three colour sets, each set's pictures of their own
// width, for the map (every rotation) and for the news window (its frame).
class VehicleColourTest : public ShippedViewTest {
protected:
    void SetUp() override {
        ShippedViewTest::SetUp();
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
        Vehicle v;
        v.Init(kBusType, int32_t(company), 0);
        for (int32_t x = 6; x <= 12; ++x)
            v.SetHead(x, 12);
        v.SetState(kStateReadyToGo);
        ClearLayers();
        VehicleDrawStateOf().drawnRevision.clear();
        DrawVehicle(v, 0);
        for (int32_t layer = 0; layer < 6; ++layer)
            for (const DrawItem& item : Items(layer))
                if (auto known = widths.find(uint64_t(item.texture)); known != widths.end())
                    return known->second;
        return 0;
    }

    std::filesystem::path root_;
    int32_t rotations_ = 1;
    std::map<int32_t, std::string> savedDirs_;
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

} // namespace
