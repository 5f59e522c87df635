#include "economy/city_site_grid.h"

#include "economy/integer_root.h"
#include "economy/town_grid_head.h"
#include "files/chunk_transfer.h"
#include "platform/endian.h"
#include "world/world_map.h"
#include "world/world_warnings.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <type_traits>

namespace {

constexpr int32_t kTerrainRadius = 8;
// Distances in 1/65536 tile, so the cones need no floating-point roots.
constexpr int64_t kUnit = 65536;

// Each thread's own: the search and the predicates it runs share a thread,
// and two games' searches on two threads never see each other's.
thread_local bool blockedByPlan = false;

// Whether every stored tile or hit (x and y as signed map tiles) lies in
// the rectangle of width x height tiles from (left, top).
template <typename T>
bool AllInRectangle(std::span<const T> items, int32_t left, int32_t top, uint32_t width, uint32_t height) {
    constexpr int32_t kNear = 1 << 30;
    if (left > -kNear && left < kNear && top > -kNear && top < kNear && width < uint32_t(kNear) &&
        height < uint32_t(kNear)) {
        // A tile before the corner wraps to an offset far past the sides,
        // which lie within 2^31 of the corner.
        const uint32_t ul = uint32_t(left), ut = uint32_t(top);
        uint32_t farthestX = 0, farthestY = 0;
        for (const T& item : items) {
            farthestX = std::max(farthestX, item.x - ul);
            farthestY = std::max(farthestY, item.y - ut);
        }
        return items.empty() || (farthestX < width && farthestY < height);
    }
    for (const T& item : items) {
        const int64_t tx = int32_t(item.x), ty = int32_t(item.y);
        if (tx < left || tx >= int64_t(left) + width || ty < top || ty >= int64_t(top) + height)
            return false;
    }
    return true;
}

} // namespace

int32_t RunPredicateList(int32_t priority, int32_t x, int32_t y, std::span<const Predicate> predicates) {
    for (const Predicate& p : predicates)
        if (p.test && p.test(priority, x, y, p.param) == 0)
            return 0;
    return 1;
}

bool& BlockedByPlan() {
    return blockedByPlan;
}

void CitySiteGrid::Resize(uint32_t width, uint32_t height) {
    width_ = width;
    height_ = height;
    values_.assign(size_t(width) * height, 0);
    EmptyLayers();
}

void CitySiteGrid::Layer::Erase(size_t b, size_t k) {
    Tile* bucket = tiles.data() + first[b];
    std::copy(bucket + k + 1, bucket + size[b], bucket + k);
    --size[b];
}

void CitySiteGrid::Layer::Clear() {
    // The buckets lie within the list: an empty list has none to clear.
    if (!tiles.empty()) {
        tiles.clear();
        first.fill(0);
        size.fill(0);
    }
    results.clear();
}

size_t CitySiteGrid::Layer::TileCount() const {
    size_t n = 0;
    for (uint32_t s : size)
        n += s;
    return n;
}

void CitySiteGrid::EmptyLayers() {
    for (Layer& layer : layers_) {
        layer.built = false;
        layer.Clear();
    }
}

int8_t CitySiteGrid::Get(int32_t x, int32_t y) const {
    return values_[size_t(y - top_) * width_ + size_t(x - left_)];
}

void CitySiteGrid::Set(int32_t x, int32_t y, int8_t value) {
    values_[size_t(y - top_) * width_ + size_t(x - left_)] = value;
}

const MapGrid& CitySiteGrid::Map() const {
    return map_ ? *map_ : GetWorldMap();
}

void CitySiteGrid::ClearValues() {
    std::fill(values_.begin(), values_.end(), int8_t(0));
}

template <typename Write>
void CitySiteGrid::Spread(int32_t x, int32_t y, int32_t radius, Write write) {
    if (radius <= 0 || values_.empty())
        return;
    const MapGrid& map = Map();
    for (int32_t j = y - radius; j < y + radius; ++j) {
        for (int32_t i = x - radius; i < x + radius; ++i) {
            if (i < 0 || j < 0 || !map.InMap(uint32_t(i), uint32_t(j)) || !Inside(i, j))
                continue;
            const int64_t d2 = int64_t(x - i) * (x - i) + int64_t(y - j) * (y - j);
            if (d2 > int64_t(radius) * radius)
                continue;
            const int64_t distance = int64_t(IntegerSquareRoot(uint64_t(d2) << 32));
            int8_t& cell = values_[size_t(j - top_) * width_ + size_t(i - left_)];
            write(cell, distance);
        }
    }
}

