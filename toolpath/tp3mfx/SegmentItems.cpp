/*
 * Sorts the sequences of a toolpath among a package's build items by x-y position and gathers the
 * extent that the package's box must cover. The constructor widens each footprint by the margin
 * and lists it in the cells of a square grid, so that a lookup tests a few items instead of all.
 * Assign then takes one layer at a time: an item named by UUID wins, else the single footprint
 * that holds the sequence, else BoxItem(). NameItems has to run before an Assign that relies on
 * names, and Box after the last one.
 */
#include "toolpath/tp3mfx/SegmentItems.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace TVX::Mfg::AM::Shared::Tp3mfx {

SegmentItems::SegmentItems(std::vector<Footprint> footprints, double margin)
    : m_footprints(std::move(footprints)), m_margin(margin)
{
    BuildGrid();
}

namespace {

/// The cells of a grid of nCells over [low, high] that [from, to] meets.
std::pair<std::size_t, std::size_t> CellRange(double from, double to, double low, double high, std::size_t nCells)
{
    // A value on the upper bound would fall one past the end: in [0, 100] with 10 cells, 100 gives
    // position 10, cut to cell 9. Bounds without width put everything in cell 0.
    const double width = (high - low) / static_cast<double>(nCells);
    auto cell = [&](double value) {
        const double position = width > 0.0 ? (value - low) / width : 0.0;
        return std::min(nCells - 1, static_cast<std::size_t>(std::max(0.0, position)));
    };
    return {cell(from), cell(to)};
}

/// Cells per axis at most, and entries per item the grid may hold on
/// average: items whose footprints overlap much get a coarser grid.
constexpr std::size_t kMostCells = 256;
constexpr std::size_t kEntriesPerItem = 32;

} // namespace

void SegmentItems::BuildGrid()
{
    for (const auto& footprint : m_footprints) {
        if (footprint.IsEmpty()) continue;
        m_bounds.Add(footprint.xMin - m_margin, footprint.yMin - m_margin);
        m_bounds.Add(footprint.xMax + m_margin, footprint.yMax + m_margin);
    }
    // About one cell per item: 100 items start with a 10 x 10 grid, and no items still get one
    // cell.
    m_nCells = std::max<std::size_t>(1, std::min(kMostCells, static_cast<std::size_t>(std::sqrt(m_footprints.size()))));
    auto rangesOf = [this](const Footprint& footprint) {
        return std::make_pair(
            CellRange(footprint.xMin - m_margin, footprint.xMax + m_margin, m_bounds.xMin, m_bounds.xMax, m_nCells),
            CellRange(footprint.yMin - m_margin, footprint.yMax + m_margin, m_bounds.yMin, m_bounds.yMax, m_nCells));
    };
    // Counts the entries before storing them. If 100 items each cover the whole grid, 10 x 10
    // cells need 10000 entries, above the 3200 allowed; 5 x 5 need 2500 and are kept.
    for (;; m_nCells /= 2) {
        std::size_t nEntries = 0;
        for (const auto& footprint : m_footprints) {
            if (footprint.IsEmpty()) continue;
            const auto [xs, ys] = rangesOf(footprint);
            nEntries += (xs.second - xs.first + 1) * (ys.second - ys.first + 1);
        }
        if (m_nCells == 1 || nEntries <= kEntriesPerItem * m_footprints.size()) break;
    }
    m_cells.assign(m_nCells * m_nCells, {});
    for (std::size_t n = 0; n < m_footprints.size(); ++n) {
        if (m_footprints[n].IsEmpty()) continue;
        const auto [xs, ys] = rangesOf(m_footprints[n]);
        for (std::size_t y = ys.first; y <= ys.second; ++y) {
            for (std::size_t x = xs.first; x <= xs.second; ++x) m_cells[y * m_nCells + x].push_back(n);
        }
    }
}

const std::vector<std::size_t>* SegmentItems::Candidates(double x, double y) const
{
    // Tested first because CellRange clamps: a point outside would otherwise get the items of a
    // border cell.
    if (m_bounds.IsEmpty() || x < m_bounds.xMin || y < m_bounds.yMin || x > m_bounds.xMax || y > m_bounds.yMax) {
        return nullptr;
    }
    const std::size_t column = CellRange(x, x, m_bounds.xMin, m_bounds.xMax, m_nCells).first;
    const std::size_t row = CellRange(y, y, m_bounds.yMin, m_bounds.yMax, m_nCells).first;
    return &m_cells[row * m_nCells + column];
}

void SegmentItems::NameItems(const std::vector<std::string>& itemUuids)
{
    // emplace keeps the first item of a repeated UUID. Entries past the footprints, such as the
    // one ItemUuids adds for the box, are left out.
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
        // items.size() is the index of the sequence at hand, so pNamed needs a non-null entry for
        // each sequence, null sequences included.
        const auto named = pNamed ? m_itemOfUuid.find(*(*pNamed)[items.size()]) : m_itemOfUuid.end();
        items.push_back(named != m_itemOfUuid.end() ? named->second : ItemHolding(footprint));
    }
    return items;
}

std::size_t SegmentItems::ItemHolding(const Footprint& sequence) const
{
    // Stands for "none found" in the loop as well, since no footprint has that index.
    std::size_t found = BoxItem();
    // A footprint that holds the sequence holds its lowest corner.
    const std::vector<std::size_t>* pCandidates = sequence.IsEmpty() ? nullptr : Candidates(sequence.xMin, sequence.yMin);
    if (!pCandidates) return found;
    for (const std::size_t n : *pCandidates) {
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
    // Grows a short side upward only: from 5 to 5 with a minimumSide of 0.1 it becomes 5 to 5.1.
    for (std::size_t axis = 0; axis < 3; ++axis) high[axis] = std::max(high[axis], low[axis] + minimumSide);
    return BoxObject(low, high);
}

} // namespace TVX::Mfg::AM::Shared::Tp3mfx
