// A 32 x 32 world of the shipped data and art in a 1024 x 768 view on the
// Null engine, zoomed in on tile (12, 12), with special tracks installed:
// the fixture of the tests that draw single map objects and look at the
// engine layers they fill.
#pragma once

#include "data/database.h"
#include "data/generated/tables.h"
#include "engine/demo_scene.h"
#include "engine/draw_layers.h"
#include "engine/graphic_sets.h"
#include "engine/surfaces.h"
#include "engine/view_hooks.h"
#include "engine/viewport.h"
#include "files/virtual_file_system.h"
#include "tests/engine/null_engine.h"
#include "tests/shipped_data.h"
#include "tests/view/map_view_setup.h"
#include "transport/special_track.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "view/draw_lists.h"
#include "view/installed_pictures.h"
#include "view/map_view_frame.h"
#include "world/game_clock.h"
#include "world/game_settings.h"
#include "world/object_manager.h"
#include "world/world.h"
#include "world/world_map.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

class ShippedViewTest : public NullEngineTest {
protected:
    static constexpr int32_t kMapSize = 32;

    void SetUp() override {
        NullEngineTest::SetUp();
        ASSERT_TRUE(LoadShippedDatabase(db_));
        std::string error;
        ASSERT_TRUE(Engine::DemoScene::MountInstallation("gamedata", error)) << error;
        world_ = std::make_unique<World>();
        scope_.emplace(*world_);
        CreateGameClock(0);
        GetWorldMap().SetMapSize(kMapSize, kMapSize);
        InstallSpecialTracks();
        SetUpMapView(kMapSize, 7);
        Viewport::CenterOn(12, 12);
    }
    void TearDown() override {
        DeleteAllMapObjects();
        Viewport::ResetAll();
        SetViewHooks({});
        GraphicSets::ReleaseAll();
        VfsShutdown();
        scope_.reset();
        world_.reset();
        ResetAllTables();
        NullEngineTest::TearDown();
    }
    static void ClearLayers() {
        for (int32_t layer = 0; layer < 6; ++layer)
            Engine::ResetLayer(layer);
    }
    static const std::vector<DrawItem>& Items(int32_t layer) { return Engine::Layer(layer)->items; }
    // Whether the item's picture is opaque at the screen point, as the
    // layer's pick reads it.
    static bool OpaqueAt(const DrawItem& it, int32_t x, int32_t y) {
        const Surface* s = Engine::TextureSurface(it.texture);
        if (!s)
            return false;
        uint32_t colour = 0;
        const EngineRect image{0, 0, s->texture.width, s->texture.height};
        return Engine::ReadTexturePixel(it.texture, it.dest, x, y, image, &colour) && (colour >> 24) >= 240;
    }

    // A route quad's place and picture, its colour and order left out.
    using RouteLook =
        std::tuple<int32_t, int32_t, int32_t, int32_t, float, float, float, float, TextureHandle>;
    static RouteLook LookOf(const RouteQuad& q) {
        return {q.rect.left, q.rect.top, q.rect.right, q.rect.bottom, q.u0, q.v0, q.u1, q.v1, q.texture};
    }
    // The road a station of the kind built at (x, y) with the rotation bit
    // lays, as the map view draws it, sorted; the station and its road are
    // gone again afterwards.
    static std::vector<RouteLook> BuiltStationRoad(int32_t kind, uint32_t rotation, int32_t x, int32_t y) {
        std::vector<RouteLook> built;
        auto* station = dynamic_cast<Station*>(CreateMapObject(kCategoryBuilding, kStationSubtype));
        if (!station)
            return built;
        station->SetUp(0, rotation, kind, x, y);
        UpdateMapTiles(*station);
        DrawLists lists;
        for (int32_t by = 4; by < 20; by += 4)
            for (int32_t bx = 4; bx < 20; bx += 4)
                VisitBlockCells(MapViewFrameOf(), lists, bx, by);
        for (const RouteQuad& q : lists.routes)
            built.push_back(LookOf(q));
        std::sort(built.begin(), built.end());
        DeleteAllMapObjects();
        GetWorldMap().SetMapSize(kMapSize, kMapSize);
        return built;
    }

    Database db_;
    std::unique_ptr<World> world_;
    std::optional<WorldScope> scope_;
};

// The same world with the installed pictures looked up from the shipped
// data, as the running game draws them.
class ShippedPicturesTest : public ShippedViewTest {
protected:
    void SetUp() override {
        ShippedViewTest::SetUp();
        savedInstall_ = InstallPath();
        InstallPath() = "gamedata";
        InstallPictureLookup(*world_);
    }
    void TearDown() override {
        UninstallPictureLookup(*world_);
        InstallPath() = savedInstall_;
        ShippedViewTest::TearDown();
    }

    std::string savedInstall_;
};
