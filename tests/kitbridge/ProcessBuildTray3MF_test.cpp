// A 3MF package handed to a kit build processor: the mesh objects' order,
// names, support flags and placed vertices in millimetres, and how each
// failure is raised.
#include "Mfg_AM_Shared_MwBuildProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "KitSupport.h"
#include "Package3MF.h"

using namespace KitSupport;
using MW::Testing::Calls;
using MW::Testing::Failure;
using TestSupport::CheckingLevel;
using TestSupport::ExpectPlatformError;
using TestSupport::ReportTexts;

namespace {

using Strings = std::vector<std::string>;

/// A mesh object of two triangles on four shared vertices: the unit square
/// at height z.
std::string Square(int id, const std::string& attributes, double z = 0)
{
    // The corners run round the square, so the triangles 0 1 2 and 0 2 3 share its diagonal. Four
    // vertices and two triangles appear in the kit's log as vertices=12 (three coordinates each)
    // and indices=6.
    std::string vertices;
    for (const char* xy : {"x=\"0\" y=\"0\"", "x=\"1\" y=\"0\"", "x=\"1\" y=\"1\"", "x=\"0\" y=\"1\""}) {
        vertices += "<vertex " + std::string(xy) + " z=\"" + std::to_string(z) + "\"/>";
    }
    return "<object id=\"" + std::to_string(id) + "\" " + attributes + "><mesh><vertices>" + vertices +
           "</vertices><triangles><triangle v1=\"0\" v2=\"1\" v3=\"2\"/><triangle v1=\"0\" v2=\"2\" v3=\"3\"/>"
           "</triangles></mesh></object>";
}

/// A beam-lattice mesh object: three vertices joined by beams, no triangles.
std::string Lattice(int id, const std::string& name)
{
    // The triangles element is there but empty, so the object is still a mesh, only one with
    // nothing for the kit to take.
    return "<object id=\"" + std::to_string(id) + "\" name=\"" + name +
           "\"><mesh><vertices><vertex x=\"0\" y=\"0\" z=\"0\"/><vertex x=\"0\" y=\"0\" z=\"100\"/>"
           "<vertex x=\"0\" y=\"5\" z=\"100\"/></vertices><triangles/>"
           "<beamlattice xmlns=\"http://schemas.microsoft.com/3dmanufacturing/beamlattice/2017/02\" radius=\"0.5\""
           " minlength=\"0.0001\" precision=\"0.1\"><beams><beam v1=\"0\" v2=\"1\"/><beam v1=\"1\" v2=\"2\"/>"
           "</beams></beamlattice></mesh></object>";
}

/// A package in a scratch directory and a kit processor, the caller's, to
/// hand it to. Kit calls are recorded from the processor's making on.
struct PackageFixture {
    // Members are made in this order: the paths need the scratch directory, so it must stay above
    // them. On destruction the processor goes before the directory.
    KitRecording recording;
    TestSupport::ScratchDirectory scratch;
    std::string package = scratch.File("tray.3mf");
    std::string binFile = scratch.File("OutputFile.bin");
    std::unique_ptr<MW::IBuildProcessor> processor = NewProcessor(scratch.File("Processor.bin"));

    PackageFixture()
    {
        // Reset empties the call log, so a second fixture in one test starts counting anew. It
        // does not touch the count of live processors.
        MW::Testing::Reset();
        MW::Testing::RecordCalls(true);
    }
    // Writes to whatever path the package member holds at that moment, so a test that renames the
    // package must do so before calling this.
    void Write(const std::string& resources, const std::string& build, const std::string& unit = "millimeter")
    {
        Package3MF::Write(package, Package3MF::Model(resources, build, unit));
    }
    /// One triangle mesh "part" on one build item.
    void WriteOnePart() { Write(Package3MF::MeshObject(1, R"(name="part")"), R"(<item objectid="1"/>)"); }
    void Process() { Shared::ProcessBuildTray3MF(processor.get(), package, binFile); }
};

} // namespace

