#pragma once
// The package's root relationships: which part is the root model part.
#include "quorv/UString.h"
#include "quorv/ZipFile.h"

namespace TVX::Mfg::AM::Shared::_3MF {

/// The entry of the model part that the first model relationship of
/// "_rels/.rels" names (the part lib3MF reads as the root). Raises 4300221
/// when there are no root relationships, no model relationship, or no such
/// entry in the package.
TVX::UString RootModelPartName(const TVX::System::CFI::ZipFile& package);

} // namespace TVX::Mfg::AM::Shared::_3MF
