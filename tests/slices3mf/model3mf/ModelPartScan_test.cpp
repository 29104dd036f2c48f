// The root model part read by the build model itself: slice-file
// references and UUIDs of objects and items, and which part is the root.
#include "PackageReadFixture.h"

#include <chrono>

namespace {

using namespace PackageReadFixture;

// The core namespace as a string of its own, because the tests bind it to prefix c, either beside
// the default binding or in place of it.
const char* const kCore = "http://schemas.microsoft.com/3dmanufacturing/core/2015/02";

/// An element under prefix c, which the model part binds to the core namespace.
std::string CoreUnderPrefix(const std::string& element, const std::string& attributes, const std::string& children)
{
    // The attributes are pasted in as they are, so the caller separates them with spaces. Empty
    // children give a start tag directly followed by its end tag, not a self-closing element.
    return "<c:" + element + " " + attributes + ">" + children + "</c:" + element + ">";
}

/// A model part that also binds prefix c to the core namespace.
std::string ModelWithCorePrefix(const std::string& resources, const std::string& build)
{
    // Works on the text of a finished model part: the new declaration goes directly before the one
    // of prefix other, and its trailing space keeps the two apart. The text must contain
    // "xmlns:other="; without it find gives npos and insert throws std::out_of_range.
    std::string model = Package3MF::Model(resources, build);
    const std::string other = "xmlns:other=";
    model.insert(model.find(other), std::string("xmlns:c=\"") + kCore + "\" ");
    return model;
}

// Adds no space on either side, so callers put one before the next attribute, as in Uuid(kUuidA) +
// R"( name="a")".
std::string Uuid(const char* uuid) { return std::string("p:UUID=\"") + uuid + "\""; }

const char* const kUuidC = "cccccccc-0000-4000-8000-000000000003";
const char* const kUuidD = "dddddddd-0000-4000-8000-000000000004";
// Listed in build order: the tests give entry k to item k and then expect it back at index k, so a
// shifted assignment shows up as a wrong entry.
const char* const kItemUuids[] = {"e0000000-0000-4000-8000-000000000001", "e0000000-0000-4000-8000-000000000002",
                                  "e0000000-0000-4000-8000-000000000003", "e0000000-0000-4000-8000-000000000004"};

// Object 1 is placed twice, first as the component of object 2 and then directly by its own item.
// Name and slice file belong to the object and appear on both meshes, while the UUID goes to one
// mesh only.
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
    // Item(2) comes first in the build, so the placement through the component takes the UUID and
    // the direct one is left with an empty string. Build order decides, not whether the placement
    // is direct.
    EXPECT_EQ(meshes[0]->GetUuid().str(), kUuidA);
    EXPECT_EQ(meshes[1]->GetUuid().str(), "");
}

