#include "transport/route_planner.h"

#include "data/generated/route_tables.h"
#include "transport/route_search.h"
#include "transport/special_track.h"
#include "transport/transport_log.h"
#include "world/bridge_span.h"
#include "world/world_map.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <queue>
#include <tuple>

namespace {

constexpr uint32_t kNoRoute = 0;
constexpr int64_t kUnreached = -500000;
// An edge whose tiles cost more than this to the track search is left out.
constexpr uint32_t kTrackEdgeCostLimit = 2000;
constexpr uint32_t kDirectWalkLimit = 100000;
// The searches of a query that charge tile costs only along the route
// found, before one charges every edge it meets.
constexpr uint32_t kLazyEdgeRounds = 8;
// An empty place of the open list; greater than every key.
constexpr uint64_t kNoOpenKey = UINT64_MAX;

uint32_t LayerOf(uint32_t mode) {
    return mode == kRouteModeRoad ? 2 : 1;
}

bool HasLayer(uint32_t sub, uint32_t mode) {
    if (mode == kRouteModeRoad)
        return sub == 2 || sub == 3 || sub == 8;
    return sub == 1 || sub == 3;
}

uint32_t DirIndex(uint32_t mask) {
    return uint32_t(std::countr_zero(mask & 15));
}

uint32_t Opposite(uint32_t d) {
    return (d + 2) & 3;
}

// A table rather than std::popcount, which without a popcount instruction
// is a library call on every tile of a graph build.
uint32_t NibbleDirections(uint32_t nibble) {
    static constexpr uint8_t kCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    return kCount[nibble & 15];
}

// Notes of a graph build per tile besides the usable directions (bits 0-3).
constexpr uint8_t kWalkNode = 16;
constexpr uint8_t kWalkCrossing = 32;
// A tile holding a piece of a tunnel or bridge, where a walk asks the
// piece for the way on.
constexpr uint8_t kWalkSpan = 64;

// The turns a node allows (bit side * 4 + d), for a tile of the given track
// directions: on a four-way tile and a straight piece only straight on,
// anywhere else every turn but back out (RouteStepPenalty's rule).
uint16_t TurnsOf(uint32_t trackDirections) {
    uint16_t turns = 0;
    const bool straightOnly = trackDirections == 15 || trackDirections == 5 || trackDirections == 10;
    for (uint32_t a = 0; a < 4; ++a)
        for (uint32_t d = 0; d < 4; ++d)
            if (a != d && (!straightOnly || d == Opposite(a)))
                turns = uint16_t(turns | (1u << (a * 4 + d)));
    return turns;
}

// The bits of a tile's route row, false on any other tile.
bool RouteBits(const WorldMap& map, uint32_t x, uint32_t y, uint32_t& bits) {
    const WorldCell* cell = map.FindCell(x, y);
    if (!cell || cell->Kind() != kCellRoute || cell->RowBits() >= map.Rows().route.Size())
        return false;
    bits = map.Rows().route[cell->RowBits()].bits;
    return true;
}

// Whether the mode's layer of a route row is under construction (flag A).
bool UnderConstruction(uint32_t bits, uint32_t mode) {
    return ((bits >> (mode == kRouteModeRoad ? 28 : 29)) & 1) != 0;
}

uint32_t LayerDirections(uint32_t bits, uint32_t mode) {
    return (bits >> (mode == kRouteModeRoad ? 14 : 18)) & 15;
}

// The special track piece under a tile, if any.
const SpecialTrack* TrackPieceAt(const WorldMap& map, uint32_t x, uint32_t y) {
    return dynamic_cast<const SpecialTrack*>(map.FindSpecialTrack(x, y));
}

// A tile of crossing ways that a train passes without a choice: a level
// crossing of track and road (straight on), or a piece's tile of three or
// four sides each of which leads on by one way (a crossing, two curves).
bool StraightOnlyTile(const WorldMap& map, uint32_t x, uint32_t y) {
    if (map.IsTrackRoadCrossing(x, y))
        return true;
    const SpecialTrack* piece = TrackPieceAt(map, x, y);
    return piece && !piece->IsSwitch() && std::popcount(piece->GetRouteMask(int32_t(x), int32_t(y))) >= 3 &&
           piece->OneExitPerSide(int32_t(x), int32_t(y));
}

// Where a train heading cd goes on over a tile of crossing ways with the
// usable mask: straight on over a level crossing, along the way it entered
// by over a piece.
uint32_t CrossingOnward(const WorldMap& map, uint32_t x, uint32_t y, uint32_t mask, uint32_t cd) {
    if (const SpecialTrack* piece = TrackPieceAt(map, x, y))
        return piece->ExitsFrom(int32_t(x), int32_t(y), Opposite(cd)) & mask;
    return mask & DirectionMask(cd);
}

// The node number kept on a tile: a route cell's own field read directly,
// a special track's through the map.
uint32_t TileNodeId(const WorldMap& map, uint32_t x, uint32_t y) {
    const WorldCell* cell = map.FindCell(x, y);
    if (!cell)
        return 0;
    if (cell->Kind() == kCellRoute)
        return cell->RowBits() < map.Rows().route.Size() ? map.Rows().route[cell->RowBits()].nodeId : 0;
    return map.GetTileNodeId(x, y);
}

} // namespace

uint32_t RouteTileUsable(uint32_t x, uint32_t y, uint32_t mode) {
    const WorldMap& map = GetWorldMap();
    if (mode == kRouteModeTrack)
        if (const SpecialTrack* piece = TrackPieceAt(map, x, y))
            return piece->GetRouteMask(int32_t(x), int32_t(y));
    // Most tiles hold no bridge or tunnel piece to ask.
    if (map.GetLayer1Object(x, y) != 0 || map.GetLayer2Object(x, y) != 0) {
        if (const uint32_t tunnel = TunnelEntranceMask(x, y, mode))
            return tunnel;
        if (const uint32_t bridge = BridgeEndMask(x, y, mode))
            return bridge;
    }
    uint32_t bits = 0;
    if (mode > kRouteModeTrack || !RouteBits(map, x, y, bits) || !HasLayer(bits & 15, mode))
        return 0;
    if (!UnderConstruction(bits, mode))
        return LayerDirections(bits, mode);
    if (!HasLayer(map.GetRouteSubKind(x, y), mode))
        return 0;
    const uint32_t layer = LayerOf(mode);
    if (!map.GetRouteFlagA(layer, x, y))
        return map.GetRouteDirections(layer, x, y);
    // A way under construction offers what it had before the build.
    const int32_t saved = map.GetSavedDirections(layer, x, y);
    if (map.GetSavedRouteType(layer, x, y) != 0 && map.GetRouteFlagB(layer, x, y) && saved > 0)
        return uint32_t(saved) & 15;
    return 0;
}

bool RouteTilePassable(uint32_t x, uint32_t y, uint32_t mode) {
    const WorldMap& map = GetWorldMap();
    if (mode == kRouteModeTrack && TrackPieceAt(map, x, y))
        return RouteTileUsable(x, y, mode) != 0;
    uint32_t bits = 0;
    if (mode > kRouteModeTrack || !RouteBits(map, x, y, bits) || !HasLayer(bits & 15, mode))
        return false;
    if (!UnderConstruction(bits, mode))
        return LayerDirections(bits, mode) != 0;
    if (!HasLayer(map.GetRouteSubKind(x, y), mode))
        return false;
    const uint32_t layer = LayerOf(mode);
    if (map.GetRouteFlagA(layer, x, y)) {
        const bool savedType = map.GetSavedRouteType(layer, x, y) != 0;
        const bool flagB = map.GetRouteFlagB(layer, x, y);
        if (mode == kRouteModeRoad) {
            if (savedType && flagB)
                return map.GetRouteDirections(layer, x, y) != 0;
            if (flagB)
                return false;
            return map.GetSavedDirections(layer, x, y) > 0;
        }
        if (!savedType || !flagB)
            return false;
    }
    return map.GetRouteDirections(layer, x, y) != 0;
}

bool IsRouteNodeMask(uint32_t mask, uint32_t ignored, bool split) {
    (void)ignored;
    if (!split)
        return NibbleDirections(mask) + NibbleDirections(mask >> 4) >= 2;
    const uint32_t low = mask & 15;
    const uint32_t high = (mask >> 4) & 15;
    if (high == 0)
        return NibbleDirections(low) >= 3;
    if (low != 0)
        return true;
    return NibbleDirections(high) >= 3;
}

