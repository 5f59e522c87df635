// The map's drag tools: a click on a start cell and a click on an end cell,
// with a live preview between them. The route tool lays road or track along
// a planned path as a provisional piece on the construction undo stack; the
// demolish tool removes one kind of way from a rectangle. Shift keeps the
// tool started, so the next piece begins where this one ended.
#pragma once

#include "gameloop/route_query_context.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ConstructionUndo;
class GameCommand;

// One frame of mouse input as the tools read it.
struct MapToolInput {
    bool leftReleased = false;
    bool rightReleased = false;
    bool overDialog = false;
    bool shift = false;
    int32_t cellX = -1;
    int32_t cellY = -1;
};

// What the tools ask of the world's route planner.
class MapToolPlanner {
public:
    virtual ~MapToolPlanner() = default;
    // A way planned for the tool, kept by it until the next plan.
    struct RoutePlan {
        // What committing it books (0 when it cannot be built), whether it
        // can be built, and why a bridge or tunnel of it cannot.
        int64_t cost = 0;
        bool valid = false;
        SpanRefusal refusal = SpanRefusal::None;
        // Its tiles from the goal to the start and its rows (spanRow 0 for
        // a plain way), shown also while it cannot be built.
        std::vector<PlannedTile> tiles;
        uint32_t wayRow = 0;
        uint32_t spanRow = 0;
    };
    // Plans a way of the row between two cells for the player.
    virtual RoutePlan PlanRoute(uint8_t player, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY,
                                uint32_t row) = 0;
    // What the area demolition removes of the player's in a rectangle: its
    // stations, storage halls, water towers and square buildings with a
    // footprint cell there, each once, in the order their first cell is met
    // (rows, then columns).
    struct AreaBuilding {
        uint32_t kind = 0; // kStation, kStorageHall, kWaterTower or kSquareBuilding
        uint32_t id = 0;
        // The first cell of the rectangle it was met on, and the part of
        // its footprint inside the rectangle.
        int32_t x = 0, y = 0;
        int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        // What removing it costs.
        int64_t cost = 0;
    };
    static constexpr uint32_t kStation = 2, kStorageHall = 6, kWaterTower = 7, kSquareBuilding = 10;
    // The price of removing the kind of way (1 track, 2 road) of the
    // player's from a rectangle, once the buildings gone first (the area
    // demolition's, taken before the ways) have left their cells.
    virtual int64_t DemolitionPrice(uint8_t player, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                    uint32_t kind, const std::vector<AreaBuilding>& goneFirst) = 0;
    virtual std::vector<AreaBuilding> OwnBuildingsIn(uint8_t player, int32_t x1, int32_t y1, int32_t x2,
                                                     int32_t y2) = 0;
};

// The running game's planner.
MapToolPlanner& GameMapToolPlanner();

enum class MapToolEvent { None, Cancelled, Started, Previewed, Committed, Refused };

class MapDragTool {
public:
    // The route tool of a route builder row, or the demolish tool of a
    // route kind (1 track, 2 road).
    void SetRoute(uint32_t row);
    void SetDemolish(uint32_t kind);
    // The area demolition: the player's buildings (stations, storage halls,
    // water towers, square buildings) and both kinds of way in a rectangle.
    void SetAreaDemolition();
    bool IsDemolish() const { return demolish_; }
    bool IsAreaDemolition() const { return area_; }
    uint32_t Row() const { return row_; }

    // 0 idle, 1 started.
    int32_t GetState() const { return state_; }
    void SetState(int32_t state);

    // Runs one frame of the tool. Commands go to post; a route piece is
    // recorded on undo.
    MapToolEvent Step(const MapToolInput& input, MapToolPlanner& planner, ConstructionUndo& undo,
                      const std::function<void(const GameCommand&)>& post);

    int32_t StartX() const { return startX_; }
    int32_t StartY() const { return startY_; }
    // The preview's cost (with the pending pieces for the route tool) and
    // whether its plan can be built.
    int64_t PreviewCost() const { return previewCost_; }
    bool PreviewValid() const { return previewValid_; }
    // Why the preview's plan cannot be built, as far as the planner knows.
    SpanRefusal PreviewRefusal() const { return refusal_; }
    // The route tool's plan to the cursor cell, as drawn and laid.
    const MapToolPlanner::RoutePlan& Plan() const { return plan_; }
    // Whether the last click ended the drag on a plan that cannot be built:
    // until the next drag starts, the tool says why.
    bool Refused() const { return refused_; }
    // The cells the demolish and area tools will take, for the map's
    // markers: the rectangle from the start cell to the cursor cell while
    // started, the cursor cell alone while idle; none for the route tool, off
    // the map, or past kMaxMarkedCells.
    void MarkCells(const MapToolInput& input, const std::function<void(int32_t x, int32_t y)>& mark) const;
    static constexpr int64_t kMaxMarkedCells = 1 << 16;

private:
    void Preview(const MapToolInput& input, MapToolPlanner& planner, ConstructionUndo& undo);
    MapToolEvent Commit(const MapToolInput& input, MapToolPlanner& planner, ConstructionUndo& undo,
                        const std::function<void(const GameCommand&)>& post);

    bool demolish_ = false;
    bool area_ = false;
    uint32_t row_ = 0;
    uint32_t kind_ = 1;
    int32_t state_ = 0;
    int32_t startX_ = -1, startY_ = -1, endX_ = -1, endY_ = -1;
    // The cell the preview last planned to.
    int32_t plannedX_ = -1, plannedY_ = -1;
    MapToolPlanner::RoutePlan plan_;
    int64_t previewCost_ = 0;
    bool previewValid_ = false;
    SpanRefusal refusal_ = SpanRefusal(0);
    bool refused_ = false;
};

// Shows a route tool's plan on the map for this frame: cyan while it can
// be built, magenta otherwise.
void QueuePlannedRoutePreview(const MapToolPlanner::RoutePlan& plan, bool valid);

// The route builder row a demolish tool of a kind removes by (the commands
// name a row; its route type is the kind).
uint32_t DemolitionRowOfKind(uint32_t kind);
