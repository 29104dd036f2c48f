/*
 * Drives a toolpath file through opening, loading points on demand, writing and merging, against a
 * fake reader and writer held in memory. A Fixture joins the file to logs that count opens,
 * closes, path reads and deletions, so a test judges the stream handling by numbers as well as by
 * the resulting layers. Tests steer the fake through file->m_behaviour, setting it before the call
 * it should affect. Errors are injected there too, and the checks after them cover what must stay
 * unchanged: the stream closed, the layers unloaded, the name kept. Live allocation counts around
 * a scope show that the file gives its memory back.
 */
#include "toolpath/file/ToolpathFile.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ToolpathFixtures.h"
#include "quorv/Memory.h"

using namespace TVX::Mfg::AM::Shared;
using namespace ToolpathFixtures;
using TestSupport::CheckingLevel;
using TestSupport::ExpectPlatformError;
using TestSupport::ReportTexts;
using TVX::Memory::CppMemory;

namespace {

/// Two layers: a hatch of two vectors and a polyline of two vectors.
Content TwoLayers()
{
    // Coordinates are flat x, y pairs. The hatch's 8 numbers are 4 points, taken two by two as 2
    // vectors; the polyline's 6 numbers are 3 points, and 2 vectors because neighbours share a
    // point. The flag after the points selects between these layouts, and the two indices after it
    // select the profile and the metadata entry.
    Content content;
    content.profiles = {{2.0, 100.0, 0.1}};
    content.metaData = {{"hatching"}, {"border"}};
    content.layers = {
        {0.03, 0.03, {{{0, 0, 1, 0, 1, 1, 0, 1}, true, 0, 0}}},
        {0.06, 0.03, {{{0, 0, 2, 0, 2, 2}, false, 0, 1}}},
    };
    return content;
}

// The logs and the behaviour are declared before the file because members are destroyed in reverse
// order: the file goes first, and its reader can still note its deletion in a living log.
struct Fixture {
    ReaderLog log;
    WriterLog writerLog;
    ReaderBehaviour behaviour;
    std::unique_ptr<FakeFile> file;

    explicit Fixture(Content content = TwoLayers(), bool bWithWriter = false)
        : file(new FakeFile(content, behaviour, log, bWithWriter ? &writerLog : nullptr))
    {
    }
    // Counts from 0, while a layer's own GetIndex counts from 1. The layer is looked up anew at
    // each call, so the result follows a second ReadFile that replaced the layers.
    IToolPathLayer* Layer(std::size_t n) { return file->GetPath()->GetLayers()[n]; }
};

} // namespace

TEST(ToolpathFile, NewFileHasAnEmptyMetricToolpathAndNoReaderYet)
{
    Fixture f;
    IToolPath* pPath = f.file->GetPath();
    EXPECT_EQ(pPath->GetNumberLayers(), 0u);
    EXPECT_TRUE(pPath->UseMetricUnitSystem());
    EXPECT_TRUE(pPath->GetFormatFlag());
    // Must be checked before the first GetReader, since that call is what makes the reader. Later
    // calls, through the file or its path, return the same one and the count stays at 1.
    EXPECT_EQ(f.log.readersMade, 0);
    IPathReader* pReader = f.file->GetReader();
    EXPECT_EQ(f.file->GetReader(), pReader);
    EXPECT_EQ(pPath->GetReader(), pReader);
    EXPECT_EQ(f.log.readersMade, 1);
}

TEST(ToolpathFile, DeletingAnUnreadFileMakesNoReaderAndFreesEverything)
{
    // Counted outside the block, so that the fixture with its file, path and job name is gone when
    // the two counts are compared.
    const auto before = CppMemory::LiveCount();
    {
        Fixture f;
        f.file->SetJobName("job");
    }
    EXPECT_EQ(CppMemory::LiveCount(), before);
}

