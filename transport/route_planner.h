// The vehicles' route search over the road and track that already exist:
// each mode's network reduced to a graph of nodes (junctions, station
// connections) joined by the unbranched stretches between them, and a query
// answered by the cheapest of a direct walk, a route through one shared
// neighbour node and a full graph search (A* for road; for track a
// cheapest-first search over (node, arrival side) that obeys the turn
// rules). A mode's graph is brought up to date by the first query after the
// tile map marked that network changed: where the map noted the changed
// tiles, only there.
#pragma once

#include "transport/route_query_table.h"
#include "transport/waypoint_list.h"
#include "world/world.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The two modes with a graph.
inline constexpr uint32_t kRouteModeRoad = 0;
inline constexpr uint32_t kRouteModeTrack = 1;

// Node ids live in the 16-bit node field of route cells, 0 meaning none;
// a graph never holds more nodes than the field can name.
inline constexpr uint32_t kMaxRouteNodes = 65535;

// A step cost of this or more forbids the step (the same value as the
// tile searches' kRouteCostImpossible, whose header cannot sit beside the
// world's direction table).
inline constexpr uint32_t kRouteStepForbidden = 50001;

// A step cost for a tile entered through fromMask and left through toMask;
// kRouteStepForbidden or more forbids the step.
using RouteCostCallback = uint32_t (*)(uint32_t x, uint32_t y, uint32_t fromMask, uint32_t toMask,
                                       void* context, uint32_t mode);

struct RouteGraphNode {
    uint32_t x = 65535;
    uint32_t y = 65535;
    // Per direction 0-3: the node reached along that way (0 none), the
    // stretch's length and the direction of travel on arrival (255 none).
    uint32_t neighbour[4] = {0, 0, 0, 0};
    uint32_t length[4] = {0, 0, 0, 0};
    uint8_t arrival[4] = {255, 255, 255, 255};
    // Track: bit (side * 4 + d) set when a train in by that side may leave
    // in direction d, as of the last build; a switch is asked each time.
    uint16_t turns = 0;
    bool switchTile = false;
};

// Whether a connection mask makes a node. Without split: two directions or
// more. With split, nibble by nibble: one way layer needs three directions,
// two way layers make a node at once.
bool IsRouteNodeMask(uint32_t mask, uint32_t ignored, bool split);

// 0 when a vehicle of the mode may pass the tile entering through fromMask
// and leaving through toMask, else kRouteStepForbidden. Only track has
// rules: a four-way tile and a straight piece entered with a direction are
// passed straight on.
uint32_t RouteStepPenalty(uint32_t x, uint32_t y, uint32_t fromMask, uint32_t toMask, uint32_t mode);
// The turns a train may not take on the tile, as RouteStepPenalty judges
// them: bit td * 4 + nd for travel in direction td (0-3) on into nd, for
// the td of `travel` (a direction mask) only.
uint32_t ForbiddenTrackTurns(uint32_t x, uint32_t y, uint32_t travel);

// The next tile from (x, y) in direction 0-3; false when it leaves the map.
// A step from a tunnel's mouth into the tunnel, or from a bridge's end onto
// the bridge, comes out beyond its far end.
bool NextTileAlong(uint32_t x, uint32_t y, uint32_t direction, uint32_t& outX, uint32_t& outY);
// The tunnel's direction mask where the mode's tunnel has its mouth at the
// tile (a tunnel being built or torn down has none), else 0.
uint32_t TunnelEntranceMask(uint32_t x, uint32_t y, uint32_t mode);
// Where a step from a tunnel's mouth in direction 0-3 into the tunnel comes
// up: the far end of its chain; false where the step goes into no tunnel.
bool TunnelFarEnd(uint32_t x, uint32_t y, uint32_t direction, uint32_t& endX, uint32_t& endY);
// The same for bridges: the bridge's direction mask where a bridge chain of
// the mode ends at the tile (none while it is built or torn down), and
// where a step from that end onto the bridge comes down: the far end of its
// chain; false where the step goes onto no bridge. The tiles between the
// ends carry no way of their own.
uint32_t BridgeEndMask(uint32_t x, uint32_t y, uint32_t mode);
bool BridgeFarEnd(uint32_t x, uint32_t y, uint32_t direction, uint32_t& endX, uint32_t& endY);

