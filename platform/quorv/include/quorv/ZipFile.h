#pragma once
// Read access to a zip archive.
#include "quorv/UString.h"
#include <memory>
#include <vector>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace TVX::System::CFI {

class ReplacementFile;

class ZipFile {
public:
    struct Entry {
        UString name;
        std::uint64_t size = 0;
        /// Bytes the entry occupies in the archive (its size when stored).
        std::uint64_t compressedSize = 0;
    };

    /// Opens the archive; a missing file or one that is not a zip archive
    /// raises the platform error 4300113 naming the path.
    explicit ZipFile(const UString& path);
    ~ZipFile();
    ZipFile(const ZipFile&) = delete;
    ZipFile& operator=(const ZipFile&) = delete;

    /// The entries in archive order.
    std::vector<Entry> GetEntries() const;
    /// Writes the entry's bytes to target; 0 on success. The file appears at
    /// target only once complete and flushed to disk; overwrite selects
    /// whether an existing file is replaced (a symbolic link at target is
    /// replaced, never followed). Without overwrite the name is taken only
    /// while no file has it, also one made during the extraction. The bytes
    /// go first to a new file of a unique name beside target, so no other
    /// file there is touched. An entry whose declared size exceeds the free
    /// space there is refused before anything is written, and one that
    /// yields more or fewer bytes than it declares fails.
    int ExtractEntry(const UString& entryName, bool overwrite, const UString& target) const;
    /// As ExtractEntry without overwrite, under the first of nameFor(0),
    /// nameFor(1), ... (all in one folder) that no file has when the
    /// extracted file takes it; an empty name ends the search and fails.
    /// On success written holds the name taken.
    int ExtractEntryAsNew(const UString& entryName, const std::function<UString(int)>& nameFor,
                          UString& written) const;
    /// Hands the entry's bytes to consume in pieces of bounded size, in
    /// order; consume answers false to stop early. 0 on success (also when
    /// stopped), the read error when the entry cannot be read to its end.
    int ReadEntry(const UString& entryName, const std::function<bool(const char*, std::size_t)>& consume) const;

private:
    /// The entry's bytes into file, which is not committed; 0 or the error.
    int CopyEntry(const UString& entryName, ReplacementFile& file) const;

    struct Archive;
    std::unique_ptr<Archive> m_archive;
};

} // namespace TVX::System::CFI
