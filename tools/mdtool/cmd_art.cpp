// mdtool art: paints the project's default art (bitmap fonts and their
// definitions, text colours, mouse cursors, the placeholder sprite, the
// terrain tiles and the transition masks of detailed terrain and its
// shores, the water textures and the
// map overlay, the vehicles, waggons, road trailers and movers, the consist buttons' parts (the
// vehicles, their type icons and consist parts also in each vehicle colour's set), the
// special track pieces of the folder's game data, the product icons, the
// interface skin, the town houses, special buildings, headquarters, storage
// halls and mountains, the stations, bridges and tunnel portals, the
// factories with their fences, signs, company icons and the map's effects,
// the signals and the barriers of level crossings, the main menu's logos,
// colour samples and credits pages, the construction dialogs' tool icons)
// into
// an installation folder, or checks that the folder holds exactly what it
// would paint.
#include "tools/mdtool/art_font.h"
#include "tools/mdtool/art_front_end.h"
#include "tools/mdtool/art_image.h"
#include "tools/mdtool/art_signals.h"
#include "tools/mdtool/art_skin.h"
#include "tools/mdtool/art_splash.h"
#include "tools/mdtool/art_stations.h"
#include "tools/mdtool/art_terrain.h"
#include "tools/mdtool/art_tool_icons.h"
#include "tools/mdtool/art_town.h"
#include "tools/mdtool/art_tracks.h"
#include "tools/mdtool/art_vehicles.h"
#include "tools/mdtool/art_works.h"
#include "tools/mdtool/command.h"

#include "data/database.h"
#include "data/file_locations.h"
#include "data/generated/economy_tables.h"
#include "data/generated/vehicle_tables.h"
#include "engine/tga_writer.h"
#include "ingame/tool_icons.h"
#include "platform/file.h"
#include "vehicles/vehicle_types.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace mdtool {
namespace {

using art::ArtImage;
using art::Point;

constexpr const char* kArtUsage = "art build|check INSTALLDIR";
constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";
constexpr const char* kFontLicence = "/usr/share/doc/fonts-dejavu-core/copyright";

using Files = std::map<std::string, std::vector<uint8_t>>;

// Where a company picture of the colour lies: under the kind's folder in
// the colour's set folder, inside a folder of the picture's number, so that
// the set's folder never holds pictures named for its own digits and is
// never taken for that number's folder ("gfx/vehicles/003_colour/012/012_...").
std::string InColourSet(const std::string& name, int32_t colour) {
    const size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    const std::string file = name.substr(slash == std::string::npos ? 0 : slash + 1);
    char set[32];
    std::snprintf(set, sizeof set, "%03d_colour/", colour);
    return folder + set + file.substr(0, 3) + "/" + file;
}

// The name of a plain picture (colour 0) or its colour set's.
std::string ColouredName(const std::string& name, int32_t colour) {
    return colour == 0 ? name : InColourSet(name, colour);
}

std::vector<uint8_t> Tga(const ArtImage& image) {
    TgaWriteOptions options;
    options.runLength = true;
    return WriteTga(image.Pixels(), image.Width(), image.Height(), options);
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Twelve fonts: six pixel sizes in the regular and the bold face.
struct FontSpec {
    const char* face;
    int32_t size;
};
constexpr FontSpec kFonts[] = {
    {"DejaVuSans.ttf", 10},      {"DejaVuSans.ttf", 12},      {"DejaVuSans.ttf", 14},
    {"DejaVuSans.ttf", 16},      {"DejaVuSans.ttf", 20},      {"DejaVuSans.ttf", 28},
    {"DejaVuSans-Bold.ttf", 10}, {"DejaVuSans-Bold.ttf", 12}, {"DejaVuSans-Bold.ttf", 14},
    {"DejaVuSans-Bold.ttf", 16}, {"DejaVuSans-Bold.ttf", 20}, {"DejaVuSans-Bold.ttf", 28},
};

bool AddFonts(Files& files, std::string& error) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Fonts>\n";
    for (size_t i = 0; i < std::size(kFonts); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Font%02zu", i);
        auto sheet = art::RenderFontSheet(std::string(kFontDir) + kFonts[i].face, kFonts[i].size, error);
        if (!sheet)
            return false;
        files["fonts/" + std::string(name) + "_" + std::to_string(kFonts[i].size) + ".tga"] = Tga(*sheet);
        xml += "  <Font name=\"" + std::string(name) + "\" size=\"" + std::to_string(kFonts[i].size) +
               "\" family=\"0\"/>\n";
    }
    xml += "</Fonts>\n";
    files["config/fonts.xml"] = Bytes(xml);
    std::vector<uint8_t> licence;
    if (!plat::ReadWholeFile(kFontLicence, licence)) {
        error = std::string("cannot read the font licence ") + kFontLicence;
        return false;
    }
    const std::string head = "The bitmap fonts in this folder are rendered from the DejaVu fonts,\n"
                             "which are distributed under the following terms.\n\n";
    licence.insert(licence.begin(), head.begin(), head.end());
    files["fonts/LICENSE-fonts.txt"] = std::move(licence);
    return true;
}

void AddTextColours(Files& files) {
    static const uint32_t kColours[16] = {
        0xFFFFFFFF, 0xFF000000, 0xFFF0D890, 0xFFE04030, 0xFF60C050, 0xFF5080E0, 0xFFF0C020, 0xFFA0A0A0,
        0xFF505050, 0xFF30A0A0, 0xFFC060C0, 0xFFF09040, 0xFF90E0F0, 0xFF804020, 0xFFD0F080, 0xFF2040A0,
    };
    for (int i = 0; i < 16; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "gfx_uif/textcolor_%02d.tga", i);
        files[name] = Tga(ArtImage(4, 4, kColours[i]));
    }
}

