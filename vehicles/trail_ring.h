// A vehicle's trail of tiles (or of what it keeps per trail tile), its head
// at index 0: a new head goes in front by moving the ring's start, so that a
// step costs no shift of the whole trail. The size stays as it was set.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

template <class T>
class TrailRing {
public:
    // Walks the entries from the head on.
    template <class Ring, class Value>
    class Iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = Value*;
        using reference = Value&;

        Iterator() = default;
        Iterator(Ring* ring, size_t index) : ring_(ring), index_(index) {}

        reference operator*() const { return (*ring_)[index_]; }
        pointer operator->() const { return &(*ring_)[index_]; }
        reference operator[](difference_type n) const {
            return (*ring_)[size_t(difference_type(index_) + n)];
        }
        Iterator& operator++() { return ++index_, *this; }
        Iterator operator++(int) {
            Iterator before = *this;
            ++index_;
            return before;
        }
        Iterator& operator--() { return --index_, *this; }
        Iterator operator--(int) {
            Iterator before = *this;
            --index_;
            return before;
        }
        Iterator& operator+=(difference_type n) {
            return index_ = size_t(difference_type(index_) + n), *this;
        }
        Iterator& operator-=(difference_type n) {
            return index_ = size_t(difference_type(index_) - n), *this;
        }
        friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
        friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
        friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const Iterator& a, const Iterator& b) {
            return difference_type(a.index_) - difference_type(b.index_);
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }
        friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.index_ <=> b.index_; }

    private:
        Ring* ring_ = nullptr;
        size_t index_ = 0;
    };
    using iterator = Iterator<TrailRing, T>;
    using const_iterator = Iterator<const TrailRing, const T>;

    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    T& operator[](size_t i) { return items_[Wrap(i)]; }
    const T& operator[](size_t i) const { return items_[Wrap(i)]; }
    const T& front() const { return (*this)[0]; }
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, size()}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    void assign(size_t count, const T& value) {
        items_.assign(count, value);
        start_ = 0;
    }
    void resize(size_t count) { Linear().resize(count); }
    // Puts the value at the head: every entry moves one index on and the
    // last one drops off. An empty trail stays empty.
    void PushFront(const T& value) {
        if (items_.empty())
            return;
        start_ = start_ == 0 ? items_.size() - 1 : start_ - 1;
        items_[start_] = value;
    }
    // The entries from the head on as a plain list, which the saved chunks
    // read and write; the ring starts at its first element after this.
    std::vector<T>& Linear() {
        std::rotate(items_.begin(), items_.begin() + std::ptrdiff_t(start_), items_.end());
        start_ = 0;
        return items_;
    }
    std::vector<T> ToVector() const { return std::vector<T>(begin(), end()); }

    friend bool operator==(const TrailRing& a, const TrailRing& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    size_t Wrap(size_t i) const {
        const size_t at = start_ + i;
        return at >= items_.size() ? at - items_.size() : at;
    }

    std::vector<T> items_;
    size_t start_ = 0;
};
