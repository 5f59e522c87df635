// The geometry of drawn vehicles off straight track: road vehicles along
// the arc of a turn, train cars along the arcs of special-track pieces and
// switches, and aircraft raised above the ground with a shadow beneath.
#include "data/generated/route_tables.h"
#include "data/generated/vehicle_tables.h"
#include "data/value_table.h"
#include "transport/station.h"
#include "vehicles/vehicle.h"
#include "view/vehicle_drawing.h"
#include "world/bridge_span.h"
#include "world/directions.h"
#include "world/object_manager.h"
#include "world/world_map.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kVehicleDrawingCurvesDegree = 0.017453292f;
constexpr float kVehicleDrawingCurvesHalfTileW = 60.0f, kCurvesHalfTileH = 20.0f;

// 0 to 3 for the masks 1, 2, 4, 8; 4 for any other.
uint32_t Side(uint32_t mask) {
    return StraightDirectionFromMask(mask);
}

// The tile corner, in half tiles, between the side of index g + 4r's first
// direction and its second: the centre of a turn's arc.
constexpr int8_t kCornerX[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, -1, 0, 0, -1, 0};
constexpr int8_t kCornerY[16] = {0, 0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0};

// The point at angle `degrees` of arc (r, g) of the curve table T about its
// centre in M; false when the table has no such arc.
bool ArcPoint(const PieceArcs& piece, uint32_t r, uint32_t g, float degrees, float s, float& dx, float& dy) {
    const ValueTable& t = *piece.curves;
    const ValueTable& m = *piece.middles;
    const float rx = t.CellOr(4 * g + 2, r, -1.0f), ry = t.CellOr(4 * g + 3, r, -1.0f);
    // A missing entry reads -1: the car keeps to the plain-track rules
    // rather than being thrown off its way.
    if (rx <= 0.0f || ry <= 0.0f || m.CellOr(2 * g, r, -1.0f) == -1.0f ||
        m.CellOr(2 * g + 1, r, -1.0f) == -1.0f)
        return false;
    const float theta = degrees * kVehicleDrawingCurvesDegree;
    dx = float(m.IntCell(2 * g, r)) * s + rx * std::cos(theta) * s;
    dy = float(m.IntCell(2 * g + 1, r)) * s + ry * std::sin(theta) * s;
    return true;
}

bool Usable(const PieceArcs& piece) {
    return piece.curves && piece.middles && piece.points > 0 && piece.rotation >= 0 && piece.rotation <= 3;
}

// Forward along the piece's path: from a lower path point to a higher one,
// but not from off the piece onto its last point.
bool Forward(const PieceArcs& piece, int32_t a, int32_t b) {
    return a < b && !(a == -1 && b == piece.points - 1);
}

// The mask a one-point piece is driven forwards in, by rotation.
constexpr uint32_t kForwardMask[4] = {2, 4, 8, 1};

struct RowGroup {
    uint32_t r, g;
};
// Arcs of a piece by rotation, forwards and backwards.
constexpr RowGroup kPieceForward[4] = {{1, 2}, {2, 3}, {3, 0}, {0, 1}};
constexpr RowGroup kPieceBackward[4] = {{0, 3}, {1, 0}, {2, 1}, {3, 2}};
// Headings at the path's start and end by rotation, forwards and backwards.
constexpr float kPieceHeading[4][2][2] = {
    {{0.5f, 0.25f}, {0.75f, 1.0f}},
    {{0.75f, 0.5f}, {0.0f, 0.25f}},
    {{1.0f, 0.75f}, {0.25f, 0.5f}},
    {{0.25f, 0.0f}, {0.5f, 0.75f}},
};

