// Saving and loading the tile map: the header, the cells, the five row
// pools and the crossing list as nested chunks, with the older cell layouts
// converted and every index checked before the map is used.
#include "world/world_map.h"

#include "data/generated/terrain_tables.h"
#include "files/chunk_refusal.h"
#include "files/chunk_stream.h"
#include "files/chunk_transfer.h"
#include "files/record_layout.h"
#include "world/cell_record.h"
#include "world/game_clock.h"
#include "world/map_object.h"
#include "world/world_refusal.h"
#include "world/world_services.h"

#include <algorithm>
#include <array>
#include <cstddef>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <bit>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

constexpr uint32_t kTagMap1 = ChunkTag("map1");
constexpr uint32_t kTagMap2 = ChunkTag("map2");
constexpr uint32_t kTagMap3 = ChunkTag("map3");
constexpr uint32_t kTagMap4 = ChunkTag("map4");
constexpr uint32_t kTagRoute = ChunkTag("gmf1");
constexpr uint32_t kTagAttachment = ChunkTag("gmf3");
constexpr uint32_t kTagWaterway = ChunkTag("ilmh");
constexpr uint32_t kTagPlain = ChunkTag("brid");
constexpr uint32_t kTagFootprint = ChunkTag("buil");
constexpr uint32_t kWorldMapIoTagCount = ChunkTag("ind1");
constexpr uint32_t kTagFreeHead = ChunkTag("ind2");
constexpr uint32_t kWorldMapIoTagRows = ChunkTag("ind3");
constexpr uint32_t kTagCrossings = 0x474174;

constexpr uint32_t kWorldMapIoCellSize = kWorldCellLayout.Size();
// Cells move in batches through a small buffer.
constexpr uint32_t kWorldMapIoBatchCells = 8192;

// The map's header ("map1").
#define MD_WORLD_MAP_HEAD_FIELDS(F)                                                                          \
    F(uint32_t, width, 0)                                                                                    \
    F(uint32_t, height, 4)                                                                                   \
    F(uint32_t, revision, 8)                                                                                 \
    F(RecordBytes<4>, flags, 12)

struct WorldMapHead {
    MD_WORLD_MAP_HEAD_FIELDS(MD_RECORD_MEMBER)
};

constexpr auto kWorldMapHeadLayout = MD_RECORD_LAYOUT(WorldMapHead, 16, MD_WORLD_MAP_HEAD_FIELDS);
static_assert(kWorldMapHeadLayout.FieldsCoverEveryByte());

// A cell of the older layout, two slots after its words.
#define MD_OLD_CELL_FIELDS(F)                                                                                \
    F(uint32_t, word0, 0)                                                                                    \
    F(uint32_t, word1, 4)                                                                                    \
    F(uint32_t, slot0, 8)                                                                                    \
    F(uint32_t, slot1, 12)

struct OldCell {
    MD_OLD_CELL_FIELDS(MD_RECORD_MEMBER)
};

constexpr auto kOldCellLayout = MD_RECORD_LAYOUT(OldCell, 16, MD_OLD_CELL_FIELDS);
static_assert(kOldCellLayout.FieldsCoverEveryByte());
constexpr uint32_t kOldCellSize = kOldCellLayout.Size();

// A level crossing's entry ("map4").
constexpr auto kCrossingLayout = MD_RECORD_LAYOUT(CrossingEntry, 8, MD_CROSSING_FIELDS);
static_assert(kCrossingLayout.FieldsCoverEveryByte());

