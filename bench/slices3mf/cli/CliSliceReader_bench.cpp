// Reading CLI slice files of 200 MB against the unavoidable work of
// producing the same result, measured in the same run:
// - ASCII against reading the file and converting every number with
//   std::from_chars, both in memory the process already holds;
// - ASCII against that and building the Point3 vector of every polyline and
//   hatch segment, both in new memory (freed memory returned to the system
//   before each run), since the result is new memory on both sides;
// - binary against reading the bytes and building the same Point3 vectors,
//   in new memory;
// - on the machine's threads, ASCII against the first baseline at half its
//   time, and binary against reading the bytes and converting every point
//   into one vector sized once, in new memory, at half its time.
// The read buffers of the baselines are allocated once, outside the runs.
// Both files are written into a temporary directory before the runs.
#include <malloc.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "BenchSupport.h"
#include "Mfg_AM_Shared_CliSliceReader.h"
#include "quorv/TemporaryDirectory.h"

namespace {

namespace S = TVX::Mfg::AM::Shared;
using BenchSupport::ManualTimer;

constexpr int kPolylinesPerLayer = 40;
constexpr int kPointsPerPolyline = 250;
constexpr int kHatchesPerLayer = 200;
constexpr double kUnits = 0.01;
const char* const kBinaryHeader = "$$HEADERSTART\n$$BINARY\n$$UNITS/0.01\n$$LAYERS/1000\n$$HEADEREND";
const int kRuns = std::getenv("BENCH_RUNS") ? std::atoi(std::getenv("BENCH_RUNS")) : 5;

template <class T>
void Put(std::string& out, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

/// Point i of a contour: a ring of radius r around (cx, cy), closed.
void RingPoint(int i, double cx, double cy, double r, float& x, float& y)
{
    const int n = i % (kPointsPerPolyline - 1);
    const double angle = 6.283185307179586 * n / (kPointsPerPolyline - 1);
    x = static_cast<float>(cx + r * std::cos(angle));
    y = static_cast<float>(cy + r * std::sin(angle));
}

std::string BinaryFile(std::size_t minimumBytes)
{
    std::string out = kBinaryHeader;
    for (int layer = 1; out.size() < minimumBytes; ++layer) {
        Put<std::uint16_t>(out, 127);
        Put<float>(out, static_cast<float>(layer * 3));
        for (int k = 0; k < kPolylinesPerLayer; ++k) {
            Put<std::uint16_t>(out, 130);
            Put<std::int32_t>(out, k);
            Put<std::int32_t>(out, 0);
            Put<std::int32_t>(out, kPointsPerPolyline);
            for (int i = 0; i < kPointsPerPolyline; ++i) {
                float x, y;
                RingPoint(i, 1000.0 * k, 500.0, 100.0 + layer % 7, x, y);
                Put<float>(out, x);
                Put<float>(out, y);
            }
        }
        Put<std::uint16_t>(out, 132);
        Put<std::int32_t>(out, 1);
        Put<std::int32_t>(out, kHatchesPerLayer);
        for (int h = 0; h < kHatchesPerLayer; ++h) {
            for (float v : {0.0f, static_cast<float>(h), 900.0f, static_cast<float>(h)}) Put<float>(out, v);
        }
    }
    return out;
}

std::string AsciiFile(std::size_t minimumBytes)
{
    std::string out = "$$HEADERSTART\n$$ASCII\n$$UNITS/0.01\n$$LAYERS/1000\n$$HEADEREND\n$$GEOMETRYSTART\n";
    char number[32];
    auto put = [&](double value) {
        const auto end = std::to_chars(number, number + sizeof number, value, std::chars_format::fixed, 3).ptr;
        out.push_back(',');
        out.append(number, end);
    };
    for (int layer = 1; out.size() < minimumBytes; ++layer) {
        out += "$$LAYER/" + std::to_string(layer * 3) + "\n";
        for (int k = 0; k < kPolylinesPerLayer / 2; ++k) {
            out += "$$POLYLINE/" + std::to_string(k) + ",1," + std::to_string(kPointsPerPolyline);
            for (int i = 0; i < kPointsPerPolyline; ++i) {
                float x, y;
                RingPoint(i, 1000.0 * k, 500.0, 100.0 + layer % 7, x, y);
                put(x);
                put(y);
            }
            out += "\n";
        }
        out += "$$HATCHES/1," + std::to_string(kHatchesPerLayer / 2);
        for (int h = 0; h < kHatchesPerLayer / 2; ++h) {
            put(0.0);
            put(h + 0.5);
            put(900.0);
            put(h + 0.5);
        }
        out += "\n";
    }
    return out;
}

/// The fixture files, written once into a temporary directory removed at exit.
struct Files {
    TVX::System::CFI::TemporaryDirectory directory{"tessshared-bench"};
    std::string binary = Write("binary.cli", BinaryFile(200u << 20));
    std::string ascii = Write("ascii.cli", AsciiFile(200u << 20));

    std::string Write(const char* name, const std::string& bytes)
    {
        const std::string path = directory.Join(name).utf8_str();
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
};

Files& TheFiles()
{
    static Files files;
    return files;
}

/// Where a run's result lands: in new memory (freed memory returned to the
/// system before the run), or in memory the process already holds, as in
/// a host that reads file after file.
enum class Memory { New, Held };

void Prepare(Memory memory)
{
    if (memory == Memory::New) malloc_trim(0);
}

/// The file's bytes, read into a buffer allocated once for all runs.
const std::vector<char>& ReadBytes(const std::string& path)
{
    static std::vector<char> bytes;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const auto size = static_cast<std::size_t>(in.tellg());
    if (bytes.size() < size) bytes.assign(size, '\1');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    bytes.resize(size);
    return bytes;
}

void Read(benchmark::State& state, const std::string& path, Memory memory)
{
    for (auto _ : state) {
        Prepare(memory);
        std::unique_ptr<S::ISliceReader> reader;
        {
            ManualTimer timer(state);
            reader = S::CreateCliReader(path);
        }
        reader->Read(S::CONTOUR_TYPE::POLYLINES);
    }
}

void BM_ReadBinaryCli(benchmark::State& state) { Read(state, TheFiles().binary, Memory::New); }
void BM_ReadAsciiCli(benchmark::State& state) { Read(state, TheFiles().ascii, Memory::New); }
void BM_ReadAsciiCliHeld(benchmark::State& state) { Read(state, TheFiles().ascii, Memory::Held); }

template <class T>
T At(const char* p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

/// A binary coordinate as the format gives it: the file value times the
/// units, rounded to single precision.
double BinaryCoordinate(float value)
{
    return static_cast<float>(kUnits * value);
}

using PointVectors = std::vector<S::Point3Vector>;

/// Runs that read path and build its polylines' point vectors with build,
/// in new memory.
void BuildPolylines(benchmark::State& state, const std::string& path,
                    void (*build)(const std::vector<char>& bytes, PointVectors& polylines))
{
    ReadBytes(path);
    for (auto _ : state) {
        Prepare(Memory::New);
        PointVectors polylines;
        ManualTimer timer(state);
        build(ReadBytes(path), polylines);
        benchmark::DoNotOptimize(polylines.data());
        timer.Stop();
    }
}

/// Walks the commands of the binary file: add(p, n, z) for the n points at
/// p of every polyline and of every hatch segment (n = 2).
template <class Add>
void WalkBinary(const std::vector<char>& bytes, Add&& add)
{
    const char* p = bytes.data() + std::strlen(kBinaryHeader);
    const char* end = bytes.data() + bytes.size();
    double z = 0.0;
    while (p + 2 <= end) {
        const auto command = At<std::uint16_t>(p);
        p += 2;
        if (command == 127) {
            z = kUnits * At<float>(p);
            p += 4;
        } else if (command == 130) {
            const auto n = static_cast<std::size_t>(At<std::int32_t>(p + 8));
            add(p + 12, n, z);
            p += 12 + 8 * n;
        } else {
            const auto n = static_cast<std::size_t>(At<std::int32_t>(p + 4));
            p += 8;
            for (std::size_t i = 0; i < n; ++i, p += 16) add(p, 2, z);
        }
    }
}

void AppendBinaryPoints(const char* p, std::size_t n, double z, S::Point3Vector& points)
{
    for (std::size_t i = 0; i < n; ++i, p += 8) {
        points.emplace_back(BinaryCoordinate(At<float>(p)), BinaryCoordinate(At<float>(p + 4)), z);
    }
}

void BuildBinary(const std::vector<char>& bytes, PointVectors& polylines)
{
    WalkBinary(bytes, [&](const char* p, std::size_t n, double z) {
        S::Point3Vector points;
        points.reserve(n);
        AppendBinaryPoints(p, n, z, points);
        polylines.push_back(std::move(points));
    });
}

/// The read and every point converted into one vector, sized once for the
/// most points the file's bytes can hold: in new memory, or in memory held,
/// the vector kept from the run before.
void ConvertBinaryPoints(benchmark::State& state, Memory memory)
{
    ReadBytes(TheFiles().binary);
    static S::Point3Vector held;
    for (auto _ : state) {
        Prepare(memory);
        S::Point3Vector fresh;
        S::Point3Vector& points = memory == Memory::Held ? held : fresh;
        points.clear();
        ManualTimer timer(state);
        const std::vector<char>& bytes = ReadBytes(TheFiles().binary);
        points.reserve(bytes.size() / 8);
        WalkBinary(bytes, [&](const char* p, std::size_t n, double z) { AppendBinaryPoints(p, n, z, points); });
        benchmark::DoNotOptimize(points.data());
        timer.Stop();
    }
}

void BM_ConvertBinaryPoints(benchmark::State& state) { ConvertBinaryPoints(state, Memory::New); }
void BM_ConvertBinaryPointsHeld(benchmark::State& state) { ConvertBinaryPoints(state, Memory::Held); }

void BM_BuildBinaryPolylines(benchmark::State& state) { BuildPolylines(state, TheFiles().binary, BuildBinary); }

void BM_ParseAsciiNumbers(benchmark::State& state)
{
    ReadBytes(TheFiles().ascii);
    for (auto _ : state) {
        ManualTimer timer(state);
        const std::vector<char>& bytes = ReadBytes(TheFiles().ascii);
        const char* p = bytes.data();
        const char* end = p + bytes.size();
        double sum = 0.0;
        while (p < end) {
            const char c = *p;
            if ((c >= '0' && c <= '9') || c == '-') {
                double value = 0.0;
                const auto result = std::from_chars(p, end, value);
                sum += value;
                p = result.ptr == p ? p + 1 : result.ptr;
            } else {
                ++p;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}

/// The numbers of a geometry value from p on, each read with from_chars
/// and passed over with the ',' after it.
double NextNumber(const char*& p, const char* end)
{
    double value = 0.0;
    p = std::from_chars(p, end, value).ptr;
    if (p < end && *p == ',') ++p;
    return value;
}

void BuildAscii(const std::vector<char>& bytes, PointVectors& polylines)
{
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    double z = 0.0;
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!eol) eol = end;
        const std::string_view line(p, static_cast<std::size_t>(eol - p));
        const std::size_t slash = line.find('/');
        const char* q = p + slash + 1;
        if (slash == std::string_view::npos) {
        } else if (line.compare(0, slash, "$$LAYER") == 0) {
            z = kUnits * NextNumber(q, eol);
        } else if (line.compare(0, slash, "$$POLYLINE") == 0) {
            NextNumber(q, eol);
            NextNumber(q, eol);
            const auto n = static_cast<std::size_t>(NextNumber(q, eol));
            S::Point3Vector points;
            points.reserve(n);
            for (std::size_t i = 0; i < n; ++i) {
                const double x = NextNumber(q, eol);
                points.emplace_back(kUnits * x, kUnits * NextNumber(q, eol), z);
            }
            polylines.push_back(std::move(points));
        } else if (line.compare(0, slash, "$$HATCHES") == 0) {
            NextNumber(q, eol);
            const auto n = static_cast<std::size_t>(NextNumber(q, eol));
            for (std::size_t i = 0; i < n; ++i) {
                S::Point3Vector segment;
                segment.reserve(2);
                for (int k = 0; k < 2; ++k) {
                    const double x = NextNumber(q, eol);
                    segment.emplace_back(kUnits * x, kUnits * NextNumber(q, eol), z);
                }
                polylines.push_back(std::move(segment));
            }
        }
        p = eol + 1;
    }
}

void BM_BuildAsciiPolylines(benchmark::State& state) { BuildPolylines(state, TheFiles().ascii, BuildAscii); }

void RegisterRuns()
{
    using benchmark::RegisterBenchmark;
    using BenchSupport::FastestOf;
    FastestOf(RegisterBenchmark("BM_BuildBinaryPolylines", BM_BuildBinaryPolylines), kRuns);
    FastestOf(RegisterBenchmark("BM_ConvertBinaryPoints", BM_ConvertBinaryPoints), kRuns);
    FastestOf(RegisterBenchmark("BM_ConvertBinaryPointsHeld", BM_ConvertBinaryPointsHeld), kRuns);
    FastestOf(RegisterBenchmark("BM_ReadBinaryCli", BM_ReadBinaryCli), kRuns);
    FastestOf(RegisterBenchmark("BM_ParseAsciiNumbers", BM_ParseAsciiNumbers), kRuns);
    FastestOf(RegisterBenchmark("BM_ReadAsciiCliHeld", BM_ReadAsciiCliHeld), kRuns);
    FastestOf(RegisterBenchmark("BM_BuildAsciiPolylines", BM_BuildAsciiPolylines), kRuns);
    FastestOf(RegisterBenchmark("BM_ReadAsciiCli", BM_ReadAsciiCli), kRuns);
}

} // namespace

int main(int argc, char** argv)
{
    // Written before any run, so no measured iteration includes it.
    TheFiles();
    // Freed memory stays with the process unless a run returns it.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    RegisterRuns();
    return BenchSupport::RunAndReport(
        argc, argv,
        {{"BM_ReadAsciiCliHeld", "BM_ParseAsciiNumbers", 1.15, false, "",
          "CLI ASCII, 200 MB, against read + from_chars (memory held)"},
         {"BM_ReadAsciiCli", "BM_BuildAsciiPolylines", 1.15, false, "",
          "CLI ASCII, 200 MB, against read + from_chars + Point3 vectors (new memory)"},
         {"BM_ReadBinaryCli", "BM_BuildBinaryPolylines", 1.15, false, "",
          "CLI binary, 200 MB, against read + Point3 vectors (new memory)"},
         {"BM_ReadAsciiCliHeld", "BM_ParseAsciiNumbers", 0.5, false, "",
          "CLI ASCII, 200 MB, machine's threads against read + from_chars on one thread"},
         {"BM_ReadBinaryCli", "BM_ConvertBinaryPoints", 0.5, false, "",
          "CLI binary, 200 MB, machine's threads against read + every point into one vector sized once (new memory)"},
         {"BM_ReadBinaryCli", "BM_ConvertBinaryPointsHeld", 0.5, false, "",
          "CLI binary, 200 MB, machine's threads against read + every point into one vector sized once (memory held)"}});
}
