// Inspector mode "repair": a CLI slice file's contours, repaired layer by
// layer, with the usable contours' nesting depth, the rejected polylines and
// their reasons, the open lines kept as read and the messages of each repair.
#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/ring.hpp>
#include <boost/geometry/index/rtree.hpp>

#include "InspectJson.h"
#include "InspectModes.h"
#include "Mfg_AM_Shared_CliSliceReader.h"
#include "Mfg_AM_Shared_FixPolyline.h"
#include "OwnedPolylineMap.h"
#include "RepairedSlice.h"

namespace Inspect {

namespace {

namespace S = TVX::Mfg::AM::Shared;
namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

using Point = bg::model::d2::point_xy<double>;
using Ring = bg::model::ring<Point>; // clockwise, closed
using Box = bg::model::box<Point>;

/// Nesting depth of each contour: one plus the number of contours that
/// contain its first point strictly and its box with a margin.
std::vector<int> Depths(const S::PolylineVector& contours)
{
    constexpr double kMargin = 1e-10;
    std::vector<Ring> rings(contours.size());
    std::vector<Box> boxes(contours.size());
    bgi::rtree<std::pair<Box, std::size_t>, bgi::quadratic<16>> index;
    for (std::size_t n = 0; n < contours.size(); ++n) {
        for (const auto& p : contours[n]->GetPoints()) rings[n].emplace_back(p.x, p.y);
        if (!contours[n]->IsClockwise()) bg::reverse(rings[n]);
        bg::envelope(rings[n], boxes[n]);
        index.insert({boxes[n], n});
    }
    std::vector<int> depths(contours.size(), 1);
    for (std::size_t n = 0; n < contours.size(); ++n) {
        if (rings[n].empty()) continue;
        const Box& inner = boxes[n];
        for (auto it = index.qbegin(bgi::covers(inner)); it != index.qend(); ++it) {
            const Box& outer = it->first;
            const bool boxInside = inner.min_corner().x() > outer.min_corner().x() + kMargin &&
                                   inner.min_corner().y() > outer.min_corner().y() + kMargin &&
                                   outer.max_corner().x() > inner.max_corner().x() + kMargin &&
                                   outer.max_corner().y() > inner.max_corner().y() + kMargin;
            if (it->second != n && boxInside && bg::within(rings[n].front(), rings[it->second])) ++depths[n];
        }
    }
    return depths;
}

void WritePolyline(Json& json, S::IPolyline& polyline, const int* depth, const std::string* reason = nullptr)
{
    const bool closed = polyline.IsClosed();
    // The area first: computing it can rewrite an inexactly closed contour.
    const double area = closed ? polyline.GetArea() : 0.0;
    json.BeginObject().Field("closed", closed).Key("points").BeginArray();
    for (const auto& p : polyline.GetPoints()) json.BeginArray().Value(p.x).Value(p.y).Value(p.z).EndArray();
    json.EndArray();
    if (closed) json.Field("clockwise", polyline.IsClockwise()).Field("area", area);
    if (depth != nullptr) json.Field("depth", *depth);
    if (reason != nullptr) json.Field("reason", *reason);
    json.EndObject();
}

/// The layer's repair: its usable contours with their depth, the rejected
/// ones with their reason and counted by reason, the open lines kept as
/// read, and the repair's messages followed by one line per reason.
void WriteLayer(Json& json, double height, RepairedSlice& layer)
{
    json.BeginObject().Field("height", height).Field("result", layer.result).Key("usable").BeginArray();
    const std::vector<int> depths = Depths(layer.usable);
    for (std::size_t n = 0; n < layer.usable.size(); ++n) WritePolyline(json, *layer.usable[n], &depths[n]);
    json.EndArray().Key("rejected").BeginArray();
    for (S::IPolyline* polyline : layer.rejected) {
        const std::string reason = RepairedSlice::ReasonOf(polyline);
        WritePolyline(json, *polyline, nullptr, &reason);
    }
    json.EndArray().Field("rejected_count", static_cast<long long>(layer.rejected.size())).Key("reasons").BeginObject();
    const auto counts = layer.ReasonCounts();
    for (const auto& [reason, count] : counts) json.Field(reason.c_str(), static_cast<long long>(count));
    json.EndObject().Key("open_lines").BeginArray();
    for (S::IPolyline* polyline : layer.openLines) WritePolyline(json, *polyline, nullptr);
    json.EndArray().Key("log").BeginArray();
    for (const auto& message : layer.log.Messages()) json.Value(message);
    for (const auto& [reason, count] : counts) {
        json.Value(std::to_string(count) + (count == 1 ? " contour" : " contours") + " rejected: " + reason);
    }
    json.EndArray().EndObject();
}

} // namespace

int RunRepair(const Arguments& arguments)
{
    if (arguments.size() != 1) throw UsageError("usage: repair CLIFILE");
    const std::unique_ptr<S::ISliceReader> reader = S::CreateCliReader(arguments[0]);
    const auto& cli = dynamic_cast<const S::CliSliceReader&>(*reader);
    OwnedPolylineMap contours(cli.GetMapForOnlyPolylines());
    // Hatches are not repaired, but the reader hands them out all the same.
    const OwnedPolylineMap hatches(cli.GetMapForHatches());

    std::vector<std::pair<double, std::unique_ptr<RepairedSlice>>> layers;
    for (auto& entry : contours.map) {
        layers.emplace_back(entry.first, nullptr);
        layers.back().second = std::make_unique<RepairedSlice>(entry.second);
        // The reader makes every polyline of a binary file an open line.
        layers.back().second->Repair(!cli.IsCLIFileASCII());
    }

    Json json(std::cout);
    json.BeginObject().Field("kind", "repair").Key("layers").BeginArray();
    for (auto& layer : layers) WriteLayer(json, layer.first, *layer.second);
    json.EndArray().EndObject();
    std::cout << "\n";
    return 0;
}

} // namespace Inspect
