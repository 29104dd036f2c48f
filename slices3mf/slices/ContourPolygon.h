#pragma once
// Contour polygons: the 2-D polygon view of a closed polyline, its validity
// check and correction, containment, and the nesting of a slice's contours
// into a containment tree oriented by depth.
//
// Orientation words mean x pointing right and y pointing up. A valid
// contour's polygon always runs clockwise (the convention of the polygon
// type); whether its polyline did is kept in IsClockwise.
#include <memory>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <boost/geometry/index/rtree.hpp>

#include "Mfg_AM_Shared_Polyline.h"

namespace TVX::Mfg::AM::Shared {

using ContourPoint = boost::geometry::model::d2::point_xy<double>;
/// Clockwise, closed rings: the first point is repeated at the end.
using ContourRing = boost::geometry::model::polygon<ContourPoint>;
using ContourBox = boost::geometry::model::box<ContourPoint>;

class ContourPolygon;
/// Non-owning contour pointers, on the platform allocator.
using ContourPolygonVector = std::vector<ContourPolygon*, TVX::Memory::SMAlloc<ContourPolygon*>>;
/// Owning contour pointers.
using ContourPolygonList = std::vector<std::unique_ptr<ContourPolygon>>;

/// Largest z difference from the first point within one contour.
constexpr double TOLERANCE_Z = 0.1;

class ContourPolygon {
public:
    /// Builds the polygon from polyline (not owned, must outlive this) and,
    /// for a closed polyline, checks and corrects it (see CheckAndCorrect).
    /// An open polyline gives a valid contour without a box.
    explicit ContourPolygon(IPolyline* polyline);
    ~ContourPolygon();
    ContourPolygon(const ContourPolygon&) = delete;
    ContourPolygon& operator=(const ContourPolygon&) = delete;

    /// True when innerContour's box lies strictly inside this box (margin
    /// 1e-10 on every side) and its first point lies strictly inside this
    /// exterior ring (a point on the boundary is outside). A contour without
    /// a box contains nothing and is in nothing.
    bool Contains(const ContourPolygon* innerContour) const;
    /// Reverses the polyline's point order; the polygon is not changed.
    void ReversePolyline();

    IPolyline* GetPolyline() const { return m_polyline; }
    const ContourRing& GetPolygon() const { return m_polygon; }
    /// Envelope of the exterior ring; all zero when HasBox is false.
    const ContourBox& GetBox() const { return m_box; }
    /// Set for a valid contour built from a closed polyline.
    bool HasBox() const { return m_bHasBox; }
    /// (max y - min y) * (max x - min x) of the box.
    double GetBoxArea() const;
    /// False when the polyline ran counter-clockwise and the polygon was
    /// reversed; true otherwise (also for an invalid contour).
    bool IsClockwise() const { return m_isClockwise; }
    bool IsValid() const { return m_isValid; }
    /// What the last validity check found: no_failure for a valid or an
    /// open contour.
    boost::geometry::validity_failure_type GetFailure() const { return m_failure; }

    /// The contours directly inside this one, in insertion order; not owned.
    const ContourPolygonVector& GetChildren() const { return m_children; }
    /// Appends a direct child.
    void AddChild(ContourPolygon* child);
    /// The first child, in insertion order, that Contains contour; null when
    /// none does. Candidates are found through a box index once there are
    /// more than a few children.
    ContourPolygon* FindChildContaining(const ContourPolygon* contour) const;

private:
    using BoxEntry = std::pair<ContourBox, std::size_t>;
    using BoxIndex = boost::geometry::index::rtree<BoxEntry, boost::geometry::index::quadratic<16>>;

    void Init();
    /// Validity by Boost.Geometry. A counter-clockwise contour is reversed
    /// (IsClockwise becomes false); an inexactly closed one is cleaned of
    /// spikes and closed exactly, and its polyline is rewritten when
    /// cleaning removed points. Whatever was corrected is checked again; a
    /// self-intersecting contour stays invalid.
    bool CheckAndCorrect();
    bool Accept();
    bool IsBoxStrictlyInside(const ContourPolygon& inner) const;

    IPolyline* m_polyline;
    ContourRing m_polygon;
    ContourBox m_box;
    bool m_bHasBox = false;
    bool m_isClockwise = true;
    bool m_isValid = true;
    boost::geometry::validity_failure_type m_failure = boost::geometry::no_failure;
    ContourPolygonVector m_children;
    std::unique_ptr<BoxIndex> m_childIndex;
};

/// A contour polygon for each closed polyline, the valid ones ordered by
/// decreasing box area (equal areas in input order). The polylines of
/// invalid contours are appended to rejected and leave polylines, which
/// otherwise keeps its order. Nothing is released.
ContourPolygonList BuildContourPolygons(PolylineVector& polylines, PolylineVector& rejected);

/// Nests the valid contours of polylines into a containment tree and orients
/// each polyline by its depth: depth 1 (outermost) counter-clockwise, depth
/// 2 clockwise, and so on. A contour goes under the last root that contains
/// it, then down through the first child that contains it at each level.
/// Invalid contours go to rejected as in BuildContourPolygons. roots holds
/// the tree's roots while the call runs; the contour polygons live only for
/// this call, so roots is emptied on entry and left empty. Roots and children
/// are searched through box indexes, and nesting depth is not limited by the
/// stack.
void NestAndOrientContours(ContourPolygonVector& roots, PolylineVector& polylines, PolylineVector& rejected);

/// For each polyline of list in order, erases its first occurrence from
/// vector, keeping the order of the rest (one pass, not one erase each).
/// With release, every polyline of list is then released and list emptied.
void RemovePolylines(PolylineVector& list, PolylineVector& vector, bool release);

/// The x/y area of a closed polyline (0 for an open one). Builds a contour
/// polygon, so an inexactly closed contour can be rewritten first. An
/// invalid contour can give a negative value.
double ComputePolylineArea(IPolyline* pPolyline);
/// The 2-D length along the points, without a closing segment.
double ComputePolylineLength(IPolyline* pPolyline);

} // namespace TVX::Mfg::AM::Shared
