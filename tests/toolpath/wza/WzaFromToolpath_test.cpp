/*
 * Writes toolpaths made in memory out as WZA jobs through WriteWzaFromToolpath and checks each job
 * by reading it back from disk. LayersAt builds the content, Source serves it as a lazily read
 * foreign file, and WrittenJob joins writing and reading where only the result matters. The layer
 * heights decide what happens: they must be whole multiples of one slice height, and a skipped
 * multiple becomes an empty layer. Tests that keep their Source also check that its layers,
 * indices and points survive a write, whether it succeeds, is refused or fails.
 */
#include "Mfg_AM_Shared_WzaFromToolpath.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Mfg_AM_Shared_IToolpathFileWza.h"
#include "Mfg_AM_Shared_Toolpath3MFX.h"
#include "TestSupport.h"
#include "ToolpathFixtures.h"
#include "quorv/Memory.h"

using namespace TVX::Mfg::AM::Shared;
using namespace ToolpathFixtures;
using TestSupport::ExpectPlatformError;
using TestSupport::ScratchDirectory;
using TVX::Memory::CppMemory;

namespace {

/// A hatch of two vectors and a polyline of two vectors, one layer each, at
/// the given heights (the first layer holds the hatch, the last the line).
Content LayersAt(const std::vector<double>& heights)
{
    Content content;
    // Each profile is speed, laser power and diameter. The hatch takes the second one and the
    // polyline the first, so a mix-up shows in the speeds read back.
    content.profiles = {{700.0, 150.0, 0.1}, {1250.0, 300.0, 0.08}};
    content.metaData = {{"hatching"}, {"border"}};
    // The thickness is 0.03 whatever the height. It decides the slice height only when a single
    // layer leaves no rise between heights to take it from.
    for (const double z : heights) content.layers.push_back({z, 0.03, {}});
    if (!content.layers.empty()) content.layers.front().sequences = {{{0, 0, 1, 0, 1, 1, 0, 1}, true, 1, 0}};
    // With one layer, front and back are the same, so the size check keeps the hatch from being
    // overwritten. Layers between the first and the last have no sequences.
    if (content.layers.size() > 1) content.layers.back().sequences = {{{0.1, 0.2, 2.5, 0.3, 2.25, 2.125}, false, 0, 1}};
    return content;
}

/// A foreign toolpath file read lazily: sequences and points on demand.
struct Source {
    // log and behaviour are declared before file, so they are destroyed after the FakeFile that
    // was built with them.
    ReaderLog log;
    ReaderBehaviour behaviour;
    std::unique_ptr<FakeFile> file;

    explicit Source(const Content& content)
    {
        behaviour.bLazySequences = true;
        file.reset(new FakeFile(content, behaviour, log));
        // Opened without loading points, so a write has to fetch them itself. The name given here
        // is the one the refusal messages quote.
        file->ReadFile("source.fake", false);
    }
    IToolPath& Path() { return *file->GetPath(); }
};

std::unique_ptr<IToolpathFile> ReadJob(const std::string& path)
{
    std::unique_ptr<IToolpathFile> job(CreateTrumpfWzaFile());
    job->ReadFile(path, true);
    return job;
}

/// The job written from a foreign toolpath of content, read back whole.
std::unique_ptr<IToolpathFile> WrittenJob(const Content& content, const std::string& jobName)
{
    ScratchDirectory scratch;
    Source source(content);
    WriteWzaFromToolpath(*source.file, jobName, scratch.File("job.wza"));
    // Reading with all points loaded matters here: scratch ends with this function, and the
    // returned job must not need its file afterwards.
    return ReadJob(scratch.File("job.wza"));
}

// WZA coordinates are singles. 0.1 read back from a single differs from the double 0.1, so both
// sides are narrowed before an exact comparison.
float Narrowed(double value) { return static_cast<float>(value); }

} // namespace

TEST(WzaFromToolpath, ForeignToolpathGetsTheDefaultHeader)
{
    std::unique_ptr<IToolpathFile> job = WrittenJob(LayersAt({0.03, 0.06, 0.09}), "bracket");
    EXPECT_EQ(job->GetJobName().str(), "bracket");
    EXPECT_EQ(job->GetHeaderValue(), 1.0);
    // Not passed in by the test: the slice height is worked out from the even rise of 0.03 between
    // the layers.
    EXPECT_EQ(job->GetSliceHeight(), 0.03f);
    EXPECT_TRUE(job->GetPath()->UseMetricUnitSystem());
    auto* pWza = dynamic_cast<IToolpathFileWza*>(job.get());
    ASSERT_NE(pWza, nullptr);
    EXPECT_FALSE(pWza->GetMachineName().empty()) << "the writer fills its default machine";
}

