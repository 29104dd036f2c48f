#pragma once
// The criticality option of the inspector's toolpath modes: the job's
// criticality file is read alongside the printed toolpath, one layer at a
// time.
#include <memory>

#include "InspectToolpath.h"
#include "Mfg_AM_Shared_IToolpathFile.h"

namespace Inspect {

/// A criticality reader opened on the criticality file of the job that file
/// was read from; raises as the reader does when there is none or it does
/// not fit the job.
std::unique_ptr<TVX::Mfg::AM::Shared::IPathReader> OpenCriticality(TVX::Mfg::AM::Shared::IToolpathFile& file);

/// Adds to the options (after hooks they already hold): each layer's
/// criticality is loaded before it is printed and released after it; each
/// sequence gets "criticality", one list of values per vector, or null
/// without a record. The reader must outlive the printing.
void AddCriticality(ToolpathPrintOptions& options, TVX::Mfg::AM::Shared::IPathReader& reader);

/// Writes the sequence's "criticality" field.
void WriteCriticality(Json& json, TVX::Mfg::AM::Shared::IToolPathSequence& sequence);

} // namespace Inspect
