// A criticality file attached to a fixed job: the generated job (its
// vector counts are those of the seeds) is read once, and each input is
// the job's "_PT.dorvi" file, opened and loaded for every layer. Platform
// errors are the reader's documented refusals.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "FuzzSupport.h"
#include "Mfg_AM_Shared_DorviReader.h"
#include "Mfg_AM_Shared_IToolpathFileWza.h"
#include "quorv/Error.h"

using namespace TVX::Mfg::AM::Shared;

namespace {

/// The generated job, copied beside the criticality file and read with all
/// its points.
IToolpathFile& Job()
{
    static const std::unique_ptr<IToolpathFile> job = [] {
        std::ifstream in(TESSSHARED_FUZZ_JOB, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in && !in.eof()) throw std::runtime_error("cannot read " TESSSHARED_FUZZ_JOB);
        const std::string path = Fuzz::ScratchOfProcess().Write("job.wza", bytes);
        std::unique_ptr<IToolpathFile> file(CreateTrumpfWzaFile());
        file->ReadFile(path, true);
        return file;
    }();
    return *job;
}

void DropCriticality(IToolPath& path)
{
    for (auto* pLayer : path.GetLayers()) {
        for (auto* pSequence : pLayer->GetSequences()) pSequence->SetCriticality(nullptr);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    IToolpathFile& job = Job();
    Fuzz::ScratchOfProcess().Write("job_PT.dorvi", data, size);
    {
        std::unique_ptr<IPathReader> reader(CreateDorviReader());
        try {
            reader->OpenFile(&job);
            for (auto* pLayer : job.GetPath()->GetLayers()) reader->LoadLayer(pLayer);
        } catch (const TVX::Error::Exception&) {
        }
    }
    DropCriticality(*job.GetPath());
    return 0;
}
