// The moving objects near the view drawn each frame, and their pictures of
// the last frame queued again while nothing they are drawn from changed.
#include "view/vehicle_drawing.h"

#include "engine/draw_layers.h"
#include "engine/viewport.h"
#include "vehicles/moving_regions.h"
#include "vehicles/vehicle.h"
#include "view/map_view_frame.h"
#include "view/map_view_state.h"
#include "view/text_queue.h"
#include "world/object_manager.h"

#include <algorithm>
#include <bit>

namespace {

// The ids of the objects near the view, kept between frames so that a frame
// allocates nothing.
struct NearMoversScratch : WorldAttachment {
    std::vector<ObjectHandle> ids;
};

// What each moving object near the view queued in the last frame, taken
// again (moved with the view) while nothing it is drawn from changed: the
// world (no command, no date step, no tick that found the time moved), the
// moving objects (none entered, moved, updated or taken out), the game
// clock, the zoom, the switches and the texture table. A paused game
// scrolled over draws its traffic without placing every car anew.
struct MoverReplay : WorldAttachment {
    struct Key {
        uint64_t changes = 0, moves = 0, texturesFreed = 0;
        uint32_t time = 0;
        int32_t tileWidth = 0, tileHeight = 0, variant = 0;
        uint32_t zoomBits = 0;
        bool labels = false, smoke = false;
        bool operator==(const Key&) const = default;
    };
    struct Record {
        ObjectHandle id = 0;
        uint32_t first = 0, count = 0;         // its items
        uint32_t textFirst = 0, textCount = 0; // its labels on the screen text queue
        int32_t images = 0;
        bool again = false; // every item is placed by its screen rectangle alone
        bool operator<(ObjectHandle other) const { return id < other; }
    };
    bool valid = false;
    Key key;
    ScreenPoint origin{};
    // Sorted by id; the items at the origin above, each with its layer.
    std::vector<Record> records, nextRecords;
    std::vector<DrawItem> items, nextItems;
    std::vector<uint8_t> layers, nextLayers;
    std::vector<TextQueueItem> texts, nextTexts;
};

MoverReplay::Key ReplayKey(World& world, uint32_t t, const MovingRegionIndex& regions) {
    const VehicleDrawState& d = VehicleDrawStateOf(world);
    MoverReplay::Key k;
    k.changes = world.changes;
    k.moves = regions.Changes();
    k.texturesFreed = Engine::TexturesFreed();
    k.time = t;
    Viewport::GetTileSize(k.tileWidth, k.tileHeight);
    k.variant = Viewport::GetZoomGraphicsVariant();
    k.zoomBits = std::bit_cast<uint32_t>(Viewport::GetZoomScale());
    k.labels = d.labels;
    k.smoke = d.smoke;
    return k;
}

// Whether an item can be taken again by moving its screen rectangle: the
// sprite kinds without data of their own.
bool MovesWithView(const DrawItem& it) {
    const bool kind = it.mode == kItemSprite || it.mode == kItemSpriteF || it.mode == kItemSpriteUV ||
                      it.mode == kItemRotated || it.mode == kItemTwoTextures;
    return kind && it.data == nullptr && it.systemFont == nullptr;
}

int32_t FloorDiv(int64_t a, int64_t b) {
    return int32_t(a >= 0 ? a / b : -((-a + b - 1) / b));
}

} // namespace

