#include "view/vehicle_drawing.h"

#include "data/generated/route_tables.h"
#include "data/generated/vehicle_tables.h"
#include "engine/draw_layers.h"
#include "engine/font_manager.h"
#include "engine/graphic_sets.h"
#include "engine/surfaces.h"
#include "engine/tiled_image.h"
#include "engine/viewport.h"
#include "platform/clock.h"
#include "platform/endian.h"
#include "transport/route_search.h"
#include "transport/special_track.h"
#include "transport/waypoint_list.h"
#include "vehicles/aircraft_routes.h"
#include "vehicles/moving_regions.h"
#include "vehicles/sub_tile_rect.h"
#include "vehicles/train_composition.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_types.h"
#include "view/map_view_frame.h"
#include "view/map_view_state.h"
#include "view/random_table.h"
#include "view/screen_effects.h"
#include "view/text_queue.h"
#include "view/vehicle_spray.h"
#include "world/bridge_span.h"
#include "world/directions.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/world_map.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>

namespace {

// A screen place `offset` pixels from `base`, rounded down: the same
// whole-pixel step wherever the view stands, so that a vehicle that does
// not move keeps its picture's place to the pixel as the view scrolls
// (cut towards zero, places left of or above the screen's edge would move
// by a pixel as they crossed it).
int32_t PlaceFrom(int32_t base, float offset) {
    return base + int32_t(std::floor(offset));
}

constexpr int32_t kVehicleKind = 11;
// The graphic kinds of the waggons and of the road trailers, each drawn in
// this many rotations.
constexpr int32_t kWaggonPictureKind = 17, kTrailerPictureKind = 21;
constexpr int32_t kCarRotations = 16;
constexpr int32_t kVehicleDrawingBlendPlain = 1;
// The row of the special tracks that holds the arcs of plain-track curves.
constexpr int32_t kPlainCurveRow = 7;
// Half the base tile, in pixels at zoom 1.
constexpr float kVehicleDrawingHalfTileW = 60.0f, kVehicleDrawingHalfTileH = 20.0f;

uint32_t DirectionIndex(uint32_t mask) {
    return StraightDirectionFromMask(mask);
}

bool Moving(int32_t state) {
    return state == kStateMoving || state == kStatePassing;
}

// The colour set of the owner's vehicle pictures, as the windows show them.
uint8_t OwnerVehicleColour(const Vehicle& v) {
    return VehicleColourOf(v.GetOwner() >= 0 ? GetPlayer(v.GetWorld(), uint32_t(v.GetOwner())) : nullptr);
}

uint32_t VehicleOwnerColour(const Vehicle& v) {
    if (v.GetOwner() < 0)
        return 0xFFFFFFFFu;
    const int32_t c = GetPlayerDrawColour(uint32_t(v.GetOwner()), false, v.GetWorld());
    return c == -1 ? 0xFFFFFFFFu : uint32_t(c) | 0xFF000000u;
}

struct CarPlace {
    int32_t x = 0, y = 0;     // the screen point the car's sprite centres on, less the half tile
    float heading = 0.0f;     // a fraction of a turn
    float mapX = 0, mapY = 0; // the map point, for the sort rectangle
    uint32_t moveMask = 0;
};

// The trail is the vehicle's own or a list made from it.
template <class Trail>
TrailPoint TrailAt(const Trail& trail, uint32_t k) {
    // A trail of no or one point: the car stands on its head's tile.
    if (trail.empty())
        return {};
    return trail[std::min<size_t>(k, trail.size() - 1)];
}

uint32_t DirectionOf(const TrailPoint& from, const TrailPoint& to) {
    return DirectionBetween(uint32_t(from.x), uint32_t(from.y), uint32_t(to.x), uint32_t(to.y));
}

// The straight place of a car at trail index k, fraction p.
template <class Trail>
CarPlace StraightPlace(const Trail& trail, uint32_t k, float p) {
    const TrailPoint a1 = TrailAt(trail, k + 1), a0 = TrailAt(trail, k);
    const ScreenPoint s1 = Viewport::GetTileAnchor(a1.x, a1.y), s0 = Viewport::GetTileAnchor(a0.x, a0.y);
    CarPlace c;
    c.x = PlaceFrom(s1.x, float(s0.x - s1.x) * p);
    c.y = PlaceFrom(s1.y, float(s0.y - s1.y) * p);
    c.mapX = float(a1.x) + float(a0.x - a1.x) * p;
    c.mapY = float(a1.y) + float(a0.y - a1.y) * p;
    c.moveMask = DirectionOf(a1, a0);
    return c;
}

// The plain-track curve of a car: the arc of tile k + 1 before the middle
// of the square, of tile k after it.
template <class Trail>
void ApplyCurve(const Trail& trail, uint32_t k, float p, uint32_t dPrev, uint32_t dMid, uint32_t dNext,
                CarPlace& c) {
    const SpecialTracksRow* row = SpecialTracksTable::Find(kPlainCurveRow);
    if (!row)
        return;
    const float s = Viewport::GetZoomScale();
    float dx = 0, dy = 0;
    if (p <= 0.5f) {
        const TrailPoint a = TrailAt(trail, k + 1);
        if (CurveOffset(row->TrainCurveTable, row->CurveMiddlePoint, row->PathLength, dPrev, dMid, p + 0.5f,
                        s, dx, dy)) {
            const ScreenPoint anchor = Viewport::GetTileAnchor(a.x, a.y);
            c.x = PlaceFrom(anchor.x, dx);
            c.y = PlaceFrom(anchor.y, dy);
        }
    } else {
        const TrailPoint a = TrailAt(trail, k);
        if (CurveOffset(row->TrainCurveTable, row->CurveMiddlePoint, row->PathLength, dMid, dNext, p - 0.5f,
                        s, dx, dy)) {
            const ScreenPoint anchor = Viewport::GetTileAnchor(a.x, a.y);
            c.x = PlaceFrom(anchor.x, dx);
            c.y = PlaceFrom(anchor.y, dy);
        }
    }
}

// The special-track piece a car at trail index k is on: the trail's object
// there, or the piece whose footprint holds the tile.
const SpecialTrack* PieceAt(const Vehicle& v, uint32_t k, const TrailPoint& tile) {
    const auto& objects = v.TrailObjects();
    ObjectHandle id = k < objects.size() ? objects[k] : 0;
    if (id == 0 && tile.x >= 0 && tile.y >= 0)
        id = v.GetWorld().Map().GetBuildingAt(uint32_t(tile.x), uint32_t(tile.y));
    return id ? dynamic_cast<const SpecialTrack*>(BuildingFromId(v.GetWorld(), id)) : nullptr;
}

// A tile's path point on the piece, -1 for none.
int32_t PathIndex(const SpecialTrack& piece, const TrailPoint& tile) {
    const int32_t i = piece.GetPathIndexAt(tile.x, tile.y);
    return i < 0 || i >= int32_t(kSpecialTrackMaxPathPoints) ? -1 : i;
}

} // namespace

PieceArcs PieceArcsOf(const SpecialTrack& piece) {
    PieceArcs arcs;
    const SpecialTracksRow* row = SpecialTracksTable::Find(piece.GetType());
    if (!row)
        return arcs;
    arcs.curves = &row->TrainCurveTable;
    arcs.middles = &row->CurveMiddlePoint;
    arcs.pathLength = row->PathLength;
    arcs.points = int32_t(row->PathTable.RowCount());
    arcs.rotation = piece.GetRotation();
    arcs.switchType = row->SwitchType;
    return arcs;
}

