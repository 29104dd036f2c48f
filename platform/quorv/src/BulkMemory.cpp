#include "quorv/BulkMemory.h"

#include <atomic>
#include <cstdint>
#include <new>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define QUORV_BULK_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORV_BULK_OFF 1
#endif
#endif

namespace TVX::Memory {

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kSmallestChunk = 2 * kMiB;
constexpr std::size_t kLargestChunk = 64 * kMiB;
/// Blocks above this share of a chunk go to the C library.
constexpr std::size_t kLargestBlockShare = 4;

/// The scopes of each thread, innermost first; a scope lives on the thread
/// that made it.
thread_local BulkScope* t_pInnermost = nullptr;

/// Less than this is left to the C library: a mapping of its own would
/// hold more than the blocks need.
constexpr std::size_t kLeastBulk = 2 * kSmallestChunk;

/// 0 for a scope that takes no block.
std::size_t ChunkBytesFor(std::size_t expectedBytes)
{
    if (expectedBytes < kLeastBulk) return 0;
    const std::size_t rounded = (expectedBytes + kSmallestChunk - 1) / kSmallestChunk * kSmallestChunk;
    return rounded < kSmallestChunk ? kSmallestChunk : rounded > kLargestChunk ? kLargestChunk : rounded;
}

} // namespace

/// One mapping: this header, then the blocks carved one after the other.
/// holds counts the blocks not yet freed, plus one while its scope still
/// carves from it.
class alignas(64) BulkChunk {
public:
    std::atomic<std::int64_t> holds{1};
    std::size_t mappedBytes = 0;
    char* pNext = nullptr;
    char* pEnd = nullptr;
};

BulkScope::BulkScope(std::size_t expectedBytes) : m_pOuter(t_pInnermost), m_chunkBytes(ChunkBytesFor(expectedBytes))
{
    t_pInnermost = this;
}

BulkScope::~BulkScope()
{
    Retire();
    t_pInnermost = m_pOuter;
}

BulkChunk* BulkScope::NewChunk()
{
#if defined(QUORV_BULK_OFF)
    // The sanitizers watch each block only when it comes from the C library.
    return nullptr;
#else
    void* pMapped = mmap(nullptr, m_chunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pMapped == MAP_FAILED) return nullptr;
#if defined(MADV_HUGEPAGE)
    madvise(pMapped, m_chunkBytes, MADV_HUGEPAGE);
#endif
    auto* pChunk = new (pMapped) BulkChunk();
    pChunk->mappedBytes = m_chunkBytes;
    pChunk->pNext = static_cast<char*>(pMapped) + sizeof(BulkChunk);
    pChunk->pEnd = static_cast<char*>(pMapped) + m_chunkBytes;
    return pChunk;
#endif
}

void BulkScope::Retire() noexcept
{
    if (m_pChunk) Give(m_pChunk);
    m_pChunk = nullptr;
}

void* BulkScope::Take(std::size_t bytes, BulkChunk*& pChunk)
{
    BulkScope* pScope = t_pInnermost;
    if (!pScope || bytes > pScope->m_chunkBytes / kLargestBlockShare) return nullptr;
    BulkChunk* pCurrent = pScope->m_pChunk;
    if (!pCurrent || static_cast<std::size_t>(pCurrent->pEnd - pCurrent->pNext) < bytes) {
        pScope->Retire();
        pCurrent = pScope->NewChunk();
        if (!pCurrent) return nullptr;
        pScope->m_pChunk = pCurrent;
    }
    void* pBlock = pCurrent->pNext;
    pCurrent->pNext += bytes;
    pCurrent->holds.fetch_add(1, std::memory_order_relaxed);
    pChunk = pCurrent;
    return pBlock;
}

void BulkScope::Give(BulkChunk* pChunk) noexcept
{
    if (pChunk->holds.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    const std::size_t mappedBytes = pChunk->mappedBytes;
    pChunk->~BulkChunk();
    munmap(pChunk, mappedBytes);
}

} // namespace TVX::Memory
