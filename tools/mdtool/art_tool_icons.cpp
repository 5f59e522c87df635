#include "tools/mdtool/art_tool_icons.h"

#include "data/generated/route_tables.h"
#include "frontend/region_pictures.h"
#include "ingame/tool_icons.h"

#include <algorithm>
#include <cmath>

namespace mdtool::art {
namespace {

// A tool button is 44 x 24; the tile's diamond has the map's proportions
// (three across to one down) and leaves the top for what stands on it.
constexpr int32_t kIconW = 44, kIconH = 24;

// The map's own colours.
constexpr uint32_t kGrass = 0xFF4E8C3Au, kGrassDark = 0xFF3A6E2Cu, kWater = 0xFF467AACu,
                   kWaterLight = 0xFF6A9CCAu;
constexpr uint32_t kBallast = 0xFFA8A098u, kSleeper = 0xFF6A4A30u, kRail = 0xFFF0F0F0u;
constexpr uint32_t kAsphalt = 0xFF5A5A60u, kGravel = 0xFF9A8A70u, kLine = 0xFFF0F0E0u;
constexpr uint32_t kConcrete = 0xFFB8B8B0u, kDark = 0xFF202020u, kRoofRed = 0xFFB04030u;
constexpr uint32_t kWall = 0xFFE8DCC0u, kWood = 0xFF8A6038u, kRed = 0xFFD82020u, kGreen = 0xFF30E060u;

uint32_t Shaded(uint32_t colour, uint32_t percent) {
    uint32_t out = colour & 0xFF000000u;
    for (int shift : {0, 8, 16})
        out |= std::min((colour >> shift & 0xFFu) * percent / 100u, 0xFFu) << shift;
    return out;
}

// One tile of the map drawn small: local map points u, v (-0.5 to 0.5
// across the tile, u running down to the right, v down to the left) and a
// lift in pixels.
struct Tile {
    ArtImage image;
    float cx, cy, hw, hh;

    Tile(int32_t w = kIconW, int32_t h = kIconH)
        : image(w, h), cx(float(w) / 2), cy(float(h) - 8.5f), hw(float(w) / 2 - 3),
          hh((float(w) / 2 - 3) / 3) {}

    Point At(float u, float v, float z = 0) const { return {cx + (u - v) * hw, cy + (u + v) * hh - z}; }

    void Ground(float u0, float v0, float u1, float v1, float z, uint32_t colour) {
        image.FillPolygon({At(u0, v0, z), At(u1, v0, z), At(u1, v1, z), At(u0, v1, z)}, colour);
    }
    // The whole tile with a darker rim, as the map's tiles meet.
    void Base(uint32_t colour) {
        Ground(-0.56f, -0.56f, 0.56f, 0.56f, 0, Shaded(colour, 70));
        Ground(-0.5f, -0.5f, 0.5f, 0.5f, 0, colour);
    }
    // A box on the map: the two walls that face the viewer, then the roof.
    void Box(float u0, float v0, float u1, float v1, float z0, float z1, uint32_t colour) {
        image.FillPolygon({At(u1, v0, z0), At(u1, v1, z0), At(u1, v1, z1), At(u1, v0, z1)},
                          Shaded(colour, 65));
        image.FillPolygon({At(u0, v1, z0), At(u1, v1, z0), At(u1, v1, z1), At(u0, v1, z1)},
                          Shaded(colour, 82));
        Ground(u0, v0, u1, v1, z1, colour);
    }
    // A pitched roof over a box's top, its ridge along u.
    void Roof(float u0, float v0, float u1, float v1, float z, float rise, uint32_t colour) {
        const float vm = (v0 + v1) / 2;
        image.FillPolygon({At(u0, v1, z), At(u1, v1, z), At(u1, vm, z + rise), At(u0, vm, z + rise)},
                          Shaded(colour, 85));
        image.FillPolygon({At(u1, v0, z), At(u1, v1, z), At(u1, vm, z + rise)}, Shaded(colour, 60));
        image.FillPolygon({At(u0, v0, z), At(u1, v0, z), At(u1, vm, z + rise), At(u0, vm, z + rise)}, colour);
    }
    void Line(float u0, float v0, float u1, float v1, float z, float width, uint32_t colour) {
        image.FillStroke(At(u0, v0, z), At(u1, v1, z), width, colour);
    }
    void Pole(float u, float v, float z0, float z1, float width, uint32_t colour) {
        image.FillStroke(At(u, v, z0), At(u, v, z1), width, colour);
    }
    void Disc(Point at, float r, uint32_t colour) {
        image.FillShape(int32_t(at.x - r) - 1, int32_t(at.y - r) - 1, int32_t(at.x + r) + 2,
                        int32_t(at.y + r) + 2, colour, [at, r](float x, float y) {
                            return (x - at.x) * (x - at.x) + (y - at.y) * (y - at.y) <= r * r;
                        });
    }
};

// How a way looks from above, by its row's flags.
enum class WayLook { Horse, Wood, Steel, Electric, Fast, Mono, Magnet, Road, Asphalt };

WayLook LookOf(const RouteBuilderRow& r) {
    if (r.RouteType == 2)
        return r.CanCrossTrack && r.ConstructionCost > 350 ? WayLook::Asphalt : WayLook::Road;
    if (r.IsHorseTrack)
        return WayLook::Horse;
    if (r.IsMonoRail)
        return WayLook::Mono;
    if (r.IsSupraConductor)
        return WayLook::Magnet;
    if (r.IsHighSpeedTrack)
        return WayLook::Fast;
    if (r.OverheadLine)
        return WayLook::Electric;
    return r.ConstructionCost < 500 ? WayLook::Wood : WayLook::Steel;
}

// A piece of way along a path of map points, at a lift.
void PaintWay(Tile& t, const std::vector<Point>& path, WayLook look, float z = 0) {
    const auto along = [&](float offset, float width, uint32_t colour) {
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            const float du = path[i + 1].x - path[i].x, dv = path[i + 1].y - path[i].y;
            const float len = std::sqrt(du * du + dv * dv);
            const float nu = -dv / len * offset, nv = du / len * offset;
            t.Line(path[i].x + nu, path[i].y + nv, path[i + 1].x + nu, path[i + 1].y + nv, z, width, colour);
        }
    };
    const auto sleepers = [&](uint32_t colour) {
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            const float du = path[i + 1].x - path[i].x, dv = path[i + 1].y - path[i].y;
            const float len = std::sqrt(du * du + dv * dv);
            const float nu = -dv / len * 0.16f, nv = du / len * 0.16f;
            for (float s = 0.1f; s < len; s += 0.18f) {
                const float u = path[i].x + du / len * s, v = path[i].y + dv / len * s;
                t.Line(u - nu, v - nv, u + nu, v + nv, z, 1.6f, colour);
            }
        }
    };
    switch (look) {
    case WayLook::Road:
    case WayLook::Asphalt:
        along(0, 7.5f, look == WayLook::Road ? kGravel : kAsphalt);
        if (look == WayLook::Asphalt)
            along(0, 0.8f, kLine);
        return;
    case WayLook::Mono:
    case WayLook::Magnet:
        along(0, 4.5f, look == WayLook::Mono ? kConcrete : 0xFFD0D4D8u);
        along(0, 1.2f, look == WayLook::Mono ? 0xFF808078u : 0xFF3060D0u);
        return;
    case WayLook::Horse:
        along(0, 7.0f, 0xFFC8B080u);
        break;
    case WayLook::Fast:
        along(0, 7.0f, 0xFF909090u);
        along(0.21f, 0.8f, 0xFFF0C020u);
        along(-0.21f, 0.8f, 0xFFF0C020u);
        break;
    default:
        along(0, 6.5f, kBallast);
        break;
    }
    sleepers(look == WayLook::Wood || look == WayLook::Horse ? kSleeper : 0xFF505050u);
    const uint32_t rail = look == WayLook::Horse ? 0xFF909090u : kRail;
    along(0.09f, 1.0f, rail);
    along(-0.09f, 1.0f, rail);
}