// One cursor frame of 32 x 32: an outlined polygon.
void DrawOutlined(ArtImage& image, int32_t ox, int32_t oy, const std::vector<Point>& shape, uint32_t fill) {
    std::vector<Point> moved;
    for (const Point& p : shape)
        moved.push_back({p.x + float(ox), p.y + float(oy)});
    // A dark rim one pixel wide around the shape, then the shape.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            std::vector<Point> rim;
            for (const Point& p : moved)
                rim.push_back({p.x + float(dx), p.y + float(dy)});
            image.FillPolygon(rim, 0xFF101010);
        }
    image.FillPolygon(moved, fill);
}

void AddCursors(Files& files) {
    constexpr int32_t kFrame = 32;
    // The scroll arrows: eight directions, six frames that move the arrow
    // towards its edge and back.
    struct Scroll {
        const char* name;
        int dx, dy;
    };
    const Scroll scrolls[8] = {
        {"cursor_00_15_00_03_02_up.tga", 0, -1},       {"cursor_01_15_31_03_02_down.tga", 0, 1},
        {"cursor_02_00_16_03_02_left.tga", -1, 0},     {"cursor_03_31_16_03_02_right.tga", 1, 0},
        {"cursor_04_00_00_03_02_leftup.tga", -1, -1},  {"cursor_05_31_00_03_02_rightup.tga", 1, -1},
        {"cursor_06_00_31_03_02_leftdown.tga", -1, 1}, {"cursor_07_31_31_03_02_rightdown.tga", 1, 1},
    };
    static const int kPulse[6] = {0, 1, 2, 3, 2, 1};
    for (const Scroll& s : scrolls) {
        ArtImage image(3 * kFrame, 2 * kFrame);
        // Unit vectors along the arrow (f) and across it (g); diagonals are
        // scaled by 0.7 so all arrows are about as long.
        const float len = s.dx != 0 && s.dy != 0 ? 0.7071f : 1.0f;
        const float fx = float(s.dx) * len, fy = float(s.dy) * len;
        const float gx = -fy, gy = fx;
        for (int f = 0; f < 6; ++f) {
            const float cx = 16 + fx * float(kPulse[f]) * 1.5f, cy = 16 + fy * float(kPulse[f]) * 1.5f;
            auto at = [&](float along, float across) {
                return Point{cx + fx * along + gx * across, cy + fy * along + gy * across};
            };
            const std::vector<Point> arrow = {at(11, 0),  at(1, 9),  at(1, 4), at(-9, 4),
                                              at(-9, -4), at(1, -4), at(1, -9)};
            DrawOutlined(image, (f % 3) * kFrame, (f / 3) * kFrame, arrow, 0xFFF0E8C0);
        }
        image.Set(0, 0, art::kKeyColour);
        files[std::string("gfx_uif/") + s.name] = Tga(image);
    }

    // The pointer, hotspot at its tip.
    ArtImage arrow(kFrame, kFrame);
    DrawOutlined(arrow, 0, 0, {{1, 1}, {1, 22}, {6, 17}, {10, 26}, {13, 25}, {9, 16}, {16, 16}}, 0xFFFFFFFF);
    arrow.Set(0, 0, art::kKeyColour);
    files["gfx_uif/cursor_08_0_0_01_01_arrow.tga"] = Tga(arrow);

    // The repair cursor: a spanner.
    ArtImage spanner(kFrame, kFrame);
    DrawOutlined(spanner, 0, 0,
                 {{4, 2}, {10, 2}, {10, 8}, {27, 25}, {25, 27}, {8, 10}, {2, 10}, {2, 4}, {5, 7}, {7, 5}},
                 0xFFC0C8D0);
    spanner.Set(0, 0, art::kKeyColour);
    files["gfx_uif/cursor_09_01_01_01_01_repair.tga"] = Tga(spanner);

    // The marker of the map cell under the mouse: a light rim round one
    // tile's diamond (120 x 40), its hotspot at the diamond's bottom corner.
    ArtImage marker(120, 40);
    const auto ring = [](float scale) {
        return std::vector<Point>{
            {60, 20 - 20 * scale}, {60 + 60 * scale, 20}, {60, 20 + 20 * scale}, {60 - 60 * scale, 20}};
    };
    const std::vector<Point> outer = ring(1.0f), inner = ring(0.86f);
    for (size_t k = 0; k < 4; ++k) {
        const size_t n = (k + 1) % 4;
        marker.FillPolygon({outer[k], outer[n], inner[n], inner[k]}, 0xE0F8F0A0);
    }
    marker.Set(59, 0, art::kKeyColour);
    marker.Set(119, 0, art::kKeyColour);
    marker.Set(0, 39, art::kKeyColour);
    files["gfx_uif/cursor_sb2_cursor.tga"] = Tga(marker);
}

