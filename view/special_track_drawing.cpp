#include "view/special_track_drawing.h"

#include "data/generated/route_tables.h"
#include "engine/graphic_sets.h"
#include "engine/tiled_image.h"
#include "transport/special_track.h"
#include "view/map_view_frame.h"
#include "view/map_view_state.h"
#include "view/object_drawing_parts.h"
#include "world/object_manager.h"
#include "world/yearly_modifiers.h"

#include <vector>

namespace {

// Laid over the terrain: the picture's own alpha, tinted by the colour.
constexpr int32_t kSpecialTrackDrawingBlendPlain = 1;

// The picture of a piece in a graphic set; null when that set has none. A
// missing picture is not drawn: the sprite lookup would otherwise take the
// placeholder, or a picture of another set of the same number.
const TiledImage* TypePicture(int32_t type, int32_t rotation, int32_t set) {
    if (set < 0 || set > 254 || type < 0 || type > 255 || rotation < 0 || rotation > 3)
        return nullptr;
    GraphicSets::SelectColour(uint8_t(set));
    GraphicSets::SetFieldA(uint8_t(rotation));
    if (!GraphicSets::HasSetFile(kSpecialTrackSpriteKind, kSpecialTrackSpriteNumber, type)) {
        // Leave the request as a fetch would.
        GraphicSets::SelectColour(255);
        GraphicSets::SetFieldA(0);
        return nullptr;
    }
    GraphicSets::SetFallbackLoader(nullptr);
    return SpriteFetch(kSpecialTrackSpriteKind, kSpecialTrackSpriteNumber, type);
}

} // namespace

bool SpecialTrackPictureFootprint(int32_t type, int32_t rotation, int32_t set, uint32_t& width,
                                  uint32_t& height) {
    const TiledImage* picture = TypePicture(type, rotation, set);
    if (!picture || picture->footprintX <= 0 || picture->footprintY <= 0)
        return false;
    width = uint32_t(picture->footprintX);
    height = uint32_t(picture->footprintY);
    return true;
}

void InstallSpecialTrackPictures(World& world) {
    SpecialTrackHooks& hooks = GetSpecialTrackHooks(world);
    hooks.pictureFootprint = SpecialTrackPictureFootprint;
    // The map view keeps no marks per tile: its lists are built anew.
    hooks.redrawTiles = [&world](int32_t, int32_t, uint32_t, uint32_t) { RequestPartialRedraw(world); };
}

int32_t SpecialTrackGraphicSet(int32_t routeType) {
    const RouteBuilderRow* row = RouteBuilderTable::Find(routeType);
    return row ? row->SpecialTrackGfxIndex : 0;
}

uint32_t SpecialTrackColour(const SpecialTrack& piece) {
    if (piece.GetCount() != 0 || piece.GetPositionFlag())
        return GetRouteUnderConstructionColor();
    const int32_t c = GetObjectOwnerColour(piece, piece.GetWorld());
    return c == -1 ? 0xFFFFFFFFu : uint32_t(c);
}

int32_t DrawSpecialTrack(const SpecialTrack& piece) {
    return DrawSpecialTrackPicture(piece.GetType(), piece.GetRotation(), piece.GetRouteType(), piece.GetX(),
                                   piece.GetY(), SpecialTrackColour(piece), ObjectDepthKey(piece.GetId(), 1));
}

int32_t DrawSpecialTrackPicture(int32_t type, int32_t rotation, int32_t routeType, int32_t x, int32_t y,
                                uint32_t colour, uint32_t key) {
    int32_t n = 0;
    n += QueueAt(TypePicture(type, rotation, SpecialTrackGraphicSet(routeType)), x, y, 0, colour,
                 kSpecialTrackDrawingBlendPlain, key, kSpecialTrackLayer)
             ? 1
             : 0;
    const RouteBuilderRow* row = RouteBuilderTable::Find(routeType);
    if (row && row->OverheadLine)
        n += QueueAt(TypePicture(type, rotation, kOverheadLineSet), x, y, 0, colour,
                     kSpecialTrackDrawingBlendPlain, key, kOverheadLineLayer)
                 ? 1
                 : 0;
    return n;
}

int32_t DrawAllSpecialTracks() {
    return DrawAllSpecialTracks(CurrentWorld());
}

int32_t DrawAllSpecialTracks(World& world) {
    // Kept between frames: most frames find the same pieces.
    static std::vector<SpecialTrackBase*> pieces;
    GetSpecialTrackBuildings(world, pieces);
    int32_t n = 0;
    for (const SpecialTrackBase* base : pieces)
        if (const auto* piece = dynamic_cast<const SpecialTrack*>(base))
            n += DrawSpecialTrack(*piece);
    return n;
}
