#include "tools/mdtool/art_works.h"

#include "data/generated/economy_tables.h"
#include "data/generated/route_tables.h"
#include "data/generated/terrain_tables.h"
#include "data/generated/vehicle_tables.h"
#include "world/player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace mdtool::art {
namespace {

using Pictures = std::vector<std::pair<std::string, ArtImage>>;

constexpr int32_t kCropFieldFrame = 93;
constexpr int32_t kFieldStages = 5; // bare, three growing stages, ripe
constexpr int32_t kCropFarm = 3, kAnimalFarm = 4, kTownCentre = 5, kAttraction = 6;
constexpr int32_t kBuildingTiles = 2; // the main building's footprint, square
constexpr int32_t kFieldTiles = 2;
constexpr int32_t kScreenExtraMovement = 4;
constexpr int32_t kConstructionWorkerPicture = 6;

uint32_t Shade(uint32_t colour, uint32_t percent) {
    uint32_t out = colour & 0xFF000000u;
    for (int shift : {0, 8, 16})
        out |= std::min((colour >> shift & 0xFFu) * percent / 100u, 0xFFu) << shift;
    return out;
}

uint32_t WithAlpha(uint32_t colour, uint32_t alpha) {
    return (colour & 0xFFFFFFu) | alpha << 24;
}

// A picture standing on a footprint of w x h tiles with room above it:
// local map points (tiles from the footprint's top corner, a lift in
// pixels) projected into it, the hotspot markers at the footprint's bottom
// corner and its right extent.
struct Canvas {
    ArtImage image;
    int32_t w, h, top;

    Canvas(int32_t aw, int32_t ah, int32_t aTop)
        : image((aw + ah) * 60, (aw + ah) * 20 + aTop), w(aw), h(ah), top(aTop) {}

