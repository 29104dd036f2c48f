#pragma once
// Joining the open pieces of a slice into closed contours.
#include <cmath>

#include "Mfg_AM_Shared_Polyline.h"

namespace TVX::Mfg::AM::Shared {

namespace Repair {

/// A piece end in the x/y plane.
struct Point2D {
    double x;
    double y;
};

/// The point at index of polyline, in the x/y plane.
Point2D GetPoint2D(const IPolyline* polyline, int index);
inline Point2D GetStartPoint(const IPolyline* polyline) { return GetPoint2D(polyline, 0); }
inline Point2D GetEndPoint(const IPolyline* polyline) { return GetPoint2D(polyline, polyline->GetNumberOfPoints() - 1); }

/// Two ends meet when x and y each differ by at most JOINT_TOLERANCE (both
/// comparisons inclusive); a coordinate that is not a number meets nothing.
inline bool IsEqual(const Point2D& a, const Point2D& b)
{
    return std::fabs(a.x - b.x) <= JOINT_TOLERANCE && std::fabs(a.y - b.y) <= JOINT_TOLERANCE;
}

} // namespace Repair

/// Joins open pieces whose ends meet (x and y within JOINT_TOLERANCE) into
/// new solid closed polylines, appended to closed in the order their chains
/// close. Ends pair in list order: each end goes to the earliest joint that
/// still waits for a second piece, else it starts a joint; where more than
/// two ends meet, they pair two by two. A piece with an end that meets
/// nothing is dangling. Each chain starts at a paired joint, in creation
/// order, and follows the joints until it comes back round.
/// open: in, the open pieces (owned); out, the pieces that could not be
/// closed, in their order. The pieces of closed chains and the dangling ones
/// are released. An end with a coordinate beyond 1e12 or not a number meets
/// nothing.
void ConnectOpenPolylines(PolylineVector& open, PolylineVector& closed);

} // namespace TVX::Mfg::AM::Shared
