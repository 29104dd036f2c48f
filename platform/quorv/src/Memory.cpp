#include "quorv/Memory.h"
#include "quorv/BulkMemory.h"
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

/// The block counts, process-wide from the platform's load on (read by
/// tests through LiveCount and TotalCount), in shards of their own cache
/// line: threads that allocate side by side count in different shards
/// instead of contending for one line. A block may be freed in another
/// shard than the one that counted it; only the sums mean anything.
struct alignas(64) CountShard {
    std::atomic<std::int64_t> live{0};
    std::atomic<std::int64_t> total{0};
};

constexpr unsigned kShards = 16;
CountShard g_shards[kShards];
std::atomic<unsigned> g_nextShard{0};

CountShard& ThisThreadsShard()
{
    thread_local CountShard& shard = g_shards[g_nextShard.fetch_add(1, std::memory_order_relaxed) % kShards];
    return shard;
}

std::int64_t Sum(std::atomic<std::int64_t> CountShard::*count)
{
    std::int64_t sum = 0;
    for (const CountShard& shard : g_shards) sum += (shard.*count).load();
    return sum;
}

} // namespace

namespace TVX::Memory {

namespace {

/// Before every block: where it came from (a bulk chunk, or the C library
/// when null). Sixteen bytes keep the block as aligned as malloc's.
struct alignas(16) BlockHeader {
    BulkChunk* pChunk;
};

} // namespace

void* CppMemory::allocate(std::size_t size)
{
    if (size > static_cast<std::size_t>(-1) - 2 * sizeof(BlockHeader)) throw std::bad_alloc();
    const std::size_t bytes = (sizeof(BlockHeader) + (size == 0 ? 1 : size) + 15) / 16 * 16;
    BulkChunk* pChunk = nullptr;
    void* pBlock = BulkScope::Take(bytes, pChunk);
    if (!pBlock) pBlock = std::malloc(bytes);
    if (!pBlock) throw std::bad_alloc();
    auto* pHeader = new (pBlock) BlockHeader{pChunk};
    CountShard& shard = ThisThreadsShard();
    shard.live.fetch_add(1, std::memory_order_relaxed);
    shard.total.fetch_add(1, std::memory_order_relaxed);
    return pHeader + 1;
}

void CppMemory::free(void* pointer)
{
    if (!pointer) return;
    ThisThreadsShard().live.fetch_sub(1, std::memory_order_relaxed);
    BlockHeader* pHeader = static_cast<BlockHeader*>(pointer) - 1;
    if (BulkChunk* pChunk = pHeader->pChunk) {
        BulkScope::Give(pChunk);
    } else {
        std::free(pHeader);
    }
}

std::int64_t CppMemory::LiveCount() { return Sum(&CountShard::live); }
std::int64_t CppMemory::TotalCount() { return Sum(&CountShard::total); }

} // namespace TVX::Memory

void SM_free(void* text)
{
    TVX::Memory::CppMemory::free(text);
}

char* SM_vsprintf(const char* format, va_list args)
{
    va_list copy;
    // Formatting consumes a va_list, so the measuring pass works on a copy and args stays usable
    // for the writing pass. For "%d" with 42 the first pass gives 2, and 3 bytes are allocated.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0) return nullptr;
    char* text = static_cast<char*>(TVX::Memory::CppMemory::allocate(static_cast<std::size_t>(length) + 1));
    std::vsnprintf(text, static_cast<std::size_t>(length) + 1, format, args);
    return text;
}

char* SM_sprintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char* text = SM_vsprintf(format, args);
    va_end(args);
    return text;
}

char* SM_strdup(const char* text)
{
    const std::size_t length = std::strlen(text);
    char* copy = static_cast<char*>(TVX::Memory::CppMemory::allocate(length + 1));
    std::memcpy(copy, text, length + 1);
    return copy;
}
