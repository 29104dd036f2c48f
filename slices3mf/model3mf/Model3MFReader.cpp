// The package reader: making the lib3MF model, reading the package and
// collecting its objects, the lists and lookups, and the reader's storage.
#include "slices3mf/model3mf/Model3MFReader.h"
#include "Mfg_AM_Shared_Utils3MF.h"
#include "foundation/DBC.h"
#include "foundation/Errors.h"

#include <optional>

#include "quorv/Cfi.h"
#include "quorv/Com.h"
#include "quorv/ZipFile.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Model3MFReader"

namespace TVX::Mfg::AM::Shared {

namespace {

const char* const kReadFailed = "Failed to read 3MF file.";
/// The number the read's handler records with its place.
constexpr int kReadHandlerNumber = 8;

template <class T>
TVX::vector<T*> Borrowed(const std::vector<_3MF::Lib3MFObject<T>>& objects)
{
    TVX::vector<T*> pointers;
    pointers.reserve(objects.size());
    for (const auto& object : objects) pointers.push_back(object.get());
    return pointers;
}

template <class T, class Map>
std::optional<T*> Find(const Map& byId, std::uint32_t id)
{
    const auto found = byId.find(id);
    if (found == byId.end()) return std::nullopt;
    return found->second;
}

} // namespace

void* IModel3MFReader::operator new(std::size_t size) { return TVX::Memory::CppMemory::allocate(size); }
void* IModel3MFReader::operator new(std::size_t size, const char*, int)
{
    return TVX::Memory::CppMemory::allocate(size);
}
void* IModel3MFReader::operator new[](std::size_t size) { return TVX::Memory::CppMemory::allocate(size); }
void* IModel3MFReader::operator new(std::size_t size, int) { return TVX::Memory::CppMemory::allocate(size); }
void* IModel3MFReader::operator new[](std::size_t size, int) { return TVX::Memory::CppMemory::allocate(size); }
void* IModel3MFReader::operator new(std::size_t, void* place) noexcept { return place; }
void IModel3MFReader::operator delete(void* pointer) noexcept { TVX::Memory::CppMemory::free(pointer); }
void IModel3MFReader::operator delete(void* pointer, const char*, int) noexcept
{
    TVX::Memory::CppMemory::free(pointer);
}
void IModel3MFReader::operator delete[](void* pointer) noexcept { TVX::Memory::CppMemory::free(pointer); }
void IModel3MFReader::operator delete(void* pointer, int) noexcept { TVX::Memory::CppMemory::free(pointer); }
void IModel3MFReader::operator delete[](void* pointer, int) noexcept { TVX::Memory::CppMemory::free(pointer); }
void IModel3MFReader::operator delete(void*, void*) noexcept {}

IModel3MFReader::IModel3MFReader() = default;
IModel3MFReader::IModel3MFReader(const IModel3MFReader&) = default;
IModel3MFReader& IModel3MFReader::operator=(const IModel3MFReader&) { return *this; }
IModel3MFReader::~IModel3MFReader() = default;

Model3MFReader::Model3MFReader()
{
    _3MF::Lib3MFObject<NMR::ILib3MFModelFactory> factory(_3MF::Get3MFModelFactory());
    DBC_ASSERT_AS(factory != nullptr, "pFactory != nullptr", "");
    if (!factory) MFG_RAISE(ErrorCode::LibraryLoad, "Lib3MF_KQAM made no model factory.");
    NMR::ILib3MFModel* pModel = nullptr;
    Test(factory->CreateModel(&pModel), factory.get());
    m_model.reset(pModel);
    if (!m_model) MFG_RAISE(ErrorCode::LibraryLoad, "Lib3MF_KQAM made no model.");
}

Model3MFReader::~Model3MFReader()
{
    DBC_PRECONDITION_AS(m_model != nullptr, "m_model", "");
    DBC_PRECONDITION_AS(!m_meshObjects.empty(), "!m_meshVec.empty()", "");
    // The members release the components first, then the build items, the
    // mesh objects, the components objects and the model.
}

void Model3MFReader::Test(int result, NMR::ILib3MFBase* pObject)
{
    if (result == _3MF::kLib3MFOk) return;
    m_lastFailure.result = result;
    m_lastFailure.text = _3MF::LastErrorText(pObject);
    MFG_RAISE(result, kReadFailed);
}

void Model3MFReader::ReadFile(const TVX::UString& file3mf)
{
    const bool bComInitialised = CoInitialize(nullptr) >= 0;
    std::optional<TVX::Error::Exception> held;
    try {
        ReadPackage(file3mf);
    } catch (const std::exception& caught) {
        held = CaptureError(caught, TESSSHARED_COMPONENT, __LINE__, kReadHandlerNumber);
    }
    if (bComInitialised) CoUninitialize();
    if (held) held->Rethrow();
}

void Model3MFReader::ReadPackage(const TVX::UString& file3mf)
{
    DBC_PRECONDITION_AS(m_model != nullptr, "m_model != nullptr", "");
    // lib3MF leaks what it opened for a file that is no zip archive; the
    // platform's zip refuses such a file first.
    { const TVX::System::CFI::ZipFile package(file3mf); }
    NMR::ILib3MFModelReader* pReader = nullptr;
    Test(m_model->QueryReader("3mf", &pReader), m_model.get());
    _3MF::Lib3MFObject<NMR::ILib3MFModelReader> reader(pReader);
    std::unique_ptr<wchar_t[]> widePath(_3MF::ConvertStringtoLP(file3mf.str()));
    const int result = reader->ReadFromFile(widePath.get());
    widePath.reset();
    Test(result, reader.get());
    reader.reset();
    CollectObjects(&NMR::ILib3MFModel::GetMeshObjects, _3MF::kMeshObjectInterface, m_meshObjects, m_meshById);
    CollectObjects(&NMR::ILib3MFModel::GetComponentsObjects, _3MF::kComponentsObjectInterface, m_componentsObjects,
                   m_componentsObjectById);
    CollectBuildItems();
    CollectObjectIds();
}

namespace {

/// Walks an iteration of lib3MF, handing each current element, owned, to visit.
template <class Iterator, class Element, class TestFn, class Visit>
void Iterate(Iterator* pIterator, TestFn test, Visit visit)
{
    _3MF::Lib3MFObject<Iterator> iterator(pIterator);
    BOOL bHasNext = 0;
    test(iterator->MoveNext(&bHasNext), iterator.get());
    while (bHasNext) {
        Element* pCurrent = nullptr;
        test(iterator->GetCurrent(&pCurrent), iterator.get());
        visit(_3MF::Lib3MFObject<Element>(pCurrent));
        test(iterator->MoveNext(&bHasNext), iterator.get());
    }
}

} // namespace

template <class Object>
void Model3MFReader::CollectObjects(ResourceList list, const char* interfaceId,
                                    std::vector<_3MF::Lib3MFObject<Object>>& objects,
                                    std::unordered_map<std::uint32_t, Object*>& objectById)
{
    DBC_PRECONDITION_AS(m_model != nullptr, "m_model != nullptr", "");
    auto test = [this](int result, NMR::ILib3MFBase* pObject) { Test(result, pObject); };
    NMR::ILib3MFModelResourceIterator* pIterator = nullptr;
    Test((m_model.get()->*list)(&pIterator), m_model.get());
    Iterate<NMR::ILib3MFModelResourceIterator, NMR::ILib3MFModelResource>(
        pIterator, test, [&](_3MF::Lib3MFObject<NMR::ILib3MFModelResource> resource) {
            if (!resource) return;
            DWORD id = 0;
            Test(resource->GetResourceID(&id), resource.get());
            void* pObject = nullptr;
            Test(_3MF::QueryInterface(resource.get(), interfaceId, &pObject), resource.get());
            if (pObject == nullptr) return;
            // The answer is the resource itself: it is kept under its new name.
            resource.release();
            objects.emplace_back(static_cast<Object*>(pObject));
            objectById.emplace(id, objects.back().get());
        });
}

void Model3MFReader::CollectBuildItems()
{
    DBC_PRECONDITION_AS(m_model != nullptr, "m_model != nullptr", "");
    auto test = [this](int result, NMR::ILib3MFBase* pObject) { Test(result, pObject); };
    NMR::ILib3MFModelBuildItemIterator* pIterator = nullptr;
    Test(m_model->GetBuildItems(&pIterator), m_model.get());
    Iterate<NMR::ILib3MFModelBuildItemIterator, NMR::ILib3MFModelBuildItem>(
        pIterator, test, [this](_3MF::Lib3MFObject<NMR::ILib3MFModelBuildItem> item) {
            if (item) m_buildItems.push_back(std::move(item));
        });
}

void Model3MFReader::CollectObjectIds()
{
    auto test = [this](int result, NMR::ILib3MFBase* pObject) { Test(result, pObject); };
    NMR::ILib3MFModelResourceIterator* pIterator = nullptr;
    Test(m_model->GetObjects(&pIterator), m_model.get());
    Iterate<NMR::ILib3MFModelResourceIterator, NMR::ILib3MFModelResource>(
        pIterator, test, [this](_3MF::Lib3MFObject<NMR::ILib3MFModelResource> resource) {
            if (!resource) return;
            DWORD id = 0;
            Test(resource->GetResourceID(&id), resource.get());
            m_objectIds.push_back(id);
        });
}

Lib3MFMeshVector Model3MFReader::GetMeshObjects()
{
    DBC_POSTCONDITION_AS(!m_meshObjects.empty(), "!m_meshVec.empty()", "");
    return Borrowed(m_meshObjects);
}

Lib3MFComponentsObjectVector Model3MFReader::GetComponentsObjects()
{
    return Borrowed(m_componentsObjects);
}

Lib3MFBuildItemVector Model3MFReader::GetBuildItems()
{
    DBC_POSTCONDITION_AS(!m_buildItems.empty(), "!m_buildItemsVec.empty()", "");
    return Borrowed(m_buildItems);
}

Lib3MFComponentVector Model3MFReader::GetComponents(NMR::ILib3MFModelComponentsObject* pComponentsObject)
{
    DBC_POSTCONDITION(pComponentsObject != nullptr);
    if (pComponentsObject == nullptr) return {};
    auto found = m_components.find(pComponentsObject);
    if (found == m_components.end()) {
        std::vector<_3MF::Lib3MFObject<NMR::ILib3MFModelComponent>> components;
        const std::uint32_t count = GetComponentCount(pComponentsObject);
        components.reserve(count);
        for (std::uint32_t index = 0; index < count; ++index) {
            NMR::ILib3MFModelComponent* pComponent = nullptr;
            Test(pComponentsObject->GetComponent(index, &pComponent), pComponentsObject);
            components.emplace_back(pComponent);
        }
        found = m_components.emplace(pComponentsObject, std::move(components)).first;
    }
    return Borrowed(found->second);
}

std::optional<NMR::ILib3MFModelMeshObject*> Model3MFReader::FindMeshObject(std::uint32_t id)
{
    return Find<NMR::ILib3MFModelMeshObject>(m_meshById, id);
}

std::optional<NMR::ILib3MFModelComponentsObject*> Model3MFReader::FindComponentsObject(std::uint32_t id)
{
    return Find<NMR::ILib3MFModelComponentsObject>(m_componentsObjectById, id);
}

TVX::UString Model3MFReader::GetObjectName(std::int32_t resourceObjectId)
{
    DBC_PRECONDITION(resourceObjectId > 0);
    TVX::UString objectName;
    const auto id = static_cast<std::uint32_t>(resourceObjectId);
    if (const auto components = FindComponentsObject(id)) objectName = GetComponentsObjectName(*components);
    if (objectName.empty()) {
        if (const auto mesh = FindMeshObject(id)) objectName = GetMeshName(*mesh);
    }
    DBC_POSTCONDITION(!objectName.empty());
    return objectName;
}

std::uint32_t Model3MFReader::GetUnit()
{
    DWORD unit = 0;
    Test(m_model->GetUnit(&unit), m_model.get());
    return unit;
}

std::unique_ptr<Model3MFReader> ReadModel3MFPackage(const TVX::UString& filePath, Lib3MFFailure* failure)
{
    if (!CFI_is_file(filePath.utf8_str())) return nullptr;
    std::unique_ptr<Model3MFReader> reader(new Model3MFReader());
    try {
        reader->ReadFile(filePath);
    } catch (...) {
        if (failure) *failure = reader->GetLastFailure();
        throw;
    }
    return reader;
}

IModel3MFReader* Get3MFModelReader(const TVX::UString& filePath)
{
    DBC_PRECONDITION(!filePath.empty());
    IModel3MFReader* p3MFReader = ReadModel3MFPackage(filePath, nullptr).release();
    DBC_POSTCONDITION(p3MFReader != nullptr);
    return p3MFReader;
}

} // namespace TVX::Mfg::AM::Shared
