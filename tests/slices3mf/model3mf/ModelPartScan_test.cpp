// The root model part read by the build model itself: slice-file
// references and UUIDs of objects and items, and which part is the root.
#include "PackageReadFixture.h"

namespace {

using namespace PackageReadFixture;

TEST_F(PackageReadTest, ASliceReferenceNamesEveryPlacementAndGivesTheUuidToTheFirst)
{
    const std::string uuid = std::string("p:UUID=\"") + kUuidA + "\"";
    const auto model = Read(CliObject(1, uuid + R"( name="bracket")") +
                                Package3MF::ComponentsObject(2, R"(name="pair")", R"(<component objectid="1"/>)"),
                            Item(2) + Item(1));
    const auto meshes = model->GetMeshObjects();
    ASSERT_EQ(meshes.size(), 2u);
    for (auto* mesh : meshes) {
        EXPECT_EQ(mesh->GetName().str(), "bracket");
        EXPECT_EQ(mesh->GetResourceFileName().str(), "part1.cli");
    }
    EXPECT_EQ(meshes[0]->GetUuid().str(), kUuidA);
    EXPECT_EQ(meshes[1]->GetUuid().str(), "");
}

TEST_F(PackageReadTest, TheLeafOfASliceFileTakesEitherSeparator)
{
    for (const char* path : {"slices\\part1.cli", "slices/part1.cli", "part1.cli"}) {
        const auto model = Read(CliObject(1, std::string("p:UUID=\"") + kUuidA + R"(" name="b")", path), Item(1));
        EXPECT_EQ(model->GetMeshObjects()[0]->GetResourceFileName().str(), "part1.cli") << path;
    }
}

TEST_F(PackageReadTest, ObjectsWithoutASliceReferenceNeedNoAttributesAndAnotherPrefixIsNoReference)
{
    const auto model = Read(Package3MF::MeshObject(1, "", R"(<other:cli path="x.cli"/>)"),
                            Item(1));
    EXPECT_EQ(model->GetMeshObjects()[0]->GetResourceFileName().str(), "");
    EXPECT_EQ(model->GetBuildItems()[0]->GetUuid().str(), "");
}

TEST_F(PackageReadTest, ASliceReferenceWithoutItsAttributesIsRefusedNamingThem)
{
    const std::string uuid = std::string("p:UUID=\"") + kUuidA + "\"";
    ExpectRefused(CliObject(1, R"(name="b")"), "Missing attribute p:UUID of element object in 3D/3dmodel.model");
    ExpectRefused(CliObject(1, uuid), "Missing attribute name of element object in 3D/3dmodel.model");
    ExpectRefused(Package3MF::MeshObject(1, uuid + R"( name="b")", "<kqam:cli/>"),
                  "Missing attribute path of element kqam:cli in 3D/3dmodel.model");
}

TEST_F(PackageReadTest, ItemsTakeTheirOwnUuidsInOrder)
{
    const auto model = Read(Package3MF::MeshObject(1, ""), Item(1, kUuidA) + Item(1) + Item(1, kUuidB));
    std::vector<std::string> uuids;
    for (const auto& item : model->GetBuildItems()) uuids.push_back(item->GetUuid().str());
    EXPECT_EQ(uuids, (std::vector<std::string>{kUuidA, "", kUuidB}));
}

TEST_F(PackageReadTest, TheRootRelationshipNamesTheModelPart)
{
    // A decoy ending in "3dmodel.model" comes first; the root relationship
    // names the part lib3MF reads.
    const std::string decoy = Package3MF::Model(CliObject(1, R"(p:UUID="x" name="decoy")"), Item(1, kUuidA));
    const std::string real = Package3MF::Model(Package3MF::MeshObject(1, R"(name="real")"), Item(1, kUuidB));
    TestSupport::WriteZip(m_path, {{"Other/3dmodel.model", decoy},
                                   {"[Content_Types].xml", Package3MF::ContentTypes()},
                                   {"_rels/.rels", Package3MF::Relationships("/3D/Main.model")},
                                   {"3D/Main.model", real}});
    const std::unique_ptr<M::IModel> model(M::Read3MF(m_path));
    EXPECT_EQ(model->GetMeshObjects()[0]->GetName().str(), "real");
    EXPECT_EQ(model->GetBuildItems()[0]->GetUuid().str(), kUuidB);
}

TEST_F(PackageReadTest, ObjectsOfOtherModelPartsKeepLib3MFsNames)
{
    const std::string other = Package3MF::Model(
        CliObject(1, R"(p:UUID="cccccccc-0000-4000-8000-000000000003" name="elsewhere")"), "");
    const std::string root = Package3MF::Model(
        CliObject(1, std::string("p:UUID=\"") + kUuidA + R"(" name="here")", "root.cli") +
            Package3MF::ComponentsObject(2, R"(p:UUID="dddddddd-0000-4000-8000-000000000004")",
                                         R"(<component objectid="1" p:path="/3D/other.model" p:UUID="eeeeeeee-0000-4000-8000-000000000005"/>)"
                                         R"(<component objectid="1" p:UUID="ffffffff-0000-4000-8000-000000000006"/>)"),
        Item(2, kUuidB));
    const std::string otherRelationship =
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Target="/3D/other.model" Id="r1" Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/></Relationships>)";
    Package3MF::Write(m_path, root, {{"3D/other.model", other}, {"3D/_rels/3dmodel.model.rels", otherRelationship}});
    const std::unique_ptr<M::IModel> production(M::Read3MF(m_path));
    const auto meshes = production->GetMeshObjects();
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(meshes[0]->GetName().str(), "elsewhere");
    EXPECT_EQ(meshes[0]->GetResourceFileName().str(), "");
    EXPECT_EQ(meshes[1]->GetName().str(), "here");
    EXPECT_EQ(meshes[1]->GetResourceFileName().str(), "root.cli");
    EXPECT_EQ(production->GetBuildItems()[0]->GetUuid().str(), kUuidB);
}

TEST_F(PackageReadTest, FilesOfTheUserBesideThePackageAreLeftAlone)
{
    TestSupport::WriteFile(m_scratch.File("3dmodel.model"), "mine");
    TestSupport::WriteFile(m_scratch.File("BuildTicket.mbt"), "also mine");
    const auto model = ReadWithTicket(R"(<Defaults><Property Name="speed">1</Property></Defaults>)");
    EXPECT_EQ(Option(*model, "speed").front(), "1");
    EXPECT_EQ(TestSupport::ReadFile(m_scratch.File("3dmodel.model")), "mine");
    EXPECT_EQ(TestSupport::ReadFile(m_scratch.File("BuildTicket.mbt")), "also mine");
    EXPECT_EQ(TestSupport::ListDirectory(m_scratch.Path()).size(), 3u);
}

} // namespace
