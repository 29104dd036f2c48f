// tessshared-convert of a 3MF toolpath with 100 MB of points to a WZA job,
// against the library's own work for the same result in the same run: the
// package read with every layer's points, plus the write of the same job.
#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Mfg_AM_Shared_IToolpathFileWza.h"
#include "Mfg_AM_Shared_Toolpath3MF.h"
#include "TestSupport.h"
#include "tp3mf/ToolpathPackage.h"

namespace {

using namespace TVX::Mfg::AM::Shared;
using BenchSupport::ManualTimer;

constexpr int kLayers = 1000;
constexpr unsigned kSequencesPerLayer = 25;
constexpr unsigned kVectorsPerSequence = 250;
constexpr int kRuns = 3;

struct Files {
    TestSupport::ScratchDirectory directory;
    std::string package = directory.File("toolpath.3mf");
    std::string converted = directory.File("converted.wza");
    std::string written = directory.File("written.wza");
};

/// 1,000 layers of 25 sequences of 250 vectors: 100 MB of floats.
const Files& TheFiles()
{
    static Files files;
    static const bool bWritten = [] {
        ToolpathPackage::Package package;
        package.profiles = {{0.1, 200.0, 1000.0}, {0.08, 150.0, 800.0}};
        package.metaData = {{"hatching"}, {"border"}};
        package.blob.reserve(std::size_t(kLayers) * kSequencesPerLayer * kVectorsPerSequence * 16);
        const std::vector<unsigned> counts(kSequencesPerLayer, kVectorsPerSequence);
        for (int n = 0; n < kLayers; ++n) package.AddLayer(0.03 * (n + 1), counts);
        package.Write(files.package);
        return true;
    }();
    (void)bWritten;
    return files;
}

void Convert(const std::string& in, const std::string& out)
{
    const std::string command = std::string("'") + TESSSHARED_CONVERT + "' '" + in + "' '" + out + "' --quiet";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("the conversion failed: " + command);
}

void BM_Convert(benchmark::State& state)
{
    const Files& files = TheFiles();
    for (auto _ : state) {
        ManualTimer timer(state);
        Convert(files.package, files.converted);
    }
}

/// The package read with every layer's sequences and points, plus the write of the converted job
/// held in memory with all its points; the job's own read is not timed. Each
/// timed part starts on memory given back to the system, as a new process
/// such as the tool's does.
void BM_ReadPlusWrite(benchmark::State& state)
{
    const Files& files = TheFiles();
    Convert(files.package, files.converted);
    for (auto _ : state) {
        malloc_trim(0);
        const auto readStart = std::chrono::steady_clock::now();
        {
            // A 3MF toolpath makes a layer's sequences only when the layer is
            // loaded.
            std::unique_ptr<IToolpathFile> toolpath(CreateMaterialisePath3MF());
            toolpath->ReadFile(files.package, false);
            IToolPath& path = *toolpath->GetPath();
            for (auto* pLayer : path.GetLayers()) {
                path.Load3DPoints(pLayer);
                toolpath->Load3DPoints(pLayer);
            }
            benchmark::DoNotOptimize(path.GetLayers().back()->GetSequences().size());
        }
        const std::chrono::duration<double> read = std::chrono::steady_clock::now() - readStart;
        std::unique_ptr<IToolpathFile> job(CreateTrumpfWzaFile());
        job->ReadFile(files.converted, true);
        malloc_trim(0);
        const auto writeStart = std::chrono::steady_clock::now();
        job->WriteFile(files.written);
        job.reset();
        const std::chrono::duration<double> write = std::chrono::steady_clock::now() - writeStart;
        state.SetIterationTime(read.count() + write.count());
    }
}

} // namespace

int main(int argc, char** argv)
{
    TheFiles();
    BenchSupport::FastestOf(benchmark::RegisterBenchmark("BM_ReadPlusWrite", BM_ReadPlusWrite), kRuns);
    BenchSupport::FastestOf(benchmark::RegisterBenchmark("BM_Convert", BM_Convert), kRuns);
    return BenchSupport::RunAndReport(
        argc, argv,
        {{"BM_Convert", "BM_ReadPlusWrite", 1.1, false, "", "tessshared-convert, 3MF toolpath of 100 MB of points to WZA"}});
}
