#include "transport/signals.h"

#include "files/chunk_stream.h"
#include "files/chunk_transfer.h"
#include "gameloop/game.h"
#include "platform/endian.h"
#include "transport/route_planner.h"
#include "transport/transport_log.h"
#include "world/directions.h"
#include "world/game_clock.h"
#include "world/world_map.h"

#include <algorithm>
#include <bit>
#include <deque>
#include <span>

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
};

class BlockWalker {
public:
    explicit BlockWalker(SignalRegistry& registry) : registry_(registry), map_(GetWorldMap()) {
        const size_t tiles = size_t(map_.GetWidth()) * map_.GetHeight();
        if (registry_.visited.size() != tiles) {
            registry_.visited.assign(tiles, 0);
            registry_.stamp = 0;
        }
    }

    // Vehicles with this id are not counted (0: every one is).
    void Ignore(uint32_t vehicle) { ignored_ = vehicle; }
    // Notes each tile a walk without collecting goes over (not the signals'
    // tiles that end it) with the key, in `out` (null: none).
    void NoteTiles(std::vector<std::pair<uint32_t, uint32_t>>* out, uint32_t key) {
        noted_ = out;
        noteKey_ = key;
    }

    // The walk from a signal along direction d.
    WalkResult Walk(const Signal& from, uint32_t d, bool collect) {
        WalkResult result;
        lastCounted_ = 0;
        if (!(RouteTileUsable(from.x, from.y, kRouteModeTrack) & DirectionMask(d)))
            return result;
        NextStamp();
        // A train on a signal's tile is in the block it heads into.
        CountVehicles(registry_.railVehiclesOnTile, from.x, from.y, d, collect, result, DirectionMask(d));
        std::deque<std::pair<uint32_t, uint32_t>> open; // tile index, direction of travel
        Step(from.x, from.y, d, collect, result, open);
        const uint32_t width = map_.GetWidth();
        while (!open.empty()) {
            const auto [tile, td] = open.front();
            open.pop_front();
            const uint32_t x = tile % width, y = tile / width;
            if ((x == from.x && y == from.y) || !TrackGoesOver(x, y))
                continue;
            const uint32_t mask = RouteTileUsable(x, y, kRouteModeTrack);
            if (!(mask & OppositeDirectionMask(td)))
                continue;
            if (const Signal* signal = GetSignal(map_.GetRouteSignal(x, y)); signal && signal->preview == 0) {
                CountVehicles(registry_.railVehiclesOnTile, x, y, td, collect, result,
                              DirectionMask(SignalOpposite(td)));
                if (!collect || signal->kind == 0)
                    result.recorded.push_back({signal->id, SignalOpposite(td)});
                if (!collect || signal->kind != 1)
                    continue;
            } else {
                CountVehicles(registry_.railVehiclesOnTile, x, y, td, collect, result);
                if (noted_ && !collect)
                    noted_->emplace_back(tile, noteKey_);
            }
            for (uint32_t nd = 0; nd < 4; ++nd) {
                if (nd == SignalOpposite(td) || !(mask & DirectionMask(nd)))
                    continue;
                if (RouteStepPenalty(x, y, DirectionMask(td), DirectionMask(nd), kRouteModeTrack) >=
                    kRouteStepForbidden)
                    continue;
                Step(x, y, nd, collect, result, open);
            }
        }
        return result;
    }

private:
    void NextStamp() {
        if (++registry_.stamp >= (1u << 28)) {
            std::fill(registry_.visited.begin(), registry_.visited.end(), 0u);
            registry_.stamp = 1;
        }
    }

    // Whether the walk may go on over the tile: its own track, or a bridge's
    // end or a tunnel's mouth, which need carry none.
    static bool TrackGoesOver(uint32_t x, uint32_t y) {
        return RouteTilePassable(x, y, kRouteModeTrack) || TunnelEntranceMask(x, y, kRouteModeTrack) != 0 ||
               BridgeEndMask(x, y, kRouteModeTrack) != 0;
    }

