#pragma once
// The 3MF package reader: a package read through the 3MF library (lib3MF,
// version-1 interface) and the questions the build model asks of it.
//
// The lib3MF objects it hands out (mesh objects, components objects,
// components, build items) are borrowed: the reader owns them, they stay
// valid while the reader lives, and the caller never deletes them. Vectors
// it returns are new and belong to the caller.
//
// Every tested lib3MF call that fails raises the platform error whose code
// is lib3MF's result, with "Failed to read 3MF file.".
#include <cstddef>
#include <cstdint>
#include <optional>

#include "Mfg_AM_Shared_Export.h"
#include "quorv/Memory.h"
#include "quorv/UString.h"

namespace NMR {
class ILib3MFModelMeshObject;
class ILib3MFModelComponentsObject;
class ILib3MFModelComponent;
class ILib3MFModelBuildItem;
} // namespace NMR

namespace TVX::Mfg::AM::Shared {

using Lib3MFMeshVector = TVX::vector<NMR::ILib3MFModelMeshObject*>;
using Lib3MFComponentsObjectVector = TVX::vector<NMR::ILib3MFModelComponentsObject*>;
using Lib3MFComponentVector = TVX::vector<NMR::ILib3MFModelComponent*>;
using Lib3MFBuildItemVector = TVX::vector<NMR::ILib3MFModelBuildItem*>;

class TESSSHARED_API IModel3MFReader {
public:
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const char* file, int line);
    static void* operator new[](std::size_t size);
    static void* operator new(std::size_t size, int);
    static void* operator new[](std::size_t size, int);
    static void* operator new(std::size_t size, void* place) noexcept;
    static void operator delete(void* pointer) noexcept;
    static void operator delete(void* pointer, const char* file, int line) noexcept;
    static void operator delete[](void* pointer) noexcept;
    static void operator delete(void* pointer, int) noexcept;
    static void operator delete[](void* pointer, int) noexcept;
    static void operator delete(void* pointer, void* place) noexcept;

    IModel3MFReader();
    IModel3MFReader(const IModel3MFReader& other);
    /// Copies nothing.
    IModel3MFReader& operator=(const IModel3MFReader& other);
    virtual ~IModel3MFReader();

    /// The mesh objects, in the package's order.
    virtual Lib3MFMeshVector GetMeshObjects() = 0;
    virtual Lib3MFComponentsObjectVector GetComponentsObjects() = 0;
    /// The object's components in index order; the same pointers on every call.
    virtual Lib3MFComponentVector GetComponents(NMR::ILib3MFModelComponentsObject* pComponentsObject) = 0;
    /// The mesh object with that resource id, or none.
    virtual std::optional<NMR::ILib3MFModelMeshObject*> FindMeshObject(std::uint32_t id) = 0;
    virtual std::optional<NMR::ILib3MFModelComponentsObject*> FindComponentsObject(std::uint32_t id) = 0;
    /// Always "model".
    virtual TVX::UString GetComponentsObjectType(NMR::ILib3MFModelComponentsObject* pComponentsObject) = 0;
    /// "model", "support", "solidsupport" or "other".
    virtual TVX::UString GetObjectType(NMR::ILib3MFModelMeshObject* pMeshedObject) = 0;
    /// The resource id of the object the item builds.
    virtual std::uint32_t GetBuildItemObjectId(NMR::ILib3MFModelBuildItem* pBuildItem) = 0;
    /// The resource id of the object the component refers to.
    virtual std::uint32_t GetComponentObjectId(NMR::ILib3MFModelComponent* pComponent) = 0;
    virtual std::uint32_t GetComponentsObjectId(NMR::ILib3MFModelComponentsObject* pComponentsObject) = 0;
    virtual std::uint32_t GetMeshObjectId(NMR::ILib3MFModelMeshObject* pMeshObject) = 0;
    /// The build items in the package's build order.
    virtual Lib3MFBuildItemVector GetBuildItems() = 0;
    virtual std::uint32_t GetTriangleCount(NMR::ILib3MFModelMeshObject* pMeshedObject) = 0;
    virtual std::uint32_t GetVertexCount(NMR::ILib3MFModelMeshObject* pMeshedObject) = 0;
    virtual std::uint32_t GetComponentCount(NMR::ILib3MFModelComponentsObject* pComponentsObject) = 0;
    virtual TVX::UString GetMeshName(NMR::ILib3MFModelMeshObject* pMeshedObject) = 0;
    virtual TVX::UString GetComponentsObjectName(NMR::ILib3MFModelComponentsObject* pComponentsObject) = 0;
    virtual TVX::UString GetBuildItemPartNumber(NMR::ILib3MFModelBuildItem* pBuildItem) = 0;
    virtual TVX::UString GetComponentsObjectPartNumber(NMR::ILib3MFModelComponentsObject* pComponentsObject) = 0;
    virtual TVX::UString GetMeshObjectPartNumber(NMR::ILib3MFModelMeshObject* pMeshedObject) = 0;
    /// Three vertex indices per triangle, in triangle order.
    virtual TVX::vector<std::uint32_t> GetTriangleIndices(NMR::ILib3MFModelMeshObject* pMeshedObject) = 0;
    /// x, y, z per vertex in the package's unit, each the package's
    /// single-precision value widened exactly.
    virtual TVX::vector<double> GetVertices(NMR::ILib3MFModelMeshObject* pMeshedObject) = 0;
    /// 12 doubles, 3 rows of 4; column 3 is the translation.
    virtual TVX::vector<double> GetComponentTransform(NMR::ILib3MFModelComponent* pComp) = 0;
    /// 12 doubles as above; empty for a null item.
    virtual TVX::vector<double> GetBuildItemTransform(NMR::ILib3MFModelBuildItem* pBuildItem) = 0;
    /// Extracts the first entry whose name ends with suffix into the
    /// package's directory, named suffix, and returns that path; empty when
    /// there is no such entry or it cannot be extracted. A file already
    /// there is never replaced: the entry then goes to a new name beside it
    /// ("3dmodel-1.model"), which is returned. The caller deletes the file.
    virtual TVX::UString ExtractFile(const TVX::UString& file3mf, const TVX::UString& suffix) = 0;
    /// Reads the package; called once, by Get3MFModelReader.
    virtual void ReadFile(const TVX::UString& file3mf) = 0;
    /// The object's UUID; empty when it has none.
    virtual TVX::UString GetComponentsObjectString(NMR::ILib3MFModelComponentsObject* pComponentsObject) = 0;
    /// The component's UUID; empty when it has none.
    virtual TVX::UString GetComponentString(NMR::ILib3MFModelComponent* pComponent) = 0;
    /// The name of the components object, else of the mesh object, with that
    /// resource id; empty when neither has one.
    virtual TVX::UString GetObjectName(std::int32_t resourceObjectId) = 0;
    /// lib3MF's unit code: 0 micron, 1 millimetre, 2 centimetre, 3 inch,
    /// 4 foot, 5 metre.
    virtual std::uint32_t GetUnit() = 0;
};

/// A new reader that has read the package at filePath, owned by the caller;
/// null when filePath names no existing file. Raises when the package
/// cannot be read (lib3MF's result as the code) and when lib3MF cannot be
/// loaded (4045005).
TESSSHARED_API IModel3MFReader* Get3MFModelReader(const TVX::UString& filePath);

} // namespace TVX::Mfg::AM::Shared
