/*
 * Checks how toolpath-extension packages are read through the file object's interface: units,
 * segments, heights, kinds, lasers, refusals and reported losses. A test usually changes a default
 * Package, lets Fixture write it to a scratch directory and read it, and then compares sequences
 * and points or the error text that ErrorOf returns. Layers are loaded either with the whole job
 * or later, first as sequences without points and then with their coordinates, and both ways must
 * give the same result. Options and thread counts are set before the read they are meant for.
 * Tables of cases drive the parameterised tests for refused packages, conforming packages and data
 * that is not carried over.
 */
#include "toolpath/tp3mfx/Toolpath3MFXReader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Sanitized.h"

#include "ExtensionPackage.h"
#include "Mfg_AM_Shared_Toolpath3MFX.h"
#include "TestSupport.h"
#include "quorv/Error.h"
#include "quorv/Testing.h"
#include "toolpath/file/LayerPoints.h"
#include "toolpath/tp3mfx/Toolpath3MFXFile.h"

using namespace TVX::Mfg::AM::Shared;
using ExtensionPackage::Hatch;
using ExtensionPackage::LayerPart;
using ExtensionPackage::Package;
using TestSupport::ScratchDirectory;

namespace {

// Members are initialised in the order of declaration, so packagePath can use directory. They are
// destroyed in reverse, so the file object goes before the directory that holds its package.
struct Fixture {
    ScratchDirectory directory;
    std::string packagePath = directory.File("job.build.3mf");
    std::unique_ptr<IToolpathFile> file{CreateToolpath3MFXFile()};

    // The cast is to a reference, so a file object of another type throws std::bad_cast here and
    // never yields a null.
    IToolpathFile3MFX& Options() { return dynamic_cast<IToolpathFile3MFX&>(*file); }
    // Reaches past the interface to the concrete file class for the number of loading threads. The
    // tests call it before Read.
    void SetThreads(unsigned nThreads) { dynamic_cast<Toolpath3MFXFile&>(*file).SetLoadThreads(nThreads); }
    IToolPath& Path() { return *file->GetPath(); }
    IToolPathLayer& Layer(std::size_t n) { return *Path().GetLayers().at(n); }
    // Writes the package to the same path each time, so a second call replaces the first package
    // and reads it with the same file object. With bLoadAll false the layers exist afterwards but
    // hold no sequences yet.
    void Read(const Package& package, bool bLoadAll = true)
    {
        package.Write(packagePath);
        file->ReadFile(packagePath, bLoadAll);
    }
    /// The x, y of every point of the layer's sequence.
    std::vector<double> XY(std::size_t nLayer, std::size_t nSequence)
    {
        // The layer must be loaded first: at() throws std::out_of_range when the sequence is not
        // there. A hatch from 0, 0 to 10, 0 gives {0, 0, 10, 0}.
        std::vector<double> xy;
        IToolPathSequence& sequence = *Layer(nLayer).GetSequences().at(nSequence);
        for (std::uint64_t n = 0; n < sequence.GetNumber3DPoints(); ++n) {
            xy.push_back(sequence.GetPoint(n)->x);
            xy.push_back(sequence.GetPoint(n)->y);
        }
        return xy;
    }
};

/// The platform error's message, or "no error".
template <class Body>
std::string ErrorOf(Body&& body, int* pCode = nullptr)
{
    // Only the platform's exception is turned into text; another type passes through and fails the
    // test. The code is written only when something is caught, so callers start theirs at 0 to
    // tell the two apart.
    try {
        body();
    } catch (const TVX::Error::Exception& e) {
        if (pCode) *pCode = e.GetCode();
        return e.GetMessage();
    }
    return "no error";
}

// The example of the extension's own documentation, as it stands.
constexpr const char* kExampleModel = R"(<?xml version="1.0" encoding="UTF-8"?>
<model unit="millimeter" xml:lang="en-US"
       xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02"
       xmlns:p="http://schemas.microsoft.com/3dmanufacturing/production/2015/06"
       xmlns:tp="http://schemas.3mf.io/3dmanufacturing/toolpath/2026/03"
       requiredextensions="p tp">
  <resources>
    <tp:toolpathresource id="1" uuid="92f90fa0-e2cc-4cb0-a56b-aa4fd2f51868"
                         unitfactor="0.001" toolpathtype="planar">
      <tp:lasersources default="1">
        <tp:lasersource index="1" name="Laser 1" minx="0" maxx="100000" miny="0" maxy="100000" />
      </tp:lasersources>
      <tp:toolpathprofiles>
        <tp:toolpathprofile uuid="54066b90-8346-402b-8bc9-7d7cfdd54686" name="Default"
                            laserpower="200.0" laserspeed="1000.0" laserindex="1" />
      </tp:toolpathprofiles>
      <tp:toolpathlayers>
        <tp:toolpathlayer ztop="50" path="/Toolpath/Layers/layer00001.xml" />
      </tp:toolpathlayers>
    </tp:toolpathresource>
    <object id="2" p:UUID="6ed4f9d0-0a1b-4f4a-9b3a-0d2a9a3b6c10" type="model">
      <mesh> <!-- ... --> </mesh>
    </object>
  </resources>
  <build p:UUID="b4c8a1d2-1e2f-4a3b-8c5d-6e7f80910a2b" tp:toolpathid="1">
    <item objectid="2" p:UUID="2f1d3c4b-5a6e-4d7c-8b9a-0c1d2e3f4a5b"
          transform="1 0 0 0 1 0 0 0 1 0 0 0" />
  </build>
</model>
)";

// Target repeats the path that the model's toolpathlayer gives. Both are needed: a layer part the
// model names but does not relate is refused, as the case LayerWithoutRelationship shows.
constexpr const char* kExampleRelationships = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rel1"
  Type="http://schemas.3mf.io/3dmanufacturing/toolpath/2026/03/layer"
  Target="/Toolpath/Layers/layer00001.xml" />
</Relationships>
)";

// The ids in parts and profiles are local to the layer. The segment's profileid 1 leads to the
// layer's profile 1, whose uuid in turn finds the profile in the model.
constexpr const char* kExampleLayer = R"(<?xml version="1.0" encoding="UTF-8"?>
<layer xmlns="http://schemas.3mf.io/3dmanufacturing/toolpath/2026/03">
  <parts>
    <part id="1" uuid="2f1d3c4b-5a6e-4d7c-8b9a-0c1d2e3f4a5b" />
  </parts>
  <profiles>
    <profile id="1" uuid="54066b90-8346-402b-8bc9-7d7cfdd54686" />
  </profiles>
  <segments>
    <segment type="hatch" profileid="1" partid="1" laserindex="1">
      <hatch x1="0" y1="0" x2="10000" y2="0" />
      <hatch x1="0" y1="100" x2="10000" y2="100" />
    </segment>
  </segments>
</layer>
)";

TEST(Toolpath3MFXReader, ReadsTheDocumentedExample)
{
    Fixture fixture;
    Package package;
    auto entries = package.Entries();
    // Relies on the order of Package::Entries: model part at 2, its relationships at 3, first
    // layer part at 4. Only the contents are replaced, so the entry names have to match the paths
    // used in the example.
    entries[2].second = kExampleModel;
    entries[3].second = kExampleRelationships;
    entries[4].second = kExampleLayer;
    TestSupport::WriteZip(fixture.packagePath, entries);
    fixture.file->ReadFile(fixture.packagePath, true);

    IToolPath& path = fixture.Path();
    EXPECT_TRUE(path.UseMetricUnitSystem());
    ASSERT_EQ(path.GetProfiles().size(), 1u);
    EXPECT_DOUBLE_EQ(path.GetProfile(0)->GetSpeed(), 1000.0);
    EXPECT_DOUBLE_EQ(path.GetProfile(0)->GetLaserPower(), 200.0);
    // The example's profile states no diameter, and a missing one reads as 0.
    EXPECT_DOUBLE_EQ(path.GetProfile(0)->GetDiameter(), 0.0);
    ASSERT_EQ(path.GetMetaData().size(), 1u);
    // The example declares no kinds, yet the path holds one metadata entry, of type "Default".
    EXPECT_EQ(path.GetMetaData()[0]->GetTypeStrings(), TypeStrings{"Default"});
    ASSERT_EQ(path.GetNumberLayers(), 1u);
    EXPECT_DOUBLE_EQ(fixture.Layer(0).GetZ(), 0.05);
    // The ztop of 50 units at 0.001 is a height of 0.05. No bottom is given, so the first layer is
    // measured from 0 and is just as thick.
    EXPECT_DOUBLE_EQ(fixture.Layer(0).GetThickness(), 0.05);
    ASSERT_EQ(fixture.Layer(0).GetSequences().size(), 1u);
    IToolPathSequence& hatch = *fixture.Layer(0).GetSequences()[0];
    EXPECT_TRUE(hatch.IsVectorMode());
    EXPECT_EQ(hatch.GetNumberVectors(), 2u);
    // Compares pointers: the sequence refers to the path's own profile object, not to an equal
    // copy.
    EXPECT_EQ(hatch.GetProfile(), path.GetProfile(0));
    // Coordinates are scaled by the unit factor: 10000 becomes 10 and 100 becomes 0.1. Each hatch
    // keeps both of its ends, so two hatches give four points.
    EXPECT_EQ(fixture.XY(0, 0), (std::vector<double>{0, 0, 10, 0, 0, 0.1, 10, 0.1}));
    EXPECT_DOUBLE_EQ(hatch.GetPoint(0)->z, 0.05);
}