// The directions the mode may use on a tile (0 none), a tunnel's mouth and
// a bridge's end included; whether it may use the tile at all.
uint32_t RouteTileUsable(uint32_t x, uint32_t y, uint32_t mode);
// RouteTileUsable of a tile that is no special track and whose slots hold
// no piece: what the mode's layer of the route cell offers.
uint32_t RouteLayerUsable(const WorldMap& map, uint32_t x, uint32_t y, uint32_t mode);
bool RouteTilePassable(uint32_t x, uint32_t y, uint32_t mode);

class RoutePlanner {
public:
    explicit RoutePlanner(uint32_t aMode);
    virtual ~RoutePlanner() = default;

    uint32_t Mode() const { return mode_; }

    // The cheapest route between two tiles: its cost (0 = no route), and,
    // when list is given, the route appended to it from the goal tile back
    // to the start tile with its direction bytes recomputed.
    virtual uint32_t FindRoute(uint32_t fromX, uint32_t fromY, uint32_t toX, uint32_t toY, WaypointList* list,
                               RouteCostCallback costCallback, void* context);
    // FindRoute for a query whose cost callback answers from the query and
    // `tag` alone. The answers of queries that want the route are kept until
    // a change of the graph reaches their ways or the map notes another
    // changed tile, so that the vehicles of alike lines leaving together
    // search once; the answer appended is the one FindRoute gives. `map` is
    // the planner's world's.
    uint32_t FindRouteKept(const WorldMap& map, uint32_t fromX, uint32_t fromY, uint32_t toX, uint32_t toY,
                           WaypointList* list, RouteCostCallback costCallback, void* context, uint32_t tag);

    // Rebuilds the graph of the planner's mode from the map; node ids still
    // valid keep their numbers.
    void BuildGraph(bool split = true);
    // Brings the graph up to the map where the map noted its changed
    // tiles, with the nodes, ids and edges a full build would give; a full
    // build when the change is not known tile by tile.
    void UpdateGraph(bool split = true);
    // What every query does first: brings the graph up to the map when the
    // map marked the mode's network changed since, or none was built yet.
    void BringUpToDate();
    // Whether BringUpToDate would leave the graph as it is.
    bool UpToDate() const;
    // A new node id, 0 when the graph holds kMaxRouteNodes already; the
    // kept routes are forgotten.
    uint32_t AddNode();

    // Directions the caller excludes at one tile for the next query: a
    // track route reaching a goal node at that tile does not arrive from
    // an excluded side (the caller travels the route backwards).
    void SetExcludedDirections(uint32_t mask, uint32_t x, uint32_t y);

