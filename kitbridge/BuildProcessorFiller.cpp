/*
 * Turns the mesh bodies of a build tray into meshes of one MW build processor and has that
 * processor save them as a bin file. Fill drives the run: it makes the processor first, then goes
 * down from part groups to regions, supports, meshed objects and bodies, and saves once at the
 * end. Regions and supports meet in AddMeshedObject, so both are facetted the same way. The steps
 * share m_pBuildProcessor, m_binFile and m_name, which must be set before AddMeshBody runs.
 */
#include "kitbridge/BuildProcessorFiller.h"
#include "foundation/DBC.h"
#include "foundation/Errors.h"
#include "kitbridge/KitCalls.h"
#include "Mfg_AM_Shared_MwBuildProcessor.h"
#include "Mfg_AM_Shared_Utils.h"

#include <limits>

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_MwBuildProcessor"

namespace TVX::Mfg::AM::Shared {

namespace {

const char* const kBinFileName = "OutputFile.bin";
/// Triangles a body may have: the last index, 3n - 1, must fit 32 bits.
constexpr std::uint64_t kMaxTriangles = std::numeric_limits<std::uint32_t>::max() / 3;

} // namespace

BuildProcessorFiller::BuildProcessorFiller(const Model::IBuildTray* pBuildTray, double tolerance)
    : m_pBuildTray(pBuildTray), m_tolerance(tolerance)
{
    DBC_PRECONDITION(pBuildTray != nullptr);
}

TVX::UString BuildProcessorFiller::Fill()
{
    DBC_PRECONDITION(m_pBuildTray != nullptr);
    if (!m_pBuildTray) MFG_RAISE(ErrorCode::Failed, "No build tray to hand to the MW build processor");
    Utils::CreateDirectoryA(m_pBuildTray->GetOutputDirectory());
    m_binFile = Utils::ComposeFilePathName(m_pBuildTray->GetOutputDirectory(), kBinFileName);
    // The bin file's name is composed before this, since the processor is made for that name and a
    // failure here reports it.
    m_pBuildProcessor = CreateKitProcessor(GetMWLibrary(), m_binFile);

    // A cross-cast: the part groups are reached through a second interface of the tray object, and
    // a tray without it raises before any mesh is added.
    const auto* pTray = dynamic_cast<const Model::IPartGroup*>(m_pBuildTray);
    if (!pTray) MFG_RAISE(ErrorCode::Failed, "The build tray for %s holds no part groups", m_binFile.utf8_str());
    for (const Model::IPartGroup* pPartGroup : pTray->GetPartGroups()) {
        if (!pPartGroup) continue;
        TVX::vector<Model::IPartRegion*> regions = pPartGroup->GetPartRegionsA();
        const TVX::vector<Model::IPartRegion*> regionsB = pPartGroup->GetPartRegionsB();
        // Appending list B to the copy of list A keeps the order in which the processor receives
        // the meshes: all of a group's A regions, then its B regions.
        regions.insert(regions.end(), regionsB.begin(), regionsB.end());
        for (const Model::IPartRegion* pPartRegion : regions) AddPartRegion(pPartRegion);
    }
    if (!m_pBuildProcessor->Save()) MFG_RAISE(ErrorCode::Failed, KitMessage::kNotSaved);
    return m_binFile;
}

void BuildProcessorFiller::AddPartRegion(const Model::IPartRegion* pPartRegion)
{
    DBC_PRECONDITION(pPartRegion != nullptr);
    if (!pPartRegion) return;
    // The cast gives null for a region that is no meshed object. AddMeshedObject then adds
    // nothing, and the region's supports are still walked.
    AddMeshedObject(dynamic_cast<const Model::IMeshedObject*>(pPartRegion));
    for (const Model::ISupport* pSupport : pPartRegion->GetSupports()) AddSupport(pSupport);
}

void BuildProcessorFiller::AddSupport(const Model::ISupport* pSupport)
{
    DBC_PRECONDITION(pSupport != nullptr);
    if (!pSupport) return;
    AddMeshedObject(dynamic_cast<const Model::IMeshedObject*>(pSupport));
}

void BuildProcessorFiller::AddMeshedObject(const Model::IMeshedObject* pMeshedObject)
{
    DBC_PRECONDITION_AS(pMeshedObject != nullptr && pMeshedObject->GetMesh() != nullptr,
                        "pMeshedObject != nullptr && pMeshedObject->GetMesh() != nullptr", "");
    const Model::IMesh* pMesh = pMeshedObject ? pMeshedObject->GetMesh() : nullptr;
    if (!pMesh) return;
    // One placement serves all bodies of the mesh; it goes to the facetting, not to the processor.
    const Model::Placement placement = pMesh->GetPlacement();
    const auto* pObject = dynamic_cast<const Model::IObject*>(pMeshedObject);
    for (const Model::IMeshBody* pMeshBody : pMeshedObject->GetMesh()->GetBodies()) {
        // Set anew before each body because AddMeshBody takes the name from the member. An object
        // that is no IObject gets an empty name, not that of the object before it.
        m_name = pObject ? pObject->GetName() : TVX::UString();
        AddMeshBody(pMeshBody, placement);
    }
}

void BuildProcessorFiller::AddMeshBody(const Model::IMeshBody* pMeshBody, const Model::Placement& placement)
{
    DBC_PRECONDITION(m_pBuildProcessor != nullptr);
    DBC_PRECONDITION(pMeshBody != nullptr);
    if (!m_pBuildProcessor || !pMeshBody) return;
    const std::uint64_t nTriangles = pMeshBody->GetTriangleCount();
    // Tested before the reserves, so an oversized count raises without asking for memory.
    if (nTriangles > kMaxTriangles) {
        MFG_RAISE(ErrorCode::Failed, "Mesh body of %s has more triangles than a MW mesh can hold", m_name.utf8_str());
    }
    TVX::vector<double> vecVertices;
    TVX::vector<std::uint32_t> triangleIndices;
    vecVertices.reserve(static_cast<std::size_t>(nTriangles * 9));
    triangleIndices.reserve(static_cast<std::size_t>(nTriangles * 3));
    std::uint32_t c = 0;
    bool bTooMany = false;
    const Model::FacetCallback callback = [&](std::uint64_t, std::uint64_t*, TVX::Math::Point3* pPoints,
                                              TVX::Math::Vector3*) {
        // Guards the indices by the facets really delivered, whatever count the body announced.
        // The last facet let through has c = 1431655764, whose indices end at 4294967294, still
        // within 32 bits. Further facets only set the flag, and the error is raised once
        // FacetTriangles has returned.
        if (c >= kMaxTriangles) {
            bTooMany = true;
            return;
        }
        for (int corner = 0; corner < 3; ++corner) {
            vecVertices.push_back(pPoints[corner].x);
            vecVertices.push_back(pPoints[corner].y);
            vecVertices.push_back(pPoints[corner].z);
        }
        // Corners are not shared between facets, so indices simply run on: the facet with c = 2
        // gets 6, 7 and 8, which name the coordinates at 18 to 26 in vecVertices.
        triangleIndices.push_back(3 * c);
        triangleIndices.push_back(3 * c + 1);
        triangleIndices.push_back(3 * c + 2);
        ++c;
    };
    // The callback writes to this function's locals by reference, so they must outlive the call.
    pMeshBody->FacetTriangles(&placement, 0, &m_tolerance, &callback);
    if (bTooMany) {
        MFG_RAISE(ErrorCode::Failed, "Mesh body of %s has more triangles than a MW mesh can hold", m_name.utf8_str());
    }
    // Two triangles give 6 indices and 18 coordinates.
    DBC_ASSERT_AS(triangleIndices.size() == nTriangles * 3 && vecVertices.size() == nTriangles * 3 * 3,
                  "triangleIndices.size() == nTriangles * 3 && vecVertices.size() == nTriangles * 3 * 3", "");
    AddKitMesh(*m_pBuildProcessor, triangleIndices, vecVertices, pMeshBody->IsSupport(), m_name, m_binFile);
}

} // namespace TVX::Mfg::AM::Shared
