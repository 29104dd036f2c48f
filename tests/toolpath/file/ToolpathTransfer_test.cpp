/*
 * Tests MoveToolpath, which hands the content of one toolpath file over to another. A fake file
 * with a scripted reader plays the source and a WZA file the target, in some tests filled
 * beforehand with different content so that leftovers would show. The tests check what arrives,
 * what stays behind in the source, what a failed load leaves untouched and that nothing leaks.
 * ExpectThreeLayers describes the content built by ThreeLayers, so the two must change together.
 */
#include "Mfg_AM_Shared_ToolpathTransfer.h"

#include <memory>

#include <gtest/gtest.h>

#include "Mfg_AM_Shared_IToolpathFileWza.h"
#include "TestSupport.h"
#include "ToolpathFixtures.h"
#include "quorv/Memory.h"

using namespace TVX::Mfg::AM::Shared;
using namespace ToolpathFixtures;
using TestSupport::ExpectPlatformError;
using TestSupport::ScratchDirectory;
using TVX::Memory::CppMemory;

namespace {

/// A hatch of two vectors, an empty layer and a polyline of two vectors.
Content ThreeLayers()
{
    // The hatch uses profile 1 and record 0, the polyline profile 0 and record 1. Crossing the
    // indexes makes a mixed-up profile or record visible after the move.
    Content content;
    content.profiles = {{700.0, 150.0, 0.1}, {1250.0, 300.0, 0.08}};
    content.metaData = {{"hatching"}, {"border"}};
    content.layers = {
        {0.03, 0.03, {{{0, 0, 1, 0, 1, 1, 0, 1}, true, 1, 0}}},
        {0.06, 0.03, {}},
        {0.09, 0.03, {{{0, 0, 2, 0, 2, 2}, false, 0, 1}}},
    };
    return content;
}

// Members are destroyed in reverse order, so the file goes before the behaviour and the log it was
// built with. With the default of -1 the scripted reads succeed.
struct Source {
    ReaderLog log;
    ReaderBehaviour behaviour;
    std::unique_ptr<FakeFile> file;

    explicit Source(bool bLazySequences, int nFailReadPathAt = -1)
    {
        behaviour.bLazySequences = bLazySequences;
        behaviour.nFailReadPathAt = nFailReadPathAt;
        file.reset(new FakeFile(ThreeLayers(), behaviour, log));
        file->ReadFile("source.fake", false);
    }
};

std::unique_ptr<IToolpathFile> WzaWithOneLayer()
{
    std::unique_ptr<IToolpathFile> wza(CreateTrumpfWzaFile());
    // One layer and one profile, against three and two in the source, so the counts alone tell
    // former content from moved content.
    Content former;
    former.profiles = {{1.0, 2.0, 3.0}};
    former.layers = {{0.5, 0.5, {{{9, 9, 8, 8}, true, 0, 0}}}};
    Fill(*wza->GetPath(), former, true, true);
    return wza;
}

void ExpectThreeLayers(IToolPath& path)
{
    // The assertions stop this helper before the indexing below can run past a short list. They do
    // not stop the calling test.
    ASSERT_EQ(path.GetNumberLayers(), 3u);
    ASSERT_EQ(path.GetProfiles().size(), 2u);
    EXPECT_EQ(path.GetProfile(1)->GetSpeed(), 1250.0);
    ASSERT_EQ(path.GetMetaData().size(), 2u);
    EXPECT_TRUE(path.GetMetaData()[1]->HasTypeString("border"));
    IToolPathSequence* pHatch = path.GetLayer(0)->GetSequences()[0];
    EXPECT_EQ(pHatch->GetProfile(), path.GetProfile(1));
    EXPECT_EQ(pHatch->GetNumber3DPoints(), 4u);
    EXPECT_TRUE(pHatch->IsVectorMode());
    IToolPathSequence* pLine = path.GetLayer(2)->GetSequences()[0];
    EXPECT_TRUE(pLine->IsBorder());
    EXPECT_FALSE(pLine->IsVectorMode());
    EXPECT_EQ(pLine->GetPoint(2)->x, 2.0);
    EXPECT_EQ(pLine->GetPoint(2)->z, 0.09);
    // Moved layers must point back at their new toolpath, not at the one they came from.
    for (std::uint64_t n = 0; n < 3; ++n) EXPECT_EQ(path.GetLayer(n)->GetPath(), &path);
}

} // namespace

TEST(ToolpathTransfer, MovesEveryLayerProfileAndRecordLoadingWhatWasOnDisk)
{
    // With sequences on demand the move has to get them built as well as have their points loaded.
    for (const bool bLazySequences : {false, true}) {
        SCOPED_TRACE(bLazySequences ? "sequences on demand" : "sequences at open");
        Source source(bLazySequences);
        std::unique_ptr<IToolpathFile> wza = WzaWithOneLayer();
        MoveToolpath(*source.file, *wza);
        ExpectThreeLayers(*wza->GetPath());
        EXPECT_EQ(source.file->GetPath()->GetNumberLayers(), 0u);
        EXPECT_TRUE(source.file->GetPath()->GetProfiles().empty());
        EXPECT_TRUE(source.file->GetPath()->GetMetaData().empty());
    }
}

