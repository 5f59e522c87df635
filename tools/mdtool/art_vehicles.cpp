#include "tools/mdtool/art_vehicles.h"

#include "data/generated/vehicle_tables.h"
#include "tools/mdtool/art_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace mdtool::art {
namespace {

// Heights are pixels and lengths on the map tiles: a round thing is this
// many pixels high for each tile across.
constexpr float kRound = 80.0f;

// The parts' colours. Bodies are light so that the owner's colour, which
// multiplies the picture, shows in them.
constexpr uint32_t kGlass = 0xFF3C5468u;
constexpr uint32_t kTyre = 0xFF262626u;
constexpr uint32_t kHub = 0xFF8C8C8Cu;
constexpr uint32_t kFrame = 0xFF3A3A3Au;
constexpr uint32_t kRoof = 0xFFDCDCDCu;
constexpr uint32_t kLamp = 0xFFFFF4C0u;
constexpr uint32_t kRed = 0xFFB83A2Au;
constexpr uint32_t kSoot = 0xFF303030u;
constexpr uint32_t kDeck = 0xFFD8C08Cu;
constexpr uint32_t kWood = 0xFFD2AE7Eu;

uint32_t Shade(uint32_t colour, float percent) {
    uint32_t out = 0xFF000000u;
    for (int shift : {0, 8, 16}) {
        const float c = float(colour >> shift & 0xFFu) * percent / 100.0f;
        out |= uint32_t(std::clamp(c + 0.5f, 0.0f, 255.0f)) << shift;
    }
    return out;
}

// A point of a vehicle: f tiles ahead of its middle, s tiles to its right,
// z pixels up.
struct L3 {
    float f, s, z;
};
using Ring = std::vector<L3>;
// A point of an outline in a plane: (f, s) seen from above or (f, z)
// from the side.
struct P2 {
    float a, b;
};
using Outline = std::vector<P2>;

// Where a scene's picture shows the vehicle: the picture's size, the
// pixel its point lands on, and how many times larger than on the map it
// is drawn.
struct Framing {
    int32_t width = kVehiclePictureWidth, height = kVehiclePictureHeight;
    float anchorX = float(kVehicleAnchorX), anchorY = float(kVehicleAnchorY);
    float scale = 1.0f;
};

// The rectangle of a picture's pixels that a scene's faces cover.
struct Extent {
    float left = 1e30f, top = 1e30f, right = -1e30f, bottom = -1e30f;
    bool Empty() const { return right < left; }
};

// A vehicle's picture, painted with a depth buffer at 4 x 4 samples a
// pixel so that the parts meet without seams whatever order they come in.
// Each flat face is lit by the way it faces: light falls from above and
// from the left of the picture, as on the buildings.
class VehicleScene {
public:
    // `step`: the heading in sixteenths of a turn, 0 north (towards -y on
    // the map), clockwise.
    explicit VehicleScene(int32_t step, const Framing& framing = {})
        : ax_(Sin16(step)), ay_(-Cos16(step)), frame_(framing), canvas_(frame_.width, frame_.height) {}

    // What the faces painted so far cover, whether inside the picture or
    // not.
    const Extent& Covered() const { return covered_; }

    // A flat convex polygon; `bias` brings a detail on a face in front of it.
    void Face(const Ring& polygon, uint32_t colour, float bias = 0.0f) {
        if (polygon.size() < 3)
            return;
        std::vector<M3> m;
        for (const L3& p : polygon)
            m.push_back(ToMap(p));
        const uint32_t lit = Lit(m, colour);
        for (size_t i = 1; i + 1 < m.size(); ++i)
            Triangle(m[0], m[i], m[i + 1], lit, bias);
    }

    // The solid swept through rings of as many points each: the quads
    // between neighbouring rings take the colour of their edge's index
    // (cycling through `sides`); the end rings are closed in their cap
    // colour unless it is 0.
    void Loft(const std::vector<Ring>& rings, const std::vector<uint32_t>& sides, uint32_t firstCap,
              uint32_t lastCap) {
        for (size_t r = 0; r + 1 < rings.size(); ++r) {
            const Ring &a = rings[r], &b = rings[r + 1];
            for (size_t k = 0; k < a.size(); ++k) {
                const size_t n = (k + 1) % a.size();
                Face({a[k], a[n], b[n], b[k]}, sides[k % sides.size()]);
            }
        }
        if (firstCap != 0)
            Face(rings.front(), firstCap);
        if (lastCap != 0)
            Face(rings.back(), lastCap);
    }

    ArtImage Finish() const {
        ArtImage image(frame_.width, frame_.height);
        canvas_.ResolveOnto(image);
        return image;
    }

private:
    // A point on the map: tiles from the vehicle's point, lifted by z pixels.
    struct M3 {
        float x, y, z;
    };
    M3 ToMap(const L3& p) const { return {p.f * ax_ - p.s * ay_, p.f * ay_ + p.s * ax_, p.z}; }
    Point Project(const M3& p) const {
        return {frame_.anchorX + frame_.scale * (p.x - p.y) * 60.0f,
                frame_.anchorY + frame_.scale * (p.x + p.y) * 20.0f - frame_.scale * p.z};
    }
    // Larger is nearer the viewer, who looks along (-1, -1, -40).
    static float Depth(const M3& p) { return p.x + p.y + p.z / 20.0f; }

    // The colour of a face by its normal turned towards the viewer: the top
    // full, walls facing +y lighter than those facing +x, undersides dark.
    static uint32_t Lit(const std::vector<M3>& m, uint32_t colour) {
        float nx = 0, ny = 0, nz = 0;
        for (size_t i = 0; i < m.size(); ++i) {
            const M3 &a = m[i], &b = m[(i + 1) % m.size()];
            const float ax = a.x * kRound, ay = a.y * kRound, bx = b.x * kRound, by = b.y * kRound;
            nx += (ay - by) * (a.z + b.z);
            ny += (a.z - b.z) * (ax + bx);
            nz += (ax - bx) * (ay + by);
        }
        const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (!(length > 0))
            return colour;
        const float sign = nx + ny + 0.5f * nz < 0 ? -1.0f : 1.0f;
        const float light = 70.0f + sign * (30.0f * nz + 14.0f * ny - 8.0f * nx) / length;
        return Shade(colour, std::clamp(light, 35.0f, 100.0f));
    }

    void Triangle(const M3& a, const M3& b, const M3& c, uint32_t colour, float bias) {
        const Point pa = Project(a), pb = Project(b), pc = Project(c);
        if (!canvas_.Fill(pa, pb, pc, Depth(a) + bias, Depth(b) + bias, Depth(c) + bias, colour))
            return;
        covered_.left = std::min({covered_.left, pa.x, pb.x, pc.x});
        covered_.right = std::max({covered_.right, pa.x, pb.x, pc.x});
        covered_.top = std::min({covered_.top, pa.y, pb.y, pc.y});
        covered_.bottom = std::max({covered_.bottom, pa.y, pb.y, pc.y});
    }