TEST(ToolpathFile, ReadFileClosesAfterOpenAndLoadsNothingWithoutLoadAll)
{
    Fixture f;
    f.file->ReadFile("part.fake", false);
    EXPECT_EQ(f.file->GetFileName(), TVX::UString("part.fake"));
    EXPECT_EQ(f.log.openedNames, std::vector<std::string>{"part.fake"});
    // Opening gives the layers but reads no points: the layer count is known while no path has
    // been read.
    EXPECT_EQ(f.file->GetPath()->GetNumberLayers(), 2u);
    EXPECT_EQ(f.log.readPaths, 0);
    EXPECT_EQ(f.log.closes, 1);
}

TEST(ToolpathFile, LoadAllReusesTheStreamLeftOpenAndClosesOnce)
{
    Fixture f;
    // The fake now leaves its stream open after the opening step. Loading must go on with that
    // stream, so a second open or a second close would show in the counts.
    f.file->m_behaviour.bLeaveOpenAfterOpenFile = true;
    f.file->ReadFile("part.fake", true);
    EXPECT_EQ(f.log.opens, 1);
    EXPECT_EQ(f.log.closes, 1);
    EXPECT_EQ(f.log.readPaths, 2);
    EXPECT_TRUE(f.Layer(0)->IsLoaded3DPoints() && f.Layer(1)->IsLoaded3DPoints());
    // The polyline is 2 + 2 = 4 long and its profile has speed 2, which makes 2.0. The time thus
    // depends on the points being loaded.
    EXPECT_DOUBLE_EQ(f.Layer(1)->GetTime(), 2.0);
}

TEST(ToolpathFile, LoadAllOpensTheStreamOnceForEveryLayer)
{
    Fixture f;
    f.file->ReadFile("part.fake", true);
    // One open serves both layers, where loading them one at a time through Load3DPoints would
    // open the stream for each. The two reads are one per sequence.
    EXPECT_EQ(f.log.opens, 1);
    EXPECT_EQ(f.log.readPaths, 2);
    EXPECT_TRUE(f.Layer(0)->IsLoaded3DPoints() && f.Layer(1)->IsLoaded3DPoints());
    EXPECT_FALSE(f.file->GetReader()->IsFileOpen());
}

TEST(ToolpathFile, LoadAllWithLazySequencesLoadsNoPoints)
{
    Fixture f;
    // With this set the layers come without sequences at open, so even a read with load-all finds
    // nothing to read points for. The layer's sequence appears once the layer itself is loaded.
    f.file->m_behaviour.bLazySequences = true;
    f.file->ReadFile("part.fake", true);
    EXPECT_EQ(f.log.readPaths, 0);
    f.file->GetPath()->Load3DPoints(f.Layer(1));
    EXPECT_EQ(f.log.loadLayers, 1);
    ASSERT_EQ(f.Layer(1)->GetSequences().size(), 1u);
    f.file->Load3DPoints(f.Layer(1));
    EXPECT_EQ(f.Layer(1)->GetSequences()[0]->GetNumberVectors(), 2u);
}

TEST(ToolpathFile, Load3DPointsOpensAtMostOnceAndOnlyWhenNeeded)
{
    Fixture f;
    f.file->ReadFile("part.fake", false);
    const int opensAfterRead = f.log.opens;

    f.file->Load3DPoints(f.Layer(0));
    EXPECT_EQ(f.log.opens, opensAfterRead + 1);
    // One close belongs to ReadFile and the second to this load, which opened the stream for
    // itself and so has to close it.
    EXPECT_EQ(f.log.closes, 2);
    EXPECT_FALSE(f.file->GetReader()->IsFileOpen());
    // Already loaded: the reader is not touched.
    f.file->Load3DPoints(f.Layer(0));
    EXPECT_EQ(f.log.opens, opensAfterRead + 1);

    // A stream the host opened stays open.
    f.file->GetReader()->Open();
    f.file->Load3DPoints(f.Layer(1));
    EXPECT_TRUE(f.file->GetReader()->IsFileOpen());
    // Still 2: the load closes a stream it opened itself, not one it found open, so a host can
    // keep a stream over several loads.
    EXPECT_EQ(f.log.closes, 2);
}

