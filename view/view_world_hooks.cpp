#include "view/view_world_hooks.h"

#include "economy/city.h"
#include "engine/engine_state.h"
#include "engine/frame.h"
#include "engine/graphic_sets.h"
#include "engine/screen.h"
#include "engine/tiled_image.h"
#include "engine/view_hooks.h"
#include "engine/viewport.h"
#include "platform/clock.h"
#include "platform/local_date.h"
#include "vehicles/vehicle_breakdown.h"
#include "vehicles/vehicle_motion.h"
#include "view/construction_workers.h"
#include "view/gimmicks.h"
#include "view/interface_state.h"
#include "view/map_view_state.h"
#include "view/minimap.h"
#include "view/object_drawing.h"
#include "view/screen_effects.h"
#include "view/sound_events.h"
#include "view/sound_system.h"
#include "view/spray.h"
#include "view/text_queue.h"
#include "world/game_clock.h"
#include "world/static_object_services.h"
#include "world/world.h"
#include "world/world_map.h"
#include "world/world_services.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

namespace {

// Every change of map cells below the view reaches the minimap of the
// world it happens in.
void InstallMiniMapHook(World& world) {
    world.services.invalidateMiniMapRect = [&world](int32_t left, int32_t top, int32_t right,
                                                    int32_t bottom) {
        MiniMapOf(world).Invalidate({left, top, right, bottom});
    };
}

// A scrapped train's cars each show the scrap animation (effect type 1)
// on their tile.
void InstallScrapAnimation(World& world) {
    ScrapAnimationOf(world).start = [&world](int32_t x, int32_t y, uint32_t delayMs) {
        AddScreenEffect(world,
                        std::make_unique<AnimationEffect>(x, y, 1, 1, 1, delayMs, plat::Clock::Millis()));
    };
}

// A vehicle setting off is heard at its tile while the vehicle sounds of
// the game's sound switches are on.
void InstallVehicleStartSound(World& world) {
    VehicleStartSoundHook& sound = VehicleStartSoundOf(world);
    sound.on = [&world] {
        return InterfaceStateOf(world).VehicleEffectsOn() != 0 && IsSoundEnabled() && IsSoundAvailable();
    };
    sound.play = [](uint32_t event, int32_t x, int32_t y) {
        const EngineRect area{x, y, x, y};
        PlaySoundEvent(event, &area, 1);
    };
}

// An amount booked at a tile (a building's running cost, what it earns)
// rises from it; the catchment preview marks each tile of its ring; a
// building that changed its looks is drawn anew; a demolished bridge piece,
// station or water tower goes up in the demolition animation (type 0); a
// planned bridge's pieces are queued over the map for the frame in the
// preview's tint.
void InstallFeedbackHooks(World& world) {
    StaticObjectServices& statics = world.staticServices;
    statics.showAmountAtTile = [&world](int32_t x, int32_t y, int64_t amount) {
        const int32_t shown = int32_t(std::clamp<int64_t>(amount, INT32_MIN, INT32_MAX));
        ShowAmountAtTile(world, x, y, shown, 0, 0, plat::Clock::Millis());
    };
    world.services.queueCatchmentMarker = [&world](int32_t x, int32_t y) {
        QueueCatchmentMarker(world, x, y);
    };
    statics.requestObjectRedraw = [&world] { MapViewOf(world).RequestObjectRedraw(); };
    statics.demolitionEffect = [&world](int32_t x, int32_t y, uint32_t delay) {
        AddScreenEffect(world,
                        std::make_unique<AnimationEffect>(x, y, 1, 1, 0, delay, plat::Clock::Millis()));
    };
    statics.queueOverlayImage = [&world](const SpriteRef& sprite, int32_t x, int32_t y, uint32_t colour,
                                         uint32_t value) {
        const TiledImage* image = FetchSpriteRef(sprite);
        if (!image)
            return;
        QueueScreenText(world, image->ScreenRectAt({x, y}), image, value, 1, colour & 0x00FFFFFFu,
                        colour & 0xFF000000u);
    };
}

} // namespace

void StartPresentation() {
    StartPresentation(CurrentWorld());
}

void StartPresentation(World& world) {
    InitGimmickTileLists(world);
    InstallMiniMapHook(world);
    InstallFeedbackHooks(world);
    InstallScrapAnimation(world);
    InstallVehicleStartSound(world);
    MiniMapOf(world).PrepareForGame();
    InstallObjectSoundHandOver(world);
}

void ResetPresentation() {
    ResetPresentation(CurrentWorld());
}

