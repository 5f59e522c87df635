#include "view/overhead_masts.h"

#include "data/generated/route_tables.h"
#include "engine/graphic_sets.h"
#include "view/object_drawing_parts.h"
#include "world/directions.h"
#include "world/world_map.h"

#include <utility>

namespace {

constexpr int32_t kOverheadMastsRouteKind = 8;
// Laid over the terrain: the picture's own alpha.
constexpr int32_t kOverheadMastsBlendPlain = 1;
constexpr uint32_t kUntinted = 0xFFFFFFFFu;

// The mast picture of a frame and name field; null when the set has none
// (a missing mast is left out, never drawn as the placeholder).
const TiledImage* MastPicture(int32_t frame, int32_t field) {
    GraphicSets::SetFieldA(uint8_t(field));
    if (!GraphicSets::HasSetFile(kOverheadMastsRouteKind, kOverheadMastSet, frame)) {
        GraphicSets::SetFieldA(0);
        return nullptr;
    }
    GraphicSets::SetFallbackLoader(nullptr);
    return SpriteFetch(kOverheadMastsRouteKind, kOverheadMastSet, frame);
}

} // namespace

int32_t OverheadMastField(uint32_t pattern, int32_t x, int32_t y) {
    // A mast of one side stands on the field of that side's direction.
    if (const uint32_t side = StraightDirectionFromMask(pattern & 15u); side < 4)
        return int32_t(side);
    switch (pattern & 15u) {
    case 5:
        return y % 2 == 0 ? 4 : -1;
    case 10:
        return x % 2 == 0 ? 5 : -1;
    default:
        return -1;
    }
}

int32_t CollectOverheadMasts(const WorldMap& map, int32_t x, int32_t y, uint64_t order,
                             std::vector<MastRecord>& out) {
    const uint32_t ux = uint32_t(x), uy = uint32_t(y);
    if (x < 0 || y < 0 || !map.InMap(ux, uy) || map.GetLayer1Object(ux, uy) != 0)
        return 0;
    const uint32_t pattern = map.GetTrackDirections(ux, uy);
    if (pattern == 0)
        return 0;
    const RouteBuilderRow* row = RouteBuilderTable::Find(int32_t(map.GetRouteTypeAt(1, ux, uy)));
    const int32_t field = OverheadMastField(pattern, x, y);
    if (!row || !row->OverheadLine || field < 0)
        return 0;
    int32_t n = 0;
    for (const auto& [frame, layer] :
         {std::pair{kMastFootFrame, kMastFootLayer}, std::pair{kMastFrame, kMastLayer}})
        if (const TiledImage* image = MastPicture(frame, field)) {
            out.push_back({x, y, image, layer, order});
            ++n;
        }
    return n;
}

int32_t DrawOverheadMasts(const std::vector<MastRecord>& masts) {
    int32_t n = 0;
    for (const MastRecord& m : masts)
        n += QueueAt(m.image, m.x, m.y, 0, kUntinted, kOverheadMastsBlendPlain, ObjectDepthKey(0, 1), m.layer)
                 ? 1
                 : 0;
    return n;
}
