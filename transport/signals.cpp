#include "transport/signals.h"

#include "files/chunk_stream.h"
#include "files/chunk_transfer.h"
#include "files/record_layout.h"
#include "gameloop/game.h"
#include "transport/route_planner.h"
#include "transport/transport_log.h"
#include "world/directions.h"
#include "world/game_clock.h"
#include "world/world_map.h"
#include "world/world_refusal.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <deque>
#include <span>
#include <tuple>

namespace {

constexpr uint32_t kGrowth = 100;
constexpr uint32_t kTagSlots = ChunkTag("sig1");
constexpr uint32_t kTagRecords = ChunkTag("sig2");
constexpr uint32_t kRecordBytes = 28;
constexpr uint32_t kTagStates = ChunkTag("sig3");
// A signal's id, then each direction's blocked flag and vehicle counter.
constexpr uint32_t kStateBytes = 4 + 4 + 4 * 4;
// A registry never needs more slots than the largest map has tiles.
constexpr uint32_t kMaxSlots = kMaxMapSize * kMaxMapSize;

// The direction index of a one-direction mask, 4 for anything else.
uint32_t IndexOfMask(uint32_t mask) {
    return std::popcount(mask) == 1 && mask <= 8 ? uint32_t(std::countr_zero(mask)) : 4;
}

uint32_t SignalOpposite(uint32_t d) {
    return (d + 2) & 3;
}

void Decrement(int32_t& counter) {
    if (counter > 0)
        --counter;
}

// One walk's findings.
struct WalkResult {
    std::vector<SignalLink> recorded;
    std::vector<uint32_t> collected;
    uint32_t vehicles = 0;
    // The first vehicle counted, 0 for none.
    uint32_t first = 0;

    void Clear() {
        recorded.clear();
        collected.clear();
        vehicles = 0;
        first = 0;
    }
};

// What a walk reads of a tile, packed in a word: the directions its track
// offers, whether the walk goes on over it, whether a bridge or tunnel
// hangs there (a step from it may come down beyond the chain), whether its
// cell names a signal, and the turns from the direction of travel td into
// nd that its track forbids (bit 8 + td * 4 + nd). A recomputation keeps the
// words of the tiles it met, tagged with its number in bits 24-27; bits
// 28-31 hold the directions the current walk reached the tile in.
constexpr uint32_t kFactUsable = 15;
constexpr uint32_t kFactGoesOver = 1u << 4;
constexpr uint32_t kFactSpan = 1u << 5;
constexpr uint32_t kFactSignal = 1u << 6;
constexpr uint32_t kFactTurnShift = 8;
constexpr uint32_t kFactRoundShift = 24;
constexpr uint32_t kFactRounds = 16;
constexpr uint32_t kFactVisitedShift = 28;
constexpr uint32_t kFactVisited = 15u << kFactVisitedShift;

// 0 for no signal or a preview, else 1 + the signal's kind (0, 1, 2 for
// any other).
uint32_t KindClass(const Signal* signal) {
    if (!signal || signal->preview != 0)
        return 0;
    return signal->kind == 0 ? 1 : signal->kind == 1 ? 2 : 3;
}

class BlockWalker {
public:
    explicit BlockWalker(SignalRegistry& registry) : registry_(registry), map_(GetWorldMap()) {
        const size_t tiles = size_t(map_.Grid().GetWidth()) * map_.Grid().GetHeight();
        if (registry_.tileFacts.size() != tiles || registry_.tileVisits.size() != tiles) {
            registry_.tileFacts = plat::ZeroedArray<uint32_t>(tiles);
            registry_.tileVisits = plat::ZeroedArray<uint32_t>(tiles);
            registry_.factsRound = 0;
            registry_.stamp = 0;
        }
    }

    // Keeps what the walks read of each tile and the signals' kinds until
    // the walker ends: for a recomputation, during which the map and the
    // signals stay as they are.
    void KeepTileFacts() {
        registry_.slotKinds.resize(registry_.slots.size());
        for (size_t slot = 0; slot < registry_.slots.size(); ++slot)
            registry_.slotKinds[slot] = uint8_t(KindClass(registry_.slots[slot].get()));
        if (++registry_.factsRound >= kFactRounds) {
            registry_.tileFacts.Zero();
            registry_.factsRound = 1;
        }
        round_ = registry_.factsRound;
    }

    // Vehicles with this id are not counted (0: every one is).
    void Ignore(uint32_t vehicle) { ignored_ = vehicle; }
    // Notes each tile a walk without collecting goes over (not the signals'
    // tiles that end it) with the key, in `out` (null: none).
    void NoteTiles(std::vector<std::pair<uint32_t, uint32_t>>* out, uint32_t key) {
        noted_ = out;
        noteKey_ = key;
    }

    // The walk from a signal along d, which ends at every signal.
    WalkResult Walk(const Signal& from, uint32_t d) {
        WalkResult result;
        Walk(from, d, result, nullptr);
        return result;
    }