TEST_F(PackageReadTest, TheLeafOfASliceFileTakesEitherSeparator)
{
    // The first path holds a single backslash once the C++ escape is resolved. The last has no
    // folder at all, so the whole path is already the leaf.
    for (const char* path : {"slices\\part1.cli", "slices/part1.cli", "part1.cli"}) {
        // The raw string after kUuidA starts with the quote that closes the UUID value.
        const auto model = Read(CliObject(1, std::string("p:UUID=\"") + kUuidA + R"(" name="b")", path), Item(1));
        EXPECT_EQ(model->GetMeshObjects()[0]->GetResourceFileName().str(), "part1.cli") << path;
    }
}

TEST_F(PackageReadTest, ObjectsWithoutASliceReferenceNeedNoAttributesAndAnotherPrefixIsNoReference)
{
    // The object has neither UUID nor name, which is refused only together with a slice reference.
    // The child has the local name cli but stands under prefix other, so it must neither set a
    // slice file nor make those attributes required.
    const auto model = Read(Package3MF::MeshObject(1, "", R"(<other:cli path="x.cli"/>)"),
                            Item(1));
    EXPECT_EQ(model->GetMeshObjects()[0]->GetResourceFileName().str(), "");
    EXPECT_EQ(model->GetBuildItems()[0]->GetUuid().str(), "");
}

TEST_F(PackageReadTest, ASliceReferenceWithoutItsAttributesIsRefusedNamingThem)
{
    const std::string uuid = std::string("p:UUID=\"") + kUuidA + "\"";
    // Each case leaves out exactly one required attribute: the UUID, then the name, then the path.
    // The message must name that attribute, its element and the part. The third object is
    // complete, so there the error can only come from the kqam:cli element itself.
    ExpectRefused(CliObject(1, R"(name="b")"), "Missing attribute p:UUID of element object in 3D/3dmodel.model");
    ExpectRefused(CliObject(1, uuid), "Missing attribute name of element object in 3D/3dmodel.model");
    ExpectRefused(Package3MF::MeshObject(1, uuid + R"( name="b")", "<kqam:cli/>"),
                  "Missing attribute path of element kqam:cli in 3D/3dmodel.model");
}

TEST_F(PackageReadTest, ItemsTakeTheirOwnUuidsInOrder)
{
    // Three items place the same object and the middle one has no UUID. It must keep its place as
    // an empty string; if it were skipped, kUuidB would move up to index 1.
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
    // Differs from the decoy in both the mesh name and the item UUID, so each of the two checks
    // below tells on its own which part was read.
    const std::string real = Package3MF::Model(Package3MF::MeshObject(1, R"(name="real")"), Item(1, kUuidB));
    // The relationship points to 3D/Main.model, a name that does not end in "3dmodel.model", so a
    // search by file name would find only the decoy.
    TestSupport::WriteZip(m_path, {{"Other/3dmodel.model", decoy},
                                   {"[Content_Types].xml", Package3MF::ContentTypes()},
                                   {"_rels/.rels", Package3MF::Relationships("/3D/Main.model")},
                                   {"3D/Main.model", real}});
    const std::unique_ptr<M::IModel> model(M::Read3MF(m_path));
    EXPECT_EQ(model->GetMeshObjects()[0]->GetName().str(), "real");
    // kUuidA here would mean that the UUIDs came from the decoy while the mesh came from the real
    // part.
    EXPECT_EQ(model->GetBuildItems()[0]->GetUuid().str(), kUuidB);
}

// Both parts have an object with id 1, so an id identifies an object only together with its part.
// Object 2 of the root places both: the first component reaches the other part through p:path, the
// second stays in the root.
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
    // Goes in as the relationships of 3D/3dmodel.model and ties the other model part to the root
    // part.
    const std::string otherRelationship =
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Target="/3D/other.model" Id="r1" Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/></Relationships>)";
    Package3MF::Write(m_path, root, {{"3D/other.model", other}, {"3D/_rels/3dmodel.model.rels", otherRelationship}});
    const std::unique_ptr<M::IModel> production(M::Read3MF(m_path));
    const auto meshes = production->GetMeshObjects();
    ASSERT_EQ(meshes.size(), 2u);
    // The components are placed in the order they are written, so the mesh of the other part comes
    // first.
    EXPECT_EQ(meshes[0]->GetName().str(), "elsewhere");
    // The object in the other part has a slice reference too, but only those of the root part are
    // taken over. A lookup by id alone would give this mesh "root.cli".
    EXPECT_EQ(meshes[0]->GetResourceFileName().str(), "");
    EXPECT_EQ(meshes[1]->GetName().str(), "here");
    EXPECT_EQ(meshes[1]->GetResourceFileName().str(), "root.cli");
    EXPECT_EQ(production->GetBuildItems()[0]->GetUuid().str(), kUuidB);
}

TEST_F(PackageReadTest, FilesOfTheUserBesideThePackageAreLeftAlone)
{
    // Both files have the leaf names of parts that a package can hold, so a read that copied parts
    // out under those names would overwrite them.
    TestSupport::WriteFile(m_scratch.File("3dmodel.model"), "mine");
    TestSupport::WriteFile(m_scratch.File("BuildTicket.mbt"), "also mine");
    const auto model = ReadWithTicket(R"(<Defaults><Property Name="speed">1</Property></Defaults>)");
    // Shows that the ticket was really read; otherwise the untouched files below would prove
    // nothing.
    EXPECT_EQ(Option(*model, "speed").front(), "1");
    EXPECT_EQ(TestSupport::ReadFile(m_scratch.File("3dmodel.model")), "mine");
    EXPECT_EQ(TestSupport::ReadFile(m_scratch.File("BuildTicket.mbt")), "also mine");
    // Two of the three are the files written above. A part left behind by the read, under whatever
    // name, would raise the count.
    EXPECT_EQ(TestSupport::ListDirectory(m_scratch.Path()).size(), 3u);
}

