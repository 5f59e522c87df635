// A factory's chunks "fac1" to "fac9" in a saved game, with the checks of
// what was loaded.
#include "data/generated/economy_tables.h"
#include "economy/city.h"
#include "economy/factory.h"
#include "economy/factory_types.h"
#include "files/chunk_stream.h"
#include "files/chunk_transfer.h"
#include "files/record_layout.h"
#include "world/world_warnings.h"

#include <cmath>

namespace {

// Carries one factory between its members and the tagged chunks of a saved game, with the same
// code for both directions: saving writes the members, loading replaces them. SerializeFactory
// handles one tag at a time, and the lists it walks itself go as a count followed by their
// entries. On loading, such a count is first cut to what the rest of the chunk can hold.
// CheckLoaded runs after the last chunk, since some of its checks compare values from different
// chunks, and it repairs or drops values that are out of range.
constexpr uint32_t kFactorySaveTags[] = {ChunkTag("fac1"), ChunkTag("fac2"), ChunkTag("fac3"),
                                         ChunkTag("fac4"), ChunkTag("fac5"), ChunkTag("fac6"),
                                         ChunkTag("fac7"), ChunkTag("fac8"), ChunkTag("fac9")};
// A product's record in "fac3".
constexpr auto kProductionRecordLayout = MD_RECORD_LAYOUT(ProductionRecord, 12, MD_PRODUCTION_RECORD_FIELDS);
// The build stops when the record has a byte that no listed field covers, so a new field cannot be
// left out of the saved game unnoticed.
static_assert(kProductionRecordLayout.FieldsCoverEveryByte());
// The longest name a loaded factory keeps.
constexpr size_t kMaxFactoryName = 255;
// More fields than this come from a damaged file.
constexpr uint32_t kMaxFieldStages = 1024;

} // namespace

// The factory's layout and growth record ("fac4"): 36 bytes, 22 and 23 zero.
struct FactoryRecordFields {
    static constexpr auto kLayout = MD_RECORD_LAYOUT(Factory, 36, MD_FACTORY_FIELDS);
    static_assert(kLayout.FieldsFit());
};

namespace {

// A stored count bounded by the entries the rest of the chunk can hold.
uint32_t BoundedCount(uint32_t count, uint32_t entryBytes, const char* what) {
    // Has to run right after the count is read, while the entries are still ahead. With 100 bytes
    // left and 16 bytes an entry at most 6 are read, so a damaged count cannot cause a huge loop.
    const uint32_t room = ChunkBytesLeft() / entryBytes;
    if (StreamLoading() && count > room) {
        WorldWarning("factory: %u %s announced, room for %u", count, what, room);
        return room;
    }
    return count;
}

void TransferWaiting(std::map<ObjectHandle, uint32_t>& waiting, const char* what) {
    uint32_t count = uint32_t(waiting.size());
    Transfer(count);
    if (!StreamLoading()) {
        for (const auto& entry : waiting) {
            uint32_t id = entry.first, n = entry.second;
            TransferSizedValue(id);
            TransferSizedValue(n);
        }
        return;
    }
    waiting.clear();
    // An entry is two values of 8 bytes each, size included, hence the 16. If an id comes twice,
    // emplace keeps the first.
    count = BoundedCount(count, 16, what);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0, n = 0;
        TransferSizedValue(id);
        TransferSizedValue(n);
        waiting.emplace(id, n);
    }
}

} // namespace

void Factory::Serialize() {
    Building::Serialize();
    SerializeFactory();
    if (StreamLoading())
        CheckLoaded();
}