// What one walk over loaded cells finds, so that the checks after the
// read visit only the few cells that need them: the cells that hold a row
// or have a kind no cell may have, and the waterway cells on terrain that
// is not water, each in grid order. The walk clears the unused bits, and,
// once started for a map, fills the cell planes of the cells it walks.
class CellScan {
public:
    CellScan() {
        // What a cell's kind and terrain tell, looked up in one table.
        constexpr uint32_t kMayHold = (1u << kCellPlain) | (1u << kCellFootprint) | (1u << kCellWaterway);
        for (uint32_t t = 0; t < kTerrains; ++t) {
            const TerrainRow* terrain = TerrainTable::Find(int32_t(t));
            const bool water = terrain && terrain->IsWater;
            for (uint32_t kind = 0; kind < 8; ++kind) {
                uint8_t& v = look_[(t << 3) | kind];
                if (kind == kCellDecoration)
                    v = 0;
                else
                    v = (kMayHold >> kind) & 1 ? kHoldsWithRow : kHolds;
                if (kind == kCellWaterway && !water)
                    v |= kDry;
                v |= uint8_t(CellPlanes::OfKindAndTerrain(kind, t) << kPlaneShift);
            }
        }
        for (uint32_t kind = 0; kind < 8; ++kind) {
            const uint8_t v = look_[kind];
            kindLook_[kind] = (v & kHolds ? 1u << kKindHolds : 0) |
                              (v & kHoldsWithRow ? 1u << kKindHoldsWithRow : 0) |
                              (kind == kCellWaterway ? 1u << kKindWaterway : 0);
        }
        for (uint32_t t = 0; t < kNearTerrains; ++t) {
            // Land as plain ground, navigable as a cell that is no waterway.
            const uint32_t planes = CellPlanes::OfKindAndTerrain(kCellPlain, t);
            const uint32_t near = (planes & (1u << CellPlanes::kWet) ? 1u << kNearWet : 0) |
                                  (planes & (1u << CellPlanes::kOpen) ? 1u << kNearNavigable : 0) |
                                  (planes & (1u << CellPlanes::kWater) ? 1u << kNearWater : 0) |
                                  (planes & (1u << CellPlanes::kLand) ? 1u << kNearLand : 0);
            terrainLook_[t / 8] |= near << (t % 8 * 4);
        }
    }
    void Clear() {
        rowCells.clear();
        dryWaterways.clear();
        complete = false;
        planes_.reset();
    }
    // Walks that follow fill the planes of a map of w x h.
    void StartPlanes(uint32_t w, uint32_t h) { planes_ = std::make_unique<CellPlanes>(w, h); }
    // The planes of the grid at cells, when the walks covered all of it.
    std::unique_ptr<CellPlanes> TakePlanes(const WorldCell* cells) {
        if (planes_)
            planes_->grid = cells;
        return std::move(planes_);
    }
    // Cells first .. first + count - 1 of the grid.
    void Walk(WorldCell* cells, uint32_t first, uint32_t count) {
        if (!planes_) {
            WalkCells(cells, first, count, nullptr);
            return;
        }
        // A row at a time, up to 64 cells (one word of the planes) at once.
        CellPlanes& planes = *planes_;
        const uint32_t width = planes.width, end = first + count;
        uint8_t marks[64];
#if defined(__x86_64__)
        const bool wide = HasWideLookups();
#endif
        for (uint32_t i = first; i < end;) {
            const uint32_t y = i / width, x = i - y * width;
            const uint32_t n = std::min({64 - x % 64, width - x, end - i});
            const size_t word = size_t(y) * planes.words + x / 64;
            const uint32_t shift = x % 64;
            uint64_t bits[CellPlanes::kPlaneCount];
#if defined(__x86_64__)
            if (wide && n == 64) {
                WalkWordWide(cells, i, bits);
            } else
#endif
            {
                WalkCells(cells, i, n, marks);
                std::fill(marks + n, marks + 64, uint8_t(0));
                for (uint32_t p = 0; p < CellPlanes::kPlaneCount; ++p)
                    bits[p] = PackByteBits(marks, uint8_t(1u << (kPlaneShift + p)));
            }
            for (uint32_t p = 0; p < CellPlanes::kPlaneCount; ++p) {
                uint64_t& w = planes.bits[p][word];
                w = shift == 0 ? bits[p] : w | bits[p] << shift;
            }
            // Past the right edge counts as wet, as the edge does.
            if (x + n == width && width % 64 != 0)
                planes.bits[CellPlanes::kWet][word] |= ~uint64_t(0) << (width % 64);
            i += n;
        }
    }
    void WalkAll(std::vector<WorldCell>& cells) {
        Clear();
        Walk(cells.data(), 0, uint32_t(cells.size()));
        complete = true;
    }

    std::vector<uint32_t> rowCells;
    std::vector<uint32_t> dryWaterways;
    // Whether the lists cover the grid as it stands.
    bool complete = false;

private:
#if defined(__x86_64__)
    static bool HasWideLookups() {
        static const bool has = __builtin_cpu_supports("avx2");
        return has;
    }

