// model3mf FILE [--stl DIR]: a 3MF build package's unit, build options and
// build items with their mesh objects; with --stl each mesh is also written
// as an STL file into DIR. A mesh without triangles (a beam lattice, say)
// has no STL: it is listed with "stl": null and the library's reason in
// "stl_refused", and the other meshes are still written.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "InspectJson.h"
#include "InspectModes.h"
#include "Mfg_AM_Shared_Model3MFData.h"
#include "quorv/Error.h"

namespace Inspect {

namespace {

namespace M = TVX::Mfg::AM::Shared::_3MF;

/// The 3MF name of lib3MF's unit code; "unknown" for a code it does not have.
const char* UnitName(std::uint32_t unitCode)
{
    static const char* const kNames[] = {"micron", "millimeter", "centimeter", "inch", "foot", "meter"};
    return unitCode < sizeof kNames / sizeof kNames[0] ? kNames[unitCode] : "unknown";
}

void WriteOptions(Json& json, const M::BuildStrategyMap& options)
{
    json.BeginObject();
    for (const auto& option : options) json.Field(option.first.str(), option.second.str());
    json.EndObject();
}

/// min x, y, z, then max x, y, z; null for a mesh without vertices.
void WriteBox(Json& json, const TVX::vector<double>& vertices)
{
    // Without this, a mesh with no complete vertex would leave the limits infinite and print six
    // nulls instead of one.
    if (vertices.size() < 3) {
        json.Null();
        return;
    }
    double low[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::infinity()};
    // Minus infinity, so the first vertex replaces both limits on each axis.
    double high[3] = {-low[0], -low[1], -low[2]};
    // The bound skips an incomplete last vertex: with 8 values i takes 0 and 3, and the last two
    // values are ignored.
    for (std::size_t i = 0; i + 2 < vertices.size(); i += 3) {
        for (int c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], vertices[i + c]);
            high[c] = std::max(high[c], vertices[i + c]);
        }
    }
    json.BeginArray();
    for (double value : low) json.Value(value);
    for (double value : high) json.Value(value);
    json.EndArray();
}

/// The mesh's STL file, or null and why for a mesh without triangles; any
/// other failure of the export ends the run.
void WriteStl(Json& json, M::IMeshObject& mesh, const std::string& directory)
{
    try {
        json.Field("stl", mesh.ExportStl(directory).str());
    } catch (const TVX::Error::Exception& refused) {
        if (!mesh.GetTriangleIndices().empty()) throw;
        json.Key("stl").Null().Field("stl_refused", refused.GetMessage());
    }
}

void WriteMesh(Json& json, M::IMeshObject& mesh, const std::string* stlDirectory)
{
    json.BeginObject()
        .Field("id", static_cast<long long>(mesh.GetId()))
        .Field("name", mesh.GetName().str())
        .Field("type", mesh.GetType().str())
        .Field("uuid", mesh.GetUuid().str())
        .Field("cli", mesh.GetResourceFileName().str())
        .Field("triangles", mesh.GetTriangleIndices().size() / 3)
        .Field("vertices", mesh.GetVertices().size() / 3)
        .Key("transform")
        .BeginArray();
    for (double value : mesh.GetTransform().m) json.Value(value);
    json.EndArray().Key("box");
    WriteBox(json, mesh.GetTransformedVertices());
    if (stlDirectory) WriteStl(json, mesh, *stlDirectory);
    json.EndObject();
}

void WriteBuildItem(Json& json, const M::IBuildItem& item, const std::string* stlDirectory)
{
    json.BeginObject()
        .Field("resource_id", static_cast<long long>(item.GetResourceId()))
        .Field("object_name", item.GetObjectName().str())
        .Field("uuid", item.GetUuid().str())
        .Key("options");
    WriteOptions(json, item.GetOptions());
    json.Key("meshes").BeginArray();
    for (const auto& mesh : item.GetMeshObjects()) WriteMesh(json, *mesh, stlDirectory);
    json.EndArray().EndObject();
}

} // namespace

int RunModel3mf(const Arguments& arguments)
{
    const char* usage = "usage: model3mf FILE [--stl DIR]";
    if (arguments.size() != 1 && !(arguments.size() == 3 && arguments[1] == "--stl")) throw UsageError(usage);
    const std::string* stlDirectory = arguments.size() == 3 ? &arguments[2] : nullptr;
    const std::unique_ptr<M::IModel> model(M::Read3MF(arguments[0]));
    if (!model) throw std::runtime_error("no model read");

    // Printed only once complete: a failed export prints the error alone.
    std::ostringstream text;
    Json json(text);
    json.BeginObject()
        .Field("kind", "model3mf")
        .Field("unit_code", static_cast<long long>(model->GetUnitCode()))
        .Field("units", UnitName(model->GetUnitCode()))
        .Key("options");
    WriteOptions(json, model->GetBuildStrategyMap());
    json.Key("build_items").BeginArray();
    for (const auto& item : model->GetBuildItems()) WriteBuildItem(json, *item, stlDirectory);
    json.EndArray().EndObject();
    std::cout << text.str() << "\n";
    return 0;
}

} // namespace Inspect
