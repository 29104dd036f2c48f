/*
 * Checks that blocks allocated within a BulkScope outlive it, can be freed on another thread and
 * return their memory to the system. TakeInScope fills about 100 MB inside a scope that ends
 * before the blocks are handed back, and HoldsItsByte later verifies them. The last test uses the
 * C library's heap statistics to see where blocks come from.
 */
#include "quorv/BulkMemory.h"

#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include <malloc.h>

#include <gtest/gtest.h>

#include "PeakMemory.h"
#include "quorv/Memory.h"

using TVX::Memory::BulkScope;
using TVX::Memory::CppMemory;

namespace {

constexpr std::size_t kBlockBytes = 6096;
constexpr std::size_t kBlocks = 16 * 1024; // 100 MB

/// kBlocks blocks taken inside a scope sized for them, each filled with
/// its own byte.
std::vector<void*> TakeInScope()
{
    std::vector<void*> blocks;
    const BulkScope bulk(kBlocks * kBlockBytes);
    for (std::size_t n = 0; n < kBlocks; ++n) {
        blocks.push_back(CppMemory::allocate(kBlockBytes));
        // 251 keeps the value within a byte and gives neighbouring blocks different fillings, so
        // an overlap would show.
        std::memset(blocks.back(), static_cast<int>(n % 251), kBlockBytes);
    }
    return blocks;
}

// Looks at the first and last byte, where a neighbour's writes would reach first.
bool HoldsItsByte(void* pBlock, std::size_t n)
{
    const auto* pBytes = static_cast<const unsigned char*>(pBlock);
    return pBytes[0] == n % 251 && pBytes[kBlockBytes - 1] == n % 251;
}

} // namespace

TEST(BulkMemory, BlocksOutliveTheirScopeApartAndAreFreedOnAnyThread)
{
    // Counts are compared with this starting value, since other blocks may already be live.
    const std::int64_t liveBefore = CppMemory::LiveCount();
    std::vector<void*> blocks = TakeInScope();
    EXPECT_EQ(CppMemory::LiveCount(), liveBefore + static_cast<std::int64_t>(kBlocks));
    // Outside the scope, blocks come from the C library again and are freed alike.
    void* pOutside = CppMemory::allocate(kBlockBytes);
    CppMemory::free(pOutside);
    bool bIntact = true;
    for (std::size_t n = 0; n < kBlocks; ++n) bIntact = bIntact && HoldsItsByte(blocks[n], n);
    EXPECT_TRUE(bIntact);
    std::thread other([&blocks] {
        // Every second block is freed here and the rest on the main thread, so neighbours are
        // released by different threads.
        for (std::size_t n = 0; n < kBlocks; n += 2) CppMemory::free(blocks[n]);
    });
    other.join();
    for (std::size_t n = 1; n < kBlocks; n += 2) CppMemory::free(blocks[n]);
    EXPECT_EQ(CppMemory::LiveCount(), liveBefore);
}

TEST(BulkMemory, WhatAScopeTookGoesBackToTheSystemOnceItIsFreed)
{
    if (!PeakMemory::kMeaningful) GTEST_SKIP() << "memory of a sanitized build";
    // In a child process: the peak covers the blocks, the end holds none of them.
    const double peak = PeakMemory::PeakGrowthMegabytes([] {
        const long before = PeakMemory::StatusKilobytes("VmRSS");
        for (void* pBlock : TakeInScope()) CppMemory::free(pBlock);
        // Allows 8 MiB of other growth, far below the 95 MiB taken.
        if (PeakMemory::StatusKilobytes("VmRSS") - before > 8 * 1024) throw std::runtime_error("freed blocks still held");
    });
    // 16384 blocks of 6096 bytes are 99876864 bytes, about 95 MiB, so a peak above 90 shows they
    // were really resident.
    EXPECT_GT(peak, 90.0);
}

TEST(BulkMemory, OnlyAScopeThatExpectsMegabytesTakesItsBlocksFromMappingsOfItsOwn)
{
    if (!PeakMemory::kMeaningful) GTEST_SKIP() << "the C library's heap of a sanitized build";
    struct Case {
        std::size_t expectedBytes;
        bool bFromTheCLibrary;
    };
    for (const Case c : {Case{std::size_t{1} << 20, true}, Case{std::size_t{64} << 20, false}}) {
        SCOPED_TRACE(c.expectedBytes);
        std::vector<void*> blocks;
        // uordblks counts bytes in use on the C library's heap and leaves out separately mapped
        // memory.
        const std::size_t heapBefore = mallinfo2().uordblks;
        {
            const BulkScope bulk(c.expectedBytes);
            for (int n = 0; n < 256; ++n) blocks.push_back(CppMemory::allocate(4096));
        }
        const std::size_t heapGrowth = mallinfo2().uordblks - heapBefore;
        for (void* pBlock : blocks) CppMemory::free(pBlock);
        // The blocks add up to 1 MiB. The vector's own storage also lies on the heap, so growth in
        // the 64 MiB case is small rather than zero, hence a threshold instead of an exact value.
        EXPECT_EQ(heapGrowth >= 256 * 4096, c.bFromTheCLibrary) << heapGrowth;
    }
}
