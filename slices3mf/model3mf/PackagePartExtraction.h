#pragma once
// One part of a 3MF package copied out beside the package.
#include "quorv/UString.h"

namespace TVX::Mfg::AM::Shared::_3MF {

/// Extracts the package's first entry whose name ends with suffix into the
/// package's folder under the name suffix; when a file of that name is
/// there already, under the first free numbered name ("3dmodel-1.model").
/// Returns the path written; empty when there is no such entry or anything
/// fails (a file of the user's is never replaced).
TVX::UString ExtractPackagePart(const TVX::UString& file3mf, const TVX::UString& suffix);

} // namespace TVX::Mfg::AM::Shared::_3MF
