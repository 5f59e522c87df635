#include "tools/mdtool/art_town.h"

#include "data/generated/route_tables.h"
#include "data/generated/terrain_tables.h"
#include "data/generated/town_tables.h"
#include "economy/city_config.h"
#include "tools/mdtool/art_raster.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>
#include <tuple>

namespace mdtool::art {
namespace {

// The footprints the game places these buildings on, in tiles a side.
constexpr int32_t kHouseSide = 1;
constexpr int32_t kSpecialSide = 2;
constexpr int32_t kHallSide = 2;
constexpr int32_t kHeadquarterSide = 3;
// The colour sub-folder of the houses' construction stages.
constexpr int32_t kStageFolder = 127;
// The headquarters' colour folders of regions 2 and 4 follow those of region 1.
constexpr int32_t kRegionFolderShift = 3;

uint32_t Shade(uint32_t colour, uint32_t percent) {
    uint32_t out = 0xFF000000u;
    for (int shift : {0, 8, 16})
        out |= std::min((colour >> shift & 0xFFu) * percent / 100u, 0xFFu) << shift;
    return out;
}

// A mix of two colours, t = 0 the first, 1 the second.
uint32_t Mix(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0xFF000000u;
    for (int shift : {0, 8, 16}) {
        const float c = float(a >> shift & 0xFFu) * (1 - t) + float(b >> shift & 0xFFu) * t;
        out |= uint32_t(std::clamp(c + 0.5f, 0.0f, 255.0f)) << shift;
    }
    return out;
}

// A point on the map, in tiles from the footprint's top corner, lifted by
// z pixels.
struct V3 {
    float x, y, z;
};

// A picture of a footprint of w x h tiles, painted with a depth buffer at
// 4 x 4 samples a pixel so that faces meet without seams and in front of
// one another whatever the order they come in. The picture is the
// footprint's width and `top` pixels higher than its diamond; the marker
// pixels give the engine the footprint's bottom corner and extent.
class Scene {
public:
    Scene(int32_t w, int32_t h, int32_t top)
        : w_(w), h_(h), top_(top), width_((w + h) * 60), height_((w + h) * 20 + top),
          canvas_(width_, height_), ground_(width_, height_) {}

    Point Project(const V3& p) const {
        return {(p.x - p.y) * 60.0f + float(h_) * 60.0f, (p.x + p.y) * 20.0f + float(top_) - p.z};
    }
    // Larger is nearer the viewer: a point and the points it hides differ
    // along (1, 1, 40), where this grows.
    static float Depth(const V3& p) { return p.x + p.y + p.z / 20.0f; }

    // A flat convex polygon; `bias` brings details on a face in front of it.
    void Face(const std::vector<V3>& polygon, uint32_t colour, float bias = 0.0f) {
        for (size_t i = 1; i + 1 < polygon.size(); ++i)
            Triangle(polygon[0], polygon[i], polygon[i + 1], colour, bias);
    }

    // A patch on the ground under everything, with its own alpha.
    void Ground(const std::vector<V3>& polygon, uint32_t argb) {
        std::vector<Point> screen;
        for (const V3& p : polygon)
            screen.push_back(Project({p.x, p.y, 0}));
        ground_.FillPolygon(screen, argb);
    }

    int32_t W() const { return w_; }
    int32_t H() const { return h_; }

    ArtImage Finish() const {
        ArtImage image = ground_;
        canvas_.ResolveOnto(image);
        // Rows above everything painted but one are left out.
        int32_t first = 0;
        while (first < height_ && std::all_of(image.Pixels().begin() + ptrdiff_t(first) * width_,
                                              image.Pixels().begin() + ptrdiff_t(first + 1) * width_,
                                              [](uint32_t p) { return p >> 24 == 0; }))
            ++first;
        const int32_t crop = std::clamp(first - 1, 0, top_);
        ArtImage out(width_, height_ - crop);
        for (int32_t y = crop; y < height_; ++y)
            for (int32_t x = 0; x < width_; ++x)
                out.Set(x, y - crop, image.At(x, y));
        out.Set(w_ * 60 - 1, 0, kKeyColour);
        out.Set((w_ + h_) * 60 - 1, 0, kKeyColour);
        out.Set(0, top_ - crop + (w_ + h_) * 20 - 1, kKeyColour);
        return out;
    }

private:
    void Triangle(const V3& a, const V3& b, const V3& c, uint32_t colour, float bias) {
        canvas_.Fill(Project(a), Project(b), Project(c), Depth(a) + bias, Depth(b) + bias, Depth(c) + bias,
                     colour);
    }

