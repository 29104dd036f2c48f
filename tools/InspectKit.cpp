// kitbin FILE [--no-points]: a toolpath kit bin file read through the kit,
// with every layer's points loaded by the kit unless --no-points.
// kit3mf PACKAGE OUTDIR [--no-points]: a 3MF build package handed to the kit,
// which saves it as OUTDIR/OutputFile.bin, then that file read back.
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "InspectModes.h"
#include "InspectToolpath.h"
#include "ToolpathInput.h"
#include "Mfg_AM_Shared_MwPathFile.h"
#include "Mfg_AM_Shared_Utils.h"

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

int RunKit3mf(const Arguments& arguments)
{
    const std::string usage = "usage: tessshared-inspect kit3mf PACKAGE OUTDIR [--no-points]";
    std::vector<std::string> paths;
    bool bPoints = true;
    for (const auto& argument : arguments) {
        if (argument == "--no-points") {
            bPoints = false;
        } else if (argument.rfind("--", 0) != 0 && paths.size() < 2) {
            paths.push_back(argument);
        } else {
            throw UsageError(usage);
        }
    }
    if (paths.size() != 2) throw UsageError(usage);
    const TVX::UString binFile = Utils::ComposeFilePathName(paths[1], "OutputFile.bin");
    BuildKitFile(paths[0], binFile.str());
    ReadAndPrintKitFile(std::cout, binFile.str(), bPoints);
    return 0;
}

int RunKitBin(const Arguments& arguments)
{
    const char* const usage = "kitbin FILE [--no-points]";
    const ToolpathArguments parsed = ParseToolpathArguments(arguments, usage);
    if (parsed.bCriticality) throw UsageError(std::string("usage: tessshared-inspect ") + usage);
    ReadAndPrintKitFile(std::cout, parsed.fileName, parsed.bPoints);
    return 0;
}

} // namespace Inspect
