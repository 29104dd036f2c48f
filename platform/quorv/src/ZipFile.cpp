#include "quorv/ZipFile.h"
#include "quorv/Error.h"

#include <zip.h>
#include <cstdio>
#include <unistd.h>

namespace TVX {
namespace System {
namespace CFI {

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

struct OutputFile {
    std::FILE* file = nullptr;
    ~OutputFile()
    {
        if (file) std::fclose(file);
    }
};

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
        entries.push_back({UString(stat.name), (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0});
    }
    return entries;
}

int ZipFile::ExtractEntry(const UString& entryName, bool overwrite, const UString& target) const
{
    if (!overwrite && access(target.utf8_str(), F_OK) == 0) return kWriteFailed;
    EntryStream stream;
    stream.file = zip_fopen(m_archive->handle, entryName.utf8_str(), 0);
    if (!stream.file) return kReadFailed;

    // Written beside the target and renamed over it once complete, so a
    // failed extraction never leaves a partial file or harms an old one.
    const std::string partial = target.str() + ".part";
    int result = 0;
    {
        OutputFile out;
        out.file = std::fopen(partial.c_str(), "wb");
        if (!out.file) return kWriteFailed;
        char buffer[1 << 16];
        for (;;) {
            const zip_int64_t n = zip_fread(stream.file, buffer, sizeof buffer);
            if (n < 0) { result = kReadFailed; break; }
            if (n == 0) break;
            if (std::fwrite(buffer, 1, static_cast<std::size_t>(n), out.file) != static_cast<std::size_t>(n)) {
                result = kWriteFailed;
                break;
            }
        }
        if (std::fclose(out.file) != 0 && result == 0) result = kWriteFailed;
        out.file = nullptr;
    }
    if (result == 0 && std::rename(partial.c_str(), target.utf8_str()) != 0) result = kWriteFailed;
    if (result != 0) std::remove(partial.c_str());
    return result;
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

} // namespace CFI
} // namespace System
} // namespace TVX
