/*
 * Builds toolpaths in memory or reads fixture files, writes them through WriteFile, and checks the
 * result byte for byte or by reading it back. Built assembles a file object in its own scratch
 * directory, and its Write returns the bytes produced, while the Job fixtures give the expected
 * bytes independently of the writer. Further cases cover unit conversion, rounding to single
 * precision, points that are loaded late, overwriting the source file, and writes that must fail
 * without touching the target.
 */
#include "toolpath/wza/TrumpfWzaWriter.h"

#include <memory>

#include <gtest/gtest.h>

#include "toolpath/wza/TrumpfWza.h"
#include "TestSupport.h"
#include "ToolpathFixtures.h"
#include "WzaFixtures.h"

using namespace TVX::Mfg::AM::Shared;
using namespace WzaFixtures;
using TestSupport::Bytes;
using TestSupport::ExpectPlatformError;
using TestSupport::ListDirectory;
using TestSupport::ScratchDirectory;

namespace {

// xy is a flat list of alternating x and y values. nProfile is a zero-based index into the path's
// profiles, and bVectorMode decides between an 'H' instruction (true) and an 'M' polyline (false).
struct SequenceDraft {
    std::vector<double> xy;
    bool bVectorMode = false;
    std::uint64_t nProfile = 0;
};

/// A fresh WZA file object whose toolpath a host built: one profile, and
/// layers spaced by the slice height.
struct Built {
    // Declared before file so that it is destroyed after it; the directory outlives the object
    // that reads and writes inside it.
    ScratchDirectory directory;
    std::unique_ptr<IToolpathFile> file{CreateTrumpfWzaFile()};

    Built(const std::vector<std::vector<SequenceDraft>>& layers, float sliceHeight = 0.01f)
    {
        file->SetJobName("J");
        file->SetHeaderValue(1.0);
        IToolPath* pPath = file->GetPath();
        IToolPathProfile* pProfile = CreateToolPathProfile();
        pProfile->SetSpeed(700.0);
        pProfile->SetLaserPower(150.0);
        pProfile->SetDiameter(0.1);
        pPath->AddProfile(pProfile);
        LayerList list;
        for (std::size_t n = 0; n < layers.size(); ++n) {
            IToolPathLayer* pLayer = CreateToolPathLayer();
            pLayer->SetZ(sliceHeight * (n + 1));
            pLayer->SetThickness(sliceHeight);
            pLayer->SetIndex(n + 1);
            list.push_back(pLayer);
        }
        pPath->SetLayers(list);
        for (std::size_t n = 0; n < layers.size(); ++n) {
            SequenceList sequences;
            for (const auto& draft : layers[n]) {
                IToolPathSequence* pSequence = CreateToolPathSequence();
                pSequence->SetData(0, draft.nProfile, 0, 0);
                sequences.push_back(pSequence);
            }
            pPath->GetLayers()[n]->SetSequences(sequences);
            for (std::size_t k = 0; k < layers[n].size(); ++k) {
                const auto& draft = layers[n][k];
                sequences[k]->Set2DPoints(ToolpathFixtures::Doubles(draft.xy), !draft.bVectorMode);
            }
        }
    }
    TrumpfWza& Wza() { return *dynamic_cast<TrumpfWza*>(file.get()); }
    std::string Write(const std::string& name = "out.wza")
    {
        file->WriteFile(directory.File(name));
        return TestSupport::ReadFile(directory.File(name));
    }
};

std::unique_ptr<IToolpathFile> ReadBack(const std::string& path, bool bLoadAll = true)
{
    std::unique_ptr<IToolpathFile> file(CreateTrumpfWzaFile());
    file->ReadFile(path, bLoadAll);
    return file;
}

} // namespace