// Prefixed and unprefixed core elements alternate in both the resources and the build. A pass that
// recognised only one spelling would miss every second object and item and hand the later values
// to the wrong mesh.
TEST_F(PackageReadTest, CoreElementsUnderAnyPrefixKeepEachMeshsOwnNameUuidAndSliceFile)
{
    // A single triangle written with prefix c throughout, down to the vertices, so that object 2
    // contains no core element without a prefix.
    const std::string prefixedMesh = R"(<c:mesh><c:vertices><c:vertex x="0" y="0" z="0"/><c:vertex x="1" y="0" z="0"/>)"
                                     R"(<c:vertex x="0" y="1" z="0"/></c:vertices><c:triangles>)"
                                     R"(<c:triangle v1="0" v2="1" v3="2"/></c:triangles></c:mesh>)";
    // Object 3 has a UUID but no slice reference. It stands after the prefixed object 2, so a
    // slice file that slipped by one object would land on it.
    const std::string resources =
        CliObject(1, Uuid(kUuidA) + R"( name="bracket")", "slices/bracket.cli") +
        CoreUnderPrefix("object", R"(id="2" )" + Uuid(kUuidB) + R"( name="fixture")",
                        prefixedMesh + R"(<kqam:cli path="slices/fixture.cli"/>)") +
        Package3MF::MeshObject(3, Uuid(kUuidC) + R"( name="plain")") +
        CoreUnderPrefix("object", R"(id="4" name="pair" )" + Uuid(kUuidD),
                        R"(<c:components><c:component objectid="1"/></c:components>)");
    // Items 1 and 3 are unprefixed, items 2 and 4 stand under c. The empty last argument gives the
    // prefixed items no children.
    const std::string build = Item(1, kItemUuids[0]) + CoreUnderPrefix("item", R"(objectid="2" )" + Uuid(kItemUuids[1]), "") +
                              Item(3, kItemUuids[2]) + CoreUnderPrefix("item", R"(objectid="4" )" + Uuid(kItemUuids[3]), "");
    Package3MF::Write(m_path, ModelWithCorePrefix(resources, build));
    const std::unique_ptr<M::IModel> model(M::Read3MF(m_path));
    struct Expected {
        const char* name;
        const char* uuid;
        const char* sliceFile;
    };
    // The fourth mesh is object 1 again, placed through the component of object 4. It repeats the
    // name and slice file of the first mesh but has no UUID, which the first placement already
    // took. kUuidD belongs to an object without a mesh of its own and appears nowhere.
    const std::vector<Expected> expected = {
        {"bracket", kUuidA, "bracket.cli"}, {"fixture", kUuidB, "fixture.cli"}, {"plain", kUuidC, ""}, {"bracket", "", "bracket.cli"}};
    const auto meshes = model->GetMeshObjects();
    ASSERT_EQ(meshes.size(), expected.size());
    for (std::size_t k = 0; k < meshes.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(meshes[k]->GetName().str(), expected[k].name);
        EXPECT_EQ(meshes[k]->GetUuid().str(), expected[k].uuid);
        EXPECT_EQ(meshes[k]->GetResourceFileName().str(), expected[k].sliceFile);
    }
    std::vector<std::string> itemUuids;
    for (const auto& item : model->GetBuildItems()) itemUuids.push_back(item->GetUuid().str());
    EXPECT_EQ(itemUuids, std::vector<std::string>(std::begin(kItemUuids), std::end(kItemUuids)));
}

TEST_F(PackageReadTest, AModelPartWithoutADefaultNamespaceIsReadThroughItsPrefix)
{
    // The root element binds the core namespace to c and declares no default, so an unprefixed
    // name would be in no namespace at all. Elements have to be recognised by the namespace their
    // prefix stands for.
    const std::string model = std::string(R"(<?xml version="1.0" encoding="UTF-8"?><c:model unit="millimeter" xmlns:c=")") +
                              kCore + R"(" xmlns:p="http://schemas.microsoft.com/3dmanufacturing/production/2015/06")"
                              R"( xmlns:kqam="urn:kqam:cli"><c:resources><c:object id="1" )" + Uuid(kUuidA) +
                              R"( name="only"><c:mesh><c:vertices><c:vertex x="0" y="0" z="0"/><c:vertex x="1" y="0" z="0"/>)"
                              R"(<c:vertex x="0" y="1" z="0"/></c:vertices><c:triangles><c:triangle v1="0" v2="1" v3="2"/>)"
                              R"(</c:triangles></c:mesh><kqam:cli path="only.cli"/></c:object></c:resources><c:build>)"
                              R"(<c:item objectid="1" )" + Uuid(kUuidB) + "/></c:build></c:model>";
    Package3MF::Write(m_path, model);
    const std::unique_ptr<M::IModel> read(M::Read3MF(m_path));
    ASSERT_EQ(read->GetMeshObjects().size(), 1u);
    EXPECT_EQ(read->GetMeshObjects()[0]->GetName().str(), "only");
    EXPECT_EQ(read->GetMeshObjects()[0]->GetResourceFileName().str(), "only.cli");
    EXPECT_EQ(read->GetMeshObjects()[0]->GetUuid().str(), kUuidA);
    EXPECT_EQ(read->GetBuildItems()[0]->GetUuid().str(), kUuidB);
}

