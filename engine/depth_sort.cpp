#include "engine/depth_sort.h"

#include "engine/draw_order_rules.h"
#include "engine/rank_set.h"

#include <algorithm>
#include <array>
#include <bit>
#include <numeric>
#include <unordered_map>

namespace depth_sort_detail {

// An item in the order the sweep meets them: by first diagonal, then in
// the total order.
struct Entry {
    SortKey k;
    uint32_t slot; // in the caller's list
    uint32_t rank; // in the total order
};

// What the sweep needs of an item when it leaves, kept in leaving order so
// that the sweep reads them in sequence.
struct Leaving {
    int32_t x1, y1, x2, y2;
    uint32_t rank, slot;
};

// How many present items have their x1, x2, y1 or y2 at one coordinate.
struct EdgeCount {
    uint32_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// Of the placed items present on a diagonal, by rank: the one that comes
// latest in the order among those below a rank, as a tree over the ranks
// whose nodes hold the rank of their latest member. The order's labels
// say which comes later; spreading them out again keeps their order, so
// the tree stays right.
class LatestByRank {
public:
    void Reset(uint32_t n) {
        leaves_ = std::bit_ceil(std::max(n, 1u));
        node_.assign(2 * size_t(leaves_), kNone);
    }
    // Sets or clears the member of a rank.
    template <typename LabelOf>
    void Set(uint32_t rank, bool member, LabelOf label) {
        size_t at = leaves_ + size_t(rank);
        node_[at] = member ? rank : kNone;
        for (at /= 2; at >= 1; at /= 2)
            node_[at] = Later(node_[2 * at], node_[2 * at + 1], label);
    }
    // The latest member below the rank, or kNone.
    template <typename LabelOf>
    uint32_t Below(uint32_t rank, LabelOf label) const {
        uint32_t best = kNone;
        for (size_t lo = leaves_, hi = leaves_ + size_t(rank); lo < hi; lo /= 2, hi /= 2) {
            if (lo & 1)
                best = Later(best, node_[lo++], label);
            if (hi & 1)
                best = Later(best, node_[--hi], label);
        }
        return best;
    }
    static constexpr uint32_t kNone = UINT32_MAX;

private:
    template <typename LabelOf>
    static uint32_t Later(uint32_t a, uint32_t b, LabelOf label) {
        if (a == kNone)
            return b;
        if (b == kNone)
            return a;
        return label(b) > label(a) ? b : a;
    }
    uint32_t leaves_ = 1;
    std::vector<uint32_t> node_;
};

// Up to this many items the total order is found by a comparison sort.
constexpr uint32_t kComparisonSortItems = 1024;

} // namespace depth_sort_detail

// What one sort needs, kept by the sorter between sorts so that its room is
// allocated once and the sorts of unchanged diagonals are taken again.
struct Engine::DepthSortScratch {
    using LatestByRank = depth_sort_detail::LatestByRank;
    using Entry = depth_sort_detail::Entry;
    using Leaving = depth_sort_detail::Leaving;
    using EdgeCount = depth_sort_detail::EdgeCount;

