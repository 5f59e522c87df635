#include "vehicles/moving_regions.h"

#include "vehicles/moving_object.h"

#include <algorithm>

namespace {

// The slot of a moving object's id; UINT32_MAX before it has one.
uint32_t SlotOfId(ObjectHandle id) {
    return (id >> kObjectIndexBits) == uint32_t(kCategoryMoving) && (id & kObjectIndexMask) != 0
               ? (id & kObjectIndexMask) - 1
               : UINT32_MAX;
}

bool BySlot(const MovingRegionEntry& entry, uint32_t slot) {
    return entry.slot < slot;
}

} // namespace

uint32_t MovingRegionIndex::ListOf(int32_t x, int32_t y) {
    if (x < 0 || y < 0)
        return kOutside;
    const int32_t rx = x >> kRegionShift, ry = y >> kRegionShift;
    if (rx >= kMaxRegionsPerSide || ry >= kMaxRegionsPerSide)
        return kOutside;
    if (rx >= wide_ || ry >= high_) {
        // Grown at once to cover the map, not a region at a time as the
        // objects of a load come in.
        const MapGrid& map = GetWorldMap();
        const int32_t mapWide =
            std::min(kMaxRegionsPerSide, int32_t((map.GetWidth() + kRegionSide - 1) >> kRegionShift));
        const int32_t mapHigh =
            std::min(kMaxRegionsPerSide, int32_t((map.GetHeight() + kRegionSide - 1) >> kRegionShift));
        Grow(std::max({wide_, rx + 1, mapWide}), std::max({high_, ry + 1, mapHigh}));
    }
    return uint32_t(ry) * uint32_t(wide_) + uint32_t(rx);
}

void MovingRegionIndex::Grow(int32_t wide, int32_t high) {
    std::vector<std::vector<MovingRegionEntry>> regions(size_t(wide) * size_t(high));
    for (int32_t ry = 0; ry < high_; ++ry)
        for (int32_t rx = 0; rx < wide_; ++rx)
            regions[size_t(ry) * size_t(wide) + size_t(rx)] =
                std::move(regions_[size_t(ry) * size_t(wide_) + size_t(rx)]);
    for (SlotPlace& place : placeOfSlot_)
        if (place.list != kNotListed && place.list != kOutside)
            place.list = (place.list / uint32_t(wide_)) * uint32_t(wide) + place.list % uint32_t(wide_);
    regions_ = std::move(regions);
    wide_ = wide;
    high_ = high;
}

MovingRegionEntry* MovingRegionIndex::EntryOf(uint32_t slot) {
    if (slot >= placeOfSlot_.size() || placeOfSlot_[slot].list == kNotListed)
        return nullptr;
    SlotPlace& place = placeOfSlot_[slot];
    std::vector<MovingRegionEntry>& entries = List(place.list);
    if (place.index < entries.size() && entries[place.index].slot == slot)
        return &entries[place.index];
    const auto at = std::lower_bound(entries.begin(), entries.end(), slot, BySlot);
    if (at == entries.end() || at->slot != slot)
        return nullptr;
    place.index = uint32_t(at - entries.begin());
    return &*at;
}

void MovingRegionIndex::Place(uint32_t slot, int32_t x, int32_t y) {
    ++changes_;
    if (slot >= kObjectIndexMask)
        return;
    const uint32_t list = ListOf(x, y);
    if (slot >= placeOfSlot_.size())
        placeOfSlot_.resize(size_t(slot) + 1);
    if (placeOfSlot_[slot].list == list) {
        if (MovingRegionEntry* entry = EntryOf(slot)) {
            entry->x = x;
            entry->y = y;
        }
        return;
    }
    if (placeOfSlot_[slot].list != kNotListed)
        Remove(slot);
    std::vector<MovingRegionEntry>& entries = List(list);
    const auto at = entries.insert(std::lower_bound(entries.begin(), entries.end(), slot, BySlot),
                                   MovingRegionEntry{slot, x, y});
    placeOfSlot_[slot] = {list, uint32_t(at - entries.begin())};
}

void MovingRegionIndex::Prefetch(uint32_t slot, uint32_t stage) const {
    if (slot >= placeOfSlot_.size())
        return;
    if (stage == 0) {
        __builtin_prefetch(&placeOfSlot_[slot]);
        return;
    }
    const SlotPlace& place = placeOfSlot_[slot];
    if (place.list >= regions_.size())
        return;
    if (stage == 1) {
        __builtin_prefetch(&regions_[place.list]);
        return;
    }
    // The entry where the slot was last found, which the move looks at.
    const std::vector<MovingRegionEntry>& entries = regions_[place.list];
    if (place.index < entries.size())
        __builtin_prefetch(&entries[place.index]);
}

void MovingRegionIndex::Remove(uint32_t slot) {
    ++changes_;
    if (slot >= placeOfSlot_.size() || placeOfSlot_[slot].list == kNotListed)
        return;
    std::vector<MovingRegionEntry>& entries = List(placeOfSlot_[slot].list);
    if (const MovingRegionEntry* entry = EntryOf(slot))
        entries.erase(entries.begin() + (entry - entries.data()));
    placeOfSlot_[slot] = {};
}

void MovingRegionIndex::Enlist(MovingObject& object) {
    ++changes_;
    newcomers_.push_back(&object);
}

void MovingRegionIndex::Withdraw(MovingObject& object) {
    ++changes_;
    for (size_t i = newcomers_.size(); i-- > 0;)
        if (newcomers_[i] == &object)
            newcomers_.erase(newcomers_.begin() + std::ptrdiff_t(i));
}

void MovingRegionIndex::Rebuild() {
    for (std::vector<MovingRegionEntry>& entries : regions_)
        entries.clear();
    outside_.clear();
    std::fill(placeOfSlot_.begin(), placeOfSlot_.end(), SlotPlace{});
    const uint32_t count = MovingObjectSlotCount();
    for (uint32_t slot = 0; slot < count; ++slot)
        if (const MovingObject* object = MovingObjectAtSlot(slot))
            Place(slot, object->GetX(), object->GetY());
    valid_ = true;
}

void MovingRegionIndex::Refresh() {
    if (!valid_) {
        // Those without a slot yet stay listed: they are entered once they
        // have one.
        std::erase_if(newcomers_,
                      [](const MovingObject* object) { return SlotOfId(object->GetId()) != UINT32_MAX; });
        Rebuild();
        return;
    }
    if (newcomers_.empty())
        return;
    size_t kept = 0;
    for (MovingObject* object : newcomers_) {
        const uint32_t slot = SlotOfId(object->GetId());
        if (slot == UINT32_MAX)
            newcomers_[kept++] = object;
        else if (MovingObjectAtSlot(slot) == object)
            Place(slot, object->GetX(), object->GetY());
    }
    newcomers_.resize(kept);
}