const std::vector<Point> kStraight = {{-0.5f, 0}, {0.5f, 0}};

// The catenary of an electrified way: masts beside it, the wire along it.
void PaintCatenary(Tile& t, float z = 0) {
    for (float u : {-0.3f, 0.3f})
        t.Pole(u, -0.3f, z, z + 12, 1.2f, 0xFF606870u);
    t.Line(-0.5f, -0.05f, 0.5f, -0.05f, z + 10, 0.8f, 0xFF303030u);
    t.Line(-0.3f, -0.3f, -0.3f, -0.05f, z + 11, 0.8f, 0xFF606870u);
    t.Line(0.3f, -0.3f, 0.3f, -0.05f, z + 11, 0.8f, 0xFF606870u);
}

// A plain way across the tile; a bridge over water; a tunnel into a hill.
ArtImage PaintRouteIcon(const RouteBuilderRow& r) {
    Tile t;
    const WayLook look = LookOf(r);
    if (r.IsBridge == 1) {
        t.Base(kWater);
        t.Line(-0.3f, 0.3f, 0.1f, 0.3f, 0, 0.8f, kWaterLight);
        constexpr float kDeck = 6;
        for (float u : {-0.25f, 0.25f})
            t.Box(u - 0.06f, -0.08f, u + 0.06f, 0.08f, 0, kDeck, 0xFF8A8A84u);
        t.Box(-0.55f, -0.2f, 0.55f, 0.2f, kDeck, kDeck + 2, 0xFF9A9A94u);
        PaintWay(t, kStraight, look, kDeck + 2);
        // Railings, or a truss over an electrified way.
        const uint32_t rail = look == WayLook::Electric ? 0xFF505860u : 0xFF404040u;
        t.Line(-0.55f, 0.2f, 0.55f, 0.2f, kDeck + 4, 0.8f, rail);
        if (look == WayLook::Electric)
            for (float u = -0.5f; u < 0.5f; u += 0.25f)
                t.Line(u, 0.2f, u + 0.25f, 0.2f, kDeck + 9 - 7 * float(int((u + 0.5f) * 4) % 2), 0.8f, rail);
        if (r.OverheadLine)
            PaintCatenary(t, kDeck + 2);
        return t.image;
    }
    t.Base(kGrass);
    if (r.IsBridge == 2) {
        // The hill over the tunnel, its portal facing the viewer.
        PaintWay(t, {{0.05f, 0}, {0.5f, 0}}, look);
        t.image.FillPolygon({t.At(-0.5f, -0.5f), t.At(0.05f, -0.5f, 0), t.At(0.05f, 0.5f), t.At(-0.5f, 0.5f),
                             t.At(-0.35f, 0.2f, 14), t.At(-0.3f, -0.2f, 16)},
                            0xFF7A6A50u);
        t.image.FillPolygon(
            {t.At(-0.3f, -0.2f, 16), t.At(-0.35f, 0.2f, 14), t.At(-0.5f, 0.5f), t.At(-0.5f, -0.5f)},
            0xFF5E8C44u);
        t.image.FillPolygon({t.At(0.05f, -0.28f), t.At(0.05f, 0.28f), t.At(0.05f, 0.28f, 7),
                             t.At(0.05f, 0, 10), t.At(0.05f, -0.28f, 7)},
                            0xFF908878u);
        t.image.FillPolygon({t.At(0.05f, -0.18f), t.At(0.05f, 0.18f), t.At(0.05f, 0.18f, 5),
                             t.At(0.05f, 0, 7), t.At(0.05f, -0.18f, 5)},
                            kDark);
        return t.image;
    }
    PaintWay(t, kStraight, look);
    if (look == WayLook::Electric)
        PaintCatenary(t);
    return t.image;
}

