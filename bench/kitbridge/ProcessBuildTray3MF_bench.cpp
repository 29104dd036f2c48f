// Handing a build package of 1,000,000 triangles to a kit build processor
// against the unavoidable work of the same result: the package read into
// the build model and every mesh object's vertices placed by its transform.
// The processor only keeps what it is handed; the package is in inches, so
// the conversion to millimetres is part of the measured road.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "BuildPackage3MF.h"
#include "Mfg_AM_Shared_Model3MFData.h"
#include "Mfg_AM_Shared_MwBuildProcessor.h"
#include "tessmw/Kit.h"

namespace {

namespace M = TVX::Mfg::AM::Shared::_3MF;
namespace MW = TVX::Mfg::AM::MW;

/// A build processor that keeps a copy of every mesh and does nothing else.
class KeepingProcessor : public MW::IBuildProcessor {
public:
    MW::KitMesh* AddMesh(const TVX::vector<std::uint32_t>& indices, const TVX::vector<double>& vertices, bool bSupport,
                         const TVX::UString& name) override
    {
        m_meshes.push_back(std::make_unique<Kept>(indices, vertices, bSupport, name));
        return m_meshes.back().get();
    }
    bool Save() override { return true; }
    bool Load() override { return true; }
    bool SaveAs(const TVX::UString&) override { return true; }
    MW::KitPathReader* CreatePathReader() override { return nullptr; }

    std::uint64_t Triangles() const
    {
        std::uint64_t triangles = 0;
        for (const auto& mesh : m_meshes) triangles += mesh->indices.size() / 3;
        return triangles;
    }

private:
    struct Kept : MW::KitMesh {
        Kept(const TVX::vector<std::uint32_t>& i, const TVX::vector<double>& v, bool s, const TVX::UString& n)
            : indices(i), vertices(v), bSupport(s), name(n)
        {
        }
        bool OnAdded() override { return true; }
        TVX::vector<std::uint32_t> indices;
        TVX::vector<double> vertices;
        bool bSupport;
        TVX::UString name;
    };
    std::vector<std::unique_ptr<Kept>> m_meshes;
};

const std::string& Package()
{
    return BenchPackages::MillionTrianglePackage("inch");
}

void BM_ReadAndPlace(benchmark::State& state)
{
    const std::string& path = Package();
    for (auto _ : state) {
        const std::unique_ptr<M::IModel> model(M::Read3MF(path));
        std::uint64_t triangles = 0;
        for (M::IMeshObject* pMesh : model->GetMeshObjects()) {
            const TVX::vector<double> vertices = pMesh->GetTransformedVertices();
            benchmark::DoNotOptimize(vertices.data());
            triangles += pMesh->GetTriangleIndices().size() / 3;
        }
        benchmark::DoNotOptimize(triangles);
    }
}
BENCHMARK(BM_ReadAndPlace)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_ProcessBuildTray3MF(benchmark::State& state)
{
    const std::string& path = Package();
    for (auto _ : state) {
        KeepingProcessor processor;
        TVX::Mfg::AM::Shared::ProcessBuildTray3MF(&processor, path, "OutputFile.bin");
        benchmark::DoNotOptimize(processor.Triangles());
    }
}
BENCHMARK(BM_ProcessBuildTray3MF)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::RunAndReport(
        argc, argv, {{"BM_ProcessBuildTray3MF/iterations:3", "BM_ReadAndPlace/iterations:3", 1.3, false, ""}});
}