    std::vector<uint64_t> packed, packedSwap; // rank keys with the slot in the low bits
    std::vector<uint32_t> counts;             // radix sort digit counts
    std::vector<uint32_t> byRank;             // slots in the total order
    std::vector<uint32_t> rank;               // by slot
    std::vector<uint32_t> firstDiagonal;      // by rank
    std::vector<uint32_t> starting;           // slots by first diagonal, in rank order
    std::vector<Entry> entries;               // in the order of starting
    std::vector<uint32_t> rankEntry;          // entry by rank
    std::vector<Leaving> ending;              // items by last diagonal
    std::vector<EdgeCount> edges;             // by coordinate
    std::vector<uint32_t> slotEntry;          // entry by slot
    std::vector<uint32_t> bucket;
    std::vector<int32_t> next;    // the order so far as a list of entries
    std::vector<uint64_t> label;  // by entry: ascending along the order
    std::vector<uint8_t> leading; // by entry: placed after the whole order
    LatestByRank latest;          // the placed present items
    RankSet present;              // ranks of present items
    RankSet presentSlots;         // slots of present items, while kept
    // The full sorts of crowded diagonals, by diagonal: the items' keys in
    // queue order (screen tops taken from the first one's, so that a
    // scrolled view matches) and the order the rules sort them into, kept
    // between sorts. Most diagonals of a map view hold the same unchanging
    // sprites frame after frame; only those the vehicles cross change.
    struct Memo {
        std::vector<SortKey> keys;
        std::vector<uint32_t> order;
        uint64_t used = 0;
    };
    std::unordered_map<int32_t, Memo> memos;
    uint64_t generation = 0;
    std::vector<uint32_t> sortedBucket;
};

namespace depth_sort_detail {

using Engine::DepthSortScratch;

// Past this many memos, every kMemoAge sorts those unused for as many sorts
// are dropped.
constexpr size_t kMemoLimit = 1024;
constexpr uint64_t kMemoAge = 16;

// The total order's test: true when a comes before b regardless of queue
// order.
bool KeyLess(const SortKey& a, const SortKey& b) {
    if (a.orderKey != b.orderKey)
        return a.orderKey > b.orderKey;
    const int64_t sa = int64_t(a.x2) + a.y2, sb = int64_t(b.x2) + b.y2;
    if (sa != sb)
        return sa > sb;
    return a.top > b.top;
}

// True when the rules order a pair otherwise than the total order does.
bool Disagree(const SortKey& a, const SortKey& b) {
    return DrawOrderRules::Less(a, b) != KeyLess(a, b) || DrawOrderRules::Less(b, a) != KeyLess(b, a);
}

// Sorts sc.packed ascending by the bits above slotBits (the slot bits are
// in order already).
void RadixSort(int totalBits, int slotBits, uint32_t n, DepthSortScratch& sc) {
    // Least significant digit first, in as few passes of up to 13 bits
    // as the key needs; the slot bits are already in order, so the
    // passes start above them. A digit is no wider than the count of
    // items needs: a few items would spend their time clearing and
    // summing thousands of empty counts.
    constexpr int kMaxDigit = 13;
    const int maxDigit = std::clamp(int(std::bit_width(uint64_t(n))) + 1, 4, kMaxDigit);
    const int keyBitsTotal = totalBits - slotBits;
    const int passes = (keyBitsTotal + maxDigit - 1) / maxDigit;
    const int digit = passes == 0 ? 0 : (keyBitsTotal + passes - 1) / passes;
    const uint64_t digitMask = (uint64_t(1) << digit) - 1;
    sc.counts.resize(size_t(digitMask) + 2);
    for (int pass = 0, shift = slotBits; pass < passes; ++pass, shift += digit) {
        std::fill(sc.counts.begin(), sc.counts.end(), 0);
        for (uint64_t v : sc.packed)
            ++sc.counts[((v >> shift) & digitMask) + 1];
        for (size_t i = 1; i < sc.counts.size(); ++i)
            sc.counts[i] += sc.counts[i - 1];
        for (uint64_t v : sc.packed)
            sc.packedSwap[sc.counts[(v >> shift) & digitMask]++] = v;
        sc.packed.swap(sc.packedSwap);
    }
}

// The total order of items whose edges touch no other's: a larger order
// key first, then a larger x2 + y2, then a larger screen top, then queue
// order. Fills byRank and rank.
void RankItems(const SortKey* keys, uint32_t n, DepthSortScratch& sc) {
    uint32_t keyMin = UINT32_MAX, keyMax = 0;
    int64_t sumMin = INT64_MAX, sumMax = INT64_MIN, topMin = INT64_MAX, topMax = INT64_MIN;
    for (uint32_t s = 0; s < n; ++s) {
        const SortKey& k = keys[s];
        keyMin = std::min(keyMin, k.orderKey), keyMax = std::max(keyMax, k.orderKey);
        const int64_t sum = int64_t(k.x2) + k.y2;
        sumMin = std::min(sumMin, sum), sumMax = std::max(sumMax, sum);
        topMin = std::min(topMin, int64_t(k.top)), topMax = std::max(topMax, int64_t(k.top));
    }
    const int keyBits = std::bit_width(uint64_t(keyMax - keyMin));
    const int sumBits = std::bit_width(uint64_t(sumMax - sumMin));
    const int topBits = std::bit_width(uint64_t(topMax - topMin));
    const int slotBits = std::bit_width(uint64_t(n));
    sc.byRank.resize(n);
    sc.rank.resize(n);
    if (keyBits + sumBits + topBits + slotBits <= 64) {
        // Distances from the largest value, packed above the slot: one
        // unsigned number per item whose ascending order is the total order.
        const int totalBits = keyBits + sumBits + topBits + slotBits;
        sc.packed.resize(n);
        sc.packedSwap.resize(n);
        for (uint32_t s = 0; s < n; ++s) {
            const SortKey& k = keys[s];
            uint64_t v = uint64_t(keyMax - k.orderKey);
            v = (v << sumBits) | uint64_t(sumMax - (int64_t(k.x2) + k.y2));
            v = (v << topBits) | uint64_t(topMax - k.top);
            sc.packed[s] = (v << slotBits) | s;
        }
        // Few items compare faster than a radix sort clears and sums its
        // digit counts; the values are unique, so both give one order.
        if (n <= kComparisonSortItems) {
            std::sort(sc.packed.begin(), sc.packed.end());
        } else {
            RadixSort(totalBits, slotBits, n, sc);
        }
        const uint64_t slotMask = (uint64_t(1) << slotBits) - 1;
        for (uint32_t r = 0; r < n; ++r)
            sc.byRank[r] = uint32_t(sc.packed[r] & slotMask);
    } else {
        for (uint32_t s = 0; s < n; ++s)
            sc.byRank[s] = s;
        std::stable_sort(sc.byRank.begin(), sc.byRank.end(),
                         [keys](uint32_t a, uint32_t b) { return KeyLess(keys[a], keys[b]); });
    }
    for (uint32_t r = 0; r < n; ++r)
        sc.rank[sc.byRank[r]] = r;
}

// Puts the values value(0..n-1) into out grouped by diagonal(i) in
// [0, span), the groups in diagonal order; values keep the order of i. A
// count per diagonal while the diagonals are few beside the items, else a
// sort of (diagonal, i): a few items spread wide would spend their time
// clearing and summing empty counts.
template <typename Diagonal, typename Value, typename Out>
void GroupByDiagonal(uint32_t n, size_t span, Diagonal diagonal, Value value, DepthSortScratch& sc,
                     std::vector<Out>& out) {
    out.resize(n);
    if (span <= 4 * size_t(n) + 64) {
        std::vector<uint32_t>& at = sc.counts;
        at.assign(span + 1, 0);
        for (uint32_t i = 0; i < n; ++i)
            ++at[diagonal(i) + 1];
        for (size_t d = 1; d <= span; ++d)
            at[d] += at[d - 1];
        for (uint32_t i = 0; i < n; ++i)
            out[at[diagonal(i)]++] = value(i);
        return;
    }
    sc.packedSwap.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        sc.packedSwap[i] = uint64_t(diagonal(i)) << 32 | i;
    std::sort(sc.packedSwap.begin(), sc.packedSwap.end());
    for (uint32_t k = 0; k < n; ++k)
        out[k] = value(uint32_t(sc.packedSwap[k]));
}

bool SameKey(const SortKey& a, const SortKey& b) {
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 && a.flags == b.flags &&
           a.orderKey == b.orderKey && a.top == b.top;
}

// Puts sc.bucket (entries in queue order) into the order the rules sort
// them into with SortByDrawOrder, reusing the sort of the same diagonal
// when its items came back alike.
void SortBucket(int32_t diagonal, const Entry* entries, DepthSortScratch& sc) {
    const size_t n = sc.bucket.size();
    const uint32_t* const bucket = sc.bucket.data();
    const int32_t base = n != 0 ? entries[bucket[0]].k.top : 0;
    DepthSortScratch::Memo& memo = sc.memos[diagonal];
    memo.used = sc.generation;
    bool same = memo.keys.size() == n;
    for (size_t i = 0; i < n && same; ++i) {
        SortKey k = entries[bucket[i]].k;
        k.top -= base;
        same = SameKey(k, memo.keys[i]);
    }
    if (!same) {
        memo.keys.resize(n);
        for (size_t i = 0; i < n; ++i) {
            memo.keys[i] = entries[bucket[i]].k;
            memo.keys[i].top -= base;
        }
        memo.order.resize(n);
        std::iota(memo.order.begin(), memo.order.end(), 0u);
        const SortKey* const k = memo.keys.data();
        Engine::SortByDrawOrder(memo.order.data(), n,
                                [k](uint32_t a, uint32_t b) { return DrawOrderRules::Less(k[a], k[b]); });
    }
    sc.sortedBucket.resize(n);
    for (size_t i = 0; i < n; ++i)
        sc.sortedBucket[i] = bucket[memo.order[i]];
    sc.bucket.swap(sc.sortedBucket);
}

// Whether the rules and the total order disagree on the present pairs that
// share an edge. While they agree, a pair that comes is checked alone, and
// one that goes leaves the others agreeing; while they disagree, one that
// goes may have been the only such pair.
enum class EdgePairs { kUnknown, kAgree, kDisagree };

// One sort: the sweep over the diagonals, from the lowest up, that builds
// the order as a list of entries.
class DiagonalSweep {
public:
    DiagonalSweep(const SortKey* keys, uint32_t n, DepthSortScratch& sc) : keys_(keys), n_(n), sc_(sc) {}

