/*
 * Reads a part's relationships by handing the call to the package layer, along with the error code
 * and component name for its failures.
 */
#include "toolpath/tp3mfx/PackageIndex.h"

#include "foundation/Errors.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Toolpath3MFX"

namespace TVX::Mfg::AM::Shared::Tp3mfx {

std::vector<Relationship> ReadRelationships(const TVX::System::CFI::ZipFile& package, const PackageIndex& index,
                                            const std::string& sourcePart)
{
    return Package::ReadRelationships(package, index, {sourcePart, {ErrorCode::Failed, TESSSHARED_COMPONENT, true}});
}

} // namespace TVX::Mfg::AM::Shared::Tp3mfx