namespace {

// The entry and exit masks of the route tile `steps` tiles ahead of the
// head; false when the route does not reach so far.
bool RouteTileAhead(const Vehicle& v, uint32_t steps, uint32_t& entry, uint32_t& exit) {
    const WaypointList* route = v.GetRoute();
    if (!route || route->Count() == 0 || v.Trail().empty())
        return false;
    const TrailPoint head = v.Trail()[0];
    const uint32_t from = v.GetRoutePosition() > 0 ? v.GetRoutePosition() - 1 : 0;
    int64_t found = -1, index = 0;
    bool done = false;
    route->VisitTiles([&](uint32_t x, uint32_t y, uint8_t previous, uint8_t mask, uint32_t segment) {
        if (done)
            return;
        if (found < 0) {
            if (segment >= from && int32_t(x) == head.x && int32_t(y) == head.y)
                found = index;
        } else if (index == found + int64_t(steps)) {
            const Waypoint& w = route->Get(segment);
            entry = w.x == x && w.y == y ? previous : mask;
            exit = mask ? mask : entry;
            done = true;
        }
        ++index;
    });
    return done;
}

// A car on a special-track piece follows the piece's arcs: its place and
// heading where the piece gives them; placed / turned say which it gave.
template <class Trail>
void ApplyPiece(const Vehicle& v, const SpecialTrack& piece, const Trail& trail, uint32_t k, float p,
                uint32_t dPrev, uint32_t dMid, uint32_t dNext, CarPlace& c, bool& placed, bool& turned) {
    const PieceArcs arcs = PieceArcsOf(piece);
    const int32_t a = PathIndex(piece, TrailAt(trail, k + 1)), b = PathIndex(piece, TrailAt(trail, k));
    const ScreenPoint origin = Viewport::GetTileAnchor(piece.GetX(), piece.GetY());
    const float s = Viewport::GetZoomScale();
    float dx = 0, dy = 0, h = 0;
    if (!piece.IsSwitch()) {
        placed = turned = PieceCarPlace(arcs, a, b, p, dNext, s, dx, dy, h);
    } else {
        SwitchCar car;
        car.a = a;
        car.b = b;
        car.p = p;
        car.dPrev = dPrev;
        car.dMid = dMid;
        car.dNext = dNext;
        RouteTileAhead(v, 2, car.entry, car.exit);
        placed = SwitchCarOffset(arcs, car, s, dx, dy);
        turned = placed && SwitchCarHeading(arcs, a, b, p, h);
    }
    if (placed) {
        c.x = PlaceFrom(origin.x, dx);
        c.y = PlaceFrom(origin.y, dy);
    }
    if (turned)
        c.heading = h;
}

// The heading a car is shown at: turned about on a train that runs
// backwards, an eighth further on a broken-down vehicle.
float ShownHeading(const Vehicle& v, float heading) {
    if (v.Block().routeValue == 1) {
        heading += 0.5f;
        if (heading > 1.0f)
            heading -= 1.0f;
    }
    if (v.GetState() == kStateBroken) {
        heading += 0.125f;
        if (heading > 1.0f)
            heading -= 1.0f;
    }
    return heading;
}

// The picture of a car: its kind's rotations and animation, the loaded or
// empty frame, in the owner's colour set; null when there is none. A
// waggon (rail) or trailer (road) is a row of its own table, in sixteen
// rotations, its extra frame word naming the picture's second field.
const TiledImage* CarSprite(const Vehicle& v, int32_t spriteNumber, int32_t kind, int32_t frame,
                            float heading, float p, int32_t animation = -1, uint32_t extraFrame = 0) {
    heading = ShownHeading(v, heading);
    if (kind == kPartCar) {
        const int32_t mode = v.GetConnectionType();
        if (mode != int32_t(kModeTrack) && mode != int32_t(kModeRoad))
            return nullptr;
        GraphicSets::SetFieldA(uint8_t(RotationIndex(heading, kCarRotations)));
        GraphicSets::SetFieldB(uint8_t(extraFrame));
        GraphicSets::SelectColour(OwnerVehicleColour(v));
        return SpriteFetch(mode == int32_t(kModeTrack) ? kWaggonPictureKind : kTrailerPictureKind,
                           spriteNumber, frame);
    }
    const VehicleRow* row = VehicleTable::Find(spriteNumber);
    const VehicleRow* own = v.Row();
    if (!row)
        return nullptr;
    if (!(Moving(v.GetState()) && own && own->MaxAminationsPerRotation >= 2))
        p = 0.0f;
    const int32_t rotations = std::max(row->NrOfRotations, 1);
    int32_t r = RotationIndex(heading, rotations);
    if (kind == 3 || kind == 4)
        r = (r + rotations / 2) % rotations;
    const int32_t a = row->MaxAminationsPerRotation;
    int32_t anim = 0;
    if (a > 0) {
        anim = int32_t(std::floor(float(row->AnimationLoopsPerSquare * a) * p + 0.5f)) % a;
        if (anim < 0)
            anim += a;
    }
    if (animation >= 0)
        anim = animation;
    GraphicSets::SetFieldA(uint8_t(r));
    if (kind == 0 || kind == 3)
        GraphicSets::SetFieldB(uint8_t(anim));
    GraphicSets::SelectColour(OwnerVehicleColour(v));
    return SpriteFetch(kVehicleKind, spriteNumber, frame);
}

// The screen rectangle of a car's picture centred on its place.
EngineRect CarScreenRect(const TiledImage& image, const CarPlace& c, float scale) {
    const float s = Viewport::GetZoomScale();
    const float w = float(image.zoomedWidth) * scale, h = float(image.zoomedHeight) * scale;
    const int32_t left = PlaceFrom(c.x, kVehicleDrawingHalfTileW * s - w / 2);
    const int32_t top = PlaceFrom(c.y, -kVehicleDrawingHalfTileH * s - h / 2);
    return {left, top, left + int32_t(w), top + int32_t(h)};
}

// The sort rectangle of a car: the quarter tiles about its map point.
EngineRect CarSortRect(const CarPlace& c, int32_t lengthQuarters) {
    const int32_t qx = int32_t(std::floor(c.mapX * 4.0f + 2.0f)),
                  qy = int32_t(std::floor(c.mapY * 4.0f + 2.0f));
    const int32_t half = std::max(lengthQuarters / 2, 1);
    return {qx - half, qy - half, qx + half, qy + half};
}

bool Drawable(const TiledImage* image) {
    return image && !image->textures.empty();
}

// Queues one car's picture on the screen and sort rectangles given, in the
// colour (its alpha byte included), layer and draw flags given, turned by
// `degrees` when that is not 0; true when queued.
bool QueueCarAt(const Vehicle& v, const TiledImage& image, const EngineRect& screen, const EngineRect& sort,
                uint32_t colour, int32_t layer, uint16_t flags = 0, float degrees = 0.0f) {
    // A colour other than white tints the picture under the same blend.
    const int32_t blend = kVehicleDrawingBlendPlain;
    const TextureHandle texture = TextureHandle(image.textures[0]);
    // The picture names its vehicle (the key's code) for a click on it.
    const uint32_t code = v.GetId() << 4 | 3u;
    if (degrees != 0.0f)
        return Engine::QueueSpriteRotated(layer, texture, colour, screen, sort, code, degrees, blend, 1, code,
                                          flags);
    return Engine::QueueSpriteTinted(layer, texture, colour, screen, sort, code, blend, 1, code, flags);
}

// Queues one car's picture centred on its place, in the colour (its alpha
// byte included) and layer given; true when queued.
// The sort rectangle is `sort` when given, else the quarters about the
// car's map point.
bool QueueCarTinted(const Vehicle& v, const TiledImage* image, const CarPlace& c, uint32_t colour,
                    float scale, int32_t lengthQuarters, int32_t layer, const EngineRect* sort = nullptr) {
    if (!Drawable(image))
        return false;
    return QueueCarAt(v, *image, CarScreenRect(*image, c, scale),
                      sort ? *sort : CarSortRect(c, lengthQuarters), colour, layer);
}

// An aircraft's shadow on the ground layer: its picture in the colour
// given, laid over the ground by the colour's alpha (a tint would
// multiply white into the ground and leave no mark).
bool QueueShadow(const Vehicle& v, const TiledImage* image, const CarPlace& c, uint32_t colour, float scale,
                 const EngineRect& sort) {
    if (!Drawable(image))
        return false;
    return Engine::QueueSpriteTinted(1, TextureHandle(image->textures[0]), colour,
                                     CarScreenRect(*image, c, scale), sort, 0, kVehicleDrawingBlendPlain, 1,
                                     v.GetId() << 4 | 3u, 0);
}

// In the owner's colour with the alpha given, on the ground layer.
bool QueueCar(const Vehicle& v, const TiledImage* image, const CarPlace& c, uint32_t alpha, float scale,
              int32_t lengthQuarters, const EngineRect* sort = nullptr) {
    return QueueCarTinted(v, image, c, (VehicleOwnerColour(v) & 0x00FFFFFFu) | alpha << 24, scale,
                          lengthQuarters, 1, sort);
}

// Cargo icons stand this many pixels (at zoom 1) above the middle of the
// car's picture, and `IconHeightOffset` more; over a car waiting behind
// the platform, which is not drawn, 30 lower. They are drawn at
// `IconSizeMultiplier` times their size.
constexpr float kIconRise = 30.0f;
constexpr int32_t kVehicleDrawingIconKind = 6, kIconFrame = 90;
constexpr int32_t kMarkerKind = 5;

// The factor the cargo icons are drawn at: `IconSizeMultiplier`, 1 when
// it is not a sensible size.
float IconScale(const VehicleConstantsRow* constants) {
    return constants && constants->IconSizeMultiplier > 0.0f && constants->IconSizeMultiplier < 16.0f
               ? constants->IconSizeMultiplier
               : 1.0f;
}

// The product a car shows for the current stop over its picture, and a
// marker under it for an order other than 0; both in the car's sort
// rectangle, above its layer, picked as the car. The number queued.
int32_t QueueCargoIcons(const Vehicle& v, uint32_t slot, const EngineRect& car, const CarLayering& as,
                        bool waiting) {
    int32_t product = -1;
    const uint32_t order = v.GetSlotOrder(slot, product);
    if (order == 2)
        return 0;
    const float s = Viewport::GetZoomScale();
    const VehicleConstantsRow* constants = VehicleConstantsTable::Find(0);
    float rise = kIconRise + (constants ? float(constants->IconHeightOffset) : 0.0f);
    if (waiting)
        rise -= 30.0f;
    const float size = IconScale(constants);
    const int32_t middle = car.left + (car.right - car.left) / 2;
    const int32_t base = car.top + (car.bottom - car.top) / 2 - int32_t(rise * s);
    int32_t queued = 0;
    const auto queue = [&](const TiledImage* image, int32_t layer, int32_t bottom) {
        if (!Drawable(image))
            return bottom;
        const int32_t w = int32_t(float(image->zoomedWidth) * size),
                      h = int32_t(float(image->zoomedHeight) * size);
        const EngineRect rect{middle - w / 2, bottom - h, middle - w / 2 + w, bottom};
        queued += QueueCarAt(v, *image, rect, as.sort, 0xFFFFFFFFu, layer, as.flags) ? 1 : 0;
        return bottom - h;
    };
    int32_t bottom = base;
    if (order != 0)
        bottom = queue(SpriteFetch(kMarkerKind, order == 1 ? 1 : 2, 0), as.layer + 1, bottom);
    if (product != -1)
        queue(SpriteFetch(kVehicleDrawingIconKind, product, kIconFrame), as.layer + 2, bottom);
    return queued;
}

// The engine's smoke for unit `unit` of the vehicle at the screen point.
void EmitSmoke(const Vehicle& v, uint32_t t, int32_t spriteNumber, int32_t carMode, const CarPlace& c,
               int32_t kind) {
    VehicleDrawState& d = VehicleDrawStateOf(v.GetWorld());
    if (carMode != 0 && carMode != 3)
        return;
    ++d.unitCounter;
    if (!d.smoke)
        return;
    const VehicleRow* row = VehicleTable::Find(spriteNumber);
    if (!row)
        return;
    static constexpr int32_t kEngines[] = {5, 6, 12, 13, 14};
    if (std::find(std::begin(kEngines), std::end(kEngines), row->VehicleType) == std::end(kEngines) ||
        row->SmokePosition.RowCount() == 0 || row->SmokePosition.ColumnCount() < 2)
        return;
    const int32_t state = v.GetState();
    const uint8_t headDirection = v.Block().placedHeading ? v.Block().placedHeading : uint8_t(c.moveMask);
    if (!Moving(state) || headDirection == 0)
        return;
    // Units are drawn by the lead vehicle: each keeps its own puff time.
    const ObjectHandle unit = d.unitCounter > 0 ? v.GetUnit(uint32_t(d.unitCounter)) : v.GetId();
    if (unit == 0)
        return;
    uint32_t& last = d.lastPuff[unit];
    SmokeInputs in;
    in.now = t;
    in.lastPuff = last;
    in.tileTime = v.Block().timePerTile;
    in.direction = uint8_t(DirectionIndex(c.moveMask) & 7);
    in.moveMask = c.moveMask;
    in.condition = v.GetCondition();
    in.kind = kind;
    in.random = RandomTable() % 100;
    if (!SmokeDue(in))
        return;
    last = t;
    const uint32_t grey = SmokeGrey(v.GetCondition());
    const VehicleConstantsRow* constants = VehicleConstantsTable::Find(0);
    const uint32_t limit = in.tileTime > 0 ? in.tileTime : 500;
    const float s = Viewport::GetZoomScale();
    const uint32_t smokeRow =
        std::min<uint32_t>(DirectionIndex(c.moveMask), row->SmokePosition.RowCount() - 1);
    for (uint32_t k = 0; k < row->SmokePosition.ColumnCount() / 2; ++k) {
        const uint32_t times = kind == 2 ? (RandomTable() & 3) + 25 : (RandomTable() & 3) + 2;
        uint32_t life = limit * times;
        if (constants && constants->MinimumSpeed > 0)
            life = std::min(life, uint32_t(constants->MinimumSpeed) * times);
        const float ox = row->SmokePosition.CellOr(2 * k, smokeRow, -1.0f),
                    oy = row->SmokePosition.CellOr(2 * k + 1, smokeRow, -1.0f);
        const int32_t px = int32_t(float(c.x) + kVehicleDrawingHalfTileW * s + ox * s);
        const int32_t py = int32_t(float(c.y) - kVehicleDrawingHalfTileH * s + oy * s);
        // The puff keeps to the map: it is placed from the car's tile, its
        // offset there taken back to the nearest zoom's units.
        const int32_t tx = int32_t(std::lround(c.mapX)), ty = int32_t(std::lround(c.mapY));
        const ScreenPoint anchor = Viewport::GetTileAnchor(tx, ty);
        const int32_t dx = s > 0.0f ? int32_t(float(px - anchor.x) / s) : 0;
        const int32_t dy = s > 0.0f ? int32_t(float(py - anchor.y) / s) : 0;
        AddScreenEffect(std::make_unique<SmokeEffect>(row->SmokeType, tx, ty, dx, dy, grey,
                                                      std::min<uint32_t>(life, 4000), plat::Clock::Millis()));
        ++d.puffsMade;
    }
}

// The flash over an electric engine, the unit the smoke counter has come
// to: while the train moves it turns on and off at random times, and while
// on it is drawn over the car's middle at the smoke position of the car's
// direction of travel, grey by the train's condition, one layer over the
// car. `share` is the part of the train's step that has passed. The number
// queued.
int32_t QueueFlash(const Vehicle& v, uint32_t t, float share, uint32_t moveMask, const EngineRect& screen,
                   const CarLayering& as) {
    VehicleDrawState& d = VehicleDrawStateOf(v.GetWorld());
    const ObjectHandle unitId = d.unitCounter > 0 ? v.GetUnit(uint32_t(d.unitCounter)) : v.GetId();
    const Vehicle* unit = unitId == v.GetId() ? &v
                          : unitId ? dynamic_cast<const Vehicle*>(GetMovingObject(v.GetWorld(), unitId))
                                   : nullptr;
    if (!unit || !Moving(v.GetState()) || moveMask == 0 ||
        std::find(std::begin(kElectricEngineTypes), std::end(kElectricEngineTypes), unit->GetVehicleType()) ==
            std::end(kElectricEngineTypes))
        return 0;
    bool& on = d.flashOn[v.GetId()];
    uint32_t& next = d.nextFlash[unitId];
    if (next < t) {
        on = !on;
        next = t + RandomTable() % kFlashInterval;
    }
    const VehicleRow* unitRow = unit->Row();
    if (!on || !unitRow || unitRow->SmokePosition.RowCount() == 0)
        return 0;
    const uint32_t grey = uint32_t(std::clamp(int32_t(std::lround(double(v.GetCondition()) * 2.55)), 0, 255));
    GraphicSets::SetFieldB(uint8_t(std::min(int32_t(share * 8.0f), 7)));
    const TiledImage* image = SpriteFetch(kSmokePictureKind, kSmokePictureNumber, unitRow->SmokeType);
    GraphicSets::SetFieldB(0);
    if (!Drawable(image))
        return 0;
    const VehicleRow* own = v.Row();
    const uint32_t row = DirectionIndex(moveMask);
    const float ox = own ? own->SmokePosition.CellOr(0, row, -1.0f) : -1.0f,
                oy = own ? own->SmokePosition.CellOr(1, row, -1.0f) : -1.0f;
    const float s = Viewport::GetZoomScale();
    const int32_t left = int32_t(float(screen.left + screen.right) * 0.5f + ox * s),
                  top = int32_t(float(screen.top + screen.bottom) * 0.5f + oy * s);
    const EngineRect rect{left, top, left + image->zoomedWidth, top + image->zoomedHeight};
    return Engine::QueueSpriteTinted(as.layer + 1, TextureHandle(image->textures[0]),
                                     0xFF000000u | grey * 0x10101u, rect, as.sort, 0,
                                     kVehicleDrawingBlendPlain, 1, 0, as.flags)
               ? 1
               : 0;
}

// Whether a road vehicle is drawn on the far lane of its trail tile k: of
// the lanes the simulation keeps there (only peeked at: drawing holds
// none), it holds the one of the other way and not its own, and its own is
// not held by a vehicle coming the other way (that one keeps to its own
// side, as does this). The lane is the one of its heading on the tile, at
// the tile's level: the ground, a tunnel or a bridge's deck.
bool OnFarLane(const Vehicle& v, uint32_t k) {
    const auto& trail = v.Trail();
    if (k >= trail.size() || trail[k].x < 0 || trail[k].y < 0)
        return false;
    const int32_t x = trail[k].x, y = trail[k].y;
    const uint32_t level = v.GetLaneLevel(k);
    uint32_t heading = k + 1 < trail.size() ? DirectionOf(trail[k + 1], trail[k]) : 0;
    if (heading == 0)
        heading = v.GetHeading();
    const uint32_t own = LaneForHeading(kModeRoad, heading), far = 1 - own;
    World& world = v.GetWorld();
    const ObjectHandle first = PeekLaneHolder(world, kModeRoad, x, y, own, level);
    if (first == v.GetId() || PeekLaneHolder(world, kModeRoad, x, y, far, level) != v.GetId())
        return false;
    const auto* other = first ? dynamic_cast<const Vehicle*>(GetMovingObject(v.GetWorld(), first)) : nullptr;
    if (!other || other->Trail().size() < 2 || trail.size() < k + 2)
        return true;
    const uint32_t theirs = DirectionOf(other->Trail()[1], other->Trail()[0]);
    return heading == 0 || theirs != OppositeDirectionMask(StraightDirectionFromMask(heading));
}

// A road vehicle (or a car of it) between trail points k + 1 and k at
// fraction f: along the arc of a turn, on the tile behind before the
// middle of its square and on the tile ahead after it, and shifted to its
// lane by the draw offsets of those two tiles, blended along the square so
// that the vehicle never jumps. `entry` and `exit` are the directions into
// and out of the tile ahead. A vehicle on the far lane of its tile is
// drawn where one coming the other way is.
void PlaceOnRoad(const Vehicle& v, uint32_t k, float f, uint32_t entry, uint32_t exit,
                 const VehicleConstantsRow* constants, CarPlace& c) {
    const auto& trail = v.Trail();
    const float s = Viewport::GetZoomScale();
    uint32_t before =
        trail.size() >= size_t(k) + 3 ? DirectionOf(TrailAt(trail, k + 2), TrailAt(trail, k + 1)) : entry;
    // No single step behind (a trail not laid that far): as if straight on.
    if (before != 1 && before != 2 && before != 4 && before != 8)
        before = entry;
    if (constants) {
        const bool firstHalf = f <= 0.5f;
        const TrailPoint tile = TrailAt(trail, firstHalf ? k + 1 : k);
        float dx = 0, dy = 0;
        if (RoadCurveOffset(constants->TruckCurveTable, firstHalf ? before : entry, firstHalf ? entry : exit,
                            firstHalf ? f + 0.5f : f - 0.5f, s, dx, dy)) {
            const ScreenPoint anchor = Viewport::GetTileAnchor(tile.x, tile.y);
            c.x = PlaceFrom(anchor.x, dx);
            c.y = PlaceFrom(anchor.y, dy);
        }
    }
    const TrailPoint behind = TrailAt(trail, k + 1), ahead = TrailAt(trail, k);
    int32_t bx = 0, by = 0, ax = 0, ay = 0;
    const bool far = OnFarLane(v, k);
    v.GetDrawOffset(k + 1, behind.x, behind.y, before, entry, s, bx, by, far);
    v.GetDrawOffset(k, ahead.x, ahead.y, entry, exit, s, ax, ay, far);
    c.x += int32_t(float(bx) + float(ax - bx) * f);
    c.y += int32_t(float(by) + float(ay - by) * f);
}

// The depth in quarter tiles of a unit of the vehicle's own type: its
// length over the field divisor in squares, rounded, at least two.
int32_t UnitDepth(const Vehicle& v, int32_t divisor) {
    const int32_t length = std::clamp(GetVehicleLength(v.GetTypeIndex(), 0, 0), 0, 1 << 16);
    return std::max(((length > 0 ? length : divisor) * 8 + divisor) / (2 * divisor), 2);
}

// The length of a road vehicle's motion record i in car length units: its
// own, else the length of its type (for a unit), else a square.
int32_t RoadCarLength(const Vehicle& v, size_t i, int32_t divisor) {
    const auto& m = v.Motion()[i];
    int32_t length = std::clamp(int32_t(std::min<uint32_t>(m.length, 1u << 16)), 0, 1 << 16);
    if (length == 0 && m.kind != uint32_t(kPartCar))
        length = std::clamp(GetVehicleLength(int32_t(m.sprite), 0, 0), 0, 1 << 16);
    return length > 0 ? length : divisor;
}

// Queues a road car (a unit or a trailer) at fraction p of its square
// behind trail point k, moving dMid, `depth` quarters deep: over ramps and
// spans it rises (sinks into a tunnel) and is layered as a train car is.
// On the ground it is an upright sprite of the map's layer, which the
// movers' depth mend places among the houses and trees. True when queued.
bool QueueRoadCar(const Vehicle& v, const TiledImage* image, const CarPlace& c, uint32_t colour, uint32_t k,
                  float p, uint32_t dMid, int32_t depth, const EngineRect& groundSort) {
    const auto& trail = v.Trail();
    int32_t tileW = 0, tileH = 0;
    Viewport::GetTileSize(tileW, tileH);
    const TrailPoint t0 = TrailAt(trail, k + 2), t1 = TrailAt(trail, k + 1), t2 = TrailAt(trail, k);
    const int32_t before[2] = {t0.x, t0.y}, behind[2] = {t1.x, t1.y}, ahead[2] = {t2.x, t2.y};
    float rampAngle = 0.0f;
    EngineRect sort = groundSort;
    const float lift = TrainCarLift(v.GetWorld(), before, behind, ahead, p, rampAngle, tileH, &sort);
    if (lift == 0.0f)
        return QueueCarTinted(v, image, c, colour, 1.0f, 4, 1, &groundSort);
    if (!Drawable(image))
        return false;
    CarPlace shown = c;
    if (lift != 0.0f)
        shown.y = PlaceFrom(c.y, -lift);
    const EngineRect screen = CarScreenRect(*image, shown, 1.0f);
    const size_t from = std::min<size_t>(k, trail.size());
    const auto first = trail.begin() + std::ptrdiff_t(from);
    const std::vector<TrailPoint> covered(
        first, first + std::ptrdiff_t(std::min(size_t(depth / 2) + 1, trail.size() - from)));
    const CarLayering as =
        LayerCar(v.GetWorld(), lift, rampAngle, dMid, sort, screen, covered, tileW, Viewport::GetOrigin().x);
    return QueueCarAt(v, *image, screen, as.sort, colour, as.layer, as.flags, as.degrees);
}

// The cars behind a road vehicle's head (its trailers, or further units):
// each follows the one before it along the trail, its middle half their
// lengths behind the other's, on its lane and turned along its way as the
// head is; drawn in the trailer pictures (the units in their own). The
// number queued.
int32_t DrawRoadFollowers(const Vehicle& v, float share, uint32_t alpha, int32_t divisor,
                          const VehicleConstantsRow* constants) {
    const auto& motion = v.Motion();
    const auto& trail = v.Trail();
    if (motion.size() < 2 || trail.size() < 2)
        return 0;
    const uint32_t colour = (VehicleOwnerColour(v) & 0x00FFFFFFu) | alpha << 24;
    // How far behind trail point 0 the car's middle is, in squares.
    float back = 1.0f - share;
    int32_t drawn = 0;
    for (size_t i = 1; i < motion.size(); ++i) {
        const auto& m = motion[i];
        const int32_t length = RoadCarLength(v, i, divisor);
        back += float(RoadCarLength(v, i - 1, divisor) + length) / (2.0f * float(divisor));
        const float whole = std::floor(back);
        uint32_t k = uint32_t(std::min(whole, float(Vehicle::kTrail)));
        float p = 1.0f - (back - whole);
        // Past the laid trail: the car waits at its end.
        if (size_t(k) + 1 >= trail.size()) {
            k = uint32_t(trail.size() - 2);
            p = 0.0f;
        }
        CarPlace c = StraightPlace(trail, k, p);
        const uint32_t entry = c.moveMask;
        const uint32_t exit = k == 0 ? (v.Block().heading ? v.Block().heading : entry)
                                     : DirectionOf(TrailAt(trail, k), TrailAt(trail, k - 1));
        c.heading = v.GetRoadHeading(p, k);
        PlaceOnRoad(v, k, p, entry, exit ? exit : entry, constants, c);
        const int32_t kind = int32_t(m.kind);
        const int32_t carIndex = int32_t(m.carIndex);
        const bool loaded =
            carIndex >= 0 && size_t(carIndex) < v.Cars().size() && v.Cars()[size_t(carIndex)].amount > 0;
        const TiledImage* image =
            CarSprite(v, int32_t(m.sprite), kind, int32_t(loaded ? m.loadedFrame : m.emptyFrame), c.heading,
                      p, -1, m.extra);
        const int32_t depth = std::max((length * 8 + divisor) / (2 * divisor), 2);
        const QuarterRect q = v.GetRoadSortRect(k, p, entry, depth);
        const EngineRect sort{q.left, q.top, q.right, q.bottom};
        drawn += QueueRoadCar(v, image, c, colour, k, p, entry, depth, sort) ? 1 : 0;
    }
    return drawn;
}

// A train just turned back at the end of its line: the trail folds back
// on itself at point `fold` (the head stepped back onto the square behind
// it) and the rear car's middle lies past it. Cars placed along such a
// trail would run back over the engine. Until the fold passes, the train
// is drawn re-formed: the rear car's middle on the fold and the others in
// their order before it, facing the new way, each `shift` squares nearer
// the head than the trail puts it; the engine then stands `ahead` squares
// before the head, on the points the trail mirrors there. A shift of 0 for
// a train drawn as the trail has it.
struct FoldedTrain {
    double shift = 0.0;
    uint32_t fold = 0, ahead = 0;
};

FoldedTrain FoldedTrainShift(const Vehicle& v, uint32_t t, int32_t divisor) {
    const auto& trail = v.Trail();
    const auto& motion = v.Motion();
    if (motion.size() < 2)
        return {};
    uint32_t fold = 0;
    for (size_t j = 1; j + 1 < trail.size() && fold == 0; ++j)
        if (trail[j + 1].x == trail[j - 1].x && trail[j + 1].y == trail[j - 1].y)
            fold = uint32_t(j);
    if (fold == 0)
        return {};
    // Each car's middle in squares back from the head's square point at
    // the start of its step, as DrawCars measures it.
    const uint32_t cap = uint32_t(divisor) * Vehicle::kTrail;
    const double unit = double(divisor);
    const double firstLength = std::min<uint32_t>(motion[0].length, cap);
    const double firstShift = firstLength <= unit ? 0.5 - firstLength / (2.0 * unit) : 0.0;
    double through = 0.0;
    for (const auto& m : motion) {
        if (m.mode != 0)
            return {};
        through += double(std::min<uint32_t>(m.length, cap));
    }
    const auto distance = [&](const Vehicle::MotionRecord& m, double lengthThrough) {
        const double own = double(std::min<uint32_t>(m.length, cap));
        float p = WakeFraction(t, m.start, m.end);
        p = p == p ? std::clamp(p, 0.0f, 1.0f) : 1.0f;
        return (lengthThrough - own / 2.0) / unit + 0.5 + firstShift - double(p);
    };
    const double rear = distance(motion.back(), through);
    if (rear <= double(fold))
        return {};
    FoldedTrain out;
    out.fold = fold;
    out.shift = rear - double(fold);
    const double engine = std::max(distance(motion[0], firstLength), 0.0) - out.shift;
    if (engine < 0.0)
        out.ahead = uint32_t(std::min(std::ceil(-engine - 1e-6), double(Vehicle::kTrail)));
    return out;
}

// The trail with `ahead` points before its head: the points the trail
// passes after its fold, mirrored about it (where the train came from).
std::vector<TrailPoint> TrailMirroredAhead(const std::vector<TrailPoint>& trail, uint32_t fold,
                                           uint32_t ahead) {
    std::vector<TrailPoint> out;
    out.reserve(trail.size() + ahead);
    for (uint32_t x = 0; x < ahead; ++x)
        out.push_back(TrailAt(trail, 2 * fold + ahead - x));
    out.insert(out.end(), trail.begin(), trail.end());
    return out;
}

// Flying aircraft are drawn above spans and buildings.
constexpr int32_t kFlyingLayer = 3;

// A train drawn car by car: what its cars share, and the lengths of the
// cars so far.
struct TrainDrawing {
    Vehicle& v;
    uint32_t t;
    const std::vector<TrailPoint>& trail;
    int32_t state;
    int32_t divisor;
    uint8_t own;
    uint32_t alpha;
    float share;
    double firstShift;
    FoldedTrain folded;
    // The trail the cars are laid on: `trail`, or it with the points
    // mirrored ahead of its head of a train that has just turned back.
    const std::vector<TrailPoint>& laid;
    int32_t lengthBefore = 0;
    uint64_t lengthThrough = 0;
};

// Where on the laid trail a car is drawn: the point before it `k`, the
// share `p` of the way to it, the share the records gave (`p0`), and the
// index of the tile in the vehicle's own trail (none on mirrored points).
struct CarOnTrail {
    uint32_t k = 0;
    float p = 0.0f, p0 = 0.0f;
    uint32_t trailIndex = 0;
};

// The car of motion record `m` (the `i`th) placed on the trail, the
// train's lengths carried on past it.
CarOnTrail LocateCarOnTrail(TrainDrawing& d, const CarMotion& m, size_t i) {
    const std::vector<TrailPoint>& trail = d.trail;
    const int32_t state = d.state, divisor = d.divisor;
    // The car's trail index: from the lengths before it, on to its tile.
    const auto findTile = [&](size_t from) {
        while (from < trail.size() && (trail[from].x != int32_t(m.x) || trail[from].y != int32_t(m.y)))
            ++from;
        return from;
    };
    const size_t lowest = size_t(std::max(d.lengthBefore / divisor - 1, 0));
    d.lengthBefore += int32_t(m.length);
    const uint32_t ownLength = std::min<uint32_t>(m.length, uint32_t(divisor) * Vehicle::kTrail);
    d.lengthThrough += ownLength;
    // A car that runs with a moving train stands on the square its own
    // length and the cars ahead reach, or one behind it until its square
    // ends. Where the trail folds back on itself (a train turning back at
    // the end of its line) its tile comes up nearer the head too, on a
    // square that is not the car's. A train held on its way (at a signal,
    // or by a train it would pass) keeps its cars where their last squares
    // took them.
    size_t kk = trail.size();
    bool onItsSquare = false;
    // How much nearer the head than its square's point the car's middle
    // lies, in squares.
    double nearer = 0.0;
    if ((Moving(state) || state == kStateBlockedOnTrack || state == kStateWaitsPassing) && m.mode == 0) {
        const uint64_t reach = (d.lengthThrough + uint64_t(divisor) - 1) / uint64_t(divisor);
        const bool head = i == 0 && ownLength <= uint32_t(divisor);
        const size_t position = head ? 0 : size_t(std::max<uint64_t>(reach, 1) - 1);
        kk = findTile(std::max(position, lowest));
        onItsSquare = kk == position;
        if (!onItsSquare && !Moving(state))
            kk = trail.size();
        // That square is the one the car's rear end reaches; its middle
        // lies half its length ahead of that end, as at a standstill: a car
        // longer than a square runs nearer the head than the square's
        // point, by the half squares it is longer.
        if (!head && onItsSquare) {
            const double unit = double(divisor);
            const double middle =
                (double(d.lengthThrough) - double(ownLength) / 2.0) / unit + 0.5 + d.firstShift;
            nearer = double(position) + 1.0 - middle;
        }
    }
    if (kk >= trail.size())
        kk = findTile(lowest);
    CarOnTrail c;
    uint32_t& k = c.k;
    float& p = c.p;
    k = kk < trail.size() ? uint32_t(kk) : 0;
    p = Moving(state) || onItsSquare ? WakeFraction(d.t, m.start, m.end) : std::bit_cast<float>(m.progress);
    c.p0 = p;
    if (!(p == p))
        p = 1.0f;
    if (p < 0.0f)
        p += std::floor(1.0f - p);
    if (p > 1.0f) {
        const float whole = std::floor(p);
        p -= whole;
        k = whole >= float(k) ? 0 : k - uint32_t(whole);
        if (i == 0)
            p = 1.0f;
    }
    if (nearer != 0.0 && kk < trail.size()) {
        // From the squares behind trail point 0 to the point and share.
        const double back = std::max(double(k) + 1.0 - double(p) - nearer, 0.0);
        const double whole = std::max(std::ceil(back) - 1.0, 0.0);
        const double last = trail.size() >= 2 ? double(trail.size() - 2) : 0.0;
        k = uint32_t(std::min(whole, last));
        p = float(std::clamp(double(k) + 1.0 - back, 0.0, 1.0));
    }
    // The trail index of the tile the car is shown on, for what is kept by
    // index (levels, pieces): none on the mirrored points.
    c.trailIndex = k;
    const FoldedTrain& folded = d.folded;
    if (folded.shift > 0.0 && m.mode == 0 && kk < trail.size()) {
        const std::vector<TrailPoint>& laid = d.laid;
        const double at = double(k) + 1.0 - double(p) - folded.shift + double(folded.ahead);
        const double whole = std::max(std::ceil(at) - 1.0, 0.0);
        k = uint32_t(std::min(whole, double(laid.size() >= 2 ? laid.size() - 2 : 0)));
        p = float(std::clamp(double(k) + 1.0 - at, 0.0, 1.0));
        c.trailIndex = k >= folded.ahead ? k - folded.ahead : uint32_t(Vehicle::kTrail);
    }
    return c;
}

// The directions of the trail before, at and after a car: from the laid
// trail, or the train's own where the trail names none.
struct CarDirections {
    uint32_t prev, mid, next;
};

CarDirections TurnCarDirections(const TrainDrawing& d, const CarOnTrail& at) {
    const std::vector<TrailPoint>& laid = d.laid;
    const uint32_t k = at.k;
    const uint32_t dMid = DirectionOf(TrailAt(laid, k + 1), TrailAt(laid, k));
    CarDirections dir{DirectionOf(TrailAt(laid, k + 2), TrailAt(laid, k + 1)), dMid, dMid};
    if (Moving(d.state) || d.state == kStateBlockedOnTrack) {
        dir.next = k == 0 ? (d.v.Block().heading && at.trailIndex == 0 ? d.v.Block().heading : dMid)
                          : DirectionOf(TrailAt(laid, k), TrailAt(laid, k - 1));
        if (k != 0 && (dir.next == 0 || dir.mid == 0 || dir.prev == 0))
            dir.next = dir.mid = dir.prev = d.own;
    } else if (dir.mid == 0 || dir.prev == 0) {
        dir.next = dir.mid = dir.prev = d.own;
    }
    return dir;
}

// Queues the car of motion record `m` placed at `at`, with its cargo,
// smoke and flash: the sprites queued, or -1 for a car without its picture.
int32_t QueueTrainCar(TrainDrawing& d, const CarMotion& m, size_t i, const CarOnTrail& at,
                      const CarDirections& dir) {
    Vehicle& v = d.v;
    const std::vector<TrailPoint>& laid = d.laid;
    const uint32_t k = at.k, trailIndex = at.trailIndex;
    const float p = at.p;
    int32_t drawn = 0;
    uint32_t dPrev = dir.prev, mid = dir.mid, dNext = dir.next;
    CarPlace c = StraightPlace(laid, k, p);
    bool placed = false, turned = false;
    if (trailIndex < Vehicle::kTrail && trailIndex == k)
        if (const SpecialTrack* piece = PieceAt(v, k, TrailAt(laid, k)))
            ApplyPiece(v, *piece, laid, k, p, dPrev, mid, dNext, c, placed, turned);
    if (!placed)
        ApplyCurve(laid, k, p, dPrev, mid, dNext, c);
    if (!turned)
        c.heading = CarHeading(p, k, dPrev, mid, dNext, d.own);
    if (c.moveMask == 0)
        c.moveMask = d.own;
    const int32_t kind = int32_t(m.kind);
    const int32_t number = int32_t(m.sprite);
    const int32_t carIndex = int32_t(m.carIndex);
    const bool loaded =
        carIndex >= 0 && size_t(carIndex) < v.Cars().size() && v.Cars()[size_t(carIndex)].amount > 0;
    const TiledImage* image =
        CarSprite(v, number, kind, int32_t(loaded ? m.loadedFrame : m.emptyFrame), c.heading, p, -1, m.extra);
    if (!image)
        return -1;
    uint32_t carAlpha = d.alpha;
    const int32_t mode = int32_t(m.mode);
    if (i > 0 && mode == 1)
        carAlpha = std::min<uint32_t>(carAlpha, uint32_t(std::clamp(at.p0, 0.0f, 1.0f) * 255.0f));
    // On a ramp or a span the car rises (sinks into a tunnel) and is drawn
    // over the span's own layer.
    int32_t tileW = 0, tileH = 0;
    Viewport::GetTileSize(tileW, tileH);
    float rampAngle = 0.0f;
    const TrailPoint t0 = TrailAt(laid, k + 2), t1 = TrailAt(laid, k + 1), t2 = TrailAt(laid, k);
    const int32_t before[2] = {t0.x, t0.y}, behind[2] = {t1.x, t1.y}, ahead[2] = {t2.x, t2.y};
    const int32_t length = int32_t(m.length);
    // The car's depth in quarter tiles: its length over the field divisor
    // in squares, rounded, at least two.
    const int32_t quarters = std::clamp(length, 0, 1 << 16);
    const int32_t depth = std::max((quarters * 8 + d.divisor) / (2 * d.divisor), 2);
    const TrailPoint sortFrom = TrailAt(laid, k + 1), sortTo = TrailAt(laid, k);
    const QuarterRect q = GetSubTileRect(sortFrom.x, sortFrom.y, sortTo.x, sortTo.y, p, mid, depth + 1);
    EngineRect sort{q.left, q.top, q.right, q.bottom};
    const float lift = TrainCarLift(v.GetWorld(), before, behind, ahead, p, rampAngle, tileH, &sort);
    CarPlace shown = c;
    if (lift != 0.0f)
        shown.y = PlaceFrom(c.y, -lift);
    const EngineRect screen = Drawable(image) ? CarScreenRect(*image, shown, 1.0f) : EngineRect{};
    // The trail tiles the car covers, from its own on.
    const size_t reach = size_t(depth / 2);
    const size_t from = std::min<size_t>(k, laid.size());
    const std::span<const TrailPoint> covered(laid.data() + from, std::min(reach + 1, laid.size() - from));
    const CarLayering drawnAs =
        LayerCar(v.GetWorld(), lift, rampAngle, mid, sort, screen, covered, tileW, Viewport::GetOrigin().x);
    if (mode != 2 && mode != 3 && Drawable(image))
        drawn += QueueCarAt(v, *image, screen, drawnAs.sort,
                            (VehicleOwnerColour(v) & 0x00FFFFFFu) | carAlpha << 24, drawnAs.layer,
                            drawnAs.flags, drawnAs.degrees)
                     ? 1
                     : 0;
    // A car inside a tunnel of the road layer shows no cargo.
    if (carIndex >= 0 && VehicleDrawStateOf(v.GetWorld()).labels && v.GetTrailLevel(trailIndex) != 2 &&
        v.GetTrailLevel(trailIndex + 1) != 2 && Drawable(image))
        drawn += QueueCargoIcons(v, uint32_t(carIndex), screen, drawnAs, mode == 2 || mode == 3);
    if (kind == 0 || kind == 3) {
        EmitSmoke(v, d.t, number, mode, c, 0);
        drawn += QueueFlash(v, d.t, d.share, c.moveMask, screen, drawnAs);
    }
    return drawn;
}

// A train drawn car by car from its motion records.
int32_t DrawCars(Vehicle& v, uint32_t t) {
    const auto& motion = v.Motion();
    // As a plain list: the cars may be laid on it with points mirrored
    // ahead of its head.
    const std::vector<TrailPoint> trail = v.Trail().ToVector();
    const auto& flags = v.TrailFlags();
    const int32_t state = v.GetState();
    const VehicleConstantsRow* constants = VehicleConstantsTable::Find(0);
    const int32_t divisor =
        constants && constants->VehicleFieldDivisor > 0 ? constants->VehicleFieldDivisor : 4;
    // A short first car stands with its middle on the head's square point
    // whatever its length; the cars behind it are measured from that
    // middle.
    const uint32_t firstLength =
        motion.empty() ? 0 : std::min<uint32_t>(motion[0].length, uint32_t(divisor) * Vehicle::kTrail);
    const double firstShift =
        firstLength <= uint32_t(divisor) ? 0.5 - double(firstLength) / (2.0 * double(divisor)) : 0.0;
    // A train that has just turned back runs over a trail folded on itself
    // (FoldedTrainShift): its cars are drawn re-formed behind the engine in
    // the new direction, on `laid`, the trail with the points mirrored
    // ahead of its head that they need.
    const bool live = Moving(state) || state == kStateBlockedOnTrack || state == kStateWaitsPassing;
    const FoldedTrain folded = live ? FoldedTrainShift(v, t, divisor) : FoldedTrain{};
    std::vector<TrailPoint> mirrored;
    if (folded.ahead > 0)
        mirrored = TrailMirroredAhead(trail, folded.fold, folded.ahead);
    TrainDrawing d{v,
                   t,
                   trail,
                   state,
                   divisor,
                   uint8_t(v.Block().placedHeading),
                   state == kStateWaitsPassing || state == kStatePassing ? 160u : 255u,
                   Moving(state) ? WakeFraction(t, v.Block().previousWake, v.Block().wakeTime) : 1.0f,
                   firstShift,
                   folded,
                   folded.ahead > 0 ? mirrored : trail};
    int32_t drawn = 0;
    for (size_t i = 0; i < motion.size(); ++i) {
        const CarOnTrail at = LocateCarOnTrail(d, motion[i], i);
        const CarDirections dir = TurnCarDirections(d, at);
        if (at.trailIndex < flags.size() && flags[at.trailIndex] == 2)
            continue;
        const int32_t queued = QueueTrainCar(d, motion[i], i, at, dir);
        if (queued < 0)
            break; // a car without its picture ends the train's drawing
        drawn += queued;
    }
    return drawn;
}

} // namespace

