// The 3MF build model: build items walked down to mesh objects with their
// combined transforms, units, and how a package that gives no model fails.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Mfg_AM_Shared_Model3MFData.h"
#include "Mfg_AM_Shared_Model3MFReader.h"
#include "Package3MF.h"
#include "PeakMemory.h"
#include "TestSupport.h"
#include "quorv/Cfi.h"
#include "quorv/Testing.h"

namespace {

namespace M = TVX::Mfg::AM::Shared::_3MF;

// Read3MF returns a plain pointer that the caller has to delete, so it is put into a unique_ptr at
// once.
std::unique_ptr<M::IModel> Read(const std::string& path)
{
    return std::unique_ptr<M::IModel>(M::Read3MF(path));
}

std::unique_ptr<M::IModel> ReadModel(const TestSupport::ScratchDirectory& scratch, const std::string& resources,
                                     const std::string& build, const std::string& unit = "millimeter")
{
    // The file name is fixed, so a second call with the same scratch directory overwrites the
    // package of the first.
    const std::string path = scratch.File("model.3mf");
    Package3MF::Write(path, Package3MF::Model(resources, build, unit));
    return Read(path);
}

std::vector<double> Translation(const M::IMeshObject& mesh)
{
    const auto& m = mesh.GetTransform().m;
    return {m[3], m[7], m[11]};
}

// Comparing the COM count before and after makes each use of this helper also check that a failed
// read leaves COM initialised no more and no less than before.
void ExpectReadError(const std::string& path, const std::string& message)
{
    const int before = TVX::Testing::ComInitialisations();
    TestSupport::ExpectPlatformError([&] { Read(path); }, 4300221, message);
    EXPECT_EQ(TVX::Testing::ComInitialisations(), before);
}

// The name and type are written on the object and reach the mesh, and the item takes its name from
// the object it points to. The package gives the item no uuid, and reading it does not invent one.
TEST(Model3MF, AnItemOnAMeshHasOneMeshWithTheIdentity)
{
    TestSupport::ScratchDirectory scratch;
    const auto model = ReadModel(scratch, Package3MF::MeshObject(1, R"(name="cube" type="support")"),
                                 R"(<item objectid="1"/>)");
    ASSERT_EQ(model->GetBuildItems().size(), 1u);
    const auto& item = *model->GetBuildItems()[0];
    EXPECT_EQ(item.GetObjectName().str(), "cube");
    ASSERT_EQ(item.GetMeshObjects().size(), 1u);
    const auto& mesh = *item.GetMeshObjects()[0];
    EXPECT_EQ(mesh.GetType().str(), "support");
    EXPECT_EQ(mesh.GetName().str(), "cube");
    EXPECT_EQ(mesh.GetTriangleIndices().size(), 3u);
    EXPECT_EQ(mesh.GetVertices().size(), 9u);
    const TVX::Math::TransformMatrix identity;
    // The comparison is exact: an item without a transform must give the identity itself and not
    // values close to it.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(mesh.GetTransform().m[i], identity.m[i]);
    EXPECT_EQ(item.GetUuid().str(), "");
}

// Each transform lists three rows of the 3x3 part and then the offset. The meshes come out depth
// first in the order of the components: the one below inner, then the two that outer places
// directly.
TEST(Model3MF, ComponentTransformsCombineFromTheItemDown)
{
    TestSupport::ScratchDirectory scratch;
    const std::string resources =
        Package3MF::MeshObject(1, R"(name="leaf")") +
        Package3MF::ComponentsObject(2, R"(name="inner")", R"(<component objectid="1" transform="0 1 0 -1 0 0 0 0 1 0 0 3"/>)") +
        Package3MF::ComponentsObject(3, R"(name="outer")",
                                     R"(<component objectid="2" transform="1 0 0 0 1 0 0 0 1 10 0 0"/>)"
                                     R"(<component objectid="1"/><component objectid="1" transform="1 0 0 0 1 0 0 0 1 0 5 0"/>)");
    const auto model = ReadModel(scratch, resources, R"(<item objectid="3" transform="1 0 0 0 1 0 0 0 1 0 0 100"/>)");
    const auto& meshes = model->GetBuildItems()[0]->GetMeshObjects();
    ASSERT_EQ(meshes.size(), 3u);
    // B·C_outer·C_inner: the inner rotation turns the point, then outer and item move it.
    EXPECT_EQ(Translation(*meshes[0]), (std::vector<double>{10, 0, 103}));
    // The package writes p' = p·M: its "0 1 0 -1 0 0" turns x into y.
    EXPECT_EQ(meshes[0]->GetTransform().m[1], -1.0);
    // Vertex (1,0,0) is turned to (0,1,0), raised by 3, moved by 10 in x and raised by 100, which
    // gives (10,1,103). Combining the matrices in the opposite order would turn the offset of 10
    // as well and put the mesh elsewhere.
    EXPECT_EQ(meshes[0]->GetTransformedVertices(), (TVX::vector<double>{10, 0, 103, 10, 1, 103, 9, 0, 103}));
    EXPECT_EQ(Translation(*meshes[1]), (std::vector<double>{0, 0, 100}));
    EXPECT_EQ(Translation(*meshes[2]), (std::vector<double>{0, 5, 100}));
    EXPECT_EQ(meshes[1]->GetId(), meshes[2]->GetId());
    // The three placements share one id, so a lookup by id cannot tell them apart and returns the
    // first of them.
    EXPECT_EQ(model->GetBuildItems()[0]->GetMeshObject(meshes[2]->GetId()), meshes[0].get());
    EXPECT_EQ(model->GetBuildItems()[0]->GetObjectName().str(), "outer");
}

TEST(Model3MF, PlacementsCloseToTheIdentityAreKeptExactlyInEveryUnit)
{
    // lib3MF calls a transform this close to the identity "no transform"
    // (its squared distance is below 1e-7); in a metre package it is 0.3 mm.
    const std::string shift = "1 0 0 0 1 0 0 0 1 0.0003 0 0";
    // The expected value goes through float first, because the offset read from the package has
    // float precision. Comparing with the double 0.0003 would fail on the rounding alone.
    const double x = static_cast<double>(0.0003f);
    struct Case {
        const char* name;
        std::string resources;
        std::string build;
        std::vector<double> translation;
    };
    const std::string mesh = Package3MF::MeshObject(1, R"(name="m")");
    // The cases put the small shift on the item, on the component and on both. In the last one the
    // two add up to 2x, which is exact because doubling a binary floating-point number does not
    // round.
    const std::vector<Case> cases = {
        {"item", mesh, "<item objectid=\"1\" transform=\"" + shift + "\"/>", {x, 0, 0}},
        {"component", mesh + Package3MF::ComponentsObject(2, "", "<component objectid=\"1\" transform=\"" + shift + "\"/>"),
         R"(<item objectid="2"/>)", {x, 0, 0}},
        {"item and component", mesh + Package3MF::ComponentsObject(2, "", "<component objectid=\"1\" transform=\"" + shift + "\"/>"),
         "<item objectid=\"2\" transform=\"" + shift + "\"/>", {2 * x, 0, 0}},
    };
    for (const char* unit : {"meter", "millimeter", "foot"}) {
        for (const Case& c : cases) {
            TestSupport::ScratchDirectory scratch;
            const auto model = ReadModel(scratch, c.resources, c.build, unit);
            const auto& placed = *model->GetMeshObjects().at(0);
            EXPECT_EQ(Translation(placed), c.translation) << unit << ", " << c.name;
            const TVX::vector<double> vertices = placed.GetTransformedVertices();
            // Element 3 is the x of the second vertex, which is 1 before the shift, and element 0
            // that of the first, which is 0. Both must show the shift, so it has to reach the
            // vertices and not just the matrix.
            EXPECT_EQ(vertices[3], 1.0 + c.translation[0]) << unit << ", " << c.name;
            EXPECT_EQ(vertices[0], c.translation[0]) << unit << ", " << c.name;
        }
    }
}

TEST(Model3MF, ABeamLatticeIsReadWithItsVerticesAndWritesNoStl)
{
    TestSupport::ScratchDirectory scratch;
    const std::string lattice =
        R"(<object id="2" name="beams"><mesh><vertices><vertex x="0" y="0" z="0"/><vertex x="0" y="0" z="5"/>)"
        R"(</vertices><triangles/><beamlattice xmlns="http://schemas.microsoft.com/3dmanufacturing/beamlattice/2017/02")"
        R"( radius="0.5" minlength="0.0001" precision="0.1"><beams><beam v1="0" v2="1"/></beams></beamlattice>)"
        R"(</mesh></object>)";
    const auto model = ReadModel(scratch, Package3MF::MeshObject(1, R"(name="part")") + lattice,
                                 R"(<item objectid="1"/><item objectid="2"/>)");
    auto* beams = model->GetMeshObjects().at(1);
    EXPECT_EQ(beams->GetName().str(), "beams");
    EXPECT_TRUE(beams->GetTriangleIndices().empty());
    // The two end points of the beam are kept although no triangle uses them, so a mesh may have
    // vertices and still nothing to export.
    EXPECT_EQ(beams->GetVertices(), (TVX::vector<double>{0, 0, 0, 0, 0, 5}));
    // The export gets a folder of its own, since the scratch directory already holds the package
    // and would not list as empty.
    const std::string folder = scratch.File("stl");
    ASSERT_EQ(CFI_create_directory(folder.c_str()), CFI_SUCCESS);
    TestSupport::ExpectPlatformError([&] { beams->ExportStl(folder); }, 4300221, "Mesh object 2 has no triangles to write.");
    EXPECT_TRUE(TestSupport::ListDirectory(folder).empty());
    EXPECT_EQ(beams->GetResourceFileName().str(), "");
    // The refused export of the beams does not affect the other mesh of the same model, which
    // still writes its file.
    model->GetMeshObjects().at(0)->ExportStl(folder);
    EXPECT_EQ(TestSupport::ListDirectory(folder).size(), 1u);
}

// The first item reaches a and b through its components and the second item places b again. Both
// placements of b are listed: a mesh used twice is not merged into one entry.
TEST(Model3MF, GetMeshObjectsListsEachItemsMeshesInTurn)
{
    TestSupport::ScratchDirectory scratch;
    const std::string resources = Package3MF::MeshObject(1, R"(name="a")") + Package3MF::MeshObject(2, R"(name="b")") +
                                  Package3MF::ComponentsObject(3, "", R"(<component objectid="1"/><component objectid="2"/>)");
    const auto model = ReadModel(scratch, resources, R"(<item objectid="3"/><item objectid="2"/>)");
    std::vector<std::string> names;
    for (auto* mesh : model->GetMeshObjects()) names.push_back(mesh->GetName().str());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "b"}));
}

