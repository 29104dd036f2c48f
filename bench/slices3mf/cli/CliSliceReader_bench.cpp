// Reading CLI slice files against raw baselines over the same bytes: a
// binary file of at least 100 MB against reading its bytes into memory, an
// ASCII file of at least 50 MB against reading it and converting every
// number with std::from_chars.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "Mfg_AM_Shared_CliSliceReader.h"
#include "quorv/TemporaryDirectory.h"

namespace {

namespace S = TVX::Mfg::AM::Shared;

constexpr int kPolylinesPerLayer = 40;
constexpr int kPointsPerPolyline = 250;
constexpr int kHatchesPerLayer = 200;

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
    std::string out = "$$HEADERSTART\n$$BINARY\n$$UNITS/0.01\n$$LAYERS/1000\n$$HEADEREND";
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
    std::string binary = Write("binary.cli", BinaryFile(100u << 20));
    std::string ascii = Write("ascii.cli", AsciiFile(50u << 20));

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

/// The file in a buffer allocated for this read, as a caller that reads a
/// file allocates one; left uninitialised, since the read fills it.
std::unique_ptr<char[]> ReadBytes(const std::string& path, std::int64_t& size)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    size = static_cast<std::int64_t>(in.tellg());
    std::unique_ptr<char[]> bytes(new char[static_cast<std::size_t>(size)]);
    in.seekg(0);
    in.read(bytes.get(), size);
    return bytes;
}

void ReadAndRelease(benchmark::State& state, const std::string& path)
{
    for (auto _ : state) {
        std::unique_ptr<S::ISliceReader> reader = S::CreateCliReader(path);
        state.PauseTiming();
        reader->Read(S::CONTOUR_TYPE::POLYLINES);
        state.ResumeTiming();
    }
}

void BM_ReadBinaryCli(benchmark::State& state)
{
    ReadAndRelease(state, TheFiles().binary);
}

void BM_ReadBinaryBytes(benchmark::State& state)
{
    for (auto _ : state) {
        std::int64_t size = 0;
        auto bytes = ReadBytes(TheFiles().binary, size);
        benchmark::DoNotOptimize(bytes.get()[size - 1]);
    }
}

void BM_ReadAsciiCli(benchmark::State& state)
{
    ReadAndRelease(state, TheFiles().ascii);
}

void BM_ParseAsciiNumbers(benchmark::State& state)
{
    for (auto _ : state) {
        std::int64_t size = 0;
        auto bytes = ReadBytes(TheFiles().ascii, size);
        const char* p = bytes.get();
        const char* end = p + size;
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

BENCHMARK(BM_ReadBinaryCli)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBinaryBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAsciiCli)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAsciiNumbers)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Written before any run, so no measured iteration includes it.
    TheFiles();
    return BenchSupport::RunAndReport(argc, argv,
                                      {{"BM_ReadBinaryCli", "BM_ReadBinaryBytes", 3.0, false, ""},
                                       {"BM_ReadAsciiCli", "BM_ParseAsciiNumbers", 3.0, false, ""}});
}
