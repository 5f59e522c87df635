// The drawing of stations: their ground pieces, platform decorations,
// buildings, extensions, owner's icon and name sign.
#include "data/generated/route_tables.h"
#include "engine/graphic_sets.h"
#include "engine/tiled_image.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "view/map_view_frame.h"
#include "view/object_drawing.h"
#include "view/object_drawing_parts.h"
#include "world/yearly_modifiers.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kStationKind = 10;
// Laid over the ground by alpha, tinted by the owner colour.
constexpr int32_t kTinted = 1;
// Ground pieces (platforms, aprons, runways) lie under the vehicles that
// stand and roll on them; buildings are sorted with the vehicles.
constexpr int32_t kGroundLayer = 0;
constexpr int32_t kObjectLayer = 1;
constexpr int32_t kTrackMode = 1;
constexpr int32_t kAirMode = 3;
// A marked platform column takes the first highlight colour.
constexpr uint32_t kColumnHighlight = 1;

// The station's own tiles (before its turn) that hold a building picture
// drawn by its parts: the main building and the buildings of classes 4
// and 9. Their pictures have no platform to decorate.
std::vector<std::pair<int32_t, int32_t>> BuildingTiles(const StationLayout& layout) {
    std::vector<std::pair<int32_t, int32_t>> tiles;
    for (const LayoutPart& part : layout.parts)
        if (part.used && (part.c == 0 || part.c == 4 || part.c == 9))
            tiles.emplace_back(part.x, part.y);
    return tiles;
}

// The own tile of slot i of the extension strip: the strip runs along y at
// track stations and along x at the others.
std::pair<int32_t, int32_t> StripTile(const LayoutArea& strip, bool track, size_t i) {
    return track ? std::pair{strip.x1, strip.y1 + int32_t(i)} : std::pair{strip.x1 + int32_t(i), strip.y1};
}

// The extensions on the strip, walked as the station fills it: each at the
// slot it starts in, the walk going on past the slots it takes.
template <typename Visit>
void ForEachExtension(const Station& s, const LayoutArea& strip, Visit visit) {
    const std::vector<uint32_t>& list = s.GetExtensions();
    const bool track = s.GetMode() == kTrackMode;
    for (size_t i = 0; i < list.size();) {
        const uint32_t id = list[i];
        if (id <= 3 || id == Station::kEmptySlot) {
            ++i;
            continue;
        }
        visit(id, StripTile(strip, track, i));
        i += StationSlotCount(s.GetWorld(), s.GetKind(), id);
    }
}

bool InLoadArea(const StationLayout& layout, int32_t x, int32_t y) {
    for (uint32_t n = 1; n < StationLayout::kLoadAreas; ++n) {
        const LayoutArea& a = layout.loadAreas[n];
        if (a.used && x >= std::min(a.x1, a.x2) && x <= std::max(a.x1, a.x2) && y >= std::min(a.y1, a.y2) &&
            y <= std::max(a.y1, a.y2))
            return true;
    }
    return false;
}

// The platform decorations of a track station: on every inner tile (the
// rows between the two ends, the columns after the first) that is a
// platform, neither track nor under a building, the two frames of the
// code of that column's loading area and that row. The first frame stands
// on the platform's side towards the higher column; the second on the
// other side, so its picture is the first's turned half round. They lie
// on the platform, after it in the ground layer.
int32_t DrawDecorations(const Station& s, const StationLayout& layout, int32_t w, int32_t h, uint32_t colour,
                        bool buildingsShown, uint32_t key) {
    const int32_t rotation = std::max(s.GetRotationIndex(), 0);
    const auto& lists = s.GetDecorations();
    std::vector<std::pair<int32_t, int32_t>> covered = BuildingTiles(layout);
    const LayoutArea& strip = layout.areas[StationLayout::kExtensionArea];
    if (buildingsShown && strip.used)
        ForEachExtension(s, strip,
                         [&](uint32_t, std::pair<int32_t, int32_t> tile) { covered.push_back(tile); });
    int32_t n = 0;
    for (int32_t column = 1; column < w; ++column) {
        if (size_t(column - 1) >= lists.size())
            break;
        const std::vector<uint16_t>& list = lists[size_t(column - 1)];
        const uint32_t tint = !s.IsPlanned() && s.IsColumnHighlighted(uint32_t(column))
                                  ? GetHighlightColor(kColumnHighlight)
                                  : colour;
        for (int32_t row = 1; row + 1 < h && size_t(row - 1) < list.size(); ++row) {
            if (InLoadArea(layout, column, row) ||
                std::find(covered.begin(), covered.end(), std::pair{column, row}) != covered.end())
                continue;
            LayoutTile tile;
            if (!TurnLayoutPoint(column, row, 0, w, h, s.GetRotation(), s.GetOriginX(), s.GetOriginY(), tile))
                continue;
            const uint16_t code = list[size_t(row - 1)];
            const int32_t frames[2] = {code & 0xFF, code >> 8};
            for (int32_t side = 0; side < 2; ++side) {
                GraphicSets::SelectColour(uint8_t(s.GetGraphicStage()));
                GraphicSets::SetFieldA(uint8_t((rotation + 2 * side) % 4));
                // A frame without a picture is left out, never a placeholder.
                GraphicSets::SetFallbackLoader(nullptr);
                n += QueueAt(SpriteFetch(kStationKind, Station::kDecorationNumber, frames[side]), tile.x,
                             tile.y, 0, tint, kTinted, key, kGroundLayer)
                         ? 1
                         : 0;
            }
        }
    }
    return n;
}

} // namespace

