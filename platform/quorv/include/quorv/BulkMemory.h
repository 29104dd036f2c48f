#pragma once
// Storage for many blocks that are made together and freed about together,
// such as the points of a whole job. While a BulkScope lives, the blocks
// this thread takes from CppMemory are carved from large mappings of their
// own, which the system may back with huge pages, instead of being asked
// of the C library one by one: a whole job's points then cost a few page
// faults instead of one per 4 KiB. A mapping goes back to the system as
// soon as its scope has ended and every block carved from it is freed;
// the blocks are freed with CppMemory::free like any other. Nothing of the
// process's own allocator is changed.
#include <cstddef>

namespace TVX::Memory {

class BulkChunk;

class BulkScope {
public:
    /// expectedBytes: about what the scope's blocks take together; it
    /// sizes the mappings (between 2 MiB and 64 MiB each). A scope that
    /// expects less than 4 MiB leaves its blocks to the C library.
    explicit BulkScope(std::size_t expectedBytes);
    /// Blocks carved before stay valid until they are freed.
    ~BulkScope();
    BulkScope(const BulkScope&) = delete;
    BulkScope& operator=(const BulkScope&) = delete;

    /// A block of bytes (a multiple of 16) from the calling thread's
    /// innermost scope, and the chunk it lies in; null without a scope, and
    /// for a block too large for the scope's mappings.
    static void* Take(std::size_t bytes, BulkChunk*& pChunk);
    /// Gives back one block of pChunk; the last one unmaps it.
    static void Give(BulkChunk* pChunk) noexcept;

private:
    BulkChunk* NewChunk();
    void Retire() noexcept;

    BulkScope* m_pOuter;
    std::size_t m_chunkBytes;
    BulkChunk* m_pChunk = nullptr;
};

} // namespace TVX::Memory
