// summary FILE: the figures of any toolpath (a WZA job, a 3MF toolpath, a
// kit file, or a 3MF build package through the kit), one layer in memory at
// a time. Lengths in the toolpath's unit, times in seconds; a time or jump
// length the toolpath cannot give is null.
#include <initializer_list>
#include <iostream>
#include <stdexcept>

#include "InspectJson.h"
#include "InspectModes.h"
#include "Mfg_AM_Shared_ToolpathSummary.h"
#include "ToolpathInput.h"
#include "quorv/Error.h"

namespace Inspect {

namespace {

using namespace TVX::Mfg::AM::Shared;

long long Count(std::uint64_t n) { return static_cast<long long>(n); }

/// A time or length the toolpath cannot give (-1.0) is null.
Json& KnownValue(Json& json, double value) { return value >= 0.0 ? json.Value(value) : json.Null(); }

Json& TimeValue(Json& json, double time) { return KnownValue(json, time); }

/// The values as one array, or as many nulls when they are not there.
Json& ArrayOrNulls(Json& json, bool bPresent, std::initializer_list<double> values)
{
    json.BeginArray();
    for (const double value : values) bPresent ? json.Value(value) : json.Null();
    return json.EndArray();
}

void WriteProfiles(Json& json, const ToolpathSummary& summary)
{
    json.Key("profiles").BeginArray();
    for (const auto& profile : summary.profiles) {
        json.BeginObject()
            .Field("index", Count(profile.index))
            .Field("speed", profile.speed)
            .Field("power", profile.power)
            .Field("marked_length", profile.markedLength)
            .Field("jump_length", profile.jumpLength)
            .Key("exposure_time");
        TimeValue(json, profile.exposureTime).EndObject();
    }
    json.EndArray();
}

} // namespace

/// One JSON object of the summary, followed by a line break.
void PrintSummary(std::ostream& out, const ToolpathSummary& summary)
{
    Json json(out);
    json.BeginObject()
        .Field("kind", "summary")
        .Field("layers", Count(summary.layers))
        .Field("sequences", Count(summary.sequences))
        .Field("vectors", Count(summary.vectors))
        .Field("points", Count(summary.points))
        .Key("z");
    ArrayOrNulls(json, summary.bHasZ, {summary.zMin, summary.zMax}).Key("box");
    ArrayOrNulls(json, summary.bHasBox, {summary.xMin, summary.yMin, summary.xMax, summary.yMax});
    WriteProfiles(json, summary);
    json.Key("layer_times").BeginArray();
    for (const double time : summary.layerTimes) TimeValue(json, time);
    json.EndArray().Key("layer_jump_lengths").BeginArray();
    for (const double length : summary.layerJumpLengths) KnownValue(json, length);
    json.EndArray().Key("exposure_time");
    TimeValue(json, summary.exposureTime).Key("jump_length");
    KnownValue(json, summary.jumpLength).EndObject();
    out << "\n";
}

int RunSummary(const Arguments& arguments)
{
    if (arguments.size() != 1 || arguments[0].rfind("--", 0) == 0) {
        throw UsageError("usage: tessshared-inspect summary FILE");
    }
    const std::string& path = arguments[0];
    const InputKind kind = DetectInputKind(path);
    if (!IsToolpathKind(kind) && kind != InputKind::BuildPackage3mf) {
        ERROR_raise(__FILE__, __LINE__, 4300113, "not a toolpath file");
    }
    ToolpathInput input = ReadToolpathInput(path, kind, false);
    PrintSummary(std::cout, SummarizeToolpathFile(*input.file));
    return 0;
}

} // namespace Inspect
