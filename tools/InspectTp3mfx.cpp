// tp3mfx FILE [--no-points] [--ignore-modifiers]: a toolpath-extension
// package (".build.3mf"), every layer's sequences and, unless --no-points,
// their points read on the whole-job load. With --ignore-modifiers the
// profiles' base values are read and "dropped_modifiers" lists what the
// toolpath could not hold.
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

constexpr const char* kUsage = "tp3mfx FILE [--no-points] [--ignore-modifiers]";

void WriteDropped(Json& json, const IToolpathFile3MFX& options)
{
    json.Key("dropped_modifiers").BeginArray();
    for (const auto& modifier : options.GetDroppedModifiers()) json.Value(modifier);
    json.EndArray();
}

} // namespace

int RunTp3mfx(const Arguments& arguments)
{
    Arguments rest = arguments;
    const auto ignore = std::remove(rest.begin(), rest.end(), std::string("--ignore-modifiers"));
    const bool bIgnoreModifiers = ignore != rest.end();
    rest.erase(ignore, rest.end());
    if (std::find(rest.begin(), rest.end(), std::string("--criticality")) != rest.end()) {
        throw std::invalid_argument(std::string("usage: tessshared-inspect ") + kUsage);
    }
    const ToolpathArguments parsed = ParseToolpathArguments(rest, kUsage);
    std::unique_ptr<IToolpathFile> file(CreateToolpath3MFXFile());
    auto& options = dynamic_cast<IToolpathFile3MFX&>(*file);
    options.SetIgnoreModifiers(bIgnoreModifiers);
    ToolpathPrintOptions print;
    print.bLoadAll = true;
    if (bIgnoreModifiers) print.writeTopLevel = [&options](Json& json) { WriteDropped(json, options); };
    ReadAndPrintToolpath(std::cout, "tp3mfx", *file, parsed, print);
    return 0;
}

} // namespace Inspect