// A quarter circle of map points around the tile's corner (cu, cv), from
// the middle of one of its edges to the middle of the other; su and sv
// point from the corner into the tile.
std::vector<Point> Arc(float cu, float cv, float su, float sv, float radius = 0.5f) {
    static constexpr float kCos[9] = {1.0f,        0.98078528f, 0.92387953f, 0.83146961f, 0.70710678f,
                                      0.55557023f, 0.38268343f, 0.19509032f, 0.0f};
    std::vector<Point> path;
    for (int i = 0; i <= 8; ++i)
        path.push_back({cu + su * kCos[i] * radius, cv + sv * kCos[8 - i] * radius});
    return path;
}

// The ways around the tile's top corner and its bottom corner: the curves
// the map shows widest.
std::vector<Point> TopArc() {
    return Arc(-0.5f, -0.5f, 1, 1);
}
std::vector<Point> BottomArc() {
    return Arc(0.5f, 0.5f, -1, -1);
}

// A switch, crossing or curve on the track type's way.
ArtImage PaintSpecialTrackIcon(const RouteBuilderRow& way, int32_t row) {
    Tile t;
    t.Base(kGrass);
    const WayLook look = LookOf(way);
    const std::vector<Point> across = {{0, -0.5f}, {0, 0.5f}};
    switch (row) {
    case 0: // a switch: the straight way and a branch bending off it
        PaintWay(t, TopArc(), look);
        PaintWay(t, kStraight, look);
        break;
    case 1: // a crossing of two ways
        PaintWay(t, across, look);
        PaintWay(t, kStraight, look);
        break;
    case 2: // a double slip: a crossing with curves between its ways
        PaintWay(t, across, look);
        PaintWay(t, kStraight, look);
        PaintWay(t, TopArc(), look);
        PaintWay(t, BottomArc(), look);
        break;
    case 3: // a three-way switch: branches to both sides
        PaintWay(t, TopArc(), look);
        PaintWay(t, Arc(-0.5f, 0.5f, 1, -1), look);
        PaintWay(t, kStraight, look);
        break;
    case 4: // a buffer stop
        PaintWay(t, {{-0.5f, 0}, {0.25f, 0}}, look);
        t.Box(0.22f, -0.2f, 0.32f, 0.2f, 0, 4, 0xFFC03020u);
        t.Line(0.22f, -0.2f, 0.22f, 0.2f, 4, 1.2f, kLine);
        break;
    case 5: // two curves: the ways around both corners
        PaintWay(t, TopArc(), look);
        PaintWay(t, BottomArc(), look);
        break;
    case 6: // a crossover: two ways side by side and a link between them
        PaintWay(t, {{-0.5f, -0.25f}, {0.5f, -0.25f}}, look);
        PaintWay(t, {{-0.5f, 0.25f}, {0.5f, 0.25f}}, look);
        PaintWay(t, {{-0.3f, -0.25f}, {0.3f, 0.25f}}, look);
        break;
    default: // a curve from one edge to the next
        PaintWay(t, TopArc(), look);
        break;
    }
    return t.image;
}

