#include "quorv/ZipWriter.h"

#include <cstring>
#include <limits>
#include <vector>

#include <zlib.h>

#include "ZipLevel.h"
#include "quorv/DeflatedEntry.h"

namespace TVX::System::CFI {

namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50u;
constexpr std::uint32_t kDataDescriptor = 0x08074b50u;
constexpr std::uint32_t kCentralHeader = 0x02014b50u;
constexpr std::uint32_t kZip64EndOfDirectory = 0x06064b50u;
constexpr std::uint32_t kZip64Locator = 0x07064b50u;
constexpr std::uint32_t kEndOfDirectory = 0x06054b50u;
constexpr std::uint16_t kZip64Extra = 0x0001u;
constexpr std::uint16_t kVersion = 20;
constexpr std::uint16_t kZip64Version = 45;
/// Sizes and CRC follow the data; the name is UTF-8.
constexpr std::uint16_t kFlags = 0x0008u | 0x0800u;
constexpr std::uint16_t kDeflated = 8;
/// 1980-01-01 00:00, the earliest time zip knows: archives are reproducible.
constexpr std::uint16_t kDosDate = 0x0021u;
/// The classic records' marker of a value held by a Zip64 record.
constexpr std::uint32_t kMarker32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint16_t kMarker16 = std::numeric_limits<std::uint16_t>::max();
constexpr std::size_t kBufferBytes = 1 << 20;

void Put16(std::string& out, std::uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void Put32(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void Put64(std::string& out, std::uint64_t value)
{
    for (int shift = 0; shift < 64; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

struct Entry {
    std::string name;
    std::uint64_t offset = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;
    /// The local header holds a Zip64 field: the descriptor's sizes are 8 bytes.
    bool bZip64Sizes = false;
};

} // namespace

struct ZipWriter::State {
    Limits limits;
    z_stream stream{};
    bool bStreamReady = false;
    bool bInEntry = false;
    bool bFailed = false;
    std::vector<Entry> entries;
    std::uint64_t offset = 0;
    std::vector<char> buffer = std::vector<char>(kBufferBytes);
    std::size_t nBuffered = 0;
    std::vector<unsigned char> deflated = std::vector<unsigned char>(1 << 16);

    explicit State(const Limits& l) : limits(l) {}
    ~State()
    {
        if (bStreamReady) deflateEnd(&stream);
    }
    bool IsLarge(std::uint64_t value) const { return value >= limits.nBytes; }
    /// value, or the marker when a Zip64 record holds it.
    std::uint32_t Classic(std::uint64_t value) const
    {
        return IsLarge(value) ? kMarker32 : static_cast<std::uint32_t>(value);
    }
    bool HasLargeSizes(const Entry& entry) const
    {
        return entry.bZip64Sizes || IsLarge(entry.size) || IsLarge(entry.compressed);
    }
    std::string CentralRecord(const Entry& entry) const;
};

ZipWriter::ZipWriter(ReplacementFile& file) : ZipWriter(file, Limits{kMarker16, kMarker32}) {}

ZipWriter::ZipWriter(ReplacementFile& file, const Limits& limits) : m_file(file), m_state(new State(limits))
{
    if (deflateInit2(&m_state->stream, kZipCompressionLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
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
    if (size >= state.buffer.size()) {
        // Bulk bytes go to the file as they are, without a copy.
        return Flush() && (m_file.Write(next, size) || Fail("the file cannot be written"));
    }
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

bool ZipWriter::StartEntry(const std::string& name, bool bZip64Sizes)
{
    State& state = *m_state;
    if (state.bFailed || !EndEntry()) return false;
    if (name.size() > 0xFFFF) return Fail("an entry name longer than 65535 bytes");
    state.entries.push_back({name, state.offset, 0, 0, 0, bZip64Sizes});
    std::string header;
    Put32(header, kLocalHeader);
    Put16(header, bZip64Sizes ? kZip64Version : kVersion);
    Put16(header, kFlags);
    Put16(header, kDeflated);
    Put16(header, 0);
    Put16(header, kDosDate);
    // CRC and sizes follow the data; a Zip64 field says they are 8 bytes there.
    Put32(header, 0);
    Put32(header, bZip64Sizes ? kMarker32 : 0);
    Put32(header, bZip64Sizes ? kMarker32 : 0);
    Put16(header, static_cast<std::uint16_t>(name.size()));
    Put16(header, bZip64Sizes ? 20 : 0);
    header += name;
    if (bZip64Sizes) {
        Put16(header, kZip64Extra);
        Put16(header, 16);
        Put64(header, 0);
        Put64(header, 0);
    }
    return Emit(header.data(), header.size());
}

bool ZipWriter::BeginEntry(const std::string& name)
{
    if (!StartEntry(name, false)) return false;
    m_state->bInEntry = true;
    deflateReset(&m_state->stream);
    return true;
}

bool ZipWriter::AppendDeflated(const std::string& name, const DeflatedEntry& deflated)
{
    State& state = *m_state;
    if (state.bFailed) return false;
    if (!deflated.IsFinished()) return Fail("an entry appended before its compression ended");
    const std::uint64_t nCompressed = deflated.DeflatedSize();
    if (!StartEntry(name, state.IsLarge(deflated.Size()) || state.IsLarge(nCompressed))) return false;
    Entry& entry = state.entries.back();
    entry.crc = deflated.Crc();
    entry.size = deflated.Size();
    entry.compressed = nCompressed;
    return Emit(deflated.Deflated(), deflated.DeflatedSize()) && WriteDescriptor();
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
    return Deflate(nullptr, 0, true) && WriteDescriptor();
}

bool ZipWriter::WriteDescriptor()
{
    State& state = *m_state;
    const Entry& entry = state.entries.back();
    // A streamed entry that outgrew the classic sizes has 8-byte sizes in its
    // descriptor, as its central record's Zip64 field tells.
    const bool bLarge = state.HasLargeSizes(entry);
    std::string descriptor;
    Put32(descriptor, kDataDescriptor);
    Put32(descriptor, entry.crc);
    if (bLarge) {
        Put64(descriptor, entry.compressed);
        Put64(descriptor, entry.size);
    } else {
        Put32(descriptor, static_cast<std::uint32_t>(entry.compressed));
        Put32(descriptor, static_cast<std::uint32_t>(entry.size));
    }
    return Emit(descriptor.data(), descriptor.size());
}

std::string ZipWriter::State::CentralRecord(const Entry& entry) const
{
    const bool bLargeSizes = HasLargeSizes(entry);
    const bool bLargeOffset = IsLarge(entry.offset);
    std::string extra;
    if (bLargeSizes) {
        Put64(extra, entry.size);
        Put64(extra, entry.compressed);
    }
    if (bLargeOffset) Put64(extra, entry.offset);
    const std::uint16_t version = extra.empty() ? kVersion : kZip64Version;
    std::string record;
    Put32(record, kCentralHeader);
    Put16(record, version);
    Put16(record, version);
    Put16(record, kFlags);
    Put16(record, kDeflated);
    Put16(record, 0);
    Put16(record, kDosDate);
    Put32(record, entry.crc);
    Put32(record, bLargeSizes ? kMarker32 : static_cast<std::uint32_t>(entry.compressed));
    Put32(record, bLargeSizes ? kMarker32 : static_cast<std::uint32_t>(entry.size));
    Put16(record, static_cast<std::uint16_t>(entry.name.size()));
    Put16(record, static_cast<std::uint16_t>(extra.empty() ? 0 : extra.size() + 4));
    for (int n = 0; n < 3; ++n) Put16(record, 0);
    Put32(record, 0);
    Put32(record, Classic(entry.offset));
    record += entry.name;
    if (!extra.empty()) {
        Put16(record, kZip64Extra);
        Put16(record, static_cast<std::uint16_t>(extra.size()));
        record += extra;
    }
    return record;
}

bool ZipWriter::EndRecords(std::uint64_t directoryOffset, std::uint64_t directorySize)
{
    const State& state = *m_state;
    const std::uint64_t nEntries = state.entries.size();
    const bool bManyEntries = nEntries >= state.limits.nEntries;
    std::string end;
    if (bManyEntries || state.IsLarge(directoryOffset) || state.IsLarge(directorySize)) {
        const std::uint64_t zip64Offset = state.offset;
        Put32(end, kZip64EndOfDirectory);
        // The record's size after this field.
        Put64(end, 44);
        Put16(end, kZip64Version);
        Put16(end, kZip64Version);
        Put32(end, 0);
        Put32(end, 0);
        Put64(end, nEntries);
        Put64(end, nEntries);
        Put64(end, directorySize);
        Put64(end, directoryOffset);
        Put32(end, kZip64Locator);
        Put32(end, 0);
        Put64(end, zip64Offset);
        Put32(end, 1);
    }
    const std::uint16_t nClassic = bManyEntries ? kMarker16 : static_cast<std::uint16_t>(nEntries);
    Put32(end, kEndOfDirectory);
    Put16(end, 0);
    Put16(end, 0);
    Put16(end, nClassic);
    Put16(end, nClassic);
    Put32(end, state.Classic(directorySize));
    Put32(end, state.Classic(directoryOffset));
    Put16(end, 0);
    return Emit(end.data(), end.size());
}

bool ZipWriter::Finish()
{
    State& state = *m_state;
    if (state.bFailed || !EndEntry()) return false;
    const std::uint64_t directoryOffset = state.offset;
    std::string directory;
    for (const Entry& entry : state.entries) {
        directory += state.CentralRecord(entry);
        if (directory.size() >= kBufferBytes && !Emit(directory.data(), directory.size())) return false;
        if (directory.size() >= kBufferBytes) directory.clear();
    }
    if (!Emit(directory.data(), directory.size())) return false;
    return EndRecords(directoryOffset, state.offset - directoryOffset) && Flush();
}

} // namespace TVX::System::CFI
