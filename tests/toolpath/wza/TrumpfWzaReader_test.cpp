/*
 * Builds small wza files from Job records, writes them to a scratch directory and checks what the
 * reader makes of them. Loaded reads a well-formed job through the file object and keeps the
 * directory alive, because points are fetched from disk later, layer by layer. ExpectRejected
 * handles files that must fail during the read, with a fixed code and message, in bounded time and
 * with the reader closed. Some tests drive a reader directly; they name the file first and then
 * pass the file object to OpenFile.
 */
#include "toolpath/wza/TrumpfWzaReader.h"

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "toolpath/wza/TrumpfWza.h"
#include "TestSupport.h"
#include "ToolpathFixtures.h"
#include "WzaFixtures.h"
#include "quorv/Memory.h"

using namespace TVX::Mfg::AM::Shared;
using namespace WzaFixtures;
using TestSupport::Bytes;
using TestSupport::ExpectPlatformError;
using TestSupport::ScratchDirectory;
using TVX::Memory::CppMemory;

namespace {

// Shared by size and count errors found while reading and by later point loads from a file that
// has changed.
const char* const kMismatch = "File size does not match with the data";

// Member order matters: path is built from directory, and file is destroyed before the directory
// that holds its data.
struct Loaded {
    ScratchDirectory directory;
    std::string path;
    std::unique_ptr<IToolpathFile> file;

    explicit Loaded(const Job& job) : Loaded(job.Build()) {}
    explicit Loaded(const std::string& bytes, bool bMetric = true)
        : path(directory.File("job.wza")), file(CreateTrumpfWzaFile())
    {
        TestSupport::WriteFile(path, bytes);
        // The unit system is chosen before the read, so that lengths are converted under it from
        // the start.
        file->GetPath()->SetUseMetricUnitSystem(bMetric);
        file->ReadFile(path, false);
    }
    TrumpfWza& Wza() { return *dynamic_cast<TrumpfWza*>(file.get()); }
    IToolPathLayer* Layer(std::size_t n) { return file->GetPath()->GetLayers().at(n); }
    IToolPathSequence* Sequence(std::size_t nLayer, std::size_t n) { return Layer(nLayer)->GetSequences().at(n); }
    /// The sequence's points as x, y, after loading its layer.
    std::vector<double> XY(std::size_t nLayer, std::size_t n)
    {
        // Points are absent after the read in the constructor, so the first call for a layer loads
        // them and later calls reuse them. Each point adds two entries, so point k sits at 2k and
        // 2k + 1.
        if (!Layer(nLayer)->IsLoaded3DPoints()) file->Load3DPoints(Layer(nLayer));
        std::vector<double> xy;
        for (const auto& point : Sequence(nLayer, n)->GetAllPoints()) {
            xy.push_back(point.x);
            xy.push_back(point.y);
        }
        return xy;
    }
    IToolPathProfile* ProfileOf(std::size_t nLayer, std::size_t n) { return Sequence(nLayer, n)->GetProfile(); }
};

// Expects the read to fail with code 4300113 and the given message. The file object outlives the
// failure so that its reader can be asked whether it let go of the file.
void ExpectRejected(const std::string& bytes, const std::string& message)
{
    ScratchDirectory directory;
    const std::string path = directory.File("bad.wza");
    TestSupport::WriteFile(path, bytes);
    std::unique_ptr<IToolpathFile> file(CreateTrumpfWzaFile());
    const auto start = std::chrono::steady_clock::now();
    ExpectPlatformError([&] { file->ReadFile(path, true); }, 4300113, message);
    // The inputs are tiny, so a read that takes a second is working through a declared count
    // instead of the bytes present.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << message;
    EXPECT_FALSE(file->GetReader()->IsFileOpen());
}

} // namespace

