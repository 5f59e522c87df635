// The island file: a compressed chunk file of a header chunk, the cells
// ("map"), the mountains ("moun") and a closing chunk. The same routine
// stores and loads, for an island record or for the whole world.
#include "world/island_template.h"

#include "data/generated/terrain_tables.h"
#include "files/aplib.h"
#include "files/chunk_stream.h"
#include "files/memory_stream.h"
#include "files/packed_save.h"
#include "files/record_layout.h"
#include "platform/file.h"
#include "world/cell_record.h"
#include "world/mountain.h"
#include "world/object_manager.h"
#include "world/world.h"
#include "world/world_map.h"
#include "world/world_refusal.h"
#include "world/world_sections.h"
#include "world/world_services.h"

#include <algorithm>
#include <string>

namespace {

constexpr uint32_t kTagMap = ChunkTag("map");
constexpr uint32_t kTagMountains = ChunkTag("moun");
// The size of a cell in the file, taken from the layout and not from the struct in memory.
constexpr uint32_t kCellSize = kWorldCellLayout.Size();
// Cells move through a small buffer in batches.
constexpr uint32_t kBatchCells = 8192;

// The "map" chunk's head: the size, then two words, an island's as it
// keeps them or the world's revision and its network-changed flags.
#define MD_ISLAND_MAP_HEAD_FIELDS(F)                                                                         \
    F(uint32_t, width, 0)                                                                                    \
    F(uint32_t, height, 4)                                                                                   \
    F(uint32_t, word2, 8)                                                                                    \
    F(uint32_t, word3, 12)

struct IslandMapHead {
    MD_ISLAND_MAP_HEAD_FIELDS(MD_RECORD_MEMBER)
};

constexpr auto kIslandMapHeadLayout = MD_RECORD_LAYOUT(IslandMapHead, 16, MD_ISLAND_MAP_HEAD_FIELDS);
// Stops the build when a changed field list leaves some of the 16 bytes undescribed.
static_assert(kIslandMapHeadLayout.FieldsCoverEveryByte());

// Gives the refusals made here a common prefix, so callers pass only the reason.
LoadResult Refuse(const std::string& reason) {
    return RefuseWorldFile("island refused: " + reason);
}

// A cell as the island keeps it: without the unused bits 29-31 and
// without any row index, since the file carries no row pools. Cells that
// need a row (routes, footprints) become plain cells; a waterway keeps its
// kind only on water.
void SettleCell(WorldCell& cell) {
    cell.word0 &= ~kCellUnusedBits0;
    switch (cell.Kind()) {
    // A decoration loses just the unused bits; its other bits pass through unchanged.
    case kCellDecoration:
        return;
    case kCellWaterway: {
        cell.ClearRowBits();
        // A terrain index without a table row counts as dry land, so the waterway on it becomes a
        // plain cell.
        const TerrainRow* terrain = TerrainTable::Find(int32_t(cell.TerrainIndex()));
        if (!terrain || !terrain->IsWater)
            cell.SetKindBits(kCellPlain);
        return;
    }
    default:
        // Kinds not named above, unknown ones from a damaged file included, end up plain.
        cell.SetKindBits(kCellPlain);
        cell.ClearRowBits();
        return;
    }
}

void StoreCells(const std::vector<WorldCell>& cells) {
    uint32_t count = uint32_t(cells.size());
    TransferListHeader(count, kCellSize);
    std::vector<uint8_t> buffer(size_t(std::min(count, kBatchCells)) * kCellSize);
    // 20000 cells go out as batches of 8192, 8192 and 3616; an empty list writes its header alone.
    for (uint32_t first = 0; first < count; first += kBatchCells) {
        uint32_t n = std::min(kBatchCells, count - first);
        StoreCellImages(std::span(cells).subspan(first, n), buffer);
        TransferInChunk(buffer.data(), n * kCellSize);
    }
}

// Reads exactly `expected` cells; the first 8 bytes of each stored element
// are the two words in every layout (older ones add slots, dropped here).
LoadResult LoadCells(std::vector<WorldCell>& cells, uint32_t expected) {
    uint32_t count = 0;
    // Loading fills in the count and returns the element size found in the file, which may be
    // larger than kCellSize.
    uint32_t stored = TransferListHeader(count, kCellSize);
    if (stored == 0 || StreamFailed())
        return Refuse("the cell list is missing or damaged");
    // A smaller element could not hold both words of a cell.
    if (stored < kCellSize)
        return Refuse("cells of " + std::to_string(stored) + " bytes");
    // Compared before the cells are allocated, so the list's count alone never sets how much
    // memory is taken.
    if (count != expected)
        return Refuse(std::to_string(count) + " cells for " + std::to_string(expected) + " tiles");
    // The list header has checked that the elements lie in the chunk.
    cells.assign(count, WorldCell{});
    // Elements of the current size are read in batches. Larger ones go one by one, so that the
    // bytes past the first kCellSize can be passed over.
    if (stored == kCellSize) {
        std::vector<uint8_t> buffer(size_t(std::min(count, kBatchCells)) * kCellSize);
        for (uint32_t first = 0; first < count; first += kBatchCells) {
            uint32_t n = std::min(kBatchCells, count - first);
            if (TransferInChunk(buffer.data(), n * kCellSize) != n * kCellSize)
                return Refuse("the cells are cut off");
            LoadCellImages(buffer, std::span(cells).subspan(first, n));
        }
    } else {
        for (WorldCell& cell : cells) {
            uint8_t bytes[kCellSize] = {};
            if (TransferListElement(bytes, kCellSize, stored) != kCellSize)
                return Refuse("the cells are cut off");
            kWorldCellLayout.Load(bytes, cell);
        }
    }
    // Runs after both ways of reading, so no loaded cell reaches a map or a record with its stored
    // kind unchecked.
    for (WorldCell& cell : cells)
        SettleCell(cell);
    return {};
}

// Stores or loads the size, two header words and the cells, for the given record or, with a null
// island, for the world map. Loading changes its target only after the cell list has been read and
// checked.
LoadResult TransferMapChunk(IslandTemplate* island) {
    WorldMap& map = GetWorldMap();
    IslandMapHead head;
    if (StreamMode() == kStreamStore) {
        // An island's two words go out as the record holds them. The world packs its three flags
        // into the last word, one to a byte: road and water changed without track gives
        // 0x00010001.
        if (island) {
            head = {island->width, island->height, island->headerWord2, island->headerWord3};
        } else {
            // The world map's own header words: revision and change flags.
            head = {map.GetWidth(), map.GetHeight(), map.GetRevision(),
                    uint32_t(map.RoadNetworkChanged()) | uint32_t(map.TrackNetworkChanged()) << 8 |
                        uint32_t(map.WaterNetworkChanged()) << 16};
        }
        kIslandMapHeadLayout.TransferSized(head);
        StoreCells(island ? island->cells : map.GetGrid());
        return {};
    }

    // The size is needed whole; the words after it may be cut off.
    uint32_t moved = kIslandMapHeadLayout.TransferSized(head);
    // Twelve bytes are the leading length word of 4 and the width and height of 4 each.
    if (moved < 4 + 8)
        return Refuse("the size header is missing");
    const uint32_t w = head.width, h = head.height;
    // Bounding both sides here also keeps the product w * h, used below as the expected cell
    // count, within 32 bits.
    if (w == 0 || h == 0 || w > kMaxIslandSize || h > kMaxIslandSize)
        return Refuse("a size of " + std::to_string(w) + " x " + std::to_string(h) + " (1 to 2048 only)");
    if (!island) {
        // Only the world needs even sides; an island record of 33 x 20 is accepted.
        if (w % 2 != 0 || h % 2 != 0)
            return Refuse("a world of " + std::to_string(w) + " x " + std::to_string(h) +
                          " (even sizes only)");
        std::vector<WorldCell> cells;
        if (LoadResult loaded = LoadCells(cells, w * h); !loaded)
            return loaded;
        if (!map.SetMapSizeNoReset(w, h))
            return Refuse("a world of " + std::to_string(w) + " x " + std::to_string(h) +
                          " cannot be set up");
        // LoadCells has made sure of exactly w * h cells, so the grid matches the size just set.
        // The two header words are not applied to the world.
        map.GetGrid() = std::move(cells);
        return {};
    }
    std::vector<WorldCell> cells;
    if (LoadResult loaded = LoadCells(cells, w * h); !loaded)
        return loaded;
    // From here on nothing can be refused, so size, words and cells change together.
    island->width = w;
    island->height = h;
    island->headerWord2 = head.word2;
    island->headerWord3 = head.word3;
    island->cells = std::move(cells);
    return {};
}

// A mountain's entry: its handle, category and subtype.
#define MD_MOUNTAIN_RECORD_FIELDS(F)                                                                         \
    F(uint32_t, handle, 0)                                                                                   \
    F(uint32_t, category, 4)                                                                                 \
    F(uint32_t, subtype, 8)

// The records of all mountains stand in front of the mountains' own data, so loading can check
// kinds and handles before it creates a single object.
struct MountainRecord {
    MD_MOUNTAIN_RECORD_FIELDS(MD_RECORD_MEMBER)
};

constexpr auto kMountainRecordLayout = MD_RECORD_LAYOUT(MountainRecord, 12, MD_MOUNTAIN_RECORD_FIELDS);
static_assert(kMountainRecordLayout.FieldsCoverEveryByte());
constexpr uint32_t kRecordSize = kMountainRecordLayout.Size();

// Writes the list of records first and then each mountain's data in the same order. Both vectors
// must stay parallel, because loading matches data to records by position alone.
bool StoreMountains(IslandTemplate* island) {
    std::vector<MountainRecord> records;
    std::vector<MapObject*> objects;
    if (island) {
        for (size_t i = 0; i < island->mountains.size(); ++i) {
            // Loading leaves empty places where indices were skipped; they get neither a record
            // nor data.
            if (!island->mountains[i])
                continue;
            // An island's mountains have no object id: the handle is their
            // place in the list.
            records.push_back({MakeObjectHandle(kCategoryBuilding, uint32_t(i)), uint32_t(kCategoryBuilding),
                               uint32_t(Mountain::kSubtype)});
            objects.push_back(island->mountains[i].get());
        }
    } else {
        // The world's mountains are picked by category and subtype, and their records carry the
        // object ids they already have.
        GetMapObjects(objects, kSelectCategory | kSelectSubtype, kCategoryBuilding, Mountain::kSubtype, 0);
        for (MapObject* object : objects)
            records.push_back(
                {object->GetId(), uint32_t(object->GetCategory()), uint32_t(object->GetSubtype())});
    }
    uint32_t count = uint32_t(records.size());
    TransferListHeader(count, kRecordSize);
    for (MountainRecord& record : records)
        kMountainRecordLayout.TransferElement(record, kRecordSize);
    for (MapObject* object : objects)
        object->Save();
    return true;
}

// Loads in passes: read and check the records, find duplicates, then load each mountain's data.
// The first two passes create nothing, so a bad list is refused before the island's list is
// cleared or a world object is made.
LoadResult LoadMountains(IslandTemplate* island) {
    uint32_t count = 0;
    uint32_t stored = TransferListHeader(count, kRecordSize);
    if (stored == 0 || StreamFailed())
        return Refuse("the mountain list is missing or damaged");
    if (stored < kRecordSize)
        return Refuse("mountain records of " + std::to_string(stored) + " bytes");
    std::vector<MountainRecord> records(count);
    std::vector<uint8_t> taken;
    uint32_t highest = 0;
    for (MountainRecord& record : records) {
        kMountainRecordLayout.TransferElement(record, stored);
        // The low bits of a handle are the index, the high bits the category. Index 0 is refused
        // below because places in the list are counted as index - 1.
        uint32_t index = record.handle & kObjectIndexMask;
        if (record.category != uint32_t(kCategoryBuilding) ||
            record.subtype != uint32_t(Mountain::kSubtype) ||
            (record.handle >> kObjectIndexBits) != uint32_t(kCategoryBuilding) || index == 0)
            return Refuse("a mountain record " + std::to_string(record.handle) + " of kind " +
                          std::to_string(record.category) + "/" + std::to_string(record.subtype));
        // The highest index sizes the list, not the count: indices 1 and 4 give four places, with
        // the second and third empty.
        highest = std::max(highest, index);
    }
    if (StreamFailed())
        return Refuse("the mountain list is damaged: " + StreamError());
    // Bounded by the index field: at most 2^19 entries.
    taken.assign(highest, 0);
    for (const MountainRecord& record : records) {
        uint32_t index = record.handle & kObjectIndexMask;
        // Two records with one index would claim the same place, and in an island the later
        // mountain would replace the earlier.
        if (taken[index - 1])
            return Refuse("mountain " + std::to_string(index) + " is named twice");
        taken[index - 1] = 1;
    }
    if (island) {
        island->mountains.clear();
        island->mountains.resize(highest);
    }
    for (const MountainRecord& record : records) {
        // A record promises data, so a chunk that is already used up means the file lacks this
        // mountain.
        if (ChunkBytesLeft() == 0)
            return Refuse("the data of mountain " + std::to_string(record.handle & kObjectIndexMask) +
                          " is missing");
        uint32_t index = record.handle & kObjectIndexMask;
        if (island) {
            // Never registered, so its id stays 0 and it never touches the
            // world map.
            auto mountain = std::make_unique<Mountain>();
            mountain->Load();
            island->mountains[index - 1] = std::move(mountain);
        } else {
            // The world's mountain is created under its stored handle, and then fills itself from
            // the stream.
            MapObject* object = CreateMapObject(kCategoryBuilding, Mountain::kSubtype, record.handle);
            if (!object)
                return Refuse("mountain " + std::to_string(index) + " cannot be created");
            object->Load();
        }
        // Asked after each mountain, so the refusal names the one where reading broke.
        if (StreamFailed())
            return Refuse("mountain " + std::to_string(index) + " is damaged: " + StreamError());
    }
    return {};
}

// Whether every mountain's tile lies on the island's map (one never placed
// keeps (-1, -1)) and its footprint is no larger than a map, as a loaded
// world's objects must; else refused, naming the first that does not.
LoadResult MountainsOnTheMap(const IslandTemplate& island) {
    for (size_t i = 0; i < island.mountains.size(); ++i) {
        const Mountain* mountain = island.mountains[i].get();
        if (!mountain)
            continue;
        // Signed 64-bit values let negative positions and the unsigned map size be compared
        // without conversion surprises.
        const int64_t x = mountain->GetX(), y = mountain->GetY();
        const int64_t width = mountain->GetWidth(), height = mountain->GetHeight();
        const std::string name = "mountain " + std::to_string(i + 1);
        // The footprint is measured against the largest map. Only the mountain's own tile is held
        // against this island's edges: on a map 64 wide, x = 63 passes and x = 64 does not.
        if (width < 0 || height < 0 || width > int64_t(kMaxMapSize) || height > int64_t(kMaxMapSize))
            return Refuse(name + " has a footprint of " + std::to_string(width) + " x " +
                          std::to_string(height) + " tiles");
        if (!(x == -1 && y == -1) &&
            (x < 0 || y < 0 || x >= int64_t(island.width) || y >= int64_t(island.height)))
            return Refuse(name + " at (" + std::to_string(x) + ", " + std::to_string(y) + ") lies off the " +
                          std::to_string(island.width) + " x " + std::to_string(island.height) + " map");
    }
    return {};
}

// Writes the map, the mountains and an empty chunk with tag 0, which tells the loader to stop. The
// steps' results are not looked at one by one; a stream failure in any of them is picked up at the
// end.
bool StoreIsland(IslandTemplate* island) {
    uint32_t tag = kTagMap;
    BeginChunk(tag);
    TransferMapChunk(island);
    EndChunk();
    tag = kTagMountains;
    BeginChunk(tag);
    StoreMountains(island);
    EndChunk();
    tag = 0;
    BeginChunk(tag);
    EndChunk();
    return !StreamFailed();
}

// Reads chunks until the one with tag 0. Map and mountains may come in either order but must each
// appear once; a chunk with another tag is passed over.
LoadResult LoadIslandChunks(IslandTemplate* island) {
    bool sawMap = false, sawMountains = false;
    for (;;) {
        uint32_t tag = 0;
        bool present = BeginChunk(tag) != 0;
        LoadResult ok;
        if (present && tag == kTagMap) {
            ok = !sawMap ? TransferMapChunk(island) : Refuse("a second map chunk");
            sawMap = true;
        } else if (present && tag == kTagMountains) {
            ok = !sawMountains ? LoadMountains(island) : Refuse("a second mountain chunk");
            sawMountains = true;
        }
        // Closes the chunk even after a refusal. The stream's failure is then asked about first,
        // so damage is reported as damage and not as whatever refusal it led to.
        EndChunk();
        if (StreamFailed())
            return Refuse("the file is damaged: " + StreamError());
        if (!ok)
            return ok;
        // Without a chunk the tag says nothing, so this must come before the test for the closing
        // tag.
        if (!present)
            return Refuse("the file ends before its closing chunk");
        if (tag == 0)
            break;
    }
    if (!sawMap)
        return Refuse("the map chunk is missing");
    if (!sawMountains)
        return Refuse("the mountain chunk is missing");
    return {};
}

// Loads the plain chunk file once, in its own stream.
LoadResult RunLoad(std::span<const uint8_t> plain, IslandTemplate* island) {
    SaveStreamScope scope;
    std::string text(kSaveHeaderText);
    uint32_t version = kSaveStreamVersion;
    if (!BeginSaveStream(OpenMemoryReadStream(plain), text, version)) {
        // Built before the stream is closed, so the reason is the error of the failed opening.
        LoadResult refused = Refuse("no island file header: " + StreamError());
        CloseStream();
        return refused;
    }
    LoadResult ok = SerializeIsland(island);
    // An error on closing is reported only when the load itself succeeded; otherwise the earlier
    // reason stands.
    if (!CloseStream() && ok)
        return Refuse("the file is damaged: " + StreamError());
    return ok;
}

} // namespace