TEST(TrumpfWzaWriter, SmallestJobIsExactly154BytesOfTheFormat)
{
    Built built({{{{1, 2, 3, 4}}}});
    const std::string bytes = built.Write();
    // Header: name 2 + value 8 + machine 4 + flags 1 + slice height 4 + slice count 4 + part count
    // 4 + part 8 + notes 9 = 44. Data: layer prefix 7 + block prefix 11 + profile 15 + points 21 =
    // 54. With 16 bytes before the header, 8 for the data size and 32 at the end, that makes 154.
    EXPECT_EQ(bytes.size(), 154u);
    EXPECT_EQ(bytes, SmallestJob().Build());
    // The offsets of the format's worked example, read straight from the bytes.
    const auto at = [&bytes](std::size_t offset, std::size_t n) { return bytes.substr(offset, n); };
    EXPECT_EQ(at(0, 8), "VyNDRAKE");
    EXPECT_EQ(at(12, 4), Bytes().u32(44).str());
    EXPECT_EQ(at(16, 2), std::string("J\0", 2));
    EXPECT_EQ(at(60, 8), Bytes().u64(54).str());
    EXPECT_EQ(at(68, 7), Bytes().text("SLC").u32(47).str());
    EXPECT_EQ(at(75, 11), Bytes().text("WRZ").i32(123).u32(36).str());
    EXPECT_EQ(at(101, 5), Bytes().u8('M').u32(2).str());
    EXPECT_EQ(at(106, 16), Bytes().f32(1).f32(2).f32(3).f32(4).str());
    EXPECT_EQ(at(122, 32), "HASHHASHHASHHASHHASHHASHHASHHASH");
    TrumpfWza& wza = built.Wza();
    EXPECT_EQ(wza.GetSizeHeader(), 44u);
    EXPECT_EQ(wza.GetPosData(), 68u);
    EXPECT_EQ(wza.GetSizeData(), 54u);
    EXPECT_EQ(wza.GetFileSize(), 154);
    // The test set neither notes nor machine, so these values show that writing fills the defaults
    // into the object itself.
    EXPECT_EQ(wza.GetNotes().str(), "No notes");
    EXPECT_EQ(wza.GetMachineIdentifier(), kTruprint3000);
    EXPECT_EQ(ListDirectory(built.directory.Path()).size(), 1u);
}

TEST(TrumpfWzaWriter, KnownMachineKeepsEmptyNotesAndEmptyLayersAreSevenBytes)
{
    Built built({{}, {{{0, 0, 1, 0, 1, 1, 0, 1}, true}}});
    built.Wza().SetMachineIdentifier(kTruprint5000);
    built.Wza().SetSliceHeight(0.01f);
    built.Wza().SetParts(WzaPartList{{"all", 1}});
    Job expected;
    expected.machine = kTruprint5000;
    // With a machine set beforehand, the writer leaves the notes empty instead of putting in "No
    // notes".
    expected.notes = "";
    expected.layers = {Layer(""),
                       Layer(Block(Profile(700, 150, 0.1f) + Points('H', {{0, 0}, {1, 0}, {1, 1}, {0, 1}})))};
    EXPECT_EQ(built.Write(), expected.Build());
    // Empty layer 7, then layer prefix 7, block prefix 11, 15 profile bytes plus 5 for code and
    // count, and 4 points of 8 bytes: 77 in total.
    EXPECT_EQ(built.Wza().GetSizeData(), 7u + 7u + 11u + 20u + 32u);
}

TEST(TrumpfWzaWriter, ProfileValuesAreRoundedToSinglePrecision)
{
    Built built({{{{0, 0, 1, 1}}}});
    built.file->GetPath()->GetProfile(0)->SetSpeed(0.1);
    const std::string bytes = built.Write();
    auto back = ReadBack(built.directory.File("out.wza"));
    EXPECT_EQ(back->GetPath()->GetProfile(0)->GetSpeed(), static_cast<double>(0.1f));
}

