// The one-thread WZA load of a 400 MB job as a host process sees it, with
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
    JobFile file = Generate(directory.Join("job400.wza").str(), {1000, 197, 254});
};

const JobFile& TheJob()
{
    static Job job;
    return job.file;
}

void BM_ReadNewBufferIntoKeptPoints(benchmark::State& state)
{
    const JobFile& job = TheJob();
    static PointVector points;
    for (auto _ : state) {
        points.clear();
        ManualTimer timer(state);
        std::unique_ptr<char[]> bytes(new char[job.fileSize]);
        std::FILE* pFile = std::fopen(job.path.c_str(), "rb");
        const std::size_t nRead = std::fread(bytes.get(), 1, job.fileSize, pFile);
        std::fclose(pFile);
        if (nRead != job.fileSize) state.SkipWithError("short read");
        points.reserve(job.shape.TotalPoints());
        ForEachPoint(bytes.get() + job.dataStart, job.shape, [&](float x, float y, double z) { points.emplace_back(x, y, z); });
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
          "WZA open + load, 400 MB, one thread, against a read into a new buffer and points kept (default memory settings)"}});
}
