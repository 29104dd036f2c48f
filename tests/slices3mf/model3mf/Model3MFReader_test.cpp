// The package reader over lib3MF: what it answers about a package, how it
// fails, and the extraction of one part beside the package.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Mfg_AM_Shared_Model3MFReader.h"
#include "Package3MF.h"
#include "TestSupport.h"
#include "quorv/Com.h"
#include "quorv/Testing.h"

namespace {

namespace S = TVX::Mfg::AM::Shared;

// Each fixture test gets a freshly written package in a scratch directory and a reader opened on
// it, and compares what the reader answers with the XML that went in. Pointers to meshes,
// components and build items come from the reader and are passed back to it for names, ids,
// geometry and transforms. The standalone tests then cover extraction from an archive and the ways
// Get3MFModelReader fails: null with recorded reports, or a platform error. Some of these also
// check the COM initialisation count, which outlives a single test, so each must leave it
// balanced.
class Model3MFReaderTest : public ::testing::Test {
protected:
    // Objects 1 to 4 are meshes and object 5 groups meshes 1 and 2. The fatal assertion at the end
    // keeps the test bodies from running with a null reader.
    void SetUp() override
    {
        // Mesh objects of every type, a components object, two items.
        const std::string resources =
            Package3MF::MeshObject(1, R"(name="plain" type="model" partnumber="P-1")") +
            Package3MF::MeshObject(2, R"(name="stand" type="support")") +
            Package3MF::MeshObject(3, R"(name="solid" type="solidsupport")") +
            Package3MF::MeshObject(4, R"(type="other")") +
            Package3MF::ComponentsObject(
                5, R"(name="group" p:UUID="5a6b7c8d-0000-4000-8000-000000000005")",
                R"(<component objectid="1" transform="1 0 0 0 1 0 0 0 1 10 20 30"/><component objectid="2"/>)");
        // The second item has neither a transform nor a part number, so it shows what the reader
        // answers for absent attributes.
        Package3MF::Write(m_path, Package3MF::Model(resources, R"(<item objectid="5" partnumber="item-A"/>)"
                                                                R"(<item objectid="1"/>)"));
        m_reader.reset(S::Get3MFModelReader(m_path));
        ASSERT_NE(m_reader, nullptr);
    }

