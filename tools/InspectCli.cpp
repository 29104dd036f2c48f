// Inspector mode "cli": a CLI slice file's header values and, per layer, its
// contours and hatch segments.
#include <iostream>
#include <set>
#include <stdexcept>

#include "InspectJson.h"
#include "InspectModes.h"
#include "Mfg_AM_Shared_CliSliceReader.h"

namespace Inspect {

namespace {

namespace S = TVX::Mfg::AM::Shared;

/// Owns the polylines of a map taken out of a reader.
class TakenMap {
public:
    // Takes the map over by move, and with it the duty to free the polylines.
    explicit TakenMap(S::HeightPolylineMap map) : m_map(std::move(map)) {}
    ~TakenMap()
    {
        for (auto& entry : m_map) S::FreePolylines(entry.second);
    }
    // A copy would hold the same polyline pointers, and both destructors would free them.
    TakenMap(const TakenMap&) = delete;
    TakenMap& operator=(const TakenMap&) = delete;
    const S::HeightPolylineMap& Map() const { return m_map; }
    const S::PolylineVector& At(double height) const
    {
        // A height may be in only one of the two maps, so a missing one gives a shared empty
        // vector; being static, it can be returned by reference.
        static const S::PolylineVector none;
        const auto found = m_map.find(height);
        return found == m_map.end() ? none : found->second;
    }

private:
    S::HeightPolylineMap m_map;
};

void WritePoint(Json& json, const TVX::Math::Point3& p)
{
    json.BeginArray().Value(p.x).Value(p.y).Value(p.z).EndArray();
}

void WritePoints(Json& json, const S::IPolyline& polyline)
{
    json.BeginArray();
    for (const auto& p : polyline.GetPoints()) WritePoint(json, p);
    json.EndArray();
}

void WritePolyline(Json& json, S::IPolyline& polyline)
{
    const bool closed = polyline.IsClosed();
    json.BeginObject().Field("solid", polyline.IsSolid()).Field("closed", closed).Key("points");
    WritePoints(json, polyline);
    if (closed) json.Field("clockwise", polyline.IsClockwise()).Field("area", polyline.GetArea());
    json.EndObject();
}

/// Each segment as [[x, y, z], [x, y, z]].
void WriteHatches(Json& json, const S::PolylineVector& hatches)
{
    json.BeginArray();
    for (const S::IPolyline* hatch : hatches) WritePoints(json, *hatch);
    json.EndArray();
}

void WriteLayers(Json& json, const TakenMap& polylines, const TakenMap& hatches)
{
    // The set merges the heights of both maps in ascending order: contours at 0.1 and 0.2 with
    // hatches at 0.2 and 0.3 give three layers, the first with empty hatches and the last with
    // empty polylines.
    std::set<double> heights;
    for (const auto& entry : polylines.Map()) heights.insert(entry.first);
    for (const auto& entry : hatches.Map()) heights.insert(entry.first);
    json.Key("layers").BeginArray();
    for (double height : heights) {
        json.BeginObject().Field("height", height).Key("polylines").BeginArray();
        for (S::IPolyline* polyline : polylines.At(height)) WritePolyline(json, *polyline);
        json.EndArray().Key("hatches");
        WriteHatches(json, hatches.At(height));
        json.EndObject();
    }
    json.EndArray();
}

} // namespace

int RunCli(const Arguments& arguments)
{
    // Run catches this and prints the usage from the mode table, not this text.
    if (arguments.size() != 1) throw UsageError("usage: cli FILE");
    const std::unique_ptr<S::ISliceReader> reader = S::CreateCliReader(arguments[0]);
    // The header values and both maps are taken through CliSliceReader; a reader of another type
    // would raise std::bad_cast here.
    const auto& cli = dynamic_cast<const S::CliSliceReader&>(*reader);
    // Both maps get an owner before printing starts, so their polylines are freed on return and on
    // a caught exception alike.
    const TakenMap polylines(cli.GetMapForOnlyPolylines());
    const TakenMap hatches(cli.GetMapForHatches());

    Json json(std::cout);
    json.BeginObject()
        .Field("kind", "cli")
        .Field("ascii", cli.IsCLIFileASCII())
        .Field("units", cli.GetUnitOfCliFile())
        .Field("layers_declared", static_cast<long long>(cli.GetNumberOfLayers()))
        .Key("dimension");
    const S::Point3Vector extremes = cli.GetMeshedObjectExtremePoints();
    // Two points become one flat array of six numbers, x, y, z of the first and then of the
    // second; any other count gives null.
    if (extremes.size() == 2) {
        json.BeginArray();
        for (const auto& p : extremes) json.Value(p.x).Value(p.y).Value(p.z);
        json.EndArray();
    } else {
        json.Null();
    }
    WriteLayers(json, polylines, hatches);
    json.EndObject();
    std::cout << "\n";
    return 0;
}

} // namespace Inspect
