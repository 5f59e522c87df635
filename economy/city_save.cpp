// The towns' section of a saved game: the census counters, the town count
// and indexes, then per town its raw block ("cit1"), its reserved lots
// ("cit2"), its four priority grids and its plan ("cit3") and the id of its
// town-centre factory ("cit4"); after the towns one chunk "cit5" with the
// search layers of every town's grids, so that a loaded game searches
// exactly as the saved one did, while a reader that knows only the four
// chunks of a town stays in step. Games saved with "cit5" among a town's
// own chunks load too.
#include "economy/city.h"

#include "economy/factory.h"
#include "files/chunk_stream.h"
#include "files/chunk_transfer.h"
#include "files/record_layout.h"
#include "vehicles/private_car.h"
#include "world/object_manager.h"
#include "world/world_map.h"
#include "world/world_warnings.h"

#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace {

constexpr uint32_t kTagBlock = ChunkTag("cit1");
constexpr uint32_t kTagLots = ChunkTag("cit2");
constexpr uint32_t kTagGrids = ChunkTag("cit3");
constexpr uint32_t kTagFactory = ChunkTag("cit4");
constexpr uint32_t kTagLayers = ChunkTag("cit5");
constexpr uint32_t kTags[] = {kTagBlock, kTagLots, kTagGrids, kTagFactory};
constexpr uint32_t kBlockBytes = 568;

// The census counters before the towns: houses of levels 1 to 4, then all.
#define MD_TOWN_CENSUS_FIELDS(F)                                                                             \
    F(LevelCounts, byLevel, 0)                                                                               \
    F(uint32_t, all, 16)

struct TownCensusRecord {
    using LevelCounts = std::array<uint32_t, 4>;

    MD_TOWN_CENSUS_FIELDS(MD_RECORD_MEMBER)
};

constexpr auto kTownCensusLayout = MD_RECORD_LAYOUT(TownCensusRecord, 20, MD_TOWN_CENSUS_FIELDS);
static_assert(kTownCensusLayout.FieldsCoverEveryByte());
constexpr int32_t kCitySaveMaxTownSide = 255;

} // namespace

// The town's record ("cit1"): 568 bytes, the gaps at 16, 17 and 19 zero.
struct CityRecordFields {
    static constexpr auto kLayout = MD_RECORD_LAYOUT(City, kBlockBytes, MD_CITY_FIELDS);
    static_assert(kLayout.FieldsFit());
    static_assert(kLayout.Size() == 568);
};

bool City::SerializeCity() {
    bool ok = true, block = false;
    TransferTagList(kTags, [&](uint32_t tag) {
        if (!ok)
            return;
        if (tag == kTagBlock) {
            const int32_t index = index_;
            if (CityRecordFields::kLayout.TransferSized(*this) != 4 + kBlockBytes) {
                WorldWarning("towns: the record of town %d is short", index);
                ok = false;
                return;
            }
            if (!StreamLoading())
                return;
            const int32_t storedIndex = index_;
            index_ = index;
            // The centre must lie on the map, which is loaded before the
            // towns; the town's sums around it then stay far from overflow.
            const MapGrid& map = GetWorld().Map();
            if (centreX_ < 0 || centreY_ < 0 || uint32_t(centreX_) >= map.GetWidth() ||
                uint32_t(centreY_) >= map.GetHeight()) {
                WorldWarning("towns: the centre (%d, %d) of town %d lies off the %u x %u map", centreX_,
                             centreY_, index_, map.GetWidth(), map.GetHeight());
                ok = false;
                return;
            }
            if (storedIndex != index_ || width_ < 1 || height_ < 1 || width_ > kCitySaveMaxTownSide ||
                height_ > kCitySaveMaxTownSide || width_ % 2 == 0 || height_ % 2 == 0 || sizeClass_ > 5 ||
                !std::isfinite(speed_) || speed_ < 0.0f) {
                WorldWarning("towns: the record of town %d does not hold together", index_);
                ok = false;
                return;
            }
            block = true;
            SizeTileData();
        } else if (tag == kTagLots) {
            if (!StreamLoading()) {
                TransferVector(reservedLots_);
                return;
            }
            // Read into a list kept from town to town; a list the chunk
            // lacks stands for the town's own.
            thread_local std::vector<uint8_t> lots;
            lots = reservedLots_;
            TransferVector(lots);
            bool sound = block && lots.size() == size_t(width_) * size_t(height_);
            for (size_t i = 0; i < lots.size() && sound; ++i)
                sound = lots[i] <= kMaxHouseLevel;
            if (!sound) {
                WorldWarning("towns: the reserved lots of town %d are damaged, none are kept", index_);
                std::fill(reservedLots_.begin(), reservedLots_.end(), uint8_t(0));
                return;
            }
            reservedLots_.assign(lots.begin(), lots.end());
        } else if (tag == kTagGrids) {
            if (StreamLoading() && !block) {
                WorldWarning("towns: the grids of town %d come before its record", index_);
                ok = false;
                return;
            }
            for (CitySiteGrid& grid : grids_)
                ok = ok && grid.Transfer(uint32_t(width_), uint32_t(height_));
            ok = ok && plan_.Transfer(uint32_t(width_), uint32_t(height_));
            if (StreamLoading() && ok)
                SizeTileData();
        } else if (tag == kTagFactory) {
            uint32_t id = centreFactory_;
            TransferSizedValue(id);
            if (!StreamLoading())
                return;
            // Only a town-centre factory can be a town's own.
            auto* factory = dynamic_cast<Factory*>(BuildingFromId(GetWorld(), id));
            centreFactory_ = factory && factory->GetTypeIndex() == kTownCentreFactoryType ? id : 0;
            if (centreFactory_ != 0)
                factory->SetLinkValue(index_);
            else
                WorldWarning("towns: town %d names %08x, which is no town-centre factory", index_, id);
        } else if (tag == kTagLayers) {
            if (StreamLoading() && block)
                TransferLayers();
        }
    });
    if (StreamLoading() && ok) {
        if (!block) {
            WorldWarning("towns: town %d has no record", index_);
            return false;
        }
        SizeTileData();
        if (centreFactory_ == 0) {
            CreateCentreFactory();
            WorldWarning("towns: town %d gets a new town-centre factory", index_);
        }
    }
    return ok && !StreamFailed();
}

