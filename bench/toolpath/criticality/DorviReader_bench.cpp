// Reading the criticality of a whole job must grow linearly with its layers:
// a job of 2,000 layers takes at most 2.5 times as long as one of 1,000.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "Mfg_AM_Shared_DorviReader.h"
#include "toolpath/model/ToolPath.h"
#include "toolpath/file/ToolpathFile.h"
#include "quorv/TemporaryDirectory.h"

namespace {

using namespace TVX::Mfg::AM::Shared;

constexpr std::uint32_t kSequences = 1000;
constexpr std::uint32_t kVectors = 2;

/// A job family whose layers come without sequences and get them on demand,
/// as a host's 3MF toolpath does: every layer holds kSequences sequences of
/// kVectors vectors.
class OnDemandReader : public IPathReader {
public:
    TVX_PLATFORM_NEW_DELETE
    explicit OnDemandReader(std::uint32_t nLayers) : m_nLayers(nLayers) {}
    void OpenFile(IToolpathFile* pFile) override
    {
        LayerList layers;
        for (std::uint32_t n = 0; n < m_nLayers; ++n) {
            IToolPathLayer* pLayer = CreateToolPathLayer();
            pLayer->SetZ(0.03 * (n + 1));
            pLayer->SetThickness(0.03);
            pLayer->SetIndex(n + 1);
            layers.push_back(pLayer);
        }
        pFile->GetPath()->SetLayers(layers);
    }
    void Open() override {}
    void Close() override {}
    bool IsFileOpen() const override { return false; }
    void LoadLayer(IToolPathLayer* pLayer) override
    {
        SequenceList sequences;
        sequences.reserve(kSequences);
        for (std::uint32_t n = 0; n < kSequences; ++n) {
            IToolPathSequence* pSequence = CreateToolPathSequence();
            pSequence->SetData(0, 0, n, kVectors);
            sequences.push_back(pSequence);
        }
        pLayer->SetSequences(sequences);
    }
    TVX::vector<float> ReadPath(IToolPathSequence*) override { return {}; }
    bool CloseAfterOpenFile() const override { return true; }
    bool Uses3DPoints() const override { return false; }
    PointVector ReadPath3D(IToolPathSequence*) override { return {}; }
    void Load3DPoints(IToolPathLayer*) override {}

private:
    std::uint32_t m_nLayers;
};

class OnDemandJob : public ToolpathFile {
public:
    TVX_PLATFORM_NEW_DELETE
    explicit OnDemandJob(std::uint32_t nLayers) : m_nLayers(nLayers) {}
    IPathReader* CreateReader() override { return new OnDemandReader(m_nLayers); }

private:
    std::uint32_t m_nLayers;
};

void Put(std::string& bytes, std::uint32_t value)
{
    for (int n = 0; n < 4; ++n) bytes.push_back(static_cast<char>(value >> (8 * n)));
}

/// Per sequence: the first vector has one value, the second none.
std::string LayerBlock()
{
    std::string block;
    for (std::uint32_t n = 0; n < kSequences; ++n) {
        Put(block, kVectors);
        Put(block, 1);
        Put(block, 0x3f000000u);  // 0.5f
        Put(block, 0);
    }
    return block;
}

/// The job "<dir>/job<L>.wza" with its criticality file, written once.
std::string JobPath(std::uint32_t nLayers)
{
    static TVX::System::CFI::TemporaryDirectory directory("tessshared-bench-dorvi");
    static std::map<std::uint32_t, std::string> written;
    auto found = written.find(nLayers);
    if (found != written.end()) return found->second;
    const std::string stem = directory.Join(("job" + std::to_string(nLayers)).c_str()).str();
    const std::string block = LayerBlock();
    std::string header;
    Put(header, 0x1234);
    Put(header, 4);
    Put(header, nLayers);
    for (std::uint32_t n = 0; n < nLayers; ++n) {
        Put(header, static_cast<std::uint32_t>(block.size()));
        Put(header, 0);
    }
    std::ofstream out(stem + "_PT.dorvi", std::ios::binary | std::ios::trunc);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    for (std::uint32_t n = 0; n < nLayers; ++n) out.write(block.data(), static_cast<std::streamsize>(block.size()));
    return written[nLayers] = stem + ".wza";
}

/// Opens the criticality of the whole job and loads every layer; each
/// layer's sequences are dropped again after it, as a host that walks a
/// large job does.
void BM_ReadCriticality(benchmark::State& state)
{
    const auto nLayers = static_cast<std::uint32_t>(state.range(0));
    const std::string jobPath = JobPath(nLayers);
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<OnDemandJob> job(new OnDemandJob(nLayers));
        job->ReadFile(jobPath, false);
        state.ResumeTiming();

        std::unique_ptr<IPathReader> reader(CreateDorviReader());
        reader->OpenFile(job.get());
        std::uint64_t nRecords = 0;
        for (IToolPathLayer* pLayer : job->GetPath()->GetLayers()) {
            reader->LoadLayer(pLayer);
            for (const IToolPathSequence* pSequence : pLayer->GetSequences()) nRecords += pSequence->GetCriticality() != nullptr;
            static_cast<ToolPathLayer*>(pLayer)->DeleteSequences();
        }
        benchmark::DoNotOptimize(nRecords);

        state.PauseTiming();
        reader.reset();
        job.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadCriticality)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::RunAndReport(argc, argv,
                                      {{"BM_ReadCriticality/2000", "BM_ReadCriticality/1000", 2.5, false, ""}});
}