// A 120 x 40 tile diamond: alpha 0 outside it.
bool InDiamond(float x, float y) {
    return std::abs(x - 60) / 60 + std::abs(y - 20) / 20 <= 1;
}

// The colour's channels scaled by a light factor, with the given alpha.
uint32_t Lit(uint32_t base, float light, uint32_t alpha) {
    uint32_t px = alpha << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const float c = float((base >> shift) & 0xFF) * light;
        px |= uint32_t(std::clamp(c, 0.0f, 255.0f)) << shift;
    }
    return px;
}

// The animated water's textures (graphic set 300 of the overlay kind):
// frame 0 the colour of two-texture water, frame 1 its alpha (white, so
// that a tint takes the first's colour alone), frame 2 the single layer.
// Squares of wrapping noise, so that the texture shifts of the animation
// show no seam: each texel painted from its light factor, 1 +- grain / 2.
template <typename Paint>
ArtImage WaterTexture(uint32_t seed, float grain, Paint paint) {
    constexpr int32_t kSize = 64;
    ArtImage tile(kSize, kSize);
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x)
            tile.Set(x, y, paint(1.0f + grain * (art::WrappingNoise(x, y, kSize, 8, seed) - 0.5f)));
    return tile;
}

// The water lets the sea's terrain show through a little, so that where
// the animation stops (blocks whose first cell is land, the shore) the
// water goes on in nearly the same colour.
void AddWater(Files& files) {
    files["gfx/300_0_00_00_00_water.tga"] =
        Tga(WaterTexture(11, 0.5f, [](float light) { return Lit(0xFF4074A8u, light, 0xFF); }));
    files["gfx/300_0_01_00_00_water.tga"] = Tga(WaterTexture(12, 0.5f, [](float light) {
        return uint32_t(std::clamp(float(0xB8) * light, 0.0f, 255.0f)) << 24 | 0x00FFFFFFu;
    }));
    files["gfx/300_0_02_00_00_water.tga"] =
        Tga(WaterTexture(13, 0.6f, [](float light) { return Lit(0xFF2F6499u, light, 0xA0); }));
}

// The map overlay (graphic set 200 of the overlay kind, frame 0): laid
// over the map in squares of up to 256 tiles, drawn black by its alpha, a
// texel a tile: soft patches of cloud shade, wrapping at the edges.
void AddMapOverlay(Files& files) {
    constexpr int32_t kSize = 256;
    ArtImage shade(kSize, kSize);
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x) {
            const float cloud =
                std::clamp((art::WrappingNoise(x, y, kSize, 32, 21) - 0.55f) * 3.0f, 0.0f, 1.0f);
            shade.Set(x, y, uint32_t(cloud * 255.0f + 0.5f) << 24);
        }
    files["gfx/200_0_00_00_00_shade.tga"] = Tga(shade);
}

void AddPlaceholder(Files& files) {
    // A tile-sized diamond in a checker of magenta and dark grey: plainly
    // "picture missing".
    ArtImage dummy(120, 40);
    dummy.FillShape(0, 0, 120, 40, 0xFFFF00FF, [](float x, float y) {
        return InDiamond(x, y) && ((int(x) / 10 + int(y) / 5) % 2 == 0);
    });
    dummy.FillShape(0, 0, 120, 40, 0xFF303030, [](float x, float y) {
        return InDiamond(x, y) && ((int(x) / 10 + int(y) / 5) % 2 == 1);
    });
    files["gfx/dummy.tga"] = Tga(dummy);
}

// Placeholders of the map objects, one per graphic kind's folder, which
// every picture of the kind falls back to: a block of one tile in a
// colour of its own (the roof lighter, the sides darker), so that each
// kind stands out from the terrain and from the others.
void AddObjectPlaceholders(Files& files) {
    struct Kind {
        const char* folder;
        uint32_t colour;
        int32_t height; // of the sides, in pixels; 0 for a flat picture
    };
    static constexpr Kind kKinds[] = {
        {"factories", 0xFFC03020u, 40}, {"signs", 0xFFF0E0A0u, 0},         {"fences", 0xFF806040u, 0},
        {"routes", 0xFF707070u, 0},     {"headquarters", 0xFFE0C020u, 50}, {"stations", 0xFF3060E0u, 24},
        {"icons", 0xFFFFFFFFu, 0},      {"mountains", 0xFF8C8070u, 30},    {"houses", 0xFFD07030u, 30},
        {"special", 0xFFA040C0u, 40},   {"halls", 0xFF20A0A0u, 30},        {"trees", 0xFF2E8040u, 30},
    };
    for (const Kind& k : kKinds) {
        if (std::string(k.folder) == "routes") {
            // Route atlases are cut into cells: one plain colour fills them all.
            files[std::string("gfx/") + k.folder + "/dummy.tga"] = Tga(ArtImage(64, 64, k.colour));
            continue;
        }
        const int32_t h = k.height;
        ArtImage block(120, 40 + h);
        const auto shade = [&k](uint32_t percent) {
            uint32_t out = 0xFF000000u;
            for (int shift : {0, 8, 16}) {
                const uint32_t c = (k.colour >> shift & 0xFFu) * percent / 100u;
                out |= std::min(c, 0xFFu) << shift;
            }
            return out;
        };
        if (h > 0) {
            block.FillPolygon({{0, 20}, {60, 40}, {60, float(40 + h)}, {0, float(20 + h)}}, shade(70));
            block.FillPolygon({{60, 40}, {120, 20}, {120, float(20 + h)}, {60, float(40 + h)}}, shade(50));
        }
        block.FillShape(0, 0, 120, 40, shade(100), [](float x, float y) { return InDiamond(x, y); });
        files[std::string("gfx/") + k.folder + "/dummy.tga"] = Tga(block);
    }
}

