/*
 * Turns the command line into an Options and a Request, and holds the usage text. ParseArguments
 * walks the arguments once, and its helpers take an option's value, check it or refuse a conflict
 * by raising UsageError. Only what an argument says by itself is checked here; whether the options
 * suit IN's kind and OUT's extension is decided later, once IN has been looked at.
 */
#include "ConvertOptions.h"

#include <cmath>
#include <cstdlib>

namespace Convert {

namespace {

// A lone "-" is not an option and is taken as a path.
bool IsOption(const std::string& argument) { return argument.size() > 1 && argument[0] == '-'; }

/// The value of option, a positive finite number.
double ParsePositive(const std::string& option, const std::string& text)
{
    char* pEnd = nullptr;
    // Empty text never reaches strtod, so pEnd stays null then; the test below must look at
    // text.empty() before it reads through pEnd.
    const double units = text.empty() ? 0.0 : std::strtod(text.c_str(), &pEnd);
    // The whole text must be the number: "0.5mm" stops at the "m" and is refused. "1e999"
    // overflows to infinity and fails isfinite, as "nan" does, and zero and negative values fail
    // the last test.
    if (text.empty() || *pEnd != '\0' || !std::isfinite(units) || !(units > 0.0)) {
        throw UsageError(option + " takes a positive number, not '" + text + "'");
    }
    return units;
}

// Moves n on to the value, so the caller's loop does not read it again as an argument. The next
// argument is taken whatever it looks like: "--units --repair" takes "--repair" as the number,
// which ParsePositive then refuses.
const std::string& ValueOf(const std::vector<std::string>& arguments, std::size_t& n)
{
    if (n + 1 >= arguments.size()) throw UsageError(arguments[n] + " takes a value");
    return arguments[++n];
}

void SetEncoding(Options& options, CliEncodingChoice encoding)
{
    // Repeating the same encoding is accepted; only a change from one to the other is refused.
    if (options.encoding != CliEncodingChoice::AsInput && options.encoding != encoding) {
        throw UsageError("--ascii and --binary exclude each other");
    }
    options.encoding = encoding;
}

} // namespace

Request ParseArguments(const std::vector<std::string>& arguments, Options& options)
{
    std::vector<std::string> paths;
    for (std::size_t n = 0; n < arguments.size(); ++n) {
        const std::string& argument = arguments[n];
        // Returns at once, so later arguments are not looked at and IN and OUT may be absent, but
        // an error in an earlier argument is still raised first.
        if (argument == "--help" || argument == "-h") return Request::Help;
        if (argument == "--version") return Request::Version;
        if (argument == "--quiet" || argument == "-q") {
            options.bQuiet = true;
        } else if (argument == "--ascii") {
            SetEncoding(options, CliEncodingChoice::Ascii);
        } else if (argument == "--binary") {
            SetEncoding(options, CliEncodingChoice::Binary);
        } else if (argument == "--repair") {
            options.bRepair = true;
        } else if (argument == "--units") {
            // argument stays bound to the option's own element while ValueOf moves n, so an error
            // names "--units" and not its value. A repeated option overwrites the earlier value.
            options.units = ParsePositive(argument, ValueOf(arguments, n));
        } else if (argument == "--unit-factor") {
            options.unitFactor = ParsePositive(argument, ValueOf(arguments, n));
        } else if (argument == "--ignore-modifiers") {
            options.bIgnoreModifiers = true;
        } else if (argument == "--ignore-lasers") {
            options.bIgnoreLasers = true;
        } else if (argument == "--keep-kit-file") {
            options.keepKitDirectory = ValueOf(arguments, n);
            // An empty folder must be refused because an empty keepKitDirectory means that the
            // option was not given.
            if (options.keepKitDirectory.empty()) throw UsageError("--keep-kit-file takes a folder");
        } else if (IsOption(argument)) {
            // Tested after all known options, so that a mistyped one is not taken for a path.
            throw UsageError("unknown option " + argument);
        } else {
            paths.push_back(argument);
        }
    }
    if (paths.size() != 2) throw UsageError("IN and OUT are needed, and nothing else");
    // The paths are stored last; until then options.in is empty, which main relies on when it
    // words an error.
    options.in = paths[0];
    options.out = paths[1];
    return Request::Convert;
}

const char* UsageText()
{
    // Repeats facts kept elsewhere that must change together with it: the options ParseArguments
    // accepts, the name OutputFile.bin in KeptKitFile and the default of 0.001 used by
    // ConvertToToolpath3MFX.
    return "usage: tessshared-convert IN OUT [options]\n"
           "       tessshared-convert --help | --version\n"
           "IN is told by its content:\n"
           "  a WZA job, a 3MF toolpath, a toolpath kit file or\n"
           "  a toolpath-extension package                      -> OUT.wza or OUT.build.3mf\n"
           "  a 3MF build package, through the toolpath kit     -> OUT.wza or OUT.build.3mf\n"
           "  a CLI slice file                                  -> OUT.cli\n"
           "options:\n"
           "  --keep-kit-file DIR  keep the kit's file of a build package as DIR/OutputFile.bin\n"
           "  --ignore-modifiers   read a toolpath-extension IN's profiles without their\n"
           "                       modifiers (values varied along the path), which are dropped\n"
           "  --ignore-lasers      read a toolpath-extension IN whose profiles or segments use\n"
           "                       another laser than its default, with their laser\n"
           "                       assignment dropped (said on stderr); refused without it\n"
           "  --unit-factor F      device unit of OUT.build.3mf in millimetres (inches for an\n"
           "                       inch toolpath); default 0.001\n"
           "  --ascii | --binary   CLI encoding of OUT (default: as IN)\n"
           "  --units U            CLI units of OUT (default: as IN)\n"
           "  --repair             write the repaired contours of IN, with its hatches and\n"
           "                       its open lines as read; rejected contours are named on\n"
           "                       stderr\n"
           "  --quiet              no progress bar\n"
           "A toolpath from another format becomes a job named after IN without its\n"
           "extension, with header value 1, no notes and no machine (the job file's\n"
           "defaults: machine TRUPRINT 3000, one part \"all\"), the smallest rise between\n"
           "IN's layers as slice height (empty layers where IN has none) and IN's unit\n"
           "system; sequence kinds have no place in a WZA job. In OUT.build.3mf every\n"
           "height and coordinate is rounded to a whole device unit (--unit-factor).\n";
}

} // namespace Convert