    // The top bits of the eight lanes.
    [[gnu::target("avx2")]] static uint32_t Lanes(__m256i v) {
        return uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(v)));
    }

    // The 64 cells from first, eight at a time: what their kinds tell comes
    // from an eight-entry table in a register, what their terrains tell
    // (for terrains below 64) from four bits of another, so that no lookup
    // goes to memory; the planes' bits are taken from the answers' bits at
    // once. A cell that holds a row (or is otherwise hit), and a group of
    // eight with a higher terrain, is walked again on its own.
    [[gnu::target("avx2")]] void WalkWordWide(WorldCell* cells, uint32_t first,
                                              uint64_t (&bits)[CellPlanes::kPlaneCount]) {
        const __m256i halves = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
        const __m256i kinds = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kindLook_));
        const __m256i terrains = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(terrainLook_));
        const __m256i terrainMask = _mm256_set1_epi32(0x3FF), seven = _mm256_set1_epi32(7);
        const __m256i lastNear = _mm256_set1_epi32(kNearTerrains - 1);
        const __m256i zero = _mm256_setzero_si256();
        const __m256i unused = _mm256_set1_epi32(int32_t(kCellUnusedBits0));
        // Gathered in registers: the calls for the rare cell might reach bits.
        uint64_t wetBits = 0, openBits = 0, waterBits = 0, landBits = 0;
        for (uint32_t group = 0; group < 64; group += 8) {
            WorldCell* at = cells + first + group;
            const __m256i a =
                _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), halves);
            const __m256i b = _mm256_permutevar8x32_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 4)), halves);
            const __m256i word0 = _mm256_permute2x128_si256(a, b, 0x20);
            const __m256i word1 = _mm256_permute2x128_si256(a, b, 0x31);
            const __m256i terrain = _mm256_and_si256(_mm256_srli_epi32(word0, 4), terrainMask);
            if (Lanes(_mm256_cmpgt_epi32(terrain, lastNear)) != 0) [[unlikely]] {
                uint8_t marks[64] = {};
                WalkCells(cells, first + group, 8, marks);
                wetBits |= PackByteBits(marks, 1u << (kPlaneShift + CellPlanes::kWet)) << group;
                openBits |= PackByteBits(marks, 1u << (kPlaneShift + CellPlanes::kOpen)) << group;
                waterBits |= PackByteBits(marks, 1u << (kPlaneShift + CellPlanes::kWater)) << group;
                landBits |= PackByteBits(marks, 1u << (kPlaneShift + CellPlanes::kLand)) << group;
                continue;
            }
            // The permutes read the low three bits of each lane: the kind,
            // and the terrain's eighth.
            const __m256i kind = _mm256_permutevar8x32_epi32(kinds, _mm256_srli_epi32(word0, 1));
            const __m256i near =
                _mm256_srlv_epi32(_mm256_permutevar8x32_epi32(terrains, _mm256_srli_epi32(terrain, 3)),
                                  _mm256_slli_epi32(_mm256_and_si256(terrain, seven), 2));
            const uint32_t wet = Lanes(_mm256_slli_epi32(near, 31 - kNearWet));
            const uint32_t waterway = Lanes(_mm256_slli_epi32(kind, 31 - kKindWaterway));
            const uint32_t withRow = ~Lanes(_mm256_cmpeq_epi32(_mm256_srli_epi32(word1, 9), zero));
            const uint32_t unusedSet = ~Lanes(_mm256_cmpeq_epi32(_mm256_and_si256(word0, unused), zero));
            const uint32_t hits = (Lanes(_mm256_slli_epi32(kind, 31 - kKindHolds)) |
                                   (Lanes(_mm256_slli_epi32(kind, 31 - kKindHoldsWithRow)) & withRow) |
                                   (waterway & ~wet) | unusedSet) &
                                  0xFF;
            if (hits != 0) [[unlikely]]
                for (uint32_t hit = hits; hit != 0; hit &= hit - 1)
                    WalkCells(cells, first + group + uint32_t(std::countr_zero(hit)), 1, nullptr);
            wetBits |= uint64_t(wet) << group;
            openBits |= uint64_t(Lanes(_mm256_slli_epi32(near, 31 - kNearNavigable)) & ~waterway & 0xFF)
                        << group;
            waterBits |= uint64_t(Lanes(_mm256_slli_epi32(near, 31 - kNearWater))) << group;
            landBits |= uint64_t(Lanes(_mm256_slli_epi32(near, 31 - kNearLand))) << group;
        }
        bits[CellPlanes::kWet] = wetBits;
        bits[CellPlanes::kOpen] = openBits;
        bits[CellPlanes::kWater] = waterBits;
        bits[CellPlanes::kLand] = landBits;
    }
#endif

    // Cells first .. first + count - 1; marks, when given, takes what each
    // cell's kind and terrain tell.
    void WalkCells(WorldCell* cells, uint32_t first, uint32_t count, uint8_t* marks) {
        // Most cells hold no row and pass at once; a decoration keeps other
        // things where the row index would be. The tests are free of
        // branches: kinds come mixed, and only the rare hit branches.
        // The cells are only read but for the rare one with unused bits set.
        for (uint32_t i = first; i < first + count; ++i) {
            WorldCell& cell = cells[i];
            const uint8_t look = look_[cell.KindAndTerrain()];
            if (marks)
                marks[i - first] = look;
            const uint32_t wanted = kHolds | kDry | (uint32_t(cell.RowBits() != 0) * kHoldsWithRow);
            const uint32_t hit =
                (look & wanted) | (uint32_t((cell.word0 & kCellUnusedBits0) != 0) * kUnusedSet);
            if (hit != 0) [[unlikely]] {
                cell.word0 &= ~kCellUnusedBits0;
                if (hit & (kHolds | kHoldsWithRow))
                    rowCells.push_back(i);
                if (hit & kDry)
                    dryWaterways.push_back(i);
            }
        }
    }

    // A cell's terrain index has ten bits, its kind three.
    static constexpr uint32_t kTerrains = 1024, kLookSize = kTerrains * 8;
    // The cell holds a row whatever its row bits say (a route, or a kind
    // no cell may have); holds one when its row bits are set; is a
    // waterway on terrain that is not water; has unused bits set. The
    // table holds the cell planes above these.
    static constexpr uint8_t kHolds = 1, kHoldsWithRow = 2, kDry = 4, kUnusedSet = 8;
    static constexpr uint32_t kPlaneShift = 4;
    static_assert(CellPlanes::kPlaneCount + kPlaneShift <= 8);
    uint8_t look_[kLookSize];
    // For the walk eight cells at a time: by kind, whether the cell holds
    // a row always or when its row bits are set, and whether it is a
    // waterway; by terrain below 64, eight terrains a word, four bits
    // each: whether it is wet, navigable, water and land to the block
    // check.
    static constexpr uint32_t kKindHolds = 0, kKindHoldsWithRow = 1, kKindWaterway = 2;
    static constexpr uint32_t kNearTerrains = 64, kNearWet = 0, kNearNavigable = 1, kNearWater = 2,
                              kNearLand = 3;
    uint32_t kindLook_[8] = {};
    uint32_t terrainLook_[kNearTerrains / 8] = {};
    std::unique_ptr<CellPlanes> planes_;
};

