/*
 * Fills arrays of EngineVertex, four vertices to a quad in strip order: top left, top right,
 * bottom left, bottom right. Small helpers write positions, texture coordinates and colour
 * separately, and the complete builders chain them. Many coordinate helpers read the texture
 * records in the engine state, so those records must already describe the textures the quad will
 * be drawn with; later changes to them don't reach vertices already written. The last functions
 * work on points and finished quads: rotation, interpolation and clipping.
 */
#include "engine/quad_geometry.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A stage outside 0 to 2 falls back to the record of stage 0 instead of indexing past the array.
const TextureRecord& Stage(int32_t stage) {
    EngineState& s = Engine::State();
    return s.stageRecord[size_t(stage >= 0 && stage < 3 ? stage : 0)];
}

// Texture coordinates per surface texel: (1 / image width) * used fraction.
float ScaleU(const TextureRecord& r) {
    // For an image 100 texels wide that fills 0.78125 of its texture, this is 0.01 * 0.78125 =
    // 1/128 per texel.
    return r.invWidth * r.usedU;
}
float ScaleV(const TextureRecord& r) {
    return r.invHeight * r.usedV;
}

void SetUV1(EngineVertex* q, float u0, float v0, float u1, float v1) {
    q[0].u1 = u0, q[0].v1 = v0;
    q[1].u1 = u1, q[1].v1 = v0;
    q[2].u1 = u0, q[2].v1 = v1;
    q[3].u1 = u1, q[3].v1 = v1;
}
void SetUV2(EngineVertex* q, float u0, float v0, float u1, float v1) {
    q[0].u2 = u0, q[0].v2 = v0;
    q[1].u2 = u1, q[1].v2 = v0;
    q[2].u2 = u0, q[2].v2 = v1;
    q[3].u2 = u1, q[3].v2 = v1;
}

// Puts the corners (u0, v0)-(u1, v1) on the vertices of the orientation,
// into the first or second coordinate set.
void SetOriented(EngineVertex* q, int32_t orientation, float u0, float v0, float u1, float v1, bool second) {
    // The mask keeps the index within the eight entries, so 8 acts as 0 and -1 as 7.
    const auto& o = Engine::kOrientations[size_t(orientation & 7)];
    const float us[4] = {u0, u1, u0, u1};
    const float vs[4] = {v0, v0, v1, v1};
    for (int c = 0; c < 4; ++c) {
        // The table is indexed by image corner and yields the vertex, not the reverse. With
        // orientation 1, image corner 0 lands on vertex 1, the top right, which turns the image a
        // quarter clockwise.
        EngineVertex& v = q[o[size_t(c)]];
        (second ? v.u2 : v.u1) = us[c];
        (second ? v.v2 : v.v1) = vs[c];
    }
}

} // namespace

namespace Engine {

// Entry [o][c] is the vertex that receives image corner c. Entries 0 to 3 turn the image clockwise
// by 0, 90, 180 and 270 degrees; 4 and 5 mirror it across the two diagonals, 6 swaps left and
// right, 7 swaps top and bottom. Each row must stay a permutation of 0 to 3, or a vertex would
// keep stale coordinates.
const std::array<std::array<uint8_t, 4>, 8> kOrientations = {{
    {0, 1, 2, 3},
    {1, 3, 0, 2},
    {3, 2, 1, 0},
    {2, 0, 3, 1},
    {0, 2, 1, 3},
    {3, 1, 2, 0},
    {1, 0, 3, 2},
    {2, 3, 0, 1},
}};

void ResetDepth(EngineVertex* q, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        q[i].z = 0.0f;
        // With rhw at 1 the texture is interpolated without perspective.
        q[i].rhw = 1.0f;
    }
}

void QuadFromRect(EngineVertex* q, const EngineRect& r) {
    QuadFromRectF(q, {float(r.left), float(r.top), float(r.right), float(r.bottom)});
}

void QuadFromRectF(EngineVertex* q, const RectF& r) {
    q[0].x = r.left, q[0].y = r.top;
    q[1].x = r.right, q[1].y = r.top;
    q[2].x = r.left, q[2].y = r.bottom;
    q[3].x = r.right, q[3].y = r.bottom;
    ResetDepth(q);
}

