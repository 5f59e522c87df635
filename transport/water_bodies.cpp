// The stretches of water: runs of water-route cells per row, joined with
// the runs of the row above that touch them, diagonally too.
#include "transport/water_bodies.h"

#include <algorithm>

namespace {

uint32_t FindRoot(std::vector<uint32_t>& parent, uint32_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

void JoinRuns(std::vector<uint32_t>& parent, uint32_t a, uint32_t b) {
    a = FindRoot(parent, a);
    b = FindRoot(parent, b);
    if (a != b)
        parent[std::max(a, b)] = std::min(a, b);
}

} // namespace

void WaterBodies::Build(const MapChangeMarks& map) {
    width_ = map.Grid().GetWidth();
    height_ = map.Grid().GetHeight();
    grid_ = map.Grid().GetGrid().data();
    changes_ = map.WaterCellChanges();
    built_ = true;
    runs_.clear();
    rowStart_.assign(size_t(height_) + 1, 0);
    // A run's number is its place in runs_; parent joins the runs of one
    // stretch.
    std::vector<uint32_t> parent;
    const std::vector<WorldCell>& cells = map.Grid().GetGrid();
    for (uint32_t y = 0; y < height_; ++y) {
        rowStart_[y] = uint32_t(runs_.size());
        const WorldCell* row = &cells[size_t(y) * width_];
        const uint32_t above = y > 0 ? rowStart_[y - 1] : 0, aboveEnd = rowStart_[y];
        uint32_t next = above;
        for (uint32_t x = 0; x < width_;) {
            if (row[x].Kind() != kCellWaterway) {
                ++x;
                continue;
            }
            const uint32_t x0 = x;
            while (x < width_ && row[x].Kind() == kCellWaterway)
                ++x;
            const uint32_t id = uint32_t(runs_.size());
            runs_.push_back(Run{x0, x - 1, 0});
            parent.push_back(id);
            // The runs above that end before this one's diagonal neighbour
            // touch no later run of this row either.
            while (next < aboveEnd && runs_[next].x1 + 1 < x0)
                ++next;
            for (uint32_t k = next; k < aboveEnd && runs_[k].x0 <= x; ++k)
                JoinRuns(parent, k, id);
        }
    }
    rowStart_[height_] = uint32_t(runs_.size());
    // The stretches numbered from 1 in the order of their first run.
    count_ = 0;
    for (uint32_t i = 0; i < runs_.size(); ++i) {
        const uint32_t root = FindRoot(parent, i);
        runs_[i].body = root == i ? ++count_ : runs_[root].body;
    }
}

bool WaterBodies::Current(const MapChangeMarks& map) const {
    return built_ && width_ == map.Grid().GetWidth() && height_ == map.Grid().GetHeight() &&
           grid_ == map.Grid().GetGrid().data() && changes_ == map.WaterCellChanges();
}

uint32_t WaterBodies::BodyAt(uint32_t x, uint32_t y) const {
    if (!built_ || x >= width_ || y >= height_)
        return 0;
    const auto first = runs_.begin() + rowStart_[y], last = runs_.begin() + rowStart_[y + 1];
    // The last run starting at or before x.
    const auto after =
        std::upper_bound(first, last, x, [](uint32_t value, const Run& run) { return value < run.x0; });
    if (after == first)
        return 0;
    const Run& run = *(after - 1);
    return x <= run.x1 ? run.body : 0;
}