    // Marks the tile as reached in direction d by this walk; false when it
    // was already.
    bool Mark(uint32_t x, uint32_t y, uint32_t d) {
        uint32_t& word = registry_.visited[y * map_.GetWidth() + x];
        if ((word >> 4) != registry_.stamp)
            word = registry_.stamp << 4;
        if (word & (1u << d))
            return false;
        word |= 1u << d;
        return true;
    }

    void Visit(uint32_t x, uint32_t y, uint32_t d, std::deque<std::pair<uint32_t, uint32_t>>& open) {
        if (Mark(x, y, d))
            open.emplace_back(y * map_.GetWidth() + x, d);
    }

    // The walk on from (x, y) in direction d.
    void Step(uint32_t x, uint32_t y, uint32_t d, bool collect, WalkResult& result,
              std::deque<std::pair<uint32_t, uint32_t>>& open) {
        CountChain(x, y, d, collect, result);
        uint32_t nx = 0, ny = 0;
        if (NextTileAlong(x, y, d, nx, ny))
            Visit(nx, ny, d, open);
    }

    // A step onto a bridge or into a tunnel comes down beyond its far end,
    // and the walk never stands on the tiles between: the trains there are
    // counted here. On a bridge they hold the tiles' own lanes past the end
    // the walk stands on; in a tunnel they run below the ground from mouth
    // to mouth. Only those heading along the chain are on it, not traffic
    // crossing under a bridge.
    void CountChain(uint32_t x, uint32_t y, uint32_t d, bool collect, WalkResult& result) {
        uint32_t endX = 0, endY = 0;
        const bool tunnel = TunnelFarEnd(x, y, d, endX, endY);
        if (!tunnel && !BridgeFarEnd(x, y, d, endX, endY))
            return;
        // Once per chain and way: the far end is never a tile the walk
        // reaches in that direction.
        if (!Mark(endX, endY, d))
            return;
        const auto& onTile = tunnel ? registry_.railVehiclesInTunnel : registry_.railVehiclesOnTile;
        const uint32_t along = DirectionMask(d) | OppositeDirectionMask(d);
        const DirectionStep& step = kDirections[d & 3];
        if (!tunnel) {
            x += uint32_t(step.dx);
            y += uint32_t(step.dy);
        }
        for (; map_.InMap(x, y); x += uint32_t(step.dx), y += uint32_t(step.dy)) {
            CountVehicles(onTile, x, y, d, collect, result, 0, along);
            if (x == endX && y == endY)
                break;
        }
    }

    // Counts the vehicles that `onTile` finds on a tile of the walk; with
    // `into` set, only those heading that way, with `along` set, only those
    // heading one of its ways.
    void CountVehicles(const std::function<void(uint32_t, uint32_t, std::vector<SignalVehicle>&)>& onTile,
                       uint32_t x, uint32_t y, uint32_t d, bool collect, WalkResult& result,
                       uint32_t into = 0, uint32_t along = 0) {
        if (!onTile)
            return;
        vehicles_.clear();
        onTile(x, y, vehicles_);
        for (const SignalVehicle& v : vehicles_) {
            // A vehicle without a heading counts whichever way the walk goes.
            const bool anyWay = v.heading == 0;
            if (v.id == 0 || v.id == lastCounted_ || v.id == ignored_ ||
                (!anyWay && into != 0 && v.heading != into) ||
                (!anyWay && along != 0 && (v.heading & along) == 0))
                continue;
            if (collect && !anyWay && v.heading != DirectionMask(d))
                continue;
            lastCounted_ = v.id;
            ++result.vehicles;
            if (result.first == 0)
                result.first = v.id;
            if (collect)
                result.collected.push_back(v.id);
        }
    }

    SignalRegistry& registry_;
    const WorldMap& map_;
    std::vector<SignalVehicle> vehicles_;
    uint32_t lastCounted_ = 0;
    uint32_t ignored_ = 0;
    std::vector<std::pair<uint32_t, uint32_t>>* noted_ = nullptr;
    uint32_t noteKey_ = 0;
};

bool HasLink(const std::vector<SignalLink>& links, SignalLink link) {
    return std::find(links.begin(), links.end(), link) != links.end();
}

