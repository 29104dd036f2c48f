#include "Mfg_AM_Shared_CliSliceReader.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/DBC.h"
#include "foundation/Errors.h"
#include "foundation/OrderedWork.h"
#include "quorv/PositionedFile.h"
#include "slices3mf/cli/CliKeywords.h"
#include "slices3mf/cli/CliLayerRuns.h"
#include "slices3mf/cli/CliLayerStore.h"
#include "slices3mf/cli/CliText.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_CliSliceReader"

namespace TVX::Mfg::AM::Shared {

using namespace Cli;

namespace {

using TVX::System::CFI::PositionedFile;

const char* const kPolyline = "$$POLYLINE";
const char* const kHatches = "$$HATCHES";

/// The value pieces of a geometry line the public parse steps were given:
/// the line's pieces, replaced by those of its value.
class TokenPieces {
public:
    TokenPieces(Pieces& tokens, const char* keyword) : m_tokens(tokens)
    {
        if (tokens.size() < 2) MFG_RAISE(ErrorCode::Failed, kTooFewValues, keyword);
        std::string value;
        value.swap(tokens[1]);
        Split(value, ',', tokens);
    }
    bool HasAtLeast(std::size_t n) const { return m_tokens.size() >= n; }
    std::size_t Count() const { return m_tokens.size(); }
    std::size_t MostPieces() const { return m_tokens.size(); }
    std::string_view Next() { return m_nNext < m_tokens.size() ? std::string_view(m_tokens[m_nNext++]) : std::string_view(); }
    double NextReal() { return ToReal(Next()); }

private:
    Pieces& m_tokens;
    std::size_t m_nNext = 0;
};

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

/// The count of a geometry line's items of nPieces pieces each, which
/// follow nFirst pieces. A count the value cannot hold is refused before
/// anything is made for it.
template <class ValueSource>
std::int64_t ReadItemCount(ValueSource& pieces, std::int64_t nPieces, std::int64_t nFirst, const char* keyword)
{
    const std::int64_t count = ToCount(pieces.Next());
    if (nPieces * count > static_cast<std::int64_t>(pieces.MostPieces()) - nFirst) {
        MFG_RAISE(ErrorCode::Failed, kTooFewValues, keyword);
    }
    return count;
}

/// Reads count items with read. A value with fewer pieces than the items
/// need is refused as too short, before any error of its numbers; the
/// pieces are counted only when a number fails.
template <class ValueSource, class ReadItem>
void ReadItems(ValueSource& pieces, std::int64_t count, std::int64_t nPieces, std::int64_t nFirst,
               const char* keyword, ReadItem&& read)
{
    try {
        for (std::int64_t n = 0; n < count; ++n) read();
    } catch (const std::exception&) {
        if (static_cast<std::int64_t>(pieces.Count()) < nFirst + nPieces * count) {
            MFG_RAISE(ErrorCode::Failed, kTooFewValues, keyword);
        }
        throw;
    }
}

/// The polyline of a "$$POLYLINE" value: id, dir, n, then n pairs x, y.
template <class ValueSource>
void ReadPolyline(ValueSource& pieces, double height, double units, PolylineVector& polylines)
{
    if (!pieces.HasAtLeast(2)) MFG_RAISE(ErrorCode::Failed, kTooFewValues, kPolyline);
    pieces.Next();
    const int dir = ToInt(pieces.Next());
    if (dir < 0 || dir > 2) MFG_RAISE(ErrorCode::Failed, kWrongOrientation);
    const bool solid = dir != 2;
    if (!pieces.HasAtLeast(3)) MFG_RAISE(ErrorCode::Failed, kTooFewValues, kPolyline);
    const std::int64_t count = ReadItemCount(pieces, 2, 3, kPolyline);
    Point3Vector points;
    points.reserve(static_cast<std::size_t>(count));
    ReadItems(pieces, count, 2, 3, kPolyline, [&] {
        const double x = pieces.NextReal();
        const double y = pieces.NextReal();
        points.emplace_back(units * x, units * y, height);
    });
    AppendPolyline(polylines, points, solid);
}

/// The two-point segments of a "$$HATCHES" value: id, n, then n groups of
/// start x, start y, end x, end y.
template <class ValueSource>
void ReadHatches(ValueSource& pieces, double height, double units, PolylineVector& hatches)
{
    if (!pieces.HasAtLeast(2)) MFG_RAISE(ErrorCode::Failed, kTooFewValues, kHatches);
    pieces.Next();
    const std::int64_t count = ReadItemCount(pieces, 4, 2, kHatches);
    DBC_ASSERT_AS((2 * count) % 2 == 0, "vecPoints.size() % 2 == 0", "For hatches, the number of points should be even!");
    ReadItems(pieces, count, 4, 2, kHatches, [&] {
        Point3Vector segment;
        segment.reserve(2);
        for (int nEnd = 0; nEnd < 2; ++nEnd) {
            const double x = pieces.NextReal();
            const double y = pieces.NextReal();
            segment.emplace_back(units * x, units * y, height);
        }
        AppendPolyline(hatches, segment, false);
    });
}

/// Reads lines up to and including the one equal to expected; false when
/// the stream ends first.
bool SkipThrough(LineScanner& lines, std::string_view expected)
{
    std::string_view line;
    while (lines.Next(line)) {
        if (line == expected) return true;
    }
    return false;
}

/// Passes over the header and the "$$GEOMETRYSTART" line after it; raises
/// when one of them is missing.
void SkipToGeometry(LineScanner& lines)
{
    std::string_view line;
    if (!lines.Next(line) || line != kHeaderStart) MFG_RAISE(ErrorCode::Failed, kNoHeaderStart);
    if (!SkipThrough(lines, kHeaderEnd)) MFG_RAISE(ErrorCode::Failed, kNoHeaderEnd);
    if (!lines.Next(line) || line != kGeometryStart) MFG_RAISE(ErrorCode::Failed, kNoGeometryStart);
}

/// The geometry lines from the scanner's position on, each layer's lists
/// stored through layer when the layer ends.
template <class LayerStore>
void ReadGeometryLines(LineScanner& lines, double units, LayerStore& layer)
{
    try {
        std::string_view line;
        std::string_view keyword;
        std::string_view value;
        while (lines.Next(line)) {
            if (line.empty()) continue;
            const bool bKeyword = SplitKeywordLine(line, keyword, value);
            if (bKeyword && keyword == "$$LAYER") {
                if (value.empty()) MFG_RAISE(ErrorCode::Failed, kMissingValue, "$$LAYER");
                layer.Begin(RequireFiniteHeight(units * ToReal(value)));
                continue;
            }
            if (bKeyword && keyword == kPolyline) {
                ValuePieces pieces(value);
                ReadPolyline(pieces, layer.height, units, layer.polylines);
            } else if (bKeyword && keyword == kHatches) {
                ValuePieces pieces(value);
                ReadHatches(pieces, layer.height, units, layer.hatches);
            }
            layer.Touch();
        }
    } catch (...) {
        layer.Flush();
        throw;
    }
    layer.Flush();
}

/// Bytes a run of layers holds at least, and runs per thread: enough runs
/// for threads that finish early to take on more.
constexpr std::uint64_t kLeastRunBytes = std::uint64_t(1) << 16;
constexpr std::uint64_t kRunsPerThread = 8;
constexpr std::size_t kSearchBytes = std::size_t(1) << 16;

/// The first line at or after from that starts a layer and starts before
/// limit; limit when there is none (or the file cannot be read there).
/// from follows the first geometry line.
std::uint64_t FindLayerLine(const PositionedFile& file, std::uint64_t from, std::uint64_t limit)
{
    // A line starts after a line feed.
    const std::string_view pattern("\n$$LAYER/");
    std::vector<char> block(kSearchBytes);
    for (std::uint64_t at = from - 1; at < limit;) {
        const std::int64_t nRead = file.ReadAt(at, block.data(), block.size());
        if (nRead < static_cast<std::int64_t>(pattern.size())) return limit;
        const std::string_view bytes(block.data(), static_cast<std::size_t>(nRead));
        const std::size_t found = bytes.find(pattern);
        if (found != std::string_view::npos) return std::min(limit, at + found + 1);
        at += static_cast<std::uint64_t>(nRead) - (pattern.size() - 1);
    }
    return limit;
}

/// Where the runs of layers start: the first at geometryStart, each later
/// one at a layer line, about an equal share of the bytes apart.
std::vector<std::uint64_t> FindLayerRuns(const PositionedFile& file, std::uint64_t geometryStart, std::uint64_t size,
                                         unsigned nThreads)
{
    std::vector<std::uint64_t> starts{geometryStart};
    if (size <= geometryStart) return starts;
    const std::uint64_t runBytes = std::max(kLeastRunBytes, (size - geometryStart) / (nThreads * kRunsPerThread));
    for (std::uint64_t target = geometryStart + runBytes; target < size; target += runBytes) {
        const std::uint64_t limit = std::min(size, target + runBytes);
        const std::uint64_t start = FindLayerLine(file, target, limit);
        if (start < limit) starts.push_back(start);
    }
    return starts;
}

} // namespace

void CliSliceReader::ReadASCIICLIFile()
{
    DBC_PRECONDITION_AS(GetNumberOfLayers() > 0 && GetUnitOfCliFile() > 0, "m_numOfLayers > 0 && m_units > 0", "");
    // The unit factor cannot change during a parse; it is read once.
    const double units = GetUnitOfCliFile();
    const unsigned nThreads = OrderedWork::ConfiguredThreads();
    if (nThreads > 1) {
        // One open file for the frame and every run, read at its offsets.
        const PositionedFile file(m_path);
        if (file.IsOpen()) {
            const auto size = static_cast<std::uint64_t>(file.GetSize());
            LineScanner lines(file, 0, size);
            SkipToGeometry(lines);
            LayerStore store(*this);
            const std::vector<std::uint64_t> starts = FindLayerRuns(file, lines.Offset(), size, nThreads);
            ReadLayerRuns(starts.size(), nThreads, store, [&](std::size_t n, LayerRecorder& recorder) {
                LineScanner runLines(file, starts[n], n + 1 < starts.size() ? starts[n + 1] : size);
                ReadGeometryLines(runLines, units, recorder);
            });
            return;
        }
    }
    std::ifstream in(m_path, std::ios::in | std::ios::binary);
    if (!in) return;
    LineScanner lines(in);
    SkipToGeometry(lines);
    LayerStore store(*this);
    ReadGeometryLines(lines, units, store);
}

void CliSliceReader::ReadPolylineDataFromASCIIFile(double height, TVX::vector<std::string>& tokens,
                                                   PolylineVector& polylines) const
{
    TokenPieces pieces(tokens, kPolyline);
    ReadPolyline(pieces, height, GetUnitOfCliFile(), polylines);
}

void CliSliceReader::ReadHatchesDataFromASCIIFile(double height, TVX::vector<std::string>& tokens,
                                                  PolylineVector& hatches) const
{
    TokenPieces pieces(tokens, kHatches);
    ReadHatches(pieces, height, GetUnitOfCliFile(), hatches);
}

} // namespace TVX::Mfg::AM::Shared
