// A small ordered set of object handles kept in one sorted vector: the
// stations' lists of the vehicles holding their bays are asked at every
// vehicle step, and a search in one block of memory beats a walk through
// tree nodes spread over the heap. Iterates in ascending order, as the
// saved games list them.
#pragma once

#include "world/map_object.h"

#include <algorithm>
#include <cstddef>
#include <vector>

class HandleSet {
public:
    using const_iterator = std::vector<ObjectHandle>::const_iterator;

    // False when the handle was already there.
    bool insert(ObjectHandle id) {
        const auto at = std::lower_bound(items_.begin(), items_.end(), id);
        if (at != items_.end() && *at == id)
            return false;
        items_.insert(at, id);
        return true;
    }
    // How many were taken out: 0 or 1.
    size_t erase(ObjectHandle id) {
        const auto at = std::lower_bound(items_.begin(), items_.end(), id);
        if (at == items_.end() || *at != id)
            return 0;
        items_.erase(at);
        return 1;
    }
    size_t count(ObjectHandle id) const {
        return std::binary_search(items_.begin(), items_.end(), id) ? 1 : 0;
    }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    void clear() { items_.clear(); }
    // Asks the caches for the handles (a look-ahead; changes nothing).
    void Prefetch() const {
        if (!items_.empty())
            __builtin_prefetch(items_.data());
    }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

private:
    std::vector<ObjectHandle> items_;
};