// Picks the direction from the open stream's mode, so the caller has to begin a stream first. A
// null island means the world.
LoadResult SerializeIsland(IslandTemplate* island) {
    if (StreamMode() == kStreamStore)
        return StoreIsland(island) ? LoadResult() : LoadResult::Refused(StreamError());
    if (StreamMode() != kStreamLoad)
        return LoadResult::Refused("no stream");
    return LoadIslandChunks(island);
}

LoadResult LoadIslandFromPlainBytes(std::span<const uint8_t> plain, IslandTemplate* island) {
    // Everything is checked on a scratch record first, so that a refused
    // file leaves the record empty and the world as it was.
    auto scratch = std::make_unique<IslandTemplate>();
    // Passing a record, even when the world is the target, keeps this first run away from the
    // world map and the object list.
    LoadResult ok = RunLoad(plain, scratch.get());
    if (ok)
        ok = MountainsOnTheMap(*scratch);
    // The scratch run loads an island and so skips the even-size rule; testing it here refuses an
    // odd world before anything is reset.
    if (ok && !island && (scratch->width % 2 != 0 || scratch->height % 2 != 0))
        ok = Refuse("a world of " + std::to_string(scratch->width) + " x " + std::to_string(scratch->height) +
                    " (even sizes only)");
    if (island) {
        // Emptied before the result is looked at, so a refused load leaves no earlier content
        // behind.
        island->mountains.clear();
        island->cells.clear();
        island->width = island->height = island->headerWord2 = island->headerWord3 = 0;
        if (!ok)
            return ok;
        island->mountains = std::move(scratch->mountains);
        island->cells = std::move(scratch->cells);
        island->width = scratch->width;
        island->height = scratch->height;
        island->headerWord2 = scratch->headerWord2;
        island->headerWord3 = scratch->headerWord3;
        return {};
    }
    if (!ok)
        return ok;
    // Freed before the second run, so that two full sets of cells need not be held at once.
    scratch.reset();
    ResetWorldState(CurrentWorld());
    // The scratch mountains were never registered, so the bytes are read again, this time straight
    // into the world.
    ok = RunLoad(plain, nullptr);
    // The loaded mountains stamp their footprints again.
    ApplyMou1Templates();
    MapGrid& map = GetWorldMap();
    // Size and cells may both have changed, so the whole mini map is marked, when that service is
    // set.
    if (Services().invalidateMiniMapRect)
        Services().invalidateMiniMapRect(0, 0, int32_t(map.GetWidth()), int32_t(map.GetHeight()));
    return ok;
}