TEST(TrumpfWzaReader, SmallestJobGivesItsHeaderOneLayerAndOnePolyline)
{
    Loaded job(SmallestJob());
    TrumpfWza& wza = job.Wza();
    EXPECT_EQ(wza.GetJobName().str(), "J");
    EXPECT_EQ(wza.GetHeaderValue(), 1.0);
    EXPECT_EQ(wza.GetMachineIdentifier(), kTruprint3000);
    EXPECT_EQ(wza.GetFlags(), 0);
    EXPECT_EQ(wza.GetSliceHeight(), 0.01f);
    ASSERT_EQ(wza.GetNumberParts(), 1u);
    EXPECT_EQ(wza.GetParts()[0].m_name.str(), "all");
    EXPECT_EQ(wza.GetNotes().str(), "No notes");
    EXPECT_EQ(wza.GetSizeHeader(), 44u);
    EXPECT_EQ(wza.GetPosData(), 68u);
    EXPECT_EQ(wza.GetSizeData(), 54u);
    EXPECT_EQ(wza.GetFileSize(), 154);
    EXPECT_FALSE(job.file->GetPath()->GetFormatFlag());

    ASSERT_EQ(job.file->GetPath()->GetNumberLayers(), 1u);
    IToolPathLayer* pLayer = job.Layer(0);
    EXPECT_EQ(pLayer->GetIndex(), 1u);
    // Height is stored in single precision and widened, so the expected value must be widened from
    // 0.01f too; the double 0.01 is a different number.
    EXPECT_EQ(pLayer->GetZ(), static_cast<double>(0.01f));
    EXPECT_EQ(pLayer->GetThickness(), static_cast<double>(0.01f));
    ASSERT_EQ(pLayer->GetSequences().size(), 1u);
    IToolPathSequence* pSequence = job.Sequence(0, 0);
    EXPECT_FALSE(pSequence->IsVectorMode());
    EXPECT_EQ(pSequence->GetNumberVectors(), 1u);
    // Two points of two 4-byte floats take 16 bytes, so starting at 106 they end at 122, which is
    // also the end of the data: 68 + 54.
    EXPECT_EQ(pSequence->GetPosition(), 106u);
    EXPECT_FALSE(pSequence->IsLoaded3DPoints());
    EXPECT_EQ(job.ProfileOf(0, 0)->GetSpeed(), 700.0);
    EXPECT_EQ(job.ProfileOf(0, 0)->GetLaserPower(), 150.0);
    EXPECT_EQ(job.ProfileOf(0, 0)->GetDiameter(), static_cast<double>(0.1f));
    EXPECT_EQ(job.XY(0, 0), (std::vector<double>{1, 2, 3, 4}));
}