uint32_t RouteStepPenalty(uint32_t x, uint32_t y, uint32_t fromMask, uint32_t toMask, uint32_t mode) {
    if (mode != kRouteModeTrack)
        return 0;
    // A crossing is passed straight on. Where a switch's ways part, a
    // train goes from the side they share into either way or back, never
    // from one way into the other.
    if (const SpecialTrack* piece = TrackPieceAt(GetWorldMap(), x, y)) {
        // A tile with ways of its own: only along one of them.
        uint32_t ways[4];
        if ((fromMask & 15) != 0 && (toMask & 15) != 0 && piece->WaysAt(int32_t(x), int32_t(y), ways) > 0)
            return piece->ExitsFrom(int32_t(x), int32_t(y), Opposite(DirIndex(fromMask))) & toMask
                       ? 0
                       : kRouteStepForbidden;
        if (StraightOnlyTile(GetWorldMap(), x, y))
            return fromMask == toMask ? 0 : kRouteStepForbidden;
        const uint32_t shared = piece->GetSharedSide(int32_t(x), int32_t(y));
        if (shared > 3 || (fromMask & 15) == 0 || (toMask & 15) == 0)
            return 0;
        const uint32_t side = Opposite(DirIndex(fromMask));
        return side == shared || DirIndex(toMask) == shared ? 0 : kRouteStepForbidden;
    }
    const uint32_t t = GetWorldMap().GetTrackDirections(x, y);
    if (t == 15 || (fromMask != 0 && (t == 5 || t == 10)))
        return fromMask == toMask ? 0 : kRouteStepForbidden;
    return 0;
}

uint32_t ForbiddenTrackTurns(uint32_t x, uint32_t y, uint32_t travel) {
    uint32_t forbidden = 0;
    if (TrackPieceAt(GetWorldMap(), x, y)) {
        for (uint32_t td = 0; td < 4; ++td)
            for (uint32_t nd = 0; nd < 4 && (travel & DirectionMask(td)); ++nd)
                if (RouteStepPenalty(x, y, DirectionMask(td), DirectionMask(nd), kRouteModeTrack) != 0)
                    forbidden |= 1u << (td * 4 + nd);
        return forbidden;
    }
    // Elsewhere a four-way tile and a straight one are passed straight on.
    const uint32_t t = GetWorldMap().GetTrackDirections(x, y);
    if (t == 15 || t == 5 || t == 10)
        for (uint32_t td = 0; td < 4; ++td)
            if (travel & DirectionMask(td))
                forbidden |= (15u & ~DirectionMask(td)) << (td * 4);
    return forbidden;
}

namespace {

// Where a way enters the piece's chain at the tile: a tunnel's mouth, or
// the end of a bridge.
bool EntersChainAt(const BridgeSpan& span, uint32_t x, uint32_t y, bool tunnel) {
    if (span.IsTunnel() != tunnel)
        return false;
    return tunnel ? span.IsTunnelEntranceAt(int32_t(x), int32_t(y))
                  : span.IsChainEndAt(int32_t(x), int32_t(y));
}

uint32_t ChainEntranceMask(uint32_t x, uint32_t y, uint32_t mode, bool tunnel) {
    if (mode > kRouteModeTrack)
        return 0;
    const WorldMap& map = GetWorldMap();
    if (!map.InMap(x, y))
        return 0;
    for (ObjectHandle id : {map.GetLayer1Object(x, y), map.GetLayer2Object(x, y)}) {
        const BridgeSpan* span = id ? GetBridgeSpan(id) : nullptr;
        // A chain not yet built or only tentative carries nothing.
        if (!span ||
            (span->GetFlags() & (BridgeSpan::kFlagUnderConstruction | BridgeSpan::kFlagTentative)) != 0 ||
            !EntersChainAt(*span, x, y, tunnel))
            continue;
        const RouteBuilderRow* row = RouteBuilderTable::Find(span->GetRouteType());
        if (row && uint32_t(row->RouteType) == LayerOf(mode))
            return span->GetOrientation() & 15;
    }
    return 0;
}

bool ChainFarEnd(uint32_t x, uint32_t y, uint32_t direction, bool tunnel, uint32_t& endX, uint32_t& endY) {
    const WorldMap& map = GetWorldMap();
    if (!map.InMap(x, y))
        return false;
    for (ObjectHandle id : {map.GetLayer1Object(x, y), map.GetLayer2Object(x, y)}) {
        BridgeSpan* span = id ? GetBridgeSpan(id) : nullptr;
        if (!span || !EntersChainAt(*span, x, y, tunnel) ||
            (span->GetOrientation() & DirectionMask(direction & 3)) == 0)
            continue;
        int32_t farX = int32_t(x), farY = int32_t(y);
        span->FindChainEnd(int32_t(x), int32_t(y), direction & 3, farX, farY);
        if ((farX == int32_t(x) && farY == int32_t(y)) || farX < 0 || farY < 0 ||
            !map.InMap(uint32_t(farX), uint32_t(farY)))
            continue;
        endX = uint32_t(farX);
        endY = uint32_t(farY);
        return true;
    }
    return false;
}

// The far end of the tunnel or bridge a step from (x, y) in direction d
// goes into; false where it goes into neither.
bool SpanFarEnd(uint32_t x, uint32_t y, uint32_t d, uint32_t& endX, uint32_t& endY) {
    return TunnelFarEnd(x, y, d, endX, endY) || BridgeFarEnd(x, y, d, endX, endY);
}

} // namespace

bool NextTileAlong(uint32_t x, uint32_t y, uint32_t direction, uint32_t& outX, uint32_t& outY) {
    // A way into a tunnel or onto a bridge comes out at the far end of its
    // chain.
    uint32_t endX = 0, endY = 0;
    if (SpanFarEnd(x, y, direction, endX, endY)) {
        x = endX;
        y = endY;
    }
    const DirectionStep& step = kDirections[direction & 3];
    outX = x + uint32_t(step.dx);
    outY = y + uint32_t(step.dy);
    return GetWorldMap().InMap(outX, outY);
}

uint32_t TunnelEntranceMask(uint32_t x, uint32_t y, uint32_t mode) {
    return ChainEntranceMask(x, y, mode, true);
}

uint32_t BridgeEndMask(uint32_t x, uint32_t y, uint32_t mode) {
    return ChainEntranceMask(x, y, mode, false);
}

bool TunnelFarEnd(uint32_t x, uint32_t y, uint32_t direction, uint32_t& endX, uint32_t& endY) {
    return ChainFarEnd(x, y, direction, true, endX, endY);
}

bool BridgeFarEnd(uint32_t x, uint32_t y, uint32_t direction, uint32_t& endX, uint32_t& endY) {
    return ChainFarEnd(x, y, direction, false, endX, endY);
}

namespace {

// The tiles a step from (x, y) in direction d passes under ground or over
// a bridge: the length of the tunnel or bridge it goes into less its first
// tile, else 0.
uint32_t SpanLengthAlong(uint32_t x, uint32_t y, uint32_t d) {
    uint32_t endX = 0, endY = 0;
    if (!SpanFarEnd(x, y, d, endX, endY))
        return 0;
    return uint32_t(std::abs(int64_t(endX) - int64_t(x)) + std::abs(int64_t(endY) - int64_t(y)));
}

} // namespace

RoutePlanner::RoutePlanner(uint32_t aMode) : mode_(aMode), nodes_(100) {}

uint32_t RoutePlanner::NodeCount() const {
    uint32_t n = 0;
    for (const auto& node : nodes_)
        n += node ? 1 : 0;
    return n;
}

uint32_t RoutePlanner::EdgeCount() const {
    uint32_t n = 0;
    for (const auto& node : nodes_)
        if (node)
            for (uint32_t neighbour : node->neighbour)
                n += neighbour != 0 ? 1 : 0;
    return n;
}

void RoutePlanner::SetExcludedDirections(uint32_t mask, uint32_t x, uint32_t y) {
    excludedMask_ = mask & 15;
    excludedX_ = x;
    excludedY_ = y;
}

uint32_t RoutePlanner::AddNode() {
    uint32_t id = freeHint_ == 0 ? 1 : freeHint_;
    while (id < nodes_.size() && nodes_[id])
        ++id;
    if (id > kMaxRouteNodes)
        return 0;
    if (id >= nodes_.size()) {
        // Grow by half at least, so that a large network is not copied over
        // and over; ids do not depend on the capacity.
        const size_t grown = std::max<size_t>(nodes_.size() + 500, nodes_.size() + nodes_.size() / 2);
        nodes_.resize(std::min<size_t>(grown, size_t(kMaxRouteNodes) + 1));
    }
    nodes_[id] = std::make_unique<RouteGraphNode>();
    freeHint_ = id + 1;
    return id;
}

void RoutePlanner::FreeNode(uint32_t id) {
    if (id < nodes_.size() && nodes_[id]) {
        nodes_[id].reset();
        freeHint_ = std::min(freeHint_ == 0 ? id : freeHint_, id);
    }
}

bool RoutePlanner::TakeNodeId(uint32_t id) {
    if (id == 0 || id > kMaxRouteNodes)
        return false;
    if (id >= nodes_.size())
        nodes_.resize(std::min<size_t>(std::max<size_t>(size_t(id) + 1, nodes_.size() + 500),
                                       size_t(kMaxRouteNodes) + 1));
    if (nodes_[id])
        return false;
    nodes_[id] = std::make_unique<RouteGraphNode>();
    return true;
}

uint32_t RoutePlanner::NodeAt(uint32_t x, uint32_t y) const {
    const uint32_t id = TileNodeId(GetWorldMap(), x, y);
    const RouteGraphNode* node = Node(id);
    return node && node->x == x && node->y == y ? id : 0;
}