    // Node count, edge count (directed), for tools and tests.
    uint32_t NodeCount() const;
    uint32_t EdgeCount() const;
    const RouteGraphNode* Node(uint32_t id) const {
        return id < nodes_.size() && nodes_[id] ? nodes_[id].get() : nullptr;
    }
    uint32_t NodeSlots() const { return uint32_t(nodes_.size()); }

private:
    // A node's edges as the track search reads them, in one flat array
    // filled by the graph build.
    struct SearchNode {
        uint32_t neighbour[4] = {0, 0, 0, 0};
        uint32_t length[4] = {0, 0, 0, 0};
        // The side of the neighbour an edge arrives by.
        uint8_t side[4] = {0, 0, 0, 0};
        uint16_t turns = 0;
        // The directions with a neighbour.
        uint8_t ways = 0;
        bool switchTile = false;
    };
    struct SearchSlot {
        int64_t estimate = -500000;
        uint32_t cost = 0;
        uint32_t parent = 0;
        int8_t via = -1;
        uint8_t parentSlot = 0;
        bool done = false;
    };
    struct SearchRecord {
        uint32_t stamp = 0;
        SearchSlot slot[4];
    };
    // A node in the track search, per arrival side: the cost it was reached
    // at (kTrackUnreached none) and how, as parent node << 8 | the parent's
    // side << 4 | the direction left by (15 none).
    static constexpr uint32_t kTrackUnreached = UINT32_MAX;
    struct TrackRecord {
        uint32_t stamp = 0;
        uint32_t cost[4] = {kTrackUnreached, kTrackUnreached, kTrackUnreached, kTrackUnreached};
        uint32_t link[4] = {15, 15, 15, 15};
    };
    // One end of a query: up to two adjacent nodes with the walk to each.
    struct EndAdjacency {
        uint32_t count = 0;
        uint32_t node[2] = {0, 0};
        uint32_t cost[2] = {0, 0};
        uint32_t arrival[2] = {0, 0};
        WaypointList walk[2];
        bool reachable = false;
        bool isNode = false;
    };
    struct WalkResult {
        uint32_t cost = 0;
        uint32_t node = 0;
        uint32_t arrival = 0;
        // Every tile passed was a plain stretch of two ways, so that the
        // walk back from the end retraces it.
        bool plain = false;
    };
    struct Query {
        uint32_t fromX, fromY, toX, toY;
        RouteCostCallback callback;
        void* context;
        // Whether the caller wants the route's tiles, not only its cost.
        bool wantList;
    };