    float ax_, ay_; // the heading on the map
    Framing frame_;
    Extent covered_;
    DepthCanvas canvas_;
};

// Details on a face are brought this far in front of it.
constexpr float kOnFace = 0.006f;

// ---- Shapes ----

// A prism of the plan outline (f, s) from z0 to z1, its top in `top`; the
// bottom outline is narrowed by `narrow` across and by half as much along
// (a hull's sides slope in).
void Prism(VehicleScene& v, const Outline& plan, float z0, float z1, uint32_t sides, uint32_t top,
           float narrow = 1.0f) {
    Ring bottom, upper;
    for (const P2& p : plan) {
        bottom.push_back({p.a * (narrow < 1.0f ? 0.5f + 0.5f * narrow : 1.0f), p.b * narrow, z0});
        upper.push_back({p.a, p.b, z1});
    }
    v.Loft({bottom, upper}, {sides}, 0, top);
}

void Box(VehicleScene& v, float f0, float f1, float s0, float s1, float z0, float z1, uint32_t sides,
         uint32_t top) {
    Prism(v, {{f0, s0}, {f1, s0}, {f1, s1}, {f0, s1}}, z0, z1, sides, top);
}

// A body seen from the side: the outline (f, z) pushed across from -w to
// w. Each edge of the outline (from point k to k + 1) takes its colour
// from `edges`; the two sides are in `side`.
void Profile(VehicleScene& v, const Outline& outline, float w, const std::vector<uint32_t>& edges,
             uint32_t side) {
    Ring left, right;
    for (const P2& p : outline) {
        left.push_back({p.a, -w, p.b});
        right.push_back({p.a, w, p.b});
    }
    v.Loft({left, right}, edges, side, side);
}

// A round body along the heading through its sections: at f, half as wide
// as rs tiles and as high as rz pixels about the height zc.
struct Section {
    float f, rs, rz, zc;
};
Ring RoundRing(const Section& c, int32_t every) {
    Ring ring;
    for (int32_t k = 0; k < 16; k += every)
        ring.push_back({c.f, c.rs * Cos16(k), c.zc + c.rz * Sin16(k)});
    return ring;
}
// `colours` go round the body from its right side over the top.
void RoundBody(VehicleScene& v, const std::vector<Section>& sections, const std::vector<uint32_t>& colours,
               uint32_t back, uint32_t front, int32_t every = 1) {
    std::vector<Ring> rings;
    for (const Section& c : sections)
        rings.push_back(RoundRing(c, every));
    v.Loft(rings, colours, back, front);
}

// An upright round post (a chimney, a funnel, a mast) about (f, s) from z0
// to z1, half as long as rf and as wide as rs.
void Upright(VehicleScene& v, float f, float s, float rf, float rs, float z0, float z1, uint32_t colour,
             uint32_t top) {
    Outline plan;
    for (int32_t k = 0; k < 16; k += 2)
        plan.push_back({f + rf * Cos16(k), s + rs * Sin16(k)});
    Prism(v, plan, z0, z1, colour, top);
}

// A thin upright strut from a to b, 2 * t tiles thick.
void Strut(VehicleScene& v, const L3& a, const L3& b, float t, uint32_t colour) {
    const auto around = [t](const L3& p) {
        return Ring{{p.f - t, p.s - t, p.z},
                    {p.f + t, p.s - t, p.z},
                    {p.f + t, p.s + t, p.z},
                    {p.f - t, p.s + t, p.z}};
    };
    v.Loft({around(a), around(b)}, {colour}, colour, colour);
}

// A patch on both sides (s = -w and w) from f0 to f1 and z0 to z1.
void SidePatch(VehicleScene& v, float f0, float f1, float z0, float z1, float w, uint32_t colour) {
    for (float s : {-w, w})
        v.Face({{f0, s, z0}, {f1, s, z0}, {f1, s, z1}, {f0, s, z1}}, colour, kOnFace);
}

// A patch on an end (the plane at f) from s0 to s1 and z0 to z1.
void EndPatch(VehicleScene& v, float f, float s0, float s1, float z0, float z1, uint32_t colour) {
    v.Face({{f, s0, z0}, {f, s1, z0}, {f, s1, z1}, {f, s0, z1}}, colour, kOnFace);
}

// A row of n windows on both sides between f0 and f1.
void Windows(VehicleScene& v, float f0, float f1, int32_t n, float z0, float z1, float w,
             uint32_t colour = kGlass) {
    const float pitch = (f1 - f0) / float(n);
    for (int32_t i = 0; i < n; ++i) {
        const float a = f0 + pitch * float(i);
        SidePatch(v, a + pitch * 0.12f, a + pitch * 0.88f, z0, z1, w, colour);
    }
}

// A pair of wheels of radius r (tiles) at f, their outer faces at s = -w
// and w, standing on the ground.
void Wheels(VehicleScene& v, float f, float w, float r, uint32_t tyre = kTyre) {
    const float z = r * kRound;
    for (float side : {-1.0f, 1.0f}) {
        Ring inner, outer, hub;
        for (int32_t k = 0; k < 16; k += 2) {
            inner.push_back({f + r * Cos16(k), side * (w - 0.025f), z + z * Sin16(k)});
            outer.push_back({f + r * Cos16(k), side * w, z + z * Sin16(k)});
            hub.push_back({f + 0.4f * r * Cos16(k), side * w, z + 0.4f * z * Sin16(k)});
        }
        v.Loft({inner, outer}, {tyre}, tyre, tyre);
        v.Face(hub, kHub, kOnFace);
    }
}

// A heap of loose load from f0 to f1, w to either side, from z0 up to its
// ridge at z1, sloping down to its ends.
void Heap(VehicleScene& v, float f0, float f1, float w, float z0, float z1, uint32_t colour) {
    const float d = (f1 - f0) * 0.12f;
    const auto ring = [&](float f, float share) {
        const float top = z0 + (z1 - z0) * share;
        return Ring{{f, -w, z0}, {f, -w * 0.5f, top}, {f, w * 0.5f, top}, {f, w, z0}};
    };
    v.Loft({ring(f0, 0.4f), ring(f0 + d, 1.0f), ring(f1 - d, 1.0f), ring(f1, 0.4f)}, {colour}, colour,
           colour);
}

// ---- Road vehicles ----

struct BusLook {
    float length, height;
    bool bonnet;      // an engine under a bonnet ahead of the saloon
    bool articulated; // two saloons joined by a bellows
    uint32_t body, stripe;
};

// A bus: a long saloon with a band of windows, a light roof, a raked
// windscreen at the front and dark wheels.
void PaintBus(VehicleScene& v, const BusLook& b) {
    const float w = 0.1f, half = b.length / 2, h = b.height;
    const float front = b.bonnet ? half - 0.1f : half, rake = 0.035f;
    const auto saloon = [&](float f0, float f1, bool nose) {
        const Outline outline = nose ? Outline{{f0, 3}, {f1, 3}, {f1, h - 5}, {f1 - rake, h}, {f0, h}}
                                     : Outline{{f0, 3}, {f1, 3}, {f1, h}, {f0, h}};
        const std::vector<uint32_t> edges = nose
                                                ? std::vector<uint32_t>{b.body, b.body, kGlass, kRoof, b.body}
                                                : std::vector<uint32_t>{b.body, b.body, kRoof, b.body};
        Profile(v, outline, w, edges, b.body);
        SidePatch(v, f0, f1 - (nose ? rake : 0.0f), 5.0f, 7.0f, w, b.stripe);
    };
    if (b.articulated) {
        saloon(-half, -0.02f, false);
        saloon(0.02f, front, true);
        Box(v, -0.03f, 0.03f, -w + 0.01f, w - 0.01f, 3, h - 1, kFrame, kFrame);
        Windows(v, -half + 0.02f, -0.03f, 3, h * 0.55f, h - 3, w);
        Windows(v, 0.03f, front - rake - 0.02f, 3, h * 0.55f, h - 3, w);
    } else {
        saloon(-half, front, true);
        Windows(v, -half + 0.02f, front - rake - 0.02f, 5, h * 0.55f, h - 3, w);
    }
    // The windscreen and lamps ahead, a small window at the back.
    EndPatch(v, front, -w + 0.02f, w - 0.02f, h * 0.55f, h - 5, kGlass);
    EndPatch(v, front, -w + 0.015f, -w + 0.04f, 4, 6, kLamp);
    EndPatch(v, front, w - 0.04f, w - 0.015f, 4, 6, kLamp);
    EndPatch(v, -half, -w + 0.03f, w - 0.03f, h * 0.6f, h - 3, kGlass);
    if (b.bonnet) {
        Profile(v, {{front, 3}, {half, 3}, {half, 9}, {front, 11}}, w - 0.02f,
                {b.body, kFrame, b.body, b.body}, b.body);
        EndPatch(v, half, -w + 0.03f, w - 0.03f, 4, 8, kFrame);
    }
    const float r = 0.04f;
    Wheels(v, front - 0.09f, w + 0.005f, r);
    Wheels(v, -half + 0.09f, w + 0.005f, r);
    if (b.articulated)
        Wheels(v, -0.07f, w + 0.005f, r);
}

// A van: a box body with the cab under a short bonnet ahead.
void PaintVan(VehicleScene& v, uint32_t body, uint32_t stripe) {
    const float w = 0.09f, half = 0.2f, h = 17;
    Profile(v, {{-half, 3}, {half, 3}, {half, 8}, {half - 0.05f, 10}, {half - 0.1f, h}, {-half, h}}, w,
            {body, body, body, kGlass, kRoof, body}, body);
    EndPatch(v, half, -w + 0.015f, -w + 0.04f, 5, 7, kLamp);
    EndPatch(v, half, w - 0.04f, w - 0.015f, 5, 7, kLamp);
    SidePatch(v, half - 0.15f, half - 0.09f, 9, h - 2, w, kGlass);
    SidePatch(v, -half, half - 0.15f, 7, 9, w, stripe);
    EndPatch(v, -half, -0.005f, 0.005f, 4, h - 1, kFrame);
    Wheels(v, half - 0.07f, w + 0.005f, 0.035f);
    Wheels(v, -half + 0.07f, w + 0.005f, 0.035f);
}

// A road vehicle on the map reaches back to the end of its square, where
// the trailer it draws is hitched; this far behind its middle.
constexpr float kHitch = -0.49f;

// A team of two horses abreast, harnessed to a pole that reaches back to
// `poleEnd`. Each horse wears a cloth in `cloth`, which the owner's colour
// tints.
void PaintHorseTeam(VehicleScene& v, uint32_t cloth, float poleEnd, float ahead = 0.0f) {
    constexpr uint32_t kGrey = 0xFFDCD6CCu, kMane = 0xFF8A8278u;
    const float h0 = -0.04f + ahead, h1 = 0.14f + ahead, w = 0.024f;
    for (float s : {-0.05f, 0.05f}) {
        const uint32_t coat = s < 0 ? kGrey : Shade(kGrey, 92);
        // The body, the legs standing on the ground, the neck and head
        // reaching forward and up, the tail behind.
        Box(v, h0, h1, s - w, s + w, 8, 13, coat, coat);
        for (float f : {h0 + 0.02f, h1 - 0.02f})
            for (float side : {-0.012f, 0.012f})
                Strut(v, {f, s + side, 0}, {f, s + side, 8.5f}, 0.007f, Shade(coat, 75));
        Strut(v, {h1 - 0.015f, s, 12}, {h1 + 0.035f, s, 17}, 0.016f, coat);
        Strut(v, {h1 - 0.02f, s, 14}, {h1 + 0.02f, s, 18}, 0.006f, kMane);
        Box(v, h1 + 0.02f, h1 + 0.085f, s - 0.014f, s + 0.014f, 14.5f, 18, coat, coat);
        Strut(v, {h0 + 0.005f, s, 12}, {h0 - 0.02f, s, 7}, 0.007f, kMane);
        // The cloth over the body and the collar.
        Box(v, h0 - 0.01f, h1, s - w - 0.008f, s + w + 0.008f, 7, 15, cloth, cloth);
        Box(v, h1 - 0.03f, h1 - 0.005f, s - w - 0.006f, s + w + 0.006f, 11, 15, kFrame, kFrame);
    }
    // The pole between the horses back to the hitch, and the bar the
    // traces pull on.
    Box(v, poleEnd, h1, -0.008f, 0.008f, 6.5f, 8, kWood, kWood);
    Box(v, h0 - 0.025f, h0 - 0.01f, -0.085f, 0.085f, 7, 8.5f, kWood, kWood);
}

enum class Load { Bed, Boards, Cover };
enum class TrailerLook { Passengers, Mail, OpenGoods, StakeGoods };
void PaintTrailer(VehicleScene& v, TrailerLook look, bool loaded, uint32_t paint = 0);

// A lorry: the cab at the front, the load bed behind it; a steam lorry has
// its boiler's chimney over the cab. An open bed shows its `goods` (0:
// empty) heaped on it. Its coupling reaches back to `hitch`.
void PaintLorry(VehicleScene& v, float length, uint32_t cab, Load load, bool steam, int32_t axles,
                float hitch, uint32_t goods = 0) {
    const float w = 0.1f, half = length / 2, cabLength = 0.12f, h = 16;
    const float back = half - cabLength;
    // The chassis under it all, and the coupling behind.
    Box(v, -half, half, -w + 0.02f, w - 0.02f, 3, 5, kFrame, kFrame);
    Box(v, std::min(hitch, -half - 0.02f), -half, -0.012f, 0.012f, 4, 5, kFrame, kFrame);
    // The cab, its windscreen raked back.
    Profile(v, {{back, 4}, {half, 4}, {half, h - 5}, {half - 0.03f, h}, {back, h}}, w,
            {cab, cab, kGlass, kRoof, cab}, cab);
    SidePatch(v, back + 0.02f, half - 0.04f, h - 7, h - 2, w, kGlass);
    EndPatch(v, half, -w + 0.015f, -w + 0.04f, 5, 7, kLamp);
    EndPatch(v, half, w - 0.04f, w - 0.015f, 5, 7, kLamp);
    EndPatch(v, half, -w + 0.05f, w - 0.05f, 5, 8, kFrame);
    if (steam) {
        Upright(v, half - 0.03f, 0, 0.018f, 0.018f, h, h + 8, kSoot, kSoot);
        Upright(v, back + 0.05f, 0, 0.04f, 0.05f, 4, h - 2, kSoot, kSoot);
    }
    // The load bed behind.
    const float bed0 = -half, bed1 = back - 0.015f;
    Box(v, bed0, bed1, -w, w, 5, 7, kWood, kWood);
    switch (load) {
    case Load::Bed: // a flat bed with low rails
        for (float s : {-w, w - 0.012f})
            Box(v, bed0, bed1, s, s + 0.012f, 7, 9, cab, cab);
        Box(v, bed0, bed0 + 0.012f, -w, w, 7, 9, cab, cab);
        Box(v, bed1 - 0.012f, bed1, -w, w, 7, 12, cab, cab);
        if (goods != 0)
            Heap(v, bed0 + 0.02f, bed1 - 0.025f, w - 0.015f, 7, 13, goods);
        break;
    case Load::Boards: // open, with high sides
        for (float s : {-w, w - 0.015f})
            Box(v, bed0, bed1, s, s + 0.015f, 7, 12, cab, cab);
        Box(v, bed0, bed0 + 0.015f, -w, w, 7, 12, cab, cab);
        Box(v, bed1 - 0.015f, bed1, -w, w, 7, 12, cab, cab);
        if (goods != 0)
            Heap(v, bed0 + 0.015f, bed1 - 0.015f, w - 0.015f, 10, 16, goods);
        break;
    case Load::Cover: // a tilt over hoops
        Profile(v, {{bed0, 7}, {bed1, 7}, {bed1, h + 1}, {bed1 - 0.01f, h + 3}, {bed0, h + 3}}, w,
                {cab, cab, cab, kRoof, cab}, cab);
        for (float f = bed0 + 0.07f; f < bed1 - 0.03f; f += 0.07f)
            SidePatch(v, f, f + 0.006f, 8, h + 2, w, Shade(cab, 75));
        break;
    }
    const float r = 0.036f;
    Wheels(v, half - 0.06f, w + 0.005f, r);
    for (int32_t a = 0; a + 1 < axles; ++a)
        Wheels(v, -half + 0.07f + 0.08f * float(a), w + 0.005f, r);
}

// ---- Rail engines ----

// The running gear of an engine: a dark frame with buffers at both ends.
void Underframe(VehicleScene& v, float half, float w) {
    Box(v, -half, half, -w + 0.02f, w - 0.02f, 3, 6, kFrame, kFrame);
    for (float f : {-half - 0.015f, half})
        for (float s : {-w + 0.03f, w - 0.05f})
            Box(v, f, f + 0.015f, s, s + 0.02f, 4, 6, kFrame, kFrame);
}

// Two bogies of two axles each.
void Bogies(VehicleScene& v, float at, float w) {
    for (float c : {-at, at}) {
        Box(v, c - 0.08f, c + 0.08f, -w + 0.03f, w - 0.03f, 2, 5, kFrame, kFrame);
        Wheels(v, c - 0.045f, w - 0.015f, 0.03f);
        Wheels(v, c + 0.045f, w - 0.015f, 0.03f);
    }
}

// A pantograph on the roof at f: a folded frame under a collector bar.
void Pantograph(VehicleScene& v, float f, float z) {
    Box(v, f - 0.04f, f + 0.04f, -0.05f, 0.05f, z, z + 1, kFrame, kFrame);
    for (float s : {-0.035f, 0.035f}) {
        Strut(v, {f - 0.035f, s, z + 1}, {f + 0.01f, s, z + 4.5f}, 0.005f, kSoot);
        Strut(v, {f + 0.01f, s, z + 4.5f}, {f - 0.03f, s, z + 8}, 0.005f, kSoot);
    }
    Box(v, f - 0.04f, f - 0.02f, -0.07f, 0.07f, z + 7.5f, z + 9, kSoot, kSoot);
}

// A steam engine: the boiler ahead with the chimney at its front end, the
// cab at the back; a tank engine carries its water in tanks beside the
// boiler, an express has larger driving wheels and a coal bunker.
void PaintSteam(VehicleScene& v, bool express, uint32_t body) {
    const float half = express ? 0.4f : 0.34f, w = 0.105f;
    Underframe(v, half, w);
    // Buffer beams in red.
    Box(v, half - 0.01f, half, -w + 0.01f, w - 0.01f, 3, 7, kRed, kRed);
    Box(v, -half, -half + 0.01f, -w + 0.01f, w - 0.01f, 3, 7, kRed, kRed);
    const float cab0 = -half + (express ? 0.1f : 0.02f), cab1 = cab0 + 0.14f;
    const float boilerZ = 13, r = 0.07f;
    // The boiler from the cab to the smokebox, its front dark.
    RoundBody(v,
              {{cab1 - 0.01f, r, r * kRound * 0.85f, boilerZ}, {half - 0.1f, r, r * kRound * 0.85f, boilerZ}},
              {body}, body, body);
    RoundBody(v,
              {{half - 0.1f, r + 0.005f, r * kRound * 0.85f + 0.4f, boilerZ},
               {half - 0.02f, r + 0.005f, r * kRound * 0.85f + 0.4f, boilerZ}},
              {kSoot}, kSoot, Shade(kSoot, 130));
    // The chimney on the smokebox and a dome on the boiler.
    Upright(v, half - 0.06f, 0, 0.022f, 0.022f, boilerZ, boilerZ + 13, kSoot, kSoot);
    Upright(v, half - 0.06f, 0, 0.03f, 0.03f, boilerZ + 11, boilerZ + 13, kSoot, kSoot);
    Upright(v, (cab1 + half) / 2 - 0.03f, 0, 0.03f, 0.03f, boilerZ, boilerZ + 8, body, kRoof);
    if (!express) {
        // Side tanks along the boiler.
        for (float s : {-w, w - 0.05f})
            Box(v, cab1, half - 0.12f, s, s + 0.05f, 6, 14, body, Shade(body, 92));
    } else {
        // Running boards and a coal bunker behind the cab.
        Box(v, cab1, half - 0.02f, -w, w, 6, 7, Shade(body, 80), Shade(body, 80));
        Box(v, -half + 0.01f, cab0, -w + 0.01f, w - 0.01f, 6, 13, body, kSoot);
    }
    // The cab with its windows and an overhanging roof.
    Box(v, cab0, cab1, -w, w, 6, 22, body, body);
    SidePatch(v, cab0 + 0.03f, cab1 - 0.03f, 14, 20, w, kGlass);
    for (float s : {-w + 0.02f, w - 0.06f})
        EndPatch(v, cab1, s, s + 0.04f, 16, 20, kGlass);
    Prism(v,
          {{cab0 - 0.015f, -w - 0.01f},
           {cab1 + 0.01f, -w - 0.01f},
           {cab1 + 0.01f, w + 0.01f},
           {cab0 - 0.015f, w + 0.01f}},
          22, 24, kRoof, kRoof);
    // Driving wheels, red, and small wheels at the front.
    const float big = express ? 0.05f : 0.042f;
    for (int32_t i = 0; i < (express ? 2 : 3); ++i)
        Wheels(v, cab1 - 0.08f + float(i) * (2.2f * big), w - 0.02f, big, kRed);
    Wheels(v, half - 0.06f, w - 0.02f, 0.028f);
    if (express)
        Wheels(v, half - 0.12f, w - 0.02f, 0.028f);
    Wheels(v, -half + 0.05f, w - 0.02f, 0.028f);
    EndPatch(v, half, -w + 0.02f, -w + 0.045f, 8, 10, kLamp);
    EndPatch(v, half, w - 0.045f, w - 0.02f, 8, 10, kLamp);
}

// A diesel shunter: a long low hood ahead of the cab at the back.
void PaintShunter(VehicleScene& v, uint32_t body) {
    const float half = 0.34f, w = 0.105f;
    Underframe(v, half, w);
    const float cab0 = -half + 0.02f, cab1 = cab0 + 0.17f;
    Box(v, cab0, cab1, -w, w, 6, 22, body, kRoof);
    SidePatch(v, cab0 + 0.03f, cab1 - 0.03f, 14, 20, w, kGlass);
    EndPatch(v, cab1, -w + 0.015f, w - 0.015f, 14, 20, kGlass);
    EndPatch(v, cab0, -w + 0.015f, w - 0.015f, 14, 20, kGlass);
    Profile(v, {{cab1, 6}, {half - 0.01f, 6}, {half - 0.01f, 14}, {half - 0.03f, 16}, {cab1, 16}}, w - 0.03f,
            {body, body, body, body, body}, body);
    for (float f = cab1 + 0.03f; f < half - 0.06f; f += 0.04f)
        SidePatch(v, f, f + 0.02f, 9, 14, w - 0.03f, Shade(body, 70));
    Upright(v, cab1 + 0.05f, 0, 0.015f, 0.015f, 16, 20, kSoot, kSoot);
    EndPatch(v, half - 0.01f, -0.02f, 0.02f, 10, 13, kLamp);
    SidePatch(v, -half, half, 6, 7, w - 0.02f, kRed);
    for (float f : {-half + 0.08f, 0.0f, half - 0.08f})
        Wheels(v, f, w - 0.02f, 0.034f);
}

// A mainline engine: a full-width body with the driver's cab and its
// windscreen at the front; diesels show grilles along their sides,
// electric engines a pantograph on the roof. A high speed unit has a long
// streamlined nose.
void PaintMainline(VehicleScene& v, uint32_t body, bool electric, bool streamlined) {
    const float half = 0.4f, w = 0.105f, h = 20;
    Bogies(v, half - 0.13f, w);
    Box(v, -half + 0.01f, half - 0.01f, -w + 0.02f, w - 0.02f, 5, 7, kFrame, kFrame);
    const float nose = streamlined ? 0.14f : 0.05f;
    const Outline outline =
        streamlined
            ? Outline{{-half, 6},         {half - 0.04f, 6}, {half, 9},
                      {half - 0.06f, 13}, {half - nose, h},  {-half, h}}
            : Outline{{-half, 6}, {half, 6}, {half, 12}, {half - nose, h - 1}, {half - nose - 0.02f, h},
                      {-half, h}};
    Profile(v, outline, w, {body, body, body, kGlass, kRoof, body}, body);
    // Side windows: the cab's, then the saloon's or the machine room's.
    SidePatch(v, half - nose - 0.08f, half - nose - 0.01f, 13, h - 2, w, kGlass);
    if (streamlined) {
        Windows(v, -half + 0.02f, half - nose - 0.1f, 6, 13, h - 2, w);
        SidePatch(v, -half, half - 0.05f, 8, 9.5f, w, kRed);
    } else if (electric) {
        SidePatch(v, -half + 0.04f, -half + 0.1f, 13, h - 2, w, kGlass);
        for (float f = -half + 0.14f; f < half - nose - 0.12f; f += 0.06f)
            SidePatch(v, f, f + 0.035f, 13, h - 4, w, kGlass);
        SidePatch(v, -half, half, 8, 9.5f, w, Shade(body, 65));
    } else {
        for (float f = -half + 0.04f; f < half - nose - 0.12f; f += 0.045f)
            SidePatch(v, f, f + 0.03f, 10, h - 3, w, Shade(body, 68));
        SidePatch(v, -half, half, 7, 8.5f, w, kRed);
    }
    EndPatch(v, half, -w + 0.015f, -w + 0.04f, 8, 10, kLamp);
    EndPatch(v, half, w - 0.04f, w - 0.015f, 8, 10, kLamp);
    EndPatch(v, -half, -w + 0.02f, w - 0.02f, 13, h - 3, kGlass);
    if (electric) {
        Box(v, -0.12f, 0.06f, -0.05f, 0.05f, h, h + 2, Shade(kRoof, 80), Shade(kRoof, 90));
        Pantograph(v, streamlined ? half - nose - 0.12f : -0.2f, h + 0.5f);
    } else {
        Box(v, -0.05f, 0.05f, -0.04f, 0.04f, h, h + 2, kSoot, kSoot);
    }
}

// A horse tram's team: two horses ahead on the track, harnessed by a pole
// to the driver's small four-wheeled car, which the tram cars follow.
void PaintHorseTram(VehicleScene& v, uint32_t body) {
    const float w = 0.09f, back = -0.4f, front = -0.1f;
    PaintHorseTeam(v, body, front, 0.12f);
    // The car: a frame on two axles, a low floor with a dashboard ahead,
    // the driver's bench under a light roof on four posts.
    Box(v, back, front, -w + 0.02f, w - 0.02f, 3, 5, kFrame, kFrame);
    Box(v, back, front, -w, w, 5, 7, kWood, kWood);
    Box(v, front - 0.015f, front, -w, w, 7, 13, body, body);
    Box(v, back, back + 0.012f, -w, w, 7, 11, body, body);
    for (float s : {-w, w - 0.012f})
        Box(v, back, front, s, s + 0.012f, 7, 10, body, body);
    Box(v, back + 0.1f, back + 0.16f, -w + 0.02f, w - 0.02f, 7, 12, Shade(body, 85), Shade(body, 85));
    for (float f : {back + 0.01f, front - 0.03f})
        for (float s : {-w + 0.01f, w - 0.01f})
            Strut(v, {f, s, 7}, {f, s, 24}, 0.006f, kFrame);
    Prism(v,
          {{back - 0.01f, -w - 0.01f},
           {front + 0.01f, -w - 0.01f},
           {front + 0.01f, w + 0.01f},
           {back - 0.01f, w + 0.01f}},
          24, 25.5f, kRoof, kRoof);
    EndPatch(v, front, -w + 0.015f, -w + 0.04f, 10, 12, kLamp);
    Wheels(v, back + 0.06f, w - 0.015f, 0.03f);
    Wheels(v, front - 0.06f, w - 0.015f, 0.03f);
}

// A monorail car: a tall rounded body that sits astride its beam, its
// skirts reaching down over the beam so that no wheels show; a rounded
// windscreen ahead, a band of windows along the saloon.
void PaintMonorail(VehicleScene& v, uint32_t body) {
    const float half = 0.42f, w = 0.1f, h = 24;
    // The saddle over the beam.
    Box(v, -half + 0.06f, half - 0.06f, -0.05f, 0.05f, 1, 6, kFrame, kFrame);
    Profile(v, {{-half, 5}, {half - 0.04f, 5}, {half, 9}, {half, 14}, {half - 0.07f, h}, {-half, h}}, w,
            {body, body, body, kGlass, kRoof, body}, body);
    SidePatch(v, -half, half - 0.02f, 5, 7, w, Shade(body, 70));
    SidePatch(v, -half + 0.02f, half - 0.04f, 9, 10.5f, w, kRed);
    Windows(v, -half + 0.03f, half - 0.12f, 6, 14, h - 3, w);
    SidePatch(v, half - 0.11f, half - 0.07f, 14, h - 3, w, kGlass);
    EndPatch(v, half, -w + 0.015f, -w + 0.04f, 10, 12, kLamp);
    EndPatch(v, half, w - 0.04f, w - 0.015f, 10, 12, kLamp);
    EndPatch(v, -half, -w + 0.02f, w - 0.02f, 15, h - 3, kGlass);
    RoundBody(v, {{-half, w, 2, h}, {half - 0.07f, w, 2, h}}, {kRoof}, kRoof, kRoof, 2);
}

// A magnetic train: a long low body floating over its guideway, its skirts
// wrapped round the guideway's sides, a long pointed nose with the
// windscreen swept back over it.
void PaintMaglev(VehicleScene& v, uint32_t body) {
    const float half = 0.44f, w = 0.11f, h = 19, nose = 0.2f;
    // The skirts, dark, wrapped round the guideway.
    Box(v, -half + 0.02f, half - 0.06f, -w, w, 2, 6, Shade(body, 60), Shade(body, 60));
    Profile(v, {{-half, 6}, {half - 0.02f, 6}, {half, 8}, {half - 0.08f, 12}, {half - nose, h}, {-half, h}},
            w, {body, body, body, kGlass, kRoof, body}, body);
    SidePatch(v, -half, half - 0.04f, 7, 8.5f, w, 0xFF3050A0u);
    Windows(v, -half + 0.03f, half - nose - 0.02f, 7, 12, h - 2.5f, w);
    EndPatch(v, -half, -w + 0.02f, w - 0.02f, 12, h - 3, kGlass);
    RoundBody(v, {{-half, w, 2, h}, {half - nose, w, 2, h}}, {kRoof}, kRoof, kRoof, 2);
    EndPatch(v, half, -0.03f, 0.03f, 6.5f, 7.5f, kLamp);
}

// ---- Ships ----

// A hull of the given length and width with a pointed bow ahead and a
// square stern, from the waterline up to its deck at `deck`: a dark band
// at the waterline under the light topsides.
void Hull(VehicleScene& v, float length, float width, float deck, uint32_t colour, float bowShare = 0.3f) {
    const float half = length / 2, w = width / 2, bow = length * bowShare;
    const Outline plan = {
        {-half, -w * 0.8f}, {-half + 0.03f, -w},           {half - bow, -w}, {half - bow * 0.4f, -w * 0.7f},
        {half, 0},          {half - bow * 0.4f, w * 0.7f}, {half - bow, w},  {-half + 0.03f, w},
        {-half, w * 0.8f}};
    Outline band;
    for (const P2& p : plan)
        band.push_back({p.a * 0.97f, p.b * 0.88f});
    Prism(v, band, 0, 2, kSoot, kSoot, 0.95f);
    Ring bottom, upper;
    for (size_t i = 0; i < plan.size(); ++i) {
        bottom.push_back({band[i].a, band[i].b, 2});
        upper.push_back({plan[i].a, plan[i].b, deck});
    }
    v.Loft({bottom, upper}, {colour}, 0, kDeck);
    // A rail round the deck.
    for (size_t i = 0; i + 1 < plan.size(); ++i)
        v.Face({{plan[i].a, plan[i].b, deck},
                {plan[i + 1].a, plan[i + 1].b, deck},
                {plan[i + 1].a, plan[i + 1].b, deck + 1.5f},
                {plan[i].a, plan[i].b, deck + 1.5f}},
               colour);
}

// A deck house from f0 to f1, w either side, z0 to z1, with windows.
void DeckHouse(VehicleScene& v, float f0, float f1, float w, float z0, float z1, uint32_t colour,
               int32_t windows) {
    Box(v, f0, f1, -w, w, z0, z1, colour, kRoof);
    if (windows > 0)
        Windows(v, f0 + 0.01f, f1 - 0.01f, windows, z0 + (z1 - z0) * 0.35f, z1 - 1.5f, w);
    EndPatch(v, f1, -w + 0.015f, w - 0.015f, z0 + (z1 - z0) * 0.35f, z1 - 1.5f, kGlass);
}

// A funnel at f: a tall round stack with a dark top.
void Funnel(VehicleScene& v, float f, float rf, float rs, float z0, float z1, uint32_t colour) {
    Upright(v, f, 0, rf, rs, z0, z1 - 3, colour, colour);
    Upright(v, f, 0, rf, rs, z1 - 3, z1, kSoot, kSoot);
}

void PaintPaddleSteamer(VehicleScene& v, uint32_t body) {
    const float half = 0.42f, w = 0.13f;
    Hull(v, 2 * half, 2 * w, 6, body);
    // The paddle boxes: half drums over the wheels either side amidships.
    for (float side : {-1.0f, 1.0f}) {
        Ring inner, outer;
        for (int32_t k = 0; k <= 8; ++k) {
            inner.push_back({0.0f + 0.075f * Cos16(k), side * w, 4 + 9.0f * Sin16(k)});
            outer.push_back({0.0f + 0.075f * Cos16(k), side * (w + 0.05f), 4 + 9.0f * Sin16(k)});
        }
        v.Loft({inner, outer}, {body}, 0, body);
        for (int32_t k = 1; k < 8; k += 2)
            v.Face({{0.0f, side * (w + 0.05f), 4},
                    {0.07f * Cos16(k) - 0.005f, side * (w + 0.05f), 4 + 8.5f * Sin16(k)},
                    {0.07f * Cos16(k) + 0.005f, side * (w + 0.05f), 4 + 8.5f * Sin16(k)}},
                   Shade(body, 60), kOnFace);
    }
    DeckHouse(v, -0.3f, 0.14f, w - 0.03f, 6, 13, 0xFFF4F4F0u, 6);
    Box(v, 0.05f, 0.12f, -0.05f, 0.05f, 13, 18, 0xFFF4F4F0u, kRoof);
    EndPatch(v, 0.12f, -0.04f, 0.04f, 14, 17, kGlass);
    Funnel(v, -0.04f, 0.028f, 0.028f, 13, 32, kRed);
    Upright(v, half - 0.1f, 0, 0.008f, 0.008f, 6, 24, kWood, kWood);
}

// A barge: its hold ahead of the wheelhouse at the stern, covered, or
// open on its `goods` heaped in it.
void PaintBarge(VehicleScene& v, uint32_t body, uint32_t goods) {
    const float half = 0.44f, w = 0.12f;
    Hull(v, 2 * half, 2 * w, 5, body, 0.16f);
    Box(v, -0.22f, half - 0.1f, -w + 0.025f, w - 0.025f, 5, 8, Shade(body, 90), kRoof);
    if (goods != 0)
        Heap(v, -0.21f, half - 0.11f, w - 0.035f, 8, 13, goods);
    else
        for (float f = -0.2f; f < half - 0.13f; f += 0.09f)
            Box(v, f, f + 0.075f, -w + 0.035f, w - 0.035f, 8, 9.5f, kWood, kWood);
    DeckHouse(v, -half + 0.05f, -0.26f, 0.075f, 5, 15, 0xFFF4F4F0u, 2);
    Upright(v, -half + 0.08f, 0, 0.012f, 0.012f, 15, 21, kSoot, kSoot);
}

void PaintFerry(VehicleScene& v, uint32_t body) {
    const float half = 0.43f, w = 0.13f;
    Hull(v, 2 * half, 2 * w, 7, body, 0.25f);
    DeckHouse(v, -0.36f, 0.16f, w - 0.02f, 7, 14, 0xFFF6F6F2u, 8);
    DeckHouse(v, -0.28f, 0.12f, w - 0.04f, 14, 20, 0xFFF6F6F2u, 6);
    // The bridge ahead on the upper deck.
    Box(v, 0.04f, 0.12f, -w + 0.02f, w - 0.02f, 20, 25, 0xFFF6F6F2u, kRoof);
    EndPatch(v, 0.12f, -w + 0.03f, w - 0.03f, 21, 24, kGlass);
    Funnel(v, -0.17f, 0.04f, 0.03f, 20, 32, body);
}

// A freighter: a raised forecastle, the hatches with masts between them,
// open on its `goods` (0: shut), and the bridge and funnel aft.
void PaintFreighter(VehicleScene& v, uint32_t body, uint32_t goods) {
    const float half = 0.45f, w = 0.12f;
    Hull(v, 2 * half, 2 * w, 7, body, 0.22f);
    Prism(v,
          {{half - 0.14f, -w + 0.005f},
           {half - 0.06f, -w + 0.01f},
           {half - 0.01f, 0},
           {half - 0.06f, w - 0.01f},
           {half - 0.14f, w - 0.005f}},
          7, 10, body, kDeck);
    for (float f : {-0.14f, 0.0f, 0.14f}) {
        Box(v, f - 0.05f, f + 0.05f, -w + 0.03f, w - 0.03f, 7, 10, Shade(body, 80), 0xFF8A9AA8u);
        if (goods != 0)
            Heap(v, f - 0.045f, f + 0.045f, w - 0.035f, 10, 13, goods);
    }
    for (float f : {-0.07f, 0.21f}) {
        Upright(v, f, 0, 0.01f, 0.01f, 7, 25, kWood, kWood);
        Box(v, f - 0.005f, f + 0.005f, -0.07f, 0.07f, 20, 21, kWood, kWood);
    }
    DeckHouse(v, -half + 0.04f, -0.22f, w - 0.015f, 7, 13, 0xFFF6F6F2u, 3);
    DeckHouse(v, -half + 0.06f, -0.25f, w - 0.04f, 13, 19, 0xFFF6F6F2u, 3);
    Funnel(v, -half + 0.09f, 0.035f, 0.03f, 19, 27, kRed);
}

// ---- Aircraft ----

// A fuselage along f from tail to nose: round, tapering to both ends.
void Fuselage(VehicleScene& v, float tail, float nose, float r, float zc, uint32_t colour, float tailLift) {
    const float rz = r * kRound, length = nose - tail;
    RoundBody(v,
              {{tail, r * 0.2f, rz * 0.25f, zc + tailLift},
               {tail + length * 0.3f, r, rz, zc},
               {nose - length * 0.12f, r, rz, zc},
               {nose - length * 0.04f, r * 0.75f, rz * 0.7f, zc - rz * 0.1f},
               {nose, r * 0.3f, rz * 0.3f, zc - rz * 0.15f}},
              {colour}, colour, colour);
}

// A wing of the given plan (its half at s >= 0, mirrored) at height z, thin.
void Wing(VehicleScene& v, const Outline& half, float z, float thickness, uint32_t colour) {
    Outline plan;
    for (const P2& p : half)
        plan.push_back(p);
    for (auto it = half.rbegin(); it != half.rend(); ++it)
        plan.push_back({it->a, -it->b});
    Prism(v, plan, z, z + thickness, colour, colour);
}

// An upright fin at the tail: its outline (f, z) a thin plate.
void Fin(VehicleScene& v, const Outline& outline, float thickness, uint32_t colour) {
    Profile(v, outline, thickness / 2, {colour}, colour);
}

// An engine's nacelle along f from f0 to f1 beside the middle at s, its
// intake ahead dark.
void Pod(VehicleScene& v, float f0, float f1, float s, float r, float zc, uint32_t colour) {
    std::vector<Ring> rings;
    for (const Section& c : {Section{f0, r * 0.7f, r * kRound * 0.7f, zc}, Section{f1, r, r * kRound, zc}}) {
        Ring ring = RoundRing(c, 2);
        for (L3& p : ring)
            p.s += s;
        rings.push_back(ring);
    }
    v.Loft(rings, {colour}, colour, kSoot);
}

// A propeller at f facing ahead: two dark blades across a hub.
void Propeller(VehicleScene& v, float f, float s, float z, float span) {
    const float zs = span * kRound;
    v.Face({{f, s - span, z - 1}, {f, s + span, z + 1}, {f, s + span, z - 0.5f}, {f, s - span, z - 2.5f}},
           kSoot);
    v.Face(
        {{f, s - 0.008f, z - zs}, {f, s + 0.008f, z - zs}, {f, s + 0.008f, z + zs}, {f, s - 0.008f, z + zs}},
        kSoot);
}

void PaintBiplane(VehicleScene& v, uint32_t body) {
    const float zc = 9;
    Fuselage(v, -0.33f, 0.28f, 0.045f, zc, body, 2);
    // Two wings with struts between them.
    const Outline wing = {{0.16f, 0},     {0.16f, 0.33f}, {0.15f, 0.35f},
                          {0.04f, 0.35f}, {0.03f, 0.33f}, {0.03f, 0}};
    Wing(v, wing, 6, 1.5f, 0xFFECE6D2u);
    Outline upper;
    for (const P2& p : wing)
        upper.push_back({p.a + 0.03f, p.b});
    Wing(v, upper, 19, 1.5f, 0xFFECE6D2u);
    for (float s : {-0.25f, 0.25f})
        for (float f : {0.07f, 0.15f})
            Box(v, f, f + 0.01f, s - 0.005f, s + 0.005f, 7, 19, kFrame, kFrame);
    Box(v, 0.09f, 0.13f, -0.03f, 0.03f, 13, 19, kFrame, kFrame);
    // The tail: the plane and an upright fin.
    Wing(v, {{-0.25f, 0}, {-0.26f, 0.12f}, {-0.3f, 0.12f}, {-0.33f, 0}}, zc + 1, 1, 0xFFECE6D2u);
    Fin(v, {{-0.33f, zc + 1}, {-0.24f, zc + 2}, {-0.3f, zc + 13}, {-0.34f, zc + 13}}, 0.012f, body);
    // The cockpit, the engine cowling and its propeller, the wheels.
    Box(v, -0.1f, -0.04f, -0.035f, 0.035f, zc + 2, zc + 4, kSoot, kSoot);
    Propeller(v, 0.285f, 0, zc - 0.5f, 0.1f);
    for (float s : {-0.07f, 0.07f}) {
        Box(v, 0.1f, 0.115f, s - 0.005f, s + 0.005f, 2, zc - 2, kFrame, kFrame);
        Wheels(v, 0.11f, std::abs(s) + 0.012f, 0.025f);
    }
}

void PaintAirliner(VehicleScene& v, uint32_t body, bool jet) {
    const float zc = 9, r = 0.05f;
    const float tail = -0.45f, nose = 0.44f;
    Fuselage(v, tail, nose, r, zc, body, 3);
    // The windows along the cabin and the cockpit's ahead.
    Windows(v, -0.22f, nose - 0.12f, 9, zc + 0.5f, zc + 2.5f, r * 1.01f);
    SidePatch(v, nose - 0.09f, nose - 0.05f, zc + 0.5f, zc + 3, r * 0.85f, kGlass);
    const uint32_t wingColour = 0xFFE4E4E8u;
    if (jet) {
        // Swept wings with an engine under each, a swept fin.
        Wing(v, {{0.14f, 0}, {0.12f, 0.06f}, {-0.1f, 0.44f}, {-0.16f, 0.44f}, {-0.06f, 0.06f}, {-0.06f, 0}},
             zc - 3, 1.5f, wingColour);
        for (float s : {-0.16f, 0.16f}) {
            Pod(v, -0.03f, 0.1f, s, 0.025f, zc - 5.5f, wingColour);
            Box(v, 0.0f, 0.06f, s - 0.004f, s + 0.004f, zc - 4, zc - 2, wingColour, wingColour);
        }
        Wing(v, {{-0.33f, 0}, {-0.4f, 0.15f}, {-0.44f, 0.15f}, {-0.42f, 0}}, zc + 1, 1, wingColour);
        Fin(v, {{-0.44f, zc + 2}, {-0.32f, zc + 3}, {-0.41f, zc + 15}, {-0.46f, zc + 15}}, 0.014f, body);
    } else {
        // Straight wings with two engines each, a round-topped fin.
        Wing(v, {{0.1f, 0}, {0.1f, 0.4f}, {0.08f, 0.43f}, {0.0f, 0.43f}, {-0.03f, 0.38f}, {-0.05f, 0}},
             zc - 3, 1.5f, wingColour);
        for (float s : {-0.26f, -0.13f, 0.13f, 0.26f}) {
            Pod(v, -0.04f, 0.11f, s, 0.022f, zc - 2, wingColour);
            Propeller(v, 0.115f, s, zc - 2, 0.06f);
        }
        Wing(v, {{-0.34f, 0}, {-0.35f, 0.15f}, {-0.41f, 0.15f}, {-0.43f, 0}}, zc + 1, 1, wingColour);
        Fin(v,
            {{-0.44f, zc + 2}, {-0.32f, zc + 3}, {-0.37f, zc + 13}, {-0.42f, zc + 14.5f}, {-0.45f, zc + 13}},
            0.014f, body);
    }
    // The undercarriage.
    Box(v, nose - 0.1f, nose - 0.09f, -0.004f, 0.004f, 2, zc - 3, kFrame, kFrame);
    Wheels(v, nose - 0.095f, 0.012f, 0.022f);
    for (float s : {-0.08f, 0.08f}) {
        Box(v, -0.05f, -0.04f, s - 0.004f, s + 0.004f, 2, zc - 3, kFrame, kFrame);
        Wheels(v, -0.045f, std::abs(s) + 0.012f, 0.025f);
    }
}

void PaintZeppelin(VehicleScene& v, uint32_t body) {
    // The envelope: an ellipsoid, blunt ahead and drawn out to the tail.
    constexpr float kHalf = 0.44f, kR = 0.11f, kZ = 16;
    static constexpr float kProfile[][2] = {{-1.0f, 0.05f}, {-0.85f, 0.42f}, {-0.6f, 0.78f}, {-0.3f, 0.96f},
                                            {0.0f, 1.0f},   {0.3f, 0.98f},   {0.6f, 0.87f},  {0.8f, 0.66f},
                                            {0.93f, 0.4f},  {1.0f, 0.08f}};
    std::vector<Section> sections;
    for (const auto& p : kProfile)
        sections.push_back({kHalf * p[0], kR * p[1], kR * kRound * 0.85f * p[1], kZ});
    RoundBody(v, sections, {body}, body, body);
    // The fins at the tail, upright and flat.
    const float bottom = kZ - kR * kRound * 0.85f;
    Fin(v, {{-0.43f, kZ}, {-0.26f, kZ}, {-0.34f, kZ + 10}, {-0.43f, kZ + 10}}, 0.012f, body);
    Fin(v, {{-0.43f, kZ}, {-0.26f, kZ}, {-0.34f, bottom - 3}, {-0.43f, bottom - 3}}, 0.012f, body);
    Wing(v, {{-0.26f, 0}, {-0.34f, 0.17f}, {-0.43f, 0.17f}, {-0.43f, 0}}, kZ - 0.5f, 1, body);
    // The gondola under the front, with its windows.
    Profile(v, {{0.08f, bottom - 5}, {0.22f, bottom - 5}, {0.26f, bottom + 2}, {0.06f, bottom + 2}}, 0.035f,
            {kRoof, kGlass, kRoof, kRoof}, kRoof);
    Windows(v, 0.09f, 0.21f, 4, bottom - 3, bottom - 0.5f, 0.035f);
}

void PaintHelicopter(VehicleScene& v, uint32_t body) {
    const float zc = 10;
    // The cabin, glazed ahead, and the tail boom with its fin and rotor.
    RoundBody(v, {{-0.14f, 0.05f, 5.0f, zc}, {-0.05f, 0.075f, 7.0f, zc}, {0.05f, 0.075f, 7.0f, zc}}, {body},
              body, 0);
    std::vector<uint32_t> canopy(16, body);
    std::fill(canopy.begin() + 2, canopy.begin() + 7, kGlass);
    RoundBody(v, {{0.05f, 0.075f, 7.0f, zc}, {0.13f, 0.06f, 5.5f, zc - 1}, {0.18f, 0.02f, 2.0f, zc - 2}},
              canopy, 0, body);
    RoundBody(v, {{-0.42f, 0.012f, 1.2f, zc + 3}, {-0.12f, 0.025f, 2.5f, zc + 1}}, {body}, body, 0, 2);
    Fin(v, {{-0.44f, zc + 1}, {-0.39f, zc + 2}, {-0.41f, zc + 10}, {-0.45f, zc + 10}}, 0.01f, body);
    Ring rotor;
    for (int32_t k = 0; k < 16; k += 2)
        rotor.push_back({-0.42f + 0.045f * Cos16(k), 0.012f, zc + 4 + 3.6f * Sin16(k)});
    v.Face(rotor, kSoot);
    // The main rotor over the mast: two long blades across each other.
    Upright(v, -0.02f, 0, 0.015f, 0.015f, zc + 6, zc + 10, kFrame, kFrame);
    for (int32_t k : {2, 6}) {
        const float c = Cos16(k) * 0.36f, s = Sin16(k) * 0.36f, nc = -Sin16(k) * 0.012f,
                    ns = Cos16(k) * 0.012f;
        const float f = -0.02f;
        v.Face({{f - c + nc, -s + ns, zc + 10},
                {f + c + nc, s + ns, zc + 10},
                {f + c - nc, s - ns, zc + 10},
                {f - c - nc, -s - ns, zc + 10}},
               kSoot);
    }
    // The skids.
    for (float s : {-0.06f, 0.06f}) {
        Box(v, -0.12f, 0.12f, s - 0.006f, s + 0.006f, 0, 1.2f, kFrame, kFrame);
        for (float f : {-0.07f, 0.06f})
            Box(v, f, f + 0.01f, s - 0.004f, s + 0.004f, 1, zc - 4, kFrame, kFrame);
    }
}

// ---- The models of the shipped types ----

enum class Model {
    Omnibus,
    MotorBus,
    CityBus,
    ArticulatedBus,
    PostVan,
    SteamLorry,
    FlatbedTruck,
    HeavyTruck,
    TankEngine,
    ExpressEngine,
    DieselShunter,
    MainlineDiesel,
    ElectricEngine,
    HighSpeedUnit,
    PaddleSteamer,
    CargoBarge,
    MotorFerry,
    Freighter,
    Biplane,
    PropellerAirliner,
    JetAirliner,
    Zeppelin,
    Helicopter,
    HorseTram,
    Monorail,
    Maglev,
};

// The model of a Vehicle row: a horse-drawn road vehicle (vehicle type 1)
// as the omnibus's team, a train of horse, monorail or magnetic track by
// its vehicle type, the other shipped rows by their number, any other by
// its transport mode.
Model ModelOf(int32_t row, int32_t connectionType, int32_t vehicleType) {
    constexpr int32_t kHorseDrawn = 1, kMonorail = 9, kMagnetic = 10, kHorseTrack = 17;
    if (connectionType == 0 && vehicleType == kHorseDrawn)
        return Model::Omnibus;
    if (connectionType == 1) {
        switch (vehicleType) {
        case kHorseTrack:
            return Model::HorseTram;
        case kMonorail:
            return Model::Monorail;
        case kMagnetic:
            return Model::Maglev;
        default:
            break;
        }
    }
    if (row >= 0 && row <= int32_t(Model::Helicopter))
        return Model(row);
    switch (connectionType) {
    case 0:
        return Model::FlatbedTruck;
    case 1:
        return Model::MainlineDiesel;
    case 2:
        return Model::Freighter;
    default:
        return Model::JetAirliner;
    }
}

// A model with its body in its own light colours, for the owner's colour
// to tint, or in `body`; where it shows a load, carrying `load` (0: empty).
// `onMap`: drawn on the map, where the road vehicles reach back to the
// trailers they draw. Elsewhere the lorries are shown alone, and the
// omnibus's team before its coach (a coach in `body`, as the purchase
// icon shows the type).
void PaintModel(VehicleScene& v, Model model, uint32_t body = 0, uint32_t load = 0, bool onMap = false) {
    const auto own = [body](uint32_t colour) { return body != 0 ? body : colour; };
    const uint32_t cream = own(0xFFF2E8C8u), white = own(0xFFF2F2EEu), silver = own(0xFFE6E8ECu);
    constexpr uint32_t kStripe = 0xFFB85C3Cu;
    const float hitch = onMap ? kHitch : 0.0f;
    switch (model) {
    case Model::Omnibus:
        if (onMap) {
            // The team stands in the back of its square, the horses'
            // heads at the vehicle's point, so that the coach hitched at
            // the square's end follows close behind rather than at the
            // end of a long pole.
            PaintHorseTeam(v, cream, kHitch, -0.2f);
        } else {
            PaintTrailer(v, TrailerLook::Passengers, false, body);
            PaintHorseTeam(v, cream, 0.3f, 0.42f);
        }
        break;
    case Model::MotorBus:
        PaintBus(v, {0.58f, 18, true, false, cream, kStripe});
        break;
    case Model::CityBus:
        PaintBus(v, {0.62f, 19, false, false, white, kStripe});
        break;
    case Model::ArticulatedBus:
        PaintBus(v, {0.82f, 19, false, true, white, kStripe});
        break;
    case Model::PostVan:
        PaintVan(v, own(0xFFF4E8B0u), kStripe);
        break;
    case Model::SteamLorry:
        PaintLorry(v, 0.8f, cream, Load::Boards, true, 2, hitch, load);
        break;
    case Model::FlatbedTruck:
        PaintLorry(v, 0.84f, white, Load::Bed, false, 2, hitch, load);
        break;
    case Model::HeavyTruck:
        PaintLorry(v, 0.88f, white, Load::Cover, false, 3, hitch);
        break;
    case Model::TankEngine:
        PaintSteam(v, false, silver);
        break;
    case Model::ExpressEngine:
        PaintSteam(v, true, silver);
        break;
    case Model::DieselShunter:
        PaintShunter(v, cream);
        break;
    case Model::MainlineDiesel:
        PaintMainline(v, cream, false, false);
        break;
    case Model::ElectricEngine:
        PaintMainline(v, silver, true, false);
        break;
    case Model::HighSpeedUnit:
        PaintMainline(v, white, true, true);
        break;
    case Model::PaddleSteamer:
        PaintPaddleSteamer(v, white);
        break;
    case Model::CargoBarge:
        PaintBarge(v, cream, load);
        break;
    case Model::MotorFerry:
        PaintFerry(v, white);
        break;
    case Model::Freighter:
        PaintFreighter(v, silver, load);
        break;
    case Model::Biplane:
        PaintBiplane(v, cream);
        break;
    case Model::PropellerAirliner:
        PaintAirliner(v, white, false);
        break;
    case Model::JetAirliner:
        PaintAirliner(v, white, true);
        break;
    case Model::Zeppelin:
        PaintZeppelin(v, silver);
        break;
    case Model::Helicopter:
        PaintHelicopter(v, white);
        break;
    case Model::HorseTram:
        PaintHorseTram(v, cream);
        break;
    case Model::Monorail:
        PaintMonorail(v, white);
        break;
    case Model::Maglev:
        PaintMaglev(v, silver);
        break;
    }
}

// The heading, in sixteenths of a turn, of rotation r of R: r / R of a
// turn and a half turn more.
int32_t StepOf(int32_t r, int32_t rotations) {
    return (r * (16 / rotations) + 8) % 16;
}

// ---- Town cars ----

enum class CarLook { Carriage, Tourer, Saloon, Compact };

void PaintTownCar(VehicleScene& v, CarLook look, uint32_t colour) {
    const float w = 0.075f;
    const float half = look == CarLook::Compact ? 0.13f : 0.17f;
    const uint32_t cabin = Shade(colour, 92);
    if (look == CarLook::Carriage) {
        // A coach body between high wheels with the driver's bench ahead,
        // drawn by a horse between the shafts.
        const float back = -0.22f;
        Box(v, back, back + 0.16f, -w + 0.01f, w - 0.01f, 5, 12, colour, colour);
        Windows(v, back + 0.02f, back + 0.14f, 1, 7, 11, w - 0.01f);
        Box(v, back - 0.005f, back + 0.165f, -w + 0.005f, w - 0.005f, 12, 13.5f, kFrame, kFrame);
        Box(v, back + 0.16f, back + 0.22f, -w + 0.015f, w - 0.015f, 5, 8, kWood, kWood);
        Wheels(v, back + 0.04f, w, 0.045f, kFrame);
        Wheels(v, back + 0.18f, w, 0.035f, kFrame);
        for (float s : {-0.04f, 0.04f})
            Box(v, back + 0.22f, back + 0.4f, s - 0.004f, s + 0.004f, 6, 7, kWood, kWood);
        constexpr uint32_t kHorse = 0xFF7A5236u;
        const float h0 = back + 0.26f, h1 = back + 0.38f;
        Box(v, h0, h1, -0.022f, 0.022f, 5, 9, kHorse, kHorse);
        for (float f : {h0 + 0.015f, h1 - 0.015f})
            for (float s : {-0.012f, 0.012f})
                Strut(v, {f, s, 0}, {f, s, 5.5f}, 0.006f, Shade(kHorse, 80));
        Strut(v, {h1 - 0.01f, 0, 8}, {h1 + 0.025f, 0, 12}, 0.012f, kHorse);
        Box(v, h1 + 0.015f, h1 + 0.06f, -0.012f, 0.012f, 10, 12.5f, kHorse, kHorse);
        return;
    }
    // The body with its bonnet ahead, then the cabin.
    Profile(v, {{-half, 2}, {half, 2}, {half, 6}, {half - 0.02f, 7}, {-half, 7}}, w,
            {colour, colour, colour, colour, colour}, colour);
    const float c0 = -half + 0.03f, c1 = look == CarLook::Compact ? half - 0.07f : 0.04f;
    if (look == CarLook::Tourer) {
        // Open: a windscreen and seats.
        v.Face({{c1, -w + 0.01f, 7},
                {c1, w - 0.01f, 7},
                {c1 - 0.02f, w - 0.01f, 11},
                {c1 - 0.02f, -w + 0.01f, 11}},
               kGlass);
        Box(v, c0 + 0.02f, c0 + 0.06f, -w + 0.015f, w - 0.015f, 7, 9.5f, kSoot, kSoot);
        Box(v, c1 - 0.08f, c1 - 0.04f, -w + 0.015f, w - 0.015f, 7, 9.5f, kSoot, kSoot);
    } else {
        Profile(v, {{c0, 7}, {c1, 7}, {c1 - 0.03f, 11.5f}, {c0 + 0.01f, 11.5f}}, w - 0.01f,
                {cabin, kGlass, kRoof, kGlass}, cabin);
        SidePatch(v, c0 + 0.02f, c1 - 0.03f, 8, 10.5f, w - 0.01f, kGlass);
    }
    EndPatch(v, half, -w + 0.01f, -w + 0.03f, 4, 5.5f, kLamp);
    EndPatch(v, half, w - 0.03f, w - 0.01f, 4, 5.5f, kLamp);
    Wheels(v, half - 0.05f, w + 0.004f, 0.028f);
    Wheels(v, -half + 0.05f, w + 0.004f, 0.028f);
}

// ---- Rail waggons and road trailers ----

// The product rows whose colours the loads show.
constexpr int32_t kPassengerLoad = 0, kMailLoad = 1, kCoalLoad = 2, kTimberLoad = 3, kGrainLoad = 4,
                  kGoodsLoad = 5, kCattleLoad = 8;

// Details on a detail (figures in a window, goods in a doorway) come this
// far in front of the face.
constexpr float kOnDetail = 2 * kOnFace;

// A patch on both sides in front of the details already there.
void SideDetail(VehicleScene& v, float f0, float f1, float z0, float z1, float w, uint32_t colour) {
    for (float s : {-w, w})
        v.Face({{f0, s, z0}, {f1, s, z0}, {f1, s, z1}, {f0, s, z1}}, colour, kOnDetail);
}

// An arched roof from f0 to f1 over a body w to either side, rising from
// z by `rise` pixels.
void ArchedRoof(VehicleScene& v, float f0, float f1, float w, float z, float rise, uint32_t roof = kRoof) {
    RoundBody(v, {{f0, w, rise, z}, {f1, w, rise, z}}, {roof}, roof, roof, 2);
}

// The brakeman's cabin at the back of a goods waggon, from f0 to f1, its
// floor at z0, with a window each side and a roof that overhangs.
void BrakeCabin(VehicleScene& v, float f0, float f1, float w, float z0, float z1, uint32_t body) {
    Box(v, f0, f1, -w + 0.01f, w - 0.01f, z0, z1, body, body);
    SidePatch(v, f0 + 0.015f, f1 - 0.015f, z1 - 6, z1 - 2, w - 0.01f, kGlass);
    Prism(v, {{f0 - 0.01f, -w}, {f1 + 0.01f, -w}, {f1 + 0.01f, w}, {f0 - 0.01f, w}}, z1, z1 + 1.5f, kRoof,
          kRoof);
}

// A sliding door amidships, shut, or open on the load inside.
void Doorway(VehicleScene& v, float half, float w, float z0, float z1, uint32_t body, bool open,
             uint32_t load) {
    if (!open) {
        SidePatch(v, -half, half, z0, z1, w, Shade(body, 88));
        for (float f : {-half, half - 0.008f})
            SideDetail(v, f, f + 0.008f, z0, z1, w, Shade(body, 60));
        return;
    }
    // The door slid back beside the opening, the load stacked inside it.
    SidePatch(v, -half, half, z0, z1, w, Shade(kFrame, 80));
    SideDetail(v, -half - 0.09f, -half, z0, z1, w, Shade(body, 88));
    const float pitch = (2 * half - 0.01f) / 3;
    for (int32_t i = 0; i < 3; ++i) {
        const float f = -half + 0.005f + pitch * float(i);
        SideDetail(v, f + 0.004f, f + pitch - 0.004f, z0, z0 + (z1 - z0) * (i == 1 ? 0.8f : 0.55f), w, load);
    }
}

enum class WaggonLook { Coach, MailVan, Coal, Timber, Grain, Goods, Cattle };

// A passenger coach on two bogies: a long body with a band of windows, an
// arched roof with the guard's lookout at its back end; loaded, its
// travellers show in the windows.
void PaintCoach(VehicleScene& v, uint32_t body, bool loaded) {
    const float half = 0.42f, w = 0.1f, h = 19;
    Underframe(v, half, w);
    Bogies(v, half - 0.11f, w);
    Box(v, -half, half, -w, w, 6, h, body, body);
    SidePatch(v, -half, half, 8, 9, w, Shade(body, 70));
    constexpr int32_t kWindows = 7;
    const float f0 = -half + 0.03f, f1 = half - 0.03f, pitch = (f1 - f0) / float(kWindows);
    Windows(v, f0, f1, kWindows, 11, 16.5f, w);
    if (loaded)
        for (int32_t i = 0; i < kWindows; ++i) {
            const float f = f0 + pitch * (float(i) + 0.5f);
            SideDetail(v, f - pitch * 0.22f, f + pitch * 0.22f, 11, 13, w,
                       Shade(ProductColour(kPassengerLoad), 85));
            SideDetail(v, f - pitch * 0.12f, f + pitch * 0.12f, 13, 15.5f, w, ProductColour(kPassengerLoad));
        }
    for (float f : {-half, half})
        EndPatch(v, f, -0.03f, 0.03f, 7, h - 1, Shade(body, 70));
    ArchedRoof(v, -half - 0.005f, half + 0.005f, w + 0.004f, h, 3);
    Box(v, -half + 0.06f, -half + 0.16f, -0.055f, 0.055f, h + 1, h + 5, body, kRoof);
    SidePatch(v, -half + 0.075f, -half + 0.145f, h + 2, h + 4, 0.055f, kGlass);
}

// A goods waggon's frame on two axles, its floor at z 6.
void WaggonFrame(VehicleScene& v, float half, float w) {
    Underframe(v, half, w);
    for (float f : {-half + 0.1f, half - 0.1f})
        Wheels(v, f, w - 0.02f, 0.032f);
}

// A van: a closed body with a low arched roof and a door amidships, the
// brakeman's lookout on the roof at the back. A mail van has small
// windows and a stripe; a cattle van slatted sides through which its
// load shows.
void PaintClosedWaggon(VehicleScene& v, WaggonLook look, uint32_t body, bool loaded) {
    const float half = 0.38f, w = 0.1f, h = 18;
    WaggonFrame(v, half, w);
    Box(v, -half, half, -w, w, 6, h, body, body);
    ArchedRoof(v, -half - 0.005f, half + 0.005f, w + 0.004f, h, 2.5f);
    BrakeCabin(v, -half + 0.02f, -half + 0.12f, 0.07f, h + 1, h + 6, body);
    switch (look) {
    case WaggonLook::MailVan:
        SidePatch(v, -half, half, 8, 9.5f, w, kRed);
        for (float f : {-half + 0.05f, half - 0.13f})
            SidePatch(v, f, f + 0.08f, 13, 16, w, kGlass);
        Doorway(v, 0.08f, w, 7, h - 2, body, loaded, ProductColour(kMailLoad));
        break;
    case WaggonLook::Cattle: {
        // Open slats: the dark inside between them, or the cattle.
        const uint32_t gap = loaded ? ProductColour(kCattleLoad) : Shade(kFrame, 80);
        for (float z : {9.0f, 12.0f, 15.0f})
            SidePatch(v, -half + 0.02f, half - 0.02f, z, z + 1.5f, w, gap);
        if (loaded)
            for (float f : {-0.26f, -0.02f, 0.22f})
                SideDetail(v, f, f + 0.07f, 12.0f, 16.5f, w, Shade(ProductColour(kCattleLoad), 80));
        for (float f : {-half + 0.01f, -0.005f, half - 0.02f})
            SideDetail(v, f, f + 0.01f, 7, h - 1, w, Shade(body, 65));
        break;
    }
    default:
        Doorway(v, 0.08f, w, 7, h - 1, body, loaded, ProductColour(kGoodsLoad));
        for (float f : {-half + 0.02f, half - 0.03f})
            SidePatch(v, f, f + 0.01f, 7, h - 1, w, Shade(body, 75));
        break;
    }
}

// An open waggon for coal: high sides round its floor, the brakeman's
// cabin at the back; loaded, a heap of coal above the sides.
void PaintOpenWaggon(VehicleScene& v, uint32_t body, bool loaded) {
    const float half = 0.38f, w = 0.1f, top = 13;
    WaggonFrame(v, half, w);
    const float back = -half + 0.1f, t = 0.012f;
    BrakeCabin(v, -half, back, w, 6, 19, body);
    Box(v, back, half, -w, w, 6, 7, Shade(kWood, 60), Shade(kWood, 60));
    for (float s : {-w, w - t})
        Box(v, back, half, s, s + t, 7, top, body, body);
    for (float f : {back, half - t})
        Box(v, f, f + t, -w, w, 7, top, body, body);
    for (float f = back + 0.09f; f < half - 0.04f; f += 0.1f)
        SidePatch(v, f, f + 0.008f, 7, top, w, Shade(body, 70));
    if (loaded)
        Heap(v, back + t, half - t, w - t, top - 2, top + 4, ProductColour(kCoalLoad));
}

// A flat waggon with stakes along its sides; loaded, a stack of logs.
void PaintTimberWaggon(VehicleScene& v, uint32_t body, bool loaded) {
    const float half = 0.4f, w = 0.1f;
    WaggonFrame(v, half, w);
    const float back = -half + 0.1f;
    BrakeCabin(v, -half, back, w, 6, 19, body);
    Box(v, back, half, -w, w, 6, 8, body, kWood);
    for (float f = back + 0.06f; f < half; f += 0.13f)
        for (float s : {-w + 0.008f, w - 0.008f})
            Strut(v, {f, s, 8}, {f, s, 16}, 0.006f, kFrame);
    if (!loaded)
        return;
    const uint32_t bark = ProductColour(kTimberLoad);
    const float r = 0.028f, rz = r * kRound * 0.85f;
    for (int32_t layer = 0; layer < 3; ++layer)
        for (int32_t k = 0; k < 3 - layer; ++k) {
            const float s = (float(k) - float(2 - layer) / 2) * 2.1f * r;
            const float zc = 8 + rz + float(layer) * 1.8f * rz;
            std::vector<Ring> log;
            for (const float f : {back + 0.02f, half - 0.01f}) {
                log.push_back(RoundRing({f, r, rz, zc}, 2));
                for (L3& p : log.back())
                    p.s += s;
            }
            v.Loft(log, {bark}, kWood, kWood);
        }
}

// A grain hopper: an open hopper narrowing to its chutes between the axles,
// a platform with the brake wheel at the back; loaded, the grain heaped
// in it.
void PaintHopper(VehicleScene& v, uint32_t body, bool loaded) {
    const float half = 0.38f, w = 0.1f, top = 17;
    // A narrow sill between the buffer beams, so that the running gear
    // shows under the hopper's slopes.
    Box(v, -half, half, -0.03f, 0.03f, 3, 6, kFrame, kFrame);
    for (float f : {-half, half - 0.04f})
        Box(v, f, f + 0.04f, -w + 0.02f, w - 0.02f, 3, 7, kFrame, kFrame);
    for (float f : {-half - 0.015f, half})
        for (float s : {-w + 0.03f, w - 0.05f})
            Box(v, f, f + 0.015f, s, s + 0.02f, 4, 6, kFrame, kFrame);
    for (float f : {-half + 0.1f, half - 0.1f})
        Wheels(v, f, w - 0.02f, 0.032f);
    const float back = -half + 0.07f;
    Box(v, -half, back, -w, w, 7, 8, kWood, kWood);
    Upright(v, -half + 0.03f, 0, 0.008f, 0.008f, 8, 15, kFrame, kFrame);
    v.Face(RoundRing({-half + 0.03f, 0.03f, 2.5f, 15}, 2), kFrame);
    // The funnel, its top the floor seen inside, and the walls round it.
    const float floor = 12, t = 0.012f;
    Profile(v, {{back, floor}, {-0.13f, 5}, {0.13f, 5}, {half, floor}}, w,
            {body, body, body, Shade(body, 82)}, body);
    for (float s : {-w, w - t})
        Box(v, back, half, s, s + t, floor, top, body, body);
    for (float f : {back, half - t})
        Box(v, f, f + t, -w, w, floor, top, body, body);
    for (float f : {-0.08f, 0.08f})
        Box(v, f - 0.025f, f + 0.025f, -0.04f, 0.04f, 2.5f, 5, kFrame, kFrame);
    for (float f = back + 0.1f; f < half - 0.05f; f += 0.11f)
        SidePatch(v, f, f + 0.008f, floor, top, w, Shade(body, 72));
    if (loaded)
        Heap(v, back + t, half - t, w - t, floor, top + 3, ProductColour(kGrainLoad));
}

void PaintWaggon(VehicleScene& v, WaggonLook look, bool loaded) {
    constexpr uint32_t kCream = 0xFFF2E8C8u, kLightGrey = 0xFFE4E4E0u, kPale = 0xFFEDE4D4u;
    switch (look) {
    case WaggonLook::Coach:
        PaintCoach(v, kCream, loaded);
        break;
    case WaggonLook::MailVan:
        PaintClosedWaggon(v, look, kCream, loaded);
        break;
    case WaggonLook::Coal:
        PaintOpenWaggon(v, kLightGrey, loaded);
        break;
    case WaggonLook::Timber:
        PaintTimberWaggon(v, kPale, loaded);
        break;
    case WaggonLook::Grain:
        PaintHopper(v, kLightGrey, loaded);
        break;
    case WaggonLook::Goods:
    case WaggonLook::Cattle:
        PaintClosedWaggon(v, look, kPale, loaded);
        break;
    }
}

// The look of a Waggons row: the shipped rows by their number, any other a
// goods van.
WaggonLook WaggonLookOf(int32_t row) {
    return row >= 0 && row <= int32_t(WaggonLook::Cattle) ? WaggonLook(row) : WaggonLook::Goods;
}

// A road trailer on two axles, its drawbar reaching ahead to the vehicle
// that pulls it; its body in its own light colour, for the owner's colour
// to tint, or (a coach's roof too) in `paint`.
void PaintTrailer(VehicleScene& v, TrailerLook look, bool loaded, uint32_t paint) {
    constexpr uint32_t kCream = 0xFFF2E8C8u, kWhite = 0xFFF2F2EEu;
    const bool goods = look == TrailerLook::OpenGoods || look == TrailerLook::StakeGoods;
    const float half = goods ? 0.17f : 0.28f, w = goods ? 0.085f : 0.095f;
    const uint32_t body = paint != 0 ? paint : goods ? kWhite : kCream;
    Box(v, -half, half, -w + 0.02f, w - 0.02f, 3, 5, kFrame, kFrame);
    // The drawbar reaches to the front of the trailer's length, where the
    // vehicle ahead is hitched.
    const float bar = goods ? 0.08f : 0.09f;
    Prism(v, {{half, -0.03f}, {half + bar, -0.004f}, {half + bar, 0.004f}, {half, 0.03f}}, 4, 5, kFrame,
          kFrame);
    const float axle = half - (goods ? 0.06f : 0.08f);
    for (float f : {-axle, axle})
        Wheels(v, f, w + 0.005f, 0.034f);
    switch (look) {
    case TrailerLook::Passengers:
        Box(v, -half, half, -w, w, 5, 16, body, body);
        ArchedRoof(v, -half, half, w + 0.003f, 16, 2, paint != 0 ? paint : kRoof);
        SidePatch(v, -half, half, 6.5f, 7.5f, w, Shade(body, 70));
        Windows(v, -half + 0.02f, half - 0.02f, 4, 10, 14.5f, w);
        EndPatch(v, -half, -w + 0.02f, w - 0.02f, 10, 14.5f, kGlass);
        break;
    case TrailerLook::Mail:
        Box(v, -half, half, -w, w, 5, 16, body, kRoof);
        SidePatch(v, -half, half, 7, 8.5f, w, kRed);
        SidePatch(v, -0.06f, 0.06f, 9.5f, 15, w, Shade(body, 85));
        EndPatch(v, -half, -0.004f, 0.004f, 6, 15, kFrame);
        break;
    case TrailerLook::OpenGoods: {
        const float t = 0.012f;
        Box(v, -half, half, -w, w, 5, 6, kWood, kWood);
        for (float s : {-w, w - t})
            Box(v, -half, half, s, s + t, 6, 11, body, body);
        for (float f : {-half, half - t})
            Box(v, f, f + t, -w, w, 6, f > 0 ? 13 : 11, body, body);
        if (loaded)
            for (float f : {-0.1f, 0.02f})
                Box(v, f, f + 0.09f, -w + 0.02f, w - 0.02f, 6, 14, ProductColour(kGoodsLoad),
                    Shade(ProductColour(kGoodsLoad), 115));
        break;
    }
    case TrailerLook::StakeGoods:
        Box(v, -half, half, -w, w, 5, 6.5f, body, kWood);
        for (float f : {-half + 0.02f, 0.0f, half - 0.02f})
            for (float s : {-w + 0.008f, w - 0.008f})
                Strut(v, {f, s, 6.5f}, {f, s, 12}, 0.005f, kFrame);
        Box(v, half - 0.012f, half, -w, w, 6.5f, 14, body, body);
        if (loaded) {
            const uint32_t load = ProductColour(kGoodsLoad);
            Box(v, -half + 0.02f, half - 0.03f, -w + 0.015f, w - 0.015f, 6.5f, 11, load, Shade(load, 115));
            Heap(v, -half + 0.03f, half - 0.04f, w - 0.02f, 11, 14, Shade(load, 90));
        }
        break;
    }
}

TrailerLook TrailerLookOf(int32_t row) {
    return row >= 0 && row <= int32_t(TrailerLook::StakeGoods) ? TrailerLook(row) : TrailerLook::OpenGoods;
}

} // namespace

