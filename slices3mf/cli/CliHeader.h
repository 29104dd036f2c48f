#pragma once
// What the header of a CLI file decides for its geometry.
#include "Mfg_AM_Shared_Polyline.h"

namespace TVX::Mfg::AM::Shared::Cli {

/// Whether the 16-bit coordinates of the short binary commands (129, 131)
/// are signed. Unsigned values cannot reach below 0, so a part whose
/// "$$DIMENSION" has a negative minimum x or y was written with signed
/// ones, as other software writes them; without a dimension, or with one
/// at x >= 0 and y >= 0, they are unsigned.
bool HasSignedShortCoordinates(const Point3Vector& extremePoints);

} // namespace TVX::Mfg::AM::Shared::Cli
