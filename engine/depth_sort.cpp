#include "engine/depth_sort.h"

#include "engine/draw_order_rules.h"
#include "engine/rank_set.h"

#include <algorithm>
#include <array>
#include <bit>
#include <numeric>
#include <unordered_map>

namespace {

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

struct DepthSortScratch {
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

} // namespace

namespace Engine {

void DepthSortOrder(const SortKey* keys, size_t count, std::vector<uint32_t>& order) {
    order.clear();
    if (count == 0)
        return;
    static DepthSortScratch sc;
    const uint32_t n = uint32_t(count);
    ++sc.generation;
    if (sc.memos.size() > kMemoLimit && sc.generation % kMemoAge == 0)
        std::erase_if(sc.memos, [](const auto& m) { return sc.generation - m.second.used > kMemoAge; });

    int32_t lowest = INT32_MAX, highest = INT32_MIN, coordMin = INT32_MAX, coordMax = INT32_MIN;
    for (uint32_t s = 0; s < n; ++s) {
        const SortKey& k = keys[s];
        lowest = std::min(lowest, k.x1 - k.y2);
        highest = std::max(highest, k.x2 - k.y1);
        coordMin = std::min({coordMin, k.x1, k.y1});
        coordMax = std::max({coordMax, k.x2, k.y2});
    }
    const size_t span = size_t(int64_t(highest) - lowest) + 1;

    RankItems(keys, n, sc);
    // First diagonals by rank, read once.
    sc.firstDiagonal.resize(n);
    for (uint32_t r = 0; r < n; ++r) {
        const SortKey& k = keys[sc.byRank[r]];
        sc.firstDiagonal[r] = uint32_t(k.x1 - k.y2 - lowest);
    }
    GroupByDiagonal(
        n, span, [&](uint32_t r) { return size_t(sc.firstDiagonal[r]); },
        [&](uint32_t r) { return sc.byRank[r]; }, sc, sc.starting);
    sc.entries.resize(n);
    sc.rankEntry.resize(n);
    sc.slotEntry.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t slot = sc.starting[i];
        sc.entries[i] = {keys[slot], slot, sc.rank[slot]};
        sc.rankEntry[sc.rank[slot]] = i;
        sc.slotEntry[slot] = i;
    }
    const Entry* const entries = sc.entries.data();
    GroupByDiagonal(
        n, span, [&](uint32_t i) { return size_t(entries[i].k.x2 - entries[i].k.y1 - lowest); },
        [&](uint32_t i) {
            const Entry& x = entries[i];
            return Leaving{x.k.x1, x.k.y1, x.k.x2, x.k.y2, x.rank, x.slot};
        },
        sc, sc.ending);

