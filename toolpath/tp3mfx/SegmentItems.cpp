#include "toolpath/tp3mfx/SegmentItems.h"

#include <algorithm>
#include <array>

namespace TVX::Mfg::AM::Shared::Tp3mfx {

SegmentItems::SegmentItems(std::vector<Footprint> footprints, double margin)
    : m_footprints(std::move(footprints)), m_margin(margin)
{
}

void SegmentItems::NameItems(const std::vector<std::string>& itemUuids)
{
    for (std::size_t n = 0; n < itemUuids.size() && n < m_footprints.size(); ++n) m_itemOfUuid.emplace(itemUuids[n], n);
}

std::vector<std::size_t> SegmentItems::Assign(const SequenceList& sequences, const std::vector<const std::string*>* pNamed)
{
    std::vector<std::size_t> items;
    items.reserve(sequences.size());
    for (auto* pSequence : sequences) {
        Footprint footprint;
        const std::uint64_t nPoints = pSequence ? pSequence->GetNumber3DPoints() : 0;
        for (std::uint64_t n = 0; n < nPoints; ++n) {
            const TVX::Math::Point3* pPoint = pSequence->GetPoint(n);
            footprint.Add(pPoint->x, pPoint->y);
        }
        m_extent.Add(footprint);
        const auto named = pNamed ? m_itemOfUuid.find(*(*pNamed)[items.size()]) : m_itemOfUuid.end();
        items.push_back(named != m_itemOfUuid.end() ? named->second : ItemHolding(footprint));
    }
    return items;
}

std::size_t SegmentItems::ItemHolding(const Footprint& sequence) const
{
    std::size_t found = BoxItem();
    for (std::size_t n = 0; n < m_footprints.size(); ++n) {
        if (!m_footprints[n].Holds(sequence, m_margin)) continue;
        // Two items that hold it: which it belongs to cannot be told.
        if (found != BoxItem()) return BoxItem();
        found = n;
    }
    return found;
}

PackageObject SegmentItems::Box(double zBottom, double zTop, double minimumSide) const
{
    Footprint extent = m_extent;
    if (extent.IsEmpty()) extent.Add(0.0, 0.0);
    const std::array<double, 3> low = {extent.xMin, extent.yMin, zBottom};
    std::array<double, 3> high = {extent.xMax, extent.yMax, zTop};
    for (std::size_t axis = 0; axis < 3; ++axis) high[axis] = std::max(high[axis], low[axis] + minimumSide);
    return BoxObject(low, high);
}

} // namespace TVX::Mfg::AM::Shared::Tp3mfx
