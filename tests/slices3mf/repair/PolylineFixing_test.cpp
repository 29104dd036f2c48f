/*
 * Checks the repair of a slice's polylines: nesting and orientation of contours, validity of a
 * single contour, the whole PolylineFixing run, the joining of open pieces, and the helpers around
 * it. Nesting keeps the polylines owned by the test, while Repair leaves ownership in the two
 * lists, because the repair itself releases and creates polylines. Expected results come from
 * small hand-made shapes and from two generators: PlainJoining repeats the joining with linear
 * scans, and RandomSlice cuts squares whose total area it knows. The random engines have fixed
 * seeds, so the rounds follow the same sequence in each run on a given library.
 */
#include "Mfg_AM_Shared_FixPolyline.h"
#include "slices3mf/repair/OpenPolylineJoiner.h"
#include "slices3mf/slices/ContourPolygon.h"
#include "SliceFixtures.h"
#include "TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace S = TVX::Mfg::AM::Shared;
using namespace SliceFixtures;
using TestSupport::CheckingLevel;
using TestSupport::ReportTexts;

/// Nests the given contours and returns (polylines, rejected) afterwards;
/// the polylines stay owned by the owners list.
struct Nesting {
    // Holding the owners apart keeps a polyline alive when the nesting moves its pointer from
    // polylines to rejected. Growth of this vector moves the owning pointers, not the polylines,
    // so addresses handed out by Add stay good.
    std::vector<PolylinePtr> owners;
    S::PolylineVector polylines;
    S::PolylineVector rejected;

    S::IPolyline* Add(S::Point3Vector points)
    {
        owners.push_back(Own(std::move(points)));
        polylines.push_back(owners.back().get());
        return owners.back().get();
    }
    void Run()
    {
        // The nesting must hand the list of roots back empty; the outcome is read from the
        // orientation of the polylines and from the two lists.
        S::ContourPolygonVector roots;
        S::NestAndOrientContours(roots, polylines, rejected);
        EXPECT_TRUE(roots.empty());
    }
};

TEST(NestAndOrientContours, OrientsByDepthOuterCounterClockwise)
{
    Nesting nesting;
    S::IPolyline* outer = nesting.Add(Square(0, 0, 10));
    S::IPolyline* middle = nesting.Add(Square(2, 2, 6));
    S::IPolyline* inner = nesting.Add(Square(4, 4, 2, true));
    // Lies outside the others, so its depth is 1, and it is already counter-clockwise: its points
    // must come back unchanged.
    S::IPolyline* aside = nesting.Add(Square(20, 0, 1, true));
    nesting.Run();
    // Odd depth means counter-clockwise, even depth clockwise: outer is 1, middle 2, inner 3.
    EXPECT_FALSE(outer->IsClockwise());
    EXPECT_TRUE(middle->IsClockwise());
    EXPECT_FALSE(inner->IsClockwise());
    EXPECT_FALSE(aside->IsClockwise());
    EXPECT_EQ(aside->GetPoints(), Square(20, 0, 1, true));
    EXPECT_EQ(nesting.polylines.size(), 4u);
    EXPECT_TRUE(nesting.rejected.empty());
}

TEST(NestAndOrientContours, TouchingBoxesAndBoundaryPointsAreNotContained)
{
    Nesting nesting;
    S::IPolyline* outer = nesting.Add(Square(0, 0, 10));
    // Its box shares the edge x = 0 with the outer box. Containment is strict, so both squares are
    // roots and end counter-clockwise.
    S::IPolyline* touching = nesting.Add(Square(0, 2, 2));
    nesting.Run();
    EXPECT_FALSE(outer->IsClockwise());
    EXPECT_FALSE(touching->IsClockwise());

    // The inner box is strictly inside, but the first point lies on the
    // outer boundary (the notch of an L shape).
    Nesting lshape;
    S::IPolyline* l = lshape.Add(Points({{0, 0}, {0, 10}, {5, 10}, {5, 5}, {10, 5}, {10, 0}, {0, 0}}));
    // The box from (5,6) to (6,7) is strictly within the L's box, so the box test alone would nest
    // it. Its first point (5,6) lies on the L's edge x = 5, which does not count as inside.
    S::IPolyline* onEdge = lshape.Add(Points({{5, 6}, {5, 7}, {6, 7}, {6, 6}, {5, 6}}));
    lshape.Run();
    EXPECT_FALSE(l->IsClockwise());
    EXPECT_FALSE(onEdge->IsClockwise());
}

TEST(NestAndOrientContours, AContourInSeveralRootsGoesUnderTheLastOne)
{
    // Two overlapping roots of equal box area both contain the square c, so
    // c goes under the later root, the one with a notch. The small square e
    // lies in c and in that notch: outside the later root, so it goes under
    // the first root, which has no child that could take it: depth 2.
    Nesting nesting;
    S::IPolyline* first = nesting.Add(Square(0, 0, 10));
    // Its box runs from 2 to 12 and has area 100, as the first root's does, so input order decides
    // that it comes later. The notch covers x from 3 to 5 and y from 2 to 6.
    S::IPolyline* notched = nesting.Add(Points({{2, 2}, {2, 12}, {12, 12}, {12, 2}, {5, 2}, {5, 6}, {3, 6}, {3, 2}, {2, 2}}));
    S::IPolyline* c = nesting.Add(Square(2.5, 2.5, 6.5));
    S::IPolyline* e = nesting.Add(Square(3.5, 3, 1));
    nesting.Run();
    ASSERT_TRUE(nesting.rejected.empty());
    EXPECT_FALSE(first->IsClockwise());
    EXPECT_FALSE(notched->IsClockwise());
    EXPECT_TRUE(c->IsClockwise());
    // Had c gone under the first root, e would have landed below c at depth 3 and be
    // counter-clockwise; clockwise proves depth 2.
    EXPECT_TRUE(e->IsClockwise());
}

TEST(NestAndOrientContours, InvalidContoursAreRejected)
{
    Nesting nesting;
    S::IPolyline* good = nesting.Add(Square(0, 0, 1));
    // Lobes of equal area: zero net area.
    S::IPolyline* eightZero = nesting.Add(Points({{0, 0}, {2, 2}, {2, 0}, {0, 2}, {0, 0}}));
    // Counter-clockwise net area: reversing alone does not mend it.
    S::IPolyline* eightCcw = nesting.Add(Points({{0, 0}, {4, 0}, {4, 4}, {5, 5}, {5, 3}, {4, 4}, {0, 4}, {0, 0}}));
    // The crossing lobes differ in size and the net signed area is -3, clockwise. A sensible net
    // orientation does not save a contour that crosses itself.
    S::IPolyline* eightBowtie = nesting.Add(Points({{0, 0}, {3, 3}, {3, 0}, {0, 1}, {0, 0}}));
    // The last point lies 0.0001 from the first, so it counts as closed, and two distinct corners
    // cannot bound an area.
    S::IPolyline* triangle = nesting.Add(Points({{0, 0}, {1, 1}, {0, 0.0001}}));
    nesting.Run();
    EXPECT_EQ(nesting.polylines, S::PolylineVector{good});
    // Rejected contours keep the order in which they were given.
    EXPECT_EQ(nesting.rejected, (S::PolylineVector{eightZero, eightCcw, eightBowtie, triangle}));
}

