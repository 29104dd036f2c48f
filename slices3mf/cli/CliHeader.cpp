/*
 * Reads a CLI header line by line and sets the format, layer count, unit factor and extent on the
 * reader. ReadHeaderCard insists on the start keyword, then takes lines from ReadHeaderLine until
 * the end keyword or the end of the data, passing over keywords it does not know. The format set
 * so far steers how the next line is read, so "$$BINARY" has to precede an end keyword with data
 * right behind it.
 */
#include "Mfg_AM_Shared_CliSliceReader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "foundation/Errors.h"
#include "slices3mf/cli/CliHeader.h"
#include "slices3mf/cli/CliKeywords.h"
#include "slices3mf/cli/CliText.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_CliSliceReader"

namespace TVX::Mfg::AM::Shared {

using namespace Cli;

namespace {

/// Like ReadTextLine; with bStopAtHeaderEnd, a line that starts with
/// "$$HEADEREND" ends right there, so binary data after it is never read.
bool ReadHeaderLine(std::istream& in, std::string& line, bool bStopAtHeaderEnd)
{
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    bool bAny = false;
    // The byte stays an int, so that a byte of 255 is not mistaken for the end of the data.
    for (int c = buffer->sbumpc(); c != std::char_traits<char>::eof(); c = buffer->sbumpc()) {
        bAny = true;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
        if (bStopAtHeaderEnd && line.size() == kHeaderEndLength && line == kHeaderEnd) return true;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // An empty line gives true and the end of the data false; a last line without a line break is
    // still delivered.
    return bAny;
}

/// The unit factor of a "$$UNITS" value; one that cannot scale (zero,
/// negative or not finite) would collapse or mirror every coordinate.
double ReadUnits(const std::string& value)
{
    const double units = ToReal(value);
    // Written as a negated comparison so that NaN, which compares false, is refused too.
    if (!(units > 0.0) || !std::isfinite(units)) MFG_RAISE(ErrorCode::Failed, "Invalid $$UNITS value %s", value.c_str());
    return units;
}

} // namespace

void CliSliceReader::ReadHeaderCard()
{
    // A folder opens as a stream on some systems and fails only when read.
    std::error_code folderError;
    if (std::filesystem::is_directory(m_path, folderError)) MFG_RAISE(ErrorCode::Failed, kOpenFailed);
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
            SetUnitOfCLIFile(ReadUnits(RequireValue(pieces)));
        } else if (keyword == "$$DIMENSION" && pieces.size() >= 2) {
            // A copy, because Split refills pieces, the very list this text comes from.
            const std::string value = pieces[1];
            Split(value, ',', pieces);
            // A dimension without exactly six numbers is passed over without an error, and the
            // extent stays as it was.
            if (pieces.size() != 6) continue;
            Point3Vector points;
            points.emplace_back(ToReal(pieces[0]), ToReal(pieces[1]), ToReal(pieces[2]));
            points.emplace_back(ToReal(pieces[3]), ToReal(pieces[4]), ToReal(pieces[5]));
            SetMeshedObjectExtremePoints(points);
        }
    }
}

bool Cli::HasSignedShortCoordinates(const Point3Vector& extremePoints)
{
    if (extremePoints.size() != 2) return false;
    // Taking the smaller of both corners makes their order irrelevant: (10, 5) and (-3, 0) give a
    // minimum x of -3, hence signed.
    const double minX = std::min(extremePoints[0].x, extremePoints[1].x);
    const double minY = std::min(extremePoints[0].y, extremePoints[1].y);
    return minX < 0.0 || minY < 0.0;
}

} // namespace TVX::Mfg::AM::Shared
