// Mesh objects: transformed vertices, slice layers, the polyline store and
// the STL export in millimetres.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Mfg_AM_Shared_CliSliceReader.h"
#include "Package3MF.h"
#include "SliceFixtures.h"
#include "TestSupport.h"
#include "quorv/Cfi.h"
#include "quorv/Testing.h"
#include "slices3mf/model3mf/MeshObject3MF.h"

namespace {

namespace S = TVX::Mfg::AM::Shared;
namespace M = TVX::Mfg::AM::Shared::_3MF;

/// A mesh of one triangle with the given transform and lib3MF unit code.
std::unique_ptr<M::MeshObject> Triangle(const TVX::Math::TransformMatrix& transform = {}, int unitCode = 1)
{
    auto mesh = std::make_unique<M::MeshObject>(7);
    // The last coordinate is 10 and not 9, because (1,2,3), (4,5,6) and (7,8,9) lie on one line
    // and would give a triangle without area.
    mesh->SetGeometry(TVX::vector<std::uint32_t>{0, 1, 2}, TVX::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 10});
    mesh->SetTransform(transform);
    mesh->SetUnits(unitCode);
    mesh->SetName("part");
    return mesh;
}

// The offsets go into elements 3, 7 and 11, the last column of a matrix stored row by row. The
// other elements keep their default, the identity.
TVX::Math::TransformMatrix Translation(double x, double y, double z)
{
    TVX::Math::TransformMatrix matrix;
    matrix.m[3] = x;
    matrix.m[7] = y;
    matrix.m[11] = z;
    return matrix;
}

/// The vertices of a binary STL file, nine floats per triangle.
std::vector<float> StlVertices(const std::string& path)
{
    const std::string bytes = TestSupport::ReadFile(path);
    std::uint32_t count = 0;
    // A binary STL starts with an 80-byte header and a 4-byte triangle count. Anything shorter
    // gives an empty list, so a failed export shows as a mismatch and not as a read past the end.
    if (bytes.size() < 84) return {};
    std::memcpy(&count, bytes.data() + 80, 4);
    std::vector<float> vertices;
    // The second condition guards against a count larger than the file: reading stops at the last
    // complete 50-byte record.
    for (std::uint32_t t = 0; t < count && 84 + 50 * (t + 1) <= bytes.size(); ++t) {
        float values[9];
        // Each record begins with a 12-byte normal, which is skipped. For the first triangle the
        // nine floats are bytes 96 to 131; memcpy is used because such offsets need not be aligned
        // for a float.
        std::memcpy(values, bytes.data() + 84 + 50 * t + 12, sizeof values);
        vertices.insert(vertices.end(), values, values + 9);
    }
    return vertices;
}

std::string WriteCli(const TestSupport::ScratchDirectory& scratch, const std::string& name, const std::string& layers)
{
    const std::string path = scratch.File(name);
    // The header text is fixed and announces two layers, whatever is passed in. Callers pass two,
    // one or no layers, and the tests expect the count of those actually present.
    TestSupport::WriteFile(path, "$$HEADERSTART\n$$ASCII\n$$UNITS/1\n$$LAYERS/2\n$$HEADEREND\n$$GEOMETRYSTART\n" + layers);
    return path;
}

TEST(MeshObjectTransformedVertices, FollowTheTransform)
{
    EXPECT_EQ(Triangle()->GetTransformedVertices(), (TVX::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 10}));
    // The offset of 10 is added to each x, turning 1, 4 and 7 into 11, 14 and 17, while y and z
    // stay as they are.
    EXPECT_EQ(Triangle(Translation(10, 0, 0))->GetTransformedVertices(),
              (TVX::vector<double>{11, 2, 3, 14, 5, 6, 17, 8, 10}));
}

