/*
 * Writes a geometry plan as binary CLI commands, layer by layer, into the output's buffer. Fixed
 * fields are put down byte by byte through small helpers that return the position after what they
 * wrote, so calls chain. Points follow in batches as large as the output grants, converted by the
 * file scale directly into the reserved bytes.
 */
#include "slices3mf/cli/CliBinaryEncoder.h"

#include <cstdint>
#include <cstring>

#include "slices3mf/cli/CliPrefetch.h"

namespace TVX::Mfg::AM::Shared::Cli {

namespace {

constexpr std::uint16_t kLayerLong = 127;
constexpr std::uint16_t kPolylineLong = 130;
constexpr std::uint16_t kHatchesLong = 132;

char* PutU16(char* out, std::uint16_t value)
{
    out[0] = static_cast<char>(value & 0xFF);
    out[1] = static_cast<char>(value >> 8);
    return out + 2;
}

char* PutU32(char* out, std::uint32_t value)
{
    // Shifting makes the byte order independent of the machine: 0x12345678 becomes 78 56 34 12.
    for (int n = 0; n < 4; ++n) out[n] = static_cast<char>((value >> (8 * n)) & 0xFF);
    return out + 4;
}

char* PutI32(char* out, std::int64_t value)
{
    // Only the low 32 bits are kept, so counts must fit a signed 32-bit integer.
    return PutU32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
}

char* PutF32(char* out, float value)
{
    std::uint32_t bits;
    // Copies the bit pattern rather than the numeric value: 1.0f gives 0x3F800000, written 00 00
    // 80 3F.
    std::memcpy(&bits, &value, sizeof bits);
    return PutU32(out, bits);
}

void WritePolyline(CliOutput& out, const IPolyline& polyline, int direction, const FileScale& scale)
{
    const Point3Vector& points = polyline.GetPoints();
    // 14 bytes: the 2-byte index and three 4-byte integers.
    char* p = PutU16(out.Reserve(14), kPolylineLong);
    p = PutI32(p, 1);
    p = PutI32(p, direction);
    out.Advance(PutI32(p, static_cast<std::int64_t>(points.size())));
    const TVX::Math::Point3* point = points.data();
    for (std::size_t left = points.size(); left > 0;) {
        char* bytes;
        // The grant n may be smaller than what is left, hence the loop; it must be at least 1 for
        // the loop to end.
        const std::size_t n = out.ReserveItems(8, left, bytes);
        scale.PutBinaryPoints(point, n, bytes);
        out.Advance(bytes + 8 * n);
        point += n;
        left -= n;
    }
}

void WriteHatches(CliOutput& out, const PolylineVector& hatches, const FileScale& scale)
{
    char* p = PutU16(out.Reserve(10), kHatchesLong);
    p = PutI32(p, 1);
    out.Advance(PutI32(p, static_cast<std::int64_t>(hatches.size())));
    for (std::size_t first = 0; first < hatches.size();) {
        char* bytes;
        const std::size_t n = out.ReserveItems(16, hatches.size() - first, bytes);
        for (std::size_t i = first; i < first + n; ++i) {
            FetchAhead(hatches, i);
            scale.PutBinaryPoints(hatches[i]->GetPoints().data(), 2, bytes);
            bytes += 16;
        }
        // One Advance covers the whole batch, since bytes has moved 16 per segment, two points of
        // two 4-byte floats.
        out.Advance(bytes);
        first += n;
    }
}

} // namespace

void WriteBinaryGeometry(CliOutput& out, const GeometryPlan& plan, const FileScale& scale)
{
    // Shared by all layers and stepped once per contour, in the order the contours are written.
    const std::int8_t* direction = plan.Directions().data();
    for (const PlannedLayer& layer : plan.Layers()) {
        char* p = PutU16(out.Reserve(6), kLayerLong);
        out.Advance(PutF32(p, scale.BinaryHeight(layer.height)));
        if (layer.contours) {
            for (const IPolyline* pContour : *layer.contours) WritePolyline(out, *pContour, *direction++, scale);
        }
        if (layer.hatches && !layer.hatches->empty()) WriteHatches(out, *layer.hatches, scale);
    }
}

} // namespace TVX::Mfg::AM::Shared::Cli
