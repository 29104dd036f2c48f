// Writing CLI slice files against the unavoidable work of producing the
// same file, measured in the same run:
// - ASCII (200 MB by default) against formatting the same file values with
//   std::to_chars, with the same command text, into one buffer, written
//   with one write and made durable (flushed and renamed into place);
// - binary, of the same layers, against narrowing every length over the
//   units to 32 bits into one buffer, with one durable write.
// The geometry holds lengths made from file values of three decimals, as a
// reader gives them. The ASCII baseline is handed those file values, so it
// neither divides by the units nor looks for the shortest text; the binary
// one divides, as a file value of a length needs. The buffer is allocated
// once, outside the runs; every run replaces the file of the run before it. BENCH_CLI_MB sets the size of the
// ASCII file (smoke runs use a few MB), BENCH_RUNS the runs per benchmark.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Mfg_AM_Shared_CliSliceWriter.h"
#include "quorv/ReplacementFile.h"
#include "quorv/TemporaryDirectory.h"

namespace {

namespace S = TVX::Mfg::AM::Shared;
using BenchSupport::ManualTimer;

constexpr int kPolylinesPerLayer = 20;
constexpr int kPointsPerPolyline = 250;
constexpr int kHatchesPerLayer = 100;
constexpr double kUnits = 0.01;
const int kRuns = std::getenv("BENCH_RUNS") ? std::atoi(std::getenv("BENCH_RUNS")) : 5;
const std::size_t kAsciiBytes =
    (std::getenv("BENCH_CLI_MB") ? std::strtoull(std::getenv("BENCH_CLI_MB"), nullptr, 10) : 200u) << 20;
/// About the bytes of one ASCII layer, to size the geometry.
constexpr std::size_t kAsciiLayerBytes = kPolylinesPerLayer * kPointsPerPolyline * 16 + kHatchesPerLayer * 30;

/// Layers of rings and hatch lines, made once, and the file values of
/// their heights and coordinates in the order of the file.
struct Geometry {
    S::HeightPolylineMap contours;
    S::HeightPolylineMap hatches;
    std::vector<double> fileValues;
    TVX::System::CFI::TemporaryDirectory directory{"tessshared-bench"};
    std::string path = directory.Join("slices.cli").utf8_str();