// Each case starts from the smallest valid job or overwrites the one field under test, so a single
// defect decides the message.
TEST(TrumpfWzaReader, MalformedFilesAreRejectedWithTheFormatsMessage)
{
    struct Case {
        const char* what;
        Job job;
        std::string message;
    };
    std::vector<Case> cases;
    Job job = SmallestJob();
    job.magic = "VyNDRAKF";
    cases.push_back({"magic", job, "Fixed string error VyNDRAKE"});
    job = SmallestJob();
    job.version = 1999;
    cases.push_back({"version", job, "Version number must be 2000"});
    job = SmallestJob();
    job.sizeDelta = 1;
    cases.push_back({"one byte long", job, kMismatch});
    job.sizeDelta = -1;
    cases.push_back({"one byte short", job, kMismatch});
    job = SmallestJob();
    job.machine = 0;
    cases.push_back({"machine", job, "Unknown machine identifier 0"});
    job = SmallestJob();
    job.layers = {Layer(Block(Profile(1, 1, 1) + "X"))};
    cases.push_back({"instruction", job, "Unknown instruction code X"});
    // Codes that would not show in a message, the space included, are expected as a backslash, x
    // and two uppercase hex digits. The string is built with a length of one, which keeps the zero
    // byte as well.
    for (const auto& [code, message] : std::vector<std::pair<char, std::string>>{
             {'\n', "\\x0A"}, {'\0', "\\x00"}, {' ', "\\x20"}, {'\x7F', "\\x7F"}, {'\xE9', "\\xE9"}}) {
        job.layers = {Layer(Block(Profile(1, 1, 1) + std::string(1, code)))};
        cases.push_back({"unprintable instruction", job, "Unknown instruction code " + message});
    }
    job = SmallestJob();
    job.layers = {Bytes().text("SLD").u32(0).str()};
    cases.push_back({"layer tag", job, "Fixed string error SLC"});
    job = SmallestJob();
    // Flag bit 4 makes the reader look for a META structure, so one tagged MS is refused for its
    // tag before its contents matter.
    job.flags = 1u << 4;
    job.structures = {{"MS", 0, "ab"}};
    cases.push_back({"structure tag", job, "Fixed string error META"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRejected(c.job.Build(), c.message);
    }
    // An empty file already fails at the opening tag, so it gets that message and not the size
    // one.
    ExpectRejected("", "Fixed string error VyNDRAKE");
}

// Every case declares a size or count that disagrees with the bytes present, and all must end in
// the same size message. Several values lie close to the top of their type, where adding an offset
// or multiplying by an element size would wrap around to something small.
TEST(TrumpfWzaReader, HostileSizesAndCountsAreRejectedQuickly)
{
    struct Case {
        const char* what;
        Job job;
    };
    std::vector<Case> cases;
    Job job = SmallestJob();
    job.sliceCount = 0xFFFFFFFFu;
    cases.push_back({"slice count", job});
    job = SmallestJob();
    job.partCount = 0x7FFFFFFF;
    cases.push_back({"part count", job});
    job.partCount = -1;
    cases.push_back({"negative part count", job});
    job = SmallestJob();
    job.flags = 1u << 5;
    // The tag is the right one for flag bit 5 here, so the read gets as far as the structure's
    // declared size.
    job.structures = {{"MS", 3, "abc", 0xFFFFFFF0u}};
    cases.push_back({"structure size", job});
    job = SmallestJob();
    // One point is present while the count claims 4294967295; at 8 bytes each the product does not
    // fit in 32 bits.
    job.layers = {Layer(Block(Profile(1, 1, 1) + Points('H', {{1, 2}}, 0xFFFFFFFFu)))};
    cases.push_back({"point count", job});
    job = SmallestJob();
    job.headerSize = 0xFFFFFFF0u;
    cases.push_back({"header size", job});
    job = SmallestJob();
    job.headerSize = 20;
    cases.push_back({"header shorter than its texts", job});
    job = SmallestJob();
    // Added to the data start of 68, this wraps in 64 bits to 52, which looks like a position
    // inside the file. A check on the plain sum would let it pass.
    job.dataSize = 0xFFFFFFFFFFFFFFF0ull;
    cases.push_back({"data size", job});
    job = SmallestJob();
    job.layers = {Layer(Block(Profile(1, 1, 1) + Points('M', {{1, 2}, {3, 4}})), 0xFFFFFFFFu)};
    cases.push_back({"layer block size", job});
    job = SmallestJob();
    job.layers = {Layer(Block(Profile(1, 1, 1) + Points('M', {{1, 2}, {3, 4}}), 0xFFFFFFF0u))};
    cases.push_back({"instruction length", job});
    job = SmallestJob();
    // The two points alone need 16 bytes, more than the 12 the block declares, although the file
    // itself holds them.
    job.layers = {Layer(Block(Profile(1, 1, 1) + Points('M', {{1, 2}, {3, 4}}), 12))};
    cases.push_back({"instruction running past its block", job});
    job = SmallestJob();
    // The layer ends after three bytes, so the block's tag fits but the rest of its header does
    // not.
    job.layers = {Layer("WRZ", 3)};
    cases.push_back({"block header running past its layer", job});
    job = SmallestJob();
    // The notes close the header, so dropping its last byte cuts them short.
    job.rawHeader = job.Header().substr(0, job.Header().size() - 1);
    cases.push_back({"notes running past the header", job});
    job = SmallestJob();
    // The job has one part but declares two. Emptying the notes leaves no text that could be taken
    // for the second part.
    job.partCount = 2;
    job.notes = "";
    cases.push_back({"parts running past the header", job});
    job = SmallestJob();
    job.rawHeader = "J";
    cases.push_back({"job name running past the header", job});
    // Counted after the cases are built, so a difference at the end can only come from the
    // rejected reads: objects made before the error must be freed again.
    const std::int64_t liveBefore = CppMemory::LiveCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRejected(c.job.Build(), kMismatch);
    }
    EXPECT_EQ(CppMemory::LiveCount(), liveBefore);
}

