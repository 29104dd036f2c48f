// kitbin FILE [--no-points]: a toolpath kit bin file read through the kit,
// with every layer's points loaded by the kit unless --no-points.
#include <iostream>
#include <memory>
#include <stdexcept>

#include "InspectModes.h"
#include "InspectToolpath.h"
#include "Mfg_AM_Shared_MwPathFile.h"

namespace Inspect {

namespace {

using namespace TVX::Mfg::AM::Shared;

/// Reads the bin file as the host does (all layers, or none without points)
/// and prints it as "kind": "kit".
void ReadAndPrintKitFile(std::ostream& out, const std::string& binFile, bool bPoints)
{
    std::unique_ptr<IToolpathFile> file(CreateMwPathFile());
    if (!file) throw std::runtime_error("no memory for a kit path file");
    file->ReadFile(binFile, bPoints);
    ToolpathPrintOptions options;
    options.bPoints = bPoints;
    PrintToolpath(out, "kit", *file, options);
}

} // namespace

int RunKitBin(const Arguments& arguments)
{
    const char* const usage = "kitbin FILE [--no-points]";
    const ToolpathArguments parsed = ParseToolpathArguments(arguments, usage);
    if (parsed.bCriticality) throw std::invalid_argument(std::string("usage: tessshared-inspect ") + usage);
    ReadAndPrintKitFile(std::cout, parsed.fileName, parsed.bPoints);
    return 0;
}

} // namespace Inspect