TEST(ContourPolygon, SelfIntersectingContoursAreInvalidWhateverTheirNetOrientation)
{
    // The first two have lobes that cancel to zero. The third is a square of 16 with a clockwise
    // triangle of 1 touching its corner, a net area of 15 counter-clockwise.
    for (auto points : {Points({{0, 0}, {2, 2}, {2, 0}, {0, 2}, {0, 0}}),
                        Points({{0, 0}, {2, 2}, {0, 2}, {2, 0}, {0, 0}}),
                        Points({{0, 0}, {4, 0}, {4, 4}, {5, 5}, {5, 3}, {4, 4}, {0, 4}, {0, 0}})}) {
        PolylinePtr eight = Own(points);
        const S::ContourPolygon contour(eight.get());
        EXPECT_FALSE(contour.IsValid());
        // An invalid contour has no box, so it cannot be ordered by box area or tested for
        // containment.
        EXPECT_FALSE(contour.HasBox());
    }
}

/// A closed contour with coordinates of 1e21: beyond what the validity
/// checks can scale to integers.
S::Point3Vector FarContour()
{
    // A square of 1e42 plus a triangle below it with base 1e21 and height 1e20, that is 5e40:
    // together 1.05e42.
    return Points({{0, 0}, {0, 1e21}, {1e21, 1e21}, {1e21, 0}, {5e20, -1e20}, {0, 0}});
}

/// Closed contours the integer validity check cannot take, with their area
/// from doubles: coordinates beyond 64-bit integers, an extent whose
/// products overflow them (the check itself would overflow), and a
/// coordinate that is not a number.
struct UncheckableContour {
    const char* name;
    S::Point3Vector points;
    double area;
    // Absolute error allowed for area, scaled to double rounding at that size. It is not read when
    // the area is not a number.
    double tolerance;
};

std::vector<UncheckableContour> UncheckableContours()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The overflowing triangle stands on the edge x = -4 of length 4 and reaches out to 1e15, so
    // its area is 4 * 1e15 / 2 = 2e15. Each coordinate fits 64 bits; the products of the extents
    // do not.
    return {
        {"far", FarContour(), 1.05e42, 1e27},
        {"overflowing", Points({{-4, -4}, {-4, 0}, {1e15, -1e8}, {-4, -4}, {-4, -4}}), 2e15, 1e9},
        {"not a number", Points({{0, 0}, {0, 1}, {nan, 1}, {1, 0}, {0, 0}}), nan, 0},
    };
}

TEST(ContourPolygon, ContoursBeyondTheCheckableRangeAreInvalidNotAnError)
{
    for (const UncheckableContour& c : UncheckableContours()) {
        PolylinePtr far = Own(c.points);
        const S::ContourPolygon contour(far.get());
        EXPECT_FALSE(contour.IsValid()) << c.name;
        EXPECT_FALSE(contour.HasBox()) << c.name;
        // A NaN compares unequal to everything, so EXPECT_NEAR would fail even on the right
        // answer.
        if (std::isnan(c.area)) {
            EXPECT_TRUE(std::isnan(far->GetArea())) << c.name;
        } else {
            EXPECT_NEAR(far->GetArea(), c.area, c.tolerance) << c.name;
        }
    }
}

TEST(ContourPolygon, InexactClosureIsMendedAndCleanedRewriteKeepsTheHeight)
{
    // Closed within tolerance only, with no spike: mended without a rewrite.
    PolylinePtr near = Own(Points({{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0.0005, 0.0005}}, 2.5));
    // Building the polygon may change the polyline behind it; here the count has to stay at five
    // points.
    const S::ContourPolygon nearContour(near.get());
    EXPECT_TRUE(nearContour.IsValid());
    EXPECT_EQ(near->GetNumberOfPoints(), 5);

    // A spike is cleaned away, so the polyline is rewritten at its own z.
    PolylinePtr spiked = Own(Points({{0, 0}, {0, 1}, {0, 3}, {0, 1}, {1, 1}, {1, 0}, {0.0005, 0}}, 2.5));
    // The path runs from (0,1) up to (0,3) and straight back, enclosing nothing. Cleaning drops
    // that detour, so fewer than the seven given points remain.
    const S::ContourPolygon contour(spiked.get());
    EXPECT_TRUE(contour.IsValid());
    EXPECT_LT(spiked->GetNumberOfPoints(), 7);
    // The polygon works in x and y, so a rewrite has to put the height back. A z other than 0
    // reveals one that forgets.
    for (const auto& p : spiked->GetPoints()) EXPECT_EQ(p.z, 2.5);
    EXPECT_TRUE(spiked->IsClosed());
}

TEST(ContourPolygon, CounterClockwiseIsReversedInThePolygonOnly)
{
    PolylinePtr ccw = Own(Square(0, 0, 2, true));
    S::ContourPolygon contour(ccw.get());
    EXPECT_TRUE(contour.IsValid());
    // The answer describes the polyline as it was given, even though the polygon holds the points
    // turned round.
    EXPECT_FALSE(contour.IsClockwise());
    EXPECT_EQ(ccw->GetPoints(), Square(0, 0, 2, true));
    EXPECT_DOUBLE_EQ(contour.GetBoxArea(), 4.0);
    // Up to this call the polyline is untouched; the caller decides when the turn is written back.
    contour.ReversePolyline();
    EXPECT_TRUE(ccw->IsClockwise());
}

TEST(BuildContourPolygons, OrdersByDecreasingBoxAreaStably)
{
    Nesting nesting;
    S::IPolyline* small = nesting.Add(Square(0, 0, 1));
    S::IPolyline* firstEqual = nesting.Add(Square(5, 0, 2));
    S::IPolyline* bad = nesting.Add(Points({{0, 0}, {2, 2}, {2, 0}, {0, 2}, {0, 0}}));
    S::IPolyline* secondEqual = nesting.Add(Square(9, 0, 2, true));
    // Box areas are 1, 4, 4 for the valid ones, so the order is 4, 4, 1, and the two equal ones
    // keep their input order. Nesting relies on a container coming before what it contains.
    const S::ContourPolygonList ordered = S::BuildContourPolygons(nesting.polylines, nesting.rejected);
    ASSERT_EQ(ordered.size(), 3u);
    EXPECT_EQ(ordered[0]->GetPolyline(), firstEqual);
    EXPECT_EQ(ordered[1]->GetPolyline(), secondEqual);
    EXPECT_EQ(ordered[2]->GetPolyline(), small);
    EXPECT_EQ(nesting.rejected, S::PolylineVector{bad});
    // Sorting applies to the returned list; the polylines lose the rejected one and otherwise keep
    // their order.
    EXPECT_EQ(nesting.polylines, (S::PolylineVector{small, firstEqual, secondEqual}));
}

