/*
 * Draws the engine's quads, lines, points and terrain tiles. Most quads take one path: an
 * invisible rectangle is skipped, the textures and state block are bound, four vertices are built,
 * and DrawQuads appends them to the shared pending batch. The batch carries no state of its own,
 * so binding must come before adding, and pending quads must go out before the state changes.
 * Points, lines, frames and meshes bypass the batch through DrawDirect, which flushes it first to
 * keep the drawing order. Terrain tiles are a base diamond followed by masked passes chosen from
 * their corners.
 */
#include "engine/quad_draw.h"

#include "engine/engine_error.h"
#include "engine/engine_result.h"
#include "engine/screen.h"
#include "engine/state_blocks.h"
#include "engine/surfaces.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Quads the batch can hold at four vertices each. The indices are 16 bits wide, so the last vertex
// number, 4 * kQuadCapacity - 1, must stay within 65535.
constexpr int32_t kQuadCapacity = Engine::kQuadBatchVertices / 4;

// The shared index list: per quad k the triangles (4k, 4k+1, 4k+2) and
// (4k+3, 4k+2, 4k+1).
const std::array<uint16_t, kQuadCapacity * 6>& QuadIndices() {
    // Built once on first use and then shared by every batch. Quad 1, for example, gets 4, 5, 6
    // and 7, 6, 5: both triangles share the edge between its second and third vertices and turn
    // the same way round.
    static const auto indices = [] {
        std::array<uint16_t, kQuadCapacity * 6> a{};
        for (int32_t k = 0; k < kQuadCapacity; ++k) {
            const uint16_t b = uint16_t(4 * k);
            const uint16_t tri[6] = {
                b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3), uint16_t(b + 2), uint16_t(b + 1)};
            std::copy(tri, tri + 6, a.begin() + 6 * k);
        }
        return a;
    }();
    return indices;
}

plat::RenderDevice* QuadDevice() {
    return Engine::State().device;
}

// Quads already waiting were asked for earlier, so they are sent first; otherwise this primitive
// would end up beneath them. If that flush fails, nothing is drawn here. The line number only goes
// into the error report.
bool DrawDirect(plat::Primitive prim, const EngineVertex* v, int32_t count, const uint16_t* indices,
                int32_t indexCount, int32_t line) {
    if (!Engine::FlushQuads())
        return false;
    plat::RenderDevice* d = QuadDevice();
    if (!d || !d->Draw(prim, v, count, indices, indexCount)) {
        Engine::ReportError(EngineResult::kFail, line);
        return false;
    }
    return true;
}

// Overwrites the colour of all four vertices, so callers need only fill in positions and texture
// coordinates.
bool DrawOne(EngineVertex* q, uint32_t colour) {
    Engine::SetColour(q, colour);
    return Engine::DrawQuads(q, 1);
}

// One quad over the rectangle in the colour, its texture coordinates set by
// setUV.
template <class SetUV>
bool DrawRectQuad(const EngineRect& r, uint32_t colour, SetUV setUV) {
    EngineVertex q[4];
    Engine::QuadFromRect(q, r);
    setUV(q);
    return DrawOne(q, colour);
}

Surface* Tex(TextureHandle h) {
    return Engine::TextureSurface(h);
}

// The top four bits, 0 to 15. The corner is unsigned, so the shift brings in zeros and the result
// is never negative.
int32_t Class(uint32_t corner) {
    return int32_t(corner >> 28);
}

} // namespace