TEST(WzaFromToolpath, LayersProfilesRecordsAndPointsReadBackToSingles)
{
    std::unique_ptr<IToolpathFile> job = WrittenJob(LayersAt({0.03, 0.06, 0.09}), "job");
    IToolPath& path = *job->GetPath();
    ASSERT_EQ(path.GetNumberLayers(), 3u);
    ASSERT_EQ(path.GetProfiles().size(), 2u);
    EXPECT_TRUE(path.GetLayer(1)->GetSequences().empty());
    IToolPathSequence* pHatch = path.GetLayer(0)->GetSequences()[0];
    EXPECT_TRUE(pHatch->IsVectorMode());
    EXPECT_EQ(pHatch->GetProfile()->GetSpeed(), 1250.0);
    EXPECT_EQ(pHatch->GetProfile()->GetLaserPower(), 300.0);
    // 1250 and 300 are exact in a single and compare equal as doubles; 0.08 is not, so the
    // diameter is compared at single precision.
    EXPECT_FLOAT_EQ(pHatch->GetProfile()->GetDiameter(), 0.08);
    EXPECT_EQ(pHatch->GetNumber3DPoints(), 4u);
    IToolPathSequence* pLine = path.GetLayer(2)->GetSequences()[0];
    EXPECT_FALSE(pLine->IsVectorMode());
    EXPECT_EQ(pLine->GetProfile()->GetSpeed(), 700.0);
    ASSERT_EQ(pLine->GetNumber3DPoints(), 3u);
    EXPECT_EQ(Narrowed(pLine->GetPoint(0)->x), Narrowed(0.1));
    EXPECT_EQ(Narrowed(pLine->GetPoint(1)->y), Narrowed(0.3));
    EXPECT_EQ(Narrowed(pLine->GetPoint(2)->x), Narrowed(2.25));
    // GetLayer counts from 0, while the index a layer carries counts from 1.
    for (std::uint64_t n = 0; n < 3; ++n) EXPECT_EQ(path.GetLayer(n)->GetIndex(), n + 1);
}

TEST(WzaFromToolpath, GapsBetweenMultiplesBecomeEmptyLayers)
{
    std::unique_ptr<IToolpathFile> job = WrittenJob(LayersAt({0.06, 0.12, 0.15}), "gaps");
    IToolPath& path = *job->GetPath();
    EXPECT_EQ(job->GetSliceHeight(), 0.03f);
    ASSERT_EQ(path.GetNumberLayers(), 5u);
    // The smallest rise is 0.15 - 0.12 = 0.03, which puts the heights at slices 2, 4 and 5. Slices
    // 1 and 3 are therefore the empty ones.
    const std::vector<std::size_t> sequences = {0, 1, 0, 0, 1};
    for (std::uint64_t n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(path.GetLayer(n)->GetIndex(), n + 1);
        EXPECT_NEAR(path.GetLayer(n)->GetZ(), 0.03 * double(n + 1), 1e-6);
        EXPECT_EQ(path.GetLayer(n)->GetSequences().size(), sequences[n]);
    }
}

TEST(WzaFromToolpath, SourceKeepsItsLayersIndicesAndPoints)
{
    ScratchDirectory scratch;
    Source source(LayersAt({0.06, 0.12, 0.15}));
    // Taken before the write, so that the comparison below shows the same layer objects in the
    // same order.
    const LayerList layers = source.Path().GetLayers();
    WriteWzaFromToolpath(*source.file, "gaps", scratch.File("gaps.wza"));
    ASSERT_EQ(source.Path().GetLayers(), layers);
    for (std::uint64_t n = 0; n < 3; ++n) {
        // In the job these layers are slices 2, 4 and 5; in the source they must still be numbered
        // 1, 2 and 3.
        EXPECT_EQ(layers[n]->GetIndex(), n + 1);
        EXPECT_EQ(layers[n]->GetPath(), &source.Path());
    }
    EXPECT_EQ(source.Path().GetProfiles().size(), 2u);
    EXPECT_EQ(source.Path().GetMetaData().size(), 2u);
    IToolPathSequence* pHatch = layers[0]->GetSequences()[0];
    // The source was opened without points, so the write loaded these, and they stay loaded in the
    // source in full double precision.
    ASSERT_TRUE(pHatch->IsLoaded3DPoints());
    EXPECT_EQ(pHatch->GetPoint(1)->x, 1.0);
    EXPECT_EQ(pHatch->GetProfile(), source.Path().GetProfile(1));
}

