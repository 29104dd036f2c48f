#pragma once
// How a written file replaces its target: the new content goes to a
// temporary file beside the file that the target names, which then takes
// that file's place and its mode.
#include <string>

#include "quorv/UString.h"

namespace TVX::Mfg::AM::Shared {

/// The file that target names: a symbolic link is followed to the file it
/// names (through a chain of links, relative ones beside the link), so that
/// file is replaced and the link stays. A name that is no link is itself.
TVX::UString ResolveLinkedTarget(const TVX::UString& target);

/// Gives the new temporary file the permissions of the existing target
/// while it is written (and the owner the right to write it), so content
/// the target keeps from others is never readable by them; a missing
/// target leaves the temporary as it was created.
void GuardTemporary(const std::string& temporary, const std::string& target);

/// Gives temporary the mode of an existing target and renames it over the
/// target; false when the rename fails.
bool ReplaceTarget(const std::string& temporary, const std::string& target);

} // namespace TVX::Mfg::AM::Shared
