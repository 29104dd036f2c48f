#pragma once
// Which build item each segment of a layer names, told by the vectors of
// its sequence, and the x-y extent of every vector the layers hold, for
// the box of a package: fed one layer at a time, so that the box is known
// once the last layer is written, without the job in memory.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "Mfg_AM_Shared_IToolpath.h"
#include "toolpath/tp3mfx/PackageObjects.h"

namespace TVX::Mfg::AM::Shared::Tp3mfx {

class SegmentItems {
public:
    /// footprints: each item's; margin: how far (the rounding of a written
    /// coordinate) a vector may lie beyond a footprint and still be in it.
    SegmentItems(std::vector<Footprint> footprints, double margin);
    /// Items that sequences may name by UUID (plain) in Assign.
    void NameItems(const std::vector<std::string>& itemUuids);

    /// The item of each sequence, by the position of its footprint: the one
    /// item whose footprint holds every point of the sequence; BoxItem()
    /// when no single one does (none, several, or a sequence without
    /// points). A sequence whose entry of named (when given, one per
    /// sequence) is the UUID of an item of NameItems gets that item. The
    /// points are added to the extent.
    std::vector<std::size_t> Assign(const SequenceList& sequences, const std::vector<const std::string*>* pNamed = nullptr);
    std::size_t BoxItem() const { return m_footprints.size(); }
    /// The box of every point assigned so far, z from zBottom to zTop, each
    /// side at least minimumSide long; a toolpath without points spans
    /// [0, minimumSide] in x and y.
    PackageObject Box(double zBottom, double zTop, double minimumSide) const;

private:
    /// The items whose footprints may hold a sequence whose lowest x and y
    /// lie at (x, y): those whose widened footprints meet its grid cell.
    const std::vector<std::size_t>* Candidates(double x, double y) const;
    void BuildGrid();
    std::size_t ItemHolding(const Footprint& sequence) const;

    std::vector<Footprint> m_footprints;
    std::unordered_map<std::string, std::size_t> m_itemOfUuid;
    double m_margin;
    Footprint m_extent;
    /// The widened footprints' bounds cut into m_nCells x m_nCells cells,
    /// each listing the items that meet it, row after row.
    Footprint m_bounds;
    std::size_t m_nCells = 1;
    std::vector<std::vector<std::size_t>> m_cells;
};

} // namespace TVX::Mfg::AM::Shared::Tp3mfx