// A box stretched along its heading with a lighter roof and a dark front:
// the picture of an animal or a harvester. Rotation r of R faces heading r / R + 1/2 of a turn (0 north,
// clockwise); sines come from a table of sixteenths of a turn, so every
// machine paints the same.
struct BoxLook {
    float length, width; // in tiles
    float height;        // in pixels
    uint32_t colour;
};

uint32_t Shade(uint32_t colour, uint32_t percent) {
    uint32_t out = 0xFF000000u;
    for (int shift : {0, 8, 16})
        out |= std::min((colour >> shift & 0xFFu) * percent / 100u, 0xFFu) << shift;
    return out;
}

// The convex hull of the points, in order (monotone chain).
std::vector<Point> Hull(std::vector<Point> pts) {
    std::sort(pts.begin(), pts.end(),
              [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    const auto cross = [](const Point& o, const Point& a, const Point& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<Point> out(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(out[k - 2], out[k - 1], pts[i]) <= 0)
            --k;
        out[k++] = pts[i];
    }
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(out[k - 2], out[k - 1], pts[i - 1]) <= 0)
            --k;
        out[k++] = pts[i - 1];
    }
    out.resize(k > 0 ? k - 1 : 0);
    return out;
}

// `bob` lifts the body by that many pixels (a step of a walking animal).
ArtImage BoxPicture(const BoxLook& look, int32_t r, int32_t rotations, float bob = 0.0f) {
    static constexpr float kSin16[16] = {
        0.0f, 0.38268343f,  0.70710678f,  0.92387953f,  1.0f,  0.92387953f,  0.70710678f,  0.38268343f,
        0.0f, -0.38268343f, -0.70710678f, -0.92387953f, -1.0f, -0.92387953f, -0.70710678f, -0.38268343f};
    constexpr int32_t kW = 96, kH = 64;
    const int32_t step = (r * (16 / rotations) + 8) % 16;         // sixteenths of a turn
    const float ax = kSin16[step], ay = -kSin16[(step + 4) % 16]; // heading on the map
    const float bx = -ay, by = ax;                                // across it
    // A map offset (tiles) to the picture, whose middle is the car's point.
    const auto project = [&](float mx, float my, float lift) {
        return Point{float(kW) / 2 + (mx - my) * 60.0f, float(kH) / 2 + 8 + (mx + my) * 20.0f - lift - bob};
    };
    const float l = look.length / 2, w = look.width / 2;
    const float cx[4] = {l * ax + w * bx, l * ax - w * bx, -l * ax - w * bx, -l * ax + w * bx};
    const float cy[4] = {l * ay + w * by, l * ay - w * by, -l * ay - w * by, -l * ay + w * by};
    std::vector<Point> body, roof;
    for (int i = 0; i < 4; ++i) {
        body.push_back(project(cx[i], cy[i], 0));
        body.push_back(project(cx[i], cy[i], look.height));
        roof.push_back(project(cx[i], cy[i], look.height));
    }
    ArtImage image(kW, kH);
    image.FillPolygon(Hull(body), Shade(look.colour, 60));
    image.FillPolygon(roof, Shade(look.colour, 100));
    // The front third of the roof, dark: which way it goes.
    const float f = l / 3;
    std::vector<Point> front = {project(cx[0], cy[0], look.height), project(cx[1], cy[1], look.height),
                                project(cx[1] - f * ax, cy[1] - f * ay, look.height),
                                project(cx[0] - f * ax, cy[0] - f * ay, look.height)};
    image.FillPolygon(front, Shade(look.colour, 35));
    return image;
}

// The folder the game data names for a graphic kind, which must be one of
// its own: the root holds the terrain's pictures under the same names.
bool OwnKindFolder(int32_t kind, const char* what, std::string& folder, std::string& error) {
    if (!TexturesTable::GetVirtualDirName(kind, &folder) || folder.empty() || folder == "gfx") {
        error = std::string("the game data gives the ") + what + " no folder of their own";
        return false;
    }
    return true;
}

// The graphic kinds of the waggons and of the road trailers.
constexpr int32_t kWaggonKind = 17, kTrailerKind = 21;

