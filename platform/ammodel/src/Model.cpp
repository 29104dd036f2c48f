#include "ammodel/Model.h"

// The interfaces' type information and virtual tables live here, once.
namespace TVX::Mfg::AM::Model {

IMeshBody::~IMeshBody() = default;
IMesh::~IMesh() = default;
IObject::~IObject() = default;
IMeshedObject::~IMeshedObject() = default;
ISupport::~ISupport() = default;
IPartRegion::~IPartRegion() = default;
IPartGroup::~IPartGroup() = default;
IBuildTray::~IBuildTray() = default;

} // namespace TVX::Mfg::AM::Model