int32_t DrawStationParts(const Building& building, uint32_t ownerColour, bool buildingsShown) {
    const auto* station = dynamic_cast<const Station*>(&building);
    if (!station)
        return -1;
    const Station& s = *station;
    const StationLayout* layout = s.GetLayout();
    const StationRow* row = StationTable::Find(s.GetKind());
    if (!layout || !row)
        return 0;
    const int32_t rotation = std::max(s.GetRotationIndex(), 0);
    const uint32_t key = ObjectDepthKey(s.GetId(), 1);
    const bool air = s.GetMode() == kAirMode;
    const uint32_t colour = s.IsPlanned() ? GetRouteUnderConstructionColor() : ownerColour;
    int32_t w = 0, h = 0;
    GetStationSize(s.GetKind(), 0, w, h);
    int32_t n = 0;
    // The decorations sort after the platforms they stand on: a lower
    // order key is drawn later on the same tile.
    if (s.GetMode() == kTrackMode)
        n += DrawDecorations(s, *layout, w, h, colour, buildingsShown, ObjectDepthKey(s.GetId(), 0));
    for (const LayoutPart& part : layout->parts) {
        if (!part.used)
            continue;
        int32_t turn = -1;
        const bool ground = part.c >= 5 && part.c <= 8;
        if (ground)
            turn = (rotation + part.c - 5) % 4;
        else if ((part.c == 9 || (part.c == 4 && !air)) && buildingsShown)
            turn = (rotation + part.f) % 4;
        else if (part.c == 0 && buildingsShown)
            turn = rotation;
        if (turn < 0)
            continue;
        LayoutTile tile;
        if (!TurnLayoutPoint(part.x, part.y, 0, w, h, s.GetRotation(), s.GetOriginX(), s.GetOriginY(), tile))
            continue;
        // An upgrade stage replaces the main building: its picture is the
        // frame of the stage.
        const uint32_t stage = part.c == 0 ? s.GetUpgradeLevel() : 0;
        const int32_t frame = stage > 0 ? int32_t(stage) : part.v;
        GraphicSets::SelectColour(uint8_t(s.GetGraphicStage()));
        GraphicSets::SetFieldA(uint8_t(turn));
        n += QueueAt(SpriteFetch(kStationKind, row->GrafikIndex, frame), tile.x, tile.y, 0, colour, kTinted,
                     key, ground ? kGroundLayer : kObjectLayer, key)
                 ? 1
                 : 0;
    }
    // The extensions along the strip, each in the station's turn.
    const LayoutArea& strip = layout->areas[StationLayout::kExtensionArea];
    if (buildingsShown && !air && strip.used)
        ForEachExtension(s, strip, [&](uint32_t id, std::pair<int32_t, int32_t> at) {
            LayoutTile tile;
            // An id beyond the frames (from a damaged file) has no picture.
            if (id > 255 || !TurnLayoutPoint(at.first, at.second, 0, w, h, s.GetRotation(), s.GetOriginX(),
                                             s.GetOriginY(), tile))
                return;
            GraphicSets::SelectColour(uint8_t(s.GetGraphicStage()));
            GraphicSets::SetFieldA(uint8_t(rotation));
            n += QueueAt(SpriteFetch(kStationKind, row->GrafikIndex, int32_t(id)), tile.x, tile.y, 0, colour,
                         kTinted, key, kObjectLayer, key)
                     ? 1
                     : 0;
        });
    n += DrawOwnerIcon(s, s.GetOriginX(), s.GetOriginY(), key);
    if (ObjectDrawSwitchesOf().signs)
        n += DrawSign(s.GetWorld(), s.GetOriginX(), s.GetOriginY(), s.GetName(), key);
    return n;
}

