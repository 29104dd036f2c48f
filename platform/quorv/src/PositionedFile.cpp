/*
 * Opens a regular file read-only and reads at given offsets without moving a shared file position.
 * Hooks let tests run an action just before the next open and make reads over chosen offsets fail.
 */
#include "quorv/PositionedFile.h"
#include "quorv/Testing.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex g_hooksMutex;
std::function<void()> g_beforeNextOpen;
std::vector<std::uint64_t> g_failingOffsets;
// Spares the reads the lock while no read is to fail.
std::atomic<bool> g_bFailingReads{false};

void RunBeforeOpenAction()
{
    std::function<void()> action;
    {
        std::lock_guard<std::mutex> lock(g_hooksMutex);
        // Taken out under the lock and run after it, so the action runs once and may itself set
        // the next one.
        action.swap(g_beforeNextOpen);
    }
    if (action) action();
}

bool ReadFails(std::uint64_t offset, std::size_t n)
{
    if (!g_bFailingReads) return false;
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    for (const std::uint64_t failing : g_failingOffsets) {
        // Subtracting avoids an overflow in offset + n. A read of 10 bytes at 100 covers 100 to
        // 109, so a failing offset of 110 gives 10 < 10 and leaves it alone.
        if (failing >= offset && failing - offset < n) return true;
    }
    return false;
}

} // namespace

namespace TVX::System::CFI {

PositionedFile::PositionedFile(const UString& path)
{
    RunBeforeOpenAction();
    m_handle = ::open(path.utf8_str(), O_RDONLY | O_CLOEXEC);
    if (m_handle < 0) return;
    struct stat status {};
    if (::fstat(m_handle, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(m_handle);
        // Marks the object as not open, so ReadAt gives -1 and the destructor does not close the
        // handle again.
        m_handle = -1;
        return;
    }
    m_size = static_cast<std::int64_t>(status.st_size);
}

PositionedFile::~PositionedFile()
{
    if (m_handle >= 0) ::close(m_handle);
}

// Gives fewer than n bytes only where the file ends, 0 from its end on, and -1 on failure even
// when some bytes were already read.
std::int64_t PositionedFile::ReadAt(std::uint64_t offset, void* pBuffer, std::size_t n) const
{
    if (m_handle < 0 || ReadFails(offset, n)) return -1;
    auto* pOut = static_cast<char*>(pBuffer);
    std::size_t nRead = 0;
    while (nRead < n) {
        const ssize_t nGot = ::pread(m_handle, pOut + nRead, n - nRead, static_cast<off_t>(offset + nRead));
        if (nGot < 0 && errno == EINTR) continue;
        if (nGot < 0) return -1;
        if (nGot == 0) break;
        nRead += static_cast<std::size_t>(nGot);
    }
    return static_cast<std::int64_t>(nRead);
}

} // namespace TVX::System::CFI

namespace TVX::Testing {
void BeforeNextPositionedOpen(std::function<void()> action)
{
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    g_beforeNextOpen = std::move(action);
}
void FailPositionedReadsOver(std::vector<std::uint64_t> offsets)
{
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    g_failingOffsets = std::move(offsets);
    g_bFailingReads = !g_failingOffsets.empty();
}
} // namespace TVX::Testing
