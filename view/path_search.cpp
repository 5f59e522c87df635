/*
 * Runs a tile search in slices: Start sets the grid and the tile bound, each Step expands one
 * batch until the state leaves kReady and kSearching, and Path then copies the way out. The
 * caller's two callbacks are reached through captureless lambdas, which get this object back as
 * their context.
 */
#include "view/path_search.h"

#include "transport/pathfinder.h"

#include <algorithm>
#include <cstdlib>

namespace {

struct Callbacks {
    PathSearch::WalkableFn walkable;
    PathSearch::TurnCostFn turnCost;
    void* context;
};

} // namespace

PathSearch::PathSearch(WalkableFn walkable, TurnCostFn turnCost, void* context)
    : search_(std::make_unique<Pathfinder>()), walkable_(walkable), turnCost_(turnCost), context_(context) {
    search_->SetStepCheck([](const PathStep& to, const PathStep*, void* c) {
        const PathSearch* self = static_cast<const PathSearch*>(c);
        return self->walkable_(to.x, to.y, self->context_);
    });
    // A tile whose back is 0 has no earlier direction to compare, so the step out of it never
    // counts as a turn.
    search_->SetStepCost([](const PathStep& to, const PathStep& from, void* c) {
        const PathSearch* self = static_cast<const PathSearch*>(c);
        return self->turnCost_(from.back != 0 && to.back != from.back, self->context_);
    });
    // Manhattan distance, to suit four-neighbour steps: (2, 3) to (5, 1) gives 3 + 2 = 5.
    search_->SetHeuristic([](const PathStep& tile, PathPoint goal, void*) {
        return uint32_t(std::abs(int32_t(tile.x) - goal.x) + std::abs(int32_t(tile.y) - goal.y));
    });
    search_->SetFlags(Pathfinder::kOptionNodeLimit);
    search_->SetNodesPerCall(128);
    search_->SetContext(this);
}

PathSearch::~PathSearch() = default;

void PathSearch::SetNodesPerStep(uint32_t nodes) {
    search_->SetNodesPerCall(std::max(nodes, 1u));
}

bool PathSearch::Start(int32_t startX, int32_t startY, int32_t goalX, int32_t goalY, int32_t width,
                       int32_t height, uint32_t maxTiles) {
    maxTiles_ = maxTiles;
    // The bounds are inclusive: a width of 10 allows x from 0 to 9. An empty map never reaches
    // Setup.
    if (width <= 0 || height <= 0 ||
        search_->Setup({startX, startY}, {goalX, goalY}, {0, 0, width - 1, height - 1}, 4) !=
            Pathfinder::kReady) {
        Stop();
        return false;
    }
    return true;
}

int32_t PathSearch::Step() {
    const int32_t state = search_->GetState();
    if (state != Pathfinder::kReady && state != Pathfinder::kSearching)
        return state;
    const int32_t next = search_->Search(false);
    // Tested only after a slice, so the count can pass maxTiles_ during one, and a way found in
    // that slice still stands.
    if (next == Pathfinder::kSearching && search_->RecordCount() > maxTiles_) {
        search_->SetState(Pathfinder::kNoPath);
        return Pathfinder::kNoPath;
    }
    return next;
}

int32_t PathSearch::State() const {
    return search_->GetState();
}

void PathSearch::Stop() {
    search_->SetState(Pathfinder::kIdle);
    search_->ClearPath();
}

std::vector<std::pair<int32_t, int32_t>> PathSearch::Path() const {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const PathStep& step : search_->GetPath())
        out.emplace_back(step.x, step.y);
    return out;
}
