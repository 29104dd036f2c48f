#include "ConvertCli.h"

#include <memory>

#include "FileError.h"
#include "Mfg_AM_Shared_CliSliceReader.h"
#include "Mfg_AM_Shared_CliSliceWriter.h"
#include "Mfg_AM_Shared_FixPolyline.h"
#include "OwnedPolylineMap.h"
#include "ProgressBar.h"

namespace Convert {

namespace {

namespace S = TVX::Mfg::AM::Shared;

/// The repair's messages are about polylines it leaves out, which the
/// written file shows by their absence.
class SilentLogger : public S::ILogger {
public:
    int Log(const char*, std::int32_t) override { return 0; }
};

/// Each layer's contours become its usable, nested and oriented contours;
/// the rejected ones are released.
void RepairContours(S::HeightPolylineMap& contours, ProgressBar& progress)
{
    SilentLogger logger;
    std::uint64_t done = 0;
    for (auto& entry : contours) {
        S::PolylineVector rejected;
        S::PolylineFixing(entry.second, rejected, &logger);
        S::FreePolylines(rejected);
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
    if (options.bRepair) {
        ProgressBar progress(contours.map.size(), options.bQuiet);
        RepairContours(contours.map, progress);
    } else if (!source.IsCLIFileASCII()) {
        TakeClosedAsContours(contours.map);
    }
    Inspect::WritingTo(options.out, options.in, [&] {
        S::WriteCliFile(options.out, contours.map, hatches.map, options.units.value_or(source.GetUnitOfCliFile()),
                        EncodingOf(options, source));
    });
}

} // namespace Convert
