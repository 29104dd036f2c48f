#include "toolpath/tp3mfx/Toolpath3MFXWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Mfg_AM_Shared_Toolpath3MFX.h"
#include "TestSupport.h"
#include "ToolpathFixtures.h"
#include "tp3mfx/ExtensionPackage.h"
#include "quorv/Error.h"
#include "quorv/ZipFile.h"

using namespace TVX::Mfg::AM::Shared;
using TestSupport::ScratchDirectory;
using ToolpathFixtures::Content;
using ToolpathFixtures::FakeFile;
using ToolpathFixtures::ReaderBehaviour;
using ToolpathFixtures::ReaderLog;

namespace {

/// Two profiles with a name each, and three layers: vector pairs, an open
/// line, a closed line and a sequence of the second profile.
Content ThreeLayerJob()
{
    Content content;
    content.profiles = {{1000.0, 200.0, 0.08}, {1200.5, 310.0, 0.0}};
    content.metaData = {{"border"}, {"hatching"}};
    content.layers = {
        {0.03, 0.03, {{{0, 0, 10, 0, 0, 0.1, 10, 0.1}, true, 1, 1}}},
        {0.06, 0.03, {{{-1.5, 2.25, 4, 2.25, 4, 7.001}, false, 0, 0}, {{0, 0, 2, 0, 2, 2, 0, 0}, false, 0, 0}}},
        {0.09, 0.03, {{{5, 5, 6, 6}, true, 1, 1}, {{1, 1, 2, 2}, false, 0, 0}}},
    };
    return content;
}

struct Fixture {
    ScratchDirectory directory;
    std::string target = directory.File("job.build.3mf");
    Content content = ThreeLayerJob();
    ReaderLog log;
    ReaderBehaviour behaviour;
    std::unique_ptr<FakeFile> source;