TEST_F(PackageReadTest, ElementsNamedLikeCoreOnesInAnotherNamespaceAreNotCounted)
{
    // lib3MF skips elements of namespaces it does not know.
    const auto model = Read(R"(<other:object id="7" name="stranger"><kqam:cli path="x.cli"/></other:object>)" +
                                CliObject(1, Uuid(kUuidA) + R"( name="mine")"),
                            R"(<other:item objectid="7"/>)" + Item(1, kUuidB));
    // The stranger precedes the real object and has a slice reference but no UUID. Counted as a
    // core object, it would be refused for the missing attribute or would shift the values of the
    // object after it.
    ASSERT_EQ(model->GetMeshObjects().size(), 1u);
    EXPECT_EQ(model->GetMeshObjects()[0]->GetName().str(), "mine");
    EXPECT_EQ(model->GetMeshObjects()[0]->GetUuid().str(), kUuidA);
    // The foreign item comes first in the build and has no UUID; if it were counted, the one real
    // item would end up with an empty string.
    EXPECT_EQ(model->GetBuildItems()[0]->GetUuid().str(), kUuidB);
}

// None of these objects has a slice reference, so a UUID is carried over without one. Item(3)
// reaches object 1 through its component and takes kUuidA, Item(1) places it again and gets
// nothing, and object 2 has none to give. kUuidC of the components object reaches no mesh.
TEST_F(PackageReadTest, EveryObjectWithAUuidGivesItToItsFirstPlacement)
{
    const auto model = Read(Package3MF::MeshObject(1, Uuid(kUuidA) + R"( name="a")") +
                                Package3MF::MeshObject(2, R"(name="b")") +
                                Package3MF::ComponentsObject(3, Uuid(kUuidC), R"(<component objectid="1"/>)"),
                            Item(3) + Item(1) + Item(2));
    std::vector<std::string> uuids;
    for (auto* mesh : model->GetMeshObjects()) uuids.push_back(mesh->GetUuid().str());
    EXPECT_EQ(uuids, (std::vector<std::string>{kUuidA, "", ""}));
}

TEST_F(PackageReadTest, TwoExportsOfOnePackageWriteTheSameStlFiles)
{
    Package3MF::Write(m_path, Package3MF::Model(Package3MF::MeshObject(1, Uuid(kUuidA) + R"( name="a")") +
                                                    Package3MF::MeshObject(2, Uuid(kUuidB) + R"( name="b")"),
                                                Item(1) + Item(2)));
    TestSupport::ScratchDirectory folder;
    std::vector<std::string> names[2];
    // Each round reads the package anew and exports into the same folder, so the second export
    // meets the files of the first.
    for (auto& exported : names) {
        const std::unique_ptr<M::IModel> model(M::Read3MF(m_path));
        for (auto* mesh : model->GetMeshObjects()) exported.push_back(mesh->ExportStl(folder.Path()).str());
    }
    // The file name is the UUID of the mesh plus ".stl", not the mesh name "a" or "b".
    EXPECT_EQ(names[0], (std::vector<std::string>{folder.File(std::string(kUuidA) + ".stl"),
                                                  folder.File(std::string(kUuidB) + ".stl")}));
    EXPECT_EQ(names[1], names[0]);
    // Still two files after four exports: the second round used the existing names again and did
    // not move on to new ones.
    EXPECT_EQ(TestSupport::ListDirectory(folder.Path()).size(), 2u);
}