bool RoutePlanner::IsNodeTile(uint32_t x, uint32_t y, bool split) const {
    if (!RouteTilePassable(x, y, mode_))
        return false;
    if (mode_ == kRouteModeTrack && StraightOnlyTile(GetWorldMap(), x, y))
        return false;
    const uint32_t usable = RouteTileUsable(x, y, mode_);
    if (IsRouteNodeMask(usable, 0, split))
        return true;
    return usable != 0 && StationConnects(x, y);
}

RoutePlanner::TileScan RoutePlanner::ScanTile(uint32_t x, uint32_t y, bool split) const {
    const WorldMap& map = GetWorldMap();
    const WorldCell& cell = map.GetGrid()[size_t(y) * map.GetWidth() + x];
    TileScan scan;
    // A tunnel's mouth leads on along the tunnel, a bridge's end over the
    // bridge; only a tile holding pieces has either.
    const auto& routeRows = map.Rows().route;
    const RouteCell* routeRow =
        cell.Kind() == kCellRoute && cell.RowBits() < routeRows.Size() ? &routeRows[cell.RowBits()] : nullptr;
    const bool attached = routeRow ? (routeRow->slot[0] | routeRow->slot[1]) != 0 : cell.Kind() != kCellRoute;
    const bool spans = attached && (map.GetLayer1Object(x, y) != 0 || map.GetLayer2Object(x, y) != 0);
    const uint32_t spanWays = spans ? TunnelEntranceMask(x, y, mode_) | BridgeEndMask(x, y, mode_) : 0;
    const uint32_t spanNote = spans ? kWalkSpan : 0;
    // The tiles of a special track carry track of their own.
    const SpecialTrack* piece = nullptr;
    if (cell.Kind() == kCellFootprint && mode_ == kRouteModeTrack)
        piece = TrackPieceAt(map, x, y);
    if (cell.Kind() != kCellRoute && !piece) {
        scan.note = uint8_t(spanWays | spanNote);
        return scan;
    }
    uint32_t usable = 0;
    bool passable = false;
    uint32_t note = 0;
    if (piece) {
        scan.onPiece = true;
        usable = piece->GetRouteMask(int32_t(x), int32_t(y));
        passable = usable != 0;
        scan.id = piece->GetNodeId(int32_t(x), int32_t(y));
        if (StraightOnlyTile(map, x, y))
            note = kWalkCrossing;
    } else if (routeRow) {
        const uint32_t bits = routeRow->bits;
        scan.id = routeRow->nodeId;
        scan.trackDirections = uint8_t((bits >> 18) & 15);
        if (!HasLayer(bits & 15, mode_)) {
        } else if (!UnderConstruction(bits, mode_)) {
            usable = LayerDirections(bits, mode_);
            passable = usable != 0;
        } else {
            usable = RouteTileUsable(x, y, mode_);
            passable = RouteTilePassable(x, y, mode_);
        }
        if (mode_ == kRouteModeTrack && (bits & 3) == 3)
            note = kWalkCrossing;
    }
    usable |= spanWays;
    note |= usable | spanNote;
    scan.note = uint8_t(note);
    // A piece keeps node numbers only where it answers for them.
    scan.isNode = passable && !(piece && (note & kWalkCrossing)) && (!piece || piece->HoldsNodeIds()) &&
                  (IsRouteNodeMask(usable, 0, split) || (usable != 0 && StationConnects(x, y)));
    if (!scan.isNode && scan.id != 0) {
        // A number left on a tile of this mode only (the other mode's
        // planner owns those it shares) is stale.
        const uint32_t sub = map.GetRouteSubKind(x, y);
        scan.staleId = piece || (sub != 3 && HasLayer(sub, mode_) &&
                                 !(Node(scan.id) && Node(scan.id)->x == x && Node(scan.id)->y == y));
    }
    return scan;
}

bool RoutePlanner::PlaceNode(uint32_t x, uint32_t y, const TileScan& scan, std::vector<uint32_t>& placed,
                             std::vector<std::pair<uint32_t, uint32_t>>& fresh) {
    WorldMap& map = GetWorldMap();
    const size_t index = size_t(y) * map.GetWidth() + x;
    walkMap_[index] = scan.note;
    if (!scan.isNode) {
        if (scan.staleId)
            map.SetTileNodeId(x, y, 0);
        return false;
    }
    const RouteGraphNode* node = Node(scan.id);
    if (node && node->x == x && node->y == y) {
        placed.push_back(scan.id);
    } else if (!node && TakeNodeId(scan.id)) {
        nodes_[scan.id]->x = x;
        nodes_[scan.id]->y = y;
        placed.push_back(scan.id);
    } else {
        fresh.emplace_back(x, y);
        return false;
    }
    walkMap_[index] = uint8_t(walkMap_[index] | kWalkNode);
    SetTurns(*nodes_[scan.id], scan.trackDirections, scan.onPiece);
    return true;
}

void RoutePlanner::NumberFreshNodes(const std::vector<std::pair<uint32_t, uint32_t>>& fresh,
                                    std::vector<uint32_t>& placed) {
    WorldMap& map = GetWorldMap();
    uint32_t dropped = 0;
    for (const auto& [x, y] : fresh) {
        const uint32_t id = AddNode();
        if (id == 0) {
            // The cells cannot name more nodes; the tile stays a plain way.
            map.SetTileNodeId(x, y, 0);
            ++dropped;
            continue;
        }
        map.SetTileNodeId(x, y, id);
        nodes_[id]->x = x;
        nodes_[id]->y = y;
        SetTurns(*nodes_[id], map.GetTrackDirections(x, y), map.IsSpecialTrackAt(x, y));
        placed.push_back(id);
        walkMap_[size_t(y) * map.GetWidth() + x] |= kWalkNode;
    }
    if (dropped != 0)
        TransportWarning(
            "route graph (mode %u): %u junctions beyond the %u nodes a map can number are left out", mode_,
            dropped, kMaxRouteNodes);
}

void RoutePlanner::ClearEdges(RouteGraphNode& node) const {
    std::fill(std::begin(node.neighbour), std::end(node.neighbour), 0u);
    std::fill(std::begin(node.length), std::end(node.length), 0u);
    std::fill(std::begin(node.arrival), std::end(node.arrival), uint8_t(255));
}

void RoutePlanner::SetTurns(RouteGraphNode& node, uint32_t trackDirections, bool onPiece) const {
    node.turns = TurnsOf(mode_ == kRouteModeTrack ? trackDirections : 0);
    node.switchTile = onPiece;
}

void RoutePlanner::ResetEdges(uint32_t id) {
    const WorldMap& map = GetWorldMap();
    RouteGraphNode& node = *nodes_[id];
    ClearEdges(node);
    SetTurns(node, map.GetTrackDirections(node.x, node.y), map.IsSpecialTrackAt(node.x, node.y));
}

void RoutePlanner::WalkEdgesOnce(uint32_t id, std::vector<uint8_t>& walked) {
    const uint32_t width = GetWorldMap().GetWidth();
    RouteGraphNode& node = *nodes_[id];
    const uint8_t note = walkMap_[size_t(node.y) * width + node.x];
    for (uint32_t d = 0; d < 4; ++d) {
        const uint8_t bit = uint8_t(DirectionMask(d));
        if (!(note & bit) || (walked[id] & bit))
            continue;
        walked[id] = uint8_t(walked[id] | bit);
        const WalkResult walk = BuildWalk(node.x, node.y, d);
        if (walk.cost == kNoRoute)
            continue;
        node.neighbour[d] = walk.node;
        node.length[d] = walk.cost;
        node.arrival[d] = uint8_t(walk.arrival);
        // The far end's walk back would pass the same tiles: it is not
        // walked again. Ends on spans, crossings or special tracks are
        // walked from both sides.
        if (!walk.plain || walk.node == id || walk.node >= nodes_.size() || !nodes_[walk.node])
            continue;
        RouteGraphNode& other = *nodes_[walk.node];
        const uint32_t back = Opposite(walk.arrival & 3);
        const uint8_t backBit = uint8_t(DirectionMask(back));
        const uint8_t otherNote = walkMap_[size_t(other.y) * width + other.x];
        if (!(otherNote & backBit) || (walked[walk.node] & backBit) ||
            ((note | otherNote) & (kWalkSpan | kWalkCrossing)) || node.switchTile || other.switchTile)
            continue;
        walked[walk.node] = uint8_t(walked[walk.node] | backBit);
        other.neighbour[back] = id;
        other.length[back] = walk.cost;
        other.arrival[back] = uint8_t(Opposite(d));
    }
}

void RoutePlanner::WalkEdges(uint32_t id) {
    const WorldMap& map = GetWorldMap();
    ResetEdges(id);
    RouteGraphNode& node = *nodes_[id];
    const uint32_t usable = walkMap_[size_t(node.y) * map.GetWidth() + node.x] & 15u;
    for (uint32_t d = 0; d < 4; ++d) {
        if (!(usable & DirectionMask(d)))
            continue;
        const WalkResult walk = BuildWalk(node.x, node.y, d);
        if (walk.cost == kNoRoute)
            continue;
        node.neighbour[d] = walk.node;
        node.length[d] = walk.cost;
        node.arrival[d] = uint8_t(walk.arrival);
    }
}