std::vector<std::pair<std::string, ArtImage>> PaintVehicles(uint32_t body) {
    std::vector<std::pair<std::string, ArtImage>> out;
    for (int32_t row = 0; row < VehicleTable::RowCount(); ++row) {
        const VehicleRow* vehicle = VehicleTable::Find(row);
        if (!vehicle)
            continue;
        const Model model = ModelOf(row, vehicle->ConnectionType, vehicle->VehicleType);
        const int32_t rotations = std::clamp(vehicle->NrOfRotations, 1, 16);
        for (int32_t r = 0; r < rotations; ++r) {
            VehicleScene scene(StepOf(r, rotations));
            PaintModel(scene, model, body, 0, true);
            char name[64];
            std::snprintf(name, sizeof name, "gfx/vehicles/%03d_0_00_%02d_00_vehicle.tga", row, r);
            out.emplace_back(name, scene.Finish());
        }
    }
    return out;
}

namespace {

// A picture of `width` x `height` showing what `paint` draws, seen at the
// heading `step`: measured at the map's size about the picture's corner,
// then drawn as large as fits within `margin` (at most `largest` times the
// map's size) and centred.
template <typename Paint>
ArtImage PaintFitted(int32_t step, int32_t width, int32_t height, float margin, float largest,
                     const Paint& paint) {
    VehicleScene measure(step, {1, 1, 0.0f, 0.0f, 1.0f});
    paint(measure);
    const Extent& e = measure.Covered();
    Framing framing{width, height, float(width) / 2, float(height) / 2, 1.0f};
    if (!e.Empty()) {
        framing.scale = std::min({(float(framing.width) - 2 * margin) / (e.right - e.left),
                                  (float(framing.height) - 2 * margin) / (e.bottom - e.top), largest});
        framing.anchorX -= framing.scale * (e.left + e.right) / 2;
        framing.anchorY -= framing.scale * (e.top + e.bottom) / 2;
    }
    VehicleScene scene(step, framing);
    paint(scene);
    return scene.Finish();
}

} // namespace

