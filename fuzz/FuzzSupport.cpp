/*
 * Gives the fuzz targets a private directory, writes their input bytes to files there, packs
 * entries into uncompressed zips and cuts one input into two parts. Failures to create or write
 * throw std::runtime_error.
 */
#include "FuzzSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <stdlib.h>
#include <zip.h>

namespace Fuzz {

Scratch::Scratch()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tessshared-fuzz-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy of
    // the pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("cannot create " + pattern);
    m_directory = buffer.data();
}

Scratch::~Scratch()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_directory, ignored);
}

std::string Scratch::Write(const std::string& name, const std::uint8_t* data, std::size_t size) const
{
    const std::string path = File(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) throw std::runtime_error("cannot write " + path);
    return path;
}

std::string Scratch::Write(const std::string& name, const std::string& bytes) const
{
    return Write(name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

namespace {

void AddStored(zip_t* archive, const std::string& name, const std::string& bytes)
{
    // The last argument 0 leaves bytes with the caller, and libzip reads them only at zip_close,
    // so the entries must stay alive and unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (!source) throw std::runtime_error("zip source");
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
    if (index < 0) {
        // A source belongs to the archive only once zip_file_add succeeds; after a failure it has
        // to be freed here.
        zip_source_free(source);
        throw std::runtime_error("zip add");
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
}

} // namespace

void WriteStoredZip(const std::string& path, const Entries& entries)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("zip open");
    try {
        for (const auto& [name, bytes] : entries) AddStored(archive, name, bytes);
    } catch (...) {
        zip_discard(archive);
        throw;
    }
    if (zip_close(archive) != 0) {
        // A failed zip_close leaves the archive open, so it still has to be discarded.
        zip_discard(archive);
        throw std::runtime_error("zip close");
    }
}

std::pair<std::string, std::string> SplitAtLength(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < 4 && i < size; ++i) length |= static_cast<std::uint32_t>(data[i]) << (8 * i);
    const std::size_t start = std::min<std::size_t>(4, size);
    // Clamping keeps both parts inside the input. The bytes 2 0 0 0 'A' 'B' 'C' give length 2,
    // "AB" and "C"; a length of 9 there gives "ABC" and an empty rest.
    const std::size_t first = std::min<std::size_t>(length, size - start);
    const char* bytes = reinterpret_cast<const char*>(data) + start;
    return {std::string(bytes, first), std::string(bytes + first, size - start - first)};
}

const Scratch& ScratchOfProcess()
{
    static const Scratch scratch;
    return scratch;
}

} // namespace Fuzz
