/*
 * Reads kit bin files back through the path file and its reader, and checks the layers, the points
 * and the exact order of kit calls. Opening makes a processor, loads the file, makes a kit path
 * reader and loads the path, which gives the list of layers; points are loaded per layer, at once
 * or on request. The kit path reader has to end before the processor that made it, whether by
 * closing, by destruction or after a failure. Misuse such as a second open or a second load is
 * reported and changes nothing, while a failure to open raises an error that names the file.
 */
#include "Mfg_AM_Shared_MwPathFile.h"

#include <gtest/gtest.h>

#include "KitFileFixture.h"
#include "quorv/Testing.h"

using namespace KitBridgeFixtures;
using MW::Testing::Calls;
using MW::Testing::Failure;
using TestSupport::CheckingLevel;
using TestSupport::ExpectPlatformError;
using TestSupport::ReportTexts;

namespace {

using Strings = std::vector<std::string>;

// The count is cut to the length of the log, so a short log is returned whole instead of the
// iterator moving before its start.
Strings LastCalls(std::size_t n)
{
    const Strings calls = Calls();
    return Strings(calls.end() - static_cast<std::ptrdiff_t>(std::min(n, calls.size())), calls.end());
}

// The base is built first, so the bin file exists and recording is on before the path file is
// made. Destruction runs the other way: the path file lets go of its kit objects while the
// recording and the scratch directory still exist.
struct ReadBack : KitFile {
    std::unique_ptr<Shared::IToolpathFile> file{Shared::CreateMwPathFile()};

    Shared::IToolPath& Path() { return *file->GetPath(); }
    // The index counts from 0, while the kit numbers its layers from 1. The at() call throws when
    // the path has fewer layers, for example before a file is read.
    Shared::IToolPathLayer& Layer(std::size_t n) { return *Path().GetLayers().at(n); }
    Strings OpenCalls() const
    {
        return {"CreateBuildProcessor " + binFile, "Load", "CreatePathReader", "LoadPath"};
    }
};

} // namespace

TEST(MwPathFile, ReadingWithAllLayersOpensThroughTheKitOnceAndLoadsEveryLayer)
{
    ReadBack r;
    r.file->ReadFile(r.binFile, true);
    Strings expected = r.OpenCalls();
    ASSERT_EQ(r.Path().GetNumberLayers(), 33u);
    // Comparing the whole log also shows that loading 33 layers opens the file just once.
    for (std::uint64_t k = 1; k <= 33; ++k) expected.push_back("Load3DPoints " + std::to_string(k));
    EXPECT_EQ(Calls(), expected);
    EXPECT_FALSE(r.Path().GetFormatFlag());
    EXPECT_TRUE(r.file->GetReader()->IsFileOpen());
    for (std::size_t n = 0; n < 33; ++n) {
        Shared::IToolPathLayer& layer = r.Layer(n);
        SCOPED_TRACE(n);
        EXPECT_TRUE(layer.IsLoaded3DPoints());
        double length = 0.0;
        // Each layer holds one outline. The pillar's is 4 * 0.5 = 2 long and the cube's 4 * 1 = 4.
        // Layers lie 0.03 apart, so index 5 is at z 0.18, below the pillar's top at 0.2, and index
        // 6 at 0.21 is already in the cube.
        for (auto* pSequence : layer.GetSequences()) length += VectorLength(*pSequence);
        // The pillar alone up to z 0.18, the cube from z 0.21.
        EXPECT_NEAR(length, n < 6 ? 2.0 : 4.0, 1e-9);
        EXPECT_EQ(layer.GetSequences().front()->IsOfType(&r.Path(), "support"), n < 6);
    }
    // The file ends the reader, which ends the kit path reader before the
    // processor that made it.
    r.file.reset();
    EXPECT_EQ(LastCalls(2), (Strings{"~KitPathReader", "~BuildProcessor"}));
    EXPECT_EQ(MW::Testing::LiveProcessors(), 0);
    EXPECT_EQ(MW::Testing::LivePathReaders(), 0);
}

