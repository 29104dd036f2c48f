#pragma once
// The kit's build processor: the meshes of one build and its bin file.
#include <memory>
#include <vector>

#include "tessmw/Kit.h"
#include "tessmw/Testing.h"
#include "Mesh.h"

namespace TVX::Mfg::AM::MW {

class BuildProcessor;

/// A mesh the processor holds, checked once: by OnAdded, or before it is
/// first saved or sliced.
class StoredMesh : public KitMesh {
public:
    /// bChecked: the mesh passed the check already (it was read from a file).
    StoredMesh(BuildProcessor& owner, std::shared_ptr<const MeshData> mesh, bool bChecked = false)
        : m_owner(owner), m_mesh(std::move(mesh)), m_bChecked(bChecked), m_bSound(bChecked)
    {
    }
    bool OnAdded() override;
    /// Checks the mesh unless it was checked before.
    bool IsSound();
    const std::shared_ptr<const MeshData>& Data() const { return m_mesh; }

private:
    BuildProcessor& m_owner;
    std::shared_ptr<const MeshData> m_mesh;
    bool m_bChecked;
    bool m_bSound;
};

class BuildProcessor : public IBuildProcessor {
public:
    explicit BuildProcessor(const TVX::UString& binFile);
    ~BuildProcessor() override;
    BuildProcessor(const BuildProcessor&) = delete;
    BuildProcessor& operator=(const BuildProcessor&) = delete;

    KitMesh* AddMesh(const TVX::vector<std::uint32_t>& indices, const TVX::vector<double>& vertices, bool bSupport,
                     const TVX::UString& name) override;
    bool Save() override;
    bool Load() override;
    bool SaveAs(const TVX::UString& path) override;
    KitPathReader* CreatePathReader() override;

    /// Drops a mesh that failed its check; destroys it.
    void Forget(const StoredMesh* pMesh);

private:
    /// The meshes, each checked; null when one is broken.
    std::unique_ptr<MeshList> SoundMeshes();
    bool Write(const TVX::UString& path, Testing::Failure failure);

    TVX::UString m_binFile;
    std::vector<std::unique_ptr<StoredMesh>> m_meshes;
};

} // namespace TVX::Mfg::AM::MW
