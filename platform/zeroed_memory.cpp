#include "platform/zeroed_memory.h"

#include <algorithm>
#include <sys/mman.h>
#include <utility>

namespace plat {

ZeroedMemory::ZeroedMemory(size_t bytes) {
    if (bytes == 0)
        return;
    void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        throw std::bad_alloc();
    // Huge pages would zero two megabytes where one byte is touched.
    ::madvise(data, bytes, MADV_NOHUGEPAGE);
    data_ = data;
    bytes_ = bytes;
}

ZeroedMemory::~ZeroedMemory() {
    Release();
}

ZeroedMemory::ZeroedMemory(ZeroedMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

ZeroedMemory& ZeroedMemory::operator=(ZeroedMemory&& other) noexcept {
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

void ZeroedMemory::Zero() {
    // A private anonymous mapping reads as zeros again after its pages are
    // dropped; should the system refuse, the bytes are cleared by hand.
    if (data_ && ::madvise(data_, bytes_, MADV_DONTNEED) != 0)
        std::fill_n(static_cast<unsigned char*>(data_), bytes_, 0);
}

void ZeroedMemory::Release() {
    if (data_)
        ::munmap(data_, bytes_);
    data_ = nullptr;
    bytes_ = 0;
}

} // namespace plat