    // The walk from a signal along d into `plain` and, with `collecting`
    // set, the collecting walk at the same time: it goes on through the
    // signals of kind 1, records only those of kind 0 and collects the
    // vehicles heading its way. It covers what the plain walk covers and
    // more, so it is the plain walk's tiles read once for both, then the
    // tiles beyond the kind 1 signals the plain walk stopped at.
    void Walk(const Signal& from, uint32_t d, WalkResult& plain, WalkResult* collecting) {
        sinks_[0] = {&plain, false, 0};
        sinks_[1] = {collecting, true, 0};
        const uint32_t width = map_.Grid().GetWidth();
        const uint32_t startTile = from.y * width + from.x;
        const uint32_t startFacts = Facts(startTile, from.x, from.y, d);
        if (!(startFacts & DirectionMask(d)))
            return;
        NextStamp();
        open_.clear();
        deferred_.clear();
        // A train on a signal's tile is in the block it heads into.
        CountVehicles(registry_.railVehiclesOnTile, from.x, from.y, d, 2, DirectionMask(d));
        Step(startFacts, from.x, from.y, d, 2);
        RunOpen(startTile, 2);
        if (!collecting || deferred_.empty())
            return;
        // The collecting walk on beyond the kind 1 signals.
        open_.clear();
        for (const OpenEntry& at : deferred_)
            Expand(Facts(at.y * width + at.x, at.x, at.y, at.d), at.x, at.y, at.d, 1);
        RunOpen(startTile, 1);
    }

private:
    struct Sink {
        WalkResult* result = nullptr;
        bool collect = false;
        // The last vehicle counted, which a next tile does not count again.
        uint32_t lastCounted = 0;
    };

    // The walks over the open list; sinks 2: the plain walk and, where
    // set, the collecting one; 1: the collecting one alone.
    void RunOpen(uint32_t startTile, uint32_t sinks) {
        const uint32_t width = map_.Grid().GetWidth();
        for (size_t next = 0; next < open_.size(); ++next) {
            const auto [x, y, td] = open_[next];
            const uint32_t tile = y * width + x;
            if (tile == startTile)
                continue;
            const uint32_t facts = Facts(tile, x, y, td);
            if (!(facts & kFactGoesOver) || !(facts & OppositeDirectionMask(td)))
                continue;
            const uint32_t id = (facts & kFactSignal) ? map_.GetRouteSignal(x, y) : 0;
            if (const uint32_t kind = KindOf(id); kind != 0) {
                CountVehicles(registry_.railVehiclesOnTile, x, y, td, sinks,
                              DirectionMask(SignalOpposite(td)));
                const SignalLink link{id, SignalOpposite(td)};
                if (sinks == 2)
                    sinks_[0].result->recorded.push_back(link);
                if (sinks_[1].result && kind == 1)
                    sinks_[1].result->recorded.push_back(link);
                if (sinks_[1].result && kind == 2) {
                    if (sinks == 2)
                        deferred_.push_back({x, y, td});
                    else
                        Expand(facts, x, y, td, sinks);
                }
                continue;
            }
            CountVehicles(registry_.railVehiclesOnTile, x, y, td, sinks);
            if (noted_ && sinks == 2)
                noted_->emplace_back(tile, noteKey_);
            Expand(facts, x, y, td, sinks);
        }
    }

    // The steps on from a tile of these facts reached in direction td.
    void Expand(uint32_t facts, uint32_t x, uint32_t y, uint32_t td, uint32_t sinks) {
        for (uint32_t nd = 0; nd < 4; ++nd) {
            if (nd == SignalOpposite(td) || !(facts & DirectionMask(nd)) ||
                (facts & (1u << (kFactTurnShift + td * 4 + nd))))
                continue;
            Step(facts, x, y, nd, sinks);
        }
    }

    // 0 for an id of no signal or of a preview, else 1 + the signal's kind
    // (0, 1, 2 for any other).
    uint32_t KindOf(uint32_t id) const {
        if (round_ != 0)
            return id != 0 && id <= registry_.slotKinds.size() ? registry_.slotKinds[id - 1] : 0;
        return KindClass(GetSignal(id));
    }

    // What the walks read of (x, y): a kept word, or one read now with the
    // turns from the direction of travel td (all four while facts are kept).
    uint32_t Facts(uint32_t tile, uint32_t x, uint32_t y, uint32_t td) {
        if (round_ == 0)
            return ReadFacts(x, y, DirectionMask(td));
        return KeptFacts(tile, x, y);
    }

    // The kept word of (x, y), read now when this recomputation has not yet.
    uint32_t& KeptFacts(uint32_t tile, uint32_t x, uint32_t y) {
        uint32_t& word = registry_.tileFacts[tile];
        if (((word >> kFactRoundShift) & (kFactRounds - 1)) != round_)
            word = ReadFacts(x, y, 15) | (round_ << kFactRoundShift);
        return word;
    }

    uint32_t ReadFacts(uint32_t x, uint32_t y, uint32_t travelMask) const {
        if (uint32_t facts = 0; PlainRouteFacts(x, y, travelMask, facts))
            return facts;
        const uint32_t usable = RouteTileUsable(x, y, kRouteModeTrack);
        uint32_t facts = usable & kFactUsable;
        if (TrackGoesOver(x, y))
            facts |= kFactGoesOver;
        if (map_.GetLayer1Object(x, y) != 0 || map_.GetLayer2Object(x, y) != 0)
            facts |= kFactSpan;
        if (map_.GetRouteSignal(x, y) != 0)
            facts |= kFactSignal;
        return facts | (ForbiddenTrackTurns(x, y, travelMask) << kFactTurnShift);
    }

