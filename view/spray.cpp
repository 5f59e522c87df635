/*
 * Keeps each world's spray going and draws it. An update renews the harbours' sources, drops
 * instances whose life is over and lets due sources start new ones; drawing turns each live
 * instance into up to two textured quads, shaped by its kind's curves at its age. Sources,
 * instances and the random stream belong to the world, while the computed curves are shared by all
 * worlds. Drawing also starts the splash sounds and marks them on the instance, so it changes
 * state too.
 */
#include "view/spray.h"

#include "data/generated/route_tables.h"
#include "data/generated/terrain_tables.h"
#include "engine/graphic_sets.h"
#include "engine/quad_draw.h"
#include "engine/screen.h"
#include "engine/surfaces.h"
#include "engine/tiled_image.h"
#include "engine/viewport.h"
#include "view/interface_state.h"
#include "view/sound_events.h"
#include "view/sound_system.h"
#include "world/catchment_parties.h"
#include "world/object_manager.h"
#include "world/world_map.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kSprayEffectSet = 7;
constexpr int32_t kSprayNumber = 3;
constexpr float kSprayTileHeight = 160.0f;
constexpr float kSprayTileWidth = 120.0f;

struct CurveCache {
    std::array<std::array<SplineCurve, kSprayCurveCount>, kSprayKindCount> curves{};
    bool built = false;
};

CurveCache& Cache() {
    static CurveCache cache;
    return cache;
}

// The table's curve order, per image: position, x extent, y extent, alpha.
constexpr SprayCurveId kCurveOrder[kSprayCurveCount] = {
    SprayCurveId::Position0, SprayCurveId::XExtent0, SprayCurveId::YExtent0, SprayCurveId::Alpha0,
    SprayCurveId::Position1, SprayCurveId::XExtent1, SprayCurveId::YExtent1, SprayCurveId::Alpha1,
};

// Negative times in the table count as 0: a life of -5 ends an instance at the next update.
int32_t NonNegativeInt(int32_t v) {
    return v < 0 ? 0 : v;
}

} // namespace

SprayState& SprayOf(World& world) {
    return world.Attached<SprayState>();
}

// The first call computes the curves of all kinds, later ones only look up. A kind out of range is
// clamped, so the index stays inside the array. The reference points into the shared cache, whose
// contents change at the next rebuild.
const std::array<SplineCurve, kSprayCurveCount>& SprayKindCurves(int32_t kind) {
    CurveCache& c = Cache();
    if (!c.built) {
        for (int32_t k = 0; k < kSprayKindCount; ++k)
            for (uint32_t i = 0; i < kSprayCurveCount; ++i) {
                // Set keeps the old curve when it refuses the points, so the entry is emptied
                // first; otherwise values from before an invalidation could live on.
                c.curves[size_t(k)][i] = SplineCurve();
                c.curves[size_t(k)][i].Set(SprayCurves::Curve(k, kCurveOrder[i]));
            }
        c.built = true;
    }
    return c.curves[size_t(std::clamp(kind, 0, kSprayKindCount - 1))];
}

// Only drops the flag; the next SprayKindCurves call does the work.
void InvalidateSprayCurves() {
    Cache().built = false;
}

bool AddSpraySource(World& world, int32_t x, int32_t y, uint8_t kind, uint8_t direction) {
    if (kind >= kSprayKindCount || direction > 3)
        return false;
    // The harbour mark stays 0, which keeps this source out of the harbour refresh's erasing.
    // Adding the same tile twice gives two sources.
    SprayOf(world).sources.push_back({x, y, 0, kind, direction});
    return true;
}

bool AddSpraySource(int32_t x, int32_t y, uint8_t kind, uint8_t direction) {
    return AddSpraySource(CurrentWorld(), x, y, kind, direction);
}

void RefreshHarbourSpraySources() {
    RefreshHarbourSpraySources(CurrentWorld());
}

