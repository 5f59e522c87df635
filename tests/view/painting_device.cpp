/*
 * Forwards each drawing call to the inner device and, once that accepts it, records the call in
 * the pixel hashes; a refused call returns false and leaves them untouched. Draw, Fill, Copy and
 * Blit work out what the call adds and hand Paint a small function that turns a pixel's old hash
 * into its new one. Rectangles arrive in screen coordinates, while the targets are stored with
 * their margins, so origin_ is added before indexing.
 */
#include "tests/view/painting_device.h"

#include "engine/viewport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

template <typename F>
void PaintingDevice::Paint(size_t target, const plat::DeviceRect& r, F f) {
    // The limit lies within the picture, which keeps the index below inside the target. Only the
    // back buffer obeys the clip.
    plat::DeviceRect limit{0, 0, w_, h_};
    if (target == 0)
        limit = clip_;
    std::vector<uint64_t>& p = targets_[target];
    const int32_t ox = origin_.x, oy = origin_.y;
    for (int32_t y = std::max(r.top + oy, limit.top); y < std::min(r.bottom + oy, limit.bottom); ++y)
        for (int32_t x = std::max(r.left + ox, limit.left); x < std::min(r.right + ox, limit.right); ++x) {
            uint64_t& px = p[size_t(y) * size_t(w_) + size_t(x)];
            // Chosen at compile time: a function that needs the position gets it in screen
            // coordinates, with the origin taken off again.
            if constexpr (std::is_invocable_v<F, uint64_t, int32_t, int32_t>)
                px = f(px, x - ox, y - oy);
            else
                px = f(px);
        }
}

std::vector<uint64_t> PaintingDevice::Shown() const {
    const int32_t w = inner_.Mode().width, h = inner_.Mode().height;
    // Without a mode there is no picture, and a negative size would become huge as size_t.
    if (w <= 0 || h <= 0)
        return {};
    // Row by row: the pictures are large, and pixel by pixel the copy took
    // a third of the pixel tests' time under the sanitizers.
    std::vector<uint64_t> out(size_t(w) * size_t(h));
    // Skips the margins: with a margin of 8, an 800 wide screen and the origin at (8, 8), w_ is
    // 816 and row 0 starts at 8 * 816 + 8 = 6536.
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(out.data() + size_t(y) * size_t(w),
                    targets_[0].data() + size_t(y + origin_.y) * size_t(w_) + size_t(origin_.x),
                    size_t(w) * sizeof(uint64_t));
    return out;
}

