// tp3mf FILE [--no-points]: a 3MF toolpath package, every layer's sequences
// built and, unless --no-points, their points loaded.
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "InspectModes.h"
#include "InspectToolpath.h"
#include "Mfg_AM_Shared_Toolpath3MF.h"

namespace Inspect {

int RunTp3mf(const Arguments& arguments)
{
    std::string fileName;
    ToolpathPrintOptions options;
    for (const auto& argument : arguments) {
        if (argument == "--no-points") {
            options.bPoints = false;
        } else if (fileName.empty() && argument.rfind("--", 0) != 0) {
            fileName = argument;
        } else {
            throw std::invalid_argument("unexpected argument: " + argument);
        }
    }
    if (fileName.empty()) throw std::invalid_argument("tp3mf needs a FILE");

    std::unique_ptr<TVX::Mfg::AM::Shared::IToolpathFile> file(TVX::Mfg::AM::Shared::CreateMaterialisePath3MF());
    file->ReadFile(fileName, false);
    PrintToolpath(std::cout, "tp3mf", *file, options);
    return 0;
}

} // namespace Inspect
