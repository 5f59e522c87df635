#include "engine/draw_layers.h"

#include "engine/depth_sort.h"
#include "engine/draw_order_rules.h"

#include "engine/engine_error.h"
#include "engine/engine_result.h"
#include "engine/quad_draw.h"
#include "engine/screen.h"
#include "engine/state_blocks.h"
#include "engine/surfaces.h"
#include "engine/texture_atlas.h"
#include "platform/render_device.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr size_t kTextStoreSize = 65536;

struct TextStore {
    alignas(8) std::array<uint8_t, kTextStoreSize> bytes{};
    size_t used = 0;
};

TextStore& Store() {
    static TextStore store;
    return store;
}

// Reserves n bytes (rounded up to even) of the text store; null when full.
uint8_t* Reserve(size_t n) {
    TextStore& s = Store();
    size_t even = (n + 1) & ~size_t(1);
    if (even > kTextStoreSize - s.used)
        return nullptr;
    uint8_t* p = s.bytes.data() + s.used;
    s.used += even;
    return p;
}

bool Visible(const EngineRect& r, const EngineRect& clip) {
    return !(r.right <= clip.left || r.bottom <= clip.top || r.left >= clip.right || r.top >= clip.bottom);
}

// The depth sort's working storage, kept between frames.
struct SortScratch {
    std::vector<uint32_t> kept;  // item indices, queue order
    std::vector<SortKey> keys;   // sort fields by kept slot
    std::vector<uint32_t> order; // kept slots, back to front
};

// Whether the clip leaves nothing of the item to draw.
bool CulledByClip(const DrawItem& it, const EngineRect& clip) {
    if (it.mode == kItemSprite || it.mode == kItemRotated)
        return !Visible(it.dest, clip);
    if (it.mode == kItemSpriteF) {
        const auto& f = it.destF;
        return f[2] <= float(clip.left) || f[3] <= float(clip.top) || f[0] >= float(clip.right) ||
               f[1] >= float(clip.bottom);
    }
    return false;
}

SortKey KeyOf(const DrawItem& it) {
    return Engine::SortKeyOf(it);
}

// A static item near a moving one that PlaceAfter weighs: its place in the
// static order and its weights when it stands on the wrong side.
struct PlaceNeighbour {
    uint32_t position;
    int32_t behind, front;
};

// The working storage of a sort against a layer's kept static order, kept
// with that order between frames.
struct StaticSortScratch {
    // The items after the static part.
    SortScratch moving;
    // A static part gathered again, swapped into the order (RebuildStatics).
    std::vector<uint32_t> items;
    std::vector<SortKey> keys;
    std::vector<uint32_t> cellFill;         // RebuildStatics' next slot by cell
    std::vector<PlaceNeighbour> neighbours; // one moving item's (PlaceAfter)
    // The static place of each moving item, and the moving items by it.
    std::vector<int64_t> after;
    std::vector<std::pair<int64_t, uint32_t>> merged;
};

// A layer's static items sorted once, with everything sorted (not only what
// the clip shows, so that a scroll keeps the set) and kept while the items
// come back with the same sort fields.
struct StaticOrder {
    std::vector<uint32_t> items;    // item index by static slot
    std::vector<SortKey> keys;      // by static slot, as sorted
    std::vector<uint32_t> order;    // static slots, back to front
    std::vector<uint32_t> position; // place in the order by static slot
    // Static slots by grid cell of their footprints, to find the
    // neighbours of an item merged in.
    std::vector<uint32_t> cellStart, cellSlots;
    int32_t gridX = 0, gridY = 0, gridW = 0, gridH = 0;
    bool valid = false;
    Engine::DepthSorter sorter;
    StaticSortScratch scratch;
};

// A layer's last whole sort: the items it took (by index, in queue order),
// their sort fields and the order found. A frame whose items come back with
// the same sort fields (the screen moved by a whole offset at most) takes
// that order again: the sort reads nothing else, and the screen tops only
// against each other.
struct LastSort {
    std::vector<uint32_t> kept;
    std::vector<SortKey> keys;
    std::vector<uint32_t> order;
    bool valid = false;
    // The order after the layer's mend, with the items' screen rectangles
    // and the mend it came from: kept while the sort is and the items
    // moved together.
    std::vector<uint32_t> mended;
    std::vector<EngineRect> dests;
    void (*mend)(DrawLayer&) = nullptr;
    bool mendValid = false;
    Engine::DepthSorter sorter;
    // What the next sort fills, then swaps with the kept vectors above.
    SortScratch next;
};

} // namespace

struct LayerSortMemory {
    StaticOrder staticOrder;
    LastSort lastSort;
};

void LayerSortMemoryRelease::operator()(LayerSortMemory* memory) const {
    delete memory;
}