// The vehicles of every shipped type, one picture per rotation, and the
// kind's stand-in for any other picture: a plain box; the waggons and the
// road trailers in the folders the game data names for them.
bool AddVehicles(Files& files, std::string& error) {
    for (auto& [name, image] : art::PaintVehicles())
        files[name] = Tga(image);
    // Colour 0 is the plain pictures; each other colour has its set.
    for (int32_t c = 1; c < art::kVehicleColours; ++c)
        for (auto& [name, image] : art::PaintVehicles(art::VehicleColourSample(c)))
            files[InColourSet(name, c)] = Tga(image);
    ArtImage box(48, 32);
    box.FillPolygon({{4, 14}, {24, 6}, {44, 14}, {24, 22}}, 0xFFE0E0E0u);
    box.FillPolygon({{4, 14}, {24, 22}, {24, 28}, {4, 20}}, 0xFFA0A0A0u);
    box.FillPolygon({{24, 22}, {44, 14}, {44, 20}, {24, 28}}, 0xFF808080u);
    files["gfx/vehicles/dummy.tga"] = Tga(box);
    std::string waggons, trailers;
    if (!OwnKindFolder(kWaggonKind, "waggon pictures", waggons, error) ||
        !OwnKindFolder(kTrailerKind, "trailer pictures", trailers, error))
        return false;
    for (auto& [name, image] : art::PaintWaggons(waggons))
        files[name] = Tga(image);
    for (auto& [name, image] : art::PaintTrailers(trailers))
        files[name] = Tga(image);
    // The trailers a company's road vehicles draw (the omnibus's coach
    // among them) wear its colour as well; the waggons stay plain.
    for (int32_t c = 1; c < art::kVehicleColours; ++c)
        for (auto& [name, image] : art::PaintTrailers(trailers, art::VehicleColourSample(c)))
            files[InColourSet(name, c)] = Tga(image);
    return true;
}

// The movers: town cars (their own folder; eight rotations of a few
// colours, the first also standing for any other type), the cattle
// ranch's animals (frame 80 of the ranch's set, four rotations with two
// steps each) and the harvester (its own folder, four rotations).
void AddMovers(Files& files) {
    for (auto& [name, image] : art::PaintTownCars())
        files[name] = Tga(image);

    constexpr int32_t kCattleRanch = 6, kAnimalFrame = 80, kSteps = 2;
    const BoxLook cow{0.3f, 0.14f, 6.0f, 0xFF806040u};
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t a = 0; a < kSteps; ++a) {
            char name[64];
            std::snprintf(name, sizeof name, "gfx/factories/%03d_0_%02d_%02d_%02d_animal.tga", kCattleRanch,
                          kAnimalFrame, r, a);
            files[name] = Tga(BoxPicture(cow, r, 4, float(a)));
        }

    const BoxLook harvester{0.6f, 0.45f, 12.0f, 0xFFE0C020u};
    for (int32_t r = 0; r < 4; ++r) {
        char name[64];
        std::snprintf(name, sizeof name, "gfx/harvesters/000_0_00_%02d_00_harvester.tga", r);
        files[name] = Tga(BoxPicture(harvester, r, 4));
    }
    files["gfx/harvesters/dummy.tga"] = Tga(BoxPicture(harvester, 0, 4));
}

// The product icons shown over train cars (kind 6, frame 90): a round
// badge with a dark rim for each product of the game data, in a colour of
// its own; passengers and mail (rows 998 and 999) look like rows 0 and 1.
void AddProductIcons(Files& files) {
    constexpr int32_t kSize = 24;
    constexpr float kMiddle = kSize / 2.0f;
    const auto disc = [](float radius) {
        return [radius](float x, float y) {
            return (x - kMiddle) * (x - kMiddle) + (y - kMiddle) * (y - kMiddle) <= radius * radius;
        };
    };
    for (int32_t row = 0; row < ProductTable::RowCount(); ++row) {
        if (!ProductTable::Find(row))
            continue;
        ArtImage icon(kSize, kSize);
        icon.FillShape(0, 0, kSize, kSize, 0xFF202020u, disc(kMiddle));
        icon.FillShape(0, 0, kSize, kSize, art::ProductColour(row), disc(kMiddle - 2));
        char name[64];
        std::snprintf(name, sizeof name, "gfx/%03d_0_90_00_00_product.tga", row);
        files[name] = Tga(icon);
    }
}

// A vehicle type's colour on its icon and picture, by its VehicleType.
uint32_t BodyColour(const VehicleRow& vehicle) {
    static constexpr uint32_t kBodies[] = {0xFFD04040u, 0xFF4070C0u, 0xFF40A060u, 0xFFE0B040u,
                                           0xFF9060C0u, 0xFF606060u, 0xFFC08040u, 0xFF40B0B0u};
    return kBodies[size_t(std::max(vehicle.VehicleType, 0)) % std::size(kBodies)];
}

// The folder of the vehicle types' graphic set (kind 23): the purchase
// icons and the new-model pictures lie there.
constexpr int32_t kVehicleSetKind = 23;
bool VehicleSetFolder(std::string& folder, std::string& error) {
    return OwnKindFolder(kVehicleSetKind, "vehicle pictures", folder, error);
}

