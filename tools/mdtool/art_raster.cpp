/*
 * Rasterises flat-coloured triangles into a grid of 4 x 4 samples a pixel and reduces it to pixels
 * afterwards. Fill tests sample centres, keeping a colour and a depth for the winner of each, so
 * triangles may come in any depth order. ResolveOnto then reads the colours alone, without
 * clearing them.
 */
#include "tools/mdtool/art_raster.h"

#include <algorithm>
#include <cmath>

namespace mdtool::art {

DepthCanvas::DepthCanvas(int32_t width, int32_t height)
    : width_(width), height_(height), colour_(size_t(width * kS) * size_t(height * kS), 0),
      depth_(size_t(width * kS) * size_t(height * kS), -1e30f) {}

bool DepthCanvas::Fill(const Point& pa, const Point& pb, const Point& pc, float da, float db, float dc,
                       uint32_t colour) {
    const float area = (pb.x - pa.x) * (pc.y - pa.y) - (pb.y - pa.y) * (pc.x - pa.x);
    // Guards the divisions by area below, which would blow up for collinear corners.
    if (std::abs(area) < 1e-6f)
        return false;
    const float s = float(kS);
    // The box is widened by one sample because the cast truncates, then clamped so Sample stays
    // inside the buffers.
    const int32_t x0 = std::max(0, int32_t(std::min({pa.x, pb.x, pc.x}) * s) - 1);
    const int32_t x1 = std::min(width_ * kS - 1, int32_t(std::max({pa.x, pb.x, pc.x}) * s) + 1);
    const int32_t y0 = std::max(0, int32_t(std::min({pa.y, pb.y, pc.y}) * s) - 1);
    const int32_t y1 = std::min(height_ * kS - 1, int32_t(std::max({pa.y, pb.y, pc.y}) * s) + 1);
    for (int32_t sy = y0; sy <= y1; ++sy)
        for (int32_t sx = x0; sx <= x1; ++sx) {
            const float px = (float(sx) + 0.5f) / s, py = (float(sy) + 0.5f) / s;
            // u, v and t weigh corners a, b and c. Dividing by the signed area makes them positive
            // inside for either winding.
            const float u = ((pc.x - pb.x) * (py - pb.y) - (pc.y - pb.y) * (px - pb.x)) / area;
            const float v = ((pa.x - pc.x) * (py - pc.y) - (pa.y - pc.y) * (px - pc.x)) / area;
            const float t = 1.0f - u - v;
            if (u < 0 || v < 0 || t < 0)
                continue;
            const float d = u * da + v * db + t * dc;
            float& at = depth_[Sample(sx, sy)];
            // On equal depth the triangle drawn first stays.
            if (d <= at)
                continue;
            at = d;
            // Forced alpha keeps even black nonzero, since 0 marks an empty sample.
            colour_[Sample(sx, sy)] = colour | 0xFF000000u;
        }
    return true;
}

void DepthCanvas::ResolveOnto(ArtImage& image) const {
    for (int32_t y = 0; y < height_; ++y)
        for (int32_t x = 0; x < width_; ++x) {
            uint32_t sums[3] = {0, 0, 0};
            uint32_t hits = 0;
            for (int32_t sy = 0; sy < kS; ++sy)
                for (int32_t sx = 0; sx < kS; ++sx) {
                    const uint32_t c = colour_[Sample(x * kS + sx, y * kS + sy)];
                    if (c == 0)
                        continue;
                    ++hits;
                    sums[0] += c & 0xFF, sums[1] += c >> 8 & 0xFF, sums[2] += c >> 16 & 0xFF;
                }
            if (hits == 0)
                continue;
            // Divides by hits, not 16, so empty samples don't darken edges; adding hits / 2 rounds
            // to nearest.
            const uint32_t rgb = (sums[0] + hits / 2) / hits | (sums[1] + hits / 2) / hits << 8 |
                                 (sums[2] + hits / 2) / hits << 16;
            image.Blend(x, y, 0xFF000000u | rgb, float(hits) / float(kS * kS));
        }
}

} // namespace mdtool::art