    // Counts by coordinate, and from them the ordered pairs of present
    // items (a, b) that share an edge coordinate, a.x1 on b.x2 or a.y1 on
    // b.y2: where there are none, the rules reduce to the total order.
    // The table is all zero between sorts: only the entries of the items'
    // coordinates are cleared after, not the whole range.
    const size_t coordSpan = size_t(int64_t(coordMax) - coordMin) + 1;
    if (sc.edges.size() < coordSpan)
        sc.edges.resize(coordSpan);
    EdgeCount* const table = sc.edges.data();
    auto edge = [table, coordMin](int32_t v) -> EdgeCount& { return table[uint32_t(v - coordMin)]; };
    uint64_t touching = 0;
    // Whether the rules and the total order disagree on the present pairs
    // that share an edge. While they agree, a pair that comes is checked
    // alone, and one that goes leaves the others agreeing; while they
    // disagree, one that goes may have been the only such pair.
    enum class Pairs { kUnknown, kAgree, kDisagree } pairs = Pairs::kAgree;
    auto pairsWith = [&](const auto& k) {
        return uint64_t(edge(k.x1).x2) + edge(k.x2).x1 + edge(k.y1).y2 + edge(k.y2).y1;
    };
    size_t presentCount = 0;
    // Checking a few shared edges is cheaper than the full sort; many (a
    // crowded town) go straight to it.
    auto few = [&]() { return touching <= 2 * uint64_t(std::bit_width(presentCount)) + 4; };
    // The present items as entries, in rank order.
    auto gatherPresent = [&]() {
        sc.bucket.clear();
        sc.present.ForEach([&](uint32_t r) { sc.bucket.push_back(sc.rankEntry[r]); });
    };
    // The full sort takes the present items in queue order, from a set of
    // their slots that is kept only through stretches of diagonals that
    // need it (a crowded town), and built again from the ranks after.
    bool slotsKept = false;
    uint32_t sinceFullSort = 0;
    constexpr uint32_t kKeepSlots = 8; // diagonals without a full sort
    auto keepSlots = [&](bool keep) {
        if (keep == slotsKept)
            return;
        sc.present.ForEach([&](uint32_t r) {
            if (keep)
                sc.presentSlots.Insert(sc.byRank[r]);
            else
                sc.presentSlots.Erase(sc.byRank[r]);
        });
        slotsKept = keep;
    };
    // True when the rules order entry ia and a present item that shares an
    // edge with it otherwise than the total order does.
    auto disagreesWithPresent = [&](uint32_t ia) {
        const SortKey& a = entries[ia].k;
        for (uint32_t ib : sc.bucket) {
            const SortKey& b = entries[ib].k;
            if (ib != ia && (a.x1 == b.x2 || a.y1 == b.y2 || b.x1 == a.x2 || b.y1 == a.y2) && Disagree(a, b))
                return true;
        }
        return false;
    };
    // True when some present pair that shares an edge coordinate is ordered
    // by the rules otherwise than by the total order.
    auto anyDisagreeing = [&]() {
        gatherPresent();
        for (uint32_t ia : sc.bucket) {
            const SortKey& a = entries[ia].k;
            if (edge(a.x1).x2 + edge(a.y1).y2 == 0)
                continue;
            for (uint32_t ib : sc.bucket) {
                const SortKey& b = entries[ib].k;
                if (ib != ia && (a.x1 == b.x2 || a.y1 == b.y2) && Disagree(a, b))
                    return true;
            }
        }
        return false;
    };

