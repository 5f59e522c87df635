#include "world/object_pool.h"

#include <array>
#include <new>

// The sanitizers watch the general allocator's blocks (use after free,
// leaks): their builds use it.
#if defined(__SANITIZE_ADDRESS__)
#define MD_POOL_OBJECTS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MD_POOL_OBJECTS 0
#endif
#endif
#ifndef MD_POOL_OBJECTS
#define MD_POOL_OBJECTS 1
#endif

namespace {

constexpr std::size_t kGranule = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
constexpr std::size_t kLargestPooled = 1024;
constexpr std::size_t kSlabBytes = 64 * 1024;
constexpr std::size_t kClassCount = kLargestPooled / kGranule;

struct FreeBlock {
    FreeBlock* next;
};

struct ObjectPool {
    std::array<FreeBlock*, kClassCount> free{};
    std::byte* next = nullptr;
    std::size_t left = 0;
};

// Each thread's own, so that two games stepped on two threads never share
// a free list; a block released on another thread than the one that made
// it joins that thread's lists. Never destroyed: a world may still delete
// objects after the thread that made them ended, or while the program ends.
ObjectPool& Pool() {
    thread_local ObjectPool* pool = new ObjectPool;
    return *pool;
}

constexpr std::size_t ClassOf(std::size_t size) {
    return size == 0 ? 0 : (size - 1) / kGranule;
}

} // namespace

void* AllocateObjectBlock(std::size_t size) {
    if (!MD_POOL_OBJECTS || size > kLargestPooled)
        return ::operator new(size);
    ObjectPool& pool = Pool();
    const std::size_t index = ClassOf(size);
    if (FreeBlock* block = pool.free[index]) {
        pool.free[index] = block->next;
        return block;
    }
    const std::size_t bytes = (index + 1) * kGranule;
    if (pool.left < bytes) {
        // The rest of the old slab is too small for this class: it serves
        // the class that fits it.
        if (pool.left >= kGranule) {
            auto* rest = reinterpret_cast<FreeBlock*>(pool.next);
            rest->next = pool.free[ClassOf(pool.left)];
            pool.free[ClassOf(pool.left)] = rest;
        }
        pool.next = static_cast<std::byte*>(::operator new(kSlabBytes));
        pool.left = kSlabBytes;
    }
    void* block = pool.next;
    pool.next += bytes;
    pool.left -= bytes;
    return block;
}

void ReleaseObjectBlock(void* block, std::size_t size) noexcept {
    if (!block)
        return;
    if (!MD_POOL_OBJECTS || size > kLargestPooled) {
        ::operator delete(block);
        return;
    }
    ObjectPool& pool = Pool();
    auto* freed = ::new (block) FreeBlock{pool.free[ClassOf(size)]};
    pool.free[ClassOf(size)] = freed;
}