ArtImage PaintNewModelPicture(int32_t row, uint32_t body, uint32_t load) {
    // Heading a sixteenth of a turn right of straight across the picture:
    // the right side shows, and the front foreshortened beside it.
    constexpr int32_t kThreeQuarters = 3;
    constexpr float kMargin = 3.0f, kLargest = 3.0f;
    const VehicleRow* vehicle = VehicleTable::Find(row);
    const Model model =
        ModelOf(row, vehicle ? vehicle->ConnectionType : 0, vehicle ? vehicle->VehicleType : 0);
    return PaintFitted(kThreeQuarters, kNewModelPictureWidth, kNewModelPictureHeight, kMargin, kLargest,
                       [&](VehicleScene& v) { PaintModel(v, model, body, load); });
}

ArtImage PaintConsistIcon(int32_t row, uint32_t body, bool second, bool turned) {
    // A sixteenth of a turn off straight across, front to the right, or
    // turned about (front to the left): the near side shows with the front
    // foreshortened beside it, and wings and rotors spread out.
    constexpr int32_t kAhead = 3, kTurned = 9;
    constexpr float kMargin = 1.0f, kLargest = 1.0f;
    const VehicleRow* vehicle = VehicleTable::Find(row);
    const Model model =
        ModelOf(row, vehicle ? vehicle->ConnectionType : 0, vehicle ? vehicle->VehicleType : 0);
    return PaintFitted(turned ? kTurned : kAhead, kConsistIconWidth, kConsistIconHeight, kMargin, kLargest,
                       [&](VehicleScene& v) {
                           if (second)
                               PaintCoach(v, body, false);
                           else
                               PaintModel(v, model, body);
                       });
}

