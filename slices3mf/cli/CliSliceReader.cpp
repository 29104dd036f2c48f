#include "Mfg_AM_Shared_CliSliceReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <stdexcept>

#include "foundation/DBC.h"
#include "foundation/Errors.h"
#include "quorv/Syslog.h"
#include "quorv/Threading.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_CliSliceReader"

namespace TVX {
namespace Mfg {
namespace AM {
namespace Shared {

namespace {

/// Serialises the accessors of every reader in the process.
TVX::System::Threading::Mutex CliReaderMutex;

using Lock = TVX::System::Threading::MutexLock;

template <class T>
T CopyLocked(const T& value)
{
    Lock lock(CliReaderMutex);
    return value;
}

template <class T>
void AssignLocked(T& target, const T& value)
{
    Lock lock(CliReaderMutex);
    target = value;
}
using Pieces = TVX::vector<std::string>;

const char* const kHeaderStart = "$$HEADERSTART";
const char* const kHeaderEnd = "$$HEADEREND";
const std::size_t kHeaderEndLength = 11;
const char* const kGeometryStart = "$$GEOMETRYSTART";

const char* const kOpenFailed = "Error in opening the file";
const char* const kNoHeaderStart = "Could not find $$HEADERSTART Tag";
const char* const kNoHeaderEnd = "Could not find $$HEADEREND Tag";
const char* const kNoGeometryStart = "Could not find $$GEOMETRYSTART Tag";
const char* const kWrongOrientation = "Incorrect Orientation Value. Should be 0 or 1 or 2";
const char* const kWrongCommand = "Wrong Command Index";
const char* const kMissingValue = "Missing value in %s line";
const char* const kTooFewValues = "Too few values in %s line";
const char* const kHeightNotFinite = "Layer height is not a finite number";
const char* const kTooLarge = "CLI file too large: 2 GB or more";
const char* const kReadFailed = "Error in reading the file";
const char* const kTruncated = "Truncated command %d in CLI file";
const char* const kCountTooLarge = "Count of command %d exceeds the remaining data of the CLI file";

/// The standard length error of a vector asked for a negative count.
[[noreturn]] void ThrowTooLong()
{
    throw std::length_error("vector<T> too long");
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/// Where the number of a piece starts: white space and one '+' skipped
/// (nullptr for a sign that from_chars would misread).
const char* NumberStart(const char* p, const char* end, bool& bFallback)
{
    while (p < end && IsBlank(*p)) ++p;
    bFallback = false;
    if (p < end && *p == '+') {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) return nullptr;
    }
    const char* digits = (p < end && *p == '-') ? p + 1 : p;
    if (end - digits >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) bFallback = true;
    return p;
}

/// A signed 32-bit decimal from the start of piece, as std::stoi reads it.
int ToInt(const std::string& piece)
{
    bool bFallback = false;
    const char* end = piece.data() + piece.size();
    const char* p = NumberStart(piece.data(), end, bFallback);
    int value = 0;
    const auto result = p ? std::from_chars(p, end, value) : std::from_chars_result{end, std::errc::invalid_argument};
    if (result.ec == std::errc::result_out_of_range) throw std::out_of_range("stoi argument out of range");
    if (result.ec != std::errc()) throw std::invalid_argument("invalid stoi argument");
    return value;
}

/// A double from the start of piece, as std::stod reads it.
double ToReal(const std::string& piece)
{
    bool bFallback = false;
    const char* end = piece.data() + piece.size();
    const char* p = NumberStart(piece.data(), end, bFallback);
    if (bFallback) {
        try {
            return std::stod(piece);
        } catch (const std::out_of_range&) {
            throw std::out_of_range("stod argument out of range");
        } catch (const std::invalid_argument&) {
            throw std::invalid_argument("invalid stod argument");
        }
    }
    double value = 0.0;
    const auto result = p ? std::from_chars(p, end, value) : std::from_chars_result{end, std::errc::invalid_argument};
    if (result.ec == std::errc::result_out_of_range) throw std::out_of_range("stod argument out of range");
    if (result.ec != std::errc()) throw std::invalid_argument("invalid stod argument");
    return value;
}

/// Splits text at every delimiter into pieces, reusing their storage. Text
/// without the delimiter gives no pieces; an empty last piece is dropped.
void Split(const std::string& text, char delimiter, Pieces& pieces)
{
    std::size_t count = 0;
    auto put = [&](std::size_t start, std::size_t length) {
        if (count < pieces.size()) {
            pieces[count].assign(text, start, length);
        } else {
            pieces.emplace_back(text, start, length);
        }
        ++count;
    };
    if (text.find(delimiter) != std::string::npos) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = text.find(delimiter, start);
            if (end == std::string::npos) {
                if (start < text.size()) put(start, text.size() - start);
                break;
            }
            put(start, end - start);
            start = end + 1;
        }
    }
    pieces.resize(count);
}

/// Replaces the pieces of a geometry line by the numbers of its value,
/// refusing a line with fewer than two of them.
void SplitGeometryValue(Pieces& tokens, const char* keyword)
{
    if (tokens.size() < 2) MFG_RAISE(ErrorCode::Failed, kTooFewValues, keyword);
    std::string value;
    value.swap(tokens[1]);
    Split(value, ',', tokens);
    if (tokens.size() < 2) MFG_RAISE(ErrorCode::Failed, kTooFewValues, keyword);
}

/// An item count of a geometry line; a negative one keeps the container's
/// length error.
std::int64_t ToCount(const std::string& piece)
{
    const int n = ToInt(piece);
    if (n < 0) ThrowTooLong();
    return n;
}

/// The value piece of a keyword line; a missing or empty one is refused.
const std::string& RequireValue(const Pieces& pieces)
{
    if (pieces.size() < 2 || pieces[1].empty()) MFG_RAISE(ErrorCode::Failed, kMissingValue, pieces[0].c_str());
    return pieces[1];
}

/// The next line without its line feed and a carriage return before it.
bool ReadTextLine(std::istream& in, std::string& line)
{
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

/// Like ReadTextLine; with bStopAtHeaderEnd, a line that starts with
/// "$$HEADEREND" ends right there, so binary data after it is never read.
bool ReadHeaderLine(std::istream& in, std::string& line, bool bStopAtHeaderEnd)
{
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    bool bAny = false;
    for (int c = buffer->sbumpc(); c != std::char_traits<char>::eof(); c = buffer->sbumpc()) {
        bAny = true;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
        if (bStopAtHeaderEnd && line.size() == kHeaderEndLength && line == kHeaderEnd) return true;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return bAny;
}

/// A layer height becomes a map key, so it must be a finite number.
double RequireFiniteHeight(double height)
{
    if (!std::isfinite(height)) MFG_RAISE(ErrorCode::Failed, kHeightNotFinite);
    return height;
}

/// Appends a new polyline to polylines, releasing it if the append fails.
void AppendPolyline(PolylineVector& polylines, Point3Vector& points, bool solid)
{
    polylines.push_back(nullptr);
    try {
        polylines.back() = CreatePolyline(points, solid);
    } catch (...) {
        polylines.pop_back();
        throw;
    }
}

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
    return static_cast<double>(static_cast<float>(units * value));
}

/// A coordinate field: uint16 in the short forms, float32 in the long ones.
template <bool bShort>
double FieldAt(const char* p)
{
    if constexpr (bShort) {
        return U16At(p);
    } else {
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
void AppendPoints(const char* data, std::size_t count, double units, double height, Point3Vector& points)
{
    constexpr std::size_t step = bShort ? 2 : 4;
    for (const char* const end = data + count * 2 * step; data != end; data += 2 * step) {
        points.emplace_back(BinaryCoordinate(units, FieldAt<bShort>(data)),
                            BinaryCoordinate(units, FieldAt<bShort>(data + step)), height);
    }
}

/// Appends count two-point segments from consecutive (x1, y1, x2, y2) field
/// groups at data; room for them is reserved.
template <bool bShort>
void AppendSegments(const char* data, std::size_t count, double units, double height, PolylineVector& segments)
{
    constexpr std::size_t step = bShort ? 2 : 4;
    for (const char* const end = data + count * 4 * step; data != end; data += 4 * step) {
        Point3Vector segment;
        segment.reserve(2);
        AppendPoints<bShort>(data, 2, units, height, segment);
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

/// Refuses a parse step's offset outside the data.
void CheckOffset(std::uint16_t CI, std::int64_t offset, std::int64_t size)
{
    if (offset < 0 || offset > size) MFG_RAISE(ErrorCode::Failed, kTruncated, static_cast<int>(CI));
}

void ReleaseMap(HeightPolylineMap map)
{
    for (auto& entry : map) FreePolylines(entry.second);
}

} // namespace

/// The lists of the layer being read. They reach the reader's maps once,
/// when the layer ends (or the parse stops); a layer's entry exists from its
/// first line on. Polylines not yet stored are released on destruction.
class CliSliceReader::LayerStore {
public:
    explicit LayerStore(CliSliceReader& reader) : m_reader(reader) {}
    ~LayerStore()
    {
        FreePolylines(polylines);
        FreePolylines(hatches);
    }
    LayerStore(const LayerStore&) = delete;
    LayerStore& operator=(const LayerStore&) = delete;

    /// A new layer at height (finite); the previous one is stored.
    void Begin(double layerHeight)
    {
        Flush();
        height = layerHeight;
        m_bPending = true;
    }
    /// The current layer has had a line or command.
    void Touch() { m_bPending = true; }
    void ReplaceHatches(PolylineVector replacement)
    {
        FreePolylines(hatches);
        hatches.swap(replacement);
    }
    void Flush()
    {
        if (!m_bPending) return;
        // A height stored earlier in this parse was filled by this parse;
        // its polylines are in no other hands yet.
        const bool bReplacesOwn = !m_stored.insert(height).second;
        m_reader.StoreLayer(height, polylines, hatches, bReplacesOwn);
        m_bPending = false;
    }

    double height = 0.0;
    PolylineVector polylines;
    PolylineVector hatches;

private:
    CliSliceReader& m_reader;
    bool m_bPending = false;
    std::set<double> m_stored;
};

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
        if (Remaining() < static_cast<std::int64_t>(n) || !m_pIn) return nullptr;
        Refill();
        return m_pBegin;
    }
    /// Passes over n bytes of those available.
    void Skip(std::size_t n)
    {
        m_pBegin += n;
        m_position += static_cast<std::int64_t>(n);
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
        if (!m_pIn->read(m_buffer.get() + kept, static_cast<std::streamsize>(count))) {
            MFG_RAISE(ErrorCode::Failed, kReadFailed);
        }
        m_pBegin = m_buffer.get();
        m_pEnd = m_pBegin + kept + count;
    }

    std::istream* m_pIn = nullptr;
    std::unique_ptr<char[]> m_buffer;
    const char* m_pBegin = nullptr;
    const char* m_pEnd = nullptr;
    std::int64_t m_position;
    std::int64_t m_size;
};

void* CliSliceReader::operator new(std::size_t size) { return TVX::Memory::CppMemory::allocate(size); }
void* CliSliceReader::operator new[](std::size_t size) { return TVX::Memory::CppMemory::allocate(size); }
void* CliSliceReader::operator new(std::size_t size, int) { return TVX::Memory::CppMemory::allocate(size); }
void* CliSliceReader::operator new[](std::size_t size, int) { return TVX::Memory::CppMemory::allocate(size); }
void* CliSliceReader::operator new(std::size_t size, const char*, int)
{
    return TVX::Memory::CppMemory::allocate(size);
}
void* CliSliceReader::operator new(std::size_t, void* place) noexcept { return place; }
void CliSliceReader::operator delete(void* pointer) noexcept { TVX::Memory::CppMemory::free(pointer); }
void CliSliceReader::operator delete[](void* pointer) noexcept { TVX::Memory::CppMemory::free(pointer); }
void CliSliceReader::operator delete(void* pointer, int) noexcept { TVX::Memory::CppMemory::free(pointer); }
void CliSliceReader::operator delete[](void* pointer, int) noexcept { TVX::Memory::CppMemory::free(pointer); }
void CliSliceReader::operator delete(void* pointer, const char*, int) noexcept
{
    TVX::Memory::CppMemory::free(pointer);
}
void CliSliceReader::operator delete(void*, void*) noexcept {}

CliSliceReader::CliSliceReader(std::string path) : m_path(std::move(path)) {}

CliSliceReader::CliSliceReader(const CliSliceReader& other) = default;

CliSliceReader& CliSliceReader::operator=(const CliSliceReader& other) = default;

CliSliceReader::CliSliceReader(CliSliceReader&& other) noexcept
    : m_mapPolylines(std::move(other.m_mapPolylines)),
      m_mapHatches(std::move(other.m_mapHatches)),
      m_bASCII(other.m_bASCII),
      m_numOfLayers(other.m_numOfLayers),
      m_units(other.m_units),
      m_path(std::move(other.m_path)),
      m_extremePoints(std::move(other.m_extremePoints))
{
    other.m_mapPolylines.clear();
    other.m_mapHatches.clear();
    other.m_path.clear();
    other.m_extremePoints.clear();
}

CliSliceReader& CliSliceReader::operator=(CliSliceReader&& other) noexcept
{
    if (this == &other) return *this;
    m_mapPolylines = std::move(other.m_mapPolylines);
    m_mapHatches = std::move(other.m_mapHatches);
    m_bASCII = other.m_bASCII;
    m_numOfLayers = other.m_numOfLayers;
    m_units = other.m_units;
    m_path = std::move(other.m_path);
    m_extremePoints = std::move(other.m_extremePoints);
    other.m_mapPolylines.clear();
    other.m_mapHatches.clear();
    other.m_path.clear();
    other.m_extremePoints.clear();
    return *this;
}

CliSliceReader::~CliSliceReader() = default;

LayerVector CliSliceReader::Read(CONTOUR_TYPE type) const
{
    HeightPolylineMap map;
    switch (type) {
    case CONTOUR_TYPE::POLYLINES: map = GetMapForPolylines(); break;
    case CONTOUR_TYPE::ONLY_POLYLINES: map = GetMapForOnlyPolylines(); break;
    case CONTOUR_TYPE::HATCHES: map = GetMapForHatches(); break;
    default: break;
    }
    LayerVector layers = CreateLayers(map);
    DBC_POSTCONDITION(!layers.empty());
    return layers;
}

HeightPolylineMap CliSliceReader::GetMapForHatches() const
{
    return CopyLocked(m_mapHatches);
}

HeightPolylineMap CliSliceReader::GetMapForOnlyPolylines() const
{
    return CopyLocked(m_mapPolylines);
}

HeightPolylineMap CliSliceReader::GetMapForPolylines() const
{
    Lock lock(CliReaderMutex);
    HeightPolylineMap map = m_mapPolylines;
    for (const auto& [height, hatches] : m_mapHatches) {
        PolylineVector& polylines = map[height];
        polylines.insert(polylines.end(), hatches.begin(), hatches.end());
    }
    return map;
}

Point3Vector CliSliceReader::GetMeshedObjectExtremePoints() const
{
    return CopyLocked(m_extremePoints);
}

std::int32_t CliSliceReader::GetNumberOfLayers() const
{
    return CopyLocked(m_numOfLayers);
}

double CliSliceReader::GetUnitOfCliFile() const
{
    return CopyLocked(m_units);
}

bool CliSliceReader::IsCLIFileASCII() const
{
    return CopyLocked(m_bASCII);
}

void CliSliceReader::SetCLIFileFormat(bool bASCII)
{
    AssignLocked(m_bASCII, bASCII);
}

void CliSliceReader::SetMapForHatches(double height, const PolylineVector& hatches)
{
    Lock lock(CliReaderMutex);
    m_mapHatches[height] = hatches;
}

void CliSliceReader::SetMapForOnlyPolylines(double height, const PolylineVector& polylines)
{
    Lock lock(CliReaderMutex);
    m_mapPolylines[height] = polylines;
}

void CliSliceReader::SetMeshedObjectExtremePoints(const Point3Vector& points)
{
    AssignLocked(m_extremePoints, points);
}

void CliSliceReader::SetNumberOFLayers(std::int32_t numOfLayers)
{
    AssignLocked(m_numOfLayers, numOfLayers);
}

void CliSliceReader::SetUnitOfCLIFile(double units)
{
    AssignLocked(m_units, units);
}

void CliSliceReader::StoreLayer(double height, PolylineVector& polylines, PolylineVector& hatches,
                                bool releaseReplaced)
{
    Lock lock(CliReaderMutex);
    PolylineVector& storedPolylines = m_mapPolylines[height];
    PolylineVector& storedHatches = m_mapHatches[height];
    if (releaseReplaced) {
        FreePolylines(storedPolylines);
        FreePolylines(storedHatches);
    }
    storedPolylines.swap(polylines);
    storedHatches.swap(hatches);
    polylines.clear();
    hatches.clear();
}

void CliSliceReader::ReadHeaderCard()
{
    std::ifstream in(m_path, std::ios::in | std::ios::binary);
    if (!in) MFG_RAISE(ErrorCode::Failed, kOpenFailed);
    std::string line;
    if (!ReadHeaderLine(in, line, false) || line != kHeaderStart) MFG_RAISE(ErrorCode::Failed, kNoHeaderStart);
    Pieces pieces;
    while (ReadHeaderLine(in, line, !IsCLIFileASCII())) {
        if (line == kHeaderEnd) break;
        if (line == "$$ASCII") {
            SetCLIFileFormat(true);
            continue;
        }
        if (line == "$$BINARY") {
            SetCLIFileFormat(false);
            continue;
        }
        Split(line, '/', pieces);
        if (pieces.empty()) continue;
        const std::string& keyword = pieces[0];
        if (keyword == "$$LAYERS") {
            SetNumberOFLayers(ToInt(RequireValue(pieces)));
        } else if (keyword == "$$UNITS") {
            SetUnitOfCLIFile(ToReal(RequireValue(pieces)));
        } else if (keyword == "$$DIMENSION" && pieces.size() >= 2) {
            const std::string value = pieces[1];
            Split(value, ',', pieces);
            if (pieces.size() != 6) continue;
            Point3Vector points;
            points.emplace_back(ToReal(pieces[0]), ToReal(pieces[1]), ToReal(pieces[2]));
            points.emplace_back(ToReal(pieces[3]), ToReal(pieces[4]), ToReal(pieces[5]));
            SetMeshedObjectExtremePoints(points);
        }
    }
}

void CliSliceReader::ReadASCIICLIFile()
{
    DBC_PRECONDITION_AS(GetNumberOfLayers() > 0 && GetUnitOfCliFile() > 0, "m_numOfLayers > 0 && m_units > 0", "");
    std::ifstream in(m_path, std::ios::in | std::ios::binary);
    if (!in) return;
    std::string line;
    if (!ReadTextLine(in, line) || line != kHeaderStart) MFG_RAISE(ErrorCode::Failed, kNoHeaderStart);
    bool bHeaderEnd = false;
    while (!bHeaderEnd && ReadTextLine(in, line)) bHeaderEnd = line == kHeaderEnd;
    if (!bHeaderEnd) MFG_RAISE(ErrorCode::Failed, kNoHeaderEnd);
    if (!ReadTextLine(in, line) || line != kGeometryStart) MFG_RAISE(ErrorCode::Failed, kNoGeometryStart);

    LayerStore layer(*this);
    Pieces pieces;
    try {
        while (ReadTextLine(in, line)) {
            if (line.empty()) continue;
            Split(line, '/', pieces);
            const std::string* keyword = pieces.empty() ? nullptr : &pieces[0];
            if (keyword && *keyword == "$$LAYER") {
                layer.Begin(RequireFiniteHeight(GetUnitOfCliFile() * ToReal(RequireValue(pieces))));
                continue;
            }
            if (keyword && *keyword == "$$POLYLINE") {
                ReadPolylineDataFromASCIIFile(layer.height, pieces, layer.polylines);
            } else if (keyword && *keyword == "$$HATCHES") {
                ReadHatchesDataFromASCIIFile(layer.height, pieces, layer.hatches);
            }
            layer.Touch();
        }
    } catch (...) {
        layer.Flush();
        throw;
    }
    layer.Flush();
}

void CliSliceReader::ReadPolylineDataFromASCIIFile(double height, TVX::vector<std::string>& tokens,
                                                   PolylineVector& polylines) const
{
    const char* const keyword = "$$POLYLINE";
    SplitGeometryValue(tokens, keyword);
    const int dir = ToInt(tokens[1]);
    if (dir < 0 || dir > 2) MFG_RAISE(ErrorCode::Failed, kWrongOrientation);
    const bool solid = dir != 2;
    if (tokens.size() < 3) MFG_RAISE(ErrorCode::Failed, kTooFewValues, keyword);
    const std::int64_t count = ToCount(tokens[2]);
    if (2 * count > static_cast<std::int64_t>(tokens.size()) - 3) MFG_RAISE(ErrorCode::Failed, kTooFewValues, keyword);
    const double units = GetUnitOfCliFile();
    Point3Vector points;
    points.reserve(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        const double x = ToReal(tokens[3 + 2 * i]);
        const double y = ToReal(tokens[4 + 2 * i]);
        points.emplace_back(units * x, units * y, height);
    }
    AppendPolyline(polylines, points, solid);
}

void CliSliceReader::ReadHatchesDataFromASCIIFile(double height, TVX::vector<std::string>& tokens,
                                                  PolylineVector& hatches) const
{
    const char* const keyword = "$$HATCHES";
    SplitGeometryValue(tokens, keyword);
    const std::int64_t count = ToCount(tokens[1]);
    if (4 * count > static_cast<std::int64_t>(tokens.size()) - 2) MFG_RAISE(ErrorCode::Failed, kTooFewValues, keyword);
    DBC_ASSERT_AS((2 * count) % 2 == 0, "vecPoints.size() % 2 == 0", "For hatches, the number of points should be even!");
    const double units = GetUnitOfCliFile();
    for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) {
        const std::size_t first = 2 + 4 * k;
        Point3Vector segment;
        segment.reserve(2);
        segment.emplace_back(units * ToReal(tokens[first]), units * ToReal(tokens[first + 1]), height);
        segment.emplace_back(units * ToReal(tokens[first + 2]), units * ToReal(tokens[first + 3]), height);
        AppendPolyline(hatches, segment, false);
    }
}

void CliSliceReader::ReadBinaryCLIFile()
{
    std::ifstream in(m_path, std::ios::in | std::ios::binary | std::ios::ate);
    if (!in) {
        TVX::syslog << "Unable to open file";
        return;
    }
    const std::int64_t size = static_cast<std::int64_t>(in.tellg());
    DBC_ASSERT(size != 0);
    if (size < 0) MFG_RAISE(ErrorCode::Failed, kReadFailed);
    CheckFileSize(size);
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
    // The unit factor cannot change during a parse; it is read once.
    const double units = GetUnitOfCliFile();
    LayerStore layer(*this);
    try {
        while (const char* index = bytes.Require(2)) {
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
                IPolyline* polyLine = ReadBinaryPolyline(CI, layer.height, units, bytes);
                DBC_ASSERT(polyLine != nullptr);
                AppendOwned(layer.polylines, polyLine);
                break;
            }
            case 131:
            case 132: {
                const PolylineVector& vecHatches = layer.hatches;
                DBC_ASSERT_C(vecHatches.empty(), "There must be only one HATCHES tag per layer");
                layer.ReplaceHatches(ReadBinaryHatches(CI, layer.height, units, bytes));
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
    IPolyline* pPolyline = ReadBinaryPolyline(CI, height, GetUnitOfCliFile(), bytes);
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
    PolylineVector segments = ReadBinaryHatches(CI, height, GetUnitOfCliFile(), bytes);
    offset = static_cast<std::int32_t>(bytes.Position());
    return segments;
}

IPolyline* CliSliceReader::ReadBinaryPolyline(std::uint16_t CI, double height, double units, BinaryBytes& bytes)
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
            AppendPoints<true>(data, n, units, height, points);
        } else {
            AppendPoints<false>(data, n, units, height, points);
        }
    });
    return CreatePolyline(points, false);
}

PolylineVector CliSliceReader::ReadBinaryHatches(std::uint16_t CI, double height, double units, BinaryBytes& bytes)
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
                AppendSegments<true>(data, n, units, height, segments);
            } else {
                AppendSegments<false>(data, n, units, height, segments);
            }
        });
    } catch (...) {
        FreePolylines(segments);
        throw;
    }
    return segments;
}

std::unique_ptr<ISliceReader> CreateCliReader(const std::string& cliFilePath)
{
    DBC_PRECONDITION(!cliFilePath.empty());
    std::unique_ptr<CliSliceReader> reader(new CliSliceReader(cliFilePath));
    try {
        reader->ReadHeaderCard();
        if (reader->IsCLIFileASCII()) {
            reader->ReadASCIICLIFile();
        } else {
            reader->ReadBinaryCLIFile();
        }
    } catch (...) {
        ReleaseMap(reader->GetMapForOnlyPolylines());
        ReleaseMap(reader->GetMapForHatches());
        throw;
    }
    return reader;
}

} // namespace Shared
} // namespace AM
} // namespace Mfg
} // namespace TVX