// The grid as a counted array of 8-byte cells.
// Loading, the cells filled whole from the stream, from the first; the
// rest of the grid is left as it was. Cells read straight into the grid
// are walked by scan while they are in the cache; scan is complete when
// it walked every cell read.
uint32_t TransferCells(std::vector<WorldCell>& cells, uint32_t limit, CellScan& scan) {
    uint32_t count = uint32_t(cells.size());
    uint32_t stored = TransferListHeader(count, kWorldMapIoCellSize);
    if (stored == 0)
        return 0;
    bool loading = StreamMode() == kStreamLoad;
    if (loading && count > limit) {
        RefuseStreamData("map cells: " + std::to_string(count) + " cells for a map of " +
                         std::to_string(limit));
        SkipInChunk(ChunkBytesLeft());
        return 0;
    }
    if (loading && stored != kWorldMapIoCellSize) {
        for (uint32_t i = 0; i < count; ++i) {
            std::array<uint8_t, kWorldMapIoCellSize> bytes{};
            TransferListElement(bytes.data(), kWorldMapIoCellSize, stored);
            kWorldCellLayout.Load(bytes, cells[i]);
        }
        return count;
    }
    if (loading && std::endian::native == std::endian::little) {
        // The grid's memory holds the stored bytes as they are: big batches
        // go straight into it (a file stream reads them there itself).
        static_assert(sizeof(WorldCell) == kWorldMapIoCellSize && std::is_trivially_copyable_v<WorldCell> &&
                      offsetof(WorldCell, word0) == 0 && offsetof(WorldCell, word1) == 4);
        constexpr uint32_t kDirectBatch = 65536;
        for (uint32_t first = 0; first < count; first += kDirectBatch) {
            const uint32_t n = std::min(kDirectBatch, count - first);
            auto* bytes = reinterpret_cast<uint8_t*>(cells.data() + first);
            const uint32_t moved = TransferInChunk(bytes, n * kWorldMapIoCellSize);
            const uint32_t whole = moved / kWorldMapIoCellSize;
            scan.Walk(cells.data(), first, whole);
            if (moved < n * kWorldMapIoCellSize) {
                // A cell cut short is not taken.
                cells[first + whole] = WorldCell{};
                scan.complete = true;
                return first + whole;
            }
        }
        scan.complete = true;
        return count;
    }
    std::vector<uint8_t> buffer(size_t(std::min(count, kWorldMapIoBatchCells)) * kWorldMapIoCellSize);
    for (uint32_t first = 0; first < count; first += kWorldMapIoBatchCells) {
        uint32_t n = std::min(kWorldMapIoBatchCells, count - first);
        if (!loading)
            StoreCellImages(std::span(cells).subspan(first, n), buffer);
        uint32_t moved = TransferInChunk(buffer.data(), n * kWorldMapIoCellSize);
        if (loading)
            LoadCellImages(std::span(buffer).first(moved), std::span(cells).subspan(first, n));
        if (moved < n * kWorldMapIoCellSize)
            return first + moved / kWorldMapIoCellSize;
    }
    return count;
}

void LoadOldCells(std::vector<OldCell>& cells, uint32_t limit) {
    uint32_t count = 0;
    uint32_t stored = TransferListHeader(count, kOldCellSize);
    if (stored == 0)
        return;
    if (count > limit) {
        RefuseStreamData("map cells: " + std::to_string(count) + " cells for a map of " +
                         std::to_string(limit));
        SkipInChunk(ChunkBytesLeft());
        return;
    }
    cells.resize(count);
    for (OldCell& cell : cells) {
        std::array<uint8_t, kOldCellSize> bytes{};
        if (TransferListElement(bytes.data(), kOldCellSize, stored) == 0)
            break;
        kOldCellLayout.Load(bytes, cell);
    }
}

// A pool's rows as TransferList loads them; rows stored at their own size
// are read a run at a time and decoded from their bytes.
template <class Row>
void LoadRowList(std::vector<Row>& rows) {
    const ListHead list = OpenVectorList(rows, Row::kSize, UINT32_MAX);
    if (!list.open)
        return;
    const uint32_t count = list.count;
    if (list.storedSize != Row::kSize) {
        for (uint32_t i = 0; i < count && !StreamFailed(); ++i) {
            BeginListRecord(list.storedSize);
            rows[i].Transfer();
            EndListRecord();
        }
        return;
    }
    constexpr uint32_t kRun = 512;
    uint8_t bytes[kRun * Row::kSize];
    for (uint32_t i = 0; i < count && !StreamFailed();) {
        const uint32_t n = std::min(count - i, kRun);
        const uint32_t whole = TransferInChunk(bytes, n * Row::kSize) / Row::kSize;
        for (uint32_t k = 0; k < whole; ++k)
            rows[i + k].Decode(bytes + k * Row::kSize);
        i += n;
    }
}