// What stands on a station's tile, by its mode and its place in the menu.
ArtImage PaintStationIcon(const StationRow& s, int32_t width, int32_t height) {
    Tile t(width, height);
    const int32_t sub = s.UISubOrder;
    switch (s.ConnectionType) {
    case 0: // road stops and the depot, beside a road
        t.Base(kGrass);
        PaintWay(t, kStraight, WayLook::Asphalt);
        if (sub == 0) {
            t.Box(-0.2f, -0.45f, 0.2f, -0.3f, 0, 6, 0xFF4070C0u);
            t.Pole(0.3f, -0.3f, 0, 10, 1.0f, 0xFF606870u);
            t.Disc(t.At(0.3f, -0.3f, 10), 2.0f, 0xFFF0C020u);
        } else if (sub == 1) {
            t.Box(-0.4f, -0.5f, 0.4f, -0.22f, 0, 8, 0xFFA07040u);
            t.image.FillPolygon({t.At(-0.15f, -0.22f, 0), t.At(0.15f, -0.22f, 0), t.At(0.15f, -0.22f, 6),
                                 t.At(-0.15f, -0.22f, 6)},
                                0xFF403020u);
        } else {
            t.Box(-0.35f, -0.5f, 0.35f, -0.15f, 0, 9, 0xFFB0B0A8u);
            t.Roof(-0.35f, -0.5f, 0.35f, -0.15f, 9, 4, kRoofRed);
            t.image.FillPolygon({t.At(-0.2f, -0.15f, 0), t.At(0.2f, -0.15f, 0), t.At(0.2f, -0.15f, 7),
                                 t.At(-0.2f, -0.15f, 7)},
                                kDark);
        }
        break;
    case 1: // rail stations and the depot, on track
        t.Base(kGrass);
        if (sub == 3) {
            PaintWay(t, kStraight, WayLook::Steel);
            t.Box(-0.1f, -0.3f, 0.45f, 0.3f, 0, 10, 0xFF8A7A6Au);
            t.Roof(-0.1f, -0.3f, 0.45f, 0.3f, 10, 4, 0xFF505860u);
            t.image.FillPolygon(
                {t.At(-0.1f, -0.2f, 0), t.At(-0.1f, 0.2f, 0), t.At(-0.1f, 0.2f, 8), t.At(-0.1f, -0.2f, 8)},
                kDark);
            break;
        }
        PaintWay(t, {{-0.5f, 0.2f}, {0.5f, 0.2f}}, WayLook::Steel);
        if (sub == 2)
            PaintWay(t, {{-0.5f, -0.3f}, {0.5f, -0.3f}}, WayLook::Steel);
        t.Box(-0.45f, -0.1f, 0.45f, 0.02f, 0, 2, kConcrete);
        if (sub == 0) {
            t.Box(-0.15f, -0.1f, 0.15f, 0.0f, 2, 3, 0xFF4070C0u);
            t.Pole(-0.1f, -0.05f, 2, 8, 1.0f, 0xFF606870u);
            t.Ground(-0.25f, -0.12f, 0.25f, 0.04f, 8, 0xFF4070C0u);
        } else if (sub == 1) {
            t.Box(-0.35f, -0.5f, 0.35f, -0.12f, 0, 9, kWall);
            t.Roof(-0.35f, -0.5f, 0.35f, -0.12f, 9, 5, kRoofRed);
        } else {
            t.Box(-0.5f, -0.5f, 0.5f, 0.45f, 9, 10, 0xFF707880u);
            t.Roof(-0.5f, -0.5f, 0.5f, 0.45f, 10, 5, 0xFF90B8D0u);
            for (float u : {-0.45f, 0.45f})
                for (float v : {-0.45f, 0.4f})
                    t.Pole(u, v, 0, 9, 1.0f, 0xFF505860u);
        }
        break;
    case 2: // landing stage and harbour at the water
        t.Base(kWater);
        t.Ground(-0.5f, -0.5f, 0.5f, -0.1f, 0, kGrass);
        if (sub == 0) {
            t.Box(-0.1f, -0.1f, 0.1f, 0.45f, 0, 2, kWood);
        } else {
            t.Box(-0.5f, -0.5f, 0.5f, 0.0f, 0, 3, kConcrete);
            t.Pole(0.2f, -0.2f, 3, 16, 1.5f, 0xFFF0C020u);
            t.Line(0.2f, -0.2f, 0.2f, 0.25f, 16, 1.5f, 0xFFF0C020u);
            t.Pole(0.2f, 0.25f, 16, 8, 0.6f, kDark);
            t.Box(-0.4f, -0.45f, -0.1f, -0.15f, 3, 8, 0xFFB06030u);
        }
        break;
    default: // air stations
        t.Base(kGrassDark);
        if (sub == 0) {
            t.Ground(-0.5f, -0.12f, 0.5f, 0.12f, 0, kAsphalt);
            t.Line(-0.4f, 0, 0.4f, 0, 0, 0.8f, kLine);
            t.Box(-0.2f, -0.45f, -0.05f, -0.3f, 0, 12, kWall);
            t.Box(-0.25f, -0.5f, 0.0f, -0.25f, 12, 15, 0xFF90B8D0u);
        } else if (sub == 1) {
            t.Pole(-0.3f, -0.3f, 0, 16, 1.5f, 0xFF707880u);
            const Point middle = t.At(0.1f, 0.05f, 13);
            t.image.FillShape(0, 0, t.image.Width(), t.image.Height(), 0xFFC8CCD0u,
                              [middle](float x, float y) {
                                  const float dx = (x - middle.x) / 13, dy = (y - middle.y) / 4.5f;
                                  return dx * dx + dy * dy <= 1;
                              });
            t.Line(-0.1f, 0.15f, 0.2f, 0.15f, 8, 2.5f, 0xFF707880u);
        } else {
            t.Ground(-0.4f, -0.4f, 0.4f, 0.4f, 0, kConcrete);
            const float z = 0.5f;
            t.Line(-0.2f, -0.15f, 0.2f, -0.15f, z, 1.4f, kLine);
            t.Line(-0.2f, 0.15f, 0.2f, 0.15f, z, 1.4f, kLine);
            t.Line(0, -0.15f, 0, 0.15f, z, 1.4f, kLine);
        }
        break;
    }
    return t.image;
}

ArtImage PaintWaterTower() {
    Tile t;
    t.Base(kGrass);
    PaintWay(t, {{-0.5f, 0.3f}, {0.5f, 0.3f}}, WayLook::Steel);
    for (float u : {-0.2f, 0.05f})
        for (float v : {-0.35f, -0.1f})
            t.Pole(u, v, 0, 10, 1.0f, kWood);
    t.Box(-0.25f, -0.4f, 0.1f, -0.05f, 10, 16, 0xFF7A5030u);
    t.Roof(-0.25f, -0.4f, 0.1f, -0.05f, 16, 3, 0xFF505860u);
    return t.image;
}

// Kind 0 a block signal (one red lamp), 1 a path signal (red over green
// on a white plate).
ArtImage PaintSignalIcon(int32_t kind) {
    Tile t;
    t.Base(kGrass);
    PaintWay(t, kStraight, WayLook::Steel);
    t.Pole(0.1f, -0.35f, 0, 15, 1.2f, 0xFF707880u);
    const Point head = t.At(0.1f, -0.35f, 15);
    // A lamp plate of the half width, from top to bottom around the head.
    const auto plate = [&t, head](float half, float top, float bottom, uint32_t colour) {
        t.image.FillPolygon({{head.x - half, head.y + top},
                             {head.x + half, head.y + top},
                             {head.x + half, head.y + bottom},
                             {head.x - half, head.y + bottom}},
                            colour);
    };
    if (kind == 0) {
        plate(2.5f, -3, 3, 0xFF18181Cu);
        t.Disc({head.x, head.y - 0.5f}, 1.8f, kRed);
    } else {
        plate(3.5f, -5, 6, 0xFFF4F4F0u);
        plate(2.5f, -4, 5, 0xFF18181Cu);
        t.Disc({head.x, head.y - 1.8f}, 1.6f, kRed);
        t.Disc({head.x, head.y + 2.6f}, 1.6f, kGreen);
    }
    return t.image;
}