namespace {

// A layout part's picture as a coloured mark on its tile, in the colour set
// and turn selected; false for a part without a picture.
bool QueuePartMark(World& world, const StationRow& row, const LayoutPart& part, LayoutTile tile,
                   uint32_t colour) {
    const TiledImage* image = SpriteFetch(kStationKind, row.GrafikIndex, part.v);
    if (!image || image->textures.empty())
        return false;
    TileMark mark;
    mark.texture = TextureHandle(image->textures[0]);
    image->PlaceOnMap(tile.x, tile.y, mark.rect, mark.footprint, 0);
    mark.colour = colour;
    QueueTileMark(world, mark);
    return true;
}

} // namespace

int32_t QueueAirStationMarks(World& world) {
    int32_t n = 0;
    for (const Station* station : AllStations(world)) {
        const Station& s = *station;
        const StationLayout* layout = s.GetLayout();
        const StationRow* row = StationTable::Find(s.GetKind());
        if (s.GetMode() != kAirMode || !layout || !row)
            continue;
        const int32_t rotation = std::max(s.GetRotationIndex(), 0);
        const uint32_t colour = ObjectOwnerColour(s);
        int32_t w = 0, h = 0;
        GetStationSize(s.GetKind(), 0, w, h);
        for (const LayoutPart& part : layout->parts) {
            LayoutTile tile;
            if (!part.used || part.c != 4 ||
                !TurnLayoutPoint(part.x, part.y, 0, w, h, s.GetRotation(), s.GetOriginX(), s.GetOriginY(),
                                 tile))
                continue;
            GraphicSets::SelectColour(uint8_t(s.GetGraphicStage()));
            GraphicSets::SetFieldA(uint8_t((rotation + part.f) % 4));
            n += QueuePartMark(s.GetWorld(), *row, part, tile, colour) ? 1 : 0;
        }
    }
    return n;
}

int32_t QueueStationPreviewMarks(World& world, int32_t kind, uint32_t rotationBit, int32_t x, int32_t y) {
    const StationRow* row = StationTable::Find(kind);
    const StationLayout* layout =
        row ? GetStationLayouts().Get(uint32_t(std::max(row->LayoutIndex, 0))) : nullptr;
    if (!layout)
        return 0;
    const int32_t rotation = std::max(RotationIndex(rotationBit), 0);
    const uint32_t colour = GetRouteUnderConstructionColor();
    const int32_t stage = GetCurrentGrafikSet(world, kind);
    int32_t w = 0, h = 0;
    GetStationSize(kind, 0, w, h);
    int32_t n = 0;
    for (const LayoutPart& part : layout->parts) {
        if (!part.used)
            continue;
        // Each part in the turn the built station draws it in.
        int32_t turn = rotation;
        if (part.c >= 5 && part.c <= 8)
            turn = (rotation + part.c - 5) % 4;
        else if (part.c == 4 || part.c == 9)
            turn = (rotation + part.f) % 4;
        LayoutTile tile;
        if (!TurnLayoutPoint(part.x, part.y, 0, w, h, rotationBit, x, y, tile))
            continue;
        GraphicSets::SelectColour(uint8_t(std::max(stage, 0)));
        GraphicSets::SetFieldA(uint8_t(turn));
        n += QueuePartMark(world, *row, part, tile, colour) ? 1 : 0;
    }
    return n;
}

int32_t QueueRoadStationPreview(World& world, int32_t kind, uint32_t rotationBit, int32_t x, int32_t y,
                                uint32_t colour) {
    // Each tile once, with the directions its last piece leaves it and, as
    // the built station's are drawn, those its lane runs on by.
    const std::vector<LayoutTile> pieces = RoadStationPieces(world.Map(), kind, rotationBit, x, y);
    std::vector<LayoutTile> tiles;
    for (const LayoutTile& piece : pieces) {
        const auto same = std::find_if(tiles.begin(), tiles.end(), [&](const LayoutTile& tile) {
            return tile.x == piece.x && tile.y == piece.y;
        });
        if (same == tiles.end())
            tiles.push_back(piece);
        else
            same->mask = piece.mask;
    }
    const std::vector<RouteQuad>& queued = MapViewFrameOf(world).routePreview;
    const size_t before = queued.size();
    for (const LayoutTile& tile : tiles)
        QueueRoutePreview(world, tile.x, tile.y, RoadStationPieceType(world.Map(), tile.x, tile.y),
                          uint32_t(tile.mask | RoadStationLaneJoins(pieces, tile.x, tile.y)), colour);
    return int32_t(queued.size() - before);
}
