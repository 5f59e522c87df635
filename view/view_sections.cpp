/*
 * Ties the view's state to the saved game and to the data tables' change hooks.
 * InstallViewSections registers one serializer each for the map view, the interface and the
 * minimap; each asks the stream mode, or leaves it to the state it serializes, whether it is
 * saving or loading. The interface section gathers live view settings before a save and hands them
 * back after a load. UninstallViewSections undoes the registration and must run while the game
 * still exists, since the serializers hold a reference to it.
 */
#include "view/view_sections.h"

#include "data/column_hooks.h"
#include "engine/engine_state.h"
#include "engine/viewport.h"
#include "files/chunk_stream.h"
#include "gameloop/game.h"
#include "transport/special_track.h"
#include "view/interface_state.h"
#include "view/map_view_state.h"
#include "view/minimap.h"
#include "view/special_track_drawing.h"
#include "view/spray.h"

bool SerializeMapViewSection(World& world) {
    return MapViewOf(world).Serialize();
}

bool SerializeInterfaceSection(World& world) {
    InterfaceState& ui = InterfaceStateOf(world);
    if (StreamMode() != kStreamLoad) {
        // Until the engine has started the viewport is not asked, and the interface state keeps
        // the view it already holds.
        if (Engine::State().started)
            ui.SetView(Viewport::GetOrigin().x, Viewport::GetOrigin().y, uint32_t(Viewport::GetZoomLevel()));
        ui.SetMiniMapSmall(MiniMapOf(world).smallSize != 0);
        // The control bar switches trees, buildings and the company colours
        // in the view; the game keeps them as they are shown.
        const MapViewState& view = MapViewOf(world);
        ui.SetShowTrees(view.showTrees != 0 ? 1 : 0);
        ui.SetShowBuildings(view.showBuildings != 0 ? 1 : 0);
        ui.SetCompanyColours(view.colourShown[0] != 0 ? 1 : 0);
        return ui.Serialize(world.uiState);
    }
    // A failed read leaves here, before the minimap or the view has been touched.
    if (!ui.Serialize(world.uiState))
        return false;
    MiniMapOf(world).smallSize = ui.MiniMapSmall() ? 1 : 0;
    ApplyInterfaceState(world);
    // The map is whole by now (the interface follows the world's sections).
    MiniMapOf(world).PrepareForGame();
    return true;
}

bool SerializeMiniMapSection(World& world) {
    // Written only; a load skips the section.
    if (StreamMode() == kStreamLoad)
        return true;
    // The images show the map as it is saved, painted or not before.
    MiniMap& miniMap = MiniMapOf(world);
    // A minimap never painted is marked stale as a whole, so that the Update below has all of it
    // to paint before Save writes the images.
    if (!miniMap.Painted())
        miniMap.InvalidateAll();
    miniMap.Update();
    return miniMap.Save();
}

void InstallViewSections(Game& game) {
    game.SetSectionSerializer(SaveSection::MapView,
                              [&game] { return SerializeMapViewSection(game.GetWorld()); });
    game.SetSectionSerializer(SaveSection::UiState,
                              [&game] { return SerializeInterfaceSection(game.GetWorld()); });
    game.SetSectionSerializer(SaveSection::MiniMap,
                              [&game] { return SerializeMiniMapSection(game.GetWorld()); });
    InstallSpecialTrackPictures(game.GetWorld());
    // The column hooks are one set shared by the whole program, unlike the serializers, which
    // belong to the game: a later install replaces them, and an uninstall for any game clears
    // them.
    ColumnHooks& hooks = GetColumnHooks();
    hooks.miniMapColorsChanged = [] { NoteMiniMapColoursChanged(); };
    hooks.playerColorsChanged = [] { InvalidatePlayerColours(); };
    hooks.setSprayCurve = [](int32_t kind, SprayCurveId id, const ValueTable& table) {
        const bool ok = SprayCurves::Store(kind, id, table);
        // Cached curves are dropped even when the store is refused; the caller still gets the
        // store's own result.
        InvalidateSprayCurves();
        return ok;
    };
    hooks.getSprayCurve = [](int32_t kind, SprayCurveId id, ValueTable* out) {
        return SprayCurves::Read(kind, id, out);
    };
}

void UninstallViewSections(Game& game) {
    for (SaveSection s : {SaveSection::MapView, SaveSection::UiState, SaveSection::MiniMap})
        game.SetSectionSerializer(s, nullptr);
    GetColumnHooks().miniMapColorsChanged = nullptr;
    GetColumnHooks().playerColorsChanged = nullptr;
    GetColumnHooks().setSprayCurve = nullptr;
    GetColumnHooks().getSprayCurve = nullptr;
    // These two hooks belong to the world, so they are cleared through this game's world and leave
    // those of another alone.
    GetSpecialTrackHooks(game.GetWorld()).pictureFootprint = nullptr;
    GetSpecialTrackHooks(game.GetWorld()).redrawTiles = nullptr;
}
