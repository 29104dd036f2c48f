// Loading every layer of a 3MF toolpath package grows with the number of
// layers, not with its square: packages of 2,000 and 4,000 layers are
// loaded in the same run and compared.
#include <map>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "Mfg_AM_Shared_Toolpath3MF.h"
#include "TestSupport.h"
#include "tp3mf/ToolpathPackage.h"

namespace {

using namespace TVX::Mfg::AM::Shared;

/// One package per layer count, written once into a directory that goes
/// with the program.
const std::string& PackageWith(int nLayers)
{
    static TestSupport::ScratchDirectory directory;
    static std::map<int, std::string> paths;
    auto found = paths.find(nLayers);
    if (found != paths.end()) return found->second;
    ToolpathPackage::Package package;
    package.profiles = {{0.1, 200.0, 1000.0}, {0.08, 150.0, 800.0}};
    package.metaData = {{"hatching"}, {"border"}};
    for (int n = 0; n < nLayers; ++n) package.AddLayer(0.03 * (n + 1), {2, 3, 1});
    const std::string path = directory.File("layers" + std::to_string(nLayers) + ".3mf");
    package.Write(path);
    return paths.emplace(nLayers, path).first->second;
}

void BM_LoadEveryLayer(benchmark::State& state)
{
    const std::string& path = PackageWith(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<IToolpathFile> file(CreateMaterialisePath3MF());
        file->ReadFile(path, false);
        IToolPath& toolpath = *file->GetPath();
        state.ResumeTiming();
        for (auto* pLayer : toolpath.GetLayers()) {
            toolpath.Load3DPoints(pLayer);
            file->Load3DPoints(pLayer);
        }
        benchmark::DoNotOptimize(toolpath.GetLayers().back()->GetSequences().size());
        state.PauseTiming();
        file.reset();
        state.ResumeTiming();
    }
}
// A longer run per size keeps the ratio steady on a busy machine.
BENCHMARK(BM_LoadEveryLayer)->Arg(2000)->Arg(4000)->MinTime(1.5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::RunAndReport(
        argc, argv, {{"BM_LoadEveryLayer/4000/min_time:1.500", "BM_LoadEveryLayer/2000/min_time:1.500", 2.5, false, ""}});
}
