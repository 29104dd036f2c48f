#pragma once
// An index of a toolpath's layers by height. It answers what the scan over
// the layer list answers: the first layer in list order whose height lies
// within a tenth of its own thickness of the height asked for. The layers
// need not be in height order and their tolerances may overlap.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "Mfg_AM_Shared_IToolpath.h"

namespace TVX::Mfg::AM::Shared {

/// Whether the layer lies at z: within a tenth of its thickness.
bool IsLayerAtHeight(const IToolPathLayer* pLayer, double z);

/// The first position whose layer lies at z, by looking at every layer.
std::optional<std::size_t> ScanLayerPositionAtZ(const LayerList& layers, double z);

/// Counts every change of a layer's height or thickness in the process, so
/// that an index can tell that its layers may have moved.
void NoteLayerHeightChanged() noexcept;
std::uint64_t LayerHeightChanges() noexcept;

/// Built in O(n log n) over a layer list; each lookup takes O(log n) when no
/// two layers' tolerances overlap and O(log^2 n) otherwise. The
/// index keeps what it was built from, and Matches tells whether a list
/// still holds the same layers at the same heights and thicknesses.
class LayerHeightIndex {
public:
    explicit LayerHeightIndex(const LayerList& layers);

    /// The position ScanLayerPositionAtZ gives for z over the layers the
    /// index was built from (layers must Match).
    std::optional<std::size_t> Find(const LayerList& layers, double z) const;
    bool Matches(const LayerList& layers) const;
    std::size_t Size() const { return m_snapshot.size(); }

private:
    struct Snapshot {
        const IToolPathLayer* pLayer;
        double z;
        double thickness;
    };
    /// One level of the tree: blocks of 2^level entries in height-band order,
    /// each sorted by the band's top, highest first, with the smallest
    /// position among the block's first k entries.
    struct Level {
        std::vector<double> tops;
        std::vector<std::uint32_t> firstPositions;
    };
    void BuildLevels(std::vector<std::size_t> order, const std::vector<double>& tops);
    std::optional<std::size_t> FirstInBands(double z) const;
    std::optional<std::size_t> FirstUnbounded(const LayerList& layers, double z) const;

    std::vector<Snapshot> m_snapshot;
    /// The bottoms of the height bands of the bounded layers, ascending.
    std::vector<double> m_bottoms;
    std::vector<Level> m_levels;
    /// Bands that do not overlap (as in most builds) need no levels: the
    /// band that starts last at or below a height is the only one to hold it.
    bool m_bDisjoint = false;
    std::vector<double> m_tops;
    std::vector<std::size_t> m_positions;
    /// Positions of layers of unbounded tolerance, checked one by one.
    std::vector<std::size_t> m_unbounded;
};

} // namespace TVX::Mfg::AM::Shared
