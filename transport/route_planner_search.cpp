// The route planner's queries: the walks along a stretch, the direct walk
// and the shared neighbour, the graph searches for road and track, and the
// tracing of the route found back into a waypoint list.
#include "transport/route_planner.h"

#include "transport/route_planner_bits.h"
#include "transport/route_search.h"
#include "transport/special_track.h"
#include "transport/transport_log.h"
#include "world/world_map.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <queue>
#include <tuple>

using namespace route_planner_bits;

namespace {

constexpr int64_t kUnreached = -500000;
// An edge whose tiles cost more than this to the track search is left out.
constexpr uint32_t kTrackEdgeCostLimit = 2000;
constexpr uint32_t kDirectWalkLimit = 100000;
// The searches of a query that charge tile costs only along the route
// found, before one charges every edge it meets.
constexpr uint32_t kLazyEdgeRounds = 8;
// An empty place of the open list; greater than every key.
constexpr uint64_t kNoOpenKey = UINT64_MAX;

// Puts the key into the hole at i of the four-way heap, moving the greater
// parents above it down.
inline void SiftUp(std::vector<uint64_t>& heap, size_t i, uint64_t key) {
    while (i > 0) {
        const size_t parent = (i - 1) / 4;
        if (heap[parent] <= key)
            break;
        heap[i] = heap[parent];
        i = parent;
    }
    heap[i] = key;
}

// Adds the caller's cost of a step over (x, y) straight along `mask`, when
// the caller prices steps; false when it forbids the step.
inline bool AddStepCost(RouteCostCallback callback, void* context, uint32_t x, uint32_t y, uint32_t mask,
                        uint32_t mode, uint32_t& cost) {
    if (!callback)
        return true;
    const uint32_t c = callback(x, y, mask, mask, context, mode);
    if (c >= kRouteStepForbidden)
        return false;
    cost += c;
    return true;
}

} // namespace

