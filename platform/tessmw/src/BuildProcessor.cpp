/*
 * Keeps the meshes of one build in memory, turns them into a bin file or a path reader, and can
 * replace them by those of its bin file. A mesh comes in unchecked and gets its verdict once, in
 * OnAdded or at the first save or slicing; the verdict is kept beside it. Save, SaveAs and
 * CreatePathReader all start from SoundMeshes, so one broken mesh stops them. Mesh data is shared
 * rather than copied, which keeps a reader's data alive through a later Load.
 */
#include "BuildProcessor.h"

#include <algorithm>

#include "KitFile.h"
#include "PathReader.h"
#include "Recorder.h"
#include "quorv/Error.h"

namespace TVX::Mfg::AM::MW {

bool StoredMesh::OnAdded()
{
    RecordCall("OnAdded " + m_mesh->name.str());
    if (IsSound()) return true;
    const std::string message = "Broken mesh " + m_mesh->name.str() + ": " + MeshProblem(*m_mesh);
    // Forget destroys this object, so the message is complete before the call and no member is
    // touched after it.
    m_owner.Forget(this);
    ERROR_raise(kComponent, __LINE__, 4300113, "%s", message.c_str());
}

bool StoredMesh::IsSound()
{
    if (!m_bChecked) {
        m_bSound = MeshProblem(*m_mesh).empty();
        m_bChecked = true;
    }
    return m_bSound;
}

BuildProcessor::BuildProcessor(const TVX::UString& binFile) : m_binFile(binFile)
{
    CountProcessor(1);
}

BuildProcessor::~BuildProcessor()
{
    RecordCall("~BuildProcessor");
    CountProcessor(-1);
}

KitMesh* BuildProcessor::AddMesh(const TVX::vector<std::uint32_t>& indices, const TVX::vector<double>& vertices,
                                 bool bSupport, const TVX::UString& name)
{
    RecordCall("AddMesh " + name.str() + " support=" + (bSupport ? "1" : "0") +
               " indices=" + std::to_string(indices.size()) + " vertices=" + std::to_string(vertices.size()));
    RecordMesh(indices, vertices, bSupport, name);
    if (Fails(Testing::Failure::AddMesh)) return nullptr;
    auto mesh = std::make_shared<MeshData>();
    mesh->indices = indices;
    mesh->vertices = vertices;
    mesh->bSupport = bSupport;
    mesh->name = name;
    m_meshes.push_back(std::make_unique<StoredMesh>(*this, std::move(mesh)));
    // The pointer stays valid while the list grows, since the list holds pointers to the meshes.
    // Forget, a successful Load or the end of the processor destroys the mesh.
    return m_meshes.back().get();
}

void BuildProcessor::Forget(const StoredMesh* pMesh)
{
    const auto at = std::find_if(m_meshes.begin(), m_meshes.end(),
                                 [pMesh](const std::unique_ptr<StoredMesh>& held) { return held.get() == pMesh; });
    if (at != m_meshes.end()) m_meshes.erase(at);
}

// Null means a broken mesh; a build without meshes gives an empty list, which can still be saved.
std::unique_ptr<MeshList> BuildProcessor::SoundMeshes()
{
    auto meshes = std::make_unique<MeshList>();
    meshes->reserve(m_meshes.size());
    for (const auto& mesh : m_meshes) {
        if (!mesh->IsSound()) return nullptr;
        meshes->push_back(mesh->Data());
    }
    return meshes;
}

bool BuildProcessor::Write(const TVX::UString& path, Testing::Failure failure)
{
    const std::unique_ptr<MeshList> meshes = SoundMeshes();
    return meshes && WriteKitFile(path, *meshes, Fails(failure));
}

bool BuildProcessor::Save()
{
    RecordCall("Save");
    return Write(m_binFile, Testing::Failure::Save);
}

bool BuildProcessor::SaveAs(const TVX::UString& path)
{
    RecordCall("SaveAs " + path.str());
    return Write(path, Testing::Failure::SaveAs);
}

bool BuildProcessor::Load()
{
    RecordCall("Load");
    MeshList read;
    if (Fails(Testing::Failure::Load) || !ReadKitFile(m_binFile, read)) return false;
    std::vector<std::unique_ptr<StoredMesh>> meshes;
    meshes.reserve(read.size());
    // ReadKitFile has run the mesh check on these, so they start out as sound.
    for (auto& mesh : read) meshes.push_back(std::make_unique<StoredMesh>(*this, std::move(mesh), true));
    // Nothing has changed up to here, so a failed read leaves the old meshes in place. The swap
    // moves them to the local list, which destroys them on return.
    m_meshes.swap(meshes);
    return true;
}

KitPathReader* BuildProcessor::CreatePathReader()
{
    RecordCall("CreatePathReader");
    if (Fails(Testing::Failure::CreatePathReader)) return nullptr;
    std::unique_ptr<MeshList> meshes = SoundMeshes();
    return meshes ? new PathReader(std::move(*meshes)) : nullptr;
}

} // namespace TVX::Mfg::AM::MW