int32_t QueueLoadLabel(const Vehicle& v, const EngineRect& sprite) {
    const std::vector<LoadCount> counts = CountLoads(v);
    const VehicleConstantsRow* constants = VehicleConstantsTable::Find(0);
    const float size = IconScale(constants);
    const int32_t middle = sprite.left + (sprite.right - sprite.left) / 2;
    const int32_t textHeight = FontManager::GetTextHeight(kLoadLabelFont);
    constexpr int32_t kGap = 2;
    int32_t bottom = sprite.top - kGap;
    int32_t lines = 0;
    for (const LoadCount& count : counts) {
        const TiledImage* icon = SpriteFetch(kVehicleDrawingIconKind, count.product, kIconFrame);
        const int32_t w = Drawable(icon) ? int32_t(float(icon->zoomedWidth) * size) : 0,
                      h = Drawable(icon) ? int32_t(float(icon->zoomedHeight) * size) : 0;
        const std::string text = LoadLabelText(count);
        const int32_t textWidth = FontManager::GetTextWidth(kLoadLabelFont, text);
        const int32_t lineHeight = std::max(h, textHeight);
        const int32_t left = middle - (w + kGap + textWidth) / 2;
        if (w > 0)
            QueueScreenText(v.GetWorld(),
                            {left, bottom - lineHeight + (lineHeight - h) / 2, left + w,
                             bottom - lineHeight + (lineHeight - h) / 2 + h},
                            icon, 0, 0, 0, 0);
        QueueScreenString(v.GetWorld(), left + w + kGap, bottom - lineHeight + (lineHeight - textHeight) / 2,
                          text, kLoadLabelFont, 0xFFFFFFFFu);
        bottom -= lineHeight + kGap;
        ++lines;
    }
    return lines;
}