TEST(MwPathFile, WithoutAllLayersTheKitLoadsOnlyTheLayerAskedForAndNeverTwice)
{
    CheckingLevel checking(1);
    ReadBack r;
    r.file->ReadFile(r.binFile, false);
    EXPECT_EQ(Calls(), r.OpenCalls());
    r.file->Load3DPoints(&r.Layer(9));
    // Index 9 in the list is layer 10 for the kit.
    EXPECT_EQ(Calls().back(), "Load3DPoints 10");
    EXPECT_TRUE(r.Layer(9).IsLoaded3DPoints());
    EXPECT_FALSE(r.Layer(8).IsLoaded3DPoints());
    // Both counts are taken before the second load: the number of calls shows whether the kit is
    // asked again, the number of points whether they are appended twice.
    const std::uint64_t nPoints = r.Layer(9).GetSequences()[0]->GetNumber3DPoints();
    const std::size_t nCalls = Calls().size();

    r.file->Load3DPoints(&r.Layer(9));
    EXPECT_EQ(Calls().size(), nCalls);
    EXPECT_EQ(r.Layer(9).GetSequences()[0]->GetNumber3DPoints(), nPoints);
    EXPECT_EQ(ReportTexts(), Strings{"Precondition violation(pLayer != nullptr && ! pLayer->IsLoaded3DPoints()): "});
}

TEST(MwPathFile, CloseReleasesTheKitPathReaderFirstAndLeavesNoReaderToLoadFrom)
{
    CheckingLevel checking(1);
    ReadBack r;
    r.file->ReadFile(r.binFile, false);
    // The file owns this reader, so the pointer stays usable after closing; closing gives up only
    // the kit objects.
    Shared::IPathReader* pReader = r.file->GetReader();
    pReader->Close();
    EXPECT_FALSE(pReader->IsFileOpen());
    EXPECT_EQ(LastCalls(2), (Strings{"~KitPathReader", "~BuildProcessor"}));
    EXPECT_EQ(MW::Testing::LiveProcessors(), 0);

    // The list of layers belongs to the path and outlives the close, so a layer can still be
    // passed in. Its points can't be fetched any more, which raises an error on top of the report,
    // while the second close below only reports.
    ExpectPlatformError([&] { r.file->Load3DPoints(&r.Layer(0)); }, 4300113,
                        "MW path reader is not open for " + r.binFile);
    pReader->Close();
    EXPECT_EQ(ReportTexts(), (Strings{"Precondition violation(this->GetReader() != nullptr && "
                                      "this->GetReader()->IsFileOpen()): Module Works file cannot be close (yet?  "
                                      "loading all data?)",
                                      "Precondition violation(m_pPathReader != nullptr): Must be open to be closed"}));
}

TEST(MwPathFile, ASecondOpenReportsAndChangesNothing)
{
    CheckingLevel checking(1);
    ReadBack r;
    r.file->ReadFile(r.binFile, false);
    const std::size_t nCalls = Calls().size();
    // Both ways in are tried, since each has its own guard: OpenFile checks for a file already
    // set, Open for kit objects already held.
    r.file->GetReader()->OpenFile(r.file.get());
    r.file->GetReader()->Open();
    EXPECT_EQ(Calls().size(), nCalls);
    EXPECT_EQ(r.Path().GetNumberLayers(), 33u);
    // A second processor would mean that the first had been replaced or leaked.
    EXPECT_EQ(MW::Testing::LiveProcessors(), 1);
    EXPECT_EQ(ReportTexts(), (Strings{"Precondition violation(this->GetFile() == nullptr): Open only once",
                                      "Precondition violation(m_pBuildProcessor == nullptr && m_pPathReader == "
                                      "nullptr): Only open once"}));
}

TEST(MwPathFile, LayersNeedNoLoadingAndPointsComeOnlyAsWholeLayers)
{
    CheckingLevel checking(1);
    ReadBack r;
    r.file->ReadFile(r.binFile, false);
    Shared::IPathReader* pReader = r.file->GetReader();
    std::unique_ptr<Shared::IToolPathLayer> empty(Shared::CreateToolPathLayer());
    // A layer without sequences passes silently. The call after it uses a layer that opening has
    // already filled, and that one is reported as a second load.
    pReader->LoadLayer(empty.get());
    EXPECT_TRUE(ReportTexts().empty());
    pReader->LoadLayer(&r.Layer(0));
    Shared::IToolPathSequence* pSequence = r.Layer(0).GetSequences().at(0);
    EXPECT_TRUE(pReader->ReadPath(pSequence).empty());
    EXPECT_TRUE(pReader->ReadPath3D(pSequence).empty());
    EXPECT_EQ(r.Layer(0).GetSequences().size(), 1u);
    EXPECT_FALSE(pSequence->IsLoaded3DPoints());
    // The two read calls return nothing, yet there is just one "Not implemented" entry for both,
    // so one of them answers empty without a report.
    EXPECT_EQ(ReportTexts(),
              (Strings{"Precondition violation(pLayer->GetSequences().empty()): Only load once",
                       "Assertion failed(false): Not implemented for MW, can only use 3D points at the moment"}));
    // The reader has to stay open after the file is read, because layers whose points were not
    // loaded at once are fetched through it later.
    EXPECT_FALSE(pReader->CloseAfterOpenFile());
    EXPECT_TRUE(pReader->Uses3DPoints());
}

