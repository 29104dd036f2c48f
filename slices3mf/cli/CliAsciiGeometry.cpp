#include "Mfg_AM_Shared_CliSliceReader.h"

#include <fstream>
#include <string>

#include "foundation/DBC.h"
#include "foundation/Errors.h"
#include "slices3mf/cli/CliKeywords.h"
#include "slices3mf/cli/CliLayerStore.h"
#include "slices3mf/cli/CliText.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_CliSliceReader"

namespace TVX {
namespace Mfg {
namespace AM {
namespace Shared {

using namespace Cli;

namespace {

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

} // namespace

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

} // namespace Shared
} // namespace AM
} // namespace Mfg
} // namespace TVX
