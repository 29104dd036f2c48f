/*
 * Checks the figures that summarize a toolpath: counts, extent, marked and jump lengths, and
 * exposure times per profile, per layer and in total. Small fake jobs have lengths that can be
 * worked out by hand, and one shared set of expected figures serves toolpaths filled directly and
 * files loaded layer by layer. A time or jump length that cannot be known is -1, and the tests
 * follow how one such gap spreads to the totals. The file tests also check that the summary leaves
 * the layers loaded or unloaded as it found them.
 */
#include "Mfg_AM_Shared_ToolpathSummary.h"

#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Mfg_AM_Shared_IToolpathFileWza.h"
#include "TestSupport.h"
#include "ToolpathFixtures.h"
#include "WzaJobFiles.h"

using namespace TVX::Mfg::AM::Shared;
using namespace ToolpathFixtures;

namespace {

/// Layer 1: a hatch of a 3-4-5 vector and a vector 2 long, with a jump of
/// sqrt(65) between them, and a polyline of two unit vectors, a jump of
/// sqrt(104) from the hatch's end; layer 2: one vector 1 long and an odd
/// last point that marks nothing; layer 3: empty.
Content SmallJob()
{
    // In all 2 + 2 + 1 = 5 vectors and 4 + 3 + 3 = 10 points.
    Content content;
    // The third profile has speed 0 and no sequence uses it, until a test moves one there to get a
    // length without a time.
    content.profiles = {{1000.0, 200.0, 0.1}, {500.0, 100.0, 0.08}, {0.0, 50.0, 0.1}};
    content.metaData = {{"hatching"}, {"border"}};
    content.layers = {
        {0.03, 0.03, {{{0, 0, 3, 4, 10, 0, 10, 2}, true, 0, 0}, {{0, 0, 0, 1, 1, 1}, false, 1, 1}}},
        {0.06, 0.03, {{{1, 1, 1, 2, 50, 50}, true, 0, 0}}},
        {0.09, 0.03, {}},
    };
    return content;
}

ToolpathSummary SummaryOf(const Content& content, bool bWithPoints)
{
    // The log and the behaviour come before the file so that they outlive it. The toolpath is
    // filled directly, without ReadFile; bWithPoints decides whether the sequences hold points or
    // just their vector counts.
    ReaderLog log;
    ReaderBehaviour behaviour;
    FakeFile file(content, behaviour, log);
    Fill(*file.GetPath(), content, true, bWithPoints);
    return SummarizeToolpath(*file.GetPath());
}

/// The sequence's points, read from its fake file alone.
void LoadFromItsFile(IToolPathSequence& sequence)
{
    // Loads a single sequence and leaves its neighbours alone, which the file's Load3DPoints,
    // working on a whole layer, does not offer. Tests use it to make partly loaded layers.
    TVX::vector<float> xy = sequence.Read2DPoints();
    sequence.Set2DPoints(ConvertToDouble(xy), false);
}

void ExpectSmallJobFigures(const ToolpathSummary& summary)
{
    EXPECT_EQ(summary.layers, 3u);
    EXPECT_EQ(summary.sequences, 3u);
    EXPECT_EQ(summary.vectors, 5u);
    EXPECT_EQ(summary.points, 10u);
    EXPECT_TRUE(summary.bHasZ);
    EXPECT_DOUBLE_EQ(summary.zMin, 0.03);
    // The empty third layer still counts for the height range.
    EXPECT_DOUBLE_EQ(summary.zMax, 0.09);
    ASSERT_TRUE(summary.bHasBox);
    EXPECT_EQ(summary.xMin, 0.0);
    EXPECT_EQ(summary.yMin, 0.0);
    // The odd last point (50, 50) is among the 10 points but outside the box, which covers marked
    // vectors.
    EXPECT_EQ(summary.xMax, 10.0);
    EXPECT_EQ(summary.yMax, 4.0);
    ASSERT_EQ(summary.profiles.size(), 3u);
    EXPECT_EQ(summary.profiles[1].index, 1u);
    EXPECT_EQ(summary.profiles[0].speed, 1000.0);
    EXPECT_EQ(summary.profiles[0].power, 200.0);
    // 5 + 2 from the hatch of layer 1 and 1 from layer 2; at speed 1000 the 8 take 0.008.
    EXPECT_DOUBLE_EQ(summary.profiles[0].markedLength, 8.0);
    EXPECT_DOUBLE_EQ(summary.profiles[0].jumpLength, std::sqrt(65.0));
    EXPECT_DOUBLE_EQ(summary.profiles[0].exposureTime, 0.008);
    EXPECT_DOUBLE_EQ(summary.profiles[1].markedLength, 2.0);
    // From the hatch's end (10, 2) to (0, 0). The jump is charged to profile 1, whose vector it
    // leads to, not to the hatch's profile 0.
    EXPECT_DOUBLE_EQ(summary.profiles[1].jumpLength, std::sqrt(104.0));
    EXPECT_DOUBLE_EQ(summary.profiles[1].exposureTime, 0.004);
    EXPECT_EQ(summary.profiles[2].markedLength, 0.0);
    // No speed means no time, even with nothing marked. This does not spoil the total below,
    // because the profile has no length to expose.
    EXPECT_EQ(summary.profiles[2].exposureTime, -1.0);
    ASSERT_EQ(summary.layerTimes.size(), 3u);
    // 7 / 1000 + 2 / 500 = 0.011. Jumps add nothing to the times.
    EXPECT_DOUBLE_EQ(summary.layerTimes[0], 0.011);
    EXPECT_DOUBLE_EQ(summary.layerTimes[1], 0.001);
    // An empty layer has no time, yet the total remains known; its jump length, by contrast, is a
    // plain 0.
    EXPECT_EQ(summary.layerTimes[2], -1.0);
    EXPECT_DOUBLE_EQ(summary.exposureTime, 0.012);
    ASSERT_EQ(summary.layerJumpLengths.size(), 3u);
    EXPECT_DOUBLE_EQ(summary.layerJumpLengths[0], std::sqrt(65.0) + std::sqrt(104.0));
    EXPECT_EQ(summary.layerJumpLengths[1], 0.0);
    EXPECT_EQ(summary.layerJumpLengths[2], 0.0);
    EXPECT_DOUBLE_EQ(summary.jumpLength, std::sqrt(65.0) + std::sqrt(104.0));
}

} // namespace

