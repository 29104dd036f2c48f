/*
 * Prints a toolpath file object as one JSON object, layer by layer. ReadAndPrintToolpath reads the
 * file and adds the optional criticality to the print options; PrintToolpath then writes the
 * top-level fields and hands the layers to WriteLayer, which loads what a layer lacks, writes its
 * sequences and unloads the points it loaded itself. The callbacks in the options let a mode add
 * fields or layer data at fixed places in that order. ParseToolpathArguments supplies the file
 * name and flags that start this.
 */
#include "InspectToolpath.h"
#include "InspectCriticality.h"
#include "InspectModes.h"
#include "LayerLoading.h"

#include <memory>
#include <stdexcept>

namespace Inspect {

namespace {

using namespace TVX::Mfg::AM::Shared;

long long Count(std::uint64_t n) { return static_cast<long long>(n); }

void WriteProfiles(Json& json, IToolPath& path)
{
    json.Key("profiles").BeginArray();
    for (const auto* pProfile : path.GetProfiles()) {
        // A null profile is written as null rather than skipped, so the profiles after it keep
        // their positions in the array.
        if (!pProfile) {
            json.Null();
            continue;
        }
        json.BeginObject()
            .Field("speed", pProfile->GetSpeed())
            .Field("power", pProfile->GetLaserPower())
            .Field("diameter", pProfile->GetDiameter())
            .EndObject();
    }
    json.EndArray();
}

void WriteMetaData(Json& json, IToolPath& path)
{
    json.Key("metadata").BeginArray();
    for (auto* pRecord : path.GetMetaData()) {
        // A null record still gives an empty array, which keeps the later records at their
        // positions.
        json.BeginArray();
        if (pRecord) {
            for (const auto& typeString : pRecord->GetTypeStrings()) json.Value(typeString);
        }
        json.EndArray();
    }
    json.EndArray();
}

void WritePoints(Json& json, IToolPathSequence& sequence)
{
    json.Key("points").BeginArray();
    for (std::uint64_t n = 0; n < sequence.GetNumber3DPoints(); ++n) {
        const TVX::Math::Point3* pPoint = sequence.GetPoint(n);
        json.BeginArray().Value(pPoint->x).Value(pPoint->y).Value(pPoint->z).EndArray();
    }
    json.EndArray();
}

void WriteSequence(Json& json, IToolPath& path, IToolPathSequence& sequence, const ToolpathPrintOptions& options)
{
    json.BeginObject();
    std::uint64_t nProfile = 0;
    IToolPathProfile* pProfile = sequence.GetProfile();
    json.Key("profile");
    // The profile is written as its index in the path. A sequence without a profile, or with one
    // the path does not find, gets null.
    if (pProfile && path.GetProfileIndex(pProfile, nProfile)) {
        json.Value(Count(nProfile));
    } else {
        json.Null();
    }
    json.Field("metadata", Count(GetMetaDataIndex(&sequence)))
        .Field("continuous", !sequence.IsVectorMode())
        .Field("vectors", Count(sequence.GetNumberVectors()));
    if (options.writeSequence) options.writeSequence(json, sequence);
    if (options.bPoints) WritePoints(json, sequence);
    json.EndObject();
}

void WriteLayer(Json& json, IToolpathFile& file, IToolPath& path, IToolPathLayer& layer,
                const ToolpathPrintOptions& options)
{
    // The sequences have to exist first, since the check for unloaded vectors looks at the layer's
    // sequences.
    LoadSequences(file, layer);
    // Remembers whether the points are loaded here. Points that were already present, as after a
    // whole-job read, are then left loaded at the end.
    const bool bLoadHere = options.bPoints && HasUnloadedVectors(layer) && !layer.IsLoaded3DPoints();
    if (bLoadHere) file.Load3DPoints(&layer);
    if (options.loadLayer) options.loadLayer(layer);

    json.BeginObject()
        .Field("index", Count(layer.GetIndex()))
        .Field("z", layer.GetZ())
        .Field("thickness", layer.GetThickness());
    json.Key("sequences").BeginArray();
    for (auto* pSequence : layer.GetSequences()) {
        if (pSequence) WriteSequence(json, path, *pSequence, options);
    }
    json.EndArray().EndObject();

    // Released in the reverse order of loading, so the callback still finds the layer's points in
    // place.
    if (options.unloadLayer) options.unloadLayer(layer);
    if (bLoadHere) layer.Unload3DPoints();
}

} // namespace

void PrintToolpath(std::ostream& out, const std::string& kind, IToolpathFile& file, const ToolpathPrintOptions& options)
{
    IToolPath& path = *file.GetPath();
    Json json(out);
    json.BeginObject().Field("kind", kind).Field("metric", path.UseMetricUnitSystem());
    if (options.writeTopLevel) options.writeTopLevel(json);
    WriteProfiles(json, path);
    WriteMetaData(json, path);
    json.Key("layers").BeginArray();
    for (auto* pLayer : path.GetLayers()) {
        if (pLayer) WriteLayer(json, file, path, *pLayer, options);
    }
    json.EndArray();
    if (options.writeAfterLayers) options.writeAfterLayers(json);
    json.EndObject();
    out << "\n";
}

} // namespace Inspect

namespace Inspect {

ToolpathArguments ParseToolpathArguments(const std::vector<std::string>& arguments, const std::string& usage)
{
    ToolpathArguments parsed;
    for (const auto& argument : arguments) {
        if (argument == "--no-points") {
            parsed.bPoints = false;
        } else if (argument == "--criticality") {
            // The first argument that does not start with two dashes becomes the file name. A
            // second one or an unknown flag raises the usage error: "a b" takes a and fails at b.
            parsed.bCriticality = true;
        } else if (parsed.fileName.empty() && argument.rfind("--", 0) != 0) {
            parsed.fileName = argument;
        } else {
            throw UsageError("usage: tessshared-inspect " + usage);
        }
    }
    if (parsed.fileName.empty()) throw UsageError("usage: tessshared-inspect " + usage);
    return parsed;
}

void ReadAndPrintToolpath(std::ostream& out, const std::string& kind, TVX::Mfg::AM::Shared::IToolpathFile& file,
                          const ToolpathArguments& arguments, ToolpathPrintOptions options)
{
    options.bPoints = arguments.bPoints;
    // Leaving out the points also overrides a mode's bLoadAll, so no layer's points are read with
    // the file.
    file.ReadFile(arguments.fileName, options.bLoadAll && options.bPoints);
    // Declared outside the condition so that the reader outlives the printing, during which the
    // callbacks added to options run.
    std::unique_ptr<TVX::Mfg::AM::Shared::IPathReader> criticality;
    if (arguments.bCriticality) {
        criticality = OpenCriticality(file);
        AddCriticality(options, *criticality);
    }
    PrintToolpath(out, kind, file, options);
}

} // namespace Inspect