    void Run(std::vector<uint32_t>& order) {
        Prepare();
        Start();
        // The diagonals where items start, in order; the others change
        // nothing.
        for (uint32_t b0 = 0, b1; b0 < n_; b0 = b1) {
            const int32_t d = Diagonal(entries_[b0].k);
            for (b1 = b0 + 1; b1 < n_ && Diagonal(entries_[b1].k) == d; ++b1) {
            }
            LeaveBefore(d);
            for (uint32_t i = b0; i < b1; ++i)
                Enter(i);
            if (touching_ != 0 && pairs_ == EdgePairs::kUnknown && Few())
                pairs_ = AnyDisagreeing() ? EdgePairs::kDisagree : EdgePairs::kAgree;
            if (touching_ == 0 || pairs_ == EdgePairs::kAgree)
                PlaceByRank(b0, b1);
            else
                PlaceByFullSort(d, b0, b1);
        }
        order.reserve(n_);
        for (int32_t i = head_; i >= 0; i = sc_.next[size_t(i)])
            order.push_back(entries_[i].slot);
        ClearEdges();
    }

private:
    static int32_t Diagonal(const SortKey& k) { return k.x1 - k.y2; }

    // Ranks the items and lays them out by first and by last diagonal.
    void Prepare() {
        int32_t highest = INT32_MIN, coordMax = INT32_MIN;
        for (uint32_t s = 0; s < n_; ++s) {
            const SortKey& k = keys_[s];
            lowest_ = std::min(lowest_, k.x1 - k.y2);
            highest = std::max(highest, k.x2 - k.y1);
            coordMin_ = std::min({coordMin_, k.x1, k.y1});
            coordMax = std::max({coordMax, k.x2, k.y2});
        }
        const size_t span = size_t(int64_t(highest) - lowest_) + 1;

        RankItems(keys_, n_, sc_);
        // First diagonals by rank, read once.
        sc_.firstDiagonal.resize(n_);
        for (uint32_t r = 0; r < n_; ++r)
            sc_.firstDiagonal[r] = uint32_t(Diagonal(keys_[sc_.byRank[r]]) - lowest_);
        GroupByDiagonal(
            n_, span, [&](uint32_t r) { return size_t(sc_.firstDiagonal[r]); },
            [&](uint32_t r) { return sc_.byRank[r]; }, sc_, sc_.starting);
        sc_.entries.resize(n_);
        sc_.rankEntry.resize(n_);
        sc_.slotEntry.resize(n_);
        for (uint32_t i = 0; i < n_; ++i) {
            const uint32_t slot = sc_.starting[i];
            sc_.entries[i] = {keys_[slot], slot, sc_.rank[slot]};
            sc_.rankEntry[sc_.rank[slot]] = i;
            sc_.slotEntry[slot] = i;
        }
        entries_ = sc_.entries.data();
        GroupByDiagonal(
            n_, span, [&](uint32_t i) { return size_t(entries_[i].k.x2 - entries_[i].k.y1 - lowest_); },
            [&](uint32_t i) {
                const Entry& x = entries_[i];
                return Leaving{x.k.x1, x.k.y1, x.k.x2, x.k.y2, x.rank, x.slot};
            },
            sc_, sc_.ending);

        // Counts by coordinate, and from them the ordered pairs of present
        // items (a, b) that share an edge coordinate, a.x1 on b.x2 or a.y1
        // on b.y2: where there are none, the rules reduce to the total
        // order. The table is all zero between sorts: only the entries of
        // the items' coordinates are cleared after, not the whole range.
        const size_t coordSpan = size_t(int64_t(coordMax) - coordMin_) + 1;
        if (sc_.edges.size() < coordSpan)
            sc_.edges.resize(coordSpan);
        table_ = sc_.edges.data();

        sc_.present.Reset(n_);
        sc_.presentSlots.Reset(n_);
        sc_.next.resize(n_);
        sc_.label.resize(n_);
        sc_.leading.assign(n_, 0);
        sc_.latest.Reset(n_);
    }