LoadResult LoadIslandFromBytes(std::span<const uint8_t> file, IslandTemplate* island) {
    const std::optional<PackedSaveHead> head = ReadPackedSaveHead(file);
    // The announced length is checked before unpacking starts. Data without a readable head goes
    // on to UnpackSaveImage, whose error becomes the refusal.
    if (head && head->AnnouncedPlainLength() > kMaxIslandPlainSize)
        return Refuse("it claims " + std::to_string(head->AnnouncedPlainLength()) + " bytes of content");
    std::vector<uint8_t> plain;
    std::string error;
    if (!UnpackSaveImage(file, plain, &error))
        return Refuse(error);
    return LoadIslandFromPlainBytes(plain, island);
}

LoadResult LoadIsland(const std::string& path, IslandTemplate* island) {
    if (island) {
        // Cleared before the file is opened, so a path that cannot be opened also leaves the
        // record without old cells.
        island->mountains.clear();
        island->cells.clear();
        island->width = island->height = 0;
    }
    plat::File file;
    if (!file.Open(path, plat::File::Mode::Read))
        return Refuse(path + " cannot be opened");
    uint64_t size = file.Size();
    // UINT64_MAX stands for a size that could not be read. The limit is the header plus the most
    // that the largest allowed content can take when packed, and it is tested before the buffer is
    // allocated.
    if (size == UINT64_MAX || size > kPackedSaveHeaderSize + AplibMaxPackedSize(kMaxIslandPlainSize))
        return Refuse(path + " is too large for an island");
    std::vector<uint8_t> bytes(size_t(size), 0);
    if (!file.ReadExact(bytes.data(), bytes.size()))
        return Refuse(path + " cannot be read");
    if (LoadResult loaded = LoadIslandFromBytes(bytes, island); !loaded)
        return RefuseWorldFile(path + ": " + loaded.Reason());
    return {};
}