    // Most tiles a walk reads are route cells with no bridge or tunnel piece
    // attached and no way under construction, never a special piece's (a
    // footprint): their facts come from the route row alone, as the general
    // reads give them. False for any other tile.
    bool PlainRouteFacts(uint32_t x, uint32_t y, uint32_t travelMask, uint32_t& facts) const {
        const WorldCell* cell = map_.Grid().FindCell(x, y);
        if (!cell || cell->Kind() != kCellRoute || !map_.Grid().Rows().route.Contains(cell->RowBits()))
            return false;
        const RouteCell& row = map_.Grid().Rows().route[cell->RowBits()];
        constexpr uint32_t kTrackUnderConstruction = 1u << 29;
        if (row.slot[0] != 0 || row.slot[1] != 0 || (row.bits & kTrackUnderConstruction) != 0)
            return false;
        const uint32_t sub = row.bits & 15;
        const uint32_t track = (row.bits >> 18) & 15;
        const uint32_t usable = sub == 1 || sub == 3 ? track : 0;
        facts = usable | (usable != 0 ? kFactGoesOver : 0) | (row.signal != 0 ? kFactSignal : 0);
        // A four-way tile and a straight one are passed straight on.
        if (track == 15 || track == 5 || track == 10)
            for (uint32_t td = 0; td < 4; ++td)
                if (travelMask & DirectionMask(td))
                    facts |= ((15u & ~DirectionMask(td)) << (td * 4)) << kFactTurnShift;
        return true;
    }

    void NextStamp() {
        if (round_ != 0) {
            for (const uint32_t tile : marked_)
                registry_.tileFacts[tile] &= ~kFactVisited;
            marked_.clear();
            return;
        }
        if (++registry_.stamp >= (1u << 28)) {
            registry_.tileVisits.Zero();
            registry_.stamp = 1;
        }
    }

    // Whether the walk may go on over the tile: its own track, or a bridge's
    // end or a tunnel's mouth, which need carry none.
    static bool TrackGoesOver(uint32_t x, uint32_t y) {
        return RouteTilePassable(x, y, kRouteModeTrack) || TunnelEntranceMask(x, y, kRouteModeTrack) != 0 ||
               BridgeEndMask(x, y, kRouteModeTrack) != 0;
    }

    // Marks (x, y) as reached in direction d by this walk; false when it
    // was already.
    bool Mark(uint32_t tile, uint32_t x, uint32_t y, uint32_t d) {
        if (round_ != 0) {
            uint32_t& facts = KeptFacts(tile, x, y);
            const uint32_t bit = 1u << (kFactVisitedShift + d);
            if (facts & bit)
                return false;
            if (!(facts & kFactVisited))
                marked_.push_back(tile);
            facts |= bit;
            return true;
        }
        uint32_t& word = registry_.tileVisits[tile];
        if ((word >> 4) != registry_.stamp)
            word = registry_.stamp << 4;
        if (word & (1u << d))
            return false;
        word |= 1u << d;
        return true;
    }

    // The walk on from (x, y), a tile of these facts, in direction d.
    void Step(uint32_t facts, uint32_t x, uint32_t y, uint32_t d, uint32_t sinks) {
        const uint32_t width = map_.Grid().GetWidth();
        uint32_t nx = 0, ny = 0;
        if (facts & kFactSpan) {
            CountChain(x, y, d, sinks);
            if (!NextTileAlong(x, y, d, nx, ny))
                return;
        } else {
            nx = x + uint32_t(kDirections[d].dx);
            ny = y + uint32_t(kDirections[d].dy);
            if (!map_.Grid().InMap(nx, ny))
                return;
        }
        if (Mark(ny * width + nx, nx, ny, d))
            open_.push_back({nx, ny, d});
    }

    // A step onto a bridge or into a tunnel comes down beyond its far end,
    // and the walk never stands on the tiles between: the trains there are
    // counted here. On a bridge they hold the tiles' own lanes past the end
    // the walk stands on; in a tunnel they run below the ground from mouth
    // to mouth. Only those heading along the chain are on it, not traffic
    // crossing under a bridge.
    void CountChain(uint32_t x, uint32_t y, uint32_t d, uint32_t sinks) {
        uint32_t endX = 0, endY = 0;
        const bool tunnel = TunnelFarEnd(x, y, d, endX, endY);
        if (!tunnel && !BridgeFarEnd(x, y, d, endX, endY))
            return;
        // Once per chain and way: the far end is never a tile the walk
        // reaches in that direction.
        if (!Mark(endY * map_.Grid().GetWidth() + endX, endX, endY, d))
            return;
        const auto& onTile = tunnel ? registry_.railVehiclesInTunnel : registry_.railVehiclesOnTile;
        const uint32_t along = DirectionMask(d) | OppositeDirectionMask(d);
        const DirectionStep& step = kDirections[d & 3];
        if (!tunnel) {
            x += uint32_t(step.dx);
            y += uint32_t(step.dy);
        }
        for (; map_.Grid().InMap(x, y); x += uint32_t(step.dx), y += uint32_t(step.dy)) {
            CountVehicles(onTile, x, y, d, sinks, 0, along);
            if (x == endX && y == endY)
                break;
        }
    }

    // Counts the vehicles that `onTile` finds on a tile of the walk for the
    // walks of `sinks`; with `into` set, only those heading that way, with
    // `along` set, only those heading one of its ways.
    void CountVehicles(const std::function<void(uint32_t, uint32_t, std::vector<SignalVehicle>&)>& onTile,
                       uint32_t x, uint32_t y, uint32_t d, uint32_t sinks, uint32_t into = 0,
                       uint32_t along = 0) {
        if (!onTile)
            return;
        vehicles_.clear();
        onTile(x, y, vehicles_);
        for (Sink& sink : std::span(sinks_).subspan(2 - sinks)) {
            if (!sink.result)
                continue;
            for (const SignalVehicle& v : vehicles_) {
                // A vehicle without a heading counts whichever way the walk goes.
                const bool anyWay = v.heading == 0;
                if (v.id == 0 || v.id == sink.lastCounted || v.id == ignored_ ||
                    (!anyWay && into != 0 && v.heading != into) ||
                    (!anyWay && along != 0 && (v.heading & along) == 0))
                    continue;
                if (sink.collect && !anyWay && v.heading != DirectionMask(d))
                    continue;
                sink.lastCounted = v.id;
                ++sink.result->vehicles;
                if (sink.result->first == 0)
                    sink.result->first = v.id;
                if (sink.collect)
                    sink.result->collected.push_back(v.id);
            }
        }
    }

