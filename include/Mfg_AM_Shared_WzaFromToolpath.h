#pragma once
// Writing a toolpath of any family (WZA job, 3MF toolpath, kit file, ...) as
// a WZA job.
#include "Mfg_AM_Shared_Export.h"
#include "Mfg_AM_Shared_IToolpathFile.h"
#include "quorv/UString.h"

namespace TVX::Mfg::AM::Shared {

/// Writes source's toolpath as a WZA job at path, whole or not at all (an
/// existing file there is replaced only by a complete job, a failure leaves
/// it as it was).
///
/// A WZA job is written as source itself writes it, header and all
/// (jobName is not used). Any other toolpath is written under a header of
/// these defaults: the job name jobName, the header value 1, notes and
/// machine fields empty (the WZA writer fills its own), the unit system the
/// toolpath's, and the slice height found from the smallest rise from one
/// layer to the next (a single layer's thickness, or its height when it has
/// none), fitted to all the layers' multiples of it so that heights rounded
/// to a device unit come back to the layer height they were made from (the
/// smallest rise itself where the fitted height leaves layers out of
/// place). Every layer must stand within a fortieth of the slice height of
/// a whole multiple of it, each above the one before; the heights in
/// between become empty layers, and the layers are numbered from 1 in the
/// job. A toolpath without layers is written without a slice height.
///
/// Every layer of source is loaded first (sequences and points, from
/// source's file). Otherwise source's toolpath is left as it was: its
/// layers, sequences and points are written where they are, neither moved
/// nor copied, and keep their indices. Raises 4300113 when the layers have
/// no slice height, stand between its multiples, not above the layer
/// before, or so close that the empty layers would outnumber the
/// toolpath's own many times over (the message gives the smallest rise and
/// the first two layers out of place, by index and height); nothing is
/// written then.
TESSSHARED_API void WriteWzaFromToolpath(IToolpathFile& source, const TVX::UString& jobName,
                                         const TVX::UString& path);

} // namespace TVX::Mfg::AM::Shared
