#include "quorv/ReplacementFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <limits>
#include <random>
#include <utility>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TVX::System::CFI {

namespace {

/// Links followed at most; a longer chain (or a loop) stops there.
constexpr int kMaxLinks = 40;
constexpr int kNameAttempts = 16;

std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

/// The file that a chain of links at path names; path when it is no link.
std::string FollowLinks(std::string path)
{
    for (int nLinks = 0; nLinks < kMaxLinks; ++nLinks) {
        struct stat status;
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
        std::string next(PATH_MAX, '\0');
        const ssize_t length = readlink(path.c_str(), next.data(), next.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= next.size()) break;
        next.resize(static_cast<std::size_t>(length));
        path = next.front() == '/' ? next : FolderOf(path) + "/" + next;
    }
    return path;
}

/// A name no file has yet beside base: base's own with a suffix, or a
/// short one in folder when that would be too long.
std::string CandidateName(const std::string& base, const std::string& folder, const char* tag, bool bShort)
{
    static std::atomic<unsigned> counter{0};
    static thread_local std::minstd_rand random(std::random_device{}());
    const std::string unique = std::to_string(getpid()) + "-" + std::to_string(++counter) + "-" + std::to_string(random());
    return bShort ? folder + "/.~" + tag + unique : base + ".~" + tag + unique;
}

/// Flushes the folder's entries to disk. A folder that cannot be opened or
/// a file system without the call leave nothing to flush.
bool FlushFolder(const std::string& folder)
{
    const int handle = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) return true;
    const bool bFlushed = fsync(handle) == 0 || errno == EINVAL || errno == ENOTSUP;
    close(handle);
    return bFlushed;
}

/// A second name for the file at from, as link(2).
int HardLink(const std::string& from, const std::string& to)
{
    return link(from.c_str(), to.c_str());
}

/// A second name for the old target, so that it can be put back.
std::string LinkBackup(const std::string& target, const std::string& folder)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string backup = CandidateName(target, folder, "old-", attempt > 0 && errno == ENAMETOOLONG);
        if (HardLink(target, backup) == 0) return backup;
        if (errno != EEXIST && errno != ENAMETOOLONG) break;
    }
    return std::string();
}

/// Gives the file at from the name to, only while no file has that name:
/// a second name (hard link) for it, or on a file system without hard
/// links a rename that refuses to replace (bMoved then true: from is gone).
/// False with errno set otherwise, EEXIST when the name is taken.
bool TakeNameExclusively(const std::string& from, const std::string& to, bool& bMoved)
{
    bMoved = false;
    if (HardLink(from, to) == 0) return true;
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return false;
    bMoved = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
    return bMoved;
}

} // namespace

ReplacementFile::ReplacementFile(const UString& target, LinkAtTarget links)
    : m_target(links == LinkAtTarget::Follow ? FollowLinks(target.str()) : target.str()), m_folder(FolderOf(m_target))
{
    struct stat status;
    if (stat(m_target.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        (links == LinkAtTarget::Follow || (lstat(m_target.c_str(), &status) == 0 && S_ISREG(status.st_mode)))) {
        m_targetMode = static_cast<int>(status.st_mode & 07777);
    }
    bool bShort = false;
    for (int attempt = 0; attempt < kNameAttempts && m_handle < 0; ++attempt) {
        const std::string candidate = CandidateName(m_target, m_folder, "", bShort);
        const mode_t mode = m_targetMode >= 0 ? 0600 : 0666;
        m_handle = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (m_handle >= 0) {
            m_temporary = candidate;
        } else if (errno == ENAMETOOLONG && !bShort) {
            bShort = true;
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (m_handle < 0) {
        m_error = errno;
        return;
    }
    if (m_targetMode >= 0) fchmod(m_handle, static_cast<mode_t>(m_targetMode) | S_IWUSR);
}

ReplacementFile::~ReplacementFile()
{
    RemoveTemporary();
}

bool ReplacementFile::Write(const void* bytes, std::size_t size)
{
    return WriteAt(m_end, bytes, size);
}

bool ReplacementFile::WriteAt(std::uint64_t offset, const void* bytes, std::size_t size)
{
    if (m_handle < 0 || m_bClosed || m_error != 0) return false;
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) - size) {
        m_error = EFBIG;
        return false;
    }
    const char* next = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = pwrite(m_handle, next, size, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            m_error = written < 0 ? errno : ENOSPC;
            return false;
        }
        next += written;
        offset += static_cast<std::uint64_t>(written);
        size -= static_cast<std::size_t>(written);
    }
    if (offset > m_end) m_end = offset;
    return true;
}

bool ReplacementFile::Fail()
{
    if (m_error == 0) m_error = errno != 0 ? errno : EIO;
    RemoveTemporary();
    return false;
}

bool ReplacementFile::FlushAndClose()
{
    if (m_bClosed) return true;
    if (m_handle < 0 || m_error != 0) return false;
    if (fsync(m_handle) != 0) return false;
    if (m_targetMode >= 0 && fchmod(m_handle, static_cast<mode_t>(m_targetMode)) != 0) return false;
    const int handle = m_handle;
    m_handle = -1;
    m_bClosed = true;
    return close(handle) == 0;
}

bool ReplacementFile::Commit()
{
    if (!FlushAndClose()) return Fail();
    struct stat status;
    const bool bTargetExists = lstat(m_target.c_str(), &status) == 0;
    const std::string backup = bTargetExists ? LinkBackup(m_target, m_folder) : std::string();
    if (rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        if (!backup.empty()) unlink(backup.c_str());
        return Fail();
    }
    m_temporary.clear();
    if (!FlushFolder(m_folder)) {
        m_error = errno != 0 ? errno : EIO;
        // The new file is not known to be on disk: the old one goes back.
        // Without a second name for it (a file system without hard links)
        // it cannot, and the new file, whole, stays.
        if (!backup.empty()) {
            rename(backup.c_str(), m_target.c_str());
        } else if (!bTargetExists) {
            unlink(m_target.c_str());
        }
        FlushFolder(m_folder);
        return false;
    }
    if (!backup.empty()) unlink(backup.c_str());
    return true;
}

ReplacementFile::NewName ReplacementFile::CommitAsNew(const std::string& name)
{
    if (!FlushAndClose()) {
        Fail();
        return NewName::Failed;
    }
    bool bMoved = false;
    if (!TakeNameExclusively(m_temporary, name, bMoved)) {
        if (errno == EEXIST) return NewName::Taken;
        Fail();
        return NewName::Failed;
    }
    if (bMoved) m_temporary.clear();
    RemoveTemporary();
    if (!FlushFolder(m_folder)) {
        m_error = errno != 0 ? errno : EIO;
        unlink(name.c_str());
        return NewName::Failed;
    }
    return NewName::Written;
}

void ReplacementFile::RemoveTemporary()
{
    if (m_handle >= 0) {
        close(m_handle);
        m_handle = -1;
    }
    if (!m_temporary.empty()) {
        unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

} // namespace TVX::System::CFI
