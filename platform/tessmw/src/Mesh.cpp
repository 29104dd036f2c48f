/*
 * Tests a mesh in a fixed order and returns a text on the first problem found; a mesh with neither
 * indices nor vertices passes.
 */
#include "Mesh.h"

#include <cmath>

namespace TVX::Mfg::AM::MW {

std::string MeshProblem(const MeshData& mesh)
{
    if (mesh.indices.size() % 3 != 0) return std::to_string(mesh.indices.size()) + " indices are not whole triangles";
    if (mesh.vertices.size() % 3 != 0) {
        return std::to_string(mesh.vertices.size()) + " coordinates are not whole vertices";
    }
    const std::uint64_t nVertices = mesh.vertices.size() / 3;
    for (std::size_t n = 0; n < mesh.indices.size(); ++n) {
        // With 9 coordinates there are 3 vertices, so index 2 passes and index 3 is reported.
        if (mesh.indices[n] >= nVertices) {
            return "index " + std::to_string(n) + " names vertex " + std::to_string(mesh.indices[n]) + " of " +
                   std::to_string(nVertices);
        }
    }
    for (std::size_t n = 0; n < mesh.vertices.size(); ++n) {
        // Infinities are caught here as well.
        if (!std::isfinite(mesh.vertices[n])) return "coordinate " + std::to_string(n) + " is not a number";
    }
    return std::string();
}

} // namespace TVX::Mfg::AM::MW
