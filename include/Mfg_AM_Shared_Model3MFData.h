#pragma once
// The 3MF build model: a package's build items, each with the mesh objects
// its object resolves to, the build options of the package's build ticket
// and the slice-file references of the host's 3MF extension.
#include <cstdint>
#include <memory>
#include <vector>

#include "Mfg_AM_Shared_BuildItem3MF.h"
#include "Mfg_AM_Shared_Export.h"
#include "Mfg_AM_Shared_MeshObject3MF.h"
#include "quorv/UString.h"

namespace TVX::Mfg::AM::Shared::_3MF {

enum class UnitSystem { MILLIMETER = 0, INCH = 1, UNKNOWN = 2 };

using BuildItemVector = std::vector<std::unique_ptr<IBuildItem>>;

class IModel {
public:
    /// Destroys the build items, their mesh objects and the package reader.
    virtual ~IModel() = default;
    /// In the package's build order.
    virtual const BuildItemVector& GetBuildItems() const = 0;
    /// Each build item's mesh objects in turn, not owned.
    virtual std::vector<IMeshObject*> GetMeshObjects() const = 0;
    /// The build ticket's default options; empty without a ticket.
    virtual BuildStrategyMap GetBuildStrategyMap() const = 0;
    /// Millimetre or inch; UNKNOWN for every other unit.
    virtual UnitSystem GetUnits() const = 0;
    /// lib3MF's unit code: 0 micron, 1 millimetre, 2 centimetre, 3 inch,
    /// 4 foot, 5 metre.
    virtual std::uint32_t GetUnitCode() const = 0;
};

/// Millimetres per unit of lib3MF's unit code (0.001 for micron, 25.4 for
/// inch, ...); 1 for a code lib3MF does not have.
TESSSHARED_API double MillimetresPerUnit(std::uint32_t unitCode);

/// Reads the package at file3mf into a new model, owned by the caller.
/// Raises 4300221 when no model can be made, with a message that names the
/// cause: "lib3MF_KQAM dll could not be loaded.", "3MF file %s does not
/// exist", "Failed to read 3MF file %s (...)" with lib3MF's result and
/// error text, or the structure error found.
///
/// A mesh is held once however often build items and components place it;
/// each placement holds its own transform. What the placements may add up
/// to is bounded: a placement costs its mesh's vertices and triangles plus
/// 1,024, and all placements together may cost 2^28 (268,435,456) or 256
/// times what placing every mesh of the package once costs, whichever is
/// larger. That is about 1,750 placements of a 100,000-triangle mesh or
/// 260,000 of a small one; a package beyond it is refused with "Placements
/// of mesh %u exceed the package's budget of %llu placed vertices and
/// triangles".
TESSSHARED_API IModel* Read3MF(const TVX::UString& file3mf);

} // namespace TVX::Mfg::AM::Shared::_3MF
