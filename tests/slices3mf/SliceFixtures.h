#pragma once
// Fixture builders for slice tests: polylines from coordinate lists and
// CLI files, ASCII and binary.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Mfg_AM_Shared_Layer.h"
#include "Mfg_AM_Shared_Polyline.h"
#include "TestSupport.h"

namespace SliceFixtures {

namespace S = TVX::Mfg::AM::Shared;

struct FreePolylineDeleter {
    void operator()(S::IPolyline* p) const { S::FreePolyline(p); }
};
using PolylinePtr = std::unique_ptr<S::IPolyline, FreePolylineDeleter>;

inline S::Point3Vector Points(std::initializer_list<std::pair<double, double>> xy, double z = 0.0)
{
    S::Point3Vector points;
    for (const auto& p : xy) points.emplace_back(p.first, p.second, z);
    return points;
}

inline PolylinePtr MakePolyline(std::initializer_list<std::pair<double, double>> xy, bool solid = true, double z = 0.0)
{
    S::Point3Vector points = Points(xy, z);
    return PolylinePtr(S::CreatePolyline(points, solid));
}

/// A polyline made of points.
inline PolylinePtr Own(S::Point3Vector points, bool solid = true)
{
    return PolylinePtr(S::CreatePolyline(points, solid));
}

/// A closed axis-parallel square, clockwise (x right, y up) unless ccw.
inline S::Point3Vector Square(double x0, double y0, double side, bool ccw = false, double z = 0.0)
{
    const double x1 = x0 + side, y1 = y0 + side;
    if (ccw) return Points({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}, z);
    return Points({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}}, z);
}

/// Releases every polyline of a map's vectors.
template <class Map>
void ReleaseAll(Map map)
{
    for (auto& entry : map) S::FreePolylines(entry.second);
}

/// The points of every polyline at each height, then releases them.
inline std::map<double, std::vector<S::Point3Vector>> TakePoints(S::HeightPolylineMap map)
{
    std::map<double, std::vector<S::Point3Vector>> points;
    for (auto& [height, polylines] : map) {
        auto& out = points[height];
        for (auto* p : polylines) out.push_back(p->GetPoints());
        S::FreePolylines(polylines);
    }
    return points;
}

/// An ASCII CLI file: the header lines between "$$HEADERSTART"/"$$ASCII" and
/// "$$HEADEREND", then "$$GEOMETRYSTART" and the geometry lines.
inline std::string AsciiCli(const std::vector<std::string>& header, const std::vector<std::string>& geometry,
                            const std::string& eol = "\n")
{
    std::string text = "$$HEADERSTART" + eol + "$$ASCII" + eol;
    for (const auto& line : header) text += line + eol;
    text += "$$HEADEREND" + eol + "$$GEOMETRYSTART" + eol;
    for (const auto& line : geometry) text += line + eol;
    return text;
}

/// A binary CLI file: a text header, then commands written one by one.
class BinaryCli {
public:
    /// moreHeader: further header lines, before "$$HEADEREND".
    explicit BinaryCli(const std::string& units = "1", const std::string& layers = "1",
                       const std::vector<std::string>& moreHeader = {})
    {
        m_bytes.text("$$HEADERSTART\n$$BINARY\n$$UNITS/" + units + "\n$$LAYERS/" + layers + "\n");
        for (const auto& line : moreHeader) m_bytes.text(line + "\n");
        m_bytes.text("$$HEADEREND");
    }
    BinaryCli& LayerLong(float z) { m_bytes.u16(127).f32(z); return *this; }
    BinaryCli& LayerShort(std::uint16_t z) { m_bytes.u16(128).u16(z); return *this; }
    BinaryCli& PolylineLong(const std::vector<std::pair<float, float>>& xy, std::int32_t dir = 1)
    {
        m_bytes.u16(130).i32(1).i32(dir).i32(static_cast<std::int32_t>(xy.size()));
        for (const auto& p : xy) m_bytes.f32(p.first).f32(p.second);
        return *this;
    }
    BinaryCli& PolylineShort(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& xy)
    {
        m_bytes.u16(129).u16(1).u16(1).u16(static_cast<std::uint16_t>(xy.size()));
        for (const auto& p : xy) m_bytes.u16(p.first).u16(p.second);
        return *this;
    }
    /// Segments as (x1, y1, x2, y2).
    BinaryCli& HatchesLong(const std::vector<std::vector<float>>& segments)
    {
        m_bytes.u16(132).i32(1).i32(static_cast<std::int32_t>(segments.size()));
        for (const auto& s : segments) m_bytes.f32(s[0]).f32(s[1]).f32(s[2]).f32(s[3]);
        return *this;
    }
    BinaryCli& HatchesShort(const std::vector<std::vector<std::uint16_t>>& segments)
    {
        m_bytes.u16(131).u16(1).u16(static_cast<std::uint16_t>(segments.size()));
        for (const auto& s : segments) m_bytes.u16(s[0]).u16(s[1]).u16(s[2]).u16(s[3]);
        return *this;
    }
    /// Further raw bytes (hostile commands).
    TestSupport::Bytes& Raw() { return m_bytes; }
    const std::string& str() const { return m_bytes.str(); }

private:
    TestSupport::Bytes m_bytes;
};

} // namespace SliceFixtures
