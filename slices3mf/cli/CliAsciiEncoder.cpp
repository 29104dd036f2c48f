/*
 * Prints a geometry plan as CLI text, layer by layer, straight into the output's buffer. Each step
 * reserves the longest text it may write, fills it through a raw pointer and then advances the
 * output to where the text ended, so a reservation must cover everything written before its
 * Advance. Coordinates take two passes through the file scale: guesses for a run of points, then
 * the digits of each.
 */
#include "slices3mf/cli/CliAsciiEncoder.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace TVX::Mfg::AM::Shared::Cli {

namespace {

/// The longest "$$POLYLINE/1,d,n" or "$$HATCHES/1,n" prefix.
constexpr std::size_t kPrefixChars = 40;

char* PutInt(char* out, long long value)
{
    // The longest 64-bit value takes 20 characters, so the conversion cannot run out of room and
    // its error code is not read.
    return std::to_chars(out, out + 24, value).ptr;
}

/// Points whose numbers are guessed in one pass before they are printed.
constexpr std::size_t kRunPoints = 256;

constexpr std::size_t kPointChars = 2 * (kMaxNumberChars + 1);

/// ",x,y" of each of n (<= kRunPoints) points.
void PutPoints(CliOutput& out, const TVX::Math::Point3* points, std::size_t n, const FileScale& scale)
{
    double guesses[2 * kRunPoints];
    scale.AsciiGuesses(points, n, guesses);
    for (std::size_t i = 0; i < n; ++i) {
        char* p = out.Reserve(kPointChars);
        *p++ = ',';
        p = scale.PutAscii(p, guesses[2 * i], points[i].x);
        *p++ = ',';
        out.Advance(scale.PutAscii(p, guesses[2 * i + 1], points[i].y));
    }
}

void WritePolyline(CliOutput& out, const IPolyline& polyline, int direction, const FileScale& scale)
{
    const Point3Vector& points = polyline.GetPoints();
    char* p = out.Reserve(kPrefixChars);
    p = PutText(p, "$$POLYLINE/1,");
    p = PutInt(p, direction);
    *p++ = ',';
    out.Advance(PutInt(p, static_cast<long long>(points.size())));
    // 600 points go out in runs of 256, 256 and 88; without points the line ends after the count
    // 0.
    for (std::size_t first = 0; first < points.size(); first += kRunPoints) {
        PutPoints(out, points.data() + first, std::min(kRunPoints, points.size() - first), scale);
    }
    out.Append("\n", 1);
}

void WriteHatches(CliOutput& out, const PolylineVector& hatches, const FileScale& scale)
{
    char* p = out.Reserve(kPrefixChars);
    p = PutText(p, "$$HATCHES/1,");
    out.Advance(PutInt(p, static_cast<long long>(hatches.size())));
    // Two points are read whatever a hatch holds, so each must have at least two.
    for (const IPolyline* pHatch : hatches) PutPoints(out, pHatch->GetPoints().data(), 2, scale);
    out.Append("\n", 1);
}

} // namespace

void WriteAsciiGeometry(CliOutput& out, const GeometryPlan& plan, const FileScale& scale)
{
    out.Append("$$GEOMETRYSTART\n");
    // Moves on by one per contour and never restarts at a layer, so the plan must list directions
    // in this walk's order.
    const std::int8_t* direction = plan.Directions().data();
    for (const PlannedLayer& layer : plan.Layers()) {
        char* p = PutText(out.Reserve(kPrefixChars + kMaxNumberChars), "$$LAYER/");
        p = scale.PutAsciiHeight(p, layer.height);
        *p++ = '\n';
        out.Advance(p);
        if (layer.contours) {
            for (const IPolyline* pContour : *layer.contours) WritePolyline(out, *pContour, *direction++, scale);
        }
        if (layer.hatches && !layer.hatches->empty()) WriteHatches(out, *layer.hatches, scale);
    }
    if (!plan.Layers().empty()) out.Append("$$GEOMETRYEND\n");
}

} // namespace TVX::Mfg::AM::Shared::Cli