namespace {

LayerSortMemory& SortMemoryOf(DrawLayer& l) {
    if (!l.sortMemory)
        l.sortMemory.reset(new LayerSortMemory);
    return *l.sortMemory;
}

// Grid cells of 16 quarter tiles (a block of 4 x 4 tiles); a merged item
// looks this far around its footprint for the items it must follow.
constexpr int32_t kCellSide = 16;
constexpr int32_t kReach = 16;

// True when the first `statics` items of the layer (those with a sort
// rectangle) are the kept static items with the same sort fields; shift
// gets by how much their screen tops moved. Compared in place: a layer
// that stands still costs no copy of its keys.
bool SameStatics(const StaticOrder& s, std::vector<DrawItem>& items, uint32_t statics, int32_t& shift) {
    shift = 0;
    if (!s.valid)
        return false;
    size_t n = 0;
    for (uint32_t i = 0; i < statics; ++i) {
        DrawItem& it = items[i];
        it.placed = 0;
        if (!Engine::CheckDrawRect({it.x1, it.y1, it.x2, it.y2}))
            continue;
        if (n == s.items.size() || s.items[n] != i)
            return false;
        const SortKey a = KeyOf(it);
        const SortKey& b = s.keys[n];
        if (n == 0)
            shift = a.top - b.top;
        if (a.x1 != b.x1 || a.y1 != b.y1 || a.x2 != b.x2 || a.y2 != b.y2 || a.flags != b.flags ||
            a.orderKey != b.orderKey || a.top - b.top != shift)
            return false;
        ++n;
    }
    return n == s.items.size();
}

void RebuildStatics(StaticOrder& s, std::vector<uint32_t>& items, std::vector<SortKey>& keys) {
    s.items.swap(items);
    s.keys.swap(keys);
    s.sorter.Sort(s.keys.data(), s.keys.size(), s.order);
    const uint32_t n = uint32_t(s.keys.size());
    s.position.resize(n);
    for (uint32_t p = 0; p < n; ++p)
        s.position[s.order[p]] = p;
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (const SortKey& k : s.keys) {
        x0 = std::min(x0, k.x1), y0 = std::min(y0, k.y1);
        x1 = std::max(x1, k.x2), y1 = std::max(y1, k.y2);
    }
    if (n == 0)
        x0 = y0 = x1 = y1 = 0;
    s.gridX = x0, s.gridY = y0;
    s.gridW = (x1 - x0) / kCellSide + 1, s.gridH = (y1 - y0) / kCellSide + 1;
    s.cellStart.assign(size_t(s.gridW) * size_t(s.gridH) + 1, 0);
    auto forCells = [&s](const SortKey& k, auto f) {
        for (int32_t cy = (k.y1 - s.gridY) / kCellSide; cy <= (k.y2 - s.gridY) / kCellSide; ++cy)
            for (int32_t cx = (k.x1 - s.gridX) / kCellSide; cx <= (k.x2 - s.gridX) / kCellSide; ++cx)
                f(size_t(cy) * size_t(s.gridW) + size_t(cx));
    };
    for (const SortKey& k : s.keys)
        forCells(k, [&s](size_t c) { ++s.cellStart[c + 1]; });
    for (size_t c = 1; c < s.cellStart.size(); ++c)
        s.cellStart[c] += s.cellStart[c - 1];
    s.cellSlots.resize(s.cellStart.back());
    std::vector<uint32_t>& fill = s.scratch.cellFill;
    fill.assign(s.cellStart.begin(), s.cellStart.end() - 1);
    for (uint32_t slot = 0; slot < n; ++slot)
        forCells(s.keys[slot], [&](size_t c) { s.cellSlots[fill[c]++] = slot; });
    s.valid = true;
}

// True when footprints a and b lie within kReach of each other.
bool Near(const SortKey& a, const SortKey& b) {
    return a.x1 - kReach <= b.x2 && b.x1 <= a.x2 + kReach && a.y1 - kReach <= b.y2 && b.y1 <= a.y2 + kReach;
}

// The place in the static order a moving item goes after (-1: before them
// all): of the gaps between its static neighbours, the one that leaves the
// fewest of those touching it on the wrong side by the rules, then the
// fewest of the others near it. Ties go to the gap furthest to the front.
// `near` is the caller's storage for the neighbours.
int64_t PlaceAfter(const StaticOrder& s, const SortKey& k, int32_t shift, std::vector<PlaceNeighbour>& near) {
    near.clear();
    if (k.x2 + kReach < s.gridX || k.y2 + kReach < s.gridY)
        return -1;
    const int32_t cx0 = std::max(0, (k.x1 - kReach - s.gridX) / kCellSide);
    const int32_t cy0 = std::max(0, (k.y1 - kReach - s.gridY) / kCellSide);
    const int64_t cx1 = std::min<int64_t>(s.gridW - 1, (int64_t(k.x2) + kReach - s.gridX) / kCellSide);
    const int64_t cy1 = std::min<int64_t>(s.gridH - 1, (int64_t(k.y2) + kReach - s.gridY) / kCellSide);
    for (int64_t cy = cy0; cy <= cy1; ++cy)
        for (int64_t cx = cx0; cx <= cx1; ++cx) {
            const size_t c = size_t(cy) * size_t(s.gridW) + size_t(cx);
            for (uint32_t i = s.cellStart[c]; i < s.cellStart[c + 1]; ++i) {
                const uint32_t slot = s.cellSlots[i];
                SortKey o = s.keys[slot];
                // An item over several cells is met once, in its first.
                const int32_t firstX = std::max(o.x1, k.x1 - kReach), firstY = std::max(o.y1, k.y1 - kReach);
                if ((firstX - s.gridX) / kCellSide != cx || (firstY - s.gridY) / kCellSide != cy ||
                    !Near(o, k))
                    continue;
                o.top += shift;
                const bool before = DrawOrderRules::Less(o, k), after = DrawOrderRules::Less(k, o);
                if (before == after)
                    continue;
                const bool touching = o.x1 <= k.x2 && k.x1 <= o.x2 && o.y1 <= k.y2 && k.y1 <= o.y2;
                const int32_t weight = touching ? 4096 : 1;
                near.push_back({s.position[slot], before ? weight : 0, after ? weight : 0});
            }
        }
    if (near.empty())
        return -1;
    std::sort(near.begin(), near.end(),
              [](const PlaceNeighbour& a, const PlaceNeighbour& b) { return a.position < b.position; });
    // Gap g lies before neighbour g: the behind ones from g on and the
    // front ones before g are on the wrong side.
    int64_t cost = 0;
    for (const PlaceNeighbour& n : near)
        cost += n.behind;
    int64_t best = cost;
    size_t bestGap = 0;
    for (size_t g = 1; g <= near.size(); ++g) {
        cost += near[g - 1].front - near[g - 1].behind;
        if (cost <= best) {
            best = cost;
            bestGap = g;
        }
    }
    return bestGap == 0 ? int64_t(near[0].position) - 1 : int64_t(near[bestGap - 1].position);
}

} // namespace

