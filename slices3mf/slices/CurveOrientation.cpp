// The helpers of Utils that serve slices and contours.
#include <cmath>

#include "foundation/DBC.h"
#include "Mfg_AM_Shared_Polyline.h"
#include "slices3mf/slices/CurveOrientation.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Utils"

namespace TVX::Mfg::AM::Shared::Utils {

namespace {

/// Largest z step between neighbouring points of one flat contour.
constexpr double toleranceZ = 0.1;

} // namespace

// Sums twice the signed area between each edge and the x axis, which is positive for a clockwise
// contour when y points up. The square (0,0), (0,1), (1,1), (1,0), (0,0) adds 0 + 2 + 0 + 0 = 2;
// in reverse order it gives -2. A sum at or near zero counts as not clockwise.
bool IsCurveClockwise(const IPolyline* polyline)
{
    DBC_PRECONDITION_AS(polyline != nullptr && polyline->GetNumberOfPoints() > 2 && polyline->IsClosed(),
                        "polyline->GetNumberOfPoints() > 2 && polyline->IsClosed()",
                        "Polylinewith 3 points cannot describe an area (since begin and end point are identical), "
                        "Must be filtered out earlier");
    if (polyline == nullptr) return false;
    const int n = polyline->GetNumberOfPoints();
    // Keeps GetPoint(0) and GetPoint(n - 1) below in range when there are no points.
    if (n < 2) return false;
    double sum = 0.0;
    for (int i = 0; i + 1 < n; ++i) {
        const TVX::Math::Point3& a = *polyline->GetPoint(i);
        const TVX::Math::Point3& b = *polyline->GetPoint(i + 1);
        DBC_ASSERT_AS(!(std::fabs(a.z - b.z) > toleranceZ),
                      "EQ_is_eq(polyline->GetPoint(i)->p3[2], polyline->GetPoint(i + 1)->p3[2], toleranceZ)",
                      "Points must lie in the same z-plane");
        sum += (b.x - a.x) * (a.y + b.y);
    }
    const TVX::Math::Point3& first = *polyline->GetPoint(0);
    const TVX::Math::Point3& last = *polyline->GetPoint(n - 1);
    // Covers the small gap a closed contour may have between its ends; identical ends add 0.
    sum += (first.x - last.x) * (last.y + first.y);
    return IsClockwiseSum(sum);
}

} // namespace TVX::Mfg::AM::Shared::Utils
