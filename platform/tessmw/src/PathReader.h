#pragma once
// The kit's path reader: slices the meshes it was made with into layers
// kLayerStep mm thick, stacked on the platform at z = 0 (see KitPathReader).
#include <cstdint>
#include <vector>

#include "tessmw/Kit.h"
#include "Mesh.h"

namespace TVX::Mfg::AM::MW {

constexpr double kLayerStep = 0.03;
/// A build reaching higher above the platform than this many layers (3 m)
/// is refused.
constexpr std::uint64_t kMaxLayers = 100000;

/// The layers the planes of one mesh cut and, per layer, the triangles cut.
struct MeshSlices {
    /// The number of the first layer the mesh crosses (see PlaneHeight); 0
    /// for none.
    std::uint64_t firstLayer = 0;
    /// Per layer from firstLayer, where its triangles start; one more entry
    /// than layers, the last one the end.
    std::vector<std::uint64_t> offsets;
    std::vector<std::uint64_t> triangles;

    std::uint64_t LayerCount() const { return offsets.empty() ? 0 : offsets.size() - 1; }
};

class PathReader : public KitPathReader {
public:
    explicit PathReader(MeshList meshes);
    ~PathReader() override;
    PathReader(const PathReader&) = delete;
    PathReader& operator=(const PathReader&) = delete;

    bool LoadPath(TVX::Mfg::AM::Shared::IToolPath* pPath) override;
    void Load3DPoints(TVX::Mfg::AM::Shared::IToolPathLayer* pLayer) override;

private:
    /// The height of layer k (counted from 1 on the platform): its top, where
    /// it is cut; the one expression every test of a vertex against a plane
    /// uses.
    static double PlaneHeight(std::uint64_t k) { return static_cast<double>(k) * kLayerStep; }
    /// The lowest layer k in [1, limit] whose plane lies above z; limit when
    /// none below it does.
    static std::uint64_t FirstAbove(double z, std::uint64_t limit);
    /// The highest layer k in [0, limit] whose plane lies at or below z; 0
    /// for none.
    static std::uint64_t LastAtOrBelow(double z, std::uint64_t limit);
    void FixLayers();
    /// The layers whose planes cut a triangle from minZ to maxZ: [first, last],
    /// empty when first > last.
    std::pair<std::uint64_t, std::uint64_t> LayersCut(double minZ, double maxZ) const;
    std::uint64_t LayerCount() const { return m_lastLayer >= m_firstLayer ? m_lastLayer - m_firstLayer + 1 : 0; }
    MeshSlices Slice(const MeshData& mesh) const;
    TVX::Mfg::AM::Shared::PointVector Segments(std::size_t nMesh, std::uint64_t k) const;

    MeshList m_meshes;
    /// The layers of the build: [m_firstLayer, m_lastLayer], none when
    /// m_firstLayer > m_lastLayer.
    std::uint64_t m_firstLayer = 1;
    std::uint64_t m_lastLayer = 0;
    std::vector<MeshSlices> m_slices;
};

} // namespace TVX::Mfg::AM::MW
