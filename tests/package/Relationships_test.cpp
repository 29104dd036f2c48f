/*
 * Checks how the relationships of a package or of one part are read from its .rels part, resolved
 * and filtered. RelationshipsPart and Link compose the XML, RelatedPackage zips it, and its Of
 * opens the archive anew and reads the relationships of one source. Targets flattens the result to
 * "type target" strings, so a single comparison covers content and order.
 */
#include "package/Relationships.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace TVX::Mfg::AM::Shared::Package;
using TVX::System::CFI::ZipFile;

namespace {

const PartErrors kErrors{4300113, "Mfg_AM_Shared_Toolpath3MFX", true};

std::string RelationshipsPart(const std::string& relationships)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships xmlns=\"" + std::string(kRelationshipsNamespace) +
           "\">\n" + relationships + "</Relationships>";
}

/// One relationship element.
std::string Link(const std::string& type, const std::string& target)
{
    // The Id comes from the target's length, so targets of equal length share one. Nothing here
    // may depend on Ids being distinct.
    return "<Relationship Id=\"r" + std::to_string(target.size()) + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>\n";
}

struct RelatedPackage {
    TestSupport::ScratchDirectory directory;
    std::string path = directory.File("package.zip");

    explicit RelatedPackage(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        TestSupport::WriteZip(path, entries);
    }
    std::vector<Relationship> Of(const std::string& source, bool bEntryNames = false) const
    {
        // Package and index end with this call, so callers use the relationships after both are
        // gone.
        const ZipFile package(path);
        const PartIndex index(package);
        // The source is a temporary: what the relationships resolve against
        // must outlive it.
        return ReadRelationships(package, index, {std::string(source), kErrors, bEntryNames});
    }
};

std::vector<std::string> Targets(const std::vector<Relationship>& relationships)
{
    std::vector<std::string> targets;
    for (const auto& relationship : relationships) targets.push_back(relationship.type + " " + relationship.target);
    return targets;
}

TEST(Relationships, ResolveRelativeTargetsOfThePackageAndOfAPart)
{
    const RelatedPackage package({
        {"_rels/.rels", RelationshipsPart(Link(kModelRelationship, "3D/3dmodel.model") +
                                          Link("t", "./Metadata/../Metadata/thumb.png#x"))},
        {"3D/_rels/3dmodel.model.rels",
         RelationshipsPart(Link("layer", "Layers/l1.xml") + Link("layer", "../Toolpath/l2.xml") +
                           Link("layer", "/Toolpath/l3.xml"))},
    });
    EXPECT_EQ(Targets(package.Of("/")),
              (std::vector<std::string>{std::string(kModelRelationship) + " /3D/3dmodel.model", "t /Metadata/thumb.png"}));
    EXPECT_EQ(FirstTarget(package.Of("/"), kModelRelationship), "/3D/3dmodel.model");
    EXPECT_EQ(Targets(package.Of("/3D/3dmodel.model")),
              (std::vector<std::string>{"layer /3D/Layers/l1.xml", "layer /Toolpath/l2.xml", "layer /Toolpath/l3.xml"}));
}

TEST(Relationships, TakeOnlyRelationshipsOfTheirNamespaceAtTheirPlace)
{
    // The first part has the right element names in a foreign namespace and yields nothing. In the
    // second, b sits inside a Group instead of directly below the root, so only c counts.
    const RelatedPackage package({
        {"_rels/.rels", "<Relationships xmlns=\"urn:other\">" + Link("a", "/a") + "</Relationships>"},
        {"3D/_rels/x.model.rels", RelationshipsPart("<Group>" + Link("b", "/b") + "</Group>" +
                                                    Link("c", "/c"))},
    });
    EXPECT_TRUE(package.Of("/").empty());
    EXPECT_EQ(Targets(package.Of("/3D/x.model")), std::vector<std::string>{"c /c"});
    // A part without a .rels entry simply has no relationships; that is no error.
    EXPECT_TRUE(package.Of("/3D/none.model").empty());
    EXPECT_EQ(FirstTarget(package.Of("/3D/x.model"), "b"), "");
}

TEST(Relationships, TakeEachTypeAndTargetOnceWhateverTheirIds)
{
    // Six elements with six Ids describe only two pairs of type and target. Those are kept in
    // order of first appearance, and /Layers/l1.xml appears again under "other" because the type
    // differs.
    std::string repeated;
    for (int n = 0; n < 3; ++n) {
        repeated += "<Relationship Id=\"r" + std::to_string(n) + "\" Type=\"layer\" Target=\"/Layers/l1.xml\"/>\n";
        repeated += "<Relationship Id=\"s" + std::to_string(n) + "\" Type=\"layer\" Target=\"Layers/../Layers/L2.xml\"/>\n";
    }
    const RelatedPackage package({{"_rels/.rels", RelationshipsPart(repeated + Link("other", "/Layers/l1.xml"))}});
    EXPECT_EQ(Targets(package.Of("/")),
              (std::vector<std::string>{"layer /Layers/l1.xml", "layer /Layers/L2.xml", "other /Layers/l1.xml"}));
}

TEST(Relationships, RefuseARelationshipWithoutTypeOrTargetNamingWhere)
{
    const RelatedPackage package({
        {"_rels/.rels", RelationshipsPart("<Relationship Id=\"r\" Target=\"/3D/3dmodel.model\"/>")},
        {"3D/_rels/3dmodel.model.rels", RelationshipsPart("<Relationship Id=\"r\" Type=\"t\"/>")},
    });
    TestSupport::ExpectPlatformError([&] { package.Of("/"); }, 4300113,
                                     "Cannot read /_rels/.rels, line 3: a relationship lacks its Type or Target");
    // With bEntryNames set, the message gives the zip entry's name, without the leading slash of
    // the part name above.
    TestSupport::ExpectPlatformError([&] { package.Of("/3D/3dmodel.model", true); }, 4300113,
                                     "Cannot read 3D/_rels/3dmodel.model.rels, line 3: a relationship lacks its Type or Target");
}

} // namespace
