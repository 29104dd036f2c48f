// A WZA job file read with every layer's points and walked. Platform errors
// are the reader's documented refusals.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "Mfg_AM_Shared_IToolpathFileWza.h"
#include "ToolpathWalk.h"
#include "quorv/Error.h"

using namespace TVX::Mfg::AM::Shared;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Fuzz::Scratch& scratch = Fuzz::ScratchOfProcess();
    const std::string path = scratch.Write("job.wza", data, size);
    std::unique_ptr<IToolpathFile> file(CreateTrumpfWzaFile());
    try {
        file->ReadFile(path, true);
        Fuzz::WalkToolpath(*file->GetPath());
    } catch (const TVX::Error::Exception&) {
    }
    return 0;
}