void CitySiteGrid::SpreadTerrain(int32_t x, int32_t y, int32_t v) {
    if (v == 0)
        return;
    Spread(x, y, kTerrainRadius, [v](int8_t& cell, int64_t distance) {
        const int64_t candidate = (int64_t(v) * kUnit - distance) / kUnit;
        if (cell <= candidate)
            cell = int8_t(uint8_t(candidate));
    });
}

void CitySiteGrid::SpreadCone(int32_t x, int32_t y, int32_t v) {
    const int32_t r = std::abs(v);
    Spread(x, y, r, [v, r](int8_t& cell, int64_t distance) {
        const int64_t candidate = (int64_t(r) * kUnit - distance) * v / (int64_t(r) * kUnit);
        if (cell <= candidate)
            cell = int8_t(uint8_t(candidate));
    });
}

void CitySiteGrid::SpreadAdd(int32_t x, int32_t y, int32_t v) {
    const int32_t r = std::abs(v);
    Spread(x, y, r, [v, r](int8_t& cell, int64_t distance) {
        const int64_t scale = int64_t(r) * kUnit;
        const int64_t sum = ((scale - distance) * v + int64_t(cell) * scale) / scale;
        cell = int8_t(uint8_t(sum));
    });
}

void CitySiteGrid::BuildLayer(uint32_t layer) {
    Layer& l = layers_[layer];
    if (l.built)
        return;
    // Counted first, so that every tile goes straight to its place, in the
    // order of the rows.
    l.size.fill(0);
    for (uint32_t row = 0; row < height_; ++row) {
        for (uint32_t column = 0; column < width_; ++column) {
            const int8_t p = GetCell(column, row);
            if (p >= 1 && p <= 99)
                ++l.size[size_t(p)];
        }
    }
    uint32_t total = 0;
    for (size_t b = 0; b < kBuckets; ++b) {
        l.first[b] = total;
        total += l.size[b];
    }
    l.tiles.resize(total);
    std::array<uint32_t, kBuckets> next = l.first;
    for (uint32_t row = 0; row < height_; ++row) {
        for (uint32_t column = 0; column < width_; ++column) {
            const int8_t p = GetCell(column, row);
            if (p >= 1 && p <= 99)
                l.tiles[next[size_t(p)]++] = {uint32_t(left_ + int32_t(column)),
                                              uint32_t(top_ + int32_t(row))};
        }
    }
    l.built = true;
}

int32_t CitySiteGrid::Search(Mode mode, uint32_t layer, std::span<const Predicate> predicates, int32_t& x,
                             int32_t& y, uint32_t& count, bool stopAtFirst, bool prune) {
    BuildLayer(layer);
    Layer& l = layers_[layer];
    l.results.clear();
    count = 0;
    int32_t top = 99;
    while (top >= 1 && l.size[size_t(top)] == 0)
        --top;
    if (top < 1)
        return kNothing;
    const MapGrid& map = Map();
    int32_t answer = kNothing;
    for (int32_t p = top; p >= 1; --p) {
        if (count > 0 && mode != Mode::All)
            break;
        const size_t b = size_t(p);
        for (size_t k = 0; k < l.size[b];) {
            const Tile tile = l.tiles[l.first[b] + k];
            if (!map.InMap(tile.x, tile.y)) {
                ++k;
                continue;
            }
            if (mode == Mode::Pruning)
                blockedByPlan = false;
            if (RunPredicateList(p, int32_t(tile.x), int32_t(tile.y), predicates)) {
                if (count == 0) {
                    x = int32_t(tile.x);
                    y = int32_t(tile.y);
                }
                ++count;
                l.results.push_back({tile.x, tile.y, uint32_t(k)});
                answer = p;
                if (stopAtFirst) {
                    x = int32_t(tile.x);
                    y = int32_t(tile.y);
                    if (mode == Mode::Pruning)
                        l.Erase(b, k);
                    return p;
                }
                ++k;
                continue;
            }
            const bool drop = mode == Mode::Pruning ? blockedByPlan : prune;
            if (drop)
                l.Erase(b, k);
            else
                ++k;
        }
        if (mode == Mode::Pruning && prune && count == 0)
            l.ClearBucket(b);
    }
    return answer;
}

