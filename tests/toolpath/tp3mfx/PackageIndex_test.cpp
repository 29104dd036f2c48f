/*
 * Checks how names inside a package are turned into parts that can be looked up and read.
 * Relationship targets become absolute part names with a leading slash, and the index is asked
 * with such names although zip entries are stored without the slash. The last case fixes how large
 * a read is allowed for an entry.
 */
#include "toolpath/tp3mfx/PackageIndex.h"

#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace TVX::Mfg::AM::Shared::Tp3mfx;

namespace {

TEST(PackageIndex, ResolvesTargetsAgainstTheirSourcePart)
{
    struct Case {
        const char* source;
        const char* target;
        const char* part;
    };
    // Dot segments are folded against the folder of the source; surplus ".." stops at the root,
    // doubled slashes collapse and a fragment is dropped.
    const Case cases[] = {
        {"/3D/3dmodel.model", "/Toolpath/Layers/layer00001.xml", "/Toolpath/Layers/layer00001.xml"},
        {"/3D/3dmodel.model", "../Toolpath/layer1.xml", "/Toolpath/layer1.xml"},
        {"/3D/3dmodel.model", "layers/./a.xml", "/3D/layers/a.xml"},
        {"/3D/3dmodel.model", "../../../escape.xml", "/escape.xml"},
        {"/", "/3D/3dmodel.model#part", "/3D/3dmodel.model"},
        {"/3D/3dmodel.model", "//Toolpath//x.xml", "/Toolpath/x.xml"},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolvePartName(c.source, c.target), c.part) << c.source << " " << c.target;
}

TEST(PackageIndex, NamesTheRelationshipsPartOfAPart)
{
    EXPECT_EQ(RelationshipsPartName(""), "/_rels/.rels");
    EXPECT_EQ(RelationshipsPartName("/3D/3dmodel.model"), "/3D/_rels/3dmodel.model.rels");
}

TEST(PackageIndex, FindsPartsWithoutRegardToCase)
{
    TestSupport::ScratchDirectory directory;
    const std::string path = directory.File("package.zip");
    TestSupport::WriteZip(path, {{"3D/3DModel.model", "<model/>"}, {"Toolpath/Layers/Layer00001.XML", "<layer/>"}});
    const TVX::System::CFI::ZipFile package(path);
    const PackageIndex index(package);
    ASSERT_NE(index.Find("/3d/3dmodel.model"), nullptr);
    EXPECT_EQ(index.Find("/3d/3dmodel.model")->name.str(), "3D/3DModel.model");
    EXPECT_NE(index.Find("/Toolpath/Layers/layer00001.xml"), nullptr);
    EXPECT_EQ(index.Find("/Toolpath/Layers/layer00002.xml"), nullptr);
}

TEST(PackageIndex, LimitsWhatAnEntryMayExpandTo)
{
    TVX::System::CFI::ZipFile::Entry small{"small", 10, 5};
    TVX::System::CFI::ZipFile::Entry large{"large", 1u << 30, 8u << 20};
    // The last field times 256 gives the limit, but never under 1 MiB: 5 * 256 = 1280 is raised to
    // 1 MiB.
    EXPECT_EQ(PackageIndex::ReadLimit(small), 1u << 20);
    EXPECT_EQ(PackageIndex::ReadLimit(large), 256u * (8u << 20));
}

} // namespace
