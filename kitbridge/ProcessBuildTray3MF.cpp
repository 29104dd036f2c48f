#include "Mfg_AM_Shared_MwBuildProcessor.h"
#include "Mfg_AM_Shared_Model3MFData.h"
#include "foundation/DBC.h"
#include "foundation/Errors.h"
#include "kitbridge/KitCalls.h"

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tessmw/Kit.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_MwBuildProcessor"

namespace TVX::Mfg::AM::Shared {

namespace {

/// The mesh's id and name, then the package.
const char* const kNoTrianglesNote = "Mesh %d (%s) of %s has no triangles and is not handed to the kit\n";

/// The vertices placed by the mesh object's transform, then scaled to
/// millimetres: the kit works in millimetres whatever the package's unit.
/// The mesh object's own unit code is used, since the model's unit answers
/// only millimetre or inch.
TVX::vector<double> PlacedVerticesInMillimetres(const _3MF::IMeshObject& meshObject)
{
    TVX::vector<double> vertices = meshObject.GetTransformedVertices();
    const double scale = _3MF::MillimetresPerUnit(meshObject.GetUnitCode());
    if (scale != 1.0) {
        for (double& coordinate : vertices) coordinate *= scale;
    }
    return vertices;
}

} // namespace

void ProcessBuildTray3MF(MW::IBuildProcessor* pBuildProcessor, const TVX::UString& path3MF,
                         const TVX::UString& outputPath)
{
    DBC_PRECONDITION(pBuildProcessor != nullptr && !path3MF.empty());
    DBC_PRECONDITION_C(!path3MF.empty() && path3MF.ends_with( ".3mf"),
                       "only 3mf files can be processed here, MW bin file cannot use ProcessBuildTray");
    if (!pBuildProcessor) MFG_RAISE(ErrorCode::Failed, "No MW build processor to hand %s to", path3MF.utf8_str());

    // Errors of the read pass unchanged; the model goes on every way out.
    const std::unique_ptr<_3MF::IModel> model(_3MF::Read3MF(path3MF));
    if (!model) MFG_RAISE(ErrorCode::Failed, "No 3MF build model could be made of %s", path3MF.utf8_str());
    std::size_t nHanded = 0;
    std::size_t nWithoutTriangles = 0;
    for (const auto& pBuildItem : model->GetBuildItems()) {
        for (const auto& pMeshObject : pBuildItem->GetMeshObjects()) {
            // A beam lattice or a point set: the kit builds triangles only,
            // and would take the vertices' height as the part's.
            if (pMeshObject->GetTriangleIndices().empty()) {
                ERROR_note(TESSSHARED_COMPONENT, __LINE__, kNoTrianglesNote, static_cast<int>(pMeshObject->GetId()),
                           pMeshObject->GetName().utf8_str(), path3MF.utf8_str());
                ++nWithoutTriangles;
                continue;
            }
            // Exactly "support": a "solidsupport" is built as a part.
            const bool bSupport = pMeshObject->GetType() == TVX::UString("support");
            const TVX::vector<double> vertices = PlacedVerticesInMillimetres(*pMeshObject);
            AddKitMesh(*pBuildProcessor, pMeshObject->GetTriangleIndices(), vertices, bSupport,
                       pMeshObject->GetName(), outputPath);
            ++nHanded;
        }
    }
    if (nHanded == 0 && nWithoutTriangles > 0) {
        MFG_RAISE(ErrorCode::Failed, "No mesh of %s has triangles to build", path3MF.utf8_str());
    }
    if (!pBuildProcessor->SaveAs(outputPath)) MFG_RAISE(ErrorCode::Failed, KitMessage::kNotSavedAs, outputPath.utf8_str());
}

} // namespace TVX::Mfg::AM::Shared
