/*
 * Builds small contours by hand, nests them or turns them into contour polygons, and checks the
 * direction, order, validity and list each one ends up with. The Nesting helper keeps the
 * polylines alive while the code under test moves raw pointers between the accepted and the
 * rejected list, so contours can be identified by address after a run. Expected directions follow
 * from nesting depth: even depths run counter-clockwise, odd depths clockwise. Square yields
 * clockwise points unless told otherwise, so most inputs start in a known and often wrong
 * direction.
 */
#include "Mfg_AM_Shared_FixPolyline.h"
#include "SliceFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

namespace S = TVX::Mfg::AM::Shared;
using namespace SliceFixtures;
using TestSupport::CheckingLevel;

/// Nests the given contours and returns (polylines, rejected) afterwards;
/// the polylines stay owned by the owners list.
struct Nesting {
    // Ownership stays here because the two raw vectors below lose and gain entries during a run.
    std::vector<PolylinePtr> owners;
    // Input of the run and, afterwards, the accepted contours in their original order.
    S::PolylineVector polylines;
    S::PolylineVector rejected;

    S::IPolyline* Add(S::Point3Vector points)
    {
        owners.push_back(Own(std::move(points)));
        polylines.push_back(owners.back().get());
        return owners.back().get();
    }
    // The root list is expected back empty, so results are read from the polylines' directions and
    // from the two vectors.
    void Run()
    {
        S::ContourPolygonVector roots;
        S::NestAndOrientContours(roots, polylines, rejected);
        EXPECT_TRUE(roots.empty());
    }
};

// The boxes 0..10, 2..8 and 4..6 nest to depths 0, 1 and 2, while the square at x = 20 stands
// alone at depth 0. Outer starts clockwise and has to be reversed; the other three already run the
// right way.
TEST(NestAndOrientContours, OrientsByDepthOuterCounterClockwise)
{
    Nesting nesting;
    S::IPolyline* outer = nesting.Add(Square(0, 0, 10));
    S::IPolyline* middle = nesting.Add(Square(2, 2, 6));
    S::IPolyline* inner = nesting.Add(Square(4, 4, 2, true));
    S::IPolyline* aside = nesting.Add(Square(20, 0, 1, true));
    nesting.Run();
    EXPECT_FALSE(outer->IsClockwise());
    EXPECT_TRUE(middle->IsClockwise());
    EXPECT_FALSE(inner->IsClockwise());
    EXPECT_FALSE(aside->IsClockwise());
    // A contour that already has the right direction keeps its points and its starting point, not
    // merely its orientation.
    EXPECT_EQ(aside->GetPoints(), Square(20, 0, 1, true));
    EXPECT_EQ(nesting.polylines.size(), 4u);
    EXPECT_TRUE(nesting.rejected.empty());
}

TEST(NestAndOrientContours, TouchingBoxesAndBoundaryPointsAreNotContained)
{
    Nesting nesting;
    S::IPolyline* outer = nesting.Add(Square(0, 0, 10));
    // Spans x 0..2 and y 2..4, so it shares the edge x = 0 with the outer square. Containment
    // needs a strictly inner box; counted as nested, this contour would have stayed clockwise.
    S::IPolyline* touching = nesting.Add(Square(0, 2, 2));
    nesting.Run();
    EXPECT_FALSE(outer->IsClockwise());
    EXPECT_FALSE(touching->IsClockwise());

    // The inner box is strictly inside, but the first point lies on the
    // outer boundary (the notch of an L shape).
    Nesting lshape;
    S::IPolyline* l = lshape.Add(Points({{0, 0}, {0, 10}, {5, 10}, {5, 5}, {10, 5}, {10, 0}, {0, 0}}));
    // Its first point (5, 6) lies on the edge from (5, 10) to (5, 5), and the rest lies in the
    // notch outside the L. The box test alone would take it for a child.
    S::IPolyline* onEdge = lshape.Add(Points({{5, 6}, {5, 7}, {6, 7}, {6, 6}, {5, 6}}));
    lshape.Run();
    EXPECT_FALSE(l->IsClockwise());
    EXPECT_FALSE(onEdge->IsClockwise());
}

