// The package reader: making the lib3MF model, reading the package and
// collecting its objects, then answering questions about single objects
// (ids, types, texts, geometry and transforms) from what was collected.
#include "slices3mf/model3mf/Model3MFReader.h"
#include "Mfg_AM_Shared_Utils3MF.h"
#include "foundation/DBC.h"
#include "foundation/Errors.h"
#include "slices3mf/model3mf/ComScope.h"
#include "slices3mf/model3mf/PackagePartExtraction.h"

#include "quorv/ZipFile.h"

// Loads one 3MF package through lib3MF and keeps what it finds for later questions.
// ReadModel3MFPackage makes a reader, whose constructor creates the model, and ReadFile then fills
// it: the package is parsed first, and the mesh objects, components objects, build items and
// object ids are collected from the model afterwards. The getters lend raw pointers into that
// storage, so a pointer is good only while the reader lives. Components are fetched later, on the
// first request for their parent, and cached. Results passed to Test are recorded in m_lastFailure
// before the exception leaves.
#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Model3MFReader"

namespace TVX::Mfg::AM::Shared {

namespace {

/// The number the read's handler records with its place.
constexpr int kReadHandlerNumber = 8;

} // namespace

Model3MFReader::Model3MFReader()
{
    _3MF::Lib3MFObject<NMR::ILib3MFModelFactory> factory(_3MF::Get3MFModelFactory());
    DBC_ASSERT_AS(factory != nullptr, "pFactory != nullptr", "");
    if (!factory) MFG_RAISE(ErrorCode::LibraryLoad, "Lib3MF_KQAM made no model factory.");
    m_model = m_calls.Make<NMR::ILib3MFModel>([&](NMR::ILib3MFModel** ppModel) { return factory->CreateModel(ppModel); },
                                              factory.get());
    if (!m_model) MFG_RAISE(ErrorCode::LibraryLoad, "Lib3MF_KQAM made no model.");
}

Model3MFReader::~Model3MFReader()
{
    DBC_PRECONDITION_AS(m_model != nullptr, "m_model", "");
    DBC_PRECONDITION_AS(!m_meshObjects.empty(), "!m_meshVec.empty()", "");
    // The members release the components first, then the build items, the
    // mesh objects, the components objects and the model.
}

void Model3MFReader::ReadFile(const TVX::UString& file3mf)
{
    std::optional<TVX::Error::Exception> held;
    {
        // What the read raises waits until COM is uninitialised again.
        const _3MF::ComScope com;
        try {
            ReadPackage(file3mf);
        } catch (const std::exception& caught) {
            held = CaptureError(caught, TESSSHARED_COMPONENT, __LINE__, kReadHandlerNumber);
        }
    }
    if (held) held->Rethrow();
}

void Model3MFReader::ReadPackage(const TVX::UString& file3mf)
{
    DBC_PRECONDITION_AS(m_model != nullptr, "m_model != nullptr", "");
    // lib3MF leaks what it opened for a file that is no zip archive; the
    // platform's zip refuses such a file first.
    { const TVX::System::CFI::ZipFile package(file3mf); }
    auto reader = m_calls.Make<NMR::ILib3MFModelReader>(
        [&](NMR::ILib3MFModelReader** ppReader) { return m_model->QueryReader("3mf", ppReader); }, m_model.get());
    if (!reader) MFG_RAISE(ErrorCode::Structure3MF, "lib3MF made no 3MF reader.");
    std::unique_ptr<wchar_t[]> widePath(_3MF::ConvertStringtoLP(file3mf.str()));
    const int result = reader->ReadFromFile(widePath.get());
    widePath.reset();
    m_calls.Test(result, reader.get());
    reader.reset();
    CollectObjects(&NMR::ILib3MFModel::GetMeshObjects, _3MF::kMeshObjectInterface, m_meshObjects, m_meshById);
    CollectObjects(&NMR::ILib3MFModel::GetComponentsObjects, _3MF::kComponentsObjectInterface, m_componentsObjects,
                   m_componentsObjectById);
    CollectBuildItems();
    CollectObjectIds();
}

template <class Object>
void Model3MFReader::CollectObjects(ResourceList list, const char* interfaceId,
                                    std::vector<_3MF::Lib3MFObject<Object>>& objects,
                                    std::unordered_map<std::uint32_t, Object*>& objectById)
{
    DBC_PRECONDITION_AS(m_model != nullptr, "m_model != nullptr", "");
    m_calls.Iterate<NMR::ILib3MFModelResource>(
        ResourceIterator(list), [&](_3MF::Lib3MFObject<NMR::ILib3MFModelResource> resource) {
            if (!resource) return;
            DWORD id = 0;
            m_calls.Test(resource->GetResourceID(&id), resource.get());
            void* pObject = nullptr;
            m_calls.Test(_3MF::QueryInterface(resource.get(), interfaceId, &pObject), resource.get());
            if (pObject == nullptr) return;
            // The answer is the resource itself: it is kept under its new
            // name, in a place made before the resource lets it go.
            objects.emplace_back();
            resource.release();
            objects.back().reset(static_cast<Object*>(pObject));
            objectById.emplace(id, objects.back().get());
        });
}

_3MF::Lib3MFObject<NMR::ILib3MFModelResourceIterator> Model3MFReader::ResourceIterator(ResourceList list)
{
    return m_calls.Make<NMR::ILib3MFModelResourceIterator>(
        [&](NMR::ILib3MFModelResourceIterator** ppIterator) { return (m_model.get()->*list)(ppIterator); },
        m_model.get());
}

void Model3MFReader::CollectBuildItems()
{
    DBC_PRECONDITION_AS(m_model != nullptr, "m_model != nullptr", "");
    const auto iterator = m_calls.Make<NMR::ILib3MFModelBuildItemIterator>(
        [this](NMR::ILib3MFModelBuildItemIterator** ppIterator) { return m_model->GetBuildItems(ppIterator); },
        m_model.get());
    m_calls.Iterate<NMR::ILib3MFModelBuildItem>(
        iterator, [this](_3MF::Lib3MFObject<NMR::ILib3MFModelBuildItem> item) {
            if (item) m_buildItems.push_back(std::move(item));
        });
}

void Model3MFReader::CollectObjectIds()
{
    m_calls.Iterate<NMR::ILib3MFModelResource>(
        ResourceIterator(&NMR::ILib3MFModel::GetObjects), [this](_3MF::Lib3MFObject<NMR::ILib3MFModelResource> resource) {
            if (!resource) return;
            DWORD id = 0;
            m_calls.Test(resource->GetResourceID(&id), resource.get());
            m_objectIds.push_back(id);
        });
}

Lib3MFMeshVector Model3MFReader::GetMeshObjects()
{
    DBC_POSTCONDITION_AS(!m_meshObjects.empty(), "!m_meshVec.empty()", "");
    return _3MF::Borrowed(m_meshObjects);
}

Lib3MFComponentsObjectVector Model3MFReader::GetComponentsObjects() { return _3MF::Borrowed(m_componentsObjects); }

Lib3MFBuildItemVector Model3MFReader::GetBuildItems()
{
    DBC_POSTCONDITION_AS(!m_buildItems.empty(), "!m_buildItemsVec.empty()", "");
    return _3MF::Borrowed(m_buildItems);
}

Lib3MFComponentVector Model3MFReader::GetComponents(NMR::ILib3MFModelComponentsObject* pComponentsObject)
{
    DBC_POSTCONDITION(pComponentsObject != nullptr);
    if (pComponentsObject == nullptr) return {};
    auto found = m_components.find(pComponentsObject);
    if (found == m_components.end()) {
        auto components = m_calls.Components(pComponentsObject, GetComponentCount(pComponentsObject));
        found = m_components.emplace(pComponentsObject, std::move(components)).first;
    }
    return _3MF::Borrowed(found->second);
}

std::optional<NMR::ILib3MFModelMeshObject*> Model3MFReader::FindMeshObject(std::uint32_t id)
{
    return _3MF::FindById<NMR::ILib3MFModelMeshObject>(m_meshById, id);
}

std::optional<NMR::ILib3MFModelComponentsObject*> Model3MFReader::FindComponentsObject(std::uint32_t id)
{
    return _3MF::FindById<NMR::ILib3MFModelComponentsObject>(m_componentsObjectById, id);
}

TVX::UString Model3MFReader::GetObjectName(std::int32_t resourceObjectId)
{
    DBC_PRECONDITION(resourceObjectId > 0);
    TVX::UString objectName;
    const auto id = static_cast<std::uint32_t>(resourceObjectId);
    if (const auto components = FindComponentsObject(id)) objectName = GetComponentsObjectName(*components);
    // Reached with an empty name when the id belongs to no components object or to a nameless one.
    // For a mesh with id 7 the first lookup finds nothing and the name comes from here; an id
    // found in neither map leaves the name empty.
    if (objectName.empty()) {
        if (const auto mesh = FindMeshObject(id)) objectName = GetMeshName(*mesh);
    }
    DBC_POSTCONDITION(!objectName.empty());
    return objectName;
}

std::uint32_t Model3MFReader::GetUnit()
{
    DWORD unit = 0;
    m_calls.Test(m_model->GetUnit(&unit), m_model.get());
    return unit;
}

TVX::UString Model3MFReader::GetComponentsObjectType(NMR::ILib3MFModelComponentsObject* pComponentsObject)
{
    DBC_PRECONDITION(pComponentsObject != nullptr);
    return "model";
}

TVX::UString Model3MFReader::GetObjectType(NMR::ILib3MFModelMeshObject* pMeshedObject)
{
    DBC_PRECONDITION(pMeshedObject != nullptr);
    DWORD type = 0;
    m_calls.Test(pMeshedObject->GetType(&type), pMeshedObject);
    switch (type) {
    case NMR::MODELOBJECTTYPE_MODEL: return "model";
    case NMR::MODELOBJECTTYPE_SUPPORT: return "support";
    case NMR::MODELOBJECTTYPE_SOLIDSUPPORT: return "solidsupport";
    default: return "other";
    }
}

std::uint32_t Model3MFReader::GetBuildItemObjectId(NMR::ILib3MFModelBuildItem* pBuildItem)
{
    DBC_PRECONDITION(pBuildItem != nullptr);
    const auto resource = m_calls.Make<NMR::ILib3MFModelObjectResource>(
        [&](NMR::ILib3MFModelObjectResource** ppResource) { return pBuildItem->GetObjectResource(ppResource); },
        pBuildItem);
    DWORD objectResourceId = 0;
    if (resource) m_calls.Test(resource->GetResourceID(&objectResourceId), resource.get());
    DBC_POSTCONDITION(objectResourceId > 0);
    return objectResourceId;
}

std::uint32_t Model3MFReader::GetComponentObjectId(NMR::ILib3MFModelComponent* pComponent)
{
    DBC_PRECONDITION(pComponent != nullptr);
    return _3MF::UntestedId(pComponent, &NMR::ILib3MFModelComponent::GetObjectResourceID);
}

std::uint32_t Model3MFReader::GetComponentsObjectId(NMR::ILib3MFModelComponentsObject* pComponentsObject)
{
    DBC_PRECONDITION(pComponentsObject != nullptr);
    return _3MF::UntestedId(pComponentsObject, &NMR::ILib3MFModelComponentsObject::GetResourceID);
}

std::uint32_t Model3MFReader::GetMeshObjectId(NMR::ILib3MFModelMeshObject* pMeshObject)
{
    DBC_PRECONDITION(pMeshObject != nullptr);
    return _3MF::UntestedId(pMeshObject, &NMR::ILib3MFModelMeshObject::GetResourceID);
}

std::uint32_t Model3MFReader::GetTriangleCount(NMR::ILib3MFModelMeshObject* pMeshedObject)
{
    DBC_PRECONDITION(pMeshedObject != nullptr);
    return m_calls.Count(pMeshedObject, &NMR::ILib3MFModelMeshObject::GetTriangleCount);
}

std::uint32_t Model3MFReader::GetVertexCount(NMR::ILib3MFModelMeshObject* pMeshedObject)
{
    DBC_PRECONDITION(pMeshedObject != nullptr);
    return m_calls.Count(pMeshedObject, &NMR::ILib3MFModelMeshObject::GetVertexCount);
}

std::uint32_t Model3MFReader::GetComponentCount(NMR::ILib3MFModelComponentsObject* pComponentsObject)
{
    DBC_PRECONDITION(pComponentsObject != nullptr);
    return m_calls.Count(pComponentsObject, &NMR::ILib3MFModelComponentsObject::GetComponentCount);
}

TVX::UString Model3MFReader::GetMeshName(NMR::ILib3MFModelMeshObject* pMeshedObject)
{
    DBC_PRECONDITION(pMeshedObject != nullptr);
    const TVX::UString meshName = m_calls.Text(pMeshedObject, &NMR::ILib3MFModelMeshObject::GetName, true, "size > 0");
    DBC_POSTCONDITION(!meshName.empty());
    return meshName;
}

TVX::UString Model3MFReader::GetComponentsObjectName(NMR::ILib3MFModelComponentsObject* pComponentsObject)
{
    DBC_PRECONDITION(pComponentsObject != nullptr);
    const TVX::UString meshName =
        m_calls.Text(pComponentsObject, &NMR::ILib3MFModelComponentsObject::GetName, true, "size != 0");
    DBC_POSTCONDITION(!meshName.empty());
    return meshName;
}

TVX::UString Model3MFReader::GetBuildItemPartNumber(NMR::ILib3MFModelBuildItem* pBuildItem)
{
    DBC_PRECONDITION(pBuildItem != nullptr);
    return m_calls.Text(pBuildItem, &NMR::ILib3MFModelBuildItem::GetPartNumber, false, nullptr);
}

TVX::UString Model3MFReader::GetComponentsObjectPartNumber(NMR::ILib3MFModelComponentsObject* pComponentsObject)
{
    DBC_PRECONDITION(pComponentsObject != nullptr);
    return m_calls.Text(pComponentsObject, &NMR::ILib3MFModelComponentsObject::GetPartNumber, false, nullptr);
}

TVX::UString Model3MFReader::GetMeshObjectPartNumber(NMR::ILib3MFModelMeshObject* pMeshedObject)
{
    DBC_PRECONDITION(pMeshedObject != nullptr);
    return m_calls.Text(pMeshedObject, &NMR::ILib3MFModelMeshObject::GetPartNumber, false, nullptr);
}

TVX::UString Model3MFReader::GetComponentsObjectString(NMR::ILib3MFModelComponentsObject* pComponentsObject)
{
    DBC_PRECONDITION(pComponentsObject != nullptr);
    return m_calls.Uuid(pComponentsObject);
}

TVX::UString Model3MFReader::GetComponentString(NMR::ILib3MFModelComponent* pComponent)
{
    DBC_PRECONDITION(pComponent != nullptr);
    return m_calls.Uuid(pComponent);
}

TVX::vector<std::uint32_t> Model3MFReader::GetTriangleIndices(NMR::ILib3MFModelMeshObject* pMeshedObject)
{
    DBC_PRECONDITION(pMeshedObject != nullptr);
    static_assert(sizeof(NMR::MODELMESHTRIANGLE) == 3 * sizeof(std::uint32_t), "three packed indices");
    const std::uint32_t count = GetTriangleCount(pMeshedObject);
    TVX::vector<std::uint32_t> triangleIndices(3 * static_cast<std::size_t>(count));
    DWORD written = 0;
    // One call for the whole mesh: lib3MF fills the records in place.
    if (count > 0) {
        auto* records = reinterpret_cast<NMR::MODELMESHTRIANGLE*>(triangleIndices.data());
        m_calls.Test(pMeshedObject->GetTriangleIndices(records, count, &written), pMeshedObject);
    }
    triangleIndices.resize(3 * static_cast<std::size_t>(written < count ? written : count));
    DBC_POSTCONDITION(!triangleIndices.empty());
    return triangleIndices;
}

TVX::vector<double> Model3MFReader::GetVertices(NMR::ILib3MFModelMeshObject* pMeshedObject)
{
    DBC_PRECONDITION(pMeshedObject != nullptr);
    const std::uint32_t count = GetVertexCount(pMeshedObject);
    std::vector<NMR::MODELMESHVERTEX> records(count);
    DWORD written = 0;
    if (count > 0) m_calls.Test(pMeshedObject->GetVertices(records.data(), count, &written), pMeshedObject);
    if (written < count) records.resize(written);
    TVX::vector<double> vertices = _3MF::WidenedVertices(records);
    DBC_POSTCONDITION(!vertices.empty());
    return vertices;
}

TVX::vector<double> Model3MFReader::GetComponentTransform(NMR::ILib3MFModelComponent* pComp)
{
    DBC_PRECONDITION(pComp != nullptr);
    if (pComp == nullptr) return {};
    NMR::MODELTRANSFORM transform = _3MF::ZeroTransform();
    pComp->GetTransform(&transform);
    return _3MF::TransformValues(transform);
}

TVX::vector<double> Model3MFReader::GetBuildItemTransform(NMR::ILib3MFModelBuildItem* pBuildItem)
{
    DBC_PRECONDITION(pBuildItem != nullptr);
    if (pBuildItem == nullptr) return {};
    NMR::MODELTRANSFORM transform = _3MF::ZeroTransform();
    pBuildItem->GetObjectTransform(&transform);
    return _3MF::TransformValues(transform);
}

TVX::UString Model3MFReader::ExtractFile(const TVX::UString& file3mf, const TVX::UString& suffix)
{
    return _3MF::ExtractPackagePart(file3mf, suffix);
}

} // namespace TVX::Mfg::AM::Shared