// The station decoration's square building beside the track.
ArtImage PaintSquareBuilding() {
    Tile t;
    t.Base(kGrass);
    PaintWay(t, {{-0.5f, 0.3f}, {0.5f, 0.3f}}, WayLook::Steel);
    t.Box(-0.3f, -0.45f, 0.1f, -0.05f, 0, 10, kWall);
    t.Roof(-0.3f, -0.45f, 0.1f, -0.05f, 10, 4, kRoofRed);
    t.image.FillPolygon(
        {t.At(-0.15f, -0.05f, 0), t.At(-0.02f, -0.05f, 0), t.At(-0.02f, -0.05f, 6), t.At(-0.15f, -0.05f, 6)},
        0xFF503828u);
    return t.image;
}

// A storage hall: a long shed with a wide door, beside a road.
ArtImage PaintStorageHall() {
    Tile t;
    t.Base(kGrass);
    PaintWay(t, {{-0.5f, 0.35f}, {0.5f, 0.35f}}, WayLook::Asphalt);
    t.Box(-0.45f, -0.45f, 0.35f, 0.12f, 0, 9, 0xFF20A0A0u);
    t.Roof(-0.45f, -0.45f, 0.35f, 0.12f, 9, 4, 0xFF707880u);
    t.image.FillPolygon(
        {t.At(-0.25f, 0.12f, 0), t.At(0.15f, 0.12f, 0), t.At(0.15f, 0.12f, 7), t.At(-0.25f, 0.12f, 7)},
        0xFF303840u);
    return t.image;
}

// The company's headquarters: a tall building with its flag.
ArtImage PaintHeadquarters() {
    Tile t;
    t.Base(kGrass);
    t.Box(-0.3f, -0.3f, 0.3f, 0.3f, 0, 13, 0xFFE0C020u);
    for (float z : {4.0f, 8.0f, 12.0f})
        t.Line(0.3f, -0.25f, 0.3f, 0.25f, z - 1.5f, 1.0f, 0xFF405060u);
    t.Pole(-0.1f, -0.1f, 13, 20, 1.0f, 0xFF707880u);
    const Point top = t.At(-0.1f, -0.1f, 20);
    t.image.FillPolygon({top, {top.x + 7, top.y + 1.5f}, {top.x, top.y + 3.5f}}, kRed);
    return t.image;
}

// What the tool takes away, struck out in red.
ArtImage PaintDemolish(ToolIcons::Dialog dialog, int32_t width, int32_t height) {
    Tile t(width, height);
    t.Base(kGrass);
    switch (dialog) {
    case ToolIcons::Dialog::Track:
        PaintWay(t, {{-0.5f, 0}, {-0.05f, 0}}, WayLook::Steel);
        PaintWay(t, {{0.15f, 0.05f}, {0.5f, 0.05f}}, WayLook::Steel);
        break;
    case ToolIcons::Dialog::Road:
        PaintWay(t, {{-0.5f, 0}, {-0.05f, 0}}, WayLook::Asphalt);
        PaintWay(t, {{0.15f, 0.05f}, {0.5f, 0.05f}}, WayLook::Asphalt);
        break;
    case ToolIcons::Dialog::Other:
        t.Box(-0.3f, -0.3f, 0.3f, 0.3f, 0, 5, kWall);
        break;
    }
    const float w = float(width), h = float(height), s = std::min(w, h) * 0.36f;
    for (uint32_t colour : {0xFF400000u, kRed}) {
        const float stroke = colour == kRed ? 2.6f : 4.4f;
        t.image.FillStroke({w / 2 - s, h / 2 - s}, {w / 2 + s, h / 2 + s}, stroke, colour);
        t.image.FillStroke({w / 2 + s, h / 2 - s}, {w / 2 - s, h / 2 + s}, stroke, colour);
    }
    return t.image;
}

// A mark at the left of an action button, whose caption stays centred.
ArtImage PaintAction(ToolIcons::Action action, int32_t width, int32_t height) {
    ArtImage image(width, height);
    const float x0 = width >= 110 ? 8 : 5, cy = float(height) / 2, s = 8;
    const auto outlined = [&](Point a, Point b, uint32_t colour) {
        image.FillStroke(a, b, 5.0f, 0xFF202020u);
        image.FillStroke(a, b, 3.0f, colour);
    };
    switch (action) {
    case ToolIcons::Action::Undo: {
        // An arrow turning back to the left.
        const uint32_t gold = 0xFFE0B040u;
        const Point a{x0 + 2 * s, cy + s * 0.8f}, b{x0 + 2 * s, cy - s * 0.4f}, c{x0 + 4, cy - s * 0.4f};
        outlined(a, b, gold);
        outlined(b, c, gold);
        image.FillPolygon({{x0 - 1, cy - s * 0.4f}, {x0 + 7, cy - s * 0.4f - 6}, {x0 + 7, cy - s * 0.4f + 6}},
                          gold);
        break;
    }
    case ToolIcons::Action::Okay:
        outlined({x0, cy}, {x0 + s * 0.8f, cy + s * 0.8f}, 0xFF40D060u);
        outlined({x0 + s * 0.8f, cy + s * 0.8f}, {x0 + 2 * s, cy - s}, 0xFF40D060u);
        break;
    case ToolIcons::Action::Cancel:
        outlined({x0, cy - s}, {x0 + 2 * s, cy + s}, 0xFFE04030u);
        outlined({x0 + 2 * s, cy - s}, {x0, cy + s}, 0xFFE04030u);
        break;
    }
    return image;
}