TEST(ProcessBuildTray3MF, MeshObjectsComeInBuildOrderWithSharedVerticesPlacedAndOnlySupportTypedAsSupport)
{
    PackageFixture f;
    // Object 4 has no mesh of its own. It places the base 5 higher and the prop where it stands.
    const std::string resources =
        Square(1, R"(name="base")") + Package3MF::MeshObject(2, R"(name="prop" type="support")") +
        Package3MF::MeshObject(3, R"(name="wall" type="solidsupport")") +
        Package3MF::ComponentsObject(4, R"(name="pair")",
                                     R"(<component objectid="1" transform="1 0 0 0 1 0 0 0 1 0 0 5"/>)"
                                     R"(<component objectid="2"/>)");
    // The first item unfolds into the components of object 4, in their order. The second places a
    // mesh object directly, without a transform.
    f.Write(resources, R"(<item objectid="4" transform="1 0 0 0 1 0 0 0 1 10 0 0"/><item objectid="3"/>)");
    f.Process();

    // The wall's solidsupport type must come out as support=0; only the exact type support sets
    // the flag.
    EXPECT_EQ(Calls(), (Strings{"AddMesh base support=0 indices=6 vertices=12", "OnAdded base",
                                "AddMesh prop support=1 indices=3 vertices=9", "OnAdded prop",
                                "AddMesh wall support=0 indices=3 vertices=9", "OnAdded wall", "SaveAs " + f.binFile}));
    const auto meshes = MW::Testing::ReceivedMeshes();
    ASSERT_EQ(meshes.size(), 3u);
    EXPECT_EQ(meshes[0].indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    // The item's move and the component's, applied to the shared vertices.
    EXPECT_EQ(meshes[0].vertices, (std::vector<double>{10, 0, 5, 11, 0, 5, 11, 1, 5, 10, 1, 5}));
    // This component has no transform, so only the item's move counts: (0,0,0) becomes (10,0,0)
    // and z stays 0.
    EXPECT_EQ(meshes[1].vertices, (std::vector<double>{10, 0, 0, 11, 0, 0, 10, 1, 0}));
    EXPECT_EQ(meshes[2].vertices, (std::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    // The processor stays the caller's, and what it saved reads back.
    EXPECT_EQ(MW::Testing::LiveProcessors(), 1);
    EXPECT_TRUE(NewProcessor(f.binFile)->Load());
}

TEST(ProcessBuildTray3MF, VerticesReachTheKitInMillimetresAfterTheTransformInEveryUnit)
{
    const struct {
        const char* unit;
        double millimetres;
    } units[] = {{"micron", 0.001}, {"millimeter", 1.0}, {"centimeter", 10.0},
                 {"inch", 25.4},    {"foot", 304.8},     {"meter", 1000.0}};
    for (const auto& u : units) {
        SCOPED_TRACE(u.unit);
        // A fresh fixture for each unit keeps the received meshes to this unit's single one.
        PackageFixture f;
        // A quarter turn about z and a move by (1, 0, 2) in the package's unit.
        f.Write(Package3MF::MeshObject(1, R"(name="part")"),
                R"(<item objectid="1" transform="0 1 0 -1 0 0 0 0 1 1 0 2"/>)", u.unit);
        f.Process();
        const auto meshes = MW::Testing::ReceivedMeshes();
        ASSERT_EQ(meshes.size(), 1u);
        // The rows of the transform are the images of the axes. Vertex (1,0,0) turns to (0,1,0)
        // and moves to (1,1,2); (0,1,0) turns to (-1,0,0) and lands on (0,0,2). In inches the
        // first vertex is then (25.4, 0, 50.8). Scaling before the transform would leave the move
        // at 1 and 2 mm.
        const double placed[] = {1, 0, 2, 1, 1, 2, 0, 0, 2};
        ASSERT_EQ(meshes[0].vertices.size(), 9u);
        for (std::size_t i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(meshes[0].vertices[i], placed[i] * u.millimetres) << i;
    }
}

TEST(ProcessBuildTray3MF, AnUpperCaseExtensionIsReportedAndReadAndAPackageWithoutItemsIsStillSaved)
{
    CheckingLevel checking(1);
    PackageFixture f;
    // Set before the package is written, so that file and request agree on the upper-case name.
    f.package = f.scratch.File("tray.3MF");
    f.WriteOnePart();
    f.Process();
    // The precondition compares case exactly, so .3MF breaks it. It is reported once and the work
    // goes on, as the calls below show.
    EXPECT_EQ(ReportTexts(), Strings{"Precondition violation(!path3MF.empty() && path3MF.ends_with( \".3mf\")): only 3mf "
                                     "files can be processed here, MW bin file cannot use ProcessBuildTray"});
    EXPECT_EQ(Calls(), (Strings{"AddMesh part support=0 indices=3 vertices=9", "OnAdded part", "SaveAs " + f.binFile}));

    PackageFixture empty;
    // The mesh object exists, but no build item places it. Nothing is added, and that is no error,
    // unlike a package whose placed meshes all lack triangles.
    empty.Write(Package3MF::MeshObject(1, R"(name="part")"), "");
    empty.Process();
    EXPECT_EQ(Calls(), Strings{"SaveAs " + empty.binFile});
    EXPECT_TRUE(NewProcessor(empty.binFile)->Load());
}

TEST(ProcessBuildTray3MF, FailuresRaiseNamingWhatFailedAndTheFileAndLeaveTheProcessorAndTheOldFile)
{
    // This fixture supplies the package and the earlier bin file that the cases below share. Its
    // processor stays alive throughout.
    PackageFixture f;
    f.WriteOnePart();
    f.Process();
    const std::string before = TestSupport::ReadFile(f.binFile);
    // What differs between the failures: the state to set up, the error to expect, and the exact
    // kit calls made before it.
    struct Case {
        const char* what;
        std::function<void(PackageFixture&)> arrange;
        int code;
        std::string message;
        Strings calls;
    };
    // The missing package has a code of its own, 4300221; the other three share 4300113 and differ
    // in their words.
    const Case cases[] = {
        {"no processor",
         [](PackageFixture& p) {
             // The log is started again once the processor is gone, so the empty list of calls
             // speaks only for the run itself.
             p.processor.reset();
             MW::Testing::Reset();
             MW::Testing::RecordCalls(true);
         },
         4300113,
         "No MW build processor to hand " + f.package + " to", {}},
        {"no package", [&](PackageFixture& p) { p.package = f.scratch.File("missing.3mf"); }, 4300221,
         "3MF file " + f.scratch.File("missing.3mf") + " does not exist", {}},
        {"no mesh", [](PackageFixture&) { MW::Testing::SetFailure(Failure::AddMesh, true); }, 4300113,
         "MW build processor took no mesh of part for " + f.binFile, {"AddMesh part support=0 indices=3 vertices=9"}},
        {"not saved", [](PackageFixture&) { MW::Testing::SetFailure(Failure::SaveAs, true); }, 4300113,
         "Cannot save MW bin file " + f.binFile,
         {"AddMesh part support=0 indices=3 vertices=9", "OnAdded part", "SaveAs " + f.binFile}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PackageFixture p;
        // Points the new fixture at the shared files; the expected messages are built from those
        // paths.
        p.package = f.package;
        p.binFile = f.binFile;
        // Comes after the fixture's constructor and the paths, since a case may replace the
        // package path and the constructor's Reset would otherwise come later than the failure it
        // sets.
        c.arrange(p);
        ExpectPlatformError([&] { p.Process(); }, c.code, c.message);
        // A refused mesh has no OnAdded, while a failed SaveAs is still logged.
        EXPECT_EQ(Calls(), c.calls);
        // The first fixture's processor, and this one's unless it has none.
        EXPECT_EQ(MW::Testing::LiveProcessors(), p.processor ? 2 : 1);
        EXPECT_EQ(TestSupport::ReadFile(f.binFile), before);
    }
    // No half-written or temporary file may remain beside the two. The listing is sorted so that
    // its order does not matter.
    Strings files = TestSupport::ListDirectory(f.scratch.Path());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (Strings{"OutputFile.bin", "tray.3mf"}));
}

TEST(ProcessBuildTray3MF, AMeshTheKitRefusesRaisesTheKitsErrorAndNothingIsSaved)
{
    PackageFixture f;
    // Components that each scale by 1e38 place the mesh beyond any double:
    // the combined transform is no longer a number.
    std::string resources = Package3MF::MeshObject(1, R"(name="part")");
    // Nine components nest, each scaling x by 1e38. Eight give 1e304, which a double still holds;
    // the ninth would give 1e342, above the limit of about 1.8e308, so it becomes infinity.
    // Infinity times a zero in the matrix or vertex is not a number.
    for (int id = 2; id <= 10; ++id) {
        resources += Package3MF::ComponentsObject(id, "", "<component objectid=\"" + std::to_string(id - 1) +
                                                              "\" transform=\"1e38 0 0 0 1 0 0 0 1 0 0 0\"/>");
    }
    f.Write(resources, R"(<item objectid="10"/>)");
    ExpectPlatformError([&] { f.Process(); }, 4300113, "Broken mesh part: coordinate 0 is not a number");
    // The kit's error comes after the mesh was added and announced, so the log ends there and
    // SaveAs is never reached.
    EXPECT_EQ(Calls(), (Strings{"AddMesh part support=0 indices=3 vertices=9", "OnAdded part"}));
    EXPECT_FALSE(TestSupport::FileExists(f.binFile));
}

TEST(ProcessBuildTray3MF, MeshesWithoutTrianglesAreNotedAndLeftOutAndAPackageOfThemAloneRaises)
{
    PackageFixture f;
    // The lattice is placed twice, around the part, to show that the note comes once for each
    // placement and not once for each object.
    f.Write(Lattice(1, "beams") + Square(2, R"(name="part")"),
            R"(<item objectid="1"/><item objectid="2"/><item objectid="1"/>)");
    // The notes are compared as a whole list below, so earlier ones must go first.
    TVX::Testing::ClearReports();
    f.Process();
    EXPECT_EQ(Calls(), (Strings{"AddMesh part support=0 indices=6 vertices=12", "OnAdded part", "SaveAs " + f.binFile}));
    Strings notes;
    for (const auto& note : TVX::Testing::Notes()) notes.push_back(note.text);
    const std::string note = "Mesh 1 (beams) of " + f.package + " has no triangles and is not handed to the kit\n";
    EXPECT_EQ(notes, (Strings{note, note}));

    PackageFixture alone;
    alone.Write(Lattice(1, "beams"), R"(<item objectid="1"/><item objectid="1"/>)");
    ExpectPlatformError([&] { alone.Process(); }, 4300113, "No mesh of " + alone.package + " has triangles to build");
    // The error is raised without one call to the kit, so no empty bin file appears.
    EXPECT_EQ(Calls(), Strings{});
    EXPECT_FALSE(TestSupport::FileExists(alone.binFile));
}