    sc.present.Reset(n);
    sc.presentSlots.Reset(n);
    sc.next.resize(n);
    sc.label.resize(n);
    sc.leading.assign(n, 0);
    sc.latest.Reset(n);
    const auto labelOfRank = [&](uint32_t r) { return sc.label[sc.rankEntry[r]]; };
    const auto setLatest = [&](uint32_t i, bool member) {
        sc.latest.Set(entries[i].rank, member, labelOfRank);
    };
    int32_t head = -1, tail = -1;
    // Labels tell which of two entries comes first in the order: spread
    // out, each new one between its neighbours', all spread out again when
    // two neighbours have none left between them.
    constexpr uint64_t kLabelGap = uint64_t(1) << 32;
    auto relabel = [&]() {
        uint64_t l = 0;
        for (int32_t i = head; i >= 0; i = sc.next[size_t(i)])
            sc.label[size_t(i)] = l += kLabelGap;
    };
    auto insertAfter = [&](int32_t at, uint32_t i) {
        if (at < 0) {
            head = tail = int32_t(i);
            sc.next[i] = -1;
            sc.label[i] = kLabelGap;
            return;
        }
        const int32_t after = sc.next[size_t(at)];
        if (after >= 0 && sc.label[size_t(after)] - sc.label[size_t(at)] < 2)
            relabel();
        const uint64_t low = sc.label[size_t(at)];
        sc.label[i] = after < 0 ? low + kLabelGap : low + (sc.label[size_t(after)] - low) / 2;
        sc.next[i] = after;
        sc.next[size_t(at)] = int32_t(i);
        if (at == tail)
            tail = int32_t(i);
    };
    // The order starts with the first queued item of the first diagonal;
    // the rest of that diagonal is merged in behind it like any later one.
    uint32_t seed = 0;
    for (uint32_t i = 1; i < n && entries[i].k.x1 - entries[i].k.y2 == lowest; ++i)
        if (entries[i].slot < entries[seed].slot)
            seed = i;
    insertAfter(-1, seed);
    setLatest(seed, true);
    uint32_t leaving = 0; // the next item to leave, in ending
    // The diagonals where items start, in order; the others change nothing.
    for (uint32_t b0 = 0, b1; b0 < n; b0 = b1) {
        const int32_t d = entries[b0].k.x1 - entries[b0].k.y2;
        for (b1 = b0 + 1; b1 < n && entries[b1].k.x1 - entries[b1].k.y2 == d; ++b1) {
        }
        // Items whose last diagonal lies before this one leave.
        for (; leaving < n && sc.ending[leaving].x2 - sc.ending[leaving].y1 < d; ++leaving) {
            const Leaving& k = sc.ending[leaving];
            --edge(k.x1).x1, --edge(k.x2).x2, --edge(k.y1).y1, --edge(k.y2).y2;
            const uint64_t lost = pairsWith(k);
            touching -= lost;
            if (touching == 0)
                pairs = Pairs::kAgree;
            else if (lost != 0 && pairs == Pairs::kDisagree)
                pairs = Pairs::kUnknown;
            sc.present.Erase(k.rank);
            sc.latest.Set(k.rank, false, labelOfRank);
            if (slotsKept)
                sc.presentSlots.Erase(k.slot);
            --presentCount;
        }
        for (uint32_t i = b0; i < b1; ++i) {
            const Entry& x = entries[i];
            const SortKey& k = x.k;
            const uint64_t met = pairsWith(k);
            touching += met;
            ++edge(k.x1).x1, ++edge(k.x2).x2, ++edge(k.y1).y1, ++edge(k.y2).y2;
            sc.present.Insert(x.rank);
            if (slotsKept)
                sc.presentSlots.Insert(x.slot);
            ++presentCount;
            if (met != 0 && pairs == Pairs::kAgree) {
                pairs = Pairs::kUnknown;
                if (few()) {
                    gatherPresent();
                    pairs = disagreesWithPresent(i) ? Pairs::kDisagree : Pairs::kAgree;
                }
            }
        }
        if (touching != 0 && pairs == Pairs::kUnknown && few())
            pairs = anyDisagreeing() ? Pairs::kDisagree : Pairs::kAgree;
        if (touching == 0 || pairs == Pairs::kAgree) {
            // The walk below in rank order: each new item goes after the
            // latest placed one below it, or after the whole order when
            // only new ones are below it (those join the tree after).
            for (uint32_t i = b0; i < b1; ++i) {
                if (i == seed)
                    continue;
                const int64_t before = sc.present.Below(entries[i].rank);
                if (before < 0 || sc.leading[sc.rankEntry[size_t(before)]]) {
                    insertAfter(tail, i);
                    sc.leading[i] = 1;
                    continue;
                }
                // The item just below is placed, so the tree holds one.
                const uint32_t latest = sc.latest.Below(entries[i].rank, labelOfRank);
                insertAfter(int32_t(sc.rankEntry[latest != LatestByRank::kNone ? latest : uint32_t(before)]),
                            i);
                setLatest(i, true);
            }
            for (uint32_t i = b0; i < b1; ++i)
                if (sc.leading[i]) {
                    sc.leading[i] = 0;
                    setLatest(i, true);
                }
            if (slotsKept && ++sinceFullSort > kKeepSlots)
                keepSlots(false);
            continue;
        }
        // The diagonal's items in queue order, sorted by the full rules,
        // then walked with an insertion point that starts at the end; the
        // items new here (from b0 on) are placed. The insertion point goes
        // to the first placed item met, then only ever on to a later one:
        // a new item comes after every placed one the rules put before it,
        // also where an earlier diagonal ordered two of those otherwise.
        keepSlots(true);
        sinceFullSort = 0;
        sc.bucket.clear();
        sc.presentSlots.ForEach([&](uint32_t slot) { sc.bucket.push_back(sc.slotEntry[slot]); });
        SortBucket(d, entries, sc);
        int32_t at = tail;
        bool metPlaced = false;
        for (uint32_t i : sc.bucket) {
            if (i >= b0 && i != seed) {
                insertAfter(at, i);
                at = int32_t(i);
            } else if (!metPlaced || sc.label[i] > sc.label[size_t(at)]) {
                at = int32_t(i);
                metPlaced = true;
            }
        }
        for (uint32_t i = b0; i < b1; ++i)
            if (i != seed)
                setLatest(i, true);
    }
    order.reserve(n);
    for (int32_t i = head; i >= 0; i = sc.next[size_t(i)])
        order.push_back(entries[i].slot);
    for (uint32_t i = 0; i < n; ++i) {
        const SortKey& k = entries[i].k;
        edge(k.x1) = edge(k.x2) = edge(k.y1) = edge(k.y2) = EdgeCount{};
    }
}

} // namespace Engine