TEST(TrumpfWzaWriter, WrittenJobReadsBackWithTheSameLayersVectorsAndProfiles)
{
    Built built({{{{0.1, 0.2, 0.3, 0.4, 0.5, 0.6}}, {{0, 0, 1, 0}, true, 1}}, {}, {{{5, 5, 6, 6}, true}}});
    IToolPathProfile* pSecond = CreateToolPathProfile();
    pSecond->SetSpeed(900.0);
    built.file->GetPath()->AddProfile(pSecond);
    built.Write();
    auto back = ReadBack(built.directory.File("out.wza"));
    IToolPath* pPath = back->GetPath();
    ASSERT_EQ(pPath->GetNumberLayers(), 3u);
    // A layer block stores no Z, so it has to be derived from the slice height, in single
    // precision: the third layer lies at 0.01f * 3.0f.
    EXPECT_EQ(pPath->GetLayer(2)->GetZ(), static_cast<double>(0.01f * 3.0f));
    // The polyline of 3 points counts 2 vectors and the 'H' pair counts 1.
    EXPECT_EQ(pPath->GetLayer(0)->GetNumberVectors(), 3u);
    // Three sequences carry profile values but two sets are distinct, so equal ones are shared on
    // reading, as the pointer comparison below also shows.
    EXPECT_EQ(pPath->GetProfiles().size(), 2u);
    IToolPathSequence* pFirst = pPath->GetLayer(0)->GetSequences()[0];
    EXPECT_FALSE(pFirst->IsVectorMode());
    EXPECT_EQ(pFirst->GetAllPoints()[2].x, static_cast<double>(0.5f));
    EXPECT_EQ(pPath->GetLayer(0)->GetSequences()[1]->GetProfile()->GetSpeed(), 900.0);
    EXPECT_EQ(pPath->GetLayer(2)->GetSequences()[0]->GetProfile(), pPath->GetProfile(0));
}

TEST(TrumpfWzaWriter, StructuresAndFlagsSurviveARewriteWithAnotherName)
{
    ScratchDirectory directory;
    Job job = SmallestJob();
    // Bits 5 to 2 announce the four structures; the remaining bits must come back unchanged too.
    job.flags = 0xFF;
    job.structures = {{"MS", 1, "ab"}, {"META", 2, ""}, {"PFS", 3, "xyz"}, {"MONS", 0xFFFFFFFFu, "q"}};
    TestSupport::WriteFile(directory.File("in.wza"), job.Build());
    auto file = ReadBack(directory.File("in.wza"));
    // The name grows from 1 to 13 characters, so the header size rises by 12 and whatever follows
    // the name moves by 12 bytes.
    file->SetJobName("A longer name");
    file->WriteFile(directory.File("out.wza"));
    job.name = "A longer name";
    EXPECT_EQ(TestSupport::ReadFile(directory.File("out.wza")), job.Build());
}

TEST(TrumpfWzaWriter, StructureSetOnANewFileIsWrittenWithTheSizeOfItsBytes)
{
    Built built({{{{1, 2, 3, 4}}}});
    StructureHeader pfs;
    pfs.m_leadingWord = 42;
    // A wrong size on purpose: the file must carry 2, the length of m_data, and setting the
    // structure must raise flag bit 3.
    pfs.m_size = 999;
    pfs.m_data = {'a', 'b'};
    dynamic_cast<IToolpathFileWza&>(*built.file).SetPfsStructure(pfs);
    Job expected = SmallestJob();
    expected.flags = 1u << 3;
    expected.structures = {{"PFS", 42, "ab"}};
    EXPECT_EQ(built.Write(), expected.Build());
}

TEST(TrumpfWzaWriter, PathInInchesIsWrittenInMillimetres)
{
    Built built({{{{1, 2, 3, 4}}}}, 1.0f);
    built.file->GetPath()->SetUseMetricUnitSystem(false);
    built.file->SetSliceHeight(1.0f);
    built.Write();
    auto back = ReadBack(built.directory.File("out.wza"));
    EXPECT_EQ(back->GetSliceHeight(), 25.4f);
    const PointVector points = back->GetPath()->GetLayer(0)->GetSequences()[0]->GetAllPoints();
    // Scaling happens in double before narrowing: 3 * 25.4 = 76.2, then the nearest float.
    EXPECT_EQ(points[1].x, static_cast<double>(static_cast<float>(3 * 25.4)));
    EXPECT_EQ(points[1].y, static_cast<double>(static_cast<float>(4 * 25.4)));
}