template <class Row>
void TransferRows(std::vector<Row>& rows, uint32_t limit) {
    bool loading = StreamMode() == kStreamLoad;
    size_t claimed = rows.size();
    if (loading)
        LoadRowList(rows);
    else
        TransferList(rows, Row::kSize, [](Row& row) { row.Transfer(); });
    if (!loading)
        return;
    if (rows.size() > limit) {
        RefuseStreamData("map rows: " + std::to_string(rows.size()) + " rows, at most " +
                         std::to_string(limit));
        return;
    }
    // Rows the count claimed beyond the stored ones stay as fresh rows.
    if (rows.size() < claimed)
        rows.resize(claimed);
}

// The most rows a pool may claim: two for every cell, and the spare row.
uint32_t RowLimit(const WorldMap& map) {
    return uint32_t(std::min<uint64_t>(uint64_t(map.GetWidth()) * map.GetHeight() * 2 + 1, 0xFFFFFFFEu));
}

template <class Row>
void TransferPool(CellRowPool<Row>& pool, uint32_t limit) {
    static constexpr uint32_t kTags[] = {kWorldMapIoTagCount, kTagFreeHead, kWorldMapIoTagRows};
    bool loading = StreamMode() == kStreamLoad;
    for (uint32_t expected : kTags) {
        uint32_t tag = loading ? 0 : expected;
        BeginChunk(tag);
        if (tag == kWorldMapIoTagCount) {
            uint32_t count = pool.Size();
            if (Transfer(count) == 4 && loading) {
                if (count > limit)
                    RefuseStreamData("map rows: a pool claims " + std::to_string(count) + " rows");
                else
                    pool.RowsForLoad().resize(count);
            }
        } else if (tag == kTagFreeHead) {
            uint32_t head = pool.FreeHead();
            if (Transfer(head) == 4 && loading)
                pool.SetFreeHead(head);
        } else if (tag == kWorldMapIoTagRows) {
            TransferRows(pool.RowsForLoad(), limit);
        }
        EndChunk();
        if (tag == 0)
            break;
    }
}

bool TransferPools(WorldMap& map) {
    CellRows& rows = map.Rows();
    uint32_t limit = RowLimit(map);
    static constexpr uint32_t kTags[] = {kTagRoute, kTagAttachment, kTagWaterway, kTagPlain, kTagFootprint};
    bool loading = StreamMode() == kStreamLoad;
    for (uint32_t expected : kTags) {
        uint32_t tag = loading ? 0 : expected;
        BeginChunk(tag);
        // The pool of the chunk's tag, the pools in the order of kTags; an
        // unknown tag is passed over.
        size_t index = 0;
        const auto transferIfTagged = [&](auto& pool) {
            if (tag == kTags[index++])
                TransferPool(pool, limit);
        };
        transferIfTagged(rows.route);
        transferIfTagged(rows.attachment);
        transferIfTagged(rows.waterway);
        transferIfTagged(rows.plain);
        transferIfTagged(rows.footprint);
        EndChunk();
        if (tag == 0)
            break;
    }
    return true;
}

void TransferCrossings(std::vector<CrossingEntry>& list, uint32_t limit) {
    uint32_t tag = kTagCrossings;
    BeginChunk(tag);
    if (tag == kTagCrossings) {
        uint32_t count = uint32_t(list.size());
        uint32_t stored = TransferListHeader(count, kCrossingLayout.Size());
        bool loading = StreamMode() == kStreamLoad;
        if (stored != 0 && (!loading || count <= limit)) {
            if (loading && count > list.size())
                list.resize(count);
            for (uint32_t i = 0; i < count; ++i)
                if (kCrossingLayout.TransferElement(list[i], stored) == 0)
                    break;
        }
    }
    EndChunk();
}

// The save's direction of the transfers above, reading only.

void SaveCells(const std::vector<WorldCell>& cells) {
    uint32_t count = uint32_t(cells.size());
    if (TransferListHeader(count, kWorldMapIoCellSize) == 0)
        return;
    std::vector<uint8_t> buffer(size_t(std::min(count, kWorldMapIoBatchCells)) * kWorldMapIoCellSize);
    for (uint32_t first = 0; first < count; first += kWorldMapIoBatchCells) {
        const uint32_t n = std::min(kWorldMapIoBatchCells, count - first);
        StoreCellImages(std::span(cells).subspan(first, n), buffer);
        if (TransferInChunk(buffer.data(), n * kWorldMapIoCellSize) < n * kWorldMapIoCellSize)
            return;
    }
}

