#pragma once
// A mesh as the kit keeps it, and the check every kept mesh passes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quorv/Memory.h"
#include "quorv/UString.h"

namespace TVX::Mfg::AM::MW {

struct MeshData {
    /// Three per triangle, each naming a vertex.
    TVX::vector<std::uint32_t> indices;
    /// x, y, z per vertex (mm).
    TVX::vector<double> vertices;
    bool bSupport = false;
    TVX::UString name;

    std::uint64_t TriangleCount() const { return indices.size() / 3; }
};

/// Meshes are shared with the path readers made from them, so a reader
/// never refers to a mesh that a later Load replaced.
using MeshList = std::vector<std::shared_ptr<const MeshData>>;

/// What is wrong with the mesh; empty when it is sound.
std::string MeshProblem(const MeshData& mesh);

} // namespace TVX::Mfg::AM::MW