TEST(TrumpfWzaWriter, LongRunsOfPointsAreNarrowedOnceAndExactly)
{
    // Enough points for any vectorised loop to run, and an odd count for its tail.
    std::vector<double> xy;
    for (int k = 0; k < 37; ++k) {
        xy.push_back(0.1 * k + 1.0 / 3.0);
        xy.push_back(-1.0 / (k + 7));
    }
    // volatile forces a real store as float, so that the expected value can't keep extra
    // precision.
    const auto single = [](double value) {
        volatile float rounded = static_cast<float>(value);
        return static_cast<double>(rounded);
    };
    for (const bool bMetric : {true, false}) {
        Built built({{{xy}}});
        built.file->GetPath()->SetUseMetricUnitSystem(bMetric);
        built.Write();
        const PointVector points = ReadBack(built.directory.File("out.wza"))->GetPath()->GetLayer(0)->GetSequences()[0]->GetAllPoints();
        ASSERT_EQ(points.size(), xy.size() / 2);
        // Scaling after narrowing would round twice and could miss the last bit of the expected
        // value.
        const double scale = bMetric ? 1.0 : 25.4;
        for (std::size_t k = 0; k < points.size(); ++k) {
            EXPECT_EQ(points[k].x, single(xy[2 * k] * scale)) << k;
            EXPECT_EQ(points[k].y, single(xy[2 * k + 1] * scale)) << k;
        }
    }
}

TEST(TrumpfWzaWriter, PointsNotLoadedYetAreLoadedBeforeWriting)
{
    ScratchDirectory directory;
    Job job;
    // Three blocks with the same profile, one of them with a single point and one with none, must
    // stay separate for the bytes to match.
    job.layers = {Layer(Block(Profile(1, 2, 3) + Points('H', {{0, 0}, {1, 1}, {2, 2}, {3, 3}})) +
                        Block(Profile(1, 2, 3) + Points('M', {{9, 9}})) + Block(Profile(1, 2, 3) + Points('M', {}))),
                  Layer(""), Layer(Block(Profile(4, 5, 6) + Points('M', {{1, 1}, {2, 2}})))};
    TestSupport::WriteFile(directory.File("in.wza"), job.Build());
    auto file = ReadBack(directory.File("in.wza"), false);
    file->Load3DPoints(file->GetPath()->GetLayer(2));
    file->WriteFile(directory.File("out.wza"));
    EXPECT_EQ(TestSupport::ReadFile(directory.File("out.wza")), job.Build());
}

TEST(TrumpfWzaWriter, RewritingTheFileThatWasReadMovesTheSequencesWithIt)
{
    ScratchDirectory directory;
    const std::string path = directory.File("job.wza");
    Job job = SmallestJob();
    job.layers.push_back(Layer(Block(Profile(1, 2, 3) + Points('H', {{5, 6}, {7, 8}}))));
    TestSupport::WriteFile(path, job.Build());
    auto file = ReadBack(path, false);
    file->SetJobName("A much longer job name");
    // Source and target are the same file, so the unloaded points must be read before the old
    // contents are replaced. The name grows by 21 characters, which moves the data by 21 bytes.
    file->WriteFile(path);
    IToolPath* pPath = file->GetPath();
    // Dropping the points forces a fresh read from disk; stale sequence positions would land 21
    // bytes too early.
    pPath->GetLayer(1)->Unload3DPoints();
    file->Load3DPoints(pPath->GetLayer(1));
    const PointVector points = pPath->GetLayer(1)->GetSequences()[0]->GetAllPoints();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].x, 7.0);
    EXPECT_EQ(points[1].y, 8.0);
    EXPECT_EQ(ListDirectory(directory.Path()).size(), 1u);
}

TEST(TrumpfWzaWriter, RefusedWritesLeaveTheTargetAsItWas)
{
    // A sequence without a profile, and one whose points exist nowhere.
    Built noProfile({{{{1, 2, 3, 4}, false, 5}}});
    Built noPoints({{{{1, 2, 3, 4}}}});
    noPoints.file->GetPath()->GetLayer(0)->GetSequences()[0]->SetData(0, 0, 0, 3);
    // Unloading discards the points in memory, and this object was never read from a file that
    // could supply them again.
    noPoints.file->GetPath()->GetLayer(0)->Unload3DPoints();
    struct Case {
        Built* built;
        const char* message;
    };
    for (const Case& c : {Case{&noProfile, "Sequence without profile"}, Case{&noPoints, "Sequence points are not loaded"}}) {
        const std::string target = c.built->directory.File("out.wza");
        TestSupport::WriteFile(target, "old");
        ExpectPlatformError([&] { c.built->file->WriteFile(target); }, 4300113, c.message);
        // The old text and a single directory entry show that a refused write leaves neither
        // partial output nor a leftover beside it.
        EXPECT_EQ(TestSupport::ReadFile(target), "old");
        EXPECT_EQ(ListDirectory(c.built->directory.Path()).size(), 1u);
    }
}
