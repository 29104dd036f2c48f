#include "Mfg_AM_Shared_CliSliceWriter.h"

#include <charconv>
#include <cmath>

#include "foundation/Errors.h"
#include "slices3mf/cli/CliAsciiEncoder.h"
#include "slices3mf/cli/CliBinaryEncoder.h"
#include "slices3mf/cli/CliFileScale.h"
#include "slices3mf/cli/CliGeometryPlan.h"
#include "slices3mf/cli/CliOutput.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_CliSliceWriter"

namespace TVX::Mfg::AM::Shared {

using namespace Cli;

namespace {

/// A length as the file of encoding holds it; heights of binary files are
/// not rounded to 32 bits when read.
class FileNumbers {
public:
    FileNumbers(const FileScale& scale, CliEncoding encoding) : m_scale(scale), m_bAscii(encoding == CliEncoding::Ascii) {}

    /// The file value of a coordinate; raises when the encoding cannot hold
    /// it or what the reader makes of it.
    double Coordinate(double length) const
    {
        const double value = m_bAscii ? m_scale.AsciiValue(length) : m_scale.BinaryValue(length);
        if (!std::isfinite(value) || (!m_bAscii && !std::isfinite(static_cast<float>(length)))) RaiseTooLarge(length);
        return value;
    }
    double Height(double height) const
    {
        const double value = m_bAscii ? m_scale.AsciiValue(height) : m_scale.BinaryHeight(height);
        if (!std::isfinite(value) || !std::isfinite(m_scale.Units() * value)) RaiseTooLarge(height);
        return value;
    }
    /// A header number: the file value's shortest text.
    char* Put(char* out, double length, bool bHeight) const
    {
        if (m_bAscii) return m_scale.FormatAscii(out, length);
        const float value = bHeight ? m_scale.BinaryHeight(length) : m_scale.BinaryValue(length);
        return std::to_chars(out, out + kMaxNumberChars, value).ptr;
    }

private:
    [[noreturn]] void RaiseTooLarge(double length) const
    {
        MFG_RAISE(ErrorCode::Failed, "The length %.17g cannot be written to a%s CLI file with units %.17g", length,
                  m_bAscii ? "n ASCII" : " binary", m_scale.Units());
    }

    const FileScale& m_scale;
    bool m_bAscii;
};

/// Raises before anything is written for a number the file cannot hold and
/// for two layers that would read back as one. The file values of the
/// extremes bound every other one: the conversion keeps the order.
void CheckFileValues(const GeometryPlan& plan, const FileNumbers& numbers)
{
    for (const double length : {plan.MinX(), plan.MinY(), plan.MaxX(), plan.MaxY()}) numbers.Coordinate(length);
    const PlannedLayer* pPrevious = nullptr;
    double previous = 0.0;
    for (const PlannedLayer& layer : plan.Layers()) {
        const double value = numbers.Height(layer.height);
        if (pPrevious && !(value > previous)) {
            MFG_RAISE(ErrorCode::Failed, "The layers at heights %.17g and %.17g would be one layer in the CLI file",
                      pPrevious->height, layer.height);
        }
        pPrevious = &layer;
        previous = value;
    }
}

void WriteHeader(CliOutput& out, const GeometryPlan& plan, const FileNumbers& numbers, double units,
                 CliEncoding encoding)
{
    out.Append(encoding == CliEncoding::Ascii ? "$$HEADERSTART\n$$ASCII\n$$UNITS/" : "$$HEADERSTART\n$$BINARY\n$$UNITS/");
    char* p = out.Reserve(8 * kMaxNumberChars + 64);
    p = std::to_chars(p, p + kMaxNumberChars, units).ptr;
    p = PutText(p, "\n$$VERSION/200\n$$LAYERS/");
    p = std::to_chars(p, p + kMaxNumberChars, static_cast<long long>(plan.Layers().size())).ptr;
    *p++ = '\n';
    const std::vector<PlannedLayer>& layers = plan.Layers();
    if (!layers.empty()) {
        p = PutText(p, "$$DIMENSION/");
        const double values[] = {plan.MinX(), plan.MinY(), layers.front().height,
                                 plan.MaxX(), plan.MaxY(), layers.back().height};
        for (int n = 0; n < 6; ++n) {
            if (n > 0) *p++ = ',';
            p = numbers.Put(p, values[n], n == 2 || n == 5);
        }
        *p++ = '\n';
    }
    out.Advance(p);
    out.Append(encoding == CliEncoding::Ascii ? "$$HEADEREND\n" : "$$HEADEREND");
}

} // namespace

void WriteCliFile(const std::string& path, const HeightPolylineMap& contours, const HeightPolylineMap& hatches,
                  double units, CliEncoding encoding)
{
    if (!(units > 0.0) || !std::isfinite(units)) MFG_RAISE(ErrorCode::Failed, "Invalid CLI units %g", units);
    if (encoding != CliEncoding::Ascii && encoding != CliEncoding::Binary) {
        MFG_RAISE(ErrorCode::Failed, "Unknown CLI encoding %d", static_cast<int>(encoding));
    }
    const GeometryPlan plan(contours, hatches);
    const FileScale scale(units);
    const FileNumbers numbers(scale, encoding);
    CheckFileValues(plan, numbers);

    CliOutput out(path);
    WriteHeader(out, plan, numbers, units, encoding);
    if (encoding == CliEncoding::Ascii) {
        WriteAsciiGeometry(out, plan, scale);
    } else {
        WriteBinaryGeometry(out, plan, scale);
    }
    out.Commit();
}

} // namespace TVX::Mfg::AM::Shared