void RoutePlanner::CopySearchNode(uint32_t id) {
    SearchNode& flat = graph_[id];
    flat = SearchNode{};
    const RouteGraphNode* node = nodes_[id].get();
    if (!node)
        return;
    std::copy(std::begin(node->neighbour), std::end(node->neighbour), flat.neighbour);
    std::copy(std::begin(node->length), std::end(node->length), flat.length);
    for (uint32_t d = 0; d < 4; ++d) {
        if (node->neighbour[d] == 0)
            continue;
        flat.side[d] = uint8_t(Opposite(node->arrival[d] & 3));
        flat.ways = uint8_t(flat.ways | DirectionMask(d));
    }
    flat.turns = node->turns;
    flat.switchTile = node->switchTile;
}

void RoutePlanner::NoteGraphChange() const {
    RoutePlanners& planners = WorldRoutePlanners();
    if (mode_ == kRouteModeTrack && planners.clearCachedTrackRoutes)
        planners.clearCachedTrackRoutes();
    if (planners.graphRebuilt)
        planners.graphRebuilt(mode_);
}

void RoutePlanner::FinishBuild(bool split) {
    WorldMap& map = GetWorldMap();
    if (mode_ == kRouteModeRoad)
        map.ClearRoadNetworkChanged();
    else
        map.ClearTrackNetworkChanged();
    map.ForgetNetworkChangedTiles(mode_);
    built_ = true;
    builtSplit_ = split;
}

void RoutePlanner::BuildGraph(bool split) {
    WorldMap& map = GetWorldMap();
    NoteGraphChange();
    const RoutePlanners& planners = WorldRoutePlanners();
    stationTest_ = planners.stationConnection ? &planners.stationConnection : nullptr;
    stationTestSet_ = true;

    // Nodes whose tile is no node any more go; the others keep their ids.
    for (uint32_t id = 1; id < nodes_.size(); ++id) {
        RouteGraphNode* node = nodes_[id].get();
        if (!node)
            continue;
        const bool holdsId = map.GetTileNodeId(node->x, node->y) == id;
        if (holdsId && IsNodeTile(node->x, node->y, split))
            continue;
        if (holdsId)
            map.SetTileNodeId(node->x, node->y, 0);
        FreeNode(id);
    }

    // Every node tile of the map; ids the cells hold (a loaded game) are
    // taken over first, so that a load keeps its numbering. The scan also
    // notes each tile's usable directions for the edge walks below.
    std::vector<uint32_t> placed;
    std::vector<std::pair<uint32_t, uint32_t>> fresh;
    const uint32_t width = map.GetWidth();
    const uint32_t height = map.GetHeight();
    walkMap_.assign(size_t(width) * height, 0);
    const std::vector<WorldCell>& grid = map.GetGrid();
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Plain ground without pieces and decorations carry nothing:
            // their note stays empty.
            const WorldCell& cell = grid[size_t(y) * width + x];
            if ((cell.Kind() == kCellPlain && cell.RowBits() == 0) || cell.Kind() == kCellDecoration)
                continue;
            PlaceNode(x, y, ScanTile(x, y, split), placed, fresh);
        }
    }
    NumberFreshNodes(fresh, placed);

    IndexNodeTiles(placed);
    // Their turns were set as they were placed, from the cells scanned.
    for (uint32_t id : placed)
        ClearEdges(*nodes_[id]);
    std::vector<uint8_t> walked(nodes_.size(), 0);
    for (uint32_t id : placed)
        WalkEdgesOnce(id, walked);
    nodeTiles_.clear();
    stationTestSet_ = false;
    graph_.assign(nodes_.size(), SearchNode{});
    for (uint32_t id = 1; id < nodes_.size(); ++id)
        CopySearchNode(id);
    FinishBuild(split);
}

uint32_t RoutePlanner::FindNodeOnTile(uint32_t x, uint32_t y) const {
    const uint32_t id = TileNodeId(GetWorldMap(), x, y);
    if (const RouteGraphNode* node = Node(id); node && node->x == x && node->y == y)
        return id;
    // The cell was rebuilt and lost its number.
    for (uint32_t other = 1; other < nodes_.size(); ++other)
        if (const RouteGraphNode* node = nodes_[other].get(); node && node->x == x && node->y == y)
            return other;
    return 0;
}

void RoutePlanner::UpdateGraph(bool split) {
    WorldMap& map = GetWorldMap();
    const WorldMap::NetworkTiles& log = map.NetworkChangedTiles(mode_);
    const uint32_t width = map.GetWidth();
    const uint32_t height = map.GetHeight();
    if (!built_ || log.whole || split != builtSplit_ || walkMap_.size() != size_t(width) * height) {
        BuildGraph(split);
        return;
    }
    NoteGraphChange();
    // Only the noted tiles can have changed. The edges that change are
    // those of the nodes on them and of the nodes whose stretches run
    // through or end next to a tile whose ways changed: walking out from
    // such a tile's neighbours (and across a tunnel or bridge that comes
    // up beside it) finds them, since the tiles up to the first changed
    // one are as before.
    dirty_.assign(log.tiles.begin(), log.tiles.end());
    std::sort(dirty_.begin(), dirty_.end());
    dirty_.erase(std::unique(dirty_.begin(), dirty_.end()), dirty_.end());
    dirty_.erase(std::remove_if(dirty_.begin(), dirty_.end(),
                                [&](uint32_t index) { return index >= walkMap_.size(); }),
                 dirty_.end());

    // Nodes on the noted tiles that are no node any more go, as in a
    // full build.
    std::vector<uint32_t> affected;
    for (uint32_t index : dirty_) {
        if (!(walkMap_[index] & kWalkNode))
            continue;
        const uint32_t x = index % width, y = index / width;
        const uint32_t id = FindNodeOnTile(x, y);
        if (id == 0)
            continue;
        const bool holdsId = map.GetTileNodeId(x, y) == id;
        if (holdsId && IsNodeTile(x, y, split))
            continue;
        if (holdsId)
            map.SetTileNodeId(x, y, 0);
        FreeNode(id);
        affected.push_back(id);
    }
    std::vector<uint32_t> placed;
    std::vector<std::pair<uint32_t, uint32_t>> fresh;
    std::vector<uint8_t> before(dirty_.size());
    for (size_t i = 0; i < dirty_.size(); ++i) {
        const uint32_t index = dirty_[i];
        before[i] = walkMap_[index];
        PlaceNode(index % width, index / width, ScanTile(index % width, index / width, split), placed, fresh);
    }
    NumberFreshNodes(fresh, placed);
    std::vector<uint32_t> changed;
    for (size_t i = 0; i < dirty_.size(); ++i)
        if (walkMap_[dirty_[i]] != before[i] || (before[i] & kWalkNode))
            changed.push_back(dirty_[i]);

    const bool track = mode_ == kRouteModeTrack;
    const auto nodeOn = [&](uint32_t x, uint32_t y) -> uint32_t {
        const uint8_t note = walkMap_[size_t(y) * width + x];
        if (!(note & kWalkNode) || (track && (note & kWalkCrossing)))
            return 0;
        return TileNodeId(map, x, y);
    };
    // From a tile, the node on it and the nodes its ways lead to.
    const auto reach = [&](uint32_t x, uint32_t y) {
        if (const uint32_t id = nodeOn(x, y)) {
            affected.push_back(id);
            return;
        }
        const uint32_t ways = walkMap_[size_t(y) * width + x] & 15u;
        for (uint32_t d = 0; d < 4; ++d) {
            if (!(ways & DirectionMask(d)))
                continue;
            uint32_t nx = 0, ny = 0;
            if (!NextTileAlong(x, y, d, nx, ny))
                continue;
            const WalkResult walk = ContinueWalk(x, y, nx, ny, d);
            if (walk.node != 0)
                affected.push_back(walk.node);
        }
    };
    for (uint32_t index : changed) {
        const uint32_t x = index % width, y = index / width;
        reach(x, y);
        for (uint32_t d = 0; d < 4; ++d) {
            const uint32_t nx = x + uint32_t(kDirections[d].dx);
            const uint32_t ny = y + uint32_t(kDirections[d].dy);
            if (nx >= width || ny >= height)
                continue;
            reach(nx, ny);
            uint32_t fx = 0, fy = 0;
            if ((walkMap_[size_t(ny) * width + nx] & DirectionMask(d)) && SpanFarEnd(nx, ny, d, fx, fy) &&
                map.InMap(fx, fy))
                reach(fx, fy);
        }
    }
    affected.insert(affected.end(), placed.begin(), placed.end());
    std::sort(affected.begin(), affected.end());
    affected.erase(std::unique(affected.begin(), affected.end()), affected.end());

    if (graph_.size() != nodes_.size())
        graph_.resize(nodes_.size());
    for (uint32_t id : affected) {
        if (id < nodes_.size() && nodes_[id])
            WalkEdges(id);
        if (id < graph_.size())
            CopySearchNode(id);
    }
    FinishBuild(split);
}