    // The order starts with the first queued item of the first diagonal;
    // the rest of that diagonal is merged in behind it like any later one.
    void Start() {
        for (uint32_t i = 1; i < n_ && Diagonal(entries_[i].k) == lowest_; ++i)
            if (entries_[i].slot < entries_[seed_].slot)
                seed_ = i;
        InsertAfter(-1, seed_);
        SetLatest(seed_, true);
    }

    EdgeCount& Edge(int32_t v) const { return table_[uint32_t(v - coordMin_)]; }
    template <typename Key>
    uint64_t PairsWith(const Key& k) const {
        return uint64_t(Edge(k.x1).x2) + Edge(k.x2).x1 + Edge(k.y1).y2 + Edge(k.y2).y1;
    }
    // Checking a few shared edges is cheaper than the full sort; many (a
    // crowded town) go straight to it.
    bool Few() const { return touching_ <= 2 * uint64_t(std::bit_width(presentCount_)) + 4; }

    // Items whose last diagonal lies before d leave.
    void LeaveBefore(int32_t d) {
        for (; leaving_ < n_ && sc_.ending[leaving_].x2 - sc_.ending[leaving_].y1 < d; ++leaving_) {
            const Leaving& k = sc_.ending[leaving_];
            --Edge(k.x1).x1, --Edge(k.x2).x2, --Edge(k.y1).y1, --Edge(k.y2).y2;
            const uint64_t lost = PairsWith(k);
            touching_ -= lost;
            if (touching_ == 0)
                pairs_ = EdgePairs::kAgree;
            else if (lost != 0 && pairs_ == EdgePairs::kDisagree)
                pairs_ = EdgePairs::kUnknown;
            sc_.present.Erase(k.rank);
            sc_.latest.Set(k.rank, false, LabelOfRank());
            if (slotsKept_)
                sc_.presentSlots.Erase(k.slot);
            --presentCount_;
        }
    }