    SignalRegistry& registry_;
    const MapRouteLayers& map_;
    std::vector<SignalVehicle> vehicles_;
    // The plain walk and the collecting one.
    Sink sinks_[2];
    // A tile reached and the direction of travel.
    struct OpenEntry {
        uint32_t x = 0;
        uint32_t y = 0;
        uint32_t d = 0;
    };
    // The walk's queue, first in first out.
    std::vector<OpenEntry> open_;
    // The kind 1 signals' tiles where the collecting walk goes on.
    std::vector<OpenEntry> deferred_;
    // The tiles whose kept words hold this walk's directions.
    std::vector<uint32_t> marked_;
    // The number of the kept facts, 0 while none are kept.
    uint32_t round_ = 0;
    uint32_t ignored_ = 0;
    std::vector<std::pair<uint32_t, uint32_t>>* noted_ = nullptr;
    uint32_t noteKey_ = 0;
};

bool HasLink(const std::vector<SignalLink>& links, SignalLink link) {
    return std::find(links.begin(), links.end(), link) != links.end();
}

// Each signal direction's block ends, by key (signal slot * 4 + direction):
// the ends of key k are `count` links from links[first]. A signal's id is
// its slot + 1.
struct BlockEnds {
    struct Range {
        uint32_t first = 0;
        uint32_t count = 0;
    };
    std::vector<SignalLink> links;
    std::vector<Range> ranges;

    void Add(uint32_t key, const std::vector<SignalLink>& ends) {
        ranges[key] = {uint32_t(links.size()), uint32_t(ends.size())};
        links.insert(links.end(), ends.begin(), ends.end());
    }
    bool Holds(uint32_t key, uint32_t otherKey) const {
        const SignalLink link{otherKey / 4 + 1, otherKey % 4};
        const auto first = links.begin() + ranges[key].first;
        return std::find(first, first + ranges[key].count, link) != first + ranges[key].count;
    }
};

// Links the blocks that share a tile, from the (tile, key) pairs their walks
// noted, where neither block's walk ends at the other's signal: blocks that
// meet where ways part at a switch. The walks are over: their per-tile
// stamps serve as each tile's last entry in `noted` and are cleared after.
void LinkOverlappingBlocks(SignalRegistry& registry, const std::vector<std::pair<uint32_t, uint32_t>>& noted,
                           const BlockEnds& ends) {
    plat::ZeroedArray<uint32_t>& last = registry.tileVisits;
    std::vector<uint32_t> earlier(noted.size());
    for (const auto& [tile, key] : noted)
        last[tile] = 0;
    for (size_t i = 0; i < noted.size(); ++i) {
        earlier[i] = last[noted[i].first];
        last[noted[i].first] = uint32_t(i) + 1;
    }
    // The pairs of different keys on each tile, smaller key first, but for
    // one block seen from its two ends; a run of tiles that two walks share
    // gives the same pair again and again.
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    std::vector<uint32_t> keys;
    std::pair<uint32_t, uint32_t> previous{UINT32_MAX, UINT32_MAX};
    for (size_t i = 0; i < noted.size(); ++i) {
        const uint32_t tile = noted[i].first;
        if (last[tile] != i + 1)
            continue;
        keys.clear();
        for (uint32_t entry = uint32_t(i) + 1; entry != 0; entry = earlier[entry - 1])
            if (std::find(keys.begin(), keys.end(), noted[entry - 1].second) == keys.end())
                keys.push_back(noted[entry - 1].second);
        last[tile] = 0;
        for (size_t a = 0; a < keys.size(); ++a)
            for (size_t b = a + 1; b < keys.size(); ++b) {
                const std::pair<uint32_t, uint32_t> pair = std::minmax(keys[a], keys[b]);
                if (pair == previous)
                    continue;
                previous = pair;
                if (!ends.Holds(pair.first, pair.second) && !ends.Holds(pair.second, pair.first))
                    pairs.push_back(pair);
            }
    }
    // A block's list holds the keys it shares tiles with, ascending: the
    // pairs are counted per key, laid out key by key and each key's few
    // sorted, rather than all pairs sorted twice.
    const size_t keyCount = registry.slots.size() * 4;
    std::vector<uint32_t> firstOther(keyCount + 1, 0);
    for (const auto& [a, b] : pairs) {
        ++firstOther[a + 1];
        ++firstOther[b + 1];
    }
    for (size_t key = 0; key < keyCount; ++key)
        firstOther[key + 1] += firstOther[key];
    std::vector<uint32_t> others(pairs.size() * 2);
    std::vector<uint32_t> filled(firstOther.begin(), firstOther.end() - 1);
    for (const auto& [a, b] : pairs) {
        others[filled[a]++] = b;
        others[filled[b]++] = a;
    }
    for (size_t key = 0; key < keyCount; ++key) {
        const auto first = others.begin() + firstOther[key], past = others.begin() + firstOther[key + 1];
        if (first == past)
            continue;
        std::sort(first, past);
        const auto end = std::unique(first, past);
        std::vector<SignalLink>& overlapping = registry.slots[key / 4]->directions[key % 4].overlapping;
        for (auto other = first; other != end; ++other)
            overlapping.push_back({*other / 4 + 1, *other % 4});
    }
}

// A signal's record in "sig2": 28 bytes, 13 to 15 and 26, 27 zero.
constexpr auto kSignalRecordLayout = MD_RECORD_LAYOUT(Signal, kRecordBytes, MD_SIGNAL_RECORD_FIELDS);
static_assert(kSignalRecordLayout.FieldsFit());

// A signal's block state in "sig3": per direction whether its block is held
// and its counter.
#define MD_SIGNAL_STATE_FIELDS(F)                                                                            \
    F(uint32_t, id, 0)                                                                                       \
    F(RecordBytes<4>, blocked, 4)                                                                            \
    F(Counters, counter, 8)

struct SignalStateRecord {
    using Counters = std::array<int32_t, 4>;