TEST(NestAndOrientContours, ManyChildrenAndDeepChainsNestThroughTheIndex)
{
    // A grid of islands, each with a hole, inside one frame; then a deep
    // chain of concentric squares.
    Nesting nesting;
    // Spans -1 to 201 on both axes, so all 400 islands (the last ends at 198) lie strictly inside
    // it at depth 2, and their holes at depth 3.
    S::IPolyline* frame = nesting.Add(Square(-1, -1, 202));
    std::vector<S::IPolyline*> islands, holes;
    for (int i = 0; i < 20; ++i) {
        for (int j = 0; j < 20; ++j) {
            islands.push_back(nesting.Add(Square(i * 10, j * 10, 8, true)));
            // Alternating input orientation makes half the holes need a turn and the other half
            // none.
            holes.push_back(nesting.Add(Square(i * 10 + 2, j * 10 + 2, 4, (i + j) % 2 == 0)));
        }
    }
    const int depth = 600;
    std::vector<S::IPolyline*> chain;
    // Each square starts one unit further in and is two units shorter: the first spans 1000 to
    // 2200 in x, the second 1001 to 2199. All start at x of 1000 or more, clear of the frame, so
    // index d has depth d + 1.
    for (int d = 0; d < depth; ++d) chain.push_back(nesting.Add(Square(1000 + d, d, 2.0 * (depth - d), d % 3 == 0)));
    nesting.Run();
    EXPECT_FALSE(frame->IsClockwise());
    for (auto* island : islands) ASSERT_TRUE(island->IsClockwise());
    for (auto* hole : holes) ASSERT_FALSE(hole->IsClockwise());
    for (int d = 0; d < depth; ++d) ASSERT_EQ(chain[d]->IsClockwise(), d % 2 == 1) << d;
}

TEST(RemovePolylines, ErasesFirstOccurrencesInOrderAndReleasesOnRequest)
{
    PolylinePtr a = Own(Square(0, 0, 1)), b = Own(Square(0, 0, 2));
    // Kept as a raw pointer because the second RemovePolylines releases it; an owner here would
    // release it again.
    S::IPolyline* c = S::CreatePolyline(*std::make_unique<S::Point3Vector>(Square(0, 0, 3)), true);
    S::PolylineVector vector = {a.get(), c, b.get(), a.get(), c};
    S::PolylineVector list = {a.get(), c};
    // Takes one occurrence per entry of the list: the first a and the first c leave, and the later
    // ones stay. Without the release flag the list keeps its two entries.
    S::RemovePolylines(list, vector, false);
    EXPECT_EQ(vector, (S::PolylineVector{b.get(), a.get(), c}));
    EXPECT_EQ(list.size(), 2u);
    S::PolylineVector release = {c};
    // With the flag set, c is released and its list emptied, so no dangling pointer stays in
    // either vector.
    S::RemovePolylines(release, vector, true);
    EXPECT_EQ(vector, (S::PolylineVector{b.get(), a.get()}));
    EXPECT_TRUE(release.empty());
}


// ---- The repair of a slice --------------------------------------------

constexpr int kRepairCode = 4304706;
const std::string kSinglePoint = "ERROR: polyline contains single point only";
const std::string kNonClosed = "ERROR: slice returned an non-closed polyline";

class RecordingLogger : public S::ILogger {
public:
    int Log(const char* message, std::int32_t code) override
    {
        // Copies the text, so the caller's pointer need not outlive the call.
        messages.push_back(message);
        EXPECT_EQ(code, kRepairCode) << message;
        return 0;
    }
    std::vector<std::string> messages;
};

using PointLists = std::vector<S::Point3Vector>;

PointLists PointsOf(const S::PolylineVector& polylines)
{
    // Copies the points, so the result can be compared after a second repair has changed or
    // released the polylines.
    PointLists lists;
    for (const S::IPolyline* polyline : polylines) lists.push_back(polyline->GetPoints());
    return lists;
}

/// One slice handed to PolylineFixing; whatever the repair hands back is
/// released at the end, so a piece that the repair forgot to release shows
/// as a leak.
struct Repair {
    S::PolylineVector polylines;
    S::PolylineVector rejected;
    RecordingLogger logger;
    bool result = false;

    Repair() = default;
    // The destructor releases raw pointers, so a copy would release the same polylines twice.
    Repair(const Repair&) = delete;
    Repair& operator=(const Repair&) = delete;
    ~Repair()
    {
        S::FreePolylines(polylines);
        S::FreePolylines(rejected);
    }
    S::IPolyline* Add(S::Point3Vector points, bool solid = false)
    {
        polylines.push_back(S::CreatePolyline(points, solid));
        // The repair may release this polyline, for instance when it joins it or finds a single
        // point. After Run, compare the pointer but do not follow it unless it is in one of the
        // lists.
        return polylines.back();
    }
    bool Run(bool withLogger = true)
    {
        result = S::PolylineFixing(polylines, rejected, withLogger ? &logger : nullptr);
        return result;
    }
};

/// A sink that implements the host's six operations too; the library must
/// call none of them.
class HostShapedLogger : public S::ILogger {
public:
    void HostOperation1() override { ADD_FAILURE() << "operation 1 called"; }
    void HostOperation2() override { ADD_FAILURE() << "operation 2 called"; }
    void HostOperation3() override { ADD_FAILURE() << "operation 3 called"; }
    void HostOperation4() override { ADD_FAILURE() << "operation 4 called"; }
    void HostOperation5() override { ADD_FAILURE() << "operation 5 called"; }
    void HostOperation6() override { ADD_FAILURE() << "operation 6 called"; }
    int Log(const char* message, std::int32_t code) override
    {
        messages.push_back(message);
        EXPECT_EQ(code, kRepairCode);
        return 0;
    }
    std::vector<std::string> messages;
};

TEST(ILogger, LogIsTheSeventhVirtualOperationAndTheOnlyOneCalled)
{
    // In the Itanium C++ ABI a pointer to a virtual member function holds
    // 1 + the byte offset of its slot in the table: Log follows six others.
    int (S::ILogger::*log)(const char*, std::int32_t) = &S::ILogger::Log;
    std::ptrdiff_t slot = 0;
    static_assert(sizeof(log) >= sizeof(slot), "pointer to member layout");
    // A member pointer is wider than one word, so its first word is copied out; a cast to an
    // integer is not allowed. With 8-byte pointers the expected value is 1 + 6 * 8 = 49.
    std::memcpy(&slot, &log, sizeof slot);
    EXPECT_EQ(slot, static_cast<std::ptrdiff_t>(1 + 6 * sizeof(void*)));

    HostShapedLogger logger;
    S::Point3Vector single = Points({{5, 5}});
    // Needs no release in this test: the repair releases polylines of a single point itself.
    S::PolylineVector polylines{S::CreatePolyline(single, false)};
    S::PolylineVector rejected;
    EXPECT_TRUE(S::PolylineFixing(polylines, rejected, &logger));
    EXPECT_EQ(logger.messages, std::vector<std::string>{kSinglePoint});
}