// Arcs of a switch by switch type (0 or 1) and rotation: forwards on the
// first branch, forwards on the second, backwards on the first, backwards
// on the second. A switch turned by a half turn is the same track driven
// the other way: rotations 2 and 3 have arcs of their own, laid like those
// of rotations 0 and 1 with the ways exchanged.
constexpr RowGroup kSwitchArcs[2][4][4] = {
    {{{2, 3}, {3, 2}, {0, 1}, {1, 0}},
     {{3, 0}, {0, 3}, {1, 2}, {2, 1}},
     {{0, 0}, {2, 2}, {1, 1}, {3, 3}},
     {{0, 2}, {2, 0}, {1, 3}, {3, 1}}},
    {{{1, 2}, {2, 1}, {0, 3}, {3, 0}},
     {{2, 3}, {3, 2}, {1, 0}, {0, 1}},
     {{0, 0}, {2, 2}, {1, 1}, {3, 3}},
     {{0, 2}, {2, 0}, {1, 3}, {3, 1}}},
};
// Headings (start, end) in the same order; a half turn on from those of
// rotations 0 and 1 for rotations 2 and 3.
constexpr float kSwitchHeading[2][4][4][2] = {
    {{{0.5f, 0.5625f}, {0.5625f, 0.5f}, {0.0625f, 0.0f}, {0.0f, 0.0625f}},
     {{0.75f, 0.8125f}, {0.8125f, 0.75f}, {0.3125f, 0.25f}, {0.25f, 0.3125f}},
     {{0.0f, 0.0625f}, {0.0625f, 0.0f}, {0.5625f, 0.5f}, {0.5f, 0.5625f}},
     {{0.25f, 0.3125f}, {0.3125f, 0.25f}, {0.8125f, 0.75f}, {0.75f, 0.8125f}}},
    {{{0.5f, 0.4375f}, {0.4375f, 0.5f}, {0.9375f, 1.0f}, {1.0f, 0.9375f}},
     {{0.75f, 0.6875f}, {0.6875f, 0.75f}, {0.1875f, 0.25f}, {0.25f, 0.1875f}},
     {{1.0f, 0.9375f}, {0.9375f, 1.0f}, {0.4375f, 0.5f}, {0.5f, 0.4375f}},
     {{0.25f, 0.1875f}, {0.1875f, 0.25f}, {0.6875f, 0.75f}, {0.75f, 0.6875f}}},
};
// A switch's arcs span this many path points.
constexpr float kSwitchSpan = 2.5f;

bool SwitchTabled(const PieceArcs& piece) {
    return (piece.switchType == 0 || piece.switchType == 1) && piece.rotation >= 0 && piece.rotation <= 3;
}

uint32_t SwitchColumn(bool forward, int32_t b) {
    return (forward ? 0u : 2u) + (b >= 2 ? 1u : 0u);
}

} // namespace

bool RoadCurveOffset(const ValueTable& t, uint32_t dIn, uint32_t dOut, float u, float s, float& dx,
                     float& dy) {
    const uint32_t g = Side(dIn), r = Side(dOut);
    // Straight on, turning about, or a step that is not one of the four
    // sides: no arc.
    if (g > 3 || r > 3 || g == r || (g + 2) % 4 == r)
        return false;
    const float start = t.CellOr(4 * g, r, -1.0f), span = t.CellOr(4 * g + 1, r, -1.0f);
    const float rx = t.CellOr(4 * g + 2, r, -1.0f), ry = t.CellOr(4 * g + 3, r, -1.0f);
    if (rx <= 0.0f || ry <= 0.0f)
        return false;
    // The arc turns about the corner between the side the vehicle comes in
    // by (opposite its direction of travel) and the side it leaves by.
    const uint32_t corner = (g + 2) % 4 + 4 * r;
    const float theta = (start + span * u) * kVehicleDrawingCurvesDegree;
    dx = float(kCornerX[corner]) * kVehicleDrawingCurvesHalfTileW * s + rx * std::cos(theta) * s;
    dy = float(kCornerY[corner]) * kCurvesHalfTileH * s + ry * std::sin(theta) * s;
    return true;
}