// The picture scaled to w x h: each pixel the average of 4 x 4 samples of
// the source, the colours weighted by their alpha.
ArtImage Scaled(const ArtImage& source, int32_t w, int32_t h) {
    ArtImage out(w, h);
    const float sx = float(source.Width()) / float(w), sy = float(source.Height()) / float(h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (int32_t j = 0; j < 4; ++j)
                for (int32_t i = 0; i < 4; ++i) {
                    const uint32_t c = source.At(
                        std::min(int32_t((float(x) + (float(i) + 0.5f) / 4) * sx), source.Width() - 1),
                        std::min(int32_t((float(y) + (float(j) + 0.5f) / 4) * sy), source.Height() - 1));
                    const float a = float(c >> 24);
                    sum[3] += a;
                    for (int32_t k = 0; k < 3; ++k)
                        sum[k] += float((c >> (8 * k)) & 0xFF) * a;
                }
            if (sum[3] <= 0)
                continue;
            uint32_t px = uint32_t(sum[3] / 16 + 0.5f) << 24;
            for (int32_t k = 0; k < 3; ++k)
                px |= uint32_t(std::clamp(sum[k] / sum[3] + 0.5f, 0.0f, 255.0f)) << (8 * k);
            out.Set(x, y, px);
        }
    return out;
}

// The icons of the vehicle types in the purchase and schedule windows'
// lists (kind 23, frame 93): the type's own model from the side, as its
// consist button shows it, in four looks (normal, selected, hover,
// disabled), its colour by the type's VehicleType, or in a colour set the
// colour's.
void AddVehicleIcons(Files& files, const std::string& folder, int32_t colour) {
    constexpr int32_t kSize = 24;
    constexpr uint32_t kDims[4] = {100, 100, 85, 50};
    for (int32_t row = 0; row < VehicleTable::RowCount(); ++row) {
        const VehicleRow* vehicle = VehicleTable::Find(row);
        if (!vehicle)
            continue;
        const uint32_t base = colour == 0 ? BodyColour(*vehicle) : art::VehicleColourSample(colour);
        // The side view keeps its proportions: 32 x 24 to 24 x 18, standing
        // on the icon's lower part.
        const ArtImage side = Scaled(art::PaintConsistIcon(row, base, false, false), kSize, kSize * 3 / 4);
        ArtImage icon(kSize, 4 * kSize);
        for (int32_t look = 0; look < 4; ++look)
            for (int32_t y = 0; y < side.Height(); ++y)
                for (int32_t x = 0; x < kSize; ++x) {
                    const uint32_t c = side.At(x, y);
                    icon.Set(x, look * kSize + kSize / 8 + y,
                             (c & 0xFF000000u) | (Shade(c, kDims[look]) & 0xFFFFFFu));
                }
        char name[64];
        std::snprintf(name, sizeof name, "/%03d_0_93_00_00_vehicle.tga", row);
        files[ColouredName(folder + name, colour)] = Tga(icon);
    }
}

// The pre-menus' vehicle groups: the first type of each group, from the
// side as its consist button shows it, on a button-sized picture.
void AddGroupIcons(Files& files) {
    struct GroupOf {
        int32_t connection, vehicleType; // -1: any
    };
    static constexpr GroupOf kGroups[6] = {{0, -1}, {1, -1}, {2, -1}, {3, 16}, {3, 14}, {3, 15}};
    for (int32_t b = 0; b < 6; ++b)
        for (int32_t row = 0; row < VehicleTable::RowCount(); ++row) {
            const VehicleRow* vehicle = VehicleTable::Find(row);
            if (!vehicle || vehicle->ConnectionType != kGroups[b].connection ||
                (kGroups[b].vehicleType >= 0 && vehicle->VehicleType != kGroups[b].vehicleType))
                continue;
            ArtImage icon(44, 24);
            icon.Paste(art::PaintConsistIcon(row, BodyColour(*vehicle), false, false), 6, 0);
            files["gfx_uif/" + ToolIcons::Group(b)] = Tga(icon);
            break;
        }
}

// The folder of the consist parts' graphic set (kind 22).
constexpr int32_t kConsistSetKind = 22;
bool ConsistSetFolder(std::string& folder, std::string& error) {
    return OwnKindFolder(kConsistSetKind, "consist pictures", folder, error);
}