TEST(MeshObjectGeometry, PlacementsShareOneCopyAndEachKeepsItsTransform)
{
    const M::SharedArray<std::uint32_t> indices(TVX::vector<std::uint32_t>{0, 1, 2});
    const M::SharedArray<double> vertices(TVX::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0});
    M::MeshObject first(3);
    M::MeshObject second(3);
    first.SetGeometry(indices, vertices);
    second.SetGeometry(indices, vertices);
    second.SetTransform(Translation(0, 0, 5));
    // Addresses are compared, not contents, since two separate copies would also be equal by
    // value. The shared arrays must be the very same objects in both placements.
    EXPECT_EQ(&first.GetVertices(), &second.GetVertices());
    EXPECT_EQ(&first.GetTriangleIndices(), &indices.Values());
    EXPECT_EQ(first.GetTransformedVertices(), (TVX::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(second.GetTransformedVertices(), (TVX::vector<double>{0, 0, 5, 1, 0, 5, 0, 1, 5}));
    // A copy set on one placement is its own.
    second.SetGeometry(TVX::vector<std::uint32_t>{0, 1, 2}, TVX::vector<double>{0, 0, 0, 2, 0, 0, 0, 2, 0});
    EXPECT_NE(&first.GetVertices(), &second.GetVertices());
    EXPECT_EQ(first.GetVertices()[3], 1.0);
    // A mesh that was given no geometry answers with an empty vector, so callers may ask without
    // checking first.
    EXPECT_TRUE(M::MeshObject(4).GetVertices().empty());
}

// With only element 15 changed, w equals that element for each vertex. A w closer to zero than
// 1e-19 is replaced by 1e-19 with its sign kept, and zero counts as positive. So 5e-20 divides by
// 1e-19, -5e-20 by -1e-19, while 2.0 is used as it is and turns (1,2,3) into (0.5,1,1.5).
TEST(MeshObjectTransformedVertices, KeepWAwayFromZero)
{
    struct Case {
        double w;
        double divisor;
    };
    for (const Case& c : {Case{5e-20, 1e-19}, Case{-5e-20, -1e-19}, Case{0.0, 1e-19}, Case{2.0, 2.0}}) {
        TVX::Math::TransformMatrix projective;
        projective.m[15] = c.w;
        auto mesh = std::make_unique<M::MeshObject>(1);
        mesh->SetGeometry(TVX::vector<std::uint32_t>{0, 0, 0}, TVX::vector<double>{1, 2, 3});
        mesh->SetTransform(projective);
        EXPECT_EQ(mesh->GetTransformedVertices(), (TVX::vector<double>{1 / c.divisor, 2 / c.divisor, 3 / c.divisor}))
            << c.w;
    }
}

TEST(MeshObjectPolylines, StoreAndAddHeights)
{
    auto mesh = M::CreateMeshObject(3);
    EXPECT_TRUE(mesh->GetPolylines(0.5).empty());
    auto first = SliceFixtures::MakePolyline({{0, 0}, {1, 0}});
    auto second = SliceFixtures::MakePolyline({{0, 0}, {2, 0}});
    // The vector holds plain pointers and the polylines stay owned by the test's own variables,
    // which must live as long as the mesh is asked for them.
    mesh->SetPolylines(0.5, S::PolylineVector{first.get()});
    mesh->SetPolylines(0.5, S::PolylineVector{second.get()});
    // Setting the same height again replaces the earlier entry; the two polylines are not
    // collected together.
    EXPECT_EQ(mesh->GetPolylines(0.5), (S::PolylineVector{second.get()}));
}

TEST(MeshObjectLayers, ASecondReadReplacesTheFirstAndAFailedOneKeepsThem)
{
    TestSupport::ScratchDirectory scratch;
    auto mesh = M::CreateMeshObject(3);
    EXPECT_FALSE(mesh->HasLayers());
    // The second layer of this file has no polyline and still counts as a layer.
    const auto first = S::CreateCliReader(WriteCli(scratch, "a.cli", "$$LAYER/1\n$$POLYLINE/1,1,2,0,0,1,0\n$$LAYER/2\n"));
    mesh->ReadLayers(*first);
    ASSERT_EQ(mesh->GetLayers().size(), 2u);
    const auto second = S::CreateCliReader(WriteCli(scratch, "b.cli", "$$LAYER/3\n"));
    mesh->ReadLayers(*second);
    ASSERT_EQ(mesh->GetLayers().size(), 1u);
    EXPECT_EQ(mesh->GetLayers()[0]->GetHeight(), 3.0);

    // This reader throws before it returns any layers, which separates a read that fails from a
    // read that succeeds with nothing.
    class FailingReader : public S::ISliceReader {
    public:
        S::LayerVector Read(S::CONTOUR_TYPE) const override { throw std::runtime_error("unreadable"); }
    } failing;
    EXPECT_THROW(mesh->ReadLayers(failing), std::runtime_error);
    // The one layer from b.cli is still there, so the stored layers may be given up only after the
    // reader has returned.
    EXPECT_EQ(mesh->GetLayers().size(), 1u);
    const auto empty = S::CreateCliReader(WriteCli(scratch, "c.cli", ""));
    // A successful read without layers does clear the mesh, unlike the failed one above.
    mesh->ReadLayers(*empty);
    EXPECT_FALSE(mesh->HasLayers());
}

TEST(MeshObjectExportStl, WritesTheTransformedTriangleNamedByANewUuid)
{
    TestSupport::ScratchDirectory scratch;
    auto mesh = Triangle(Translation(1, 0, 0));
    const int before = TVX::Testing::ComInitialisations();
    const std::string path = mesh->ExportStl(scratch.Path()).str();
    // The export may initialise COM while it works but has to undo it; the counter must be back at
    // its earlier value.
    EXPECT_EQ(TVX::Testing::ComInitialisations(), before);
    const std::string uuid = mesh->GetUuid().str();
    EXPECT_TRUE(M::IsPlainUuid(uuid)) << uuid;
    EXPECT_EQ(path, scratch.File(uuid + ".stl"));
    EXPECT_EQ(mesh->GetResourceFileName().str(), uuid + ".stl");
    // The translation by 1 is applied to the written vertices: (1,2,3) becomes (2,2,3), and the x
    // values 4 and 7 become 5 and 8.
    EXPECT_EQ(StlVertices(path), (std::vector<float>{2, 2, 3, 5, 5, 6, 8, 8, 10}));
    // A second export replaces the first file.
    EXPECT_EQ(mesh->ExportStl(scratch.Path()).str(), path);
    EXPECT_EQ(TestSupport::ListDirectory(scratch.Path()).size(), 1u);
}

TEST(MeshObjectExportStl, UsesAPlainUuidOfThePackageAndReplacesAnyOther)
{
    TestSupport::ScratchDirectory scratch;
    auto mesh = Triangle();
    mesh->SetUuid("0b1c2d3e-4f50-4617-8283-94a5b6c7d8e9");
    EXPECT_EQ(mesh->ExportStl(scratch.Path()).str(), scratch.File("0b1c2d3e-4f50-4617-8283-94a5b6c7d8e9.stl"));
    // The uuid becomes part of the file name, so this text would lead out of the target folder. It
    // is not a plain uuid and is replaced by a new one on the mesh itself, not just in the path.
    mesh->SetUuid("../../escape");
    const std::string path = mesh->ExportStl(scratch.Path()).str();
    EXPECT_NE(mesh->GetUuid().str(), "../../escape");
    EXPECT_EQ(path, scratch.File(mesh->GetUuid().str() + ".stl"));
}

// The scale is applied after the transform, so the offset is converted as well. The first vertex
// (1,2,3) becomes (-1,1,3), which in feet is written as (-304.8, 304.8, 914.4). Scaling the
// vertices before the transform would leave the offset at 1 mm.
TEST(MeshObjectExportStl, ConvertsEveryUnitToMillimetres)
{
    struct Case {
        int unitCode;
        float scale;
    };
    for (const Case& c : {Case{0, 0.001f}, Case{1, 1}, Case{2, 10}, Case{3, 25.4f}, Case{4, 304.8f}, Case{5, 1000}}) {
        TestSupport::ScratchDirectory scratch;
        TVX::Math::TransformMatrix rotateAndMove = Translation(1, 0, 0);
        rotateAndMove.m[0] = 0;
        rotateAndMove.m[1] = -1;
        rotateAndMove.m[4] = 1;
        rotateAndMove.m[5] = 0;
        auto mesh = Triangle(rotateAndMove, c.unitCode);
        const std::vector<float> written = StlVertices(mesh->ExportStl(scratch.Path()).str());
        // (x, y, z) -> (1 - y, x, z), in millimetres.
        const std::vector<double> expected = {-1, 1, 3, -4, 4, 6, -7, 7, 10};
        ASSERT_EQ(written.size(), expected.size()) << c.unitCode;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_FLOAT_EQ(written[i], static_cast<float>(expected[i] * c.scale)) << c.unitCode << " at " << i;
        }
    }
}