    MD_SIGNAL_STATE_FIELDS(MD_RECORD_MEMBER)
};

constexpr auto kSignalStateLayout = MD_RECORD_LAYOUT(SignalStateRecord, kStateBytes, MD_SIGNAL_STATE_FIELDS);
static_assert(kSignalStateLayout.FieldsCoverEveryByte());

bool SaveSignals() {
    SignalRegistry& registry = WorldSignals();
    bool ok = true;
    // The blocks' state as the trains left it, or as a game just loaded will
    // take it back at the next recomputation; none while another change
    // waits for the blocks to be recomputed, as they then will be, and none
    // without signals, so that such a section stays as older games wrote it.
    const bool pending = !registry.loadedBlockStates.empty();
    const bool withStates = (pending || !registry.dirty) &&
                            std::any_of(registry.slots.begin(), registry.slots.end(),
                                        [](const auto& signal) { return signal && !signal->preview; });
    const uint32_t tags[] = {kTagSlots, kTagRecords, kTagStates};
    TransferTagList(std::span(tags, withStates ? 3 : 2), [&](uint32_t tag) {
        if (tag == kTagSlots) {
            uint32_t slots = uint32_t(registry.slots.size());
            ok = TransferSizedValue(slots) == 8 && ok;
            return;
        }
        if (tag == kTagStates) {
            SignalStateRecord record;
            if (pending) {
                for (const SignalRegistry::SavedBlockState& state : registry.loadedBlockStates) {
                    record.id = state.id;
                    std::copy(std::begin(state.blocked), std::end(state.blocked), record.blocked.begin());
                    std::copy(std::begin(state.counter), std::end(state.counter), record.counter.begin());
                    ok = kSignalStateLayout.TransferSized(record) == 4 + kStateBytes && ok;
                }
                return;
            }
            for (const auto& signal : registry.slots) {
                if (!signal || signal->preview)
                    continue;
                record.id = signal->id;
                for (uint32_t d = 0; d < 4; ++d) {
                    record.blocked[d] = signal->directions[d].blocked;
                    record.counter[d] = signal->directions[d].counter;
                }
                ok = kSignalStateLayout.TransferSized(record) == 4 + kStateBytes && ok;
            }
            return;
        }
        for (const auto& signal : registry.slots) {
            if (!signal)
                continue;
            ok = kSignalRecordLayout.TransferSized(*signal) == 4 + kRecordBytes && ok;
        }
    });
    return ok && !StreamFailed();
}

// A refusal of the signal records: the log line, and the reason the
// section gives.
[[gnu::format(printf, 2, 3)]] void RefuseSignalRecords(std::string& refusal, const char* format, ...) {
    va_list args;
    va_start(args, format);
    refusal = TransportWarningV(format, args);
    va_end(args);
}

LoadResult LoadSignals() {
    SignalRegistry& registry = WorldSignals();
    // Older games saved an empty section: no signals.
    if (ChunkBytesLeft() == 0) {
        DeleteAllSignals();
        registry.loadedBlockStates.clear();
        registry.dirty = true;
        return {};
    }
    std::vector<std::unique_ptr<Signal>> slots;
    std::vector<SignalRegistry::SavedBlockState> states;
    bool ok = true;
    // Why the records are refused: logged, and the section's refusal.
    std::string refusal;
    const uint32_t tags[] = {kTagSlots, kTagRecords, kTagStates};
    TransferTagList(tags, [&](uint32_t tag) {
        if (!ok)
            return;
        if (tag == kTagStates) {
            // Damage here costs only the states: the blocks are recomputed
            // from where the trains stand, as for a game saved without them.
            while (ChunkBytesLeft() > 0) {
                SignalStateRecord record;
                const uint32_t id = ChunkBytesLeft() >= 4 + kStateBytes &&
                                            kSignalStateLayout.TransferSized(record) == 4 + kStateBytes
                                        ? record.id
                                        : 0;
                if (id == 0 || id > slots.size() || !slots[id - 1]) {
                    TransportWarning(
                        "signals: a block state of \"sig3\" is damaged; the blocks are recomputed");
                    states.clear();
                    return;
                }
                SignalRegistry::SavedBlockState& state = states.emplace_back();
                state.id = id;
                for (uint32_t d = 0; d < 4; ++d) {
                    state.blocked[d] = record.blocked[d] != 0 ? 1 : 0;
                    state.counter[d] = std::max(record.counter[d], 0);
                }
            }
            return;
        }
        if (tag == kTagSlots) {
            uint32_t count = 0;
            if (TransferSizedValue(count) != 8 || count > kMaxSlots) {
                RefuseSignalRecords(refusal, "signals: the slot count of \"sig1\" is damaged or above %u",
                                    kMaxSlots);
                ok = false;
                return;
            }
            if (count > slots.size())
                slots.resize(count);
            return;
        }
        if (tag != kTagRecords)
            return;
        const MapGrid& map = GetWorldMap();
        while (ChunkBytesLeft() > 0) {
            auto signal = std::make_unique<Signal>();
            if (ChunkBytesLeft() < 4 + kRecordBytes ||
                kSignalRecordLayout.TransferSized(*signal) != 4 + kRecordBytes) {
                RefuseSignalRecords(refusal, "signals: a record of \"sig2\" is cut short");
                ok = false;
                return;
            }
            // A preview stays a preview: the commit that follows it in the
            // loaded game makes it real and pays for it. (The game's own saves
            // take their pending construction out first; a headless save or a
            // network peer's world carries it as it stands.)
            signal->preview = signal->preview != 0 ? 1 : 0;
            // Every record fills a slot of its own: a record set twice or
            // beyond the slot count means the records and the count differ.
            if (signal->id == 0 || signal->id > slots.size() || slots[signal->id - 1]) {
                RefuseSignalRecords(refusal,
                                    "signals: the record of signal %u names no free one of the %zu slots",
                                    signal->id, slots.size());
                ok = false;
                return;
            }
            if (!map.InMap(signal->x, signal->y)) {
                RefuseSignalRecords(refusal, "signals: signal %u at (%u, %u) lies off the map", signal->id,
                                    signal->x, signal->y);
                ok = false;
                return;
            }
            slots[signal->id - 1] = std::move(signal);
        }
    });
    if (!ok || StreamFailed())
        return RefuseWorldFile(ok ? "signal section refused: " + StreamError()
                                  : "signal section refused: " + refusal);
    registry.slots = std::move(slots);
    registry.dirty = true;
    registry.loadedBlockStates = std::move(states);
    return {};
}

} // namespace