TEST(NestAndOrientContours, InvalidContoursAreRejected)
{
    Nesting nesting;
    S::IPolyline* good = nesting.Add(Square(0, 0, 1));
    // Lobes of equal area: zero net area.
    S::IPolyline* eightZero = nesting.Add(Points({{0, 0}, {2, 2}, {2, 0}, {0, 2}, {0, 0}}));
    // Counter-clockwise net area: reversing alone does not mend it.
    S::IPolyline* eightCcw = nesting.Add(Points({{0, 0}, {4, 0}, {4, 4}, {5, 5}, {5, 3}, {4, 4}, {0, 4}, {0, 0}}));
    // The edges cross at (0.75, 0.75). The net area is 3 and clockwise, so neither a non-zero area
    // nor the direction is enough to accept a contour.
    S::IPolyline* eightBowtie = nesting.Add(Points({{0, 0}, {3, 3}, {3, 0}, {0, 1}, {0, 0}}));
    // The last point is 0.0001 from the first, which leaves two distinct corners and no surface.
    S::IPolyline* triangle = nesting.Add(Points({{0, 0}, {1, 1}, {0, 0.0001}}));
    nesting.Run();
    EXPECT_EQ(nesting.polylines, S::PolylineVector{good});
    // Rejected contours keep their input order. The extra parentheses keep the preprocessor from
    // splitting the braced list at its commas.
    EXPECT_EQ(nesting.rejected, (S::PolylineVector{eightZero, eightCcw, eightBowtie, triangle}));
}

TEST(ContourPolygon, SelfIntersectingContoursAreInvalidWhateverTheirNetOrientation)
{
    // The first two have a net area of zero. The third is a counter-clockwise 4 by 4 square with a
    // clockwise triangle of area 1 hanging at (4, 4), so its net area is 16 - 1 = 15.
    for (auto points : {Points({{0, 0}, {2, 2}, {2, 0}, {0, 2}, {0, 0}}),
                        Points({{0, 0}, {2, 2}, {0, 2}, {2, 0}, {0, 0}}),
                        Points({{0, 0}, {4, 0}, {4, 4}, {5, 5}, {5, 3}, {4, 4}, {0, 4}, {0, 0}})}) {
        PolylinePtr eight = Own(points);
        const S::ContourPolygon contour(eight.get());
        EXPECT_FALSE(contour.IsValid());
        // An invalid contour has no box either, so it has to be sorted out before anything
        // compares boxes.
        EXPECT_FALSE(contour.HasBox());
    }
}

TEST(ContourPolygon, InexactClosureIsMendedAndCleanedRewriteKeepsTheHeight)
{
    // Closed within tolerance only, with no spike: mended without a rewrite.
    PolylinePtr near = Own(Points({{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0.0005, 0.0005}}, 2.5));
    const S::ContourPolygon nearContour(near.get());
    EXPECT_TRUE(nearContour.IsValid());
    // The count stays at five: the gap is closed without appending a point.
    EXPECT_EQ(near->GetNumberOfPoints(), 5);

    // A spike is cleaned away, so the polyline is rewritten at its own z.
    PolylinePtr spiked = Own(Points({{0, 0}, {0, 1}, {0, 3}, {0, 1}, {1, 1}, {1, 0}, {0.0005, 0}}, 2.5));
    const S::ContourPolygon contour(spiked.get());
    EXPECT_TRUE(contour.IsValid());
    EXPECT_LT(spiked->GetNumberOfPoints(), 7);
    // A height other than 0 shows whether the rewrite lost z.
    for (const auto& p : spiked->GetPoints()) EXPECT_EQ(p.z, 2.5);
    EXPECT_TRUE(spiked->IsClosed());
}

TEST(ContourPolygon, CounterClockwiseIsReversedInThePolygonOnly)
{
    PolylinePtr ccw = Own(Square(0, 0, 2, true));
    S::ContourPolygon contour(ccw.get());
    EXPECT_TRUE(contour.IsValid());
    EXPECT_FALSE(contour.IsClockwise());
    // Building the polygon must leave the caller's polyline alone; it changes direction when
    // ReversePolyline is called.
    EXPECT_EQ(ccw->GetPoints(), Square(0, 0, 2, true));
    EXPECT_DOUBLE_EQ(contour.GetBoxArea(), 4.0);
    contour.ReversePolyline();
    EXPECT_TRUE(ccw->IsClockwise());
}