TEST_F(PackageReadTest, ADocumentTypeDeclarationInAnyXmlPartIsRefusedAtOnceNamingThePart)
{
    // Each entity ten times the one before: a few hundred bytes that would
    // expand to gigabytes.
    const std::string laughs = HostileDeclarations("model");
    std::string model = Package3MF::Model(Package3MF::MeshObject(1, R"(name="&a8;")"), Item(1));
    // Copied before the declarations go in. It keeps the reference to a8 but declares nothing, and
    // the cases that use it expect the error to name the other part that has the declaration.
    const std::string plain = model;
    // A document type declaration belongs between the XML declaration and the root element, so it
    // is inserted directly before the root's start tag.
    model.insert(model.find("<model"), laughs);
    std::string relationships = Package3MF::Relationships();
    relationships.insert(relationships.find("<Relationships"), HostileDeclarations("Relationships"));
    // Has neither objects nor items, and the package below adds no relationships part for the root
    // model. The part must be refused all the same, so the check does not depend on its contents
    // being used.
    std::string other = Package3MF::Model("", "");
    other.insert(other.find("<model"), laughs);
    struct Case {
        const char* where;
        Package3MF::Entries entries;
        const char* part;
    };
    const std::vector<Case> cases = {
        {"root model part", {{"[Content_Types].xml", Package3MF::ContentTypes()}, {"_rels/.rels", Package3MF::Relationships()},
                             {"3D/3dmodel.model", model}}, "3D/3dmodel.model"},
        {"relationships", {{"[Content_Types].xml", Package3MF::ContentTypes()}, {"_rels/.rels", relationships},
                           {"3D/3dmodel.model", plain}}, "_rels/.rels"},
        {"another model part", {{"[Content_Types].xml", Package3MF::ContentTypes()}, {"_rels/.rels", Package3MF::Relationships()},
                                {"3D/3dmodel.model", plain}, {"3D/other.model", other}}, "3D/other.model"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        TestSupport::WriteZip(m_path, c.entries);
        // Taken after the package is written, so that only the read is timed.
        const auto start = std::chrono::steady_clock::now();
        TestSupport::ExpectPlatformError([&] { M::Read3MF(m_path); }, 4300221,
                                         std::string("Cannot read ") + c.part + ": a document type declaration is not allowed");
        // Expanding the entities would take far longer, so the limit tells a refusal at the
        // declaration from one that comes after expansion.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
}

TEST_F(PackageReadTest, SliceStacksAndOtherExtensionsElementsLeaveEveryReferenceOnItsMesh)
{
    // Builds three slices with tops at 1, 2 and 3 above a bottom of 0. Each is a triangle whose
    // polygon starts at vertex 0 and runs over 1 and 2 back to 0, which closes the contour.
    auto stack = [](int id) {
        std::string slices;
        for (int z = 1; z <= 3; ++z) {
            slices += "<s:slice ztop=\"" + std::to_string(z) + "\"><s:vertices><s:vertex x=\"0\" y=\"0\"/><s:vertex x=\"1\" y=\"0\"/>"
                      "<s:vertex x=\"0\" y=\"1\"/></s:vertices><s:polygon startv=\"0\"><s:segment v2=\"1\"/>"
                      "<s:segment v2=\"2\"/><s:segment v2=\"0\"/></s:polygon></s:slice>";
        }
        return "<s:slicestack id=\"" + std::to_string(id) + "\" zbottom=\"0\">" + slices + "</s:slicestack>";
    };
    // lib3MF finds objects and items inside elements of namespaces it does
    // not know, and so does the pass.
    const std::string resources =
        stack(10) + CliObject(1, Uuid(kUuidA) + R"( name="first" s:slicestackid="10")", "first.cli") +
        "<other:bulk><other:deeper>" + CliObject(9, Uuid(kUuidC) + R"( name="hidden")", "hidden.cli") +
        "</other:deeper></other:bulk>" + stack(11) +
        CliObject(2, Uuid(kUuidB) + R"( name="second" s:slicestackid="11")", "second.cli");
    // The third item sits inside a foreign element and places the object that is itself nested two
    // foreign elements deep.
    const std::string build = Item(1, kItemUuids[0]) + Item(2, kItemUuids[1]) + "<other:wrap>" + Item(9, kItemUuids[2]) + "</other:wrap>";
    std::string model = Package3MF::Model(resources, build);
    // The s:slicestack elements and the s:slicestackid attributes need this binding; without it
    // the part would use an undeclared prefix.
    model.insert(model.find("xmlns:other="), R"(xmlns:s="http://schemas.microsoft.com/3dmanufacturing/slice/2015/07" )");
    Package3MF::Write(m_path, model);
    const std::unique_ptr<M::IModel> read(M::Read3MF(m_path));
    const auto meshes = read->GetMeshObjects();
    ASSERT_EQ(meshes.size(), 3u);
    // Build order, not resource order: "hidden" stands between the other two in the resources but
    // is placed last. Values assigned by position in the resources would swap "second" and
    // "hidden".
    const char* const names[] = {"first", "second", "hidden"};
    const char* const uuids[] = {kUuidA, kUuidB, kUuidC};
    for (std::size_t k = 0; k < meshes.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(meshes[k]->GetName().str(), names[k]);
        EXPECT_EQ(meshes[k]->GetUuid().str(), uuids[k]);
        EXPECT_EQ(meshes[k]->GetResourceFileName().str(), std::string(names[k]) + ".cli");
        // Each item places exactly one mesh here, so item k and mesh k belong together and one
        // index serves both.
        EXPECT_EQ(read->GetBuildItems()[k]->GetUuid().str(), kItemUuids[k]);
    }
}

} // namespace