bool PieceCarOffset(const PieceArcs& piece, int32_t a, int32_t b, float p, uint32_t d, float s, float& dx,
                    float& dy) {
    // A path length out of reason reads as none.
    if (!Usable(piece) || !(piece.pathLength > 0.0f) || piece.pathLength > 1.0e6f)
        return false;
    const int32_t n = piece.points;
    const uint32_t rotation = uint32_t(piece.rotation);
    const bool forward = Forward(piece, a, b) || (n == 1 && d == kForwardMask[rotation]);
    const RowGroup rg = forward ? kPieceForward[rotation] : kPieceBackward[rotation];
    int32_t i1 = a, i2 = b;
    if (!forward) {
        const float last = rotation == 0 ? piece.pathLength - 1.0f : float(n - 1);
        i1 = a == -1 ? -1 : int32_t(last - float(a));
        i2 = int32_t(last - float(b));
    }
    const float start = piece.curves->CellOr(4 * rg.g, rg.r, -1.0f);
    const float step = piece.curves->CellOr(4 * rg.g + 1, rg.r, -1.0f) / piece.pathLength;
    float degrees = 0.0f;
    if (p > 0.5f)
        degrees = start + step * float(i2) + step * (p - 0.5f);
    else if (i1 == -1)
        return false;
    else
        degrees = start + step * float(i1) + step * (p + 0.5f);
    return ArcPoint(piece, rg.r, rg.g, degrees, s, dx, dy);
}

bool PieceCarHeading(const PieceArcs& piece, int32_t a, int32_t b, float p, uint32_t d, float& heading) {
    if (!Usable(piece))
        return false;
    const int32_t n = piece.points;
    const uint32_t rotation = uint32_t(piece.rotation);
    const bool forward = Forward(piece, a, b) || (n == 1 && d == kForwardMask[rotation]);
    int32_t i1 = a, i2 = b;
    if (!forward) {
        i1 = a == -1 ? -1 : n - 1 - a;
        i2 = n - 1 - b;
    }
    const float h0 = kPieceHeading[rotation][forward ? 0 : 1][0];
    const float h1 = kPieceHeading[rotation][forward ? 0 : 1][1];
    const float per = (h1 - h0) / float(n);
    if (p > 0.5f)
        heading = (float(i2) + p - 0.5f) * per + h0;
    else if (i1 == -1)
        return false;
    else
        heading = (float(i1) + p + 0.5f) * per + h0;
    return true;
}

bool PieceCarPlace(const PieceArcs& piece, int32_t a, int32_t b, float p, uint32_t d, float s, float& dx,
                   float& dy, float& heading) {
    float h = 0.0f;
    if (!PieceCarOffset(piece, a, b, p, d, s, dx, dy) || !PieceCarHeading(piece, a, b, p, d, h))
        return false;
    heading = h;
    return true;
}

bool SwitchCarOffset(const PieceArcs& piece, const SwitchCar& car, float s, float& dx, float& dy) {
    if (!Usable(piece) || !SwitchTabled(piece))
        return false;
    // The arcs end in the middle of the switch's last point: a car whose
    // square leads off the piece follows the track beyond it, which may
    // turn another way.
    if (car.b == -1 && car.a != -1)
        return false;
    if (car.p > 0.5f && car.a == -1 && (car.b == 0 || car.b == 3)) {
        // Coming onto the switch at one of its ends: it goes straight on
        // when the route ahead does.
        if (car.entry == car.exit)
            return false;
    } else if ((car.dPrev == car.dMid && car.dMid == car.dNext) ||
               (car.dPrev != car.dMid && car.dMid == car.dNext && car.a == -1 && car.b == -1)) {
        return false;
    }
    const int32_t n = piece.points;
    const bool forward = Forward(piece, car.a, car.b);
    const RowGroup rg = kSwitchArcs[piece.switchType][piece.rotation][SwitchColumn(forward, car.b)];
    int32_t i1 = car.a, i2 = car.b;
    if (!forward) {
        i1 = car.a == -1 ? -1 : n - 1 - car.a;
        i2 = n - 1 - car.b;
    }
    const float start = piece.curves->CellOr(4 * rg.g, rg.r, -1.0f);
    const float step = piece.curves->CellOr(4 * rg.g + 1, rg.r, -1.0f) / kSwitchSpan;
    const float degrees = car.p > 0.5f ? start + step * float(i2) + step * (car.p - 0.5f)
                                       : start + step * float(i1) + step * (car.p + 0.5f);
    return ArcPoint(piece, rg.r, rg.g, degrees, s, dx, dy);
}