    Point At(float mx, float my, float lift = 0) const {
        return {(mx - my) * 60.0f + float(h) * 60.0f, (mx + my) * 20.0f + float(top) - lift};
    }
    void Quad(Point a, Point b, Point c, Point d, uint32_t colour) {
        image.FillPolygon({a, b, c, d}, colour);
    }
    // The ground between two corners, flat.
    void Ground(float x0, float y0, float x1, float y1, uint32_t colour) {
        Quad(At(x0, y0), At(x1, y0), At(x1, y1), At(x0, y1), colour);
    }
    // A block between two corners and two heights: its two sides towards
    // the viewer darker than its flat roof.
    void Box(float x0, float y0, float x1, float y1, float z0, float z1, uint32_t colour) {
        Quad(At(x0, y1, z0), At(x1, y1, z0), At(x1, y1, z1), At(x0, y1, z1), Shade(colour, 75));
        Quad(At(x1, y0, z0), At(x1, y1, z0), At(x1, y1, z1), At(x1, y0, z1), Shade(colour, 55));
        Quad(At(x0, y0, z1), At(x1, y0, z1), At(x1, y1, z1), At(x0, y1, z1), colour);
    }
    // A pitched roof on a block's top at height z, its ridge `rise` higher,
    // running along the map's x axis or its y axis.
    void Roof(float x0, float y0, float x1, float y1, float z, float rise, bool alongX, uint32_t colour,
              uint32_t wall) {
        const float zr = z + rise;
        if (alongX) {
            const float ym = (y0 + y1) / 2;
            Quad(At(x0, y0, z), At(x1, y0, z), At(x1, ym, zr), At(x0, ym, zr), Shade(colour, 110));
            image.FillPolygon({At(x1, y0, z), At(x1, y1, z), At(x1, ym, zr)}, Shade(wall, 55));
            Quad(At(x0, ym, zr), At(x1, ym, zr), At(x1, y1, z), At(x0, y1, z), Shade(colour, 85));
        } else {
            const float xm = (x0 + x1) / 2;
            Quad(At(x0, y0, z), At(x0, y1, z), At(xm, y1, zr), At(xm, y0, zr), Shade(colour, 110));
            image.FillPolygon({At(x0, y1, z), At(x1, y1, z), At(xm, y1, zr)}, Shade(wall, 75));
            Quad(At(xm, y0, zr), At(xm, y1, zr), At(x1, y1, z), At(x1, y0, z), Shade(colour, 70));
        }
    }
    // A pyramid roof or heap over a rectangle, its top `rise` above z.
    void Pyramid(float x0, float y0, float x1, float y1, float z, float rise, uint32_t colour) {
        const Point apex = At((x0 + x1) / 2, (y0 + y1) / 2, z + rise);
        image.FillPolygon({At(x0, y0, z), At(x1, y0, z), apex}, Shade(colour, 110));
        image.FillPolygon({At(x0, y0, z), At(x0, y1, z), apex}, Shade(colour, 100));
        image.FillPolygon({At(x0, y1, z), At(x1, y1, z), apex}, Shade(colour, 80));
        image.FillPolygon({At(x1, y0, z), At(x1, y1, z), apex}, Shade(colour, 60));
    }
    // Windows (or doors) on the side facing +y (left) or +x (right): `count`
    // evenly spaced along the side between two heights.
    void Windows(float x0, float y0, float x1, float y1, bool leftSide, int count, float z0, float z1,
                 uint32_t colour) {
        for (int i = 0; i < count; ++i) {
            const float a = (float(i) + 0.3f) / float(count), b = (float(i) + 0.7f) / float(count);
            if (leftSide) {
                const float xa = x0 + (x1 - x0) * a, xb = x0 + (x1 - x0) * b;
                Quad(At(xa, y1, z0), At(xb, y1, z0), At(xb, y1, z1), At(xa, y1, z1), colour);
            } else {
                const float ya = y0 + (y1 - y0) * a, yb = y0 + (y1 - y0) * b;
                Quad(At(x1, ya, z0), At(x1, yb, z0), At(x1, yb, z1), At(x1, ya, z1), colour);
            }
        }
    }
    // An upright round tank (silo, furnace): a body between two ellipses
    // round the point (cx, cy), radius in tiles, capped by a lighter top.
    void Tank(float cx, float cy, float radius, float z0, float z1, uint32_t colour) {
        const Point b = At(cx, cy, z0), t = At(cx, cy, z1);
        const float rx = radius * 84.0f, ry = radius * 28.0f;
        const auto ellipse = [rx, ry](Point c) {
            return [rx, ry, c](float x, float y) {
                const float dx = (x - c.x) / rx, dy = (y - c.y) / ry;
                return dx * dx + dy * dy <= 1.0f;
            };
        };
        const int32_t left = int32_t(b.x - rx) - 1, right = int32_t(b.x + rx) + 2;
        image.FillShape(left, int32_t(t.y - ry) - 1, right, int32_t(b.y + ry) + 2, Shade(colour, 75),
                        ellipse(b));
        image.FillShape(left, int32_t(t.y) - 1, int32_t(b.x) + 1, int32_t(b.y) + 2, Shade(colour, 80),
                        [&](float x, float y) { return x >= b.x - rx && y >= t.y && y <= b.y; });
        image.FillShape(int32_t(b.x), int32_t(t.y) - 1, right, int32_t(b.y) + 2, Shade(colour, 60),
                        [&](float x, float y) { return x <= b.x + rx && y >= t.y && y <= b.y; });
        image.FillShape(left, int32_t(t.y - ry) - 1, right, int32_t(t.y + ry) + 2, colour, ellipse(t));
    }
    void Stroke(Point a, Point b, float width, uint32_t colour) { image.FillStroke(a, b, width, colour); }
    ArtImage Done() {
        image.Set(w * 60 - 1, 0, kKeyColour);
        image.Set((w + h) * 60 - 1, 0, kKeyColour);
        image.Set(0, top + (w + h) * 20 - 1, kKeyColour);
        return std::move(image);
    }
};

// How a factory type looks: its walls and roof, the goods of its stock
// piles; the building itself is painted by its own function.
struct FactoryLook {
    int32_t row;
    const char* name;
    uint32_t wall, roof, ground, goods;
    void (*paint)(Canvas& c, const FactoryLook& look);
};

constexpr uint32_t kWindow = 0xFF303848u;
constexpr uint32_t kBrick = 0xFFA86048u;
constexpr uint32_t kSteel = 0xFF484C52u;

void Chimney(Canvas& c, float x, float y, float height) {
    c.Box(x - 0.07f, y - 0.07f, x + 0.07f, y + 0.07f, 0, height, kBrick);
    c.Box(x - 0.09f, y - 0.09f, x + 0.09f, y + 0.09f, height - 4, height, 0xFF383030u);
}

void PaintMine(Canvas& c, const FactoryLook& k) {
    // The headframe over the shaft: two legs, a strut and the wheel.
    const Point top = c.At(0.7f, 0.7f, 74);
    c.Stroke(c.At(0.7f, 0.25f, 0), top, 3, Shade(kSteel, 80));
    c.Stroke(c.At(0.4f, 0.75f, 0), top, 3, kSteel);
    c.Stroke(c.At(1.0f, 0.65f, 0), top, 3, kSteel);
    c.image.FillShape(int32_t(top.x) - 11, int32_t(top.y) - 11, int32_t(top.x) + 12, int32_t(top.y) + 12,
                      0xFF202428u, [top](float x, float y) {
                          const float d = (x - top.x) * (x - top.x) + (y - top.y) * (y - top.y);
                          return d <= 100.0f && d >= 42.0f;
                      });
    c.Pyramid(0.15f, 1.1f, 0.85f, 1.85f, 0, 20, k.goods);
    c.Box(0.95f, 1.0f, 1.85f, 1.85f, 0, 26, k.wall);
    c.Roof(0.95f, 1.0f, 1.85f, 1.85f, 26, 12, true, k.roof, k.wall);
    Chimney(c, 1.7f, 1.15f, 50); // the winding engine's
    c.Windows(0.95f, 1.0f, 1.85f, 1.85f, true, 3, 9, 19, kWindow);
    c.Windows(0.95f, 1.0f, 1.85f, 1.85f, false, 2, 9, 19, kWindow);
}

void PaintWorks(Canvas& c, const FactoryLook& k) {
    c.Tank(0.55f, 0.55f, 0.3f, 0, 52, 0xFF6A5048u);
    c.Box(0.35f, 0.35f, 0.75f, 0.75f, 52, 58, 0xFF403430u);
    Chimney(c, 1.3f, 0.35f, 86);
    Chimney(c, 1.65f, 0.45f, 80);
    c.Box(0.2f, 0.95f, 1.85f, 1.85f, 0, 30, k.wall);
    c.Roof(0.2f, 0.95f, 1.85f, 1.85f, 30, 12, true, k.roof, k.wall);
    c.Windows(0.2f, 0.95f, 1.85f, 1.85f, true, 5, 10, 22, 0xFFE0A040u); // the glow of the furnaces
    c.Windows(0.2f, 0.95f, 1.85f, 1.85f, false, 2, 4, 22, kWindow);
}

void PaintTimberCamp(Canvas& c, const FactoryLook& k) {
    // A stand of firs behind the cabin.
    for (const auto& [x, y] : {std::pair{0.35f, 0.35f}, {0.8f, 0.3f}, {0.3f, 0.85f}}) {
        c.Box(x - 0.04f, y - 0.04f, x + 0.04f, y + 0.04f, 0, 10, 0xFF5A3A20u);
        c.image.FillPolygon({c.At(x - 0.25f, y + 0.25f, 8), c.At(x + 0.25f, y - 0.25f, 8), c.At(x, y, 58)},
                            0xFF2E6A34u);
        c.image.FillPolygon({c.At(x, y + 0.01f, 8), c.At(x + 0.25f, y - 0.25f, 8), c.At(x, y, 58)},
                            0xFF24562Au);
    }
    c.Box(0.95f, 0.95f, 1.8f, 1.8f, 0, 20, k.wall);
    for (float z = 4; z < 20; z += 5) // the logs of the walls
        c.Stroke(c.At(0.95f, 1.8f, z), c.At(1.8f, 1.8f, z), 1, Shade(k.wall, 50));
    c.Roof(0.95f, 0.95f, 1.8f, 1.8f, 20, 14, false, k.roof, k.wall);
    c.Windows(0.95f, 0.95f, 1.8f, 1.8f, true, 2, 2, 15, 0xFF3A2818u);
    // Cut logs, their ends towards the viewer.
    c.Box(0.15f, 1.3f, 0.8f, 1.85f, 0, 12, k.goods);
    for (int i = 0; i < 3; ++i) {
        const Point p = c.At(0.8f, 1.4f + 0.17f * float(i), 6);
        c.image.FillShape(
            int32_t(p.x) - 5, int32_t(p.y) - 5, int32_t(p.x) + 6, int32_t(p.y) + 6, 0xFFD8B080u,
            [p](float x, float y) { return (x - p.x) * (x - p.x) + (y - p.y) * (y - p.y) <= 16; });
    }
}

void PaintSawmill(Canvas& c, const FactoryLook& k) {
    Chimney(c, 1.55f, 0.55f, 60);
    c.Box(0.15f, 0.85f, 1.85f, 1.55f, 0, 22, k.wall);
    c.Roof(0.15f, 0.85f, 1.85f, 1.55f, 22, 12, true, k.roof, k.wall);
    c.Windows(0.15f, 0.85f, 1.85f, 1.55f, true, 4, 0, 16, 0xFF4A3828u);
    c.Box(0.25f, 1.65f, 0.9f, 1.95f, 0, 8, k.goods);
    c.Box(1.1f, 1.65f, 1.75f, 1.95f, 0, 12, k.goods);
}

void PaintFarm(Canvas& c, const FactoryLook& k) {
    c.Tank(1.5f, 0.5f, 0.2f, 0, 54, 0xFFD0D0C8u);
    c.Pyramid(1.3f, 0.3f, 1.7f, 0.7f, 54, 10, 0xFF909498u);
    c.Box(0.2f, 0.25f, 0.9f, 1.3f, 0, 24, 0xFFB05040u);
    c.Roof(0.2f, 0.25f, 0.9f, 1.3f, 24, 16, false, 0xFF6A3028u, 0xFFB05040u);
    c.Windows(0.2f, 0.25f, 0.9f, 1.3f, true, 1, 0, 18, 0xFF503028u);
    c.Box(1.05f, 1.1f, 1.8f, 1.8f, 0, 20, k.wall);
    c.Roof(1.05f, 1.1f, 1.8f, 1.8f, 20, 14, false, k.roof, k.wall);
    c.Windows(1.05f, 1.1f, 1.8f, 1.8f, true, 2, 7, 15, kWindow);
    c.Windows(1.05f, 1.1f, 1.8f, 1.8f, false, 2, 7, 15, kWindow);
}

void PaintMill(Canvas& c, const FactoryLook& k) {
    c.Box(1.5f, 1.2f, 1.85f, 1.85f, 0, 16, k.wall);
    c.Roof(1.5f, 1.2f, 1.85f, 1.85f, 16, 8, false, k.roof, k.wall);
    c.Box(0.5f, 0.5f, 1.45f, 1.45f, 0, 50, k.wall);
    c.Roof(0.5f, 0.5f, 1.45f, 1.45f, 50, 16, true, k.roof, k.wall);
    c.Windows(0.5f, 0.5f, 1.45f, 1.45f, true, 3, 28, 38, kWindow);
    c.Windows(0.5f, 0.5f, 1.45f, 1.45f, false, 3, 28, 38, kWindow);
    c.Windows(0.5f, 0.5f, 1.45f, 1.45f, true, 1, 0, 16, 0xFF5A4030u);
    // The sails on the front, a cross of four with their cloth.
    const Point hub = c.At(0.97f, 1.55f, 40);
    const float arms[4][2] = {{34, -16}, {-34, 16}, {16, 30}, {-16, -30}};
    for (const auto& arm : arms) {
        const Point end{hub.x + arm[0], hub.y + arm[1]};
        const Point mid{hub.x + arm[0] * 0.35f, hub.y + arm[1] * 0.35f};
        const float sx = arm[1] * 0.22f, sy = -arm[0] * 0.22f;
        c.Quad(mid, end, {end.x + sx, end.y + sy}, {mid.x + sx, mid.y + sy}, 0xFFF0ECE0u);
        c.Stroke(hub, end, 2, 0xFF5A4030u);
    }
}

void PaintRanch(Canvas& c, const FactoryLook& k) {
    c.Box(1.45f, 0.2f, 1.85f, 0.6f, 0, 8, 0xFF8A8070u); // the water trough
    c.Box(0.4f, 0.6f, 1.7f, 1.7f, 0, 26, k.wall);
    c.Roof(0.4f, 0.6f, 1.7f, 1.7f, 26, 16, true, k.roof, k.wall);
    c.Windows(0.4f, 0.6f, 1.7f, 1.7f, true, 1, 0, 20, 0xFFF0E8E0u);
    c.Windows(0.4f, 0.6f, 1.7f, 1.7f, true, 1, 2, 18, 0xFF503028u);
    c.Windows(0.4f, 0.6f, 1.7f, 1.7f, false, 3, 12, 18, kWindow);
}

void PaintBrewery(Canvas& c, const FactoryLook& k) {
    Chimney(c, 1.5f, 0.45f, 74);
    for (const auto& [x, y] : {std::pair{0.3f, 0.4f}, {0.55f, 0.35f}, {0.35f, 0.65f}})
        c.Tank(x, y, 0.09f, 0, 12, k.goods);
    c.Box(0.3f, 0.9f, 1.8f, 1.8f, 0, 30, k.wall);
    c.Box(0.3f, 0.9f, 1.8f, 1.8f, 30, 33, Shade(k.wall, 80));
    c.Box(0.45f, 1.05f, 0.95f, 1.55f, 33, 48, k.wall);
    c.Pyramid(0.45f, 1.05f, 0.95f, 1.55f, 48, 18, k.roof);
    c.Windows(0.3f, 0.9f, 1.8f, 1.8f, true, 4, 12, 24, kWindow);
    c.Windows(0.3f, 0.9f, 1.8f, 1.8f, false, 3, 12, 24, kWindow);
}

void PaintHall(Canvas& c, const FactoryLook& k) {
    c.Box(0.2f, 0.2f, 1.8f, 1.8f, 0, 24, k.wall);
    c.Windows(0.2f, 0.2f, 1.8f, 1.8f, true, 5, 4, 20, 0xFF88B0D0u);
    c.Windows(0.2f, 0.2f, 1.8f, 1.8f, false, 5, 4, 20, 0xFF88B0D0u);
    c.Roof(0.2f, 0.2f, 1.8f, 1.8f, 24, 20, true, k.roof, k.wall);
    for (float x : {0.3f, 1.7f}) {
        const Point foot = c.At(x, 1.0f, 44), tip = c.At(x, 1.0f, 64);
        c.Stroke(foot, tip, 1.5f, 0xFF404040u);
        c.Quad(tip, {tip.x + 12, tip.y + 2}, {tip.x + 12, tip.y + 9}, {tip.x, tip.y + 7}, 0xFFD04030u);
    }
}

constexpr FactoryLook kLooks[] = {
    {0, "coalpit", kBrick, 0xFF5A5E66u, 0xFF6A6458u, 0xFF2A2A2Cu, PaintMine},
    {1, "ironworks", 0xFF7A808Au, 0xFF4C5058u, 0xFF7A7268u, 0xFF8A5040u, PaintWorks},
    {2, "timbercamp", 0xFF8A5A30u, 0xFF5A3A20u, 0xFF8A7A5Au, 0xFFA07040u, PaintTimberCamp},
    {3, "sawmill", 0xFFC09860u, 0xFF706050u, 0xFF9A8A68u, 0xFFE0C080u, PaintSawmill},
    {4, "grainfarm", 0xFFE8E0D0u, 0xFFB04030u, 0xFF9A8C60u, 0xFFE0B848u, PaintFarm},
    {5, "flourmill", 0xFFE0D8C0u, 0xFF806050u, 0xFF9A9480u, 0xFFF4F0E8u, PaintMill},
    {6, "cattleranch", 0xFFA84A38u, 0xFF5A5A5Au, 0xFF8A8A58u, 0xFFC8B060u, PaintRanch},
    {7, "brewery", 0xFFB86A48u, 0xFF5AA090u, 0xFF8A8070u, 0xFF8A5A30u, PaintBrewery},
    {8, "exhibitionhall", 0xFFD8DCE0u, 0xFFA8C8E0u, 0xFFA0A098u, 0xFFC0C0C0u, PaintHall},
};
// A row of the Factory table that has no look of its own takes this one.
constexpr FactoryLook kPlainLook = {-1,          "factory",   0xFFB0A898u, 0xFF605850u,
                                    0xFF8A8070u, 0xFF909090u, PaintWorks};

const FactoryLook& LookOf(int32_t row) {
    for (const FactoryLook& look : kLooks)
        if (look.row == row)
            return look;
    return kPlainLook;
}

std::string FileName(const char* folder, int32_t number, int32_t frame, int32_t a, int32_t b,
                     const char* name) {
    char out[96];
    std::snprintf(out, sizeof out, "gfx/%s/%03d_0_%02d_%02d_%02d_%s.tga", folder, number, frame, a, b, name);
    return out;
}

ArtImage FactoryBuilding(const FactoryLook& look) {
    Canvas c(kBuildingTiles, kBuildingTiles, 80);
    c.Ground(0.05f, 0.05f, 1.95f, 1.95f, look.ground);
    look.paint(c, look);
    return c.Done();
}

// How many pictures a yard's animation runs through (field B 1 to 3): a
// crate riding a belt across the yard.
constexpr int32_t kYardSteps = 3;
constexpr int32_t kYardModule = 3;

// The one-tile modules around the main building: 1 an annex, 2 a pile of
// the factory's goods, 3 a yard with crates; a yard's step 1 to kYardSteps
// adds the belt and the crate on it (step 0 is the still yard).
ArtImage FactoryModule(const FactoryLook& look, int32_t module, int32_t step = 0) {
    Canvas c(1, 1, 40);
    c.Ground(0.05f, 0.05f, 0.95f, 0.95f, look.ground);
    switch (module) {
    case 1:
        c.Box(0.2f, 0.2f, 0.8f, 0.8f, 0, 18, look.wall);
        c.Roof(0.2f, 0.2f, 0.8f, 0.8f, 18, 10, true, look.roof, look.wall);
        c.Windows(0.2f, 0.2f, 0.8f, 0.8f, true, 1, 0, 13, 0xFF4A3828u);
        c.Windows(0.2f, 0.2f, 0.8f, 0.8f, false, 1, 7, 13, kWindow);
        break;
    case 2:
        c.Pyramid(0.15f, 0.15f, 0.85f, 0.85f, 0, 30, look.goods);
        break;
    default:
        c.Box(0.2f, 0.25f, 0.45f, 0.5f, 0, 10, 0xFFB08A58u);
        c.Box(0.5f, 0.5f, 0.8f, 0.8f, 0, 12, 0xFFA07848u);
        c.Box(0.25f, 0.6f, 0.45f, 0.8f, 0, 8, 0xFFB08A58u);
        if (step > 0) {
            c.Box(0.5f, 0.22f, 0.9f, 0.4f, 0, 3, 0xFF505050u);
            const float x = 0.5f + 0.12f * float(step - 1);
            c.Box(x, 0.24f, x + 0.14f, 0.38f, 3, 11, 0xFF3A6AA8u);
        }
        break;
    }
    return c.Done();
}

// A crop farm's field at a growth stage: bare furrows, rows of young green,
// taller green, yellowing, ripe gold.
ArtImage CropField(int32_t stage) {
    static constexpr uint32_t kCrop[kFieldStages] = {0xFF6A4A2Eu, 0xFF8CC060u, 0xFF5E9A3Cu, 0xFFA8B448u,
                                                     0xFFDCB440u};
    static constexpr float kCover[kFieldStages] = {0.35f, 0.2f, 0.55f, 0.8f, 0.9f};
    static constexpr float kHeight[kFieldStages] = {0, 1, 3, 5, 6};
    Canvas c(kFieldTiles, kFieldTiles, 10);
    const float edge = 0.04f, end = float(kFieldTiles) - 0.04f;
    c.Ground(edge, edge, end, end, 0xFF7A5A38u);
    // Rows along the map's x axis, every fifth of a tile.
    for (float y = edge + 0.05f; y + 0.02f < end; y += 0.2f) {
        const float y1 = std::min(y + 0.2f * kCover[stage], end);
        const float z = kHeight[stage];
        if (z > 0)
            c.Quad(c.At(edge, y1), c.At(end, y1), c.At(end, y1, z), c.At(edge, y1, z),
                   Shade(kCrop[stage], 70));
        c.Quad(c.At(edge, y, z), c.At(end, y, z), c.At(end, y1, z), c.At(edge, y1, z), kCrop[stage]);
    }
    return c.Done();
}

// The fences, drawn on one side of a tile. The drawing places a fence's
// hotspot a little above and to the right of the tile's top corner, by
// side; these pictures are laid out so that the fence runs along the
// tile's edge from there: along the map's x axis (top and bottom edges) or
// its y axis (left and right edges).
constexpr int32_t kFenceWidth = 80, kFenceHeight = 44, kFenceHotX = 20, kFenceHotY = 4;

struct FenceLine {
    Point from, to;
};

FenceLine FenceRun(bool alongX) {
    const float hx = kFenceHotX, hy = kFenceHotY;
    if (alongX)
        return {{hx - 15, hy + 15}, {hx + 45, hy + 35}};
    return {{hx + 52, hy + 15}, {hx - 8, hy + 35}};
}

void FenceMarkers(ArtImage& image) {
    image.Set(kFenceHotX, 0, kKeyColour);
    image.Set(0, kFenceHotY, kKeyColour);
}

// A point along a fence's run, lifted by some pixels.
Point AlongFence(const FenceLine& run, float t, float lift) {
    return {run.from.x + (run.to.x - run.from.x) * t, run.from.y + (run.to.y - run.from.y) * t - lift};
}

// Posts and two rails of wood, the pasture fence of an animal farm.
ArtImage PastureFence(bool alongX) {
    ArtImage image(kFenceWidth, kFenceHeight);
    const FenceLine run = FenceRun(alongX);
    for (float lift : {5.0f, 10.0f})
        image.FillStroke(AlongFence(run, 0, lift), AlongFence(run, 1, lift), 2, 0xFFC8B090u);
    for (float t : {0.25f, 0.75f})
        image.FillStroke(AlongFence(run, t, -1), AlongFence(run, t, 13), 3, 0xFF8A6A48u);
    FenceMarkers(image);
    return image;
}

// Boards round a site where an attraction is being built; the sides
// towards the viewer carry a striped band.
ArtImage SiteHoarding(int32_t side) {
    ArtImage image(kFenceWidth, kFenceHeight);
    const FenceLine run = FenceRun(side == 0 || side == 2);
    const auto at = [&run](float t, float lift) { return AlongFence(run, t, lift); };
    image.FillPolygon({at(0, 0), at(1, 0), at(1, 16), at(0, 16)}, 0xFFD8C080u);
    for (int i = 1; i < 6; ++i)
        image.FillStroke(at(float(i) / 6, 0), at(float(i) / 6, 16), 1, 0xFFA89060u);
    if (side == 1 || side == 2) // the right and bottom edges face the viewer
        for (int i = 0; i < 6; i += 2)
            image.FillPolygon({at(float(i) / 6, 6), at(float(i + 1) / 6, 6), at(float(i + 1) / 6, 10),
                               at(float(i) / 6, 10)},
                              0xFFD04030u);
    image.FillStroke(at(0, 16), at(1, 16), 2, 0xFF806040u);
    FenceMarkers(image);
    return image;
}

void AddFactories(Pictures& out) {
    for (int32_t row = 0; row < FactoryTable::RowCount(); ++row) {
        const FactoryRow* f = FactoryTable::Find(row);
        // A town's centre stands on no tiles of its own and is not drawn.
        if (!f || f->FactoryTyp == kTownCentre)
            continue;
        const FactoryLook& look = LookOf(row);
        out.emplace_back(FileName("factories", row, 0, 0, 0, look.name), FactoryBuilding(look));
        if (f->FactoryTyp == kCropFarm)
            for (int32_t stage = 0; stage < kFieldStages; ++stage)
                out.emplace_back(FileName("factories", row, kCropFieldFrame, stage, 0, "field"),
                                 CropField(stage));
        if (f->FactoryTyp == kCropFarm || f->FactoryTyp == kAnimalFarm || f->FactoryTyp == kAttraction)
            continue;
        // The modules of the layout rows the type is built and grown with.
        std::set<int32_t> modules;
        for (int32_t size = f->SizeIndexStart; size <= f->SizeIndexStart + 2; ++size) {
            const FactoryLayoutRow* layout = FactoryLayoutTable::Find(size);
            if (!layout)
                continue;
            for (const ValueTable* list : {&layout->LayoutLeft, &layout->LayoutRight})
                for (uint32_t r = 0; r < list->RowCount(); ++r)
                    for (uint32_t k = 0; k < list->ColumnCount() && list->IntCell(k, r) != -1; ++k)
                        modules.insert(list->IntCell(k, r));
        }
        for (int32_t v : modules) {
            if (v <= 0 || v >= 256)
                continue;
            out.emplace_back(FileName("factories", row, v, 0, 0, look.name), FactoryModule(look, v));
            if (v == kYardModule)
                for (int32_t step = 1; step <= kYardSteps; ++step)
                    out.emplace_back(FileName("factories", row, v, 0, step, look.name),
                                     FactoryModule(look, v, step));
        }
    }
    for (int32_t fieldA : {0, 1})
        out.emplace_back(FileName("fences", 2, 0, fieldA, 0, "pasture"), PastureFence(fieldA == 0));
    for (int32_t side = 0; side < 4; ++side)
        out.emplace_back(FileName("fences", 7, 0, side, 0, "hoarding"), SiteHoarding(side));
}

// The name sign over a tile: its posts (frame 0), the board (4) and the
// board's top rail (5), all standing on the tile's bottom corner, the board
// under the name written from the tile's top corner.
void AddSigns(Pictures& out) {
    constexpr int32_t kW = 128, kH = 56, kHotX = 6, kHotY = 52;
    const auto sign = [&](int32_t frame) {
        ArtImage image(kW, kH);
        const float left = kHotX - 4, right = kHotX + 110, top = kHotY - 44, bottom = kHotY - 24;
        if (frame == 0) {
            for (float x : {left + 10, right - 10})
                image.FillPolygon({{x - 2, bottom}, {x + 2, bottom}, {x + 2, kHotY - 2}, {x - 2, kHotY - 2}},
                                  0xFF6A4A30u);
        } else if (frame == 4) {
            image.FillPolygon({{left, top}, {right, top}, {right, bottom}, {left, bottom}}, 0xFFE8E0C8u);
            image.FillPolygon(
                {{left + 2, top + 2}, {right - 2, top + 2}, {right - 2, bottom - 2}, {left + 2, bottom - 2}},
                0xFF2E5236u);
        } else {
            image.FillPolygon(
                {{left - 2, top - 3}, {right + 2, top - 3}, {right + 2, top + 1}, {left - 2, top + 1}},
                0xFF6A4A30u);
        }
        image.Set(kHotX, 0, kKeyColour);
        image.Set(kHotX + 60, 0, kKeyColour); // a footprint of one tile
        image.Set(0, kHotY, kKeyColour);
        return image;
    };
    for (int32_t frame : {0, 4, 5})
        out.emplace_back(FileName("signs", 6, frame, 0, 0, "namesign"), sign(frame));
    // A town's name sign over its centre: a left end (frame 0), a middle
    // piece laid as often as the name needs (1) and a right end (2), one
    // board of equal height floating over the tile's point.
    const auto townSign = [&](int32_t frame) {
        constexpr int32_t kPieceH = 40, kTop = 6, kBottom = 30, kPieceHotY = 39;
        const int32_t w = frame == 1 ? 16 : 12;
        ArtImage image(w, kPieceH);
        const float l = frame == 0 ? 3.0f : 0.0f, r = frame == 2 ? float(w) - 3.0f : float(w);
        image.FillPolygon({{l, kTop}, {r, kTop}, {r, kBottom}, {l, kBottom}}, 0xFF5A3E26u);
        const float il = frame == 0 ? l + 2 : l, ir = frame == 2 ? r - 2 : r;
        image.FillPolygon({{il, kTop + 2}, {ir, kTop + 2}, {ir, kBottom - 2}, {il, kBottom - 2}},
                          0xFF8C2A22u);
        image.Set(0, 0, kKeyColour);
        image.Set(w - 1, 0, kKeyColour);
        image.Set(0, kPieceHotY, kKeyColour);
        return image;
    };
    for (int32_t frame : {0, 1, 2})
        out.emplace_back(FileName("signs", 5, frame, 0, 0, "townsign"), townSign(frame));
    // The markers over a car's cargo icon: an arrow up and an arrow down.
    for (int32_t number : {1, 2}) {
        ArtImage image(16, 16);
        const uint32_t colour = number == 1 ? 0xFF40A050u : 0xFFE08030u;
        image.FillShape(0, 0, 16, 16, 0xFF202020u,
                        [](float x, float y) { return (x - 8) * (x - 8) + (y - 8) * (y - 8) <= 64; });
        image.FillShape(0, 0, 16, 16, colour,
                        [](float x, float y) { return (x - 8) * (x - 8) + (y - 8) * (y - 8) <= 42; });
        const float d = number == 1 ? -1.0f : 1.0f;
        image.FillPolygon({{8, 8 + 5 * d}, {12, 8 - 1 * d}, {4, 8 - 1 * d}}, 0xFFFFFFFFu);
        image.FillPolygon({{7, 8 - 1 * d}, {9, 8 - 1 * d}, {9, 8 - 5 * d}, {7, 8 - 5 * d}}, 0xFFFFFFFFu);
        out.emplace_back(FileName("signs", number, 0, 0, 0, "marker"), std::move(image));
    }
}

// The companies' icons, one per graphic number a company can take (one
// per player slot at most): a flag on a pole, standing on the tile's bottom
// corner, each of its own colour and emblem.
constexpr int32_t kCompanyGraphics = int32_t(kPlayerSlotCount);

void AddCompanyIcons(Pictures& out) {
    static constexpr uint32_t kFlags[] = {0xFFD03830u, 0xFF3860C8u, 0xFFE8C030u, 0xFF38A048u, 0xFF9050B0u};
    static_assert(std::size(kFlags) >= size_t(kCompanyGraphics));
    for (int32_t g = 0; g < kCompanyGraphics; ++g) {
        ArtImage image(40, 56);
        image.FillPolygon({{18, 4}, {20, 4}, {20, 55}, {18, 55}}, 0xFF505050u);
        image.FillPolygon({{20, 5}, {39, 7}, {39, 22}, {20, 20}}, 0xFF202020u);
        image.FillPolygon({{21, 6}, {38, 8}, {38, 21}, {21, 19}}, kFlags[g]);
        const Point m{29.5f, 13.5f};
        const uint32_t white = 0xFFF8F8F0u;
        switch (g) {
        case 0:
            image.FillShape(20, 4, 40, 24, white, [m](float x, float y) {
                return (x - m.x) * (x - m.x) + (y - m.y) * (y - m.y) <= 12;
            });
            break;
        case 1:
            image.FillPolygon({{m.x, m.y - 5}, {m.x + 5, m.y}, {m.x, m.y + 5}, {m.x - 5, m.y}}, white);
            break;
        case 2:
            image.FillPolygon({{23, 12}, {36, 13.5f}, {36, 16}, {23, 14.5f}}, 0xFF302820u);
            break;
        case 3:
            image.FillPolygon({{m.x, m.y - 5}, {m.x + 5, m.y + 4}, {m.x - 5, m.y + 4}}, white);
            break;
        default:
            image.FillPolygon(
                {{m.x - 5, m.y - 1}, {m.x + 5, m.y - 1}, {m.x + 5, m.y + 1}, {m.x - 5, m.y + 1}}, white);
            image.FillPolygon(
                {{m.x - 1, m.y - 5}, {m.x + 1, m.y - 5}, {m.x + 1, m.y + 5}, {m.x - 1, m.y + 5}}, white);
            break;
        }
        out.emplace_back(FileName("icons", g, 0, 0, 0, "company"), std::move(image));
    }
}

// A soft round puff of a colour: solid in its middle, fading to its rim.
void Puff(ArtImage& image, float cx, float cy, float radius, uint32_t colour, uint32_t alpha) {
    for (int ring = 4; ring >= 1; --ring) {
        const float r = radius * float(ring) / 4;
        image.FillShape(int32_t(cx - r) - 1, int32_t(cy - r) - 1, int32_t(cx + r) + 2, int32_t(cy + r) + 2,
                        WithAlpha(colour, alpha * uint32_t(5 - ring) / 4), [cx, cy, r](float x, float y) {
                            return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
                        });
    }
}

// The factories' smoke (set 7, number 4, frame = the look of the
// SmokePosition rows, field B = the step of eight): puffs that rise from
// the picture's bottom middle, growing and thinning; 1 dark smoke, 2 grey,
// 3 white steam. The rows' offsets put that point on a chimney's top.
void AddSmoke(Pictures& out) {
    constexpr int32_t kW = 32, kH = 48, kSteps = 8;
    static constexpr uint32_t kSmokeColours[] = {0xFF606060u, 0xFF484848u, 0xFFA0A0A0u, 0xFFF4F4F4u};
    std::set<int32_t> looks;
    for (int32_t row = 0; row < FactoryTable::RowCount(); ++row) {
        const FactoryRow* f = FactoryTable::Find(row);
        for (uint32_t r = 0; f && f->SmokePosition.ColumnCount() >= 2 && r < f->SmokePosition.RowCount(); ++r)
            looks.insert(int32_t(f->SmokePosition.CellOr(1, r, -1.0f)));
    }
    for (int32_t look : looks) {
        if (look < 0 || look > 255)
            continue;
        const uint32_t colour = kSmokeColours[size_t(look) % std::size(kSmokeColours)];
        for (int32_t step = 0; step < kSteps; ++step) {
            ArtImage image(kW, kH);
            for (int k = 0; k < 3; ++k) {
                const float rise = float((step * 2 + k * 5) % 15) / 15.0f; // 0 at the chimney, 1 at the top
                const float radius = 4.0f + 8.0f * rise;
                Puff(image, 16.0f + 3.0f * rise, float(kH) - 5.0f - rise * 30.0f, radius, colour,
                     uint32_t(240.0f * (1.0f - 0.8f * rise)));
            }
            out.emplace_back(FileName("fences", 4, look, 0, step, "smoke"), std::move(image));
        }
    }
}

// The engines' smoke (set 7, number 1, frame = the Vehicle rows'
// SmokeType, field B = the step of eight): a white puff, which the drawing
// tints by the engine's condition, its billows turning as the steps go.
void AddEngineSmoke(Pictures& out) {
    constexpr int32_t kSize = 32, kSteps = 8;
    std::set<int32_t> types;
    for (int32_t row = 0; row < VehicleTable::RowCount(); ++row)
        if (const VehicleRow* v = VehicleTable::Find(row); v && v->SmokeType >= 0 && v->SmokeType <= 99)
            types.insert(v->SmokeType);
    for (int32_t type : types) {
        for (int32_t step = 0; step < kSteps; ++step) {
            ArtImage image(kSize, kSize);
            // Eight points on a ring, a third of it apart for the three billows.
            static constexpr float kRingX[8] = {6, 4, 0, -4, -6, -4, 0, 4};
            static constexpr float kRingY[8] = {0, 3, 4, 3, 0, -3, -4, -3};
            Puff(image, 16, 18, 11, 0xFFFFFFFFu, 0xC0);
            for (int k = 0; k < 3; ++k) {
                const int32_t at = (step + k * 3) % 8;
                Puff(image, 16.0f + kRingX[at], 18.0f + kRingY[at], 6, 0xFFFFFFFFu, 0xA0);
            }
            out.emplace_back(FileName("fences", 1, type, 0, step, "puff"), std::move(image));
        }
    }
}

// The route construction workers (set 7, number 6, frame = the
// RouteConstructionWorker row, field B = the step): a worker in a helmet
// of the row's colour swinging a pick on one tile, the pick up and down
// over the steps.
void AddConstructionWorkers(Pictures& out) {
    static constexpr uint32_t kHelmets[] = {0xFFF0C020u, 0xFFE06020u, 0xFFF0F0F0u};
    // The pick's head over the steps of a swing: up, down to the ground, up.
    static constexpr float kPickX[8] = {8, 10, 13, 15, 16, 15, 13, 10};
    static constexpr float kPickY[8] = {-14, -11, -7, -3, 0, -3, -7, -11};
    for (int32_t row = 0; row < RouteConstructionWorkerTable::RowCount(); ++row) {
        const RouteConstructionWorkerRow* w = RouteConstructionWorkerTable::Find(row);
        if (!w)
            continue;
        const int32_t steps = std::clamp(w->NrOfFrames, 0, 64);
        for (int32_t step = 0; step < steps; ++step) {
            Canvas c(1, 1, 40);
            const Point foot = c.At(0.5f, 0.5f);
            const float x = foot.x, y = foot.y;
            // Legs, body, head and helmet.
            c.image.FillPolygon({{x - 4, y}, {x - 1, y}, {x - 1, y - 12}, {x - 4, y - 12}}, 0xFF304060u);
            c.image.FillPolygon({{x + 1, y}, {x + 4, y}, {x + 4, y - 12}, {x + 1, y - 12}}, 0xFF304060u);
            c.image.FillPolygon({{x - 5, y - 12}, {x + 5, y - 12}, {x + 4, y - 24}, {x - 4, y - 24}},
                                0xFFE08030u);
            c.image.FillShape(int32_t(x) - 4, int32_t(y) - 32, int32_t(x) + 4, int32_t(y) - 24, 0xFFE0B090u,
                              [x, y](float px, float py) {
                                  return (px - x) * (px - x) + (py - y + 28) * (py - y + 28) <= 12;
                              });
            const uint32_t helmet = kHelmets[size_t(row) % std::size(kHelmets)];
            c.image.FillPolygon({{x - 4, y - 29}, {x + 4, y - 29}, {x + 3, y - 33}, {x - 3, y - 33}}, helmet);
            // The pick: a handle from the shoulder to its head.
            const size_t s = size_t(step) % 8;
            const float hx = x + kPickX[s], hy = y + kPickY[s];
            c.image.FillPolygon({{x + 3, y - 21}, {x + 5, y - 22}, {hx + 1, hy - 1}, {hx - 1, hy}},
                                0xFF805030u);
            c.image.FillPolygon({{hx - 4, hy - 1}, {hx + 4, hy - 2}, {hx + 4, hy}, {hx - 4, hy + 1}},
                                0xFF707880u);
            out.emplace_back(FileName("fences", kConstructionWorkerPicture, row, 0, step, "worker"),
                             c.Done());
        }
    }
}

// The explosions (effect set 7, number 0, frame = the Explosion row, field
// B = the step): a fireball that swells and turns to smoke.
void AddExplosions(Pictures& out) {
    constexpr int32_t kSize = 64;
    for (int32_t row = 0; row < ExplosionTable::RowCount(); ++row) {
        const ExplosionRow* e = ExplosionTable::Find(row);
        if (!e)
            continue;
        const int32_t steps = std::clamp(e->NrOfFrames, 0, 256);
        for (int32_t step = 0; step < steps; ++step) {
            const float t = steps > 1 ? float(step) / float(steps - 1) : 0.0f;
            ArtImage image(kSize, kSize);
            const uint32_t smoke = uint32_t(200.0f * (1.0f - t * 0.6f));
            Puff(image, 32, 40 - 12 * t, 10 + 18 * t, 0xFF707070u, smoke);
            if (t < 0.7f) {
                const uint32_t fire = uint32_t(255.0f * (1.0f - t / 0.7f));
                Puff(image, 32, 42 - 8 * t, 8 + 14 * t, 0xFFF08020u, fire);
                Puff(image, 32, 44 - 8 * t, 4 + 8 * t, 0xFFFFE060u, fire);
            }
            out.emplace_back(FileName("fences", 0, row, 0, step, "explosion"), std::move(image));
        }
    }
}

// The spray of the spray sources (set 7, number 3, frame = the Gischt row):
// a white splash for the first image, a ring of foam for the second, which
// the drawing stretches and fades.
void AddSpray(Pictures& out) {
    constexpr int32_t kSize = 32;
    for (int32_t row = 0; row < GischtTable::RowCount(); ++row) {
        if (!GischtTable::Find(row))
            continue;
        ArtImage splash(kSize, kSize);
        Puff(splash, 16, 16, 15, 0xFFFFFFFFu, 0xE0);
        out.emplace_back(FileName("fences", 3, row, 0, 0, "spray"), std::move(splash));
        ArtImage foam(kSize, kSize);
        foam.FillShape(0, 0, kSize, kSize, 0xB0FFFFFFu, [](float x, float y) {
            const float d = (x - 16) * (x - 16) + (y - 16) * (y - 16);
            return d <= 225 && d >= 100;
        });
        out.emplace_back(FileName("fences", 3, row, 1, 0, "spray"), std::move(foam));
    }
}

// The landscape extras (their own folder): a small figure per Gimmick row,
// rotation (field A) and animation step (field B), with its shadow (frame
// 1) for those that walk on the map; the figures that fall down the screen
// have none. The look follows the kind: a plain figure for the walkers and
// swimmers, a deer among the trees, a bird in the air (its shadow on the
// ground far below), a hiker on a long way, a boat under sail, a falling
// leaf on the screen.
enum class ExtraLook { kFigure, kDeer, kBird, kHiker, kBoat, kLeaf };

ExtraLook LookOf(const GimmickRow& g, const GimmickCategoryRow* category) {
    const int32_t movement = category ? category->Movement : 0;
    if (movement == kScreenExtraMovement)
        return ExtraLook::kLeaf;
    if (movement == 3)
        return ExtraLook::kBird;
    if (movement == 2)
        return ExtraLook::kDeer;
    if (g.MovingMethod == 1)
        return movement == 1 ? ExtraLook::kBoat : ExtraLook::kHiker;
    return ExtraLook::kFigure;
}

// One picture of an extra facing rotation r at step a, on a 32 x 32 canvas
// whose ground point is (16, 22).
ArtImage ExtraPicture(ExtraLook look, int32_t row, int32_t r, int32_t a) {
    static constexpr float kHeadX[4] = {-5, -7, 5, 7}, kHeadY[4] = {2, -2, -2, 2};
    static constexpr uint32_t kColours[] = {0xFFE8E0D0u, 0xFF8A6040u, 0xFF606870u, 0xFFC0A060u};
    ArtImage image(32, 32);
    const float bob = float(a % 2);
    // Where the figure faces: left (-1) or right (+1) on the screen.
    const float side = kHeadX[r % 4] < 0 ? -1.0f : 1.0f;
    switch (look) {
    case ExtraLook::kFigure: {
        const uint32_t colour = kColours[size_t(row) % std::size(kColours)];
        Puff(image, 16, 22 - bob, 7, colour, 0xFF);
        Puff(image, 16 + kHeadX[r % 4], 18 + kHeadY[r % 4] - bob, 4, Shade(colour, 80), 0xFF);
        break;
    }
    case ExtraLook::kDeer: {
        constexpr uint32_t kCoat = 0xFF9A6234u;
        const float stride = a % 2 ? 2.0f : 0.0f;
        for (float leg : {-5.0f, 4.0f}) {
            image.FillStroke({16 + leg - stride, 18}, {16 + leg - stride, 26}, 1.6f, 0xFF5A3A20u);
            image.FillStroke({16 + leg + 1 + stride, 18}, {16 + leg + 1 + stride, 26}, 1.6f, 0xFF5A3A20u);
        }
        image.FillShape(0, 0, 32, 32, kCoat, [](float x, float y) {
            return (x - 16) * (x - 16) / 64 + (y - 16) * (y - 16) / 12 <= 1;
        });
        const float hx = 16 + side * 9;
        image.FillStroke({16 + side * 6, 15}, {hx, 9}, 2.5f, kCoat);
        Puff(image, hx + side, 8, 2.5f, Shade(kCoat, 85), 0xFF);
        image.FillStroke({hx, 6}, {hx - side * 2, 2}, 1.0f, 0xFF5A3A20u);
        break;
    }
    case ExtraLook::kBird: {
        // High above the ground, the wings up and down over the steps.
        constexpr uint32_t kFeathers = 0xFF303438u;
        const float tip = a % 2 ? 2.0f : -4.0f;
        image.FillStroke({16, 6}, {8, 6 + tip}, 1.8f, kFeathers);
        image.FillStroke({16, 6}, {24, 6 + tip}, 1.8f, kFeathers);
        Puff(image, 16, 6, 2.2f, kFeathers, 0xFF);
        image.Set(int32_t(16 + side * 2), 6, 0xFFE0A020u);
        break;
    }
    case ExtraLook::kHiker: {
        // Legs apart and together, a rucksack on the back.
        const float stride = a % 2 ? 3.0f : 1.0f;
        image.FillStroke({16, 18}, {16 - stride, 26}, 2.0f, 0xFF40506Au);
        image.FillStroke({16, 18}, {16 + stride, 26}, 2.0f, 0xFF40506Au);
        image.FillPolygon({{12.5f, 18}, {19.5f, 18}, {19, 9}, {13, 9}}, 0xFF3A7A48u);
        image.FillPolygon(
            {{16 - side * 3, 10}, {16 - side * 7, 11}, {16 - side * 7, 17}, {16 - side * 3, 17}},
            0xFFB04030u);
        Puff(image, 16, 6, 3, 0xFFE0B090u, 0xFF);
        image.FillStroke({16 + side * 5, 12}, {16 + side * 7, 26}, 1.0f, 0xFF6A4A2Au);
        break;
    }
    case ExtraLook::kBoat: {
        // A hull on the water and a white sail that fills and slackens.
        image.FillPolygon({{6, 20}, {26, 20}, {23, 25}, {9, 25}}, 0xFF7A4A28u);
        image.FillStroke({16, 20}, {16, 4}, 1.2f, 0xFF5A3A20u);
        const float belly = a % 2 ? 2.0f : 0.0f;
        image.FillPolygon({{16 + side, 5}, {16 + side, 18}, {16 + side * (9 + belly), 18}}, 0xFFF4F4EEu);
        Puff(image, 16, 26, 3, 0xFFFFFFFFu, 0x90);
        break;
    }
    case ExtraLook::kLeaf: {
        // Tilting one way and the other as it falls.
        const float tilt = a % 2 ? 4.0f : -4.0f;
        image.FillPolygon({{16 - tilt, 6}, {23, 16}, {16 + tilt, 26}, {9, 16}}, 0xFFD07A22u);
        image.FillStroke({16 - tilt, 6}, {16 + tilt, 28}, 1.0f, 0xFF7A4A18u);
        break;
    }
    }
    return image;
}

void AddLandscapeExtras(Pictures& out) {
    constexpr int32_t kW = 32, kH = 32;
    for (int32_t row = 0; row < GimmickTable::RowCount(); ++row) {
        const GimmickRow* g = GimmickTable::Find(row);
        if (!g)
            continue;
        const GimmickCategoryRow* category = GimmickCategoryTable::Find(g->Category);
        const ExtraLook look = LookOf(*g, category);
        const bool onScreen = look == ExtraLook::kLeaf;
        // A bird's shadow is a small dot: it flies high.
        const float shadowW = look == ExtraLook::kBird ? 3.0f : 8.0f;
        for (int32_t r = 0; r < std::clamp(g->NrOfRotations, 1, 256); ++r)
            for (int32_t a = 0; a < std::clamp(g->NrOfAnimPerRot, 1, 256); ++a) {
                char name[64];
                std::snprintf(name, sizeof name, "gfx/extras/%03d_0_00_%02d_%02d_extra.tga", row, r, a);
                out.emplace_back(name, ExtraPicture(look, row, r, a));
                if (onScreen)
                    continue;
                ArtImage shadow(kW, kH);
                shadow.FillShape(0, 0, kW, kH, 0x60000000u, [shadowW](float x, float y) {
                    return (x - 16) * (x - 16) / (shadowW * shadowW) + (y - 28) * (y - 28) / 9 <= 1;
                });
                std::snprintf(name, sizeof name, "gfx/extras/%03d_0_01_%02d_%02d_shadow.tga", row, r, a);
                out.emplace_back(name, std::move(shadow));
            }
    }
    // What the kind's pictures fall back to: a plain white figure.
    ArtImage dummy(kW, kH);
    Puff(dummy, 16, 22, 7, 0xFFFFFFFFu, 0xFF);
    out.emplace_back("gfx/extras/dummy.tga", std::move(dummy));
}

// The islands' decorations: conifers (1), broadleaf trees (2) and rocks
// (3), four looks each, in the four seasons of the TreeColor rows (0
// spring, 1 summer, 2 autumn, 3 winter). Each stands in the middle of its
// tile: the hotspot is the tile's bottom corner, half a tile below.
void AddTrees(Pictures& out) {
    constexpr int32_t kW = 64, kH = 112, kHotX = 32, kHotY = 108, kBase = kHotY - 30;
    const auto conifer = [&](int32_t look, int32_t season) {
        ArtImage image(kW, kH);
        const float height = 52.0f + float(look) * 6.0f, half = 14.0f + float(look % 2) * 3.0f;
        const float x = float(kHotX) + float(look - 2) * 2.0f;
        image.FillPolygon(
            {{x - 2, float(kBase) - 10}, {x + 2, float(kBase) - 10}, {x + 2, kBase}, {x - 2, kBase}},
            0xFF5A3A22u);
        static constexpr uint32_t kNeedles[4] = {0xFF2F6B35u, 0xFF245A2Cu, 0xFF2B5A30u, 0xFF2A4C34u};
        for (int32_t tier = 0; tier < 3; ++tier) {
            const float bottom = float(kBase) - 8 - float(tier) * height / 4, top = bottom - height / 2;
            const float w = half * (1.0f - float(tier) * 0.25f);
            image.FillPolygon({{x, top}, {x + w, bottom}, {x - w, bottom}}, kNeedles[season]);
            if (season == 3)
                image.FillPolygon({{x, top},
                                   {x + w * 0.45f, top + (bottom - top) * 0.45f},
                                   {x - w * 0.45f, top + (bottom - top) * 0.45f}},
                                  0xFFF2F4F8u);
        }
        image.Set(kHotX, 0, kKeyColour);
        image.Set(0, kHotY, kKeyColour);
        return image;
    };
    const auto broadleaf = [&](int32_t look, int32_t season) {
        ArtImage image(kW, kH);
        const float x = float(kHotX) + float(look - 2) * 2.0f, radius = 15.0f + float(look) * 2.0f;
        const float cy = float(kBase) - 18 - radius;
        image.FillPolygon({{x - 3, cy}, {x + 3, cy}, {x + 3, kBase}, {x - 3, kBase}}, 0xFF5E3F26u);
        if (season == 3) {
            // Bare branches in winter.
            for (int32_t b = -2; b <= 2; ++b)
                image.FillStroke({x, cy + 8}, {x + float(b) * radius / 2.2f, cy - radius * 0.7f}, 1.6f,
                                 0xFF5E3F26u);
        } else {
            static constexpr uint32_t kLeaves[3] = {0xFF6FAE45u, 0xFF3F8A34u, 0xFFC8782Au};
            image.FillShape(0, 0, kW, kH, kLeaves[season], [&](float px, float py) {
                const float dx = (px - x) / radius, dy = (py - cy) / (radius * 0.85f);
                return dx * dx + dy * dy <= 1.0f;
            });
            if (season == 0)
                for (int32_t k = 0; k < 6; ++k)
                    image.Set(int32_t(x) - 9 + 3 * k, int32_t(cy) - 6 + (k * 7) % 11, 0xFFF4D0E0u);
        }
        image.Set(kHotX, 0, kKeyColour);
        image.Set(0, kHotY, kKeyColour);
        return image;
    };
    const auto rocks = [&](int32_t look, int32_t season) {
        ArtImage image(kW, kH);
        const float x = float(kHotX) + float(look - 2) * 3.0f, y = float(kBase) + 4;
        const float w = 12.0f + float(look) * 2.0f;
        image.FillPolygon(
            {{x - w, y}, {x - w * 0.6f, y - 12}, {x + w * 0.2f, y - 16}, {x + w, y - 6}, {x + w * 0.8f, y}},
            0xFF8A8680u);
        image.FillPolygon({{x - w * 0.6f, y - 12}, {x + w * 0.2f, y - 16}, {x + w * 0.1f, y - 8}},
                          0xFFA8A49Cu);
        if (season == 3)
            image.FillPolygon({{x - w * 0.6f, y - 12},
                               {x + w * 0.2f, y - 16},
                               {x + w * 0.6f, y - 12},
                               {x - w * 0.2f, y - 10}},
                              0xFFF2F4F8u);
        image.Set(kHotX, 0, kKeyColour);
        image.Set(0, kHotY, kKeyColour);
        return image;
    };
    for (int32_t look = 0; look < 4; ++look)
        for (int32_t season = 0; season < 4; ++season) {
            out.emplace_back(FileName("trees", 1, look, season, 0, "conifer"), conifer(look, season));
            out.emplace_back(FileName("trees", 2, look, season, 0, "broadleaf"), broadleaf(look, season));
            out.emplace_back(FileName("trees", 3, look, season, 0, "rocks"), rocks(look, season));
        }
}

} // namespace

Pictures PaintWorks() {
    Pictures out;
    AddFactories(out);
    AddSigns(out);
    AddTrees(out);
    AddCompanyIcons(out);
    AddSmoke(out);
    AddEngineSmoke(out);
    AddConstructionWorkers(out);
    AddExplosions(out);
    AddSpray(out);
    AddLandscapeExtras(out);
    return out;
}

} // namespace mdtool::art
