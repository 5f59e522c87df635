// The building commands place a building on the footprint of its picture
// as the installed file gives it (the same with or without a display), and
// on the size their tables give where the picture is missing. The factory
// command clears the houses in its way for nothing, builds no town centre,
// and links the new factory to the stations around it.
#include "data/file_locations.h"
#include "data/generated/economy_tables.h"
#include "data/generated/route_tables.h"
#include "data/generated/tables.h"
#include "engine/tga_writer.h"
#include "gameloop/building_commands.h"
#include "gameloop/station_commands.h"
#include "tests/economy/town_fixture.h"
#include "tests/files/scratch_folder.h"
#include "transport/station.h"
#include "transport/station_layout.h"
#include "view/installed_pictures.h"
#include "world/headquarter.h"
#include "world/living_building.h"
#include "world/player.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kPictureMarker = 0x00FF00FF;
constexpr int32_t kShowType = 2, kCentreType = 3;

// A picture whose markers give a footprint of fx x fy tiles.
std::string PictureOf(int32_t fx, int32_t fy) {
    const int32_t width = 60 * (fx + fy), height = 40;
    std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0xFF808080u);
    pixels[size_t(60 * fx - 1)] = kPictureMarker;
    pixels[size_t(width - 1)] = kPictureMarker;
    pixels[size_t(height - 1) * size_t(width)] = kPictureMarker;
    const std::vector<uint8_t> bytes = WriteTga(pixels, width, height);
    return std::string(bytes.begin(), bytes.end());
}

class BuildingFootprintTest : public TownTest {
protected:
    void SetUp() override {
        TownTest::SetUp();
        saved_ = InstallPath();
        InstallPath() = folder_.Path();
        const std::pair<int32_t, const char*> sets[] = {{3, "gfx\\factories"},
                                                        {8, "gfx\\routes"},
                                                        {9, "gfx\\headquarters"},
                                                        {10, "gfx\\stations"},
                                                        {19, "gfx\\halls"}};
        for (const auto& [set, name] : sets)
            ASSERT_TRUE(TexturesTable::SetVirtualDirName(set, name));
        FactoryRow* attraction = FactoryTable::GetOrCreateRow(kShowType);
        attraction->FactoryTyp = 6;
        attraction->Name = "Hall";
        FactoryTable::GetOrCreateRow(kCentreType)->FactoryTyp = 5;
        for (int32_t type : {0, 1})
            StoragePlaceTable::GetOrCreateRow(type)->Price = 3000;
        HeadquarterRow* headquarters = HeadquarterTable::GetOrCreateRow(0);
        headquarters->Price = 9000;
        headquarters->GrafikSet = economy_fixture::MakeTable({{0, 2}}); // from year 0 the era 2
        WaterTowerTable::GetOrCreateRow(0)->Price = 1500;
        GetPlayer(0)->Pay(10000000, -1, 0);
        InstallPictureLookup(game_.GetWorld());
    }
    void TearDown() override {
        UninstallPictureLookup(game_.GetWorld());
        InstallPath() = saved_;
        DeleteAllMapObjects();
        TownTest::TearDown();
        ResetAllTables();
    }
    void Run(GameCommand& command, uint8_t player) {
        command.SetPlayerId(player);
        ASSERT_TRUE(game_.Post(command));
        game_.DrainCommands();
    }
    static void AddHouse(int32_t x, int32_t y) {
        auto* house =
            dynamic_cast<LivingBuilding*>(CreateMapObject(kCategoryBuilding, LivingBuilding::kSubtype));
        ASSERT_NE(house, nullptr);
        house->Init(1, 0, 1, 0);
        ASSERT_TRUE(house->Place(x, y, LivingBuilding::kSubtype, 1, 1, 1));
    }

    ScratchFolder folder_;
    std::string saved_;
};