TEST(WzaFromToolpath, HeightsRoundedToADeviceUnitComeBackToTheirLayerHeight)
{
    // 62.5 µm layers rounded to whole micrometres (0.063, 0.125, 0.188, ...),
    // as a package of 1 µm device units holds them, with a gap.
    std::vector<double> heights;
    // The rounded rises alternate between 0.062 and 0.063. Taking the smallest as the slice height
    // would put the top layer, 7.5 / 0.062 = 120.97, at slice 121 instead of 120, so the result
    // has to fit the whole stack.
    for (int k = 1; k <= 120; ++k) {
        if (k != 7) heights.push_back(std::round(k * 62.5) / 1000.0);
    }
    std::unique_ptr<IToolpathFile> job = WrittenJob(LayersAt(heights), "rounded");
    EXPECT_NEAR(job->GetSliceHeight(), 0.0625, 1e-5);
    IToolPath& path = *job->GetPath();
    ASSERT_EQ(path.GetNumberLayers(), 120u);
    for (std::uint64_t n = 0; n < 120; ++n) {
        EXPECT_EQ(path.GetLayer(n)->GetIndex(), n + 1);
        // Within a micrometre of the height the layer was made at.
        EXPECT_NEAR(path.GetLayer(n)->GetZ(), 0.0625 * double(n + 1), 1e-3) << "layer " << n + 1;
    }
    // Slice 7, the height left out above, is filled with an empty layer.
    EXPECT_TRUE(path.GetLayer(6)->GetSequences().empty());
}