    // Declaration order matters: the path is built from the directory, and the reader is destroyed
    // before the directory it reads from.
    TestSupport::ScratchDirectory m_scratch;
    const std::string m_path = m_scratch.File("parts.3mf");
    std::unique_ptr<S::IModel3MFReader> m_reader;
};

TEST_F(Model3MFReaderTest, ListsObjectsAndItemsInThePackagesOrder)
{
    EXPECT_EQ(m_reader->GetMeshObjects().size(), 4u);
    ASSERT_EQ(m_reader->GetComponentsObjects().size(), 1u);
    EXPECT_EQ(m_reader->GetBuildItems().size(), 2u);
    std::vector<std::string> types;
    for (auto* pMesh : m_reader->GetMeshObjects()) types.push_back(m_reader->GetObjectType(pMesh).str());
    EXPECT_EQ(types, (std::vector<std::string>{"model", "support", "solidsupport", "other"}));
    EXPECT_EQ(m_reader->GetComponentsObjectType(m_reader->GetComponentsObjects()[0]).str(), "model");
    EXPECT_EQ(m_reader->GetUnit(), 1u);
}

TEST_F(Model3MFReaderTest, FindsObjectsByIdOnlyAmongTheirKind)
{
    auto* pGroup = m_reader->GetComponentsObjects()[0];
    // The id is asked of the reader instead of being written as the 5 from the XML, so the test
    // does not depend on how ids are numbered after loading.
    const std::uint32_t groupId = m_reader->GetComponentsObjectId(pGroup);
    // An id that exists but belongs to the other kind of object gives an empty optional, not a
    // pointer of the wrong type.
    EXPECT_FALSE(m_reader->FindMeshObject(groupId).has_value());
    ASSERT_TRUE(m_reader->FindComponentsObject(groupId).has_value());
    EXPECT_EQ(*m_reader->FindComponentsObject(groupId), pGroup);
    auto* pFirst = m_reader->GetMeshObjects()[0];
    EXPECT_EQ(*m_reader->FindMeshObject(m_reader->GetMeshObjectId(pFirst)), pFirst);
    EXPECT_EQ(m_reader->GetBuildItemObjectId(m_reader->GetBuildItems()[0]), groupId);
}

TEST_F(Model3MFReaderTest, NamesAndPartNumbers)
{
    const auto meshes = m_reader->GetMeshObjects();
    EXPECT_EQ(m_reader->GetMeshName(meshes[0]).str(), "plain");
    EXPECT_EQ(m_reader->GetMeshObjectPartNumber(meshes[0]).str(), "P-1");
    EXPECT_EQ(m_reader->GetMeshObjectPartNumber(meshes[1]).str(), "");
    EXPECT_EQ(m_reader->GetBuildItemPartNumber(m_reader->GetBuildItems()[0]).str(), "item-A");
    auto* pGroup = m_reader->GetComponentsObjects()[0];
    EXPECT_EQ(m_reader->GetComponentsObjectName(pGroup).str(), "group");
    EXPECT_EQ(m_reader->GetComponentsObjectString(pGroup).str(), "5a6b7c8d-0000-4000-8000-000000000005");
    // GetObjectName searches both kinds: the same call finds the group here and a mesh on the next
    // line.
    EXPECT_EQ(m_reader->GetObjectName(static_cast<int>(m_reader->GetComponentsObjectId(pGroup))).str(), "group");
    EXPECT_EQ(m_reader->GetObjectName(static_cast<int>(m_reader->GetMeshObjectId(meshes[1]))).str(), "stand");
}

TEST_F(Model3MFReaderTest, UnnamedMeshReportsAndGivesAnEmptyName)
{
    TestSupport::CheckingLevel checking(1);
    EXPECT_EQ(m_reader->GetMeshName(m_reader->GetMeshObjects()[3]).str(), "");
    // Both checks report, in this order, and the call still returns: at this level a failed check
    // is recorded and does not throw.
    EXPECT_EQ(TestSupport::ReportTexts(), (std::vector<std::string>{"Assertion failed(size > 0): ",
                                                                     "Postcondition violation(!meshName.empty()): "}));
}

TEST_F(Model3MFReaderTest, GeometryAndTransforms)
{
    auto* pMesh = m_reader->GetMeshObjects()[0];
    EXPECT_EQ(m_reader->GetTriangleCount(pMesh), 1u);
    EXPECT_EQ(m_reader->GetVertexCount(pMesh), 3u);
    EXPECT_EQ(m_reader->GetTriangleIndices(pMesh), (TVX::vector<std::uint32_t>{0, 1, 2}));
    // Coordinates are flat, three per vertex: (0,0,0), (1,0,0), (0,1,0).
    EXPECT_EQ(m_reader->GetVertices(pMesh), (TVX::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0}));

    auto* pGroup = m_reader->GetComponentsObjects()[0];
    EXPECT_EQ(m_reader->GetComponentCount(pGroup), 2u);
    const auto components = m_reader->GetComponents(pGroup);
    ASSERT_EQ(components.size(), 2u);
    // Asking again must give the same pointers, so a caller may compare components or hold them
    // across calls.
    EXPECT_EQ(m_reader->GetComponents(pGroup), components);
    EXPECT_EQ(m_reader->GetComponentObjectId(components[0]), m_reader->GetMeshObjectId(pMesh));
    // The file lists the translation last (1 0 0 0 1 0 0 0 1 10 20 30). The reader answers three
    // rows of four, so 10, 20 and 30 move to indices 3, 7 and 11.
    EXPECT_EQ(m_reader->GetComponentTransform(components[0]),
              (TVX::vector<double>{1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30}));
    // An item without a transform gives the identity, whereas the null item below gives an empty
    // vector. Callers can tell the two apart by size.
    EXPECT_EQ(m_reader->GetBuildItemTransform(m_reader->GetBuildItems()[1]),
              (TVX::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}));
    EXPECT_TRUE(m_reader->GetBuildItemTransform(nullptr).empty());
}

TEST_F(Model3MFReaderTest, ExtractFileWritesBesideThePackageAndNeverReplacesAFile)
{
    // The user's file takes the wanted name first, which forces the extraction to choose another:
    // the number goes before the extension.
    const std::string own = m_scratch.File("3dmodel.model");
    TestSupport::WriteFile(own, "the user's own");
    const std::string extracted = m_reader->ExtractFile(m_path, "3dmodel.model").str();
    EXPECT_EQ(extracted, m_scratch.File("3dmodel-1.model"));
    EXPECT_NE(TestSupport::ReadFile(extracted).find("<model"), std::string::npos);
    EXPECT_EQ(TestSupport::ReadFile(own), "the user's own");
    // A part that is not in the archive and an archive that does not exist look the same to the
    // caller: an empty path, no exception.
    EXPECT_EQ(m_reader->ExtractFile(m_path, "no-such.part").str(), "");
    EXPECT_EQ(m_reader->ExtractFile(m_scratch.File("missing.3mf"), "3dmodel.model").str(), "");
}

