#include "Mfg_AM_Shared_FixPolyline.h"

#include <memory>

#include "slices3mf/repair/OpenPolylineJoiner.h"
#include "slices3mf/slices/ContourPolygon.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_FixPolyline"

namespace TVX::Mfg::AM::Shared {

namespace {

namespace bg = boost::geometry;

const char* FailureText(bg::validity_failure_type failure)
{
    switch (failure) {
    case bg::no_failure: return nullptr;
    case bg::failure_few_points: return "too few points for a ring";
    case bg::failure_wrong_topological_dimension: return "no area";
    case bg::failure_spikes: return "spikes";
    case bg::failure_duplicate_points: return "duplicate points";
    case bg::failure_not_closed: return "not closed";
    case bg::failure_self_intersections: return "self-intersections";
    case bg::failure_wrong_orientation: return "wrong orientation";
    case bg::failure_invalid_coordinate: return "coordinates beyond the checkable range";
    default: return "invalid polygon";
    }
}

/// Releases a polyline made for one check.
struct PolylineRelease {
    void operator()(IPolyline* pPolyline) const { FreePolyline(pPolyline); }
};

} // namespace

const char* RejectionReason(const IPolyline* polyline)
{
    if (polyline == nullptr) return nullptr;
    const int count = polyline->GetNumberOfPoints();
    if (count < 2) return "fewer than two points";
    if (count == 2 && Repair::IsEqual(Repair::GetStartPoint(polyline), Repair::GetEndPoint(polyline))) return "two coinciding points";
    if (!polyline->IsClosed()) return "an open piece that no joining closed";
    // The check can rewrite the polyline it looks at: it looks at a copy.
    Point3Vector points(polyline->GetPoints());
    const std::unique_ptr<IPolyline, PolylineRelease> copy(CreatePolyline(points, polyline->IsSolid()));
    const ContourPolygon contour(copy.get());
    if (contour.IsValid()) return nullptr;
    // Still of the wrong orientation after reversing: the ring winds both
    // ways, which a self-intersection does (a figure-eight) and so does a
    // ring without area.
    if (contour.GetFailure() == bg::failure_wrong_orientation) {
        return bg::intersects(contour.GetPolygon()) ? FailureText(bg::failure_self_intersections)
                                                    : "no area (winds both ways)";
    }
    return FailureText(contour.GetFailure());
}

} // namespace TVX::Mfg::AM::Shared
