#pragma once
// One placement of an object on the build platform of a 3MF package.
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "Mfg_AM_Shared_Export.h"
#include "Mfg_AM_Shared_MeshObject3MF.h"
#include "quorv/Memory.h"
#include "quorv/UString.h"

namespace TVX::Mfg::AM::Shared::_3MF {

/// Build option name to value, in byte-wise order of the names.
using BuildStrategyMap =
    std::map<TVX::UString, TVX::UString, TVX::UString::BytewiseComparator,
             TVX::Memory::SMAlloc<std::pair<const TVX::UString, TVX::UString>>>;

using MeshObjectVector = std::vector<std::unique_ptr<IMeshObject>>;

/// The id and name of the placed object, the item's UUID, its build options
/// and the mesh objects its object resolves to, which it owns.
class IBuildItem {
public:
    virtual ~IBuildItem() = default;
    /// The item's UUID from the package; empty when it has none.
    virtual TVX::UString GetUuid() const = 0;
    /// lib3MF's resource id of the placed object.
    virtual std::int32_t GetResourceId() const = 0;
    virtual TVX::UString GetObjectName() const = 0;
    /// The first mesh object whose GetId is objectId (not owned), or null.
    virtual IMeshObject* GetMeshObject(std::int32_t objectId) const = 0;
    /// In the order in which they were added.
    virtual const MeshObjectVector& GetMeshObjects() const = 0;
    /// The value of the option; empty when it is not set.
    virtual TVX::UString GetOption(const TVX::UString& optionName) const = 0;
    /// Every option of the item.
    virtual BuildStrategyMap GetOptions() const = 0;
};

/// A new, empty build item, owned by the caller.
TESSSHARED_API std::unique_ptr<IBuildItem> CreateBuildItem(std::int32_t resourceId);

} // namespace TVX::Mfg::AM::Shared::_3MF
