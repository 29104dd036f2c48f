#pragma once
// Finds, among the (diameter, laser power, speed) triples met so far, the
// first one whose three values each lie within 1e-10 of a query, in
// constant expected time: the triples are filed in cells of a grid and a
// query looks only at the cells its tolerance can reach.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "quorv/Memory.h"
#include "ztmath/Math.h"

namespace TVX::Mfg::AM::Shared {

class ProfileTripleIndex {
public:
    TVX_PLATFORM_NEW_DELETE
    /// Two values match when their absolute difference is at most this.
    static constexpr double kTolerance = 1e-10;

    /// The lowest position in triples that matches the query in x, y and z;
    /// triples must be the list whose positions were filed with Add.
    std::optional<std::size_t> Find(const TVX::Math::Point3& query, const TVX::vector<TVX::Math::Point3>& triples);
    /// Files triples[position] (just appended) under its cell.
    void Add(const TVX::Math::Point3& triple, std::size_t position);
    void Clear();

private:
    struct Key {
        std::int64_t k[3];
        bool operator==(const Key& other) const
        {
            return k[0] == other.k[0] && k[1] == other.k[1] && k[2] == other.k[2];
        }
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };

    static bool IsIndexable(const TVX::Math::Point3& triple);
    static Key CellOf(const TVX::Math::Point3& triple);
    static Key BitsOf(const TVX::Math::Point3& triple);
    std::optional<std::size_t> ScanCells(const TVX::Math::Point3& query,
                                         const TVX::vector<TVX::Math::Point3>& triples) const;

    std::unordered_map<Key, std::vector<std::size_t>, KeyHash> m_cells;
    /// Answers already given, by the exact bits of the query: positions are
    /// only appended, so an answer never changes.
    std::unordered_map<Key, std::size_t, KeyHash> m_answers;
};

} // namespace TVX::Mfg::AM::Shared
