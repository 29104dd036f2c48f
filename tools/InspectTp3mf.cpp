// tp3mf FILE [--no-points] [--criticality]: a 3MF toolpath package, every
// layer's sequences built and, unless --no-points, their points loaded.
#include <iostream>
#include <memory>

#include "InspectModes.h"
#include "InspectToolpath.h"
#include "Mfg_AM_Shared_Toolpath3MF.h"

namespace Inspect {

int RunTp3mf(const Arguments& arguments)
{
    const ToolpathArguments parsed = ParseToolpathArguments(arguments, "tp3mf FILE [--no-points] [--criticality]");
    std::unique_ptr<TVX::Mfg::AM::Shared::IToolpathFile> file(TVX::Mfg::AM::Shared::CreateMaterialisePath3MF());
    ReadAndPrintToolpath(std::cout, "tp3mf", *file, parsed, ToolpathPrintOptions());
    return 0;
}

} // namespace Inspect
