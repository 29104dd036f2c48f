#pragma once
// One layer of a toolpath: its height, thickness and owned sequences, with
// its time and bounding box cached once every point is loaded.
#include <cstdint>
#include <optional>

#include "Mfg_AM_Shared_IToolpath.h"
#include "toolpath/model/LayerHeightIndex.h"

namespace TVX::Mfg::AM::Shared {

/// The layer's toolpath, without reporting a layer that has none; null for
/// a null layer.
IToolPath* PathOfLayer(IToolPathLayer* pLayer);

class ToolPathLayer : public IToolPathLayer {
public:
    TVX_PLATFORM_NEW_DELETE
    ~ToolPathLayer() override;

    double GetZ() const override { return m_z; }
    void SetZ(double z) override
    {
        m_z = z;
        NoteLayerHeightChanged();
    }
    double GetThickness() const override { return m_thickness; }
    void SetThickness(double thickness) override
    {
        m_thickness = thickness;
        NoteLayerHeightChanged();
    }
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

} // namespace TVX::Mfg::AM::Shared
