/*
 * Paints the start picture in code and turns a picture into the bytes of a BMP file. PaintSplash
 * works from back to front, each shape covering what lies behind it, so the order of its steps
 * matters. WriteBmp takes a picture of whatever size and returns the file in memory, leaving the
 * saving to its caller.
 */
#include "tools/mdtool/art_splash.h"

#include "platform/endian.h"

namespace mdtool::art {

ArtImage PaintSplash() {
    constexpr int32_t kW = kSplashWidth, kH = kSplashHeight;
    ArtImage image(kW, kH, 0xFF202830u);
    // An evening sky fading towards the horizon.
    for (int32_t y = 0; y < 300; ++y) {
        // Runs from 0 at the top to 254 in row 299, taking red from 0x30 to 0xE7.
        const uint32_t t = uint32_t(y) * 255u / 300u;
        const uint32_t r = 0x30 + (0xE8 - 0x30) * t / 255u;
        const uint32_t g = 0x40 + (0xA0 - 0x40) * t / 255u;
        // Blue falls, so the difference is subtracted to keep the unsigned arithmetic from
        // wrapping.
        const uint32_t b = 0x80 - (0x80 - 0x60) * t / 255u;
        for (int32_t x = 0; x < kW; ++x)
            image.Set(x, y, 0xFF000000u | (r << 16) | (g << 8) | b);
    }
    // The sun low over the hills.
    image.FillShape(220, 200, 320, 300, 0xFFF8D070u, [](float x, float y) {
        return (x - 270) * (x - 270) + (y - 262) * (y - 262) <= 40.0f * 40.0f;
    });
    // The skyline steps every 70 pixels between y 280 and 250, hiding the sun's lower part.
    image.FillShape(0, 220, kW, 340, 0xFF3E6840u,
                    [](float x, float y) { return y >= 280.0f - 30.0f * float((int32_t(x) / 70) % 2); });
    image.FillShape(0, 300, kW, kH, 0xFF4E8A40u, [](float, float) { return true; });
    // The line towards the viewer: sleepers and two rails meeting far off.
    for (int32_t i = 0; i < 18; ++i) {
        // Squaring i widens the gaps towards the viewer: the first sleepers lie at 310, 310.6 and
        // 312.4, the last at 483.4.
        const float y = 310.0f + float(i * i) * 0.6f;
        const float half = 8.0f + float(i * i) * 0.35f;
        image.FillStroke({190 - half - 6, y}, {190 + half + 6, y}, 2.0f + float(i) * 0.3f, 0xFF5A4028u);
    }
    // Painted after the sleepers so the rails lie on top.
    image.FillStroke({186, 300}, {90, kH}, 3, 0xFFB0B0B8u);
    image.FillStroke({194, 300}, {290, kH}, 3, 0xFFB0B0B8u);
    // A train coming on it: the engine's front with its lamp and chimney.
    image.FillPolygon({{160, 330}, {220, 330}, {226, 400}, {154, 400}}, 0xFFB03028u);
    image.FillPolygon({{176, 300}, {190, 300}, {190, 330}, {176, 330}}, 0xFF202830u);
    image.FillShape(176, 350, 204, 378, 0xFFF8F0C0u, [](float x, float y) {
        return (x - 190) * (x - 190) + (y - 364) * (y - 364) <= 12.0f * 12.0f;
    });
    // A frame around it all.
    for (int32_t x = 0; x < kW; ++x)
        for (int32_t d = 0; d < 4; ++d) {
            image.Set(x, d, 0xFFF8F8F0u);
            image.Set(x, kH - 1 - d, 0xFFF8F8F0u);
        }
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t d = 0; d < 4; ++d) {
            image.Set(d, y, 0xFFF8F8F0u);
            image.Set(kW - 1 - d, y, 0xFFF8F8F0u);
        }
    return image;
}

std::vector<uint8_t> WriteBmp(const ArtImage& image) {
    const uint32_t w = uint32_t(image.Width()), h = uint32_t(image.Height());
    // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, stored as 16.
    const uint32_t row = (w * 3u + 3u) & ~3u;
    constexpr uint32_t kHeaders = 14 + 40;
    // Zero filling also sets the padding and the header fields not written below, among them
    // compression, where 0 means none.
    std::vector<uint8_t> out(kHeaders + size_t(row) * h, 0);
    out[0] = 'B';
    out[1] = 'M';
    plat::StoreLE32(&out[2], uint32_t(out.size()));
    plat::StoreLE32(&out[10], kHeaders);
    plat::StoreLE32(&out[14], 40);
    plat::StoreLE32(&out[18], w);
    // A positive height tells readers that the bottom row comes first.
    plat::StoreLE32(&out[22], h);
    plat::StoreLE16(&out[26], 1);
    plat::StoreLE16(&out[28], 24);
    plat::StoreLE32(&out[34], row * h);
    for (uint32_t y = 0; y < h; ++y) {
        // Picture row 0 therefore goes to the last row of the file.
        uint8_t* line = &out[kHeaders + size_t(h - 1 - y) * row];
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t argb = image.At(int32_t(x), int32_t(y));
            // Bytes go blue, green, red.
            line[x * 3] = uint8_t(argb);
            line[x * 3 + 1] = uint8_t(argb >> 8);
            line[x * 3 + 2] = uint8_t(argb >> 16);
        }
    }
    return out;
}

} // namespace mdtool::art