void RefreshHarbourSpraySources(World& world) {
    // The station list below is the bound world's.
    WorldScope scope(world);
    SprayState& s = SprayOf(world);
    const uint64_t changes = BuildingChangeCount(world);
    if (s.harbourSourcesAt == changes)
        return;
    s.harbourSourcesAt = changes;
    // The old harbour sources are copied before they are erased, because their creation times are
    // carried over below. Without that, each building change would make all quays due at once.
    std::vector<SpraySource> before;
    for (const SpraySource& source : s.sources)
        if (source.harbour)
            before.push_back(source);
    std::erase_if(s.sources, [](const SpraySource& source) { return source.harbour != 0; });
    const MapTerrain& map = world.Map();
    const auto water = [&map](int32_t x, int32_t y) {
        // The signs are tested before the casts, which would turn -1 into a huge unsigned
        // coordinate.
        return x >= 0 && y >= 0 && map.Grid().InMap(uint32_t(x), uint32_t(y)) &&
               map.IsWater(uint32_t(x), uint32_t(y));
    };
    // The map's -y, +x, +y and -x neighbours lie in the spray's screen
    // directions 0 to 3.
    static constexpr int32_t kDx[4] = {0, 1, 0, -1}, kDy[4] = {-1, 0, 1, 0};
    // Stations whose kind is of the water mode.
    constexpr int32_t kWaterMode = 2;
    for (const StationBase* station : BuildingsOf<StationBase>(world, kStationSubtype)) {
        const StationRow* row = StationTable::Find(station->GetTypeIndex());
        if (!row || row->ConnectionType != kWaterMode)
            continue;
        const TileRect r = station->GetLayoutRect();
        for (int32_t y = r.y; y < r.y + r.height; ++y)
            for (int32_t x = r.x; x < r.x + r.width; ++x)
                for (uint8_t d = 0; d < 4; ++d) {
                    const int32_t nx = x + kDx[d], ny = y + kDy[d];
                    // Only steps that leave the layout count, so a harbour of 2 x 3 tiles gets at
                    // most 10 sources and none at its diagonal corners.
                    const bool inside = nx >= r.x && nx < r.x + r.width && ny >= r.y && ny < r.y + r.height;
                    if (inside || !water(nx, ny))
                        continue;
                    SpraySource source{nx, ny, 0, kHarbourSprayKind, d, 1};
                    for (const SpraySource& old : before)
                        if (old.x == nx && old.y == ny && old.direction == d)
                            source.lastCreation = old.lastCreation;
                    s.sources.push_back(source);
                }
    }
}

void UpdateSpray(uint32_t now) {
    UpdateSpray(CurrentWorld(), now);
}

void UpdateSpray(World& world, uint32_t now) {
    RefreshHarbourSpraySources(world);
    SprayState& s = SprayOf(world);
    std::erase_if(s.instances, [now](const SprayInstance& i) {
        const GischtRow* row = GischtTable::Find(i.kind);
        // The unsigned difference survives a wrap of the clock: a start of 0xFFFFFFF0 and a now of
        // 0x10 give 32 ms. Instances also run out while spray is off, as this comes before the
        // test of enabled.
        return int64_t(now - i.start) >= int64_t(row ? NonNegativeInt(row->LifeTime) : 0);
    });
    if (!s.enabled)
        return;
    for (SpraySource& source : s.sources) {
        const GischtRow* row = GischtTable::Find(source.kind);
        if (!row)
            continue;
        const int64_t wait = NonNegativeInt(row->WaitInterval);
        // The signed age makes a source whose time lies ahead of now wait instead of looking very
        // old.
        int64_t late = int64_t(int32_t(now - source.lastCreation)) - NonNegativeInt(row->CreationInterval);
        if (late < 0)
            continue;
        late = std::min(late, wait);
        bool create = wait == 0;
        if (wait != 0 && late != 0) {
            // With a creation interval of 1000, a wait of 500 and an age of 1250, late is 250 and
            // the chance in this update about one half. At the full wait p is 0xFFFFFFFF, which no
            // draw exceeds. The stream advances only here, so the order of the sources affects the
            // results.
            const uint64_t p = uint64_t(0xFFFFFFFFu) * uint64_t(late) / uint64_t(wait);
            create = p >= s.NextRandom();
        }
        if (!create)
            continue;
        source.lastCreation = now;
        s.instances.push_back({source.x, source.y, now, source.kind, source.direction, 0});
    }
}

