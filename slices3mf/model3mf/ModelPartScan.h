#pragma once
// What the build model reads of the root model part itself: the host's
// slice-file references (kqam:cli) and the UUIDs of objects and build
// items, in one streaming pass that skips the bulk it never reads.
#include <cstddef>
#include <vector>

#include "quorv/UString.h"
#include "quorv/ZipFile.h"

namespace TVX::Mfg::AM::Shared::_3MF {

class ComponentPathGuard;

/// An object of the model part with a kqam:cli child.
struct CliReference {
    /// Its place among the part's objects, counted as lib3MF counts them:
    /// core objects under any prefix, also inside elements of namespaces
    /// lib3MF does not know.
    std::size_t objectIndex = 0;
    TVX::UString uuid;
    TVX::UString name;
    TVX::UString cliPath;
};

/// An object of the model part with a p:UUID.
struct ObjectUuid {
    std::size_t objectIndex = 0; ///< its place among the part's objects
    TVX::UString uuid;
};

/// The namespace of the core elements (model, resources, object, build,
/// item), which the pass counts whatever prefix a package binds it to.
constexpr const char* kCoreNamespace = "http://schemas.microsoft.com/3dmanufacturing/core/2015/02";

struct ModelPartContents {
    TVX::UString partName;
    std::size_t objectCount = 0;
    std::vector<CliReference> cliReferences;
    /// Every object with a p:UUID that is not empty, in order.
    std::vector<ObjectUuid> objectUuids;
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
