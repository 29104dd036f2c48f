#pragma once
// The toolpath model's implementations. All of them but the vector iterator
// live on the platform allocator.
#include <cstdint>
#include <optional>

#include "Mfg_AM_Shared_IToolpath.h"
#include "Mfg_AM_Shared_IToolpathFile.h"

namespace TVX {
namespace Mfg {
namespace AM {
namespace Shared {

class MetaDataRemap;

/// The layer's toolpath, without reporting a layer that has none; null for
/// a null layer.
IToolPath* PathOfLayer(IToolPathLayer* pLayer);

class ToolPathProfile : public IToolPathProfile {
public:
    TVX_PLATFORM_NEW_DELETE
    double GetDiameter() const override { return m_diameter; }
    void SetDiameter(double diameter) override { m_diameter = diameter; }
    double GetLaserPower() const override { return m_laserPower; }
    void SetLaserPower(double laserPower) override { m_laserPower = laserPower; }
    double GetSpeed() const override { return m_speed; }
    void SetSpeed(double speed) override { m_speed = speed; }

private:
    double m_diameter = 0.0;
    double m_laserPower = 0.0;
    double m_speed = 0.0;
};

class ToolPathMetaData : public IToolPathMetaData {
public:
    TVX_PLATFORM_NEW_DELETE
    TypeStrings& GetTypeStrings() override { return m_typeStrings; }
    void AddTypeString(const std::string& typeString) override;
    bool HasTypeString(const std::string& typeString) const override;

private:
    TypeStrings m_typeStrings;
};

class ToolPathCriticality : public IToolPathCriticality {
public:
    TVX_PLATFORM_NEW_DELETE
    explicit ToolPathCriticality(CriticalityValues&& values) : m_values(std::move(values)) {}
    CriticalityValues& GetValues() override { return m_values; }

private:
    CriticalityValues m_values;
};

/// Lives on the standard allocator; holds no resources of its own.
class ToolPathVectorIterator : public IToolPathVectorIterator {
public:
    ToolPathVectorIterator(IToolPathSequence* pSequence, std::uint64_t nCurrent)
        : m_pSequence(pSequence), m_nCurrent(nCurrent) {}
    bool HasNext() const override;
    PointPair Next() override;
    PointPair First() override;
    PointPair Last() override;
    void Reset() override { m_nCurrent = 0; }
    std::uint64_t GetIndex() const override { return m_nCurrent; }
    bool hasJump() const override;
    PointPair GetJump() const override;

private:
    std::uint64_t EndPointIndex(std::uint64_t nVector) const;
    const TVX::Math::Point3* PointAt(std::uint64_t index) const;

    IToolPathSequence* m_pSequence;
    std::uint64_t m_nCurrent;
};

class ToolPathSequence : public IToolPathSequence {
public:
    TVX_PLATFORM_NEW_DELETE
    ~ToolPathSequence() override;

    std::unique_ptr<IToolPathVectorIterator> GetVectorIterator() override;
    void Set2DPoints(const TVX::vector<double>& points2D, bool bContinuousLine) override;
    void Set3DPoints(const PointVector& points3D, bool bContinuousLine) override;
    void SetProfileIndex(std::uint64_t nIndexProfile) override;
    std::uint64_t GetNumberFloats() const override;
    std::uint64_t GetNumberVectors() const override { return m_nVectors; }
    std::uint64_t GetPosition() const override { return m_nPosition; }
    IToolPathProfile* GetProfile() override;
    bool IsOfType(IToolPath* pPath, const std::string& typeString) const override;
    IToolPathCriticality* GetCriticality() const override { return m_pCriticality; }
    void SetCriticality(IToolPathCriticality* pCriticality) override;
    IToolPathLayer* GetLayer() const override;
    void SetLayer(IToolPathLayer* pLayer) override;
    double GetTime() override;
    bool IsBorder() const override;
    bool IsHatching() const override;
    bool IsFaceUp() const override;
    TVX::vector<float> Read2DPoints() override;
    TVX::vector<float> Get2DPoints() const override;
    void Unload3DPoints() override;
    bool IsLoaded3DPoints() const override { return !m_points.empty(); }
    PointVector GetAllPoints() const override;
    std::uint64_t GetNumber3DPoints() const override { return m_points.size(); }
    TVX::Math::Point3* GetPoint(std::uint64_t index) override;
    bool IsVectorMode() const override { return m_bVectorMode; }
    void SetVectorMode(bool bVectorMode) override { m_bVectorMode = bVectorMode; }
    void SetData(std::uint64_t nIndexMetaData, std::uint64_t nIndexProfile, std::uint64_t nPosition,
                 std::uint64_t nVectors) override;
    void ExpandBox(Box3& box) override;

    // Internal.
    /// The loaded points themselves, without a copy.
    const PointVector& Points() const { return m_points; }
    /// Where the coordinates now start, after the file was rewritten.
    void SetPosition(std::uint64_t nPosition) { m_nPosition = nPosition; }
    std::uint64_t GetMetaDataIndex() const { return m_nIndexMetaData; }
    void SetMetaDataIndex(std::uint64_t nIndexMetaData) { m_nIndexMetaData = nIndexMetaData; }
    /// Points that no file of this toolpath holds (taken over from another
    /// toolpath): they survive Unload3DPoints and are never read again.
    void SetKeepsPoints(bool bKeepsPoints) { m_bKeepsPoints = bKeepsPoints; }
    bool KeepsPoints() const { return m_bKeepsPoints; }
    /// The layer's toolpath, without reporting a missing layer or path.
    IToolPath* PathOrNull() const;

private:
    void AddPoints(const PointVector& points, bool bContinuousLine);

