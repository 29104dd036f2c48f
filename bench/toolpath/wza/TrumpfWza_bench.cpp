// WZA job files at scale, each against the unavoidable work of producing
// the same result, measured in the same run:
// - open + load every layer's points (one thread, and the machine's threads)
//   against one read of the file and every point converted to double x, y,
//   z into one vector sized once; the read buffer is reused. Both sides run
//   twice: with their results in new memory (freed memory returned to the
//   system before each run, so that both pay for fresh pages) and in memory
//   the process already holds.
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
#include <limits>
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

/// Where a run's result lands: in new memory (freed memory returned to the
/// system before the run), or in memory the process already holds, as in
/// a host that reads job after job. Both sides of a ratio run alike.
enum Memory { kNew = 0, kHeld = 1 };

void Prepare(std::int64_t memory)
{
    if (memory == kNew) malloc_trim(0);
}

const char* MemoryLabel(std::int64_t memory) { return memory == kNew ? "new memory" : "memory held"; }

/// A buffer for the whole file, allocated and touched once, outside the runs.
std::vector<char>& ReadBuffer(std::size_t size)
{
    static std::vector<char> buffer;
    if (buffer.size() < size) buffer.assign(size, '\1');
    return buffer;
}

/// The baseline's points in memory held: one vector, sized and touched once.
PointVector& HeldPoints(std::size_t nPoints)
{
    static PointVector points;
    if (points.size() < nPoints) points.resize(nPoints);
    return points;
}

/// Arguments: megabytes, memory.
void BM_ReadConvert(benchmark::State& state)
{
    const JobFile& job = TheJobs().BySize(state.range(0));
    const JobShape& shape = job.shape;
    std::vector<char>& bytes = ReadBuffer(job.fileSize);
    PointVector& held = HeldPoints(state.range(1) == kHeld ? shape.TotalPoints() : 0);
    for (auto _ : state) {
        Prepare(state.range(1));
        PointVector fresh;
        PointVector& points = state.range(1) == kHeld ? held : fresh;
        points.clear();
        ManualTimer timer(state);
        std::FILE* pFile = std::fopen(job.path.c_str(), "rb");
        const std::size_t nRead = std::fread(bytes.data(), 1, job.fileSize, pFile);
        std::fclose(pFile);
        if (nRead != job.fileSize) state.SkipWithError("short read");
        points.reserve(shape.TotalPoints());
        ForEachPoint(bytes.data() + job.dataStart, shape, [&](float x, float y, double z) { points.emplace_back(x, y, z); });
        benchmark::DoNotOptimize(points.data());
        timer.Stop();
    }
}

void OpenLoad(benchmark::State& state, const JobFile& job, std::int64_t memory, unsigned nThreads)
{
    for (auto _ : state) {
        Prepare(memory);
        std::unique_ptr<IToolpathFile> file;
        {
            ManualTimer timer(state);
            file = OpenJob(job, true, nThreads);
        }
        benchmark::DoNotOptimize(file.get());
    }
}

/// Arguments: megabytes, memory.
void BM_OpenLoad(benchmark::State& state) { OpenLoad(state, TheJobs().BySize(state.range(0)), state.range(1), 1); }
void BM_OpenLoadThreads(benchmark::State& state)
{
    OpenLoad(state, TheJobs().BySize(state.range(0)), state.range(1), 0);
}
/// Argument: memory.
void BM_Load2000Layers(benchmark::State& state) { OpenLoad(state, TheJobs().layers2000, state.range(0), 1); }
void BM_Load2000LayersThreads(benchmark::State& state) { OpenLoad(state, TheJobs().layers2000, state.range(0), 0); }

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
        Prepare(kNew);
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
    for (const std::int64_t memory : {kNew, kHeld}) {
        FastestOf(RegisterBenchmark("BM_ReadConvert", BM_ReadConvert)->Args({100, memory})->Args({400, memory}), kRuns);
        FastestOf(RegisterBenchmark("BM_OpenLoad", BM_OpenLoad)->Args({100, memory})->Args({400, memory}), kRuns);
        FastestOf(RegisterBenchmark("BM_OpenLoadThreads", BM_OpenLoadThreads)->Args({400, memory}), kRuns);
        FastestOf(RegisterBenchmark("BM_Load2000Layers", BM_Load2000Layers)->Arg(memory), kRuns);
        FastestOf(RegisterBenchmark("BM_Load2000LayersThreads", BM_Load2000LayersThreads)->Arg(memory), kRuns);
    }
    for (const std::int64_t megabytes : {100, 400}) {
        FastestOf(RegisterBenchmark("BM_WriteBaseline", BM_WriteBaseline)->Arg(megabytes), kRuns);
        FastestOf(RegisterBenchmark("BM_Write", BM_Write)->Arg(megabytes), kRuns);
    }
}

/// The load ratios, in either memory.
std::vector<BenchSupport::Ratio> LoadRatios()
{
    std::vector<BenchSupport::Ratio> ratios;
    for (const std::int64_t memory : {kNew, kHeld}) {
        const std::string m = "/" + std::to_string(memory);
        const std::string label = std::string(" (") + MemoryLabel(memory) + ")";
        for (const char* size : {"100", "400"}) {
            ratios.push_back({std::string("BM_OpenLoad/") + size + m, std::string("BM_ReadConvert/") + size + m, 1.3,
                              false, "", std::string("WZA open + load, ") + size + " MB, one thread" + label});
        }
        ratios.push_back({"BM_OpenLoadThreads/400" + m, "BM_ReadConvert/400" + m, 0.5, false, "",
                          "WZA open + load, 400 MB, machine's threads" + label});
        ratios.push_back({"BM_Load2000LayersThreads" + m, "BM_Load2000Layers" + m, 0.5, false, "",
                          "WZA 2,000 layers, machine's threads against one" + label});
    }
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
    // Freed memory stays with the process unless a run returns it.
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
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
