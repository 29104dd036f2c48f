// tp3mfx FILE [--no-points] [--ignore-modifiers] [--ignore-lasers]: a
// toolpath-extension package (".build.3mf"), every layer's sequences and,
// unless --no-points, their points read on the whole-job load. With
// --ignore-modifiers the profiles' base values are read and
// "dropped_modifiers" lists what the toolpath could not hold; with
// --ignore-lasers profiles and segments on another laser than the default
// are read and "dropped_lasers", after the layers (a segment's laser is
// known once its layer is read), lists their laser assignment.
#include <algorithm>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "InspectModes.h"
#include "InspectToolpath.h"
#include "Mfg_AM_Shared_Toolpath3MFX.h"

namespace Inspect {

namespace {

using namespace TVX::Mfg::AM::Shared;

constexpr const char* kUsage = "tp3mfx FILE [--no-points] [--ignore-modifiers] [--ignore-lasers]";

void WriteList(Json& json, const char* key, const TVX::vector<std::string>& lines)
{
    json.Key(key).BeginArray();
    for (const auto& line : lines) json.Value(line);
    json.EndArray();
}

/// Takes flag out of arguments; true when it was there.
bool TakeFlag(Arguments& arguments, const std::string& flag)
{
    const auto taken = std::remove(arguments.begin(), arguments.end(), flag);
    const bool bGiven = taken != arguments.end();
    arguments.erase(taken, arguments.end());
    return bGiven;
}

} // namespace

int RunTp3mfx(const Arguments& arguments)
{
    Arguments rest = arguments;
    const bool bIgnoreModifiers = TakeFlag(rest, "--ignore-modifiers");
    const bool bIgnoreLasers = TakeFlag(rest, "--ignore-lasers");
    if (std::find(rest.begin(), rest.end(), std::string("--criticality")) != rest.end()) {
        throw UsageError(std::string("usage: tessshared-inspect ") + kUsage);
    }
    const ToolpathArguments parsed = ParseToolpathArguments(rest, kUsage);
    std::unique_ptr<IToolpathFile> file(CreateToolpath3MFXFile());
    auto& options = dynamic_cast<IToolpathFile3MFX&>(*file);
    options.SetIgnoreModifiers(bIgnoreModifiers);
    options.SetIgnoreLasers(bIgnoreLasers);
    ToolpathPrintOptions print;
    print.bLoadAll = true;
    if (bIgnoreModifiers) {
        print.writeTopLevel = [&options](Json& json) { WriteList(json, "dropped_modifiers", options.GetDroppedModifiers()); };
    }
    if (bIgnoreLasers) {
        print.writeAfterLayers = [&options](Json& json) { WriteList(json, "dropped_lasers", options.GetDroppedLasers()); };
    }
    ReadAndPrintToolpath(std::cout, "tp3mfx", *file, parsed, print);
    return 0;
}

} // namespace Inspect