TEST(ToolpathFile, Load3DPointsKeepsEachSequenceLayout)
{
    Fixture f;
    f.file->ReadFile("part.fake", false);
    f.file->Load3DPoints(f.Layer(0));
    f.file->Load3DPoints(f.Layer(1));
    EXPECT_TRUE(f.Layer(0)->GetSequences()[0]->IsVectorMode());
    EXPECT_EQ(f.Layer(0)->GetSequences()[0]->GetNumberVectors(), 2u);
    EXPECT_FALSE(f.Layer(1)->GetSequences()[0]->IsVectorMode());
    EXPECT_EQ(f.Layer(1)->GetSequences()[0]->GetNumberVectors(), 2u);
    // The file's points are flat here, so z is the height of the layer, 0.06.
    EXPECT_EQ(f.Layer(1)->GetSequences()[0]->GetPoint(2)->z, 0.06);

    Fixture threeD;
    threeD.file->m_behaviour.bUses3DPoints = true;
    threeD.file->ReadFile("part.fake", false);
    threeD.file->Load3DPoints(threeD.Layer(0));
    IToolPathSequence* pSequence = threeD.Layer(0)->GetSequences()[0];
    // With 3D points the same hatch arrives as a polyline: its 4 points now make 3 vectors instead
    // of 2, and z is the 7.0 the reader supplies, not the layer's 0.03.
    EXPECT_FALSE(pSequence->IsVectorMode());
    EXPECT_EQ(pSequence->GetNumberVectors(), 3u);
    EXPECT_EQ(pSequence->GetPoint(0)->z, 7.0);
}

TEST(ToolpathFile, ReadErrorInLoad3DPointsClosesTheStreamItOpened)
{
    Fixture f;
    f.file->ReadFile("part.fake", false);
    // The position of the failing read counts from 0, so the very first sequence read fails, after
    // the load has opened the stream.
    f.file->m_behaviour.nFailReadPathAt = 0;
    ExpectPlatformError([&] { f.file->Load3DPoints(f.Layer(0)); }, 4300113, "read failed");
    EXPECT_FALSE(f.file->GetReader()->IsFileOpen());
}

TEST(ToolpathFile, ReadErrorInLoad3DPointsLeavesNoSequenceOfTheLayerLoaded)
{
    Content content = TwoLayers();
    // A second sequence in the layer lets the first be read with success before the read at
    // position 1 fails. The layer must then drop the points it already had, or it would pass for
    // partly loaded.
    content.layers[0].sequences.push_back(content.layers[0].sequences[0]);
    Fixture f(content);
    f.file->ReadFile("part.fake", false);
    f.file->m_behaviour.nFailReadPathAt = 1;
    ExpectPlatformError([&] { f.file->Load3DPoints(f.Layer(0)); }, 4300113, "read failed");
    EXPECT_FALSE(f.Layer(0)->IsLoaded3DPoints());
    // The layer loads whole once the reader reads again.
    f.file->m_behaviour.nFailReadPathAt = -1;
    f.file->Load3DPoints(f.Layer(0));
    EXPECT_EQ(f.Layer(0)->GetSequences()[1]->GetNumber3DPoints(), 4u);
}

TEST(ToolpathFile, FailedReadClosesTheStreamAndReraisesWithItsPlace)
{
    Fixture f;
    f.file->m_behaviour.bFailOpenFile = true;
    try {
        f.file->ReadFile("part.fake", false);
        FAIL() << "no error";
    } catch (const TVX::Error::Exception& e) {
        EXPECT_EQ(e.GetCode(), 4300113);
        EXPECT_EQ(e.GetMessage(), "broken fake file");
        // Asserted, not just expected, because back() on an empty trace is undefined. The last
        // entry names the place that raised the error again, while code and message stay those of
        // the first error.
        ASSERT_FALSE(e.GetTrace().empty());
        EXPECT_EQ(e.GetTrace().back().file, "Mfg_AM_Shared_ToolpathFile");
    }
    EXPECT_FALSE(f.file->GetReader()->IsFileOpen());

    Fixture standard;
    // A standard exception takes the same way out but has no platform code, so it arrives as a
    // platform error with code 0 and its text kept.
    standard.file->m_behaviour.bFailOpenFileStd = true;
    ExpectPlatformError([&] { standard.file->ReadFile("part.fake", false); }, 0, "standard failure");
    EXPECT_FALSE(standard.file->GetReader()->IsFileOpen());
}

