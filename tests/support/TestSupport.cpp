#include "TestSupport.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "quorv/Cfi.h"

namespace TestSupport {

// The old level is saved in the initializer list, before the body overwrites it.
CheckingLevel::CheckingLevel(int level) : m_previous(MACH__checking_level)
{
    MACH__checking_level = level;
    TVX::Testing::ClearReports();
}

CheckingLevel::~CheckingLevel()
{
    // Only the level is restored; the reports stay until the next clear.
    MACH__checking_level = m_previous;
}

std::vector<std::string> ReportTexts()
{
    std::vector<std::string> texts;
    for (const auto& report : TVX::Testing::AssertionReports()) texts.push_back(report.text);
    return texts;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened yields an empty string, not an error.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool FileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Names come in the order of readdir, unsorted; a directory that cannot be opened gives an empty
// list.
std::vector<std::string> ListDirectory(const std::string& path)
{
    std::vector<std::string> names;
    DIR* dir = opendir(path.c_str());
    if (!dir) return names;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
}

void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("cannot create zip " + path);
    for (const auto& entry : entries) {
        // libzip keeps the pointer until zip_close; the entries outlive it.
        zip_source_t* source = zip_source_buffer(archive, entry.second.data(), entry.second.size(), 0);
        if (!source || zip_file_add(archive, entry.first.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // The archive owns the source only once zip_file_add has succeeded; until then it must
            // be freed here.
            if (source) zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("cannot add zip entry " + entry.first);
        }
    }
    if (zip_close(archive) != 0) {
        // A failed zip_close leaves the archive open, so it still has to be discarded.
        zip_discard(archive);
        throw std::runtime_error("cannot write zip " + path);
    }
}

void WriteZipWithBrokenFirstEntry(const std::string& path, const std::string& brokenEntry,
                                  const std::vector<std::pair<std::string, std::string>>& others)
{
    std::string bytes(200000, '\0');
    // The fixed seed gives the same bytes on each run.
    std::uint32_t state = 12345;
    for (char& c : bytes) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    std::vector<std::pair<std::string, std::string>> entries{{brokenEntry, bytes}};
    entries.insert(entries.end(), others.begin(), others.end());
    WriteZip(path, entries);

    std::string archive = ReadFile(path);
    auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(archive[at])) |
               static_cast<std::size_t>(static_cast<unsigned char>(archive[at + 1])) << 8;
    };
    // A local header has 30 fixed bytes, with the lengths of name and extra field at offsets 26
    // and 28. A five-letter name without extra field puts the data at 35.
    const std::size_t dataStart = 30 + u16(26) + u16(28);  // after the first local header
    archive[dataStart + 150000] = static_cast<char>(archive[dataStart + 150000] ^ 0x55);
    WriteFile(path, archive);
}

FileSizeCap::FileSizeCap(std::uint64_t bytes)
{
    rlimit old{};
    m_bSet = getrlimit(RLIMIT_FSIZE, &old) == 0;
    m_oldSoft = old.rlim_cur;
    m_oldHard = old.rlim_max;
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit capped = old;
    capped.rlim_cur = static_cast<rlim_t>(bytes);
    m_bSet = m_bSet && setrlimit(RLIMIT_FSIZE, &capped) == 0;
}

FileSizeCap::~FileSizeCap()
{
    if (m_bSet) {
        const rlimit old{static_cast<rlim_t>(m_oldSoft), static_cast<rlim_t>(m_oldHard)};
        setrlimit(RLIMIT_FSIZE, &old);
    }
    std::signal(SIGXFSZ, m_oldHandler);
}

} // namespace TestSupport