// Three segments share one layer: an open polyline, a triangle given as a loop of three points,
// and the same triangle with its first point repeated at the end.
TEST(Toolpath3MFXReader, ReadsPolylinesOpenAndLoopsClosedOnce)
{
    Fixture fixture;
    Package package;
    package.layers[0].part = LayerPart(
        "<segment type=\"polyline\" profileid=\"1\" partid=\"1\"><point x=\"0\" y=\"0\"/><point x=\"1000\" y=\"0\"/>"
        "<point x=\"1000\" y=\"500\"/></segment>\n"
        "<segment type=\"loop\" profileid=\"1\" partid=\"1\"><point x=\"0\" y=\"0\"/><point x=\"1000\" y=\"0\"/>"
        "<point x=\"500\" y=\"800\"/></segment>\n"
        "<segment type=\"loop\" profileid=\"1\" partid=\"1\"><point x=\"0\" y=\"0\"/><point x=\"1000\" y=\"0\"/>"
        "<point x=\"500\" y=\"800\"/><point x=\"0\" y=\"0\"/></segment>\n");
    fixture.Read(package);
    const SequenceList& sequences = fixture.Layer(0).GetSequences();
    ASSERT_EQ(sequences.size(), 3u);
    EXPECT_FALSE(sequences[0]->IsVectorMode());
    // In a polyline each point after the first adds one vector, so three points give two.
    EXPECT_EQ(sequences[0]->GetNumberVectors(), 2u);
    EXPECT_EQ(fixture.XY(0, 0), (std::vector<double>{0, 0, 1, 0, 1, 0.5}));
    // The closing line comes from the type; a repeated first point is that line.
    for (std::size_t n : {1u, 2u}) {
        EXPECT_FALSE(sequences[n]->IsVectorMode());
        EXPECT_EQ(sequences[n]->GetNumberVectors(), 3u);
        // Both triangles come out as four points and three vectors. If the closing point were
        // added without looking at the last one, the second triangle would get a fifth point and a
        // vector of length zero.
        EXPECT_EQ(fixture.XY(0, n), (std::vector<double>{0, 0, 1, 0, 0.5, 0.8, 0, 0}));
    }
}

// Reads without loading layers, which shows that heights, thicknesses and indices come from the
// model part alone.
TEST(Toolpath3MFXReader, TakesThicknessFromTheLayerBelowAndTheBottom)
{
    Fixture fixture;
    Package package;
    package.layersAttributes = "zbottom=\"20\"";
    const std::string part = package.layers[0].part;
    package.layers = {{"50", part}, {"80", part}, {"80", part}, {"150", part}};
    fixture.Read(package, false);
    std::vector<double> z;
    std::vector<double> thickness;
    for (auto* pLayer : fixture.Path().GetLayers()) {
        z.push_back(pLayer->GetZ());
        thickness.push_back(pLayer->GetThickness());
        EXPECT_TRUE(pLayer->GetSequences().empty());
    }
    const std::vector<double> expectedZ{0.05, 0.08, 0.08, 0.15};
    // Each thickness is the layer's top less the top below it, and the first is measured from
    // zbottom: 50 - 20 = 30 units, 80 - 50 = 30, 80 - 80 = 0 and 150 - 80 = 70. Two layers at one
    // height are accepted; only a falling ztop is refused.
    const std::vector<double> expectedThickness{0.03, 0.03, 0.0, 0.07};
    for (std::size_t n = 0; n < z.size(); ++n) {
        EXPECT_NEAR(z[n], expectedZ[n], 1e-12) << n;
        EXPECT_NEAR(thickness[n], expectedThickness[n], 1e-12) << n;
    }
    // Layer indices count from 1, so the fourth layer has index 4.
    EXPECT_EQ(fixture.Layer(3).GetIndex(), 4u);
}

// The unit factor gives model units, which are then brought to millimetres unless the model is in
// inches: 10000 units at 0.001 are 10 model units, so 10 mm for millimeter, 0.01 mm for micron and
// 100 mm for centimeter. An inch model keeps its 10 and is marked as not metric.
TEST(Toolpath3MFXReader, FollowsTheModelUnit)
{
    struct Case {
        const char* unit;
        bool bMetric;
        double x;  // of the device unit 10000 at unitfactor 0.001
    };
    for (const Case& c : {Case{"millimeter", true, 10.0}, Case{"inch", false, 10.0}, Case{"micron", true, 0.01},
                          Case{"centimeter", true, 100.0}, Case{"meter", true, 10000.0}}) {
        Fixture fixture;
        Package package;
        package.unit = c.unit;
        fixture.Read(package);
        EXPECT_EQ(fixture.Path().UseMetricUnitSystem(), c.bMetric) << c.unit;
        // Element 2 of the flat list is the x of the hatch's second end.
        EXPECT_NEAR(fixture.XY(0, 0).at(2), c.x, 1e-9) << c.unit;
        // The ztop is 50 units, which is 0.005 of the hatch's 10000, so heights must follow the
        // same conversion as x.
        EXPECT_NEAR(fixture.Layer(0).GetZ(), c.x * 0.005, 1e-12) << c.unit;
    }
}

// The older namespace has to be used by the model and the layer part alike, which is why
// package.space is also passed to LayerPart.
TEST(Toolpath3MFXReader, ReadsTheDeprecatedNamespaceAndRelationship)
{
    Fixture fixture;
    Package package;
    package.space = "http://schemas.microsoft.com/3dmanufacturing/toolpath/2019/05";
    package.layerRelationship = "http://schemas.microsoft.com/3dmanufacturing/2019/05/toolpath";
    package.layers[0].part = LayerPart(Hatch("<hatch x1=\"0\" y1=\"0\" x2=\"10000\" y2=\"0\"/>"), package.space);
    fixture.Read(package);
    EXPECT_EQ(fixture.XY(0, 0), (std::vector<double>{0, 0, 10, 0}));
}

// The second resource names the same layer part as the first but has another speed and a unit
// factor ten times as large, so the values read show which resource was taken.
TEST(Toolpath3MFXReader, TakesTheResourceTheBuildNamesElseTheOnlyOne)
{
    const std::string second =
        "<tp:toolpathresource id=\"7\" uuid=\"a2f90fa0-e2cc-4cb0-a56b-aa4fd2f51868\" unitfactor=\"0.01\">"
        "<tp:toolpathprofiles><tp:toolpathprofile uuid=\"" + std::string(ExtensionPackage::kProfileUuid) +
        "\" name=\"Other\" laserspeed=\"5\"/></tp:toolpathprofiles><tp:toolpathlayers>"
        "<tp:toolpathlayer ztop=\"5\" path=\"/Toolpath/Layers/layer00001.xml\"/></tp:toolpathlayers>"
        "</tp:toolpathresource>\n";
    {
        Fixture fixture;
        Package package;
        package.otherResources = second;
        package.buildAttributes = "tp:toolpathid=\"7\"";
        fixture.Read(package);
        EXPECT_DOUBLE_EQ(fixture.Path().GetProfile(0)->GetSpeed(), 5.0);
        // The same hatch end of 10000 units is now 10000 * 0.01 = 100.
        EXPECT_EQ(fixture.XY(0, 0), (std::vector<double>{0, 0, 100, 0}));
    }
    {
        Fixture fixture;
        Package package;
        package.buildAttributes = "";
        // The build names no toolpath here, and the single resource is used. Its speed of 1000 and
        // diameter of 0.08 are those of the package's default profile.
        fixture.Read(package);
        EXPECT_DOUBLE_EQ(fixture.Path().GetProfile(0)->GetSpeed(), 1000.0);
        EXPECT_DOUBLE_EQ(fixture.Path().GetProfile(0)->GetDiameter(), 0.08);
    }
}

// Follows one layer through its states: no sequences, sequences without points, points loaded,
// points unloaded and loaded again.
TEST(Toolpath3MFXReader, BuildsSequencesWithoutPointsUntilThePointsAreAsked)
{
    Fixture fixture;
    Package package;
    package.layers[0].part = LayerPart(Hatch("<hatch x1=\"0\" y1=\"0\" x2=\"10000\" y2=\"0\"/>") +
                                       "<segment type=\"polyline\" profileid=\"1\" partid=\"1\"><point x=\"0\" y=\"0\"/>"
                                       "<point x=\"1000\" y=\"0\"/></segment>\n");
    fixture.Read(package, false);
    IToolPathLayer& layer = fixture.Layer(0);
    EXPECT_TRUE(layer.GetSequences().empty());
    // The path's call builds the sequences with their vector counts and modes but leaves the
    // coordinates out. The file's call of the same name, further down, brings the points.
    fixture.Path().Load3DPoints(&layer);
    ASSERT_EQ(layer.GetSequences().size(), 2u);
    IToolPathSequence* pHatch = layer.GetSequences()[0];
    EXPECT_EQ(pHatch->GetNumberVectors(), 1u);
    EXPECT_TRUE(pHatch->IsVectorMode());
    EXPECT_FALSE(layer.GetSequences()[1]->IsVectorMode());
    EXPECT_FALSE(layer.IsLoaded3DPoints());
    fixture.file->Load3DPoints(&layer);
    // The same sequences, now with their points.
    EXPECT_EQ(layer.GetSequences()[0], pHatch);
    EXPECT_EQ(fixture.XY(0, 0), (std::vector<double>{0, 0, 10, 0}));
    EXPECT_EQ(fixture.XY(0, 1), (std::vector<double>{0, 0, 1, 0}));
    layer.Unload3DPoints();
    // Loading must work again after an unload, so the reader has to be able to return to the part.
    fixture.file->Load3DPoints(&layer);
    EXPECT_EQ(fixture.XY(0, 0), (std::vector<double>{0, 0, 10, 0}));
}