namespace Engine {

// Initialised at compile time, so it is ready even for code that runs during static
// initialisation.
constinit QuadBatch detail::gPendingQuads;

bool detail::SendQuads() {
    QuadBatch& b = gPendingQuads;
    int32_t count = b.used;
    // Emptied before the draw, so a batch that fails is dropped and not sent again with the next
    // one. The vertices themselves stay in place for the call below, which uses the saved count: 8
    // vertices make 8 / 4 * 6 = 12 indices.
    b.used = 0;
    plat::RenderDevice* d = QuadDevice();
    if (!d || !d->Draw(plat::Primitive::TriangleList, b.vertices.data(), count, QuadIndices().data(),
                       count / 4 * 6)) {
        ReportError(EngineResult::kFail, 9736);
        return false;
    }
    return true;
}

// Copies the quads into the pending batch, flushing only when it is full and more are still to
// come; a batch just filled stays pending. With room for one quad and three given, one is copied,
// the batch is flushed and the other two start the next. True means the quads are queued, not yet
// drawn.
bool DrawQuads(const EngineVertex* quads, int32_t quadCount) {
    QuadBatch& b = detail::gPendingQuads;
    bool ok = true;
    while (quadCount > 0) {
        if (b.used == kQuadBatchVertices)
            ok = FlushQuads() && ok;
        // The fill level must stay a multiple of four: with one to three vertices left over, room
        // would be 0 and the loop would never end.
        int32_t room = (kQuadBatchVertices - b.used) / 4;
        int32_t n = std::min(room, quadCount);
        std::copy(quads, quads + 4 * n, b.vertices.begin() + b.used);
        b.used += 4 * n;
        quads += 4 * n;
        quadCount -= n;
    }
    return ok;
}

// Flushes only when a texture or the state block differs from what is bound, because the waiting
// quads belong to the old binding. Runs of draws with the same pair therefore share one batch. The
// second texture goes to the stage named by secondStage, which need not be 1.
bool BindTwoAndApply(const Surface* first, const Surface* second, int32_t stateBlock) {
    EngineState& s = State();
    int32_t blendStage = s.secondStage;
    if (s.stageSurface[0] != first || s.stageSurface[size_t(blendStage)] != second ||
        s.cachedStateBlock != stateBlock)
        FlushQuads();
    return SetStageTexture(first, 0) && SetStageTexture(second, blendStage) && ApplyStateBlock(stateBlock);
}

bool DrawQuadOriented(const EngineRect& r, int32_t stage, int32_t orientation, uint32_t colour) {
    return DrawRectQuad(r, colour, [&](EngineVertex* q) { SetOrientedUV(q, stage, orientation); });
}

bool DrawQuadTwoStages(const EngineRect& r, int32_t orientation, uint32_t colour) {
    return DrawRectQuad(r, colour, [&](EngineVertex* q) { SetTwoStageUV(q, orientation); });
}

bool DrawRotatedQuad(const PointF p[4], uint32_t colour) {
    EngineVertex q[4];
    TexturedQuad(q, p, colour);
    return DrawQuads(q, 1);
}

bool DrawQuadUVSet(const EngineRect& r, const PointF uv[4], uint32_t colour) {
    EngineVertex q[4];
    RectQuadUVPoints(q, r, uv, colour);
    return DrawQuads(q, 1);
}

bool DrawQuadCorners(const PointF corners[4], const PointF uv[4], uint32_t colour) {
    EngineVertex q[4];
    QuadFromPoints(q, corners);
    SetUVFromPoints(q, uv);
    return DrawOne(q, colour);
}

bool DrawQuadInset(const EngineRect& r, const EngineRect& source, uint32_t colour) {
    return DrawRectQuad(r, colour, [&](EngineVertex* q) { SetUVFromSourceRect(q, 0, source); });
}

// Gives both texture stages the same source coordinates, as a draw with a second texture needs;
// DrawQuadInset fills stage 0 only.
bool DrawQuadSourceStages(const EngineRect& r, const EngineRect& source, uint32_t colour) {
    return DrawRectQuad(r, colour, [&](EngineVertex* q) { SetBothUVFromSourceRect(q, source); });
}

bool DrawQuadSource(const EngineRect& r, const EngineRect& source, uint32_t colour) {
    EngineVertex q[4];
    RectQuadSourceRect(q, r, source, colour);
    return DrawQuads(q, 1);
}

// Turns the texture and not the rectangle: the coordinates rotate about the texture's middle while
// the corners stay put. An eighth of a turn moves a corner coordinate from 0 to about -0.21, so
// the bound state's addressing decides what shows there.
bool DrawRotatedRect(const EngineRect& r, float angle, uint32_t colour) {
    PointF uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    RotateQuad(uv, {0.5f, 0.5f}, angle);
    return DrawRectQuad(r, colour, [&](EngineVertex* q) {
        for (int i = 0; i < 4; ++i) {
            q[i].u1 = q[i].u2 = uv[i].x;
            q[i].v1 = q[i].v2 = uv[i].y;
        }
    });
}

bool DrawTextQuad(const EngineRect& r, const EngineRect& source, uint32_t colour) {
    return DrawQuadSource(r, source, colour);
}

// Draws a triangle list with whatever texture and state are bound, so the caller must bind first.
// It works on a copy because the one colour replaces that of every vertex. A mesh larger than a
// batch is refused, not split.
bool DrawMesh(const EngineVertex* vertices, int32_t count, uint32_t colour) {
    if (!vertices || count < 1 || count > kQuadBatchVertices)
        return false;
    std::vector<EngineVertex> copy(vertices, vertices + count);
    SetColour(copy.data(), colour, count);
    return DrawDirect(plat::Primitive::TriangleList, copy.data(), count, nullptr, 0, 9780);
}

// Takes its texture coordinates from the record of stage 0, so the sprite must already be bound
// there.
bool DrawSpriteQuad(const EngineRect& r, uint32_t colour) {
    return AddSpriteQuad(r, colour, WholeImageUV(State().stageRecord[0]));
}

bool DrawSpriteQuadF(const RectF& r, uint32_t colour) {
    EngineVertex q[4];
    RectQuadF(q, r, colour);
    return DrawQuads(q, 1);
}

// The points run round the outline, p1 to p4, unlike the quads above, whose third and fourth
// corners are bottom left and bottom right.
bool DrawGridQuad(PointF p1, PointF p2, PointF p3, PointF p4, int32_t divisions, uint32_t colour) {
    if (!BindAndApply(nullptr, kLineStateBlock))
        return false;
    std::vector<EngineVertex> lines;
    auto add = [&](PointF a, PointF b) {
        for (PointF p : {a, b}) {
            EngineVertex v{};
            v.x = p.x, v.y = p.y, v.rhw = 1.0f, v.color = colour;
            lines.push_back(v);
        }
    };
    auto lerp = [](PointF a, PointF b, float t) {
        return PointF{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    };
    add(p1, p2), add(p2, p3), add(p3, p4), add(p4, p1);
    // A negative count is taken as 0 and leaves the outline alone. With 3 divisions t is 0.25, 0.5
    // and 0.75, giving 6 inner lines and, with the outline, 10 lines or 20 vertices.
    int32_t steps = std::max(divisions, 0);
    for (int32_t i = 1; i <= steps; ++i) {
        float t = float(i) / float(steps + 1);
        add(lerp(p1, p2, t), lerp(p4, p3, t));
        add(lerp(p2, p3, t), lerp(p1, p4, t));
    }
    bool ok = true;
    // Each line is two vertices, so the chunk size has to be even or a line would be torn between
    // two draws.
    for (size_t at = 0; at < lines.size(); at += kQuadBatchVertices) {
        int32_t n = int32_t(std::min<size_t>(kQuadBatchVertices, lines.size() - at));
        ok = DrawDirect(plat::Primitive::LineList, lines.data() + at, n, nullptr, 0, 10059) && ok;
    }
    return ok;
}

bool DrawQuadSimple(TextureHandle texture, const EngineRect& r, int32_t mode) {
    return DrawQuadTinted(texture, 0xFFFFFFFF, r, mode);
}

// A rectangle out of sight counts as success, before the texture is even looked up; the other
// draws that test visibility do the same.
bool DrawQuadTinted(TextureHandle texture, uint32_t colour, const EngineRect& r, int32_t mode) {
    if (!IsRectVisible(r))
        return true;
    Surface* s = Tex(texture);
    if (!s) {
        ReportError(EngineResult::kFail, 10110);
        return false;
    }
    // Bit 1 of mode fills the alpha test argument and bit 0 the filter one, so mode 2 tests alpha
    // without filtering. White leaves a texture's colours as they are, so it selects the untinted
    // block.
    int32_t block = StateBlockIndex(1, (mode >> 1) & 1, mode & 1, 1, colour != 0xFFFFFFFF ? 1 : 0, 0);
    if (!BindAndApply(s, block))
        return false;
    EngineVertex q[4];
    RectQuad(q, r, colour);
    return DrawQuads(q, 1);
}

bool DrawQuadTwoTextures(TextureHandle texture, TextureHandle second, uint32_t colour, const EngineRect& r,
                         int32_t orientation, int32_t filter, int32_t blend) {
    if (!IsRectVisible(r))
        return true;
    Surface* s = Tex(texture);
    if (!s) {
        ReportError(EngineResult::kFail, 10160);
        return false;
    }
    if (!CheckBlend(blend, 10161))
        return false;
    int32_t tint = colour != 0xFFFFFFFF ? 1 : 0;
    // A second handle of 0, or one that yields no surface, falls back to drawing the first texture
    // alone with a one-stage block.
    Surface* s2 = second ? Tex(second) : nullptr;
    if (!s2) {
        if (!BindAndApply(s, StateBlockIndex(blend, 0, filter ? 1 : 0, 1, tint, 0)))
            return false;
        return DrawQuadOriented(r, 0, orientation, colour);
    }
    if (!BindTwoAndApply(s, s2, StateBlockIndex(blend, 0, filter ? 1 : 0, 2, tint, 0)))
        return false;
    return DrawQuadTwoStages(r, orientation, colour);
}

namespace {

// Binds one texture, or two with the second on the blend stage, with the
// blend, filter and addressing; false when the first is not a texture.
bool BindCulled(TextureHandle texture, TextureHandle second, uint32_t colour, int32_t filter, int32_t blend,
                int32_t wrap, int32_t line) {
    Surface* s = Tex(texture);
    if (!s) {
        ReportError(EngineResult::kFail, line);
        return false;
    }
    // The blend is checked before it helps to form a state block index; the caller's line number
    // is used for both this report and the one above.
    if (!CheckBlend(blend, line))
        return false;
    const int32_t b = blend, tint = colour != 0xFFFFFFFF ? 1 : 0, f = filter ? 1 : 0;
    Surface* s2 = second ? Tex(second) : nullptr;
    if (!s2)
        return BindAndApply(s, StateBlockIndex(b, 0, f, 1, tint, wrap));
    return BindTwoAndApply(s, s2, StateBlockIndex(b, 0, f, 2, tint, wrap));
}

} // namespace

bool DrawQuadTwoTexturesInset(TextureHandle texture, TextureHandle second, uint32_t colour,
                              const EngineRect& r, const EngineRect& source, int32_t filter, int32_t blend) {
    if (!IsRectVisible(r))
        return true;
    return BindCulled(texture, second, colour, filter, blend, 0, 10170) &&
           DrawQuadSourceStages(r, source, colour);
}

bool DrawQuad(TextureHandle texture, TextureHandle second, uint32_t colour, const EngineRect& r,
              int32_t filter, int32_t blend) {
    if (!IsRectVisible(r))
        return true;
    if (!BindCulled(texture, second, colour, filter, blend, 0, 10180))
        return false;
    return second ? DrawQuadTwoStages(r, 0, colour) : DrawQuadOriented(r, 0, 0, colour);
}

bool DrawQuadUV(TextureHandle texture, TextureHandle second, uint32_t colour, const EngineRect& r,
                const PointF uv[4], int32_t filter, int32_t blend) {
    if (!IsRectVisible(r))
        return true;
    // The 1 asks for wrap addressing, which the other callers of BindCulled leave at 0. It matters
    // as soon as the caller's coordinates go outside 0 to 1.
    if (!BindCulled(texture, second, colour, filter, blend, 1, 10190))
        return false;
    EngineVertex q[4];
    RectQuadUVPoints(q, r, uv, colour);
    return DrawQuads(q, 1);
}

bool DrawSpriteNow(TextureHandle texture, const EngineRect& r, int32_t blend, int32_t filter) {
    return DrawSpriteNowTinted(texture, 0xFFFFFFFF, r, blend, filter);
}

// The colour is used twice: it helps choose the state block, then goes into the vertices. The
// sprite must be bound before DrawSpriteQuad, which reads stage 0's record.
bool DrawSpriteNowTinted(TextureHandle texture, uint32_t colour, const EngineRect& r, int32_t blend,
                         int32_t filter) {
    if (!IsRectVisible(r))
        return true;
    Surface* s = Tex(texture);
    if (!s || !CheckBlend(blend, 10200) || !BindAndApply(s, SpriteStateBlock(blend, filter, colour)))
        return false;
    return DrawSpriteQuad(r, colour);
}

bool DrawSpriteForImage(TextureHandle texture, const EngineRect& r, const EngineRect& source, int32_t blend,
                        int32_t filter) {
    return DrawSpriteForImageTinted(texture, 0xFFFFFFFF, r, source, blend, filter);
}

bool DrawSpriteForImageTinted(TextureHandle texture, uint32_t colour, const EngineRect& r,
                              const EngineRect& source, int32_t blend, int32_t filter) {
    if (!IsRectVisible(r))
        return true;
    Surface* s = Tex(texture);
    if (!s || !CheckBlend(blend, 10210) || !BindAndApply(s, SpriteStateBlock(blend, filter, colour)))
        return false;
    return DrawQuadSource(r, source, colour);
}

bool DrawPoints(const PointI* points, int32_t count, uint32_t colour) {
    if (!points || count < 1)
        return false;
    if (!BindAndApply(nullptr, kPrimitiveStateBlock)) {
        ReportError(EngineResult::kFail, 3416);
        return false;
    }
    bool ok = true;
    std::array<EngineVertex, kQuadBatchVertices> v{};
    // Sends the points in chunks of at most one batch; the array is reused and only its first n
    // entries are drawn. A failed chunk does not stop the later ones, but the result stays false.
    for (int32_t at = 0; at < count; at += kQuadBatchVertices) {
        int32_t n = std::min(kQuadBatchVertices, count - at);
        for (int32_t i = 0; i < n; ++i) {
            v[size_t(i)] = {};
            v[size_t(i)].x = float(points[at + i].x), v[size_t(i)].y = float(points[at + i].y);
            v[size_t(i)].rhw = 1.0f, v[size_t(i)].color = colour;
        }
        ok = DrawDirect(plat::Primitive::PointList, v.data(), n, nullptr, 0, 9736) && ok;
    }
    return ok;
}

// A frameWidth of 0 or less fills the rectangle; a positive one draws a frame that grows inwards.
bool DrawRect(uint32_t colour, const EngineRect& r, int32_t frameWidth) {
    if (!IsRectVisible(r))
        return true;
    if (!BindAndApply(nullptr, kPrimitiveStateBlock))
        return false;
    EngineVertex v[8] = {};
    QuadFromRect(v, r);
    SetColour(v, colour);
    if (frameWidth <= 0)
        return DrawDirect(plat::Primitive::TriangleStrip, v, 4, nullptr, 0, 9987);
    const int32_t w = frameWidth;
    // Vertices 0 to 3 are the outer corners and 4 to 7 the inner ones. A 100 x 50 rectangle at the
    // origin with frame width 2 gets the inner rectangle 2, 2, 98, 48. The index list joins the
    // two with two triangles per side and leaves the middle open.
    QuadFromRect(v + 4, {r.left + w, r.top + w, r.right - w, r.bottom - w});
    SetColour(v + 4, colour);
    static const uint16_t kFrame[24] = {0, 1, 4, 4, 1, 5, 5, 1, 7, 7, 1, 3,
                                        6, 7, 2, 2, 7, 3, 0, 4, 2, 2, 4, 6};
    return DrawDirect(plat::Primitive::TriangleList, v, 8, kFrame, 24, 9987);
}

bool DrawLine(uint32_t colour, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width) {
    if (width < 1)
        return false;
    if (!BindAndApply(nullptr, kLineStateBlock))
        return false;
    EngineVertex v[4] = {};
    ResetDepth(v);
    SetColour(v, colour);
    if (width == 1) {
        v[0].x = float(x1), v[0].y = float(y1);
        v[1].x = float(x2), v[1].y = float(y2);
        return DrawDirect(plat::Primitive::LineList, v, 2, nullptr, 0, 13620);
    }
    const float o = float(width - 1) / 2.0f, w = float(width);
    // A wide line is a four-cornered strip, widened sideways when steep or exactly diagonal and up
    // and down when flat. The width is measured along that axis, so slanting lines look thinner. A
    // vertical line at x = 10 with width 4 has o = 1.5 and covers 8.5 to 12.5; a horizontal one at
    // y = 10 covers 7.5 to 11.5.
    if (std::abs(y2 - y1) >= std::abs(x2 - x1)) {
        float a = float(x1) - o, b = float(x2) - o;
        v[0].x = a, v[0].y = float(y1);
        v[1].x = a + w, v[1].y = float(y1);
        v[2].x = b, v[2].y = float(y2);
        v[3].x = b + w, v[3].y = float(y2);
    } else {
        float a = float(y1) + o, b = float(y2) + o;
        v[0].x = float(x1), v[0].y = a - w;
        v[1].x = float(x2), v[1].y = b - w;
        v[2].x = float(x1), v[2].y = a;
        v[3].x = float(x2), v[3].y = b;
    }
    return DrawDirect(plat::Primitive::TriangleStrip, v, 4, nullptr, 0, 13635);
}

// Chooses the passes that blend the other corners' textures over corner 0's, which the base layer
// has already drawn. Only the order and equality of the four ranks matter. Each pass names a
// texture, a mask and an orientation; at most three are written, and four equal ranks need none.
int32_t SimpleTerrainPasses(const int32_t c[4], TerrainPass out[3]) {
    const int32_t c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3];
    if (c0 == c1 && c0 == c2 && c0 == c3)
        return 0;
    // These only pick the orientation, according to whether corner 1 or corner 3 ranks above
    // corner 0.
    const bool a = c1 > c0, b = c3 > c0;
    int32_t n = 0;
    auto pass = [&](int32_t k, int32_t m, int32_t o) { out[n++] = {k, m, o, 1}; };
    // Corners 0 and 3 alike: corner 1, corner 2 or both remain. Ranks 0, 2, 2, 0 give the single
    // pass of texture 1 through mask 4, while 0, 1, 2, 0 give one corner pass each.
    if (c0 == c3) {
        if (c2 == c0) {
            pass(1, 1, a ? 3 : 7);
        } else if (c1 == c0) {
            pass(2, 1, c2 > c0 ? 1 : 6);
        } else if (c1 != c2) {
            pass(1, 1, a ? 3 : 7);
            pass(2, 1, c2 > c0 ? 1 : 6);
        } else {
            pass(1, 4, a ? 0 : 4);
        }
    } else if (c1 == c2) {
        if (c1 == c0)
            pass(3, 1, b ? 0 : 4);
        else if (c1 != c3)
            pass(1, 3, a ? 0 : 4), pass(3, 1, b ? 0 : 4);
        else
            pass(3, 3, b ? 0 : 4);
    } else if (c1 == c3) {
        // Corners 1 and 3 share an edge, so one pass of texture 1 covers both. Corner 2 goes first
        // if it differs from corner 0: ranks 0, 1, 2, 1 give texture 2, then texture 1 over it.
        if (c2 != c0)
            pass(2, 0, c2 > c0 ? 0 : 6);
        pass(1, 0, b ? 3 : 4);
    } else if (c2 == c3) {
        if (c1 != c0)
            pass(1, 0, a ? 3 : 4);
        pass(2, 0, b ? 0 : 6);
    } else if (c1 == c0) {
        pass(2, 2, 0), pass(3, 1, b ? 0 : 4);
    } else if (c2 == c0) {
        pass(1, 2, 4), pass(3, 1, b ? 0 : 4);
    } else {
        // All four differ, as with ranks 0, 1, 2, 3: the textures go on in the order 1, 2, 3, so
        // corner 3's lies on top.
        pass(1, 2, 4), pass(2, 2, 0), pass(3, 1, b ? 0 : 4);
    }
    return n;
}

int32_t TerrainPasses(const uint32_t corners[4], const uint32_t colours[4], TerrainPass out[4]) {
    // Corners count as equal when their low 28 bits and colours are; each
    // distinct corner gets a rank (0 = corner 0's) that the simple table
    // orders, so the passes follow the same scheme.
    auto same = [&](int i, int j) {
        return (corners[i] & 0x0FFFFFFF) == (corners[j] & 0x0FFFFFFF) && colours[i] == colours[j];
    };
    int32_t c[4];
    // If corner 0 is of class 2 its rank is 4; a different corner of class 2 gets 3, one of class
    // 3 gets 6 and one of class 1 gets 2.
    for (int i = 0; i < 4; ++i) {
        // A different corner of corner 0's class ranks just below it: only a
        // higher class counts as above corner 0.
        c[i] = same(i, 0) ? Class(corners[0]) * 2
                          : Class(corners[i]) * 2 - (Class(corners[i]) == Class(corners[0]));
        // A corner like an earlier one takes over its rank, even if their classes differ, because
        // the comparison leaves out the top four bits.
        for (int j = 0; j < i; ++j)
            if (same(i, j))
                c[i] = c[j];
    }
    TerrainPass simple[3];
    int32_t n = SimpleTerrainPasses(c, simple);
    // Two opposite corners alike (mask 4 of the simple set, which the full
    // set lacks): corner 1 and corner 2 each through a corner mask, as when
    // they differ. No mask of the set turned or inverted covers corners 1
    // and 2 without corner 0 or 3.
    if (n == 1 && simple[0].mask == 4) {
        // Orientation 0 means corners 1 and 2 rank above corner 0. The two passes use the same
        // orientations as the simple table's branch for differing corners: 3 and 1 above, 7 and 6
        // below.
        const int32_t o = simple[0].orientation == 0 ? 0 : 1;
        simple[0] = {1, 1, o == 0 ? 3 : 7, 1};
        simple[1] = {2, 1, o == 0 ? 1 : 6, 1};
        n = 2;
    }
    // True when the lowest bit is the same in all four corners.
    const bool agree = ((corners[0] ^ corners[1]) & 1) == 0 && ((corners[0] ^ corners[2]) & 1) == 0 &&
                       ((corners[0] ^ corners[3]) & 1) == 0;
    // When the flags differ, mask 2 becomes 6, or 10 if corner 3's flag is set. The lone mask 4
    // was replaced above, so the remainder by 4 changes none of the masks that arrive here.
    for (int32_t i = 0; i < n; ++i) {
        TerrainPass p = simple[i];
        // Masks 0 to 3 between kinds of land; masks 4 to 11 carry the shore
        // edges, corner 3's flag moving the set on by four.
        if (!agree)
            p.mask = 4 + p.mask % 4 + ((corners[3] & 1) ? 4 : 0);
        out[i] = p;
    }
    return n;
}

namespace {

// A terrain tile is the diamond inscribed in its rectangle with vertex k on
// corner k (0 top, 1 right, 2 left, 3 bottom), so that texture corner k and,
// through the pass's orientation, the masks' corners meet the tile's corner
// of the same number. Neighbouring tiles share their edges exactly: nothing
// of the background shows between them.
bool DrawTerrainDiamond(TextureHandle texture, TextureHandle mask, uint32_t colour, const EngineRect& r,
                        int32_t orientation, int32_t filter, int32_t blend, int32_t alphaTest) {
    Surface* s = Tex(texture);
    if (!s) {
        ReportError(EngineResult::kFail, 10160);
        return false;
    }
    // The blend is forced into 0 to 4 here, where the other textured draws have CheckBlend refuse
    // it.
    const int32_t tint = colour != 0xFFFFFFFF ? 1 : 0, b = std::clamp(blend, 0, 4), f = filter ? 1 : 0;
    Surface* s2 = mask ? Tex(mask) : nullptr;
    EngineVertex q[4];
    QuadDiamond(q, r);
    if (!s2) {
        if (!BindAndApply(s, StateBlockIndex(b, alphaTest, f, 1, tint, 0)))
            return false;
        SetOrientedUV(q, 0, orientation);
    } else {
        if (!BindTwoAndApply(s, s2, StateBlockIndex(b, alphaTest, f, 2, tint, 0)))
            return false;
        SetTwoStageUV(q, orientation);
    }
    return DrawOne(q, colour);
}

// The bottom layer has no mask and is the only terrain layer drawn with the alpha test on.
bool DrawTerrainBase(TextureHandle texture, uint32_t colour, const EngineRect& r, int32_t filter) {
    return DrawTerrainDiamond(texture, 0, colour, r, 0, filter, 1, 1);
}

bool DrawTerrainPasses(const TerrainPass* passes, int32_t n, const TextureHandle textures[4],
                       const TextureHandle* masks, int32_t maskCount, const uint32_t colours[4],
                       const EngineRect& r, int32_t filter) {
    bool ok = true;
    for (int32_t i = 0; i < n; ++i) {
        const TerrainPass& p = passes[i];
        // A mask number outside the table becomes handle 0, which draws that pass unmasked over
        // the whole diamond.
        TextureHandle mask = p.mask >= 0 && p.mask < maskCount ? masks[p.mask] : 0;
        // The draw stands left of the && so that a failed pass does not keep the later ones from
        // being drawn.
        ok = DrawTerrainDiamond(textures[p.texture], mask, colours[p.texture], r, p.orientation, filter,
                                p.blend, 0) &&
             ok;
    }
    return ok;
}

// A visible terrain tile: its first texture over the whole diamond, then,
// with corners, the passes that `makePasses` fills (four at the most)
// drawn over it through the masks.
template <typename MakePasses>
bool DrawTerrainLayers(const uint32_t* corners, const TextureHandle textures[4], const TextureHandle* masks,
                       int32_t maskCount, const uint32_t colours[4], const EngineRect& r, int32_t filter,
                       MakePasses&& makePasses) {
    if (!IsRectVisible(r))
        return true;
    bool ok = DrawTerrainBase(textures[0], colours[0], r, filter);
    // Without corners the base alone is the tile. Returning here also means makePasses never runs
    // with null corners, which both callers' lambdas would read through.
    if (!corners)
        return ok;
    TerrainPass passes[4];
    const int32_t n = makePasses(passes);
    return DrawTerrainPasses(passes, n, textures, masks, maskCount, colours, r, filter) && ok;
}

} // namespace

// Compares the corners by their top four bits alone; colours tint the layers but do not affect
// which passes are made.
bool DrawTerrainTileSimple(const uint32_t* corners, const TextureHandle textures[4],
                           const TextureHandle masks[5], const uint32_t colours[4], const EngineRect& r,
                           int32_t filter) {
    return DrawTerrainLayers(corners, textures, masks, 5, colours, r, filter, [corners](TerrainPass* passes) {
        const int32_t c[4] = {Class(corners[0]), Class(corners[1]), Class(corners[2]), Class(corners[3])};
        return SimpleTerrainPasses(c, passes);
    });
}

// Here corners of one class still blend into each other if their low 28 bits or colours differ
// from corner 0's, and the twelve masks include the shore sets.
bool DrawTerrainTile(const uint32_t* corners, const TextureHandle textures[4], const TextureHandle masks[12],
                     const uint32_t colours[4], const EngineRect& r, int32_t filter) {
    return DrawTerrainLayers(
        corners, textures, masks, 12, colours, r, filter,
        [corners, colours](TerrainPass* passes) { return TerrainPasses(corners, colours, passes); });
}

} // namespace Engine
