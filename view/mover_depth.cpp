#include "view/mover_depth.h"

#include "engine/draw_layers.h"
#include "world/map_object.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace {

// The map view tags a mover's pictures with its id times 16 plus this.
constexpr uint32_t kMoverTag = 3;

// A sprite standing on a footprint: not a span's or ramp's (their flags
// order them by rules of their own) and not flat.
bool Upright(const DrawItem& it) {
    return it.flags == 0 && it.x2 > it.x1 && it.y2 > it.y1;
}

bool ScreenOverlap(const EngineRect& a, const EngineRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

} // namespace

bool IsMoverItem(const DrawItem& item) {
    return (item.orderKey & 15u) == kMoverTag &&
           (item.orderKey >> 4 >> kObjectIndexBits) == uint32_t(kCategoryMoving);
}

bool IsTreeItem(const DrawItem& item) {
    return item.orderKey == 0 && item.flags == 0 && (item.x1 & 3) == 0 && (item.y1 & 3) == 0 &&
           (item.x2 & 3) == 3 && (item.y2 & 3) == 3;
}

int32_t FootprintSide(const DrawItem& a, const DrawItem& b) {
    const bool xBehind = a.x2 <= b.x1, xFront = a.x1 >= b.x2;
    const bool yBehind = a.y2 <= b.y1, yFront = a.y1 >= b.y2;
    const bool xMeet = !xBehind && !xFront, yMeet = !yBehind && !yFront;
    if ((xBehind && (yMeet || yBehind)) || (yBehind && xMeet))
        return -1;
    if ((xFront && (yMeet || yFront)) || (yFront && xMeet))
        return 1;
    return 0;
}

namespace {

// The upright items of a layer by the cells of the screen their pictures
// cover, so that a mover meets only those near it.
struct ScreenCells {
    static constexpr int32_t kCell = 64;
    // At most this many cells a side; a wider spread takes wider cells.
    static constexpr int64_t kMaxCells = 256;
    int32_t left = 0, top = 0, cell = kCell, wide = 0, high = 0;
    std::vector<uint32_t> start, items;

    void Span(const EngineRect& r, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) const {
        x0 = std::clamp((r.left - left) / cell, 0, wide - 1);
        x1 = std::clamp((r.right - 1 - left) / cell, 0, wide - 1);
        y0 = std::clamp((r.top - top) / cell, 0, high - 1);
        y1 = std::clamp((r.bottom - 1 - top) / cell, 0, high - 1);
    }

    void Build(const std::vector<DrawItem>& all, const std::vector<uint32_t>& upright) {
        int64_t l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
        for (const uint32_t i : upright) {
            const EngineRect& d = all[i].dest;
            l = std::min<int64_t>(l, d.left), t = std::min<int64_t>(t, d.top);
            r = std::max<int64_t>(r, d.right), b = std::max<int64_t>(b, d.bottom);
        }
        left = int32_t(l), top = int32_t(t);
        int64_t size = kCell;
        while ((r - l) / size >= kMaxCells || (b - t) / size >= kMaxCells)
            size *= 2;
        cell = int32_t(std::min<int64_t>(size, INT32_MAX));
        wide = int32_t((r - l) / size + 1), high = int32_t((b - t) / size + 1);
        start.assign(size_t(wide) * size_t(high) + 1, 0);
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        for (const uint32_t i : upright) {
            Span(all[i].dest, x0, y0, x1, y1);
            for (int32_t y = y0; y <= y1; ++y)
                for (int32_t x = x0; x <= x1; ++x)
                    ++start[size_t(y) * size_t(wide) + size_t(x) + 1];
        }
        for (size_t c = 1; c < start.size(); ++c)
            start[c] += start[c - 1];
        items.resize(start.back());
        std::vector<uint32_t>& fill = Fill();
        fill.assign(start.begin(), start.end() - 1);
        for (const uint32_t i : upright) {
            Span(all[i].dest, x0, y0, x1, y1);
            for (int32_t y = y0; y <= y1; ++y)
                for (int32_t x = x0; x <= x1; ++x)
                    items[fill[size_t(y) * size_t(wide) + size_t(x)]++] = i;
        }
    }

    static std::vector<uint32_t>& Fill() {
        static thread_local std::vector<uint32_t> fill;
        return fill;
    }
};

} // namespace

void MendMoverDepth(DrawLayer& l, const EngineRect* within) {
    std::vector<uint32_t>& order = l.order;
    const std::vector<DrawItem>& items = l.items;
    static thread_local std::vector<uint32_t> movers, upright, solid, at;
    static thread_local ScreenCells cells, solidCells;
    movers.clear();
    upright.clear();
    solid.clear();
    // The place in the order of each item looked at, kept up to date as
    // movers move (the others' entries are never read).
    at.resize(items.size());
    bool vehicles = false;
    for (uint32_t p = 0; p < order.size(); ++p) {
        const uint32_t i = order[p];
        if (Upright(items[i]) && (!within || ScreenOverlap(items[i].dest, *within))) {
            upright.push_back(i);
            at[i] = p;
            const bool mover = IsMoverItem(items[i]), tree = !mover && IsTreeItem(items[i]);
            if (mover || tree)
                movers.push_back(i);
            if (!tree)
                solid.push_back(i);
            vehicles = vehicles || mover;
        }
    }
    if (movers.empty())
        return;
    // A vehicle is placed by every sprite about it; a tree by those that
    // are not trees (among themselves the sort's order stands), found in a
    // grid of their own: the trees are many.
    if (vehicles)
        cells.Build(items, upright);
    if (!solid.empty())
        solidCells.Build(items, solid);
    for (const uint32_t m : movers) {
        const DrawItem& mover = items[m];
        const bool vehicle = IsMoverItem(mover);
        if (!vehicle && solid.empty())
            continue;
        const ScreenCells& near = vehicle ? cells : solidCells;
        // The last place of a sprite it must come after, the first of one
        // it must come before.
        int64_t after = -1, before = int64_t(order.size());
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        near.Span(mover.dest, x0, y0, x1, y1);
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) {
                const size_t c = size_t(y) * size_t(near.wide) + size_t(x);
                for (uint32_t k = near.start[c]; k < near.start[c + 1]; ++k) {
                    const uint32_t o = near.items[k];
                    const DrawItem& other = items[o];
                    if (o == m || !ScreenOverlap(mover.dest, other.dest))
                        continue;
                    const int32_t side = FootprintSide(other, mover);
                    if (side < 0)
                        after = std::max<int64_t>(after, at[o]);
                    else if (side > 0)
                        before = std::min<int64_t>(before, at[o]);
                }
            }
        const int64_t p = at[m];
        if (after >= before)
            continue; // no place suits them all: left where the sort put it
        int64_t to = p;
        if (p < after)
            to = after;
        else if (p > before)
            to = before;
        if (to == p)
            continue;
        if (to > p)
            std::rotate(order.begin() + p, order.begin() + p + 1, order.begin() + to + 1);
        else
            std::rotate(order.begin() + to, order.begin() + p, order.begin() + p + 1);
        for (int64_t q = std::min(p, to); q <= std::max(p, to); ++q)
            at[order[size_t(q)]] = uint32_t(q);
    }
}

void MendMapMoverDepth(DrawLayer& l) {
    MendMoverDepth(l, nullptr);
}
