#pragma once
// The 3MF build model over the package reader.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>

#include "Mfg_AM_Shared_Model3MFData.h"
#include "slices3mf/model3mf/BuildItem3MF.h"
#include "slices3mf/model3mf/Model3MFReader.h"
#include "slices3mf/model3mf/BuildTicket.h"
#include "slices3mf/model3mf/PackageScan.h"
#include "slices3mf/model3mf/SharedArray.h"
#include "ztmath/Math.h"

namespace TVX::Mfg::AM::Shared::_3MF {

/// The build item's transform and the components' on the way down to one
/// mesh, outermost first.
using TransformStack = std::deque<TVX::Math::TransformMatrix>;

/// Components deeper than this are refused.
constexpr int kMaxComponentDepth = 64;

/// One mesh's geometry as lib3MF gave it, held once for all its placements.
struct MeshGeometry {
    SharedArray<std::uint32_t> triangleIndices;
    SharedArray<double> vertices;
};

/// The walk's placements so far: what they may still cost (each placement
/// of a mesh costs kPlacementCost plus the mesh's vertices and triangles,
/// so that build items and components cannot multiply a small package
/// into unbounded work), and the geometry of every mesh placed.
struct Placements {
    std::uint64_t budget = 0;
    std::uint64_t remaining = 0;
    std::unordered_map<NMR::ILib3MFModelMeshObject*, MeshGeometry> geometry;
};

/// What one placement costs beyond its mesh's vertices and triangles.
constexpr std::uint64_t kPlacementCost = 1024;
/// What all placements together may cost: this much, or this many times
/// what placing every mesh of the package once costs, whichever is larger.
/// The minimum places a 100,000-triangle mesh about 1,750 times, a mesh of
/// one triangle 260,000 times.
constexpr std::uint64_t kMinimumPlacementBudget = std::uint64_t(1) << 28;
constexpr std::uint64_t kPlacementBudgetFactor = 256;

class Model : public IModel {
public:
    TVX_PLATFORM_NEW_DELETE

    /// Reads the whole package; see Read3MF for what it raises.
    explicit Model(const TVX::UString& file3mf);
    ~Model() override;

    const BuildItemVector& GetBuildItems() const override;
    std::vector<IMeshObject*> GetMeshObjects() const override;
    BuildStrategyMap GetBuildStrategyMap() const override;
    UnitSystem GetUnits() const override;
    std::uint32_t GetUnitCode() const override;

private:
    void OpenPackage();
    /// Names, slice files and UUIDs of the kqam:cli objects; items' UUIDs.
    void ReadObjectCliReferences(const ModelPartContents& contents);
    void ReadBuildItemUuids(const ModelPartContents& contents);
    void ReadBuildTicket(const TVX::System::CFI::ZipFile& package);
    void ApplyBuildStrategyMap(const std::optional<TVX::UString>& uuid, const BuildStrategyMap& SetBuildStrategyMap);

    // The reader goes last, after the build items.
    std::unique_ptr<Model3MFReader> m_3MFReader;
    BuildItemVector m_vecBuildItems;
    BuildStrategyMap m_buildStrategyMap;
    TVX::UString m_file3mf;
};

/// One build item of the package with the mesh objects its object resolves to.
std::unique_ptr<IBuildItem> CreateBuildItemFromReader(IModel3MFReader* reader3MF, NMR::ILib3MFModelBuildItem* pBuildItem,
                                                      Placements& placements);

/// Adds the mesh objects that objectId resolves to, depth-first through its
/// components; depth counts the components passed.
void AddMeshObjectsOfObject(IModel3MFReader* reader3MF, BuildItem* pIBuildItem, std::uint32_t objectId,
                            TransformStack stack, int depth, Placements& placements);

} // namespace TVX::Mfg::AM::Shared::_3MF