TEST(Model3MF, UnitsOfEveryCode)
{
    struct Case {
        const char* unit;
        unsigned code;
        M::UnitSystem system;
    };
    // Just millimetre and inch have a UnitSystem of their own and the other four give UNKNOWN.
    // Code that needs the scale of such a package has to use the unit code, which differs for each
    // of the six.
    for (const Case& c : {Case{"micron", 0, M::UnitSystem::UNKNOWN}, Case{"millimeter", 1, M::UnitSystem::MILLIMETER},
                          Case{"centimeter", 2, M::UnitSystem::UNKNOWN}, Case{"inch", 3, M::UnitSystem::INCH},
                          Case{"foot", 4, M::UnitSystem::UNKNOWN}, Case{"meter", 5, M::UnitSystem::UNKNOWN}}) {
        TestSupport::ScratchDirectory scratch;
        const auto model = ReadModel(scratch, Package3MF::MeshObject(1, ""), R"(<item objectid="1"/>)", c.unit);
        EXPECT_EQ(model->GetUnitCode(), c.code) << c.unit;
        EXPECT_EQ(model->GetUnits(), c.system) << c.unit;
    }
}

TEST(Model3MF, ObjectsAreNumberedByLib3MFWhateverTheirXmlIds)
{
    TestSupport::ScratchDirectory scratch;
    // Builds the same content under any three XML ids and flattens the result to text, so that two
    // packages can be compared as a whole. The ids must rise from a to b to c, as a component can
    // point only to an object written before it.
    auto read = [&](int a, int b, int c, const std::string& before) {
        const std::string resources =
            before +
            Package3MF::MeshObject(a, R"(name="a" p:UUID="00000000-0000-4000-8000-00000000000a")", "<kqam:cli path=\"a.cli\"/>") +
            Package3MF::MeshObject(b, R"(name="b")") +
            Package3MF::ComponentsObject(c, R"(name="c")", "<component objectid=\"" + std::to_string(b) + "\"/>");
        const auto model = ReadModel(scratch, resources,
                                     "<item objectid=\"" + std::to_string(c) + "\" p:UUID=\"00000000-0000-4000-8000-000000000001\"/>"
                                     "<item objectid=\"" + std::to_string(a) + "\"/>");
        std::vector<std::string> seen;
        for (const auto& item : model->GetBuildItems()) {
            seen.push_back(item->GetObjectName().str() + "|" + item->GetUuid().str());
            for (const auto& mesh : item->GetMeshObjects()) {
                seen.push_back(mesh->GetName().str() + "|" + mesh->GetUuid().str() + "|" + mesh->GetResourceFileName().str());
            }
        }
        return seen;
    };
    const auto plain = read(1, 2, 3, "");
    // Item c carries the first uuid and contains mesh b, which has neither uuid nor file. The item
    // on a has no uuid, while its mesh has both its own uuid and the a.cli path.
    EXPECT_EQ(plain, (std::vector<std::string>{"c|00000000-0000-4000-8000-000000000001", "b||", "a|",
                                                "a|00000000-0000-4000-8000-00000000000a|a.cli"}));
    // The material group takes id 1 and the objects get ids with gaps. Names, uuids and file names
    // must still meet on the same objects, which would go wrong if XML ids were taken for the
    // numbers that lib3MF assigns.
    EXPECT_EQ(read(5, 9, 12, R"(<basematerials id="1"><base name="red" displaycolor="#FF0000"/></basematerials>)"), plain);
}

TEST(Model3MF, AnEmptyComponentsObjectGivesNoMeshObjects)
{
    TestSupport::ScratchDirectory scratch;
    const std::string path = scratch.File("empty.3mf");
    Package3MF::Write(path, Package3MF::Model(Package3MF::MeshObject(1, "") + "<object id=\"2\"><components/></object>",
                                              R"(<item objectid="2"/>)"));
    // An item that leads to no mesh makes the whole read fail; the model does not come back with
    // an empty item in it.
    ExpectReadError(path, "No mesh objects in the build item.");
}

TEST(Model3MF, ComponentsNestedDeeperThan64LevelsAreRefused)
{
    TestSupport::ScratchDirectory scratch;
    std::string resources = Package3MF::MeshObject(1, "");
    // Each object holds the one before it, so the number of links from an item's object down to
    // the mesh is its id minus 1.
    for (int id = 2; id <= 67; ++id) {
        resources += Package3MF::ComponentsObject(id, "", "<component objectid=\"" + std::to_string(id - 1) + "\"/>");
    }
    const std::string path = scratch.File("deep.3mf");
    Package3MF::Write(path, Package3MF::Model(resources, R"(<item objectid="67"/>)"));
    // Seen from object 67, object 2 lies 65 links down, the first one past the limit, and is
    // therefore the object named.
    ExpectReadError(path, "Components nested deeper than 64 levels in object 2");
    Package3MF::Write(path, Package3MF::Model(resources, R"(<item objectid="65"/>)"));
    // From object 65 the mesh itself lies exactly 64 links down, which is still allowed.
    EXPECT_EQ(Read(path)->GetMeshObjects().size(), 1u);
}

/// A mesh object of a points x points grid, 2 (points - 1)^2 triangles.
std::string GridObject(int id, int points)
{
    std::string xml = "<object id=\"" + std::to_string(id) + "\" name=\"grid\"><mesh><vertices>";
    for (int y = 0; y < points; ++y) {
        for (int x = 0; x < points; ++x) {
            // Vertices are written row by row, so the one at (x, y) has index y * points + x. The
            // changing z keeps the surface from being flat.
            xml += "<vertex x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" z=\"" + std::to_string((x + y) % 3) + "\"/>";
        }
    }
    xml += "</vertices><triangles>";
    for (int y = 0; y + 1 < points; ++y) {
        for (int x = 0; x + 1 < points; ++x) {
            // The corners of a square are a and b in this row and c and d in the next. With 3
            // points the first square has a=0, b=1, c=3 and d=4, giving the triangles 0,1,3 and
            // 1,4,3. Both run in the same direction, so neighbouring triangles agree on their
            // front side.
            const std::string a = std::to_string(y * points + x), b = std::to_string(y * points + x + 1);
            const std::string c = std::to_string((y + 1) * points + x), d = std::to_string((y + 1) * points + x + 1);
            xml += "<triangle v1=\"" + a + "\" v2=\"" + b + "\" v3=\"" + c + "\"/><triangle v1=\"" + b + "\" v2=\"" + d +
                   "\" v3=\"" + c + "\"/>";
        }
    }
    return xml + "</triangles></mesh></object>";
}

/// Mesh object 1, then components objects 2 to top, each placing the one
/// below twice.
std::string DoublingComponents(int top, const std::string& mesh = Package3MF::MeshObject(1, ""))
{
    std::string resources = mesh;
    for (int id = 2; id <= top; ++id) {
        const std::string below = "<component objectid=\"" + std::to_string(id - 1) + "\"/>";
        // Writing the lower object twice doubles the count at each level, so object n places the
        // mesh 2^(n-1) times: object 3 gives 4 placements.
        resources += Package3MF::ComponentsObject(id, "", below + below);
    }
    return resources;
}

// Two separate limits are checked here: the number of paths through the components, and the total
// of vertices and triangles placed. Small XML text can exceed either one, so the size of the
// package alone says little about the work of reading it.
TEST(Model3MF, ComponentsThatMultiplyASmallPackageBeyondItsSizeAreRefused)
{
    TestSupport::ScratchDirectory scratch;
    const std::string path = scratch.File("doubling.3mf");
    // 2^40 paths: refused before lib3MF, which walks every one of them.
    Package3MF::Write(path, Package3MF::Model(DoublingComponents(41), R"(<item objectid="41"/>)"));
    ExpectReadError(path, "Components place meshes more than 4194304 times over");
    // A placement of this mesh costs 1024 + 25,600 vertices + 50,562
    // triangles: 3,477 of them fit the 2^28 that such a package may place.
    const std::string grid = GridObject(1, 160);
    // Object 13 makes 4,096 placements, more than the 3,477 that fit, so the budget refuses it
    // although the path count is far below its own limit. Object 12 makes 2,048 and passes.
    Package3MF::Write(path, Package3MF::Model(DoublingComponents(13, grid), R"(<item objectid="13"/>)"));
    ExpectReadError(path, "Placements of mesh 1 exceed the package's budget of 268435456 placed vertices and triangles");
    Package3MF::Write(path, Package3MF::Model(DoublingComponents(12, grid), R"(<item objectid="12"/>)"));
    EXPECT_EQ(Read(path)->GetMeshObjects().size(), 2048u);
    // The same through build items: 3,478 of them are one too many.
    std::string items;
    // 3,477 placements cost 268,375,722 and stay within 268,435,456; one more brings the sum to
    // 268,452,908. Testing both sides of the edge pins the cost of one placement as well as the
    // limit.
    for (int i = 0; i < 3477; ++i) items += R"(<item objectid="1"/>)";
    Package3MF::Write(path, Package3MF::Model(grid, items));
    EXPECT_EQ(Read(path)->GetMeshObjects().size(), 3477u);
    Package3MF::Write(path, Package3MF::Model(grid, items + R"(<item objectid="1"/>)"));
    ExpectReadError(path, "Placements of mesh 1 exceed the package's budget of 268435456 placed vertices and triangles");
}

TEST(Model3MF, AThousandPlacementsOfAHundredThousandTriangleMeshHoldItOnce)
{
    constexpr int kItems = 1000;
    TestSupport::ScratchDirectory scratch;
    const std::string path = scratch.File("plate.3mf");
    std::string build;
    for (int i = 0; i < kItems; ++i) {
        // The items form a grid with 40 columns at a pitch of 250. Integer division gives the row,
        // so 1,000 items fill rows 0 to 24.
        build += "<item objectid=\"1\" transform=\"1 0 0 0 1 0 0 0 1 " + std::to_string(i % 40 * 250) + " " +
                 std::to_string(i / 40 * 250) + " 0\"/>";
    }
    Package3MF::Write(path, Package3MF::Model(GridObject(1, 225), build));
    // First, before this process has read it: held once per placement, the
    // mesh alone would take 2.4 GB.
    const double peak = PeakMemory::PeakGrowthMegabytes([&] { Read(path); });
    RecordProperty("peak_mb", std::to_string(peak));
    // A measurement that did not work and reported zero would pass the upper bound, so some growth
    // is demanded too.
    EXPECT_GT(peak, 0.0);
    EXPECT_LT(peak, 256.0);

    const auto model = Read(path);
    const auto meshes = model->GetMeshObjects();
    ASSERT_EQ(meshes.size(), static_cast<std::size_t>(kItems));
    // A grid of 225 points a side has 224 * 224 squares with two triangles each: 100,352 triangles
    // of three indices.
    EXPECT_EQ(meshes[0]->GetTriangleIndices().size(), 3u * 2 * 224 * 224);
    for (const auto* mesh : meshes) {
        // Equal addresses show that all placements refer to one set of arrays. Comparing contents
        // would also accept a thousand copies.
        EXPECT_EQ(&mesh->GetVertices(), &meshes[0]->GetVertices());
        EXPECT_EQ(&mesh->GetTriangleIndices(), &meshes[0]->GetTriangleIndices());
    }
    // Each placement's own transform, applied when its vertices are asked for.
    EXPECT_EQ(Translation(*meshes[999]), (std::vector<double>{39 * 250, 24 * 250, 0}));
    const TVX::vector<double> placed = meshes[999]->GetTransformedVertices();
    // The second vertex has x = 1 and moves to 9751 here, while the first placement still gives 1:
    // the transform is applied to a result of its own and not to the shared vertices.
    EXPECT_EQ(placed[3], 1.0 + 39 * 250);
    EXPECT_EQ(meshes[0]->GetTransformedVertices()[3], 1.0);

}

TEST(Model3MF, PackagesThatGiveNoModelRaise4300221NamingTheCause)
{
    TestSupport::ScratchDirectory scratch;
    const std::string missing = scratch.File("missing.3mf");
    ExpectReadError(missing, "3MF file " + missing + " does not exist");

    const std::string text = scratch.File("text.3mf");
    TestSupport::WriteFile(text, "not a zip");
    // A file that is no zip archive fails before any model is parsed, so the message gives the
    // archive as the cause and has no lib3MF code.
    ExpectReadError(text, "Failed to read 3MF file " + text + " (Cannot open zip archive " + text + ")");

    struct Case {
        const char* name;
        std::string model;
        const char* lib3mfText;
    };
    const std::string mesh = Package3MF::MeshObject(1, "");
    // The first model leaves the quote of its name attribute open. The second has one vertex but a
    // triangle that asks for index 7. In the third, object 1 refers to object 2 before that is
    // defined, so the lookup of the component already fails at the first half of the circle.
    const std::vector<Case> cases = {
        {"broken-xml", Package3MF::Model("<object id=\"1\" name=\"x>" + Package3MF::Triangle() + "</object>",
                                         "<item objectid=\"1\"/>"),
         "Invalid XML attribute name"},
        {"index-out-of-range",
         Package3MF::Model("<object id=\"1\"><mesh><vertices><vertex x=\"0\" y=\"0\" z=\"0\"/></vertices><triangles>"
                           "<triangle v1=\"0\" v2=\"0\" v3=\"7\"/></triangles></mesh></object>",
                           "<item objectid=\"1\"/>"),
         "Invalid model node index"},
        {"cycle",
         Package3MF::Model(Package3MF::ComponentsObject(1, "", "<component objectid=\"2\"/>") +
                               Package3MF::ComponentsObject(2, "", "<component objectid=\"1\"/>"),
                           "<item objectid=\"1\"/>"),
         "Could not find Object associated to Component"},
    };
    for (const Case& c : cases) {
        const std::string path = scratch.File(std::string(c.name) + ".3mf");
        Package3MF::Write(path, c.model);
        ExpectReadError(path, "Failed to read 3MF file " + path + " (lib3MF 0x80004005: " + c.lib3mfText + ")");
    }
    // lib3MF reads past this stray "<"; the model part is still no XML.
    const std::string stray = scratch.File("stray.3mf");
    Package3MF::Write(stray, Package3MF::Model(mesh, "<<item objectid=\"1\"/>"));
    // This error names the model part and a line in it, unlike the lib3MF failures above, so a
    // package that lib3MF accepts can still be refused by a check of the XML itself.
    ExpectReadError(stray, "Cannot read 3D/3dmodel.model: not well-formed (invalid token) at line 2");
    const std::string noModel = scratch.File("no-model.3mf");
    // The archive is valid and its relationships are there, but the model part they lead to is
    // left out.
    TestSupport::WriteZip(noModel, {{"[Content_Types].xml", Package3MF::ContentTypes()},
                                    {"_rels/.rels", Package3MF::Relationships()}});
    ExpectReadError(noModel, "Failed to read 3MF file " + noModel + " (lib3MF 0x80004005: Could not create OPC Part)");
    // The six files are the text file, the three cases, the stray and the one without a model.
    // Asking for the missing file created nothing, and no failed read left a temporary file here.
    EXPECT_EQ(TestSupport::ListDirectory(scratch.Path()).size(), 6u);
}

TEST(Model3MF, AMissingLibraryIsNamed)
{
    TestSupport::ScratchDirectory scratch;
    const std::string path = scratch.File("one.3mf");
    Package3MF::Write(path, Package3MF::Model(Package3MF::MeshObject(1, ""), R"(<item objectid="1"/>)"));
    // A name that gives no library and the name of a different library must end in the same
    // message, so finding some library to load is not enough.
    for (const char* replacement : {"", "testplugin"}) {
        TVX::Testing::RedirectLibrary("Lib3MF_KQAM", replacement);
        ExpectReadError(path, "lib3MF_KQAM dll could not be loaded.");
        // The real library is set back in each round, as the redirect would otherwise reach the
        // tests that follow.
        TVX::Testing::RedirectLibrary("Lib3MF_KQAM", "Lib3MF_KQAM");
    }
}

TEST(Model3MF, APackageInAFolderNamedWithWideCharactersReads)
{
    TestSupport::ScratchDirectory scratch;
    const std::string folder = scratch.File("\xC3\xA9t\xC3\xA9-\xF0\x9F\x98\x80");
    ASSERT_EQ(CFI_create_directory(folder.c_str()), CFI_SUCCESS);
    const std::string path = folder + "/part.3mf";
    // Escapes are not processed in raw strings, so the two bytes of the accented letter stand in
    // an ordinary literal between two raw ones.
    Package3MF::Write(path, Package3MF::Model(Package3MF::MeshObject(1, R"(name="n)" "\xC3\xA9" R"(")"),
                                              R"(<item objectid="1"/>)"));
    const auto model = Read(path);
    // The name comes back as the same UTF-8 bytes, so the text inside the package has to survive
    // the conversion just as the folder name does.
    EXPECT_EQ(model->GetMeshObjects()[0]->GetName().str(), "n\xC3\xA9");
}

// Three failures come from three places: a missing file from the model data, a broken model opened
// through the reader function from the reader, and an export without triangles from the mesh
// object. Code that sorts errors by component relies on these names.
TEST(Model3MF, ErrorsNameTheirComponent)
{
    EXPECT_EQ(TestSupport::RaisingComponent([] { Read("/no/such.3mf"); }), "Mfg_AM_Shared_Model3MFData");
    TestSupport::ScratchDirectory scratch;
    const std::string broken = scratch.File("broken.3mf");
    Package3MF::Write(broken, "<model>");
    // The reader function hands its result to the caller, so the delete frees it in case no error
    // is raised.
    EXPECT_EQ(TestSupport::RaisingComponent([&] { delete TVX::Mfg::AM::Shared::Get3MFModelReader(broken); }),
              "Mfg_AM_Shared_Model3MFReader");
    const auto empty = M::CreateMeshObject(1);
    EXPECT_EQ(TestSupport::RaisingComponent([&] { empty->ExportStl(scratch.Path()); }), "Mfg_AM_Shared_MeshObject3MF");
}

} // namespace
