#include "view/still_picture.h"

#include "engine/draw_item.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

bool RectsMeet(const EngineRect& a, const EngineRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

uint64_t Mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h * 0xBF58476D1CE4E5B9ull;
}

uint32_t Bits(float f) {
    uint32_t b = 0;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

constexpr uint32_t kNone = UINT32_MAX;
constexpr uint32_t kEmpty = UINT32_MAX - 1;

} // namespace

void CoverGrid::Reset(const EngineRect& area) {
    for (uint32_t c : used_) {
        cells_[c].clear();
        full_[c] = 0;
    }
    used_.clear();
    rects_.clear();
    if (!(area == area_)) {
        area_ = area;
        w_ = std::max(0, (area.right - area.left + kCell - 1) / kCell);
        h_ = std::max(0, (area.bottom - area.top + kCell - 1) / kCell);
        cells_.assign(size_t(w_) * size_t(h_), {});
        full_.assign(cells_.size(), 0);
    }
}

bool CoverGrid::Cells(const EngineRect& r, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) const {
    const int32_t l = std::max(r.left, area_.left), t = std::max(r.top, area_.top);
    const int32_t rr = std::min(r.right, area_.right), b = std::min(r.bottom, area_.bottom);
    if (l >= rr || t >= b)
        return false;
    x0 = (l - area_.left) / kCell, y0 = (t - area_.top) / kCell;
    x1 = (rr - 1 - area_.left) / kCell, y1 = (b - 1 - area_.top) / kCell;
    return true;
}

void CoverGrid::Add(const EngineRect& r) {
    int32_t x0, y0, x1, y1;
    if (!Cells(r, x0, y0, x1, y1))
        return;
    const uint32_t id = uint32_t(rects_.size());
    rects_.push_back(r);
    for (int32_t cy = y0; cy <= y1; ++cy)
        for (int32_t cx = x0; cx <= x1; ++cx) {
            const size_t c = size_t(cy) * size_t(w_) + size_t(cx);
            if (full_[c])
                continue;
            const EngineRect cell{area_.left + cx * kCell, area_.top + cy * kCell,
                                  area_.left + (cx + 1) * kCell, area_.top + (cy + 1) * kCell};
            if (cells_[c].empty())
                used_.push_back(uint32_t(c));
            if (r.left <= cell.left && r.top <= cell.top && r.right >= cell.right && r.bottom >= cell.bottom)
                full_[c] = 1, cells_[c].clear();
            cells_[c].push_back(id);
        }
}

bool CoverGrid::Meets(const EngineRect& r) const {
    int32_t x0, y0, x1, y1;
    if (rects_.empty() || !Cells(r, x0, y0, x1, y1))
        return false;
    for (int32_t cy = y0; cy <= y1; ++cy)
        for (int32_t cx = x0; cx <= x1; ++cx) {
            const size_t c = size_t(cy) * size_t(w_) + size_t(cx);
            if (full_[c])
                return true;
            for (uint32_t id : cells_[c])
                if (RectsMeet(rects_[id], r))
                    return true;
        }
    return false;
}

namespace {

// Adds a run of one row of cells to the rectangles: it extends downwards a
// rectangle of the row above with the same sides, or starts a new one.
// `open` holds the rectangles the row above ended in; `next` gets this row's.
void AddRun(std::vector<EngineRect>& out, const std::vector<size_t>& open, std::vector<size_t>& next,
            const EngineRect& run) {
    size_t at = out.size();
    for (size_t o : open)
        if (out[o].left == run.left && out[o].right == run.right && out[o].bottom == run.top)
            at = o;
    if (at == out.size())
        out.push_back(run);
    else
        out[at].bottom = run.bottom;
    next.push_back(at);
}

} // namespace