TEST(WzaFromToolpath, RefusedHeightsWriteNothingAndKeepTheTargetWhole)
{
    struct Case {
        const char* name;
        std::vector<double> heights;
        std::string message;
    };
    // Named by the smallest rise and the first two layers out of place.
    const std::string between = "The layers of source.fake do not stand at whole multiples of one slice height, as a "
                                "WZA job needs: the slice height is ";
    // Expected when no layer rises above the one before it, and for a single layer that has no
    // thickness either.
    const std::string none = "The layers of source.fake have no slice height a WZA job can hold";
    // In the first case the smallest rise is 0.03 and 0.1 / 0.03 = 3.33333, so layer 3 is named. A
    // message names at most two layers and adds a count when more are out of place. Being a whole
    // multiple is not enough: -0.06 is -2 slice heights but lies below the first slice, and a
    // second 0.06 after 0.09 does not rise.
    const std::vector<Case> cases = {
        {"between multiples", {0.03, 0.06, 0.1}, between + "0.03 mm, layer 3 at 0.1 mm stands at 3.33333 slice heights"},
        {"torus sliced from its bottom", {0.04, 0.07, 0.1, 0.13},
         between + "0.03 mm, layer 1 at 0.04 mm stands at 1.33333 slice heights, layer 2 at 0.07 mm stands at 2.33333 "
                   "slice heights (4 layers in all)"},
        {"gaps far too many", {0.03, 0.0300001, 0.06},
         between + "1e-07 mm, layer 1 at 0.03 mm would be slice 300000 of a job that may hold 1072, layer 2 at "
                   "0.0300001 mm would be slice 300001 of a job that may hold 1072 (3 layers in all)"},
        {"below zero", {-0.06, -0.03},
         between + "0.03 mm, layer 1 at -0.06 mm lies below the first slice height, layer 2 at -0.03 mm lies below "
                   "the first slice height"},
        {"falling back", {0.03, 0.06, 0.09, 0.06}, between + "0.03 mm, layer 4 at 0.06 mm is not above layer 3 at 0.09 mm"},
        {"only falling", {0.06, 0.03}, none},
        {"all at one height", {0.03, 0.03}, none},
        {"one layer at zero without thickness", {0.0}, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        TestSupport::WriteFile(scratch.File("target.wza"), "old content");
        Content content = LayersAt(c.heights);
        // A single layer would otherwise fall back on its thickness of 0.03, and the case would
        // not be refused for lack of a slice height.
        if (c.heights.size() == 1) content.layers[0].thickness = 0.0;
        Source source(content);
        const LayerList layers = source.Path().GetLayers();
        ExpectPlatformError([&] { WriteWzaFromToolpath(*source.file, "job", scratch.File("target.wza")); }, 4300113,
                            c.message);
        EXPECT_EQ(TestSupport::ReadFile(scratch.File("target.wza")), "old content");
        // The old target is the only entry, so a refused write leaves no partial or temporary file
        // beside it.
        EXPECT_EQ(TestSupport::ListDirectory(scratch.Path()).size(), 1u);
        EXPECT_EQ(source.Path().GetLayers(), layers);
    }
}

TEST(WzaFromToolpath, InchToolpathIsWrittenInMillimetresAndReadsBackInInches)
{
    ScratchDirectory scratch;
    Source source(LayersAt({0.001, 0.002}));
    // Switched after the read, which leaves the numbers as they are but makes them inches: x = 2.5
    // now stands for 63.5 mm in the job.
    source.Path().SetUseMetricUnitSystem(false);
    WriteWzaFromToolpath(*source.file, "inch", scratch.File("inch.wza"));
    for (const bool bMetric : {true, false}) {
        SCOPED_TRACE(bMetric ? "read in millimetres" : "read in inches");
        const double scale = bMetric ? 25.4 : 1.0;
        std::unique_ptr<IToolpathFile> job(CreateTrumpfWzaFile());
        // The unit system is chosen before ReadFile, so the values are already in that unit when
        // they are loaded.
        job->GetPath()->SetUseMetricUnitSystem(bMetric);
        job->ReadFile(scratch.File("inch.wza"), true);
        EXPECT_FLOAT_EQ(job->GetSliceHeight(), static_cast<float>(0.001 * scale));
        ASSERT_EQ(job->GetPath()->GetNumberLayers(), 2u);
        IToolPathSequence* pLine = job->GetPath()->GetLayer(1)->GetSequences()[0];
        EXPECT_FLOAT_EQ(static_cast<float>(pLine->GetPoint(1)->x), static_cast<float>(2.5 * scale));
        EXPECT_FLOAT_EQ(static_cast<float>(pLine->GetPoint(2)->y), static_cast<float>(2.125 * scale));
    }
}

TEST(WzaFromToolpath, SingleLayerTakesItsThicknessAsSliceHeight)
{
    std::unique_ptr<IToolpathFile> job = WrittenJob(LayersAt({0.09}), "one");
    EXPECT_EQ(job->GetSliceHeight(), 0.03f);
    // The height 0.09 over the thickness 0.03 makes this slice 3, with two empty layers below it.
    ASSERT_EQ(job->GetPath()->GetNumberLayers(), 3u);
    EXPECT_EQ(job->GetPath()->GetLayer(2)->GetSequences().size(), 1u);
}

TEST(WzaFromToolpath, ToolpathWithoutLayersIsAnEmptyJob)
{
    std::unique_ptr<IToolpathFile> job = WrittenJob(LayersAt({}), "empty");
    // Having no layers is not refused for want of a slice height, unlike a single layer at zero
    // without thickness.
    EXPECT_EQ(job->GetPath()->GetNumberLayers(), 0u);
    EXPECT_EQ(job->GetJobName().str(), "empty");
}

TEST(WzaFromToolpath, WzaJobIsWrittenAsItWritesItself)
{
    ScratchDirectory scratch;
    {
        Source source(LayersAt({0.03, 0.06}));
        WriteWzaFromToolpath(*source.file, "original", scratch.File("original.wza"));
    }
    std::unique_ptr<IToolpathFile> job(CreateTrumpfWzaFile());
    // Points are not loaded here, so the copy can match byte for byte only if the write fetches
    // them from the original file.
    job->ReadFile(scratch.File("original.wza"), false);
    WriteWzaFromToolpath(*job, "ignored", scratch.File("copy.wza"));
    EXPECT_EQ(TestSupport::ReadFile(scratch.File("copy.wza")), TestSupport::ReadFile(scratch.File("original.wza")));
    // A WZA job keeps the name in its own header; the name passed to the write is not used.
    EXPECT_EQ(ReadJob(scratch.File("copy.wza"))->GetJobName().str(), "original");
}

TEST(WzaFromToolpath, FailedLoadWritesNothing)
{
    ScratchDirectory scratch;
    ReaderLog log;
    ReaderBehaviour behaviour;
    // Makes the source fail while the write is loading it. The source's own error must come
    // through, and no file may have been started by then.
    behaviour.nFailReadPathAt = 1;
    FakeFile source(LayersAt({0.03, 0.06}), behaviour, log);
    source.ReadFile("source.fake", false);
    ExpectPlatformError([&] { WriteWzaFromToolpath(source, "job", scratch.File("job.wza")); }, 4300113,
                        "read failed");
    EXPECT_TRUE(TestSupport::ListDirectory(scratch.Path()).empty());
    EXPECT_EQ(source.GetPath()->GetNumberLayers(), 2u);
}

TEST(WzaFromToolpath, EmptyLayersOfTheGapsAreFreedWithTheWrite)
{
    ScratchDirectory scratch;
    Source source(LayersAt({0.06, 0.12, 0.15}));
    // This first write loads the lazy sequences and points, which stay with the source. Without it
    // they would count as growth in the second write and hide whether the empty layers for slices
    // 1 and 3 were freed.
    WriteWzaFromToolpath(*source.file, "warm", scratch.File("warm.wza"));
    const auto before = CppMemory::LiveCount();
    WriteWzaFromToolpath(*source.file, "gaps", scratch.File("gaps.wza"));
    EXPECT_EQ(CppMemory::LiveCount(), before);
}

TEST(WzaFromToolpath, ToolpathExtensionPackageReadsBackAsItsJob)
{
    ScratchDirectory scratch;
    {
        Source source(LayersAt({0.03, 0.06, 0.12}));
        WriteToolpath3MFX(*source.file, scratch.File("package.3mf"));
    }
    std::unique_ptr<IToolpathFile> package(CreateToolpath3MFXFile());
    package->ReadFile(scratch.File("package.3mf"), false);
    WriteWzaFromToolpath(*package, "package", scratch.File("package.wza"));
    std::unique_ptr<IToolpathFile> job = ReadJob(scratch.File("package.wza"));
    // Heights 0.03, 0.06 and 0.12 are slices 1, 2 and 4, so slice 3 is added empty. The package
    // itself must still have three layers afterwards.
    ASSERT_EQ(job->GetPath()->GetNumberLayers(), 4u);
    EXPECT_TRUE(job->GetPath()->GetLayer(2)->GetSequences().empty());
    IToolPathSequence* pLine = job->GetPath()->GetLayer(3)->GetSequences()[0];
    ASSERT_EQ(pLine->GetNumber3DPoints(), 3u);
    EXPECT_NEAR(pLine->GetPoint(1)->x, 2.5, 1e-6);
    EXPECT_EQ(pLine->GetProfile()->GetSpeed(), 700.0);
    EXPECT_EQ(package->GetPath()->GetNumberLayers(), 3u);
}

TEST(WzaFromToolpath, FailedWriteGivesTheLayersBackToTheirToolpath)
{
    ScratchDirectory scratch;
    Source source(LayersAt({0.06, 0.12, 0.15}));
    const LayerList layers = source.Path().GetLayers();
    try {
        WriteWzaFromToolpath(*source.file, "job", scratch.File("missing/job.wza"));
        // ADD_FAILURE records the failure without leaving the test, so the checks on the source
        // below run in either case.
        ADD_FAILURE() << "a write into a missing folder succeeded";
    } catch (const TVX::Error::Exception& e) {
        EXPECT_EQ(e.GetCode(), 4300113) << e.GetMessage();
    }
    // The write does not create the folder that is missing from its path.
    EXPECT_TRUE(TestSupport::ListDirectory(scratch.Path()).empty());
    ASSERT_EQ(source.Path().GetLayers(), layers);
    for (std::uint64_t n = 0; n < 3; ++n) {
        // The job would number these layers 2, 4 and 5. Indices 1 to 3 and the source's own path
        // show that the failed write left nothing of the job on them.
        EXPECT_EQ(layers[n]->GetIndex(), n + 1);
        EXPECT_EQ(layers[n]->GetPath(), &source.Path());
    }
}