RoutePlanner::WalkResult RoutePlanner::BuildWalk(uint32_t x, uint32_t y, uint32_t d,
                                                 RouteCostCallback callback, void* context,
                                                 WaypointList* list) const {
    // EdgeWalk without a charge for the start tile, reading the tile notes of the
    // build in progress: every node tile of the planner is marked there,
    // and each node tile is a route cell holding its node's id.
    const MapGrid& map = GetWorldMap();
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
        if (!AddStepCost(callback, context, cx, cy, DirectionMask(cd), mode_, cost))
            return {};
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
    if (chargeStart && !AddStepCost(callback, context, x, y, startMask, mode_, cost))
        return {};
    uint32_t cx = 0, cy = 0;
    if (!NextTileAlong(x, y, d, cx, cy))
        return {};
    uint32_t cd = d;
    // No stretch is longer than the map has tiles; one that goes on runs in
    // a loop without a node.
    const uint64_t limit = uint64_t(map.GetWidth()) * map.GetHeight();
    for (uint64_t steps = 0; steps <= limit; ++steps) {
        NoteWalked(cx, cy);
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
        const bool pieces = TileHoldsPieces(map, cx, cy);
        const uint32_t mask = pieces || mode_ == kRouteModeTrack ? RouteTileUsable(cx, cy, mode_)
                                                                 : RouteLayerUsable(map, cx, cy, mode_);
        const uint32_t back = OppositeDirectionMask(cd);
        if (!(mask & back))
            return {};
        const uint32_t onward = crossing ? CrossingOnward(map, cx, cy, mask, cd) : mask & ~back & 15;
        if (onward == 0 || (mode_ == kRouteModeTrack && NibbleDirections(onward) != 1))
            return {};
        const uint32_t nd = DirIndex(onward);
        if (nd != cd && list)
            list->Add(cx, cy);
        if (!AddStepCost(callback, context, cx, cy, DirectionMask(cd), mode_, cost))
            return {};
        cd = nd;
        uint32_t passed = 0;
        if (!StepAlong(map, pieces, cx, cy, cd, passed))
            return {};
        cost += 1 + passed;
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
            NoteWalked(cx, cy);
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
            const bool pieces = TileHoldsPieces(map, cx, cy);
            const uint32_t mask = pieces || mode_ == kRouteModeTrack ? RouteTileUsable(cx, cy, mode_)
                                                                     : RouteLayerUsable(map, cx, cy, mode_);
            const uint32_t back = OppositeDirectionMask(cd);
            const uint32_t onward = crossing ? CrossingOnward(map, cx, cy, mask, cd) : mask & ~back & 15;
            if (!(mask & back) || onward == 0 || (mode_ == kRouteModeTrack && NibbleDirections(onward) != 1))
                break;
            const uint32_t nd = DirIndex(onward);
            if (nd != cd)
                turns.Add(cx, cy);
            cd = nd;
            uint32_t passed = 0;
            const bool inMap = StepAlong(map, pieces, cx, cy, cd, passed);
            count += passed;
            if (!inMap)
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
    SiftUp(open_, i, key);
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
    SiftUp(open_, i, last);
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
        if (readNodes_)
            readNodes_->push_back(n);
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
    const MapChangeMarks& map = GetWorldMap();
    const bool changed = mode_ == kRouteModeRoad ? map.RoadNetworkChanged() : map.TrackNetworkChanged();
    return built_ && !changed;
}

void RoutePlanner::BringUpToDate() {
    if (!UpToDate())
        UpdateGraph(true);
}

uint32_t RoutePlanner::FindRoute(uint32_t fromX, uint32_t fromY, uint32_t toX, uint32_t toY,
                                 WaypointList* list, RouteCostCallback costCallback, void* context) {
    const MapGrid& map = GetWorldMap();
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

uint32_t RoutePlanner::FindRouteKept(const WorldMap& map, uint32_t fromX, uint32_t fromY, uint32_t toX,
                                     uint32_t toY, WaypointList* list, RouteCostCallback costCallback,
                                     void* context, uint32_t tag) {
    if (!list)
        return FindRoute(fromX, fromY, toX, toY, list, costCallback, context);
    BringUpToDate();
    // A tile noted since without a mark leaves the graph as it was, but the
    // walks read the tiles themselves: the routes whose walks read none of
    // the tiles added at the log's end stand. A log sorted, shortened (a
    // passing edit taken back) or given up on leaves none standing.
    const WorldMap::NetworkTiles& log = map.NetworkChangedTiles(mode_);
    if (log.whole != keptWhole_ || log.sorts != keptSorts_ || log.tiles.size() < keptNotedTiles_)
        ForgetKeptRoutes();
    else if (log.tiles.size() > keptNotedTiles_)
        ForgetRoutesWalkingOver(log.tiles.data() + keptNotedTiles_, log.tiles.size() - keptNotedTiles_,
                                map.GetWidth());
    keptNotedTiles_ = log.tiles.size();
    keptWhole_ = log.whole;
    keptSorts_ = log.sorts;
    const RouteQueryTable<KeptRoute>::Key key = {fromX, fromY, toX, toY, tag};
    const KeptRoute* kept = kept_.Find(key);
    if (!kept) {
        // The bound keeps a long quiet spell of a large network from
        // holding every route asked.
        constexpr size_t kMostKept = 1u << 16;
        if (kept_.size() >= kMostKept)
            ForgetKeptRoutes();
        KeptRoute found;
        readNodes_ = &found.nodes;
        readWalks_ = &found;
        NoteWalked(fromX, fromY);
        NoteWalked(toX, toY);
        found.cost = FindRoute(fromX, fromY, toX, toY, &found.route, costCallback, context);
        readNodes_ = nullptr;
        readWalks_ = nullptr;
        for (const EndAdjacency* end : {&start_, &goal_})
            for (const uint32_t id : end->node)
                if (id != 0)
                    found.nodes.push_back(id);
        // The track search notes no nodes.
        found.fragile = found.fragile || mode_ != kRouteModeRoad;
        std::sort(found.nodes.begin(), found.nodes.end());
        found.nodes.erase(std::unique(found.nodes.begin(), found.nodes.end()), found.nodes.end());
        kept = &kept_.Add(key, std::move(found));
    }
    // As FindRoute appends: nothing without a route, else the route and the
    // directions recomputed over the whole list.
    if (kept->cost != 0) {
        list->Append(kept->route);
        list->ComputeDirections();
    }
    return kept->cost;
}
