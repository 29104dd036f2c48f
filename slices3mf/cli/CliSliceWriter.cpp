#include "Mfg_AM_Shared_CliSliceWriter.h"

#include <charconv>
#include <algorithm>
#include <cmath>
#include <utility>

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
        const double value = m_bAscii ? m_scale.AsciiValue(length) : m_scale.BinaryCoordinate(length);
        if (!std::isfinite(value) || (!m_bAscii && !std::isfinite(static_cast<float>(length)))) RaiseTooLarge(length);
        return value;
    }
    double Height(double height) const
    {
        const double value = m_bAscii ? m_scale.AsciiHeightValue(height) : m_scale.BinaryHeight(height);
        if (!std::isfinite(value) || !std::isfinite(m_scale.Units() * value)) RaiseTooLarge(height);
        return value;
    }
    /// The least and the most that a reader makes of the file value of a
    /// length: the value times the units, and for binary coordinates that
    /// product rounded to 32 bits as well (as this library's reader does).
    std::pair<double, double> ReadBack(double length, bool bHeight) const
    {
        const double product = m_scale.Units() * (bHeight ? Height(length) : Coordinate(length));
        if (m_bAscii || bHeight) return {product, product};
        const double rounded = RoundToSingle(product);
        return {std::min(product, rounded), std::max(product, rounded)};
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

/// The shortest text of at most 17 significant digits whose value lies on
/// the outer side of bound (below it when bDown) by no more than a
/// billionth of it: a box of such texts holds every point a reader
/// computes, whatever it rounds a header number to.
char* PutOutward(char* out, double bound, bool bDown)
{
    const double slack = std::fabs(bound) * 1e-9;
    double value = bound;
    for (int digits = 1; digits < 17; ++digits) {
        char text[kMaxNumberChars];
        char* end = std::to_chars(text, text + sizeof text, bound, std::chars_format::general, digits).ptr;
        double rounded = 0.0;
        std::from_chars(text, end, rounded);
        if ((bDown ? rounded <= bound : rounded >= bound) && std::fabs(rounded - bound) <= slack) {
            value = rounded;
            break;
        }
    }
    // The shortest text of the rounded value has no more digits, and no
    // exponent where plain digits are shorter.
    return std::to_chars(out, out + kMaxNumberChars, value).ptr;
}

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
        // Millimetres, as the header keeps them: what a reader computes from
        // the file numbers of the extremes, which bound all others (the
        // conversion keeps the order).
        p = PutText(p, "$$DIMENSION/");
        const std::pair<double, double> least[] = {numbers.ReadBack(plan.MinX(), false),
                                                   numbers.ReadBack(plan.MinY(), false),
                                                   numbers.ReadBack(layers.front().height, true)};
        const std::pair<double, double> most[] = {numbers.ReadBack(plan.MaxX(), false),
                                                  numbers.ReadBack(plan.MaxY(), false),
                                                  numbers.ReadBack(layers.back().height, true)};
        for (const auto& bounds : least) {
            p = PutOutward(p, bounds.first, true);
            *p++ = ',';
        }
        for (std::size_t n = 0; n < 3; ++n) {
            p = PutOutward(p, most[n].second, false);
            *p++ = n < 2 ? ',' : '\n';
        }
    }
    out.Advance(p);
    out.Append(encoding == CliEncoding::Ascii ? "$$HEADEREND\n" : "$$HEADEREND");
}

} // namespace

void WriteCliFile(const std::string& path, const HeightPolylineMap& contours, const HeightPolylineMap& hatches,
                  double units, CliEncoding encoding, CliValuePrecision precision)
{
    if (!(units > 0.0) || !std::isfinite(units)) MFG_RAISE(ErrorCode::Failed, "Invalid CLI units %g", units);
    if (encoding != CliEncoding::Ascii && encoding != CliEncoding::Binary) {
        MFG_RAISE(ErrorCode::Failed, "Unknown CLI encoding %d", static_cast<int>(encoding));
    }
    const GeometryPlan plan(contours, hatches);
    if (precision != CliValuePrecision::Double && precision != CliValuePrecision::Single) {
        MFG_RAISE(ErrorCode::Failed, "Unknown CLI value precision %d", static_cast<int>(precision));
    }
    const FileScale scale(units, precision == CliValuePrecision::Single);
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
