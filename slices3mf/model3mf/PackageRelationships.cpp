/*
 * Follows the package's root relationships to the entry of the root model part. Each step needs
 * the one before: the relationships part must be in the index, it must yield a model target, and
 * the index must find that target. A step that fails raises Structure3MF, so a name is returned
 * only for an entry that was found.
 */
#include "slices3mf/model3mf/PackageRelationships.h"
#include "foundation/Errors.h"
#include "package/PartNames.h"
#include "package/Relationships.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Model3MFData"

namespace TVX::Mfg::AM::Shared::_3MF {

namespace {

const char* const kRootRelationships = "_rels/.rels";

[[noreturn]] void RaiseMissing(const char* element)
{
    MFG_RAISE(ErrorCode::Structure3MF, "Missing element %s in %s", element, kRootRelationships);
}

} // namespace

TVX::UString RootModelPartName(const TVX::System::CFI::ZipFile& package)
{
    const Package::PartIndex index(package);
    if (!index.Find(Package::RelationshipsPartName("/"))) RaiseMissing("Relationships");
    const std::string target = Package::FirstTarget(
        Package::ReadRelationships(package, index, {"/", {ErrorCode::Structure3MF, TESSSHARED_COMPONENT, false}, true}),
        Package::kModelRelationship);
    if (target.empty()) RaiseMissing("model Relationship");
    const TVX::System::CFI::ZipFile::Entry* pPart = index.Find(target);
    if (!pPart) {
        // The test for an empty target above keeps the + 1 inside the string; "/3D/a.model" is
        // reported as "3D/a.model".
        MFG_RAISE(ErrorCode::Structure3MF, "Model part %s named by %s is not in the package", target.c_str() + 1,
                  kRootRelationships);
    }
    return pPart->name;
}

} // namespace TVX::Mfg::AM::Shared::_3MF
