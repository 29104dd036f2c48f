#pragma once
// Polylines: the contour primitive of slices. Geometric tests look at x and
// y only; z is carried along.
#include <vector>

#include "Mfg_AM_Shared_Export.h"
#include "quorv/Memory.h"
#include "ztmath/Math.h"

namespace TVX::Mfg::AM::Shared {

/// Points of a polyline, on the platform allocator.
using Point3Vector = std::vector<TVX::Math::Point3, TVX::Memory::SMAlloc<TVX::Math::Point3>>;

class IPolyline;
/// Polyline pointers, on the platform allocator. Whether the vector owns
/// them is said where one is handed over.
using PolylineVector = std::vector<IPolyline*, TVX::Memory::SMAlloc<IPolyline*>>;

/// Two 2-D points coincide when x and y each differ by at most this.
constexpr double JOINT_TOLERANCE = 0.001;

/// An ordered list of 3-D points with a solid flag. There is no virtual
/// destructor: a polyline is released with FreePolyline, never deleted
/// through this interface.
class IPolyline {
public:
    virtual int GetNumberOfPoints() const = 0;
    /// The points, for reading; they stay owned by the polyline.
    virtual const Point3Vector& GetPoints() const = 0;
    /// Address of point index; index must lie in 0 .. count - 1 (unchecked).
    virtual const TVX::Math::Point3* GetPoint(int index) const = 0;
    /// At least 3 points and first and last coincide within JOINT_TOLERANCE.
    virtual bool IsClosed() const = 0;
    /// The flag given at creation (an open solid polyline is reported).
    virtual bool IsSolid() const = 0;
    /// Utils::IsCurveClockwise of this polyline; meant for closed ones.
    virtual bool IsClockwise() const = 0;
    /// Replaces point nIndex; an index outside the points changes nothing.
    virtual void SetPoint(int nIndex, const TVX::Math::Point3& point) = 0;
    /// Takes over the storage of points, which is left empty.
    virtual void SetPoints(Point3Vector& points) = 0;
    /// Appends vertices; a first vertex that coincides with the current last
    /// point (x and y within JOINT_TOLERANCE) is dropped.
    virtual void AddPoints(const Point3Vector& vertices) = 0;
    /// Reverses the point order; area and length stay cached.
    virtual void Reverse() = 0;
    /// Enclosed x/y area, cached; 0 for an open polyline. Computing it
    /// validates the contour and can rewrite an inexactly closed one.
    virtual double GetArea() = 0;
    /// 2-D length along the points, cached.
    virtual double GetLength() = 0;

protected:
    ~IPolyline() = default;
};

/// A new polyline on the platform allocator, taking the content of points
/// (left empty). The caller owns it and releases it with FreePolyline.
TESSSHARED_API IPolyline* CreatePolyline(Point3Vector& points, bool solid);

/// Releases a polyline made by CreatePolyline; null releases nothing.
TESSSHARED_API void FreePolyline(IPolyline* pPolyline);

/// Releases every element in index order and sets it to null; the vector
/// keeps its size.
TESSSHARED_API void FreePolylines(PolylineVector& polylines);

namespace Utils {

/// True when the x/y loop of a closed polyline runs clockwise (x right, y
/// up) and encloses more than 5e-06: the sum of (x(i+1) - x(i)) * (y(i) +
/// y(i+1)) over all edges, closing edge included, must exceed 1e-05. Fewer
/// than 2 points are never clockwise. Reads only GetNumberOfPoints,
/// IsClosed and GetPoint; polyline must not be null.
TESSSHARED_API bool IsCurveClockwise(const IPolyline* polyline);

} // namespace Utils

} // namespace TVX::Mfg::AM::Shared