    // Entry i comes on its first diagonal.
    void Enter(uint32_t i) {
        const Entry& x = entries_[i];
        const SortKey& k = x.k;
        const uint64_t met = PairsWith(k);
        touching_ += met;
        ++Edge(k.x1).x1, ++Edge(k.x2).x2, ++Edge(k.y1).y1, ++Edge(k.y2).y2;
        sc_.present.Insert(x.rank);
        if (slotsKept_)
            sc_.presentSlots.Insert(x.slot);
        ++presentCount_;
        if (met != 0 && pairs_ == EdgePairs::kAgree) {
            pairs_ = EdgePairs::kUnknown;
            if (Few()) {
                GatherPresent();
                pairs_ = DisagreesWithPresent(i) ? EdgePairs::kDisagree : EdgePairs::kAgree;
            }
        }
    }

    // The present items as entries, in rank order.
    void GatherPresent() {
        sc_.bucket.clear();
        sc_.present.ForEach([&](uint32_t r) { sc_.bucket.push_back(sc_.rankEntry[r]); });
    }

    // The full sort takes the present items in queue order, from a set of
    // their slots that is kept only through stretches of diagonals that
    // need it (a crowded town), and built again from the ranks after.
    void KeepSlots(bool keep) {
        if (keep == slotsKept_)
            return;
        sc_.present.ForEach([&](uint32_t r) {
            if (keep)
                sc_.presentSlots.Insert(sc_.byRank[r]);
            else
                sc_.presentSlots.Erase(sc_.byRank[r]);
        });
        slotsKept_ = keep;
    }

