#pragma once
// The bytes of one zip entry deflated into memory as they stream in, on any
// thread, for a ZipWriter to append later: raw deflate, with the CRC-32 and
// size of what went in.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace TVX::System::CFI {

class DeflatedEntry {
public:
    /// The zip writer's own trade of speed for size.
    DeflatedEntry();
    /// zlib's level: 1 the fastest, 9 the smallest.
    explicit DeflatedEntry(int level);
    ~DeflatedEntry();
    DeflatedEntry(const DeflatedEntry&) = delete;
    DeflatedEntry& operator=(const DeflatedEntry&) = delete;

    /// Empties the entry for new bytes, keeping its storage and compressor.
    void Reset();
    /// Gives back the storage of the deflated bytes; the entry is empty.
    void ReleaseStorage();
    /// Deflates bytes after those before. false once the compressor failed
    /// or memory ran out; the entry is then unusable until Reset.
    bool Write(const char* bytes, std::size_t size);
    /// Ends the deflated stream; nothing is written after it.
    bool Finish();

    /// The raw deflate stream, whole once Finish succeeded.
    const char* Deflated() const { return m_deflated.data(); }
    std::size_t DeflatedSize() const { return m_nDeflated; }
    std::uint32_t Crc() const { return m_crc; }
    /// Bytes written, before deflation.
    std::uint64_t Size() const { return m_size; }
    bool IsFinished() const { return m_bFinished; }

private:
    bool Deflate(const char* bytes, std::size_t size, bool bFinish);
    struct Stream;
    std::unique_ptr<Stream> m_stream;
    /// Grown as needed and kept over Reset: its bytes are set once.
    std::vector<char> m_deflated;
    std::size_t m_nDeflated = 0;
    std::uint32_t m_crc = 0;
    std::uint64_t m_size = 0;
    bool m_bFinished = false;
    bool m_bFailed = false;
};

} // namespace TVX::System::CFI