    int32_t w_, h_, top_, width_, height_;
    DepthCanvas canvas_;
    ArtImage ground_;
};

// Light falls from the left of the picture and from above: of the two
// walls in sight, those facing +y are the lighter, those facing +x the
// darker.
constexpr uint32_t kLitSouth = 84, kLitEast = 62;

// A block from (x0, y0) to (x1, y1) between lifts z0 and z1: its two front
// walls and its top.
void Box(Scene& s, float x0, float y0, float x1, float y1, float z0, float z1, uint32_t wall, uint32_t top) {
    s.Face({{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}, top);
    s.Face({{x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}}, Shade(wall, kLitSouth));
    s.Face({{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}, Shade(wall, kLitEast));
}

// A roof plane's shade by where it faces (towards -y, +x, +y, -x).
enum class Facing { North, East, South, West };
uint32_t Lit(uint32_t colour, Facing f) {
    static constexpr uint32_t kPercent[4] = {80, 70, 92, 100};
    return Shade(colour, kPercent[int(f)]);
}

// A pitched roof over the block: the ridge along x (or y) in the middle,
// `rise` pixels over the eaves at z; the front gable in the wall's colour.
void GableRoof(Scene& s, float x0, float y0, float x1, float y1, float z, float rise, bool alongX,
               uint32_t roof, uint32_t wall) {
    constexpr float o = 0.03f; // overhang
    if (alongX) {
        const float m = (y0 + y1) / 2;
        s.Face({{x0 - o, y0 - o, z}, {x1 + o, y0 - o, z}, {x1 + o, m, z + rise}, {x0 - o, m, z + rise}},
               Lit(roof, Facing::North));
        s.Face({{x0 - o, m, z + rise}, {x1 + o, m, z + rise}, {x1 + o, y1 + o, z}, {x0 - o, y1 + o, z}},
               Lit(roof, Facing::South));
        s.Face({{x1, y0, z}, {x1, y1, z}, {x1, m, z + rise}}, Shade(wall, kLitEast));
    } else {
        const float m = (x0 + x1) / 2;
        s.Face({{x0 - o, y0 - o, z}, {m, y0 - o, z + rise}, {m, y1 + o, z + rise}, {x0 - o, y1 + o, z}},
               Lit(roof, Facing::West));
        s.Face({{m, y0 - o, z + rise}, {x1 + o, y0 - o, z}, {x1 + o, y1 + o, z}, {m, y1 + o, z + rise}},
               Lit(roof, Facing::East));
        s.Face({{x0, y1, z}, {x1, y1, z}, {m, y1, z + rise}}, Shade(wall, kLitSouth));
    }
}

// A hipped roof: four planes up to a ridge along the longer side (a point
// over a square).
void HipRoof(Scene& s, float x0, float y0, float x1, float y1, float z, float rise, uint32_t roof) {
    constexpr float o = 0.03f;
    x0 -= o, y0 -= o, x1 += o, y1 += o;
    const float mx = (x0 + x1) / 2, my = (y0 + y1) / 2, zr = z + rise;
    if (x1 - x0 >= y1 - y0) {
        const float d = (y1 - y0) / 2;
        const V3 a{x0 + d, my, zr}, b{x1 - d, my, zr};
        s.Face({{x0, y0, z}, {x1, y0, z}, b, a}, Lit(roof, Facing::North));
        s.Face({{x0, y1, z}, {x0, y0, z}, a}, Lit(roof, Facing::West));
        s.Face({{x1, y0, z}, {x1, y1, z}, b}, Lit(roof, Facing::East));
        s.Face({{x1, y1, z}, {x0, y1, z}, a, b}, Lit(roof, Facing::South));
    } else {
        const float d = (x1 - x0) / 2;
        const V3 a{mx, y0 + d, zr}, b{mx, y1 - d, zr};
        s.Face({{x0, y0, z}, {x1, y0, z}, a}, Lit(roof, Facing::North));
        s.Face({{x0, y1, z}, {x0, y0, z}, a, b}, Lit(roof, Facing::West));
        s.Face({{x1, y0, z}, {x1, y1, z}, b, a}, Lit(roof, Facing::East));
        s.Face({{x1, y1, z}, {x0, y1, z}, b}, Lit(roof, Facing::South));
    }
}

// Rows of windows on the block's two front walls: `floors` rows between
// lifts z0 and z1, about one window per `spacing` tiles of wall.
void Windows(Scene& s, float x0, float y0, float x1, float y1, float z0, float z1, int32_t floors,
             float spacing, uint32_t glass, float tall = 0.5f) {
    constexpr float bias = 0.02f;
    const float storey = (z1 - z0) / float(floors);
    for (int32_t f = 0; f < floors; ++f) {
        const float zb = z0 + storey * (float(f) + (1 - tall) * 0.55f), zt = zb + storey * tall;
        // South wall (y = y1), along x.
        const int32_t nx = std::max(1, int32_t((x1 - x0) / spacing));
        for (int32_t i = 0; i < nx; ++i) {
            const float c = x0 + (x1 - x0) * (float(i) + 0.5f) / float(nx), half = spacing * 0.18f;
            s.Face({{c - half, y1, zb}, {c + half, y1, zb}, {c + half, y1, zt}, {c - half, y1, zt}},
                   Shade(glass, kLitSouth), bias);
        }
        // East wall (x = x1), along y.
        const int32_t ny = std::max(1, int32_t((y1 - y0) / spacing));
        for (int32_t i = 0; i < ny; ++i) {
            const float c = y0 + (y1 - y0) * (float(i) + 0.5f) / float(ny), half = spacing * 0.18f;
            s.Face({{x1, c - half, zb}, {x1, c + half, zb}, {x1, c + half, zt}, {x1, c - half, zt}},
                   Shade(glass, kLitEast), bias);
        }
    }
}

// A door in the middle of the south wall (or the east wall).
void Door(Scene& s, float x0, float y0, float x1, float y1, float width, float height, bool south,
          uint32_t colour) {
    constexpr float bias = 0.03f;
    if (south) {
        const float c = (x0 + x1) / 2;
        s.Face({{c - width / 2, y1, 0},
                {c + width / 2, y1, 0},
                {c + width / 2, y1, height},
                {c - width / 2, y1, height}},
               Shade(colour, kLitSouth), bias);
    } else {
        const float c = (y0 + y1) / 2;
        s.Face({{x1, c - width / 2, 0},
                {x1, c + width / 2, 0},
                {x1, c + width / 2, height},
                {x1, c - width / 2, height}},
               Shade(colour, kLitEast), bias);
    }
}

void Chimney(Scene& s, float x, float y, float z0, float z1, uint32_t colour) {
    Box(s, x - 0.035f, y - 0.035f, x + 0.035f, y + 0.035f, z0, z1, colour, Shade(colour, 60));
}

// A surface of revolution around (cx, cy): rings of radius r(i) at lift
// z(i), i = 0..rings, in sixteen sectors shaded by where they face.
void Round(Scene& s, float cx, float cy, const std::vector<std::pair<float, float>>& rings, uint32_t colour) {
    for (size_t i = 0; i + 1 < rings.size(); ++i)
        for (int32_t k = 0; k < 16; ++k) {
            const auto at = [&](size_t ring, int32_t sector) {
                return V3{cx + rings[ring].first * Cos16(sector), cy + rings[ring].first * Sin16(sector),
                          rings[ring].second};
            };
            // Facing: the middle of the sector; brighter to the west and the top.
            const float fx = Cos16(k) * 0.5f + Cos16(k + 1) * 0.5f,
                        fy = Sin16(k) * 0.5f + Sin16(k + 1) * 0.5f;
            const float slope = rings[i + 1].first < rings[i].first ? 0.25f : 0.0f;
            const float light = std::clamp(0.8f - 0.2f * fx + 0.08f * fy + slope, 0.45f, 1.05f);
            const uint32_t shade = Shade(colour, uint32_t(light * 100.0f));
            s.Face({at(i, k), at(i, k + 1), at(i + 1, k + 1), at(i + 1, k)}, shade);
        }
}

// A dome of radius r whose foot is at lift z.
void Dome(Scene& s, float cx, float cy, float r, float z, float height, uint32_t colour) {
    std::vector<std::pair<float, float>> rings;
    for (int32_t i = 0; i <= 4; ++i)
        rings.push_back({r * Cos16(i), z + height * Sin16(i)});
    rings.back().first = 0.001f;
    Round(s, cx, cy, rings, colour);
}

// A yard on the footprint's tiles, inset a little from their edges. Only
// one-tile pictures have one: a larger picture may come after a neighbour
// that stands in front of part of it, and its yard would show through that.
void Yard(Scene& s, float inset, uint32_t argb) {
    const float w = float(s.W()), h = float(s.H());
    s.Ground({{inset, inset, 0}, {w - inset, inset, 0}, {w - inset, h - inset, 0}, {inset, h - inset, 0}},
             argb);
}

// The shadow a block throws towards the east, kept on the footprint.
void Shadow(Scene& s, float x0, float y0, float x1, float y1, float height) {
    const float len = std::min(height / 160.0f, 0.3f), side = len * 0.5f;
    const float w = float(s.W()) - 0.02f, h = float(s.H()) - 0.02f;
    const auto in = [&](float x, float y) { return V3{std::min(x, w), std::min(y, h), 0}; };
    s.Ground({in(x0, y0), in(x1, y0), in(x1 + len, y0 + side), in(x1 + len, y1 + side),
              in(x0 + len, y1 + side), in(x0, y1)},
             0x50000000u);
}

// ---------------------------------------------------------------- houses

struct Palette {
    uint32_t walls[3];
    uint32_t roofs[3];
    uint32_t yard;
};
// Cottages, town houses, villas; further styles take these in turn with
// their colours shifted.
const Palette kStylePalettes[3] = {
    {{0xFFEFE3C8u, 0xFFE4C98Fu, 0xFFF4F1EAu}, {0xFFA0492Fu, 0xFFB8944Fu, 0xFF8A3A2Au}, 0xB0907A50u},
    {{0xFFC07055u, 0xFFA8664Cu, 0xFFD8BC84u}, {0xFF5A6470u, 0xFF4E535Cu, 0xFF5C6A84u}, 0xC0A09C94u},
    {{0xFFF6F3EEu, 0xFFF2E4B0u, 0xFFEECDC2u}, {0xFFC8683Cu, 0xFFB85C36u, 0xFFAE6A50u}, 0xC0609848u},
};
constexpr uint32_t kGlass = 0xFF3C4A5Au;
constexpr uint32_t kDoor = 0xFF5A4030u;

// A house of one style, level (1 to 4) and variant on its tile.
ArtImage House(int32_t style, int32_t level, int32_t variant) {
    const Palette& p = kStylePalettes[style % 3];
    const uint32_t wall = p.walls[variant % 3], roof = p.roofs[(variant + style / 3) % 3];
    const bool alongX = (variant % 2) == 0;
    constexpr float kStorey = 14.0f;
    Scene s(kHouseSide, kHouseSide, 150);
    Yard(s, 0.04f, p.yard);
    // Sizes are given along the ridge (a) and across it (b); the block
    // stands in the tile's middle, a little off by variant.
    const auto block = [&](float a, float b, float shift) {
        const float ha = a / 2, hb = b / 2, c = 0.5f + shift;
        return alongX ? std::make_tuple(c - ha, 0.5f - hb, c + ha, 0.5f + hb)
                      : std::make_tuple(0.5f - hb, c - ha, 0.5f + hb, c + ha);
    };
    const float shift = float(variant - 1) * 0.04f;
    switch (style % 3) {
    case 0: { // cottages: steep gables, chimneys
        static constexpr float kA[4] = {0.46f, 0.58f, 0.66f, 0.84f}, kB[4] = {0.36f, 0.44f, 0.42f, 0.5f};
        static constexpr int32_t kFloors[4] = {1, 2, 2, 3};
        const auto [x0, y0, x1, y1] = block(kA[level - 1], kB[level - 1], shift);
        const float z = kStorey * float(kFloors[level - 1]);
        Shadow(s, x0, y0, x1, y1, z);
        Box(s, x0, y0, x1, y1, 0, z, wall, wall);
        Windows(s, x0, y0, x1, y1, 0, z, kFloors[level - 1], 0.16f, kGlass);
        Door(s, x0, y0, x1, y1, 0.07f, 10, true, kDoor);
        GableRoof(s, x0, y0, x1, y1, z, 14 + 2 * float(level), alongX, roof, wall);
        if (level == 3) { // a wing across the ridge at the front
            const float wx0 = alongX ? x1 - 0.2f : x0 + 0.05f, wy0 = alongX ? y0 + 0.05f : y1 - 0.2f;
            const float wx1 = alongX ? x1 + 0.06f : x1 - 0.05f, wy1 = alongX ? y1 + 0.1f : y1 + 0.06f;
            Box(s, wx0, wy0, wx1, wy1, 0, kStorey, wall, wall);
            GableRoof(s, wx0, wy0, wx1, wy1, kStorey, 12, !alongX, roof, wall);
        }
        const int32_t chimneys = level == 4 ? 3 : 1 + level / 2;
        for (int32_t i = 0; i < chimneys; ++i) {
            const float t = (float(i) + 0.5f) / float(chimneys);
            const float cx = alongX ? x0 + (x1 - x0) * t : (x0 + x1) / 2;
            const float cy = alongX ? (y0 + y1) / 2 : y0 + (y1 - y0) * t;
            Chimney(s, cx, cy, z, z + 22 + 2 * float(level), 0xFF8A6A5Au);
        }
        break;
    }
    case 1: { // town houses: brick, several storeys, the top level a block of flats
        static constexpr float kA[4] = {0.42f, 0.6f, 0.78f, 0.84f}, kB[4] = {0.5f, 0.55f, 0.6f, 0.8f};
        static constexpr int32_t kFloors[4] = {2, 3, 4, 6};
        const auto [x0, y0, x1, y1] = block(kA[level - 1], kB[level - 1], shift * 0.5f);
        const float z = kStorey * float(kFloors[level - 1]);
        Shadow(s, x0, y0, x1, y1, z);
        Box(s, x0, y0, x1, y1, 0, z, wall, Shade(roof, 90));
        Windows(s, x0, y0, x1, y1, 0, z, kFloors[level - 1], 0.12f, 0xFFE8E0C8u, 0.55f);
        Windows(s, x0, y0, x1, y1, 0, z, kFloors[level - 1], 0.12f, kGlass, 0.42f);
        Door(s, x0, y0, x1, y1, 0.08f, 11, true, kDoor);
        if (level == 1)
            GableRoof(s, x0, y0, x1, y1, z, 18, !alongX, roof, wall);
        else if (level == 2)
            HipRoof(s, x0, y0, x1, y1, z, 14, roof);
        else if (level == 3) {
            HipRoof(s, x0, y0, x1, y1, z, 22, roof);
            Chimney(s, (x0 + x1) / 2 - 0.12f, (y0 + y1) / 2, z, z + 26, 0xFF7A5A4Au);
            Chimney(s, (x0 + x1) / 2 + 0.12f, (y0 + y1) / 2, z, z + 26, 0xFF7A5A4Au);
        } else {
            // A flat roof with a cornice and the stair house on it.
            Box(s, x0 - 0.02f, y0 - 0.02f, x1 + 0.02f, y1 + 0.02f, z, z + 3, Shade(wall, 80),
                Shade(roof, 75));
            Box(s, x0 + 0.15f, y0 + 0.15f, x0 + 0.32f, y0 + 0.34f, z + 3, z + 14, Shade(wall, 90),
                Shade(roof, 90));
        }
        break;
    }
    default: { // villas: hipped roofs, gardens, a tower
        static constexpr float kA[4] = {0.6f, 0.6f, 0.62f, 0.8f}, kB[4] = {0.44f, 0.5f, 0.5f, 0.7f};
        static constexpr int32_t kFloors[4] = {1, 2, 2, 4};
        const auto [x0, y0, x1, y1] = block(kA[level - 1], kB[level - 1], 0);
        const float z = kStorey * float(kFloors[level - 1]);
        // A hedge and a tree in the garden.
        if (level < 4)
            Round(s, 0.2f, 0.8f, {{0.09f, 0}, {0.11f, 10}, {0.08f, 18}, {0.001f, 22}}, 0xFF4E8A3Cu);
        Shadow(s, x0, y0, x1, y1, z);
        Box(s, x0, y0, x1, y1, 0, z, wall, wall);
        Windows(s, x0, y0, x1, y1, 0, z, kFloors[level - 1], 0.14f, kGlass, 0.55f);
        Door(s, x0, y0, x1, y1, 0.09f, 11, true, kDoor);
        if (level == 4) {
            // Flats with balconies along the south wall and a flat roof.
            for (int32_t f = 1; f < kFloors[3]; ++f)
                Box(s, x0 + 0.04f, y1, x1 - 0.04f, y1 + 0.05f, kStorey * float(f), kStorey * float(f) + 2,
                    0xFFD0D0D0u, 0xFFE0E0E0u);
            Box(s, x0 - 0.02f, y0 - 0.02f, x1 + 0.02f, y1 + 0.02f, z, z + 3, Shade(wall, 85),
                Shade(roof, 80));
        } else {
            HipRoof(s, x0, y0, x1, y1, z, 10 + 3 * float(level), roof);
        }
        if (level == 2) // a porch
            Box(s, (x0 + x1) / 2 - 0.1f, y1, (x0 + x1) / 2 + 0.1f, y1 + 0.08f, 0, 12, wall, Shade(roof, 95));
        if (level == 3) { // a corner tower
            const float tx0 = x1 - 0.16f, ty0 = y1 - 0.16f, tx1 = x1 + 0.04f, ty1 = y1 + 0.04f;
            Box(s, tx0, ty0, tx1, ty1, 0, z + kStorey, wall, wall);
            Windows(s, tx0, ty0, tx1, ty1, z, z + kStorey, 1, 0.1f, kGlass);
            HipRoof(s, tx0, ty0, tx1, ty1, z + kStorey, 16, roof);
        }
        break;
    }
    }
    return s.Finish();
}

// A house under construction: the foundation, then one more storey of
// bare walls in scaffolding at each stage.
ArtImage HouseStage(int32_t stage) {
    Scene s(kHouseSide, kHouseSide, 90);
    Yard(s, 0.06f, 0xB0806040u);
    const float x0 = 0.22f, y0 = 0.25f, x1 = 0.78f, y1 = 0.75f;
    Box(s, x0 - 0.03f, y0 - 0.03f, x1 + 0.03f, y1 + 0.03f, 0, 3, 0xFFB0ACA4u, 0xFFC4C0B8u);
    if (stage == 0) {
        // Stacks of bricks and boards.
        Box(s, 0.3f, 0.32f, 0.42f, 0.44f, 3, 9, 0xFFB06040u, 0xFFC07050u);
        Box(s, 0.5f, 0.55f, 0.72f, 0.62f, 3, 6, 0xFFC8A070u, 0xFFD8B080u);
        return s.Finish();
    }
    const float z = 3 + 13.0f * float(stage);
    Box(s, x0, y0, x1, y1, 3, z, 0xFFC07A5Au, 0xFF6A4A3Au);
    Windows(s, x0, y0, x1, y1, 3, z, stage, 0.16f, 0xFF3A3028u);
    // Scaffold poles at the front corners and along the walls, boards at each storey.
    constexpr float kPole = 0.012f, kOut = 0.06f;
    const uint32_t wood = 0xFFD8C090u;
    for (float t : {0.0f, 0.5f, 1.0f}) {
        const float px = x0 + (x1 - x0) * t, py = y0 + (y1 - y0) * t;
        Box(s, px - kPole, y1 + kOut - kPole, px + kPole, y1 + kOut + kPole, 0, z + 8, wood, wood);
        Box(s, x1 + kOut - kPole, py - kPole, x1 + kOut + kPole, py + kPole, 0, z + 8, wood, wood);
    }
    for (int32_t f = 1; f <= stage; ++f) {
        const float zf = 3 + 13.0f * float(f) - 2;
        Box(s, x0, y1 + 0.01f, x1 + kOut, y1 + kOut + 0.02f, zf, zf + 2, wood, wood);
        Box(s, x1 + 0.01f, y0, x1 + kOut + 0.02f, y1 + kOut, zf, zf + 2, wood, wood);
    }
    return s.Finish();
}

// ------------------------------------------------------ special buildings

constexpr uint32_t kStone = 0xFFDCD4C4u;
constexpr uint32_t kSlate = 0xFF5E6670u;

ArtImage Church() {
    Scene s(kSpecialSide, kSpecialSide, 190);
    const float x0 = 0.35f, y0 = 0.65f, x1 = 1.45f, y1 = 1.35f;
    Shadow(s, x0, y0, x1, y1, 34);
    Box(s, x0, y0, x1, y1, 0, 34, kStone, kStone);
    Windows(s, x0, y0, x1, y1, 6, 30, 1, 0.22f, 0xFF4A5A78u, 0.75f);
    GableRoof(s, x0, y0, x1, y1, 34, 30, true, kSlate, kStone);
    // The tower at the east end with its spire.
    const float tx0 = 1.4f, ty0 = 0.75f, tx1 = 1.82f, ty1 = 1.25f;
    Shadow(s, tx0, ty0, tx1, ty1, 90);
    Box(s, tx0, ty0, tx1, ty1, 0, 92, kStone, kStone);
    Windows(s, tx0, ty0, tx1, ty1, 62, 86, 1, 0.3f, 0xFF303840u, 0.7f);
    Door(s, tx0, ty0, tx1, ty1, 0.14f, 22, false, kDoor);
    HipRoof(s, tx0 - 0.02f, ty0 - 0.02f, tx1 + 0.02f, ty1 + 0.02f, 92, 62, kSlate);
    return s.Finish();
}

ArtImage TownHall() {
    Scene s(kSpecialSide, kSpecialSide, 190);
    const uint32_t wall = 0xFFE8D8B0u, roof = 0xFF6FA58Cu;
    const float x0 = 0.25f, y0 = 0.35f, x1 = 1.75f, y1 = 1.55f;
    Shadow(s, x0, y0, x1, y1, 48);
    Box(s, x0, y0, x1, y1, 0, 48, wall, wall);
    Windows(s, x0, y0, x1, y1, 0, 48, 3, 0.14f, kGlass, 0.55f);
    Door(s, x0, y0, x1, y1, 0.2f, 18, true, kDoor);
    HipRoof(s, x0, y0, x1, y1, 48, 26, roof);
    // The clock tower over the middle.
    const float tx0 = 0.83f, ty0 = 0.8f, tx1 = 1.17f, ty1 = 1.14f;
    Box(s, tx0, ty0, tx1, ty1, 40, 118, wall, wall);
    for (bool south : {true, false}) {
        std::vector<V3> clock;
        for (int32_t k = 0; k < 16; ++k) {
            const float a = 0.09f * Cos16(k), b = 7.0f * Sin16(k) + 100;
            clock.push_back(south ? V3{(tx0 + tx1) / 2 + a, ty1, b} : V3{tx1, (ty0 + ty1) / 2 + a, b});
        }
        s.Face(clock, 0xFFF8F4E0u, 0.02f);
    }
    HipRoof(s, tx0 - 0.02f, ty0 - 0.02f, tx1 + 0.02f, ty1 + 0.02f, 118, 30, roof);
    return s.Finish();
}

ArtImage MarketHall() {
    Scene s(kSpecialSide, kSpecialSide, 150);
    const uint32_t wall = 0xFFE0C8A0u, roof = 0xFFB85A3Cu;
    const float x0 = 0.2f, y0 = 0.45f, x1 = 1.8f, y1 = 1.4f;
    Shadow(s, x0, y0, x1, y1, 30);
    Box(s, x0, y0, x1, y1, 0, 30, wall, wall);
    // Arcades: tall dark openings along both front walls.
    Windows(s, x0, y0, x1, y1, 0, 30, 1, 0.2f, 0xFF4A3A30u, 0.8f);
    GableRoof(s, x0, y0, x1, y1, 30, 26, true, roof, wall);
    // A lantern along the ridge.
    const float m = (y0 + y1) / 2;
    Box(s, 0.5f, m - 0.1f, 1.5f, m + 0.1f, 46, 62, wall, wall);
    Windows(s, 0.5f, m - 0.1f, 1.5f, m + 0.1f, 50, 60, 1, 0.12f, kGlass, 0.8f);
    GableRoof(s, 0.5f, m - 0.1f, 1.5f, m + 0.1f, 62, 10, true, roof, wall);
    // Stalls with striped awnings in front.
    static constexpr uint32_t kAwnings[3] = {0xFFE04040u, 0xFF4070D0u, 0xFFE0C040u};
    for (int32_t i = 0; i < 3; ++i) {
        const float a = 0.35f + 0.45f * float(i);
        Box(s, a, 1.55f, a + 0.25f, 1.75f, 0, 8, 0xFF9A7A50u, 0xFF9A7A50u);
        GableRoof(s, a, 1.55f, a + 0.25f, 1.75f, 10, 5, true, kAwnings[i], 0xFFF0F0F0u);
    }
    return s.Finish();
}

ArtImage Theatre() {
    Scene s(kSpecialSide, kSpecialSide, 200);
    const uint32_t wall = 0xFFF0E8D8u, roof = 0xFF9AA0A8u;
    const float x0 = 0.3f, y0 = 0.25f, x1 = 1.6f, y1 = 1.35f;
    Shadow(s, x0, y0, x1, y1, 54);
    Box(s, x0, y0, x1, y1, 0, 54, wall, roof);
    Windows(s, x0, y0, x1, y1, 6, 54, 2, 0.2f, kGlass, 0.6f);
    // The portico: columns, the beam and the pediment.
    const float px0 = 0.55f, px1 = 1.35f, py0 = y1, py1 = 1.7f;
    for (int32_t i = 0; i <= 4; ++i) {
        const float cx = px0 + 0.02f + (px1 - px0 - 0.04f) * float(i) / 4;
        Round(s, cx, py1 - 0.05f, {{0.035f, 0}, {0.035f, 42}}, 0xFFF8F4EAu);
    }
    Box(s, px0, py0, px1, py1, 42, 50, wall, wall);
    GableRoof(s, px0, py0, px1, py1, 50, 18, false, roof, wall);
    // The dome on a drum.
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    Round(s, cx, cy, {{0.32f, 54}, {0.32f, 68}}, wall);
    Dome(s, cx, cy, 0.34f, 68, 56, 0xFF7FB0A0u);
    Round(s, cx, cy, {{0.04f, 120}, {0.04f, 134}, {0.001f, 140}}, 0xFFE0C050u);
    return s.Finish();
}

// The special building of a type: the shipped four, and for further rows
// the same looks in turn.
ArtImage SpecialBuilding(int32_t type) {
    switch (type % 4) {
    case 0:
        return Church();
    case 1:
        return TownHall();
    case 2:
        return MarketHall();
    default:
        return Theatre();
    }
}

// ----------------------------------------------------------- storage halls

ArtImage StorageHall(int32_t type) {
    Scene s(kHallSide, kHallSide, 120);
    const uint32_t wall = 0xFFEAEAE4u, roof = 0xFFC8CCD0u, door = 0xFF707880u;
    if (type % 2 == 0) {
        const float x0 = 0.3f, y0 = 0.45f, x1 = 1.7f, y1 = 1.55f;
        Shadow(s, x0, y0, x1, y1, 28);
        Box(s, x0, y0, x1, y1, 0, 28, wall, wall);
        for (float c : {0.65f, 1.35f})
            Door(s, c - 0.2f, y0, c + 0.2f, y1, 0.26f, 20, true, door);
        Door(s, x0, y0, x1, y1, 0.3f, 20, false, door);
        GableRoof(s, x0, y0, x1, y1, 28, 20, true, roof, wall);
        Box(s, 0.4f, 1.65f, 0.62f, 1.85f, 0, 10, 0xFFB08850u, 0xFFC89C60u);
    } else {
        // Two bays side by side, taller, with a loading ramp.
        const float x0 = 0.15f, x1 = 1.85f;
        for (auto [y0, y1] : {std::pair{0.2f, 0.95f}, std::pair{0.95f, 1.7f}}) {
            Shadow(s, x0, y0, x1, y1, 38);
            Box(s, x0, y0, x1, y1, 0, 38, wall, wall);
            Door(s, x0, y0, x1, y1, 0.3f, 26, false, door);
            GableRoof(s, x0, y0, x1, y1, 38, 18, true, roof, wall);
        }
        for (float c : {0.45f, 1.0f, 1.55f})
            Door(s, c - 0.15f, 0.95f, c + 0.15f, 1.7f, 0.22f, 26, true, door);
        Box(s, 0.2f, 1.7f, 1.8f, 1.86f, 0, 6, 0xFFB0B0A8u, 0xFFC8C8C0u);
        for (float c : {0.4f, 1.3f})
            Box(s, c, 1.72f, c + 0.12f, 1.84f, 6, 14, 0xFFB08850u, 0xFFC89C60u);
    }
    return s.Finish();
}

// ------------------------------------------------------------- headquarters

struct Era {
    uint32_t wall, roof, glass;
    int32_t floors;   // of the main block
    int32_t roofKind; // 0 gables, 1 hipped, 2 flat
};

Era HeadquarterEra(int32_t folder) {
    static constexpr Era kEras[3] = {
        {0xFFE0B49Au, 0xFF7E8894u, kGlass, 3, 0},
        {0xFFEDE4CEu, 0xFF80B8A2u, kGlass, 4, 1},
        {0xFFF2F2EEu, 0xFFB4B4B4u, 0xFF8CB4D0u, 6, 2},
    };
    Era era = kEras[std::clamp(folder % kRegionFolderShift, 0, 2)];
    if (folder >= kRegionFolderShift) {
        // The southern regions: whitewash and terracotta.
        era.wall = Mix(era.wall, 0xFFF4E0B8u, 0.6f);
        if (era.roofKind != 2)
            era.roof = 0xFFC8714Au;
    }
    return era;
}

void Wing(Scene& s, const Era& e, float x0, float y0, float x1, float y1, int32_t floors, bool alongX) {
    constexpr float kStorey = 14.0f;
    const float z = kStorey * float(floors);
    Shadow(s, x0, y0, x1, y1, z);
    Box(s, x0, y0, x1, y1, 0, z, e.wall, e.roofKind == 2 ? e.roof : e.wall);
    Windows(s, x0, y0, x1, y1, 0, z, floors, e.roofKind == 2 ? 0.1f : 0.15f, e.glass,
            e.roofKind == 2 ? 0.6f : 0.5f);
    if (e.roofKind == 0)
        GableRoof(s, x0, y0, x1, y1, z, 20, alongX, e.roof, e.wall);
    else if (e.roofKind == 1)
        HipRoof(s, x0, y0, x1, y1, z, 22, e.roof);
    else
        Box(s, x0 - 0.02f, y0 - 0.02f, x1 + 0.02f, y1 + 0.02f, z, z + 3, Shade(e.wall, 85), e.roof);
}

// The headquarters with `parts` parts added to its main block.
ArtImage Headquarter(int32_t folder, int32_t parts) {
    const Era e = HeadquarterEra(folder);
    Scene s(kHeadquarterSide, kHeadquarterSide, 190);
    // The main block in the middle, with the entrance and a flagpole.
    Wing(s, e, 0.95f, 0.9f, 2.1f, 2.05f, e.floors, true);
    Door(s, 0.95f, 0.9f, 2.1f, 2.05f, 0.22f, 16, true, kDoor);
    const float top = 14.0f * float(e.floors) + (e.roofKind == 2 ? 3.0f : 20.0f);
    Box(s, 1.5f, 1.45f, 1.53f, 1.48f, top - 4, top + 30, 0xFFE0E0E0u, 0xFFE0E0E0u);
    s.Face({{1.53f, 1.48f, top + 28}, {1.53f, 1.78f, top + 24}, {1.53f, 1.48f, top + 18}}, 0xFFF0F0F0u,
           0.01f);
    if (parts >= 1) // purchasing office: the west wing
        Wing(s, e, 0.25f, 0.6f, 0.85f, 2.3f, 2, false);
    if (parts >= 2) { // workshop: a low hall with wide doors on the east
        Wing(s, e, 2.25f, 0.4f, 2.8f, 1.9f, 1, false);
        for (float c : {0.8f, 1.5f})
            Door(s, 2.25f, c - 0.2f, 2.8f, c + 0.2f, 0.26f, 11, false, 0xFF6A7078u);
    }
    if (parts >= 3) // engineering office: the front wing
        Wing(s, e, 0.95f, 2.25f, 2.1f, 2.8f, 2, true);
    if (parts >= 4) { // research wing: a round tower at the front corner
        Round(s, 2.5f, 2.45f, {{0.24f, 0}, {0.24f, 56}}, e.wall);
        Round(s, 2.5f, 2.45f, {{0.245f, 20}, {0.245f, 26}}, e.glass);
        Round(s, 2.5f, 2.45f, {{0.245f, 40}, {0.245f, 46}}, e.glass);
        Dome(s, 2.5f, 2.45f, 0.26f, 56, 26, e.roofKind == 2 ? 0xFFD8DCE0u : e.roof);
    }
    return s.Finish();
}

// ----------------------------------------------------------------- mountains

// Smooth noise on a lattice of `cell` tiles.
float SmoothNoise(float x, float y, float cell, uint32_t seed) {
    const float gx = x / cell + 64.0f, gy = y / cell + 64.0f;
    const int32_t i = int32_t(gx), j = int32_t(gy);
    const float fx = gx - float(i), fy = gy - float(j);
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float top = Noise(i, j, seed) * (1 - sx) + Noise(i + 1, j, seed) * sx;
    const float bottom = Noise(i, j + 1, seed) * (1 - sx) + Noise(i + 1, j + 1, seed) * sx;
    return top * (1 - sy) + bottom * sy;
}

// A mountain over the shape of a Mountains row: its picture's footprint
// runs from the anchor tile (where the game puts the mountain) to the far
// corner of the shape, and it rises over the shape's cells, highest over
// the core, fading out towards the picture's left and right edges.
ArtImage Mountain(const MountainShape& shape, int32_t number) {
    const int32_t w = std::max(1, shape.columns - shape.anchorX), h = std::max(1, shape.rows - shape.anchorY);
    int32_t cores = 0;
    for (int32_t v : shape.grid)
        cores += v == 2;
    const float peak = 60.0f + 14.0f * float(std::min(cores, 6));
    Scene s(w, h, int32_t(peak) + 30);
    const uint32_t seed = uint32_t(number * 31 + shape.columns * 7 + shape.rows);
    // Local tile coordinates: the shape's cell (c, r) is at (c - anchorX,
    // r - anchorY), the core from (0, 0) to the far corner. The massif
    // falls off with the distance from the line through the core's middle.
    const float cx1 = float(shape.farX - shape.anchorX) + 0.5f,
                cy1 = float(shape.farY - shape.anchorY) + 0.5f;
    const auto height = [&](float x, float y) {
        const float lx = cx1 - 0.5f, ly = cy1 - 0.5f, len2 = lx * lx + ly * ly;
        const float t = len2 > 0 ? std::clamp(((x - 0.5f) * lx + (y - 0.5f) * ly) / len2, 0.0f, 1.0f) : 0.0f;
        const float dx = x - (0.5f + t * lx), dy = y - (0.5f + t * ly);
        const float d = std::sqrt(dx * dx + dy * dy) * (0.85f + 0.3f * SmoothNoise(x, y, 0.5f, seed + 1));
        const float f = std::clamp(1.0f - d / 1.45f, 0.0f, 1.0f);
        const float rough = 0.8f + 0.35f * SmoothNoise(x, y, 0.3f, seed);
        // Nothing beyond the picture's left and right edges.
        const float across = x - y;
        const float e = std::clamp(std::min(across + float(h), float(w) - across) / 1.0f, 0.0f, 1.0f);
        return peak * f * f * (3 - 2 * f) * rough * e * e * (3 - 2 * e);
    };
    constexpr int32_t kSteps = 8; // grid points a tile
    const float x0 = float(-shape.anchorX), y0 = float(-shape.anchorY);
    const int32_t nx = shape.columns * kSteps, ny = shape.rows * kSteps;
    std::vector<V3> grid;
    for (int32_t j = 0; j <= ny; ++j)
        for (int32_t i = 0; i <= nx; ++i) {
            const float x = x0 + float(i) / kSteps, y = y0 + float(j) / kSteps;
            grid.push_back({x, y, height(x, y)});
        }
    const auto at = [&](int32_t i, int32_t j) { return grid[size_t(j) * size_t(nx + 1) + size_t(i)]; };
    const auto shadeOf = [&](const V3& a, const V3& b, const V3& c) {
        // The normal with lifts in tile units (40 pixels a tile).
        const float ux = b.x - a.x, uy = b.y - a.y, uz = (b.z - a.z) / 40.0f;
        const float vx = c.x - a.x, vy = c.y - a.y, vz = (c.z - a.z) / 40.0f;
        float nx_ = uy * vz - uz * vy, ny_ = uz * vx - ux * vz, nz_ = ux * vy - uy * vx;
        if (nz_ < 0)
            nx_ = -nx_, ny_ = -ny_, nz_ = -nz_;
        const float len = std::sqrt(nx_ * nx_ + ny_ * ny_ + nz_ * nz_);
        // Light from the west, a little south, and above.
        const float light = (-0.6f * nx_ + 0.25f * ny_ + 0.75f * nz_) / (len > 0 ? len : 1);
        const float z = (a.z + b.z + c.z) / 3 / peak;
        uint32_t colour = z < 0.25f ? Mix(0xFF7A8A50u, 0xFF8A7E70u, z / 0.25f)
                                    : Mix(0xFF8A7E70u, 0xFFA89E90u, std::min(1.0f, (z - 0.25f) / 0.45f));
        if (z > 0.78f)
            colour = 0xFFF0F2F4u;
        const float grain = 0.96f + 0.08f * Noise(int32_t(a.x * 97), int32_t(a.y * 89), seed);
        return Shade(colour, uint32_t(std::clamp((0.55f + 0.55f * light) * grain, 0.3f, 1.2f) * 100.0f));
    };
    for (int32_t j = 0; j < ny; ++j)
        for (int32_t i = 0; i < nx; ++i) {
            const V3 a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            if (a.z <= 0.5f && b.z <= 0.5f && c.z <= 0.5f && d.z <= 0.5f)
                continue;
            s.Face({a, b, c}, shadeOf(a, b, c));
            s.Face({a, c, d}, shadeOf(a, c, d));
        }
    return s.Finish();
}

// A folder name from a table text: lower case letters and digits, "_" for the rest.
std::string FolderWord(const std::string& text, const char* fallback) {
    std::string out;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) && u < 128)
            out += char(std::tolower(u));
        else if (!out.empty() && out.back() != '_')
            out += '_';
    }
    while (!out.empty() && out.back() == '_')
        out.pop_back();
    return out.empty() ? std::string(fallback) : out;
}

std::string Name(const char* format, auto... args) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

} // namespace

