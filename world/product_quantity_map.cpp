/*
 * Keeps one record per product in a map ordered by product id. Stock changes only for products
 * that were added or loaded before; the add, subtract and take calls never create an entry. Index
 * 0 of each counter pair gathers the current period, and StartNewPeriod moves it to index 1. The
 * map is saved as a count followed by id and record pairs.
 */
#include "world/product_quantity_map.h"

#include "files/chunk_stream.h"
#include "files/chunk_transfer.h"
#include "files/record_layout.h"
#include "platform/endian.h"
#include "world/world_warnings.h"

namespace {

constexpr uint32_t kTagStock = ChunkTag("ist1");

// Adds in 32 bits with wrap-around, as the stored counters do.
int32_t Wrapped(int32_t a, int32_t b) {
    // The sum is formed unsigned because signed overflow is undefined: 2147483647 + 1 becomes
    // -2147483648.
    return int32_t(uint32_t(a) + uint32_t(b));
}

// A product's record: its quantity, then two counters out and two in.
constexpr auto kQuantityRecordLayout =
    MD_RECORD_LAYOUT(ProductQuantityMap::Record, 20, MD_QUANTITY_RECORD_FIELDS);
// One 4-byte quantity and two 8-byte pairs fill the 20 bytes; a gap left by changing a field stops
// the build.
static_assert(kQuantityRecordLayout.FieldsCoverEveryByte());

} // namespace

void ProductQuantityMap::Serialize() {
    uint32_t tag = kTagStock;
    BeginChunk(tag);
    if (StreamMode() == kStreamStore) {
        uint32_t count = uint32_t(records_.size());
        Transfer(count);
        for (auto& entry : records_) {
            // Map keys are const, so the id is copied into a variable that the transfer can take.
            int32_t id = entry.first;
            Record record = entry.second;
            TransferSizedValue(id);
            kQuantityRecordLayout.TransferSized(record);
        }
    } else if (tag == kTagStock) {
        // Cleared only once the tag matches, so a chunk with another tag leaves the stock as it
        // was.
        records_.clear();
        uint32_t count = 0;
        Transfer(count);
        for (uint32_t i = 0; i < count; ++i) {
            // A count beyond what the chunk holds ends with the chunk.
            if (ChunkBytesLeft() == 0) {
                WorldWarning("product stock: %u entries announced, %u found", count, i);
                break;
            }
            int32_t product = 0;
            TransferSizedValue(product);
            Record record;
            kQuantityRecordLayout.TransferSized(record);
            // If an id occurs twice, the later record replaces the earlier one.
            records_[product] = record;
        }
    }
    EndChunk();
}

ProductQuantityMap::Record* ProductQuantityMap::Find(int32_t product) {
    auto it = records_.find(product);
    return it == records_.end() ? nullptr : &it->second;
}

const ProductQuantityMap::Record* ProductQuantityMap::Find(int32_t product) const {
    auto it = records_.find(product);
    return it == records_.end() ? nullptr : &it->second;
}

void ProductQuantityMap::AddProduct(int32_t product) {
    // An existing record is kept with its stock and counters.
    records_.try_emplace(product);
}

bool ProductQuantityMap::HasStock(int32_t product) const {
    const Record* record = Find(product);
    // A quantity below zero also counts as stock.
    return record && record->quantity != 0;
}

int32_t ProductQuantityMap::GetQuantity(int32_t product) const {
    const Record* record = Find(product);
    return record ? record->quantity : 0;
}

bool ProductQuantityMap::AddQuantity(int32_t product, int32_t n) {
    Record* record = Find(product);
    if (!record)
        return false;
    record->quantity = Wrapped(record->quantity, n);
    record->in[0] = Wrapped(record->in[0], n);
    return true;
}

bool ProductQuantityMap::SubtractQuantity(int32_t product, int32_t n) {
    Record* record = Find(product);
    if (!record)
        return false;
    // Nothing stops at zero, so taking 8 from 5 leaves -3. The out counter stays as it is, unlike
    // in TakeQuantity.
    record->quantity = int32_t(uint32_t(record->quantity) - uint32_t(n));
    return true;
}

bool ProductQuantityMap::TakeQuantity(int32_t product, int32_t n) {
    if (!SubtractQuantity(product, n))
        return false;
    // Cannot be null, since the subtraction above has just found the product.
    Record* record = Find(product);
    record->out[0] = Wrapped(record->out[0], n);
    return true;
}

int32_t ProductQuantityMap::GetOutCounter(int32_t product, uint32_t i) const {
    const Record* record = Find(product);
    return record && i < 2 ? record->out[i] : 0;
}

int32_t ProductQuantityMap::GetInCounter(int32_t product, uint32_t i) const {
    const Record* record = Find(product);
    return record && i < 2 ? record->in[i] : 0;
}

void ProductQuantityMap::StartNewPeriod() {
    for (auto& [product, record] : records_) {
        // The copy must precede the reset, or the finished period would be lost.
        record.out[1] = record.out[0];
        record.in[1] = record.in[0];
        record.out[0] = 0;
        record.in[0] = 0;
    }
}

void ProductQuantityMap::ClearQuantities() {
    for (auto& [product, record] : records_) {
        if (product != kKeptProduct)
            record.quantity = 0;
    }
}