int32_t DrawMovingObjects(World& world, uint32_t t, const MoverTiles* tiles) {
    VehicleDrawState& d = VehicleDrawStateOf(world);
    d.imagesDrawn = 0;
    const EngineRect view = Viewport::GetRect();
    int32_t tw = 0, th = 0;
    Viewport::GetTileSize(tw, th);
    // Off-screen objects are left out early, by their tile (as TileBounds
    // gives it) and a margin; those near the view are drawn after it by id,
    // in slot order, so that a draw that deletes objects leaves none stale.
    // Only the regions of tiles that may hold such objects are looked at.
    const ScreenPoint origin = Viewport::GetOrigin();
    const auto nearView = [&](int32_t x, int32_t y) {
        const int32_t left = ((x - y) * tw) / 2 - tw / 2 + origin.x, top = ((x + y) * th) / 2 + origin.y;
        return !(left + tw + 2 * tw < view.left || left - 2 * tw > view.right ||
                 top + th + 4 * th < view.top || top - 4 * th > view.bottom);
    };
    std::vector<ObjectHandle>& near = world.Attached<NearMoversScratch>().ids;
    near.clear();
    // By the tiles the index has for them: it follows every move.
    const auto take = [&](const std::vector<MovingRegionEntry>& entries, const auto& taken) {
        for (const MovingRegionEntry& e : entries)
            if (taken(e.x, e.y))
                near.push_back(MakeObjectHandle(kCategoryMoving, e.slot));
    };
    const MovingRegionIndex& regions = CurrentMovingRegions(world);
    take(regions.OutsideSlots(), nearView);
    // The bounds of x - y and x + y of the tiles near the searched area, a
    // tile wider on each side than the test above needs.
    const EngineRect area = tiles ? tiles->bounds : view;
    int32_t uMin = INT32_MIN, uMax = INT32_MAX, vMin = INT32_MIN, vMax = INT32_MAX;
    if (tw > 0 && th > 0) {
        uMin = FloorDiv(2 * int64_t(area.left - origin.x) - 5 * int64_t(tw) - 2, tw) - 1;
        uMax = FloorDiv(2 * int64_t(area.right - origin.x) + 5 * int64_t(tw) + 2, tw) + 2;
        vMin = FloorDiv(2 * int64_t(area.top - origin.y) - 10 * int64_t(th) - 2, th) - 1;
        vMax = FloorDiv(2 * int64_t(area.bottom - origin.y) + 8 * int64_t(th) + 2, th) + 2;
    }
    constexpr int32_t kSide = MovingRegionIndex::kRegionSide;
    int32_t rxFirst = 0, rxLast = regions.RegionsWide() - 1, ryFirst = 0, ryLast = regions.RegionsHigh() - 1;
    if (tw > 0 && th > 0) {
        rxFirst = std::max(rxFirst, FloorDiv((int64_t(uMin) + vMin) / 2 - 1, kSide));
        rxLast = std::min(rxLast, FloorDiv((int64_t(uMax) + vMax) / 2 + 1, kSide));
        ryFirst = std::max(ryFirst, FloorDiv((int64_t(vMin) - uMax) / 2 - 1, kSide));
        ryLast = std::min(ryLast, FloorDiv((int64_t(vMax) - uMin) / 2 + 1, kSide));
    }
    for (int32_t ry = ryFirst; ry <= ryLast; ++ry)
        for (int32_t rx = rxFirst; rx <= rxLast; ++rx) {
            const int64_t x0 = int64_t(rx) * kSide, y0 = int64_t(ry) * kSide;
            const int64_t x1 = x0 + kSide - 1, y1 = y0 + kSide - 1;
            // Regions in the corners of the box lie wholly off the band.
            if (x1 - y0 < uMin || x0 - y1 > uMax || x1 + y1 < vMin || x0 + y0 > vMax)
                continue;
            if (tiles)
                take(regions.RegionSlots(rx, ry), tiles->holds);
            else
                take(regions.RegionSlots(rx, ry), nearView);
        }
    std::sort(near.begin(), near.end());
    near.erase(std::unique(near.begin(), near.end()), near.end());
    MoverReplay& replay = world.Attached<MoverReplay>();
    const MoverReplay::Key key = ReplayKey(world, t, regions);
    const bool again = replay.valid && replay.key == key;
    const ScreenPoint shift{origin.x - replay.origin.x, origin.y - replay.origin.y};
    replay.nextRecords.clear();
    replay.nextItems.clear();
    replay.nextLayers.clear();
    replay.nextTexts.clear();
    std::vector<TextQueueItem>& texts = TextQueueOf(world).items;
    std::array<size_t, kDrawLayerCount> before{};
    for (ObjectHandle id : near) {
        MovingObject* object = GetMovingObject(world, id);
        if (!object)
            continue;
        MoverReplay::Record next;
        next.id = id;
        next.first = uint32_t(replay.nextItems.size());
        next.textFirst = uint32_t(replay.nextTexts.size());
        const auto found = std::lower_bound(replay.records.begin(), replay.records.end(), id);
        if (again && found != replay.records.end() && found->id == id && found->again) {
            for (uint32_t i = found->first; i < found->first + found->count; ++i) {
                DrawItem it = replay.items[i];
                it.dest = {it.dest.left + shift.x, it.dest.top + shift.y, it.dest.right + shift.x,
                           it.dest.bottom + shift.y};
                if (it.mode == kItemSpriteF)
                    it.destF = {it.destF[0] + float(shift.x), it.destF[1] + float(shift.y),
                                it.destF[2] + float(shift.x), it.destF[3] + float(shift.y)};
                Engine::Layer(replay.layers[i])->items.push_back(it);
                replay.nextItems.push_back(it);
                replay.nextLayers.push_back(replay.layers[i]);
            }
            for (uint32_t i = found->textFirst; i < found->textFirst + found->textCount; ++i) {
                TextQueueItem text = replay.texts[i];
                text.rect = {text.rect.left + shift.x, text.rect.top + shift.y, text.rect.right + shift.x,
                             text.rect.bottom + shift.y};
                texts.push_back(text);
                replay.nextTexts.push_back(std::move(text));
            }
            next.count = found->count;
            next.textCount = found->textCount;
            next.images = found->images;
            next.again = true;
        } else {
            for (int32_t layer = 0; layer < kDrawLayerCount; ++layer)
                before[size_t(layer)] = Engine::Layer(layer)->items.size();
            const size_t textsBefore = texts.size();
            // Only vehicles are of the vehicle kind (as the lanes rely on too).
            if (object->GetMovingKind() != kMovingKindVehicle)
                next.images = DrawMover(*object, t);
            else
                next.images = DrawVehicle(*static_cast<Vehicle*>(object), t);
            next.again = true;
            for (int32_t layer = 0; layer < kDrawLayerCount; ++layer) {
                const std::vector<DrawItem>& items = Engine::Layer(layer)->items;
                for (size_t i = before[size_t(layer)]; i < items.size(); ++i) {
                    next.again = next.again && MovesWithView(items[i]);
                    replay.nextItems.push_back(items[i]);
                    replay.nextLayers.push_back(uint8_t(layer));
                }
            }
            next.count = uint32_t(replay.nextItems.size()) - next.first;
            replay.nextTexts.insert(replay.nextTexts.end(), texts.begin() + std::ptrdiff_t(textsBefore),
                                    texts.end());
            next.textCount = uint32_t(texts.size() - textsBefore);
        }
        d.imagesDrawn += uint32_t(next.images);
        replay.nextRecords.push_back(next);
    }
    replay.records.swap(replay.nextRecords);
    replay.items.swap(replay.nextItems);
    replay.layers.swap(replay.nextLayers);
    replay.texts.swap(replay.nextTexts);
    replay.valid = true;
    replay.key = key;
    replay.origin = origin;
    return int32_t(d.imagesDrawn);
}

void ForgetMoverReplay(World& world) {
    world.Attached<MoverReplay>().valid = false;
}