LoadResult SaveIslandToBytes(const IslandTemplate* island, std::vector<uint8_t>& file) {
    // The cell count must match the size, 2048 cells for 64 x 32, or LoadCells would refuse the
    // saved file. A null island stores the world and skips this test.
    if (island &&
        (island->width == 0 || island->height == 0 || island->width > kMaxIslandSize ||
         island->height > kMaxIslandSize || island->cells.size() != size_t(island->width) * island->height))
        return Refuse("a record of " + std::to_string(island->width) + " x " +
                      std::to_string(island->height) + " with " + std::to_string(island->cells.size()) +
                      " cells is not saved");
    std::vector<uint8_t> plain;
    {
        // The block ends the stream's scope before the finished bytes are packed below.
        SaveStreamScope scope;
        std::string text(kSaveHeaderText);
        uint32_t version = kSaveStreamVersion;
        bool ok = BeginSaveStream(std::make_unique<MemoryWriteStream>(plain), text, version);
        // The routine is shared with loading and takes a record it may change; the write stream
        // opened above sends it down the storing branch.
        ok = ok && SerializeIsland(const_cast<IslandTemplate*>(island)).Ok();
        // CloseStream stands first in the condition, so the stream is closed even when storing
        // failed.
        if (!CloseStream() || !ok)
            return Refuse("the island could not be stored: " + StreamError());
    }
    if (!PackSaveImage(plain, file))
        return Refuse("the island could not be packed");
    return {};
}

LoadResult SaveIsland(const std::string& path, const IslandTemplate* island) {
    std::vector<uint8_t> file;
    // The whole file is built in memory first, so a failure to store or pack leaves a file already
    // at the path untouched.
    if (LoadResult stored = SaveIslandToBytes(island, file); !stored)
        return stored;
    std::string error;
    if (!plat::WriteFileAtomically(path, file.data(), file.size(), &error))
        return Refuse(error);
    return {};
}
