#pragma once
// The toolpath: it owns its profiles, metadata records and layers, and is
// owned by its file (if any), through which it reads points.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "Mfg_AM_Shared_IToolpath.h"
#include "Mfg_AM_Shared_IToolpathFile.h"
#include "toolpath/model/LayerHeightIndex.h"
#include "toolpath/model/ToolPathLayer.h"
#include "toolpath/model/ToolPathRecords.h"
#include "toolpath/model/ToolPathSequence.h"

namespace TVX::Mfg::AM::Shared {

class MetaDataRemap;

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
    /// The list itself; the height lookup checks it against its index the
    /// next time it is asked, so changes made through it are seen then.
    LayerList& GetLayers() override;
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
    /// The position of the layer that GetLayerAtZ returns: the first in list
    /// order whose height lies within a tenth of its thickness of z. Through
    /// an index of the layers by height, built when first asked and checked
    /// again after the list or any layer's height or thickness changed.
    std::optional<std::size_t> FindLayerPositionAtZ(double z) const;
    /// Deletes every profile, metadata record and layer.
    void Clear();

private:
    struct PlannedMove;
    void LoadIncoming(IToolPathLayer* pLayer);
    void MoveLayer(const PlannedMove& move, MetaDataRemap& metaData, LayerList& vecLayers, bool bRemapMetaData);
    void RemapProfile(ToolPathSequence& sequence);
    void ForgetHeightIndex();

    bool m_bFormat = true;
    IToolpathFile* m_pFile;
    ProfileList m_profiles;
    MetaDataList m_metaData;
    LayerList m_vecLayers;
    bool m_bMetric = true;

    mutable std::mutex m_heightIndexMutex;
    mutable std::unique_ptr<LayerHeightIndex> m_heightIndex;
    /// Set when the list was handed out or replaced since the index was checked.
    mutable bool m_bHeightIndexSuspect = false;
    /// LayerHeightChanges() when the index was last checked.
    mutable std::uint64_t m_heightChangesSeen = 0;
};

} // namespace TVX::Mfg::AM::Shared
