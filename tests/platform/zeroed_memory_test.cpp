/*
 * Checks memory that starts as zeros and takes up pages only once they are written. Contents,
 * moves and refused sizes are tested through the typed array, while the page test takes a raw
 * block and asks the kernel how much of it is resident. Zeroing has to do both jobs: clear the
 * values and hand the pages back.
 */
#include "platform/zeroed_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct Record {
    uint16_t x;
    uint16_t y;
    uint32_t cost;
};

// How many of the memory's pages the process holds.
size_t ResidentPages(const plat::ZeroedMemory& memory) {
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    // One status byte per page, rounded up: with 4096-byte pages, 5000 bytes need 2.
    std::vector<unsigned char> resident((memory.Bytes() + page - 1) / page);
    // The start must be page-aligned or mincore fails; the failure value matches no expected
    // count, so it cannot pass for 0 pages.
    if (::mincore(memory.Data(), memory.Bytes(), resident.data()) != 0)
        return size_t(-1);
    size_t count = 0;
    // Only the lowest bit tells residency; the others are reserved.
    for (unsigned char flag : resident)
        count += flag & 1;
    return count;
}

TEST(ZeroedMemoryTest, ReadsAsZerosAndZeroesAgain) {
    plat::ZeroedArray<Record> records(100000);
    ASSERT_EQ(records.size(), 100000u);
    EXPECT_EQ(records[0].cost, 0u);
    EXPECT_EQ(records[99999].x, 0u);
    records[7] = Record{1, 2, 3};
    records[99999].cost = 9;
    EXPECT_EQ(records[7].y, 2u);
    records.Zero();
    EXPECT_EQ(records[7].x, 0u);
    EXPECT_EQ(records[7].cost, 0u);
    EXPECT_EQ(records[99999].cost, 0u);
    // Still usable after zeroing.
    records[7].cost = 4;
    EXPECT_EQ(records[7].cost, 4u);
}

// A sparse table holds only the pages written, and zeroing gives them back:
// a table cleared by writing every byte would hold them all.
TEST(ZeroedMemoryTest, HoldsOnlyThePagesWritten) {
    plat::ZeroedMemory memory(64u << 20);
    ASSERT_NE(memory.Data(), nullptr);
    EXPECT_EQ(ResidentPages(memory), 0u);
    auto* bytes = static_cast<unsigned char*>(memory.Data());
    bytes[0] = 1;
    bytes[(32u << 20) + 5] = 2;
    EXPECT_EQ(ResidentPages(memory), 2u);
    memory.Zero();
    // Counted before the read below, which may itself bring a page in.
    EXPECT_EQ(ResidentPages(memory), 0u);
    EXPECT_EQ(bytes[0], 0u);
}

TEST(ZeroedMemoryTest, MovesOwnershipAndRefusesImpossibleSizes) {
    plat::ZeroedArray<uint32_t> empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.data(), nullptr);
    empty.Zero();

    plat::ZeroedArray<uint32_t> first(1000);
    first[10] = 5;
    plat::ZeroedArray<uint32_t> second = std::move(first);
    EXPECT_EQ(second[10], 5u);
    plat::ZeroedArray<uint32_t> third(10);
    third = std::move(second);
    EXPECT_EQ(third.size(), 1000u);
    EXPECT_EQ(third[10], 5u);
    EXPECT_TRUE(second.empty());

    // At 8 bytes a record the byte count exceeds size_t.
    EXPECT_THROW(plat::ZeroedArray<Record>(size_t(-1) / 2), std::bad_alloc);
}

} // namespace