// Two of twelve layers fail, the fifth and the tenth, and the error must name the fifth whichever
// of them is parsed first.
TEST(Toolpath3MFXReader, AWholeJobLoadFailsWithTheFirstFailingLayerAndLoadsNone)
{
    Fixture fixture;
    Package package;
    const std::string good = package.layers[0].part;
    const std::string bad = LayerPart("<segment type=\"arc\" profileid=\"1\" partid=\"1\"/>");
    package.layers.clear();
    for (int n = 0; n < 12; ++n) package.layers.push_back({std::to_string(50 * (n + 1)), n == 4 || n == 9 ? bad : good});
    package.Write(fixture.packagePath);
    const std::string message = ErrorOf([&] { fixture.file->ReadFile(fixture.packagePath, true); });
    EXPECT_NE(message.find("Cannot read /Toolpath/Layers/layer00005.xml"), std::string::npos) << message;
    // Starts again with a fresh file object, so nothing of the failed load can affect the read of
    // the repaired package.
    fixture.file.reset(CreateToolpath3MFXFile());
    package.layers[4].part = good;
    package.layers[9].part = good;
    fixture.Read(package);
    for (auto* pLayer : fixture.Path().GetLayers()) EXPECT_TRUE(pLayer->IsLoaded3DPoints()) << pLayer->GetIndex();
}

std::string HatchAlong(int y)
{
    // Both ends share y, given in device units. At the default factor of 0.001 a y of 3000 reads
    // as {0, 3, 10, 3}.
    return Hatch("<hatch x1=\"0\" y1=\"" + std::to_string(y) + "\" x2=\"10000\" y2=\"" + std::to_string(y) + "\"/>");
}

/// Layers 50, 100, ... whose parts hold one hatch along y = 1000 n each,
/// and an empty part every fifth layer.
Package Layers(int nLayers)
{
    Package package;
    package.layers.clear();
    // Each hatch's y in millimetres equals the layer's number counted from 0, so points that end
    // up on the wrong layer are noticed. The empty parts are those with n = 4, 9, 14 and so on.
    for (int n = 0; n < nLayers; ++n) {
        package.layers.push_back({std::to_string(50 * (n + 1)), LayerPart(n % 5 == 4 ? "" : HatchAlong(1000 * n))});
    }
    return package;
}

/// What each layer holds: per sequence its x, y and z values in order.
std::vector<std::vector<double>> Contents(IToolPath& path)
{
    // The list for a layer starts with its number of sequences, and each sequence with its number
    // of vectors, so a different split of the same points does not compare equal. An empty layer
    // gives {0}.
    std::vector<std::vector<double>> contents;
    for (auto* pLayer : path.GetLayers()) {
        std::vector<double> values{static_cast<double>(pLayer->GetSequences().size())};
        for (auto* pSequence : pLayer->GetSequences()) {
            values.push_back(static_cast<double>(pSequence->GetNumberVectors()));
            for (std::uint64_t n = 0; n < pSequence->GetNumber3DPoints(); ++n) {
                const auto* pPoint = pSequence->GetPoint(n);
                values.insert(values.end(), {pPoint->x, pPoint->y, pPoint->z});
            }
        }
        contents.push_back(values);
    }
    return contents;
}

// The height is changed between the read and the load. The layer must still be matched to its own
// part, and its points take the new height of 0.4 instead of the 0.1 that its ztop of 100 gives.
TEST(Toolpath3MFXReader, ALayerMovedBeforeItsLoadKeepsItsPointsAtItsNewHeight)
{
    Fixture fixture;
    Package package = Layers(3);
    fixture.Read(package, false);
    fixture.Layer(1).SetZ(0.4);
    LoadWholeLayer(*fixture.file, fixture.Layer(1));
    ASSERT_EQ(fixture.Layer(1).GetSequences().size(), 1u);
    EXPECT_EQ(fixture.XY(1, 0), (std::vector<double>{0, 1, 10, 1}));
    EXPECT_DOUBLE_EQ(fixture.Layer(1).GetSequences()[0]->GetPoint(0)->z, 0.4);
}

// Layer 1 is loaded and layer 2 is not when the file is written over the package it was read from.
// The unit factor changes from 0.0005 to 0.0001 with that write.
TEST(Toolpath3MFXReader, APackageWrittenOverItselfInOtherUnitsReadsItsLayersNotLoadedYet)
{
    Fixture fixture;
    Package package;
    package.resourceAttributes = "id=\"1\" uuid=\"92f90fa0-e2cc-4cb0-a56b-aa4fd2f51868\" unitfactor=\"0.0005\"";
    package.layers = {{"101", LayerPart(HatchAlong(2000))}, {"203", LayerPart(HatchAlong(4000))}};
    fixture.Read(package, false);
    LoadWholeLayer(*fixture.file, fixture.Layer(0));
    fixture.Options().SetUnitFactor(0.0001);
    fixture.file->WriteFile(fixture.packagePath);
    // Layer 2 was read as y 4000 * 0.0005 = 2 and x 10000 * 0.0005 = 5. In the new package the x
    // is 50000 units; taken with the old factor it would come out as 25, so the part and the
    // factor have to change together.
    LoadWholeLayer(*fixture.file, fixture.Layer(1));
    ASSERT_EQ(fixture.Layer(1).GetSequences().size(), 1u);
    EXPECT_EQ(fixture.XY(1, 0), (std::vector<double>{0, 2, 5, 2}));
    // Dropping and reloading layer 1 checks the same for a layer that had been loaded before the
    // write.
    fixture.Layer(0).Unload3DPoints();
    LoadWholeLayer(*fixture.file, fixture.Layer(0));
    EXPECT_EQ(fixture.XY(0, 0), (std::vector<double>{0, 1, 5, 1}));
}

// The failing layer is the first, a middle one or the last, on one thread and on three, so the
// outcome must not depend on how much was parsed before the error.
TEST(Toolpath3MFXReader, AFailedWholeJobLoadLeavesEveryLayerAsItWasOnAnyThreads)
{
    for (const std::size_t nFailing : {0u, 2u, 3u}) {
        for (const unsigned nThreads : {1u, 3u}) {
            SCOPED_TRACE(testing::Message() << "failing layer " << nFailing + 1 << ", threads " << nThreads);
            Fixture fixture;
            fixture.SetThreads(nThreads);
            Package package = Layers(4);
            package.layers[nFailing].part = LayerPart(Hatch("<hatch x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\"/>", "2"));
            const std::string message = ErrorOf([&] { fixture.Read(package); });
            EXPECT_NE(message.find("layer0000" + std::to_string(nFailing + 1) + ".xml"), std::string::npos) << message;
            EXPECT_NE(message.find("profileid 2 is not declared"), std::string::npos) << message;
            // The layers themselves stay on the path after the failure; only their sequences are
            // missing. This lets a caller still load the good ones singly.
            ASSERT_EQ(fixture.Path().GetNumberLayers(), 4u);
            for (auto* pLayer : fixture.Path().GetLayers()) EXPECT_TRUE(pLayer->GetSequences().empty()) << pLayer->GetIndex();
            // The layers that read well still load one by one.
            const std::size_t nOther = nFailing == 0 ? 1 : 0;
            // Takes layer 1 unless that is the failing one, then layer 2. Neither is among the
            // empty parts, so there is a hatch to compare.
            LoadWholeLayer(*fixture.file, fixture.Layer(nOther));
            EXPECT_EQ(fixture.XY(nOther, 0), (std::vector<double>{0, static_cast<double>(nOther), 10, static_cast<double>(nOther)}));
        }
    }
}

// The whole-job load is the reference. Loading layer by layer on one and on three threads must
// match it in counts, coordinates and heights, for the empty layers too.
TEST(Toolpath3MFXReader, LayersReadOneByOneOnAnyThreadsHoldWhatTheWholeJobLoadGives)
{
    Package package = Layers(23);
    Fixture whole;
    whole.Read(package);
    for (const unsigned nThreads : {1u, 3u}) {
        SCOPED_TRACE(nThreads);
        Fixture lazy;
        lazy.SetThreads(nThreads);
        lazy.Read(package, false);
        for (auto* pLayer : lazy.Path().GetLayers()) LoadWholeLayer(*lazy.file, *pLayer);
        EXPECT_EQ(Contents(lazy.Path()), Contents(whole.Path()));
    }
}

// With three threads, layers may be parsed before they are asked for. The error of layer 4 must
// then wait for its own load and must not surface while layers 1 to 3 are loaded.
TEST(Toolpath3MFXReader, AFailingLayerReadAheadFailsOnlyWhenItIsLoaded)
{
    Fixture fixture;
    fixture.SetThreads(3);
    Package package = Layers(6);
    package.layers[3].part = LayerPart("<segment type=\"arc\" profileid=\"1\" partid=\"1\"/>");
    fixture.Read(package, false);
    for (std::size_t n : {0u, 1u, 2u}) LoadWholeLayer(*fixture.file, fixture.Layer(n));
    const std::string message = ErrorOf([&] { LoadWholeLayer(*fixture.file, fixture.Layer(3)); });
    EXPECT_NE(message.find("layer00004.xml"), std::string::npos) << message;
    EXPECT_TRUE(fixture.Layer(3).GetSequences().empty());
    // A layer after the failing one still loads, so one bad part does not stop the reading ahead
    // for good.
    LoadWholeLayer(*fixture.file, fixture.Layer(5));
    EXPECT_EQ(fixture.XY(5, 0), (std::vector<double>{0, 5, 10, 5}));
}

TEST(Toolpath3MFXReader, APackageRemovedOnceOpenIsReadOnTheArchiveKeptOpen)
{
    Package package = Layers(23);
    Fixture whole;
    whole.Read(package);
    for (const bool bLoadAll : {false, true}) {
        SCOPED_TRACE(bLoadAll);
        // The threads' own archives cannot be opened: one thread reads it all.
        Fixture fixture;
        fixture.SetThreads(3);
        fixture.Read(package, false);
        // On POSIX systems removing the name leaves an open file readable, so the archive the
        // reader already holds still serves, while opening the path again fails.
        std::remove(fixture.packagePath.c_str());
        if (bLoadAll) {
            // Calls the reader directly for the whole-job load, because ReadFile would need the
            // path that was just removed.
            auto& reader = dynamic_cast<Toolpath3MFXReader&>(*fixture.file->GetReader());
            reader.LoadEveryLayer(fixture.Path().GetLayers(), 3);
        } else {
            for (auto* pLayer : fixture.Path().GetLayers()) LoadWholeLayer(*fixture.file, *pLayer);
        }
        EXPECT_EQ(Contents(fixture.Path()), Contents(whole.Path()));
    }
}

