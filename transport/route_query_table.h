// Values by a route query's five words (its two ends and a tag), kept in
// one vector in the order they were added, with an open-addressed index
// beside it: the vehicles of a tick ask for thousands of kept routes, and a
// probe or two in one array beats a walk down a tree whose nodes lie all
// over the heap. Nothing walks the index: a walk over the values goes in
// the order they were added.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <class Value>
class RouteQueryTable {
public:
    using Key = std::array<uint32_t, 5>;

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() {
        entries_.clear();
        index_.clear();
    }

    // The key's value, null when it has none.
    Value* Find(const Key& key) {
        if (index_.empty())
            return nullptr;
        const size_t mask = index_.size() - 1;
        for (size_t at = HashOf(key) & mask;; at = (at + 1) & mask) {
            const uint32_t slot = index_[at];
            if (slot == 0)
                return nullptr;
            if (SameKey(entries_[slot - 1].first, key))
                return &entries_[slot - 1].second;
        }
    }

    // Adds the value of a key that has none yet; the reference holds until
    // the table next changes.
    Value& Add(const Key& key, Value value) {
        entries_.emplace_back(key, std::move(value));
        // At most half the index in use keeps the probes short.
        if (entries_.size() * 2 > index_.size())
            Reindex();
        else
            Place(uint32_t(entries_.size()));
        return entries_.back().second;
    }

    // Drops the values that `drop` answers true for; the others keep their
    // order.
    template <class Drop>
    void EraseIf(Drop&& drop) {
        size_t kept = 0;
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (drop(static_cast<const Value&>(entries_[i].second)))
                continue;
            if (kept != i)
                entries_[kept] = std::move(entries_[i]);
            ++kept;
        }
        if (kept == entries_.size())
            return;
        entries_.resize(kept);
        Reindex();
    }

private:
    static size_t HashOf(const Key& key) {
        uint64_t h = 0;
        for (const uint32_t word : key)
            h = (h ^ word) * 0x9E3779B97F4A7C15ull;
        return size_t(h ^ (h >> 29));
    }

    // The five words compared in place: the array's own comparison calls
    // the library's memcmp for its 20 bytes.
    static bool SameKey(const Key& a, const Key& b) {
        return ((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2]) | (a[3] ^ b[3]) | (a[4] ^ b[4])) == 0;
    }

    // Puts entry `slot` (1-based) in the first free place from its hash on.
    void Place(uint32_t slot) {
        const size_t mask = index_.size() - 1;
        size_t at = HashOf(entries_[slot - 1].first) & mask;
        while (index_[at] != 0)
            at = (at + 1) & mask;
        index_[at] = slot;
    }

    void Reindex() {
        size_t places = 16;
        while (places < entries_.size() * 2)
            places *= 2;
        index_.assign(entries_.empty() ? 0 : places, 0);
        for (size_t i = 0; i < entries_.size(); ++i)
            Place(uint32_t(i + 1));
    }

    std::vector<std::pair<Key, Value>> entries_;
    // Places of the index: 1 + the entry's place, 0 for none; a power of two.
    std::vector<uint32_t> index_;
};
