// Reads a WZA job file and prints its layer and sequence counts.
//   wza-counts JOB.wza
#include <cstdint>
#include <iostream>
#include <memory>

#include "Mfg_AM_Shared_IToolpathFileWza.h"
#include "quorv/Error.h"

// Returns 1 for a wrong argument count and 2 when the library throws, so a calling script can tell
// the two apart.
int main(int argc, char** argv)
{
    using namespace TVX::Mfg::AM::Shared;
    if (argc != 2) {
        std::cerr << "usage: wza-counts JOB.wza\n";
        return 1;
    }
    try {
        std::unique_ptr<IToolpathFile> job(CreateTrumpfWzaFile());
        // Passing false opens the job without loading every layer's points, since the counts need
        // only the layers and their sequences.
        job->ReadFile(argv[1], false);
        IToolPath* path = job->GetPath();
        std::uint64_t sequences = 0;
        for (IToolPathLayer* layer : path->GetLayers()) sequences += layer->GetSequences().size();
        std::cout << "layers: " << path->GetNumberLayers() << "\nsequences: " << sequences << "\n";
        return 0;
    } catch (const TVX::Error::Exception& e) {
        std::cerr << "error " << e.GetCode() << ": " << e.GetMessage() << "\n";
        return 2;
    }
}