TEST(ToolpathSummary, LoadedToolpathGivesCountsExtentLengthsAndTimes)
{
    ExpectSmallJobFigures(SummaryOf(SmallJob(), true));
}

TEST(ToolpathSummary, JumpsRunAcrossTheSequencesOfALayerAndCountForTheProfileOfTheVectorTheyLeadTo)
{
    // Layer 1: a polyline (profile 0) ending at (4, 0); an empty hatch, which
    // does not break the chain; a hatch (profile 1) of two vectors, 3 and 5
    // from the ends before them; a polyline of no listed profile 5 from the
    // hatch's end. Layer 2 starts afresh: no jump into its first vector.
    Content content;
    content.profiles = {{1000.0, 200.0, 0.1}, {500.0, 100.0, 0.08}};
    content.metaData = {{"hatching"}};
    content.layers = {
        {0.03, 0.03,
         {{{0, 0, 2, 0, 4, 0}, false, 0, 0},
          {{}, true, 1, 0},
          {{4, 3, 5, 3, 5, 8, 6, 8}, true, 1, 0},
          {{10, 5, 10, 6}, false, 9, 0}}},
        {0.06, 0.03, {{{50, 50, 51, 50}, false, 1, 0}}},
    };
    const ToolpathSummary summary = SummaryOf(content, true);
    // The layer's opening polyline has no jump before it, and its two vectors join end to end.
    EXPECT_EQ(summary.profiles[0].jumpLength, 0.0);
    EXPECT_DOUBLE_EQ(summary.profiles[1].jumpLength, 3.0 + 5.0);
    // The last 5, from (6, 8) to (10, 5), leads to a sequence whose profile 9 is not in the list.
    // No profile can take it, but the layer and the job still count it.
    EXPECT_EQ(summary.layerJumpLengths, (std::vector<double>{3.0 + 5.0 + 5.0, 0.0}));
    EXPECT_EQ(summary.jumpLength, 13.0);
}

TEST(ToolpathSummary, JumpsNextToVectorsWithoutTheirPointsAreNotKnownForTheirLayerNorTheJob)
{
    ReaderLog log;
    ReaderBehaviour behaviour;
    const Content content = SmallJob();
    FakeFile file(content, behaviour, log);
    // Without load-all the sequences start with no points, so the two calls below decide exactly
    // which ones have them.
    file.ReadFile("job.fake", false);
    // Layer 1's polyline without its points; layer 2 whole.
    LoadFromItsFile(*file.GetPath()->GetLayers()[0]->GetSequences()[0]);
    LoadFromItsFile(*file.GetPath()->GetLayers()[1]->GetSequences()[0]);
    const ToolpathSummary summary = SummarizeToolpath(*file.GetPath());
    // This jump lies inside the loaded hatch and stays known. The one into the polyline is
    // missing, which leaves profile 1 at 0 but turns layer 1 and the job to -1.
    EXPECT_DOUBLE_EQ(summary.profiles[0].jumpLength, std::sqrt(65.0));
    EXPECT_EQ(summary.profiles[1].jumpLength, 0.0);
    EXPECT_EQ(summary.layerJumpLengths, (std::vector<double>{-1.0, 0.0, 0.0}));
    EXPECT_EQ(summary.jumpLength, -1.0);
}

