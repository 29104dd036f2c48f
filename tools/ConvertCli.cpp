#include "ConvertCli.h"

#include <iostream>
#include <memory>
#include <sstream>

#include "FileError.h"
#include "Mfg_AM_Shared_CliSliceReader.h"
#include "Mfg_AM_Shared_CliSliceWriter.h"
#include "Mfg_AM_Shared_FixPolyline.h"
#include "OwnedPolylineMap.h"
#include "ProgressBar.h"
#include "RepairedSlice.h"

namespace Convert {

namespace {

namespace S = TVX::Mfg::AM::Shared;

/// Layers with rejected contours named one by one on standard error; the
/// rest are counted in the total.
constexpr std::size_t kLayersNamed = 20;

/// What the repair of all layers rejected and kept, written to standard
/// error once the progress bar is gone.
class RepairReport {
public:
    void Add(double height, const Inspect::RepairedSlice& slice)
    {
        m_openLines += slice.openLines.size();
        if (slice.rejected.empty()) return;
        m_rejected += slice.rejected.size();
        if (++m_layers > kLayersNamed) return;
        m_lines << "repair: layer at z " << height << ": " << slice.rejected.size() << " contour"
                  << (slice.rejected.size() == 1 ? "" : "s") << " rejected (";
        const char* separator = "";
        for (const auto& [reason, count] : slice.ReasonCounts()) {
            m_lines << separator << reason << ": " << count;
            separator = ", ";
        }
        m_lines << ")\n";
    }
    void Write() const
    {
        if (m_rejected == 0) return;
        std::cerr << m_lines.str();
        if (m_layers > kLayersNamed) {
            std::cerr << "repair: " << (m_layers - kLayersNamed) << " more layers with rejected contours\n";
        }
        std::cerr << "repair: " << m_rejected << " contours rejected in " << m_layers << " layers and left out; "
                  << m_openLines << " open lines kept as read\n";
    }

private:
    std::ostringstream m_lines;
    std::size_t m_rejected = 0;
    std::size_t m_layers = 0;
    std::size_t m_openLines = 0;
};

/// Each layer's contours become its usable, nested and oriented contours,
/// followed by its open lines as they were read; the rejected contours are
/// released and reported.
void RepairContours(S::HeightPolylineMap& contours, ProgressBar& progress, RepairReport& report)
{
    std::uint64_t done = 0;
    for (auto& [height, polylines] : contours) {
        Inspect::RepairedSlice slice(polylines);
        slice.Repair(false);
        report.Add(height, slice);
        polylines.swap(slice.usable);
        polylines.insert(polylines.end(), slice.openLines.begin(), slice.openLines.end());
        slice.openLines.clear();
        progress.Show(++done);
    }
}

/// A binary file's polylines are read as lines: the reader passes over the
/// direction their commands carry. Its closed ones are its contours, and
/// are written as contours again, their direction from their winding.
void TakeClosedAsContours(S::HeightPolylineMap& contours)
{
    for (auto& entry : contours) {
        for (S::IPolyline*& pPolyline : entry.second) {
            if (!pPolyline || pPolyline->IsSolid() || !pPolyline->IsClosed()) continue;
            S::Point3Vector points = pPolyline->GetPoints();
            S::IPolyline* pContour = S::CreatePolyline(points, true);
            S::FreePolyline(pPolyline);
            pPolyline = pContour;
        }
    }
}

S::CliEncoding EncodingOf(const Options& options, const S::CliSliceReader& source)
{
    switch (options.encoding) {
    case CliEncodingChoice::Ascii: return S::CliEncoding::Ascii;
    case CliEncodingChoice::Binary: return S::CliEncoding::Binary;
    case CliEncodingChoice::AsInput: break;
    }
    return source.IsCLIFileASCII() ? S::CliEncoding::Ascii : S::CliEncoding::Binary;
}

} // namespace

void ConvertCli(const Options& options)
{
    const std::unique_ptr<S::ISliceReader> reader = S::CreateCliReader(options.in);
    const auto& source = dynamic_cast<const S::CliSliceReader&>(*reader);
    Inspect::OwnedPolylineMap contours(source.GetMapForOnlyPolylines());
    const Inspect::OwnedPolylineMap hatches(source.GetMapForHatches());
    const bool bBinary = !source.IsCLIFileASCII();
    if (bBinary) TakeClosedAsContours(contours.map);
    if (options.bRepair) {
        RepairReport report;
        {
            ProgressBar progress(contours.map.size(), options.bQuiet);
            RepairContours(contours.map, progress, report);
        }
        report.Write();
    }
    Inspect::WritingTo(options.out, options.in, [&] {
        S::WriteCliFile(options.out, contours.map, hatches.map, options.units.value_or(source.GetUnitOfCliFile()),
                        EncodingOf(options, source),
                        bBinary ? S::CliValuePrecision::Single : S::CliValuePrecision::Double);
    });
}

} // namespace Convert