Signal::Signal(uint32_t aX, uint32_t aY, int32_t aKind)
    : x(aX), y(aY), kind(aKind), committedKind(aKind), style(YearAtLeast1950() ? 1 : 0),
      committedStyle(style) {}

Signal* CreateSignal(uint32_t x, uint32_t y, int32_t kind) {
    std::unique_ptr<Signal> signal(new Signal(x, y, kind));
    SignalRegistry& registry = WorldSignals();
    auto free = std::find(registry.slots.begin(), registry.slots.end(), nullptr);
    if (free == registry.slots.end()) {
        const size_t old = registry.slots.size();
        registry.slots.resize(old + kGrowth);
        free = registry.slots.begin() + std::ptrdiff_t(old);
    }
    signal->id = uint32_t(free - registry.slots.begin()) + 1;
    GetWorldMap().SetRouteSignal(x, y, signal->id);
    registry.dirty = true;
    *free = std::move(signal);
    return free->get();
}

bool Signal::CanReserve(uint32_t directionMask) const {
    const uint32_t d = IndexOfMask(directionMask);
    if (d > 3)
        return false;
    const Direction& dir = directions[d];
    if (dir.blocked != 0 || dir.counter != 0)
        return false;
    // Where blocks share track past a switch, a train in either is on the
    // shared track: none is let in while another holds one of them.
    for (const SignalLink& link : dir.overlapping)
        if (IsSignalBlocked(link.id, link.direction))
            return false;
    return true;
}

bool Signal::Reserve(uint32_t directionMask) {
    if (!CanReserve(directionMask))
        return false;
    Direction& dir = directions[IndexOfMask(directionMask)];
    dir.blocked = 1;
    if (kind == 0)
        ++dir.counter;
    auto block = [](const Direction& held) {
        for (const SignalLink& link : held.bounding)
            if (Signal* other = GetSignal(link.id))
                other->directions[link.direction & 3].blocked = 1;
    };
    block(dir);
    for (const SignalLink& link : dir.counted)
        if (Signal* other = GetSignal(link.id); other && other->kind == 0)
            ++other->directions[link.direction & 3].counter;
    // The blocks sharing its track are held with it; the train gives them
    // up as it leaves (GiveUpVacatedBlocks).
    for (const SignalLink& link : dir.overlapping)
        if (Signal* other = GetSignal(link.id); other && link.direction < 4) {
            other->directions[link.direction].blocked = 1;
            block(other->directions[link.direction]);
        }
    return true;
}

void Signal::Release(uint32_t directionMask) {
    const uint32_t d = IndexOfMask(directionMask);
    if (d > 3)
        return;
    Direction& dir = directions[d];
    dir.blocked = 0;
    if (kind == 0)
        Decrement(dir.counter);
    for (const SignalLink& link : dir.bounding) {
        if (Signal* other = GetSignal(link.id)) {
            Direction& paired = other->directions[link.direction & 3];
            paired.blocked = 0;
            if (other->kind == 0)
                Decrement(paired.counter);
        }
    }
}

void Signal::LeaveBlock(uint32_t directionMask) {
    const uint32_t d = IndexOfMask(directionMask);
    if (d > 3)
        return;
    if (kind == 0)
        Decrement(directions[d].counter);
    for (const SignalLink& link : directions[d].counted)
        if (Signal* other = GetSignal(link.id); other && other->kind == 0)
            Decrement(other->directions[link.direction & 3].counter);
}

void Signal::Commit() {
    preview = 0;
    committedKind = kind;
    committedStyle = style;
    MarkSignalsDirty();
}

SignalRegistry& WorldSignals(World& world) {
    return world.Attached<SignalRegistry>();
}

namespace {

Signal* SignalInSlots(SignalRegistry& registry, uint32_t id) {
    return id == 0 || id > registry.slots.size() ? nullptr : registry.slots[id - 1].get();
}

} // namespace

Signal* GetSignal(uint32_t id) {
    return SignalInSlots(WorldSignals(), id);
}

Signal* GetSignal(World& world, uint32_t id) {
    return SignalInSlots(WorldSignals(world), id);
}

void DeleteSignal(uint32_t id) {
    SignalRegistry& registry = WorldSignals();
    Signal* signal = GetSignal(id);
    if (!signal)
        return;
    // The cell would otherwise name the slot's next signal.
    MapRouteLayers& map = GetWorldMap();
    if (map.GetRouteSignal(signal->x, signal->y) == id)
        map.SetRouteSignal(signal->x, signal->y, 0);
    registry.slots[id - 1].reset();
    registry.dirty = true;
}