namespace Engine {

constinit std::array<DrawLayer, kDrawLayerCount> detail::gLayers;

bool StoreText(const char** out, const char* text, int32_t* count) {
    *out = nullptr;
    uint8_t* p = *count > 0 && text ? Reserve(size_t(*count)) : nullptr;
    if (!p) {
        *count = 0;
        return false;
    }
    std::memcpy(p, text, size_t(*count));
    *out = reinterpret_cast<const char*>(p);
    return true;
}

bool StoreWideText(const char16_t** out, const char16_t* text, int32_t* count) {
    *out = nullptr;
    uint8_t* p = *count > 0 && text ? Reserve(size_t(*count) * 2) : nullptr;
    if (!p) {
        *count = 0;
        return false;
    }
    std::memcpy(p, text, size_t(*count) * 2);
    *out = reinterpret_cast<const char16_t*>(p);
    return true;
}

void ClearTextStore() {
    Store().used = 0;
}

size_t TextStoreUsed() {
    return Store().used;
}

bool QueueTexturedRect(int32_t layer, TextureHandle texture, const EngineRect& rect, uint32_t colour,
                       int32_t blend, int32_t filter) {
    DrawLayer* l = Layer(layer);
    if (!l || !IsValidTexture(texture) || !CheckBlend(blend, 9101))
        return false;
    const int32_t b = blend;
    l->rects.push_back({rect, texture, StateBlockIndex(b, b != 0, filter ? 1 : 0, 1, 1, 0), colour});
    l->sceneOrder.push_back(kSceneRect);
    return true;
}

bool QueueBitmapTextDirect(int32_t layer, int32_t font, PointI32 at, int32_t size, uint8_t table,
                           const char* chars, int32_t count, uint32_t colour, int32_t spacing) {
    DrawLayer* l = Layer(layer);
    if (!l || !chars || count <= 0 || !chars[0])
        return false;
    const char* copy = nullptr;
    if (!StoreText(&copy, chars, &count))
        return false;
    l->texts.push_back({copy, count, at.x, at.y, font, size, colour, spacing, table});
    l->sceneOrder.push_back(kSceneText);
    return true;
}

bool QueueTexturedQuad(int32_t layer, TextureHandle texture, const EngineRect& dest, const EngineRect& source,
                       uint32_t colour, uint8_t mapping, int32_t blend, int32_t filter) {
    DrawLayer* l = Layer(layer);
    if (!l || !IsValidTexture(texture) || !CheckBlend(blend, 9102))
        return false;
    const int32_t b = blend;
    l->quads.push_back(
        {dest, source, texture, StateBlockIndex(b, b != 0, filter ? 1 : 0, 1, 1, 0), colour, mapping});
    l->sceneOrder.push_back(kSceneQuad);
    return true;
}

bool QueueLine(int32_t layer, uint32_t colour, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
               int32_t width) {
    DrawLayer* l = Layer(layer);
    if (!l)
        return false;
    l->lines.push_back({colour, x1, x2, y1, y2, width});
    l->sceneOrder.push_back(kSceneLine);
    return true;
}

bool QueueRotatedRect(int32_t layer, TextureHandle texture, TextureHandle second, const EngineRect& rect,
                      float degrees, int32_t blend, int32_t filter) {
    DrawLayer* l = Layer(layer);
    if (!l || !IsValidTexture(texture) || !CheckBlend(blend, 9103))
        return false;
    const int32_t b = blend;
    int32_t block = second == 0 ? StateBlockIndex(b, b != 0, filter ? 1 : 0, 1, 0, 0)
                                : StateBlockIndex(b, b != 0, filter ? 1 : 0, 2, 1, 0);
    l->rotated.push_back({rect, texture, second, block, degrees});
    l->sceneOrder.push_back(kSceneRotated);
    return true;
}

bool QueueGdiTextBlit(int32_t layer, const SystemFont* font, PointI32 at, const char16_t* chars,
                      int32_t count, uint32_t colour, uint32_t background) {
    DrawLayer* l = Layer(layer);
    if (!l || !font || !chars)
        return false;
    if (count <= 0 || !chars[0])
        return true;
    const char16_t* copy = nullptr;
    if (!StoreWideText(&copy, chars, &count))
        return false;
    auto bgr = [](uint32_t argb) { return ((argb & 0xFF) << 16) | (argb & 0xFF00) | ((argb >> 16) & 0xFF); };
    uint32_t back = (background & 0xFF000000) ? bgr(background) : 0xFF00FF;
    l->blitTexts.push_back({copy, count, at.x, at.y, font, bgr(colour), back});
    l->blitOrder.push_back(kBlitText);
    return true;
}

bool QueueBlit(int32_t layer, TextureHandle texture, PointI32 at, const EngineRect& source) {
    DrawLayer* l = Layer(layer);
    Surface* s = TextureSurface(texture);
    if (!l || !s)
        return false;
    EngineRect src = source;
    if (!ClipToScreen(at, src))
        return true;
    BlitRecord r;
    r.source = src;
    r.dest = {at.x, at.y, at.x + (src.right - src.left), at.y + (src.bottom - src.top)};
    r.texture = texture;
    r.flags = s->hasColourKey ? kBlitUseKey : 0;
    r.kind = 0;
    l->blits.push_back(r);
    l->blitOrder.push_back(kBlitCopy);
    return true;
}

bool QueueColourFill(int32_t layer, const EngineRect& rect, uint32_t colour) {
    DrawLayer* l = Layer(layer);
    if (!l)
        return false;
    BlitRecord r;
    r.dest = rect;
    r.fill = ConvertColour(colour, kFormatDisplayVideo);
    r.kind = 2;
    l->blits.push_back(r);
    l->blitOrder.push_back(kBlitCopy);
    return true;
}

void MarkStaticItems(int32_t layer) {
    if (DrawLayer* l = Layer(layer))
        l->staticCount = uint32_t(l->items.size());
}

void SetLayerSortsHidden(int32_t layer, bool on) {
    if (DrawLayer* l = Layer(layer))
        l->sortsHidden = on ? 1 : 0;
}

void SetLayerOrderMend(int32_t layer, void (*mend)(DrawLayer&)) {
    if (DrawLayer* l = Layer(layer))
        l->orderMend = mend;
}

void ForgetStaticOrders() {
    for (DrawLayer& l : detail::gLayers)
        l.sortMemory.reset();
}

namespace {

// The order of a layer with a static part: the kept order of the static
// items (sorted again only when they changed), the others sorted among
// themselves and each placed between its static neighbours.
size_t SortWithStatics(DrawLayer& l) {
    std::vector<DrawItem>& items = l.items;
    const EngineRect& clip = State().clip;
    const uint32_t statics = std::min<uint32_t>(l.staticCount, uint32_t(items.size()));
    StaticOrder& kept = SortMemoryOf(l).staticOrder;
    StaticSortScratch& scratch = kept.scratch;
    SortScratch& sc = scratch.moving;
    std::vector<uint32_t>& staticItems = scratch.items;
    std::vector<SortKey>& staticKeys = scratch.keys;
    std::vector<int64_t>& after = scratch.after;
    std::vector<std::pair<int64_t, uint32_t>>& merged = scratch.merged;
    int32_t shift = 0;
    if (!SameStatics(kept, items, statics, shift)) {
        staticItems.clear();
        staticKeys.clear();
        for (uint32_t i = 0; i < statics; ++i) {
            DrawItem& it = items[i];
            it.placed = 0;
            if (!CheckDrawRect({it.x1, it.y1, it.x2, it.y2}))
                continue;
            staticItems.push_back(i);
            staticKeys.push_back(KeyOf(it));
        }
        RebuildStatics(kept, staticItems, staticKeys);
        shift = 0;
    }
    sc.kept.clear();
    sc.keys.clear();
    for (uint32_t i = statics; i < items.size(); ++i) {
        DrawItem& it = items[i];
        it.placed = 0;
        if (!CheckDrawRect({it.x1, it.y1, it.x2, it.y2}) || CulledByClip(it, clip))
            continue;
        sc.kept.push_back(i);
        sc.keys.push_back(KeyOf(it));
    }
    // The few moving items among themselves straight by the rules.
    const size_t moving = sc.kept.size();
    sc.order.resize(moving);
    for (uint32_t i = 0; i < moving; ++i)
        sc.order[i] = i;
    const SortKey* const movingKeys = sc.keys.data();
    SortByDrawOrder(sc.order.data(), moving, [movingKeys](uint32_t a, uint32_t b) {
        return DrawOrderRules::Less(movingKeys[a], movingKeys[b]);
    });
    after.assign(moving, -1);
    merged.clear();
    for (size_t m = 0; m < moving; ++m) {
        const uint32_t slot = sc.order[m];
        const SortKey& k = sc.keys[slot];
        int64_t place = PlaceAfter(kept, k, shift, scratch.neighbours);
        // Never before a moving item sorted ahead of it that it touches.
        for (size_t e = 0; e < m; ++e) {
            const SortKey& o = sc.keys[sc.order[e]];
            if (o.x1 <= k.x2 && k.x1 <= o.x2 && o.y1 <= k.y2 && k.y1 <= o.y2)
                place = std::max(place, after[sc.order[e]]);
        }
        after[slot] = place;
        merged.emplace_back(place, uint32_t(m));
    }
    std::stable_sort(merged.begin(), merged.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    l.order.clear();
    size_t next = 0;
    auto emitMoving = [&](int64_t upTo) {
        for (; next < merged.size() && merged[next].first <= upTo; ++next) {
            const uint32_t item = sc.kept[sc.order[merged[next].second]];
            items[item].placed = 1;
            l.order.push_back(item);
        }
    };
    emitMoving(-1);
    for (uint32_t p = 0; p < kept.order.size(); ++p) {
        const uint32_t item = kept.items[kept.order[p]];
        DrawItem& it = items[item];
        if (!CulledByClip(it, clip)) {
            it.placed = 1;
            l.order.push_back(item);
        }
        emitMoving(p);
    }
    emitMoving(INT64_MAX);
    return l.order.size();
}

// A layer that sorts out of sight is mended whole, before the cull: the
// mend then comes out as it did while the sort does and the items moved
// together (a scroll), so last.mended is kept and mended again only when
// that fails or the mend is another.
void KeepMendedOrder(DrawLayer& l, LastSort& last) {
    const std::vector<DrawItem>& items = l.items;
    bool again = !last.mendValid || last.mend != l.orderMend || last.dests.size() != last.kept.size();
    int32_t dx = 0, dy = 0;
    for (size_t k = 0; k < last.kept.size() && !again; ++k) {
        const EngineRect& d = items[last.kept[k]].dest;
        const EngineRect& e = last.dests[k];
        if (k == 0)
            dx = d.left - e.left, dy = d.top - e.top;
        again = d.left - e.left != dx || d.right - e.right != dx || d.top - e.top != dy ||
                d.bottom - e.bottom != dy;
    }
    if (again) {
        l.order.clear();
        for (const uint32_t slot : last.order)
            l.order.push_back(last.kept[slot]);
        l.orderMend(l);
        last.mended = l.order;
        l.order.clear();
        last.mend = l.orderMend;
        last.mendValid = true;
    }
    last.dests.resize(last.kept.size());
    for (size_t k = 0; k < last.kept.size(); ++k)
        last.dests[k] = items[last.kept[k]].dest;
}

// The main layer's sort shows in the frame's statistics: how long it took
// since `start` and how many items it placed.
void NoteSortTime(int32_t layer, uint64_t start, size_t count) {
    if (layer != 0)
        return;
    EngineState& st = State();
    st.sortTimeMs = float(ElapsedTime(ReadTimestamp(), start)) / 1000.0f;
    st.sortedCount = int32_t(count);
}

} // namespace

bool SortLayer(int32_t layer) {
    DrawLayer* l = Layer(layer);
    if (!l || l->sorted)
        return false;
    l->sorted = 1;
    l->order.clear();
    if (l->items.empty())
        return true;
    const uint64_t start = ReadTimestamp();
    // The kept order serves a layer of its static part alone: moving items
    // among the static ones are placed where the whole sort places them.
    if (l->staticCount > 0 && l->staticCount >= l->items.size()) {
        const size_t count = SortWithStatics(*l);
        if (l->orderMend)
            l->orderMend(*l);
        NoteSortTime(layer, start, count);
        return true;
    }
    std::vector<DrawItem>& items = l->items;
    const EngineRect& clip = State().clip;

    // Cull, then sort the kept items; each of them is placed in the order.
    // A layer that sorts out of sight too sorts every item and culls after
    // (see SetLayerSortsHidden).
    // An item whose sort rectangle the queue would refuse (one put in the
    // list directly) lies on no diagonal and is not drawn.
    const auto sorted = [&](const DrawItem& it) {
        return CheckDrawRect({it.x1, it.y1, it.x2, it.y2}) && (l->sortsHidden || !CulledByClip(it, clip));
    };
    // Items that come back as the last sort took them are compared in
    // place: a still layer copies nothing.
    LastSort& last = SortMemoryOf(*l).lastSort;
    SortScratch& sc = last.next;
    bool same = last.valid;
    size_t kept = 0;
    int32_t shift = 0;
    for (uint32_t i = 0; i < items.size() && same; ++i) {
        DrawItem& it = items[i];
        it.placed = 0;
        if (!sorted(it))
            continue;
        if (kept == last.kept.size() || last.kept[kept] != i) {
            same = false;
            break;
        }
        const SortKey a = KeyOf(it);
        const SortKey& b = last.keys[kept];
        if (kept == 0)
            shift = a.top - b.top;
        same = a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 && a.flags == b.flags &&
               a.orderKey == b.orderKey && a.top - b.top == shift;
        ++kept;
    }
    if (!same || kept != last.kept.size()) {
        // Filled in place, a slot for every item, then cut to those kept.
        sc.kept.resize(items.size());
        sc.keys.resize(items.size());
        kept = 0;
        for (uint32_t i = 0; i < items.size(); ++i) {
            DrawItem& it = items[i];
            it.placed = 0;
            if (!sorted(it))
                continue;
            sc.kept[kept] = i;
            sc.keys[kept] = KeyOf(it);
            ++kept;
        }
        sc.kept.resize(kept);
        sc.keys.resize(kept);
        last.sorter.Sort(sc.keys.data(), kept, sc.order);
        last.kept.swap(sc.kept);
        last.keys.swap(sc.keys);
        last.order.swap(sc.order);
        last.valid = true;
        last.mendValid = false;
    }
    l->order.clear();
    l->order.reserve(last.order.size());
    if (l->orderMend && l->sortsHidden) {
        KeepMendedOrder(*l, last);
        for (const uint32_t i : last.mended) {
            DrawItem& it = items[i];
            if (CulledByClip(it, clip))
                continue;
            it.placed = 1;
            l->order.push_back(i);
        }
    } else {
        for (const uint32_t slot : last.order) {
            const uint32_t i = last.kept[slot];
            DrawItem& it = items[i];
            if (l->sortsHidden && CulledByClip(it, clip))
                continue;
            it.placed = 1;
            l->order.push_back(i);
        }
        if (l->orderMend)
            l->orderMend(*l);
    }
    NoteSortTime(layer, start, l->order.size());
    return true;
}

bool EnsureLayerSorted(int32_t layer) {
    DrawLayer* l = Layer(layer);
    if (!l)
        return false;
    if (l->items.empty())
        return true;
    if (l->sorted == 0)
        return SortLayer(layer);
    return l->sorted == 1;
}

namespace {

bool DrawItemNow(const DrawItem& it) {
    Surface* s = nullptr;
    if (it.mode != kItemBitmapText && it.mode != kItemGdiText) {
        s = TextureSurface(it.texture);
        if (!s)
            return false;
    }
    switch (it.mode) {
    case kItemSprite:
        return BindAndApply(s, it.stateBlock) && DrawSpriteQuad(it.dest, it.colour);
    case kItemTwoTextures: {
        bool ok = BindAndApply(s, it.stateBlock) && DrawSpriteQuad(it.dest, it.colour);
        Surface* s2 = TextureSurface(it.params[0]);
        return s2 && BindAndApply(s2, it.stateBlock) && DrawSpriteQuad(it.dest, it.params[1]) && ok;
    }
    case kItemSpriteF:
        return BindAndApply(s, it.stateBlock) &&
               DrawSpriteQuadF({it.destF[0], it.destF[1], it.destF[2], it.destF[3]}, it.colour);
    case kItemMesh: {
        const auto* mesh = static_cast<const MeshList*>(it.data);
        return BindAndApply(s, it.stateBlock) && mesh && DrawMesh(mesh->vertices, mesh->count, it.colour);
    }
    case kItemRefresh: {
        bool refreshed = true;
        if (it.params[0] != 0 && it.data) {
            FlushQuads();
            End2D();
            refreshed =
                ComposeTextureFrames(it.texture, static_cast<const uint8_t*>(it.data), int32_t(it.params[0]));
            Begin2D();
        }
        return BindAndApply(s, it.stateBlock) && DrawSpriteQuad(it.dest, it.colour) && refreshed;
    }
    case kItemBitmapText:
        return DrawBitmapText(int32_t(it.texture), it.colour, it.dest.left, it.dest.top,
                              int32_t(it.params[1] & 0xFF), int32_t((it.params[1] >> 8) & 0xFF),
                              static_cast<const char*>(it.data), int32_t(it.params[0]), 0) != 0;
    case kItemGdiText:
        FlushQuads();
        return DrawGdiTextItem(it.systemFont, it.colour, it.dest, static_cast<const char16_t*>(it.data),
                               int32_t(it.params[0]));
    case kItemRotated: {
        PointF p[4] = {{float(it.dest.left), float(it.dest.top)},
                       {float(it.dest.right), float(it.dest.top)},
                       {float(it.dest.left), float(it.dest.bottom)},
                       {float(it.dest.right), float(it.dest.bottom)}};
        PointF centre{(p[0].x + p[3].x) / 2, (p[0].y + p[3].y) / 2};
        float angle;
        std::memcpy(&angle, &it.params[0], sizeof angle);
        RotateQuad(p, centre, angle);
        return BindAndApply(s, it.stateBlock) && DrawRotatedQuad(p, it.colour);
    }
    case kItemSpriteUV: {
        EngineRect src{int32_t(it.params[0]), int32_t(it.params[1]), int32_t(it.params[2]),
                       int32_t(it.params[3])};
        return BindAndApply(s, it.stateBlock) && DrawQuadSource(it.dest, src, it.colour);
    }
    default:
        return false;
    }
}

} // namespace

namespace {

// The part of its destination a sprite of a packed image changes, under a
// configuration where clear texels keep the picture: the pixels whose
// texture samples may reach its ink (a texel and a pixel to spare, as
// filtering and the quarter-texel offset read neighbours), as a rectangle
// on the screen and as fractions of its destination. False for any other
// sprite (it changes all of its destination).
struct SpriteInk {
    EngineRect dest;
    int32_t width = 1, height = 1; // of the destination
};

bool InkOfSprite(const DrawItem& it, const Surface& s, SpriteInk& ink) {
    if (!s.atlasPage || !ClearTexelsKeepPicture(it.stateBlock))
        return false;
    EngineRect source{0, 0, s.texture.width, s.texture.height};
    if (it.mode == kItemSpriteUV)
        source = {int32_t(it.params[0]), int32_t(it.params[1]), int32_t(it.params[2]), int32_t(it.params[3])};
    else if (it.mode != kItemSprite)
        return false;
    if (source.left < 0 || source.top < 0 || source.right > s.texture.width ||
        source.bottom > s.texture.height)
        return false;
    const int64_t sw = source.right - source.left, sh = source.bottom - source.top;
    const int64_t dw = int64_t(it.dest.right) - it.dest.left, dh = int64_t(it.dest.bottom) - it.dest.top;
    if (sw < 1 || sh < 1 || dw < 1 || dh < 1)
        return false;
    // The ink within the source, from the source's corner.
    const int64_t l = std::max(s.inkLeft, source.left) - source.left;
    const int64_t t = std::max(s.inkTop, source.top) - source.top;
    const int64_t r = std::min(s.inkRight, source.right) - source.left;
    const int64_t b = std::min(s.inkBottom, source.bottom) - source.top;
    if (l >= r || t >= b) {
        ink.dest = {it.dest.left, it.dest.top, it.dest.left, it.dest.top};
        return true;
    }
    // The same images at the same sizes come up again and again (a view's
    // trees): the last answers are kept by what they follow from.
    struct Memo {
        uint64_t box = ~uint64_t(0), sizes = 0;
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    static std::array<Memo, 64> memos;
    const uint64_t box = uint64_t(l) | uint64_t(t) << 16 | uint64_t(r) << 32 | uint64_t(b) << 48;
    const uint64_t sizes = uint64_t(sw) | uint64_t(sh) << 16 | uint64_t(dw) << 32 | uint64_t(dh) << 48;
    const bool small = dw < 0x10000 && dh < 0x10000; // sw, sh and the box are within an atlas copy
    Memo& memo = memos[size_t((box * 0x9E3779B97F4A7C15u ^ sizes) * 0xC2B2AE3D27D4EB4Fu >> 58)];
    if (!small || memo.box != box || memo.sizes != sizes) {
        const auto below = [](int64_t n, int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); };
        memo = {box,
                sizes,
                int32_t(std::max<int64_t>(0, below((l - 1) * dw, sw) - 1)),
                int32_t(std::max<int64_t>(0, below((t - 1) * dh, sh) - 1)),
                int32_t(std::min<int64_t>(dw, (r * dw + sw - 1) / sw + 1)),
                int32_t(std::min<int64_t>(dh, (b * dh + sh - 1) / sh + 1))};
    }
    const int32_t x0 = memo.x0, y0 = memo.y0, x1 = memo.x1, y1 = memo.y1;
    if (!small)
        memo = {};
    ink.dest = {it.dest.left + x0, it.dest.top + y0, it.dest.left + x1, it.dest.top + y1};
    ink.width = int32_t(dw), ink.height = int32_t(dh);
    return true;
}

// The coordinates of the ink's part of the sprite's quad, drawn from `left`
// and `top` with the coordinates uv.
QuadUV PartOf(const QuadUV& uv, const SpriteInk& ink, int32_t left, int32_t top) {
    const float du = (uv.u1 - uv.u0) / float(ink.width), dv = (uv.v1 - uv.v0) / float(ink.height);
    return {uv.u0 + du * float(ink.dest.left - left), uv.v0 + dv * float(ink.dest.top - top),
            uv.u0 + du * float(ink.dest.right - left), uv.v0 + dv * float(ink.dest.bottom - top)};
}

// Draws the given items of the layer in the given order; those marked in
// skip (by item index) are left out.
bool DrawSpriteOrder(DrawLayer* l, const uint32_t* const order, const size_t count, const uint8_t* skip) {
    FlushQuads();
    EngineState& st = State();
    st.cachedStateBlock = -1;
    bool ok = true;
    const DrawItem* const items = l->items.data();
    // The texture coordinates of plain sprites follow the stage-0 texture:
    // read again after anything that may bind another.
    QuadUV uv = WholeImageUV(st.stageRecord[0]);
    // The order jumps about the item list: fetch a few items ahead.
    constexpr size_t kAhead = 8;
    for (size_t k = 0; k < count; ++k) {
        if (k + kAhead < count)
            __builtin_prefetch(&items[order[k + kAhead]]);
        if (skip && skip[order[k]])
            continue;
        const DrawItem& it = items[order[k]];
        // The order may hold items beyond the clip (sorted for a larger one).
        if (CulledByClip(it, st.clip))
            continue;
        const bool sprite = it.mode == kItemSprite || it.mode == kItemSpriteUV || it.mode == kItemSpriteF;
        Surface* s = sprite ? TextureSurface(it.texture) : nullptr;
        if (s && it.mode == kItemSpriteUV && s->atlasPage &&
            (int32_t(it.params[0]) < 0 || int32_t(it.params[1]) < 0 ||
             int32_t(it.params[2]) > s->texture.width || int32_t(it.params[3]) > s->texture.height))
            s = nullptr; // a source outside the image needs the texture's own addressing
        if (!s || (it.mode != kItemSprite && !s->atlasPage)) {
            ok = DrawItemNow(it) && ok;
            uv = WholeImageUV(st.stageRecord[0]);
            continue;
        }
        // Sprites, most of a map view: the texture (an atlas page for a
        // packed one) and states are set only when they differ from the
        // sprite before, so runs on one page go out as one draw.
        const Surface* bind = SpriteBindSurface(s);
        if (st.stageSurface[0] != bind || st.cachedStateBlock != it.stateBlock) {
            const bool bound = BindAndApply(bind, it.stateBlock);
            uv = WholeImageUV(st.stageRecord[0]);
            if (!bound) {
                ok = false;
                continue;
            }
        }
        SpriteInk ink;
        if (!s->atlasPage) {
            ok = AddSpriteQuad(it.dest, it.colour, uv) && ok;
        } else if (InkOfSprite(it, *s, ink)) {
            // Only round the ink: the clear texels beyond change nothing.
            if (ink.dest.left < ink.dest.right) {
                const QuadUV whole = it.mode == kItemSpriteUV
                                         ? AtlasSourceUV(*s, {int32_t(it.params[0]), int32_t(it.params[1]),
                                                              int32_t(it.params[2]), int32_t(it.params[3])})
                                         : AtlasWholeUV(*s);
                ok = AddSpriteQuad(ink.dest, it.colour, PartOf(whole, ink, it.dest.left, it.dest.top)) && ok;
            }
        } else if (it.mode == kItemSpriteF) {
            ok = AddSpriteQuadF({it.destF[0], it.destF[1], it.destF[2], it.destF[3]}, it.colour,
                                AtlasWholeUV(*s)) &&
                 ok;
        } else if (it.mode == kItemSpriteUV) {
            const EngineRect source{int32_t(it.params[0]), int32_t(it.params[1]), int32_t(it.params[2]),
                                    int32_t(it.params[3])};
            ok = AddSpriteQuad(it.dest, it.colour, AtlasSourceUV(*s, source)) && ok;
        } else {
            ok = AddSpriteQuad(it.dest, it.colour, AtlasWholeUV(*s)) && ok;
        }
    }
    return FlushQuads() && ok;
}

} // namespace

bool DrawSpriteLayer(int32_t layer, const std::vector<uint8_t>* skip) {
    DrawLayer* l = Layer(layer);
    if (!l || !EnsureLayerSorted(layer))
        return false;
    if (l->items.empty())
        return true;
    const bool skipping = skip && skip->size() >= l->items.size();
    return DrawSpriteOrder(l, l->order.data(), l->order.size(), skipping ? skip->data() : nullptr);
}

bool DrawSpriteItems(int32_t layer, const std::vector<uint32_t>& items) {
    DrawLayer* l = Layer(layer);
    if (!l)
        return false;
    for (uint32_t i : items)
        if (i >= l->items.size())
            return false;
    return items.empty() || DrawSpriteOrder(l, items.data(), items.size(), nullptr);
}

EngineRect SpriteInkRect(const DrawItem& it) {
    const Surface* s =
        it.mode == kItemSprite || it.mode == kItemSpriteUV ? TextureSurface(it.texture) : nullptr;
    SpriteInk ink;
    return s && InkOfSprite(it, *s, ink) ? ink.dest : it.dest;
}

bool DrawLayerBlits(int32_t layer) {
    DrawLayer* l = Layer(layer);
    if (!l)
        return false;
    EngineState& st = State();
    size_t textAt = 0, blitAt = 0;
    bool ok = true;
    FlushQuads();
    for (uint8_t kind : l->blitOrder) {
        if (kind == kBlitText && textAt < l->blitTexts.size()) {
            const BlitText& t = l->blitTexts[textAt++];
            EngineRect at{t.x, t.y, t.x, t.y};
            uint32_t argb =
                0xFF000000 | ((t.colour & 0xFF) << 16) | (t.colour & 0xFF00) | ((t.colour >> 16) & 0xFF);
            ok = DrawGdiTextItem(t.font, argb, at, t.chars, t.count) && ok;
        } else if (kind == kBlitCopy && blitAt < l->blits.size()) {
            const BlitRecord& b = l->blits[blitAt++];
            bool done = false;
            if (!st.device) {
                done = false;
            } else if (b.kind == 2) {
                done = st.device->Fill(plat::RenderTarget::BackBuffer,
                                       {b.dest.left, b.dest.top, b.dest.right, b.dest.bottom},
                                       FromNativeColour(b.fill, kFormatDisplayVideo));
            } else {
                Surface* s = TextureSurface(b.texture);
                if (s) {
                    BackupRecord backup;
                    if (GetBackupRecord(s, &backup) && backup.systemCopy)
                        s = backup.systemCopy;
                    done = st.device->Blit(plat::RenderTarget::BackBuffer, {b.dest.left, b.dest.top},
                                           s->deviceTexture,
                                           {b.source.left, b.source.top, b.source.right, b.source.bottom},
                                           (b.flags & kBlitUseKey) != 0);
                }
            }
            if (!done) {
                ReportError(EngineResult::kFail, 8612);
                ok = false;
            }
        }
    }
    return ok;
}

bool DrawLayerScene(int32_t layer) {
    DrawLayer* l = Layer(layer);
    if (!l)
        return false;
    const EngineRect& clip = State().clip;
    size_t at[5] = {};
    bool ok = true;
    for (uint8_t kind : l->sceneOrder) {
        switch (kind) {
        case kSceneRect: {
            const SceneRect& r = l->rects[at[0]++];
            if (Visible(r.rect, clip))
                ok = BindAndApply(TextureSurface(r.texture), r.stateBlock) &&
                     DrawSpriteQuad(r.rect, r.colour) && ok;
            break;
        }
        case kSceneText: {
            const SceneText& t = l->texts[at[1]++];
            FlushQuads();
            ok = DrawBitmapText(t.font, t.colour, t.x, t.y, t.size, t.table, t.chars, t.count, t.spacing) !=
                     0 &&
                 ok;
            break;
        }
        case kSceneQuad: {
            const SceneQuad& q = l->quads[at[2]++];
            if (Visible(q.dest, clip)) {
                bool bound = BindAndApply(TextureSurface(q.texture), q.stateBlock);
                ok = bound &&
                     (q.mapping == 0 ? DrawQuadSource(q.dest, q.source, q.colour)
                                     : DrawQuadInset(q.dest, q.source, q.colour)) &&
                     ok;
            }
            break;
        }
        case kSceneLine: {
            const SceneLine& n = l->lines[at[3]++];
            ok = DrawLine(n.colour, n.x1, n.y1, n.x2, n.y2, n.width) && ok;
            break;
        }
        case kSceneRotated: {
            const SceneRotated& r = l->rotated[at[4]++];
            if (Visible(r.rect, clip)) {
                Surface* s = TextureSurface(r.texture);
                Surface* s2 = r.second ? TextureSurface(r.second) : nullptr;
                bool bound = s2 ? BindTwoAndApply(s, s2, r.stateBlock) : BindAndApply(s, r.stateBlock);
                ok = bound && DrawRotatedRect(r.rect, r.angle * 0.017453292f, 0xFFFFFFFF) && ok;
            }
            break;
        }
        default:
            break;
        }
    }
    return FlushQuads() && ok;
}

bool ResetLayer(int32_t layer) {
    DrawLayer* l = Layer(layer);
    if (!l)
        return false;
    l->items.clear();
    l->order.clear();
    l->sorted = 0;
    l->staticCount = 0;
    return true;
}

bool ResetFrameLists() {
    for (DrawLayer& l : detail::gLayers) {
        l.sceneOrder.clear();
        l.rects.clear();
        l.texts.clear();
        l.quads.clear();
        l.lines.clear();
        l.rotated.clear();
        l.blitOrder.clear();
        l.blitTexts.clear();
        l.blits.clear();
    }
    ClearTextStore();
    return true;
}

void FreeLayers() {
    for (DrawLayer& l : detail::gLayers)
        l = DrawLayer{};
    ForgetStaticOrders();
    ClearTextStore();
}

uint32_t PickItemAt(int32_t layer, PointI32 p) {
    DrawLayer* l = Layer(layer);
    if (!l)
        return 0;
    for (auto it = l->order.rbegin(); it != l->order.rend(); ++it) {
        const DrawItem& d = l->items[*it];
        if ((d.mode != kItemSprite && d.mode != kItemMesh && d.mode != kItemRotated) || d.param1 == 0)
            continue;
        if (p.x < d.dest.left || p.x >= d.dest.right || p.y < d.dest.top || p.y >= d.dest.bottom)
            continue;
        Surface* s = TextureSurface(d.texture);
        if (!s || !s->hasTextureRecord)
            continue;
        const TextureRecord& r = s->texture;
        EngineRect image{0, 0, r.width, r.height};
        uint32_t colour = 0;
        if (ReadTexturePixel(d.texture, d.dest, p.x, p.y, image, &colour) && (colour >> 24) >= 240)
            return d.param1;
    }
    return 0;
}

} // namespace Engine
