// The geometry of a 3MF build package for the toolpath-extension writer:
// the meshes the kit slices, placed as their build items place them.
#include <cstddef>
#include <map>
#include <memory>

#include "Mfg_AM_Shared_Model3MFData.h"
#include "Mfg_AM_Shared_Toolpath3MFX.h"
#include "foundation/Errors.h"
#include "toolpath/tp3mfx/PackageObjects.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Toolpath3MFX"

namespace TVX::Mfg::AM::Shared {

namespace {

using Tp3mfx::PackageObjects;
using Tp3mfx::Transform;

Transform PlacementOf(const _3MF::IMeshObject& mesh)
{
    Transform transform{};
    for (std::size_t n = 0; n < transform.size(); ++n) transform[n] = mesh.GetTransform().m[n];
    return transform;
}

/// The mesh as an object, once however many placements it has.
std::size_t ObjectOf(const _3MF::IMeshObject& mesh, PackageObjects& objects, std::map<std::int32_t, std::size_t>& objectOfMesh)
{
    const auto found = objectOfMesh.find(mesh.GetId());
    if (found != objectOfMesh.end()) return found->second;
    Tp3mfx::PackageObject object;
    object.uuid = mesh.GetUuid().str();
    object.name = mesh.GetName().str();
    object.type = mesh.GetType().str();
    object.vertices.assign(mesh.GetVertices().begin(), mesh.GetVertices().end());
    object.triangles.assign(mesh.GetTriangleIndices().begin(), mesh.GetTriangleIndices().end());
    objects.objects.push_back(std::move(object));
    objectOfMesh.emplace(mesh.GetId(), objects.objects.size() - 1);
    return objects.objects.size() - 1;
}

} // namespace

IToolpath3MFXGeometry* ReadBuildPackageGeometry(const TVX::UString& path)
{
    const std::unique_ptr<_3MF::IModel> model(_3MF::Read3MF(path));
    if (!model) MFG_RAISE(ErrorCode::Structure3MF, "No 3MF build model could be made of %s", path.utf8_str());
    auto pObjects = std::make_unique<PackageObjects>();
    std::map<std::int32_t, std::size_t> objectOfMesh;
    for (const auto& pBuildItem : model->GetBuildItems()) {
        // What the kit slices: the meshes with triangles.
        std::vector<std::pair<std::size_t, Transform>> placed;
        for (const auto& pMesh : pBuildItem->GetMeshObjects()) {
            if (pMesh->GetTriangleIndices().empty()) continue;
            placed.emplace_back(ObjectOf(*pMesh, *pObjects, objectOfMesh), PlacementOf(*pMesh));
        }
        if (placed.empty()) continue;
        Tp3mfx::PackageItem item;
        item.uuid = pBuildItem->GetUuid().str();
        if (placed.size() == 1) {
            item.nObject = placed[0].first;
            item.transform = placed[0].second;
        } else {
            // Each mesh placed by the whole of its transform, under an item
            // that places the group where it is.
            Tp3mfx::PackageObject group;
            group.name = pBuildItem->GetObjectName().str();
            for (const auto& [nObject, transform] : placed) group.components.push_back({nObject, transform, {}});
            pObjects->objects.push_back(std::move(group));
            item.nObject = pObjects->objects.size() - 1;
        }
        pObjects->items.push_back(std::move(item));
    }
    // Millimetres, as the kit slices the package.
    pObjects->Scale(_3MF::MillimetresPerUnit(model->GetUnitCode()));
    return pObjects.release();
}

} // namespace TVX::Mfg::AM::Shared
