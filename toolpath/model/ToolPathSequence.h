#pragma once
// One sequence of scan vectors at its layer's height, with its profile and
// metadata indices and where its coordinates lie in the file.
#include <cstddef>
#include <cstdint>

#include "Mfg_AM_Shared_IToolpath.h"
#include "Mfg_AM_Shared_IToolpathFile.h"

namespace TVX::Mfg::AM::Shared {

/// Lengths (mm) and times at or below this count as none.
constexpr double kMinimumLength = 1e-10;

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
    /// Set2DPoints of nPoints x, y pairs on a sequence without points, in
    /// one pass: it reports what Set2DPoints reports, then hands fill the
    /// storage, emptied and sized for nPoints, and the layer's z, to append
    /// each point once. A fill that throws leaves no points.
    template <class Fill>
    void LoadPoints(std::size_t nPoints, bool bContinuousLine, Fill&& fill);
    /// Drops the points and their storage (a load that is undone).
    void ReleasePoints();

private:
    void AddPoints(PointVector&& points, bool bContinuousLine);
    /// Set2DPoints' reports for nValues coordinates; false without a layer.
    bool CheckPoints2D(std::size_t nValues, bool bContinuousLine) const;
    /// Mode and vector count after a load of nPoints points.
    void SetLoadedLayout(std::size_t nPoints, bool bContinuousLine);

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

template <class Fill>
void ToolPathSequence::LoadPoints(std::size_t nPoints, bool bContinuousLine, Fill&& fill)
{
    if (!CheckPoints2D(2 * nPoints, bContinuousLine)) return;
    m_points.clear();
    m_points.reserve(nPoints);
    try {
        fill(m_points, m_pLayer->GetZ());
    } catch (...) {
        m_points.clear();
        throw;
    }
    SetLoadedLayout(nPoints, bContinuousLine);
}

} // namespace TVX::Mfg::AM::Shared