TEST(MwPathFile, EveryFailureToOpenRaisesNamingTheFileAndHoldsNoKitObject)
{
    ReadBack r;
    const std::string truncated = r.scratch.File("truncated.bin");
    // The first 100 bytes of a good file start correctly and then break off, which tests a
    // different failure from a file that is missing.
    TestSupport::WriteFile(truncated, TestSupport::ReadFile(r.binFile).substr(0, 100));
    struct Case {
        const char* what;
        void (*arrange)();
        std::string file;
        std::string message;
    };
    // The first four cases break the kit and use the good file. The last two leave the kit alone
    // and give a bad path or a bad file, so their arrange step is empty.
    const Case cases[] = {
        {"load fails", [] { MW::Testing::SetFailure(Failure::Load, true); }, r.binFile,
         "Cannot load MW bin file " + r.binFile},
        {"no path reader", [] { MW::Testing::SetFailure(Failure::CreatePathReader, true); }, r.binFile,
         "Cannot create MW path reader for " + r.binFile},
        {"no processor", [] { MW::Testing::SetFailure(Failure::CreateBuildProcessor, true); }, r.binFile,
         "Cannot create MW build processor for " + r.binFile},
        {"no library", [] { MW::Testing::SetRegistered(false); }, r.binFile,
         "Toolpath kit library libtessmw is not available for " + r.binFile},
        {"missing file", [] {}, r.binFile + ".missing", "Cannot load MW bin file " + r.binFile + ".missing"},
        {"truncated file", [] {}, truncated, "Cannot load MW bin file " + truncated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MW::Testing::Reset();
        MW::Testing::SetRegistered(true);
        c.arrange();
        // Each case needs a new path file, because a reader that has been given a file refuses to
        // open again.
        std::unique_ptr<Shared::IToolpathFile> file(Shared::CreateMwPathFile());
        ExpectPlatformError([&] { file->ReadFile(c.file, true); }, 4300113, c.message);
        // The reader itself survives a failed open and can be asked; it just holds nothing.
        EXPECT_FALSE(file->GetReader()->IsFileOpen());
        EXPECT_EQ(MW::Testing::LiveProcessors(), 0);
        EXPECT_EQ(MW::Testing::LivePathReaders(), 0);
    }
}

TEST(MwPathFile, IsAReadOnlyMetricFileAndItsReaderCanBeMadeAlone)
{
    CheckingLevel checking(1);
    ReadBack r;
    EXPECT_TRUE(r.Path().UseMetricUnitSystem());
    EXPECT_EQ(r.Path().GetNumberLayers(), 0u);
    EXPECT_TRUE(r.file->IsValid());
    ExpectPlatformError([&] { r.file->WriteFile(r.scratch.File("copy.bin")); }, 4300113, "No writer created yet");
    // The refusal comes before anything is written, so no empty file is left behind.
    EXPECT_FALSE(TestSupport::FileExists(r.scratch.File("copy.bin")));
    EXPECT_TRUE(ReportTexts() == Strings{"Assertion failed(writer != nullptr): "});

    std::unique_ptr<Shared::IPathReader> reader(Shared::CreateMwPathReader());
    EXPECT_FALSE(reader->IsFileOpen());
    // ReadFile would normally supply the name. Here it is bypassed, so the name has to be set
    // before the separate reader opens the file.
    r.file->SetFileName(r.binFile);
    reader->OpenFile(r.file.get());
    EXPECT_TRUE(reader->IsFileOpen());
    // The separate reader fills the path of the file it was given, so the layers appear there and
    // not in the reader.
    EXPECT_EQ(r.Path().GetNumberLayers(), 33u);
    // This reader is not owned by the file, so ending it alone must release the kit objects in the
    // same order.
    reader.reset();
    EXPECT_EQ(LastCalls(2), (Strings{"~KitPathReader", "~BuildProcessor"}));
}
