#include "quorv/PositionedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TVX::System::CFI {

PositionedFile::PositionedFile(const UString& path)
{
    m_handle = ::open(path.utf8_str(), O_RDONLY | O_CLOEXEC);
    if (m_handle < 0) return;
    struct stat status {};
    if (::fstat(m_handle, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(m_handle);
        m_handle = -1;
        return;
    }
    m_size = static_cast<std::int64_t>(status.st_size);
}

PositionedFile::~PositionedFile()
{
    if (m_handle >= 0) ::close(m_handle);
}

std::int64_t PositionedFile::ReadAt(std::uint64_t offset, void* pBuffer, std::size_t n) const
{
    if (m_handle < 0) return -1;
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
