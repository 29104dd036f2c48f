// The one-thread WZA load of a 100 MB job as a host process sees it, with
// the C library's memory settings left as they are: against one read of
// the file into a new buffer and every point converted into a vector kept
// from the previous run. Each job is released before the next run, outside
// the timing.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "WzaJobFiles.h"
#include "Mfg_AM_Shared_IToolpathFileWza.h"
#include "quorv/TemporaryDirectory.h"
#include "toolpath/wza/TrumpfWza.h"

namespace {

using namespace TVX::Mfg::AM::Shared;
using namespace WzaJobFiles;
using BenchSupport::ManualTimer;

const int kRuns = std::getenv("BENCH_RUNS") ? std::atoi(std::getenv("BENCH_RUNS")) : 5;

struct Job {
    TVX::System::CFI::TemporaryDirectory directory{"tessshared-bench"};
    JobFile file = Generate(directory.Join("job100.wza").str(), {250, 197, 254});
};

const JobFile& TheJob()
{
    static Job job;
    return job.file;
}

void BM_ReadNewBufferIntoKeptPoints(benchmark::State& state)
{
    static PointVector points;
    for (auto _ : state) {
        ManualTimer timer(state);
        const std::unique_ptr<char[]> bytes = ReadIntoPoints(TheJob(), points);
        if (!bytes) state.SkipWithError("short read");
        benchmark::DoNotOptimize(points.data());
        timer.Stop();
    }
}

void BM_OpenLoadOneThread(benchmark::State& state)
{
    for (auto _ : state) {
        std::unique_ptr<IToolpathFile> file(CreateTrumpfWzaFile());
        dynamic_cast<TrumpfWza&>(*file).SetLoadThreads(1);
        {
            ManualTimer timer(state);
            file->ReadFile(TheJob().path, true);
        }
        benchmark::DoNotOptimize(file.get());
    }
}

} // namespace

int main(int argc, char** argv)
{
    TheJob();
    using benchmark::RegisterBenchmark;
    BenchSupport::FastestOf(RegisterBenchmark("BM_ReadNewBufferIntoKeptPoints", BM_ReadNewBufferIntoKeptPoints), kRuns);
    BenchSupport::FastestOf(RegisterBenchmark("BM_OpenLoadOneThread", BM_OpenLoadOneThread), kRuns);
    return BenchSupport::RunAndReport(
        argc, argv,
        {{"BM_OpenLoadOneThread", "BM_ReadNewBufferIntoKeptPoints", 1.3, false, "",
          "WZA open + load, 100 MB, one thread, against a read into a new buffer and points kept (default memory settings)"}});
}