TEST(TrumpfWzaReader, HatchesPolylinesAndEmptyBlocksGiveTheirVectorCounts)
{
    Job job;
    const std::vector<XY> five = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
    // Layer 0 holds a hatch, an empty block and a polyline, and the empty block gives no sequence.
    // Layer 2 covers the small counts: no points, one point as polyline and as hatch, and an even
    // hatch.
    job.layers = {
        Layer(Block(Profile(1, 2, 3) + Points('H', five)) + Block("") + Block(Points('M', five))),
        Layer(""),
        Layer(Block(Points('M', {})) + Block(Points('M', {{7, 8}})) + Block(Points('H', {{7, 8}})) +
              Block(Points('H', {{1, 1}, {2, 2}, {3, 3}, {4, 4}}))),
    };
    Loaded loaded(job);
    ASSERT_EQ(loaded.file->GetPath()->GetNumberLayers(), 3u);
    ASSERT_EQ(loaded.Layer(0)->GetSequences().size(), 2u);
    EXPECT_TRUE(loaded.Sequence(0, 0)->IsVectorMode());
    // A hatch takes its points in pairs, so five give 5 / 2 = 2 vectors and the fifth is dropped.
    // The polyline below joins neighbours, so the same five give 4.
    EXPECT_EQ(loaded.Sequence(0, 0)->GetNumberVectors(), 2u);
    EXPECT_EQ(loaded.Sequence(0, 1)->GetNumberVectors(), 4u);
    EXPECT_TRUE(loaded.Layer(1)->GetSequences().empty());
    ASSERT_EQ(loaded.Layer(2)->GetSequences().size(), 4u);
    // The polyline rule of points minus one must stop at zero here; in unsigned arithmetic 0 - 1
    // would be a huge count.
    EXPECT_EQ(loaded.Sequence(2, 0)->GetNumberVectors(), 0u);
    EXPECT_EQ(loaded.Sequence(2, 1)->GetNumberVectors(), 0u);
    EXPECT_EQ(loaded.Sequence(2, 2)->GetNumberVectors(), 0u);

    EXPECT_EQ(loaded.XY(0, 0), (std::vector<double>{0, 0, 1, 0, 2, 0, 3, 0}));
    EXPECT_EQ(loaded.XY(0, 1), (std::vector<double>{0, 0, 1, 0, 2, 0, 3, 0, 4, 0}));
    loaded.file->Load3DPoints(loaded.Layer(2));
    // An 'M' without points reads none; one with a single point reads it.
    EXPECT_EQ(loaded.Sequence(2, 0)->GetNumber3DPoints(), 0u);
    EXPECT_EQ(loaded.Sequence(2, 1)->GetNumber3DPoints(), 1u);
    EXPECT_EQ(loaded.Sequence(2, 2)->GetNumber3DPoints(), 0u);
    EXPECT_EQ(loaded.XY(2, 3), (std::vector<double>{1, 1, 2, 2, 3, 3, 4, 4}));
}