    Geometry()
    {
        const int layers = static_cast<int>(kAsciiBytes / kAsciiLayerBytes) + 1;
        for (int layer = 1; layer <= layers; ++layer) {
            const double z = Length(layer * 3.0);
            for (int k = 0; k < kPolylinesPerLayer; ++k) {
                contours[z].push_back(Ring(1000.0 * k, 500.0, 100.0 + layer % 7 + k * 0.37, z));
            }
            for (int h = 0; h < kHatchesPerLayer; ++h) hatches[z].push_back(Segment(0.0, h + 0.5, 900.0, h + 0.5, z));
        }
    }
    /// A length as a reader gives it: a file value of three decimals times
    /// the units.
    double Length(double value)
    {
        fileValues.push_back(std::round(value * 1000.0) / 1000.0);
        return kUnits * fileValues.back();
    }
    S::IPolyline* Ring(double cx, double cy, double r, double z)
    {
        S::Point3Vector points;
        points.reserve(kPointsPerPolyline);
        for (int i = 0; i < kPointsPerPolyline; ++i) {
            const double angle = 6.283185307179586 * (i % (kPointsPerPolyline - 1)) / (kPointsPerPolyline - 1);
            const double x = Length(cx + r * std::cos(angle));
            points.emplace_back(x, Length(cy + r * std::sin(angle)), z);
        }
        return S::CreatePolyline(points, true);
    }
    S::IPolyline* Segment(double x1, double y1, double x2, double y2, double z)
    {
        S::Point3Vector points;
        points.reserve(2);
        const double x = Length(x1);
        points.emplace_back(x, Length(y1), z);
        const double xEnd = Length(x2);
        points.emplace_back(xEnd, Length(y2), z);
        return S::CreatePolyline(points, false);
    }
    ~Geometry()
    {
        for (auto& entry : contours) S::FreePolylines(entry.second);
        for (auto& entry : hatches) S::FreePolylines(entry.second);
    }
};

Geometry& TheGeometry()
{
    static Geometry geometry;
    return geometry;
}

/// The baselines' buffer, allocated once and large enough for either file:
/// every file value's text and its comma, and room for the command text.
std::vector<char>& Buffer()
{
    static std::vector<char> buffer = [] {
        const Geometry& g = TheGeometry();
        std::size_t bytes = 1u << 20;
        char text[32];
        for (const double value : g.fileValues) bytes += static_cast<std::size_t>(std::to_chars(text, text + 32, value).ptr - text) + 1;
        bytes += 64 * (g.contours.size() * (kPolylinesPerLayer + 2));
        return std::vector<char>(bytes, '\1');
    }();
    return buffer;
}

/// buffer's first n bytes written once as the file at path, made durable
/// and put in place as the writer's file is.
void WriteDurably(const std::string& path, const std::vector<char>& buffer, std::size_t n)
{
    TVX::System::CFI::ReplacementFile file(path, TVX::System::CFI::LinkAtTarget::Follow);
    if (!file.Write(buffer.data(), n) || !file.Commit()) std::abort();
}

void BM_WriteAsciiCli(benchmark::State& state)
{
    Geometry& g = TheGeometry();
    for (auto _ : state) {
        ManualTimer timer(state);
        S::WriteCliFile(g.path, g.contours, g.hatches, kUnits, S::CliEncoding::Ascii);
    }
}

void BM_WriteBinaryCli(benchmark::State& state)
{
    Geometry& g = TheGeometry();
    for (auto _ : state) {
        ManualTimer timer(state);
        S::WriteCliFile(g.path, g.contours, g.hatches, kUnits, S::CliEncoding::Binary);
    }
}

char* Text(char* p, const char* text)
{
    const std::size_t n = std::strlen(text);
    std::memcpy(p, text, n);
    return p + n;
}

char* Number(char* p, double value)
{
    return std::to_chars(p, p + 32, value).ptr;
}

char* Integer(char* p, long long value)
{
    return std::to_chars(p, p + 24, value).ptr;
}

void BM_FormatAsciiNumbers(benchmark::State& state)
{
    Geometry& g = TheGeometry();
    std::vector<char>& buffer = Buffer();
    for (auto _ : state) {
        ManualTimer timer(state);
        const double* value = g.fileValues.data();
        char* p = Text(buffer.data(), "$$HEADERSTART\n$$ASCII\n$$UNITS/0.01\n$$HEADEREND\n$$GEOMETRYSTART\n");
        auto hatches = g.hatches.begin();
        for (const auto& entry : g.contours) {
            p = Number(Text(p, "$$LAYER/"), *value++);
            *p++ = '\n';
            for (const S::IPolyline* pContour : entry.second) {
                p = Integer(Text(p, "$$POLYLINE/1,1,"), pContour->GetNumberOfPoints());
                for (int n = 2 * pContour->GetNumberOfPoints(); n > 0; --n) {
                    *p++ = ',';
                    p = Number(p, *value++);
                }
                *p++ = '\n';
            }
            p = Integer(Text(p, "$$HATCHES/1,"), static_cast<long long>(hatches->second.size()));
            for (std::size_t n = 4 * (hatches++)->second.size(); n > 0; --n) {
                *p++ = ',';
                p = Number(p, *value++);
            }
            *p++ = '\n';
        }
        p = Text(p, "$$GEOMETRYEND\n");
        WriteDurably(g.path, buffer, static_cast<std::size_t>(p - buffer.data()));
    }
}

char* U16(char* p, std::uint16_t value)
{
    std::memcpy(p, &value, 2);
    return p + 2;
}

char* I32(char* p, std::int32_t value)
{
    std::memcpy(p, &value, 4);
    return p + 4;
}

char* F32(char* p, double length)
{
    const float narrowed = static_cast<float>(length / kUnits);
    std::memcpy(p, &narrowed, 4);
    return p + 4;
}

char* Points(char* p, const S::IPolyline& polyline)
{
    for (const auto& point : polyline.GetPoints()) p = F32(F32(p, point.x), point.y);
    return p;
}

void BM_NarrowBinaryNumbers(benchmark::State& state)
{
    Geometry& g = TheGeometry();
    std::vector<char>& buffer = Buffer();
    for (auto _ : state) {
        ManualTimer timer(state);
        char* p = Text(buffer.data(), "$$HEADERSTART\n$$BINARY\n$$UNITS/0.01\n$$HEADEREND");
        auto hatches = g.hatches.begin();
        for (const auto& [height, contours] : g.contours) {
            p = F32(U16(p, 127), height);
            for (const S::IPolyline* pContour : contours) {
                p = Points(I32(I32(I32(U16(p, 130), 1), 1), pContour->GetNumberOfPoints()), *pContour);
            }
            p = I32(I32(U16(p, 132), 1), static_cast<std::int32_t>(hatches->second.size()));
            for (const S::IPolyline* pHatch : (hatches++)->second) p = Points(p, *pHatch);
        }
        WriteDurably(g.path, buffer, static_cast<std::size_t>(p - buffer.data()));
    }
}

void RegisterRuns()
{
    using benchmark::RegisterBenchmark;
    using BenchSupport::FastestOf;
    FastestOf(RegisterBenchmark("BM_FormatAsciiNumbers", BM_FormatAsciiNumbers), kRuns);
    FastestOf(RegisterBenchmark("BM_WriteAsciiCli", BM_WriteAsciiCli), kRuns);
    FastestOf(RegisterBenchmark("BM_NarrowBinaryNumbers", BM_NarrowBinaryNumbers), kRuns);
    FastestOf(RegisterBenchmark("BM_WriteBinaryCli", BM_WriteBinaryCli), kRuns);
}

} // namespace

int main(int argc, char** argv)
{
    // Made before any run, so no measured iteration includes it.
    TheGeometry();
    Buffer();
    RegisterRuns();
    return BenchSupport::RunAndReport(
        argc, argv,
        {{"BM_WriteAsciiCli", "BM_FormatAsciiNumbers", 1.2, false, "",
          "CLI ASCII write against to_chars into one buffer + one durable write"},
         {"BM_WriteBinaryCli", "BM_NarrowBinaryNumbers", 1.2, false, "",
          "CLI binary write against narrowing into one buffer + one durable write"}});
}