    Fixture() { behaviour.bLazySequences = true; }
    IToolpathFile& Source()
    {
        source = std::make_unique<FakeFile>(content, behaviour, log);
        source->ReadFile(directory.File("job.fake"), false);
        return *source;
    }
    std::unique_ptr<IToolpathFile> ReadBack()
    {
        std::unique_ptr<IToolpathFile> file(CreateToolpath3MFXFile());
        file->ReadFile(target, true);
        return file;
    }
    std::string Entry(const std::string& name)
    {
        const TVX::System::CFI::ZipFile package(target);
        std::string text;
        package.ReadEntry(name, [&text](const char* bytes, std::size_t size) {
            text.append(bytes, size);
            return true;
        });
        return text;
    }
};

std::vector<double> XY(IToolPathSequence& sequence)
{
    std::vector<double> xy;
    for (std::uint64_t n = 0; n < sequence.GetNumber3DPoints(); ++n) {
        xy.push_back(sequence.GetPoint(n)->x);
        xy.push_back(sequence.GetPoint(n)->y);
    }
    return xy;
}

TEST(Toolpath3MFXWriter, WritesAnyToolpathThatReadsBackTheSame)
{
    Fixture fixture;
    IToolpathFile& source = fixture.Source();
    WriteToolpath3MFX(source, fixture.target);
    // The layers loaded for the write are unloaded again.
    for (auto* pLayer : source.GetPath()->GetLayers()) EXPECT_FALSE(pLayer->IsLoaded3DPoints());

    auto file = fixture.ReadBack();
    IToolPath& path = *file->GetPath();
    ASSERT_EQ(path.GetProfiles().size(), 2u);
    for (std::size_t n = 0; n < 2; ++n) {
        EXPECT_DOUBLE_EQ(path.GetProfile(n)->GetSpeed(), fixture.content.profiles[n].speed);
        EXPECT_DOUBLE_EQ(path.GetProfile(n)->GetLaserPower(), fixture.content.profiles[n].power);
        EXPECT_DOUBLE_EQ(path.GetProfile(n)->GetDiameter(), fixture.content.profiles[n].diameter);
        EXPECT_EQ(path.GetMetaData()[n]->GetTypeStrings(), TypeStrings{fixture.content.metaData[n][0]});
    }
    ASSERT_EQ(path.GetNumberLayers(), 3u);
    for (std::size_t nLayer = 0; nLayer < 3; ++nLayer) {
        const auto& shape = fixture.content.layers[nLayer];
        IToolPathLayer& layer = *path.GetLayer(nLayer);
        EXPECT_NEAR(layer.GetZ(), shape.z, 1e-9);
        EXPECT_NEAR(layer.GetThickness(), shape.thickness, 1e-9);
        ASSERT_EQ(layer.GetSequences().size(), shape.sequences.size());
        for (std::size_t n = 0; n < shape.sequences.size(); ++n) {
            IToolPathSequence& sequence = *layer.GetSequences()[n];
            EXPECT_EQ(sequence.IsVectorMode(), shape.sequences[n].bVectorMode);
            EXPECT_EQ(sequence.GetProfile(), path.GetProfile(shape.sequences[n].nProfile));
            const std::vector<double> xy = XY(sequence);
            ASSERT_EQ(xy.size(), shape.sequences[n].xy.size());
            for (std::size_t k = 0; k < xy.size(); ++k) EXPECT_NEAR(xy[k], shape.sequences[n].xy[k], 1e-9);
        }
    }
    // The closed line went as a loop, the open ones as polylines.
    const std::string layer2 = fixture.Entry("Toolpath/Layers/layer00002.xml");
    EXPECT_NE(layer2.find("type=\"polyline\""), std::string::npos);
    EXPECT_NE(layer2.find("type=\"loop\""), std::string::npos);
}

/// Each sequence's metadata record as it reads back: its type strings, or
/// "none" for a position that names no record.
std::vector<TypeStrings> KindsOf(IToolPath& path, IToolPathLayer& layer)
{
    std::vector<TypeStrings> kinds;
    for (auto* pSequence : layer.GetSequences()) {
        const std::uint64_t n = GetMetaDataIndex(pSequence);
        kinds.push_back(n < path.GetMetaData().size() ? path.GetMetaData()[n]->GetTypeStrings() : TypeStrings{"none"});
    }
    return kinds;
}

TEST(Toolpath3MFXWriter, EverySequenceReadsBackOfItsKindWhateverProfileItHas)
{
    Fixture fixture;
    fixture.content.profiles.push_back({800.0, 150.0, 0.1});
    fixture.content.metaData = {{"border"}, {"hatching", "downskin"}, {"contour"}, {}, {"support"}};
    // Five kinds on three profiles, paired by no rule, and one of no kind.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> profileAndKind = {{0, 2}, {1, 0}, {2, 1}, {0, 4}, {1, 3}, {2, 9}};
    fixture.content.layers = {{0.03, 0.03, {}}};
    for (const auto& [nProfile, nKind] : profileAndKind) {
        fixture.content.layers[0].sequences.push_back({{0, 0, 1, double(nKind)}, true, nProfile, nKind});
    }
    WriteToolpath3MFX(fixture.Source(), fixture.target);
    auto file = fixture.ReadBack();
    IToolPath& path = *file->GetPath();
    ASSERT_EQ(path.GetMetaData().size(), fixture.content.metaData.size());
    for (std::size_t n = 0; n < fixture.content.metaData.size(); ++n) {
        const auto& expected = fixture.content.metaData[n];
        EXPECT_EQ(path.GetMetaData()[n]->GetTypeStrings(), TypeStrings(expected.begin(), expected.end())) << n;
    }
    IToolPathLayer& layer = *path.GetLayer(0);
    ASSERT_EQ(layer.GetSequences().size(), profileAndKind.size());
    std::vector<TypeStrings> expected;
    for (const auto& [nProfile, nKind] : profileAndKind) {
        EXPECT_EQ(layer.GetSequences()[expected.size()]->GetProfile(), path.GetProfile(nProfile));
        expected.push_back(nKind < fixture.content.metaData.size()
                               ? TypeStrings(fixture.content.metaData[nKind].begin(), fixture.content.metaData[nKind].end())
                               : TypeStrings{"none"});
    }
    EXPECT_EQ(KindsOf(path, layer), expected);
    // Profiles are named after themselves, never after a kind.
    const std::string model = fixture.Entry("3D/3dmodel.model");
    for (const char* name : {"profile 1", "profile 2", "profile 3"}) {
        EXPECT_NE(model.find(std::string("name=\"") + name + "\""), std::string::npos) << name;
    }
    // The kinds are the library's own, not required of other readers.
    EXPECT_NE(model.find("requiredextensions=\"p tp\""), std::string::npos);
}

TEST(Toolpath3MFXWriter, AToolpathWithoutKindsReadsBackWithout)
{
    Fixture fixture;
    fixture.content.metaData.clear();
    WriteToolpath3MFX(fixture.Source(), fixture.target);
    auto file = fixture.ReadBack();
    EXPECT_TRUE(file->GetPath()->GetMetaData().empty());
    EXPECT_EQ(file->GetPath()->GetLayer(1)->GetSequences().size(), 2u);
}

TEST(Toolpath3MFXWriter, KindsReadBackAsTheyWereWithControlCharactersAndMarkup)
{
    Fixture fixture;
    fixture.content.metaData = {{"x\ty", "x y"}, {"x y"}, {"a\r\nb\rc\n"}, {"<&\">'", " lead  and trail "}, {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\xA5"}};
    WriteToolpath3MFX(fixture.Source(), fixture.target);
    auto file = fixture.ReadBack();
    const MetaDataList& kinds = file->GetPath()->GetMetaData();
    ASSERT_EQ(kinds.size(), fixture.content.metaData.size());
    for (std::size_t n = 0; n < kinds.size(); ++n) {
        const auto& expected = fixture.content.metaData[n];
        EXPECT_EQ(kinds[n]->GetTypeStrings(), TypeStrings(expected.begin(), expected.end())) << n;
    }
}

TEST(Toolpath3MFXWriter, RefusesKindsNoPackageCanHoldAndKeepsTheOldFile)
{
    struct Case {
        const char* name;
        std::string typeString;
        std::string shown;
    };
    const Case cases[] = {
        {"a long one, shown in part", std::string(200, 'a') + "\xFF", std::string(80, 'a') + "...\" of kind 2 holds at byte 201"},
        {"a byte of no UTF-8", "ab\xFF", "ab\\xFF\" of kind 2 holds at byte 3"},
        {"a control character", "a\x01" "b", "a\\x01b\" of kind 2 holds at byte 2"},
        {"a cut sequence", "\xE2\x82", "\\xE2\\x82\" of kind 2 holds at byte 1"},
        {"an overlong form", "\xC0\x80", "\\xC0\\x80\""},
        {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80\""},
        {"U+FFFE", "\xEF\xBF\xBE", "\\xEF\\xBF\\xBE\""},
        {"U+FFFF", "\xEF\xBF\xBF", "\\xEF\\xBF\\xBF\""},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80\""},
    };
    for (const Case& c : cases) {
        Fixture fixture;
        fixture.content.metaData[1].push_back(c.typeString);
        TestSupport::WriteFile(fixture.target, "the old file");
        try {
            WriteToolpath3MFX(fixture.Source(), fixture.target);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const TVX::Error::Exception& e) {
            EXPECT_EQ(e.GetCode(), 4300113) << c.name;
            EXPECT_NE(e.GetMessage().find("Cannot write " + fixture.target + ": the type string \""), std::string::npos)
                << c.name << ": " << e.GetMessage();
            EXPECT_NE(e.GetMessage().find(c.shown), std::string::npos) << c.name << ": " << e.GetMessage();
        }
        EXPECT_EQ(TestSupport::ReadFile(fixture.target), "the old file") << c.name;
        EXPECT_EQ(TestSupport::ListDirectory(fixture.directory.Path()).size(), 1u) << c.name;
    }
}

TEST(Toolpath3MFXWriter, RefusesAMissingLayerAndKeepsTheOldFile)
{
    Fixture fixture;
    IToolpathFile& source = fixture.Source();
    LayerList& layers = source.GetPath()->GetLayers();
    IToolPathLayer* pLayer = layers[1];
    layers[1] = nullptr;
    TestSupport::WriteFile(fixture.target, "the old file");
    try {
        WriteToolpath3MFX(source, fixture.target);
        ADD_FAILURE() << "no error";
    } catch (const TVX::Error::Exception& e) {
        EXPECT_EQ(e.GetCode(), 4300113);
        EXPECT_NE(e.GetMessage().find("Cannot write " + fixture.target + ": layer 2 is missing"), std::string::npos)
            << e.GetMessage();
    }
    layers[1] = pLayer;
    EXPECT_EQ(TestSupport::ReadFile(fixture.target), "the old file");
}

TEST(Toolpath3MFXWriter, ClosedLinesOfEveryLengthReadBackWithEveryVector)
{
    // Closed lines of 1 to 6 vectors: distinct points, points repeated,
    // and the last point off the first by less than a device unit.
    struct Case {
        std::string name;
        std::vector<double> xy;
    };
    std::vector<Case> cases;
    const std::vector<double> square = {0, 0, 1, 0, 1, 1, 0, 1, 0.5, 1.5, -0.5, 0.5};
    for (std::size_t nVectors = 1; nVectors <= 6; ++nVectors) {
        const std::string length = std::to_string(nVectors) + " vectors";
        std::vector<double> distinct(square.begin(), square.begin() + 2 * static_cast<std::ptrdiff_t>(nVectors));
        distinct.insert(distinct.end(), {0, 0});
        cases.push_back({"distinct, " + length, distinct});
        std::vector<double> rounded = distinct;
        rounded[rounded.size() - 2] = 0.0004;
        cases.push_back({"rounding onto the first, " + length, rounded});
        // A B A A, A B B A, A A ... A: a point repeated before the end.
        std::vector<double> repeated = distinct;
        repeated.insert(repeated.end() - 2, {0, 0});
        repeated.erase(repeated.begin() + 2, repeated.begin() + 4);
        cases.push_back({"first point repeated before the end, " + length, repeated});
        std::vector<double> still(2 * (nVectors + 1), 0.0);
        cases.push_back({"every point the first, " + length, still});
    }
    cases.push_back({"A B A A", {0, 0, 1, 0, 0, 0, 0, 0}});
    cases.push_back({"A B B A", {0, 0, 1, 0, 1, 0, 0, 0}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        fixture.content.layers = {{0.03, 0.03, {{c.xy, false, 0, 0}}}};
        WriteToolpath3MFX(fixture.Source(), fixture.target);
        auto file = fixture.ReadBack();
        ASSERT_EQ(file->GetPath()->GetLayer(0)->GetSequences().size(), 1u);
        IToolPathSequence& sequence = *file->GetPath()->GetLayer(0)->GetSequences()[0];
        EXPECT_FALSE(sequence.IsVectorMode());
        EXPECT_EQ(sequence.GetNumberVectors(), c.xy.size() / 2 - 1);
        std::vector<double> expected = c.xy;
        for (double& value : expected) value = std::round(value * 1000.0) / 1000.0;
        EXPECT_EQ(XY(sequence), expected);
    }
}

TEST(Toolpath3MFXWriter, WritesAClosedLineAsALoopOnlyWhereItReadsBackWhole)
{
    struct Case {
        const char* name;
        std::vector<double> xy;
        const char* type;
    };
    const Case cases[] = {
        {"a triangle", {0, 0, 1, 0, 1, 1, 0, 0}, "loop"},
        {"a triangle closed by rounding", {0, 0, 1, 0, 1, 1, 0.0004, 0}, "loop"},
        {"a line there and back", {0, 0, 1, 0, 0, 0}, "polyline"},
        {"A B A A", {0, 0, 1, 0, 0, 0, 0, 0}, "polyline"},
        {"an open line", {0, 0, 1, 0, 1, 1, 0, 1}, "polyline"},
    };
    for (const Case& c : cases) {
        Fixture fixture;
        fixture.content.layers = {{0.03, 0.03, {{c.xy, false, 0, 0}}}};
        WriteToolpath3MFX(fixture.Source(), fixture.target);
        const std::string layer = fixture.Entry("Toolpath/Layers/layer00001.xml");
        EXPECT_NE(layer.find(std::string("type=\"") + c.type + "\""), std::string::npos) << c.name << ": " << layer;
    }
}

TEST(Toolpath3MFXWriter, AnEmptyLayerHasNoSegmentsAndReadsBackEmpty)
{
    Fixture fixture;
    fixture.content.layers[1].sequences.clear();
    // A sequence of a single point makes no segment.
    fixture.content.layers[2].sequences = {{{5, 5}, false, 0, 0}};
    WriteToolpath3MFX(fixture.Source(), fixture.target);
    for (const char* name : {"Toolpath/Layers/layer00002.xml", "Toolpath/Layers/layer00003.xml"}) {
        EXPECT_EQ(fixture.Entry(name).find("segments"), std::string::npos) << fixture.Entry(name);
    }
    auto file = fixture.ReadBack();
    EXPECT_TRUE(file->GetPath()->GetLayer(1)->GetSequences().empty());
    EXPECT_TRUE(file->GetPath()->GetLayer(2)->GetSequences().empty());
    EXPECT_EQ(file->GetPath()->GetLayer(0)->GetSequences().size(), 1u);
}

TEST(Toolpath3MFXWriter, RoundsToTheNearestDeviceUnitOfTheFactor)
{
    Fixture fixture;
    fixture.content.layers = {{0.05, 0.05, {{{0.0014, 0.0016, 1.00049, -0.0026}, true, 0, 0}}}};
    WriteToolpath3MFX(fixture.Source(), fixture.target);
    EXPECT_NE(fixture.Entry("Toolpath/Layers/layer00001.xml").find("<hatch x1=\"1\" y1=\"2\" x2=\"1000\" y2=\"-3\"/>"),
              std::string::npos);
    WriteToolpath3MFX(*fixture.source, fixture.target, 0.01);
    EXPECT_NE(fixture.Entry("3D/3dmodel.model").find("unitfactor=\"0.01\""), std::string::npos);
    EXPECT_NE(fixture.Entry("Toolpath/Layers/layer00001.xml").find("<hatch x1=\"0\" y1=\"0\" x2=\"100\" y2=\"0\"/>"),
              std::string::npos);
    auto file = fixture.ReadBack();
    EXPECT_EQ(XY(*file->GetPath()->GetLayer(0)->GetSequences()[0]), (std::vector<double>{0, 0, 1, 0}));
}

TEST(Toolpath3MFXWriter, TakesTheUnitFactorOfItsFileObject)
{
    Fixture fixture;
    WriteToolpath3MFX(fixture.Source(), fixture.target);
    auto file = fixture.ReadBack();
    auto& options = dynamic_cast<IToolpathFile3MFX&>(*file);
    EXPECT_DOUBLE_EQ(options.GetUnitFactor(), 0.001);
    options.SetUnitFactor(0.0001);
    const std::string copy = fixture.directory.File("copy.build.3mf");
    file->WriteFile(copy);
    fixture.target = copy;
    EXPECT_NE(fixture.Entry("3D/3dmodel.model").find("unitfactor=\"1e-04\""), std::string::npos);
    EXPECT_NE(fixture.Entry("Toolpath/Layers/layer00001.xml").find("x2=\"100000\""), std::string::npos);
}

TEST(Toolpath3MFXWriter, WrittenOverItsOwnPackageReadsLaterLayersFromTheNewOne)
{
    Fixture fixture;
    WriteToolpath3MFX(fixture.Source(), fixture.target);
    std::unique_ptr<IToolpathFile> file(CreateToolpath3MFXFile());
    file->ReadFile(fixture.target, false);
    IToolPath& path = *file->GetPath();
    file->Load3DPoints(path.GetLayer(0));
    // New UUIDs and part sizes: the layers read after it come from the new parts.
    file->WriteFile(fixture.target);
    file->Load3DPoints(path.GetLayer(2));
    ASSERT_EQ(path.GetLayer(2)->GetSequences().size(), 2u);
    EXPECT_EQ(XY(*path.GetLayer(2)->GetSequences()[0]), (std::vector<double>{5, 5, 6, 6}));
    path.GetLayer(0)->Unload3DPoints();
    file->Load3DPoints(path.GetLayer(0));
    EXPECT_EQ(XY(*path.GetLayer(0)->GetSequences()[0]), (std::vector<double>{0, 0, 10, 0, 0, 0.1, 10, 0.1}));
}

TEST(Toolpath3MFXWriter, RefusesWhatTheDeviceUnitsCannotHoldAndKeepsTheOldFile)
{
    struct Case {
        const char* name;
        void (*change)(Content&);
        const char* message;
    };
    const Case cases[] = {
        {"coordinate", [](Content& c) { c.layers[0].sequences[0].xy[2] = 2200.0; },
         "the coordinate 2200 of layer 1 does not fit the device units of 1e-06"},
        {"height", [](Content& c) { c.layers[2].z = 3000.0; }, "the height 3000 of layer 3 does not fit"},
        {"negative height", [](Content& c) { c.layers[0].z = -0.01; }, "layer 1 lies below 0"},
        {"falling height", [](Content& c) { c.layers[2].z = 0.01; }, "layer 3 lies below the layer before it"},
    };
    for (const Case& c : cases) {
        Fixture fixture;
        c.change(fixture.content);
        TestSupport::WriteFile(fixture.target, "the old file");
        try {
            WriteToolpath3MFX(fixture.Source(), fixture.target, 1e-6);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const TVX::Error::Exception& e) {
            EXPECT_EQ(e.GetCode(), 4300113) << c.name;
            EXPECT_NE(e.GetMessage().find(c.message), std::string::npos) << c.name << ": " << e.GetMessage();
            EXPECT_NE(e.GetMessage().find("Cannot write " + fixture.target), std::string::npos) << e.GetMessage();
        }
        EXPECT_EQ(TestSupport::ReadFile(fixture.target), "the old file") << c.name;
        EXPECT_EQ(TestSupport::ListDirectory(fixture.directory.Path()).size(), 1u) << c.name;
    }
}

TEST(Toolpath3MFXWriter, TellsEachLayerWrittenAndGivesBackWhatItLoadedForIt)
{
    for (const bool bLazySequences : {false, true}) {
        SCOPED_TRACE(bLazySequences ? "sequences on demand" : "sequences at open");
        Fixture fixture;
        fixture.behaviour.bLazySequences = bLazySequences;
        IToolpathFile& source = fixture.Source();
        const std::int64_t liveBefore = TVX::Memory::CppMemory::LiveCount();
        std::vector<std::uint64_t> written;
        WriteToolpath3MFX(source, fixture.target, 0.001, [&written](std::uint64_t n) { written.push_back(n); });
        EXPECT_EQ(written, (std::vector<std::uint64_t>{1, 2, 3}));
        EXPECT_EQ(TVX::Memory::CppMemory::LiveCount(), liveBefore);
        EXPECT_EQ(fixture.ReadBack()->GetPath()->GetLayer(2)->GetSequences().size(), 2u);
    }
}

TEST(Toolpath3MFXWriter, RefusesALayerThatHoldsOnlySomeOfItsPointsAndKeepsTheOldFile)
{
    Fixture fixture;
    fixture.behaviour.bLazySequences = false;
    IToolpathFile& source = fixture.Source();
    IToolPathSequence& first = *source.GetPath()->GetLayer(1)->GetSequences()[0];
    TVX::vector<float> xy = first.Read2DPoints();
    first.Set2DPoints(ConvertToDouble(xy), true);
    TestSupport::WriteFile(fixture.target, "the old file");
    try {
        WriteToolpath3MFX(source, fixture.target);
        ADD_FAILURE() << "no error";
    } catch (const TVX::Error::Exception& e) {
        EXPECT_EQ(e.GetCode(), 4300113);
        EXPECT_NE(e.GetMessage().find("Cannot write " + fixture.target + ": layer 2 holds only some of its points"),
                  std::string::npos)
            << e.GetMessage();
    }
    EXPECT_EQ(TestSupport::ReadFile(fixture.target), "the old file");
}

TEST(Toolpath3MFXWriter, RefusesAFolderItCannotWriteInto)
{
    Fixture fixture;
    const std::string target = fixture.directory.File("no-such-folder/job.build.3mf");
    try {
        WriteToolpath3MFX(fixture.Source(), target);
        ADD_FAILURE() << "no error";
    } catch (const TVX::Error::Exception& e) {
        EXPECT_EQ(e.GetCode(), 4300113);
        EXPECT_NE(e.GetMessage().find("Cannot write " + target + ": the file cannot be created"), std::string::npos)
            << e.GetMessage();
    }
}

// ---------------------------------------------------------------------------
// The build: every part a layer declares is a build item of the package.

/// Every value of the attribute in the text, in order.
std::vector<std::string> Values(const std::string& text, const std::string& element, const std::string& attribute)
{
    std::vector<std::string> values;
    const std::regex pattern("<" + element + "\\s[^>]*?\\b" + attribute + "=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
        values.push_back((*it)[1]);
    }
    return values;
}

std::vector<double> Numbers(const std::vector<std::string>& texts)
{
    std::vector<double> numbers;
    for (const auto& text : texts) numbers.push_back(std::stod(text));
    return numbers;
}

/// The part UUID each segment of the layer part names, in order.
std::vector<std::string> SegmentParts(const std::string& layer)
{
    const std::vector<std::string> ids = Values(layer, "part", "id");
    const std::vector<std::string> uuids = Values(layer, "part", "uuid");
    std::vector<std::string> named;
    for (const auto& partId : Values(layer, "segment", "partid")) {
        const auto found = std::find(ids.begin(), ids.end(), partId);
        named.push_back(found == ids.end() ? "undeclared " + partId : uuids[static_cast<std::size_t>(found - ids.begin())]);
    }
    return named;
}

TEST(Toolpath3MFXWriter, GivesAToolpathWithoutGeometryTheBoxOfItsVectorsAsItsOneItem)
{
    Fixture fixture;
    WriteToolpath3MFX(fixture.Source(), fixture.target);
    const std::string model = fixture.Entry("3D/3dmodel.model");
    const std::vector<std::string> items = Values(model, "item", "p:UUID");
    ASSERT_EQ(items.size(), 1u) << model;
    EXPECT_EQ(Values(model, "object", "p:UUID").size(), 1u);
    EXPECT_EQ(Values(model, "triangle", "v1").size(), 12u);
    EXPECT_EQ(Values(model, "build", "p:UUID").size(), 1u);
    for (int n = 1; n <= 3; ++n) {
        const std::vector<std::string> named = SegmentParts(fixture.Entry("Toolpath/Layers/layer0000" + std::to_string(n) + ".xml"));
        EXPECT_FALSE(named.empty());
        for (const auto& uuid : named) EXPECT_EQ(uuid, items[0]);
    }
    // x and y of every point; z from the first layer's bottom to the last's top.
    const std::vector<std::pair<const char*, std::pair<double, double>>> spans = {
        {"x", {-1.5, 10.0}}, {"y", {0.0, 7.001}}, {"z", {0.0, 0.09}}};
    for (const auto& [axis, span] : spans) {
        const std::vector<double> values = Numbers(Values(model, "vertex", axis));
        ASSERT_EQ(values.size(), 8u);
        // The points as the source holds them: singles.
        EXPECT_NEAR(*std::min_element(values.begin(), values.end()), span.first, 1e-6) << axis;
        EXPECT_NEAR(*std::max_element(values.begin(), values.end()), span.second, 1e-6) << axis;
    }
}

TEST(Toolpath3MFXWriter, GivesAToolpathWithoutPointsABoxOfOneDeviceUnit)
{
    const std::vector<std::vector<ToolpathFixtures::LayerShape>> jobs = {{}, {{0.05, 0.05, {}}, {0.1, 0.05, {}}}};
    for (const auto& layers : jobs) {
        Fixture fixture;
        fixture.content.layers = layers;
        WriteToolpath3MFX(fixture.Source(), fixture.target);
        const std::string model = fixture.Entry("3D/3dmodel.model");
        EXPECT_EQ(Values(model, "item", "p:UUID").size(), 1u);
        const std::vector<double> x = Numbers(Values(model, "vertex", "x"));
        const std::vector<double> z = Numbers(Values(model, "vertex", "z"));
        ASSERT_EQ(x.size(), 8u);
        EXPECT_EQ(*std::min_element(x.begin(), x.end()), 0.0);
        EXPECT_EQ(*std::max_element(x.begin(), x.end()), 0.001);
        EXPECT_EQ(*std::min_element(z.begin(), z.end()), 0.0);
        EXPECT_EQ(*std::max_element(z.begin(), z.end()), layers.empty() ? 0.001 : 0.1);
        EXPECT_EQ(fixture.ReadBack()->GetPath()->GetNumberLayers(), layers.size());
    }
}

/// A package of a cube placed twice at one place, so that no footprint
/// tells its segments apart, whose layer's two segments name the second
/// item and then the first.
ExtensionPackage::Package TwoItemsAtOnePlace(const std::string& itemAttributes = "")
{
    ExtensionPackage::Package package;
    std::string vertices, triangles;
    for (int corner = 0; corner < 8; ++corner) {
        vertices += "<vertex x=\"" + std::to_string(corner & 1) + "\" y=\"" + std::to_string((corner >> 1) & 1) + "\" z=\"" +
                    std::to_string((corner >> 2) & 1) + "\"/>";
    }
    const int faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                              {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    for (const auto& face : faces) {
        triangles += "<triangle v1=\"" + std::to_string(face[0]) + "\" v2=\"" + std::to_string(face[1]) + "\" v3=\"" +
                     std::to_string(face[2]) + "\"/>";
    }
    package.otherResources = "<object id=\"7\" name=\"cube\" p:UUID=\"0e1d2c3b-4a59-4867-a5b4-c3d2e1f00f1e\"><mesh><vertices>" +
                             vertices + "</vertices><triangles>" + triangles + "</triangles></mesh></object>\n";
    package.buildAttributes = "tp:toolpathid=\"1\" p:UUID=\"2b3c4d5e-6f70-4182-93a4-b5c6d7e8f901\"";
    package.buildItems = "<item objectid=\"7\" p:UUID=\"aaaaaaaa-0000-4000-8000-000000000001\" transform=\"1 0 0 0 1 0 0 0 1 5 5 0\"" +
                         itemAttributes + "/><item objectid=\"7\" p:UUID=\"bbbbbbbb-0000-4000-8000-000000000002\" "
                         "transform=\"1 0 0 0 1 0 0 0 1 5 5 0\"/>";
    package.layers = {{"50", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<layer xmlns=\"") +
                                 ExtensionPackage::kToolpathNamespace +
                                 "\"><parts><part id=\"1\" uuid=\"BBBBBBBB-0000-4000-8000-000000000002\"/><part id=\"2\" "
                                 "uuid=\"aaaaaaaa-0000-4000-8000-000000000001\"/></parts><profiles><profile id=\"1\" uuid=\"" +
                                 ExtensionPackage::kProfileUuid +
                                 "\"/></profiles><segments>"
                                 "<segment type=\"hatch\" profileid=\"1\" partid=\"1\"><hatch x1=\"5200\" y1=\"5200\" "
                                 "x2=\"5800\" y2=\"5200\"/></segment>"
                                 "<segment type=\"hatch\" profileid=\"1\" partid=\"2\"><hatch x1=\"5200\" y1=\"5500\" "
                                 "x2=\"5800\" y2=\"5500\"/></segment></segments></layer>\n"}};
    return package;
}

TEST(Toolpath3MFXWriter, RewritesAPackageWithItsObjectsItemsAndTheItemsItsSegmentsNamed)
{
    for (const bool bLoadAll : {false, true}) {
        Fixture fixture;
        const std::string source = fixture.directory.File("source.build.3mf");
        TwoItemsAtOnePlace().Write(source);
        std::unique_ptr<IToolpathFile> file(CreateToolpath3MFXFile());
        file->ReadFile(source, bLoadAll);
        WriteToolpath3MFX(*file, fixture.target);
        const std::string model = fixture.Entry("3D/3dmodel.model");
        const std::vector<std::string> items = Values(model, "item", "p:UUID");
        ASSERT_EQ(items.size(), 3u) << model;
        EXPECT_EQ(items[0], "aaaaaaaa-0000-4000-8000-000000000001");
        EXPECT_EQ(items[1], "bbbbbbbb-0000-4000-8000-000000000002");
        EXPECT_EQ(Values(model, "item", "transform")[0], "1 0 0 0 1 0 0 0 1 5 5 0");
        EXPECT_EQ(Values(model, "object", "p:UUID")[0], "0e1d2c3b-4a59-4867-a5b4-c3d2e1f00f1e");
        EXPECT_EQ(Values(model, "object", "name"), (std::vector<std::string>{"cube", "toolpath extent"}));
        EXPECT_EQ(SegmentParts(fixture.Entry("Toolpath/Layers/layer00001.xml")), (std::vector<std::string>{items[1], items[0]}))
            << bLoadAll;

        // Written again, the package keeps them, with one box.
        std::unique_ptr<IToolpathFile> again(CreateToolpath3MFXFile());
        again->ReadFile(fixture.target, bLoadAll);
        const std::string second = fixture.directory.File("again.build.3mf");
        WriteToolpath3MFX(*again, second);
        const TVX::System::CFI::ZipFile package(second);
        std::string text;
        package.ReadEntry("3D/3dmodel.model", [&text](const char* bytes, std::size_t size) {
            text.append(bytes, size);
            return true;
        });
        EXPECT_EQ(Values(text, "item", "p:UUID").size(), 3u) << text;
        EXPECT_EQ(Values(text, "object", "name"), (std::vector<std::string>{"cube", "toolpath extent"}));
        EXPECT_EQ(dynamic_cast<IToolpathFile3MFX&>(*again).GetDroppedGeometry(), "");
    }
}

TEST(Toolpath3MFXWriter, RewritesTheObjectsOfAPackageInOtherUnitsInItsToolpathsUnit)
{
    const std::vector<std::pair<std::string, double>> units = {{"micron", 0.001}, {"centimeter", 10.0}, {"inch", 1.0}};
    for (const auto& [unit, factor] : units) {
        Fixture fixture;
        const std::string source = fixture.directory.File("source.build.3mf");
        ExtensionPackage::Package package = TwoItemsAtOnePlace();
        package.unit = unit;
        package.Write(source);
        std::unique_ptr<IToolpathFile> file(CreateToolpath3MFXFile());
        file->ReadFile(source, false);
        WriteToolpath3MFX(*file, fixture.target);
        const std::string model = fixture.Entry("3D/3dmodel.model");
        const std::vector<double> x = Numbers(Values(model, "vertex", "x"));
        ASSERT_EQ(x.size(), 16u) << unit;
        EXPECT_EQ(*std::max_element(x.begin(), x.begin() + 8), factor) << unit;
        std::istringstream transform(Values(model, "item", "transform")[0]);
        std::vector<double> matrix((std::istream_iterator<double>(transform)), std::istream_iterator<double>());
        ASSERT_EQ(matrix.size(), 12u);
        EXPECT_EQ(matrix[9], 5 * factor) << unit;
        // The segments lie in the items' footprints, in either unit.
        EXPECT_EQ(SegmentParts(fixture.Entry("Toolpath/Layers/layer00001.xml")),
                  (std::vector<std::string>{"bbbbbbbb-0000-4000-8000-000000000002", "aaaaaaaa-0000-4000-8000-000000000001"}));
    }
}

TEST(Toolpath3MFXWriter, WritesTheBoxAloneForObjectsItCannotCarry)
{
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"a build item of another model part", " p:path=\"/3D/other.model\""},
        {"a build item naming no object before it", " objectid=\"8\""},
        {"a build item transform of no 12 numbers", " transform=\"1 0 0\""},
        {"the package's object 1 has a triangle naming a vertex it does not hold", ""},
    };
    for (const auto& [what, attributes] : cases) {
        Fixture fixture;
        const std::string source = fixture.directory.File("source.build.3mf");
        ExtensionPackage::Package package = TwoItemsAtOnePlace();
        const std::size_t at = package.buildItems.find("/>");
        package.buildItems.insert(at, attributes);
        // A repeated attribute would not be XML: the item's own goes.
        if (attributes.find("objectid") != std::string::npos) package.buildItems.replace(package.buildItems.find("objectid=\"7\""), 13, "");
        if (attributes.find("transform") != std::string::npos) {
            package.buildItems.replace(package.buildItems.find("transform=\"1 0 0 0 1 0 0 0 1 5 5 0\""), 36, "");
        }
        if (attributes.empty()) package.otherResources.replace(package.otherResources.find("v3=\"3\""), 6, "v3=\"8\"");
        package.Write(source);
        std::unique_ptr<IToolpathFile> file(CreateToolpath3MFXFile());
        file->ReadFile(source, false);
        EXPECT_EQ(dynamic_cast<IToolpathFile3MFX&>(*file).GetDroppedGeometry(), what);
        WriteToolpath3MFX(*file, fixture.target);
        const std::string model = fixture.Entry("3D/3dmodel.model");
        const std::vector<std::string> items = Values(model, "item", "p:UUID");
        ASSERT_EQ(items.size(), 1u) << what << "\n" << model;
        EXPECT_EQ(SegmentParts(fixture.Entry("Toolpath/Layers/layer00001.xml")), (std::vector<std::string>{items[0], items[0]}))
            << what;
    }
}

// ---------------------------------------------------------------------------
// The parts against the extension's schemas, where xmllint is installed.

/// A copy of the schema that libxml2 takes offline: no remote import
/// location, and the schema's largest count as "unbounded".
std::string OfflineSchema(const ScratchDirectory& directory, const std::string& name)
{
    std::ifstream in(std::string(TESSSHARED_TOOLPATH_SCHEMAS) + "/" + name);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto replaceAll = [&text](const std::string& from, const std::string& to) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
    };
    replaceAll(" schemaLocation=\"http://www.w3.org/2001/xml.xsd\"", "");
    replaceAll("maxOccurs=\"2147483647\"", "maxOccurs=\"unbounded\"");
    const std::string path = directory.File(name);
    TestSupport::WriteFile(path, text);
    return path;
}

