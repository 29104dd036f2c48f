#pragma once
// The inspector's modes. Each reads what its arguments name and prints one
// JSON object on stdout; a failure escapes as an exception.
#include <stdexcept>
#include <string>
#include <vector>

#include "InputKind.h"

namespace Inspect {

using Arguments = std::vector<std::string>;

struct Mode {
    const char* name;
    const char* usage;
    int (*run)(const Arguments& arguments);
    /// The kinds its FILE (the first argument) is read as: a failure on a
    /// file of another kind says what the file holds.
    std::vector<InputKind> kinds;
};

/// Arguments the mode does not take: its usage goes to stderr, exit 2.
struct UsageError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// One run function per mode, in tools/Inspect<Mode>.cpp.
int RunCli(const Arguments& arguments);
int RunRepair(const Arguments& arguments);
int RunTp3mf(const Arguments& arguments);
/// tp3mfx FILE [--no-points] [--ignore-modifiers] [--ignore-lasers]: a
/// toolpath-extension package.
int RunTp3mfx(const Arguments& arguments);
/// wza FILE [--no-points] [--criticality]: the job's toolpath and its "job" header.
int RunWza(const Arguments& arguments);
/// wza-copy IN OUT: reads IN with every point and writes it to OUT.
int RunWzaCopy(const Arguments& arguments);
/// kitbin FILE [--no-points]: a toolpath kit bin file read through the kit.
int RunKitBin(const Arguments& arguments);
/// kit3mf PACKAGE OUTDIR [--no-points]: a 3MF build package through the kit.
int RunKit3mf(const Arguments& arguments);
/// model3mf FILE [--stl DIR]: a 3MF build package's items and meshes.
int RunModel3mf(const Arguments& arguments);

/// summary FILE: the figures of any toolpath, or of a build package through the kit.
int RunSummary(const Arguments& arguments);

/// The modes in the order the usage lists them.
const std::vector<Mode>& Modes();

} // namespace Inspect
