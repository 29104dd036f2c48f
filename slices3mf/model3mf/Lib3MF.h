#pragma once
// What the library needs of lib3MF's version-1 interface beyond its
// headers. On this platform lib3MF emulates COM: its interfaces have no
// QueryInterface, AddRef or Release, and every object it hands out is a
// heap object of the caller's, released by deleting it once. The library
// never links lib3MF: it only calls virtual functions of these interfaces.
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorv/Memory.h"

#include "Model/COM/NMR_COMInterfaces.h"

namespace TVX::Mfg::AM::Shared::_3MF {

/// Owns one object that lib3MF handed out; destroying it releases the object.
template <class T>
using Lib3MFObject = std::unique_ptr<T>;

/// The objects of a list, borrowed: the list keeps owning them.
template <class T>
TVX::vector<T*> Borrowed(const std::vector<Lib3MFObject<T>>& objects)
{
    TVX::vector<T*> pointers;
    pointers.reserve(objects.size());
    for (const auto& object : objects) pointers.push_back(object.get());
    return pointers;
}

/// The object stored under id; none when there is none.
template <class T, class Map>
std::optional<T*> FindById(const Map& byId, std::uint32_t id)
{
    const auto found = byId.find(id);
    if (found == byId.end()) return std::nullopt;
    return found->second;
}

/// The interface ids a resource is asked for.
constexpr const char* kMeshObjectInterface = "{8B7FE33C-8EF0-4927-A106-1C069B49B01D}";
constexpr const char* kComponentsObjectInterface = "{F4125D0E-297A-41E4-84F0-9D7110C46341}";

/// lib3MF's success result.
constexpr int kLib3MFOk = 0;

/// The interface query of a resource that an object iteration yields: for
/// the mesh-object or components-object id, the same object as that
/// interface when lib3MF's own type test says it is one, else null. The
/// answer is not a new object: the resource and the answer are released
/// together, once. lib3MF's type information lives in lib3MF alone, so the
/// type test replaces a dynamic_cast. Returns lib3MF's result.
inline int QueryInterface(NMR::ILib3MFModelResource* pResource, const char* interfaceId, void** ppObject)
{
    *ppObject = nullptr;
    if (pResource == nullptr) return static_cast<int>(LIB3MF_POINTER);
    // Object iterations yield object resources only.
    auto* pObject = static_cast<NMR::ILib3MFModelObjectResource*>(pResource);
    BOOL bIs = 0;
    int result = static_cast<int>(LIB3MF_INVALIDARG);
    if (std::strcmp(interfaceId, kMeshObjectInterface) == 0) {
        result = pObject->IsMeshObject(&bIs);
        if (result == kLib3MFOk && bIs) *ppObject = static_cast<NMR::ILib3MFModelMeshObject*>(pObject);
    } else if (std::strcmp(interfaceId, kComponentsObjectInterface) == 0) {
        result = pObject->IsComponentsObject(&bIs);
        if (result == kLib3MFOk && bIs) *ppObject = static_cast<NMR::ILib3MFModelComponentsObject*>(pObject);
    }
    return result;
}

/// A transform of zeros, filled by lib3MF's getters; what stays zero tells
/// a getter that wrote nothing.
inline NMR::MODELTRANSFORM ZeroTransform()
{
    NMR::MODELTRANSFORM transform;
    for (auto& row : transform.m_fFields) {
        for (float& value : row) value = 0.0f;
    }
    return transform;
}

/// lib3MF's own text for the last failure of a call on pObject; empty when
/// it has none.
inline std::string LastErrorText(NMR::ILib3MFBase* pObject)
{
    if (pObject == nullptr) return std::string();
    DWORD errorCode = 0;
    LPCSTR message = nullptr;
    if (pObject->GetLastError(&errorCode, &message) != kLib3MFOk || message == nullptr) return std::string();
    return std::string(message);
}

} // namespace TVX::Mfg::AM::Shared::_3MF
