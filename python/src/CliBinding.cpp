// read_cli: a CLI slice file read completely by the library's reader, its
// contours and hatch segments taken over from it; a layer's repair works on
// copies, so the slices stay as read.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Arrays.h"
#include "Bindings.h"
#include "FilePath.h"
#include "LibraryCall.h"
#include "Mfg_AM_Shared_CliSliceReader.h"
#include "Mfg_AM_Shared_CliSliceWriter.h"
#include "Mfg_AM_Shared_FixPolyline.h"
#include "Text.h"

namespace TVX::Mfg::AM::Shared::Python {

namespace {

/// One polyline with what is computed of it once, before any view of its
/// points exists: computing the area can rewrite an inexactly closed contour.
struct PolylineRecord {
    IPolyline* polyline = nullptr;
    bool closed = false;
    bool clockwise = false;
    double area = 0.0;
};

/// Owns the polylines it was given; they are released with the store.
class PolylineStore {
public:
    PolylineStore() = default;
    PolylineStore(const PolylineStore&) = delete;
    PolylineStore& operator=(const PolylineStore&) = delete;
    ~PolylineStore() { FreePolylines(m_owned); }
    /// Takes the polylines over; the vector is left empty.
    void Own(PolylineVector& polylines)
    {
        m_owned.insert(m_owned.end(), polylines.begin(), polylines.end());
        polylines.clear();
    }

private:
    PolylineVector m_owned;
};

/// Records of the non-null polylines, in order; the clockwise test before
/// the area, as the inspector prints them.
std::vector<PolylineRecord> RecordsOf(const PolylineVector& polylines)
{
    std::vector<PolylineRecord> records;
    records.reserve(polylines.size());
    for (IPolyline* pPolyline : polylines) {
        if (!pPolyline) continue;
        PolylineRecord record;
        record.polyline = pPolyline;
        record.closed = pPolyline->IsClosed();
        if (record.closed) {
            record.clockwise = pPolyline->IsClockwise();
            record.area = pPolyline->GetArea();
        }
        records.push_back(record);
    }
    return records;
}

struct CliLayerData {
    double z = 0.0;
    std::vector<PolylineRecord> contours;
    PolylineVector hatches;
};

struct CliData : PolylineStore {
    std::string path;
    double units = 0.0;
    bool ascii = false;
    std::int32_t layersDeclared = 0;
    std::vector<CliLayerData> layers;
};
using CliPtr = std::shared_ptr<const CliData>;

/// The layer of each height, made in ascending order.
std::map<double, CliLayerData*> MakeLayers(CliData& data, const HeightPolylineMap& contours,
                                           const HeightPolylineMap& hatches)
{
    std::set<double> heights;
    for (const auto& entry : contours) heights.insert(entry.first);
    for (const auto& entry : hatches) heights.insert(entry.first);
    data.layers.reserve(heights.size());
    std::map<double, CliLayerData*> layerAt;
    for (double z : heights) {
        data.layers.push_back(CliLayerData{z, {}, {}});
        layerAt[z] = &data.layers.back();
    }
    return layerAt;
}

std::shared_ptr<CliData> ReadCliData(const std::string& path)
{
    auto data = std::make_shared<CliData>();
    data->path = path;
    const std::unique_ptr<ISliceReader> reader = CreateCliReader(path);
    const auto& cli = dynamic_cast<const CliSliceReader&>(*reader);
    data->units = cli.GetUnitOfCliFile();
    data->ascii = cli.IsCLIFileASCII();
    data->layersDeclared = cli.GetNumberOfLayers();
    const HeightPolylineMap contours = cli.GetMapForOnlyPolylines();
    const HeightPolylineMap hatches = cli.GetMapForHatches();
    // Owned at once, so that nothing is lost when a later step raises.
    for (const auto* map : {&contours, &hatches}) {
        for (const auto& entry : *map) {
            PolylineVector taken(entry.second);
            data->Own(taken);
        }
    }
    const std::map<double, CliLayerData*> layerAt = MakeLayers(*data, contours, hatches);
    for (const auto& entry : contours) layerAt.at(entry.first)->contours = RecordsOf(entry.second);
    for (const auto& entry : hatches) layerAt.at(entry.first)->hatches = entry.second;
    return data;
}

/// One layer's repair: the usable and the rejected contours it gave, the
/// reason of each rejected one, and the open lines it kept; owned.
struct RepairData : PolylineStore {
    bool result = false;
    std::vector<PolylineRecord> usable;
    std::vector<PolylineRecord> rejected;
    std::vector<std::string> reasons;
    std::vector<PolylineRecord> openLines;
    std::vector<std::string> messages;
};
using RepairPtr = std::shared_ptr<const RepairData>;

class MessageList : public ILogger {
public:
    explicit MessageList(std::vector<std::string>& messages) : m_messages(messages) {}
    int Log(const char* message, std::int32_t) override
    {
        m_messages.emplace_back(message);
        return 0;
    }

private:
    std::vector<std::string>& m_messages;
};

/// The reason of each rejected polyline; the messages get one line per
/// reason with its count, in the order the reasons first occur.
void AddReasons(RepairData& data, const PolylineVector& rejected)
{
    std::vector<std::pair<std::string, std::size_t>> counts;
    for (const IPolyline* pPolyline : rejected) {
        const char* reason = RejectionReason(pPolyline);
        data.reasons.emplace_back(reason ? reason : "invalid contour");
        auto found = counts.begin();
        while (found != counts.end() && found->first != data.reasons.back()) ++found;
        if (found == counts.end()) {
            counts.emplace_back(data.reasons.back(), 1);
        } else {
            ++found->second;
        }
    }
    for (const auto& [reason, count] : counts) {
        data.messages.push_back(std::to_string(count) + (count == 1 ? " contour" : " contours") + " rejected: " + reason);
    }
}

/// The open lines stay as they were read and only the contours are
/// repaired; the polylines of a binary file are all read as open lines, so
/// there its closed ones are the contours.
std::shared_ptr<RepairData> RepairCopies(const CliLayerData& layer, bool bFromBinary)
{
    auto data = std::make_shared<RepairData>();
    PolylineVector usable;
    PolylineVector rejected;
    PolylineVector openLines;
    usable.reserve(layer.contours.size());
    MessageList log(data->messages);
    try {
        for (const PolylineRecord& record : layer.contours) {
            Point3Vector points(record.polyline->GetPoints());
            usable.push_back(CreatePolyline(points, record.polyline->IsSolid()));
        }
        openLines = TakeOpenLines(usable, bFromBinary);
        data->result = PolylineFixing(usable, rejected, &log);
        AddReasons(*data, rejected);
    } catch (...) {
        FreePolylines(usable);
        FreePolylines(rejected);
        FreePolylines(openLines);
        throw;
    }
    // The area first: computing it can rewrite an inexactly closed contour.
    for (IPolyline* pPolyline : usable) {
        if (pPolyline && pPolyline->IsClosed()) pPolyline->GetArea();
    }
    data->usable = RecordsOf(usable);
    data->rejected = RecordsOf(rejected);
    data->openLines = RecordsOf(openLines);
    data->Own(usable);
    data->Own(rejected);
    data->Own(openLines);
    return data;
}

/// A polyline handed to Python, kept alive by its owner.
struct Polyline {
    Owner owner;
    const PolylineRecord* record;
};

py::list PolylinesOf(const std::vector<PolylineRecord>& records, const Owner& owner)
{
    py::list polylines;
    for (const PolylineRecord& record : records) polylines.append(Polyline{owner, &record});
    return polylines;
}

py::array PointsOf(const Polyline& polyline)
{
    const Point3Vector& points = polyline.record->polyline->GetPoints();
    return ViewOf<double, 2>(points.empty() ? nullptr : &points.front().x,
                             {static_cast<py::ssize_t>(points.size()), 3}, polyline.owner);
}

/// The orientation in the CLI file's numbering: 0 clockwise, 1
/// counter-clockwise, 2 an open line.
int DirectionOf(const Polyline& polyline)
{
    if (!polyline.record->closed) return 2;
    return polyline.record->clockwise ? 0 : 1;
}

/// The maps a write takes and the polylines made for it, released after it;
/// polylines of read files stay their owners', which are kept here for the
/// whole write: the Python objects that held them can go meanwhile.
struct SlicesToWrite : PolylineStore {
    HeightPolylineMap contours;
    HeightPolylineMap hatches;
    std::vector<Owner> owners;
    /// Every layer read from a binary file: the lengths are its 32-bit
    /// values times its units, and are written as those values again.
    bool bAllFromBinary = true;

