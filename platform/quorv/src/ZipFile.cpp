#include "quorv/ZipFile.h"
#include "quorv/Error.h"
#include "quorv/ReplacementFile.h"
#include "quorv/Testing.h"

#include <zip.h>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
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

/// Archives opened, for the tests' hook; counting costs the readers nothing.
std::atomic<int> g_archiveOpens{0};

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
    g_archiveOpens.fetch_add(1, std::memory_order_relaxed);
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
    // Spares the extraction when the name is taken already; the name is
    // taken exclusively all the same, for a file that appears meanwhile.
    if (!overwrite && access(target.utf8_str(), F_OK) == 0) return kWriteFailed;
    ReplacementFile file(target, LinkAtTarget::Replace);
    const int result = CopyEntry(entryName, file);
    if (result != 0) return result;
    if (overwrite) return file.Commit() ? 0 : kWriteFailed;
    return file.CommitAsNew(target.str()) == ReplacementFile::NewName::Written ? 0 : kWriteFailed;
}

int ZipFile::ExtractEntryAsNew(const UString& entryName, const std::function<UString(int)>& nameFor,
                               UString& written) const
{
    const UString first = nameFor(0);
    if (first.empty()) return kWriteFailed;
    ReplacementFile file(first, LinkAtTarget::Replace);
    const int result = CopyEntry(entryName, file);
    if (result != 0) return result;
    for (int n = 0;; ++n) {
        const UString name = n == 0 ? first : nameFor(n);
        if (name.empty()) return kWriteFailed;
        switch (file.CommitAsNew(name.str())) {
        case ReplacementFile::NewName::Written:
            written = name;
            return 0;
        case ReplacementFile::NewName::Failed:
            return kWriteFailed;
        case ReplacementFile::NewName::Taken:
            break;
        }
    }
}

int ZipFile::CopyEntry(const UString& entryName, ReplacementFile& file) const
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(m_archive->handle, entryName.utf8_str(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        return kReadFailed;
    }
    // A small archive can declare any size: one that cannot fit is refused
    // before a byte is written.
    std::uint64_t freeBytes = 0;
    if (!FreeBytesBeside(file.GetTargetName(), freeBytes) || stat.size > freeBytes) return kWriteFailed;
    EntryStream stream;
    stream.file = zip_fopen(m_archive->handle, entryName.utf8_str(), 0);
    if (!stream.file) return kReadFailed;
    if (!file.IsOpen()) return kWriteFailed;
    std::uint64_t total = 0;
    char buffer[1 << 16];
    for (;;) {
        const zip_int64_t n = zip_fread(stream.file, buffer, sizeof buffer);
        if (n < 0) return kReadFailed;
        if (n == 0) break;
        total += static_cast<std::uint64_t>(n);
        if (total > stat.size) return kReadFailed;  // more than the entry declares
        if (!file.Write(buffer, static_cast<std::size_t>(n))) return kWriteFailed;
    }
    return total == stat.size ? 0 : kReadFailed;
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

namespace TVX::Testing {
int ZipArchiveOpens() { return TVX::System::CFI::g_archiveOpens.load(); }
} // namespace TVX::Testing
