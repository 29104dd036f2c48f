// The package layer as the build model and the toolpath extension read
// through it: relative targets resolved, hostile parts refused by each with
// its own code and words.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Sanitized.h"

#include "ExtensionPackage.h"
#include "Mfg_AM_Shared_Model3MFData.h"
#include "Mfg_AM_Shared_Toolpath3MFX.h"
#include "Package3MF.h"
#include "PeakMemory.h"
#include "StoredZip.h"
#include "TestSupport.h"
#include "quorv/Error.h"

namespace {

namespace S = TVX::Mfg::AM::Shared;
using Entries = std::vector<std::pair<std::string, std::string>>;
using ExtensionPackage::Hatch;
using ExtensionPackage::LayerPart;
using ExtensionPackage::Package;

const char* const kRootRelationships = "_rels/.rels";
const char* const kModelPart = "3D/3dmodel.model";
const char* const kModelRelationships = "3D/_rels/3dmodel.model.rels";
const char* const kFirstLayer = "Toolpath/Layers/layer00001.xml";

// Replaces the first occurrence only. A missing text fails the test, but the assertion leaves just
// this helper, so the caller goes on with the text unchanged.
void Replace(std::string& text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// Gives the entry's text for editing in place, adding an empty entry if there is none. Adding may
// move the others, so a reference must not be kept across another call.
std::string& EntryOf(Entries& entries, const std::string& name)
{
    for (auto& entry : entries) {
        if (entry.first == name) return entry.second;
    }
    entries.push_back({name, ""});
    return entries.back().second;
}

std::string Nested(std::size_t depth)
{
    std::string text;
    // Each level takes 7 bytes, 3 to open and 4 to close, so two million levels need 14 MB;
    // reserving them avoids repeated copying.
    text.reserve(7 * depth);
    for (std::size_t n = 0; n < depth; ++n) text += "<a>";
    for (std::size_t n = 0; n < depth; ++n) text += "</a>";
    return text;
}

/// The platform error's code and message, or 0 and "no error".
template <class Body>
std::pair<int, std::string> ErrorOf(Body&& body)
{
    // Only the platform's exception is turned into a result. Any other one passes through and
    // fails the test.
    try {
        body();
    } catch (const TVX::Error::Exception& error) {
        return {error.GetCode(), error.GetMessage()};
    }
    return {0, "no error"};
}

// The path is made from the directory, which therefore has to be declared first.
struct Scratch {
    TestSupport::ScratchDirectory directory;
    std::string path = directory.File("job.build.3mf");
};

/// The package read as a toolpath-extension package, every layer loaded.
void ReadToolpath(const std::string& path)
{
    std::unique_ptr<S::IToolpathFile> file(S::CreateToolpath3MFXFile());
    file->ReadFile(path, true);
}

void ReadBuildModel(const std::string& path)
{
    // The model is dropped at once: callers want only the error, if there is one.
    std::unique_ptr<S::_3MF::IModel> model(S::_3MF::Read3MF(path));
}

TEST(ToolpathRoad, ResolvesRelativeTargetsInTheRootAndTheModelRelationships)
{
    struct Case {
        const char* name;
        const char* rootTarget;
        const char* layerTarget;
        /// The layer part's entry and the path the model part gives it.
        const char* entry;
        const char* path;
    };
    // The first layer target starts from the model part's folder 3D, giving 3D/Layers/l1.xml; the
    // second climbs out of it. In the third, %20 stands for a blank, and Layer must match the
    // entry's layer although the case differs.
    const Case cases[] = {
        {"relative to the model part's folder", "3D/3dmodel.model", "Layers/l1.xml", "3D/Layers/l1.xml", "Layers/l1.xml"},
        {"up from it", "./3D/3dmodel.model", "../Toolpath/l1.xml", "Toolpath/l1.xml", "/Toolpath/l1.xml"},
        {"percent-encoded and of other case", "/3D/3DMODEL.model", "/Toolpath/Layer%201.xml", "Toolpath/layer 1.xml",
         "../toolpath/layer%201.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Package package;
        Entries entries = package.Entries();
        Replace(EntryOf(entries, kRootRelationships), "Target=\"/3D/3dmodel.model\"", std::string("Target=\"") + c.rootTarget + "\"");
        // The layer is named in three places: the relationship's target, the path in the model
        // part and the zip entry. All three are changed, each in its own spelling, and the reader
        // has to bring them together.
        Replace(EntryOf(entries, kModelRelationships), std::string("Target=\"/") + kFirstLayer + "\"",
                std::string("Target=\"") + c.layerTarget + "\"");
        Replace(EntryOf(entries, kModelPart), std::string("path=\"/") + kFirstLayer + "\"", std::string("path=\"") + c.path + "\"");
        // Only the entry's name changes; the layer's content stays as the package made it.
        for (auto& entry : entries) {
            if (entry.first == kFirstLayer) entry.first = c.entry;
        }
        Scratch scratch;
        TestSupport::WriteZip(scratch.path, entries);
        std::unique_ptr<S::IToolpathFile> file(S::CreateToolpath3MFXFile());
        ASSERT_NO_THROW(file->ReadFile(scratch.path, true));
        S::IToolPathLayer& layer = *file->GetPath()->GetLayers().at(0);
        // Counting the points shows that the layer part was really found and read, not just that
        // its name gave no error.
        ASSERT_EQ(layer.GetSequences().size(), 1u);
        EXPECT_EQ(layer.GetSequences()[0]->GetNumber3DPoints(), 2u);
    }
}

TEST(BuildModelRoad, ResolvesARelativeTargetInTheRootRelationships)
{
    Scratch scratch;
    // The target has no leading slash, so it must be taken from the package root and lead to the
    // same entry.
    Package3MF::Entries entries = {{"[Content_Types].xml", Package3MF::ContentTypes()},
                                   {kRootRelationships, Package3MF::Relationships("3D/3dmodel.model")},
                                   {kModelPart, Package3MF::Model(Package3MF::MeshObject(1, "name=\"cube\""),
                                                                  "<item objectid=\"1\"/>")}};
    TestSupport::WriteZip(scratch.path, entries);
    std::unique_ptr<S::_3MF::IModel> model;
    ASSERT_NO_THROW(model.reset(S::_3MF::Read3MF(scratch.path)));
    ASSERT_EQ(model->GetMeshObjects().size(), 1u);
    EXPECT_EQ(model->GetMeshObjects()[0]->GetName().str(), "cube");
}

/// A toolpath package whose model part holds metadata after its layers.
Entries WithToolpathData(const std::string& space, const std::string& content)
{
    Package package;
    package.space = space;
    Entries entries = package.Entries();
    Replace(EntryOf(entries, kModelPart), "</tp:toolpathlayers>\n",
            "</tp:toolpathlayers>\n<tp:toolpathdata><v:note xmlns:v=\"urn:vendor\">" + content + "</v:note></tp:toolpathdata>\n");
    return entries;
}

/// A toolpath package whose first layer part holds metadata before its segments.
Entries WithLayerData(const std::string& content)
{
    Package package;
    package.layers[0].part = LayerPart(Hatch("<hatch x1=\"0\" y1=\"0\" x2=\"10000\" y2=\"0\"/>"));
    Entries entries = package.Entries();
    Replace(EntryOf(entries, kFirstLayer), "<segments>",
            "<data><v:note xmlns:v=\"urn:vendor\">" + content + "</v:note></data>\n<segments>");
    return entries;
}

const char* const kDeprecatedNamespace = "http://schemas.microsoft.com/3dmanufacturing/toolpath/2019/05";
// What makes this an XInclude element is its namespace; the prefix is free.
const std::string kXInclude = "<xi:include xmlns:xi=\"http://www.w3.org/2001/XInclude\" href=\"/Metadata/x.xml\"/>";

TEST(ToolpathRoad, RefusesCDataAndXIncludeInToolpathMetadata)
{
    struct Case {
        const char* name;
        Entries entries;
        /// Null for metadata that is read.
        const char* message;
    };
    // The older namespace must be refused just like the current one. The two plain cases guard the
    // other side: a reader that refused all metadata would pass the rest, and &amp; shows that a
    // predefined entity is still allowed.
    const Case cases[] = {
        {"cdata in toolpathdata", WithToolpathData(ExtensionPackage::kToolpathNamespace, "<![CDATA[x]]>"),
         "Cannot read /3D/3dmodel.model, line 9: the toolpathdata element holds a CDATA section, which is not allowed"},
        {"xinclude in toolpathdata", WithToolpathData(ExtensionPackage::kToolpathNamespace, kXInclude),
         "Cannot read /3D/3dmodel.model, line 9: the toolpathdata element holds an XInclude element, which is not allowed"},
        {"cdata in deprecated toolpathdata", WithToolpathData(kDeprecatedNamespace, "<![CDATA[x]]>"),
         "Cannot read /3D/3dmodel.model, line 9: the toolpathdata element holds a CDATA section, which is not allowed"},
        {"cdata in layer data", WithLayerData("<![CDATA[x]]>"),
         "Cannot read /Toolpath/Layers/layer00001.xml, line 5: the data element holds a CDATA section, which is not "
         "allowed"},
        {"xinclude in layer data", WithLayerData(kXInclude),
         "Cannot read /Toolpath/Layers/layer00001.xml, line 5: the data element holds an XInclude element, which is not "
         "allowed"},
        {"plain metadata", WithToolpathData(ExtensionPackage::kToolpathNamespace, "text &amp; more"), nullptr},
        {"plain layer data", WithLayerData("text"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        TestSupport::WriteZip(scratch.path, c.entries);
        const auto error = ErrorOf([&] { ReadToolpath(scratch.path); });
        // Metadata that should be read is checked by the code alone: 0 means nothing was raised,
        // and the message is shown only if that fails.
        if (!c.message) {
            EXPECT_EQ(error.first, 0) << error.second;
            continue;
        }
        EXPECT_EQ(error.first, 4300113);
        EXPECT_EQ(error.second, c.message);
    }
}

/// A package read by one road, and the error it must raise.
struct RoadCase {
    // The entries come from a function, so a large package exists only while its own case runs.
    const char* name;
    std::function<void(const std::string&)> read;
    std::function<Entries()> entries;
    int code;
    const char* message;
};

// The second entity uses the first twice, the pattern by which a short text can grow when
// expanded. The declaration itself is refused, so expansion is never at issue.
const std::string kDocumentType = "<!DOCTYPE x [<!ENTITY a \"b\"><!ENTITY c \"&a;&a;\">]>\n";

TEST(PackageRoads, RefuseDeclarationsEachWithItsCodeAndWords)
{
    // Returns a function that puts the declaration in front of the part's root element. It keeps
    // bare pointers, so part and root must be literals or constants that outlive it.
    auto toolpathWith = [](const char* part, const char* root) {
        return [part, root] {
            Entries entries = Package().Entries();
            Replace(EntryOf(entries, part), root, kDocumentType + root);
            return entries;
        };
    };
    auto buildModelWith = [](const char* part, const char* root) {
        return [part, root] {
            // The build model needs just these three entries: the content types, the root
            // relationships and a model with one placed mesh.
            Entries entries = {{"[Content_Types].xml", Package3MF::ContentTypes()},
                               {kRootRelationships, Package3MF::Relationships()},
                               {kModelPart, Package3MF::Model(Package3MF::MeshObject(1, ""), "<item objectid=\"1\"/>")}};
            Replace(EntryOf(entries, part), root, kDocumentType + root);
            return entries;
        };
    };
    // Both readers refuse the same declaration but report it differently. The toolpath reader
    // raises 4300113 and gives the part a leading slash and a line; the build model reader raises
    // 4300221 and names the part without either.
    const RoadCase cases[] = {
        {"toolpath root relationships", ReadToolpath, toolpathWith(kRootRelationships, "<Relationships"), 4300113,
         "Cannot read /_rels/.rels, line 2: a document type declaration is not allowed"},
        {"toolpath model relationships", ReadToolpath, toolpathWith(kModelRelationships, "<Relationships"), 4300113,
         "Cannot read /3D/_rels/3dmodel.model.rels, line 2: a document type declaration is not allowed"},
        {"toolpath model part", ReadToolpath, toolpathWith(kModelPart, "<model"), 4300113,
         "Cannot read /3D/3dmodel.model, line 2: a document type declaration is not allowed"},
        {"toolpath layer part", ReadToolpath, toolpathWith(kFirstLayer, "<layer"), 4300113,
         "Cannot read /Toolpath/Layers/layer00001.xml, line 2: a document type declaration is not allowed"},
        {"build model root relationships", ReadBuildModel, buildModelWith(kRootRelationships, "<Relationships"),
         4300221, "Cannot read _rels/.rels: a document type declaration is not allowed"},
        {"build model part", ReadBuildModel, buildModelWith(kModelPart, "<model"), 4300221,
         "Cannot read 3D/3dmodel.model: a document type declaration is not allowed"},
    };
    for (const RoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        TestSupport::WriteZip(scratch.path, c.entries());
        const auto error = ErrorOf([&] { c.read(scratch.path); });
        EXPECT_EQ(error.first, c.code) << error.second;
        EXPECT_EQ(error.second, c.message);
    }
}

TEST(PackageRoads, RefuseHostileShapesQuicklyAndInLittleMemory)
{
    const RoadCase cases[] = {
        {"toolpath model part", ReadToolpath,
         [] {
             Entries entries = Package().Entries();
             Replace(EntryOf(entries, kModelPart), "<resources>", "<resources>" + Nested(2000000));
             return entries;
         },
         4300113, "Cannot read /3D/3dmodel.model, line 3: elements nest deeper than 256 levels"},
        {"toolpath layer part", ReadToolpath,
         [] {
             Entries entries = Package().Entries();
             Replace(EntryOf(entries, kFirstLayer), "<segments>", "<segments>" + Nested(2000000));
             return entries;
         },
         4300113, "Cannot read /Toolpath/Layers/layer00001.xml, line 5: elements nest deeper than 256 levels"},
        {"build model part", ReadBuildModel,
         [] {
             // The nested elements take the place of the resources, and there is no build item.
             // The nesting error has to come before any complaint about an empty build.
             return Entries{{"[Content_Types].xml", Package3MF::ContentTypes()},
                            {kRootRelationships, Package3MF::Relationships()},
                            {kModelPart, Package3MF::Model(Nested(2000000), "")}};
         },
         4300221, "Cannot read 3D/3dmodel.model: elements nest deeper than 256 levels"},
        {"toolpath layer part with a 60 MB attribute", ReadToolpath,
         [] {
             Entries entries = Package().Entries();
             // 60u << 20 is 62,914,560 bytes in a single tag, sixty times the limit of 1,048,576
             // given in the message.
             Replace(EntryOf(entries, kFirstLayer), "<segments>", "<segments><x a=\"" + std::string(60u << 20, 'x') + "\"/>");
             return entries;
         },
         4300113,
         "Cannot read /Toolpath/Layers/layer00001.xml, line 5: a tag, comment or processing instruction runs over "
         "1048576 bytes"},
        {"toolpath model part with a 30 MB element name", ReadToolpath,
         [] {
             Entries entries = Package().Entries();
             // The same limit holds for the name of an element, so an endless name is stopped like
             // an endless attribute.
             Replace(EntryOf(entries, kModelPart), "<resources>", "<resources><" + std::string(30u << 20, 'x') + "/>");
             return entries;
         },
         4300113,
         "Cannot read /3D/3dmodel.model, line 3: a tag, comment or processing instruction runs over 1048576 bytes"},
    };
    for (const RoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        // Stored, so that only the reader's bounds stand in the way.
        StoredZip::Write(scratch.path, c.entries());
        // Taken after the package is written, so the time is that of reading alone.
        const auto start = std::chrono::steady_clock::now();
        const auto error = ErrorOf([&] { c.read(scratch.path); });
        EXPECT_LT(std::chrono::steady_clock::now() - start, Sanitized::Bound(std::chrono::seconds(1)));
        EXPECT_EQ(error.first, c.code) << error.second;
        EXPECT_EQ(error.second, c.message);
        // A second read of the same file, kept apart from the timed one so that measuring memory
        // cannot slow it. ErrorOf takes up the expected error, which would otherwise end the test.
        const double growth = PeakMemory::PeakGrowthMegabytes([&] { ErrorOf([&] { c.read(scratch.path); }); });
        // A negative result would slip under the upper bound, so it is ruled out first.
        EXPECT_GE(growth, 0.0);
        // Keeping a node for each nested element would break this: two million of them at 100
        // bytes come to 200 MB.
        EXPECT_LT(growth, 64.0);
    }
}

} // namespace
