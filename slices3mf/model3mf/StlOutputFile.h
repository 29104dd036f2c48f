#pragma once
// The file that lib3MF's STL writer fills through its callbacks: a
// replacement file in the export folder, written through a buffer of its
// own so that the writer's small pieces (one triangle each) never become
// one system call each. The STL appears under its name only once whole;
// a link at that name is replaced, never written through.
#include <cstdint>
#include <string>
#include <vector>

#include "quorv/ReplacementFile.h"
#include "quorv/UString.h"

namespace TVX::Mfg::AM::Shared::_3MF {

class StlOutputFile {
public:
    /// Creates the new file exclusively beside target; IsOpen tells
    /// whether that worked.
    explicit StlOutputFile(const TVX::UString& target);

    bool IsOpen() const { return m_file.IsOpen(); }
    /// The system's error number of the first failure of the file; 0 while
    /// none (a failure of lib3MF alone leaves it 0).
    int Error() const { return m_file.Error(); }

    /// lib3MF's write callback: 0 when the bytes were taken, else non-zero.
    static unsigned Write(unsigned char* pBytes, unsigned size, void* pUserData);
    /// lib3MF's seek callback: later bytes go at position from the start.
    static unsigned Seek(unsigned long long position, void* pUserData);

    /// Writes out what is buffered and puts the file in the target's place,
    /// flushed to disk; false when any step fails, the target then as it was.
    bool Commit();

private:
    bool Append(const unsigned char* pBytes, std::size_t size);
    bool MoveTo(std::uint64_t position);
    bool Drain();

    TVX::System::CFI::ReplacementFile m_file;
    std::vector<unsigned char> m_buffer;
    /// File offset of the buffer's first byte.
    std::uint64_t m_bufferStart = 0;
};

} // namespace TVX::Mfg::AM::Shared::_3MF