void QuadDiamond(EngineVertex* q, const EngineRect& r) {
    // The centre is halved in integers, so an odd sum loses its half: left 0 and right 5 give 2,
    // not 2.5.
    float cx = float((r.left + r.right) / 2), cy = float((r.top + r.bottom) / 2);
    q[0].x = cx, q[0].y = float(r.top);
    q[1].x = float(r.right), q[1].y = cy;
    q[2].x = float(r.left), q[2].y = cy;
    q[3].x = cx, q[3].y = float(r.bottom);
    ResetDepth(q);
}

void QuadFromPoints(EngineVertex* q, const PointF p[4]) {
    for (int i = 0; i < 4; ++i)
        q[i].x = p[i].x, q[i].y = p[i].y;
    ResetDepth(q);
}

void SetUVFromPoints(EngineVertex* q, const PointF p[4]) {
    for (int i = 0; i < 4; ++i)
        q[i].u1 = p[i].x, q[i].v1 = p[i].y;
    // The points go to the first set only; the second always spans the whole 0 to 1 range.
    SetUV2(q, 0, 0, 1, 1);
}

// The stage only selects whose half-texel values shorten the far edges; the coordinates go to the
// first set whatever the stage.
void SetOrientedUV(EngineVertex* q, int32_t stage, int32_t orientation) {
    const TextureRecord& r = Stage(stage);
    SetOriented(q, orientation, 0, 0, 1 - r.halfU, 1 - r.halfV, false);
}

void SetTwoStageUV(EngineVertex* q, int32_t orientation) {
    const EngineState& s = State();
    const TextureRecord& r0 = Stage(0);
    const TextureRecord& r1 = Stage(1);
    // Only one set is turned: the second when secondStage is 1, otherwise the first. The other
    // stays upright, and each set is inset by the values of its own stage's record.
    bool secondFollows = s.secondStage == 1;
    SetOriented(q, secondFollows ? 0 : orientation, 2 * r0.halfU, 2 * r0.halfV, 1 - 2 * r0.halfU,
                1 - 2 * r0.halfV, false);
    SetOriented(q, secondFollows ? orientation : 0, 2 * r1.halfU, 2 * r1.halfV, 1 - 2 * r1.halfU,
                1 - 2 * r1.halfV, true);
}

void SetUVRect(EngineVertex* q, float u, float v, float u2, float v2, float du, float dv) {
    SetUV1(q, u, v, u + du, v + dv);
    SetUV2(q, u2, v2, u2 + du, v2 + dv);
}

void SetUVFromSourceRect(EngineVertex* q, int32_t stage, const EngineRect& s) {
    const TextureRecord& r = Stage(stage);
    float su = ScaleU(r), sv = ScaleV(r);
    // Both ends move inward by 2 * halfU, so the span shrinks by 4 * halfU in total, and likewise
    // in v. This keeps filtering away from texels beside the source rectangle.
    SetUV1(q, s.left * su + 2 * r.halfU, s.top * sv + 2 * r.halfV, s.right * su - 2 * r.halfU,
           s.bottom * sv - 2 * r.halfV);
}

// The second set is a copy of the first, scaled by the stage 0 record; the stage 1 record is not
// consulted.
void SetBothUVFromSourceRect(EngineVertex* q, const EngineRect& s) {
    SetUVFromSourceRect(q, 0, s);
    for (int i = 0; i < 4; ++i)
        q[i].u2 = q[i].u1, q[i].v2 = q[i].v1;
}

void SetUVFromSourceRectShifted(EngineVertex* q, const EngineRect& s) {
    const TextureRecord& r = Stage(0);
    float su = ScaleU(r), sv = ScaleV(r);
    // Both ends move the same way, so the span keeps the full size of the source rectangle, unlike
    // the inset in SetUVFromSourceRect.
    SetUV1(q, s.left * su + r.halfU / 2, s.top * sv + r.halfV / 2, s.right * su + r.halfU / 2,
           s.bottom * sv + r.halfV / 2);
}

void SetUVFromSize(EngineVertex* q, int32_t width, int32_t height) {
    const TextureRecord& r = Stage(0);
    SetUV1(q, r.halfU, r.halfV, width * ScaleU(r) + r.halfU, height * ScaleV(r) + r.halfV);
}

void SetColour(EngineVertex* q, uint32_t colour, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        q[i].color = colour;
}

