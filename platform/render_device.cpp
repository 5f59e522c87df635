/*
 * Converts pixels between the native formats and ARGB, clips copy rectangles and supplies the
 * parts of a render device that can be built from its other calls. The conversions all rest on one
 * table of channel layouts, and bulk conversion of 16-bit pixels caches the results of the
 * single-pixel one. Scrolling goes through the device's own Copy and uploading through its lock
 * and unlock, so a device gets both without writing them.
 */
#include "platform/render_device.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace plat {

namespace {

struct Channels {
    uint8_t bits[4];  // a, r, g, b
    uint8_t shift[4]; // position of each channel's lowest bit
};

// Indexed by the value of PixelFormat, so the rows must stay in the order of that enum. Zero bits
// mean the format lacks the channel.
constexpr Channels kChannels[kPixelFormatCount] = {
    {{4, 4, 4, 4}, {12, 8, 4, 0}},  // 4444
    {{8, 8, 8, 8}, {24, 16, 8, 0}}, // 8888
    {{1, 5, 5, 5}, {15, 10, 5, 0}}, // 1555
    {{0, 5, 6, 5}, {0, 11, 5, 0}},  // 565
    {{0, 5, 5, 5}, {0, 10, 5, 0}},  // 555
    {{0, 8, 8, 8}, {0, 16, 8, 0}},  // X888
};

// Scales to 0..255, rounding to the nearest, so the highest value gives exactly 255: 16 of 5 bits
// becomes (16 * 255 + 15) / 31 = 132. Zero bits would divide by zero, so callers skip channels
// that are absent.
uint32_t Widen(uint32_t v, int bits) {
    const uint32_t max = (1u << bits) - 1;
    return (v * 255 + max / 2) / max;
}

// The reverse of Widen, also rounded: 132 goes back to 16 in 5 bits. A value widened and then
// narrowed to the same width comes back unchanged.
uint32_t Narrow(uint32_t v, int bits) {
    const uint32_t max = (1u << bits) - 1;
    return (v * max + 127) / 255;
}

} // namespace

uint32_t NativeToArgb(PixelFormat format, uint32_t pixel) {
    const Channels& c = kChannels[static_cast<int>(format)];
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        // A channel the format lacks reads as full, which makes pixels without alpha opaque:
        // 0xF800 in 565 gives 0xFFFF0000.
        uint32_t v = 255;
        if (c.bits[i] != 0)
            v = Widen((pixel >> c.shift[i]) & ((1u << c.bits[i]) - 1), c.bits[i]);
        out |= v << (24 - 8 * i);
    }
    return out;
}

void ConvertToArgb(PixelFormat format, const uint8_t* native, int32_t count, uint32_t* argb) {
    if (count <= 0)
        return;
    const size_t n = static_cast<size_t>(count);
    // The 32-bit formats already have the ARGB layout, so a block copy is enough. Only the unused
    // top byte of Xrgb8888 has to be set to opaque.
    if (BytesPerPixel(format) == 4) {
        std::memcpy(argb, native, n * 4);
        if (format == PixelFormat::Xrgb8888)
            for (size_t i = 0; i < n; ++i)
                argb[i] |= 0xFF000000u;
        return;
    }
    // Every value of a 16-bit format, converted once.
    using Table = std::vector<uint32_t>;
    // Built on the first call that needs it and kept, at 256 KB for each 16-bit format. The
    // language makes this initialisation safe when threads race to it.
    static const std::array<Table, kPixelFormatCount> tables = [] {
        std::array<Table, kPixelFormatCount> t;
        for (int f = 0; f < kPixelFormatCount; ++f) {
            if (BytesPerPixel(PixelFormat(f)) != 2)
                continue;
            t[size_t(f)].resize(65536);
            for (uint32_t v = 0; v < 65536; ++v)
                t[size_t(f)][v] = NativeToArgb(PixelFormat(f), v);
        }
        return t;
    }();
    const Table& table = tables[static_cast<size_t>(format)];
    for (size_t i = 0; i < n; ++i) {
        uint16_t v = 0;
        // Copied bytewise because the source pointer need not be aligned for 16-bit reads.
        std::memcpy(&v, native + 2 * i, 2);
        argb[i] = table[v];
    }
}

uint32_t ArgbToNative(PixelFormat format, uint32_t argb) {
    const Channels& c = kChannels[static_cast<int>(format)];
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        if (c.bits[i] == 0)
            continue;
        // Alpha in 1555 rounds to its single bit, so 128 and above become 1 and 127 and below
        // become 0.
        out |= Narrow((argb >> (24 - 8 * i)) & 0xFF, c.bits[i]) << c.shift[i];
    }
    return out;
}