bool Validates(const std::string& schema, const std::string& document)
{
    const std::string command = "xmllint --noout --nonet --schema '" + schema + "' '" + document + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

/// The toolpath resource of a model part as a document of its own.
std::string ToolpathResourceDocument(const std::string& model)
{
    const std::size_t start = model.find("<tp:toolpathresource");
    const std::string end = "</tp:toolpathresource>";
    const std::size_t stop = model.find(end) + end.size();
    std::string element = model.substr(start, stop - start);
    const std::size_t spaces = model.find(" xmlns:ts=\"");
    const std::string kinds = model.substr(spaces, model.find('"', spaces + 11) + 1 - spaces);
    element.insert(std::string("<tp:toolpathresource").size(),
                   " xmlns:tp=\"http://schemas.3mf.io/3dmanufacturing/toolpath/2026/03\"" + kinds);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + element + "\n";
}

TEST(Toolpath3MFXWriter, WritesPartsTheSchemasAccept)
{
    if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
    Fixture fixture;
    // Layer 3 empty, the others with kinds.
    fixture.content.layers[2].sequences.clear();
    WriteToolpath3MFX(fixture.Source(), fixture.target);
    const std::string layerSchema = OfflineSchema(fixture.directory, "toolpath_layer_2026_03.xsd");
    const std::string modelSchema = OfflineSchema(fixture.directory, "toolpath_2026_03.xsd");
    for (int n = 1; n <= 3; ++n) {
        const std::string part = fixture.directory.File("layer" + std::to_string(n) + ".xml");
        TestSupport::WriteFile(part, fixture.Entry("Toolpath/Layers/layer0000" + std::to_string(n) + ".xml"));
        EXPECT_TRUE(Validates(layerSchema, part)) << TestSupport::ReadFile(part);
    }
    const std::string resource = fixture.directory.File("resource.xml");
    TestSupport::WriteFile(resource, ToolpathResourceDocument(fixture.Entry("3D/3dmodel.model")));
    EXPECT_TRUE(Validates(modelSchema, resource)) << TestSupport::ReadFile(resource);
    // The model part as a whole against the core schema, its objects and build.
    const std::string model = fixture.directory.File("model.xml");
    TestSupport::WriteFile(model, fixture.Entry("3D/3dmodel.model"));
    EXPECT_TRUE(Validates(std::string(TESSSHARED_TOOLPATH_SCHEMAS) + "/3mf-core-1.4.xsd", model)) << TestSupport::ReadFile(model);
    // The check itself refuses a part the schema does not allow.
    const std::string wrong = fixture.directory.File("wrong.xml");
    TestSupport::WriteFile(wrong, "<layer xmlns=\"http://schemas.3mf.io/3dmanufacturing/toolpath/2026/03\"><segments>"
                                  "<segment type=\"arc\" profileid=\"1\" partid=\"1\"/></segments></layer>");
    EXPECT_FALSE(Validates(layerSchema, wrong));
}

} // namespace
