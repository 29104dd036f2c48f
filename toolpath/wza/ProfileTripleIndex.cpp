/*
 * Finds the lowest position of a filed triple that lies within a tolerance of a query, using two
 * hash maps. Find first looks for the query's exact bits in m_answers, then lets ScanCells search
 * the grid cells around it in m_cells. Add fills both maps. The triples themselves stay in the
 * caller's list, so that list and this index must grow and be cleared together.
 */
#include "toolpath/wza/ProfileTripleIndex.h"

#include <cmath>
#include <cstring>

namespace TVX::Mfg::AM::Shared {

namespace {

// Cells are twice the tolerance wide. From 2^20 on, neighbouring doubles lie
// more than the tolerance apart, so such a value matches only itself and is
// filed by its bits.
constexpr double kCellsPerUnit = 5e9;
constexpr double kExactFrom = 1048576.0;
// Reaches every value the tolerance test can accept, rounding included.
constexpr double kReach = 1.5e-10;
// Marks a coordinate filed by its bits apart from every cell number.
constexpr std::int64_t kExactMark = std::int64_t(1) << 62;

bool IsExact(double value) { return std::fabs(value) >= kExactFrom; }

// 0.25 falls in cell 1250000000. Below 2^20 the product stays under 5.3e15 in magnitude, so the
// cast cannot overflow.
std::int64_t CellNumber(double value)
{
    return static_cast<std::int64_t>(std::floor(value * kCellsPerUnit));
}

// From 2^20 on a double's exponent already has the marked bit set, so the OR loses nothing and
// different values keep different numbers.
std::int64_t ExactNumber(double value)
{
    std::int64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits | kExactMark;
}

double Coordinate(const TVX::Math::Point3& point, int n) { return n == 0 ? point.x : (n == 1 ? point.y : point.z); }

bool Matches(const TVX::Math::Point3& stored, const TVX::Math::Point3& query)
{
    return std::fabs(stored.z - query.z) <= ProfileTripleIndex::kTolerance &&
           std::fabs(stored.y - query.y) <= ProfileTripleIndex::kTolerance &&
           std::fabs(stored.x - query.x) <= ProfileTripleIndex::kTolerance;
}

} // namespace

std::size_t ProfileTripleIndex::KeyHash::operator()(const Key& key) const
{
    std::uint64_t h = 1469598103934665603ull;
    for (std::int64_t k : key.k) {
        h ^= static_cast<std::uint64_t>(k);
        // Multiplying carries differences only towards the high bits; the shift after it brings
        // them back down to the low ones.
        h *= 1099511628211ull;
        h ^= h >> 29;
    }
    return static_cast<std::size_t>(h);
}

bool ProfileTripleIndex::IsIndexable(const TVX::Math::Point3& triple)
{
    // A value that is not finite matches nothing, not even itself.
    return std::isfinite(triple.x) && std::isfinite(triple.y) && std::isfinite(triple.z);
}

ProfileTripleIndex::Key ProfileTripleIndex::CellOf(const TVX::Math::Point3& triple)
{
    Key key{};
    for (int n = 0; n < 3; ++n) {
        const double value = Coordinate(triple, n);
        key.k[n] = IsExact(value) ? ExactNumber(value) : CellNumber(value);
    }
    return key;
}

ProfileTripleIndex::Key ProfileTripleIndex::BitsOf(const TVX::Math::Point3& triple)
{
    Key key{};
    for (int n = 0; n < 3; ++n) {
        const double value = Coordinate(triple, n);
        std::memcpy(&key.k[n], &value, sizeof value);
    }
    return key;
}

std::optional<std::size_t> ProfileTripleIndex::ScanCells(const TVX::Math::Point3& query,
                                                         const TVX::vector<TVX::Math::Point3>& triples) const
{
    std::int64_t low[3];
    std::int64_t high[3];
    for (int n = 0; n < 3; ++n) {
        const double value = Coordinate(query, n);
        if (IsExact(value)) {
            low[n] = high[n] = ExactNumber(value);
        } else {
            // A query of 1e-10 reaches from -0.5e-10 to 2.5e-10, which is cells -1 to 1.
            low[n] = CellNumber(value - kReach);
            high[n] = CellNumber(value + kReach);
        }
    }
    std::optional<std::size_t> best;
    Key key{};
    for (key.k[0] = low[0]; key.k[0] <= high[0]; ++key.k[0]) {
        for (key.k[1] = low[1]; key.k[1] <= high[1]; ++key.k[1]) {
            for (key.k[2] = low[2]; key.k[2] <= high[2]; ++key.k[2]) {
                const auto cell = m_cells.find(key);
                if (cell == m_cells.end()) continue;
                // A cell lists its positions in ascending order.
                for (std::size_t position : cell->second) {
                    // Cells are visited in key order, not by position, so a later cell may still
                    // hold a lower position than the best so far.
                    if (best && position >= *best) break;
                    if (Matches(triples[position], query)) {
                        best = position;
                        break;
                    }
                }
            }
        }
    }
    return best;
}

std::optional<std::size_t> ProfileTripleIndex::Find(const TVX::Math::Point3& query,
                                                    const TVX::vector<TVX::Math::Point3>& triples)
{
    // NaN has to stop here: IsExact is false for it, and casting it to an integer in CellNumber
    // would be undefined.
    if (!IsIndexable(query)) return std::nullopt;
    const Key bits = BitsOf(query);
    const auto known = m_answers.find(bits);
    if (known != m_answers.end()) return known->second;
    std::optional<std::size_t> found = ScanCells(query, triples);
    // A miss is not remembered, because a later Add may file a match.
    if (found) m_answers.emplace(bits, *found);
    return found;
}

void ProfileTripleIndex::Add(const TVX::Math::Point3& triple, std::size_t position)
{
    if (!IsIndexable(triple)) return;
    m_cells[CellOf(triple)].push_back(position);
    // Correct for these bits only if no earlier triple matches, so Add must follow a Find that
    // found nothing. Positions must also rise from call to call, as ScanCells relies on.
    m_answers.emplace(BitsOf(triple), position);
}

void ProfileTripleIndex::Clear()
{
    m_cells.clear();
    m_answers.clear();
}

} // namespace TVX::Mfg::AM::Shared