TEST(ToolpathTransfer, MovedPointsSurviveUnloadingAndTheTargetsFileNeverReadsThem)
{
    Source source(true);
    std::unique_ptr<IToolpathFile> wza(CreateTrumpfWzaFile());
    MoveToolpath(*source.file, *wza);
    IToolPathLayer* pLayer = wza->GetPath()->GetLayer(0);
    // The target has never read a file, so it has nowhere to fetch these points from. Unloading
    // and loading must leave the four points in memory.
    pLayer->Unload3DPoints();
    wza->Load3DPoints(pLayer);
    EXPECT_EQ(pLayer->GetSequences()[0]->GetNumber3DPoints(), 4u);
}

TEST(ToolpathTransfer, UnitSystemFollowsTheSource)
{
    Source source(false);
    source.file->GetPath()->SetUseMetricUnitSystem(false);
    std::unique_ptr<IToolpathFile> wza(CreateTrumpfWzaFile());
    MoveToolpath(*source.file, *wza);
    EXPECT_FALSE(wza->GetPath()->UseMetricUnitSystem());
}

TEST(ToolpathTransfer, FailedLoadRaisesAndLeavesTheTargetAsItWas)
{
    // Opening the source succeeds inside this constructor; the scripted failure strikes later,
    // during the move.
    Source source(false, 1);
    std::unique_ptr<IToolpathFile> wza = WzaWithOneLayer();
    ExpectPlatformError([&] { MoveToolpath(*source.file, *wza); }, 4300113, "read failed");
    // The layer at 0.5 and the single profile show that the target is not emptied before the
    // loading has succeeded.
    ASSERT_EQ(wza->GetPath()->GetNumberLayers(), 1u);
    EXPECT_EQ(wza->GetPath()->GetLayer(0)->GetZ(), 0.5);
    EXPECT_EQ(wza->GetPath()->GetProfiles().size(), 1u);
    EXPECT_EQ(source.file->GetPath()->GetNumberLayers(), 3u);
}

TEST(ToolpathTransfer, SameToolpathOnBothSidesChangesNothing)
{
    Source source(false);
    // Both arguments are one object, so emptying the target first would destroy the source as
    // well.
    MoveToolpath(*source.file, *source.file);
    EXPECT_EQ(source.file->GetPath()->GetNumberLayers(), 3u);
}

TEST(ToolpathTransfer, EverythingMovedIsFreedWithTheTargetAndTheFormerContentAtOnce)
{
    // Counted before anything is built. The inner scope destroys both files before the second
    // count, so a layer or profile left without an owner shows as a difference.
    const auto before = CppMemory::LiveCount();
    {
        Source source(true);
        std::unique_ptr<IToolpathFile> wza = WzaWithOneLayer();
        MoveToolpath(*source.file, *wza);
    }
    EXPECT_EQ(CppMemory::LiveCount(), before);
}

TEST(ToolpathTransfer, MovedToolpathWritesAsAWzaJobThatReadsBackTheSame)
{
    ScratchDirectory scratch;
    const std::string job = scratch.File("moved.wza");
    {
        Source source(true);
        std::unique_ptr<IToolpathFile> wza(CreateTrumpfWzaFile());
        MoveToolpath(*source.file, *wza);
        wza->SetJobName("moved");
        wza->SetHeaderValue(1.0);
        wza->SetSliceHeight(0.03f);
        wza->WriteFile(job);
    }
    std::unique_ptr<IToolpathFile> back(CreateTrumpfWzaFile());
    back->ReadFile(job, true);
    IToolPath& path = *back->GetPath();
    ASSERT_EQ(path.GetNumberLayers(), 3u);
    // The empty layer has to survive the file as a layer of its own, or the polyline would move
    // from position 2 to position 1.
    EXPECT_TRUE(path.GetLayer(1)->GetSequences().empty());
    IToolPathSequence* pHatch = path.GetLayer(0)->GetSequences()[0];
    EXPECT_EQ(pHatch->GetProfile()->GetSpeed(), 1250.0);
    EXPECT_EQ(pHatch->GetNumber3DPoints(), 4u);
    IToolPathSequence* pLine = path.GetLayer(2)->GetSequences()[0];
    EXPECT_FALSE(pLine->IsVectorMode());
    EXPECT_EQ(pLine->GetProfile()->GetSpeed(), 700.0);
    EXPECT_EQ(pLine->GetPoint(2)->x, 2.0);
    // Compared as float, which leaves room for rounding on the way through the file.
    EXPECT_FLOAT_EQ(static_cast<float>(pLine->GetPoint(2)->z), 0.09f);
}