bool SwitchCarHeading(const PieceArcs& piece, int32_t a, int32_t b, float p, float& heading) {
    if (!Usable(piece) || !SwitchTabled(piece))
        return false;
    const int32_t n = piece.points;
    const bool forward = Forward(piece, a, b);
    int32_t i1 = a, i2 = b;
    if (!forward) {
        i1 = a == -1 ? -1 : n - 1 - a;
        i2 = n - 1 - b;
    }
    // How far along the switch the car is, in path points from the middle
    // of the square before it; the branches change where the way reaches
    // the second branch's first point, and the way ends in the middle of
    // its last point.
    const float along = p <= 0.5f ? float(i1) + p + 0.5f : float(i2) + p - 0.5f;
    const float change = forward ? 1.5f : float(n) - 2.5f;
    const float end = float(n) - 0.5f;
    // The branch the car runs on first turns at the table's rate; the
    // second takes over from the heading reached there and turns back to
    // its own end heading over the rest of the way, so that the heading
    // never jumps where the branches meet.
    const uint32_t first = SwitchColumn(forward, forward ? 0 : 2);
    const uint32_t second = SwitchColumn(forward, forward ? 2 : 0);
    const float* h1 = kSwitchHeading[piece.switchType][piece.rotation][first];
    const float* h2 = kSwitchHeading[piece.switchType][piece.rotation][second];
    const float rate = (h1[1] - h1[0]) / kSwitchSpan;
    if (along <= change || !(end > change)) {
        heading = along * rate + h1[0];
        return true;
    }
    const float met = change * rate + h1[0];
    const float share = std::min((along - change) / (end - change), 1.0f);
    heading = met + (h2[1] - met) * share;
    return true;
}

float AircraftLift(bool fromGround, bool toGround, float f, int32_t tileHeight) {
    const float cruise = kAircraftCruiseTiles * float(std::max(tileHeight, 0));
    f = std::clamp(f, 0.0f, 1.0f);
    const float from = fromGround ? 0.0f : cruise, to = toGround ? 0.0f : cruise;
    return from + (to - from) * f;
}

uint32_t AircraftShadowColour(float lift, int32_t tileHeight) {
    const uint32_t alpha = AircraftShadowAlpha(lift, tileHeight);
    return alpha == 0 ? 0 : alpha << 24 | 0x00FFFFFFu;
}

uint32_t AircraftShadowAlpha(float lift, int32_t tileHeight) {
    const float cruise = kAircraftCruiseTiles * float(tileHeight);
    if (!(lift > 0.0f) || !(cruise > 0.0f))
        return 0;
    // Dark close to the ground, about half as dark at cruising height.
    const float share = std::min(lift / cruise, 1.0f);
    return uint32_t(160.0f - 80.0f * share);
}

int32_t RotorFrame(uint32_t t, float rotationTime, int32_t frames) {
    if (!(rotationTime > 0.0f) || frames <= 0)
        return 0;
    const double perFrame = double(rotationTime) / double(frames);
    if (!(perFrame > 0.0))
        return 0;
    return int32_t(uint64_t(double(t) / perFrame) % uint64_t(frames));
}

bool AircraftOnGround(World& world, int32_t x, int32_t y) {
    const MapBuildingCells& map = world.Map();
    if (x < 0 || y < 0 || !map.Grid().InMap(uint32_t(x), uint32_t(y)))
        return false;
    return GetStation(world, map.GetCellBuilding(uint32_t(x), uint32_t(y))) != nullptr;
}