    /// A new polyline of the points, owned here.
    void Add(PolylineVector& into, Point3Vector& points, bool solid)
    {
        PolylineVector made{CreatePolyline(points, solid)};
        into.push_back(made.front());
        Own(made);
    }
};

/// The layer's contours and hatch segments at height z. The polylines of a
/// binary file are read as lines (the reader passes over the directions its
/// commands carry): its closed ones are written as contours, as the
/// converter writes them.
void AddLayer(SlicesToWrite& out, const CliLayerData& layer, double z, bool bFromBinary)
{
    PolylineVector& contours = out.contours[z];
    for (const PolylineRecord& record : layer.contours) {
        if (bFromBinary && !record.polyline->IsSolid() && record.polyline->IsClosed()) {
            Point3Vector points = record.polyline->GetPoints();
            out.Add(contours, points, true);
            continue;
        }
        contours.push_back(record.polyline);
    }
    PolylineVector& hatches = out.hatches[z];
    hatches.insert(hatches.end(), layer.hatches.begin(), layer.hatches.end());
}

using PointArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

/// The x, y of each row of an (N, 2) or (N, 3) array, at height z.
Point3Vector PointsOfArray(const py::handle& values, double z)
{
    const PointArray array = PointArray::ensure(values);
    if (!array || array.ndim() != 2 || (array.shape(1) != 2 && array.shape(1) != 3)) {
        throw py::value_error("a contour is a Polyline or an (N, 2) or (N, 3) array of points");
    }
    Point3Vector points;
    points.reserve(static_cast<std::size_t>(array.shape(0)));
    const auto view = array.unchecked<2>();
    for (py::ssize_t n = 0; n < array.shape(0); ++n) points.emplace_back(view(n, 0), view(n, 1), z);
    return points;
}

/// Closed as a polyline is: at least three points, the ends within the joint tolerance.
bool EndsMeet(const Point3Vector& points)
{
    return points.size() >= 3 && std::fabs(points.front().x - points.back().x) <= JOINT_TOLERANCE &&
           std::fabs(points.front().y - points.back().y) <= JOINT_TOLERANCE;
}

/// A new list of the items of an iterable, taken at once from a list.
py::list ListOf(const py::handle& items)
{
    const auto list = py::reinterpret_steal<py::list>(PySequence_List(items.ptr()));
    if (!list) throw py::error_already_set();
    return list;
}

void AddContours(SlicesToWrite& out, double z, const py::list& contours)
{
    PolylineVector& into = out.contours[z];
    for (const py::handle& contour : contours) {
        if (py::isinstance<Polyline>(contour)) {
            const Polyline& polyline = contour.cast<const Polyline&>();
            out.owners.push_back(polyline.owner);
            into.push_back(polyline.record->polyline);
            continue;
        }
        Point3Vector points = PointsOfArray(contour, z);
        const bool solid = EndsMeet(points);
        out.Add(into, points, solid);
    }
}

void AddHatches(SlicesToWrite& out, double z, const py::handle& hatches)
{
    PolylineVector& into = out.hatches[z];
    if (hatches.is_none()) return;
    const PointArray array = PointArray::ensure(hatches);
    if (!array || array.ndim() != 3 || array.shape(1) != 2 || (array.shape(2) != 2 && array.shape(2) != 3)) {
        throw py::value_error("hatches are an (M, 2, 2) or (M, 2, 3) array of segments");
    }
    const auto view = array.unchecked<3>();
    for (py::ssize_t n = 0; n < array.shape(0); ++n) {
        Point3Vector ends{{view(n, 0, 0), view(n, 0, 1), z}, {view(n, 1, 0), view(n, 1, 1), z}};
        out.Add(into, ends, false);
    }
}

struct CliSlices {
    CliPtr data;
};

struct CliLayer {
    CliPtr data;
    std::size_t index;
    const CliLayerData& Data() const { return data->layers[index]; }
};

struct Repair {
    RepairPtr data;
};

/// A layer of a dict as it was given: its height and a CliLayer, or the
/// list of its contours as it was then and its hatches.
struct GivenLayer {
    py::object z;
    py::object layer;
    py::list contours;
    py::object hatches;
};

/// The layers of a dict, taken at once before anything of them is
/// converted: converting runs Python code (a key's __float__, an array's
/// __array__), which may change the dict or its lists, or let another
/// thread do so.
std::vector<GivenLayer> GivenLayersOf(const py::handle& dict)
{
    const auto items = py::reinterpret_steal<py::list>(PyDict_Items(dict.ptr()));
    if (!items) throw py::error_already_set();
    std::vector<GivenLayer> layers;
    layers.reserve(items.size());
    for (const py::handle& item : items) {
        const auto entry = py::reinterpret_borrow<py::tuple>(item);
        GivenLayer given{entry[0], entry[1], py::list(), py::none()};
        if (!py::isinstance<CliLayer>(given.layer)) {
            if (!py::isinstance<py::sequence>(given.layer)) throw py::type_error("a layer is (contours, hatches)");
            const auto pair = py::reinterpret_borrow<py::sequence>(given.layer);
            if (pair.size() != 2) throw py::value_error("a layer is (contours, hatches)");
            given.contours = ListOf(pair[0]);
            given.hatches = pair[1];
        }
        layers.push_back(std::move(given));
    }
    return layers;
}

/// The slices write_cli takes (see WriteCli), collected under the GIL with
/// the owners of their polylines, which are kept for the whole write; the
/// unit factors of the read files they come from go to unitsSeen. Lists
/// and dicts are taken as they are at the call.
std::shared_ptr<SlicesToWrite> SlicesOf(const py::handle& slices, std::set<double>& unitsSeen)
{
    auto out = std::make_shared<SlicesToWrite>();
    auto addLayer = [&](const CliLayer& layer, double z) {
        out->bAllFromBinary &= !layer.data->ascii;
        AddLayer(*out, layer.Data(), z, !layer.data->ascii);
        out->owners.push_back(layer.data);
        unitsSeen.insert(layer.data->units);
    };
    if (py::isinstance<CliSlices>(slices)) {
        const CliSlices& read = slices.cast<const CliSlices&>();
        out->bAllFromBinary = !read.data->ascii;
        for (const CliLayerData& layer : read.data->layers) AddLayer(*out, layer, layer.z, !read.data->ascii);
        out->owners.push_back(read.data);
        unitsSeen.insert(read.data->units);
        return out;
    }
    if (!py::isinstance<py::dict>(slices)) {
        for (const py::handle& item : ListOf(slices)) {
            if (!py::isinstance<CliLayer>(item)) throw py::type_error("write_cli takes CliSlices, CliLayers or a dict");
            const CliLayer& layer = item.cast<const CliLayer&>();
            addLayer(layer, layer.Data().z);
        }
        return out;
    }
    for (const GivenLayer& given : GivenLayersOf(slices)) {
        const double z = py::float_(given.z);
        if (py::isinstance<CliLayer>(given.layer)) {
            addLayer(given.layer.cast<const CliLayer&>(), z);
            continue;
        }
        out->bAllFromBinary = false;
        AddContours(*out, z, given.contours);
        AddHatches(*out, z, given.hatches);
    }
    return out;
}

void WriteCli(const py::handle& slices, const py::object& pathObject, bool binary, const py::object& unitsObject)
{
    const std::string path = FilePathOf(pathObject);
    std::set<double> unitsSeen;
    const std::shared_ptr<const SlicesToWrite> toWrite = SlicesOf(slices, unitsSeen);
    double units = 1.0;
    if (!unitsObject.is_none()) {
        units = unitsObject.cast<double>();
    } else if (unitsSeen.size() == 1) {
        units = *unitsSeen.begin();
    } else if (unitsSeen.size() > 1) {
        throw py::value_error("the slices come from files of different units: name the units to write");
    }
    const CliEncoding encoding = binary ? CliEncoding::Binary : CliEncoding::Ascii;
    const CliValuePrecision precision =
        toWrite->bAllFromBinary ? CliValuePrecision::Single : CliValuePrecision::Double;
    CallLibrary([&] { WriteCliFile(path, toWrite->contours, toWrite->hatches, units, encoding, precision); });
}

/// Each hatch segment as [start, end], copied into one (M, 2, 3) array.
py::array Hatches(const CliLayer& layer)
{
    const PolylineVector& hatches = layer.Data().hatches;
    std::vector<double> values;
    values.reserve(hatches.size() * 6);
    for (const IPolyline* pHatch : hatches) {
        if (!pHatch || pHatch->GetNumberOfPoints() != 2) continue;
        for (const auto& p : pHatch->GetPoints()) values.insert(values.end(), {p.x, p.y, p.z});
    }
    const auto nSegments = static_cast<py::ssize_t>(values.size() / 6);
    return ArrayTakingOver(std::move(values), std::array<py::ssize_t, 3>{nSegments, 2, 3});
}

void BindPolyline(py::module_& module)
{
    py::class_<Polyline>(module, "Polyline", "A contour or open line of a slice.")
        .def_property_readonly("points", &PointsOf,
                               "A read-only (N, 3) float64 array: the file's values times its unit factor.")
        .def_property_readonly("closed", [](const Polyline& p) { return p.record->closed; },
                               "At least three points, the first and last within 0.001 in x and y.")
        .def_property_readonly("solid", [](const Polyline& p) { return p.record->polyline->IsSolid(); })
        .def_property_readonly("clockwise",
                               [](const Polyline& p) {
                                   return p.record->closed ? py::cast(p.record->clockwise) : py::none();
                               },
                               "For a closed contour, whether it runs clockwise (x right, y up); None when open.")
        .def_property_readonly("area", [](const Polyline& p) { return p.record->area; },
                               "The enclosed x/y area; 0 for an open line.")
        .def_property_readonly("id", [](const Polyline&) { return py::none(); },
                               "None: the reader does not keep the file's polyline ids.")
        .def_property_readonly("direction", &DirectionOf,
                               "The orientation of the points in the CLI numbering: 0 clockwise, 1 "
                               "counter-clockwise, 2 open.");
}

void BindSlices(py::module_& module)
{
    py::class_<Repair>(module, "Repair", "The result of a layer's contour repair; unpacks as (usable, rejected).")
        .def_property_readonly("usable", [](const Repair& r) { return PolylinesOf(r.data->usable, r.data); },
                               "The usable closed contours, oriented by nesting depth.")
        .def_property_readonly("rejected", [](const Repair& r) { return PolylinesOf(r.data->rejected, r.data); },
                               "The polylines that cannot be used.")
        .def_property_readonly("ok", [](const Repair& r) { return r.data->result; }, "True when nothing was rejected.")
        .def_property_readonly("reasons", [](const Repair& r) { return r.data->reasons; },
                               "Why each rejected polyline cannot be used, in the order of rejected.")
        .def_property_readonly("open_lines", [](const Repair& r) { return PolylinesOf(r.data->openLines, r.data); },
                               "The open lines of the layer, kept as they were read (not repaired).")
        .def_property_readonly("messages", [](const Repair& r) { return r.data->messages; },
                               "The repair's messages, then one line per reason of rejection with its count.")
        .def("__iter__", [](const Repair& r) {
            return py::iter(py::make_tuple(PolylinesOf(r.data->usable, r.data), PolylinesOf(r.data->rejected, r.data)));
        });

    py::class_<CliLayer>(module, "CliLayer", "The contours and hatch segments at one height of a CLI file.")
        .def_property_readonly("z", [](const CliLayer& l) { return l.Data().z; })
        .def_property_readonly("polylines", [](const CliLayer& l) { return PolylinesOf(l.Data().contours, l.data); })
        .def_property_readonly("hatches", &Hatches, "Each hatch segment as [start, end]: an (M, 2, 3) float64 array.")
        .def("repair",
             [](const CliLayer& l) {
                 return Repair{CallLibrary([&l] { return RepairPtr(RepairCopies(l.Data(), !l.data->ascii)); })};
             },
             "Repairs copies of the layer's contours as the library's repair does: (usable, rejected); the open "
             "lines are kept as read (open_lines).");

    py::class_<CliSlices>(module, "CliSlices", "A CLI slice file, read completely.")
        .def_property_readonly("path", [](const CliSlices& c) { return FilePathText(c.data->path); })
        .def_property_readonly("units", [](const CliSlices& c) { return c.data->units; }, "The header's unit factor.")
        .def_property_readonly("ascii", [](const CliSlices& c) { return c.data->ascii; })
        .def_property_readonly("layers_declared", [](const CliSlices& c) { return c.data->layersDeclared; })
        .def_property_readonly("layers", [](const CliSlices& c) {
            py::list layers;
            for (std::size_t n = 0; n < c.data->layers.size(); ++n) layers.append(CliLayer{c.data, n});
            return layers;
        }, "The layers in ascending height.");
}

} // namespace

void BindCli(py::module_& module)
{
    BindPolyline(module);
    BindSlices(module);
    module.def("write_cli", &WriteCli, py::arg("slices"), py::arg("path"), py::arg("binary") = false,
               py::arg("units") = py::none(),
               "Writes slices as a CLI file, ASCII or binary: a CliSlices, a list of CliLayers, or a dict of "
               "height to a CliLayer or to (contours, hatches), contours being Polylines or (N, 2|3) arrays "
               "(solid when closed) and hatches an (M, 2, 2|3) array or None. units: the unit factor the file "
               "holds lengths in; by default that of the files the slices were read from, else 1. Slices all "
               "read from binary files are written as their 32-bit values again (in ASCII their shortest texts). "
               "The file appears whole or not at all.");
    module.def("read_cli",
               [](const py::object& pathObject) {
                   const std::string path = FilePathOf(pathObject);
                   return CliSlices{CallLibrary([&path] { return CliPtr(ReadCliData(path)); })};
               },
               py::arg("path"), "Reads a CLI slice file, ASCII or binary.");
}

} // namespace TVX::Mfg::AM::Shared::Python