    // The stretch from a tile in direction d up to the next node; cost 0
    // when it leads nowhere. Tiles where the way turns go into list.
    // chargeStart asks the callback for the starting tile too.
    WalkResult EdgeWalk(uint32_t x, uint32_t y, uint32_t d, RouteCostCallback callback, void* context,
                        WaypointList* list, bool hasOther, uint32_t otherX, uint32_t otherY,
                        bool chargeStart) const;
    // What the callback adds along the stretch from a node in direction d
    // (its tiles between the two nodes); kRouteStepForbidden when a step
    // is forbidden.
    uint32_t EdgeCallbackCost(uint32_t node, uint32_t d, RouteCostCallback callback, void* context) const;
    // The edges' tile costs a query has asked for, by node * 4 + direction,
    // valid where their stamp is the query's.
    struct EdgeCost {
        uint32_t stamp = 0;
        uint32_t extra = 0;
    };
    void StartEdgeCosts();
    bool EdgeCostKnown(uint32_t node, uint32_t d) const;
    // An edge's tile cost as the search takes it: known, asked for now
    // when every edge is charged, else nothing yet.
    uint32_t EdgeExtra(uint32_t node, uint32_t d, const Query& q);
    // Asks for the tile costs of a chain's edges not known yet; whether
    // one of them costs anything.
    bool EvaluateChainEdges(const std::vector<std::pair<uint32_t, uint32_t>>& chain, const Query& q);
    // EdgeWalk without list, over the tile notes the graph build keeps
    // (as of the last build or update); the callback, if any, charges the
    // tiles between the two nodes.
    WalkResult BuildWalk(uint32_t x, uint32_t y, uint32_t d, RouteCostCallback callback = nullptr,
                         void* context = nullptr, WaypointList* list = nullptr) const;
    // The same walk from the start tile (x, y), already stepped in
    // direction d onto (cx, cy).
    WalkResult ContinueWalk(uint32_t x, uint32_t y, uint32_t cx, uint32_t cy, uint32_t d,
                            RouteCostCallback callback = nullptr, void* context = nullptr,
                            WaypointList* list = nullptr) const;
    // What a graph build reads of one tile: its note (usable directions,
    // the crossing bit), whether a node stands there, the number the tile
    // holds, and whether that number is stale and goes.
    struct TileScan {
        uint8_t note = 0;
        bool isNode = false;
        bool staleId = false;
        uint32_t id = 0;
        // What a node on the tile needs of the cell: its track directions
        // and whether a special track stands there.
        uint8_t trackDirections = 0;
        bool onPiece = false;
    };
    TileScan ScanTile(uint32_t x, uint32_t y, bool split) const;
    // Writes a scanned tile's note and keeps or takes its node (its id into
    // placed); a node tile whose number is taken goes into fresh.
    bool PlaceNode(uint32_t x, uint32_t y, const TileScan& scan, std::vector<uint32_t>& placed,
                   std::vector<std::pair<uint32_t, uint32_t>>& fresh);
    // New ids for the fresh node tiles, in their order.
    void NumberFreshNodes(const std::vector<std::pair<uint32_t, uint32_t>>& fresh,
                          std::vector<uint32_t>& placed);
    // A node's edges walked anew, and its copy for the searches.
    void WalkEdges(uint32_t id);
    // Walks from the node in direction d and keeps the edge it finds on the
    // node; the walk, of cost kNoRoute where no way leads there.
    WalkResult WalkEdge(RouteGraphNode& node, uint32_t d);
    // A node's edges cleared and its turns set, before its walks.
    void ResetEdges(uint32_t id);
    void ClearEdges(RouteGraphNode& node) const;
    void SetTurns(RouteGraphNode& node, uint32_t trackDirections, bool onPiece) const;
    // The walks of a full build: each plain stretch is walked from one end
    // only and gives both ends their edge; walked holds the directions done
    // per node.
    void WalkEdgesOnce(uint32_t id, std::vector<uint8_t>& walked);
    void CopySearchNode(uint32_t id);
    // The node standing on a tile, 0 none, found even where the cell lost
    // its number.
    uint32_t FindNodeOnTile(uint32_t x, uint32_t y) const;
    // The hooks told before any change of the graph.
    void NoteGraphChange() const;
    void FinishBuild(bool split);
    // Whether a station of the mode connects at the tile.
    bool StationConnects(uint32_t x, uint32_t y) const;
    void IndexNodeTiles(const std::vector<uint32_t>& placed);
    // The node id kept on a tile (from the build's table while there is one).
    uint32_t NodeOfTile(const WorldMap& map, uint32_t x, uint32_t y) const;
    void FindAdjacentNodes(uint32_t x, uint32_t y, const Query& q, uint32_t otherX, uint32_t otherY,
                           EndAdjacency& end) const;
    uint32_t DirectWalk(const Query& q, WaypointList& list);
    uint32_t SharedNeighbour(const Query& q, WaypointList& list);
    uint32_t GraphSearch(const Query& q, WaypointList& list);
    void ClearOpen();
    void PushOpen(uint64_t key);
    uint64_t PopOpen();
    void SearchRoad(const Query& q);
    void SearchTrack(const Query& q);
    using NodeChain = std::vector<std::pair<uint32_t, uint32_t>>;
    // The node chain from a start node to a goal node, start first, each
    // with the direction its predecessor left by; false (chain empty) when
    // there is none.
    bool TraceRoad(uint32_t goal, NodeChain& chain) const;
    // The track trace arrives at goal node j in a way that lets the train
    // go on to the goal tile.
    bool TraceTrack(uint32_t goal, uint32_t j, NodeChain& chain) const;
    // Whether a track route may end at goal node j arriving by side b.
    bool GoalSlotUsable(uint32_t j, uint32_t b) const;
    // Whether a train walking in by start walk k may leave by goal walk j
    // at their shared node.
    bool TurnAllowedAtShared(uint32_t k, uint32_t j) const;
    // Whether a track route that reaches tile (x, y), the query's goal,
    // by the given side (0-3) leaves it there in an excluded direction:
    // the caller travels the route backwards.
    bool LeavesExcluded(uint32_t x, uint32_t y, uint32_t side) const;
    uint32_t RoadEstimate(uint32_t node) const;
    void ResetRecords();
    // A node's track record of the current search, unreached when first
    // touched; null from Peek when the search has not touched it.
    TrackRecord& Track(uint32_t node);
    const TrackRecord* PeekTrack(uint32_t node) const;
    // A node's record slot of the current search.
    SearchSlot& Slot(uint32_t node, uint32_t slot);
    const SearchSlot& Peek(uint32_t node, uint32_t slot) const;
    bool IsStartNode(uint32_t node) const {
        return node != 0 && (node == start_.node[0] || node == start_.node[1]);
    }
    bool IsGoalNode(uint32_t node) const {
        return node != 0 && (node == goal_.node[0] || node == goal_.node[1]);
    }
    void FreeNode(uint32_t id);
    // AddNode for the graph's own builds, which keep what they may.
    uint32_t NewNodeId();
    // Takes a given free id (one a loaded map's cells hold).
    bool TakeNodeId(uint32_t id);
    // The node of this planner standing on the tile, 0 none.
    uint32_t NodeAt(uint32_t x, uint32_t y) const;
    bool IsNodeTile(uint32_t x, uint32_t y, bool split) const;