TEST(PolylineFixing, EmptySliceIsFine)
{
    Repair repair;
    EXPECT_TRUE(repair.Run());
    EXPECT_TRUE(repair.polylines.empty());
    EXPECT_TRUE(repair.rejected.empty());
    EXPECT_TRUE(repair.logger.messages.empty());
}

TEST(PolylineFixing, SinglePointsAreLoggedAndReleasedDotsAreRejectedSilently)
{
    // Taken before the block and compared after it, so the count includes what the Repair
    // destructor releases.
    const std::int64_t live = TVX::Memory::CppMemory::LiveCount();
    {
        Repair repair;
        S::IPolyline* square = repair.Add(Square(0, 0, 1, true), true);
        repair.Add(Points({{5, 5}}));
        // A polyline without points is treated like one with a single point, hence the same
        // message twice below.
        repair.Add(S::Point3Vector());
        // The ends differ by 0.001 in x and in y, which still counts as the same place. It goes to
        // rejected, and that makes the run answer false.
        S::IPolyline* dot = repair.Add(Points({{3, 3}, {3.001, 2.999}}));
        EXPECT_FALSE(repair.Run());
        EXPECT_EQ(repair.polylines, S::PolylineVector{square});
        EXPECT_EQ(repair.rejected, S::PolylineVector{dot});
        EXPECT_EQ(repair.logger.messages, (std::vector<std::string>{kSinglePoint, kSinglePoint}));
    }
    EXPECT_EQ(TVX::Memory::CppMemory::LiveCount(), live);

    Repair single;
    single.Add(Points({{5, 5}}));
    // Dropping single points does not count as a failure when nothing was rejected.
    EXPECT_TRUE(single.Run());
    EXPECT_TRUE(single.polylines.empty() && single.rejected.empty());
}

