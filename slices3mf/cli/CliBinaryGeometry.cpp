#include "Mfg_AM_Shared_CliSliceReader.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/DBC.h"
#include "foundation/Errors.h"
#include "foundation/OrderedWork.h"
#include "quorv/PositionedFile.h"
#include "quorv/Syslog.h"
#include "slices3mf/cli/CliHeader.h"
#include "slices3mf/cli/CliKeywords.h"
#include "slices3mf/cli/CliLayerRuns.h"
#include "slices3mf/cli/CliLayerStore.h"
#include "slices3mf/cli/CliSinglePrecision.h"
#include "slices3mf/cli/CliText.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_CliSliceReader"

namespace TVX::Mfg::AM::Shared {

using namespace Cli;

namespace {

using TVX::System::CFI::PositionedFile;

void AppendOwned(PolylineVector& polylines, IPolyline* pPolyline)
{
    try {
        polylines.push_back(pPolyline);
    } catch (...) {
        FreePolyline(pPolyline);
        throw;
    }
}

// Little-endian fields of binary geometry.
std::uint16_t U16At(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::int16_t I16At(const char* p)
{
    const std::uint16_t bits = U16At(p);
    std::int16_t value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::uint32_t U32At(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::int32_t I32At(const char* p)
{
    const std::uint32_t bits = U32At(p);
    std::int32_t value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

float F32At(const char* p)
{
    const std::uint32_t bits = U32At(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

/// A file value times the unit factor, rounded once to single precision.
double BinaryCoordinate(double units, double value)
{
    return static_cast<double>(RoundToSingle(units * value));
}

/// A coordinate field: 16-bit in the short forms (signed when bSigned),
/// float32 in the long ones.
template <bool bShort>
double FieldAt(const char* p, bool bSigned)
{
    if constexpr (bShort) {
        return bSigned ? static_cast<double>(I16At(p)) : static_cast<double>(U16At(p));
    } else {
        (void)bSigned;
        return F32At(p);
    }
}

/// The value of a layer command's field at p (127: float32, 128: uint16).
double LayerValueAt(std::uint16_t CI, const char* p)
{
    return CI == 127 ? static_cast<double>(F32At(p)) : static_cast<double>(U16At(p));
}

/// Appends count points from consecutive (x, y) field pairs at data; room
/// for them is reserved.
template <bool bShort>
void AppendPoints(const char* data, std::size_t count, double units, bool bSigned, double height,
                  Point3Vector& points)
{
    constexpr std::size_t step = bShort ? 2 : 4;
    for (const char* const end = data + count * 2 * step; data != end; data += 2 * step) {
        points.emplace_back(BinaryCoordinate(units, FieldAt<bShort>(data, bSigned)),
                            BinaryCoordinate(units, FieldAt<bShort>(data + step, bSigned)), height);
    }
}

/// Appends count two-point segments from consecutive (x1, y1, x2, y2) field
/// groups at data; room for them is reserved.
template <bool bShort>
void AppendSegments(const char* data, std::size_t count, double units, bool bSigned, double height,
                    PolylineVector& segments)
{
    constexpr std::size_t step = bShort ? 2 : 4;
    for (const char* const end = data + count * 4 * step; data != end; data += 4 * step) {
        Point3Vector segment;
        segment.reserve(2);
        AppendPoints<bShort>(data, 2, units, bSigned, height, segment);
        segments.push_back(CreatePolyline(segment, false));
    }
}

/// Refuses a count whose items need more than the bytes left.
void CheckCount(std::uint16_t CI, std::int64_t bytes, std::int64_t remaining)
{
    if (bytes > remaining) MFG_RAISE(ErrorCode::Failed, kCountTooLarge, static_cast<int>(CI));
}

void CheckFileSize(std::int64_t size)
{
    if (size > std::numeric_limits<std::int32_t>::max()) MFG_RAISE(ErrorCode::Failed, kTooLarge);
}

/// The size of a binary file opened for its geometry, which the reader can
/// hold.
std::int64_t CheckedFileSize(std::int64_t size)
{
    DBC_ASSERT(size != 0);
    if (size < 0) MFG_RAISE(ErrorCode::Failed, kReadFailed);
    CheckFileSize(size);
    return size;
}

/// Refuses a parse step's offset outside the data.
void CheckOffset(std::uint16_t CI, std::int64_t offset, std::int64_t size)
{
    if (offset < 0 || offset > size) MFG_RAISE(ErrorCode::Failed, kTruncated, static_cast<int>(CI));
}

/// Bytes a run of layers holds at least, and runs per thread: enough runs
/// for threads that finish early to take on more.
constexpr std::int64_t kLeastRunBytes = std::int64_t(1) << 16;
constexpr std::int64_t kRunsPerThread = 8;

/// The bytes of command CI's fixed fields; 0 for an unknown index.
std::size_t CommandFieldBytes(std::uint16_t CI)
{
    switch (CI) {
    case 127: return 4;
    case 128: return 2;
    case 129: return 6;
    case 130: return 12;
    case 131: return 4;
    case 132: return 8;
    default: return 0;
    }
}

/// The bytes of the points or segments after command CI's fields; -1 for
/// a negative count that the command refuses.
std::int64_t CommandItemBytes(std::uint16_t CI, const char* fields)
{
    switch (CI) {
    case 129: return 4 * std::int64_t{U16At(fields + 4)};
    case 130: return I32At(fields + 8) < 0 ? -1 : 8 * std::int64_t{I32At(fields + 8)};
    case 131: return 8 * std::int64_t{U16At(fields + 2)};
    case 132: return 16 * std::max<std::int64_t>(I32At(fields + 4), 0);
    default: return 0;
    }
}

} // namespace

/// The binary geometry from a position up to the end of the data, seen
/// through a window of contiguous bytes: either one block in memory or a
/// file read in chunks into one reused buffer, so a file is never held
/// whole. Positions count bytes from the start of the data.
class CliSliceReader::BinaryBytes {
public:
    /// Bytes a file window holds at most; the longest fixed part of a
    /// command is far shorter.
    static constexpr std::size_t kChunkBytes = std::size_t(1) << 20;

    /// memblock holds the size bytes of the data; 0 <= position <= size.
    BinaryBytes(const char* memblock, std::int64_t position, std::int64_t size)
        : m_pBegin(memblock + position), m_pEnd(memblock + size), m_position(position), m_size(size)
    {
    }
    /// in stands at position of its size bytes.
    BinaryBytes(std::istream& in, std::int64_t position, std::int64_t size)
        : m_pIn(&in), m_buffer(new char[kChunkBytes]), m_position(position), m_size(size)
    {
        m_pBegin = m_pEnd = m_buffer.get();
    }
    /// The bytes of file (size bytes) from position on, read at their offsets.
    BinaryBytes(const PositionedFile& file, std::int64_t position, std::int64_t size)
        : m_pFile(&file), m_buffer(new char[kChunkBytes]), m_position(position), m_size(size)
    {
        m_pBegin = m_pEnd = m_buffer.get();
    }

    std::int64_t Position() const { return m_position; }
    std::int64_t Remaining() const { return m_size - m_position; }
    /// The bytes at the position that the window holds now.
    const char* Data() const { return m_pBegin; }
    std::size_t Available() const { return static_cast<std::size_t>(m_pEnd - m_pBegin); }
    /// Makes at least n (<= kChunkBytes) bytes at the position contiguous;
    /// null when fewer than n remain.
    const char* Require(std::size_t n)
    {
        if (Available() >= n) return m_pBegin;
        if (Remaining() < static_cast<std::int64_t>(n) || !(m_pIn || m_pFile)) return nullptr;
        Refill();
        return m_pBegin;
    }
    /// Passes over n bytes of those available.
    void Skip(std::size_t n)
    {
        m_pBegin += n;
        m_position += static_cast<std::int64_t>(n);
    }
    /// Passes over n (at most Remaining()) bytes of a file read at its
    /// offsets, without reading those the window does not hold.
    void Pass(std::int64_t n)
    {
        if (n <= static_cast<std::int64_t>(Available())) {
            Skip(static_cast<std::size_t>(n));
            return;
        }
        m_position += n;
        m_pBegin = m_pEnd = m_buffer.get();
    }
    /// The n bytes of command CI's fixed fields, passed over; a command cut
    /// short by the end of the data is refused.
    const char* TakeFields(std::uint16_t CI, std::size_t n)
    {
        const char* fields = Require(n);
        if (!fields) MFG_RAISE(ErrorCode::Failed, kTruncated, static_cast<int>(CI));
        Skip(n);
        return fields;
    }
    /// Hands count items of itemBytes each (at most kChunkBytes) of command
    /// CI to decode(data, n) in runs of contiguous bytes, and passes over them.
    template <class Decode>
    void TakeItems(std::uint16_t CI, std::size_t count, std::size_t itemBytes, Decode&& decode)
    {
        while (count > 0) {
            const char* data = Require(itemBytes);
            if (!data) MFG_RAISE(ErrorCode::Failed, kCountTooLarge, static_cast<int>(CI));
            const std::size_t n = std::min(count, Available() / itemBytes);
            decode(data, n);
            Skip(n * itemBytes);
            count -= n;
        }
    }

private:
    /// Keeps the unread bytes of the window and fills the buffer behind them.
    void Refill()
    {
        const std::size_t kept = Available();
        std::memmove(m_buffer.get(), m_pBegin, kept);
        const std::int64_t unread = Remaining() - static_cast<std::int64_t>(kept);
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(kChunkBytes - kept), unread));
        if (!ReadSource(m_buffer.get() + kept, count)) MFG_RAISE(ErrorCode::Failed, kReadFailed);
        m_pBegin = m_buffer.get();
        m_pEnd = m_pBegin + kept + count;
    }

    /// Reads the count bytes after the window's into pTarget.
    bool ReadSource(char* pTarget, std::size_t count)
    {
        if (m_pIn) return static_cast<bool>(m_pIn->read(pTarget, static_cast<std::streamsize>(count)));
        const std::int64_t offset = m_position + static_cast<std::int64_t>(Available());
        return m_pFile->ReadAt(static_cast<std::uint64_t>(offset), pTarget, count) == static_cast<std::int64_t>(count);
    }

    std::istream* m_pIn = nullptr;
    const PositionedFile* m_pFile = nullptr;
    std::unique_ptr<char[]> m_buffer;
    const char* m_pBegin = nullptr;
    const char* m_pEnd = nullptr;
    std::int64_t m_position;
    std::int64_t m_size;
};

void CliSliceReader::ReadBinaryCLIFile()
{
    const unsigned nThreads = OrderedWork::ConfiguredThreads();
    if (nThreads > 1 && ReadCommandRuns(nThreads)) return;
    std::ifstream in(m_path, std::ios::in | std::ios::binary | std::ios::ate);
    if (!in) {
        TVX::syslog << "Unable to open file";
        return;
    }
    const std::int64_t size = CheckedFileSize(static_cast<std::int64_t>(in.tellg()));
    in.seekg(0);
    BinaryBytes bytes(in, 0, size);
    SkipHeader(bytes);
    ReadCommands(bytes);
}

void CliSliceReader::SkipHeader(BinaryBytes& bytes)
{
    // The first "$$HEADEREND" that a "$" starts ends the header; a line feed
    // drops what was collected.
    bool bCollecting = false;
    std::string text;
    while (bytes.Require(1)) {
        const char* data = bytes.Data();
        const std::size_t available = bytes.Available();
        for (std::size_t i = 0; i < available; ++i) {
            const char c = data[i];
            if (c == '$') {
                bCollecting = true;
                text.push_back(c);
            } else if (c == '\n') {
                text.clear();
                bCollecting = false;
            } else if (bCollecting) {
                text.push_back(c);
            }
            if (text.size() == kHeaderEndLength) {
                if (text == kHeaderEnd) {
                    bytes.Skip(i + 1);
                    return;
                }
                text.clear();
                bCollecting = false;
            }
        }
        bytes.Skip(available);
    }
}

void CliSliceReader::ReadGeometryDataFromBinaryFile(std::int32_t offset, std::int64_t size, const char* memblock)
{
    CheckFileSize(size);
    if (memblock == nullptr || offset < 0 || size <= 0) return;
    BinaryBytes bytes(memblock, std::min<std::int64_t>(offset, size), size);
    ReadCommands(bytes);
}

void CliSliceReader::ReadCommands(BinaryBytes& bytes)
{
    // The unit factor and the header cannot change during a parse; they are
    // read once.
    LayerStore layer(*this);
    ReadCommandsInto(bytes, bytes.Position() + bytes.Remaining(), CurrentScale(), layer);
}

template <class Store>
void CliSliceReader::ReadCommandsInto(BinaryBytes& bytes, std::int64_t end, const CoordinateScale& scale, Store& layer)
{
    const double units = scale.units;
    try {
        while (bytes.Position() < end) {
            const char* index = bytes.Require(2);
            if (!index) break;
            const std::uint16_t CI = U16At(index);
            bytes.Skip(2);
            // An index in the last two bytes has no command behind it.
            if (bytes.Remaining() <= 0) break;
            switch (CI) {
            case 127:
            case 128: {
                const char* field = bytes.TakeFields(CI, CI == 127 ? 4 : 2);
                layer.Begin(RequireFiniteHeight(units * LayerValueAt(CI, field)));
                break;
            }
            case 129:
            case 130: {
                IPolyline* polyLine = ReadBinaryPolyline(CI, layer.height, scale, bytes);
                DBC_ASSERT(polyLine != nullptr);
                AppendOwned(layer.polylines, polyLine);
                break;
            }
            case 131:
            case 132: {
                const PolylineVector& vecHatches = layer.hatches;
                DBC_ASSERT_C(vecHatches.empty(), "There must be only one HATCHES tag per layer");
                layer.ReplaceHatches(ReadBinaryHatches(CI, layer.height, scale, bytes));
                DBC_ASSERT(!vecHatches.empty());
                break;
            }
            default:
                MFG_RAISE(ErrorCode::Failed, kWrongCommand);
            }
            layer.Touch();
        }
    } catch (...) {
        layer.Flush();
        throw;
    }
    layer.Flush();
}

bool CliSliceReader::ReadCommandRuns(unsigned nThreads)
{
    // One open file for the header and every run, read at its offsets.
    const PositionedFile file(m_path);
    if (!file.IsOpen()) return false;
    const std::int64_t size = CheckedFileSize(file.GetSize());
    std::vector<std::int64_t> starts;
    {
        BinaryBytes bytes(file, 0, size);
        SkipHeader(bytes);
        const std::int64_t dataStart = bytes.Position();
        const std::int64_t runBytes = std::max<std::int64_t>(kLeastRunBytes, (size - dataStart) / (nThreads * kRunsPerThread));
        starts = FindCommandRuns(bytes, runBytes);
    }
    const CoordinateScale scale = CurrentScale();
    LayerStore store(*this);
    ReadLayerRuns(starts.size(), nThreads, store, [&](std::size_t n, LayerRecorder& recorder) {
        BinaryBytes bytes(file, starts[n], size);
        ReadCommandsInto(bytes, n + 1 < starts.size() ? starts[n + 1] : size, scale, recorder);
    });
    return true;
}

std::vector<std::int64_t> CliSliceReader::FindCommandRuns(BinaryBytes& bytes, std::int64_t runBytes)
{
    // Only the commands' indexes and counts are read. The walk stops at the
    // first command it cannot pass over whole; the run it lies in reads it
    // and meets its error.
    std::vector<std::int64_t> starts{bytes.Position()};
    while (const char* index = bytes.Require(2)) {
        const std::int64_t position = bytes.Position();
        const std::uint16_t CI = U16At(index);
        bytes.Skip(2);
        const std::size_t fieldBytes = CommandFieldBytes(CI);
        if (fieldBytes == 0 || bytes.Remaining() <= 0) break;
        const char* fields = bytes.Require(fieldBytes);
        if (!fields) break;
        const std::int64_t itemBytes = CommandItemBytes(CI, fields);
        bytes.Skip(fieldBytes);
        if (itemBytes < 0 || itemBytes > bytes.Remaining()) break;
        bytes.Pass(itemBytes);
        if ((CI == 127 || CI == 128) && position - starts.back() >= runBytes) starts.push_back(position);
    }
    return starts;
}

void CliSliceReader::ReadLayerDataFromBinaryFile(std::uint16_t CI, double& height, std::int32_t& offset,
                                                 const char* memblock) const
{
    DBC_PRECONDITION((CI == 127 || CI == 128) && memblock != nullptr && offset > 0);
    if ((CI != 127 && CI != 128) || memblock == nullptr || offset < 0) return;
    height = GetUnitOfCliFile() * LayerValueAt(CI, memblock + offset);
    offset += CI == 127 ? 4 : 2;
}

IPolyline* CliSliceReader::ReadPolylineDataFromBinaryFile(std::uint16_t CI, double height, std::int32_t& offset,
                                                          std::int64_t size, const char* memblock) const
{
    DBC_PRECONDITION((CI == 129 || CI == 130) && memblock != nullptr && offset > 0);
    if ((CI != 129 && CI != 130) || memblock == nullptr) return nullptr;
    CheckFileSize(size);
    CheckOffset(CI, offset, size);
    BinaryBytes bytes(memblock, offset, size);
    IPolyline* pPolyline = ReadBinaryPolyline(CI, height, CurrentScale(), bytes);
    offset = static_cast<std::int32_t>(bytes.Position());
    return pPolyline;
}

PolylineVector CliSliceReader::ReadHatchesDataFromBinaryFile(std::uint16_t CI, double height, std::int32_t& offset,
                                                             std::int64_t size, const char* memblock) const
{
    DBC_PRECONDITION((CI == 131 || CI == 132) && memblock != nullptr && offset > 0);
    if ((CI != 131 && CI != 132) || memblock == nullptr) return PolylineVector();
    CheckFileSize(size);
    CheckOffset(CI, offset, size);
    BinaryBytes bytes(memblock, offset, size);
    PolylineVector segments = ReadBinaryHatches(CI, height, CurrentScale(), bytes);
    offset = static_cast<std::int32_t>(bytes.Position());
    return segments;
}

CliSliceReader::CoordinateScale CliSliceReader::CurrentScale() const
{
    return {GetUnitOfCliFile(), HasSignedShortCoordinates(GetMeshedObjectExtremePoints())};
}

IPolyline* CliSliceReader::ReadBinaryPolyline(std::uint16_t CI, double height, const CoordinateScale& scale,
                                              BinaryBytes& bytes)
{
    const bool bShort = CI == 129;
    const char* fields = bytes.TakeFields(CI, bShort ? 6 : 12);
    const std::int64_t count = bShort ? U16At(fields + 4) : I32At(fields + 8);
    if (count < 0) ThrowTooLong();
    const std::size_t pointBytes = bShort ? 4 : 8;
    CheckCount(CI, count * static_cast<std::int64_t>(pointBytes), bytes.Remaining());
    Point3Vector points;
    points.reserve(static_cast<std::size_t>(count));
    bytes.TakeItems(CI, static_cast<std::size_t>(count), pointBytes, [&](const char* data, std::size_t n) {
        if (bShort) {
            AppendPoints<true>(data, n, scale.units, scale.bSignedShort, height, points);
        } else {
            AppendPoints<false>(data, n, scale.units, false, height, points);
        }
    });
    return CreatePolyline(points, false);
}

PolylineVector CliSliceReader::ReadBinaryHatches(std::uint16_t CI, double height, const CoordinateScale& scale,
                                                 BinaryBytes& bytes)
{
    const bool bShort = CI == 131;
    const char* fields = bytes.TakeFields(CI, bShort ? 4 : 8);
    const std::int64_t count = std::max<std::int64_t>(bShort ? U16At(fields + 2) : I32At(fields + 4), 0);
    const std::size_t segmentBytes = bShort ? 8 : 16;
    CheckCount(CI, count * static_cast<std::int64_t>(segmentBytes), bytes.Remaining());
    DBC_ASSERT_AS((2 * count) % 2 == 0, "vecPoints.size() % 2 == 0", "For hatches, the number of points should be even!");
    PolylineVector segments;
    try {
        segments.reserve(static_cast<std::size_t>(count));
        bytes.TakeItems(CI, static_cast<std::size_t>(count), segmentBytes, [&](const char* data, std::size_t n) {
            if (bShort) {
                AppendSegments<true>(data, n, scale.units, scale.bSignedShort, height, segments);
            } else {
                AppendSegments<false>(data, n, scale.units, false, height, segments);
            }
        });
    } catch (...) {
        FreePolylines(segments);
        throw;
    }
    return segments;
}

} // namespace TVX::Mfg::AM::Shared