// The consist buttons' pictures of the vehicle types (kind 22, number =
// type): a unit part from the side, frame 0 facing ahead and frame 2 turned
// round; rail types whose layout has parts of the second kind (a tender, a
// rear cab) also get frames 1 and 3 for those. 32 x 24, the size of a
// consist button, painted from the type's model in the type's colour, or
// in a colour set the colour's.
void AddConsistIcons(Files& files, const std::string& folder, int32_t colour) {
    constexpr int32_t kW = art::kConsistIconWidth, kH = art::kConsistIconHeight;
    for (int32_t row = 0; row < VehicleTable::RowCount(); ++row) {
        const VehicleRow* vehicle = VehicleTable::Find(row);
        if (!vehicle)
            continue;
        bool firstKind = vehicle->VehicleLayout.ColumnCount() == 0, secondKind = false;
        for (uint32_t c = 0; c < vehicle->VehicleLayout.ColumnCount(); ++c) {
            const int32_t code = vehicle->VehicleLayout.IntCell(c, 0);
            firstKind = firstKind || code == 1 || code == -1;
            secondKind = secondKind || code == 2 || code == -2;
        }
        const bool rail = vehicle->ConnectionType == 1;
        if (!rail) {
            // Other modes have unit parts of the first kind alone, never turned.
            firstKind = true;
            secondKind = false;
        }
        const uint32_t body = colour == 0 ? BodyColour(*vehicle) : art::VehicleColourSample(colour);
        for (int32_t frame = 0; frame < 4; ++frame) {
            const bool second = frame % 2 == 1, turned = frame >= 2;
            if ((second ? !secondKind : !firstKind) || (turned && !rail))
                continue;
            const ArtImage icon = art::PaintConsistIcon(row, body, second, turned);
            char name[64];
            std::snprintf(name, sizeof name, "/%03d_0_%02d_00_00_consist.tga", row, frame);
            files[ColouredName(folder + name, colour)] = Tga(icon);
        }
    }
    // The set's stand-in for a picture the data lacks: a grey crate.
    ArtImage crate(kW, kH);
    crate.FillPolygon({{8, 4}, {24, 4}, {24, 20}, {8, 20}}, 0xFF909090u);
    crate.FillStroke({8, 4}, {24, 20}, 2.0f, 0xFF606060u);
    crate.FillStroke({24, 4}, {8, 20}, 2.0f, 0xFF606060u);
    files[folder + "/dummy.tga"] = Tga(crate);
}

// The picture of a vehicle type in the new-model news (kind 23, frame r):
// the type's own model from the side at three quarters, in the type's
// colour as on its icons (the news draws it untinted), loaded with the
// first product of its transportable-products row r, for every row that
// carries something (and row 0 always, the one shown when none does).
// Four equal frames, as the list that shows it draws a row's states.
void AddVehiclePictures(Files& files, const std::string& folder) {
    constexpr int32_t kW = art::kNewModelPictureWidth, kH = art::kNewModelPictureHeight, kLastFrame = 89;
    for (int32_t row = 0; row < VehicleTable::RowCount(); ++row) {
        const VehicleRow* vehicle = VehicleTable::Find(row);
        if (!vehicle)
            continue;
        const int32_t rows = std::min(int32_t(vehicle->CanTransportProduct.RowCount()), kLastFrame + 1);
        for (int32_t r = 0; r < std::max(rows, 1); ++r) {
            const ProductSet products = GetTransportableProducts(row, r);
            if (r > 0 && products.none())
                continue;
            int32_t first = 0;
            while (products.any() && !products.test(size_t(first)))
                ++first;
            const uint32_t load = products.any() ? art::ProductColour(first) : 0;
            const ArtImage frame = art::PaintNewModelPicture(row, BodyColour(*vehicle), load);
            ArtImage picture(kW, 4 * kH);
            for (int32_t look = 0; look < 4; ++look)
                picture.Paste(frame, 0, look * kH);
            char name[64];
            std::snprintf(name, sizeof name, "/%03d_0_%02d_00_00_picture.tga", row, r);
            files[folder + name] = Tga(picture);
        }
    }
    // The set's stand-in for a picture the data lacks: a grey crate, in the
    // four frames its users draw.
    ArtImage crate(kW, 4 * kH);
    for (int32_t look = 0; look < 4; ++look) {
        const float t = float(look * kH);
        crate.FillPolygon({{24, t + 12}, {72, t + 12}, {72, t + 48}, {24, t + 48}}, 0xFF909090u);
        crate.FillStroke({24, t + 12}, {72, t + 48}, 3.0f, 0xFF606060u);
        crate.FillStroke({72, t + 12}, {24, t + 48}, 3.0f, 0xFF606060u);
    }
    files[folder + "/dummy.tga"] = Tga(crate);
}

// The spray a moving ship throws up (kind 7, number 5): a white splash,
// solid in its middle and thinner towards its rim, that the drawing tints
// with the spray's fading alpha.
void AddShipSpray(Files& files) {
    constexpr int32_t kWidth = 48, kHeight = 24;
    ArtImage spray(kWidth, kHeight);
    const auto ellipse = [](float rx, float ry) {
        return [rx, ry](float x, float y) {
            const float dx = (x - kWidth / 2.0f) / rx, dy = (y - kHeight / 2.0f) / ry;
            return dx * dx + dy * dy <= 1.0f;
        };
    };
    spray.FillShape(0, 0, kWidth, kHeight, 0x60FFFFFFu, ellipse(kWidth / 2.0f, kHeight / 2.0f));
    spray.FillShape(0, 0, kWidth, kHeight, 0xC0FFFFFFu, ellipse(kWidth / 3.0f, kHeight / 3.0f));
    files["gfx/fences/005_0_00_00_00_spray.tga"] = Tga(spray);
}

// The key the game finds a picture by: its folder and the name's leading
// "NNN_0_FF_AA_BB_" (number, frame, fields); empty for other names.
std::string PictureKey(const std::string& name) {
    const size_t slash = name.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    static constexpr char kPattern[] = "ddd_d_dd_dd_dd_";
    constexpr size_t kLength = sizeof kPattern - 1;
    if (name.size() < start + kLength)
        return {};
    for (size_t i = 0; i < kLength; ++i) {
        const char c = name[start + i];
        if (kPattern[i] == 'd' ? (c < '0' || c > '9') : c != '_')
            return {};
    }
    return name.substr(0, start + kLength);
}