void City::TransferLayers() {
    for (CitySiteGrid& grid : grids_)
        grid.TransferLayers();
}

namespace {

// The "cit5" chunk after the towns: the town count, then per town its index
// and its grids' search layers. Loading stops at the first index that does
// not name the next town; those towns build their layers afresh.
void TransferTownLayers(World& world, const std::vector<uint32_t>& indexes) {
    uint32_t tag = kTagLayers;
    if (StreamLoading()) {
        if (ChunkBytesLeft() < 8 || PeekChunkTag() != kTagLayers)
            return;
        tag = 0;
    }
    BeginChunk(tag);
    uint32_t count = uint32_t(indexes.size());
    Transfer(count);
    for (size_t i = 0; i < indexes.size() && i < count && !StreamFailed(); ++i) {
        uint32_t index = indexes[i];
        Transfer(index);
        if (index != indexes[i]) {
            WorldWarning("towns: the search layers name town %u where town %u stands", index, indexes[i]);
            break;
        }
        GetCity(world, int32_t(index))->TransferLayers();
    }
    EndChunk();
}

} // namespace

bool SaveCities(World& world) {
    const std::array<uint32_t, 5>& census = CityCensus(world);
    TownCensusRecord counters;
    for (uint32_t level = 1; level <= 4; ++level)
        counters.byLevel[level - 1] = census[level];
    counters.all = census[0];
    std::vector<uint8_t> image = kTownCensusLayout.Image(counters);
    TransferInChunk(image.data(), kTownCensusLayout.Size());
    std::vector<uint32_t> indexes;
    for (int32_t i = 1; i <= GetCityCount(world); ++i)
        if (GetCity(world, i))
            indexes.push_back(uint32_t(i));
    uint32_t count = uint32_t(indexes.size());
    Transfer(count);
    TransferVector(indexes);
    for (uint32_t index : indexes)
        if (!GetCity(world, int32_t(index))->SerializeCity())
            return false;
    TransferTownLayers(world, indexes);
    SerializePrivateCarTable(world);
    return !StreamFailed();
}

bool LoadCities(World& world) {
    // Saves made before towns existed hold an empty section.
    if (ChunkBytesLeft() == 0) {
        DeleteAllCities(world);
        return true;
    }
    std::vector<uint8_t> image(kTownCensusLayout.Size(), 0);
    uint32_t count = 0xFFFFFFFFu;
    std::vector<uint32_t> indexes;
    if (TransferInChunk(image.data(), kTownCensusLayout.Size()) != kTownCensusLayout.Size() ||
        Transfer(count) != 4 || count == 0xFFFFFFFFu || count > uint32_t(kMaxCities) ||
        TransferVector(indexes) == 0 || indexes.size() != count) {
        WorldWarning("towns: the town section is damaged");
        return false;
    }
    std::set<uint32_t> seen;
    for (uint32_t index : indexes) {
        if (index < 1 || index > uint32_t(kMaxCities) || !seen.insert(index).second) {
            WorldWarning("towns: town index %u is out of range or repeated", index);
            return false;
        }
    }
    // Towns still in the table belong to the world before the load; their
    // factory ids may name loaded objects now, which must stay.
    for (int32_t i = 1; i <= GetCityCount(world); ++i)
        if (City* city = GetCity(world, i))
            city->centreFactory_ = 0;
    DeleteAllCities(world);
    TownCensusRecord counters;
    kTownCensusLayout.Load(image, counters);
    std::array<uint32_t, 5>& census = CityCensus(world);
    for (uint32_t level = 1; level <= 4; ++level)
        census[level] = counters.byLevel[level - 1];
    census[0] = counters.all;
    for (uint32_t index : indexes) {
        auto city = std::make_unique<City>();
        city->index_ = int32_t(index);
        City* loaded = city.get();
        if (!AddCity(world, std::move(city), int32_t(index)))
            return false;
        // A town that does not load leaves the table: its fields may be
        // anything.
        if (!loaded->SerializeCity()) {
            DeleteCity(world, int32_t(index));
            return false;
        }
    }
    TransferTownLayers(world, indexes);
    // Saves made before the cars' record end with the towns.
    if (ChunkBytesLeft() > 0)
        SerializePrivateCarTable(world);
    return !StreamFailed();
}