// A pool's three chunks; keep(index, row) gives the row as it is stored.
template <class Row, class Keep>
void SavePool(const CellRowPool<Row>& pool, Keep&& keep) {
    uint32_t tag = kWorldMapIoTagCount;
    BeginChunk(tag);
    uint32_t count = pool.Size();
    Transfer(count);
    EndChunk();
    tag = kTagFreeHead;
    BeginChunk(tag);
    uint32_t head = pool.FreeHead();
    Transfer(head);
    EndChunk();
    tag = kWorldMapIoTagRows;
    BeginChunk(tag);
    const uint32_t storedSize = TransferListHeader(count, Row::kSize);
    for (uint32_t i = 0; i < count && !StreamFailed(); ++i) {
        Row row = keep(i, pool[i]);
        BeginListRecord(storedSize);
        row.Transfer();
        EndListRecord();
    }
    EndChunk();
}

// A pool's three chunks inside a chunk of the pool's own tag.
template <class Row, class Keep>
void SavePoolChunk(uint32_t tag, const CellRowPool<Row>& pool, Keep&& keep) {
    BeginChunk(tag);
    SavePool(pool, keep);
    EndChunk();
}

// Route flags A and B: bits 28-31 of a route row.
constexpr uint32_t kRouteFlagBits = 0xF0000000u;

// With clearRouteFlags, the rows of route cells are stored with route
// flags A and B clear.
void SavePools(const WorldMap& map, bool clearRouteFlags) {
    const CellRows& rows = map.Rows();
    std::vector<bool> routeCellRows;
    if (clearRouteFlags) {
        routeCellRows.assign(rows.route.Size(), false);
        for (const WorldCell& cell : map.GetGrid())
            if (cell.Kind() == kCellRoute && cell.RowBits() < routeCellRows.size())
                routeCellRows[cell.RowBits()] = true;
    }
    const auto asIs = [](uint32_t, const auto& row) { return row; };
    SavePoolChunk(kTagRoute, rows.route, [&routeCellRows](uint32_t index, RouteCell row) {
        if (index < routeCellRows.size() && routeCellRows[index])
            row.bits &= ~kRouteFlagBits;
        return row;
    });
    SavePoolChunk(kTagAttachment, rows.attachment, asIs);
    SavePoolChunk(kTagWaterway, rows.waterway, asIs);
    SavePoolChunk(kTagPlain, rows.plain, asIs);
    SavePoolChunk(kTagFootprint, rows.footprint, asIs);
}

void SaveCrossings(const std::vector<CrossingEntry>& list) {
    // Storing leaves the entries as they are: a copy of the list serves.
    std::vector<CrossingEntry> entries = list;
    TransferCrossings(entries, uint32_t(entries.size()));
}

// Marks a row of a pool as used by one holder; false when the index names
// no row, a free row, or a row another holder already uses.
class RowUse {
public:
    template <class Row>
    bool Init(const CellRowPool<Row>& pool, const char* name, std::string& error) {
        const auto& rows = const_cast<CellRowPool<Row>&>(pool).RowsForLoad();
        used_.assign(rows.size(), 0);
        name_ = name;
        uint32_t steps = 0;
        for (uint32_t i = pool.FreeHead(); i != kNoRow; i = const_cast<CellRowPool<Row>&>(pool)[i].Link()) {
            if (i >= rows.size() || used_[i] || ++steps > rows.size()) {
                error = std::string("the free list of the ") + name + " rows is broken";
                return false;
            }
            used_[i] = 2;
        }
        return true;
    }
    bool Take(uint32_t index, std::string& error) {
        if (index >= used_.size() || used_[index] != 0) {
            error = std::string("a ") + name_ + " row index " + std::to_string(index) +
                    (index >= used_.size() ? " lies past the pool" : " is free or shared");
            return false;
        }
        used_[index] = 1;
        return true;
    }

private:
    std::vector<uint8_t> used_;
    const char* name_ = "";
};

bool TakeSlots(RowUse& attachments, uint32_t slot0, uint32_t slot1, std::string& error) {
    return (slot0 == 0 || attachments.Take(slot0 - 1, error)) &&
           (slot1 == 0 || attachments.Take(slot1 - 1, error));
}

