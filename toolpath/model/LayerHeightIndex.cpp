#include "toolpath/model/LayerHeightIndex.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

namespace TVX::Mfg::AM::Shared {

namespace {

std::atomic<std::uint64_t> g_heightChanges{0};

bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

/// The band [bottom, top] holds every height at which the layer lies, widened
/// by a few units in the last place of its height and tolerance so that the
/// rounding of the exact test never falls outside it.
struct Band {
    double bottom;
    double top;
};

Band BandOf(double z, double tolerance)
{
    const double margin = (std::fabs(z) + tolerance) * 0x1p-49;
    return {z - tolerance - margin, z + tolerance + margin};
}

enum class Reach { Never, Bounded, Unbounded };

/// A layer with a height or tolerance that is not a number, or a negative
/// tolerance, lies at no height; one of infinite tolerance may lie at any.
Reach ReachOf(const IToolPathLayer* pLayer, double& z, double& tolerance)
{
    if (!pLayer) return Reach::Never;
    z = pLayer->GetZ();
    tolerance = pLayer->GetThickness() / 10.0;
    if (std::isnan(z) || std::isnan(tolerance) || tolerance < 0.0) return Reach::Never;
    if (std::isinf(tolerance)) return Reach::Unbounded;
    return std::isfinite(z) ? Reach::Bounded : Reach::Never;
}

} // namespace

bool IsLayerAtHeight(const IToolPathLayer* pLayer, double z)
{
    return pLayer && std::fabs(pLayer->GetZ() - z) <= pLayer->GetThickness() / 10.0;
}

std::optional<std::size_t> ScanLayerPositionAtZ(const LayerList& layers, double z)
{
    for (std::size_t nPosition = 0; nPosition < layers.size(); ++nPosition) {
        if (IsLayerAtHeight(layers[nPosition], z)) return nPosition;
    }
    return std::nullopt;
}

void NoteLayerHeightChanged() noexcept
{
    g_heightChanges.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t LayerHeightChanges() noexcept
{
    return g_heightChanges.load(std::memory_order_relaxed);
}

LayerHeightIndex::LayerHeightIndex(const LayerList& layers)
{
    m_snapshot.reserve(layers.size());
    std::vector<Band> bands(layers.size());
    std::vector<std::size_t> bounded;
    for (std::size_t nPosition = 0; nPosition < layers.size(); ++nPosition) {
        const IToolPathLayer* pLayer = layers[nPosition];
        double z = 0.0;
        double tolerance = 0.0;
        const Reach reach = ReachOf(pLayer, z, tolerance);
        m_snapshot.push_back({pLayer, pLayer ? pLayer->GetZ() : 0.0, pLayer ? pLayer->GetThickness() : 0.0});
        if (reach == Reach::Unbounded) m_unbounded.push_back(nPosition);
        if (reach != Reach::Bounded) continue;
        bands[nPosition] = BandOf(z, tolerance);
        bounded.push_back(nPosition);
    }
    if (layers.size() > std::numeric_limits<std::uint32_t>::max()) return;

    std::stable_sort(bounded.begin(), bounded.end(),
                     [&](std::size_t a, std::size_t b) { return bands[a].bottom < bands[b].bottom; });
    std::vector<double> tops;
    tops.reserve(bounded.size());
    m_bDisjoint = true;
    for (const std::size_t nPosition : bounded) {
        if (!tops.empty() && !(tops.back() < bands[nPosition].bottom)) m_bDisjoint = false;
        m_bottoms.push_back(bands[nPosition].bottom);
        tops.push_back(bands[nPosition].top);
    }
    if (m_bDisjoint) {
        m_tops = std::move(tops);
        m_positions = std::move(bounded);
        return;
    }
    BuildLevels(std::move(bounded), tops);
}

// Level L holds the entries in bottom order cut into blocks of 2^L; within a
// block they are sorted by top, highest first, so that the entries whose
// band reaches up to a height are a prefix of the block. Each level's blocks
// are merged from the two halves below them.
void LayerHeightIndex::BuildLevels(std::vector<std::size_t> order, const std::vector<double>& tops)
{
    const std::size_t n = order.size();
    std::vector<std::size_t> entries(n);
    std::iota(entries.begin(), entries.end(), std::size_t{0});
    std::vector<std::size_t> merged(n);
    const auto higher = [&](std::size_t a, std::size_t b) { return tops[a] > tops[b]; };
    for (std::size_t blockSize = 1; blockSize <= n && blockSize != 0; blockSize *= 2) {
        if (blockSize > 1) {
            const std::size_t half = blockSize / 2;
            for (std::size_t start = 0; start < n; start += blockSize) {
                const auto first = entries.begin() + static_cast<std::ptrdiff_t>(start);
                const auto middle = entries.begin() + static_cast<std::ptrdiff_t>(std::min(n, start + half));
                const auto last = entries.begin() + static_cast<std::ptrdiff_t>(std::min(n, start + blockSize));
                std::merge(first, middle, middle, last, merged.begin() + static_cast<std::ptrdiff_t>(start), higher);
            }
            entries.swap(merged);
        }
        Level level;
        level.tops.resize(n);
        level.firstPositions.resize(n);
        std::uint32_t smallest = std::numeric_limits<std::uint32_t>::max();
        for (std::size_t k = 0; k < n; ++k) {
            if (k % blockSize == 0) smallest = std::numeric_limits<std::uint32_t>::max();
            smallest = std::min(smallest, static_cast<std::uint32_t>(order[entries[k]]));
            level.tops[k] = tops[entries[k]];
            level.firstPositions[k] = smallest;
        }
        m_levels.push_back(std::move(level));
    }
}

// The bands that start at or below z are a prefix of the bottom order; that
// prefix is a union of whole blocks, one per level at most.
std::optional<std::size_t> LayerHeightIndex::FirstInBands(double z) const
{
    const auto count = static_cast<std::size_t>(std::upper_bound(m_bottoms.begin(), m_bottoms.end(), z) - m_bottoms.begin());
    if (m_bDisjoint) {
        if (count == 0 || m_tops[count - 1] < z) return std::nullopt;
        return m_positions[count - 1];
    }
    std::optional<std::size_t> first;
    std::size_t start = 0;
    for (std::size_t levelIndex = m_levels.size(); levelIndex-- > 0;) {
        const std::size_t blockSize = std::size_t{1} << levelIndex;
        if ((count & blockSize) == 0) continue;
        const Level& level = m_levels[levelIndex];
        const auto block = level.tops.begin() + static_cast<std::ptrdiff_t>(start);
        const auto reaching = std::partition_point(block, block + static_cast<std::ptrdiff_t>(blockSize),
                                                   [z](double top) { return top >= z; });
        if (reaching != block) {
            const std::size_t nPosition = level.firstPositions[static_cast<std::size_t>(reaching - level.tops.begin()) - 1];
            if (!first || nPosition < *first) first = nPosition;
        }
        start += blockSize;
    }
    return first;
}

std::optional<std::size_t> LayerHeightIndex::FirstUnbounded(const LayerList& layers, double z) const
{
    for (const std::size_t nPosition : m_unbounded) {
        if (IsLayerAtHeight(layers[nPosition], z)) return nPosition;
    }
    return std::nullopt;
}

// The first band holding z belongs to the answer unless z lies in its margin
// only; then, and for lists too long to index, every layer is looked at.
std::optional<std::size_t> LayerHeightIndex::Find(const LayerList& layers, double z) const
{
    if (std::isnan(z)) return std::nullopt;
    if (layers.size() > std::numeric_limits<std::uint32_t>::max()) return ScanLayerPositionAtZ(layers, z);
    const auto inBands = FirstInBands(z);
    if (inBands && !IsLayerAtHeight(layers[*inBands], z)) return ScanLayerPositionAtZ(layers, z);
    const auto unbounded = FirstUnbounded(layers, z);
    if (!inBands) return unbounded;
    if (!unbounded) return inBands;
    return std::min(*inBands, *unbounded);
}

bool LayerHeightIndex::Matches(const LayerList& layers) const
{
    if (layers.size() != m_snapshot.size()) return false;
    for (std::size_t nPosition = 0; nPosition < layers.size(); ++nPosition) {
        const Snapshot& was = m_snapshot[nPosition];
        const IToolPathLayer* pLayer = layers[nPosition];
        if (pLayer != was.pLayer) return false;
        if (pLayer && (!SameBits(pLayer->GetZ(), was.z) || !SameBits(pLayer->GetThickness(), was.thickness))) return false;
    }
    return true;
}

} // namespace TVX::Mfg::AM::Shared