int32_t CitySiteGrid::FindSite(uint32_t layer, std::span<const Predicate> predicates, int32_t& x, int32_t& y,
                               uint32_t& count, bool stopAtFirst, bool prune) {
    return Search(Mode::First, layer, predicates, x, y, count, stopAtFirst, prune);
}

int32_t CitySiteGrid::FindAllSites(uint32_t layer, std::span<const Predicate> predicates, int32_t& x,
                                   int32_t& y, uint32_t& count, bool stopAtFirst, bool prune) {
    return Search(Mode::All, layer, predicates, x, y, count, stopAtFirst, prune);
}

int32_t CitySiteGrid::FindSitePruning(uint32_t layer, std::span<const Predicate> predicates, int32_t& x,
                                      int32_t& y, uint32_t& count, bool stopAtFirst, bool prune) {
    return Search(Mode::Pruning, layer, predicates, x, y, count, stopAtFirst, prune);
}

bool CitySiteGrid::Transfer(uint32_t townWidth, uint32_t townHeight) {
    TownGridHead head{width_, height_, town_};
    return TransferTownGridChunk(kSiteGridHeadLayout, head, "priority grid", [&](bool whole) {
        if (StreamMode() != kStreamLoad) {
            TransferVector(values_);
            return true;
        }
        // The priorities are read into a list kept from load to load,
        // then copied over the grid's when they fit.
        thread_local std::vector<int8_t> bytes;
        bytes.clear();
        TransferVector(bytes);
        const uint32_t w = head.width, h = head.height;
        if (!whole || w != townWidth || h != townHeight || bytes.size() != size_t(w) * h) {
            WorldWarning("towns: a priority grid of town %u does not fit the town's %u x %u tiles", town_,
                         townWidth, townHeight);
            return false;
        }
        // Resized with the loaded priorities in place of zeros.
        width_ = w;
        height_ = h;
        values_.assign(bytes.begin(), bytes.end());
        EmptyLayers();
        return true;
    });
}

namespace {

// A list of u32 read from the current chunk as TransferVector reads it, in
// one piece where it can, into the words that room(count) hands back (room
// for count of them, kept by the caller from list to list). The count, or
// nothing when no list could be read.
template <typename Room>
std::optional<uint32_t> LoadWordList(Room&& room) {
    if (ChunkBytesLeft() == 0)
        return std::nullopt;
    uint32_t count = 0;
    const uint32_t storedSize = TransferListHeader(count, 4);
    if (StreamFailed())
        return std::nullopt;
    unsigned char* words = room(count);
    if (std::endian::native == std::endian::little && storedSize == 4) {
        TransferInChunk(words, count * 4);
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t bytes[4] = {};
            TransferListElement(bytes, 4, storedSize);
            const uint32_t word = plat::LoadLE32(bytes);
            std::memcpy(words + 4 * size_t(i), &word, 4);
        }
    }
    return count;
}

// A list of u32 read into a buffer kept from list to list, then handed out
// a piece at a time straight to where the pieces belong.
class WordListReader {
public:
    WordListReader() {
        const std::optional<uint32_t> count = LoadWordList([](uint32_t n) {
            std::vector<uint32_t>& words = Buffer();
            if (words.size() < n)
                words.resize(n);
            return reinterpret_cast<unsigned char*>(words.data());
        });
        left_ = count.value_or(0);
    }
    // The words not yet handed out.
    size_t Left() const { return left_; }
    // Hands out n words (n <= Left()) into out.
    void Read(void* out, size_t n) {
        if (n == 0)
            return;
        std::memcpy(out, Buffer().data() + next_, n * 4);
        next_ += n;
        left_ -= n;
    }

private:
    static std::vector<uint32_t>& Buffer() {
        thread_local std::vector<uint32_t> words;
        return words;
    }

    size_t left_ = 0;
    size_t next_ = 0;
};

} // namespace

