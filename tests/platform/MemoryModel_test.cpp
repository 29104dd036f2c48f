/*
 * Checks the in-memory model that other tests can slice or export: its boxes, its bodies and its
 * tray hierarchy. Geometry is read back through FacetTriangles, whose callback delivers one
 * triangle at a time, and judged by enclosed volume and by bounds. The tray is built from the top
 * down and then walked through its const interfaces.
 */
#include "ammodel/MemoryModel.h"

#include <gtest/gtest.h>

using namespace TVX::Mfg::AM::Model;
using TVX::Math::Point3;

namespace {

std::vector<Point3> Facet(const IMeshBody& body, const Placement& placement, double tolerance = 0.01)
{
    std::vector<Point3> corners;
    const FacetCallback callback = [&](std::uint64_t, std::uint64_t*, Point3* pPoints, TVX::Math::Vector3*) {
        // The callback gets three placed corners per call, so the result is a flat list in which
        // each run of three is one triangle.
        corners.insert(corners.end(), pPoints, pPoints + 3);
    };
    body.FacetTriangles(&placement, 0, &tolerance, &callback);
    return corners;
}

/// Six times the signed volume the triangles enclose.
double SixVolumes(const std::vector<Point3>& c)
{
    // Sums the determinant of each triangle's corners, six times the volume of its tetrahedron
    // with the origin. The sum is the enclosed volume only for a closed surface, and is positive
    // when the winding faces outward.
    double sum = 0.0;
    for (std::size_t n = 0; n + 2 < c.size(); n += 3) {
        const Point3 &a = c[n], &b = c[n + 1], &d = c[n + 2];
        sum += a.x * (b.y * d.z - b.z * d.y) - a.y * (b.x * d.z - b.z * d.x) + a.z * (b.x * d.y - b.y * d.x);
    }
    return sum;
}

} // namespace

TEST(MemoryModel, ABoxIsClosedAndWoundOutwardAndItsBodyIsPlacedByTheTransform)
{
    MemoryBody body(BoxTriangles(Point3(0, 0, 0), Point3(1, 2, 3)), false);
    ASSERT_EQ(body.GetTriangleCount(), 12u);
    // A box of 1 by 2 by 3 has volume 6, so six volumes are 36; an inward winding would give -36.
    EXPECT_DOUBLE_EQ(SixVolumes(Facet(body, Placement())), 6.0 * 6.0);

    Placement moved;
    // Elements 3 and 11 are the moves in x and z, so z 0 to 3 becomes -1 to 2.
    moved.transform.m[3] = 10.0;
    moved.transform.m[11] = -1.0;
    const std::vector<Point3> corners = Facet(body, moved, 0.25);
    ASSERT_EQ(corners.size(), 36u);
    for (const auto& p : corners) {
        EXPECT_TRUE(p.x >= 10.0 && p.x <= 11.0 && p.z >= -1.0 && p.z <= 2.0);
    }
    EXPECT_EQ(body.FacetCalls(), 2);
    EXPECT_EQ(body.LastTolerance(), 0.25);
}

TEST(MemoryModel, ABodyCanAnnounceOtherCountsThanItDelivers)
{
    MemoryBody body(BoxTriangles(Point3(0, 0, 0), Point3(1, 1, 1)), true);
    body.AnnounceTriangles(5);
    EXPECT_EQ(body.GetTriangleCount(), 5u);
    // The announced count changes what GetTriangleCount says, not the delivery: twelve triangles
    // still give 36 corners.
    EXPECT_EQ(Facet(body, Placement()).size(), 36u);
    EXPECT_TRUE(body.IsSupport());
}

TEST(MemoryModel, TrayObjectsAreReachedThroughEveryInterfaceTheyImplement)
{
    MemoryBuildTray tray("/out");
    MemoryPartGroup& group = tray.AddPartGroup();
    MemoryPartRegion& region = group.AddRegionB("r");
    region.AddSupport("s").Mesh().AddBody({}, true);

    const IBuildTray* pTray = &tray;
    // A cast sideways from one interface of the tray to another, which needs dynamic_cast and
    // gives null if the object lacks it.
    const auto* pGroup = dynamic_cast<const IPartGroup*>(pTray);
    ASSERT_NE(pGroup, nullptr);
    ASSERT_EQ(pGroup->GetPartGroups().size(), 1u);
    const IPartRegion* pRegion = pGroup->GetPartGroups()[0]->GetPartRegionsB().at(0);
    EXPECT_TRUE(pGroup->GetPartGroups()[0]->GetPartRegionsA().empty());
    const auto* pSupport = dynamic_cast<const IMeshedObject*>(pRegion->GetSupports().at(0));
    ASSERT_NE(pSupport, nullptr);
    EXPECT_EQ(dynamic_cast<const IObject*>(pSupport)->GetName(), TVX::UString("s"));
    EXPECT_EQ(pSupport->GetMesh()->GetBodies().size(), 1u);
}