bool RoutePlanner::StationConnects(uint32_t x, uint32_t y) const {
    if (stationTestSet_)
        return stationTest_ ? (*stationTest_)(x, y, mode_) != 0 : StationConnectionForMode(x, y, mode_) != 0;
    const RoutePlanners& planners = WorldRoutePlanners();
    if (planners.stationConnection)
        return planners.stationConnection(x, y, mode_) != 0;
    return StationConnectionForMode(x, y, mode_) != 0;
}

namespace {

uint64_t NodeTileSlot(uint64_t tile, uint64_t mask) {
    return (tile * 0x9E3779B97F4A7C15ull >> 32) & mask;
}

} // namespace

void RoutePlanner::IndexNodeTiles(const std::vector<uint32_t>& placed) {
    size_t size = 1024;
    while (size < placed.size() * 2)
        size *= 2;
    nodeTiles_.assign(size, 0);
    const uint64_t mask = size - 1;
    const uint64_t width = GetWorldMap().GetWidth();
    for (uint32_t id : placed) {
        const RouteGraphNode& node = *nodes_[id];
        const uint64_t tile = uint64_t(node.y) * width + node.x + 1;
        uint64_t slot = NodeTileSlot(tile, mask);
        while (nodeTiles_[slot] != 0 && (nodeTiles_[slot] >> 32) != tile)
            slot = (slot + 1) & mask;
        nodeTiles_[slot] = tile << 32 | id;
    }
}

uint32_t RoutePlanner::NodeOfTile(const WorldMap& map, uint32_t x, uint32_t y) const {
    if (nodeTiles_.empty())
        return TileNodeId(map, x, y);
    const uint64_t mask = nodeTiles_.size() - 1;
    const uint64_t tile = uint64_t(y) * map.GetWidth() + x + 1;
    for (uint64_t slot = NodeTileSlot(tile, mask); nodeTiles_[slot] != 0; slot = (slot + 1) & mask)
        if ((nodeTiles_[slot] >> 32) == tile)
            return uint32_t(nodeTiles_[slot]);
    return TileNodeId(map, x, y);
}

RoutePlanner::WalkResult RoutePlanner::BuildWalk(uint32_t x, uint32_t y, uint32_t d,
                                                 RouteCostCallback callback, void* context,
                                                 WaypointList* list) const {
    // EdgeWalk without a charge for the start tile, reading the tile notes of the
    // build in progress: every node tile of the planner is marked there,
    // and each node tile is a route cell holding its node's id.
    const WorldMap& map = GetWorldMap();
    const uint32_t cx = x + uint32_t(kDirections[d].dx);
    const uint32_t cy = y + uint32_t(kDirections[d].dy);
    if (cx >= map.GetWidth() || cy >= map.GetHeight())
        return {};
    return ContinueWalk(x, y, cx, cy, d, callback, context, list);
}

RoutePlanner::WalkResult RoutePlanner::ContinueWalk(uint32_t x, uint32_t y, uint32_t cx, uint32_t cy,
                                                    uint32_t d, RouteCostCallback callback, void* context,
                                                    WaypointList* list) const {
    const WorldMap& map = GetWorldMap();
    const uint32_t width = map.GetWidth();
    uint32_t cost = 1;
    uint32_t cd = d;
    const bool track = mode_ == kRouteModeTrack;
    const uint64_t limit = uint64_t(width) * map.GetHeight();
    bool plain = callback == nullptr;
    for (uint64_t steps = 0; steps <= limit; ++steps) {
        const size_t index = size_t(cy) * width + cx;
        const uint32_t note = walkMap_[index];
        if ((note & kWalkNode) && !(track && (note & kWalkCrossing))) {
            if ((note & 15) == 0)
                return {};
            return {cost, NodeOfTile(map, cx, cy), cd, plain};
        }
        if ((note & (kWalkSpan | kWalkCrossing)) || NibbleDirections(note) != 2)
            plain = false;
        if (cx == x && cy == y)
            return {};
        const uint32_t mask = note & 15;
        const uint32_t back = OppositeDirectionMask(cd);
        if (!(mask & back))
            return {};
        const uint32_t onward =
            (track && (note & kWalkCrossing)) ? CrossingOnward(map, cx, cy, mask, cd) : mask & ~back & 15;
        if (onward == 0 || (track && NibbleDirections(onward) != 1))
            return {};
        if (callback) {
            const uint32_t c = callback(cx, cy, DirectionMask(cd), DirectionMask(cd), context, mode_);
            if (c >= kRouteStepForbidden)
                return {};
            cost += c;
        }
        if (list && DirIndex(onward) != cd)
            list->Add(cx, cy);
        cd = DirIndex(onward);
        if (note & kWalkSpan) {
            cost += 1 + SpanLengthAlong(cx, cy, cd);
            if (!NextTileAlong(cx, cy, cd, cx, cy))
                return {};
        } else {
            cost += 1;
            cx += uint32_t(kDirections[cd].dx);
            cy += uint32_t(kDirections[cd].dy);
            if (cx >= width || cy >= map.GetHeight())
                return {};
        }
    }
    return {};
}

RoutePlanner::WalkResult RoutePlanner::EdgeWalk(uint32_t x, uint32_t y, uint32_t d,
                                                RouteCostCallback callback, void* context, WaypointList* list,
                                                bool hasOther, uint32_t otherX, uint32_t otherY,
                                                bool chargeStart) const {
    const WorldMap& map = GetWorldMap();
    const uint32_t startMask = DirectionMask(d);
    if (!(RouteTileUsable(x, y, mode_) & startMask))
        return {};
    uint32_t cost = 1;
    if (callback && chargeStart) {
        const uint32_t c = callback(x, y, startMask, startMask, context, mode_);
        if (c >= kRouteStepForbidden)
            return {};
        cost += c;
    }
    uint32_t cx = 0, cy = 0;
    if (!NextTileAlong(x, y, d, cx, cy))
        return {};
    uint32_t cd = d;
    // No stretch is longer than the map has tiles; one that goes on runs in
    // a loop without a node.
    const uint64_t limit = uint64_t(map.GetWidth()) * map.GetHeight();
    for (uint64_t steps = 0; steps <= limit; ++steps) {
        const bool crossing = mode_ == kRouteModeTrack && StraightOnlyTile(map, cx, cy);
        if (!crossing) {
            if (const uint32_t id = NodeAt(cx, cy)) {
                if (RouteTileUsable(cx, cy, mode_) == 0)
                    return {};
                return {cost, id, cd};
            }
        }
        if ((hasOther && cx == otherX && cy == otherY) || (cx == x && cy == y))
            return {};
        const uint32_t mask = RouteTileUsable(cx, cy, mode_);
        const uint32_t back = OppositeDirectionMask(cd);
        if (!(mask & back))
            return {};
        const uint32_t onward = crossing ? CrossingOnward(map, cx, cy, mask, cd) : mask & ~back & 15;
        if (onward == 0 || (mode_ == kRouteModeTrack && NibbleDirections(onward) != 1))
            return {};
        const uint32_t nd = DirIndex(onward);
        if (nd != cd && list)
            list->Add(cx, cy);
        if (callback) {
            const uint32_t c = callback(cx, cy, DirectionMask(cd), DirectionMask(cd), context, mode_);
            if (c >= kRouteStepForbidden)
                return {};
            cost += c;
        }
        cost += 1 + SpanLengthAlong(cx, cy, nd);
        cd = nd;
        if (!NextTileAlong(cx, cy, cd, cx, cy))
            return {};
    }
    return {};
}

void RoutePlanner::FindAdjacentNodes(uint32_t x, uint32_t y, const Query& q, uint32_t otherX, uint32_t otherY,
                                     EndAdjacency& end) const {
    end.count = 0;
    end.reachable = false;
    end.isNode = false;
    for (uint32_t k = 0; k < 2; ++k) {
        end.node[k] = 0;
        end.cost[k] = 0;
        end.arrival[k] = 0;
        end.walk[k].Clear();
    }
    if (const uint32_t id = NodeAt(x, y)) {
        end.isNode = true;
        end.node[0] = end.node[1] = id;
        end.count = 1;
        end.reachable = true;
        return;
    }
    const uint32_t dirs = RouteTileUsable(x, y, mode_);
    for (uint32_t d = 0; d < 4 && end.count < 2; ++d) {
        if (!(dirs & DirectionMask(d)))
            continue;
        WaypointList& walkList = end.walk[end.count];
        walkList.Clear();
        const WalkResult walk =
            EdgeWalk(x, y, d, q.callback, q.context, &walkList, true, otherX, otherY, true);
        if (walk.cost == kNoRoute) {
            walkList.Clear();
            continue;
        }
        end.node[end.count] = walk.node;
        end.cost[end.count] = walk.cost;
        end.arrival[end.count] = walk.arrival;
        ++end.count;
    }
    if (end.count == 1) {
        end.node[1] = end.node[0];
        end.cost[1] = end.cost[0];
        end.arrival[1] = end.arrival[0];
        end.walk[1].Clear();
        end.walk[1].Append(end.walk[0]);
    }
    end.reachable = end.count > 0;
}