void CitySiteGrid::TransferLayers() {
    static_assert(sizeof(Tile) == 8 && sizeof(Hit) == 12, "tiles and hits are read as their stored words");
    static_assert(std::is_trivial_v<Tile> && std::is_trivial_v<Hit>,
                  "tile lists are filled and copied in blocks");
    if (StreamMode() == kStreamLoad) {
        LoadLayers();
        return;
    }
    for (uint32_t i = 0; i < kLayers; ++i) {
        Layer& layer = layers_[i];
        uint8_t built = layer.built ? 1 : 0;
        ::Transfer(built);
        // Per bucket its length, then its tiles as x, y.
        std::vector<uint32_t> tiles;
        for (size_t b = 0; b < kBuckets; ++b) {
            tiles.push_back(layer.size[b]);
            for (const Tile& t : layer.Bucket(b)) {
                tiles.push_back(t.x);
                tiles.push_back(t.y);
            }
        }
        std::vector<uint32_t> results;
        for (const Hit& h : layer.results) {
            results.push_back(h.x);
            results.push_back(h.y);
            results.push_back(h.position);
        }
        TransferVector(tiles);
        TransferVector(results);
    }
}

namespace {

// A built layer's stored buckets (per bucket its length, then its tiles as
// x, y, all as one list of u32) read into the layer's list; false when the
// lengths do not fit the list or the town, or a tile lies outside the town.
bool ReadBuckets(CitySiteGrid::Layer& layer, size_t cells, int32_t left, int32_t top, uint32_t width,
                 uint32_t height) {
    // Read and closed up in a list kept from layer to layer, so that the
    // layer's own is allocated once at its size and only copied into.
    thread_local std::vector<CitySiteGrid::Tile> kept;
    const std::optional<uint32_t> listed = LoadWordList([](uint32_t n) {
        if (kept.size() < (size_t(n) + 1) / 2)
            kept.resize((size_t(n) + 1) / 2);
        return reinterpret_cast<unsigned char*>(kept.data());
    });
    if (!listed)
        return false;
    const uint32_t count = *listed;
    auto* words = reinterpret_cast<unsigned char*>(kept.data());
    // Each bucket's tiles move down over the lengths before them; the
    // lengths still to come lie past where they land.
    size_t at = 0, total = 0;
    for (size_t b = 0; b < CitySiteGrid::kBuckets; ++b) {
        if (at == count)
            return false;
        uint32_t n = 0;
        std::memcpy(&n, words + 4 * at, 4);
        ++at;
        if (total + n > cells || n > (count - at) / 2)
            return false;
        if (n != 0)
            std::memmove(words + 8 * total, words + 4 * at, size_t(n) * 8);
        layer.first[b] = uint32_t(total);
        layer.size[b] = n;
        total += n;
        at += size_t(n) * 2;
    }
    const std::span<const CitySiteGrid::Tile> tiles(kept.data(), total);
    if (!AllInRectangle(tiles, left, top, width, height))
        return false;
    layer.tiles.assign(tiles.begin(), tiles.end());
    return true;
}

} // namespace

void CitySiteGrid::LoadLayers() {
    const size_t cells = size_t(width_) * height_;
    for (uint32_t i = 0; i < kLayers; ++i) {
        Layer& layer = layers_[i];
        uint8_t built = 0;
        ::Transfer(built);
        bool sound = built <= 1;
        if (sound && built) {
            sound = ReadBuckets(layer, cells, left_, top_, width_, height_);
        } else {
            // Read past: an unbuilt layer keeps no tiles.
            const WordListReader skipped;
        }
        // The last search's hits as x, y, position.
        WordListReader results;
        const size_t hits = results.Left() / 3;
        sound = sound && results.Left() % 3 == 0 && hits <= cells;
        if (sound) {
            layer.results.resize(hits);
            results.Read(layer.results.data(), hits * 3);
            sound = AllInRectangle<Hit>(layer.results, left_, top_, width_, height_);
        }
        if (!sound) {
            WorldWarning("towns: search layer %u of a grid of town %u is damaged, it is built anew", i,
                         town_);
            layers_[i] = Layer{};
            continue;
        }
        // An unbuilt layer keeps no tiles.
        if (!built) {
            layer.tiles.clear();
            layer.first.fill(0);
            layer.size.fill(0);
        }
        layer.built = built != 0;
    }
}