// Layers 1 and 3 name one stored part, with a layer of another part between them.
TEST(Toolpath3MFXReader, LayersNamingOnePartEachHoldItsPointsAtTheirHeight)
{
    for (const bool bLoadAll : {true, false}) {
        SCOPED_TRACE(bLoadAll);
        Fixture fixture;
        Package package;
        const std::string part = LayerPart(HatchAlong(3000));
        package.layers = {{"50", part, true, "Toolpath/Layers/shared.xml"},
                          {"100", LayerPart(HatchAlong(7000))},
                          {"150", part, true, "Toolpath/Layers/shared.xml"}};
        fixture.Read(package, bLoadAll);
        for (auto* pLayer : fixture.Path().GetLayers()) LoadWholeLayer(*fixture.file, *pLayer);
        EXPECT_EQ(fixture.XY(0, 0), (std::vector<double>{0, 3, 10, 3}));
        EXPECT_EQ(fixture.XY(1, 0), (std::vector<double>{0, 7, 10, 7}));
        EXPECT_EQ(fixture.XY(2, 0), (std::vector<double>{0, 3, 10, 3}));
        // The shared part holds no height, so each layer's points take the z of that layer: 150
        // units are 0.15 here, although the same part also serves the layer at 0.05.
        EXPECT_DOUBLE_EQ(fixture.Layer(2).GetSequences()[0]->GetPoint(0)->z, 0.15);
        // Each layer gets sequence objects of its own. Shared ones could not carry two heights,
        // and unloading one layer would empty the other.
        EXPECT_NE(fixture.Layer(0).GetSequences()[0], fixture.Layer(2).GetSequences()[0]);
    }
}

// Adds a layer made by the caller to a path read from a package. The reader has no part for it,
// which matters only once points are asked for that it lacks.
TEST(Toolpath3MFXReader, PointsOfALayerTheReaderDidNotMakeAreRefused)
{
    Fixture fixture;
    fixture.Read(Layers(2), false);
    // The host's own layer: without sequences it has nothing to load.
    IToolPathLayer* pStranger = CreateToolPathLayer();
    pStranger->SetZ(0.5);
    pStranger->SetIndex(3);
    LayerList layers = fixture.Path().GetLayers();
    layers.push_back(pStranger);
    fixture.Path().SetLayers(layers);
    fixture.Path().Load3DPoints(pStranger);
    EXPECT_TRUE(pStranger->GetSequences().empty());
    // With a sequence that lacks its points, they are nowhere to be found.
    IToolPathSequence* pSequence = CreateToolPathSequence();
    pSequence->SetData(0, 0, 0, 1);
    pStranger->SetSequences({pSequence});
    int code = 0;
    const std::string message = ErrorOf([&] { fixture.file->Load3DPoints(pStranger); }, &code);
    // The error must carry the code used for unreadable packages, and its text the layer's own
    // index 3 and height 0.5, since there is no part name to give.
    EXPECT_EQ(code, 4300113);
    EXPECT_NE(message.find("layer 3 at height 0.5: its sequences lack points, and it is not a layer of the package"),
              std::string::npos)
        << message;
}

// Counts how often archives are opened while two full walks run over 60 layers. Opening the
// package anew for each layer would give the same contents but far more opens.
TEST(Toolpath3MFXReader, AWalkOverTheLayersOpensThePackageOnceOnEachThreadAtMost)
{
    for (const unsigned nThreads : {1u, 3u}) {
        SCOPED_TRACE(nThreads);
        Fixture fixture;
        fixture.SetThreads(nThreads);
        Package package = Layers(60);
        package.Write(fixture.packagePath);
        // The counter is read after the package is written, so only opens made from the read
        // onwards are counted.
        int opens = TVX::Testing::ZipArchiveOpens();
        fixture.file->ReadFile(fixture.packagePath, false);
        for (int pass = 0; pass < 2; ++pass) {
            std::size_t nSequences = 0;
            for (auto* pLayer : fixture.Path().GetLayers()) {
                // Loads the layer and releases it at the end of the loop body, so the second pass
                // has to load every layer again. Layer 58, checked afterwards, has a hatch in its
                // part (58 % 5 is 3), so finding it without sequences proves the release.
                const LayerLoadedInScope loaded(*fixture.file, *pLayer);
                nSequences += pLayer->GetSequences().size();
            }
            // Every fifth layer is empty; the others hold one hatch.
            EXPECT_EQ(nSequences, 48u) << pass;
            EXPECT_LE(TVX::Testing::ZipArchiveOpens() - opens, static_cast<int>(nThreads)) << pass;
            // The baseline moves forward, so each pass gets its own allowance of one open per
            // thread.
            opens = TVX::Testing::ZipArchiveOpens();
        }
        // The walk leaves each layer as it found it.
        EXPECT_TRUE(fixture.Layer(58).GetSequences().empty());
        // The package itself stays open for the file object's life.
        EXPECT_TRUE(fixture.file->GetReader()->IsFileOpen());
    }
}

// 2000 layers name one part of 20000 hatches. As one segment the part makes a single sequence per
// layer and must be read; as 20000 segments it would make 2000 * 20000 = 40000000 sequences and
// must be refused before they are built.
TEST(Toolpath3MFXReader, ThousandsOfLayersNamingOneLargePartAreReadOrRefusedQuickly)
{
    struct Case {
        const char* name;
        bool bOneSegment;  // else one segment for each hatch
        const char* refusal;
    };
    for (const Case& c : {Case{"one segment of 20,000 hatches", true, nullptr},
                          Case{"20,000 segments", false, "the 2000 layers that name it would make 40000000 sequences"}}) {
        SCOPED_TRACE(c.name);
        std::string hatches;
        for (int n = 0; n < 20000; ++n) {
            // 7919 has no factor in common with 100000, so the 20000 y values are all different
            // and jump about instead of rising. The largest product, about 158 million, still fits
            // an int.
            const std::string y = std::to_string((n * 7919) % 100000);
            const std::string hatch = "<hatch x1=\"" + std::to_string(n) + "\" y1=\"" + y + "\" x2=\"" +
                                      std::to_string(n * 31 % 99991) + "\" y2=\"" + y + "\"/>\n";
            hatches += c.bOneSegment ? hatch : Hatch(hatch);
        }
        Fixture fixture;
        Package package;
        const std::string part = LayerPart(c.bOneSegment ? Hatch(hatches) : hatches);
        package.layers.clear();
        // Only the first entry carries the content of the part; the others name the same path and
        // leave the content empty.
        for (int n = 0; n < 2000; ++n) {
            package.layers.push_back({std::to_string(n + 1), n == 0 ? part : "", true, "Toolpath/Layers/one.xml"});
        }
        package.Write(fixture.packagePath);
        // The clock starts after the package is built and written, so only the reading counts
        // against the limit.
        const auto start = std::chrono::steady_clock::now();
        // A walk without points, as the inspector's.
        const std::string message = ErrorOf([&] {
            fixture.file->ReadFile(fixture.packagePath, false);
            // Builds the sequences without their points for all layers. The refusal has to come
            // from this step too, not just from a load of coordinates.
            for (auto* pLayer : fixture.Path().GetLayers()) fixture.Path().Load3DPoints(pLayer);
        });
        EXPECT_LT(std::chrono::steady_clock::now() - start, Sanitized::Bound(std::chrono::seconds(1)));
        if (c.refusal) {
            EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
            // Asked again, it is refused again.
            const std::string again = ErrorOf([&] { fixture.Path().Load3DPoints(&fixture.Layer(1)); });
            EXPECT_NE(again.find(c.refusal), std::string::npos) << again;
            // The whole-job load takes another way through the reader and must refuse the part for
            // the same reason.
            EXPECT_NE(ErrorOf([&] { fixture.file->ReadFile(fixture.packagePath, true); }).find(c.refusal), std::string::npos);
        } else {
            EXPECT_EQ(message, "no error");
            // The number of vectors is known although no points were loaded for this layer.
            EXPECT_EQ(fixture.Layer(1999).GetNumberVectors(), 20000u);
        }
    }
}

// Takes the place of the package's default profile. The modifier makes the laser power vary along
// a segment, which a profile with one fixed power cannot express.
constexpr const char* kModulatedProfiles =
    "<tp:toolpathprofile uuid=\"54066b90-8346-402b-8bc9-7d7cfdd54686\" name=\"contour-fill\" laserpower=\"200\" "
    "laserspeed=\"800\"><tp:modifier attribute=\"laserpower\" type=\"linear\" factor=\"f\" minvalue=\"0\" "
    "maxvalue=\"200\"/></tp:toolpathprofile>";

// Without the option to ignore them, modifiers are refused by name of profile and attribute, since
// reading the base power alone would change the job unnoticed.
TEST(Toolpath3MFXReader, RefusesModifiersNamingProfileAndAttribute)
{
    Fixture fixture;
    Package package;
    package.profiles = kModulatedProfiles;
    int code = 0;
    const std::string message = ErrorOf([&] { fixture.Read(package); }, &code);
    EXPECT_EQ(code, 4300113);
    EXPECT_NE(message.find("profile 'contour-fill' modulates its attribute 'laserpower'"), std::string::npos) << message;
    // The refusal comes from the model part, before layers are put on the path. A failing layer
    // part is different: there the layers remain, without sequences.
    EXPECT_EQ(fixture.Path().GetNumberLayers(), 0u);
}

