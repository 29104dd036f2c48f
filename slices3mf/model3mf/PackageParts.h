#pragma once
// What the build model reads of a package's XML parts itself: from the
// root model part the host's slice-file references (kqam:cli) and the
// build items' UUIDs, and the build ticket "BuildTicket.mbt".
#include <cstddef>
#include <optional>
#include <vector>

#include "Mfg_AM_Shared_BuildItem3MF.h"
#include "quorv/UString.h"
#include "quorv/ZipFile.h"

namespace TVX {
namespace Mfg {
namespace AM {
namespace Shared {
namespace _3MF {

/// An object of the model part with a kqam:cli child.
struct CliReference {
    std::size_t objectIndex = 0; ///< its place among the part's objects
    TVX::UString uuid;
    TVX::UString name;
    TVX::UString cliPath;
};

struct ModelPartContents {
    TVX::UString partName;
    std::size_t objectCount = 0;
    std::vector<CliReference> cliReferences;
    /// One per item of the build, in order; empty for an item without p:UUID.
    std::vector<TVX::UString> itemUuids;
};

/// One element of the build ticket that sets options: its Defaults, or one
/// of its PartOverrides for the build items with uuid.
struct BuildTicketStep {
    bool bDefaults = false;
    TVX::UString uuid;
    BuildStrategyMap options;
};

/// Reads the model part that the package's root relationship names, in one
/// streaming pass that skips the mesh contents. Raises 4300221 for a part
/// that is missing or malformed, for a kqam:cli object without p:UUID, id,
/// name or path, and for an id that is not a number.
ModelPartContents ReadRootModelPart(const TVX::System::CFI::ZipFile& package);

/// The option-setting steps of the package's first entry ending in
/// "BuildTicket.mbt", in document order; none when there is no such entry.
/// Raises 4300221 for a ticket that cannot be read.
std::optional<std::vector<BuildTicketStep>> ReadBuildTicketSteps(const TVX::System::CFI::ZipFile& package);

/// The last part of path after a "/" or "\" (hosts of either kind write
/// packages).
TVX::UString LeafName(const TVX::UString& path);

} // namespace _3MF
} // namespace Shared
} // namespace AM
} // namespace Mfg
} // namespace TVX