TEST(MeshObjectExportStl, WritesIntoAFolderNamedWithWideCharacters)
{
    TestSupport::ScratchDirectory scratch;
    // The name holds one character of two UTF-8 bytes and one of four. The latter needs two units
    // in UTF-16, so a conversion that handles single units only would spoil the path.
    const std::string folder = scratch.File("caf\xC3\xA9-\xF0\x9F\x98\x80");
    ASSERT_EQ(CFI_create_directory(folder.c_str()), CFI_SUCCESS);
    auto mesh = Triangle();
    const std::string path = mesh->ExportStl(folder).str();
    EXPECT_EQ(path.rfind(folder + "/", 0), 0u);
    EXPECT_EQ(StlVertices(path).size(), 9u);
}

TEST(MeshObjectExportStl, RefusesAMeshWithoutTrianglesAndAMissingFolder)
{
    TestSupport::ScratchDirectory scratch;
    auto empty = M::CreateMeshObject(4);
    TestSupport::ExpectPlatformError([&] { empty->ExportStl(scratch.Path()); }, 4300221,
                                     "Mesh object 4 has no triangles to write.");
    // The check for triangles comes before a uuid is made, so a refused export leaves the mesh
    // without one.
    EXPECT_EQ(empty->GetUuid().str(), "");
    auto mesh = Triangle();
    TestSupport::ExpectPlatformError([&] { mesh->ExportStl(scratch.File("missing")); }, 4300207,
                                     "Failed to write 3MF file.");
    // A path that exists but is a file must fail just like a folder that does not exist.
    TestSupport::WriteFile(scratch.File("plain-file"), "x");
    TestSupport::ExpectPlatformError([&] { mesh->ExportStl(scratch.File("plain-file")); }, 4300207,
                                     "Failed to write 3MF file.");
    // The resource file name is set only by an export that succeeds, and neither failure leaves a
    // partial file behind.
    EXPECT_EQ(mesh->GetResourceFileName().str(), "");
    EXPECT_EQ(TestSupport::ListDirectory(scratch.Path()), (std::vector<std::string>{"plain-file"}));
}

TEST(MeshObjectExportStl, MissingLibraryRaises4045005WithComBalanced)
{
    TestSupport::ScratchDirectory scratch;
    auto mesh = Triangle();
    const int before = TVX::Testing::ComInitialisations();
    // The empty replacement makes loading the library fail. The name is set back by hand below,
    // because other tests in the process need the library too.
    TVX::Testing::RedirectLibrary("Lib3MF_KQAM", "");
    TestSupport::ExpectPlatformError([&] { mesh->ExportStl(scratch.Path()); }, 4045005,
                                     "Lib3MF_KQAM library could not be loaded.");
    TVX::Testing::RedirectLibrary("Lib3MF_KQAM", "Lib3MF_KQAM");
    EXPECT_EQ(TVX::Testing::ComInitialisations(), before);
    EXPECT_EQ(mesh->GetResourceFileName().str(), "");
}

} // namespace
