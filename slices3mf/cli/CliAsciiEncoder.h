#pragma once
// The geometry section of an ASCII CLI file.
#include "slices3mf/cli/CliFileScale.h"
#include "slices3mf/cli/CliGeometryPlan.h"
#include "slices3mf/cli/CliOutput.h"

namespace TVX::Mfg::AM::Shared::Cli {

/// "$$GEOMETRYSTART", then per layer "$$LAYER", its "$$POLYLINE" lines and
/// one "$$HATCHES" line when it has segments, then "$$GEOMETRYEND". Without
/// layers the section ends after "$$GEOMETRYSTART": the reader would take a
/// closing line alone for a layer at height 0.
void WriteAsciiGeometry(CliOutput& out, const GeometryPlan& plan, const FileScale& scale);

} // namespace TVX::Mfg::AM::Shared::Cli
