// What the lit models of the town's buildings and of the vehicles are drawn
// with: a picture of triangles in 4 x 4 samples a pixel with a depth buffer
// (the nearest triangle wins each sample, and the samples are averaged into
// the pixels with their coverage as alpha), and the sines of their turns.
#pragma once

#include "tools/mdtool/art_image.h"

#include <cstdint>
#include <vector>

namespace mdtool::art {

// Sixteenths of a turn, from a table so that every machine paints the same.
inline constexpr float kSin16[16] = {
    0.0f, 0.38268343f,  0.70710678f,  0.92387953f,  1.0f,  0.92387953f,  0.70710678f,  0.38268343f,
    0.0f, -0.38268343f, -0.70710678f, -0.92387953f, -1.0f, -0.92387953f, -0.70710678f, -0.38268343f};
inline float Sin16(int32_t i) {
    return kSin16[((i % 16) + 16) % 16];
}
inline float Cos16(int32_t i) {
    return Sin16(i + 4);
}

class DepthCanvas {
public:
    DepthCanvas(int32_t width, int32_t height);

    // The triangle of screen points a, b, c with a depth at each corner
    // (larger is nearer the viewer), in one colour.
    // False for a triangle of no area, which draws nothing.
    bool Fill(const Point& a, const Point& b, const Point& c, float da, float db, float dc, uint32_t colour);
    // The samples averaged and blended over the image, which has the
    // canvas's size.
    void ResolveOnto(ArtImage& image) const;

private:
    static constexpr int32_t kS = 4;

    size_t Sample(int32_t sx, int32_t sy) const { return size_t(sy) * size_t(width_ * kS) + size_t(sx); }

    int32_t width_, height_;
    std::vector<uint32_t> colour_;
    std::vector<float> depth_;
};

} // namespace mdtool::art
