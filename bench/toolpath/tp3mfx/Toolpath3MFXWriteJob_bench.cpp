// A 400 MB WZA job (1,000 layers of 197 sequences of 254 points at random
// coordinates, 50 million points) converted to a toolpath-extension package
// on the machine's threads, against the same job converted to a WZA job,
// measured in the same run: the package's conversion takes at most 4 times
// as long. Both start from the job file: the WZA conversion loads every
// layer (on the machine's threads) and writes the job; the package's loads
// each layer as its part is made. The package's peak memory, measured in a
// child process, is at most a quarter of the whole job's: the peak of its
// whole-job load.
#include <cstdio>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "Mfg_AM_Shared_IToolpathFileWza.h"
#include "Mfg_AM_Shared_Toolpath3MFX.h"
#include "PeakMemory.h"
#include "WzaJobFiles.h"
#include "quorv/TemporaryDirectory.h"
#include "toolpath/tp3mfx/Toolpath3MFXWriter.h"

namespace {

using namespace TVX::Mfg::AM::Shared;
using BenchSupport::ManualTimer;

constexpr int kRuns = 3;

struct Files {
    TVX::System::CFI::TemporaryDirectory directory{"tessshared-bench"};
    WzaJobFiles::JobFile job = WzaJobFiles::Generate(directory.Join("job400.wza").str(), {1000, 197, 254, true});
    std::string wza = directory.Join("written.wza").str();
    std::string package = directory.Join("written.build.3mf").str();
};

Files& TheFiles()
{
    static Files files;
    return files;
}

std::unique_ptr<IToolpathFile> Open(bool bLoadAll)
{
    std::unique_ptr<IToolpathFile> file(CreateTrumpfWzaFile());
    file->ReadFile(TheFiles().job.path, bLoadAll);
    return file;
}

void WriteWza()
{
    Open(true)->WriteFile(TheFiles().wza);
}

void WritePackage()
{
    WriteToolpath3MFX(*Open(false), TheFiles().package);
}

/// Each run starts without a target: a file written by an earlier run would
/// leave each run's page cache to the one that follows.
template <void (*Convert)()>
void Timed(benchmark::State& state, const std::string& target)
{
    for (auto _ : state) {
        std::remove(target.c_str());
        ManualTimer timer(state);
        Convert();
    }
    std::remove(target.c_str());
}

void BM_ConvertToWza(benchmark::State& state)
{
    Timed<WriteWza>(state, TheFiles().wza);
}

void BM_ConvertToPackage(benchmark::State& state)
{
    Timed<WritePackage>(state, TheFiles().package);
    state.counters["threads"] = Toolpath3MFXWriter(0.001).Threads();
}

/// The peak of a whole-job load: what the job holds in memory.
void BM_WholeJobPeak(benchmark::State& state)
{
    double peak = 0.0;
    for (auto _ : state) peak = PeakMemory::PeakGrowthMegabytes([] { Open(true); });
    state.counters["peak_mb"] = peak;
}

/// The package conversion's peak, held to a quarter of the whole job's.
void BM_PackagePeak(benchmark::State& state)
{
    double peak = 0.0;
    for (auto _ : state) peak = PeakMemory::PeakGrowthMegabytes([] { WritePackage(); });
    std::remove(TheFiles().package.c_str());
    state.counters["peak_mb"] = peak;
}

} // namespace

int main(int argc, char** argv)
{
    // Written before any run, so no measured iteration includes it.
    TheFiles();
    using benchmark::RegisterBenchmark;
    using BenchSupport::FastestOf;
    FastestOf(RegisterBenchmark("BM_ConvertToWza", BM_ConvertToWza), kRuns);
    FastestOf(RegisterBenchmark("BM_ConvertToPackage", BM_ConvertToPackage), kRuns);
    RegisterBenchmark("BM_WholeJobPeak", BM_WholeJobPeak)->Iterations(1)->Unit(benchmark::kMillisecond);
    RegisterBenchmark("BM_PackagePeak", BM_PackagePeak)->Iterations(1)->Unit(benchmark::kMillisecond);
    return BenchSupport::RunAndReport(
        argc, argv,
        {{"BM_ConvertToPackage", "BM_ConvertToWza", 4.0, false, "",
          "400 MB job to a package on the machine's threads, against to a WZA job"},
         {"BM_PackagePeak/iterations:1", "BM_WholeJobPeak/iterations:1", 0.25, true, "peak_mb",
          "400 MB job to a package, peak memory against the whole job's"}});
}
