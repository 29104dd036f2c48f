#pragma once
// Handing a toolpath from the file it was read from to a file of another
// family, for instance to write a 3MF toolpath or a kit path as a WZA job.
#include "Mfg_AM_Shared_Export.h"
#include "Mfg_AM_Shared_IToolpathFile.h"

namespace TVX::Mfg::AM::Shared {

/// Moves source's whole toolpath into target's, replacing (and deleting)
/// what target's toolpath held: every layer with its sequences, points and
/// criticality, the profiles, the metadata records and the unit system.
/// Every layer of source is loaded first (its sequences and points, from
/// source's file), so a load that fails raises with target's toolpath as it
/// was. The moved points belong to target's toolpath from then on: target's
/// file never reads them, and unloading them drops nothing. source's
/// toolpath is left without layers, profiles and metadata; no point is
/// copied. Nothing happens when both name the same toolpath.
TESSSHARED_API void MoveToolpath(IToolpathFile& source, IToolpathFile& target);

} // namespace TVX::Mfg::AM::Shared