TEST(PolylineFixing, TwoPiecesJoinIntoOneClosedContourAfterTheClosedOnes)
{
    // The ring has five points: three from each piece, less the shared (1,1), with (0,0) repeated
    // to close it. A height of 4 shows that z survives the joining.
    const S::Point3Vector expected = Points({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, 4.0);
    for (bool reversedB : {false, true}) {
        const std::int64_t live = TVX::Memory::CppMemory::LiveCount();
        {
            Repair repair;
            repair.Add(Points({{0, 0}, {1, 0}, {1, 1}}, 4.0));
            S::IPolyline* closed = repair.Add(Square(5, 0, 1, true, 4.0), true);
            // Whichever way the second piece runs, the ring follows the first piece from its
            // start.
            repair.Add(reversedB ? Points({{0, 0}, {0, 1}, {1, 1}}, 4.0) : Points({{1, 1}, {0, 1}, {0, 0}}, 4.0));
            EXPECT_TRUE(repair.Run());
            ASSERT_EQ(repair.polylines.size(), 2u);
            EXPECT_EQ(repair.polylines[0], closed);
            EXPECT_EQ(repair.polylines[1]->GetPoints(), expected);
            // The pieces were not solid; the contour made from them is.
            EXPECT_TRUE(repair.polylines[1]->IsSolid());
            EXPECT_TRUE(repair.rejected.empty());
            EXPECT_TRUE(repair.logger.messages.empty());
        }
        EXPECT_EQ(TVX::Memory::CppMemory::LiveCount(), live) << "pieces A and B are released";
    }
}

TEST(PolylineFixing, TwoPointPiecesThereAndBackMakeATooSmallRing)
{
    Repair repair;
    repair.Add(Points({{0, 0}, {2, 3}}));
    repair.Add(Points({{2, 3}, {0, 0}}));
    EXPECT_FALSE(repair.Run());
    EXPECT_TRUE(repair.polylines.empty());
    ASSERT_EQ(repair.rejected.size(), 1u);
    // The joining does close the pair, but the ring goes out and back over two distinct points. It
    // is then rejected as a contour, without a message.
    EXPECT_EQ(repair.rejected[0]->GetPoints(), Points({{0, 0}, {2, 3}, {0, 0}}));
    EXPECT_TRUE(repair.logger.messages.empty());
}

TEST(PolylineFixing, ThreePiecesOfARingJoinInAnyOrderAndDirection)
{
    // A counter-clockwise ring, so the nesting keeps the joined direction.
    const std::vector<S::Point3Vector> pieces = {Points({{0, 0}, {4, 0}, {4, 1}}), Points({{4, 1}, {4, 4}, {2, 4}}),
                                                 Points({{2, 4}, {0, 4}, {0, 0}})};
    // next_permutation visits all orders only when it starts from the sorted one: 6 orders with 8
    // flip patterns give 48 slices.
    std::vector<int> order = {0, 1, 2};
    do {
        for (int flips = 0; flips < 8; ++flips) {
            Repair repair;
            std::vector<S::Point3Vector> given;
            for (int k = 0; k < 3; ++k) {
                S::Point3Vector points = pieces[order[k]];
                // Bit k turns the k-th piece given; flips = 5 turns the first and the third.
                if (flips & (1 << k)) std::reverse(points.begin(), points.end());
                given.push_back(points);
                repair.Add(points);
            }
            ASSERT_TRUE(repair.Run());
            ASSERT_EQ(repair.polylines.size(), 1u);
            const S::Point3Vector& ring = repair.polylines[0]->GetPoints();
            // Nine points in three pieces, less the two inner joints that are kept once; the
            // closing point stays repeated.
            ASSERT_EQ(ring.size(), 7u);
            // Starts at the first piece's start and keeps the ring's order,
            // turned only where the nesting wants counter-clockwise.
            EXPECT_TRUE(ring.front() == given[0].front() || ring.front() == given[0].back());
            EXPECT_FALSE(repair.polylines[0]->IsClockwise());
            EXPECT_DOUBLE_EQ(repair.polylines[0]->GetArea(), 16.0);
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(PolylineFixing, AJoinedRingStartsAtTheFirstPiecesStart)
{
    Repair repair;
    repair.Add(Points({{4, 4}, {2, 4}}));
    repair.Add(Points({{0, 0}, {4, 0}, {4, 4}}));
    // Runs against the walk, so the joining has to turn it before appending.
    repair.Add(Points({{0, 0}, {0, 4}, {2, 4}}));
    ASSERT_TRUE(repair.Run());
    ASSERT_EQ(repair.polylines.size(), 1u);
    // Walked (4,4) (2,4) (0,4) (0,0) (4,0) (4,4): counter-clockwise, kept.
    EXPECT_EQ(repair.polylines[0]->GetPoints(), Points({{4, 4}, {2, 4}, {0, 4}, {0, 0}, {4, 0}, {4, 4}}));
}

TEST(PolylineFixing, DanglingPiecesDisappearWithoutAMessage)
{
    const std::int64_t live = TVX::Memory::CppMemory::LiveCount();
    {
        Repair repair;
        S::IPolyline* square = repair.Add(Square(0, 0, 3), true);
        // Neither end meets another piece, so it is released and not rejected; the run still
        // answers true.
        repair.Add(Points({{10, 10}, {11, 10}, {12, 12}}));
        EXPECT_TRUE(repair.Run());
        EXPECT_EQ(repair.polylines, S::PolylineVector{square});
        EXPECT_TRUE(repair.rejected.empty());
        EXPECT_TRUE(repair.logger.messages.empty());
    }
    EXPECT_EQ(TVX::Memory::CppMemory::LiveCount(), live);
}

TEST(PolylineFixing, ThirdEndAtAPointMeetsNothingAndLeavesAPieceOpen)
{
    // At (0,0): p's start and q's start share the first joint, r's end is
    // the third and meets nothing there, so r dangles. p's other end meets
    // nothing either. q's end pairs with r's start, but the walk from q
    // cannot come back: q stays open and is rejected.
    Repair repair;
    repair.Add(Points({{0, 0}, {9, 9}}));
    S::IPolyline* q = repair.Add(Points({{0, 0}, {1, 0}}));
    repair.Add(Points({{1, 0}, {1, 1}, {0, 0}}));
    EXPECT_FALSE(repair.Run());
    EXPECT_TRUE(repair.polylines.empty());
    EXPECT_EQ(repair.rejected, S::PolylineVector{q});
    EXPECT_EQ(repair.logger.messages, std::vector<std::string>{kNonClosed});
}

TEST(PolylineFixing, BadEntriesAreDroppedBeforeAnythingElse)
{
    Repair repair;
    S::IPolyline* known = S::CreatePolyline(*std::make_unique<S::Point3Vector>(Square(20, 0, 2)), true);
    // Stands for a polyline rejected earlier: the repair has to remove it from the input and leave
    // it listed once here.
    repair.rejected.push_back(known);
    S::IPolyline* square = repair.Add(Square(0, 0, 1), true);
    S::IPolyline* single = repair.Add(Points({{5, 5}}));
    repair.polylines.push_back(nullptr);
    repair.polylines.push_back(known);
    repair.polylines.push_back(square);
    repair.polylines.push_back(single);
    repair.polylines.push_back(known);
    // False although this run adds nothing to rejected: the entry put there beforehand is enough.
    EXPECT_FALSE(repair.Run());
    EXPECT_EQ(repair.polylines, S::PolylineVector{square});
    EXPECT_EQ(repair.rejected, S::PolylineVector{known});
    // The single point was listed twice but is logged once, so duplicates are gone before the
    // points are counted. This also keeps it from being released twice.
    EXPECT_EQ(repair.logger.messages, std::vector<std::string>{kSinglePoint});
}

TEST(PolylineFixing, WithoutALoggerRepairsTheSameAndReportsTheContract)
{
    // At this level a broken contract is reported and the run goes on, so the lists can be checked
    // to the end.
    CheckingLevel checking(1);
    Repair repair;
    repair.Add(Points({{5, 5}}));
    repair.Add(Points({{0, 0}, {9, 9}}));
    S::IPolyline* q = repair.Add(Points({{0, 0}, {1, 0}}));
    repair.Add(Points({{1, 0}, {1, 1}, {0, 0}}));
    S::IPolyline* square = repair.Add(Square(20, 0, 1), true);
    EXPECT_FALSE(repair.Run(false));
    EXPECT_EQ(repair.polylines, S::PolylineVector{square});
    EXPECT_EQ(repair.rejected, S::PolylineVector{q});
    EXPECT_EQ(ReportTexts(), (std::vector<std::string>{"Precondition violation(pLogger != nullptr): ",
                                                       "Assertion failed(m_pLogger != nullptr): "}));
}

TEST(PolylineFixing, InvalidContoursAreRejectedWhetherGivenOrJoined)
{
    // Figure-eights of zero and of counter-clockwise net area, one given
    // closed and one joined from two pieces, next to a good square.
    Repair repair;
    S::IPolyline* eight = repair.Add(Points({{0, 0}, {2, 2}, {2, 0}, {0, 2}, {0, 0}}), true);
    // The two pieces share (15,5) and (10,0): 4 + 5 points less one joint make the 8 points
    // checked below.
    repair.Add(Points({{10, 0}, {14, 0}, {14, 4}, {15, 5}}));
    repair.Add(Points({{15, 5}, {15, 3}, {14, 4}, {10, 4}, {10, 0}}));
    S::IPolyline* good = repair.Add(Square(20, 0, 1), true);
    EXPECT_FALSE(repair.Run());
    EXPECT_EQ(repair.polylines, S::PolylineVector{good});
    ASSERT_EQ(repair.rejected.size(), 2u);
    // The contour given closed comes before the joined one, whose polyline is new and can be known
    // by its point count alone.
    EXPECT_EQ(repair.rejected[0], eight);
    EXPECT_EQ(repair.rejected[1]->GetNumberOfPoints(), 8);
    EXPECT_TRUE(repair.logger.messages.empty());
}

TEST(PolylineFixing, ContoursBeyondTheCheckableRangeAreRejected)
{
    for (const UncheckableContour& c : UncheckableContours()) {
        Repair repair;
        S::IPolyline* far = repair.Add(c.points, true);
        S::IPolyline* good = repair.Add(Square(20, 0, 1), true);
        EXPECT_FALSE(repair.Run()) << c.name;
        EXPECT_EQ(repair.polylines, S::PolylineVector{good}) << c.name;
        EXPECT_EQ(repair.rejected, S::PolylineVector{far}) << c.name;
    }
}

TEST(PolylineFixing, EndsOutsideTheGridMeetNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Repair repair;
    repair.Add(Points({{0, 0}, {1, 0}, {1, 1}}));
    repair.Add(Points({{1, 1}, {0, 1}, {0, 0}}));
    // Each pair meets at (2,2). If the far ends met too, the pair would close into a ring of three
    // points and land in rejected, so the empty list below shows that they do not.
    for (double far : {1e13, -1e300, std::numeric_limits<double>::infinity()}) {
        repair.Add(Points({{far, 0}, {2, 2}}));
        repair.Add(Points({{2, 2}, {far, 0}}));
    }
    // A NaN is not within tolerance of anything, itself included, so this pair stays apart as
    // well.
    repair.Add(Points({{nan, 0}, {3, 3}}));
    repair.Add(Points({{3, 3}, {nan, 0}}));
    EXPECT_TRUE(repair.Run());
    ASSERT_EQ(repair.polylines.size(), 1u);
    EXPECT_EQ(repair.polylines[0]->GetNumberOfPoints(), 5);
    EXPECT_TRUE(repair.rejected.empty());
}

// ---- Joining against a plain scan ----------------------------------------

/// The joining with every search a scan in creation order: the yardstick
/// for the indexed one. Pieces are indexes; -1 is none.
struct PlainJoining {
    // A place where up to two piece ends meet: p1 is the piece that opened it, p2 the one that
    // came second. The position stays that of the first end.
    struct Joint {
        double x, y;
        int p1, p2;
    };
    std::vector<std::vector<int>> chains; // pieces of each closed chain, in walk order
    std::vector<int> open;                // pieces left open, in order

    static bool Equal(double x1, double y1, double x2, double y2)
    {
        // Compares each axis by itself, so two points off by the full tolerance in both x and y
        // still match. A NaN makes it false.
        return std::fabs(x1 - x2) <= S::JOINT_TOLERANCE && std::fabs(y1 - y2) <= S::JOINT_TOLERANCE;
    }

    explicit PlainJoining(const std::vector<S::Point3Vector>& pieces)
    {
        std::vector<Joint> joints;
        const int n = static_cast<int>(pieces.size());
        for (int p = 0; p < n; ++p) {
            // Front before back, piece by piece: this sets the order in which joints are created,
            // and the later searches depend on it.
            for (const auto& end : {pieces[p].front(), pieces[p].back()}) {
                // The first suitable joint wins, even if a later one lies closer. A full joint is
                // passed over, so a third end at a place opens a new joint, which a fourth may
                // fill. A piece never pairs with itself.
                auto taker = std::find_if(joints.begin(), joints.end(), [&](const Joint& j) {
                    return j.p2 == -1 && j.p1 != p && Equal(j.x, j.y, end.x, end.y);
                });
                if (taker != joints.end()) {
                    taker->p2 = p;
                } else {
                    joints.push_back({end.x, end.y, p, -1});
                }
            }
        }
        std::vector<int> state(n, 0); // 0 open, 1 dangling, 2 joined
        for (std::size_t j = 0; j < joints.size(); ++j) {
            const int p = joints[j].p1;
            if (p == -1 || joints[j].p2 != -1) continue;
            // Clears the first later joint that the dangling piece opened. Places it holds
            // elsewhere, in an earlier joint or as the second piece, stay as they are, and its
            // neighbour is not marked dangling in turn. The indexed joining has to show the same
            // effects.
            for (std::size_t k = j + 1; k < joints.size(); ++k) {
                if (joints[k].p1 == p) {
                    joints[k].p1 = -1;
                    break;
                }
            }
            joints[j].p1 = -1;
            state[p] = 1;
        }
        for (auto& start : joints) {
            if (start.p1 == -1 || start.p2 == -1) continue;
            std::vector<int> chain = {start.p1};
            // Vacating p1 leaves p2 as the piece to arrive at. For two pieces 0 and 1 with joints
            // {0,1} and {0,1}, the walk starts with 0, crosses the second joint to 1, and 1 is the
            // target: the chain {0, 1} is closed.
            start.p1 = -1;
            bool closed = false;
            for (;;) {
                const int current = chain.back();
                if (current == (start.p1 != -1 ? start.p1 : start.p2)) {
                    closed = true;
                    break;
                }
                int next = -1;
                for (auto& k : joints) {
                    if (k.p1 == -1 && k.p2 == -1) continue;
                    next = current == k.p1 ? k.p2 : current == k.p2 ? k.p1 : -1;
                    if (next != -1) {
                        // A crossed joint is used up, which guarantees that the walk ends and
                        // keeps it from starting another chain.
                        k.p1 = k.p2 = -1;
                        break;
                    }
                }
                if (next == -1) break;
                chain.push_back(next);
            }
            // Joints used by a failed walk are not given back; its pieces keep the state they had.
            if (!closed) continue;
            for (int p : chain) state[p] = 2;
            chains.push_back(chain);
        }
        for (int p = 0; p < n; ++p) {
            // Dangling pieces are neither here nor in chains, just as the repair drops them
            // without a trace.
            if (state[p] == 0) open.push_back(p);
        }
    }

    /// The points of a chain: each piece turned to follow, a joint kept once.
    static S::Point3Vector ChainPoints(const std::vector<S::Point3Vector>& pieces, const std::vector<int>& chain)
    {
        S::Point3Vector points;
        for (int p : chain) {
            S::Point3Vector piece = pieces[p];
            // The first piece is taken as given; each later one is turned unless its front already
            // meets the end reached so far.
            if (!points.empty() && !Equal(points.back().x, points.back().y, piece.front().x, piece.front().y)) {
                std::reverse(piece.begin(), piece.end());
            }
            // Asked again after the turn: a point is dropped only where the ends really meet. What
            // is kept is the earlier piece's version of the joint, which can differ slightly.
            const bool skip = !points.empty() && Equal(points.back().x, points.back().y, piece.front().x, piece.front().y);
            points.insert(points.end(), piece.begin() + (skip ? 1 : 0), piece.end());
        }
        return points;
    }
};

/// Open pieces whose ends crowd a few points on cell boundaries, with
/// offsets at and just beyond the tolerance, now and then not a number.
std::vector<S::Point3Vector> CrowdedPieces(std::mt19937& random)
{
    const int count = std::uniform_int_distribution<int>(2, 40)(random);
    // One hub per four pieces means about eight ends at each, enough to fill joints and open
    // second ones at the same place. The largest case has 40 pieces and 10 hubs.
    const int hubs = std::max(2, count / 4);
    const double offsets[] = {0.0, 0.0, 0.0, 0.0005, -0.0005, 0.001, -0.001, 0.0015, 0.002};
    auto coordinate = [&](int hub, int axis) {
        // Neighbouring hubs are 0.014 apart on each axis, while the offsets spread over 0.003 at
        // most, so ends of different hubs never meet. The shift of -0.01 puts the first hub on
        // negative coordinates.
        const double base = 0.002 * (hub * 7 + axis * 3) - 0.01;
        return base + offsets[std::uniform_int_distribution<int>(0, 8)(random)];
    };
    auto end = [&]() {
        const int hub = std::uniform_int_distribution<int>(0, hubs - 1)(random);
        TVX::Math::Point3 p(coordinate(hub, 0), coordinate(hub, 1), 1.0);
        // Happens for about one end in 61.
        if (std::uniform_int_distribution<int>(0, 60)(random) == 0) p.x = std::numeric_limits<double>::quiet_NaN();
        return p;
    };
    std::vector<S::Point3Vector> pieces;
    while (static_cast<int>(pieces.size()) < count) {
        // The middle point is different for each piece and far from the hubs, so a chain in the
        // wrong order or direction cannot pass as the right one.
        S::Point3Vector piece = {end(), TVX::Math::Point3(5.0 + pieces.size(), 5.0, 1.0), end()};
        // A piece whose own ends meet is already closed and no subject for joining; another is
        // drawn in its place.
        if (PlainJoining::Equal(piece.front().x, piece.front().y, piece.back().x, piece.back().y)) continue;
        if (std::uniform_int_distribution<int>(0, 2)(random) == 0) piece.erase(piece.begin() + 1);
        pieces.push_back(piece);
    }
    return pieces;
}

TEST(ConnectOpenPolylines, PairsAndWalksExactlyAsAPlainScanWhereManyEndsMeet)
{
    std::mt19937 random(20240607);
    for (int round = 0; round < 300; ++round) {
        const std::vector<S::Point3Vector> pieces = CrowdedPieces(random);
        const PlainJoining plain(pieces);

        S::PolylineVector open;
        // Each piece is copied, because the originals are needed unchanged for the expected
        // chains.
        for (auto points : pieces) open.push_back(S::CreatePolyline(points, false));
        // Built before the joining changes the list, so the survivors can be traced back to their
        // index by address.
        std::map<const S::IPolyline*, int> index;
        for (std::size_t n = 0; n < open.size(); ++n) index[open[n]] = static_cast<int>(n);
        S::PolylineVector closed;
        S::ConnectOpenPolylines(open, closed);

        ASSERT_EQ(closed.size(), plain.chains.size()) << "round " << round;
        for (std::size_t c = 0; c < closed.size(); ++c) {
            // Exact comparison works in spite of the NaN ends: such an end meets nothing, so its
            // piece cannot be part of a closed chain.
            ASSERT_EQ(closed[c]->GetPoints(), PlainJoining::ChainPoints(pieces, plain.chains[c])) << "round " << round;
        }
        std::vector<int> left;
        for (const S::IPolyline* polyline : open) left.push_back(index.at(polyline));
        // Checks the order as well as the set of pieces left open; dangling pieces must be missing
        // from it.
        ASSERT_EQ(left, plain.open) << "round " << round;
        S::FreePolylines(open);
        S::FreePolylines(closed);
    }
}

// ---- Random slices ----------------------------------------------------------

/// Random slices: stacks of concentric squares up to four deep, each square
/// cut into one to six pieces along its boundary, pieces reversed at random
/// and shuffled, every piece end moved by up to kJitter in x and in y.
class RandomSlice {
public:
    // The two ends at a cut are moved separately and so part by up to 0.0008 per axis. This must
    // stay within JOINT_TOLERANCE, or the pieces would no longer join.
    static constexpr double kJitter = 0.0004;

    explicit RandomSlice(std::mt19937& random) : m_random(random)
    {
        const int stacks = Int(1, 4);
        for (int s = 0; s < stacks; ++s) {
            const int depth = Int(1, 4);
            double side = 40.0;
            for (int d = 0; d < depth; ++d) {
                // Stacks start 100 apart and are 40 wide, so they never touch. Squares share their
                // centre, and a side shrinks by at least 4, which leaves 2 or more between
                // neighbours.
                const double x0 = 100.0 * s + (40.0 - side) / 2, y0 = (40.0 - side) / 2;
                Cut(x0, y0, side);
                // Adds up all squares without alternating signs, to match a sum of contour areas
                // and not the area of the solid.
                area += side * side;
                perimeter += 4 * side;
                side -= Real(4.0, 9.0);
            }
        }
        std::shuffle(pieces.begin(), pieces.end(), m_random);
    }

    std::vector<S::Point3Vector> pieces;
    double area = 0.0;
    double perimeter = 0.0;

private:
    int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    double Real(double low, double high) { return std::uniform_real_distribution<double>(low, high)(m_random); }

    /// Point at arc length t along the square's boundary, counter-clockwise
    /// from its lower left corner.
    static TVX::Math::Point3 Along(double x0, double y0, double side, double t)
    {
        // One branch per edge: bottom, right, top, left. With side 10 and the corner at the
        // origin, t = 25 gives (5, 10) on the top edge. t has to be below 4 * side.
        if (t < side) return {x0 + t, y0, 0.0};
        if (t < 2 * side) return {x0 + side, y0 + t - side, 0.0};
        if (t < 3 * side) return {x0 + 3 * side - t, y0 + side, 0.0};
        return {x0, y0 + 4 * side - t, 0.0};
    }

    void Cut(double x0, double y0, double side)
    {
        const int count = Int(1, 6);
        // Cuts at least a tenth of a side apart, starting anywhere.
        std::vector<double> cuts;
        const double start = Real(0.0, 4 * side);
        // Cuts are spread evenly and each is shifted by up to an eighth of the spacing. With side
        // 40 and 6 pieces the spacing is 26.7 and the shift at most 3.3, so the cuts stay in
        // order.
        for (int k = 0; k < count; ++k) cuts.push_back(start + k * 4 * side / count + Real(0.0, 0.5) * side / count);
        const bool ccw = Int(0, 1) == 1;
        for (int k = 0; k < count; ++k) {
            // The last piece runs on to the first cut one full turn later, so lengths can exceed
            // the perimeter and are reduced with fmod. With a single cut, one piece goes all the
            // way round.
            const double from = cuts[k], to = k + 1 < count ? cuts[k + 1] : cuts[0] + 4 * side;
            S::Point3Vector piece = {Jittered(Along(x0, y0, side, std::fmod(from, 4 * side)))};
            // Adds the corners strictly between the cuts: with side 10, a piece from 13 to 33 gets
            // those at 20 and 30. Corners are not jittered.
            for (double corner = std::ceil(from / side) * side; corner < to; corner += side) {
                if (corner > from) piece.push_back(Along(x0, y0, side, std::fmod(corner, 4 * side)));
            }
            piece.push_back(Jittered(Along(x0, y0, side, std::fmod(to, 4 * side))));
            if (!ccw) std::reverse(piece.begin(), piece.end());
            // Turns single pieces at random, on top of the direction chosen for the whole square.
            if (Int(0, 1) == 1) std::reverse(piece.begin(), piece.end());
            pieces.push_back(piece);
        }
    }

    TVX::Math::Point3 Jittered(TVX::Math::Point3 p)
    {
        p.x += Real(-kJitter, kJitter);
        p.y += Real(-kJitter, kJitter);
        return p;
    }

    // A reference, so each slice moves the caller's engine on and the next round draws a different
    // one.
    std::mt19937& m_random;
};

/// Depth of each contour: one plus the number of other contours that
/// contain it.
std::vector<int> Depths(const S::PolylineVector& polylines)
{
    std::vector<std::unique_ptr<S::ContourPolygon>> contours;
    for (S::IPolyline* polyline : polylines) contours.push_back(std::make_unique<S::ContourPolygon>(polyline));
    std::vector<int> depths;
    for (const auto& inner : contours) {
        int depth = 1;
        for (const auto& outer : contours) {
            // Tests all pairs instead of walking a tree, so the depths do not depend on how the
            // nesting arrived at its result.
            if (outer != inner && outer->Contains(inner.get())) ++depth;
        }
        depths.push_back(depth);
    }
    return depths;
}

TEST(PolylineFixing, RandomSlicesCloseValidNestedAndStable)
{
    // Lets broken contracts be recorded, so that the check at the end of each round has something
    // to look at.
    CheckingLevel checking(1);
    std::mt19937 random(7051);
    for (int round = 0; round < 40; ++round) {
        const RandomSlice slice(random);
        Repair repair;
        for (auto points : slice.pieces) repair.Add(points);
        ASSERT_TRUE(repair.Run()) << "round " << round;
        EXPECT_TRUE(repair.logger.messages.empty());

        // A second repair of the output changes nothing.
        const PointLists first = PointsOf(repair.polylines);
        // Keeps the pointers too: the second run has to return the same polylines in the same
        // order, not equal copies.
        const S::PolylineVector order = repair.polylines;
        ASSERT_TRUE(repair.Run()) << "round " << round;
        ASSERT_EQ(repair.polylines, order);
        ASSERT_EQ(PointsOf(repair.polylines), first) << "round " << round;

        double area = 0.0;
        const std::vector<int> depths = Depths(repair.polylines);
        for (std::size_t n = 0; n < repair.polylines.size(); ++n) {
            S::IPolyline* contour = repair.polylines[n];
            ASSERT_TRUE(contour->IsClosed());
            ASSERT_TRUE(S::ContourPolygon(contour).IsValid());
            ASSERT_EQ(depths[n] % 2 == 1, !contour->IsClockwise()) << "round " << round << " depth " << depths[n];
            // Outer contours and holes both add a positive area here, as in the sum kept by
            // RandomSlice.
            area += contour->GetArea();
        }
        // Moving a boundary by up to kJitter changes the area by roughly that times its length. A
        // single square of side 40 may be off by 0.0004 * 160 = 0.064.
        EXPECT_NEAR(area, slice.area, RandomSlice::kJitter * slice.perimeter) << "round " << round;
        ASSERT_TRUE(ReportTexts().empty()) << ReportTexts().front();
    }
}

TEST(PolylineFixing, AStrayPieceChangesNothing)
{
    std::mt19937 random(99);
    for (int round = 0; round < 10; ++round) {
        const RandomSlice slice(random);
        Repair plain, withStray;
        for (auto points : slice.pieces) plain.Add(points);
        // The upper bound is included, so the stray may also follow the last piece; this is why
        // the loop below runs one step past the end.
        const std::size_t at = std::uniform_int_distribution<std::size_t>(0, slice.pieces.size())(random);
        for (std::size_t n = 0; n <= slice.pieces.size(); ++n) {
            // Lies within the first stack's outer square and its ends are 2 apart, so it cannot
            // close by itself.
            if (n == at) withStray.Add(Points({{15, 25}, {16, 26}, {17, 25}}));
            if (n < slice.pieces.size()) withStray.Add(slice.pieces[n]);
        }
        EXPECT_EQ(withStray.Run(), plain.Run());
        EXPECT_EQ(PointsOf(withStray.polylines), PointsOf(plain.polylines));
        EXPECT_EQ(PointsOf(withStray.rejected), PointsOf(plain.rejected));
        EXPECT_EQ(withStray.logger.messages, plain.logger.messages);
    }
}

} // namespace

namespace {

// Around the repair: the open lines kept apart, and the reasons of rejection.

TEST(TakeOpenLines, NonSolidPolylinesLeaveInOrderAndContoursStay)
{
    for (const bool bBinary : {false, true}) {
        Repair slice;
        S::IPolyline* square = slice.Add(Square(0, 0, 10), true);
        S::IPolyline* line = slice.Add(Points({{0, 0}, {3, 4}}));
        S::IPolyline* piece = slice.Add(Points({{0, 0}, {1, 0}, {1, 1}}), true);
        S::IPolyline* closedLine = slice.Add(Square(20, 0, 1));
        S::IPolyline* otherLine = slice.Add(Points({{5, 5}, {6, 7}, {8, 5}}));
        // The lines taken out now belong to the test and are released below, while the polylines
        // that stay are released by slice.
        S::PolylineVector lines = S::TakeOpenLines(slice.polylines, bBinary);
        // A binary file's closed polylines are its contours.
        const S::PolylineVector wantLines =
            bBinary ? S::PolylineVector{line, otherLine} : S::PolylineVector{line, closedLine, otherLine};
        // The open piece marked solid stays in both cases: the flag keeps it as part of a contour
        // that still needs joining.
        const S::PolylineVector wantKept =
            bBinary ? S::PolylineVector{square, piece, closedLine} : S::PolylineVector{square, piece};
        EXPECT_EQ(lines, wantLines) << "binary " << bBinary;
        EXPECT_EQ(slice.polylines, wantKept) << "binary " << bBinary;
        S::FreePolylines(lines);
    }
}

struct ReasonCase {
    const char* name;
    S::Point3Vector points;
    // Null stands for a polyline that gives no ground for rejection.
    const char* reason;
};

TEST(RejectionReason, NamesWhatTheRepairFoundAndLeavesThePolylineAsItWas)
{
    const ReasonCase cases[] = {
        {"dot", Points({{20, 20}, {20.0005, 20}}), "two coinciding points"},
        {"open piece", Points({{0, 0}, {1, 0}, {1, 1}}), "an open piece that no joining closed"},
        {"figure-eight", Points({{0, 0}, {4, 4}, {4, 0}, {0, 4}, {0, 0}}), "self-intersections"},
        {"bow tie", Points({{0, 0}, {4, 4}, {0, 4}, {4, 0}, {0, 0}}), "self-intersections"},
        {"three points", Points({{0, 0}, {1, 0}, {0, 0}}), "too few points for a ring"},
        {"beyond the checkable range", Points({{0, 0}, {4e9, 0}, {4e9, 4e9}, {0, 0}}),
         "coordinates beyond the checkable range"},
        {"one point", Points({{1, 1}}), "fewer than two points"},
        {"valid square", Square(0, 0, 10), nullptr},
        {"valid counter-clockwise square", Square(0, 0, 10, true), nullptr},
    };
    for (const ReasonCase& c : cases) {
        Repair slice;
        const S::IPolyline* polyline = slice.Add(c.points, true);
        const char* reason = S::RejectionReason(polyline);
        // EXPECT_STREQ takes two null pointers as equal and a null as different from any text, so
        // the valid squares need no separate check.
        EXPECT_STREQ(reason, c.reason) << c.name;
        // The question must not mend or turn the polyline, which the counter-clockwise square
        // would show.
        EXPECT_EQ(polyline->GetPoints(), c.points) << c.name;
    }
    EXPECT_EQ(S::RejectionReason(nullptr), nullptr);
}

TEST(RejectionReason, EveryPolylineTheRepairRejectsHasAReason)
{
    Repair slice;
    slice.Add(Points({{20, 20}, {20.0005, 20}}), true);
    // With the next two polylines this puts three ends on (1,1), one more than a joint takes.
    slice.Add(Points({{0, 0}, {1, 0}, {1, 1}}), true);
    slice.Add(Points({{1, 1}, {2, 2}, {3, 3}}), true);
    slice.Add(Points({{3, 3}, {1, 1}}), true);
    slice.Add(Points({{0, 0}, {4, 4}, {4, 0}, {0, 4}, {0, 0}}), true);
    slice.Add(Square(50, 50, 5), true);
    EXPECT_FALSE(slice.Run());
    // Without this, an empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(slice.rejected.empty());
    for (const S::IPolyline* polyline : slice.rejected) EXPECT_NE(S::RejectionReason(polyline), nullptr);
}

} // namespace