// The control bar's and the panel's marks: light shapes with a dark rim,
// readable on every look of the button's face.
struct Mark {
    ArtImage image;
    explicit Mark(int32_t w = kIconW, int32_t h = kIconH) : image(w, h) {}

    void Poly(const std::vector<Point>& shape, uint32_t colour) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                std::vector<Point> rim;
                for (const Point& p : shape)
                    rim.push_back({p.x + float(dx), p.y + float(dy)});
                image.FillPolygon(rim, 0xC0101010u);
            }
        image.FillPolygon(shape, colour);
    }
    void Rect(float x0, float y0, float x1, float y1, uint32_t colour) {
        Poly({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, colour);
    }
    void Stroke(Point a, Point b, float width, uint32_t colour) {
        image.FillStroke(a, b, width + 2, 0xC0101010u);
        image.FillStroke(a, b, width, colour);
    }
    void Disc(Point at, float r, uint32_t colour, bool rim = true) {
        const auto inside = [at](float rr) {
            return [at, rr](float x, float y) {
                return (x - at.x) * (x - at.x) + (y - at.y) * (y - at.y) <= rr * rr;
            };
        };
        const int32_t l = int32_t(at.x - r) - 2, t = int32_t(at.y - r) - 2;
        const int32_t rgt = int32_t(at.x + r) + 3, b = int32_t(at.y + r) + 3;
        if (rim)
            image.FillShape(l, t, rgt, b, 0xC0101010u, inside(r + 1));
        image.FillShape(l, t, rgt, b, colour, inside(r));
    }
};

constexpr uint32_t kMarkWhite = 0xFFF4F0E0u, kMarkGold = 0xFFE0B040u;

// Triangles of a play mark, one more for each doubling of the speed.
ArtImage PaintSpeed(int32_t triangles) {
    Mark m;
    const float w = 8, gap = 1, total = float(triangles) * (w + gap) - gap;
    float x = 22 - total / 2;
    for (int32_t i = 0; i < triangles; ++i, x += w + gap)
        m.Poly({{x, 6}, {x + w, 12}, {x, 18}}, kMarkWhite);
    return m.image;
}

ArtImage PaintPause() {
    Mark m;
    m.Rect(16, 6, 20, 18, kMarkWhite);
    m.Rect(24, 6, 28, 18, kMarkWhite);
    return m.image;
}

ArtImage PaintZoom(bool in) {
    Mark m;
    m.Stroke({26, 15}, {31, 20}, 3, 0xFF806040u);
    m.Disc({21, 10}, 7, kMarkWhite);
    m.Disc({21, 10}, 5, 0xFF90B8D0u, false);
    m.image.FillStroke({18, 10}, {24, 10}, 1.6f, 0xFF202020u);
    if (in)
        m.image.FillStroke({21, 7}, {21, 13}, 1.6f, 0xFF202020u);
    return m.image;
}

void Tree(Mark& m, float x, float y, float s) {
    m.Rect(x - 1, y, x + 1, y + s * 0.6f, 0xFF6A4A30u);
    m.Poly({{x, y - s}, {x + s * 0.6f, y + s * 0.2f}, {x - s * 0.6f, y + s * 0.2f}}, 0xFF3C9A40u);
}

void House(Mark& m, float x, float y, float w, float h, uint32_t wall, uint32_t roof) {
    m.Rect(x, y, x + w, y + h, wall);
    m.Poly({{x - 2, y}, {x + w / 2, y - h * 0.6f}, {x + w + 2, y}}, roof);
    m.image.FillPolygon({{x + w * 0.4f, y + h * 0.45f},
                         {x + w * 0.6f, y + h * 0.45f},
                         {x + w * 0.6f, y + h},
                         {x + w * 0.4f, y + h}},
                        0xFF503828u);
}

// A small square of land and sea: the minimap.
void MiniMap(Mark& m, float x0, float y0, float x1, float y1) {
    m.Rect(x0, y0, x1, y1, 0xFF4E8C3Au);
    m.image.FillPolygon({{x0, y0}, {x0 + (x1 - x0) * 0.4f, y0}, {x0 + (x1 - x0) * 0.2f, y1}, {x0, y1}},
                        kWater);
    m.image.FillStroke({x0 + 3, y1 - 3}, {x1 - 3, y0 + 3}, 1.2f, 0xFF202020u);
    m.image.FillPolygon({{x1 - 6, y1 - 5}, {x1 - 2, y1 - 5}, {x1 - 2, y1 - 2}, {x1 - 6, y1 - 2}},
                        0xFFD07030u);
}

