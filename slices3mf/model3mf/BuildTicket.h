#pragma once
// The build ticket "BuildTicket.mbt": build options for every build item
// (its Defaults) and for the items of one UUID (its PartOverrides).
#include <optional>
#include <vector>

#include "Mfg_AM_Shared_BuildItem3MF.h"
#include "quorv/UString.h"
#include "quorv/ZipFile.h"

namespace TVX::Mfg::AM::Shared::_3MF {

/// One element of the build ticket that sets options: its Defaults, or one
/// of its PartOverrides for the build items with uuid.
struct BuildTicketStep {
    bool bDefaults = false;
    TVX::UString uuid;
    BuildStrategyMap options;
};

/// The option-setting steps of the package's first entry ending in
/// "BuildTicket.mbt", in document order; none when there is no such entry.
/// Raises 4300221 for a ticket that cannot be read.
std::optional<std::vector<BuildTicketStep>> ReadBuildTicketSteps(const TVX::System::CFI::ZipFile& package);

/// Each build item holds its own copy of the options that apply to it.
/// Raises 4300221 when the steps, copied to every build item they apply to
/// (itemUuids holds each item's UUID), would come to more than 256 MiB of
/// text: a small ticket on many items must not take memory without bound.
void CheckOptionCopies(const std::vector<BuildTicketStep>& steps, const std::vector<TVX::UString>& itemUuids);

} // namespace TVX::Mfg::AM::Shared::_3MF