uint32_t ProductColour(int32_t row) {
    static constexpr uint32_t kColours[] = {
        0xFFE8E0C8u, 0xFFF0D040u, 0xFF383838u, 0xFF8A5A2Au, 0xFFE0B040u,
        0xFFC04040u, 0xFFC09060u, 0xFFF8F8F0u, 0xFF905030u, 0xFF50A0D0u,
    };
    const int32_t look = row >= 998 ? row - 998 : std::max(row, 0);
    return kColours[size_t(look) % std::size(kColours)];
}

std::vector<std::pair<std::string, ArtImage>> PaintWaggons(const std::string& folder) {
    std::vector<std::pair<std::string, ArtImage>> out;
    for (int32_t row = 0; row < WaggonsTable::RowCount(); ++row) {
        const WaggonsRow* waggon = WaggonsTable::Find(row);
        if (!waggon)
            continue;
        for (int32_t frame = 0; frame < (waggon->ShowsLoadedState ? 2 : 1); ++frame)
            for (int32_t r = 0; r < kCarPictureRotations; ++r) {
                VehicleScene scene(StepOf(r, kCarPictureRotations));
                PaintWaggon(scene, WaggonLookOf(row), frame == 1);
                char name[64];
                std::snprintf(name, sizeof name, "/%03d_0_%02d_%02d_00_waggon.tga", row, frame, r);
                out.emplace_back(folder + name, scene.Finish());
            }
    }
    VehicleScene stand(StepOf(0, kCarPictureRotations));
    PaintWaggon(stand, WaggonLook::Goods, false);
    out.emplace_back(folder + "/dummy.tga", stand.Finish());
    return out;
}