// Links the blocks that share a tile, from the (tile, signal slot * 4 +
// direction) pairs their walks noted, where neither block's walk ends at
// the other's signal: blocks that meet where ways part at a switch.
void LinkOverlappingBlocks(SignalRegistry& registry, std::vector<std::pair<uint32_t, uint32_t>>& noted) {
    std::sort(noted.begin(), noted.end());
    noted.erase(std::unique(noted.begin(), noted.end()), noted.end());
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (size_t first = 0; first < noted.size();) {
        size_t end = first + 1;
        while (end < noted.size() && noted[end].first == noted[first].first)
            ++end;
        for (size_t i = first; i < end; ++i)
            for (size_t j = i + 1; j < end; ++j)
                pairs.emplace_back(noted[i].second, noted[j].second);
        first = end;
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    for (const auto& [a, b] : pairs) {
        Signal* sa = registry.slots[a / 4].get();
        Signal* sb = registry.slots[b / 4].get();
        const SignalLink la{sa->id, a % 4}, lb{sb->id, b % 4};
        Signal::Direction& da = sa->directions[la.direction];
        Signal::Direction& db = sb->directions[lb.direction];
        // One block seen from its two ends.
        if (HasLink(da.bounding, lb) || HasLink(db.bounding, la))
            continue;
        da.overlapping.push_back(lb);
        db.overlapping.push_back(la);
    }
}

void StoreRecord(const Signal& s, uint8_t (&b)[kRecordBytes]) {
    std::fill(std::begin(b), std::end(b), uint8_t(0));
    plat::StoreLE32(b, s.id);
    plat::StoreLE32(b + 4, s.x);
    plat::StoreLE32(b + 8, s.y);
    b[12] = s.preview;
    plat::StoreLE32(b + 16, uint32_t(s.kind));
    plat::StoreLE32(b + 20, uint32_t(s.committedKind));
    b[24] = s.style;
    b[25] = s.committedStyle;
}

std::unique_ptr<Signal> LoadRecord(const uint8_t (&b)[kRecordBytes]) {
    auto s = std::make_unique<Signal>();
    s->id = plat::LoadLE32(b);
    s->x = plat::LoadLE32(b + 4);
    s->y = plat::LoadLE32(b + 8);
    // A preview stays a preview: the commit that follows it in the loaded
    // game makes it real and pays for it. (The game's own saves take their
    // pending construction out first; a headless save or a network peer's
    // world carries it as it stands.)
    s->preview = b[12] != 0 ? 1 : 0;
    s->kind = int32_t(plat::LoadLE32(b + 16));
    s->committedKind = int32_t(plat::LoadLE32(b + 20));
    s->style = b[24];
    s->committedStyle = b[25];
    return s;
}

void StoreState(uint32_t id, const uint8_t (&blocked)[4], const int32_t (&counter)[4],
                uint8_t (&b)[kStateBytes]) {
    plat::StoreLE32(b, id);
    for (uint32_t d = 0; d < 4; ++d) {
        b[4 + d] = blocked[d];
        plat::StoreLE32(b + 8 + 4 * d, uint32_t(counter[d]));
    }
}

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
            uint8_t b[kStateBytes];
            if (pending) {
                for (const SignalRegistry::SavedBlockState& state : registry.loadedBlockStates) {
                    StoreState(state.id, state.blocked, state.counter, b);
                    ok = TransferSized(b, kStateBytes) == 4 + kStateBytes && ok;
                }
                return;
            }
            for (const auto& signal : registry.slots) {
                if (!signal || signal->preview)
                    continue;
                uint8_t blocked[4];
                int32_t counter[4];
                for (uint32_t d = 0; d < 4; ++d) {
                    blocked[d] = signal->directions[d].blocked;
                    counter[d] = signal->directions[d].counter;
                }
                StoreState(signal->id, blocked, counter, b);
                ok = TransferSized(b, kStateBytes) == 4 + kStateBytes && ok;
            }
            return;
        }
        for (const auto& signal : registry.slots) {
            if (!signal)
                continue;
            uint8_t b[kRecordBytes];
            StoreRecord(*signal, b);
            ok = TransferSized(b, kRecordBytes) == 4 + kRecordBytes && ok;
        }
    });
    return ok && !StreamFailed();
}

