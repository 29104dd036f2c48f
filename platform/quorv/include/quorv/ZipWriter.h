#pragma once
// A zip archive written entry by entry into a replacement file: each entry
// deflated as its bytes stream in (nothing of it held but the compressor's
// window and one output buffer), or appended as deflated elsewhere. Classic
// records while the archive fits them; Zip64 records for what does not:
// more than 65534 entries, entries or offsets of 4 GiB and more.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "quorv/ReplacementFile.h"

namespace TVX::Testing {
struct ZipWriterLimits;
}

namespace TVX::System::CFI {

class DeflatedEntry;

class ZipWriter {
public:
    /// Writes into the new file of file, which must be open; the caller
    /// commits it once Finish succeeded.
    explicit ZipWriter(ReplacementFile& file);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    /// Ends the entry being written and starts one of that name (UTF-8,
    /// "/" between folders, no leading "/").
    bool BeginEntry(const std::string& name);
    /// Appends to the entry being written.
    bool Write(const char* bytes, std::size_t size);
    /// Ends the entry being written and appends one of that name whose
    /// bytes were deflated elsewhere; entry must be finished.
    bool AppendDeflated(const std::string& name, const DeflatedEntry& entry);
    /// Ends the last entry and writes the central directory. false once any
    /// write failed; Error then tells which.
    bool Finish();
    /// Why the archive failed; empty while it has not.
    const std::string& Error() const { return m_error; }

private:
    friend struct TVX::Testing::ZipWriterLimits;
    /// The values from which on the classic records cannot hold a count or
    /// a size; tests lower them to have small archives take Zip64 records.
    struct Limits {
        std::uint64_t nEntries;
        std::uint64_t nBytes;
    };
    ZipWriter(ReplacementFile& file, const Limits& limits);

    struct State;
    bool StartEntry(const std::string& name, bool bZip64Sizes);
    bool EndEntry();
    bool WriteDescriptor();
    bool EndRecords(std::uint64_t directoryOffset, std::uint64_t directorySize);
    bool Deflate(const char* bytes, std::size_t size, bool bFinish);
    bool Emit(const void* bytes, std::size_t size);
    bool Flush();
    bool Fail(const std::string& error);

    ReplacementFile& m_file;
    std::unique_ptr<State> m_state;
    std::string m_error;
};

} // namespace TVX::System::CFI
