/*
 * Pins down the geometry rules of polylines: orientation, closedness, area, length, editing and
 * release. The tests build a polyline from a point vector, which creation empties, then read
 * values and compare them with numbers worked out by hand. Where a contract is broken on purpose,
 * a CheckingLevel scope records the reports, and their texts are compared in the order of the
 * calls. Reports pile up within a scope, so tests clear them between steps that are judged
 * separately.
 */
#include "Mfg_AM_Shared_Polyline.h"
#include "SliceFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

#include "quorv/Memory.h"

namespace {

namespace S = TVX::Mfg::AM::Shared;
using namespace SliceFixtures;
using TestSupport::CheckingLevel;
using TestSupport::ReportTexts;

// Compared character for character; the same text is expected for no points, one point, two points
// and a null polyline.
const std::string kOrientationPrecondition =
    "Precondition violation(polyline->GetNumberOfPoints() > 2 && polyline->IsClosed()): Polylinewith 3 points "
    "cannot describe an area (since begin and end point are identical), Must be filtered out earlier";

struct OrientationCase {
    const char* name;
    S::Point3Vector points;
    bool clockwise;
};

TEST(IsCurveClockwise, SumAboveThresholdMeansClockwise)
{
    // For a clockwise square the sum is twice its area: side 0.002 gives 2 * 4e-06 = 8e-06, side
    // 0.003 gives 2 * 9e-06 = 1.8e-05. The threshold lies between the two, so a tiny clockwise
    // square counts as not clockwise.
    const std::vector<OrientationCase> cases = {
        {"2x2 clockwise", Square(0, 0, 2), true},
        {"2x2 counter-clockwise", Square(0, 0, 2, true), false},
        {"0.002 clockwise: sum 8e-06", Square(0, 0, 0.002), false},
        {"0.003 clockwise: sum 1.8e-05", Square(0, 0, 0.003), true},
        {"unit square clockwise", Points({{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}), true},
    };
    CheckingLevel checking(1);
    // Taken by value because CreatePolyline empties the vector it is given and the cases are
    // const.
    for (auto c : cases) {
        PolylinePtr polyline(S::CreatePolyline(c.points, true));
        EXPECT_EQ(S::Utils::IsCurveClockwise(polyline.get()), c.clockwise) << c.name;
        EXPECT_EQ(polyline->IsClockwise(), c.clockwise) << c.name;
    }
    EXPECT_TRUE(ReportTexts().empty());
}

TEST(IsCurveClockwise, DegeneratePolylinesReportAndAreNotClockwise)
{
    CheckingLevel checking(1);
    for (auto points : {S::Point3Vector{}, Points({{1, 1}}), Points({{0, 0}, {5, -5}})}) {
        // Each pass must make exactly one report, so those of the pass before are dropped first.
        TVX::Testing::ClearReports();
        PolylinePtr polyline(S::CreatePolyline(points, false));
        EXPECT_FALSE(S::Utils::IsCurveClockwise(polyline.get()));
        EXPECT_EQ(ReportTexts(), std::vector<std::string>{kOrientationPrecondition});
    }
    // A null polyline reports the same and is not read.
    TVX::Testing::ClearReports();
    EXPECT_FALSE(S::Utils::IsCurveClockwise(nullptr));
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{kOrientationPrecondition});
}

TEST(IsCurveClockwise, ReportsEachNonFlatPairAndKeepsTheLoopOrientation)
{
    CheckingLevel checking(1);
    S::Point3Vector points = Square(0, 0, 2);
    // Raising points 1 and 3 makes each of the pairs 0-1, 1-2, 2-3 and 3-4 differ in height, hence
    // four reports. The orientation comes from x and y and stays clockwise.
    points[1].z = 0.2;
    points[3].z = 0.2;
    PolylinePtr polyline(S::CreatePolyline(points, true));
    EXPECT_TRUE(S::Utils::IsCurveClockwise(polyline.get()));
    EXPECT_EQ(ReportTexts().size(), 4u);
    EXPECT_EQ(ReportTexts()[0],
              "Assertion failed(EQ_is_eq(polyline->GetPoint(i)->p3[2], polyline->GetPoint(i + 1)->p3[2], "
              "toleranceZ)): Points must lie in the same z-plane");
}

// The tolerance lies between 0.0005 and 0.002 and applies to x and y; a height difference of 5
// does not open the contour. Two equal points enclose nothing and count as open.
TEST(IPolyline, ClosedWhenEndsCoincideInXYWithinTolerance)
{
    struct Case {
        const char* name;
        S::Point3Vector points;
        bool closed;
    };
    S::Point3Vector zOnly = Points({{0, 0}, {1, 0}, {1, 1}, {0, 0}});
    zOnly.back().z = 5.0;
    const std::vector<Case> cases = {
        {"0.0005 off in x and y", Points({{0, 0}, {1, 0}, {1, 1}, {0.0005, 0.0005}}), true},
        {"0.002 off in x", Points({{0, 0}, {1, 0}, {1, 1}, {0.002, 0}}), false},
        {"z differs only", zOnly, true},
        {"two equal points", Points({{0, 0}, {0, 0}}), false},
        {"no points", {}, false},
    };
    for (auto c : cases) {
        PolylinePtr polyline(S::CreatePolyline(c.points, false));
        EXPECT_EQ(polyline->IsClosed(), c.closed) << c.name;
    }
}

TEST(IPolyline, ReverseFlipsOrientationAndKeepsCaches)
{
    PolylinePtr polyline = Own(Square(0, 0, 1));
    // Orientation, area and length are all read before Reverse, so a remembered orientation that
    // survived the call would show up below.
    EXPECT_TRUE(polyline->IsClockwise());
    const double area = polyline->GetArea();
    const double length = polyline->GetLength();
    polyline->Reverse();
    EXPECT_FALSE(polyline->IsClockwise());
    EXPECT_EQ(polyline->GetPoints().front(), S::Point3Vector(Square(0, 0, 1)).back());
    EXPECT_DOUBLE_EQ(polyline->GetArea(), area);
    EXPECT_DOUBLE_EQ(polyline->GetLength(), length);
}

TEST(IPolyline, AddPointsDropsAJointThatRepeatsTheLastPoint)
{
    PolylinePtr polyline = MakePolyline({{0, 0}, {1, 0}}, false);
    // The first point is 0.0005 off the polyline's last point in x and y, so it counts as a repeat
    // and is dropped: 2 + 3 - 1 = 4 points.
    S::Point3Vector piece = Points({{1.0005, 0.0005}, {1, 1}, {0, 1}}, 7.0);
    polyline->AddPoints(piece);
    ASSERT_EQ(polyline->GetNumberOfPoints(), 4);
    EXPECT_EQ(*polyline->GetPoint(2), TVX::Math::Point3(1, 1, 7.0));

    // A piece made of the joint alone adds nothing.
    S::Point3Vector joint = Points({{0, 1}});
    polyline->AddPoints(joint);
    EXPECT_EQ(polyline->GetNumberOfPoints(), 4);

    // With no last point to compare against, the piece goes in whole, first point included.
    PolylinePtr empty = MakePolyline({}, false);
    empty->AddPoints(piece);
    EXPECT_EQ(empty->GetPoints(), piece);
}

TEST(IPolyline, BadEditsReportAndChangeNothing)
{
    CheckingLevel checking(1);
    PolylinePtr polyline = MakePolyline({{0, 0}, {3, 4}}, false);
    const S::Point3Vector before = polyline->GetPoints();
    // Two points allow the indices 0 and 1, so 2 is just past the end and -1 just before the
    // start. Both calls report and return without writing.
    polyline->SetPoint(2, TVX::Math::Point3(9, 9, 9));
    polyline->SetPoint(-1, TVX::Math::Point3(9, 9, 9));
    polyline->AddPoints(S::Point3Vector{});
    EXPECT_EQ(polyline->GetPoints(), before);
    EXPECT_EQ(ReportTexts(), (std::vector<std::string>{
                                 "Precondition violation(nIndex >= 0 && nIndex < this->GetNumberOfPoints()): ",
                                 "Precondition violation(nIndex >= 0 && nIndex < this->GetNumberOfPoints()): ",
                                 "Precondition violation(! vertices.empty()): ",
                             }));
}

TEST(IPolyline, AreaAndLengthOfSquaresAndOpenLines)
{
    // Area is positive for either orientation, although the underlying sum changes sign with the
    // direction.
    for (bool ccw : {false, true}) {
        S::Point3Vector square = Square(0, 0, 1, ccw);
        PolylinePtr polyline(S::CreatePolyline(square, true));
        EXPECT_DOUBLE_EQ(polyline->GetArea(), 1.0) << ccw;
        EXPECT_DOUBLE_EQ(polyline->GetLength(), 4.0) << ccw;
    }
    PolylinePtr open = MakePolyline({{0, 0}, {3, 4}}, false);
    EXPECT_DOUBLE_EQ(open->GetArea(), 0.0);
    // Asked twice because zero is a valid result: the second call must give it again.
    EXPECT_DOUBLE_EQ(open->GetArea(), 0.0);
    EXPECT_DOUBLE_EQ(open->GetLength(), 5.0);
    EXPECT_DOUBLE_EQ(MakePolyline({}, false)->GetLength(), 0.0);
}

TEST(IPolyline, EditsMakeAreaAndLengthComputeAgain)
{
    PolylinePtr polyline = Own(Square(0, 0, 1));
    // Reading the area before each edit lets a value kept from before the edit show up as a wrong
    // number afterwards.
    EXPECT_DOUBLE_EQ(polyline->GetArea(), 1.0);
    S::Point3Vector bigger = Square(0, 0, 2);
    polyline->SetPoints(bigger);
    EXPECT_TRUE(bigger.empty());
    EXPECT_DOUBLE_EQ(polyline->GetArea(), 4.0);
    EXPECT_DOUBLE_EQ(polyline->GetLength(), 8.0);
    // Moving the corner (2, 2) to (3, 2) turns the square into a trapezoid with parallel sides 3
    // and 2 and height 2: (3 + 2) / 2 * 2 = 5.
    polyline->SetPoint(2, TVX::Math::Point3(3, 2, 0));
    EXPECT_DOUBLE_EQ(polyline->GetArea(), 5.0);
    // The first point repeats the end and is dropped; (0, -1) then opens the contour, so its area
    // falls to 0. The length gains one unit, and the side from (3, 2) to (2, 0) measures the
    // square root of 5.
    S::Point3Vector tail = Points({{0, 0}, {0, -1}});
    polyline->AddPoints(tail);
    EXPECT_DOUBLE_EQ(polyline->GetArea(), 0.0);
    EXPECT_DOUBLE_EQ(polyline->GetLength(), 2 + 3 + std::sqrt(5.0) + 2 + 1);
}

TEST(IPolyline, NegativeAreaOfAnInvalidContourIsComputedOnceWithoutRecursion)
{
    CheckingLevel checking(1);
    // Counter-clockwise with a spike: refused before its orientation is mended.
    PolylinePtr spiked = MakePolyline({{0, 0}, {1, 0}, {1, 1}, {1, 2}, {1, 1}, {0, 1}, {0, 0}});
    // The assertion that reports the negative value calls GetArea itself, so the value has to
    // count as computed before the check runs, or the call would never end. Asking again returns
    // the stored number without a second report.
    const double area = spiked->GetArea();
    EXPECT_LT(area, 0.0);
    const auto reports = ReportTexts();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0],
              "Assertion failed(EQ_is_ge( this->GetArea(), 0.0, EQ_ask_systol )): Value must be initalized now ");
    EXPECT_EQ(spiked->GetArea(), area);
    EXPECT_EQ(ReportTexts().size(), 1u);
}

