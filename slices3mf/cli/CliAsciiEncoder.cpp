#include "slices3mf/cli/CliAsciiEncoder.h"

#include <charconv>
#include <cstring>

namespace TVX::Mfg::AM::Shared::Cli {

namespace {

/// The longest "$$POLYLINE/1,d,n" or "$$HATCHES/1,n" prefix.
constexpr std::size_t kPrefixChars = 40;

char* PutInt(char* out, long long value)
{
    return std::to_chars(out, out + 24, value).ptr;
}

/// ",x,y" of one point.
char* PutPoint(char* out, const TVX::Math::Point3& point, const FileScale& scale)
{
    *out++ = ',';
    out = scale.FormatAscii(out, point.x);
    *out++ = ',';
    return scale.FormatAscii(out, point.y);
}

constexpr std::size_t kPointChars = 2 * (kMaxNumberChars + 1);

void WritePolyline(CliOutput& out, const IPolyline& polyline, int direction, const FileScale& scale)
{
    const Point3Vector& points = polyline.GetPoints();
    char* p = out.Reserve(kPrefixChars);
    p = PutText(p, "$$POLYLINE/1,");
    p = PutInt(p, direction);
    *p++ = ',';
    out.Advance(PutInt(p, static_cast<long long>(points.size())));
    for (const TVX::Math::Point3& point : points) out.Advance(PutPoint(out.Reserve(kPointChars), point, scale));
    out.Append("\n", 1);
}

void WriteHatches(CliOutput& out, const PolylineVector& hatches, const FileScale& scale)
{
    char* p = out.Reserve(kPrefixChars);
    p = PutText(p, "$$HATCHES/1,");
    out.Advance(PutInt(p, static_cast<long long>(hatches.size())));
    for (const IPolyline* pHatch : hatches) {
        char* q = out.Reserve(2 * kPointChars);
        q = PutPoint(q, *pHatch->GetPoint(0), scale);
        out.Advance(PutPoint(q, *pHatch->GetPoint(1), scale));
    }
    out.Append("\n", 1);
}

} // namespace

void WriteAsciiGeometry(CliOutput& out, const GeometryPlan& plan, const FileScale& scale)
{
    out.Append("$$GEOMETRYSTART\n");
    const std::int8_t* direction = plan.Directions().data();
    for (const PlannedLayer& layer : plan.Layers()) {
        char* p = PutText(out.Reserve(kPrefixChars + kMaxNumberChars), "$$LAYER/");
        p = scale.FormatAscii(p, layer.height);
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
