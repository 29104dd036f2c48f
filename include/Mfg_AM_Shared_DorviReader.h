#pragma once
// The reader of path-analysis criticality files (".dorvi"). It attaches the
// criticality values of a job to the toolpath that the host has already read
// from the job's own file; it delivers no points.
//
// The host's road: CreateDorviReader; OpenFile with the job's toolpath file,
// which finds the criticality file (beside a job file as
// "<job without extension>_PT.dorvi", or in a ".3mf" package as its first
// ".dorvi" entry, extracted beside the package as "criticality.dorvi"),
// opens it and checks its header against the loaded toolpath; LoadLayer for
// each layer whose values are wanted, which gives each sequence with some
// value an IToolPathCriticality record; then the reader is deleted.
//
// Errors: 4300108 when no criticality file is found; 4300113 for a header
// that does not fit the toolpath and for a layer block that is malformed or
// does not fit the layer, in which case nothing of that layer is attached.
// With the environment variable ZORB_CHECKING_LEVEL set to "0" (read once
// per process) count mismatches are logged and the block read on.
#include "Mfg_AM_Shared_Export.h"
#include "Mfg_AM_Shared_IToolpathFile.h"

namespace TVX::Mfg::AM::Shared {

/// A new criticality reader with no file and no path; the caller owns it
/// and deletes it through the virtual destructor, which closes its file.
TESSSHARED_API IPathReader* CreateDorviReader();

} // namespace TVX::Mfg::AM::Shared