// The hatch also carries f1 and f2, the factor's values at its ends. They must not stop the read
// once modifiers are ignored.
TEST(Toolpath3MFXReader, ReadsBaseValuesWhenModifiersAreIgnored)
{
    Fixture fixture;
    Package package;
    package.profiles = kModulatedProfiles;
    package.layers[0].part = LayerPart(Hatch("<hatch x1=\"0\" y1=\"0\" x2=\"10000\" y2=\"0\" f1=\"0.0\" f2=\"1.0\"/>"));
    // Has to be set before Read, because the decision is taken while the model part is read.
    fixture.Options().SetIgnoreModifiers(true);
    fixture.Read(package);
    EXPECT_DOUBLE_EQ(fixture.Path().GetProfile(0)->GetLaserPower(), 200.0);
    EXPECT_EQ(fixture.XY(0, 0), (std::vector<double>{0, 0, 10, 0}));
    // What was ignored is listed with its attribute, type and factor, so the caller can still see
    // that the base power of 200 is not the whole story.
    EXPECT_EQ(fixture.Options().GetDroppedModifiers(),
              TVX::vector<std::string>{"profile 'contour-fill': laserpower (linear, factor f)"});
}

// One package that must be refused. The change is a plain function pointer, so the lambdas in the
// table can capture nothing and use only the namespace's helpers.
struct Refusal {
    const char* name;
    void (*change)(Package&);
    const char* message;  // a part of the message
};

// The line that the laser, kind and loss cases have in common; it reads as {0, 0, 10, 0} at the
// default factor.
const std::string kLine = "<hatch x1=\"0\" y1=\"0\" x2=\"10000\" y2=\"0\"/>";

/// <tp:lasersources> holding sources, with further attributes (" default=...").
std::string Lasers(const std::string& sources, const std::string& attributes = "")
{
    // The attributes are appended straight after the element name, so the text has to begin with a
    // space. The same holds for Laser, ProfileWith and SegmentWith.
    return "<tp:lasersources" + attributes + ">" + sources + "</tp:lasersources>\n";
}

std::string Laser(int index, const std::string& attributes = "")
{
    // The index is used in the name as well, so Laser(2) is called "Laser 2". The attributes are
    // placed last and usually give the bounds.
    const std::string text = std::to_string(index);
    return "<tp:lasersource index=\"" + text + "\" name=\"Laser " + text + "\"" + attributes + "/>";
}

constexpr const char* kSecondProfileUuid = "64066b90-8346-402b-8bc9-7d7cfdd54686";

/// A second toolpath profile "Second" on laserindex, declared by layer
/// parts as profile 2.
std::string SecondProfile(const std::string& laserIndex)
{
    // The laser index is passed as text and goes into the attribute unchanged. The uuid must be
    // the one BothProfiles declares, or a layer could not find this profile.
    return std::string("<tp:toolpathprofile uuid=\"") + kSecondProfileUuid + "\" name=\"Second\" laserpower=\"100\" laserindex=\"" +
           laserIndex + "\"/>";
}

std::string BothProfiles()
{
    // Gives a layer part the local ids 1 and 2 for the default and the second profile, so that a
    // segment can choose between them by profileid.
    return std::string("<profile id=\"1\" uuid=\"") + ExtensionPackage::kProfileUuid + "\"/><profile id=\"2\" uuid=\"" +
           kSecondProfileUuid + "\"/>";
}

/// The default profile with further attributes.
void ProfileWith(Package& package, const std::string& attributes)
{
    package.profiles.insert(package.profiles.size() - 2, attributes);
}

/// The only layer's only segment with further attributes.
void SegmentWith(Package& package, const std::string& attributes)
{
    package.layers[0].part = LayerPart(Hatch(kLine, "1", attributes));
}

/// Two lasers, 1 the default, and a sync group of both.
void TwoLasers(Package& package)
{
    package.laserSources = Lasers(Laser(1) + Laser(2) + "<tp:syncgroup id=\"1\" lasers=\"1 2\"/>", " default=\"1\"");
}

// Builds entities that each repeat the one before ten times: a0 has 3 characters, a1 has 30, and
// a9 would expand to 3 * 10^9. The text itself stays small.
std::string EntityBomb()
{
    // The declarations name the root element layer, since the text is put in front of a layer
    // part. The reader must stop at the declaration, before an entity is expanded.
    std::string declarations = "<!DOCTYPE layer [<!ENTITY a0 \"lol\">";
    for (int n = 1; n < 10; ++n) {
        const std::string previous = "&a" + std::to_string(n - 1) + ";";
        std::string tenfold;
        for (int k = 0; k < 10; ++k) tenfold += previous;
        declarations += "<!ENTITY a" + std::to_string(n) + " \"" + tenfold + "\">";
    }
    return declarations + "]>";
}

