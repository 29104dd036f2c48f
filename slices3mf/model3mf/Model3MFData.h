#pragma once
// The 3MF build model over the package reader.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "Mfg_AM_Shared_Model3MFData.h"
#include "slices3mf/model3mf/BuildItem3MF.h"
#include "slices3mf/model3mf/Model3MFReader.h"
#include "slices3mf/model3mf/BuildTicket.h"
#include "slices3mf/model3mf/PackageScan.h"
#include "ztmath/Math.h"

namespace TVX::Mfg::AM::Shared::_3MF {

/// The build item's transform and the components' on the way down to one
/// mesh, outermost first.
using TransformStack = std::deque<TVX::Math::TransformMatrix>;

/// Components deeper than this are refused.
constexpr int kMaxComponentDepth = 64;

/// What the walk may still place: each mesh object placed costs one plus
/// its vertices and triangles, so repeated components cannot multiply a
/// small package into an unbounded model.
struct PlacementBudget {
    std::uint64_t remaining = 0;
};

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
                                                      PlacementBudget& budget);

/// Adds the mesh objects that objectId resolves to, depth-first through its
/// components; depth counts the components passed.
void AddMeshObjectsOfObject(IModel3MFReader* reader3MF, BuildItem* pIBuildItem, std::uint32_t objectId,
                            TransformStack stack, int depth, PlacementBudget& budget);

} // namespace TVX::Mfg::AM::Shared::_3MF