void TexturedQuad(EngineVertex* q, const PointF p[4], uint32_t colour) {
    const TextureRecord& r = Stage(0);
    QuadFromPoints(q, p);
    // Only the first coordinate set is written; u2 and v2 keep whatever the vertices held before.
    SetUV1(q, r.halfU / 2, r.halfV / 2, r.halfU / 2 + r.usedU, r.halfV / 2 + r.usedV);
    SetColour(q, colour);
}

void TexturedQuadUV(EngineVertex* q, const PointF p[4], float u, float v, float du, float dv,
                    uint32_t colour) {
    QuadFromPoints(q, p);
    SetUV1(q, u, v, u + du, v + dv);
    SetColour(q, colour);
}

int32_t RectQuad(EngineVertex* q, const EngineRect& r, uint32_t colour) {
    return RectQuadF(q, {float(r.left), float(r.top), float(r.right), float(r.bottom)}, colour);
}

int32_t RectQuadF(EngineVertex* q, const RectF& rect, uint32_t colour) {
    WriteRectQuad(q, rect, colour, WholeImageUV(Stage(0)));
    // The result is the number of vertices written.
    return 4;
}

void RectQuadUVPoints(EngineVertex* q, const EngineRect& r, const PointF p[4], uint32_t colour) {
    QuadFromRect(q, r);
    SetUVFromPoints(q, p);
    SetColour(q, colour);
}

void RectQuadSourceRect(EngineVertex* q, const EngineRect& r, const EngineRect& source, uint32_t colour) {
    QuadFromRect(q, r);
    SetUVFromSourceRectShifted(q, source);
    SetColour(q, colour);
}

void RectQuadSized(EngineVertex* q, const EngineRect& r, int32_t width, int32_t height, uint32_t colour) {
    QuadFromRect(q, r);
    SetUVFromSize(q, width, height);
    SetColour(q, colour);
}

// The caller provides room for 4 * columns * rows vertices. Cells are stored row by row, and each
// shows the whole used part of the texture. A count below 1 leaves the array untouched.
void GridQuads(EngineVertex* q, const EngineRect& r, int32_t columns, int32_t rows, uint32_t colour) {
    if (columns < 1 || rows < 1)
        return;
    const TextureRecord& t = Stage(0);
    float cw = float(r.right - r.left) / float(columns), ch = float(r.bottom - r.top) / float(rows);
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t col = 0; col < columns; ++col) {
            EngineVertex* cell = q + 4 * (row * columns + col);
            // Each cell is placed from the grid's origin rather than from its neighbour, so
            // rounding doesn't add up across the grid.
            float left = float(r.left) + float(col) * cw, top = float(r.top) + float(row) * ch;
            QuadFromRectF(cell, {left, top, left + cw, top + ch});
            SetUV1(cell, t.halfU / 2, t.halfV / 2, t.halfU / 2 + t.usedU, t.halfV / 2 + t.usedV);
            SetColour(cell, colour);
        }
    }
}

// Returns the width drawn, by which a caller can advance x for the next character. Advance 0.5 at
// size 16 and scale 1 gives 8.
float GlyphQuad(EngineVertex* q, const BitmapFont& font, float x, float y, int32_t size, int32_t table,
                uint8_t character, uint32_t colour) {
    const Glyph& g = font.glyphs[size_t(table ? 1 : 0)][character];
    float width = g.advance * float(size) * font.scale;
    QuadFromRectF(q, {x, y, x + width, y + float(size)});
    SetUV1(q, g.uLeft, g.vTop, g.uRight, g.vBottom);
    SetColour(q, colour);
    return width;
}

// Turns the points in place. As y grows downwards, a positive angle looks clockwise: the offset
// (1, 0) turned by 90 degrees becomes (0, 1), which is below the centre.
void RotateQuad(PointF p[4], PointF centre, float angle) {
    const float s = std::sin(angle), c = std::cos(angle);
    for (int i = 0; i < 4; ++i) {
        float dx = p[i].x - centre.x, dy = p[i].y - centre.y;
        p[i].x = centre.x + c * dx - s * dy;
        p[i].y = centre.y + s * dx + c * dy;
    }
}

// Runs from b towards a: factor 0 gives b and factor equal to divisor gives a. With a.x 0, b.x 10,
// divisor 4 and factor 1, the step 10 / 4 truncates to 2 and x is 8. A zero divisor yields the
// marker point (-666, -666).
PointI InterpolatePoint(PointI a, PointI b, int32_t divisor, int32_t factor) {
    if (divisor == 0)
        return {-666, -666};
    // The product is formed in 64 bits, since difference times factor can exceed 32 bits before
    // the division.
    return {int32_t(b.x - int64_t(b.x - a.x) * factor / divisor),
            int32_t(b.y - int64_t(b.y - a.y) * factor / divisor)};
}