bool LoadSignals() {
    SignalRegistry& registry = WorldSignals();
    // Older games saved an empty section: no signals.
    if (ChunkBytesLeft() == 0) {
        DeleteAllSignals();
        registry.loadedBlockStates.clear();
        registry.dirty = true;
        return true;
    }
    std::vector<std::unique_ptr<Signal>> slots;
    std::vector<SignalRegistry::SavedBlockState> states;
    bool ok = true;
    const uint32_t tags[] = {kTagSlots, kTagRecords, kTagStates};
    TransferTagList(tags, [&](uint32_t tag) {
        if (!ok)
            return;
        if (tag == kTagStates) {
            // Damage here costs only the states: the blocks are recomputed
            // from where the trains stand, as for a game saved without them.
            while (ChunkBytesLeft() > 0) {
                uint8_t b[kStateBytes] = {};
                const uint32_t id =
                    ChunkBytesLeft() >= 4 + kStateBytes && TransferSized(b, kStateBytes) == 4 + kStateBytes
                        ? plat::LoadLE32(b)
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
                    state.blocked[d] = b[4 + d] != 0 ? 1 : 0;
                    state.counter[d] = std::max(int32_t(plat::LoadLE32(b + 8 + 4 * d)), 0);
                }
            }
            return;
        }
        if (tag == kTagSlots) {
            uint32_t count = 0;
            if (TransferSizedValue(count) != 8 || count > kMaxSlots) {
                TransportWarning("signals: the slot count of \"sig1\" is damaged or above %u", kMaxSlots);
                ok = false;
                return;
            }
            if (count > slots.size())
                slots.resize(count);
            return;
        }
        if (tag != kTagRecords)
            return;
        const WorldMap& map = GetWorldMap();
        while (ChunkBytesLeft() > 0) {
            uint8_t b[kRecordBytes] = {};
            if (ChunkBytesLeft() < 4 + kRecordBytes || TransferSized(b, kRecordBytes) != 4 + kRecordBytes) {
                TransportWarning("signals: a record of \"sig2\" is cut short");
                ok = false;
                return;
            }
            std::unique_ptr<Signal> signal = LoadRecord(b);
            if (signal->id == 0 || signal->id > slots.size() || slots[signal->id - 1]) {
                TransportWarning("signals: record of signal %u skipped: no free slot of that id", signal->id);
                continue;
            }
            if (!map.InMap(signal->x, signal->y)) {
                TransportWarning("signals: signal %u at (%u, %u) lies off the map; skipped", signal->id,
                                 signal->x, signal->y);
                continue;
            }
            slots[signal->id - 1] = std::move(signal);
        }
    });
    if (!ok || StreamFailed())
        return false;
    registry.slots = std::move(slots);
    registry.dirty = true;
    registry.loadedBlockStates = std::move(states);
    return true;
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

Signal* GetSignal(uint32_t id) {
    SignalRegistry& registry = WorldSignals();
    return id == 0 || id > registry.slots.size() ? nullptr : registry.slots[id - 1].get();
}

void DeleteSignal(uint32_t id) {
    SignalRegistry& registry = WorldSignals();
    Signal* signal = GetSignal(id);
    if (!signal)
        return;
    // The cell would otherwise name the slot's next signal.
    WorldMap& map = GetWorldMap();
    if (map.GetRouteSignal(signal->x, signal->y) == id)
        map.SetRouteSignal(signal->x, signal->y, 0);
    registry.slots[id - 1].reset();
    registry.dirty = true;
}

void DeleteAllSignals() {
    SignalRegistry& registry = WorldSignals();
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
    const Signal* signal = GetSignal(id);
    if (!signal || direction > 3)
        return false;
    return signal->directions[direction].blocked != 0 || signal->directions[direction].counter != 0;
}

