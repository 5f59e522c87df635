// A town's building-site priority grid: one signed priority per tile of the
// town rectangle, spread as cones from terrain, roads, the centre and
// buildings, and four search layers that sort the tiles into 100 buckets
// by priority, so that a growth step finds the best tile that passes its
// predicates without scoring every tile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class MapGrid;

// A tile test: non-zero passes. param is the predicate's own value (a
// town, a plan, a small record that the predicate may write).
using TilePredicate = int32_t (*)(int32_t priority, int32_t x, int32_t y, void* param);
struct Predicate {
    TilePredicate test = nullptr;
    void* param = nullptr;
};
// 1 when every predicate passes (an empty list passes); stops at the first
// that fails.
int32_t RunPredicateList(int32_t priority, int32_t x, int32_t y, std::span<const Predicate> predicates);

// Set by the plan predicates when they fail; the pruning search drops a
// tile from its bucket when it is set after the tile failed. The calling
// thread's own.
bool& BlockedByPlan();

class CitySiteGrid {
public:
    static constexpr int32_t kNothing = INT32_MIN;
    static constexpr uint32_t kLayers = 4;
    static constexpr uint32_t kBuckets = 100;

    // Plain words, so that lists of them are filled and copied in blocks.
    struct Tile {
        uint32_t x, y;
    };
    struct Hit {
        uint32_t x, y, position;
    };
    // A search layer's buckets lie in one list, bucket after bucket: bucket
    // b holds the tiles from first[b] on, size[b] of them, and keeps its
    // place as tiles leave it.
    struct Layer {
        bool built = false;
        std::vector<Tile> tiles;
        std::array<uint32_t, kBuckets> first{};
        std::array<uint32_t, kBuckets> size{};
        std::vector<Hit> results;

        std::span<Tile> Bucket(size_t b) { return {tiles.data() + first[b], size[b]}; }
        std::span<const Tile> Bucket(size_t b) const { return {tiles.data() + first[b], size[b]}; }
        // Takes the k-th tile out of bucket b; the tiles after it move up.
        void Erase(size_t b, size_t k);
        void ClearBucket(size_t b) { size[b] = 0; }
        // Empties every bucket and the hits.
        void Clear();
        size_t TileCount() const;
    };

    // Sizes the priorities (new cells 0), empties every layer.
    void Resize(uint32_t width, uint32_t height);
    // Ties the grid to its town and the town rectangle's top-left tile, and
    // to the map its searches and spreads stay inside (without one, the
    // current world's).
    void Link(uint32_t index, int32_t left, int32_t top, const MapGrid* map = nullptr) {
        town_ = index;
        left_ = left;
        top_ = top;
        map_ = map;
    }
    uint32_t GetTown() const { return town_; }
    uint32_t GetWidth() const { return width_; }
    uint32_t GetHeight() const { return height_; }

    // One cell by map tile; callers pass tiles of the town rectangle.
    int8_t Get(int32_t x, int32_t y) const;
    void Set(int32_t x, int32_t y, int8_t value);
    // Cells by town-rectangle column and row.
    int8_t GetCell(uint32_t column, uint32_t row) const { return values_[size_t(row) * width_ + column]; }
    void SetCell(uint32_t column, uint32_t row, int8_t v) { values_[size_t(row) * width_ + column] = v; }
    void ClearValues();

    // Cones around a map tile, over the tiles of the map inside the town:
    // terrain (radius 8) and cone (radius |v|) raise a cell to the cone's
    // value, add adds the cone to the cell.
    void SpreadTerrain(int32_t x, int32_t y, int32_t v);
    void SpreadCone(int32_t x, int32_t y, int32_t v);
    void SpreadAdd(int32_t x, int32_t y, int32_t v);

    void BuildLayer(uint32_t layer);
    void ClearBuilt(uint32_t layer) { layers_[layer].built = false; }
    bool IsBuilt(uint32_t layer) const { return layers_[layer].built; }
    Layer& GetLayer(uint32_t layer) { return layers_[layer]; }
    const Layer& GetLayer(uint32_t layer) const { return layers_[layer]; }

    // The searches answer the priority of the hit (kNothing and count 0
    // without one); x, y are the first hit's tile.
    int32_t FindSite(uint32_t layer, std::span<const Predicate> predicates, int32_t& x, int32_t& y,
                     uint32_t& count, bool stopAtFirst, bool prune);
    int32_t FindAllSites(uint32_t layer, std::span<const Predicate> predicates, int32_t& x, int32_t& y,
                         uint32_t& count, bool stopAtFirst, bool prune);
    int32_t FindSitePruning(uint32_t layer, std::span<const Predicate> predicates, int32_t& x, int32_t& y,
                            uint32_t& count, bool stopAtFirst, bool prune);

    // The grid's "data" chunk, both directions. Loading refuses (false,
    // with a log line) a size that differs from the town's.
    bool Transfer(uint32_t townWidth, uint32_t townHeight);
    // The search layers, both directions; a damaged record leaves the
    // layer unbuilt (with a log line), so that it is rebuilt.
    void TransferLayers();

private:
    enum class Mode { First, All, Pruning };
    int32_t Search(Mode mode, uint32_t layer, std::span<const Predicate> predicates, int32_t& x, int32_t& y,
                   uint32_t& count, bool stopAtFirst, bool prune);
    // Strictly inside the town rectangle (City::Contains).
    bool Inside(int32_t x, int32_t y) const {
        return x > left_ && x < left_ + int32_t(width_) - 1 && y > top_ && y < top_ + int32_t(height_) - 1;
    }
    // TransferLayers while loading.
    void LoadLayers();
    void EmptyLayers();
    template <typename Write>
    void Spread(int32_t x, int32_t y, int32_t radius, Write write);
    // The map of Link, else the current world's.
    const MapGrid& Map() const;

    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t town_ = 0;
    int32_t left_ = 0;
    int32_t top_ = 0;
    const MapGrid* map_ = nullptr;
    std::vector<int8_t> values_;
    std::array<Layer, kLayers> layers_;
};
