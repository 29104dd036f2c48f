// WZA job files at scale, each against the unavoidable work of producing
// the same result, measured in the same run, with the C library's memory
// settings as they are (the benchmark sets none):
// - open + load every layer's points (one thread, and the machine's threads)
//   against one read of the file into a new buffer and every point
//   converted to double x, y, z into one vector kept from run to run (its
//   pages faulted once, before the runs); each loaded job is released
//   before the next run, outside the timing.
// - writing a loaded job against narrowing every point to singles into a
//   reused buffer and writing the file's bytes with one write, durably:
//   flushed to disk and put in place as the writer must (a new file beside
//   the target, renamed over it, the folder flushed).
// - a job of 2,000 layers loaded on the machine's threads against one thread.
// Jobs of 100 MB and 400 MB of points (254 points per sequence, 197
// sequences per layer) and the 2,000-layer job are written into a temporary
// directory before the runs.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "WzaJobFiles.h"
#include "Mfg_AM_Shared_IToolpathFileWza.h"
#include "quorv/ReplacementFile.h"
#include "quorv/TemporaryDirectory.h"
#include "toolpath/model/ToolPath.h"
#include "toolpath/wza/TrumpfWza.h"

namespace {

using namespace TVX::Mfg::AM::Shared;
using BenchSupport::ManualTimer;

constexpr double kBytesPerSequenceBudget = 200.0;
constexpr int kRuns = 5;

using namespace WzaJobFiles;

/// The jobs, written once into a temporary directory removed at exit.
struct Jobs {
    TVX::System::CFI::TemporaryDirectory directory{"tessshared-bench"};
    JobFile mb100 = Generate(directory.Join("job100.wza").str(), {250, 197, 254});
    JobFile mb400 = Generate(directory.Join("job400.wza").str(), {1000, 197, 254});
    JobFile layers2000 = Generate(directory.Join("job2000.wza").str(), {2000, 25, 200});
    std::string target = directory.Join("written.wza").str();