TEST(ToolpathFile, ReadingAgainReplacesTheContentsAndTheReader)
{
    // At this level the broken precondition is reported and the read still goes on, which the
    // checks after the second read rely on.
    CheckingLevel checking(1);
    const auto before = CppMemory::LiveCount();
    {
        Fixture f;
        f.file->ReadFile("first.fake", true);
        IToolPathLayer* pFirst = f.Layer(0);
        (void)pFirst;
        f.file->ReadFile("second.fake", false);
        EXPECT_TRUE(Reported("Precondition violation(this->GetPath()->GetNumberLayers() == 0): "
                             "Path must be empty when reading from file"));
        EXPECT_EQ(f.file->GetPath()->GetNumberLayers(), 2u);
        // One profile and two metadata entries, as after a single read: the second read replaces
        // the lists and does not append to them.
        EXPECT_EQ(f.file->GetPath()->GetProfiles().size(), 1u);
        EXPECT_EQ(f.file->GetPath()->GetMetaData().size(), 2u);
        EXPECT_EQ(f.log.readersMade, 2);
        // The first reader is gone and the second lives on with the file, so one deletion stands
        // against two readers made.
        EXPECT_EQ(f.log.readersDeleted, 1);
        EXPECT_FALSE(f.Layer(0)->IsLoaded3DPoints());
    }
    EXPECT_EQ(CppMemory::LiveCount(), before);
}

TEST(ToolpathFile, PlainFileHasNoWriterAndKeepsItsName)
{
    CheckingLevel checking(1);
    ToolpathFile file;
    file.SetFileName("old.tp");
    // The error comes after both assertions are reported, and the new name must not stick: a file
    // that could not be written keeps the name it had.
    ExpectPlatformError([&] { file.WriteFile("new.tp"); }, 4300113, "No writer created yet");
    EXPECT_EQ(file.GetFileName(), TVX::UString("old.tp"));
    EXPECT_TRUE(Reported("Assertion failed(false): No writer created yet"));
    EXPECT_TRUE(Reported("Assertion failed(writer != nullptr): "));
    EXPECT_TRUE(file.IsValid());
}

TEST(ToolpathFile, WriterWritesToTheNewNameAndAFailureRestoresTheOld)
{
    Fixture f(TwoLayers(), true);
    f.file->ReadFile("part.fake", false);
    f.file->WriteFile("copy.fake");
    EXPECT_EQ(f.writerLog.targets, std::vector<std::string>{"copy.fake"});
    EXPECT_EQ(f.file->GetFileName(), TVX::UString("copy.fake"));

    f.writerLog.bFail = true;
    ExpectPlatformError([&] { f.file->WriteFile("broken.fake"); }, 4300113, "write failed");
    // The name goes back to the last successful target, not to the name first read. The failed
    // write has its writer deleted as well, hence 2 made and 2 deleted.
    EXPECT_EQ(f.file->GetFileName(), TVX::UString("copy.fake"));
    EXPECT_EQ(f.writerLog.writersMade, 2);
    EXPECT_EQ(f.writerLog.writersDeleted, 2);
}

// --- Merging through files ------------------------------------------------

namespace {

// Its indices clash with those of TwoLayers on purpose of the merge checks: metadata 0 is the
// border here but the hatching there, and profile 0 has speed 7 instead of 2. Indices carried over
// unchanged would point to the wrong entries.
Content OtherLayer()
{
    Content content;
    content.profiles = {{7.0, 70.0, 0.3}};
    content.metaData = {{"border"}};
    content.layers = {{0.06, 0.03, {{{-3, 2, 5, 7}, true, 0, 0}}}};
    return content;
}

} // namespace