    uint32_t mode_;
    std::vector<std::unique_ptr<RouteGraphNode>> nodes_;
    // The search records by node id, road and track, valid where their
    // stamp is the current search's.
    std::vector<SearchRecord> records_;
    std::vector<TrackRecord> trackRecords_;
    // The open list of a search as a 4-ary min-heap of packed keys in the
    // first openCount_ places, kept between searches so that a query
    // allocates nothing: road (estimate << 16 | node), track (cost << 32 |
    // node << 2 | arrival side); the keys sort as the (estimate, node) and
    // (cost, node, side) tuples.
    std::vector<uint64_t> open_;
    size_t openCount_ = 0;
    // Copies of the nodes' edges by id as of the last graph build.
    std::vector<SearchNode> graph_;
    // Per tile during a graph build: the usable directions, whether a node
    // stands there, whether track crosses road there.
    std::vector<uint8_t> walkMap_;
    // During a full build's edge walks: the node of each node tile, by tile
    // index, in an open-addressed table (tile index + 1 in the high word,
    // 0 = empty), so that a walk's end costs no reads of the map's cells.
    std::vector<uint64_t> nodeTiles_;
    // The station test of the planners' hooks, looked up once per build.
    const std::function<uint32_t(uint32_t x, uint32_t y, uint32_t mode)>* stationTest_ = nullptr;
    bool stationTestSet_ = false;
    uint32_t searchStamp_ = 0;
    uint32_t excludedMask_ = 0;
    uint32_t excludedX_ = 0;
    uint32_t excludedY_ = 0;
    EndAdjacency start_;
    EndAdjacency goal_;
    // Working lists of a query, kept so that a query asking for the tiles
    // or passing a tile-cost function allocates nothing once they have
    // grown: the three candidate routes, a candidate path and the best so
    // far (the turns of a direct walk share these two), the node chain.
    WaypointList routeLists_[3];
    WaypointList path_;
    WaypointList bestPath_;
    NodeChain chain_;
    std::vector<EdgeCost> edgeCosts_;
    uint32_t edgeCostStamp_ = 0;
    bool evaluateAllEdges_ = false;
    // The lowest id that may be free.
    uint32_t freeHint_ = 1;
    // Whether the graph was built since the planner was made, and with
    // which node rule.
    bool built_ = false;
    bool builtSplit_ = true;
    // The noted tiles of an update, sorted.
    std::vector<uint32_t> dirty_;
    // FindRouteKept's answers by query (from, to, tag), with the count of
    // noted tiles and the whole mark of the mode's log they were found
    // under. A full build drops them all; an update keeps those that read
    // nothing it changed: the nodes whose edges the search read (those it
    // took from the open list, and those its ends' walks reached) are none
    // of the nodes the update placed, freed or walked anew, and no noted
    // tile lies within the box of the tiles the walks from its ends read
    // along the ways. Track routes go with any update.
    struct KeptRoute {
        uint32_t cost = 0;
        WaypointList route;
        std::vector<uint32_t> nodes;
        // The walked tiles' box, x0 > x1 when they read none.
        uint32_t box[4] = {1, 0, 0, 0};
        bool fragile = false;
    };
    RouteQueryTable<KeptRoute> kept_;
    size_t keptNotedTiles_ = 0;
    bool keptWhole_ = false;
    uint32_t keptSorts_ = 0;
    void ForgetKeptRoutes() { kept_.clear(); }
    // Where the road search notes the nodes it takes from the open list and
    // the walks the tiles they read, while a kept route is searched; null
    // otherwise.
    std::vector<uint32_t>* readNodes_ = nullptr;
    KeptRoute* readWalks_ = nullptr;
    void NoteWalked(uint32_t x, uint32_t y) const {
        if (!readWalks_)
            return;
        uint32_t* box = readWalks_->box;
        if (box[0] > box[2]) {
            box[0] = box[2] = x;
            box[1] = box[3] = y;
            return;
        }
        box[0] = std::min(box[0], x);
        box[1] = std::min(box[1], y);
        box[2] = std::max(box[2], x);
        box[3] = std::max(box[3], y);
    }
    // Forgets the kept routes that read one of the nodes of the update's
    // affected list, or walked where it noted a tile (dirty_).
    void ForgetAffectedRoutes(const std::vector<uint32_t>& affected);
    // Forgets the kept routes whose walks read one of the tiles (map
    // indexes on a map `width` wide), noted without a mark: the graph
    // stands as it was, and only the walks read the tiles themselves.
    void ForgetRoutesWalkingOver(const uint32_t* tiles, size_t count, uint32_t width);
    // Whether a tile of the map indexes lies in the box of the route's walks.
    static bool WalksOver(const KeptRoute& kept, const uint32_t* tiles, size_t count, uint32_t width);
    std::vector<uint8_t> affectedMarks_;
};

