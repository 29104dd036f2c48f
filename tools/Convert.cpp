// tessshared-convert IN OUT [options]: converts a file the library reads
// into one it writes, through the exported interface only. IN is told by its
// content; errors are one line on stderr and exit 2.
#include <cctype>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "ConvertCli.h"
#include "ConvertOptions.h"
#include "ConvertToToolpath3MFX.h"
#include "ConvertToWza.h"
#include "FileError.h"
#include "InputKind.h"
#include "quorv/Error.h"

namespace {

using Convert::Options;
using Inspect::InputKind;

constexpr const char* kVersion = "1.0.0";
constexpr int kFailed = 4300113;

// Hands back the exit code rather than ending the process, so Run and main can return its result
// directly and their locals are still destroyed.
int Fail(int code, const std::string& message)
{
    std::cerr << "error " << code << ": " << message << "\n";
    return 2;
}

// Kept apart from Fail because a wrong call has no error code to show; the usage text follows the
// message.
int Usage(const std::string& message)
{
    std::cerr << "tessshared-convert: " << message << "\n" << Convert::UsageText();
    return 2;
}

// Only the path's characters are lowered, so extension must be passed in lower case: "A.CLI"
// matches ".cli", but nothing would match ".CLI".
bool EndsWithExtension(const std::string& path, const std::string& extension)
{
    // Equal length is refused too, so an OUT that is nothing but ".cli" has no name and does not
    // count. For "a.cli" the comparison starts at index 5 - 4 = 1.
    if (path.size() <= extension.size()) return false;
    for (std::size_t n = 0; n < extension.size(); ++n) {
        const char c = path[path.size() - extension.size() + n];
        if (std::tolower(static_cast<unsigned char>(c)) != extension[n]) return false;
    }
    return true;
}

/// Toolpath-extension packages are named ".build.3mf" by their producers.
bool IsToolpath3MFXTarget(const Options& options) { return EndsWithExtension(options.out, ".build.3mf"); }

/// The options and OUT's extension fit the road IN's kind takes.
void CheckRoad(const Options& options, InputKind kind)
{
    const bool bCli = kind == InputKind::Cli;
    if (bCli && !EndsWithExtension(options.out, ".cli")) {
        throw Convert::UsageError(options.in + " is a CLI file: OUT must end in .cli");
    }
    if (!bCli && !EndsWithExtension(options.out, ".wza") && !IsToolpath3MFXTarget(options)) {
        throw Convert::UsageError(options.in + " is a toolpath: OUT must end in .wza or .build.3mf");
    }
    // An encoding or units equal to IN's still count as given, since the test is whether the
    // option was used, not whether it changes anything.
    const bool bCliOptions = options.encoding != Convert::CliEncodingChoice::AsInput || options.units || options.bRepair;
    if (!bCli && bCliOptions) throw Convert::UsageError("--ascii, --binary, --units and --repair are for CLI files");
    if (kind != InputKind::BuildPackage3mf && !options.keepKitDirectory.empty()) {
        throw Convert::UsageError("--keep-kit-file is for 3MF build packages");
    }
    if (kind != InputKind::Toolpath3mfx && options.bIgnoreModifiers) {
        throw Convert::UsageError("--ignore-modifiers is for toolpath-extension packages");
    }
    if (kind != InputKind::Toolpath3mfx && options.bIgnoreLasers) {
        throw Convert::UsageError("--ignore-lasers is for toolpath-extension packages");
    }
    // This also refuses --unit-factor for a CLI file, whose OUT was already required to end in
    // .cli.
    if (!IsToolpath3MFXTarget(options) && options.unitFactor) {
        throw Convert::UsageError("--unit-factor is for an OUT ending in .build.3mf");
    }
}

int Run(const Options& options)
{
    const InputKind kind = Inspect::DetectInputKind(options.in);
    if (kind == InputKind::Unknown) {
        // Answered before CheckRoad, which treats every kind other than Cli as a toolpath and
        // would complain about OUT instead.
        return Fail(kFailed, Inspect::AboutFile(options.in, "not a file this tool reads", Inspect::KindReason(options.in, {})));
    }
    // Stays outside the try below and ahead of any conversion: its UsageError goes to main, and a
    // wrong combination is refused before OUT is touched.
    CheckRoad(options, kind);
    // Only library errors are caught here. A FileError from WritingTo is a std::runtime_error that
    // already names its file, so it passes on to main and the name is not added twice.
    try {
        if (kind == InputKind::Cli) {
            Convert::ConvertCli(options);
        } else if (IsToolpath3MFXTarget(options)) {
            Convert::ConvertToToolpath3MFX(options, kind);
        } else {
            Convert::ConvertToWza(options, kind);
        }
    } catch (const TVX::Error::Exception& e) {
        // Raised while reading IN (the writes say which file they are about).
        return Fail(e.GetCode(), Inspect::AboutFile(options.in, e.GetMessage(), {}));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    try {
        switch (Convert::ParseArguments(std::vector<std::string>(argv + 1, argv + argc), options)) {
        case Convert::Request::Help: std::cout << Convert::UsageText(); return 0;
        case Convert::Request::Version:
            std::cout << "{\"tool\":\"tessshared-convert\",\"version\":\"" << kVersion << "\"}\n";
            return 0;
        case Convert::Request::Convert: return Run(options);
        }
    } catch (const Convert::UsageError& e) {
        // UsageError and FileError both derive from std::runtime_error, so their handlers must
        // come before the one for std::exception or they would lose the usage text and the code.
        return Usage(e.what());
    } catch (const Inspect::FileError& e) {
        return Fail(e.Code(), e.what());
    } catch (const TVX::Error::Exception& e) {
        return Fail(e.GetCode(), e.GetMessage());
    } catch (const std::exception& e) {
        // ParseArguments sets options.in only once all arguments are accepted, so an empty one
        // means that there is no file to name yet.
        return Fail(0, options.in.empty() ? e.what() : Inspect::AboutFile(options.in, e.what(), {}));
    }
    // Reached only if the switch matches no Request; each case returns by itself.
    return 2;
}