    // True when the rules order entry ia and a present item that shares an
    // edge with it otherwise than the total order does.
    bool DisagreesWithPresent(uint32_t ia) const {
        const SortKey& a = entries_[ia].k;
        for (uint32_t ib : sc_.bucket) {
            const SortKey& b = entries_[ib].k;
            if (ib != ia && (a.x1 == b.x2 || a.y1 == b.y2 || b.x1 == a.x2 || b.y1 == a.y2) && Disagree(a, b))
                return true;
        }
        return false;
    }

    // True when some present pair that shares an edge coordinate is
    // ordered by the rules otherwise than by the total order.
    bool AnyDisagreeing() {
        GatherPresent();
        for (uint32_t ia : sc_.bucket) {
            const SortKey& a = entries_[ia].k;
            if (Edge(a.x1).x2 + Edge(a.y1).y2 == 0)
                continue;
            for (uint32_t ib : sc_.bucket) {
                const SortKey& b = entries_[ib].k;
                if (ib != ia && (a.x1 == b.x2 || a.y1 == b.y2) && Disagree(a, b))
                    return true;
            }
        }
        return false;
    }

    // The label of the entry of a rank, for the tree of the latest.
    struct RankLabels {
        const DepthSortScratch* sc;
        uint64_t operator()(uint32_t r) const { return sc->label[sc->rankEntry[r]]; }
    };
    RankLabels LabelOfRank() const { return {&sc_}; }
    void SetLatest(uint32_t i, bool member) { sc_.latest.Set(entries_[i].rank, member, LabelOfRank()); }

    // Labels tell which of two entries comes first in the order: spread
    // out, each new one between its neighbours', all spread out again when
    // two neighbours have none left between them.
    static constexpr uint64_t kLabelGap = uint64_t(1) << 32;
    void Relabel() {
        uint64_t l = 0;
        for (int32_t i = head_; i >= 0; i = sc_.next[size_t(i)])
            sc_.label[size_t(i)] = l += kLabelGap;
    }
    void InsertAfter(int32_t at, uint32_t i) {
        if (at < 0) {
            head_ = tail_ = int32_t(i);
            sc_.next[i] = -1;
            sc_.label[i] = kLabelGap;
            return;
        }
        const int32_t after = sc_.next[size_t(at)];
        if (after >= 0 && sc_.label[size_t(after)] - sc_.label[size_t(at)] < 2)
            Relabel();
        const uint64_t low = sc_.label[size_t(at)];
        sc_.label[i] = after < 0 ? low + kLabelGap : low + (sc_.label[size_t(after)] - low) / 2;
        sc_.next[i] = after;
        sc_.next[size_t(at)] = int32_t(i);
        if (at == tail_)
            tail_ = int32_t(i);
    }