const Refusal kRefusals[] = {
    {"NonPlanarResource", [](Package& p) { p.resourceAttributes += " toolpathtype=\"3axis\""; },
     "the toolpath resource 1 is of type '3axis'; only planar toolpaths are read"},
    {"NonPlanarSegment",
     [](Package& p) {
         // The layer part is written with a three-dimensional segment type while the resource
         // stays planar, so the refusal has to come from the segment.
         p.layers[0].part = LayerPart("<segment type=\"polyline3d\" profileid=\"1\" partid=\"1\"><point3d x=\"0\" y=\"0\" "
                                      "z=\"0\"/></segment>");
     },
     "layer00001.xml, line 6: the segment type 'polyline3d' is not planar"},
    {"UnknownSegmentType",
     [](Package& p) { p.layers[0].part = LayerPart("<segment type=\"arc\" profileid=\"1\" partid=\"1\"/>"); },
     "the segment type 'arc' is not one the library reads"},
    {"UndeclaredProfileId", [](Package& p) { p.layers[0].part = LayerPart(Hatch("<hatch x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\"/>", "2")); },
     "the segment's profileid 2 is not declared by the layer"},
    {"UndeclaredPartId",
     [](Package& p) {
         // The profile id is valid and only the part id is undeclared, so the message must be
         // about the part.
         p.layers[0].part = LayerPart("<segment type=\"hatch\" profileid=\"1\" partid=\"9\"><hatch x1=\"0\" y1=\"0\" "
                                      "x2=\"1\" y2=\"0\"/></segment>");
     },
     "the segment's partid 9 is not declared by the layer"},
    {"ProfileUuidTheToolpathLacks",
     [](Package& p) {
         // The segment's profileid 1 is declared by the layer, but the declaration leads to a uuid
         // that no profile of the model has. The error therefore names the uuid and not the
         // segment.
         p.layers[0].part = LayerPart(Hatch("<hatch x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\"/>"), ExtensionPackage::kToolpathNamespace,
                                      "<profile id=\"1\" uuid=\"00000000-0000-0000-0000-000000000000\"/>");
     },
     "layer profile 1 names the profile 00000000-0000-0000-0000-000000000000, which the toolpath does not declare"},
    {"BinaryEncodingRequired",
     [](Package& p) {
         // The prefix is declared, so the message can give the extension's namespace. In the next
         // case q is not declared and only the prefix can be named.
         p.rootAttributes = "xmlns:bin=\"http://schemas.3mf.io/3dmanufacturing/binary/2023/05\" requiredextensions=\"p tp bin\"";
     },
     "requires the extension http://schemas.3mf.io/3dmanufacturing/binary/2023/05 (prefix 'bin'), which the library "
     "does not read"},
    {"UndeclaredRequiredPrefix", [](Package& p) { p.rootAttributes = "requiredextensions=\"p tp q\""; },
     "requires the extension of prefix 'q', which it does not declare"},
    {"LayerPartMissing", [](Package& p) { p.layers[0].bStored = false; },
     "the package holds no part /Toolpath/Layers/layer00001.xml for toolpath layer 1"},
    {"LayerWithoutRelationship", [](Package& p) { p.layers[0].bRelated = false; },
     "toolpath layer 1 names the part /Toolpath/Layers/layer00001.xml, which the model part does not relate as a "
     "toolpath layer"},
    {"BuildNamesAnAbsentToolpath", [](Package& p) { p.buildAttributes = "tp:toolpathid=\"5\""; },
     "its build names the toolpath resource 5, which the model does not hold"},
    {"FallingHeights",
     [](Package& p) { p.layers = {{"50", p.layers[0].part}, {"40", p.layers[0].part}}; },
     "the ztop 40 of toolpath layer 2 lies below 50"},
    {"EntityDeclarationsInALayer", [](Package& p) { p.layers[0].part = EntityBomb() + LayerPart(Hatch("&a9;")); },
     "a document type declaration is not allowed"},
    {"DocumentTypeInTheModel",
     [](Package& p) { p.modelDocumentType = "<!DOCTYPE model [<!ENTITY unit \"millimeter\">]>\n"; },
     "3dmodel.model, line 2: a document type declaration is not allowed"},
    {"LoopOfTwoPoints",
     [](Package& p) {
         // Two points enclose nothing: closed, they would run along one line and back, so a loop
         // needs three.
         p.layers[0].part = LayerPart("<segment type=\"loop\" profileid=\"1\" partid=\"1\"><point x=\"0\" y=\"0\"/>"
                                      "<point x=\"1\" y=\"0\"/></segment>");
     },
     "a loop segment needs at least 3 point elements, this one has 2"},
    {"CoordinateNotAnInteger",
     [](Package& p) { p.layers[0].part = LayerPart(Hatch("<hatch x1=\"0.5\" y1=\"0\" x2=\"1\" y2=\"0\"/>")); },
     "the hatch's x1 '0.5' is not an integer"},
    {"HatchHoldingPoints",
     [](Package& p) { p.layers[0].part = LayerPart(Hatch("<point x=\"0\" y=\"0\"/>")); },
     "a hatch segment holds a point element"},
    {"UnitFactorNotPositive", [](Package& p) { p.resourceAttributes = "id=\"1\" uuid=\"x\" unitfactor=\"0\""; },
     "the toolpath resource's unitfactor '0' is not a positive number"},
    {"PartThatExpandsBeyondItsSize",
     [](Package& p) { p.layers[0].part = LayerPart(std::string(16 << 20, ' ')); },
     "more than the"},
    {"SignedTwice", [](Package& p) { p.layers[0].part = LayerPart(Hatch("<hatch x1=\"+-1\" y1=\"0\" x2=\"1\" y2=\"0\"/>")); },
     "the hatch's x1 '+-1' is not an integer"},
    // Heights and coordinates the unit factor takes beyond a float.
    {"HeightsBeyondAFloat", [](Package& p) { p.resourceAttributes = "id=\"1\" uuid=\"x\" unitfactor=\"1e300\""; },
     "3dmodel.model: the ztop 50 of toolpath layer 1 comes to 5e+301 at the unitfactor 1e+300, beyond the finite heights"},
    {"CoordinatesBeyondAFloat",
     [](Package& p) {
         // At 1e30 the y of -2000000000 becomes -2e39, beyond the largest float of about 3.4e38.
         p.resourceAttributes = "id=\"1\" uuid=\"x\" unitfactor=\"1e30\"";
         // The ztop is 0 so that the height stays 0 at this factor. With the default ztop of 50 it
         // would be 5e31, still within a float, but here the coordinate is the only large value.
         p.layers = {{"0", LayerPart(Hatch("<hatch x1=\"0\" y1=\"-2000000000\" x2=\"1\" y2=\"0\"/>"))}};
     },
     "layer00001.xml, line 6: the hatch's y1 -2000000000 comes to -2e+39 at the toolpath's unitfactor, beyond the finite "
     "coordinates"},
    // The laser sources' conformance: refused whatever the options.
    {"DefaultNamingNoLaser", [](Package& p) { p.laserSources = Lasers(Laser(1), " default=\"2\""); },
     "3dmodel.model, line 5: the lasersources default 2 names no declared lasersource"},
    {"ProfileLaserNamingNoLaser",
     [](Package& p) {
         p.laserSources = Lasers(Laser(1));
         // The profile's laser is checked against the declared ones while the model is read, so
         // the message points into the model part and not into a layer.
         ProfileWith(p, " laserindex=\"2\"");
     },
     "3dmodel.model, line 6: the laserindex 2 of the toolpath profile 'Default' names no declared lasersource"},
    {"SegmentLaserNamingNoLaser",
     [](Package& p) {
         TwoLasers(p);
         // Lasers 1 and 2 are declared and 3 is not. Naming an undeclared laser is an error of the
         // package itself, so ignoring lasers would not help.
         SegmentWith(p, " laserindex=\"3\"");
     },
     "layer00001.xml, line 6: the laserindex 3 of the segment names no declared lasersource"},
    {"LaserSyncNamingNoGroup",
     [](Package& p) {
         TwoLasers(p);
         // TwoLasers declares one sync group with the id 1; the number 2 exists as a laser but not
         // as a group.
         SegmentWith(p, " lasersync=\"2\"");
     },
     "layer00001.xml, line 6: the segment's lasersync 2 names no declared syncgroup"},
    {"SyncGroupNamingNoLaser",
     [](Package& p) { p.laserSources = Lasers(Laser(1) + Laser(2) + "<tp:syncgroup id=\"1\" lasers=\"1 5\"/>"); },
     "syncgroup 1 names the laser 5, which the lasersources do not declare"},
    {"LaserSyncWithoutLaserSources", [](Package& p) { SegmentWith(p, " lasersync=\"1\""); },
     "layer00001.xml, line 6: the segment's lasersync 1 names a sync group, but the toolpath declares no lasersources"},
    {"PartialBounds", [](Package& p) { p.laserSources = Lasers(Laser(1, " minx=\"0\" maxx=\"100\" maxy=\"100\"")); },
     "lasersource 1 gives minx, maxx, maxy of its scan field bounds but not miny: they are given all or none"},
    {"PartialCentre", [](Package& p) { p.laserSources = Lasers(Laser(1, " centery=\"50\"")); },
     "lasersource 1 gives centery of its optical centre but not centerx"},
    {"CornerRadiusOverHalfTheShorterSide",
     [](Package& p) { p.laserSources = Lasers(Laser(1, " minx=\"0\" maxx=\"100\" miny=\"0\" maxy=\"60\" cornerradius=\"31\"")); },
     "lasersource 1's cornerradius 31 is over half the field's shorter side 60"},
    {"CornerRadiusNotAboveZero",
     [](Package& p) { p.laserSources = Lasers(Laser(1, " minx=\"0\" maxx=\"100\" miny=\"0\" maxy=\"60\" cornerradius=\"0\"")); },
     "lasersource 1's cornerradius '0' is not an integer from 1 to 2147483647"},
    {"CornerRadiusWithoutBounds", [](Package& p) { p.laserSources = Lasers(Laser(1, " cornerradius=\"5\"")); },
     "lasersource 1 gives a cornerradius without its scan field bounds"},
    {"MaxXBelowMinX", [](Package& p) { p.laserSources = Lasers(Laser(1, " minx=\"10\" maxx=\"5\" miny=\"0\" maxy=\"60\"")); },
     "lasersource 1's maxx 5 lies below its minx 10"},
    {"MaxYBelowMinY", [](Package& p) { p.laserSources = Lasers(Laser(1, " minx=\"0\" maxx=\"5\" miny=\"0\" maxy=\"-1\"")); },
     "lasersource 1's maxy -1 lies below its miny 0"},
    {"LaserIndexTwice", [](Package& p) { p.laserSources = Lasers(Laser(1) + Laser(2) + Laser(1)); },
     "the lasersource index 1 is declared twice"},
    {"SyncGroupIdTwice",
     [](Package& p) {
         // Both groups are valid by themselves and name a declared laser, so the repeated id is
         // the only reason to refuse.
         p.laserSources = Lasers(Laser(1) + "<tp:syncgroup id=\"1\" lasers=\"1\"/><tp:syncgroup id=\"1\" lasers=\"1\"/>");
     },
     "the syncgroup id 1 is declared twice"},
    {"EmptyLaserSources", [](Package& p) { p.laserSources = "<tp:lasersources default=\"0\"/>\n"; },
     "the lasersources declare no lasersource"},
    {"LaserSourcesTwice", [](Package& p) { p.laserSources = Lasers(Laser(1)) + Lasers(Laser(2)); },
     "the toolpath resource declares its lasersources twice"},
    {"SyncGroupOfNoLaser", [](Package& p) { p.laserSources = Lasers(Laser(1) + "<tp:syncgroup id=\"1\" lasers=\" \"/>"); },
     "syncgroup 1 names no laser"},
    {"ProfileLaserWithoutLaserSources", [](Package& p) { ProfileWith(p, " laserindex=\"1\""); },
     "the laserindex 1 of the toolpath profile 'Default' names a laser, but the toolpath declares no lasersources: its "
     "single laser is 0"},
    {"SegmentLasersWithoutLaserSources", [](Package& p) { SegmentWith(p, " laserindex=\"2\""); },
     "layer00001.xml, line 6: the laserindex 2 of the segment names a laser, but the toolpath declares no lasersources"},
    {"ModifierOfTheLaserIndex",
     [](Package& p) {
         // The default profile's text ends in "/>". Replacing those two characters turns it into
         // an element that can hold the modifier.
         p.profiles.replace(p.profiles.size() - 2, 2, "><tp:modifier attribute=\"laserindex\" type=\"constant\" factor=\"e\"/>"
                                                      "</tp:toolpathprofile>");
     },
     "the toolpath profile 'Default' has a modifier of its laserindex"},
    // Lasers the toolpath cannot hold: refused unless ignored.
    {"ProfileOnAnotherLaser",
     [](Package& p) {
         TwoLasers(p);
         // The profile's declaration is enough for the refusal, whether or not a segment uses it.
         p.profiles += SecondProfile("2");
     },
     "3dmodel.model: the toolpath profile 'Second' is for laser 2, which the toolpath cannot hold (it takes no laser but "
     "the default, laser 1); read with lasers ignored"},
    {"SegmentOnAnotherLaser",
     [](Package& p) {
         TwoLasers(p);
         // The first segment names no laser and stays on the default; the second, one line further
         // down, is the one refused. This checks that the line given is that of the segment at
         // fault.
         p.layers.push_back({"80", LayerPart(Hatch(kLine) + Hatch(kLine, "1", " laserindex=\"2\""))});
     },
     "layer00002.xml, line 7: the segment's laserindex puts it on laser 2, which the toolpath cannot hold (it takes no "
     "laser but the default, laser 1)"},
    {"SegmentOnALaserWithoutDefault",
     [](Package& p) {
         // With two lasers and no default there is none the toolpath could be assumed to use, so
         // laser 1 is refused as well. With a single laser it is accepted, as
         // OneLaserWithoutDefault shows.
         p.laserSources = Lasers(Laser(1) + Laser(2));
         SegmentWith(p, " laserindex=\"1\"");
     },
     "the segment's laserindex puts it on laser 1, which the toolpath cannot hold (it takes no laser but the default, "
     "and the lasersources name none)"},
};

