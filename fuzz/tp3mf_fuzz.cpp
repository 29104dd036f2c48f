// A 3MF toolpath package read with every layer's points and walked. An
// input that starts with "PK" is taken as the package itself; any other is
// a 4-byte little-endian length L, L bytes of model XML and the float data,
// packed here into a valid package so that checksums never stop the fuzzer.
// Platform errors are the reader's documented refusals.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "Mfg_AM_Shared_Toolpath3MF.h"
#include "ToolpathWalk.h"
#include "quorv/Error.h"

using namespace TVX::Mfg::AM::Shared;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Fuzz::Scratch& scratch = Fuzz::ScratchOfProcess();
    std::string path;
    if (size >= 2 && data[0] == 'P' && data[1] == 'K') {
        path = scratch.Write("job.3mf", data, size);
    } else {
        const auto [model, blob] = Fuzz::SplitAtLength(data, size);
        path = scratch.File("job.3mf");
        Fuzz::WriteStoredZip(path, {{"3D/Toolpaths/Toolpath.model", model}, {"3D/Toolpaths/Toolpath.tpbin", blob}});
    }
    std::unique_ptr<IToolpathFile> file(CreateMaterialisePath3MF());
    try {
        file->ReadFile(path, true);
        Fuzz::WalkToolpath(*file->GetPath());
    } catch (const TVX::Error::Exception&) {
    }
    return 0;
}