std::vector<std::pair<std::string, ArtImage>> PaintTrailers(const std::string& folder, uint32_t paint) {
    std::vector<std::pair<std::string, ArtImage>> out;
    for (int32_t row = 0; row < TruckTrailerTable::RowCount(); ++row) {
        const TruckTrailerRow* trailer = TruckTrailerTable::Find(row);
        if (!trailer)
            continue;
        for (int32_t frame = 0; frame < (trailer->ShowsLoadedState ? 2 : 1); ++frame)
            for (int32_t r = 0; r < kCarPictureRotations; ++r) {
                VehicleScene scene(StepOf(r, kCarPictureRotations));
                PaintTrailer(scene, TrailerLookOf(row), frame == 1, paint);
                char name[64];
                std::snprintf(name, sizeof name, "/%03d_0_%02d_%02d_00_trailer.tga", row, frame, r);
                out.emplace_back(folder + name, scene.Finish());
            }
    }
    // The stand-in is the kind's, not a colour set's.
    if (paint != 0)
        return out;
    VehicleScene stand(StepOf(0, kCarPictureRotations));
    PaintTrailer(stand, TrailerLook::OpenGoods, false);
    out.emplace_back(folder + "/dummy.tga", stand.Finish());
    return out;
}

std::vector<std::pair<std::string, ArtImage>> PaintTownCars() {
    static constexpr uint32_t kColours[] = {0xFFB04030u, 0xFF3050C0u, 0xFFE0E0D0u, 0xFF40A050u};
    static constexpr CarLook kLooks[] = {CarLook::Carriage, CarLook::Tourer, CarLook::Saloon,
                                         CarLook::Compact};
    std::vector<std::pair<std::string, ArtImage>> out;
    for (int32_t number = 0; number < int32_t(std::size(kLooks)); ++number)
        for (int32_t r = 0; r < 8; ++r) {
            VehicleScene scene(StepOf(r, 8));
            PaintTownCar(scene, kLooks[number], kColours[number]);
            char name[64];
            std::snprintf(name, sizeof name, "gfx/privatecars/%03d_0_00_%02d_00_car.tga", number, r);
            out.emplace_back(name, scene.Finish());
            if (number == 0 && r == 0)
                out.emplace_back("gfx/privatecars/dummy.tga", scene.Finish());
        }
    return out;
}

} // namespace mdtool::art