bool SprayPassQuad(const SprayInstance& s, uint32_t now, int pass, float px, float py, float z, float w,
                   float h, SprayQuad& out) {
    const GischtRow* row = GischtTable::Find(s.kind);
    if (!row || row->LifeTime <= 0 || s.kind >= kSprayKindCount || s.direction > 3 || w <= 0.0f)
        return false;
    const float e = float(now - s.start);
    const float t = e / float(row->LifeTime);
    // An age of exactly the life still draws; a start after now wraps to a huge age and ends here.
    if (t > 1.0f)
        return false;
    const auto& curves = SprayKindCurves(s.kind);
    const size_t base = pass == 0 ? 0 : 4;
    static constexpr float kDirX[4] = {1.0f, 1.0f, -1.0f, -1.0f};
    static constexpr float kDirY[4] = {-0.5f, 0.5f, 0.5f, -0.5f};
    // Gives the image corner that each offset below lands on, turning the picture a quarter per
    // direction. Corners count top left, top right, bottom left, bottom right of the image.
    static constexpr int kOrder[4][4] = {{0, 1, 2, 3}, {2, 0, 3, 1}, {3, 2, 1, 0}, {1, 3, 0, 2}};
    const float d = curves[base].Evaluate(t) * z * kSprayTileHeight;
    const float cx = px + d * kDirX[s.direction], cy = py + d * kDirY[s.direction];
    const float ex = curves[base + 1].Evaluate(t) * z * kSprayTileWidth;
    // Scaling by h / w keeps the image's proportions: at equal extents an image of 200 x 100 gets
    // half the y extent.
    const float ey = curves[base + 2].Evaluate(t) * z * kSprayTileWidth * h / w;
    // In directions 1 and 3 the image lies turned by a quarter, so the extents swap to stay with
    // its own sides.
    const bool across = s.direction == 1 || s.direction == 3;
    const float a = across ? ey : ex, b = across ? ex : ey;
    const float offsets[4][2] = {{-a, -b}, {a, -b}, {-a, b}, {a, b}};
    for (int k = 0; k < 4; ++k) {
        const int corner = kOrder[s.direction][k];
        const float ox = offsets[k][0], oy = offsets[k][1];
        out.x[size_t(corner)] = cx + ox - oy;
        out.y[size_t(corner)] = cy + (ox + oy) * 0.5f;
    }
    const int* order = kOrder[s.direction];
    // For extents not below zero, offsets 0 to 3 project to the top, right, left and bottom. With
    // a = 60 and b = 30 the box reaches 90 pixels sideways and 45 up and down from the centre.
    out.box = {int32_t(std::lround(out.x[size_t(order[2])])), int32_t(std::lround(out.y[size_t(order[0])])),
               int32_t(std::lround(out.x[size_t(order[1])])), int32_t(std::lround(out.y[size_t(order[3])]))};
    const float alpha = std::round(curves[base + 3].Evaluate(t) * 255.0f);
    // Clamped before the cast, since converting a negative float to unsigned is undefined. A curve
    // value of 0.5 gives 128.
    out.alpha = alpha >= 255.0f ? 255u : alpha > 0.0f ? uint32_t(alpha) : 0u;
    return true;
}

void DrawSpray(World& world, uint32_t now, std::vector<EngineRect>* boxesOnly) {
    SprayState& s = SprayOf(world);
    if (!boxesOnly)
        s.quadsDrawn = 0;
    if (!s.enabled)
        return;
    const float z = Viewport::GetZoomScale();
    for (SprayInstance& instance : s.instances) {
        const TiledImage* images[2];
        for (int i = 0; i < 2; ++i) {
            // Both fetches pass the same arguments, so this field must be set before each one to
            // select the image.
            GraphicSets::SetFieldA(uint8_t(i));
            images[i] = SpriteFetch(kSprayEffectSet, kSprayNumber, instance.kind);
        }
        const ScreenPoint p = MapToScreen(instance.x, instance.y);
        for (int pass = 0; pass < 2 && images[0] && images[1]; ++pass) {
            const TiledImage* image = images[pass];
            SprayQuad q;
            if (image->textures.empty() ||
                !SprayPassQuad(instance, now, pass, float(p.x), float(p.y), z, float(image->imageWidth),
                               float(image->imageHeight), q))
                continue;
            if (!Engine::IsRectVisible(q.box))
                continue;
            if (boxesOnly) {
                const auto [l, r] = std::minmax({q.x[0], q.x[1], q.x[2], q.x[3]});
                const auto [t, b] = std::minmax({q.y[0], q.y[1], q.y[2], q.y[3]});
                // Rounded outwards with a pixel to spare: corners from 10.4 to 19.2 give 9 to 21.
                boxesOnly->push_back({int32_t(std::floor(l)) - 1, int32_t(std::floor(t)) - 1,
                                      int32_t(std::ceil(r)) + 1, int32_t(std::ceil(b)) + 1});
                continue;
            }
            const uint32_t colour = q.alpha << 24 | 0xFFFFFFu;
            const Surface* surface = Engine::TextureSurface(TextureHandle(image->textures[0]));
            if (!surface || !Engine::BindAndApply(surface, Engine::SpriteStateBlock(1, 1, colour)))
                continue;
            const PointF corners[4] = {
                {q.x[0], q.y[0]}, {q.x[1], q.y[1]}, {q.x[2], q.y[2]}, {q.x[3], q.y[3]}};
            const PointF uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
            Engine::DrawQuadCorners(corners, uv, colour);
            ++s.quadsDrawn;
        }
        // The sound, once, after the kind's sound offset.
        const GischtRow* row = GischtTable::Find(instance.kind);
        if (!boxesOnly && row && InterfaceStateOf(world).AmbientEffectsOn() && !instance.soundPlayed &&
            int64_t(now - instance.start) >= int64_t(row->SoundOffset)) {
            // Marked before the sound system is asked, so a splash that was due while sound was
            // off stays silent. With ambient effects off the mark is not set, and the sound can
            // still come later in its life.
            instance.soundPlayed = 1;
            if (IsSoundEnabled() && IsSoundAvailable() && row->SoundIndex > 0) {
                const EngineRect area{instance.x, instance.y, instance.x, instance.y};
                PlaySoundEvent(uint32_t(row->SoundIndex), &area, 1);
            }
        }
    }
    Engine::FlushQuads();
}