ArtImage PaintBarIcon(int32_t n, int32_t width) {
    Mark m(width, kIconH);
    switch (n) {
    case 4:
        return PaintPause();
    case 5:
    case 6:
    case 7:
    case 8:
        return PaintSpeed(n - 4);
    case 9:
    case 10:
        return PaintZoom(n == 9);
    case 11:
        Tree(m, 15, 10, 8);
        Tree(m, 27, 11, 7);
        break;
    case 12:
        House(m, 12, 10, 10, 9, kWall, kRoofRed);
        House(m, 25, 12, 8, 7, 0xFFD0C8B8u, 0xFF805040u);
        break;
    case 13: // a town's name board
        m.Stroke({22, 14}, {22, 21}, 1.5f, 0xFF707880u);
        m.Rect(11, 5, 33, 14, kMarkWhite);
        m.image.FillStroke({14, 8}, {30, 8}, 1.0f, 0xFF303030u);
        m.image.FillStroke({14, 11}, {26, 11}, 1.0f, 0xFF303030u);
        break;
    case 14: // the load shown over the vehicles: product marks on a crate
        m.Rect(13, 11, 31, 20, kWood);
        m.Disc({16, 7}, 3, 0xFFE0C040u);
        m.Disc({22, 6}, 3, 0xFF60A0E0u);
        m.Disc({28, 7}, 3, 0xFFD05040u);
        break;
    case 15: // the companies' marks: a flag
        m.Stroke({15, 4}, {15, 20}, 1.5f, 0xFF707880u);
        m.Poly({{16, 4}, {30, 7}, {16, 11}}, 0xFFE04030u);
        break;
    case 16: // the company colours
        m.Rect(12, 5, 21, 11, 0xFFE04030u);
        m.Rect(23, 5, 32, 11, 0xFF4070E0u);
        m.Rect(12, 13, 21, 19, 0xFF40C060u);
        m.Rect(23, 13, 32, 19, 0xFFF0C020u);
        break;
    case 17:
        MiniMap(m, 12, 4, 32, 20);
        break;
    default: { // leaving the game: a door and an arrow out of it
        const float x = float(width) / 2 - 10;
        m.Rect(x, 4, x + 10, 20, 0xFF8A6038u);
        m.image.FillPolygon({{x + 2, 6}, {x + 8, 6}, {x + 8, 18}, {x + 2, 18}}, 0xFF202020u);
        m.Stroke({x + 8, 12}, {x + 17, 12}, 2.5f, kMarkWhite);
        m.Poly({{x + 16, 8}, {x + 21, 12}, {x + 16, 16}}, kMarkWhite);
        break;
    }
    }
    return m.image;
}

ArtImage PaintPanelIcon(int32_t n) {
    Mark m;
    switch (n) {
    case 1: { // the map: a pointer over a tile
        Tile t;
        t.Base(kGrass);
        PaintWay(t, kStraight, WayLook::Asphalt);
        m.image = t.image;
        m.Poly({{24, 3}, {24, 17}, {27.5f, 14}, {30, 19}, {32, 18}, {29.5f, 13}, {34, 13}}, kMarkWhite);
        break;
    }
    case 2: // buying a vehicle: a bus with a coin
        m.Rect(8, 8, 30, 17, 0xFFD04040u);
        m.image.FillPolygon({{10, 10}, {28, 10}, {28, 13}, {10, 13}}, 0xFF90B8D0u);
        m.Disc({13, 18}, 2, 0xFF202020u);
        m.Disc({25, 18}, 2, 0xFF202020u);
        m.Disc({34, 9}, 5, kMarkGold);
        m.image.FillStroke({34, 6}, {34, 12}, 1.2f, 0xFF806020u);
        break;
    case 3: // the schedules: a clock
        m.Disc({22, 12}, 8, kMarkWhite);
        m.image.FillStroke({22, 12}, {22, 6}, 1.4f, 0xFF202020u);
        m.image.FillStroke({22, 12}, {26, 14}, 1.4f, 0xFF202020u);
        break;
    case 4: { // building: a way being laid, a hammer over it
        Tile t;
        t.Base(kGrass);
        PaintWay(t, {{-0.5f, 0}, {0.1f, 0}}, WayLook::Steel);
        m.image = t.image;
        m.Stroke({20, 18}, {30, 6}, 2, 0xFF8A6038u);
        m.Stroke({25, 3}, {34, 10}, 3.5f, 0xFF909aa4u);
        break;
    }
    case 5: { // the stations
        const StationRow* s = StationTable::Find(4);
        if (s)
            return PaintStationIcon(*s, kIconW, kIconH);
        House(m, 14, 10, 16, 9, kWall, kRoofRed);
        break;
    }
    case 6: // the lines: a route through three stops
        m.Stroke({9, 17}, {20, 7}, 2, 0xFFE0B040u);
        m.Stroke({20, 7}, {35, 15}, 2, 0xFFE0B040u);
        m.Disc({9, 17}, 3, kMarkWhite);
        m.Disc({20, 7}, 3, kMarkWhite);
        m.Disc({35, 15}, 3, kMarkWhite);
        break;
    case 7: // the lists
        for (float y : {6.0f, 12.0f, 18.0f}) {
            m.Disc({12, y}, 1.8f, kMarkGold);
            m.Rect(16, y - 1.2f, 33, y + 1.2f, kMarkWhite);
        }
        break;
    case 8: // the balance: a bar chart
        m.Rect(10, 13, 15, 20, 0xFFE04030u);
        m.Rect(18, 9, 23, 20, kMarkGold);
        m.Rect(26, 4, 31, 20, 0xFF40C060u);
        break;
    case 9: // information
        m.Disc({22, 12}, 8, 0xFF4070C0u);
        m.image.FillStroke({22, 10}, {22, 17}, 2.2f, kMarkWhite);
        m.image.FillShape(19, 5, 25, 9, kMarkWhite,
                          [](float x, float y) { return (x - 22) * (x - 22) + (y - 7) * (y - 7) <= 2; });
        break;
    case 10: // clearing land
        return PaintDemolish(ToolIcons::Dialog::Track, kIconW, kIconH);
    default: // more
        for (float x : {14.0f, 22.0f, 30.0f})
            m.Disc({x, 12}, 2.5f, kMarkWhite);
        break;
    }
    return m.image;
}

