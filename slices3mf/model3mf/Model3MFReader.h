#pragma once
// The package reader over lib3MF.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Mfg_AM_Shared_Model3MFReader.h"
#include "slices3mf/model3mf/Lib3MFCalls.h"

namespace TVX::Mfg::AM::Shared {

/// Holds the lib3MF model and every object it stores (mesh objects,
/// components objects, build items and the components handed out) and
/// releases them, in that order reversed, when it is destroyed.
class Model3MFReader : public IModel3MFReader {
public:
    /// Makes the lib3MF model. Raises 4045005 when lib3MF cannot be loaded
    /// or makes no factory, lib3MF's result when it makes no model.
    Model3MFReader();
    ~Model3MFReader() override;
    Model3MFReader(const Model3MFReader&) = delete;
    Model3MFReader& operator=(const Model3MFReader&) = delete;

    Lib3MFMeshVector GetMeshObjects() override;
    Lib3MFComponentsObjectVector GetComponentsObjects() override;
    Lib3MFComponentVector GetComponents(NMR::ILib3MFModelComponentsObject* pComponentsObject) override;
    std::optional<NMR::ILib3MFModelMeshObject*> FindMeshObject(std::uint32_t id) override;
    std::optional<NMR::ILib3MFModelComponentsObject*> FindComponentsObject(std::uint32_t id) override;
    TVX::UString GetComponentsObjectType(NMR::ILib3MFModelComponentsObject* pComponentsObject) override;
    TVX::UString GetObjectType(NMR::ILib3MFModelMeshObject* pMeshedObject) override;
    std::uint32_t GetBuildItemObjectId(NMR::ILib3MFModelBuildItem* pBuildItem) override;
    std::uint32_t GetComponentObjectId(NMR::ILib3MFModelComponent* pComponent) override;
    std::uint32_t GetComponentsObjectId(NMR::ILib3MFModelComponentsObject* pComponentsObject) override;
    std::uint32_t GetMeshObjectId(NMR::ILib3MFModelMeshObject* pMeshObject) override;
    Lib3MFBuildItemVector GetBuildItems() override;
    std::uint32_t GetTriangleCount(NMR::ILib3MFModelMeshObject* pMeshedObject) override;
    std::uint32_t GetVertexCount(NMR::ILib3MFModelMeshObject* pMeshedObject) override;
    std::uint32_t GetComponentCount(NMR::ILib3MFModelComponentsObject* pComponentsObject) override;
    TVX::UString GetMeshName(NMR::ILib3MFModelMeshObject* pMeshedObject) override;
    TVX::UString GetComponentsObjectName(NMR::ILib3MFModelComponentsObject* pComponentsObject) override;
    TVX::UString GetBuildItemPartNumber(NMR::ILib3MFModelBuildItem* pBuildItem) override;
    TVX::UString GetComponentsObjectPartNumber(NMR::ILib3MFModelComponentsObject* pComponentsObject) override;
    TVX::UString GetMeshObjectPartNumber(NMR::ILib3MFModelMeshObject* pMeshedObject) override;
    TVX::vector<std::uint32_t> GetTriangleIndices(NMR::ILib3MFModelMeshObject* pMeshedObject) override;
    TVX::vector<double> GetVertices(NMR::ILib3MFModelMeshObject* pMeshedObject) override;
    TVX::vector<double> GetComponentTransform(NMR::ILib3MFModelComponent* pComp) override;
    TVX::vector<double> GetBuildItemTransform(NMR::ILib3MFModelBuildItem* pBuildItem) override;
    TVX::UString ExtractFile(const TVX::UString& file3mf, const TVX::UString& suffix) override;
    /// Initialises COM on the calling thread for its own span. A file that
    /// is no zip archive is refused (4300113) before lib3MF sees it.
    void ReadFile(const TVX::UString& file3mf) override;
    TVX::UString GetComponentsObjectString(NMR::ILib3MFModelComponentsObject* pComponentsObject) override;
    TVX::UString GetComponentString(NMR::ILib3MFModelComponent* pComponent) override;
    TVX::UString GetObjectName(std::int32_t resourceObjectId) override;
    std::uint32_t GetUnit() override;

    /// The resource ids of all objects, mesh and components, in lib3MF's
    /// order: the objects of other model parts first, then the root part's
    /// in document order.
    const std::vector<std::uint32_t>& GetObjectIds() const { return m_objectIds; }
    /// The last tested call that failed.
    const Lib3MFFailure& GetLastFailure() const { return m_calls.LastFailure(); }

private:
    void ReadPackage(const TVX::UString& file3mf);
    using ResourceList = int (NMR::ILib3MFModel::*)(NMR::ILib3MFModelResourceIterator**);
    /// The iterator over one of the model's resource lists, owned.
    _3MF::Lib3MFObject<NMR::ILib3MFModelResourceIterator> ResourceIterator(ResourceList list);
    /// The objects of a resource list that are of the interface interfaceId.
    template <class Object>
    void CollectObjects(ResourceList list, const char* interfaceId, std::vector<_3MF::Lib3MFObject<Object>>& objects,
                        std::unordered_map<std::uint32_t, Object*>& objectById);
    void CollectBuildItems();
    void CollectObjectIds();

    _3MF::Lib3MFCalls m_calls;
    _3MF::Lib3MFObject<NMR::ILib3MFModel> m_model;
    std::vector<_3MF::Lib3MFObject<NMR::ILib3MFModelComponentsObject>> m_componentsObjects;
    std::vector<_3MF::Lib3MFObject<NMR::ILib3MFModelMeshObject>> m_meshObjects;
    std::vector<_3MF::Lib3MFObject<NMR::ILib3MFModelBuildItem>> m_buildItems;
    /// Components handed out, per components object; released first.
    std::map<NMR::ILib3MFModelComponentsObject*, std::vector<_3MF::Lib3MFObject<NMR::ILib3MFModelComponent>>> m_components;
    std::unordered_map<std::uint32_t, NMR::ILib3MFModelMeshObject*> m_meshById;
    std::unordered_map<std::uint32_t, NMR::ILib3MFModelComponentsObject*> m_componentsObjectById;
    std::vector<std::uint32_t> m_objectIds;
};

/// A new reader that has read the package at filePath; null when filePath
/// names no existing file. When reading raises, failure (if given) holds
/// what lib3MF said about the failed call.
std::unique_ptr<Model3MFReader> ReadModel3MFPackage(const TVX::UString& filePath, Lib3MFFailure* failure);

} // namespace TVX::Mfg::AM::Shared
