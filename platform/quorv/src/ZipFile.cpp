#include "quorv/ZipFile.h"
#include "quorv/Error.h"

#include <zip.h>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace TVX::System::CFI {

struct ZipFile::Archive {
    zip_t* handle = nullptr;
    ~Archive()
    {
        if (handle) zip_discard(handle);
    }
};

namespace {

constexpr int kZipError = 4300113;
constexpr int kReadFailed = 4300120;
constexpr int kWriteFailed = 4300121;

struct EntryStream {
    zip_file_t* file = nullptr;
    ~EntryStream()
    {
        if (file) zip_fclose(file);
    }
};

/// The partial file of an extraction: created under a name of its own
/// beside the target, exclusively and never through a symbolic link, and
/// removed again unless it was committed to the target.
class PartialFile {
public:
    explicit PartialFile(const std::string& target)
    {
        static std::atomic<unsigned> counter{0};
        std::random_device random;
        for (int attempt = 0; attempt < kNameAttempts && m_fd < 0; ++attempt) {
            const std::string candidate = target + ".part-" + std::to_string(getpid()) + "-" +
                                          std::to_string(++counter) + "-" + std::to_string(random());
            m_fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (m_fd >= 0) {
                m_name = candidate;
            } else if (errno != EEXIST) {
                break;
            }
        }
    }
    ~PartialFile()
    {
        if (m_fd >= 0) close(m_fd);
        if (!m_name.empty()) unlink(m_name.c_str());
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    bool Write(const char* bytes, std::size_t n)
    {
        while (n > 0) {
            const ssize_t written = write(m_fd, bytes, n);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            bytes += written;
            n -= static_cast<std::size_t>(written);
        }
        return true;
    }
    /// Closes the file and renames it over target; false when either fails.
    bool CommitTo(const std::string& target)
    {
        const int fd = m_fd;
        m_fd = -1;
        if (close(fd) != 0) return false;
        if (rename(m_name.c_str(), target.c_str()) != 0) return false;
        m_name.clear();
        return true;
    }

private:
    static constexpr int kNameAttempts = 16;
    int m_fd = -1;
    std::string m_name;
};

/// The bytes the file system holding path's directory still grants.
bool FreeBytesBeside(const std::string& path, std::uint64_t& freeBytes)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    const std::string directory = parent.empty() ? "." : parent.string();
    struct statvfs stats;
    if (statvfs(directory.c_str(), &stats) != 0) return false;
    freeBytes = static_cast<std::uint64_t>(stats.f_bavail) * static_cast<std::uint64_t>(stats.f_frsize);
    return true;
}

} // namespace

ZipFile::ZipFile(const UString& path) : m_archive(new Archive)
{
    int error = 0;
    m_archive->handle = zip_open(path.utf8_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!m_archive->handle) {
        ERROR_raise("ZipFile", __LINE__, kZipError, "Cannot open zip archive %s", path.utf8_str());
    }
}

ZipFile::~ZipFile() = default;

std::vector<ZipFile::Entry> ZipFile::GetEntries() const
{
    std::vector<Entry> entries;
    const zip_int64_t count = zip_get_num_entries(m_archive->handle, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(m_archive->handle, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || !stat.name) continue;
        entries.push_back({UString(stat.name), (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0,
                           (stat.valid & ZIP_STAT_COMP_SIZE) ? stat.comp_size : 0});
    }
    return entries;
}

int ZipFile::ExtractEntry(const UString& entryName, bool overwrite, const UString& target) const
{
    if (!overwrite && access(target.utf8_str(), F_OK) == 0) return kWriteFailed;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(m_archive->handle, entryName.utf8_str(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        return kReadFailed;
    }
    // A small archive can declare any size: one that cannot fit is refused
    // before a byte is written.
    std::uint64_t freeBytes = 0;
    if (!FreeBytesBeside(target.str(), freeBytes) || stat.size > freeBytes) return kWriteFailed;
    EntryStream stream;
    stream.file = zip_fopen(m_archive->handle, entryName.utf8_str(), 0);
    if (!stream.file) return kReadFailed;

    // Written beside the target and renamed over it once complete, so a
    // failed extraction never leaves a partial file or harms an old one, and
    // no file or link that is already there is ever written through.
    PartialFile partial(target.str());
    if (!partial.IsOpen()) return kWriteFailed;
    std::uint64_t total = 0;
    char buffer[1 << 16];
    for (;;) {
        const zip_int64_t n = zip_fread(stream.file, buffer, sizeof buffer);
        if (n < 0) return kReadFailed;
        if (n == 0) break;
        total += static_cast<std::uint64_t>(n);
        if (total > stat.size) return kReadFailed;  // more than the entry declares
        if (!partial.Write(buffer, static_cast<std::size_t>(n))) return kWriteFailed;
    }
    if (total != stat.size) return kReadFailed;
    return partial.CommitTo(target.str()) ? 0 : kWriteFailed;
}

int ZipFile::ReadEntry(const UString& entryName, const std::function<bool(const char*, std::size_t)>& consume) const
{
    EntryStream stream;
    stream.file = zip_fopen(m_archive->handle, entryName.utf8_str(), 0);
    if (!stream.file) return kReadFailed;
    char buffer[1 << 16];
    for (;;) {
        const zip_int64_t n = zip_fread(stream.file, buffer, sizeof buffer);
        if (n < 0) return kReadFailed;
        if (n == 0) return 0;
        if (!consume(buffer, static_cast<std::size_t>(n))) return 0;
    }
}

} // namespace TVX::System::CFI