// A region's land on its sea, as the region screens show it: outlines
// in a 44 x 24 frame with a clear rim for the button's look.
ArtImage PaintRegion(int32_t region) {
    ArtImage image(kIconW, kIconH);
    image.FillPolygon({{2, 2}, {42, 2}, {42, 22}, {2, 22}}, kWater);
    const auto land = [&image](const std::vector<Point>& shape) {
        image.FillPolygon(shape, 0xFF2E5A24u);
        std::vector<Point> inner;
        for (const Point& p : shape)
            inner.push_back({p.x, p.y - 0.6f});
        image.FillPolygon(inner, kGrass);
    };
    switch (region) {
    case 0: // North America, with Alaska, Florida and Mexico
        land({{3, 5},   {9, 3},   {16, 3},  {25, 3},  {33, 4},  {40, 5},  {38, 8},  {35, 10},
              {36, 13}, {33, 15}, {31, 16}, {32, 21}, {30, 21}, {28, 17}, {24, 17}, {22, 21},
              {19, 20}, {16, 17}, {12, 15}, {9, 11},  {8, 8},   {5, 8}});
        land({{33, 3}, {38, 2.5f}, {39, 4}, {35, 4.5f}});
        break;
    case 1: // Europe: the mainland, Scandinavia, Britain, Iberia and Italy
        land({{11, 14},
              {16, 12},
              {21, 11},
              {27, 10},
              {34, 8},
              {41, 9},
              {41, 17},
              {36, 18},
              {33, 21},
              {30, 19},
              {27, 21},
              {25, 18},
              {21, 17},
              {17, 16},
              {16, 21},
              {9, 21},
              {8, 17}});
        land({{20, 10}, {23, 5}, {28, 3}, {33, 3}, {32, 6}, {29, 6}, {27, 9}, {24, 10}});
        land({{12, 6}, {15, 5}, {16, 9}, {14, 12}, {11, 11}});
        land({{8, 8}, {10, 8}, {10, 10}, {8, 10}});
        break;
    default: // Australia and Tasmania
        land({{6, 11},  {10, 8},  {15, 7},  {18, 5},  {21, 6},  {23, 4},  {26, 7},
              {28, 3},  {31, 7},  {35, 10}, {38, 13}, {37, 17}, {34, 19}, {29, 19},
              {26, 17}, {22, 16}, {18, 17}, {13, 18}, {8, 18},  {6, 15}});
        land({{30, 20.5f}, {33, 20.5f}, {32, 21.8f}, {30.5f, 21.8f}});
        break;
    }
    return image;
}

} // namespace

std::vector<std::pair<std::string, ArtImage>> PaintToolIcons() {
    std::vector<std::pair<std::string, ArtImage>> out;
    const auto add = [&out](const std::string& name, ArtImage image) {
        out.emplace_back("gfx_uif/" + name, std::move(image));
    };
    for (int32_t row = 1; row < RouteBuilderTable::RowCount(); ++row)
        if (const RouteBuilderRow* r = RouteBuilderTable::Find(row); r && r->RouteType != 0)
            add(ToolIcons::Route(row), PaintRouteIcon(*r));
    for (int32_t row = 0; row < StationTable::RowCount(); ++row)
        if (const StationRow* s = StationTable::Find(row)) {
            // The water and air stations fill the other dialog's wider buttons.
            const bool wide = s->ConnectionType >= 2;
            add(ToolIcons::Station(row), PaintStationIcon(*s, wide ? 60 : kIconW, wide ? 30 : kIconH));
        }
    // Every special track of the data on every track type.
    for (int32_t group = 1; group < RouteBuilderTable::RowCount(); ++group) {
        const RouteBuilderRow* way = RouteBuilderTable::Find(group);
        if (!way || way->RouteType != 1 || way->IsBridge != 0 || way->ConstructionCost <= 0)
            continue;
        for (int32_t row = 0; row < SpecialTracksTable::RowCount(); ++row)
            if (SpecialTracksTable::Find(row))
                add(ToolIcons::SpecialTrack(group, row), PaintSpecialTrackIcon(*way, row));
    }
    add(ToolIcons::Demolish(ToolIcons::Dialog::Track),
        PaintDemolish(ToolIcons::Dialog::Track, kIconW, kIconH));
    add(ToolIcons::Demolish(ToolIcons::Dialog::Road), PaintDemolish(ToolIcons::Dialog::Road, kIconW, kIconH));
    add(ToolIcons::Demolish(ToolIcons::Dialog::Other), PaintDemolish(ToolIcons::Dialog::Other, 24, 24));
    add(ToolIcons::WaterTower(), PaintWaterTower());
    add(ToolIcons::Signal(0), PaintSignalIcon(0));
    add(ToolIcons::Signal(1), PaintSignalIcon(1));
    add(ToolIcons::SquareBuilding(), PaintSquareBuilding());
    add(ToolIcons::StorageHall(), PaintStorageHall());
    add(ToolIcons::Headquarters(), PaintHeadquarters());
    // The control bar's buttons 4 to 17 and its exit button, the panel's 1 to 11.
    for (int32_t n = 4; n <= 17; ++n)
        add(ToolIcons::Bar(n), PaintBarIcon(n, kIconW));
    add(ToolIcons::Bar(19), PaintBarIcon(19, 48));
    for (int32_t n = 1; n <= 11; ++n)
        add(ToolIcons::Panel(n), PaintPanelIcon(n));
    for (int32_t region = 0; region < 3; ++region)
        add(RegionPictures::kNames[region], PaintRegion(region));
    for (ToolIcons::Action action :
         {ToolIcons::Action::Undo, ToolIcons::Action::Okay, ToolIcons::Action::Cancel})
        for (int32_t width : {90, 120})
            add(ToolIcons::ActionIcon(action, width), PaintAction(action, width, 30));
    return out;
}

} // namespace mdtool::art