void DeleteAllSignals() {
    DeleteAllSignals(CurrentWorld());
}

void DeleteAllSignals(World& world) {
    SignalRegistry& registry = WorldSignals(world);
    registry.slots.clear();
    registry.slots.shrink_to_fit();
    registry.dirty = true;
}

void ClearSignals() {
    SignalRegistry& registry = WorldSignals();
    std::vector<std::unique_ptr<Signal>>().swap(registry.slots);
}

uint32_t SignalSlotCount() {
    return uint32_t(WorldSignals().slots.size());
}

bool IsSignalBlocked(uint32_t id, uint32_t direction) {
    return IsSignalBlocked(CurrentWorld(), id, direction);
}

bool IsSignalBlocked(World& world, uint32_t id, uint32_t direction) {
    const Signal* signal = GetSignal(world, id);
    if (!signal || direction > 3)
        return false;
    return signal->directions[direction].blocked != 0 || signal->directions[direction].counter != 0;
}

void MarkSignalsDirty() {
    WorldSignals().dirty = true;
}

void MarkSignalsDirty(World& world) {
    WorldSignals(world).dirty = true;
}

void RefreshSignalsIfDirty() {
    SignalRegistry& registry = WorldSignals();
    if (!registry.dirty)
        return;
    RecomputeSignalBlocks();
    registry.dirty = false;
    ++registry.refreshes;
}

uint32_t SignalRefreshCount() {
    return WorldSignals().refreshes;
}

uint32_t SignalRefreshCount(World& world) {
    return WorldSignals(world).refreshes;
}

void RecomputeSignalBlocks() {
    SignalRegistry& registry = WorldSignals();
    const std::vector<SignalRegistry::SavedBlockState> loaded = std::move(registry.loadedBlockStates);
    registry.loadedBlockStates.clear();
    if (registry.slots.empty())
        return;
    BlockWalker walker(registry);
    walker.KeepTileFacts();
    // The collecting walks serve twice: for the counted signals, and to
    // hand their vehicles to the signals they met. The vehicles by key, in
    // the order of the walks.
    std::vector<std::pair<uint32_t, uint32_t>> collected;
    // The tiles of every block, to find the blocks that overlap.
    std::vector<std::pair<uint32_t, uint32_t>> noted;
    BlockEnds ends;
    ends.ranges.resize(registry.slots.size() * 4);
    // The signals in the order of their tiles, so that walks that follow
    // each other read neighbouring parts of the map and its scratch; each
    // walk's findings are its own whatever the order.
    std::vector<std::pair<uint32_t, uint32_t>> order;
    order.reserve(registry.slots.size());
    for (size_t slot = 0; slot < registry.slots.size(); ++slot)
        if (const Signal* signal = registry.slots[slot].get(); signal && signal->preview == 0)
            order.emplace_back(signal->y * GetWorldMap().GetWidth() + signal->x, uint32_t(slot));
    std::sort(order.begin(), order.end());
    WalkResult walk, collecting;
    for (size_t at = 0; at < order.size(); ++at) {
        Signal* signal = registry.slots[order[at].second].get();
        const uint32_t slot = order[at].second;
        // The next signal lies elsewhere in memory: fetched while this one
        // is walked.
        if (at + 1 < order.size()) {
            const auto* next = reinterpret_cast<const char*>(registry.slots[order[at + 1].second].get());
            for (size_t offset = 0; offset < sizeof(Signal); offset += 64)
                __builtin_prefetch(next + offset);
        }
        for (uint32_t d = 0; d < 4; ++d) {
            Signal::Direction& dir = signal->directions[d];
            const uint32_t key = slot * 4 + d;
            walk.Clear();
            collecting.Clear();
            walker.NoteTiles(&noted, key);
            walker.Walk(*signal, d, walk, signal->kind == 0 ? &collecting : nullptr);
            walker.NoteTiles(nullptr, 0);
            ends.Add(key, walk.recorded);
            // Anew, in the storage the direction had.
            dir.bounding = walk.recorded;
            dir.counted = collecting.recorded;
            dir.overlapping.clear();
            dir.vehicles.clear();
            dir.blocked = walk.vehicles > 0 ? 1 : 0;
            dir.counter = 0;
            if (signal->kind == 0)
                for (const uint32_t vehicle : collecting.collected)
                    collected.emplace_back(key, vehicle);
        }
    }
    LinkOverlappingBlocks(registry, noted, ends);
    // A counting signal's counter: the vehicles the collecting walks that
    // counted it met, each once. The others were set to 0 above.
    std::vector<Signal::Direction*> counting;
    for (size_t first = 0, past = 0; first < collected.size(); first = past) {
        const uint32_t key = collected[first].first;
        while (past < collected.size() && collected[past].first == key)
            ++past;
        for (const SignalLink& link : registry.slots[key / 4]->directions[key % 4].counted)
            if (Signal* other = GetSignal(link.id)) {
                Signal::Direction& into = other->directions[link.direction & 3];
                if (into.vehicles.empty())
                    counting.push_back(&into);
                for (size_t i = first; i < past; ++i)
                    into.vehicles.insert(collected[i].second);
            }
    }
    for (Signal::Direction* dir : counting) {
        dir->counter = int32_t(dir->vehicles.size());
        dir->vehicles.clear();
    }
    // The first recomputation after loading keeps the state the game saved.
    for (const SignalRegistry::SavedBlockState& state : loaded)
        if (Signal* signal = GetSignal(state.id); signal && signal->preview == 0)
            for (uint32_t d = 0; d < 4; ++d) {
                signal->directions[d].blocked = state.blocked[d];
                signal->directions[d].counter = state.counter[d];
            }
}

