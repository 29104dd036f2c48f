#pragma once
// Finding a part of a package by its name.
#include "quorv/UString.h"
#include "quorv/ZipFile.h"

namespace TVX::Mfg::AM::Shared::_3MF {

/// The entry whose name is entryName, else one that equals it ignoring
/// case, as part names of a package do; empty when there is none.
TVX::UString FindEntry(const TVX::System::CFI::ZipFile& package, const TVX::UString& entryName);

/// The first entry, in the package's order, whose name ends with suffix;
/// empty when there is none.
TVX::UString FirstEntryEndingWith(const TVX::System::CFI::ZipFile& package, const TVX::UString& suffix);

} // namespace TVX::Mfg::AM::Shared::_3MF