// Profile values stay in force across blocks and layers until replaced, and a sequence takes those
// in force at its points. Instructions without use for the toolpath must be stepped over by their
// exact length.
TEST(TrumpfWzaReader, SkippedInstructionsAndCarriedProfileValues)
{
    Job job;
    const std::vector<XY> two = {{0, 0}, {1, 1}};
    // 'G' carries a 4-byte operand and 'C' none; a wrong length for either would make the next
    // instruction start in the wrong place.
    const std::string skipped = Bytes().u8('G').i32(77).u8('C').str();
    job.layers = {
        Layer(Block(Points('M', two)) + Block(Set('S', 5) + skipped + Points('M', two))),
        Layer(Block(Set('P', 6) + Points('H', two) + Set('F', 7)) + Block(skipped + Points('M', two))),
    };
    Loaded loaded(job);
    const auto profile = [&](std::size_t nLayer, std::size_t n) {
        IToolPathProfile* p = loaded.ProfileOf(nLayer, n);
        return std::vector<double>{p->GetSpeed(), p->GetLaserPower(), p->GetDiameter()};
    };
    EXPECT_EQ(profile(0, 0), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(profile(0, 1), (std::vector<double>{5, 0, 0}));
    // The diameter of 7 follows the points in its block, so this sequence still has 0 and the next
    // one is the first to see it.
    EXPECT_EQ(profile(1, 0), (std::vector<double>{5, 6, 0}));
    EXPECT_EQ(profile(1, 1), (std::vector<double>{5, 6, 7}));
    EXPECT_EQ(loaded.file->GetPath()->GetProfiles().size(), 4u);
    EXPECT_EQ(loaded.XY(1, 1), (std::vector<double>{0, 0, 1, 1}));
}

TEST(TrumpfWzaReader, EqualTriplesShareOneProfile)
{
    Job job;
    const std::vector<XY> two = {{0, 0}, {1, 1}};
    // The third block returns to the first triple after a different one, so comparing with the
    // previous profile alone would not find it.
    job.layers = {Layer(Block(Profile(10, 20, 0.5f) + Points('M', two)) + Block(Profile(11, 20, 0.5f) + Points('M', two)) +
                        Block(Profile(10, 20, 0.5f) + Points('H', two)))};
    Loaded loaded(job);
    IToolPath* pPath = loaded.file->GetPath();
    ASSERT_EQ(pPath->GetProfiles().size(), 2u);
    EXPECT_EQ(loaded.ProfileOf(0, 0), pPath->GetProfile(0));
    EXPECT_EQ(loaded.ProfileOf(0, 1), pPath->GetProfile(1));
    EXPECT_EQ(loaded.ProfileOf(0, 2), pPath->GetProfile(0));
}

// The held profile takes index 0, so the one from the file lands at 1. Numbering the file's
// profiles from zero would give the sequence the held speed of 1.0 instead of 700.
TEST(TrumpfWzaReader, SequencesIndexTheProfilesOfAPathThatHeldSomeAlready)
{
    ScratchDirectory directory;
    const std::string path = directory.File("job.wza");
    TestSupport::WriteFile(path, SmallestJob().Build());
    std::unique_ptr<IToolpathFile> file(CreateTrumpfWzaFile());
    IToolPathProfile* pHeld = CreateToolPathProfile();
    pHeld->SetSpeed(1.0);
    file->GetPath()->AddProfile(pHeld);
    std::unique_ptr<IPathReader> reader(CreateTrumpfWzaReader());
    file->SetFileName(path);
    reader->OpenFile(file.get());
    reader->Close();
    IToolPath* pPath = file->GetPath();
    ASSERT_EQ(pPath->GetProfiles().size(), 2u);
    EXPECT_EQ(pPath->GetLayers()[0]->GetSequences()[0]->GetProfile()->GetSpeed(), 700.0);
}

// One reader handles both files. The first leaves 700, 150 and 0.1 in force, and the second sets
// no values, so anything but zeros would be carried over from the first.
TEST(TrumpfWzaReader, SecondReadStartsWithFreshProfileValues)
{
    ScratchDirectory directory;
    Job second;
    second.layers = {Layer(Block(Points('M', {{0, 0}, {1, 1}})))};
    TestSupport::WriteFile(directory.File("a.wza"), SmallestJob().Build());
    TestSupport::WriteFile(directory.File("b.wza"), second.Build());
    TrumpfWzaReader reader;
    for (const char* name : {"a.wza", "b.wza"}) {
        std::unique_ptr<IToolpathFile> file(CreateTrumpfWzaFile());
        file->SetFileName(directory.File(name));
        reader.OpenFile(file.get());
        reader.Close();
        if (std::string(name) == "b.wza") {
            IToolPathProfile* pProfile = file->GetPath()->GetProfile(0);
            EXPECT_EQ(pProfile->GetSpeed(), 0.0);
            EXPECT_EQ(pProfile->GetLaserPower(), 0.0);
            EXPECT_EQ(pProfile->GetDiameter(), 0.0);
            // The triples known from the first file must be forgotten too, since their positions
            // mean nothing in the new path.
            EXPECT_EQ(file->GetPath()->GetProfiles().size(), 1u);
        }
    }
}

TEST(TrumpfWzaReader, JobInInchesDividesLengthsBy25Point4)
{
    Job job;
    job.sliceHeight = 25.4f;
    // The empty first layer puts the tested one second, so its z is two slice heights: 2 * 25.4 /
    // 25.4 = 2.
    job.layers = {Layer(""), Layer(Block(Profile(100, 50, 25.4f) + Points('M', {{25.4f, 50.8f}, {0, 254}})))};
    Loaded loaded(job.Build(), false);
    EXPECT_EQ(loaded.Wza().GetSliceHeight(), 1.0f);
    EXPECT_EQ(loaded.Layer(1)->GetZ(), 2.0);
    const std::vector<double> xy = loaded.XY(1, 0);
    EXPECT_EQ(xy, (std::vector<double>{25.4f / 25.4f, 50.8f / 25.4f, 0.0, 254.0f / 25.4f}));
    // The beam diameter is left as stored, unlike the slice height and the coordinates.
    EXPECT_EQ(loaded.ProfileOf(1, 0)->GetDiameter(), static_cast<double>(25.4f));
}

TEST(TrumpfWzaReader, LongRunsOfSinglesLoadExactlyInMillimetresAndInches)
{
    // Enough points for any vectorised loop to run, and an odd count for its tail.
    std::vector<XY> points;
    for (int k = 0; k < 37; ++k) points.emplace_back(0.1f * static_cast<float>(k) + 1e-3f, -1.0f / static_cast<float>(k + 3));
    Job job;
    job.layers = {Layer(Block(Profile(1, 2, 3) + Points('M', points)) + Block(Points('H', points)))};
    // Divides in single precision by 25.4 rounded to single, as the reader is expected to. The
    // volatile forces the quotient to be rounded to a float before it is widened, so no extra
    // precision can slip into the exact comparison.
    const auto divided = [](float value) {
        volatile float rounded = value / static_cast<float>(25.4);
        return static_cast<double>(rounded);
    };
    for (const bool bMetric : {true, false}) {
        Loaded loaded(job.Build(), bMetric);
        for (std::size_t n = 0; n < 2; ++n) {
            const std::vector<double> xy = loaded.XY(0, n);
            // Sequence 0 is the polyline with all 37 points; sequence 1 is the hatch, which drops
            // the unpaired last one and keeps 36.
            const std::size_t nExpected = n == 0 ? points.size() : points.size() - 1;
            ASSERT_EQ(xy.size(), 2 * nExpected);
            for (std::size_t k = 0; k < nExpected; ++k) {
                EXPECT_EQ(xy[2 * k], bMetric ? static_cast<double>(points[k].first) : divided(points[k].first)) << k;
                EXPECT_EQ(xy[2 * k + 1], bMetric ? static_cast<double>(points[k].second) : divided(points[k].second)) << k;
            }
        }
    }
}

TEST(TrumpfWzaReader, ReaderRejectsForeignFilesLayersAndUnboundReads)
{
    ToolpathFile plain;
    std::unique_ptr<IPathReader> reader(CreateTrumpfWzaReader());
    ExpectPlatformError([&] { reader->OpenFile(&plain); }, 4300113, "Not a wza file");

    std::unique_ptr<IToolPathLayer> foreign(CreateToolPathLayer());
    std::unique_ptr<IToolPathSequence> sequence(CreateToolPathSequence());
    // The failed open above must leave the reader unbound, so these calls report a missing file
    // and not a foreign layer.
    ExpectPlatformError([&] { reader->ReadPath(sequence.get()); }, 4300113, "No wza file bound to the reader");
    ExpectPlatformError([&] { reader->LoadLayer(foreign.get()); }, 4300113, "No wza file bound to the reader");
    ExpectPlatformError([&] { reader->Open(); }, 4300113, "No wza file bound to the reader");

    Loaded loaded(SmallestJob());
    IPathReader* pBound = loaded.file->GetReader();
    ExpectPlatformError([&] { pBound->LoadLayer(foreign.get()); }, 4300113, "Not part of the wza file read");
    // Release hands the sequence to the layer, and the unique_ptr no longer deletes it. A sequence
    // inside a foreign layer must be refused just as the layer is.
    foreign->SetSequences({sequence.release()});
    ExpectPlatformError([&] { pBound->ReadPath(foreign->GetSequences()[0]); }, 4300113,
                        "Not part of the wza file read");
}

TEST(TrumpfWzaReader, LoadingAnOwnLayerAgainChangesNothing)
{
    Job job = SmallestJob();
    job.layers.push_back(Layer(""));
    Loaded loaded(job);
    IToolPath* pPath = loaded.file->GetPath();
    // Loading goes through the path here, not the file object. The empty layer must stay empty,
    // and the other must keep its one sequence without gaining a duplicate.
    pPath->Load3DPoints(loaded.Layer(1));
    pPath->Load3DPoints(loaded.Layer(0));
    EXPECT_TRUE(loaded.Layer(1)->GetSequences().empty());
    EXPECT_EQ(loaded.Layer(0)->GetSequences().size(), 1u);
    EXPECT_EQ(loaded.XY(0, 0), (std::vector<double>{1, 2, 3, 4}));
}

TEST(TrumpfWzaReader, PointsLoadedLaterComeFromTheFileThatWasReadUnchanged)
{
    Loaded loaded(SmallestJob());
    // Another name for the file object does not move the reader.
    loaded.file->SetFileName(loaded.directory.File("elsewhere.wza"));
    EXPECT_EQ(loaded.XY(0, 0), (std::vector<double>{1, 2, 3, 4}));
    // Dropping the points forces the next load to go back to the disk.
    loaded.Layer(0)->Unload3DPoints();

    // One extra byte makes 155 where 154 were read. The load must notice this and close the file
    // again.
    TestSupport::WriteFile(loaded.path, SmallestJob().Build() + "x");
    ExpectPlatformError([&] { loaded.file->Load3DPoints(loaded.Layer(0)); }, 4300113, kMismatch);
    EXPECT_FALSE(loaded.file->GetReader()->IsFileOpen());

    // The same size, but a single point where two were.
    Job moved = SmallestJob();
    // Leaving out a point saves 8 bytes, and 'G' with its operand (5) plus three 'C' (3) fills
    // them again. The total stays 154, so the load must compare the point count at the sequence's
    // position as well as the size.
    moved.layers = {Layer(Block(Profile(700.0f, 150.0f, 0.1f) + Points('M', {{1.0f, 2.0f}}) +
                                Bytes().u8('G').i32(0).text("CCC").str()))};
    ASSERT_EQ(moved.Build().size(), 154u);
    TestSupport::WriteFile(loaded.path, moved.Build());
    ExpectPlatformError([&] { loaded.file->Load3DPoints(loaded.Layer(0)); }, 4300113, kMismatch);
}