TEST_F(BuildingFootprintTest, BuildingsStandOnTheirPicturesOrTheTablesSizes) {
    // Halls of type 0 and an attraction have pictures, hall type 1 none;
    // the headquarters of the running era, and a decoration's second look.
    folder_.Write("gfx/halls/000_0_00_00_00_hall.tga", PictureOf(3, 2));
    folder_.Write("gfx/factories/002_0_00_00_00_show.tga", PictureOf(3, 3));
    char era[64];
    std::snprintf(era, sizeof era, "gfx/headquarters/%03d_era/000_0_00_00_00_hq.tga",
                  GetHeadquarterGfxIndex());
    folder_.Write(era, PictureOf(2, 4));
    folder_.Write("gfx/routes/400_0_00_01_00_end.tga", PictureOf(2, 1));
    BuildStorageHallCommand hall(4, 4, 0), plainHall(10, 4, 1);
    BuildHeadquarterCommand headquarters(20, 4);
    BuildFactoryCommand show(30, 4, kShowType, 0, 0), mill(40, 4, kMill, 1, 1);
    PlaceDecorationCommand end(4, 20, 0, 0, 1), plainEnd(10, 20, 0, 0, 0);
    struct Case {
        const char* what;
        GameCommand& command;
        uint8_t player;
        int32_t x, y, width, height;
    };
    const Case cases[] = {
        {"hall", hall, 0, 4, 4, 3, 2},
        {"hall without picture", plainHall, 0, 10, 4, 2, 2},
        {"headquarters", headquarters, 0, 20, 4, 2, 4},
        {"attraction", show, kNeutralPlayerSlot, 30, 4, 3, 3},
        {"factory on its layout", mill, kNeutralPlayerSlot, 40, 4, 2, 3},
        {"decoration", end, 0, 4, 20, 2, 1},
        {"decoration without picture", plainEnd, 0, 10, 20, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Run(c.command, c.player);
        const auto* building =
            dynamic_cast<const Building*>(BuildingFromId(Map().GetBuildingAt(uint32_t(c.x), uint32_t(c.y))));
        ASSERT_NE(building, nullptr);
        EXPECT_EQ(building->GetWidth(), c.width);
        EXPECT_EQ(building->GetHeight(), c.height);
        EXPECT_EQ(Map().GetBuildingAt(uint32_t(c.x + c.width - 1), uint32_t(c.y + c.height - 1)),
                  building->GetId());
        EXPECT_EQ(Map().GetBuildingAt(uint32_t(c.x + c.width), uint32_t(c.y)), 0u);
        EXPECT_EQ(Map().GetBuildingAt(uint32_t(c.x), uint32_t(c.y + c.height)), 0u);
    }

    // The catchment preview measures a hall as the command places it.
    const TileRect preview = Services().hallPreviewSize ? Services().hallPreviewSize(0) : TileRect{};
    EXPECT_EQ(preview.width, 3);
    EXPECT_EQ(preview.height, 2);
    // A second hall is refused where only the picture's footprint meets
    // the first.
    const int64_t money = GetPlayer(0)->GetMoney();
    BuildStorageHallCommand overlapping(2, 3, 0);
    Run(overlapping, 0);
    EXPECT_EQ(Map().GetBuildingAt(2, 3), 0u);
    EXPECT_EQ(GetPlayer(0)->GetMoney(), money);
}

TEST_F(BuildingFootprintTest, FactoriesClearHousesForNothingAndMakeNoTownCentre) {
    AddHouse(41, 41);
    const int64_t money = GetPlayer(kNeutralPlayerSlot) ? GetPlayer(kNeutralPlayerSlot)->GetMoney() : 0;
    BuildFactoryCommand onHouse(40, 40, kMill, 0, 0);
    Run(onHouse, kNeutralPlayerSlot);
    const auto* factory = dynamic_cast<const Factory*>(BuildingFromId(Map().GetBuildingAt(41, 41)));
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->GetX(), 40);
    if (GetPlayer(kNeutralPlayerSlot)) {
        EXPECT_EQ(GetPlayer(kNeutralPlayerSlot)->GetMoney(), money);
    }
    // The generator asks the same test before it posts a factory.
    AddHouse(51, 41);
    EXPECT_TRUE(BuildFactoryCommand::CanPlace(CurrentWorld(), {50, 40, kMill, 0, 0}, kNeutralPlayerSlot));

    // A town centre belongs to its town: no command makes one.
    uint32_t w = 0, h = 0;
    EXPECT_FALSE(BuildFactoryCommand::Footprint(kCentreType, 0, 0, w, h));
    BuildFactoryCommand centre(20, 20, kCentreType, 0, 0);
    Run(centre, kNeutralPlayerSlot);
    EXPECT_EQ(Map().GetBuildingAt(20, 20), 0u);
}

// A station beside the place: the new factory is linked to it at once.
TEST_F(BuildingFootprintTest, ANewFactoryIsLinkedToTheStationsAroundIt) {
    DefineTestHalt();
    BuildStationCommand station(20, 20, 0, 0, 0, 0);
    Run(station, 0);
    ASSERT_EQ(AllStations().size(), 1u);
    GlobalConstantsTable::GetOrCreateRow(0)->StationRadius = 3;
    BuildFactoryCommand beside(22, 20, kMill, 0, 0);
    Run(beside, kNeutralPlayerSlot);
    const ObjectHandle factory = Map().GetBuildingAt(22, 20);
    ASSERT_NE(factory, 0u);
    EXPECT_EQ(AllStations()[0]->GetLinkedBuildings().count(factory), 1u);
    DeleteAllMapObjects();
    GetStationLayouts().Clear();
}

} // namespace