uint32_t RoutePlanner::DirectWalk(const Query& q, WaypointList& list) {
    const WorldMap& map = GetWorldMap();
    if (NodeAt(q.fromX, q.fromY))
        return kNoRoute;
    const uint32_t usable = RouteTileUsable(q.fromX, q.fromY, mode_);
    const uint64_t limit = uint64_t(map.GetWidth()) * map.GetHeight();
    uint32_t best = kDirectWalkLimit;
    WaypointList& bestTurns = bestPath_;
    bestTurns.Clear();
    for (uint32_t d = 0; d < 4; ++d) {
        if (!(usable & DirectionMask(d)))
            continue;
        WaypointList& turns = path_;
        turns.Clear();
        uint32_t count = 1;
        uint32_t cx = 0, cy = 0, cd = d;
        bool found = false;
        if (!NextTileAlong(q.fromX, q.fromY, d, cx, cy))
            continue;
        for (uint64_t steps = 0; steps <= limit && count < best; ++steps) {
            ++count;
            if (cx == q.toX && cy == q.toY) {
                // The way runs backwards: it leaves the goal tile against
                // the walk's direction.
                found = !LeavesExcluded(cx, cy, Opposite(cd));
                break;
            }
            if (cx == q.fromX && cy == q.fromY)
                break;
            const bool crossing = mode_ == kRouteModeTrack && StraightOnlyTile(map, cx, cy);
            if (NodeAt(cx, cy) && !crossing)
                break;
            const uint32_t mask = RouteTileUsable(cx, cy, mode_);
            const uint32_t back = OppositeDirectionMask(cd);
            const uint32_t onward = crossing ? CrossingOnward(map, cx, cy, mask, cd) : mask & ~back & 15;
            if (!(mask & back) || onward == 0 || (mode_ == kRouteModeTrack && NibbleDirections(onward) != 1))
                break;
            const uint32_t nd = DirIndex(onward);
            if (nd != cd)
                turns.Add(cx, cy);
            count += SpanLengthAlong(cx, cy, nd);
            cd = nd;
            if (!NextTileAlong(cx, cy, cd, cx, cy))
                break;
        }
        if (found && count < best) {
            best = count;
            std::swap(bestTurns, turns);
        }
    }
    if (best == kDirectWalkLimit)
        return kNoRoute;
    list.Add(q.fromX, q.fromY);
    list.Append(bestTurns);
    list.Add(q.toX, q.toY);
    return best;
}

uint32_t RoutePlanner::SharedNeighbour(const Query& q, WaypointList& list) {
    FindAdjacentNodes(q.fromX, q.fromY, q, q.toX, q.toY, start_);
    FindAdjacentNodes(q.toX, q.toY, q, q.fromX, q.fromY, goal_);
    if (!start_.reachable || !goal_.reachable)
        return kNoRoute;
    uint32_t best = 0;
    uint32_t bestK = 0, bestJ = 0;
    for (uint32_t k = 0; k < 2; ++k) {
        for (uint32_t j = 0; j < 2; ++j) {
            if (start_.node[k] != goal_.node[j] || !TurnAllowedAtShared(k, j))
                continue;
            const uint32_t cost = start_.cost[k] + goal_.cost[j];
            if (cost != 0 && (best == 0 || cost < best)) {
                best = cost;
                bestK = k;
                bestJ = j;
            }
        }
    }
    if (best == 0)
        return kNoRoute;
    const RouteGraphNode& shared = *nodes_[start_.node[bestK]];
    if (!start_.isNode) {
        list.Add(q.fromX, q.fromY);
        list.Append(start_.walk[bestK]);
    }
    list.Add(shared.x, shared.y);
    if (!goal_.isNode) {
        list.AppendReversed(goal_.walk[bestJ]);
        list.Add(q.toX, q.toY);
    }
    return best;
}

bool RoutePlanner::LeavesExcluded(uint32_t x, uint32_t y, uint32_t side) const {
    return mode_ == kRouteModeTrack && x == excludedX_ && y == excludedY_ &&
           (DirectionMask(side & 3) & excludedMask_) != 0;
}

bool RoutePlanner::TurnAllowedAtShared(uint32_t k, uint32_t j) const {
    // A goal that is the shared node itself is reached by the side the
    // start walk comes in by, which the excluded directions may forbid.
    if (goal_.isNode) {
        const RouteGraphNode& g = *nodes_[goal_.node[j]];
        return start_.isNode || !LeavesExcluded(g.x, g.y, Opposite(start_.arrival[k] & 3));
    }
    if (mode_ != kRouteModeTrack || start_.isNode)
        return true;
    const RouteGraphNode& n = *nodes_[start_.node[k]];
    const uint32_t in = start_.arrival[k] & 3;
    const uint32_t out = Opposite(goal_.arrival[j] & 3);
    return out != Opposite(in) &&
           RouteStepPenalty(n.x, n.y, DirectionMask(in), DirectionMask(out), mode_) < kRouteStepForbidden;
}

void RoutePlanner::ResetRecords() {
    // Records of an older search count as unreached; a search touches only
    // the records of the nodes it reaches.
    if (mode_ == kRouteModeRoad && records_.size() != nodes_.size())
        records_.resize(nodes_.size());
    if (mode_ != kRouteModeRoad && trackRecords_.size() != nodes_.size())
        trackRecords_.resize(nodes_.size());
    if (++searchStamp_ == 0) {
        std::fill(records_.begin(), records_.end(), SearchRecord{});
        std::fill(trackRecords_.begin(), trackRecords_.end(), TrackRecord{});
        searchStamp_ = 1;
    }
}

RoutePlanner::TrackRecord& RoutePlanner::Track(uint32_t node) {
    TrackRecord& record = trackRecords_[node];
    if (record.stamp != searchStamp_)
        record = TrackRecord{searchStamp_};
    return record;
}

const RoutePlanner::TrackRecord* RoutePlanner::PeekTrack(uint32_t node) const {
    return node < trackRecords_.size() && trackRecords_[node].stamp == searchStamp_ ? &trackRecords_[node]
                                                                                    : nullptr;
}

RoutePlanner::SearchSlot& RoutePlanner::Slot(uint32_t node, uint32_t slot) {
    SearchRecord& record = records_[node];
    if (record.stamp != searchStamp_) {
        std::fill(std::begin(record.slot), std::end(record.slot), SearchSlot{});
        record.stamp = searchStamp_;
    }
    return record.slot[slot & 3];
}

const RoutePlanner::SearchSlot& RoutePlanner::Peek(uint32_t node, uint32_t slot) const {
    static const SearchSlot kUnreachedSlot{};
    const SearchRecord& record = records_[node];
    return record.stamp == searchStamp_ ? record.slot[slot & 3] : kUnreachedSlot;
}

uint32_t RoutePlanner::RoadEstimate(uint32_t node) const {
    // The cheapest goal node's distance plus its walk to the goal tile:
    // never above the true rest of the way, so the first goal found is the
    // cheapest.
    const RouteGraphNode& n = *nodes_[node];
    uint32_t best = UINT32_MAX;
    for (uint32_t j = 0; j < 2; ++j) {
        const RouteGraphNode* g = Node(goal_.node[j]);
        if (!g)
            continue;
        const uint32_t dx = n.x > g->x ? n.x - g->x : g->x - n.x;
        const uint32_t dy = n.y > g->y ? n.y - g->y : g->y - n.y;
        best = std::min(best, dx + dy + goal_.cost[j]);
    }
    return best == UINT32_MAX ? 0 : best;
}

bool RoutePlanner::GoalSlotUsable(uint32_t j, uint32_t b) const {
    const RouteGraphNode* g = Node(goal_.node[j]);
    if (!g)
        return false;
    if (g->x == excludedX_ && g->y == excludedY_ && (DirectionMask(b) & excludedMask_))
        return false;
    if (goal_.isNode)
        return true;
    // Leaving towards the goal tile must be a turn the node allows.
    const uint32_t leave = Opposite(goal_.arrival[j] & 3);
    return leave != b && RouteStepPenalty(g->x, g->y, DirectionMask(Opposite(b)), DirectionMask(leave),
                                          mode_) < kRouteStepForbidden;
}

void RoutePlanner::StartEdgeCosts() {
    if (edgeCosts_.size() != nodes_.size() * 4)
        edgeCosts_.assign(nodes_.size() * 4, EdgeCost{});
    if (++edgeCostStamp_ == 0) {
        std::fill(edgeCosts_.begin(), edgeCosts_.end(), EdgeCost{});
        edgeCostStamp_ = 1;
    }
    evaluateAllEdges_ = false;
}

bool RoutePlanner::EdgeCostKnown(uint32_t node, uint32_t d) const {
    const size_t e = size_t(node) * 4 + d;
    return e < edgeCosts_.size() && edgeCosts_[e].stamp == edgeCostStamp_;
}

uint32_t RoutePlanner::EdgeExtra(uint32_t node, uint32_t d, const Query& q) {
    const size_t e = size_t(node) * 4 + d;
    if (e >= edgeCosts_.size())
        return EdgeCallbackCost(node, d, q.callback, q.context);
    EdgeCost& known = edgeCosts_[e];
    if (known.stamp == edgeCostStamp_)
        return known.extra;
    if (!evaluateAllEdges_)
        return 0;
    known.extra = EdgeCallbackCost(node, d, q.callback, q.context);
    known.stamp = edgeCostStamp_;
    return known.extra;
}

