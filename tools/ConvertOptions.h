#pragma once
// The command line of tessshared-convert.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Convert {

enum class CliEncodingChoice { AsInput, Ascii, Binary };

struct Options {
    std::string in;
    std::string out;
    /// Empty: the kit's file of a build package goes with its temporary folder.
    std::string keepKitDirectory;
    CliEncodingChoice encoding = CliEncodingChoice::AsInput;
    /// The units of a written CLI file; the input's without it.
    std::optional<double> units;
    bool bRepair = false;
    bool bQuiet = false;
    /// A toolpath-extension IN: its profiles' base values, modifiers dropped.
    bool bIgnoreModifiers = false;
    /// A toolpath-extension IN: its segments on any laser, their laser
    /// assignment dropped.
    bool bIgnoreLasers = false;
    /// The device unit of a written toolpath-extension package, in the
    /// model's unit; the writer's default without it.
    std::optional<double> unitFactor;
};

/// A wrong call: its message is printed with the usage text, exit 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class Request { Convert, Help, Version };

/// Parses the arguments after the program name; raises UsageError.
Request ParseArguments(const std::vector<std::string>& arguments, Options& options);

/// The usage text, ending in a line break.
const char* UsageText();

} // namespace Convert
