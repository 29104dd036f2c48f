/*
 * Returns a finite height unchanged and raises for infinities and for NaN, which would upset the
 * order of a map.
 */
#include "slices3mf/cli/CliLayerStore.h"

#include <cmath>

#include "foundation/Errors.h"
#include "slices3mf/cli/CliKeywords.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_CliSliceReader"

namespace TVX::Mfg::AM::Shared::Cli {

double RequireFiniteHeight(double height)
{
    if (!std::isfinite(height)) MFG_RAISE(ErrorCode::Failed, kHeightNotFinite);
    return height;
}

} // namespace TVX::Mfg::AM::Shared::Cli
