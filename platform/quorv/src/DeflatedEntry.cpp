/*
 * Compresses one entry into memory as raw deflate data while keeping its CRC and its uncompressed
 * size. Write feeds bytes, Finish closes the stream, and both go through Deflate, which appends to
 * storage that grows on demand. A failure while deflating sticks until Reset, which also readies
 * the same object for the next entry.
 */
#include "quorv/DeflatedEntry.h"

#include <algorithm>
#include <new>

#include <zlib.h>

#include "ZipLevel.h"

namespace TVX::System::CFI {

namespace {

constexpr std::size_t kPieceBytes = 1 << 16;

} // namespace

// deflateEnd may only run on a stream that deflateInit2 set up, which bReady records.
struct DeflatedEntry::Stream {
    z_stream stream{};
    bool bReady = false;
    ~Stream()
    {
        if (bReady) deflateEnd(&stream);
    }
};

DeflatedEntry::DeflatedEntry() : DeflatedEntry(kZipCompressionLevel) {}

DeflatedEntry::DeflatedEntry(int level) : m_stream(new Stream)
{
    // Negative window bits leave out zlib's own header and checksum, as zip entries need.
    m_stream->bReady = deflateInit2(&m_stream->stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    m_bFailed = !m_stream->bReady;
}

DeflatedEntry::~DeflatedEntry() = default;

// Keeps the storage for the next entry; m_nDeflated alone tells how much of it is filled.
void DeflatedEntry::Reset()
{
    m_nDeflated = 0;
    m_crc = 0;
    m_size = 0;
    m_bFinished = false;
    m_bFailed = !m_stream->bReady || deflateReset(&m_stream->stream) != Z_OK;
}

void DeflatedEntry::ReleaseStorage()
{
    Reset();
    // clear() would keep the capacity; the swap gives it back.
    std::vector<char>().swap(m_deflated);
}

bool DeflatedEntry::Write(const char* bytes, std::size_t size)
{
    if (m_bFailed || m_bFinished) return false;
    m_size += size;
    return Deflate(bytes, size, false);
}

bool DeflatedEntry::Finish()
{
    if (m_bFailed || m_bFinished) return !m_bFailed && m_bFinished;
    m_bFinished = Deflate(nullptr, 0, true);
    return m_bFinished;
}

bool DeflatedEntry::Deflate(const char* bytes, std::size_t size, bool bFinish)
{
    z_stream& stream = m_stream->stream;
    try {
        while (size > 0 || bFinish) {
            // zlib counts in uInt, narrower than size_t on 64-bit platforms, so larger input goes
            // in steps of 1 GiB.
            const std::size_t n = std::min<std::size_t>(size, 1u << 30);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
            stream.avail_in = static_cast<uInt>(n);
            // A null buffer would ask zlib for the initial value instead.
            if (n > 0) m_crc = static_cast<std::uint32_t>(crc32(m_crc, stream.next_in, stream.avail_in));
            bytes += n;
            size -= n;
            const int flush = bFinish && size == 0 ? Z_FINISH : Z_NO_FLUSH;
            int result = Z_OK;
            // Goes on while the output room was used up, as zlib may hold more, and when finishing
            // until Z_STREAM_END.
            do {
                // At least a piece of room, the storage doubled when it runs out.
                if (m_deflated.size() - m_nDeflated < kPieceBytes) {
                    // The storage goes from 0 to 65536 bytes, then to 131072 once fewer than 65536
                    // are free.
                    m_deflated.resize(std::max(2 * m_deflated.size(), m_nDeflated + kPieceBytes));
                }
                const std::size_t room = std::min<std::size_t>(m_deflated.size() - m_nDeflated, 1u << 30);
                stream.next_out = reinterpret_cast<Bytef*>(m_deflated.data() + m_nDeflated);
                stream.avail_out = static_cast<uInt>(room);
                result = deflate(&stream, flush);
                m_nDeflated += room - stream.avail_out;
                if (result == Z_STREAM_ERROR) {
                    m_bFailed = true;
                    return false;
                }
            } while (stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
            if (flush == Z_FINISH) break;
        }
    } catch (const std::bad_alloc&) {
        m_bFailed = true;
        return false;
    }
    return true;
}

} // namespace TVX::System::CFI