    // Places the diagonal's new entries b0..b1 in rank order: each goes
    // after the latest placed one below it, or after the whole order when
    // only new ones are below it (those join the tree after).
    void PlaceByRank(uint32_t b0, uint32_t b1) {
        for (uint32_t i = b0; i < b1; ++i) {
            if (i == seed_)
                continue;
            const int64_t before = sc_.present.Below(entries_[i].rank);
            if (before < 0 || sc_.leading[sc_.rankEntry[size_t(before)]]) {
                InsertAfter(tail_, i);
                sc_.leading[i] = 1;
                continue;
            }
            // The item just below is placed, so the tree holds one.
            const uint32_t latest = sc_.latest.Below(entries_[i].rank, LabelOfRank());
            InsertAfter(int32_t(sc_.rankEntry[latest != LatestByRank::kNone ? latest : uint32_t(before)]), i);
            SetLatest(i, true);
        }
        for (uint32_t i = b0; i < b1; ++i)
            if (sc_.leading[i]) {
                sc_.leading[i] = 0;
                SetLatest(i, true);
            }
        if (slotsKept_ && ++sinceFullSort_ > kKeepSlots)
            KeepSlots(false);
    }

    // The diagonal's items in queue order, sorted by the full rules, then
    // walked with an insertion point that starts at the end; the items new
    // here (from b0 on) are placed. The insertion point goes to the first
    // placed item met, then only ever on to a later one: a new item comes
    // after every placed one the rules put before it, also where an
    // earlier diagonal ordered two of those otherwise.
    void PlaceByFullSort(int32_t d, uint32_t b0, uint32_t b1) {
        KeepSlots(true);
        sinceFullSort_ = 0;
        sc_.bucket.clear();
        sc_.presentSlots.ForEach([&](uint32_t slot) { sc_.bucket.push_back(sc_.slotEntry[slot]); });
        SortBucket(d, entries_, sc_);
        int32_t at = tail_;
        bool metPlaced = false;
        for (uint32_t i : sc_.bucket) {
            if (i >= b0 && i != seed_) {
                InsertAfter(at, i);
                at = int32_t(i);
            } else if (!metPlaced || sc_.label[i] > sc_.label[size_t(at)]) {
                at = int32_t(i);
                metPlaced = true;
            }
        }
        for (uint32_t i = b0; i < b1; ++i)
            if (i != seed_)
                SetLatest(i, true);
    }

    void ClearEdges() {
        for (uint32_t i = 0; i < n_; ++i) {
            const SortKey& k = entries_[i].k;
            Edge(k.x1) = Edge(k.x2) = Edge(k.y1) = Edge(k.y2) = EdgeCount{};
        }
    }

    static constexpr uint32_t kKeepSlots = 8; // diagonals without a full sort

    const SortKey* const keys_;
    const uint32_t n_;
    DepthSortScratch& sc_;
    const Entry* entries_ = nullptr;
    EdgeCount* table_ = nullptr;
    int32_t lowest_ = INT32_MAX;
    int32_t coordMin_ = INT32_MAX;
    uint64_t touching_ = 0;
    EdgePairs pairs_ = EdgePairs::kAgree;
    size_t presentCount_ = 0;
    bool slotsKept_ = false;
    uint32_t sinceFullSort_ = 0;
    int32_t head_ = -1, tail_ = -1;
    uint32_t seed_ = 0;
    uint32_t leaving_ = 0; // the next item to leave, in ending
};

} // namespace depth_sort_detail

namespace Engine {

using depth_sort_detail::DiagonalSweep;
using depth_sort_detail::kMemoAge;
using depth_sort_detail::kMemoLimit;

DepthSorter::DepthSorter() : scratch_(std::make_unique<DepthSortScratch>()) {}
DepthSorter::~DepthSorter() = default;
DepthSorter::DepthSorter(DepthSorter&&) noexcept = default;
DepthSorter& DepthSorter::operator=(DepthSorter&&) noexcept = default;

void DepthSorter::Sort(const SortKey* keys, size_t count, std::vector<uint32_t>& order) {
    order.clear();
    if (count == 0)
        return;
    DepthSortScratch& sc = *scratch_;
    ++sc.generation;
    if (sc.memos.size() > kMemoLimit && sc.generation % kMemoAge == 0)
        std::erase_if(sc.memos, [&sc](const auto& m) { return sc.generation - m.second.used > kMemoAge; });
    DiagonalSweep(keys, uint32_t(count), sc).Run(order);
}

void DepthSortOrder(const SortKey* keys, size_t count, std::vector<uint32_t>& order) {
    DepthSorter().Sort(keys, count, order);
}

} // namespace Engine