// The two planners of a world and the hooks the planners ask.
struct RoutePlanners : WorldAttachment {
    std::unique_ptr<RoutePlanner> planner[2];
    // The connection mask at (x, y) of a station serving the mode there, 0
    // none. Empty: the stations that the route search's hooks know.
    std::function<uint32_t(uint32_t x, uint32_t y, uint32_t mode)> stationConnection;
    // Forgets the routes the schedules keep for track; called before the
    // track graph is rebuilt. Empty: nothing is kept.
    std::function<void()> clearCachedTrackRoutes;
    // Told of every graph build of either mode, before it starts. Empty:
    // nobody keeps what was found on the ways.
    std::function<void(uint32_t mode)> graphRebuilt;
};

RoutePlanners& WorldRoutePlanners(World& world = CurrentWorld());
// Both planners anew with empty graphs (a loaded or new game).
void CreateRoutePlanners();
// Both planners gone (the world's reset).
void DeleteRoutePlanners();
// The current world's planner of mode 0 or 1; null for other modes or
// before CreateRoutePlanners.
RoutePlanner* GetRoutePlanner(uint32_t mode);
// The current world's planner of mode 0 or 1, both planners made first
// when the world has none yet.
RoutePlanner& EnsureRoutePlanner(uint32_t mode);
// Replaces the planner of mode 0 or 1 (a probe in tests).
void SetRoutePlanner(uint32_t mode, std::unique_ptr<RoutePlanner> planner);
// Rebuilds the graph of mode 0 or 1; other modes do nothing.
void RebuildRoutePlannerGraph(uint32_t mode);