// Clips the quad as two triangles and returns how many triangles were written to `out`, each
// taking four vertices. An empty rectangle gives 0.
int32_t ClipQuadToPixels(const EngineVertex q[4], const EngineRect& r,
                         EngineVertex out[4 * kClippedQuadTriangles]) {
    if (r.left >= r.right || r.top >= r.bottom)
        return 0;
    // The sides half a pixel before the first and after the last centre:
    // no centre lies on them.
    struct Side {
        bool vertical;
        float at;
        bool keepAbove;
    };
    // Pixel centres lie on whole coordinates and right and bottom are exclusive: left 10 and right
    // 20 give sides at 9.5 and 19.5, keeping centres 10 to 19.
    const Side sides[4] = {{true, float(r.left) - 0.5f, true},
                           {true, float(r.right) - 0.5f, false},
                           {false, float(r.top) - 0.5f, true},
                           {false, float(r.bottom) - 0.5f, false}};
    const auto coord = [](const EngineVertex& v, bool vertical) { return vertical ? v.x : v.y; };
    // Where the edge a-b crosses the side, from the lesser end either way.
    const auto cut = [&coord](EngineVertex a, EngineVertex b, const Side& side) {
        // The two triangles walk their shared diagonal in opposite directions. Ordering the ends
        // makes both compute the identical cut point, so no crack opens between them.
        if (b.x < a.x || (b.x == a.x && b.y < a.y))
            std::swap(a, b);
        // The divisor can't be zero, because a cut is made only when the two ends lie on different
        // sides of the line.
        const float t =
            (side.at - coord(a, side.vertical)) / (coord(b, side.vertical) - coord(a, side.vertical));
        const auto mix = [t](float from, float to) { return from + (to - from) * t; };
        EngineVertex v = a;
        // The coordinate across the side is set exactly, not interpolated, so rounding can't push
        // the new corner outside it.
        v.x = side.vertical ? side.at : mix(a.x, b.x);
        v.y = side.vertical ? mix(a.y, b.y) : side.at;
        v.z = mix(a.z, b.z);
        v.rhw = mix(a.rhw, b.rhw);
        v.u1 = mix(a.u1, b.u1), v.v1 = mix(a.v1, b.v1);
        v.u2 = mix(a.u2, b.u2), v.v2 = mix(a.v2, b.v2);
        return v;
    };
    int32_t count = 0;
    // Both triangles have the same winding, so culling treats them alike.
    for (const std::array<int, 3>& triangle : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{3, 2, 1}}) {
        // Cut by each side in turn; each cut adds a corner at most.
        std::array<EngineVertex, 8> poly, next;
        size_t n = 3;
        for (size_t i = 0; i < 3; ++i)
            poly[i] = q[triangle[i]];
        for (const Side& side : sides) {
            const auto inside = [&](const EngineVertex& v) {
                return side.keepAbove ? coord(v, side.vertical) >= side.at
                                      : coord(v, side.vertical) <= side.at;
            };
            size_t m = 0;
            for (size_t i = 0; i < n; ++i) {
                const EngineVertex& now = poly[i];
                const EngineVertex& before = poly[(i + n - 1) % n];
                // The crossing goes in before the current corner, which keeps the polygon's
                // corners in order around its outline.
                if (inside(now) != inside(before))
                    next[m++] = cut(before, now, side);
                if (inside(now))
                    next[m++] = now;
            }
            poly.swap(next);
            n = m;
            // Fewer than three corners enclose no area, so this triangle contributes nothing.
            if (n < 3)
                break;
        }
        // Splits the polygon into a fan around corner 0: 5 corners give 3 triangles. Repeating the
        // last vertex makes the second half of each strip quad empty.
        for (size_t i = 1; n >= 3 && i + 1 < n; ++i) {
            EngineVertex* quad = out + 4 * count++;
            quad[0] = poly[0], quad[1] = poly[i], quad[2] = quad[3] = poly[i + 1];
        }
    }
    // The whole result takes the colour of vertex 0; differing colours on the other three are not
    // carried over.
    for (int32_t k = 0; k < 4 * count; ++k)
        out[k].color = q[0].color;
    return count;
}

} // namespace Engine
