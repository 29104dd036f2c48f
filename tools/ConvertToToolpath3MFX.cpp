#include "ConvertToToolpath3MFX.h"

#include "ConvertInput.h"
#include "Mfg_AM_Shared_Toolpath3MFX.h"

namespace Convert {

namespace {

/// One written device unit: 1 µm in a millimetre toolpath.
constexpr double kDefaultUnitFactor = 0.001;

} // namespace

void ConvertToToolpath3MFX(const Options& options, Inspect::InputKind kind)
{
    Inspect::ToolpathInput input = ReadWholeToolpath(options, kind);
    TVX::Mfg::AM::Shared::WriteToolpath3MFX(*input.file, options.out, options.unitFactor.value_or(kDefaultUnitFactor));
}

} // namespace Convert