int32_t DrawVehicle(Vehicle& v, uint32_t t) {
    const int32_t state = v.GetState();
    if (state <= kStateWaitsPlacing || state == kStateReadyToBeRemoved)
        return 0;
    VehicleDrawState& d = VehicleDrawStateOf(v.GetWorld());
    const uint32_t revision = MapViewFrameOf(v.GetWorld()).drawStamp;
    if (!d.drawnRevision.Mark(v.GetId(), revision))
        return 0;
    d.unitCounter = -1;
    const float f = WakeFraction(t, v.Block().previousWake, v.Block().wakeTime);
    const int32_t mode = v.GetConnectionType();
    if (mode == 1 && !v.Motion().empty())
        return DrawCars(v, t);
    // One unit between the head's last two trail points.
    const auto& trail = v.Trail();
    const float share = Moving(state) ? f : 1.0f;
    CarPlace c = StraightPlace(trail, 0, share);
    const uint32_t entry = c.moveMask;
    uint32_t direction = c.moveMask;
    if ((Moving(state) || (mode == 2 && state == kStateBlockedOnTrack)) && v.Block().heading != 0)
        direction = v.Block().heading;
    if (direction == 0)
        direction = v.Block().placedHeading;
    c.heading = std::max(MaskHeading(direction), 0.0f);
    c.moveMask = direction;
    const VehicleConstantsRow* constants = VehicleConstantsTable::Find(0);
    const int32_t divisor =
        constants && constants->VehicleFieldDivisor > 0 ? constants->VehicleFieldDivisor : 4;
    const float s = Viewport::GetZoomScale();
    std::optional<EngineRect> sort;
    if (mode == 0) {
        if (Moving(state))
            c.heading = v.GetRoadHeading(share, 0);
        PlaceOnRoad(v, 0, share, entry ? entry : direction, direction, constants, c);
        const QuarterRect q = v.GetRoadSortRect(0, share, entry, UnitDepth(v, divisor));
        sort = EngineRect{q.left, q.top, q.right, q.bottom};
    } else if (mode == 2) {
        c.heading = v.GetShipHeading(0);
        int32_t dx = 0, dy = 0;
        const TrailPoint head = TrailAt(trail, 0);
        v.GetDrawOffset(0, head.x, head.y, entry ? entry : direction, direction, s, dx, dy);
        c.x += dx;
        c.y += dy;
        const int32_t length = GetVehicleLength(v.GetTypeIndex(), 0, 0);
        const QuarterRect q = Vehicle::GetShipSortRect(TrailAt(trail, 1), head, head, share, entry,
                                                       length > 0 ? length : divisor);
        sort = EngineRect{q.left, q.top, q.right, q.bottom};
    }
    int32_t animation = -1;
    float lift = 0.0f;
    int32_t tileW = 0, tileH = 0;
    if (mode == 3) {
        // Aircraft fly above the ground between airports: lifted by their
        // height, their shadow left on the ground beneath.
        Viewport::GetTileSize(tileW, tileH);
        const TrailPoint from = TrailAt(trail, 1), to = TrailAt(trail, 0);
        lift = AircraftLift(AircraftOnGround(v.GetWorld(), from.x, from.y),
                            AircraftOnGround(v.GetWorld(), to.x, to.y), share, tileH);
        const QuarterRect q = v.GetAirSortRect(0, share, entry, UnitDepth(v, divisor));
        sort = EngineRect{q.left, q.top, q.right, q.bottom};
        const VehicleRow* row = v.Row();
        if (row && row->VehicleType == kHelicopterType && constants && Moving(state))
            animation =
                RotorFrame(t, constants->HelicopterPropellerRotationTime, row->MaxAminationsPerRotation);
    }
    const TiledImage* image =
        CarSprite(v, v.GetTypeIndex(), 0, 0, c.heading, Moving(state) ? f : 0.0f, animation);
    float scale = 1.0f;
    if (mode == 2 && constants && constants->ShipScaleFactor > 0.0f)
        scale = constants->ShipScaleFactor;
    const uint32_t alpha = state == kStateWaitsPassing || state == kStatePassing ? 160 : 255;
    int32_t drawn = 0;
    if (lift > 0.0f) {
        CarPlace raised = c;
        raised.y = PlaceFrom(c.y, -lift);
        drawn += QueueCarTinted(v, image, raised, (VehicleOwnerColour(v) & 0x00FFFFFFu) | alpha << 24, scale,
                                4, kFlyingLayer, sort ? &*sort : nullptr)
                     ? 1
                     : 0;
        // The shadow on the ground beneath: a second record, white, fainter
        // the higher the aircraft flies.
        const uint32_t shadow = AircraftShadowColour(lift, tileH);
        if (drawn && shadow != 0)
            drawn += QueueShadow(v, image, c, shadow, scale, sort ? *sort : CarSortRect(c, 4)) ? 1 : 0;
    } else if (mode == 0) {
        drawn += QueueRoadCar(v, image, c, (VehicleOwnerColour(v) & 0x00FFFFFFu) | alpha << 24, 0, share,
                              entry ? entry : direction, UnitDepth(v, divisor), *sort)
                     ? 1
                     : 0;
    } else {
        drawn += QueueCar(v, image, c, alpha, scale, 4, sort ? &*sort : nullptr) ? 1 : 0;
    }
    if (mode == 0)
        drawn += DrawRoadFollowers(v, share, alpha, divisor, constants);
    // While the labels are on, what the cars carry stands above the picture.
    if (drawn > 0 && d.labels && Drawable(image)) {
        CarPlace shown = c;
        if (lift > 0.0f)
            shown.y = PlaceFrom(c.y, -lift);
        QueueLoadLabel(v, CarScreenRect(*image, shown, scale));
    }
    EmitSmoke(v, t, v.GetTypeIndex(), 0, c, mode == 2 ? 2 : 0);
    if (mode == 2)
        EmitShipSpray(v, t, c.x, c.y, c.heading);
    return drawn;
}
