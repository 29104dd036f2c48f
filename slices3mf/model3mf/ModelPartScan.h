#pragma once
// What the build model reads of the root model part itself: the host's
// slice-file references (kqam:cli) and the build items' UUIDs, in one
// streaming pass that skips the mesh contents.
#include <cstddef>
#include <vector>

#include "quorv/UString.h"
#include "quorv/ZipFile.h"

namespace TVX::Mfg::AM::Shared::_3MF {

class ComponentPathGuard;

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

/// Reads the model part partName, feeding the components of its resources
/// to guard. Raises 4300221 for a part without model, resources or build,
/// a kqam:cli object without p:UUID, id, name or path, or an id that is
/// not a number.
ModelPartContents ReadModelPart(const TVX::System::CFI::ZipFile& package, const TVX::UString& partName,
                                ComponentPathGuard& guard);

/// The last part of path after a "/" or "\" (hosts of either kind write
/// packages).
TVX::UString LeafName(const TVX::UString& path);

} // namespace TVX::Mfg::AM::Shared::_3MF
