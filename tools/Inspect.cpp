// tessshared-inspect: a small host program that reads files through the
// library and prints what it read as one JSON object.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "InspectModes.h"
#include "quorv/Error.h"

namespace Inspect {

const std::vector<Mode>& Modes()
{
    static const std::vector<Mode> modes = {
        {"cli", "cli FILE", RunCli},
        {"tp3mf", "tp3mf FILE [--no-points] [--criticality]", RunTp3mf},
        {"tp3mfx", "tp3mfx FILE [--no-points] [--ignore-modifiers] [--ignore-lasers]", RunTp3mfx},
        {"wza", "wza FILE [--no-points] [--criticality]", RunWza},
        {"wza-copy", "wza-copy IN OUT", RunWzaCopy},
        {"repair", "repair CLIFILE", RunRepair},
        {"kitbin", "kitbin FILE [--no-points]", RunKitBin},
        {"kit3mf", "kit3mf PACKAGE OUTDIR [--no-points]", RunKit3mf},
        {"model3mf", "model3mf FILE [--stl DIR]", RunModel3mf},
        {"summary", "summary FILE", RunSummary},
    };
    return modes;
}

} // namespace Inspect

namespace {

constexpr const char* kVersion = "1.0.0";

int Usage()
{
    std::cerr << "usage: tessshared-inspect --version\n";
    for (const auto& mode : Inspect::Modes()) std::cerr << "       tessshared-inspect " << mode.usage << "\n";
    return 2;
}

int Fail(int code, const std::string& message)
{
    std::cerr << "error " << code << ": " << message << "\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if (command == "--version") {
        std::cout << "{\"tool\":\"tessshared-inspect\",\"version\":\"" << kVersion << "\"}\n";
        return 0;
    }
    const Inspect::Arguments arguments(argv + 2, argv + argc);
    for (const auto& mode : Inspect::Modes()) {
        if (command != mode.name) continue;
        try {
            return mode.run(arguments);
        } catch (const TVX::Error::Exception& e) {
            return Fail(e.GetCode(), e.GetMessage());
        } catch (const std::exception& e) {
            return Fail(0, e.what());
        }
    }
    return Usage();
}