TEST(ToolpathSummary, MarkedLengthWithoutASpeedLeavesItsProfileAndTheTotalWithoutTime)
{
    Content content = SmallJob();
    // Moves the one vector of layer 2 to the profile with speed 0: its length of 1 is known, its
    // time is not, and that carries over to the layer and the job.
    content.layers[1].sequences[0].nProfile = 2;
    const ToolpathSummary summary = SummaryOf(content, true);
    EXPECT_DOUBLE_EQ(summary.profiles[2].markedLength, 1.0);
    EXPECT_EQ(summary.profiles[2].exposureTime, -1.0);
    EXPECT_EQ(summary.exposureTime, -1.0);
    EXPECT_EQ(summary.layerTimes[1], -1.0);
}

TEST(ToolpathSummary, SequenceWithoutAProfileLeavesTheTotalWithoutTime)
{
    Content content = SmallJob();
    // Beyond the three listed profiles. The vector still counts among the 5, but its length goes
    // to no profile, leaving profile 0 with 8 - 1 = 7, and the total cannot be given.
    content.layers[1].sequences[0].nProfile = 7;
    const ToolpathSummary summary = SummaryOf(content, true);
    EXPECT_DOUBLE_EQ(summary.profiles[0].markedLength, 7.0);
    EXPECT_EQ(summary.vectors, 5u);
    EXPECT_EQ(summary.exposureTime, -1.0);
}

TEST(ToolpathSummary, UnloadedSequencesCountTheirFileVectorsButNoPointsOrLengthsAndNoTime)
{
    const ToolpathSummary summary = SummaryOf(SmallJob(), false);
    EXPECT_EQ(summary.sequences, 3u);
    // Vector counts are known without points, so they stay at 5 while the points drop to 0.
    EXPECT_EQ(summary.vectors, 5u);
    EXPECT_EQ(summary.points, 0u);
    EXPECT_FALSE(summary.bHasBox);
    EXPECT_EQ(summary.profiles[0].markedLength, 0.0);
    EXPECT_EQ(summary.profiles[0].exposureTime, -1.0);
    EXPECT_EQ(summary.profiles[1].exposureTime, -1.0);
    EXPECT_EQ(summary.layerTimes, (std::vector<double>{-1.0, -1.0, -1.0}));
    // Unknown, unlike the 0.0 of a job with no layers: there is something to mark here, but its
    // length is not known.
    EXPECT_EQ(summary.exposureTime, -1.0);
}

/// The small job with only the hatch of layer 1 loaded, summarized as a
/// file whose reader cannot add the rest (as a kit file's), or as the
/// toolpath alone.
ToolpathSummary SummaryWithLayer1Partly(bool bOfTheFile)
{
    ReaderLog log;
    ReaderBehaviour behaviour;
    const Content content = SmallJob();
    FakeFile file(content, behaviour, log);
    file.ReadFile("job.fake", false);
    IToolPathLayer& layer1 = *file.GetPath()->GetLayers()[0];
    IToolPathSequence& hatch = *layer1.GetSequences()[0];
    LoadFromItsFile(hatch);
    const ToolpathSummary summary = bOfTheFile ? SummarizeToolpathFile(file) : SummarizeToolpath(*file.GetPath());
    // What the layer held stays as it was.
    EXPECT_TRUE(hatch.IsLoaded3DPoints());
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so cannot
    // stand in a function that returns a summary.
    EXPECT_FALSE(layer1.GetSequences()[1]->IsLoaded3DPoints());
    return summary;
}

TEST(ToolpathSummary, LayerLeftWithSomeOfItsPointsHasNoTimeNorHaveItsProfilesOrTheTotal)
{
    for (const bool bOfTheFile : {false, true}) {
        SCOPED_TRACE(bOfTheFile ? "file summary" : "toolpath summary");
        const ToolpathSummary summary = SummaryWithLayer1Partly(bOfTheFile);
        EXPECT_EQ(summary.vectors, 5u);
        EXPECT_EQ(summary.layerTimes[0], -1.0);
        // Profile 1 (the polyline's) was not seen whole; profile 0 was.
        EXPECT_EQ(summary.profiles[1].exposureTime, -1.0);
        EXPECT_EQ(summary.exposureTime, -1.0);
        // The file summary loads layer 2 itself, so profile 0 is complete with 7 + 1 = 8 and gets
        // 0.008. The toolpath alone has no way to load that layer, and these times are not checked
        // for it.
        if (bOfTheFile) {
            EXPECT_DOUBLE_EQ(summary.profiles[0].exposureTime, 0.008);
            EXPECT_DOUBLE_EQ(summary.layerTimes[1], 0.001);
        }
    }
}

