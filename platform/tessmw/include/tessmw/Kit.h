#pragma once
// The toolpath kit's interfaces, published by libtessmw in the platform's
// interface registry: the library makes build processors; a processor takes
// triangle meshes, saves them to and loads them from its bin file, and makes
// path readers that slice its meshes into a toolpath.
//
// The kit registers its ILibrary under module "libtessmw" and the key
// "libtessmw#" + TVX::System::TypeName(typeid(ILibrary)). Errors are raised
// as platform errors with code 4300113.
#include <cstdint>
#include <memory>

#include "Mfg_AM_Shared_IToolpath.h"
#include "quorv/Memory.h"
#include "quorv/UString.h"
#include "tessmw/Export.h"

namespace TVX::Mfg::AM::MW {

/// The kit's module name in the interface registry.
constexpr const char* kModuleName = "libtessmw";

/// A mesh a build processor has taken; the processor owns it.
class TESSMW_API KitMesh {
public:
    virtual ~KitMesh() = default;
    /// Checks the mesh just added: three indices per triangle, each naming
    /// a vertex, three finite coordinates per vertex. Raises 4300113 naming
    /// the mesh when it is broken, and the processor forgets it; true when
    /// it is sound.
    virtual bool OnAdded() = 0;
};

/// Slices the meshes of the processor that made it, which must outlive it.
/// Layers are 0.03 mm thick and stand on the platform (z = 0), as a build
/// processor slices: layer k has its top, where it is cut, at k times 0.03
/// mm and index k. The layers run from the first whose top lies above the
/// lowest vertex to the last whose top lies below the highest one; what
/// lies under the platform is not sliced. Each layer holds one sequence
/// per mesh that the layer's plane cuts, in
/// vector mode, one vector per cut triangle (a vertex on the plane counts as
/// above it). Parts use profile 0 and metadata "border", supports profile 1
/// and metadata "support" (both counted from the profiles and metadata the
/// path held before).
class TESSMW_API KitPathReader {
public:
    virtual ~KitPathReader() = default;
    /// Appends the layers with their sequences (no points) and the two
    /// profiles and metadata records to pPath; true when it did.
    virtual bool LoadPath(TVX::Mfg::AM::Shared::IToolPath* pPath) = 0;
    /// Sets the points of the layer's sequences that have none yet; the
    /// layer must come from this reader's LoadPath.
    virtual void Load3DPoints(TVX::Mfg::AM::Shared::IToolPathLayer* pLayer) = 0;
};

/// The meshes of one build and the bin file they are kept in.
class TESSMW_API IBuildProcessor {
public:
    virtual ~IBuildProcessor() = default;
    /// Keeps a copy of the mesh: indices (three per triangle) into vertices
    /// (x, y, z per vertex, mm). The processor owns the returned object.
    virtual KitMesh* AddMesh(const TVX::vector<std::uint32_t>& indices, const TVX::vector<double>& vertices,
                             bool bSupport, const TVX::UString& name) = 0;
    /// SaveAs to the processor's bin file.
    virtual bool Save() = 0;
    /// Replaces the meshes by those of the processor's bin file; false, with
    /// the meshes unchanged, when it is missing, not a kit file or damaged.
    virtual bool Load() = 0;
    /// Writes the meshes to path through a temporary file renamed over it,
    /// so that path keeps what it held when the write fails; false then.
    virtual bool SaveAs(const TVX::UString& path) = 0;
    /// A new path reader over these meshes that the caller owns; null when
    /// none can be made.
    virtual KitPathReader* CreatePathReader() = 0;
};

class TESSMW_API ILibrary {
public:
    /// A new processor for the bin file; null when none can be made.
    virtual std::unique_ptr<IBuildProcessor> CreateBuildProcessor(const TVX::UString& binFile) = 0;

protected:
    /// The library owns its interface; nobody deletes it through this one.
    ~ILibrary() = default;
};

} // namespace TVX::Mfg::AM::MW
