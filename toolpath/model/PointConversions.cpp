/*
 * Converts between 3D points and flat coordinate lists laid out as x0, y0, x1, y1. The height is
 * dropped on the way to 2D and supplied once for all points on the way back. Both 3D overloads
 * share one template, so float and double lists follow the same rules.
 */
#include "Mfg_AM_Shared_IToolpath.h"

#include <limits>

#include "foundation/DBC.h"
#include "foundation/Errors.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Toolpath"

namespace TVX::Mfg::AM::Shared {

namespace {

template <class Value>
PointVector PointsAtZ(const TVX::vector<Value>& points2D, double z)
{
    DBC_PRECONDITION(points2D.size() % 2 == 0);
    PointVector points;
    points.reserve(points2D.size() / 2);
    // Halving rounds down, so an odd list that gets past the precondition loses its last value:
    // five values give two points.
    for (std::size_t nPoint = 0; nPoint < points2D.size() / 2; ++nPoint) {
        const std::size_t nIndex2D = 2 * nPoint;
        DBC_ASSERT(nIndex2D < points2D.size());
        points.emplace_back(points2D[nIndex2D], points2D[nIndex2D + 1], z);
    }
    return points;
}

} // namespace

TVX::vector<float> ConvertTo2DPoints(const PointVector& points3D)
{
    TVX::vector<float> values;
    values.reserve(2 * points3D.size());
    for (const auto& point : points3D) {
        values.push_back(static_cast<float>(point.x));
        values.push_back(static_cast<float>(point.y));
    }
    return values;
}

PointVector ConvertTo3DPoints(const TVX::vector<float>& points2D, double z) { return PointsAtZ(points2D, z); }
PointVector ConvertTo3DPoints(const TVX::vector<double>& points2D, double z) { return PointsAtZ(points2D, z); }

TVX::vector<double> ConvertToDouble(TVX::vector<float>& values)
{
    return TVX::vector<double>(values.begin(), values.end());
}

std::uint32_t ConvertToUnit32(std::uint64_t value)
{
    // Tested before the cast, which would wrap 4294967296 to 0; 4294967295 still passes.
    if (value > std::numeric_limits<std::uint32_t>::max()) MFG_RAISE(ErrorCode::Failed, "Value exceeds max value");
    return static_cast<std::uint32_t>(value);
}

} // namespace TVX::Mfg::AM::Shared