    const JobFile& BySize(std::int64_t megabytes) const { return megabytes == 100 ? mb100 : mb400; }
};

Jobs& TheJobs()
{
    static Jobs jobs;
    return jobs;
}

/// nThreads 0: the machine's threads, as ReadFile uses by default.
std::unique_ptr<IToolpathFile> OpenJob(const JobFile& job, bool bLoadAll, unsigned nThreads)
{
    std::unique_ptr<IToolpathFile> file(CreateTrumpfWzaFile());
    dynamic_cast<TrumpfWza&>(*file).SetLoadThreads(nThreads);
    file->ReadFile(job.path, bLoadAll);
    return file;
}

/// A buffer for the whole file, allocated and touched once, outside the runs.
std::vector<char>& ReadBuffer(std::size_t size)
{
    static std::vector<char> buffer;
    if (buffer.size() < size) buffer.assign(size, '\1');
    return buffer;
}

/// Argument: megabytes.
void BM_ReadConvert(benchmark::State& state)
{
    const JobFile& job = TheJobs().BySize(state.range(0));
    static PointVector points;
    for (auto _ : state) {
        ManualTimer timer(state);
        const std::unique_ptr<char[]> bytes = ReadIntoPoints(job, points);
        if (!bytes) state.SkipWithError("short read");
        benchmark::DoNotOptimize(points.data());
        timer.Stop();
    }
}

void OpenLoad(benchmark::State& state, const JobFile& job, unsigned nThreads)
{
    for (auto _ : state) {
        std::unique_ptr<IToolpathFile> file;
        {
            ManualTimer timer(state);
            file = OpenJob(job, true, nThreads);
        }
        benchmark::DoNotOptimize(file.get());
    }
}

/// Argument: megabytes.
void BM_OpenLoad(benchmark::State& state) { OpenLoad(state, TheJobs().BySize(state.range(0)), 1); }
void BM_OpenLoadThreads(benchmark::State& state) { OpenLoad(state, TheJobs().BySize(state.range(0)), 0); }
void BM_Load2000Layers(benchmark::State& state) { OpenLoad(state, TheJobs().layers2000, 1); }
void BM_Load2000LayersThreads(benchmark::State& state) { OpenLoad(state, TheJobs().layers2000, 0); }

/// The loaded job of the given size, kept while its write benchmarks run.
IToolpathFile& LoadedJob(std::int64_t megabytes)
{
    static std::map<std::int64_t, std::unique_ptr<IToolpathFile>> files;
    if (!files.count(megabytes)) {
        files.clear();
        files[megabytes] = OpenJob(TheJobs().BySize(megabytes), true, 0);
    }
    return *files[megabytes];
}

/// Both writes start without a target: a file written by an earlier run
/// would leave each run's page cache to the one that follows.
void RemoveTarget() { std::remove(TheJobs().target.c_str()); }

void BM_WriteBaseline(benchmark::State& state)
{
    IToolPath& path = *LoadedJob(state.range(0)).GetPath();
    const std::size_t fileSize = TheJobs().BySize(state.range(0)).fileSize;
    std::vector<char>& bytes = ReadBuffer(fileSize);
    for (auto _ : state) {
        RemoveTarget();
        ManualTimer timer(state);
        char* pOut = bytes.data();
        for (IToolPathLayer* pLayer : path.GetLayers()) {
            for (IToolPathSequence* pSequence : pLayer->GetSequences()) {
                for (const auto& point : static_cast<ToolPathSequence*>(pSequence)->Points()) {
                    const float xy[2] = {static_cast<float>(point.x), static_cast<float>(point.y)};
                    std::memcpy(pOut, xy, sizeof xy);
                    pOut += sizeof xy;
                }
            }
        }
        TVX::System::CFI::ReplacementFile out(TheJobs().target, TVX::System::CFI::LinkAtTarget::Replace);
        if (!out.Write(bytes.data(), fileSize) || !out.Commit()) state.SkipWithError("the baseline write failed");
    }
    RemoveTarget();
}

void BM_Write(benchmark::State& state)
{
    IToolpathFile& file = LoadedJob(state.range(0));
    for (auto _ : state) {
        RemoveTarget();
        ManualTimer timer(state);
        file.WriteFile(TheJobs().target);
    }
    RemoveTarget();
}

std::size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_OpenWithoutPoints(benchmark::State& state)
{
    const JobFile& job = TheJobs().mb400;
    double bytesPerSequence = 0.0;
    for (auto _ : state) {
        const std::size_t before = HeapInUse();
        auto file = OpenJob(job, false, 1);
        const std::size_t after = HeapInUse();
        bytesPerSequence = (static_cast<double>(after) - static_cast<double>(before)) /
                           (double(job.shape.nLayers) * job.shape.nSequences);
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
    static std::unique_ptr<IToolpathFile> file = OpenJob(TheJobs().mb400, false, 1);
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

void RegisterTimedRuns()
{
    using benchmark::RegisterBenchmark;
    using BenchSupport::FastestOf;
    FastestOf(RegisterBenchmark("BM_ReadConvert", BM_ReadConvert)->Arg(100)->Arg(400), kRuns);
    FastestOf(RegisterBenchmark("BM_OpenLoad", BM_OpenLoad)->Arg(100)->Arg(400), kRuns);
    FastestOf(RegisterBenchmark("BM_OpenLoadThreads", BM_OpenLoadThreads)->Arg(400), kRuns);
    FastestOf(RegisterBenchmark("BM_Load2000Layers", BM_Load2000Layers), kRuns);
    FastestOf(RegisterBenchmark("BM_Load2000LayersThreads", BM_Load2000LayersThreads), kRuns);
    for (const std::int64_t megabytes : {100, 400}) {
        FastestOf(RegisterBenchmark("BM_WriteBaseline", BM_WriteBaseline)->Arg(megabytes), kRuns);
        FastestOf(RegisterBenchmark("BM_Write", BM_Write)->Arg(megabytes), kRuns);
    }
}

std::vector<BenchSupport::Ratio> LoadRatios()
{
    std::vector<BenchSupport::Ratio> ratios;
    for (const char* size : {"100", "400"}) {
        ratios.push_back({std::string("BM_OpenLoad/") + size, std::string("BM_ReadConvert/") + size, 1.3, false, "",
                          std::string("WZA open + load, ") + size +
                              " MB, one thread, against a read into a new buffer and points kept"});
    }
    ratios.push_back({"BM_OpenLoadThreads/400", "BM_ReadConvert/400", 0.5, false, "",
                      "WZA open + load, 400 MB, machine's threads"});
    ratios.push_back({"BM_Load2000LayersThreads", "BM_Load2000Layers", 0.5, false, "",
                      "WZA 2,000 layers, machine's threads against one"});
    return ratios;
}

BENCHMARK(BM_OpenBudget)->Iterations(1);
BENCHMARK(BM_OpenWithoutPoints)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLayer1)->Iterations(200)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadLayer900)->Iterations(200)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Written before any run, so no measured iteration includes it.
    TheJobs();
    RegisterTimedRuns();
    std::vector<BenchSupport::Ratio> ratios = LoadRatios();
    ratios.insert(ratios.end(),
                  {{"BM_Write/100", "BM_WriteBaseline/100", 1.2, false, "", "WZA write, 100 MB"},
                   {"BM_Write/400", "BM_WriteBaseline/400", 1.2, false, "", "WZA write, 400 MB"},
                   {"BM_OpenWithoutPoints/iterations:1/real_time", "BM_OpenBudget/iterations:1", 1.0, true,
                    "bytes_per_sequence", "WZA open without points, memory per sequence"},
                   {"BM_LoadLayer900/iterations:200/real_time", "BM_LoadLayer1/iterations:200/real_time", 2.0, false, "",
                    "WZA layer 900 against layer 1"}});
    return BenchSupport::RunAndReport(argc, argv, ratios);
}
