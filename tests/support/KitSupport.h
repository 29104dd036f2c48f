#pragma once
// Helpers of the tests that meet the toolpath kit: meshes to hand it, its
// bin file written from the format, and lengths of the vectors it sliced.
// Header only: the programs that include it link the kit and the library.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "ammodel/MemoryModel.h"
#include "tessmw/Kit.h"
#include "tessmw/Testing.h"
#include "Mfg_AM_Shared_IToolpathFile.h"
#include "quorv/Registry.h"
#include "quorv/TypeName.h"

namespace KitSupport {

using TVX::Math::Point3;
namespace MW = TVX::Mfg::AM::MW;
namespace Model = TVX::Mfg::AM::Model;
namespace Shared = TVX::Mfg::AM::Shared;

/// Records the kit's calls for one test and resets the kit afterwards.
class KitRecording {
public:
    KitRecording()
    {
        MW::Testing::Reset();
        MW::Testing::RecordCalls(true);
    }
    ~KitRecording()
    {
        MW::Testing::Reset();
        MW::Testing::SetRegistered(true);
    }
    KitRecording(const KitRecording&) = delete;
    KitRecording& operator=(const KitRecording&) = delete;
};

struct MeshInput {
    TVX::vector<std::uint32_t> indices;
    TVX::vector<double> vertices;
    bool bSupport = false;
    TVX::UString name;
};

/// The triangles as a soup: three vertices of its own per triangle.
inline MeshInput Soup(const Model::Triangles& triangles, const char* name, bool bSupport = false)
{
    MeshInput mesh;
    mesh.bSupport = bSupport;
    mesh.name = name;
    for (const auto& triangle : triangles) {
        for (const auto& corner : triangle.corners) {
            mesh.indices.push_back(static_cast<std::uint32_t>(mesh.indices.size()));
            mesh.vertices.insert(mesh.vertices.end(), {corner.x, corner.y, corner.z});
        }
    }
    return mesh;
}

inline MeshInput Box(const Point3& low, const Point3& high, const char* name, bool bSupport = false)
{
    return Soup(Model::BoxTriangles(low, high), name, bSupport);
}

/// The kit's library as the registry holds it.
inline MW::ILibrary* KitLibrary()
{
    const std::string key = std::string(MW::kModuleName) + "#" + TVX::System::TypeName(typeid(MW::ILibrary)).str();
    return static_cast<MW::ILibrary*>(
        TVX::System::LibraryCallbackRegistrant::GetInterfaceInternal(MW::kModuleName, key.c_str()));
}

/// A new kit processor for binFile.
inline std::unique_ptr<MW::IBuildProcessor> NewProcessor(const std::string& binFile)
{
    MW::ILibrary* pLibrary = KitLibrary();
    return pLibrary ? pLibrary->CreateBuildProcessor(binFile) : nullptr;
}

inline void Add(MW::IBuildProcessor& processor, const MeshInput& mesh)
{
    processor.AddMesh(mesh.indices, mesh.vertices, mesh.bSupport, mesh.name)->OnAdded();
}

inline std::uint64_t Fnv(const std::string& bytes)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

/// The kit file of the meshes without its checksum: magic, version, count,
/// then each mesh's header, name, indices and coordinates.
inline TestSupport::Bytes KitFileBody(const std::vector<MeshInput>& meshes, std::uint32_t version = 1)
{
    TestSupport::Bytes bytes;
    bytes.text("MWKITBIN").u32(version).u32(static_cast<std::uint32_t>(meshes.size()));
    for (const auto& mesh : meshes) {
        bytes.u32(mesh.bSupport ? 1 : 0).u32(static_cast<std::uint32_t>(mesh.name.size()));
        bytes.u64(mesh.indices.size()).u64(mesh.vertices.size()).text(mesh.name.str());
        for (auto index : mesh.indices) bytes.u32(index);
        for (auto coordinate : mesh.vertices) bytes.f64(coordinate);
    }
    return bytes;
}

/// Body followed by its checksum.
inline std::string WithChecksum(const std::string& body)
{
    return TestSupport::Bytes().append(body).u64(Fnv(body)).str();
}

/// The summed length of the sequence's loaded vectors.
inline double VectorLength(Shared::IToolPathSequence& sequence)
{
    double length = 0.0;
    for (std::uint64_t n = 0; n + 1 < sequence.GetNumber3DPoints(); n += 2) {
        const Point3& a = *sequence.GetPoint(n);
        const Point3& b = *sequence.GetPoint(n + 1);
        length += std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
    }
    return length;
}

} // namespace KitSupport
