#include "tools/mdtool/art_front_end.h"

#include <algorithm>
#include <cstdio>

namespace mdtool::art {
namespace {

using Pictures = std::vector<std::pair<std::string, ArtImage>>;

constexpr uint32_t kWhite = 0xFFF8F8F0u;
constexpr uint32_t kDark = 0xFF202830u;

// Logos: a shield of the company's colour with an emblem, one per logo
// number (graphic set frame 91 of the icons), and a small one for buttons
// (frame 92).
void AddLogos(Pictures& out) {
    static constexpr uint32_t kColours[] = {0xFFD03830u, 0xFF3860C8u, 0xFFE8C030u,
                                            0xFF38A048u, 0xFF9050B0u, 0xFF30A0A8u};
    for (int32_t n = 0; n < int32_t(std::size(kColours)); ++n) {
        ArtImage image(48, 48);
        const std::vector<Point> shield{{6, 4}, {42, 4}, {42, 26}, {24, 45}, {6, 26}};
        image.FillPolygon(shield, kDark);
        image.FillPolygon({{8, 6}, {40, 6}, {40, 25}, {24, 42}, {8, 25}}, kColours[n]);
        switch (n % 3) {
        case 0: // a wheel
            image.FillShape(12, 10, 36, 34, kWhite, [](float x, float y) {
                const float d = (x - 24) * (x - 24) + (y - 21) * (y - 21);
                return d <= 81 && d >= 36;
            });
            image.FillStroke({24, 13}, {24, 29}, 2, kWhite);
            image.FillStroke({16, 21}, {32, 21}, 2, kWhite);
            break;
        case 1: // two rails
            image.FillStroke({16, 10}, {16, 34}, 3, kWhite);
            image.FillStroke({32, 10}, {32, 34}, 3, kWhite);
            for (int32_t y = 13; y < 34; y += 6)
                image.FillStroke({13, float(y)}, {35, float(y)}, 2, kWhite);
            break;
        default: // a star
            image.FillPolygon({{24, 9},
                               {28, 19},
                               {38, 19},
                               {30, 25},
                               {33, 35},
                               {24, 29},
                               {15, 35},
                               {18, 25},
                               {10, 19},
                               {20, 19}},
                              kWhite);
            break;
        }
        char name[64];
        std::snprintf(name, sizeof name, "gfx/icons/%03d_0_91_00_00_logo.tga", n);
        out.emplace_back(name, std::move(image));

        // The small logo on the company buttons (frame 92): the shield at
        // the left of a button's face, the rest clear for its caption.
        ArtImage small(48, 32);
        small.FillPolygon({{3, 4}, {19, 4}, {19, 17}, {11, 28}, {3, 17}}, kDark);
        small.FillPolygon({{5, 6}, {17, 6}, {17, 16}, {11, 25}, {5, 16}}, kColours[n]);
        small.FillShape(8, 9, 14, 15, kWhite,
                        [](float x, float y) { return (x - 11) * (x - 11) + (y - 12) * (y - 12) <= 9; });
        std::snprintf(name, sizeof name, "gfx/icons/%03d_0_92_00_00_logo.tga", n);
        out.emplace_back(name, std::move(small));
    }
}

// The vehicle colours' samples (graphic set 999 of the vehicles, the
// colour in the name): a framed patch of the colour.
void AddColourSamples(Pictures& out) {
    for (int32_t c = 0; c < kVehicleColours; ++c) {
        ArtImage image(48, 32, kDark);
        image.FillShape(2, 2, 46, 30, VehicleColourSample(c), [](float, float) { return true; });
        char name[64];
        std::snprintf(name, sizeof name, "gfx/vehicles/999_0_00_%02d_00_sample.tga", c);
        out.emplace_back(name, std::move(image));
    }
}

// The credits' pages: a landscape of bands, a different sky and scene on
// each.
void AddCreditPages(Pictures& out) {
    struct Page {
        uint32_t sky, hills, ground;
    };
    static constexpr Page kPages[] = {{0xFF78A8E0u, 0xFF4E8A40u, 0xFF6AA050u},
                                      {0xFFE8A060u, 0xFF7A6A48u, 0xFF9A8858u},
                                      {0xFF3A4878u, 0xFF2E5038u, 0xFF3E6840u},
                                      {0xFFB8C8D8u, 0xFF8898A0u, 0xFFD8E0E8u}};
    constexpr int32_t kW = 224, kH = 168;
    for (int32_t p = 0; p < int32_t(std::size(kPages)); ++p) {
        const Page& page = kPages[p];
        ArtImage image(kW, kH, page.sky);
        image.FillShape(0, 60, kW, 120, page.hills, [p](float x, float y) {
            const float top =
                90.0f - 22.0f * float((int32_t(x) / (40 + 8 * p)) % 2) + (x - 112) * (x - 112) / 900.0f;
            return y >= top;
        });
        image.FillShape(0, 110, kW, kH, page.ground, [](float, float) { return true; });
        // The line across the land: sleepers and two rails.
        for (int32_t x = 0; x < kW; x += 8)
            image.FillStroke({float(x), 134}, {float(x + 4), 146}, 3, 0xFF5A4028u);
        image.FillStroke({0, 136}, {float(kW), 136}, 2, 0xFFB0B0B8u);
        image.FillStroke({0, 144}, {float(kW), 144}, 2, 0xFFB0B0B8u);
        // A train on it: an engine and p + 1 wagons.
        const float x0 = 20.0f + 10.0f * float(p);
        image.FillPolygon({{x0, 112}, {x0 + 34, 112}, {x0 + 34, 134}, {x0, 134}}, 0xFFB03028u);
        image.FillPolygon({{x0 + 4, 104}, {x0 + 12, 104}, {x0 + 12, 112}, {x0 + 4, 112}}, kDark);
        for (int32_t w = 0; w <= p; ++w) {
            const float l = x0 + 38.0f + 34.0f * float(w);
            image.FillPolygon({{l, 116}, {l + 30, 116}, {l + 30, 134}, {l, 134}}, 0xFF385880u);
        }
        char name[64];
        std::snprintf(name, sizeof name, "gfx_uif/credits_%d.tga", p + 1);
        out.emplace_back(name, std::move(image));
    }
}

} // namespace

uint32_t VehicleColourSample(int32_t colour) {
    static constexpr uint32_t kColours[kVehicleColours] = {0xFFC83028u, 0xFF2858B8u, 0xFFE0B828u,
                                                           0xFF309040u, 0xFF8048A8u, 0xFFE07820u,
                                                           0xFF606060u, 0xFFE8E8E0u};
    return kColours[size_t(std::clamp(colour, 0, kVehicleColours - 1))];
}

std::vector<std::pair<std::string, ArtImage>> PaintFrontEnd() {
    Pictures out;
    AddLogos(out);
    AddColourSamples(out);
    AddCreditPages(out);
    return out;
}

} // namespace mdtool::art
