// Large tables of zeros that cost only what is touched: the system hands
// out the pages as they are first written, and zeroing them again gives
// back just the pages in use. For tables keyed by map tile that a search
// reads sparsely.
#pragma once

#include <cassert>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace plat {

// Anonymous memory of zero bytes; throws std::bad_alloc when it cannot be
// had.
class ZeroedMemory {
public:
    ZeroedMemory() = default;
    explicit ZeroedMemory(size_t bytes);
    ~ZeroedMemory();
    ZeroedMemory(ZeroedMemory&& other) noexcept;
    ZeroedMemory& operator=(ZeroedMemory&& other) noexcept;
    ZeroedMemory(const ZeroedMemory&) = delete;
    ZeroedMemory& operator=(const ZeroedMemory&) = delete;

    void* Data() const { return data_; }
    size_t Bytes() const { return bytes_; }
    // Every byte zero again; the pages written so far go back to the system.
    void Zero();

private:
    void Release();

    void* data_ = nullptr;
    size_t bytes_ = 0;
};

// An array of `count` values whose bytes are all zero. T must be a type
// whose all-zero bytes are its empty value and that lives without a
// constructor or destructor.
template <typename T>
class ZeroedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    ZeroedArray() = default;
    explicit ZeroedArray(size_t count) : memory_(BytesFor(count)), size_(count) {}
    ZeroedArray(ZeroedArray&& other) noexcept
        : memory_(std::move(other.memory_)), size_(std::exchange(other.size_, 0)) {}
    ZeroedArray& operator=(ZeroedArray&& other) noexcept {
        if (this != &other) {
            memory_ = std::move(other.memory_);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* data() { return static_cast<T*>(memory_.Data()); }
    const T* data() const { return static_cast<const T*>(memory_.Data()); }
    // Checked in debug builds: the mapping has no guard bytes for the
    // sanitizers to catch a stray index with.
    T& operator[](size_t i) {
        assert(i < size_);
        return data()[i];
    }
    const T& operator[](size_t i) const {
        assert(i < size_);
        return data()[i];
    }
    void Zero() { memory_.Zero(); }

private:
    static size_t BytesFor(size_t count) {
        if (count > size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        return count * sizeof(T);
    }

    ZeroedMemory memory_;
    size_t size_ = 0;
};

} // namespace plat
