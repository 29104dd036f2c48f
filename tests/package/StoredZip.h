#pragma once
// Zip archives whose entries are stored, not deflated: an entry's size in
// the archive is then its size, so a part of any length stays within the
// budget its package's size justifies and only the XML reader's own bounds
// judge it.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <zip.h>

namespace StoredZip {

inline void Write(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("cannot create zip " + path);
    for (const auto& entry : entries) {
        // libzip keeps the pointer until zip_close; the entries outlive it.
        zip_source_t* source = zip_source_buffer(archive, entry.second.data(), entry.second.size(), 0);
        const zip_int64_t index = source ? zip_file_add(archive, entry.first.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0) {
            if (source && index < 0) zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("cannot add zip entry " + entry.first);
        }
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("cannot write zip " + path);
    }
}

} // namespace StoredZip