namespace {

const BridgeSpan* SpanIn(World& world, uint32_t id) {
    return id ? dynamic_cast<const BridgeSpan*>(MapObjectFromId(world, id)) : nullptr;
}

} // namespace

const BridgeSpan* SpanAt(World& world, int32_t x, int32_t y) {
    const MapRouteLayers& map = world.Map();
    if (x < 0 || y < 0 || !map.Grid().InMap(uint32_t(x), uint32_t(y)))
        return nullptr;
    // A bridge lies in the tile's first object slot, the pieces of a tunnel
    // in its second.
    if (const BridgeSpan* span = SpanIn(world, map.GetLayer1Object(uint32_t(x), uint32_t(y))))
        return span;
    return SpanIn(world, map.GetLayer2Object(uint32_t(x), uint32_t(y)));
}

const BridgeSpan* BridgeAbove(World& world, int32_t x, int32_t y) {
    const MapRouteLayers& map = world.Map();
    if (x < 0 || y < 0 || !map.Grid().InMap(uint32_t(x), uint32_t(y)))
        return nullptr;
    return SpanIn(world, map.GetLayer1Object(uint32_t(x), uint32_t(y)));
}

void WidenSortRectUnderSpan(const EngineRect& screen, uint32_t d, EngineRect& sort, int32_t tileWidth,
                            int32_t originX) {
    const int32_t q = tileWidth / 4;
    if (q <= 0)
        return;
    // The screen x of a quarter-tile point: a tile's corner (x, y) lies at
    // (x - y) half tile widths right of the origin.
    const auto screenX = [&](int32_t qx, int32_t qy) {
        return originX + int32_t((int64_t(qx) - qy) * tileWidth / 8);
    };
    const int32_t xs[4] = {screenX(sort.left, sort.top), screenX(sort.right, sort.top),
                           screenX(sort.left, sort.bottom), screenX(sort.right, sort.bottom)};
    const int32_t lowest = *std::min_element(xs, xs + 4), highest = *std::max_element(xs, xs + 4);
    const int32_t overLeft = std::max(lowest - screen.left, 0),
                  overRight = std::max(screen.right - highest, 0);
    if (d == 2 || d == 8) {
        // Along x: the left of the screen lies towards smaller x.
        sort.left -= 1 + overLeft / q;
        sort.right += 1 + overRight / q;
    } else if (d == 1 || d == 4) {
        // Along y: the left of the screen lies towards larger y.
        sort.bottom += 1 + overLeft / q;
        sort.top -= 1 + overRight / q;
    }
}

float RampHeight(World& world, int32_t x, int32_t y, uint32_t d, float& angle) {
    angle = 0.0f;
    const BridgeSpan* span = SpanAt(world, x, y);
    const VehicleConstantsRow* constants = VehicleConstantsTable::Find(0);
    if (!span || !constants || Side(d) > 3)
        return 0.0f;
    const ValueTable& levels = constants->RampHeightLevels;
    const uint32_t orientation = span->GetOrientation();
    const bool alongY = orientation == BridgeSpan::kOrientationAlongY;
    if (span->IsTunnel() && (alongY || orientation == BridgeSpan::kOrientationAlongX)) {
        int32_t px = 0, py = 0;
        if (d == (alongY ? 4u : 2u))
            span->GetStart(px, py);
        else
            span->GetEnd(px, py);
        int32_t step = alongY ? std::abs(py - y) : std::abs(px - x);
        const bool neighbour = (d == (alongY ? 1u : 8u) ? span->GetPrev() : span->GetNext()) != 0;
        float sign = 1.0f;
        if (!neighbour) {
            step = 3 - step;
            if (d == (alongY ? 4u : 8u))
                sign = -1.0f;
        } else if (d == (alongY ? 1u : 2u)) {
            sign = -1.0f;
        }
        if (step >= 0 && uint32_t(step) < levels.RowCount()) {
            const float a = constants->RampRotationAngles.CellOr(uint32_t(step), Side(d), -1.0f);
            angle = a == -1.0f ? 0.0f : a * sign;
            return std::max(levels.CellOr(0, uint32_t(step), -1.0f), 0.0f);
        }
    }
    // A missing row reads as no height rather than a sunken car.
    return (orientation & d) != 0 ? std::max(levels.CellOr(0, 4, -1.0f), 0.0f) : 0.0f;
}

