#pragma once
// A file opened for reading at explicit offsets. There is no shared cursor,
// so several threads may read one open file at the same time.
#include <cstddef>
#include <cstdint>

#include "quorv/UString.h"

namespace TVX::System::CFI {

class PositionedFile {
public:
    /// Opens path for reading; IsOpen tells whether that worked.
    explicit PositionedFile(const UString& path);
    ~PositionedFile();
    PositionedFile(const PositionedFile&) = delete;
    PositionedFile& operator=(const PositionedFile&) = delete;

    bool IsOpen() const { return m_handle >= 0; }
    /// Bytes in the file when it was opened; -1 when it is not open.
    std::int64_t GetSize() const { return m_size; }
    /// Reads up to n bytes at offset into pBuffer: the bytes read, fewer
    /// than n only at the end of the file, or -1 when the read failed.
    std::int64_t ReadAt(std::uint64_t offset, void* pBuffer, std::size_t n) const;

private:
    int m_handle = -1;
    std::int64_t m_size = -1;
};

} // namespace TVX::System::CFI
