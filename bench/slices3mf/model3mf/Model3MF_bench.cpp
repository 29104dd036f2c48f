// Reading a build package of 1,000,000 triangles, and one of 20 MB of slice
// stacks, through the build model against the unavoidable work of the same
// result: lib3MF alone reading the package and copying out every mesh's
// vertices and triangles in bulk.
// Peak memory is measured too, each read in a child process of its own.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "BuildPackage3MF.h"
#include "Mfg_AM_Shared_Model3MFData.h"
#include "Mfg_AM_Shared_Utils3MF.h"
#include "PeakMemory.h"
#include "slices3mf/model3mf/Lib3MF.h"

namespace {

namespace M = TVX::Mfg::AM::Shared::_3MF;
using BenchPackages::kGrid;
using BenchPackages::kMeshes;

/// lib3MF alone: read the package and copy out each mesh's geometry in bulk.
std::uint64_t ReadWithLib3MFAlone(const std::string& path)
{
    const M::Lib3MFObject<NMR::ILib3MFModelFactory> factory(M::Get3MFModelFactory());
    NMR::ILib3MFModel* pModel = nullptr;
    factory->CreateModel(&pModel);
    const M::Lib3MFObject<NMR::ILib3MFModel> model(pModel);
    NMR::ILib3MFModelReader* pReader = nullptr;
    model->QueryReader("3mf", &pReader);
    M::Lib3MFObject<NMR::ILib3MFModelReader> reader(pReader);
    const std::unique_ptr<wchar_t[]> widePath(M::ConvertStringtoLP(path));
    if (reader->ReadFromFile(widePath.get()) != 0) {
        throw std::runtime_error("lib3MF cannot read " + path + ": " + M::LastErrorText(reader.get()));
    }
    reader.reset();
    NMR::ILib3MFModelResourceIterator* pIterator = nullptr;
    model->GetMeshObjects(&pIterator);
    const M::Lib3MFObject<NMR::ILib3MFModelResourceIterator> iterator(pIterator);
    std::uint64_t triangles = 0;
    BOOL bHasNext = 0;
    for (iterator->MoveNext(&bHasNext); bHasNext; iterator->MoveNext(&bHasNext)) {
        NMR::ILib3MFModelResource* pResource = nullptr;
        iterator->GetCurrent(&pResource);
        const M::Lib3MFObject<NMR::ILib3MFModelMeshObject> mesh(static_cast<NMR::ILib3MFModelMeshObject*>(pResource));
        DWORD nVertices = 0;
        DWORD nTriangles = 0;
        mesh->GetVertexCount(&nVertices);
        mesh->GetTriangleCount(&nTriangles);
        std::vector<NMR::MODELMESHVERTEX> vertexRecords(nVertices);
        std::vector<NMR::MODELMESHTRIANGLE> triangleRecords(nTriangles);
        mesh->GetVertices(vertexRecords.data(), nVertices, nullptr);
        mesh->GetTriangleIndices(triangleRecords.data(), nTriangles, nullptr);
        // The result as the model holds it: doubles and 32-bit indices.
        std::vector<double> vertices;
        vertices.reserve(3 * vertexRecords.size());
        for (const auto& v : vertexRecords) vertices.insert(vertices.end(), v.m_fPosition, v.m_fPosition + 3);
        std::vector<std::uint32_t> indices(3 * static_cast<std::size_t>(nTriangles));
        for (std::size_t t = 0; t < triangleRecords.size(); ++t) {
            for (int c = 0; c < 3; ++c) indices[3 * t + c] = triangleRecords[t].m_nIndices[c];
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        triangles += nTriangles;
    }
    return triangles;
}

std::uint64_t ReadThroughTheModel(const std::string& path)
{
    const std::unique_ptr<M::IModel> model(M::Read3MF(path));
    std::uint64_t triangles = 0;
    for (auto* mesh : model->GetMeshObjects()) triangles += mesh->GetTriangleIndices().size() / 3;
    return triangles;
}

/// Reads the package at path with read once per iteration.
template <class Read>
void ReadEveryIteration(benchmark::State& state, const std::string& path, Read read)
{
    for (auto _ : state) benchmark::DoNotOptimize(read(path));
}

void BM_Lib3MFAlone(benchmark::State& state)
{
    ReadEveryIteration(state, BenchPackages::MillionTrianglePackage(), ReadWithLib3MFAlone);
}
BENCHMARK(BM_Lib3MFAlone)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_Read3MF(benchmark::State& state)
{
    ReadEveryIteration(state, BenchPackages::MillionTrianglePackage(), ReadThroughTheModel);
}
BENCHMARK(BM_Read3MF)->Iterations(3)->Unit(benchmark::kMillisecond);

// A package whose model part is nearly all slice stacks, which lib3MF
// reads and the model's own pass skips.
void BM_Lib3MFAloneSliced(benchmark::State& state)
{
    ReadEveryIteration(state, BenchPackages::SlicedPackage(), ReadWithLib3MFAlone);
}
BENCHMARK(BM_Lib3MFAloneSliced)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Read3MFSliced(benchmark::State& state)
{
    ReadEveryIteration(state, BenchPackages::SlicedPackage(), ReadThroughTheModel);
}
BENCHMARK(BM_Read3MFSliced)->Iterations(5)->Unit(benchmark::kMillisecond);

/// lib3MF's own peak plus twice the model's mesh arrays (per placed mesh
/// object 12 bytes of indices per triangle and 24 bytes of doubles per vertex).
void BM_MemoryBudget(benchmark::State& state)
{
    const std::string& path = BenchPackages::MillionTrianglePackage();
    double budget = 0;
    for (auto _ : state) {
        const double arrays = kMeshes * (12.0 * 2 * (kGrid - 1) * (kGrid - 1) + 24.0 * kGrid * kGrid) / (1024 * 1024);
        budget = PeakMemory::PeakGrowthMegabytes([&] { ReadWithLib3MFAlone(path); }) + 2 * arrays;
    }
    state.counters["peak_mb"] = budget;
}
BENCHMARK(BM_MemoryBudget)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MemoryRead3MF(benchmark::State& state)
{
    const std::string& path = BenchPackages::MillionTrianglePackage();
    double peak = 0;
    for (auto _ : state) peak = PeakMemory::PeakGrowthMegabytes([&] { ReadThroughTheModel(path); });
    state.counters["peak_mb"] = peak;
}
BENCHMARK(BM_MemoryRead3MF)->Iterations(1)->Unit(benchmark::kMillisecond);

// A build plate of 1,000 placements of one 100,000-triangle mesh: its mesh
// is held once, so the read costs lib3MF's own read and one copy of the
// mesh, plus a kilobyte per placement, in memory and nearly so in time.

void BM_PlateLib3MFAlone(benchmark::State& state)
{
    const std::string& path = BenchPackages::ManyPlacementsPackage();
    for (auto _ : state) benchmark::DoNotOptimize(ReadWithLib3MFAlone(path));
}
BENCHMARK(BM_PlateLib3MFAlone)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PlateRead3MF(benchmark::State& state)
{
    const std::string& path = BenchPackages::ManyPlacementsPackage();
    for (auto _ : state) benchmark::DoNotOptimize(ReadThroughTheModel(path));
}
BENCHMARK(BM_PlateRead3MF)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PlateMemoryBudget(benchmark::State& state)
{
    using BenchPackages::kPlacedGrid;
    const std::string& path = BenchPackages::ManyPlacementsPackage();
    double budget = 0;
    for (auto _ : state) {
        const double arrays =
            (12.0 * 2 * (kPlacedGrid - 1) * (kPlacedGrid - 1) + 24.0 * kPlacedGrid * kPlacedGrid) / (1024 * 1024);
        const double placements = BenchPackages::kPlacements * 1024.0 / (1024 * 1024);
        budget = PeakMemory::PeakGrowthMegabytes([&] { ReadWithLib3MFAlone(path); }) + 2 * arrays + placements;
    }
    state.counters["peak_mb"] = budget;
}
BENCHMARK(BM_PlateMemoryBudget)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PlateMemoryRead3MF(benchmark::State& state)
{
    const std::string& path = BenchPackages::ManyPlacementsPackage();
    double peak = 0;
    for (auto _ : state) peak = PeakMemory::PeakGrowthMegabytes([&] { ReadThroughTheModel(path); });
    state.counters["peak_mb"] = peak;
}
BENCHMARK(BM_PlateMemoryRead3MF)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::RunAndReport(argc, argv,
                                      {{"BM_Read3MF/iterations:3", "BM_Lib3MFAlone/iterations:3", 1.5, false, ""},
                                       {"BM_Read3MFSliced/iterations:5", "BM_Lib3MFAloneSliced/iterations:5", 1.3, false, ""},
                                       {"BM_MemoryRead3MF/iterations:1", "BM_MemoryBudget/iterations:1", 1.0, true,
                                        "peak_mb"},
                                       {"BM_PlateRead3MF/iterations:3", "BM_PlateLib3MFAlone/iterations:3", 1.5, false, ""},
                                       {"BM_PlateMemoryRead3MF/iterations:1", "BM_PlateMemoryBudget/iterations:1", 1.0,
                                        true, "peak_mb"}});
}
