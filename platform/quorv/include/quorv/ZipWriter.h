#pragma once
// A zip archive written entry by entry into a replacement file, each entry
// deflated as its bytes stream in; nothing of an entry is held but the
// compressor's window and one output buffer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "quorv/ReplacementFile.h"

namespace TVX::System::CFI {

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
    /// Ends the last entry and writes the central directory. false once any
    /// write failed, and for an archive beyond the classic zip limits
    /// (65535 entries, 4 GiB); Error then tells which.
    bool Finish();
    /// Why the archive failed; empty while it has not.
    const std::string& Error() const { return m_error; }

private:
    struct State;
    bool EndEntry();
    bool Deflate(const char* bytes, std::size_t size, bool bFinish);
    bool Emit(const void* bytes, std::size_t size);
    bool Flush();
    bool Fail(const std::string& error);

    ReplacementFile& m_file;
    std::unique_ptr<State> m_state;
    std::string m_error;
};

} // namespace TVX::System::CFI