bool RoutePlanner::EvaluateChainEdges(const NodeChain& chain, const Query& q) {
    bool raised = false;
    for (size_t i = 1; i < chain.size(); ++i) {
        const uint32_t from = chain[i - 1].first, d = chain[i].second & 3;
        const size_t e = size_t(from) * 4 + d;
        if (e >= edgeCosts_.size() || EdgeCostKnown(from, d))
            continue;
        EdgeCost& known = edgeCosts_[e];
        known.extra = EdgeCallbackCost(from, d, q.callback, q.context);
        known.stamp = edgeCostStamp_;
        raised = raised || known.extra != 0;
    }
    return raised;
}

uint32_t RoutePlanner::EdgeCallbackCost(uint32_t node, uint32_t d, RouteCostCallback callback,
                                        void* context) const {
    // The stretch as the graph build walked it, over the tile notes of the
    // build, which the query brought up to date.
    const RouteGraphNode& n = *nodes_[node];
    const WalkResult walk = BuildWalk(n.x, n.y, d, callback, context);
    if (walk.cost == kNoRoute || walk.cost < n.length[d])
        return kRouteStepForbidden;
    return walk.cost - n.length[d];
}

void RoutePlanner::ClearOpen() {
    std::fill(open_.begin(), open_.begin() + ptrdiff_t(openCount_), kNoOpenKey);
    openCount_ = 0;
}

void RoutePlanner::PushOpen(uint64_t key) {
    size_t i = openCount_++;
    // Every slot past the count holds kNoOpenKey, four at least, so that a
    // parent's children are read without checking the count.
    if (open_.size() < openCount_ + 4)
        open_.resize(std::max<size_t>(open_.size() * 2, 64), kNoOpenKey);
    while (i > 0) {
        const size_t parent = (i - 1) / 4;
        if (open_[parent] <= key)
            break;
        open_[i] = open_[parent];
        i = parent;
    }
    open_[i] = key;
}

uint64_t RoutePlanner::PopOpen() {
    const uint64_t top = open_[0];
    const size_t count = --openCount_;
    const uint64_t last = open_[count];
    open_[count] = kNoOpenKey;
    if (count == 0) {
        open_[0] = kNoOpenKey;
        return top;
    }
    // The hole at the top goes down along the least children to the
    // bottom, where the last key mostly belongs, then that key goes up to
    // its place: fewer comparisons than sinking it from the top, and the
    // least of four is picked without branches.
    size_t i = 0;
    for (size_t first = 1; first < count; first = i * 4 + 1) {
        const uint64_t* c = &open_[first];
        const bool right01 = c[1] < c[0];
        const bool right23 = c[3] < c[2];
        const uint64_t m01 = right01 ? c[1] : c[0];
        const uint64_t m23 = right23 ? c[3] : c[2];
        const bool second = m23 < m01;
        const size_t least = first + (second ? 2 + size_t(right23) : size_t(right01));
        open_[i] = second ? m23 : m01;
        i = least;
    }
    while (i > 0) {
        const size_t parent = (i - 1) / 4;
        if (open_[parent] <= last)
            break;
        open_[i] = open_[parent];
        i = parent;
    }
    open_[i] = last;
    return top;
}

void RoutePlanner::SearchRoad(const Query& q) {
    ResetRecords();
    ClearOpen();
    int64_t best = int64_t(UINT32_MAX);
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t s = start_.node[k];
        if (!Node(s))
            continue;
        SearchSlot& slot = Slot(s, 0);
        const int64_t estimate = int64_t(RoadEstimate(s)) + start_.cost[k];
        if (slot.estimate != kUnreached && slot.cost <= start_.cost[k])
            continue;
        slot = SearchSlot{estimate, start_.cost[k], 0, -1, 0, false};
        PushOpen(uint64_t(estimate) << 16 | s);
    }
    while (openCount_ != 0) {
        const uint64_t key = PopOpen();
        const int64_t estimate = int64_t(key >> 16);
        const uint32_t n = uint32_t(key & 0xFFFF);
        if (estimate > best)
            break;
        SearchSlot& from = Slot(n, 0);
        if (from.done || estimate != from.estimate)
            continue;
        from.done = true;
        const RouteGraphNode& node = *nodes_[n];
        for (uint32_t d = 0; d < 4; ++d) {
            const uint32_t m = node.neighbour[d];
            if (!Node(m) || IsStartNode(m))
                continue;
            uint64_t c = uint64_t(from.cost) + node.length[d];
            if (q.callback) {
                uint32_t turn = 0;
                if (from.parent != 0 && from.via >= 0) {
                    const uint8_t arrival = nodes_[from.parent]->arrival[uint32_t(from.via)];
                    turn = q.callback(node.x, node.y, DirectionMask(arrival), DirectionMask(d), q.context,
                                      mode_);
                }
                const uint32_t edge = EdgeExtra(n, d, q);
                if (uint64_t(turn) + edge >= kRouteStepForbidden)
                    continue;
                c += uint64_t(turn) + edge;
            }
            if (c >= UINT32_MAX)
                continue;
            SearchSlot& to = Slot(m, 0);
            if (IsGoalNode(m)) {
                const uint32_t j = goal_.node[0] == m ? 0 : 1;
                const int64_t total = int64_t(c) + goal_.cost[j];
                if (to.estimate != kUnreached && to.cost <= c)
                    continue;
                to = SearchSlot{int64_t(c), uint32_t(c), n, int8_t(d), 0, true};
                best = std::min(best, total);
                continue;
            }
            const int64_t e = int64_t(c) + RoadEstimate(m);
            if (to.estimate != kUnreached && to.estimate <= e)
                continue;
            if (e < best) {
                to = SearchSlot{e, uint32_t(c), n, int8_t(d), 0, false};
                PushOpen(uint64_t(e) << 16 | m);
            }
        }
    }
}

void RoutePlanner::SearchTrack(const Query& q) {
    ResetRecords();
    ClearOpen();
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t s = start_.node[k];
        // A start that costs all a route may cost leads nowhere.
        if (!Node(s) || start_.cost[k] == kTrackUnreached)
            continue;
        for (uint32_t a = 0; a < 4; ++a) {
            // A train walking in from the start tile stands at the node on
            // the side it came in by.
            if (!start_.isNode && a != Opposite(start_.arrival[k] & 3))
                continue;
            TrackRecord& record = Track(s);
            if (record.cost[a] <= start_.cost[k])
                continue;
            record.cost[a] = start_.cost[k];
            record.link[a] = 15;
            PushOpen(uint64_t(start_.cost[k]) << 32 | s << 2 | a);
        }
    }
    // The cheapest goal reached in a usable way so far: nothing popped at
    // that cost or more can better it.
    uint64_t best = UINT64_MAX;
    while (openCount_ != 0) {
        const uint64_t key = PopOpen();
        const uint32_t cost = uint32_t(key >> 32);
        const uint32_t n = uint32_t(key >> 2) & 0xFFFF;
        const uint32_t a = uint32_t(key) & 3;
        if (cost >= best)
            break;
        // A key of a cost since bettered is stale. Edges cost 1 at least,
        // so a side once taken from the list is never reached cheaper and
        // never pushed again.
        if (cost != trackRecords_[n].cost[a])
            continue;
        // A node made after the last build has no edges yet.
        if (n >= graph_.size())
            continue;
        const SearchNode& node = graph_[n];
        // Never back out through the side the train came in by.
        uint32_t ways = node.ways & ~DirectionMask(a) & 15u;
        if (!node.switchTile) {
            ways &= uint32_t(node.turns) >> (a * 4);
        } else {
            for (uint32_t d = 0; d < 4; ++d)
                if ((ways & DirectionMask(d)) &&
                    RouteStepPenalty(nodes_[n]->x, nodes_[n]->y, DirectionMask(Opposite(a)), DirectionMask(d),
                                     mode_) >= kRouteStepForbidden)
                    ways &= ~DirectionMask(d);
        }
        for (; ways != 0; ways &= ways - 1) {
            const uint32_t d = uint32_t(std::countr_zero(ways));
            const uint32_t m = node.neighbour[d];
            if (IsStartNode(m))
                continue;
            const uint32_t b = node.side[d];
            uint64_t c = uint64_t(cost) + node.length[d];
            if (q.callback) {
                const uint32_t edge = EdgeExtra(n, d, q);
                if (edge > kTrackEdgeCostLimit)
                    continue;
                c += edge;
            }
            if (c >= kTrackUnreached)
                continue;
            TrackRecord& to = Track(m);
            if (to.cost[b] <= c)
                continue;
            to.cost[b] = uint32_t(c);
            to.link[b] = n << 8 | a << 4 | d;
            if (!IsGoalNode(m)) {
                PushOpen(c << 32 | m << 2 | b);
                continue;
            }
            for (uint32_t j = 0; j < 2; ++j)
                if (goal_.node[j] == m && GoalSlotUsable(j, b))
                    best = std::min(best, c + goal_.cost[j]);
        }
    }
}