void GiveUpVacatedBlocks(uint32_t vehicle, SignalLink left, SignalLink earlier, SignalLink entered) {
    std::vector<SignalLink> candidates;
    if (const Signal* signal = GetSignal(left.id); signal && left.direction < 4)
        candidates = signal->directions[left.direction].overlapping;
    if (earlier.id != 0 && !(earlier == left) && !HasLink(candidates, earlier))
        candidates.push_back(earlier);
    if (candidates.empty())
        return;
    const Signal* into = GetSignal(entered.id);
    const Signal::Direction* ahead =
        into && entered.direction < 4 ? &into->directions[entered.direction] : nullptr;
    BlockWalker walker(WorldSignals());
    walker.Ignore(vehicle);
    for (const SignalLink& link : candidates) {
        Signal* signal = GetSignal(link.id);
        if (!signal || signal->preview != 0 || link.direction > 3 ||
            !IsSignalBlocked(link.id, link.direction))
            continue;
        if (ahead && (link == entered || HasLink(ahead->bounding, link) || HasLink(ahead->overlapping, link)))
            continue;
        if (walker.Walk(*signal, link.direction).vehicles == 0)
            signal->Release(DirectionMask(link.direction));
    }
}

std::vector<std::pair<uint32_t, uint32_t>> SignalBlockTiles(SignalLink block) {
    std::vector<std::pair<uint32_t, uint32_t>> tiles;
    const Signal* signal = GetSignal(block.id);
    if (!signal || signal->preview != 0 || block.direction > 3)
        return tiles;
    std::vector<std::pair<uint32_t, uint32_t>> noted;
    BlockWalker walker(WorldSignals());
    walker.NoteTiles(&noted, 0);
    walker.Walk(*signal, block.direction);
    const uint32_t width = GetWorldMap().GetWidth();
    for (const auto& [tile, key] : noted)
        tiles.emplace_back(tile / width, tile % width);
    std::sort(tiles.begin(), tiles.end());
    tiles.erase(std::unique(tiles.begin(), tiles.end()), tiles.end());
    return tiles;
}

uint32_t VehicleInBlock(SignalLink block, uint32_t except) {
    const Signal* signal = GetSignal(block.id);
    if (!signal || signal->preview != 0 || block.direction > 3)
        return 0;
    BlockWalker walker(WorldSignals());
    walker.Ignore(except);
    if (const uint32_t found = walker.Walk(*signal, block.direction).first)
        return found;
    // A block held through one it shares track with at a switch.
    for (const SignalLink& link : signal->directions[block.direction].overlapping)
        if (const Signal* other = GetSignal(link.id); other && other->preview == 0 && link.direction < 4)
            if (const uint32_t found = walker.Walk(*other, link.direction).first)
                return found;
    return 0;
}

namespace {

// The blocks that (x, y) lies in: on a signal's tile those of the signal,
// elsewhere those of the signals the walks from the tile end at, each
// facing back towards it.
std::vector<SignalLink> BlocksAround(BlockWalker& walker, uint32_t x, uint32_t y) {
    std::vector<SignalLink> links;
    const MapRouteLayers& map = GetWorldMap();
    if (!map.Grid().InMap(x, y))
        return links;
    const uint32_t ways = RouteTileUsable(x, y, kRouteModeTrack);
    if (const Signal* own = GetSignal(map.GetRouteSignal(x, y)); own && own->preview == 0) {
        for (uint32_t d = 0; d < 4; ++d)
            if (ways & DirectionMask(d))
                links.push_back({own->id, d});
        return links;
    }
    Signal probe;
    probe.x = x;
    probe.y = y;
    for (uint32_t d = 0; d < 4; ++d)
        for (const SignalLink& link : walker.Walk(probe, d).recorded)
            if (!HasLink(links, link))
                links.push_back(link);
    return links;
}

} // namespace

void HoldBlocksAround(uint32_t x, uint32_t y) {
    BlockWalker walker(WorldSignals());
    for (const SignalLink& link : BlocksAround(walker, x, y))
        if (Signal* signal = GetSignal(link.id))
            signal->Reserve(DirectionMask(link.direction));
}

void GiveUpBlocksAround(uint32_t x, uint32_t y, uint32_t vehicle) {
    BlockWalker walker(WorldSignals());
    walker.Ignore(vehicle);
    for (const SignalLink& link : BlocksAround(walker, x, y)) {
        Signal* signal = GetSignal(link.id);
        if (signal && IsSignalBlocked(link.id, link.direction) &&
            walker.Walk(*signal, link.direction).vehicles == 0)
            signal->Release(DirectionMask(link.direction));
    }
}

bool YearAtLeast1950() {
    return YearAtLeast1950(CurrentWorld());
}

bool YearAtLeast1950(const World& world) {
    return world.clock && world.clock->GetCurrentYear() >= 1950;
}

bool SerializeSignals() {
    return StreamMode() == kStreamLoad ? LoadSignals().Ok() : SaveSignals();
}

void InstallSignals(Game& game) {
    WorldServices& services = game.GetWorld().services;
    services.deleteSignal = [](uint32_t id) { DeleteSignal(id); };
    services.markSignalBlocksDirty = [] { MarkSignalsDirty(); };
    game.SetSectionSerializer(SaveSection::Signals, []() -> LoadResult {
        if (StreamMode() == kStreamLoad)
            return LoadSignals();
        return SaveSignals() ? LoadResult() : LoadResult::Refused(StreamError());
    });
}
