#pragma once
// What a CLI writer writes, gathered and checked before the first byte: the
// layers of a contour map and a hatch map in one ascending order, and the
// extent of their points.
#include <cstdint>
#include <vector>

#include "Mfg_AM_Shared_Layer.h"

namespace TVX::Mfg::AM::Shared::Cli {

/// One layer of the file: its height and the entries of the two maps there
/// (null where a map has none). The maps keep the polylines.
struct PlannedLayer {
    double height;
    const PolylineVector* contours;
    const PolylineVector* hatches;
};

class GeometryPlan {
public:
    /// Raises 4300113 for a height or point that is not finite, a null
    /// polyline, a hatch that is not two points, and a count of layers,
    /// points or segments beyond a signed 32-bit integer. The maps must
    /// outlive the plan.
    GeometryPlan(const HeightPolylineMap& contours, const HeightPolylineMap& hatches);

    /// Ascending heights; each map's heights once.
    const std::vector<PlannedLayer>& Layers() const { return m_layers; }
    /// The smallest and largest x and y of all points (contours and
    /// hatches); all 0 when there is no point.
    double MinX() const { return m_minX; }
    double MinY() const { return m_minY; }
    double MaxX() const { return m_maxX; }
    double MaxY() const { return m_maxY; }
    /// The direction (ContourDirection) of every contour, layer by layer in
    /// the order of the maps.
    const std::vector<std::int8_t>& Directions() const { return m_directions; }

private:
    void AddLayer(double height, const PolylineVector* contours, const PolylineVector* hatches);
    /// Adds the extent of the polyline's points; returns their orientation
    /// sum (Utils::IsClockwiseSum), found in the same pass.
    double AddPoints(double height, const IPolyline* pPolyline);

    std::vector<PlannedLayer> m_layers;
    std::vector<std::int8_t> m_directions;
    bool m_bHasPoints = false;
    double m_minX = 0.0, m_minY = 0.0, m_maxX = 0.0, m_maxY = 0.0;
};

/// The CLI direction of a contour: 2 (open line) when it is not solid, 0
/// when it is closed and runs clockwise, 1 otherwise. orientationSum: the
/// one of its points (GeometryPlan::AddPoints), which for the library's own
/// polylines decides as IsClockwise would.
int ContourDirection(const IPolyline& contour, double orientationSum);

} // namespace TVX::Mfg::AM::Shared::Cli
