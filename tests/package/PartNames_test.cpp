#include "package/PartNames.h"

#include <string>

#include <gtest/gtest.h>

using namespace TVX::Mfg::AM::Shared::Package;

namespace {

TEST(PartNames, ResolveTargetsAgainstTheFolderOfTheirSourcePart)
{
    struct Case {
        const char* source;
        const char* target;
        const char* part;
    };
    const Case cases[] = {
        // Absolute targets name the part from the package root.
        {"/3D/3dmodel.model", "/Toolpath/Layers/layer00001.xml", "/Toolpath/Layers/layer00001.xml"},
        {"/3D/3dmodel.model", "//Toolpath//x.xml", "/Toolpath/x.xml"},
        // Relative ones start in the source part's folder.
        {"/3D/3dmodel.model", "Layers/l1.xml", "/3D/Layers/l1.xml"},
        {"/3D/3dmodel.model", "layers/./a.xml", "/3D/layers/a.xml"},
        {"/3D/3dmodel.model", "../Toolpath/layer1.xml", "/Toolpath/layer1.xml"},
        {"/3D/sub/3dmodel.model", "../../Toolpath/./../x.xml", "/x.xml"},
        {"/3D/3dmodel.model", "../../../escape.xml", "/escape.xml"},
        // The package's own relationships resolve from the root.
        {"/", "3D/3dmodel.model", "/3D/3dmodel.model"},
        {"", "3D/3dmodel.model", "/3D/3dmodel.model"},
        {"/", "./3D/../3D/3dmodel.model", "/3D/3dmodel.model"},
        // The fragment names a place inside the part, not another part.
        {"/", "/3D/3dmodel.model#part", "/3D/3dmodel.model"},
        {"/3D/3dmodel.model", "Layers/l1.xml#x", "/3D/Layers/l1.xml"},
        // Percent-encoding is decoded, but never into a separator or a null.
        {"/", "/3D/3d%20model.model", "/3D/3d model.model"},
        {"/", "/3D/%41b%2fc%5Cd%00e.model", "/3D/Ab%2fc%5Cd%00e.model"},
        {"/", "/3D/100%.model", "/3D/100%.model"},
        {"/", "/3D/%zz%4.model", "/3D/%zz%4.model"},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolvePartName(c.source, c.target), c.part) << c.source << " " << c.target;
}

TEST(PartNames, NameTheRelationshipsPartOfAPartAndOfThePackage)
{
    EXPECT_EQ(RelationshipsPartName(""), "/_rels/.rels");
    EXPECT_EQ(RelationshipsPartName("/"), "/_rels/.rels");
    EXPECT_EQ(RelationshipsPartName("/3D/3dmodel.model"), "/3D/_rels/3dmodel.model.rels");
    EXPECT_EQ(RelationshipsPartName("/top.model"), "/_rels/top.model.rels");
}

TEST(PartNames, FoldOnlyAsciiLetters)
{
    EXPECT_EQ(FoldCase("/3D/3DModel.MODEL"), "/3d/3dmodel.model");
    EXPECT_EQ(FoldCase("\xC3\x84-Z@[`{"), "\xC3\x84-z@[`{");
}

} // namespace
