// Finding layers by height must grow with the layers times their logarithm:
// merging toolpaths of 20,000 layers, and looking up each of 20,000 layers by
// its height, take at most 2.2 times as long as with 10,000.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "BenchSupport.h"
#include "toolpath/model/ToolPath.h"

namespace {

using namespace TVX::Mfg::AM::Shared;

/// A toolpath of its own with nLayers layers 0.03 apart, each holding one
/// sequence when bSequences (merging moves only layers with sequences).
std::unique_ptr<ToolPath> Build(std::int64_t nLayers, bool bSequences)
{
    auto path = std::make_unique<ToolPath>(nullptr);
    LayerList layers;
    for (std::int64_t n = 0; n < nLayers; ++n) {
        IToolPathLayer* pLayer = CreateToolPathLayer();
        pLayer->SetZ(0.03 * static_cast<double>(n + 1));
        pLayer->SetThickness(0.03);
        pLayer->SetIndex(static_cast<std::uint64_t>(n + 1));
        if (bSequences) pLayer->SetSequences({CreateToolPathSequence()});
        layers.push_back(pLayer);
    }
    path->SetLayers(layers);
    return path;
}

void BM_Merge(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto receiving = Build(state.range(0), false);
        auto incoming = Build(state.range(0), true);
        state.ResumeTiming();
        receiving->MergeLayers(incoming->GetLayers());
        state.PauseTiming();
        receiving.reset();
        incoming.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Merge)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_LookUpEveryLayer(benchmark::State& state)
{
    auto path = Build(state.range(0), false);
    for (auto _ : state) {
        std::uint64_t nFound = 0;
        for (std::int64_t n = 0; n < state.range(0); ++n) nFound += path->GetLayerAtZ(0.03 * static_cast<double>(n + 1)) != nullptr;
        benchmark::DoNotOptimize(nFound);
    }
}
BENCHMARK(BM_LookUpEveryLayer)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::RunAndReport(argc, argv,
                                      {{"BM_Merge/20000", "BM_Merge/10000", 2.2, false, "", "merge, doubled layers"},
                                       {"BM_LookUpEveryLayer/20000", "BM_LookUpEveryLayer/10000", 2.2, false, "",
                                        "lookup of every layer, doubled layers"}});
}
