// A WZA job file read with every layer's points and walked. Platform errors
// are the reader's documented refusals. The whole-job load runs on one
// thread unless TESSSHARED_THREADS says otherwise: starting threads costs
// the sanitizers milliseconds, a hundred times the rest of a run, and the
// threaded road reads each layer with the same code.
#include <cstddef>
#include <cstdint>
#include <memory>

#include <stdlib.h>

#include "FuzzSupport.h"
#include "Mfg_AM_Shared_IToolpathFileWza.h"
#include "ToolpathWalk.h"
#include "quorv/Error.h"

using namespace TVX::Mfg::AM::Shared;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("TESSSHARED_THREADS", "1", 0);
    return 0;
}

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
