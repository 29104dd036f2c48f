// WZA job files at scale: a generated job of 1,000 layers of 1,000
// sequences of 20 points (about 190 MB), read, opened, loaded layer by layer
// and written, each against a raw baseline measured in the same run.
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Mfg_AM_Shared_IToolpathFileWza.h"
#include "toolpath/model/ToolPath.h"
#include "quorv/TemporaryDirectory.h"

namespace {

using namespace TVX::Mfg::AM::Shared;

constexpr std::uint32_t kLayers = 1000;
constexpr std::uint32_t kSequences = 1000;
constexpr std::uint32_t kPoints = 20;
// "WRZ", word, length, 'S' 'P' 'F' with singles, code and count, points.
constexpr std::size_t kBlockBytes = 11 + 15 + 5 + 8 * kPoints;
constexpr std::size_t kLayerBytes = 7 + kSequences * kBlockBytes;
constexpr double kBytesPerSequenceBudget = 200.0;

template <class T>
void Put(std::string& out, T value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

/// The job file and where its data section starts.
struct Job {
    TVX::System::CFI::TemporaryDirectory directory{"tessshared-bench"};
    std::string path;
    std::string target;
    std::size_t dataStart = 0;
    std::size_t fileSize = 0;

    Job() : path(directory.Join("job.wza").str()), target(directory.Join("copy.wza").str()) { Generate(); }

    void Generate()
    {
        std::string header;
        header.append("bench job", 10);
        Put(header, 1.0);
        Put(header, std::uint32_t{0x5450B80Bu});
        Put(header, std::uint8_t{0});
        Put(header, 0.03f);
        Put(header, kLayers);
        Put(header, std::int32_t{1});
        Put(header, std::uint32_t{1});
        header.append("all", 4);
        header.append("generated", 10);

        std::FILE* pFile = std::fopen(path.c_str(), "wb");
        std::string start = "VyNDRAKE";
        Put(start, std::int32_t{2000});
        Put(start, static_cast<std::uint32_t>(header.size()));
        start += header;
        Put(start, static_cast<std::uint64_t>(kLayers) * kLayerBytes);
        dataStart = start.size();
        std::fwrite(start.data(), 1, start.size(), pFile);
        std::string layer;
        for (std::uint32_t nLayer = 0; nLayer < kLayers; ++nLayer) {
            layer.clear();
            layer += "SLC";
            Put(layer, static_cast<std::uint32_t>(kLayerBytes - 7));
            for (std::uint32_t n = 0; n < kSequences; ++n) {
                layer += "WRZ";
                Put(layer, std::int32_t{123});
                Put(layer, static_cast<std::uint32_t>(kBlockBytes - 11));
                layer += 'S';
                Put(layer, 700.0f + static_cast<float>(n % 4));
                layer += 'P';
                Put(layer, 150.0f);
                layer += 'F';
                Put(layer, 0.1f);
                layer += (n % 2) ? 'M' : 'H';
                Put(layer, kPoints);
                for (std::uint32_t k = 0; k < kPoints; ++k) {
                    Put(layer, static_cast<float>(n) + 0.5f * static_cast<float>(k));
                    Put(layer, static_cast<float>(nLayer) - 0.25f * static_cast<float>(k));
                }
            }
            std::fwrite(layer.data(), 1, layer.size(), pFile);
        }
        std::fwrite("HASHHASHHASHHASHHASHHASHHASHHASH", 1, 32, pFile);
        std::fclose(pFile);
        fileSize = dataStart + kLayers * kLayerBytes + 32;
    }
};

Job& TheJob()
{
    static Job job;
    return job;
}

std::unique_ptr<IToolpathFile> OpenJob(bool bLoadAll)
{
    std::unique_ptr<IToolpathFile> file(CreateTrumpfWzaFile());
    file->ReadFile(TheJob().path, bLoadAll);
    return file;
}

std::size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_FullRead(benchmark::State& state)
{
    TheJob();
    for (auto _ : state) {
        auto file = OpenJob(true);
        benchmark::DoNotOptimize(file.get());
        state.PauseTiming();
        file.reset();
        state.ResumeTiming();
    }
}

void BM_FullReadBaseline(benchmark::State& state)
{
    Job& job = TheJob();
    for (auto _ : state) {
        std::vector<char> bytes(job.fileSize);
        std::ifstream in(job.path, std::ios::binary);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        PointVector points;
        points.reserve(static_cast<std::size_t>(kLayers) * kSequences * kPoints);
        for (std::size_t nLayer = 0; nLayer < kLayers; ++nLayer) {
            const char* pLayer = bytes.data() + job.dataStart + nLayer * kLayerBytes + 7;
            for (std::size_t n = 0; n < kSequences; ++n) {
                const char* pPoint = pLayer + n * kBlockBytes + 11 + 20;
                for (std::size_t k = 0; k < kPoints; ++k, pPoint += 8) {
                    float xy[2];
                    std::memcpy(xy, pPoint, sizeof xy);
                    points.emplace_back(xy[0], xy[1], 0.03 * static_cast<double>(nLayer + 1));
                }
            }
        }
        benchmark::DoNotOptimize(points.data());
        state.PauseTiming();
        points = PointVector();
        bytes = std::vector<char>();
        state.ResumeTiming();
    }
}

void BM_OpenWithoutPoints(benchmark::State& state)
{
    TheJob();
    double bytesPerSequence = 0.0;
    for (auto _ : state) {
        malloc_trim(0);
        const std::size_t before = HeapInUse();
        auto file = OpenJob(false);
        const std::size_t after = HeapInUse();
        bytesPerSequence = (static_cast<double>(after) - static_cast<double>(before)) / (double(kLayers) * kSequences);
        state.PauseTiming();
        file.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_sequence"] = bytesPerSequence;
}

/// The memory allowed per sequence above an empty file object.
void BM_OpenBudget(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(kBytesPerSequenceBudget);
    state.counters["bytes_per_sequence"] = kBytesPerSequenceBudget;
}

void LoadLayer(benchmark::State& state, std::uint64_t nIndex)
{
    static std::unique_ptr<IToolpathFile> file = OpenJob(false);
    IToolPathLayer* pLayer = file->GetPath()->GetLayer(nIndex);
    for (auto _ : state) {
        file->Load3DPoints(pLayer);
        state.PauseTiming();
        pLayer->Unload3DPoints();
        state.ResumeTiming();
    }
}

void BM_LoadLayer1(benchmark::State& state) { LoadLayer(state, 0); }
void BM_LoadLayer900(benchmark::State& state) { LoadLayer(state, 899); }

std::unique_ptr<IToolpathFile>& LoadedJob()
{
    static std::unique_ptr<IToolpathFile> file = OpenJob(true);
    return file;
}

void BM_Write(benchmark::State& state)
{
    IToolpathFile& file = *LoadedJob();
    for (auto _ : state) file.WriteFile(TheJob().target);
    std::remove(TheJob().target.c_str());
}

void BM_WriteBaseline(benchmark::State& state)
{
    IToolPath& path = *LoadedJob()->GetPath();
    for (auto _ : state) {
        std::vector<float> floats;
        floats.reserve(TheJob().fileSize / sizeof(float) + 1);
        for (IToolPathLayer* pLayer : path.GetLayers()) {
            for (IToolPathSequence* pSequence : pLayer->GetSequences()) {
                const auto& points = static_cast<ToolPathSequence*>(pSequence)->Points();
                for (const auto& point : points) {
                    floats.push_back(static_cast<float>(point.x));
                    floats.push_back(static_cast<float>(point.y));
                }
            }
        }
        floats.resize(TheJob().fileSize / sizeof(float));
        std::FILE* pFile = std::fopen(TheJob().target.c_str(), "wb");
        std::fwrite(floats.data(), sizeof(float), floats.size(), pFile);
        std::fclose(pFile);
    }
    std::remove(TheJob().target.c_str());
}

BENCHMARK(BM_FullReadBaseline)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRead)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenBudget)->Iterations(1);
BENCHMARK(BM_OpenWithoutPoints)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLayer1)->Iterations(200)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadLayer900)->Iterations(200)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteBaseline)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::RunAndReport(
        argc, argv,
        {{"BM_FullRead/iterations:3/real_time", "BM_FullReadBaseline/iterations:3/real_time", 2.0, false, ""},
         {"BM_OpenWithoutPoints/iterations:1/real_time", "BM_OpenBudget/iterations:1", 1.0, true,
          "bytes_per_sequence"},
         {"BM_LoadLayer900/iterations:200/real_time", "BM_LoadLayer1/iterations:200/real_time", 2.0, false, ""},
         {"BM_Write/iterations:3/real_time", "BM_WriteBaseline/iterations:3/real_time", 2.0, false, ""}});
}