void JoinNearbyRects(std::vector<EngineRect>& rects, int64_t slack) {
    const auto area = [](const EngineRect& r) {
        return int64_t(r.right - r.left) * int64_t(r.bottom - r.top);
    };
    const auto meets = [](const EngineRect& a, const EngineRect& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    const auto inside = [](const EngineRect& r, const EngineRect& box) {
        return r.left >= box.left && r.top >= box.top && r.right <= box.right && r.bottom <= box.bottom;
    };
    // The pixels each rectangle was asked for: a joined one adds no more
    // than `slack` to those of all it took in.
    std::vector<int64_t> needed(rects.size());
    for (size_t i = 0; i < rects.size(); ++i)
        needed[i] = area(rects[i]);
    // Bounded: each join takes one rectangle away at least.
    bool joined = true;
    while (joined && rects.size() > 1) {
        joined = false;
        for (size_t i = 0; i < rects.size() && !joined; ++i)
            for (size_t j = i + 1; j < rects.size() && !joined; ++j) {
                const EngineRect& a = rects[i];
                const EngineRect& b = rects[j];
                const EngineRect box{std::min(a.left, b.left), std::min(a.top, b.top),
                                     std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
                int64_t asked = 0;
                bool clean = true;
                for (size_t k = 0; k < rects.size() && clean; ++k) {
                    if (!meets(rects[k], box))
                        continue;
                    clean = inside(rects[k], box);
                    asked += needed[k];
                }
                if (!clean || area(box) - asked > slack)
                    continue;
                size_t kept = 0;
                for (size_t k = 0; k < rects.size(); ++k)
                    if (!meets(rects[k], box)) {
                        rects[kept] = rects[k];
                        needed[kept++] = needed[k];
                    }
                rects.resize(kept);
                needed.resize(kept);
                rects.push_back(box);
                needed.push_back(asked);
                joined = true;
            }
    }
}

std::vector<EngineRect> DisjointCover(const std::vector<EngineRect>& rects, const EngineRect& view,
                                      int32_t cell) {
    return DisjointCover(rects, view, cell, view.left, view.top);
}

std::vector<EngineRect> DisjointCover(const std::vector<EngineRect>& rects, const EngineRect& view,
                                      int32_t cell, int32_t gridX, int32_t gridY) {
    std::vector<EngineRect> out;
    if (rects.empty() || view.left >= view.right || view.top >= view.bottom || cell <= 0)
        return out;
    // The cells' edges: those of the rectangles themselves while they are
    // few, else a grid of `cell` pixels (the rectangles rounded out to it).
    std::vector<int32_t> xs, ys;
    const auto clipped = [&view](const EngineRect& r) {
        return EngineRect{std::max(r.left, view.left), std::max(r.top, view.top),
                          std::min(r.right, view.right), std::min(r.bottom, view.bottom)};
    };
    constexpr size_t kExactUpTo = 48;
    if (rects.size() <= kExactUpTo) {
        xs = {view.left, view.right};
        ys = {view.top, view.bottom};
        for (const EngineRect& r : rects) {
            const EngineRect c = clipped(r);
            if (c.left >= c.right || c.top >= c.bottom)
                continue;
            xs.insert(xs.end(), {c.left, c.right});
            ys.insert(ys.end(), {c.top, c.bottom});
        }
        std::sort(xs.begin(), xs.end());
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
        std::sort(ys.begin(), ys.end());
        ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    } else {
        // The view's edges, and the grid's lines between them.
        const auto lines = [cell](std::vector<int32_t>& edges, int32_t from, int32_t to, int32_t through) {
            edges.push_back(from);
            int64_t offset = (int64_t(from) - through) % cell;
            if (offset < 0)
                offset += cell;
            for (int64_t v = int64_t(from) - offset + cell; v < to; v += cell)
                edges.push_back(int32_t(v));
            edges.push_back(to);
        };
        lines(xs, view.left, view.right, gridX);
        lines(ys, view.top, view.bottom, gridY);
    }
    const int32_t w = int32_t(xs.size()) - 1, h = int32_t(ys.size()) - 1;
    // The first cell edge at or below v, and the cell ending at or after v.
    const auto first = [](const std::vector<int32_t>& e, int32_t v) {
        return int32_t(std::upper_bound(e.begin(), e.end(), v) - e.begin()) - 1;
    };
    const auto last = [](const std::vector<int32_t>& e, int32_t v) {
        return int32_t(std::lower_bound(e.begin(), e.end(), v) - e.begin()) - 1;
    };
    std::vector<uint8_t> marked(size_t(w) * size_t(h), 0);
    for (const EngineRect& r : rects) {
        const EngineRect c = clipped(r);
        if (c.left >= c.right || c.top >= c.bottom)
            continue;
        for (int32_t cy = first(ys, c.top); cy <= last(ys, c.bottom); ++cy)
            for (int32_t cx = first(xs, c.left); cx <= last(xs, c.right); ++cx)
                marked[size_t(cy) * size_t(w) + size_t(cx)] = 1;
    }
    // Runs of marked cells row by row; a run like one of the row above
    // extends it downwards.
    std::vector<size_t> open, next;
    for (int32_t cy = 0; cy < h; ++cy) {
        next.clear();
        for (int32_t cx = 0; cx < w;) {
            if (!marked[size_t(cy) * size_t(w) + size_t(cx)]) {
                ++cx;
                continue;
            }
            int32_t end = cx;
            while (end < w && marked[size_t(cy) * size_t(w) + size_t(end)])
                ++end;
            const int32_t left = xs[size_t(cx)], right = xs[size_t(end)];
            const int32_t top = ys[size_t(cy)], bottom = ys[size_t(cy) + 1];
            AddRun(out, open, next, {left, top, right, bottom});
            cx = end;
        }
        open.swap(next);
    }
    return out;
}

std::vector<EngineRect> CoverWithout(const EngineRect& r, const std::vector<EngineRect>& holes) {
    std::vector<EngineRect> out;
    if (r.left >= r.right || r.top >= r.bottom)
        return out;
    std::vector<int32_t> xs{r.left, r.right}, ys{r.top, r.bottom};
    // Only the holes in r matter.
    std::vector<EngineRect> in;
    for (const EngineRect& h : holes) {
        if (!RectsMeet(h, r))
            continue;
        in.push_back(h);
        xs.insert(xs.end(), {std::max(h.left, r.left), std::min(h.right, r.right)});
        ys.insert(ys.end(), {std::max(h.top, r.top), std::min(h.bottom, r.bottom)});
    }
    if (in.empty())
        return {r};
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    const auto inHole = [&in](int32_t x, int32_t y) {
        return std::any_of(in.begin(), in.end(), [x, y](const EngineRect& h) {
            return x >= h.left && x < h.right && y >= h.top && y < h.bottom;
        });
    };
    std::vector<size_t> open, next;
    for (size_t cy = 0; cy + 1 < ys.size(); ++cy) {
        next.clear();
        for (size_t cx = 0; cx + 1 < xs.size();) {
            if (inHole(xs[cx], ys[cy])) {
                ++cx;
                continue;
            }
            size_t end = cx + 1;
            while (end + 1 < xs.size() && !inHole(xs[end], ys[cy]))
                ++end;
            const int32_t left = xs[cx], right = xs[end], top = ys[cy], bottom = ys[cy + 1];
            AddRun(out, open, next, {left, top, right, bottom});
            cx = end;
        }
        open.swap(next);
    }
    return out;
}

bool StillPiece::SameAs(const StillPiece& o, int32_t dx, int32_t dy) const {
    const bool placed = kind == 1 && mode == kItemSpriteF;
    for (size_t i = 0; i < 4; ++i) {
        const float shift = placed ? float(i % 2 == 0 ? dx : dy) : 0.0f;
        if (Bits(extra[i] + shift) != Bits(o.extra[i]))
            return false;
    }
    return kind == o.kind && mode == o.mode && stateBlock == o.stateBlock && flags == o.flags &&
           colour == o.colour && orderKey == o.orderKey && texture == o.texture &&
           rect.left + dx == o.rect.left && rect.right + dx == o.rect.right && rect.top + dy == o.rect.top &&
           rect.bottom + dy == o.rect.bottom && sort == o.sort && params == o.params;
}

uint64_t StillPiece::Hash(int32_t dx, int32_t dy) const {
    // Enough to tell pieces apart; SameAs compares the rest.
    uint64_t h = Mix(uint64_t(kind) << 32 | texture,
                     uint64_t(uint32_t(rect.left + dx)) << 32 | uint32_t(rect.top + dy));
    return Mix(h, uint64_t(uint32_t(sort[0])) << 32 | (uint32_t(sort[1]) ^ colour));
}

void StillPicture::Diff(std::vector<StillPiece>& now, int32_t dx, int32_t dy, const EngineRect& view,
                        std::vector<EngineRect>& dirty) {
    // Most pieces come back as they were, in the same order: walked side by
    // side, a piece come or gone on the way skipped (noted) while the two
    // lists meet again within a few pieces; the rest compared by lookup.
    constexpr size_t kAhead = 4;
    size_t i0 = 0, j0 = 0;
    const auto same = [&](size_t i, size_t j) {
        return i < kept_.size() && j < now.size() && kept_[i].SameAs(now[j], dx, dy);
    };
    const auto gone = [&](size_t i) {
        const EngineRect& r = kept_[i].rect;
        dirty.push_back({r.left + dx, r.top + dy, r.right + dx, r.bottom + dy});
    };
    while (i0 < kept_.size() && j0 < now.size()) {
        if (same(i0, j0)) {
            ++i0, ++j0;
            continue;
        }
        size_t skip = 1;
        for (; skip <= kAhead; ++skip) {
            if (same(i0 + skip, j0)) {
                for (size_t k = 0; k < skip; ++k)
                    gone(i0 + k);
                i0 += skip;
                break;
            }
            if (same(i0, j0 + skip)) {
                for (size_t k = 0; k < skip; ++k)
                    dirty.push_back(now[j0 + k].rect);
                j0 += skip;
                break;
            }
        }
        if (skip > kAhead)
            break;
    }
    // The rest of the kept pieces by hash, in a table of twice their count
    // or more (probed in turn from the hash's low bits): the first of those
    // with the hash, each linked to the next (pieces alike, such as two
    // equal trees on one place, are matched in their order).
    const size_t rest = kept_.size() - i0;
    index_.assign(std::bit_ceil(std::max<size_t>(16, 2 * rest)), {0, kEmpty});
    sameHash_.assign(kept_.size(), kEmpty);
    const size_t mask = index_.size() - 1;
    for (size_t i = kept_.size(); i-- > i0;) {
        const uint64_t h = kept_[i].Hash(dx, dy);
        size_t at = size_t(h) & mask;
        while (index_[at].second != kEmpty && index_[at].first != h)
            at = (at + 1) & mask;
        sameHash_[i] = index_[at].second;
        index_[at] = {h, uint32_t(i)};
    }
    matched_.assign(kept_.size(), 0);
    // The first kept piece not matched yet that p is, or kNone.
    const auto lookup = [&](const StillPiece& p) {
        const uint64_t h = p.Hash(0, 0);
        size_t at = size_t(h) & mask;
        while (index_[at].second != kEmpty && index_[at].first != h)
            at = (at + 1) & mask;
        for (uint32_t i = index_[at].second; i != kEmpty; i = sameHash_[i])
            if (!matched_[i] && kept_[i].SameAs(p, dx, dy))
                return i;
        return kNone;
    };
    met_.assign(kept_.size(), 0);
    // By cell of the view, the pieces drawn there so far (by their place
    // in the last order): a piece drawn after one that came after it last
    // time and that it overlaps in the view swapped places with it.
    constexpr int32_t kCell = 32;
    const int32_t w = std::max(0, (view.right - view.left + kCell - 1) / kCell);
    const int32_t h = std::max(0, (view.bottom - view.top + kCell - 1) / kCell);
    for (std::vector<uint32_t>& cell : placed_)
        cell.clear();
    placed_.resize(size_t(w) * size_t(h));
    for (size_t j = j0; j < now.size(); ++j) {
        const StillPiece& p = now[j];
        const uint32_t i = lookup(p);
        if (i == kNone) {
            dirty.push_back(p.rect);
            continue;
        }
        matched_[i] = 1;
        const int32_t l = std::max(p.rect.left, view.left), t = std::max(p.rect.top, view.top);
        const int32_t r = std::min(p.rect.right, view.right), b = std::min(p.rect.bottom, view.bottom);
        if (l >= r || t >= b)
            continue;
        // Where the two overlap they are drawn again in the new order.
        const EngineRect seen{l, t, r, b};
        for (int32_t cy = (t - view.top) / kCell; cy <= (b - 1 - view.top) / kCell; ++cy)
            for (int32_t cx = (l - view.left) / kCell; cx <= (r - 1 - view.left) / kCell; ++cx) {
                std::vector<uint32_t>& cell = placed_[size_t(cy) * size_t(w) + size_t(cx)];
                for (uint32_t k : cell) {
                    // Each pair once, however many cells they share.
                    if (k < i || met_[k] == j + 1)
                        continue;
                    met_[k] = j + 1;
                    const EngineRect& o = kept_[k].rect;
                    const EngineRect both{std::max(seen.left, o.left + dx), std::max(seen.top, o.top + dy),
                                          std::min(seen.right, o.right + dx),
                                          std::min(seen.bottom, o.bottom + dy)};
                    if (both.left < both.right && both.top < both.bottom)
                        dirty.push_back(both);
                }
                cell.push_back(i);
            }
    }
    for (size_t i = i0; i < kept_.size(); ++i)
        if (!matched_[i])
            gone(i);
    kept_.swap(now);
}