TEST(BuildContourPolygons, OrdersByDecreasingBoxAreaStably)
{
    Nesting nesting;
    S::IPolyline* small = nesting.Add(Square(0, 0, 1));
    S::IPolyline* firstEqual = nesting.Add(Square(5, 0, 2));
    S::IPolyline* bad = nesting.Add(Points({{0, 0}, {2, 2}, {2, 0}, {0, 2}, {0, 0}}));
    // Same box area of 4 as firstEqual but the opposite direction, so the tie shows that input
    // order decides and orientation does not.
    S::IPolyline* secondEqual = nesting.Add(Square(9, 0, 2, true));
    // The call also edits both lists: the bad contour moves to rejected, and the rest keep their
    // input order while the returned list is sorted.
    const S::ContourPolygonList ordered = S::BuildContourPolygons(nesting.polylines, nesting.rejected);
    ASSERT_EQ(ordered.size(), 3u);
    EXPECT_EQ(ordered[0]->GetPolyline(), firstEqual);
    EXPECT_EQ(ordered[1]->GetPolyline(), secondEqual);
    EXPECT_EQ(ordered[2]->GetPolyline(), small);
    EXPECT_EQ(nesting.rejected, S::PolylineVector{bad});
    EXPECT_EQ(nesting.polylines, (S::PolylineVector{small, firstEqual, secondEqual}));
}

TEST(NestAndOrientContours, ManyChildrenAndDeepChainsNestThroughTheIndex)
{
    // A grid of islands, each with a hole, inside one frame; then a deep
    // chain of concentric squares.
    Nesting nesting;
    // Covers -1..201, so the islands, which reach 198 at most, lie strictly inside.
    S::IPolyline* frame = nesting.Add(Square(-1, -1, 202));
    std::vector<S::IPolyline*> islands, holes;
    for (int i = 0; i < 20; ++i) {
        for (int j = 0; j < 20; ++j) {
            islands.push_back(nesting.Add(Square(i * 10, j * 10, 8, true)));
            // The holes start in mixed directions, so some need reversing and some do not.
            holes.push_back(nesting.Add(Square(i * 10 + 2, j * 10 + 2, 4, (i + j) % 2 == 0)));
        }
    }
    const int depth = 600;
    std::vector<S::IPolyline*> chain;
    // Each square is inset by 1 on all sides: d = 0 spans x 1000..2200, d = 599 spans 1599..1601.
    // Starting directions repeat every three squares and expected ones every two, so the input
    // cannot pass unchanged.
    for (int d = 0; d < depth; ++d) chain.push_back(nesting.Add(Square(1000 + d, d, 2.0 * (depth - d), d % 3 == 0)));
    nesting.Run();
    EXPECT_FALSE(frame->IsClockwise());
    // ASSERT stops at the first wrong contour instead of reporting hundreds.
    for (auto* island : islands) ASSERT_TRUE(island->IsClockwise());
    for (auto* hole : holes) ASSERT_FALSE(hole->IsClockwise());
    for (int d = 0; d < depth; ++d) ASSERT_EQ(chain[d]->IsClockwise(), d % 2 == 1) << d;
}

TEST(RemovePolylines, ErasesFirstOccurrencesInOrderAndReleasesOnRequest)
{
    PolylinePtr a = Own(Square(0, 0, 1)), b = Own(Square(0, 0, 2));
    // Left without an owner because the last call below frees it. Dereferencing the temporary
    // pointer gives an lvalue that lives until the statement ends.
    S::IPolyline* c = S::CreatePolyline(*std::make_unique<S::Point3Vector>(Square(0, 0, 3)), true);
    S::PolylineVector vector = {a.get(), c, b.get(), a.get(), c};
    S::PolylineVector list = {a.get(), c};
    // One occurrence goes per list entry, so the later a and c stay. Without release, the list and
    // the polylines are untouched.
    S::RemovePolylines(list, vector, false);
    EXPECT_EQ(vector, (S::PolylineVector{b.get(), a.get(), c}));
    EXPECT_EQ(list.size(), 2u);
    S::PolylineVector release = {c};
    // Frees c, so no copy of its pointer may remain in the vector; the first removal left just
    // one.
    S::RemovePolylines(release, vector, true);
    EXPECT_EQ(vector, (S::PolylineVector{b.get(), a.get()}));
    EXPECT_TRUE(release.empty());
}

} // namespace