void Factory::SerializeFactory() {
    TransferTagList(kFactorySaveTags, [this](uint32_t tag) {
        switch (tag) {
        case ChunkTag("fac1"):
            store_.Serialize();
            if (!StreamLoading()) {
                uint32_t end = 0;
                BeginChunk(end);
                EndChunk();
            }
            break;
        case ChunkTag("fac2"):
            TransferVector(acceptedProducts_);
            break;
        case ChunkTag("fac3"): {
            uint32_t count = uint32_t(outputs_.size());
            Transfer(count);
            if (!StreamLoading()) {
                for (auto& [p, record] : outputs_) {
                    int32_t id = p;
                    TransferSizedValue(id);
                    kProductionRecordLayout.TransferSized(record);
                }
                break;
            }
            outputs_.clear();
            count = BoundedCount(count, 24, "products made");
            for (uint32_t i = 0; i < count; ++i) {
                int32_t id = -1;
                TransferSizedValue(id);
                ProductionRecord record;
                kProductionRecordLayout.TransferSized(record);
                // A reserve that is not a number would get past tests such as reserve <= 0, as
                // comparisons with it are false, and infinite amounts would spoil the stock sums.
                for (float ProductionRecord::*value :
                     {&ProductionRecord::reserve, &ProductionRecord::baseAmount,
                      &ProductionRecord::maxAmount})
                    if (!std::isfinite(record.*value))
                        record.*value = 0.0f;
                outputs_.emplace(id, record);
            }
            break;
        }
        case ChunkTag("fac4"):
            FactoryRecordFields::kLayout.TransferSized(*this);
            break;
        case ChunkTag("fac5"):
            TransferWaiting(passengersWaiting_, "passenger destinations");
            break;
        case ChunkTag("fac6"): {
            uint32_t count = uint32_t(linkedFactories_.size());
            Transfer(count);
            if (!StreamLoading()) {
                for (ObjectHandle id : linkedFactories_) {
                    uint32_t value = id;
                    TransferSizedValue(value);
                }
                break;
            }
            linkedFactories_.clear();
            count = BoundedCount(count, 8, "linked factories");
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t id = 0;
                TransferSizedValue(id);
                linkedFactories_.insert(id);
            }
            break;
        }
        case ChunkTag("fac7"):
            TransferVector(fieldStages_);
            break;
        case ChunkTag("fac8"):
            TransferWaiting(mailWaiting_, "mail destinations");
            break;
        case ChunkTag("fac9"):
            SerializeString(name_);
            if (name_.size() > kMaxFactoryName)
                name_.resize(kMaxFactoryName);
            // The name ends at its first zero character, so nothing stored behind one is kept.
            if (const size_t nul = name_.find('\0'); nul != std::string::npos)
                name_.resize(nul);
            break;
        default:
            break;
        }
    });
}

void Factory::CheckLoaded() {
    // The factory is kept, and ProductionTick copes with a missing row. The town centre type is
    // exempt from the warning.
    if (!FactoryTable::Find(typeIndex_) && typeIndex_ != kTownCentreFactoryType)
        WorldWarning("factory %08x: type %d has no Factory row; it makes and takes nothing", id_, typeIndex_);
    auto validProduct = [](int32_t p) { return p >= 0 && uint32_t(p) < kProductSetSize; };
    const size_t accepted = acceptedProducts_.size();
    std::erase_if(acceptedProducts_, [&](int32_t p) { return !validProduct(p); });
    if (acceptedProducts_.size() != accepted)
        WorldWarning("factory %08x: %zu accepted products out of range dropped", id_,
                     accepted - acceptedProducts_.size());
    // erase returns the next entry, so the iterator is moved on by hand only when nothing is
    // removed.
    for (auto it = outputs_.begin(); it != outputs_.end();) {
        if (validProduct(it->first)) {
            ++it;
            continue;
        }
        WorldWarning("factory %08x: made product %d out of range dropped", id_, it->first);
        it = outputs_.erase(it);
    }
    if (!std::isfinite(eventFactor_)) {
        WorldWarning("factory %08x: demand factor is not a number; reset", id_);
        eventFactor_ = 1.0f;
    }
    // -1 stands for no event. Product and factor are reset together, so no factor outlives its
    // event.
    if (eventProduct_ != -1 && !validProduct(eventProduct_)) {
        WorldWarning("factory %08x: event product %d out of range; event dropped", id_, eventProduct_);
        eventProduct_ = -1;
        eventFactor_ = 1.0f;
    }
    // The states run from 0, idle, to 4, ripe. Fields set back to 0 wait for their next start
    // month.
    if (growthState_ > 4) {
        WorldWarning("factory %08x: growth state %u reset", id_, growthState_);
        growthState_ = 0;
    }
    // The link value names a town only for a town centre; attractions use it for their building
    // state, so other kinds are left alone. 0 is accepted and is also the value after the repair.
    if (GetFactoryTyp() == kTownCentreFactoryKind && (linkValue_ < 0 || linkValue_ > kMaxCities)) {
        WorldWarning("factory %08x: town %d out of range", id_, linkValue_);
        linkValue_ = 0;
    }
    if (fieldStages_.size() > kMaxFieldStages) {
        WorldWarning("factory %08x: %zu fields cut to %u", id_, fieldStages_.size(), kMaxFieldStages);
        fieldStages_.resize(kMaxFieldStages);
    }
    // The fields are drawn from the layout's list: their count follows it.
    if (GetFactoryTyp() == 3) {
        // The layout's size and side are not stored with the field stages, so the two can
        // disagree. With 12 columns and 9 loaded stages, three are added at stage 0; surplus ones
        // are cut.
        const size_t columns = GetFactoryLayoutColumnCount(size_, GetSide());
        if (fieldStages_.size() != columns)
            fieldStages_.resize(columns, 0);
    }
    // Comes last so that it works on the repaired values.
    RebuildAfterLoad();
}
