#include "ammodel/Model.h"

// The interfaces' type information and virtual tables live here, once.
namespace TVX {
namespace Mfg {
namespace AM {
namespace Model {

IMeshBody::~IMeshBody() = default;
IMesh::~IMesh() = default;
IObject::~IObject() = default;
IMeshedObject::~IMeshedObject() = default;
ISupport::~ISupport() = default;
IPartRegion::~IPartRegion() = default;
IPartGroup::~IPartGroup() = default;
IBuildTray::~IBuildTray() = default;

} // namespace Model
} // namespace AM
} // namespace Mfg
} // namespace TVX
