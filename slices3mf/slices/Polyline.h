#pragma once
// The one implementation of IPolyline.
#include "Mfg_AM_Shared_Polyline.h"

namespace TVX::Mfg::AM::Shared {

class Polyline final : public IPolyline {
public:
    TVX_PLATFORM_NEW_DELETE

    /// Takes the content of points (left empty).
    Polyline(Point3Vector& points, bool solid);
    Polyline(const Polyline&) = delete;
    Polyline& operator=(const Polyline&) = delete;
    ~Polyline() = default;

    int GetNumberOfPoints() const override;
    const Point3Vector& GetPoints() const override;
    const TVX::Math::Point3* GetPoint(int index) const override;
    bool IsClosed() const override;
    bool IsSolid() const override;
    bool IsClockwise() const override;
    void SetPoint(int nIndex, const TVX::Math::Point3& point) override;
    void SetPoints(Point3Vector& points) override;
    void AddPoints(const Point3Vector& vertices) override;
    void Reverse() override;
    double GetArea() override;
    double GetLength() override;

    /// Store a computed value; any value, negative ones included, counts as
    /// computed until the points change.
    void SetArea(double area);
    void SetLength(double length);

private:
    void MarkNotComputed();

    Point3Vector m_points;
    bool m_solid;
    double m_length = -1.0;
    double m_area = -1.0;
    bool m_bLengthComputed = false;
    bool m_bAreaComputed = false;
};

} // namespace TVX::Mfg::AM::Shared