// Every row index of the grid and the pools must name a live row of the
// right pool, each used once. The cells holding rows (and those of unknown
// kinds) are listed in grid order: no other cell can fail.
bool ValidateRows(const std::vector<WorldCell>& cells, const std::vector<uint32_t>& rowCells,
                  std::string& error) {
    CellRows& rows = Rows();
    RowUse route, attachment, waterway, plain, footprint;
    if (!route.Init(rows.route, "route", error) || !attachment.Init(rows.attachment, "attachment", error) ||
        !waterway.Init(rows.waterway, "waterway", error) || !plain.Init(rows.plain, "plain", error) ||
        !footprint.Init(rows.footprint, "footprint", error))
        return false;
    const auto check = [&](const WorldCell& cell) {
        const uint32_t bits = cell.RowBits();
        switch (cell.Kind()) {
        case kCellPlain:
            return bits == 0 ||
                   (plain.Take(bits - 1, error) &&
                    TakeSlots(attachment, rows.plain[bits - 1].slot0, rows.plain[bits - 1].slot1, error));
        case kCellFootprint:
            return bits == 0 ||
                   (footprint.Take(bits - 1, error) && TakeSlots(attachment, rows.footprint[bits - 1].slot0,
                                                                 rows.footprint[bits - 1].slot1, error));
        case kCellRoute:
            return route.Take(bits, error) &&
                   TakeSlots(attachment, rows.route[bits].slot[0], rows.route[bits].slot[1], error);
        case kCellWaterway:
            return bits == 0 ||
                   (waterway.Take(bits - 1, error) && TakeSlots(attachment, rows.waterway[bits - 1].slot0,
                                                                rows.waterway[bits - 1].slot1, error));
        case kCellDecoration:
            return true;
        default:
            error = "a cell of kind " + std::to_string(cell.Kind());
            return false;
        }
    };
    for (const uint32_t i : rowCells)
        if (!check(cells[i]))
            return false;
    return true;
}

LoadResult FailLoad(WorldMap& map, const std::string& reason) {
    map.SetPlanes(nullptr);
    map.GetGrid().assign(map.GetGrid().size(), WorldCell{});
    ResetCellRows();
    map.CrossingList().clear();
    return RefuseWorldFile("map refused: " + reason);
}

// Older layouts keep a footprint's building id and, before version 2, a
// waterway's building index in the cell's row bits: they are taken out
// (with the bits of a plain cell up to version 2) and listed by cell.
void TakeOutOldCellIds(std::vector<WorldCell>& cells, uint32_t version,
                       std::vector<std::pair<size_t, uint32_t>>& footprintIds,
                       std::vector<std::pair<size_t, uint32_t>>& waterwayIndices) {
    for (size_t i = 0; i < cells.size(); ++i) {
        WorldCell& cell = cells[i];
        if (cell.Kind() == kCellFootprint) {
            footprintIds.push_back({i, cell.RowBits()});
            cell.ClearRowBits();
        } else if (version < 2 && cell.Kind() == kCellWaterway) {
            waterwayIndices.push_back({i, cell.RowBits()});
            cell.ClearRowBits();
        } else if (version <= 2 && cell.Kind() == kCellPlain) {
            cell.ClearRowBits();
        }
    }
}

// The attachment slots older layouts keep in the cell go to the cell's
// row. False when a slot names a row past the attachment pool.
bool MoveOldCellSlots(std::vector<WorldCell>& cells, CellRows& rows, const std::vector<OldCell>& oldCells) {
    for (size_t i = 0; i < oldCells.size(); ++i) {
        const OldCell& old = oldCells[i];
        if (old.slot0 == 0 && old.slot1 == 0)
            continue;
        WorldCell& cell = cells[i];
        if (old.slot0 > rows.attachment.Size() || old.slot1 > rows.attachment.Size())
            return false;
        switch (cell.Kind()) {
        case kCellRoute:
            rows.route[cell.RowBits()].slot[0] = old.slot0;
            rows.route[cell.RowBits()].slot[1] = old.slot1;
            break;
        case kCellWaterway:
        case kCellPlain: {
            // Through SetAttachment would take new attachment rows; the old
            // ones stay, so the row is filled directly.
            if (cell.Kind() == kCellPlain) {
                uint32_t index = rows.plain.Alloc();
                rows.plain[index] = PlainRow{old.slot0, old.slot1};
                cell.SetRowBits(index + 1);
            } else {
                uint32_t bits = cell.RowBits();
                if (bits == 0) {
                    uint32_t index = rows.waterway.Alloc();
                    rows.waterway[index] = WaterwayRow{};
                    cell.SetRowBits(index + 1);
                    bits = index + 1;
                }
                rows.waterway[bits - 1].slot0 = old.slot0;
                rows.waterway[bits - 1].slot1 = old.slot1;
            }
            break;
        }
        default:
            break;
        }
    }
    return true;
}

} // namespace

bool WorldMap::SaveWorldMap(bool clearRouteFlags) const {
    uint32_t tag = kTagMap1;
    BeginChunk(tag);
    WorldMapHead head{width_, height_, revision_, {}};
    std::copy(std::begin(flags_), std::end(flags_), head.flags.begin());
    kWorldMapHeadLayout.TransferSized(head);
    EndChunk();

    tag = kTagMap2;
    BeginChunk(tag);
    SaveCells(cells_);
    EndChunk();

    tag = kTagMap3;
    BeginChunk(tag);
    SavePools(*this, clearRouteFlags);
    EndChunk();

    tag = kTagMap4;
    BeginChunk(tag);
    SaveCrossings(crossings_);
    EndChunk();
    return true;
}