float CarLift(World& world, int32_t x0, int32_t y0, int32_t x1, int32_t y1, float p, float& angle,
              bool entering, int32_t tileHeight, EngineRect* sort) {
    angle = 0.0f;
    const int32_t dx = x1 - x0, dy = y1 - y0;
    const uint32_t d = dx == 0 && dy == -1   ? 1
                       : dx == 1 && dy == 0  ? 2
                       : dx == 0 && dy == 1  ? 4
                       : dx == -1 && dy == 0 ? 8
                                             : 0;
    const BridgeSpan* span = SpanAt(world, x1, y1);
    if (d == 0 || !span)
        return 0.0f;
    // Along a span that runs across the screen's width the car is kept
    // over the span's own footprint a little further to either side.
    if (sort && (d == 2 || d == 8) && (span->GetOrientation() & d) != 0) {
        sort->left -= 2;
        sort->right += 2;
    }
    const int32_t nx = d == 2 ? x1 + 1 : d == 8 ? x1 - 1 : x1, ny = d == 4 ? y1 + 1 : d == 1 ? y1 - 1 : y1;
    float a0 = 0.0f, a1 = 0.0f;
    float h0 = RampHeight(world, x1, y1, d, a0), h1 = RampHeight(world, nx, ny, d, a1);
    float z = 0.0f;
    if (h0 == 0.0f && h1 == 0.0f)
        return 0.0f;
    if (h0 > h1) {
        z = h0 - (h0 - h1) * p;
        angle = a0 - (a0 - a1) * p;
    } else if (h0 < h1) {
        if (entering && !SpanAt(world, x0, y0)) {
            h1 = h0, a1 = a0;
            h0 = 0.0f, a0 = 0.0f;
        }
        z = h0 + (h1 - h0) * p;
        angle = a0 + (a1 - a0) * p;
        if (angle < 0.0f && a1 == 0.0f)
            angle = 0.0f;
    } else {
        z = 1.0f;
    }
    float lift = z * float(std::max(tileHeight, 0));
    const RouteBuilderRow* route = RouteBuilderTable::Find(span->GetRouteType());
    if (route && route->IsBridge == 2) {
        lift = -lift;
        angle = -angle;
    }
    return lift;
}

namespace {

// Moves a sort rectangle's extent across its way (d, one direction) within
// the middle two quarters of its tile: clear of the strips a bridge piece's
// far side and near railing stand on.
void KeepInsideDeck(uint32_t d, EngineRect& sort) {
    const bool alongX = d == 2 || d == 8;
    int32_t& lo = alongX ? sort.top : sort.left;
    int32_t& hi = alongX ? sort.bottom : sort.right;
    const int32_t base = lo - (lo & 3);
    lo = std::clamp(lo, base + 1, base + 2);
    hi = std::clamp(hi, lo + 1, base + 3);
}

} // namespace

