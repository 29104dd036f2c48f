#pragma once
// The geometry of a binary CLI file: the long commands, little-endian.
#include "slices3mf/cli/CliFileScale.h"
#include "slices3mf/cli/CliGeometryPlan.h"
#include "slices3mf/cli/CliOutput.h"

namespace TVX::Mfg::AM::Shared::Cli {

/// Per layer the layer command (127, float32 z), one polyline command (130:
/// int32 id, dir, n, then n float32 pairs) per contour and, when it has
/// segments, one hatches command (132: int32 id, n, then n float32 groups
/// x1, y1, x2, y2). Written right after the header's "$$HEADEREND".
void WriteBinaryGeometry(CliOutput& out, const GeometryPlan& plan, const FileScale& scale);

} // namespace TVX::Mfg::AM::Shared::Cli