class Toolpath3MFXRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(Toolpath3MFXRefusal, IsRefusedQuicklyWithWhatAndWhere)
{
    const Refusal& refusal = GetParam();
    Fixture fixture;
    Package package;
    // The change is applied before the package is written, so an error in it would show as a
    // missing refusal and not as a crash of the reader.
    refusal.change(package);
    package.Write(fixture.packagePath);
    const auto start = std::chrono::steady_clock::now();
    int code = 0;
    // Loads the whole job, because faults in a layer part show only when that part is read.
    const std::string message = ErrorOf([&] { fixture.file->ReadFile(fixture.packagePath, true); }, &code);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The code starts at 0, so a package read without error fails here, with "no error" as the
    // message.
    EXPECT_EQ(code, 4300113) << message;
    EXPECT_NE(message.find(refusal.message), std::string::npos) << message;
    EXPECT_NE(message.find("Cannot read"), std::string::npos) << message;
    EXPECT_LT(elapsed, Sanitized::Bound(std::chrono::seconds(1)));
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Packages, Toolpath3MFXRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// The counterpart of Refusal: a package close to a refused one that must be read without an option
// being set.
struct Conforming {
    const char* name;
    void (*change)(Package&);
};

// These cases mark the accepted side of the limits. A field from -30 to 30 is 60 high, so a corner
// radius of 30 is exactly half the shorter side and allowed, while 31 is refused above.
const Conforming kConforming[] = {
    {"OneLaserAsDefault",
     [](Package& p) {
         // Index 0 is a valid laser when it is declared, and the profile names it as the default
         // does.
         p.laserSources = Lasers(Laser(0, " minx=\"0\" maxx=\"100000\" miny=\"0\" maxy=\"100000\""), " default=\"0\"");
         ProfileWith(p, " laserindex=\"0\"");
     }},
    {"OneLaserWithoutDefault",
     [](Package& p) {
         // A single declared laser is the one the toolpath uses, even though no default is given
         // and its index is 5.
         p.laserSources = Lasers(Laser(5));
         SegmentWith(p, " laserindex=\"5\"");
     }},
    {"LaserZeroWithoutLaserSources",
     [](Package& p) {
         // A toolpath without lasersources has one laser, 0, so naming 0 is allowed where 1 is
         // refused.
         ProfileWith(p, " laserindex=\"0\"");
         SegmentWith(p, " laserindex=\"0\"");
     }},
    {"WhitespaceAroundNumbers",
     [](Package& p) {
         // Numbers may have white space around them, here in ids, the unit factor, the ztop,
         // powers, speeds and coordinates.
         p.resourceAttributes = "id=\" 1 \" uuid=\"x\" unitfactor=\" 0.001 \"";
         p.layers[0].zTop = " 50 ";
         // Tab, line feed and carriage return are written as character references, because XML
         // turns the bare characters into spaces within attribute values. This way the number
         // parser really sees them.
         p.profiles = std::string("<tp:toolpathprofile uuid=\"") + ExtensionPackage::kProfileUuid +
                      "\" name=\"Default\" laserpower=\"&#9;200.0&#10;\" laserspeed=\"1000.0&#13;\" laserindex=\" 1\"/>";
         p.laserSources = Lasers(Laser(1, " minx=\" 0\" maxx=\"100 \" miny=\"0\" maxy=\"100\""), " default=\" 1 \"");
         // A single plus sign is accepted, as in "+0", while "+-1" is refused.
         p.layers[0].part = LayerPart(Hatch("<hatch x1=\" 0\" y1=\"+0\" x2=\"&#9;10000 \" y2=\"0&#10;\"/>", " 1 ", " laserindex=\"1 \""));
     }},
    {"CornerRadiusOfHalfTheShorterSide",
     [](Package& p) { p.laserSources = Lasers(Laser(1, " minx=\"0\" maxx=\"100\" miny=\"-30\" maxy=\"30\" cornerradius=\"30\"")); }},
    {"LasersDeclaredButOnlyTheDefaultUsed",
     [](Package& p) {
         // Three lasers are declared, but the profile and the segment stay on the default 2, so
         // nothing has to be dropped. The list in the sync group has two spaces in one place and
         // must still split into 1, 2 and 3.
         p.laserSources = Lasers(Laser(1) + Laser(2) + Laser(3) + "<tp:syncgroup id=\"4\" lasers=\"1 2  3\"/>", " default=\"2\"");
         ProfileWith(p, " laserindex=\"2\"");
         SegmentWith(p, " laserindex=\"2\" lasersync=\"4\"");
     }},
};

class Toolpath3MFXConforming : public ::testing::TestWithParam<Conforming> {};

// The expected values are those of the unchanged default package, so each change must leave the
// hatch, the height and the power as they were.
TEST_P(Toolpath3MFXConforming, IsReadWithNothingDropped)
{
    Fixture fixture;
    Package package;
    GetParam().change(package);
    fixture.Read(package);
    EXPECT_EQ(fixture.XY(0, 0), (std::vector<double>{0, 0, 10, 0}));
    EXPECT_DOUBLE_EQ(fixture.Layer(0).GetZ(), 0.05);
    EXPECT_DOUBLE_EQ(fixture.Path().GetProfile(0)->GetLaserPower(), 200.0);
    // Lasers are not ignored in this test, so the read succeeds because the lasers fit, and the
    // list of dropped ones must be empty.
    EXPECT_TRUE(fixture.Options().GetDroppedLasers().empty());
}

INSTANTIATE_TEST_SUITE_P(Packages, Toolpath3MFXConforming, ::testing::ValuesIn(kConforming),
                         [](const ::testing::TestParamInfo<Conforming>& info) { return std::string(info.param.name); });

/// Lasers 1 (the default) and 2: profile "Second" on laser 2, layer 1 with
/// a segment on each laser by its own index and one on 2 by its profile,
/// layer 2 with one on the default.
Package MultiLaserJob()
{
    // A segment's own laserindex goes before its profile's. In layer 1 the second segment is on
    // laser 2 by its index and the third by profile 2, which makes two. In layer 2 the segment
    // uses profile 2 but names laser 1, so it is on the default.
    Package package;
    TwoLasers(package);
    package.profiles += SecondProfile("2");
    const std::string declared = BothProfiles();
    package.layers = {
        {"50", LayerPart(Hatch(kLine, "1", " laserindex=\"1\"") + Hatch(kLine, "1", " laserindex=\"2\" lasersync=\"1\"") +
                             Hatch(kLine, "2"),
                         ExtensionPackage::kToolpathNamespace, declared)},
        {"80", LayerPart(Hatch(kLine, "2", " laserindex=\"1\""), ExtensionPackage::kToolpathNamespace, declared)},
    };
    return package;
}

// Without the option this job is refused, since both the second profile and two segments are on a
// laser other than the default.
TEST(Toolpath3MFXReader, ReadsAMultiLaserJobWithItsLaserAssignmentDroppedWhenLasersAreIgnored)
{
    Fixture fixture;
    fixture.Options().SetIgnoreLasers(true);
    EXPECT_TRUE(fixture.Options().GetIgnoreLasers());
    fixture.Read(MultiLaserJob());
    ASSERT_EQ(fixture.Layer(0).GetSequences().size(), 3u);
    for (std::size_t n = 0; n < 3; ++n) EXPECT_EQ(fixture.XY(0, n), (std::vector<double>{0, 0, 10, 0})) << n;
    // Only the laser is dropped: the third segment keeps the second profile with its own power.
    EXPECT_EQ(fixture.Layer(0).GetSequences()[2]->GetProfile(), fixture.Path().GetProfile(1));
    // The profile is listed by itself and the segments are counted by layer part and laser. Layer
    // 2 does not appear, because its segment overrides the profile's laser.
    EXPECT_EQ(fixture.Options().GetDroppedLasers(),
              (TVX::vector<std::string>{"profile 'Second': laser 2", "/Toolpath/Layers/layer00001.xml: 2 segments on laser 2"}));
}

// Profiles are known once the model is read, but the segments' lasers only when their part is, so
// the list grows with the layers loaded.
TEST(Toolpath3MFXReader, ListsTheSegmentsLasersDroppedAsTheirLayersAreLoaded)
{
    Fixture fixture;
    fixture.Options().SetIgnoreLasers(true);
    Package package = MultiLaserJob();
    // Swaps the contents but not the heights, so that layer 1 now has only the segment on the
    // default laser and loading it must add nothing.
    std::swap(package.layers[0].part, package.layers[1].part);
    fixture.Read(package, false);
    const TVX::vector<std::string> profileOnly{"profile 'Second': laser 2"};
    EXPECT_EQ(fixture.Options().GetDroppedLasers(), profileOnly);
    fixture.file->Load3DPoints(&fixture.Layer(0));
    EXPECT_EQ(fixture.Options().GetDroppedLasers(), profileOnly);
    const TVX::vector<std::string> both{"profile 'Second': laser 2", "/Toolpath/Layers/layer00002.xml: 2 segments on laser 2"};
    // Loads layer 2 twice. The second load parses the same two segments again and must not raise
    // the count to 4 or add a line.
    for (int n = 0; n < 2; ++n) {
        fixture.Layer(1).Unload3DPoints();
        fixture.file->Load3DPoints(&fixture.Layer(1));
        EXPECT_EQ(fixture.Options().GetDroppedLasers(), both) << "load " << n;
    }
}

// The read without layers succeeds, since lasers 1 and 2 are properly declared and the profile is
// on the default. The fault lies in the second layer's part and shows when that is loaded.
TEST(Toolpath3MFXReader, RefusesASegmentOnAnotherLaserWhenItsLayerIsLoaded)
{
    Fixture fixture;
    Package package;
    TwoLasers(package);
    package.layers.push_back({"80", LayerPart(Hatch(kLine, "1", " laserindex=\"2\""))});
    fixture.Read(package, false);
    ASSERT_EQ(fixture.Path().GetNumberLayers(), 2u);
    fixture.file->Load3DPoints(&fixture.Layer(0));
    int code = 0;
    const std::string message = ErrorOf([&] { fixture.file->Load3DPoints(&fixture.Layer(1)); }, &code);
    EXPECT_EQ(code, 4300113);
    EXPECT_NE(message.find("layer00002.xml, line 6: the segment's laserindex puts it on laser 2"), std::string::npos)
        << message;
    EXPECT_TRUE(fixture.Layer(1).GetSequences().empty());
    // Refused segments are not listed as dropped; the list is for what was ignored by choice.
    EXPECT_TRUE(fixture.Options().GetDroppedLasers().empty());
}

// ---------------------------------------------------------------------------
// Kinds, empty layers and what the toolpath cannot hold.

constexpr const char* kKinds = "urn:tvx:tessshared:toolpath-kinds:2027";

/// Kinds declared in the library's namespace: each a list of type strings.
std::string KindsData(const std::vector<std::vector<std::string>>& kinds)
{
    // Segments refer to these kinds by position, counted from 1: the first list is kind 1. One
    // kind may have several type strings.
    std::string text = std::string("<tp:toolpathdata><ts:kinds xmlns:ts=\"") + kKinds + "\">";
    for (const auto& kind : kinds) {
        text += "<ts:kind>";
        for (const auto& type : kind) text += "<ts:type name=\"" + type + "\"/>";
        text += "</ts:kind>";
    }
    return text + "</ts:kinds></tp:toolpathdata>\n";
}

std::string OfKind(const std::string& kind)
{
    // The prefix is declared on the segment itself, so the attribute can be used in a layer part
    // that does not know the namespace. The kind is text so that values that are not numbers can
    // be tried.
    return std::string(" xmlns:ts=\"") + kKinds + "\" ts:kind=\"" + kind + "\"";
}

// The three segments name kind 2, none and kind 1, out of order, so that taking kinds by the order
// of use would be noticed.
TEST(Toolpath3MFXReader, ReadsTheKindsASegmentNamesIntoTheMetadata)
{
    Fixture fixture;
    Package package;
    package.toolpathData = KindsData({{"border"}, {"hatching", "downskin"}});
    package.layers[0].part = LayerPart(Hatch(kLine, "1", OfKind("2")) + Hatch(kLine) + Hatch(kLine, "1", OfKind("1")));
    fixture.Read(package);
    const MetaDataList& metaData = fixture.Path().GetMetaData();
    ASSERT_EQ(metaData.size(), 2u);
    EXPECT_EQ(metaData[1]->GetTypeStrings(), (TypeStrings{"hatching", "downskin"}));
    const SequenceList& sequences = fixture.Layer(0).GetSequences();
    ASSERT_EQ(sequences.size(), 3u);
    // A segment naming no kind is of none.
    EXPECT_EQ(GetMetaDataIndex(sequences[0]), 1u);
    EXPECT_EQ(GetMetaDataIndex(sequences[1]), 2u);
    EXPECT_EQ(GetMetaDataIndex(sequences[2]), 0u);
    // The type string "border" of kind 1 is what makes the sequence a border.
    EXPECT_TRUE(sequences[2]->IsBorder());
    // The kinds stand in the toolpathdata element, whose unknown contents are reported as not
    // carried. Kinds that were read must not be reported.
    EXPECT_TRUE(fixture.Options().GetNotCarried().empty());
}

TEST(Toolpath3MFXReader, RefusesAKindTheToolpathDoesNotDeclare)
{
    // With two kinds declared, 0 lies just below the range and 3 just above it; the others are not
    // numbers or are negative. The message repeats the text as it was written.
    for (const char* kind : {"0", "3", "x", "-1"}) {
        Fixture fixture;
        Package package;
        package.toolpathData = KindsData({{"border"}, {"hatching"}});
        package.layers[0].part = LayerPart(Hatch(kLine, "1", OfKind(kind)));
        int code = 0;
        const std::string message = ErrorOf([&] { fixture.Read(package); }, &code);
        EXPECT_EQ(code, 4300113) << kind;
        EXPECT_NE(message.find(std::string("layer00001.xml, line 6: the segment's kind '") + kind +
                               "' is not one of the 2 kinds the toolpath declares"),
                  std::string::npos)
            << message;
    }
}

// An empty layer may have empty lists or be nothing but its root element. Both must read as a
// layer without sequences instead of failing on the missing segments.
TEST(Toolpath3MFXReader, ReadsALayerPartWithoutSegmentsAsEmpty)
{
    Fixture fixture;
    Package package;
    package.layers.push_back({"80", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<layer xmlns=\"") +
                                        ExtensionPackage::kToolpathNamespace + "\"><parts/><profiles/></layer>\n"});
    package.layers.push_back({"90", std::string("<layer xmlns=\"") + ExtensionPackage::kToolpathNamespace + "\"/>"});
    for (const bool bLoadAll : {true, false}) {
        // The second turn writes the package again and reads it with the same file object, so the
        // layers of the first read are replaced.
        fixture.Read(package, bLoadAll);
        // In the first turn the layers are already loaded, so this also checks that asking again
        // is harmless, even for a layer that has no sequences to mark it as loaded.
        for (std::size_t n : {0u, 1u, 2u}) fixture.file->Load3DPoints(&fixture.Layer(n));
        for (std::size_t n : {1u, 2u}) EXPECT_TRUE(fixture.Layer(n).GetSequences().empty()) << n;
        EXPECT_EQ(fixture.XY(0, 0), (std::vector<double>{0, 0, 10, 0}));
    }
}

