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
    // Objects coming and going before it move its entry a few places on or
    // back: it is looked for from its old place first, towards its slot.
    constexpr uint32_t kNearPlaces = 8;
    if (!entries.empty()) {
        size_t i = std::min<size_t>(place.index, entries.size() - 1);
        const bool onward = entries[i].slot < slot;
        for (uint32_t step = 0; step < kNearPlaces; ++step) {
            if (entries[i].slot == slot) {
                place.index = uint32_t(i);
                return &entries[i];
            }
            // Past where it would be, or at the end: it is not listed.
            if ((entries[i].slot < slot) != onward || (onward ? ++i == entries.size() : i-- == 0))
                return nullptr;
        }
    }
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
        Unlist(slot);
    std::vector<MovingRegionEntry>& entries = List(list);
    const auto at = entries.insert(std::lower_bound(entries.begin(), entries.end(), slot, BySlot),
                                   MovingRegionEntry{slot, x, y});
    placeOfSlot_[slot] = {list, uint32_t(at - entries.begin())};
}

void MovingRegionIndex::Moved(uint32_t slot, int32_t x, int32_t y) {
    ++changes_;
    // An index made anew reads where the objects stand.
    if (valid_)
        moves_.push_back({slot, x, y});
}

void MovingRegionIndex::ApplyMoves() {
    // The places, lists and entries of the moves further on are asked of
    // the caches ahead, each step reading what the one before asked for:
    // the moves of a tick are spread over the whole map.
    constexpr size_t kPlaceAhead = 12, kListAhead = 8, kEntryAhead = 4;
    const size_t count = moves_.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + kPlaceAhead < count && moves_[i + kPlaceAhead].slot < placeOfSlot_.size())
            __builtin_prefetch(&placeOfSlot_[moves_[i + kPlaceAhead].slot]);
        if (i + kListAhead < count && moves_[i + kListAhead].slot < placeOfSlot_.size())
            if (const uint32_t list = placeOfSlot_[moves_[i + kListAhead].slot].list; list < regions_.size())
                __builtin_prefetch(&regions_[list]);
        if (i + kEntryAhead < count && moves_[i + kEntryAhead].slot < placeOfSlot_.size()) {
            const SlotPlace& place = placeOfSlot_[moves_[i + kEntryAhead].slot];
            if (place.list < regions_.size() && place.index < regions_[place.list].size())
                __builtin_prefetch(&regions_[place.list][place.index]);
        }
        Place(moves_[i].slot, moves_[i].x, moves_[i].y);
    }
    moves_.clear();
}

void MovingRegionIndex::Remove(uint32_t slot) {
    // Moves noted before it went are entered first: entered later, one
    // would list the slot again.
    ApplyMoves();
    Unlist(slot);
}

void MovingRegionIndex::Unlist(uint32_t slot) {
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
    ApplyMoves();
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
