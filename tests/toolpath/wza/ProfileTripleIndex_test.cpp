/*
 * Checks the index against a plain linear scan that serves as the reference answer. The random
 * test asks both for the same triple and files it in list and index together when neither knows
 * it, so positions stay aligned. The second test covers NaN and infinity, then clearing both
 * sides.
 */
#include "toolpath/wza/ProfileTripleIndex.h"

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

using namespace TVX::Mfg::AM::Shared;
using TVX::Math::Point3;

namespace {

/// The rule the index must answer like: the first triple within the
/// tolerance in each value.
std::optional<std::size_t> FirstMatch(const Point3& query, const TVX::vector<Point3>& triples)
{
    for (std::size_t n = 0; n < triples.size(); ++n) {
        // A NaN difference fails the comparison, so a triple holding NaN matches nothing, not even
        // itself.
        if (std::fabs(triples[n].z - query.z) <= 1e-10 && std::fabs(triples[n].y - query.y) <= 1e-10 &&
            std::fabs(triples[n].x - query.x) <= 1e-10) {
            return n;
        }
    }
    return std::nullopt;
}

} // namespace

TEST(ProfileTripleIndex, AnswersLikeTheFirstMatchRule)
{
    // Values crowd within a few tolerances of each other, across cell
    // borders, near zero and near where values are filed by their bits.
    std::mt19937 random(5);
    const double bases[] = {0.0, 1e-10, -3e-10, 0.1, 700.0, 1048575.9999999999, 1048576.0, 3e7};
    std::uniform_int_distribution<int> pickBase(0, 7);
    std::uniform_int_distribution<int> pickStep(-4, 4);
    const auto value = [&] {
        const double base = bases[pickBase(random)];
        // One step of 0.6e-10 lies within the tolerance and two steps, 1.2e-10, lie outside. A
        // value can therefore match two stored ones that do not match each other, and the first
        // must win.
        return base + pickStep(random) * 0.6e-10;
    };
    ProfileTripleIndex index;
    TVX::vector<Point3> triples;
    for (int n = 0; n < 4000; ++n) {
        const Point3 query(value(), value(), value());
        const auto expected = FirstMatch(query, triples);
        const auto found = index.Find(query, triples);
        ASSERT_EQ(found, expected) << n;
        if (!found) {
            triples.push_back(query);
            index.Add(query, triples.size() - 1);
        }
    }
}

TEST(ProfileTripleIndex, ValuesThatAreNotFiniteMatchNothing)
{
    ProfileTripleIndex index;
    TVX::vector<Point3> triples;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    for (const Point3& triple : {Point3(nan, 0, 0), Point3(0, infinity, 0)}) {
        EXPECT_FALSE(index.Find(triple, triples));
        triples.push_back(triple);
        index.Add(triple, triples.size() - 1);
        // Infinity minus infinity is NaN, so the stored triple still fails to match itself.
        EXPECT_FALSE(index.Find(triple, triples));
    }
    index.Clear();
    triples.clear();
    EXPECT_FALSE(index.Find(Point3(1, 2, 3), triples));
}