// A package with data the toolpath cannot hold, and the full list of lines expected for it. The
// lists are compared whole, so an extra line fails the test as a missing one does.
struct Loss {
    const char* name;
    void (*change)(Package&);
    std::vector<std::string> lines;
};

// Unlike the cases of kRefusals, these packages are read without an option, and the loss is only
// reported. Things are counted where they occur: in Tags, one tag on the segment and one on the
// hatch make 2.
const Loss kLosses[] = {
    {"LaserSources", [](Package& p) { p.laserSources = Lasers(Laser(0) + Laser(1), " default=\"0\""); },
     {"laser sources (<lasersources>): 2 lasers"}},
    {"ToolpathData",
     [](Package& p) { p.toolpathData = "<tp:toolpathdata xmlns:v=\"urn:v\" v:a=\"1\"><v:b><v:c/></v:b></tp:toolpathdata>"; },
     {"toolpath data (<toolpathdata>): 2 elements and attributes"}},
    {"LayerData",
     [](Package& p) {
         // Writes the whole layer part out, because the data element has to stand beside the
         // segments and not within them. Two layers will name this part, yet the report counts 1
         // layer.
         p.layers[0].part = std::string("<layer xmlns=\"") + ExtensionPackage::kToolpathNamespace + "\" xmlns:v=\"urn:v\">" +
                            "<parts><part id=\"1\" uuid=\"" + ExtensionPackage::kPartUuid + "\"/></parts><profiles>" +
                            "<profile id=\"1\" uuid=\"" + ExtensionPackage::kProfileUuid + "\"/></profiles>" +
                            "<data><v:recoat speed=\"2\"/></data><segments>" + Hatch(kLine) + "</segments></layer>";
     },
     {"layer data (<data>): 1 layer"}},
    {"Tags",
     [](Package& p) { p.layers[0].part = LayerPart(Hatch("<hatch x1=\"0\" y1=\"0\" x2=\"10000\" y2=\"0\" tag=\"4\"/>", "1", " tag=\"2\"")); },
     {"tags (tag of segments, points and hatches): 2 tags"}},
    {"TimePredictions", [](Package& p) { SegmentWith(p, " timeprediction=\"10\" jumpprediction=\"3\""); },
     {"time predictions (timeprediction, jumpprediction of segments): 2 predictions"}},
    {"VendorAttributes",
     [](Package& p) {
         // Only v:dose is counted; the declaration of its prefix is not an attribute of a vendor.
         p.layers[0].part = LayerPart(Hatch("<hatch x1=\"0\" y1=\"0\" x2=\"10000\" y2=\"0\" xmlns:v=\"urn:v\" v:dose=\"1\"/>"));
     },
     {"vendor attributes and elements of layers, segments, points and hatches (of other namespaces): 1 one"}},
    {"VendorProfileAttributes", [](Package& p) { ProfileWith(p, " xmlns:v=\"urn:v\" v:a=\"1\" v:b=\"2\""); },
     {"vendor profile attributes (of other namespaces): 2 attributes"}},
    {"ProfileValues", [](Package& p) { ProfileWith(p, " jumpspeed=\"3000\" laserfocus=\"1\" prewaittime=\"2\" depositionspeed=\"4\""); },
     {"jumpspeed of profiles: 1 profile", "laserfocus of profiles: 1 profile",
      "wait times (prewaittime, postwaittime) of profiles: 1 attribute",
      "deposition values (depositionspeed, beadwidth, beadheight) of profiles: 1 attribute"}},
    {"ProfileWithoutPower",
     [](Package& p) {
         // The profile has neither power nor speed, and only the missing power is expected in the
         // report.
         p.profiles = std::string("<tp:toolpathprofile uuid=\"") + ExtensionPackage::kProfileUuid + "\" name=\"Default\"/>";
     },
     {"profiles without laserpower, read with a laser power of 0: 1 profile"}},
};

class Toolpath3MFXLoss : public ::testing::TestWithParam<Loss> {};

// Each case runs with layers loaded one by one and again with the whole job, and both must report
// the same lines.
TEST_P(Toolpath3MFXLoss, IsNamedOnceAsItsLayersAreLoaded)
{
    const Loss& loss = GetParam();
    Package package;
    loss.change(package);
    // A second layer naming the same part, loaded twice: counted once.
    package.layers.push_back({"80", "", true, Package::LayerName(0)});
    Fixture fixture;
    // Reads without layers, so losses within a layer part can enter the list only through the
    // loads below.
    fixture.Read(package, false);
    for (int n = 0; n < 2; ++n) {
        for (std::size_t nLayer : {0u, 1u}) {
            fixture.file->Load3DPoints(&fixture.Layer(nLayer));
            // Unloading makes the next turn load the layer again. With two layers on one part and
            // two turns the part is asked for four times and must still be counted once.
            fixture.Layer(nLayer).Unload3DPoints();
        }
    }
    const TVX::vector<std::string> lines = fixture.Options().GetNotCarried();
    // The interface returns its own vector type, so the lines are copied into a std::vector to be
    // compared.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), loss.lines);
    // A second file object, so nothing counted by the first can add to the whole-job result.
    Fixture whole;
    whole.Read(package, true);
    const TVX::vector<std::string> wholeLines = whole.Options().GetNotCarried();
    EXPECT_EQ(std::vector<std::string>(wholeLines.begin(), wholeLines.end()), loss.lines);
}

INSTANTIATE_TEST_SUITE_P(Packages, Toolpath3MFXLoss, ::testing::ValuesIn(kLosses),
                         [](const ::testing::TestParamInfo<Loss>& info) { return std::string(info.param.name); });

} // namespace