bool RoutePlanner::TraceRoad(uint32_t goal, NodeChain& chain) const {
    chain.clear();
    if (!Node(goal) || Peek(goal, 0).estimate == kUnreached)
        return false;
    uint32_t n = goal;
    // A chain never holds more nodes than the graph; one that does runs in
    // a loop of parent links.
    for (size_t guard = 0; guard <= nodes_.size(); ++guard) {
        const SearchSlot& slot = Peek(n, 0);
        chain.emplace_back(n, uint32_t(slot.via));
        if (slot.parent == 0) {
            if (chain.size() < 2 || !IsStartNode(n))
                break;
            std::reverse(chain.begin(), chain.end());
            return true;
        }
        n = slot.parent;
    }
    chain.clear();
    return false;
}

bool RoutePlanner::TraceTrack(uint32_t goal, uint32_t j, NodeChain& chain) const {
    chain.clear();
    const TrackRecord* record = Node(goal) ? PeekTrack(goal) : nullptr;
    if (!record)
        return false;
    int32_t bestSlot = -1;
    for (uint32_t b = 0; b < 4; ++b) {
        if (record->cost[b] == kTrackUnreached || (record->link[b] >> 8) == 0)
            continue;
        if (!GoalSlotUsable(j, b))
            continue;
        if (bestSlot < 0 || record->cost[b] < record->cost[bestSlot])
            bestSlot = int32_t(b);
    }
    if (bestSlot < 0)
        return false;
    uint32_t n = goal;
    uint32_t s = uint32_t(bestSlot);
    for (size_t guard = 0; guard <= nodes_.size(); ++guard) {
        // Every node on the chain was reached by this search.
        const TrackRecord* at = PeekTrack(n);
        if (!at)
            break;
        const uint32_t link = at->link[s];
        const uint32_t via = link & 15;
        chain.emplace_back(n, via == 15 ? UINT32_MAX : via);
        if ((link >> 8) == 0) {
            if (chain.size() < 2 || !IsStartNode(n))
                break;
            std::reverse(chain.begin(), chain.end());
            return true;
        }
        s = (link >> 4) & 3;
        n = link >> 8;
    }
    chain.clear();
    return false;
}

uint32_t RoutePlanner::GraphSearch(const Query& q, WaypointList& list) {
    if (!start_.reachable || !goal_.reachable)
        return kNoRoute;
    NodeChain& chain = chain_;
    // With tile costs, an edge's is asked for only once a cheapest route
    // runs over it: the search takes unknown ones as nothing (no cost is
    // below), and searches again while the route it finds runs over an
    // edge that costs more than that. After a few rounds every edge the
    // search meets is charged at once.
    if (q.callback)
        StartEdgeCosts();
    for (uint32_t round = 0;; ++round) {
        if (q.callback && round >= kLazyEdgeRounds)
            evaluateAllEdges_ = true;
        if (mode_ == kRouteModeRoad)
            SearchRoad(q);
        else
            SearchTrack(q);
        if (!q.callback || evaluateAllEdges_)
            break;
        bool raised = false;
        for (uint32_t j = 0; j < 2; ++j)
            if (mode_ == kRouteModeRoad ? TraceRoad(goal_.node[j], chain)
                                        : TraceTrack(goal_.node[j], j, chain))
                raised = EvaluateChainEdges(chain, q) || raised;
        if (!raised)
            break;
    }
    uint32_t best = 0;
    WaypointList& bestList = bestPath_;
    bestList.Clear();
    for (uint32_t j = 0; j < 2; ++j) {
        if (j == 1 && goal_.node[1] == goal_.node[0] && goal_.cost[1] == goal_.cost[0])
            break;
        if (!(mode_ == kRouteModeRoad ? TraceRoad(goal_.node[j], chain)
                                      : TraceTrack(goal_.node[j], j, chain)))
            continue;
        // The start walk the chain begins with: the cheaper one when both
        // lead to the same node.
        uint32_t k = start_.node[0] == chain.front().first ? 0 : 1;
        if (start_.node[0] == start_.node[1] && start_.cost[1] < start_.cost[0])
            k = 1;
        WaypointList& path = path_;
        path.Clear();
        uint64_t cost = uint64_t(start_.cost[k]) + goal_.cost[j];
        if (!start_.isNode) {
            path.Add(q.fromX, q.fromY);
            path.Append(start_.walk[k]);
        }
        bool ok = true;
        for (size_t i = 0; i < chain.size() && ok; ++i) {
            if (i > 0 && !q.wantList && !q.callback) {
                // Without tiles or tile costs to collect, an edge walk
                // would give the length the graph build stored.
                const RouteGraphNode& prev = *nodes_[chain[i - 1].first];
                ok = prev.neighbour[chain[i].second & 3] == chain[i].first;
                cost += prev.length[chain[i].second & 3];
            } else if (i > 0) {
                // The edge as the graph build walked it, the node it
                // leaves charged too.
                const RouteGraphNode& prev = *nodes_[chain[i - 1].first];
                const uint32_t d = chain[i].second & 3;
                uint32_t leave = 0;
                if (q.callback)
                    leave = q.callback(prev.x, prev.y, DirectionMask(d), DirectionMask(d), q.context, mode_);
                const WalkResult walk = leave >= kRouteStepForbidden
                                            ? WalkResult{}
                                            : BuildWalk(prev.x, prev.y, d, q.callback, q.context, &path);
                ok = walk.node == chain[i].first && walk.cost != kNoRoute;
                cost += uint64_t(walk.cost) + leave;
            }
            const RouteGraphNode& n = *nodes_[chain[i].first];
            path.Add(n.x, n.y);
        }
        if (!ok || cost >= UINT32_MAX)
            continue;
        if (!goal_.isNode) {
            path.AppendReversed(goal_.walk[j]);
            path.Add(q.toX, q.toY);
        }
        if (cost != 0 && (best == 0 || cost < best)) {
            best = uint32_t(cost);
            // The buffers trade places, so that both stay for the next query.
            std::swap(bestList, path);
        }
    }
    if (best != 0)
        list.Append(bestList);
    return best;
}

bool RoutePlanner::UpToDate() const {
    const WorldMap& map = GetWorldMap();
    const bool changed = mode_ == kRouteModeRoad ? map.RoadNetworkChanged() : map.TrackNetworkChanged();
    return built_ && !changed;
}

void RoutePlanner::BringUpToDate() {
    if (!UpToDate())
        UpdateGraph(true);
}

uint32_t RoutePlanner::FindRoute(uint32_t fromX, uint32_t fromY, uint32_t toX, uint32_t toY,
                                 WaypointList* list, RouteCostCallback costCallback, void* context) {
    const WorldMap& map = GetWorldMap();
    BringUpToDate();
    if (!map.InMap(fromX, fromY) || !map.InMap(toX, toY))
        return kNoRoute;
    const Query q{fromX, fromY, toX, toY, costCallback, context, list != nullptr};
    WaypointList* lists = routeLists_;
    for (size_t i = 0; i < 3; ++i)
        lists[i].Clear();
    const uint32_t costs[3] = {DirectWalk(q, lists[0]), SharedNeighbour(q, lists[1]),
                               GraphSearch(q, lists[2])};
    uint32_t best = 0;
    size_t winner = 0;
    for (size_t i = 0; i < 3; ++i) {
        if (costs[i] != 0 && (best == 0 || costs[i] < best)) {
            best = costs[i];
            winner = i;
        }
    }
    if (best != 0 && list) {
        WaypointList& route = lists[winner];
        route.Reverse();
        route.ClearDirections();
        list->Append(route);
        list->ComputeDirections();
    }
    return best;
}

RoutePlanners& WorldRoutePlanners(World& world) {
    return world.Attached<RoutePlanners>();
}

void CreateRoutePlanners() {
    RoutePlanners& planners = WorldRoutePlanners();
    planners.planner[0] = std::make_unique<RoutePlanner>(kRouteModeRoad);
    planners.planner[1] = std::make_unique<RoutePlanner>(kRouteModeTrack);
}

void DeleteRoutePlanners() {
    RoutePlanners& planners = WorldRoutePlanners();
    planners.planner[0].reset();
    planners.planner[1].reset();
}

RoutePlanner* GetRoutePlanner(uint32_t mode) {
    return mode <= kRouteModeTrack ? WorldRoutePlanners().planner[mode].get() : nullptr;
}

RoutePlanner& EnsureRoutePlanner(uint32_t mode) {
    RoutePlanners& planners = WorldRoutePlanners();
    if (!planners.planner[0] || !planners.planner[1])
        CreateRoutePlanners();
    return *planners.planner[mode <= kRouteModeTrack ? mode : kRouteModeRoad];
}

void SetRoutePlanner(uint32_t mode, std::unique_ptr<RoutePlanner> planner) {
    if (mode <= kRouteModeTrack)
        WorldRoutePlanners().planner[mode] = std::move(planner);
}

void RebuildRoutePlannerGraph(uint32_t mode) {
    if (RoutePlanner* planner = GetRoutePlanner(mode))
        planner->BuildGraph(true);
}
