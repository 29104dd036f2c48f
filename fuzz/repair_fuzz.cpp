// Contour repair of one slice whose polylines are decoded from the bytes,
// with every kind of double among their coordinates (not a number,
// infinities, huge and tiny values). The repair raises nothing: any error
// is a finding, and so is a polyline it neither hands back nor releases.
//
// Layout: polylines one after the other, each a header byte h, then its
// points as x and y values (and z when h & 0x40). Points: h & 0x0F, or the
// next byte when that is 0x0F. h & 0x10 makes it solid, h & 0x20 repeats its
// first point at the end. A value is a byte t: below 0xC0 a grid value
// (t - 0x60) / 4, so that ends often meet; 0xC0 to 0xEF one of the special
// values; from 0xF0 the next 8 bytes as a raw double.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "Mfg_AM_Shared_FixPolyline.h"

using namespace TVX::Mfg::AM::Shared;

namespace {

constexpr std::size_t kMaxPolylines = 200;

const double kSpecial[] = {
    std::numeric_limits<double>::quiet_NaN(), INFINITY, -INFINITY, 1e15, -1e15, 1e8, -1e8, 1e21, -1e21,
    1e-300, -1e-300, DBL_MAX, -DBL_MAX, DBL_MIN, 4.9e-324, 1073741824.0, 2147483648.0, 4294967296.0,
    0.0005, 0.001, 0.0011, -0.001, 1e12, -1e12, 1e7, 1e-12, -0.0, 1e300, 0.1, 1.0 / 3.0, 9.2e18, 5e-7,
};

class Decoder {
public:
    Decoder(const std::uint8_t* data, std::size_t size) : m_p(data), m_end(data + size) {}
    bool AtEnd() const { return m_p == m_end; }
    std::uint8_t Byte() { return m_p == m_end ? 0 : *m_p++; }
    double Value()
    {
        const std::uint8_t t = Byte();
        if (t < 0xC0) return (static_cast<int>(t) - 0x60) / 4.0;
        if (t < 0xF0) return kSpecial[(t - 0xC0) % (sizeof kSpecial / sizeof kSpecial[0])];
        std::uint8_t raw[8] = {};
        for (auto& b : raw) b = Byte();
        double value;
        std::memcpy(&value, raw, sizeof value);
        return value;
    }

private:
    const std::uint8_t* m_p;
    const std::uint8_t* m_end;
};

class CountingLogger : public ILogger {
public:
    int Log(const char* message, std::int32_t code) override
    {
        if (!message || code != 4304706) __builtin_trap();
        return 0;
    }
};

void Measure(const PolylineVector& polylines)
{
    for (IPolyline* pPolyline : polylines) {
        pPolyline->GetArea();
        pPolyline->GetLength();
        if (pPolyline->IsClosed()) pPolyline->IsClockwise();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Decoder decoder(data, size);
    PolylineVector polylines;
    while (!decoder.AtEnd() && polylines.size() < kMaxPolylines) {
        const std::uint8_t h = decoder.Byte();
        std::size_t count = h & 0x0F;
        if (count == 0x0F) count = decoder.Byte();
        Point3Vector points;
        for (std::size_t i = 0; i < count; ++i) {
            const double x = decoder.Value();
            const double y = decoder.Value();
            const double z = (h & 0x40) ? decoder.Value() : 0.0;
            points.emplace_back(x, y, z);
        }
        if ((h & 0x20) && !points.empty()) points.push_back(points.front());
        polylines.push_back(CreatePolyline(points, (h & 0x10) != 0));
    }
    PolylineVector rejected;
    CountingLogger logger;
    PolylineFixing(polylines, rejected, &logger);
    Measure(polylines);
    Measure(rejected);
    FreePolylines(polylines);
    FreePolylines(rejected);
    return 0;
}