TEST(ToolpathFileMerge, IncomingLayersAreLoadedFromTheirOwnFileAndKeepTheirPoints)
{
    Fixture to;
    Fixture from(OtherLayer());
    from.file->m_behaviour.bLazySequences = true;
    to.file->ReadFile("to.fake", false);
    from.file->ReadFile("from.fake", false);
    IToolPathLayer* pMoving = from.Layer(0);

    to.file->MergeLayers(from.file.get());
    EXPECT_EQ(from.log.loadLayers, 1);
    EXPECT_EQ(from.log.readPaths, 1);
    // The same layer object changes its toolpath; it is not copied, so pointers to it and its
    // sequences stay usable after the merge.
    ASSERT_EQ(to.Layer(1), pMoving);
    IToolPathSequence* pSequence = pMoving->GetSequences()[0];
    EXPECT_TRUE(pSequence->IsBorder());
    EXPECT_EQ(pSequence->GetProfile()->GetSpeed(), 7.0);
    EXPECT_EQ(pMoving->GetBox().maxY, 7.0);

    // Its positions belong to the other file: it is never read through this one.
    pMoving->Unload3DPoints();
    EXPECT_TRUE(pMoving->IsLoaded3DPoints());
    const int readsBefore = to.log.readPaths;
    to.file->Load3DPoints(to.Layer(0));
    to.file->Load3DPoints(pMoving);
    // The one extra read is for the file's own layer 0. The merged layer is still loaded and adds
    // none.
    EXPECT_EQ(to.log.readPaths, readsBefore + 1);
    EXPECT_EQ(pSequence->Read2DPoints(), (TVX::vector<float>{-3, 2, 5, 7}));
}

TEST(ToolpathFileMerge, ReadErrorLeavesBothToolpathsAsTheyWere)
{
    Fixture to;
    Content two = OtherLayer();
    two.layers.push_back({0.03, 0.03, {{{0, 0, 1, 1}, true, 0, 0}}});
    Fixture from(two);
    to.file->ReadFile("to.fake", false);
    from.file->ReadFile("from.fake", false);
    // The first incoming layer is read before the second fails, so the error strikes with the
    // merge's loading half done.
    from.file->m_behaviour.nFailReadPathAt = 1;
    // A copy of the pointers, so the comparison below covers which layers there are and their
    // order, not just their number.
    std::vector<IToolPathLayer*> own(to.file->GetPath()->GetLayers().begin(), to.file->GetPath()->GetLayers().end());

    ExpectPlatformError([&] { to.file->MergeLayers(from.file.get()); }, 4300113, "read failed");
    EXPECT_EQ(std::vector<IToolPathLayer*>(to.file->GetPath()->GetLayers().begin(), to.file->GetPath()->GetLayers().end()),
              own);
    EXPECT_EQ(to.file->GetPath()->GetProfiles().size(), 1u);
    EXPECT_EQ(to.file->GetPath()->GetMetaData().size(), 2u);
    EXPECT_EQ(from.file->GetPath()->GetNumberLayers(), 2u);
    EXPECT_EQ(from.Layer(0)->GetPath(), from.file->GetPath());
    EXPECT_FALSE(from.file->GetReader()->IsFileOpen());
}

TEST(ToolpathFileMerge, MergingAFileWithItselfChangesNothing)
{
    Fixture f;
    f.file->ReadFile("part.fake", true);
    // Taken as a real merge this would read and change the same list at once; the layer count
    // stays 2 and the second layer keeps index 2.
    f.file->MergeLayers(f.file.get());
    EXPECT_EQ(f.file->GetPath()->GetNumberLayers(), 2u);
    EXPECT_EQ(f.Layer(1)->GetIndex(), 2u);
}