    bool m_bVectorMode = true;
    std::uint64_t m_nIndexMetaData = 0;
    std::uint64_t m_indexProfile = 0;
    std::uint64_t m_nPosition = 0;
    std::uint64_t m_nVectors = 0;
    PointVector m_points;
    IToolPathCriticality* m_pCriticality = nullptr;
    IToolPathLayer* m_pLayer = nullptr;
    bool m_bKeepsPoints = false;
};

class ToolPathLayer : public IToolPathLayer {
public:
    TVX_PLATFORM_NEW_DELETE
    ~ToolPathLayer() override;

    double GetZ() const override { return m_z; }
    void SetZ(double z) override { m_z = z; }
    double GetThickness() const override { return m_thickness; }
    void SetThickness(double thickness) override { m_thickness = thickness; }
    std::uint64_t GetIndex() const override { return m_nIndex; }
    void SetIndex(std::uint64_t nIndex) override;
    SequenceList& GetSequences() override { return m_sequences; }
    std::uint64_t GetNumberVectors() const override;
    void Unload3DPoints() override;
    bool IsLoaded3DPoints() const override;
    void GetInfo(double& z, double& thickness, std::uint64_t& nSequences, std::uint64_t& nVectors) const override;
    bool HasCriticality() const override;
    void SetSequences(SequenceList sequences) override;
    double GetTime() override;
    IToolPath* GetPath() const override;
    void SetPath(IToolPath* pPath) override { m_pPath = pPath; }
    bool HasBox() const override { return m_box.has_value(); }
    Box3 GetBox() override;

    // Internal.
    /// The toolpath without reporting a missing one.
    IToolPath* PathOrNull() const { return m_pPath; }
    /// Every sequence that has vectors holds its points.
    bool IsCompletelyLoaded() const;
    /// Deletes the sequences and empties the list.
    void DeleteSequences();

private:
    Box3 ComputeBox();

    double m_z = -1.0;
    double m_thickness = -1.0;
    std::uint64_t m_nIndex = 0;
    double m_time = -1.0;
    SequenceList m_sequences;
    std::optional<Box3> m_box;
    IToolPath* m_pPath = nullptr;
};

class ToolPath : public IToolPath {
public:
    TVX_PLATFORM_NEW_DELETE
    /// pFile is the owning file, not owned; null for a toolpath of its own.
    explicit ToolPath(IToolpathFile* pFile);
    ~ToolPath() override;
    ToolPath(const ToolPath&) = delete;
    ToolPath& operator=(const ToolPath&) = delete;

    IPathReader* GetReader() override;
    void Load3DPoints(IToolPathLayer* pLayer) override;
    IToolPathLayer* GetLayerAtZ(double z) override;
    IToolPathLayer* GetLayer(std::uint64_t nIndexLayer) override;
    std::uint64_t GetNumberLayers() const override { return m_vecLayers.size(); }
    void GetLayerHeights(TVX::vector<double>& heights) override;
    IToolPathProfile* GetProfile(std::uint64_t nIndexProfile) override;
    ProfileList& GetProfiles() override { return m_profiles; }
    void SetProfiles(const ProfileList& profiles) override { m_profiles = profiles; }
    void AddProfile(IToolPathProfile* pProfile) override { m_profiles.push_back(pProfile); }
    IToolPathProfile* FindProfile(IToolPathProfile* pProfile) override;
    bool GetProfileIndex(IToolPathProfile* pProfile, std::uint64_t& nIndexProfile) override;
    MetaDataList& GetMetaData() override { return m_metaData; }
    void SetMetaData(const MetaDataList& metaData) override { m_metaData = metaData; }
    LayerList& GetLayers() override { return m_vecLayers; }
    void SetLayers(const LayerList& layers) override;
    void SetFormatFlag(bool bFormat) override { m_bFormat = bFormat; }
    bool GetFormatFlag() const override { return m_bFormat; }
    bool UseMetricUnitSystem() const override { return m_bMetric; }
    void SetUseMetricUnitSystem(bool bMetric) override { m_bMetric = bMetric; }

    /// Moves the incoming layers onto this toolpath's layers at the same
    /// heights and empties vecLayers; see the definition for the rules.
    void MergeLayers(LayerList& vecLayers);

    // Internal.
    IToolpathFile* GetFile() const { return m_pFile; }
    /// The position of the layer that GetLayerAtZ returns.
    std::optional<std::size_t> FindLayerPositionAtZ(double z) const;
    /// Deletes every profile, metadata record and layer.
    void Clear();

private:
    struct PlannedMove;
    void LoadIncoming(IToolPathLayer* pLayer);
    void MoveLayer(const PlannedMove& move, MetaDataRemap& metaData, LayerList& vecLayers, bool bRemapMetaData);
    void RemapProfile(ToolPathSequence& sequence);

    bool m_bFormat = true;
    IToolpathFile* m_pFile;
    ProfileList m_profiles;
    MetaDataList m_metaData;
    LayerList m_vecLayers;
    bool m_bMetric = true;
};

} // namespace Shared
} // namespace AM
} // namespace Mfg
} // namespace TVX