void MarkSignalsDirty() {
    WorldSignals().dirty = true;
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

void RecomputeSignalBlocks() {
    SignalRegistry& registry = WorldSignals();
    const std::vector<SignalRegistry::SavedBlockState> loaded = std::move(registry.loadedBlockStates);
    registry.loadedBlockStates.clear();
    if (registry.slots.empty())
        return;
    BlockWalker walker(registry);
    // The collecting walks serve twice: for the counted signals, and to
    // hand their vehicles to the signals they met.
    std::vector<std::vector<uint32_t>> collected(registry.slots.size() * 4);
    // The tiles of every block, to find the blocks that overlap.
    std::vector<std::pair<uint32_t, uint32_t>> noted;
    for (size_t slot = 0; slot < registry.slots.size(); ++slot) {
        Signal* signal = registry.slots[slot].get();
        if (!signal || signal->preview != 0)
            continue;
        for (uint32_t d = 0; d < 4; ++d) {
            Signal::Direction& dir = signal->directions[d];
            dir = Signal::Direction{};
            walker.NoteTiles(&noted, uint32_t(slot) * 4 + d);
            WalkResult walk = walker.Walk(*signal, d, false);
            walker.NoteTiles(nullptr, 0);
            dir.bounding = std::move(walk.recorded);
            dir.blocked = walk.vehicles > 0 ? 1 : 0;
            if (signal->kind == 0) {
                WalkResult collecting = walker.Walk(*signal, d, true);
                dir.counted = std::move(collecting.recorded);
                collected[slot * 4 + d] = std::move(collecting.collected);
            }
        }
    }
    LinkOverlappingBlocks(registry, noted);
    for (size_t slot = 0; slot < registry.slots.size(); ++slot) {
        const Signal* signal = registry.slots[slot].get();
        if (!signal || signal->preview != 0 || signal->kind != 0)
            continue;
        for (uint32_t d = 0; d < 4; ++d) {
            const std::vector<uint32_t>& vehicles = collected[slot * 4 + d];
            if (vehicles.empty())
                continue;
            for (const SignalLink& link : signal->directions[d].counted)
                if (Signal* other = GetSignal(link.id))
                    other->directions[link.direction & 3].vehicles.insert(vehicles.begin(), vehicles.end());
        }
    }
    for (const auto& signal : registry.slots) {
        if (!signal || signal->preview != 0 || signal->kind != 0)
            continue;
        for (Signal::Direction& dir : signal->directions) {
            dir.counter = int32_t(dir.vehicles.size());
            dir.vehicles.clear();
        }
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
        if (walker.Walk(*signal, link.direction, false).vehicles == 0)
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
    walker.Walk(*signal, block.direction, false);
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
    if (const uint32_t found = walker.Walk(*signal, block.direction, false).first)
        return found;
    // A block held through one it shares track with at a switch.
    for (const SignalLink& link : signal->directions[block.direction].overlapping)
        if (const Signal* other = GetSignal(link.id); other && other->preview == 0 && link.direction < 4)
            if (const uint32_t found = walker.Walk(*other, link.direction, false).first)
                return found;
    return 0;
}

namespace {

// The blocks that (x, y) lies in: on a signal's tile those of the signal,
// elsewhere those of the signals the walks from the tile end at, each
// facing back towards it.
std::vector<SignalLink> BlocksAround(BlockWalker& walker, uint32_t x, uint32_t y) {
    std::vector<SignalLink> links;
    const WorldMap& map = GetWorldMap();
    if (!map.InMap(x, y))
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
        for (const SignalLink& link : walker.Walk(probe, d, false).recorded)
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
            walker.Walk(*signal, link.direction, false).vehicles == 0)
            signal->Release(DirectionMask(link.direction));
    }
}

bool YearAtLeast1950() {
    const World& world = CurrentWorld();
    return world.clock && world.clock->GetCurrentYear() >= 1950;
}

bool SerializeSignals() {
    return StreamMode() == kStreamLoad ? LoadSignals() : SaveSignals();
}

void InstallSignals(Game& game) {
    WorldServices& services = Services();
    services.deleteSignal = [](uint32_t id) { DeleteSignal(id); };
    services.markSignalBlocksDirty = [] { MarkSignalsDirty(); };
    game.SetSectionSerializer(SaveSection::Signals, [] { return SerializeSignals(); });
}
