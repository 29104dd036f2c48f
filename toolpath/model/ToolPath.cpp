/*
 * Looks up a toolpath's layers and profiles and deletes the objects its lists point to. Height
 * lookups here go through FindLayerPositionAtZ, which keeps its index between calls under a mutex.
 * Two signals make it compare the index with the list again: the suspect flag of this toolpath and
 * the process-wide count of height changes.
 */
#include "toolpath/model/ToolPath.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "foundation/DBC.h"
#include "toolpath/model/Allocation.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Toolpath"

namespace TVX::Mfg::AM::Shared {

namespace {

constexpr double kProfileTolerance = 1e-10;

} // namespace

ToolPath::ToolPath(IToolpathFile* pFile) : m_pFile(pFile) {}

ToolPath::~ToolPath()
{
    Clear();
}

void ToolPath::Clear()
{
    DeleteAll(m_profiles);
    DeleteAll(m_metaData);
    DeleteAll(m_vecLayers);
    // The index keeps raw pointers to the layers just deleted, so it must not outlive them.
    ForgetHeightIndex();
}

IPathReader* ToolPath::GetReader()
{
    return m_pFile ? m_pFile->GetReader() : nullptr;
}

void ToolPath::Load3DPoints(IToolPathLayer* pLayer)
{
    DBC_PRECONDITION(this->GetReader() != nullptr && pLayer != nullptr);
    IPathReader* pReader = pLayer ? GetReader() : nullptr;
    if (pReader) pReader->LoadLayer(pLayer);
}

// Short lists are scanned; a longer one is looked up in its index, which is
// rebuilt when the list no longer holds what it was built from.
std::optional<std::size_t> ToolPath::FindLayerPositionAtZ(double z) const
{
    constexpr std::size_t nScannedLayers = 16;
    if (m_vecLayers.size() <= nScannedLayers) return ScanLayerPositionAtZ(m_vecLayers, z);
    std::lock_guard<std::mutex> lock(m_heightIndexMutex);
    // Read before the comparison, so a height change that lands while the index is checked or
    // built leaves the stored count behind and forces another check next time.
    const std::uint64_t nChanges = LayerHeightChanges();
    const bool bCheck = m_bHeightIndexSuspect || nChanges != m_heightChangesSeen;
    try {
        if (!m_heightIndex || m_heightIndex->Size() != m_vecLayers.size() ||
            (bCheck && !m_heightIndex->Matches(m_vecLayers))) {
            // Releasing the old index first means the two never hold memory together, and a failed
            // build leaves none behind, so the next call tries again.
            m_heightIndex.reset();
            m_heightIndex = std::make_unique<LayerHeightIndex>(m_vecLayers);
        }
    } catch (const std::bad_alloc&) {
        return ScanLayerPositionAtZ(m_vecLayers, z);
    }
    m_bHeightIndexSuspect = false;
    m_heightChangesSeen = nChanges;
    return m_heightIndex->Find(m_vecLayers, z);
}

// Raises the flag even for a caller that only reads. A lookup lowers it again, so fetch the list
// anew before changing it after a lookup.
LayerList& ToolPath::GetLayers()
{
    std::lock_guard<std::mutex> lock(m_heightIndexMutex);
    m_bHeightIndexSuspect = true;
    return m_vecLayers;
}

void ToolPath::ForgetHeightIndex()
{
    std::lock_guard<std::mutex> lock(m_heightIndexMutex);
    m_heightIndex.reset();
    m_bHeightIndexSuspect = true;
}

IToolPathLayer* ToolPath::GetLayerAtZ(double z)
{
    const auto nPosition = FindLayerPositionAtZ(z);
    return nPosition ? m_vecLayers[*nPosition] : nullptr;
}

// The argument is a position counted from 0, unlike the layer's own index, which must be above 0.
IToolPathLayer* ToolPath::GetLayer(std::uint64_t nIndexLayer)
{
    DBC_PRECONDITION_AS(nIndexLayer < m_vecLayers.size(), "nIndexLayer >= 0 && nIndexLayer < m_vecLayers.size()", "");
    return nIndexLayer < m_vecLayers.size() ? m_vecLayers[nIndexLayer] : nullptr;
}

// Appends to what heights already holds. Null layers are skipped, so places in the result can
// differ from positions in the list.
void ToolPath::GetLayerHeights(TVX::vector<double>& heights)
{
    for (const auto* pLayer : m_vecLayers) {
        if (pLayer) heights.push_back(pLayer->GetZ());
    }
}

IToolPathProfile* ToolPath::GetProfile(std::uint64_t nIndexProfile)
{
    return nIndexProfile < m_profiles.size() ? m_profiles[nIndexProfile] : nullptr;
}

// Matches by value, not address: the first stored profile whose speed, power and diameter each
// differ by at most 1e-10.
IToolPathProfile* ToolPath::FindProfile(IToolPathProfile* pProfile)
{
    if (!pProfile) return nullptr;
    for (auto* pStored : m_profiles) {
        if (pStored && std::fabs(pStored->GetSpeed() - pProfile->GetSpeed()) <= kProfileTolerance &&
            std::fabs(pStored->GetLaserPower() - pProfile->GetLaserPower()) <= kProfileTolerance &&
            std::fabs(pStored->GetDiameter() - pProfile->GetDiameter()) <= kProfileTolerance) {
            return pStored;
        }
    }
    return nullptr;
}

// Matches by address, so an equal copy is not found; pass it through FindProfile first. On false,
// nIndexProfile is left untouched.
bool ToolPath::GetProfileIndex(IToolPathProfile* pProfile, std::uint64_t& nIndexProfile)
{
    const auto found = std::find(m_profiles.begin(), m_profiles.end(), pProfile);
    if (found == m_profiles.end()) return false;
    nIndexProfile = static_cast<std::uint64_t>(found - m_profiles.begin());
    return true;
}

// Layers dropped from the old list are not deleted here, so their ownership must be settled before
// the call.
void ToolPath::SetLayers(const LayerList& layers)
{
    ForgetHeightIndex();
    m_vecLayers = layers;
    for (auto* pLayer : m_vecLayers) {
        if (pLayer) pLayer->SetPath(this);
    }
}

} // namespace TVX::Mfg::AM::Shared