bool PaintingDevice::Draw(plat::Primitive prim, const plat::RenderVertex* v, int32_t count,
                          const uint16_t* indices, int32_t indexCount) {
    if (!inner_.Draw(prim, v, count, indices, indexCount))
        return false;
    const ScreenPoint o = Viewport::GetOrigin();
    const auto at = [&](int32_t k) { return indices ? int32_t(indices[k]) : k; };
    const int32_t n = indices ? indexCount : count;
    const auto paint = [&](const std::vector<int32_t>& corners) {
        // The textures the state's mode reads, and the state.
        const plat::RenderState& st = state_;
        // A texture left bound on a stage the mode does not read must not change the hash, so it
        // counts as 0.
        uint64_t id = Mix(Mix(0, st.textureMode >= 1 ? bound_[0] : 0), st.textureMode >= 2 ? bound_[1] : 0);
        id = Mix(id, uint64_t(st.blendEnable) | uint64_t(st.srcBlend) << 8 | uint64_t(st.dstBlend) << 16 |
                         uint64_t(st.alphaTestEnable) << 24 | uint64_t(st.alphaFunc) << 32 |
                         uint64_t(st.alphaRef) << 40 | uint64_t(st.linearFilter) << 48);
        id = Mix(id, uint64_t(st.textureMode) | uint64_t(st.tint) << 8 | uint64_t(st.tintAdd) << 16 |
                         uint64_t(st.wrap) << 24);
        float l = 1e9f, t = 1e9f, r = -1e9f, b = -1e9f;
        for (int32_t k : corners) {
            const plat::RenderVertex& p = v[k];
            // Makes the hash independent of scrolling: x = 110 with the view at 10 and x = 60 with
            // the view at -40 both give 100. The box below keeps the raw screen position.
            const float x = p.x - float(o.x), y = p.y - float(o.y);
            const bool second = st.textureMode >= 2; // else the second coordinates are not read
            // The exact bits are hashed, so even a tiny difference in a coordinate shows, and 0.0
            // differs from -0.0.
            for (float value : {x, y, p.u1, p.v1, second ? p.u2 : 0.0f, second ? p.v2 : 0.0f}) {
                uint32_t bits = 0;
                std::memcpy(&bits, &value, sizeof bits);
                id = Mix(id, bits);
            }
            id = Mix(id, p.color);
            l = std::min(l, p.x), t = std::min(t, p.y), r = std::max(r, p.x), b = std::max(b, p.y);
        }
        // Right and bottom are exclusive. The box may be a pixel too wide, which the inside test
        // below corrects for triangles.
        const plat::DeviceRect box{int32_t(std::floor(l)), int32_t(std::floor(t)), int32_t(std::ceil(r)) + 1,
                                   int32_t(std::ceil(b)) + 1};
        // No inside test is made for other corner counts: the whole box is marked.
        if (corners.size() != 3) {
            Paint(0, box, [id](uint64_t old) { return Mix(old, id); });
            return;
        }
        // A triangle reaches the pixels whose centres it holds, its edges
        // included; a flat one none.
        const plat::RenderVertex &p0 = v[corners[0]], &p1 = v[corners[1]], &p2 = v[corners[2]];
        // Positive on one side of the line from a to c, negative on the other, zero on it.
        const auto edge = [](const plat::RenderVertex& a, const plat::RenderVertex& c, double x, double y) {
            return (double(c.x) - a.x) * (y - a.y) - (double(c.y) - a.y) * (x - a.x);
        };
        // Three equal corners would give zero for all edges and so mark the whole box.
        if (edge(p0, p1, p2.x, p2.y) == 0.0)
            return;
        Paint(0, box, [&](uint64_t old, int32_t x, int32_t y) {
            const double cx = x + 0.5, cy = y + 0.5;
            const double e0 = edge(p0, p1, cx, cy), e1 = edge(p1, p2, cx, cy), e2 = edge(p2, p0, cx, cy);
            // Either sign is accepted, so the winding does not matter. For (0,0), (4,0), (0,4),
            // pixel (1,1) gives 6, 4, 6 and is in; pixel (3,1) gives -4 on the second edge and is
            // out.
            const bool in = (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
            return in ? Mix(old, id) : old;
        });
    };
    // A list takes corners in threes and drops a remainder; a strip of four gives 0 1 2 and 1 2 3.
    if (prim == plat::Primitive::TriangleList)
        for (int32_t k = 0; k + 2 < n; k += 3)
            paint({at(k), at(k + 1), at(k + 2)});
    else if (prim == plat::Primitive::TriangleStrip)
        for (int32_t k = 0; k + 2 < n; ++k)
            paint({at(k), at(k + 1), at(k + 2)});
    else {
        std::vector<int32_t> all;
        for (int32_t k = 0; k < n; ++k)
            all.push_back(at(k));
        paint(all);
    }
    return true;
}

bool PaintingDevice::Fill(plat::RenderTarget target, const plat::DeviceRect& r, uint32_t argb) {
    if (!inner_.Fill(target, r, argb))
        return false;
    // The old hash is dropped, since a fill hides whatever was drawn before.
    Paint(Index(target), r, [argb](uint64_t) { return Mix(1, argb); });
    return true;
}

bool PaintingDevice::Copy(plat::RenderTarget dst, plat::DevicePoint at, plat::RenderTarget src,
                          const plat::DeviceRect& from) {
    if (!inner_.Copy(dst, at, src, from))
        return false;
    // A copy within one target reads the picture as it was before it; from
    // the other target it reads that target in place (copying a whole
    // picture for each call took a good part of the pixel tests' time).
    std::vector<uint64_t> before;
    if (Index(src) == Index(dst))
        before = targets_[Index(src)];
    const std::vector<uint64_t>& source = Index(src) == Index(dst) ? before : targets_[Index(src)];
    // The shift from source to destination: copying from left 10 to x 30 gives dx 20, so pixel 35
    // reads source pixel 15. A source position outside the picture leaves the old hash.
    const int32_t dx = at.x - from.left, dy = at.y - from.top;
    const plat::DeviceRect to{at.x, at.y, at.x + from.Width(), at.y + from.Height()};
    Paint(Index(dst), to, [&](uint64_t old, int32_t x, int32_t y) {
        const int32_t sx = x - dx + origin_.x, sy = y - dy + origin_.y;
        return sx >= 0 && sy >= 0 && sx < w_ && sy < h_ ? source[size_t(sy) * size_t(w_) + size_t(sx)] : old;
    });
    return true;
}

bool PaintingDevice::Blit(plat::RenderTarget dst, plat::DevicePoint at, plat::TextureId src,
                          const plat::DeviceRect& from, bool useKey) {
    if (!inner_.Blit(dst, at, src, from, useKey))
        return false;
    // Holds the source corner, not each pixel's own place in the texture, so one blit and the same
    // area blitted in two pieces hash differently. The casts to uint32_t keep a negative top from
    // spilling into the upper half.
    const uint64_t id =
        Mix(Mix(Mix(2, src), uint64_t(uint32_t(from.left)) << 32 | uint32_t(from.top)), useKey ? 1 : 0);
    Paint(Index(dst), {at.x, at.y, at.x + from.Width(), at.y + from.Height()},
          [id](uint64_t old) { return Mix(old, id); });
    return true;
}

// Compares only up to the shorter length; surplus pixels are not counted, and an empty picture
// gives 0.
size_t DifferingPixels(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += a[i] != b[i];
    return n;
}
