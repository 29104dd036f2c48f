#include "ConvertToToolpath3MFX.h"

#include <memory>
#include <string>

#include "ConvertInput.h"
#include "ConvertLosses.h"
#include "FileError.h"
#include "Mfg_AM_Shared_Toolpath3MFX.h"

namespace Convert {

namespace {

/// One written device unit: 1 µm in a millimetre toolpath.
constexpr double kDefaultUnitFactor = 0.001;

} // namespace

void ConvertToToolpath3MFX(const Options& options, Inspect::InputKind kind)
{
    // The writer loads each layer for its part and gives it back after, so
    // that the conversion holds one layer's points whatever the job's size.
    Inspect::ToolpathInput input = OpenToolpath(options, kind);
    // A build package's meshes go into the package, placed as its items
    // placed them, so that segments can name the items they belong to.
    std::unique_ptr<TVX::Mfg::AM::Shared::IToolpath3MFXGeometry> geometry;
    if (kind == Inspect::InputKind::BuildPackage3mf) geometry.reset(TVX::Mfg::AM::Shared::ReadBuildPackageGeometry(options.in));
    ProgressBar progress(input.file->GetPath()->GetNumberLayers(), options.bQuiet);
    // The writer reads IN's layers as it goes: a failure is IN's unless OUT
    // is the one the system refuses or the message names.
    Inspect::WritingTo(options.out, options.in, [&] {
        WriteNamingThePackage(options, input, [&] {
            TVX::Mfg::AM::Shared::WriteToolpath3MFX(*input.file, options.out,
                                                    options.unitFactor.value_or(kDefaultUnitFactor), geometry.get(),
                                                    [&progress](std::uint64_t nWritten) { progress.Show(nWritten); });
        });
    });
    // Every layer was read for the write: the counts are whole.
    SayWhatTheReadingLost(options, *input.file);
    SayDroppedGeometry(options, *input.file);
}

} // namespace Convert