// Two files of one key would leave the game to take whichever its folder
// lists first: one picture hides the other.
bool KeysUnique(const Files& files, std::string& error) {
    std::map<std::string, std::string> byKey;
    for (const auto& [name, bytes] : files) {
        const std::string key = PictureKey(name);
        if (key.empty())
            continue;
        const auto [at, added] = byKey.emplace(key, name);
        if (!added) {
            error = "two pictures of one key: " + at->second + " and " + name;
            return false;
        }
    }
    return true;
}

bool Paint(Files& files, const std::string& dir, std::string& error) {
    if (!AddFonts(files, error))
        return false;
    // The pieces follow the folder's own game data.
    const std::string database = dir + "/config/MDConfig.gen";
    Database& db = GetDatabase();
    if (!db.ReadFile(database) || !db.ApplyAllTables(KindSelector::All)) {
        error = "cannot read the game data " + database;
        return false;
    }
    for (auto& [name, image] : art::PaintSpecialTracks())
        files[name] = Tga(image);
    for (auto& [name, image] : art::PaintOverheadMasts())
        files[name] = Tga(image);
    for (auto& [name, image] : art::PaintRouteAtlases())
        files[name] = Tga(image);
    for (auto& [name, image] : art::PaintSignalsAndBarriers())
        files[name] = Tga(image);
    for (auto& [name, image] : art::PaintTownAndLandscape())
        files[name] = Tga(image);
    std::string layouts;
    if (!plat::ReadWholeFile(dir + "/station_config.txt", layouts)) {
        error = "cannot read the station layouts " + dir + "/station_config.txt";
        return false;
    }
    for (auto& [name, image] : art::PaintStations(layouts))
        files[name] = Tga(image);
    for (auto& [name, image] : art::PaintBridges())
        files[name] = Tga(image);
    for (auto& [name, image] : art::PaintTrackEnds())
        files[name] = Tga(image);
    AddTextColours(files);
    AddCursors(files);
    AddPlaceholder(files);
    AddObjectPlaceholders(files);
    if (!AddVehicles(files, error))
        return false;
    AddMovers(files);
    AddProductIcons(files);
    std::string vehicleSet;
    if (!VehicleSetFolder(vehicleSet, error))
        return false;
    std::string consistSet;
    if (!ConsistSetFolder(consistSet, error))
        return false;
    // Colour 0 is the plain pictures, the others the company colour sets:
    // the type icons and consist parts the windows show. The new-model
    // news pictures stay plain: seven sets of them would weigh as much as
    // the map's.
    AddVehiclePictures(files, vehicleSet);
    AddGroupIcons(files);
    for (int32_t c = 0; c < art::kVehicleColours; ++c) {
        AddVehicleIcons(files, vehicleSet, c);
        AddConsistIcons(files, consistSet, c);
    }
    AddShipSpray(files);
    for (auto& [name, image] : art::PaintTerrain())
        files[name] = Tga(image);
    AddWater(files);
    AddMapOverlay(files);
    for (const auto& [name, image] : art::PaintInterfaceSkin())
        files[name] = Tga(image);
    for (const auto& [name, image] : art::PaintToolIcons())
        files[name] = Tga(image);
    for (const auto& [name, image] : art::PaintWorks())
        files[name] = Tga(image);
    for (const auto& [name, image] : art::PaintFrontEnd())
        files[name] = Tga(image);
    files["start.bmp"] = art::WriteBmp(art::PaintSplash());
    for (const auto& [name, bytes] : files)
        if (bytes.empty()) {
            error = "could not encode " + name;
            return false;
        }
    return KeysUnique(files, error);
}

int RunArt(const Args& args) {
    if (args.size() != 2 || (args[0] != "build" && args[0] != "check"))
        return Usage(kArtUsage);
    Files files;
    std::string error;
    const std::string& dir = args[1];
    if (!Paint(files, dir, error))
        return Fail(error);
    if (args[0] == "build") {
        for (const auto& [name, bytes] : files) {
            const std::string path = dir + "/" + name;
            std::error_code ec;
            std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
            if (!plat::WriteFileAtomically(path, bytes.data(), bytes.size()))
                return Fail("cannot write " + path);
        }
        std::printf("%zu files written to %s\n", files.size(), dir.c_str());
        return 0;
    }
    int stale = 0;
    for (const auto& [name, bytes] : files) {
        std::vector<uint8_t> present;
        if (!plat::ReadWholeFile(dir + "/" + name, present) || present != bytes) {
            std::fprintf(stderr, "out of date: %s\n", name.c_str());
            ++stale;
        }
    }
    if (stale != 0)
        return Fail(std::to_string(stale) + " art files differ; run mdtool art build " + dir);
    std::printf("%zu art files current\n", files.size());
    return 0;
}

MDTOOL_COMMAND("art", kArtUsage, RunArt);

} // namespace
} // namespace mdtool
