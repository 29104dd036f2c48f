// tessshared-inspect: a small host program that reads files through the
// library and prints what it read as one JSON object.
#include <algorithm>
#include <exception>
#include <iostream>
#include <string>

#include "FileError.h"
#include "InspectModes.h"
#include "quorv/Error.h"

namespace Inspect {

// The table is built on the first call and shared after that, so the references callers take stay
// good while the program runs. main picks an entry by name, PrintUsage prints them in this order,
// and AboutArgument uses the kinds to explain a failure.
const std::vector<Mode>& Modes()
{
    using K = InputKind;
    // The table keeps its own copies of this list. With all three 3MF kinds in it, a kit3mf
    // failure on a 3MF toolpath is reported without "it holds a 3MF toolpath".
    const std::vector<InputKind> packages = {K::BuildPackage3mf, K::Toolpath3mf, K::Toolpath3mfx};
    static const std::vector<Mode> modes = {
        {"cli", "cli FILE", RunCli, {K::Cli}},
        {"tp3mf", "tp3mf FILE [--no-points] [--criticality]", RunTp3mf, {K::Toolpath3mf}},
        {"tp3mfx", "tp3mfx FILE [--no-points] [--ignore-modifiers] [--ignore-lasers]", RunTp3mfx, {K::Toolpath3mfx}},
        {"wza", "wza FILE [--no-points] [--criticality]", RunWza, {K::Wza}},
        {"wza-copy", "wza-copy IN OUT", RunWzaCopy, {K::Wza}},
        {"repair", "repair CLIFILE", RunRepair, {K::Cli}},
        {"kitbin", "kitbin FILE [--no-points]", RunKitBin, {K::KitFile}},
        {"kit3mf", "kit3mf PACKAGE OUTDIR [--no-points]", RunKit3mf, packages},
        {"model3mf", "model3mf FILE [--stl DIR]", RunModel3mf, packages},
        {"summary", "summary FILE", RunSummary,
         {K::Wza, K::Toolpath3mf, K::KitFile, K::Toolpath3mfx, K::BuildPackage3mf}},
    };
    return modes;
}

} // namespace Inspect

namespace {

constexpr const char* kVersion = "1.0.0";

void PrintUsage(std::ostream& out)
{
    out << "usage: tessshared-inspect --help | --version\n";
    for (const auto& mode : Inspect::Modes()) out << "       tessshared-inspect " << mode.usage << "\n";
    out << "Each mode reads FILE and prints what it read as one JSON object on stdout;\n"
           "a failure is one line on stderr, \"error CODE: FILE: message (reason)\", exit 2.\n";
}

int Usage(const std::string& problem)
{
    std::cerr << "tessshared-inspect: " << problem << "\n";
    PrintUsage(std::cerr);
    return 2;
}

// The code appears in the text only; the exit status is 2 whatever its value.
int Fail(int code, const std::string& message)
{
    std::cerr << "error " << code << ": " << message << "\n";
    return 2;
}

// Looks at every argument, so "cli --help" prints the usage and never runs the mode.
bool AsksForHelp(const Inspect::Arguments& arguments)
{
    return std::any_of(arguments.begin(), arguments.end(),
                       [](const std::string& argument) { return argument == "--help" || argument == "-h"; });
}

bool IsOption(const std::string& argument) { return argument.rfind("--", 0) == 0; }

/// The file a failure is about: its FILE (the first argument not an
/// option), or another argument the message names, such as an output.
std::string FileOf(const Inspect::Arguments& arguments, const std::string& message)
{
    std::string file;
    std::string named;
    for (const std::string& argument : arguments) {
        if (IsOption(argument)) continue;
        if (file.empty()) file = argument;
        // The longest argument found in the message wins: with IN a.wza and OUT out/a.wza, a
        // message naming out/a.wza contains both, and the output is chosen. An equally long later
        // match does not replace an earlier one.
        if (argument.size() > named.size() && message.find(argument) != std::string::npos) named = argument;
    }
    return named.empty() ? file : named;
}

/// "FILE: message (reason)": what FILE holds, or why another argument
/// cannot be written to.
std::string AboutArgument(const Inspect::Mode& mode, const Inspect::Arguments& arguments, const std::string& message)
{
    const std::string path = FileOf(arguments, message);
    // No argument can be found in an empty message, so this call falls back to the input file. An
    // output spelled the same as the input is therefore explained as input.
    const bool bInput = !arguments.empty() && path == FileOf(arguments, std::string());
    return Inspect::AboutFile(path, message, bInput ? Inspect::KindReason(path, mode.kinds) : Inspect::WriteReason(path));
}

/// Runs mode; a failure is one line naming the file it is about.
int Run(const Inspect::Mode& mode, const Inspect::Arguments& arguments)
{
    try {
        return mode.run(arguments);
    } catch (const Inspect::UsageError&) {
        // UsageError is also a std::exception, so its handler must stand before the general one.
        std::cerr << "usage: tessshared-inspect " << mode.usage << "\n";
        return 2;
    } catch (const Inspect::FileError& e) {
        return Fail(e.Code(), e.what());
    } catch (const TVX::Error::Exception& e) {
        return Fail(e.GetCode(), AboutArgument(mode, arguments, e.GetMessage()));
    } catch (const std::exception& e) {
        // Exceptions without a library code are reported as code 0.
        return Fail(0, AboutArgument(mode, arguments, e.what()));
    }
}

} // namespace

int main(int argc, char** argv)
{
    const Inspect::Arguments arguments(argv + 1, argv + argc);
    if (arguments.empty()) return Usage("a mode is needed");
    const std::string& command = arguments[0];
    // Only the first argument counts here, and it is tested before help, so "--version --help"
    // prints the version.
    if (command == "--version") {
        std::cout << "{\"tool\":\"tessshared-inspect\",\"version\":\"" << kVersion << "\"}\n";
        return 0;
    }
    if (AsksForHelp(arguments)) {
        PrintUsage(std::cout);
        return 0;
    }
    for (const auto& mode : Inspect::Modes()) {
        // The mode name is dropped, so a mode finds its own first argument at index 0.
        if (command == mode.name) return Run(mode, Inspect::Arguments(arguments.begin() + 1, arguments.end()));
    }
    return Usage("unknown mode " + command);
}