std::vector<std::pair<std::string, ArtImage>> PaintTownAndLandscape() {
    std::vector<std::pair<std::string, ArtImage>> out;
    // Houses: each style's colour folder holds its levels' variants; the
    // construction stages (numbers 0 to the top level - 1) have a folder of
    // their own.
    constexpr int32_t kLevels = int32_t(std::tuple_size_v<BuildingSizeSet::value_type>);
    for (int32_t style = 0; style < LivingBuildingTable::RowCount(); ++style) {
        const LivingBuildingRow* row = LivingBuildingTable::Find(style);
        if (!row)
            continue;
        const std::string folder =
            Name("gfx/houses/%03d_%s/", style, FolderWord(row->TileSetName, "style").c_str());
        for (int32_t level = 1; level <= kLevels; ++level)
            for (int32_t v = 0; v < kHouseVariants; ++v)
                out.emplace_back(folder + Name("%03d_0_%02d_00_00_house.tga", level - 1, v),
                                 House(style, level, v));
    }
    for (int32_t stage = 0; stage < kLevels; ++stage)
        out.emplace_back(Name("gfx/houses/%03d_construction/%03d_0_00_00_00_stage.tga", kStageFolder, stage),
                         HouseStage(stage));

    for (int32_t type = 0; type < SpecialBuildingTownTable::RowCount(); ++type)
        if (SpecialBuildingTownTable::Find(type))
            out.emplace_back(Name("gfx/special/%03d_0_00_00_00_special.tga", type), SpecialBuilding(type));

    for (int32_t type = 0; type < StoragePlaceTable::RowCount(); ++type)
        if (StoragePlaceTable::Find(type))
            out.emplace_back(Name("gfx/halls/%03d_0_00_00_00_hall.tga", type), StorageHall(type));

    // Headquarters: a colour folder for each graphic index the part rows
    // name (by year), and the same shifted for the southern regions; in
    // each, one picture per count of added parts.
    std::set<int32_t> folders = {0};
    int32_t parts = 0;
    for (int32_t row = 0; row < HeadquarterTable::RowCount(); ++row) {
        const HeadquarterRow* part = HeadquarterTable::Find(row);
        if (!part)
            continue;
        ++parts;
        for (uint32_t r = 0; r < part->GrafikSet.RowCount(); ++r) {
            const int32_t index = part->GrafikSet.IntCell(1, r);
            if (index >= 0 && index < kRegionFolderShift) {
                folders.insert(index);
                folders.insert(index + kRegionFolderShift);
            }
        }
    }
    for (int32_t folder : folders)
        for (int32_t n = 0; n < std::max(parts, 1); ++n)
            out.emplace_back(Name("gfx/headquarters/%03d_era/%03d_0_00_00_00_headquarters.tga", folder, n),
                             Headquarter(folder, n));

    // Mountains: the graphic number is the shape's row, and so is the frame.
    for (int32_t t = 0; t < MountainsTable::RowCount(); ++t) {
        const MountainsRow* row = MountainsTable::Find(t);
        if (!row || row->Shape.columns <= 0 || row->Shape.rows <= 0)
            continue;
        out.emplace_back(Name("gfx/mountains/%03d_0_%02d_00_00_mountain.tga", t, t), Mountain(row->Shape, t));
    }
    return out;
}

} // namespace mdtool::art