LoadResult WorldMap::LoadWorldMap() {
    uint32_t version = GetStreamVersion();
    std::vector<OldCell> oldCells;
    bool sized = false;
    // The cells the file filled, from the first.
    size_t filled = 0;
    // The scan of the cells read; it stands only when one cell chunk of
    // the current layout filled the grid.
    CellScan scan;
    int cellChunks = 0;
    // Only a refusal of the data made while the map loads counts.
    const bool refusedBefore = !StreamDataRefusal().empty();
    planes_.reset();
    for (int step = 0; step < 4; ++step) {
        uint32_t tag = 0;
        BeginChunk(tag);
        if (tag == kTagMap1) {
            WorldMapHead head;
            const uint32_t moved = kWorldMapHeadLayout.TransferSized(head);
            const uint32_t w = head.width, h = head.height;
            if (moved < 4 + 8 || w > kMaxMapSize || h > kMaxMapSize || w % 2 != 0 || h % 2 != 0 ||
                (w == 0) != (h == 0)) {
                EndChunk();
                return RefuseWorldFile("map refused: a map of " + std::to_string(w) + " x " +
                                       std::to_string(h) + " (even sizes up to 2048 only)");
            }
            revision_ = head.revision;
            std::copy(head.flags.begin(), head.flags.end(), flags_);
            for (NetworkTiles& log : networkTiles_)
                log = {{}, true};
            // Every cell is written below: by the file or, for those it
            // lacks, with zeros.
            ResizeGrid(w, h, false);
            filled = 0;
            oldCells.clear();
            // Cells read before name places of the old grid.
            scan.Clear();
            scan.StartPlanes(w, h);
            cellChunks = 0;
            sized = true;
        } else if (tag == kTagMap2 && sized) {
            if (cellChunks > 0)
                scan.Clear();
            ++cellChunks;
            if (version > 2)
                filled = std::max<size_t>(filled, TransferCells(cells_, uint32_t(cells_.size()), scan));
            else
                LoadOldCells(oldCells, uint32_t(cells_.size()));
        } else if (tag == kTagMap3) {
            TransferPools(*this);
        } else if (tag == kTagMap4) {
            const uint32_t now = CurrentGameTimeMs();
            if (scan.complete && cellChunks == 1 && version >= 4) {
                // Every route cell is listed: the crossings come from them
                // in key order.
                std::vector<CrossingEntry>().swap(crossings_);
                for (const uint32_t i : scan.rowCells)
                    if (cells_[i].Kind() == kCellRoute && (::GetRouteSubKind(cells_[i]) & 3) == 3)
                        crossings_.push_back(CrossingEntry{((i / width_) << 16) + i % width_, now});
            } else {
                RebuildCrossingList(now);
            }
            TransferCrossings(crossings_, uint32_t(cells_.size()));
            std::stable_sort(crossings_.begin(), crossings_.end(),
                             [](const CrossingEntry& a, const CrossingEntry& b) { return a.key < b.key; });
        }
        EndChunk();
        if (tag == 0)
            break;
    }
    if (sized)
        std::fill(cells_.begin() + filled, cells_.end(), WorldCell{});
    if (StreamFailed())
        return FailLoad(*this, "the map section is damaged: " + StreamError());
    if (!refusedBefore && !StreamDataRefusal().empty())
        return FailLoad(*this, StreamDataRefusal());
    if (!sized)
        return FailLoad(*this, "the map header is missing");

    // Older layouts keep a footprint's building id and a waterway's
    // building index in the cell itself; take them out before the indices
    // are checked.
    std::vector<std::pair<size_t, uint32_t>> footprintIds, waterwayIndices;
    if (oldCells.size() > cells_.size())
        return FailLoad(*this, "more cells than the map holds");
    for (size_t i = 0; i < oldCells.size(); ++i) {
        cells_[i].word0 = oldCells[i].word0;
        cells_[i].word1 = oldCells[i].word1;
    }
    if (version < 4)
        TakeOutOldCellIds(cells_, version, footprintIds, waterwayIndices);
    if (!scan.complete || cellChunks != 1 || version < 4 || !oldCells.empty())
        scan.WalkAll(cells_);
    std::string error;
    if (!ValidateRows(cells_, scan.rowCells, error))
        return FailLoad(*this, error);

    if (!MoveOldCellSlots(cells_, rows_, oldCells))
        return FailLoad(*this, "an old cell names an attachment row past the pool");
    for (const auto& [i, id] : footprintIds)
        SetFootprintBuilding(cells_[i], id);
    for (const auto& [i, index] : waterwayIndices)
        if (index != 0)
            ::SetCellBuilding(cells_[i], 0x80000u + (index & kObjectIndexMask));
    if (!oldCells.empty()) {
        scan.WalkAll(cells_);
        if (!ValidateRows(cells_, scan.rowCells, error))
            return FailLoad(*this, error);
    }

    // The planes stand when the one walk as the cells came in covered them
    // all; the repairs below keep them up to date.
    if (scan.complete && cellChunks == 1 && version >= 4 && oldCells.empty() && filled == cells_.size())
        planes_ = scan.TakePlanes(cells_.data());

    // Route cells keep their graph node numbers: the route planners take
    // them over, so a loaded game numbers its junctions as the saved one did
    // and its searches break ties alike. Waterways on dry land become plain.
    for (const uint32_t i : scan.dryWaterways)
        ChangeKind(cells_[i], kCellPlain);
    return {};
}
