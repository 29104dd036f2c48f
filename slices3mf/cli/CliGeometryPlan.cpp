/*
 * Merges the contour and hatch maps into one ascending list of layers and checks their polylines
 * on the way, so that bad input raises while the plan is being built. The constructor walks both
 * maps side by side and hands each height to AddLayer, which passes every polyline through
 * AddPoints. That one pass checks the points, widens the extent shared by all layers and gives the
 * orientation sum from which ContourDirection picks a contour's direction code. The layers point
 * into the maps' lists instead of copying them.
 */
#include "slices3mf/cli/CliGeometryPlan.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "foundation/Errors.h"
#include "slices3mf/cli/CliPrefetch.h"
#include "slices3mf/slices/CurveOrientation.h"
#include "slices3mf/slices/Polyline.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_CliSliceWriter"

namespace TVX::Mfg::AM::Shared::Cli {

namespace {

constexpr std::size_t kMostCount = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

void CheckCount(std::size_t count, const char* what, double height)
{
    if (count > kMostCount) MFG_RAISE(ErrorCode::Failed, "Too many %s at height %.17g for a CLI file", what, height);
}

} // namespace

GeometryPlan::GeometryPlan(const HeightPolylineMap& contours, const HeightPolylineMap& hatches)
{
    auto contour = contours.begin();
    auto hatch = hatches.begin();
    while (contour != contours.end() || hatch != hatches.end()) {
        // Equal heights share one layer. With contours at 1.0 and 2.0 and hatches at 2.0 and 3.0,
        // the first turn takes the contours alone, the second both, the third the hatches alone.
        const bool bContour = hatch == hatches.end() || (contour != contours.end() && contour->first <= hatch->first);
        const bool bHatch = contour == contours.end() || (hatch != hatches.end() && hatch->first <= contour->first);
        const double height = bContour ? contour->first : hatch->first;
        AddLayer(height, bContour ? &(contour++)->second : nullptr, bHatch ? &(hatch++)->second : nullptr);
    }
    if (m_layers.size() > kMostCount) MFG_RAISE(ErrorCode::Failed, "Too many layers for a CLI file");
}

void GeometryPlan::AddLayer(double height, const PolylineVector* contours, const PolylineVector* hatches)
{
    if (!std::isfinite(height)) MFG_RAISE(ErrorCode::Failed, "Layer height %g is not a finite number", height);
    if (contours) {
        for (std::size_t i = 0; i < contours->size(); ++i) {
            FetchAhead(*contours, i);
            const IPolyline* pContour = (*contours)[i];
            // AddPoints has to come first: it refuses a null pointer, which the next line
            // dereferences.
            const double orientationSum = AddPoints(height, pContour);
            m_directions.push_back(static_cast<std::int8_t>(ContourDirection(*pContour, orientationSum)));
        }
    }
    if (hatches) {
        CheckCount(hatches->size(), "hatch segments", height);
        for (std::size_t i = 0; i < hatches->size(); ++i) {
            FetchAhead(*hatches, i);
            const IPolyline* pHatch = (*hatches)[i];
            AddPoints(height, pHatch);
            if (pHatch->GetNumberOfPoints() != 2) {
                MFG_RAISE(ErrorCode::Failed, "A hatch segment at height %.17g has %d points, not 2", height,
                          pHatch->GetNumberOfPoints());
            }
        }
    }
    // An entry with an empty list still makes a layer; its pointer is then not null.
    m_layers.push_back({height, contours, hatches});
}

double GeometryPlan::AddPoints(double height, const IPolyline* pPolyline)
{
    if (!pPolyline) MFG_RAISE(ErrorCode::Failed, "A polyline at height %.17g is null", height);
    const Point3Vector& points = pPolyline->GetPoints();
    CheckCount(points.size(), "points in a polyline", height);
    if (points.empty()) return 0.0;
    // The first point seeds the extent. Starting from the zeros of the members instead, x values
    // from 5 to 9 would give a minimum of 0.
    if (!m_bHasPoints) {
        m_minX = m_maxX = points.front().x;
        m_minY = m_maxY = points.front().y;
        m_bHasPoints = true;
    }
    // Comparisons pass over NaN; any point that is not finite is refused
    // once the loop is done.
    bool bFinite = true;
    double minX = m_minX, maxX = m_maxX, minY = m_minY, maxY = m_maxY;
    // The orientation sum edge by edge in point order, as the winding test
    // adds it, so that the points are read once.
    double orientationSum = 0.0;
    const TVX::Math::Point3* previous = points.data();
    for (const TVX::Math::Point3& point : points) {
        bFinite &= static_cast<int>(std::isfinite(point.x)) & static_cast<int>(std::isfinite(point.y));
        minX = point.x < minX ? point.x : minX;
        maxX = point.x > maxX ? point.x : maxX;
        minY = point.y < minY ? point.y : minY;
        maxY = point.y > maxY ? point.y : maxY;
        // The address test skips the first point, which has no edge before it. The square (0,0),
        // (1,0), (1,1), (0,1) runs counterclockwise and adds 0, 0 and -2 here: twice its area,
        // with a minus sign.
        if (&point != previous) orientationSum += (point.x - previous->x) * (previous->y + point.y);
        previous = &point;
    }
    const TVX::Math::Point3& first = points.front();
    // The closing edge, from the last point back to the first; it adds 0 when the last point
    // repeats the first.
    orientationSum += (first.x - previous->x) * (previous->y + first.y);
    m_minX = minX;
    m_maxX = maxX;
    m_minY = minY;
    m_maxY = maxY;
    if (!bFinite) MFG_RAISE(ErrorCode::Failed, "A point at height %.17g is not finite", height);
    return orientationSum;
}

int ContourDirection(const IPolyline& contour, double orientationSum)
{
    // The order of the tests matters: a contour that is not solid gives 2 even when closed, and an
    // open solid one gives 1 without its winding being looked at.
    if (!contour.IsSolid()) return 2;
    if (!contour.IsClosed()) return 1;
    // The library's own polylines wind as their orientation sum says; a
    // host's own kind is asked.
    const bool bClockwise = dynamic_cast<const Polyline*>(&contour) ? Utils::IsClockwiseSum(orientationSum)
                                                                     : contour.IsClockwise();
    return bClockwise ? 0 : 1;
}

} // namespace TVX::Mfg::AM::Shared::Cli
