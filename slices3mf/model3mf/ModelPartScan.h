#pragma once
// What the build model reads of a package's XML parts itself: from the
// root model part the host's slice-file references (kqam:cli) and the
// build items' UUIDs, and the build ticket "BuildTicket.mbt".
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include "Mfg_AM_Shared_BuildItem3MF.h"
#include "quorv/UString.h"
#include "quorv/ZipFile.h"

namespace TVX::Mfg::AM::Shared::_3MF {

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

/// lib3MF walks every path from a components object down to its meshes
/// while it reads a package: more paths than this, over all components
/// objects, are refused before lib3MF sees them.
constexpr std::uint64_t kMaxComponentPaths = 1u << 22;

/// What the model reads of a package before lib3MF does.
struct PackageScan {
    ModelPartContents contents;
    /// Why the root model part could not be read; raised once lib3MF has
    /// had its say about the package.
    std::exception_ptr failure;
};

/// Reads the model part that the package's root relationship names and
/// counts the paths through the components of every model part. Raises
/// 4300221 when they exceed kMaxComponentPaths. Keeps every other failure:
/// a root part that is missing or malformed, a kqam:cli object without
/// p:UUID, id, name or path, an id that is not a number (all 4300221).
PackageScan ScanPackage(const TVX::UString& file3mf);

/// The option-setting steps of the package's first entry ending in
/// "BuildTicket.mbt", in document order; none when there is no such entry.
/// Raises 4300221 for a ticket that cannot be read.
std::optional<std::vector<BuildTicketStep>> ReadBuildTicketSteps(const TVX::System::CFI::ZipFile& package);

/// The last part of path after a "/" or "\" (hosts of either kind write
/// packages).
TVX::UString LeafName(const TVX::UString& path);

} // namespace TVX::Mfg::AM::Shared::_3MF