TEST(ToolpathSummary, FileSummaryLoadsTheRestOfALayerWhereItsFileReadsSequenceBySequence)
{
    TestSupport::ScratchDirectory scratch;
    // Three layers of 4 sequences with 10 points each.
    const std::string job = WzaJobFiles::Generate(scratch.File("job.wza"), {3, 4, 10}).path;
    const auto open = [&job](bool bLoadAll) {
        std::unique_ptr<IToolpathFile> file(CreateTrumpfWzaFile());
        file->ReadFile(job, bLoadAll);
        return file;
    };
    const ToolpathSummary whole = SummarizeToolpathFile(*open(true));
    std::unique_ptr<IToolpathFile> file = open(false);
    IToolPathLayer& layer = *file->GetPath()->GetLayer(1);
    file->Load3DPoints(&layer);
    // Starts at 1 to keep sequence 0 loaded, which leaves the layer with part of its points.
    for (std::size_t n = 1; n < layer.GetSequences().size(); ++n) layer.GetSequences()[n]->Unload3DPoints();

    const ToolpathSummary summary = SummarizeToolpathFile(*file);
    EXPECT_EQ(summary.points, whole.points);
    // Compared exactly: the partly loaded layer must give the same times as one loaded whole.
    EXPECT_EQ(summary.layerTimes, whole.layerTimes);
    // Rules out that the two totals agree merely because both are -1.
    EXPECT_GT(summary.exposureTime, 0.0);
    EXPECT_EQ(summary.exposureTime, whole.exposureTime);
    // The summary takes back the points it added and no others: sequence 0 was loaded before and
    // stays so, sequence 1 is unloaded again.
    EXPECT_TRUE(layer.GetSequences()[0]->IsLoaded3DPoints());
    EXPECT_FALSE(layer.GetSequences()[1]->IsLoaded3DPoints());
}

TEST(ToolpathSummary, EmptyToolpathHasNoZRangeNoBoxAndNoTime)
{
    const ToolpathSummary summary = SummaryOf(Content(), true);
    EXPECT_EQ(summary.layers, 0u);
    EXPECT_FALSE(summary.bHasZ);
    EXPECT_FALSE(summary.bHasBox);
    EXPECT_TRUE(summary.profiles.empty());
    EXPECT_TRUE(summary.layerTimes.empty());
    // Zero and not -1: with no layers nothing is left unknown.
    EXPECT_EQ(summary.exposureTime, 0.0);
    EXPECT_TRUE(summary.layerJumpLengths.empty());
    EXPECT_EQ(summary.jumpLength, 0.0);
}

TEST(ToolpathSummary, FileSummaryLoadsEachLayerAndGivesBackTheSequencesAndTheStorageItLoaded)
{
    for (const bool bLazySequences : {false, true}) {
        SCOPED_TRACE(bLazySequences ? "sequences on demand" : "sequences at open");
        ReaderLog log;
        ReaderBehaviour behaviour;
        behaviour.bLazySequences = bLazySequences;
        const Content content = SmallJob();
        std::unique_ptr<FakeFile> file(new FakeFile(content, behaviour, log));
        file->ReadFile("job.fake", false);
        // Taken after the read, so the comparison covers what the summary itself allocates. The
        // summary is a temporary that ends with the next statement and does not enter the second
        // count.
        const std::int64_t liveBefore = TVX::Memory::CppMemory::LiveCount();
        ExpectSmallJobFigures(SummarizeToolpathFile(*file));
        EXPECT_EQ(TVX::Memory::CppMemory::LiveCount(), liveBefore);
        const LayerList& layers = file->GetPath()->GetLayers();
        for (std::size_t n = 0; n < layers.size(); ++n) {
            EXPECT_FALSE(layers[n]->IsLoaded3DPoints());
            // Sequences made on demand are removed again, down to 0; those present since the open
            // stay, without their points.
            EXPECT_EQ(layers[n]->GetSequences().size(), bLazySequences ? 0u : content.layers[n].sequences.size());
        }
        // One read for each sequence, 2 + 1 + 0, in both modes: no layer is read twice.
        EXPECT_EQ(log.readPaths, 3);
    }
}

TEST(ToolpathSummary, FileSummaryLeavesLoadedLayersLoaded)
{
    ReaderLog log;
    ReaderBehaviour behaviour;
    const Content content = SmallJob();
    std::unique_ptr<FakeFile> file(new FakeFile(content, behaviour, log));
    file->ReadFile("job.fake", true);
    const int readsAtOpen = log.readPaths;
    ExpectSmallJobFigures(SummarizeToolpathFile(*file));
    EXPECT_TRUE(file->GetPath()->GetLayers()[0]->IsLoaded3DPoints());
    // Points already in memory are used as they are, so the summary adds no read and does not
    // unload what the host loaded.
    EXPECT_EQ(log.readPaths, readsAtOpen);
}
