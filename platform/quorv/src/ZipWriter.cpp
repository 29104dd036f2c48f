#include "quorv/ZipWriter.h"

#include <cstring>
#include <limits>
#include <vector>

#include <zlib.h>

namespace TVX::System::CFI {

namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50u;
constexpr std::uint32_t kDataDescriptor = 0x08074b50u;
constexpr std::uint32_t kCentralHeader = 0x02014b50u;
constexpr std::uint32_t kEndOfDirectory = 0x06054b50u;
constexpr std::uint16_t kVersion = 20;
/// Sizes and CRC follow the data; the name is UTF-8.
constexpr std::uint16_t kFlags = 0x0008u | 0x0800u;
constexpr std::uint16_t kDeflated = 8;
/// 1980-01-01 00:00, the earliest time zip knows: archives are reproducible.
constexpr std::uint16_t kDosDate = 0x0021u;
constexpr std::uint64_t kLimit32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kMaximumEntries = 65535;
constexpr std::size_t kBufferBytes = 1 << 20;
/// zlib's default trade of speed for size.
constexpr int kCompressionLevel = 6;

void Put16(std::string& out, std::uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void Put32(std::string& out, std::uint64_t value)
{
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

struct Entry {
    std::string name;
    std::uint64_t offset = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;
};

} // namespace

struct ZipWriter::State {
    z_stream stream{};
    bool bStreamReady = false;
    bool bInEntry = false;
    bool bFailed = false;
    std::vector<Entry> entries;
    std::uint64_t offset = 0;
    std::vector<char> buffer = std::vector<char>(kBufferBytes);
    std::size_t nBuffered = 0;
    std::vector<unsigned char> deflated = std::vector<unsigned char>(1 << 16);

    ~State()
    {
        if (bStreamReady) deflateEnd(&stream);
    }
};

ZipWriter::ZipWriter(ReplacementFile& file) : m_file(file), m_state(new State)
{
    if (deflateInit2(&m_state->stream, kCompressionLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        Fail("the compressor cannot start");
        return;
    }
    m_state->bStreamReady = true;
}

ZipWriter::~ZipWriter() = default;

bool ZipWriter::Fail(const std::string& error)
{
    if (m_error.empty()) m_error = error;
    m_state->bFailed = true;
    return false;
}

bool ZipWriter::Flush()
{
    State& state = *m_state;
    if (state.nBuffered == 0) return true;
    const bool bWritten = m_file.Write(state.buffer.data(), state.nBuffered);
    state.nBuffered = 0;
    return bWritten || Fail("the file cannot be written");
}

bool ZipWriter::Emit(const void* bytes, std::size_t size)
{
    State& state = *m_state;
    if (state.bFailed) return false;
    state.offset += size;
    const char* next = static_cast<const char*>(bytes);
    while (size > 0) {
        const std::size_t n = std::min(size, state.buffer.size() - state.nBuffered);
        std::memcpy(state.buffer.data() + state.nBuffered, next, n);
        state.nBuffered += n;
        next += n;
        size -= n;
        if (state.nBuffered == state.buffer.size() && !Flush()) return false;
    }
    return true;
}

bool ZipWriter::BeginEntry(const std::string& name)
{
    State& state = *m_state;
    if (state.bFailed || !EndEntry()) return false;
    if (state.entries.size() == kMaximumEntries) return Fail("more than 65535 entries");
    if (name.size() > 0xFFFF) return Fail("an entry name longer than 65535 bytes");
    if (state.offset > kLimit32) return Fail("an archive larger than 4 GiB");
    state.entries.push_back({name, state.offset, 0, 0, 0});
    std::string header;
    Put32(header, kLocalHeader);
    Put16(header, kVersion);
    Put16(header, kFlags);
    Put16(header, kDeflated);
    Put16(header, 0);
    Put16(header, kDosDate);
    for (int n = 0; n < 3; ++n) Put32(header, 0);
    Put16(header, static_cast<std::uint16_t>(name.size()));
    Put16(header, 0);
    header += name;
    state.bInEntry = true;
    deflateReset(&state.stream);
    return Emit(header.data(), header.size());
}

bool ZipWriter::Deflate(const char* bytes, std::size_t size, bool bFinish)
{
    State& state = *m_state;
    Entry& entry = state.entries.back();
    z_stream& stream = state.stream;
    while (size > 0 || bFinish) {
        const std::size_t n = std::min<std::size_t>(size, 1u << 30);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
        stream.avail_in = static_cast<uInt>(n);
        // A null buffer would ask zlib for the initial value instead.
        if (n > 0) entry.crc = static_cast<std::uint32_t>(crc32(entry.crc, stream.next_in, stream.avail_in));
        bytes += n;
        size -= n;
        const int flush = bFinish && size == 0 ? Z_FINISH : Z_NO_FLUSH;
        int result = Z_OK;
        do {
            stream.next_out = state.deflated.data();
            stream.avail_out = static_cast<uInt>(state.deflated.size());
            result = deflate(&stream, flush);
            if (result == Z_STREAM_ERROR) return Fail("the compressor failed");
            const std::size_t produced = state.deflated.size() - stream.avail_out;
            entry.compressed += produced;
            if (!Emit(state.deflated.data(), produced)) return false;
        } while (stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
        if (flush == Z_FINISH) break;
    }
    return true;
}

bool ZipWriter::Write(const char* bytes, std::size_t size)
{
    State& state = *m_state;
    if (state.bFailed) return false;
    if (!state.bInEntry) return Fail("bytes written outside an entry");
    state.entries.back().size += size;
    return Deflate(bytes, size, false);
}

bool ZipWriter::EndEntry()
{
    State& state = *m_state;
    if (!state.bInEntry) return true;
    state.bInEntry = false;
    if (!Deflate(nullptr, 0, true)) return false;
    const Entry& entry = state.entries.back();
    if (entry.size > kLimit32 || entry.compressed > kLimit32) return Fail("an entry larger than 4 GiB");
    std::string descriptor;
    Put32(descriptor, kDataDescriptor);
    Put32(descriptor, entry.crc);
    Put32(descriptor, entry.compressed);
    Put32(descriptor, entry.size);
    return Emit(descriptor.data(), descriptor.size());
}

bool ZipWriter::Finish()
{
    State& state = *m_state;
    if (state.bFailed || !EndEntry()) return false;
    const std::uint64_t directoryOffset = state.offset;
    std::string directory;
    for (const Entry& entry : state.entries) {
        Put32(directory, kCentralHeader);
        Put16(directory, kVersion);
        Put16(directory, kVersion);
        Put16(directory, kFlags);
        Put16(directory, kDeflated);
        Put16(directory, 0);
        Put16(directory, kDosDate);
        Put32(directory, entry.crc);
        Put32(directory, entry.compressed);
        Put32(directory, entry.size);
        Put16(directory, static_cast<std::uint16_t>(entry.name.size()));
        for (int n = 0; n < 4; ++n) Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, entry.offset);
        directory += entry.name;
    }
    if (directoryOffset + directory.size() > kLimit32) return Fail("an archive larger than 4 GiB");
    std::string end;
    Put32(end, kEndOfDirectory);
    Put16(end, 0);
    Put16(end, 0);
    Put16(end, static_cast<std::uint16_t>(state.entries.size()));
    Put16(end, static_cast<std::uint16_t>(state.entries.size()));
    Put32(end, directory.size());
    Put32(end, directoryOffset);
    Put16(end, 0);
    return Emit(directory.data(), directory.size()) && Emit(end.data(), end.size()) && Flush();
}

} // namespace TVX::System::CFI