void ResetPresentation(World& world) {
    InstallMiniMapHook(world);
    InstallFeedbackHooks(world);
    MiniMapOf(world).ClearUpdates();
    DeleteAllGimmicks(world);
    DeleteAllScreenEffects(world);
    SprayOf(world).instances.clear();
}

void ResumeLoadedMusic() {
    ResumeLoadedMusic(CurrentWorld());
}

void ResumeLoadedMusic(World& world) {
    EnableMusic(InterfaceStateOf(world).MusicOn() ? 1 : 0);
}

TilePoint StartViewTile(World& world) {
    const MapGrid& map = world.Map();
    const int64_t mx = int64_t(map.GetWidth() / 2), my = int64_t(map.GetHeight() / 2);
    TilePoint best{int32_t(mx), int32_t(my)};
    int64_t nearest = INT64_MAX;
    for (int32_t i = 1; i <= GetCityCount(world); ++i) {
        const City* city = GetCity(world, i);
        if (!city || city->GetCentreX() < 0 || city->GetCentreY() < 0 ||
            uint32_t(city->GetCentreX()) >= map.GetWidth() || uint32_t(city->GetCentreY()) >= map.GetHeight())
            continue;
        const int64_t dx = city->GetCentreX() - mx, dy = city->GetCentreY() - my;
        if (dx * dx + dy * dy < nearest) {
            nearest = dx * dx + dy * dy;
            best = {city->GetCentreX(), city->GetCentreY()};
        }
    }
    return best;
}

void RestoreLoadedView() {
    RestoreLoadedView(CurrentWorld());
}

void RestoreLoadedView(World& world) {
    if (!Engine::State().started)
        return;
    const InterfaceState& ui = InterfaceStateOf(world);
    Viewport::Select(0);
    Viewport::SetZoomLevel(ui.ViewZoomLevel());
    // Far beyond any map's picture, and small enough for the projection's sums.
    constexpr int32_t kFarthestOrigin = 1 << 24;
    const int32_t x = ui.ViewOriginX(), y = ui.ViewOriginY();
    const MapGrid& map = world.Map();
    // A game that never showed its view (one made by the tools or played
    // without a window) saves the origin it started with, (0, 0).
    bool shown = (x != 0 || y != 0) && std::abs(int64_t(x)) <= kFarthestOrigin &&
                 std::abs(int64_t(y)) <= kFarthestOrigin;
    if (shown) {
        Viewport::SetOrigin({x, y});
        const EngineRect view = Viewport::GetRect();
        const MapCell centre =
            Viewport::ScreenToCell({(view.left + view.right) / 2, (view.top + view.bottom) / 2});
        shown = centre.x >= 0 && centre.y >= 0 && uint32_t(centre.x) < map.GetWidth() &&
                uint32_t(centre.y) < map.GetHeight();
    }
    if (!shown) {
        // It opens on the town nearest the map's middle, so that a new game
        // on a map of much water does not open on the sea.
        const TilePoint at = StartViewTile(world);
        Viewport::CenterOn(at.x, at.y);
    }
    GraphicSets::ApplyZoom();
    GetViewHooks().requestFullRedraw();
}

void UpdatePresentationEffects() {
    UpdatePresentationEffects(CurrentWorld());
}

void UpdatePresentationEffects(World& world) {
    if (const GameClock* clock = GetGameClock(world))
        PlaceConstructionWorkers(world, clock->GetCurrentTime());
    UpdateScreenEffects(world, plat::Clock::Millis());
}

void UpdatePresentationGimmicks(uint32_t t) {
    UpdatePresentationGimmicks(CurrentWorld(), t);
}

void UpdatePresentationGimmicks(World& world, uint32_t t) {
    GimmickInputs in;
    const GameClock* clock = GetGameClock(world);
    in.paused = !clock || clock->GetSpeed() == 0.0f;
    in.year = clock ? clock->GetCurrentYear() : 0;
    plat::LocalDate(in.day, in.month);
    in.realMs = plat::Clock::Millis();
    if (Engine::State().started) {
        in.idleSeconds = uint32_t(Engine::TimeSinceInput() / 1000);
        Engine::GetScreenSize(&in.screenWidth, &in.screenHeight);
    }
    ::UpdateGimmicks(world, t, in);
}

void RebuildPresentationTileLists() {
    RebuildPresentationTileLists(CurrentWorld());
}

void RebuildPresentationTileLists(World& world) {
    InitGimmickTileLists(world);
}

void UpdatePresentationSurf() {
    UpdatePresentationSurf(CurrentWorld());
}

void UpdatePresentationSurf(World& world) {
    UpdateSpray(world, plat::Clock::Millis());
}
