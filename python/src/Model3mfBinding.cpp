// read_3mf: a 3MF build package's build items and mesh objects; vertices
// placed by their transforms and triangle indices as arrays.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <mutex>
#include <string>

#include "Arrays.h"
#include "Bindings.h"
#include "FilePath.h"
#include "LibraryCall.h"
#include "Mfg_AM_Shared_Model3MFData.h"
#include "Text.h"

namespace TVX::Mfg::AM::Shared::Python {

namespace {

namespace M = _3MF;

/// The model and the lock of its calls that change a mesh (an STL export
/// names its file in the mesh); shared by every object and array of it.
struct ModelData {
    // Owns all that BuildItem and Mesh point into with raw pointers. Replacing or resetting it
    // after Read3mf has returned would leave those pointers, and the array made by Triangles,
    // dangling.
    std::unique_ptr<M::IModel> model;
    // ExportStl holds it while it writes, and the getters made by MeshText take it to read. The
    // other getters read without it, so a new call that changes what they return has to bring them
    // under the lock too.
    std::mutex mutex;
};
using ModelPtr = std::shared_ptr<ModelData>;

struct Model {
    ModelPtr data;
};

// A borrowed pointer paired with the shared model: data keeps item valid even when Python has
// dropped the Model object it came from.
struct BuildItem {
    ModelPtr data;
    const M::IBuildItem* item;
};

// The same pairing as BuildItem. The pointer is not const because ExportStl changes the mesh.
struct Mesh {
    ModelPtr data;
    M::IMeshObject* mesh;
};

/// lib3MF's name of the unit of a unit code.
const char* UnitName(std::uint32_t unitCode)
{
    // The position in the table is the unit code, so the order is fixed: code 1 gives "millimeter"
    // and 3 gives "inch". The codes run from 0 to 5; 6 and above fall to "unknown" instead of
    // reading past the end.
    static const char* const kNames[] = {"micron", "millimeter", "centimeter", "inch", "foot", "meter"};
    return unitCode < sizeof kNames / sizeof kNames[0] ? kNames[unitCode] : "unknown";
}

// Builds a new dict at each call, so changing it in Python leaves the model as it was. Keys and
// values both go through TextOf, which keeps bytes that are not UTF-8.
py::dict OptionsOf(const M::BuildStrategyMap& options)
{
    py::dict dict;
    for (const auto& option : options) dict[TextOf(option.first.str())] = TextOf(option.second.str());
    return dict;
}

Model Read3mf(const py::object& pathObject)
{
    // Converted while the GIL is held: the call below runs without it and may use only the C++
    // string, not the Python object.
    const std::string path = FilePathOf(pathObject);
    auto data = std::make_shared<ModelData>();
    // The raw pointer gets its owner at once, so the throw below or a later failure leaks nothing.
    // A null model ends in tessshared.Error with code 0, by way of TranslateException.
    data->model.reset(CallLibrary([&path] { return M::Read3MF(path); }));
    if (!data->model) throw std::runtime_error("no model read from " + path);
    return Model{data};
}

py::array Vertices(const Mesh& mesh)
{
    // Worked out anew at each access and without the GIL, so a caller that needs the array more
    // than once does well to keep it.
    TVX::vector<double> vertices = CallLibrary([&mesh] { return mesh.mesh->GetTransformedVertices(); });
    // Three doubles make one vertex, so 24 values give the shape (8, 3). The count has to be taken
    // before the vector is moved away in the next statement.
    const auto nVertices = static_cast<py::ssize_t>(vertices.size() / 3);
    return ArrayTakingOver(std::move(vertices), std::array<py::ssize_t, 2>{nVertices, 3});
}

py::array Triangles(const Mesh& mesh)
{
    // A reference, not a copy: the array looks straight into the mesh's own storage, and mesh.data
    // goes along as its base so that the model outlives it.
    const TVX::vector<std::uint32_t>& indices = mesh.mesh->GetTriangleIndices();
    // 36 indices give the shape (12, 3). A mesh without triangles gives (0, 3) over a null
    // pointer, so data() of an empty vector is not relied on.
    return ViewOf<std::uint32_t, 2>(indices.empty() ? nullptr : indices.data(),
                                    {static_cast<py::ssize_t>(indices.size() / 3), 3}, mesh.data);
}

py::array Transform(const Mesh& mesh)
{
    const TVX::Math::TransformMatrix& matrix = mesh.mesh->GetTransform();
    // A copy, unlike the triangles: the values are laid down in the matrix's own order, row after
    // row. It is made read-only because a write to it would not reach the mesh.
    py::array_t<double> transform({4, 4});
    std::copy(std::begin(matrix.m), std::end(matrix.m), transform.mutable_data());
    MakeReadOnly(transform);
    return std::move(transform);
}

py::str ExportStl(const Mesh& mesh, const py::object& folderObject)
{
    const std::string folder = FilePathOf(folderObject);
    // The mesh's lock is taken first and the GIL let go inside it. That cannot deadlock, because
    // Locked waits for a held mutex only after letting its own GIL go. The returned path is copied
    // to a std::string before the lock ends.
    return FilePathText(
        Locked(mesh.data->mutex, [&] { return CallLibrary([&] { return mesh.mesh->ExportStl(folder).str(); }); }));
}

/// A getter of a text that an STL export can change, read under the lock.
template <class Get>
auto MeshText(Get get)
{
    // The inner lambda returns by value, so the text is copied while the lock is held; TextOf then
    // decodes that copy after the lock is released, when an export may already be changing the
    // original.
    return [get](const Mesh& m) { return TextOf(Locked(m.data->mutex, [&] { return get(*m.mesh).str(); })); };
}

void BindMesh(py::module_& module)
{
    // No constructor is bound, so Python gets a Mesh only from BuildItem.meshes and the pointers
    // inside are set by this file alone.
    py::class_<Mesh>(module, "Mesh", "One triangle mesh as its build item places it.")
        .def_property_readonly("id", [](const Mesh& m) { return m.mesh->GetId(); }, "lib3MF's resource id.")
        .def_property_readonly("name", [](const Mesh& m) { return TextOf(m.mesh->GetName().str()); })
        .def_property_readonly("type", [](const Mesh& m) { return TextOf(m.mesh->GetType().str()); },
                               "\"model\", \"support\", \"solidsupport\" or \"other\".")
        .def_property_readonly("uuid", MeshText([](const M::IMeshObject& m) { return m.GetUuid(); }),
                               "Given a new one by export_stl when it has no plain UUID.")
        .def_property_readonly("cli", MeshText([](const M::IMeshObject& m) { return m.GetResourceFileName(); }),
                               "The leaf name of its CLI slice file or, after export_stl, of the STL file written.")
        .def_property_readonly("transform", &Transform, "The combined 4 x 4 row-major transform.")
        .def_property_readonly("vertices", &Vertices,
                               "The vertices placed by the transform, (N, 3) float64, in the package's unit.")
        .def_property_readonly("triangles", &Triangles, "Three vertex indices per triangle, (M, 3) uint32.")
        .def("export_stl", &ExportStl, py::arg("folder"),
             "Writes the placed mesh in millimetres as folder/<UUID>.stl and returns the path written.");
}

void BindModel(py::module_& module)
{
    py::class_<BuildItem>(module, "BuildItem", "One placement of an object on the build platform.")
        .def_property_readonly("uuid", [](const BuildItem& b) { return TextOf(b.item->GetUuid().str()); })
        .def_property_readonly("resource_id", [](const BuildItem& b) { return b.item->GetResourceId(); })
        .def_property_readonly("object_name", [](const BuildItem& b) { return TextOf(b.item->GetObjectName().str()); })
        .def_property_readonly("options", [](const BuildItem& b) { return OptionsOf(b.item->GetOptions()); })
        .def_property_readonly("meshes", [](const BuildItem& b) {
            // A new list of new Mesh objects at each access: two reads give objects that are not
            // identical in Python, yet point to the same mesh and share one lock.
            py::list meshes;
            for (const auto& mesh : b.item->GetMeshObjects()) meshes.append(Mesh{b.data, mesh.get()});
            return meshes;
        });

    py::class_<Model>(module, "Model", "A 3MF build package's build model.")
        .def_property_readonly("unit", [](const Model& m) { return UnitName(m.data->model->GetUnitCode()); },
                               "\"micron\", \"millimeter\", \"centimeter\", \"inch\", \"foot\" or \"meter\".")
        .def_property_readonly("unit_code", [](const Model& m) { return m.data->model->GetUnitCode(); },
                               "lib3MF's unit code: 0 micron, 1 millimetre, 2 centimetre, 3 inch, 4 foot, 5 metre.")
        .def_property_readonly("options",
                               [](const Model& m) { return OptionsOf(m.data->model->GetBuildStrategyMap()); },
                               "The build ticket's default options.")
        .def_property_readonly("build_items", [](const Model& m) {
            py::list items;
            // Each item takes its own share of the model, so a script may keep a single build item
            // and let the Model go.
            for (const auto& item : m.data->model->GetBuildItems()) items.append(BuildItem{m.data, item.get()});
            return items;
        }, "In build order.");
}

} // namespace

void BindModel3mf(py::module_& module)
{
    BindMesh(module);
    BindModel(module);
    // Defined after the classes, since pybind11 writes a function's signature when it is defined
    // and can name Model there only once it is registered.
    module.def("read_3mf", &Read3mf, py::arg("path"), "Reads a 3MF build package's build model.");
}

} // namespace TVX::Mfg::AM::Shared::Python