TEST(CreatePolyline, TakesThePointsAndReportsAnOpenSolid)
{
    CheckingLevel checking(1);
    S::Point3Vector points = Points({{0, 0}, {1, 0}});
    // An open contour asked to be solid is reported but still created, with its points and its
    // solid flag; IsSolid then makes a report of its own and returns true.
    PolylinePtr polyline(S::CreatePolyline(points, true));
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(polyline->GetNumberOfPoints(), 2);
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"Assertion failed(pPolyline->IsClosed()): Solid contours must be closed"});
    TVX::Testing::ClearReports();
    EXPECT_TRUE(polyline->IsSolid());
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"Assertion failed(this->IsClosed()): Open contours cannot be solid"});
    TVX::Testing::ClearReports();
    EXPECT_FALSE(MakePolyline({{0, 0}, {1, 0}}, false)->IsSolid());
    EXPECT_TRUE(ReportTexts().empty());
}

TEST(FreePolylines, ReleasesNullsAndKeepsTheSize)
{
    CheckingLevel checking(1);
    const auto live = TVX::Memory::CppMemory::LiveCount();
    S::PolylineVector polylines;
    for (int i = 0; i < 3; ++i) {
        S::Point3Vector square = Square(i, 0, 1);
        polylines.push_back(S::CreatePolyline(square, true));
    }
    // Frees the polylines and sets their entries to null without shrinking the vector, so a second
    // call meets three nulls and reports each.
    S::FreePolylines(polylines);
    EXPECT_EQ(polylines, S::PolylineVector(3, nullptr));
    EXPECT_TRUE(ReportTexts().empty());
    S::FreePolylines(polylines);
    EXPECT_EQ(ReportTexts().size(), 3u);
    EXPECT_EQ(ReportTexts()[0], "Precondition violation(pPolyline != nullptr): ");
    // Assigning a new vector gives up the old storage too, which clear() would keep, before the
    // live count is compared.
    polylines = S::PolylineVector();
    EXPECT_EQ(TVX::Memory::CppMemory::LiveCount(), live);
}

} // namespace
