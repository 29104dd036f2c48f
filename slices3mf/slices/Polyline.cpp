/*
 * Stores a contour as a list of points and answers questions about its closure, winding, area and
 * length. Area and length are computed on the first query and kept until SetPoint, SetPoints or
 * AddPoints drops them. CreatePolyline hands out a raw pointer, which its holder must give back
 * exactly once through FreePolyline or FreePolylines.
 */
#include "slices3mf/slices/Polyline.h"

#include <algorithm>
#include <cmath>

#include "foundation/DBC.h"
#include "slices3mf/slices/ContourPolygon.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Polyline"

namespace TVX::Mfg::AM::Shared {

namespace {

constexpr double kSystemTolerance = 1e-10;

// Compares x and y separately and ignores z, so points above each other coincide.
bool Coincide2D(const TVX::Math::Point3& a, const TVX::Math::Point3& b)
{
    return std::fabs(a.x - b.x) <= JOINT_TOLERANCE && std::fabs(a.y - b.y) <= JOINT_TOLERANCE;
}

} // namespace

Polyline::Polyline(Point3Vector& points, bool solid) : m_points(std::move(points)), m_solid(solid)
{
    points.clear();
}

int Polyline::GetNumberOfPoints() const
{
    return static_cast<int>(m_points.size());
}

const Point3Vector& Polyline::GetPoints() const
{
    return m_points;
}

// The index is not checked here, and the pointer dangles once the point vector is resized or
// replaced.
const TVX::Math::Point3* Polyline::GetPoint(int index) const
{
    return &m_points[static_cast<std::size_t>(index)];
}

bool Polyline::IsClosed() const
{
    // Two coinciding points enclose nothing, so at least three are needed, the last repeating the
    // first.
    if (GetNumberOfPoints() < 3) return false;
    return Coincide2D(*GetPoint(0), *GetPoint(GetNumberOfPoints() - 1));
}

bool Polyline::IsSolid() const
{
    if (m_solid) DBC_ASSERT_C(this->IsClosed(), "Open contours cannot be solid");
    return m_solid;
}

bool Polyline::IsClockwise() const
{
    DBC_PRECONDITION_C(this->IsClosed(), "Clockwise should only be queried for close polylines");
    return Utils::IsCurveClockwise(this);
}

void Polyline::SetPoint(int nIndex, const TVX::Math::Point3& point)
{
    const bool inside = nIndex >= 0 && nIndex < this->GetNumberOfPoints();
    DBC_PRECONDITION(nIndex >= 0 && nIndex < this->GetNumberOfPoints());
    if (!inside) return;
    m_points[static_cast<std::size_t>(nIndex)] = point;
    MarkNotComputed();
}

void Polyline::SetPoints(Point3Vector& points)
{
    // Empties m_points first, so the caller gets back an empty vector and not the old points.
    Point3Vector().swap(m_points);
    m_points.swap(points);
    MarkNotComputed();
}

void Polyline::AddPoints(const Point3Vector& vertices)
{
    DBC_PRECONDITION(! vertices.empty());
    if (vertices.empty()) return;
    // Drops a repeated joint point: adding B, C to A, B gives skip = 1 and a new size of 2 + 2 - 1
    // = 3, and C goes to index 2. The B already stored stays, with its own z.
    const std::size_t skip = (!m_points.empty() && Coincide2D(vertices.front(), m_points.back())) ? 1 : 0;
    const std::size_t oldCount = m_points.size();
    m_points.resize(oldCount + vertices.size() - skip);
    for (std::size_t j = 0; j + skip < vertices.size(); ++j) {
        SetPoint(static_cast<int>(oldCount + j), vertices[j + skip]);
    }
    MarkNotComputed();
}

// Leaves the kept area and length alone, since the same edges are only passed the other way.
void Polyline::Reverse()
{
    std::reverse(m_points.begin(), m_points.end());
}

double Polyline::GetArea()
{
    // The flag decides, not the sign: -1.0 is a mere placeholder, and SetArea may store a negative
    // value.
    if (!m_bAreaComputed) {
        SetArea(ComputePolylineArea(this));
        DBC_ASSERT_AS(m_area > -kSystemTolerance, "EQ_is_ge( this->GetArea(), 0.0, EQ_ask_systol )",
                      "Value must be initalized now ");
    }
    return m_area;
}

double Polyline::GetLength()
{
    if (!m_bLengthComputed) {
        SetLength(ComputePolylineLength(this));
        DBC_ASSERT_AS(m_length > -kSystemTolerance, "EQ_is_ge( m_length, 0.0, EQ_ask_systol )",
                      "Value must be initalized now ");
    }
    return m_length;
}

void Polyline::SetArea(double area)
{
    m_area = area;
    m_bAreaComputed = true;
}

void Polyline::SetLength(double length)
{
    m_length = length;
    m_bLengthComputed = true;
}

void Polyline::MarkNotComputed()
{
    m_area = -1.0;
    m_length = -1.0;
    m_bAreaComputed = false;
    m_bLengthComputed = false;
}

IPolyline* CreatePolyline(Point3Vector& points, bool solid)
{
    Polyline* pPolyline = new Polyline(points, solid);
    // An empty solid polyline is let through, because IsClosed is false without points and they
    // may be added later.
    if (solid && pPolyline->GetNumberOfPoints() > 0) {
        DBC_ASSERT_C(pPolyline->IsClosed(), "Solid contours must be closed");
    }
    return pPolyline;
}

void FreePolyline(IPolyline* pPolyline)
{
    DBC_PRECONDITION(pPolyline != nullptr);
    // Deletes through the concrete class, matching the new in CreatePolyline; any other
    // implementation of IPolyline must not come here.
    delete static_cast<Polyline*>(pPolyline);
}

void FreePolylines(PolylineVector& polylines)
{
    for (auto& pPolyline : polylines) {
        FreePolyline(pPolyline);
        // The vector keeps its length, now with null entries, so no pointer in it dangles.
        pPolyline = nullptr;
    }
}

} // namespace TVX::Mfg::AM::Shared