int BytesPerPixel(PixelFormat format) {
    switch (format) {
    case PixelFormat::Argb8888:
    case PixelFormat::Xrgb8888:
        return 4;
    default:
        return 2;
    }
}

// Each cut on the left or top moves the source and the destination by the same amount, so pixels
// keep their pairing. With at.x 5, a source from -3 to 10 and a limit from 10 to 14, the first cut
// gives at.x 8 and left 0, the second at.x 10 and left 2, and the right edge ends at 6. Both
// arguments may have changed even when the result is false.
bool ClipCopyRect(DevicePoint& at, DeviceRect& from, int32_t sw, int32_t sh, const DeviceRect& dstLimit) {
    if (from.left < 0) {
        at.x -= from.left;
        from.left = 0;
    }
    if (from.top < 0) {
        at.y -= from.top;
        from.top = 0;
    }
    from.right = std::min(from.right, sw);
    from.bottom = std::min(from.bottom, sh);
    if (at.x < dstLimit.left) {
        from.left += dstLimit.left - at.x;
        at.x = dstLimit.left;
    }
    if (at.y < dstLimit.top) {
        from.top += dstLimit.top - at.y;
        at.y = dstLimit.top;
    }
    from.right = std::min(from.right, from.left + (dstLimit.right - at.x));
    from.bottom = std::min(from.bottom, from.top + (dstLimit.bottom - at.y));
    return from.right > from.left && from.bottom > from.top;
}

GammaRamp GammaRamp::Identity() {
    GammaRamp ramp;
    for (int i = 0; i < 256; ++i) {
        // Multiplying by 257 spreads 0..255 over the full 16 bits: 128 gives 0x8080 and 255 gives
        // 0xFFFF.
        const auto v = static_cast<uint16_t>(i * 257);
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = v;
    }
    return ramp;
}

// A device that does not override this has no margins, so only zero is accepted; the origin below
// follows the same rule.
bool RenderDevice::SetPictureMargin(int32_t margin) {
    return margin == 0;
}

bool RenderDevice::SetScreenOrigin(DevicePoint origin) {
    return origin.x == 0 && origin.y == 0;
}

bool RenderDevice::ScrollSpare(int32_t dx, int32_t dy) {
    // The whole picture, the margins too, in screen coordinates.
    const int32_t m = PictureMargin();
    const DevicePoint o = ScreenOrigin();
    const int32_t w = Mode().width + 2 * m, h = Mode().height + 2 * m, l = -o.x, t = -o.y;
    // A shift by the full size or more leaves no pixel inside the picture, so there is nothing to
    // copy and the old contents stay.
    if (dx <= -w || dx >= w || dy <= -h || dy >= h || (dx == 0 && dy == 0))
        return true;
    // With a width of 100 and dx 10, columns 0 to 89 land at 10; with dx -10, columns 10 to 99
    // land at 0. The uncovered strip keeps its old pixels for the caller to redraw. Source and
    // destination overlap, so Copy must cope with that.
    return Copy(
        RenderTarget::Spare, {l + std::max(dx, 0), t + std::max(dy, 0)}, RenderTarget::Spare,
        {l + std::max(-dx, 0), t + std::max(-dy, 0), l + w - std::max(dx, 0), t + h - std::max(dy, 0)});
}

bool RenderDevice::UploadTexture(TextureId id, const void* pixels, int32_t pitch) {
    TextureLock lock;
    if (pixels == nullptr || !LockTexture(id, lock))
        return false;
    const size_t rowBytes = static_cast<size_t>(lock.width) * BytesPerPixel(lock.format);
    // This can only be checked under the lock, which tells the width and format. The texture must
    // be unlocked again before giving up.
    if (pitch < 0 || static_cast<size_t>(pitch) < rowBytes) {
        UnlockTexture(id);
        return false;
    }
    const auto* src = static_cast<const uint8_t*>(pixels);
    // Rows are copied one at a time because the two pitches may differ; padding at the end of a
    // row is neither read nor written.
    for (int32_t y = 0; y < lock.height; ++y)
        std::memcpy(lock.pixels + static_cast<size_t>(y) * lock.pitch, src + static_cast<size_t>(y) * pitch,
                    rowBytes);
    return UnlockTexture(id);
}

} // namespace plat