CarLayering LayerCar(World& world, float lift, float angle, uint32_t dMid, const EngineRect& sort,
                     const EngineRect& screen, std::span<const TrailPoint> covered, int32_t tileWidth,
                     int32_t originX) {
    CarLayering out;
    out.sort = sort;
    const bool single = dMid == 1 || dMid == 2 || dMid == 4 || dMid == 8;
    out.flags = uint16_t(single ? 1u | dMid << 2 : 1u);
    if (lift > 0.0f) {
        // Raised onto a bridge: an upright sprite of the span's own layer,
        // its footprint kept between the far side's strip and the near
        // railing's, so that the movers' depth mend draws it over the deck
        // and under the railing. Turned by the ramp's angle while on a ramp.
        out.flags = 0;
        out.degrees = angle;
        if (single)
            KeepInsideDeck(dMid, out.sort);
        return out;
    }
    if (lift < 0.0f) {
        // Sunk into a tunnel: over the span's own layer.
        out.layer = dMid == 2 || dMid == 4 ? 2 : 3;
        if (single)
            out.flags |= 2;
        out.degrees = angle;
    }
    if (out.degrees != 0.0f || !single)
        return out;
    // A span that crosses the car's way over a tile it covers lies over the
    // car: it sorts under the span.
    for (const TrailPoint& tile : covered) {
        const BridgeSpan* span = BridgeAbove(world, tile.x, tile.y);
        if (span && (span->GetOrientation() & dMid) == 0) {
            out.flags |= 0x200;
            WidenSortRectUnderSpan(screen, dMid, out.sort, tileWidth, originX);
        }
    }
    return out;
}

float TrainCarLift(World& world, const int32_t before[2], const int32_t behind[2], const int32_t ahead[2],
                   float p, float& angle, int32_t tileHeight, EngineRect* sort) {
    const float lift =
        CarLift(world, before[0], before[1], behind[0], behind[1], p, angle, false, tileHeight, sort);
    if (lift != 0.0f)
        return lift;
    return CarLift(world, behind[0], behind[1], ahead[0], ahead[1], p, angle, true, tileHeight, sort);
}

float WakeFraction(uint32_t t, uint32_t previous, uint32_t next) {
    const uint32_t span = next - previous;
    if (span == 0)
        return 1.0f;
    return std::min(float(t - previous) / float(span), 1.0f);
}

float CarHeading(float p, uint32_t k, uint32_t dPrev, uint32_t dMid, uint32_t dNext, uint8_t ownDirection) {
    const auto own = [&] {
        const float h = MaskHeading(ownDirection);
        return h < 0.0f ? 0.0f : h;
    };
    if (k != 0 && (dPrev == 0 || dMid == 0 || dNext == 0))
        return own();
    // Only the four straight directions turn by the rules below; a diagonal
    // step (or none) keeps the heading of the step it names.
    if (Side(dMid) > 3 || Side(dPrev) > 3 || Side(dNext) > 3) {
        const float h = MaskHeading(dMid);
        return h < 0.0f ? own() : h;
    }
    return QuarterTurnHeading(p, dPrev, dMid, dNext);
}

bool CurveOffset(const ValueTable& t, const ValueTable& m, float pathLength, uint32_t dIn, uint32_t dOut,
                 float u, float s, float& dx, float& dy) {
    if (dIn == dOut || pathLength <= 0.0f || Side(dIn) > 3 || Side(dOut) > 3)
        return false;
    const uint32_t r = Side(dOut), g = Side(dIn);
    const float start = t.CellOr(4 * g, r, -1.0f), span = t.CellOr(4 * g + 1, r, -1.0f);
    const float rx = t.CellOr(4 * g + 2, r, -1.0f), ry = t.CellOr(4 * g + 3, r, -1.0f);
    // A table without this arc answers -1: the car stays on its straight
    // line rather than jumping off the track.
    if (rx <= 0.0f || ry <= 0.0f || m.CellOr(2 * g, r, -1.0f) == -1.0f)
        return false;
    const float theta = (start + span / pathLength * u) * kVehicleDrawingCurvesDegree;
    dx = float(m.IntCell(2 * g, r)) * s + rx * std::cos(theta) * s;
    dy = float(m.IntCell(2 * g + 1, r)) * s + ry * std::sin(theta) * s;
    return true;
}

int32_t RotationIndex(float h, int32_t rotations) {
    if (rotations <= 0)
        return 0;
    h += 0.5f;
    if (h >= 1.0f)
        h -= 1.0f;
    if (h < 0.0f)
        h += 1.0f;
    const int32_t r = int32_t(std::floor(h * float(rotations) + 0.5f));
    return r >= rotations ? 0 : r;
}