TEST(Model3MFReaderExtract, TheFirstListedMatchWinsAndFoldersAreNotReproduced)
{
    TestSupport::ScratchDirectory scratch;
    const std::string path = scratch.File("two.3mf");
    // Both entries share a leaf name and differ in folder and content, so the text read back shows
    // which one was taken.
    TestSupport::WriteZip(path, {{"a/BuildTicket.mbt", "first"}, {"b/BuildTicket.mbt", "second"}});
    std::unique_ptr<S::IModel3MFReader> reader;
    // ExtractFile reads the archive itself: any reader object serves.
    Package3MF::Write(scratch.File("any.3mf"), Package3MF::Model(Package3MF::MeshObject(1, ""), R"(<item objectid="1"/>)"));
    reader.reset(S::Get3MFModelReader(scratch.File("any.3mf")));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->ExtractFile(path, "BuildTicket.mbt").str(), scratch.File("BuildTicket.mbt"));
    EXPECT_EQ(TestSupport::ReadFile(scratch.File("BuildTicket.mbt")), "first");
}

TEST(Get3MFModelReader, AMissingFileGivesNullWithAReport)
{
    TestSupport::CheckingLevel checking(1);
    EXPECT_EQ(S::Get3MFModelReader("/no/such/package.3mf"), nullptr);
    EXPECT_EQ(TestSupport::ReportTexts(), (std::vector<std::string>{"Postcondition violation(p3MFReader != nullptr): "}));
    // Without this the report of the first call would still be in the list compared below.
    TVX::Testing::ClearReports();
    EXPECT_EQ(S::Get3MFModelReader(""), nullptr);
    // The failed precondition does not end the call: it runs on to the null result, which adds the
    // second report.
    EXPECT_EQ(TestSupport::ReportTexts(), (std::vector<std::string>{"Precondition violation(!filePath.empty()): ",
                                                                     "Postcondition violation(p3MFReader != nullptr): "}));
}

TEST(Get3MFModelReader, APackageLib3MFRejectsRaisesItsResultAfterCom)
{
    TestSupport::ScratchDirectory scratch;
    const std::string path = scratch.File("broken.3mf");
    // The package itself is well formed but its model XML breaks off, so the failure comes from
    // lib3MF's reading and not from opening the archive.
    Package3MF::Write(path, "<model unit=\"millimeter\"><resources>");
    const int before = TVX::Testing::ComInitialisations();
    TestSupport::ExpectPlatformError([&] { S::Get3MFModelReader(path); }, static_cast<int>(0x80004005u),
                                     "Failed to read 3MF file.");
    // An unchanged count shows that the error path undid the initialisation made before the throw.
    EXPECT_EQ(TVX::Testing::ComInitialisations(), before);
}

TEST(Get3MFModelReader, AFileThatIsNoZipArchiveIsRefusedBeforeLib3MF)
{
    TestSupport::ScratchDirectory scratch;
    const std::string path = scratch.File("text.3mf");
    TestSupport::WriteFile(path, "not a package");
    TestSupport::ExpectPlatformError([&] { S::Get3MFModelReader(path); }, 4300113,
                                     "Cannot open zip archive " + path);
    // The expected count is a plain zero, so this also relies on earlier tests on the thread
    // having balanced their calls.
    EXPECT_EQ(TVX::Testing::ComInitialisations(), 0);
}

TEST(Get3MFModelReader, AFailedComInitialisationIsNotBalanced)
{
    TestSupport::ScratchDirectory scratch;
    const std::string path = scratch.File("one.3mf");
    Package3MF::Write(path, Package3MF::Model(Package3MF::MeshObject(1, ""), R"(<item objectid="1"/>)"));
    // The test holds one initialisation of its own, so the count is 1 before the reader is made.
    ASSERT_EQ(CoInitialize(nullptr), 0);
    TVX::Testing::FailNextCoInitialize(1);
    std::unique_ptr<S::IModel3MFReader> reader(S::Get3MFModelReader(path));
    EXPECT_NE(reader, nullptr);
    // The reader is made although its own initialisation failed. Had it uninitialised anyway, it
    // would have released the test's and left 0.
    EXPECT_EQ(TVX::Testing::ComInitialisations(), 1);
    CoUninitialize();
}

} // namespace
