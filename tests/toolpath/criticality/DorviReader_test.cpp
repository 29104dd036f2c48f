// The criticality reader with count mismatches raised (ZORB_CHECKING_LEVEL
// not "0"); the lenient mode has its own test program.
#include "Mfg_AM_Shared_DorviReader.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>

#include "DorviFixtures.h"
#include "TestSupport.h"
#include "quorv/Cfi.h"
#include "quorv/EnvironmentVariable.h"
#include "quorv/Memory.h"

using namespace DorviFixtures;
using TestSupport::CheckingLevel;
using TestSupport::ExpectPlatformError;
using TVX::Memory::CppMemory;

namespace {

// Expected when the file was found but its content, the layer or the reader's state does not allow
// the call.
constexpr int kFailed = 4300113;
// Expected when the lookup ends without a criticality file, beside a job or inside a package.
constexpr int kMissing = 4300108;
const std::string kBadBlock = "Eror reading dorvi data for given layer";

// The path goes in exactly as the job's file name was set, and the line break is part of the
// expected text.
std::string NoDorviText(const std::string& job)
{
    return "The dorvi-file (for job file " + job +
           ") does not exist.\nUse the 'Analyse Path' command to generate the file.";
}

/// One layer of one sequence of one vector, with the value 1.5.
DorviFile OneValue() { return DorviFile({Block({WithValues({{1.5f}})})}); }

/// A package beside which the criticality file is extracted.
struct Package {
    // Must stay declared before path: members are initialised in declaration order, and path is
    // made from scratch.
    TestSupport::ScratchDirectory scratch;
    std::string path;
    explicit Package(const std::vector<std::pair<std::string, std::string>>& entries,
                     const std::string& name = "job.3mf")
        : path(scratch.File(name))
    {
        TestSupport::WriteZip(path, entries);
    }
};

/// The package's job: the toolpath as the fake family reads it, under the
/// package's name.
struct PackageJob : Job {
    // The base class reads the job in its own scratch directory, and then the file is renamed to
    // the package. jobPath keeps the old name, so WriteDorvi would write beside the old job and
    // not beside the package.
    explicit PackageJob(const Package& package) : Job(LayersOfVectors({{1}}))
    {
        file->SetFileName(package.path);
    }
};

} // namespace

TEST(DorviReader, ModeIsStrictUnlessTheVariableSaysZero)
{
    const TVX::System::EnvironmentVariable variable("ZORB_CHECKING_LEVEL");
    // An unset variable counts as strict too, so the program also passes this check when started
    // without any environment setup.
    ASSERT_FALSE(variable.IsSet() && variable.GetValue() == TVX::UString("0"))
        << "this program tests the strict mode";
}

// ---------------------------------------------------------------------------
// Finding the file

TEST(DorviReader, JobFileFindsTheFileBesideItAndLogsTheLookup)
{
    Job job(LayersOfVectors({{1}}), "part.wza");
    job.WriteDorvi(OneValue().str());
    job.Open();
    EXPECT_TRUE(job.reader->IsFileOpen());
    const std::string expected = job.scratch.File("part_PT.dorvi");
    EXPECT_TRUE(LogHas("DorviReader::OpenFile: Job file: " + job.jobPath + "\n"));
    // posExt is the index of the dot in the whole path, not in the file name. ".wza" has four
    // characters, so for "part.wza" alone it would be 8 - 4 = 4.
    EXPECT_TRUE(LogHas("Job file: " + job.jobPath + ", posExt = " + std::to_string(job.jobPath.size() - 4) + "\n"));
    EXPECT_TRUE(LogHas("Dorvi file: " + expected + "\n"));
    job.reader->LoadLayer(job.Layer(0));
    EXPECT_EQ(job.Values(0, 0), (std::vector<std::vector<float>>{{1.5f}}));
}

TEST(DorviReader, ExtensionIsSearchedInTheFileNameOnly)
{
    Job job(LayersOfVectors({{1}}));
    ASSERT_EQ(CFI_create_directory(job.scratch.File("v1.2").c_str()), CFI_SUCCESS);
    // Written directly because WriteDorvi derives its target from jobPath, which does not change
    // when the file name is set below.
    TestSupport::WriteFile(job.scratch.File("v1.2/job_PT.dorvi"), OneValue().str());

    job.file->SetFileName(job.scratch.File("v1.2/job.wza"));
    job.Open();
    EXPECT_TRUE(LogHas("Dorvi file: " + job.scratch.File("v1.2/job_PT.dorvi") + "\n"));

    // Neither name has an extension, but the directory has a dot. A search over the whole path
    // would cut at "v1" and look for "v1_PT.dorvi". The second path shows that a backslash also
    // ends the directory part; it need not exist, since the lookup stops at the missing extension.
    const std::string noExtensions[] = {job.scratch.File("v1.2/job"), "C:\\data\\v1.2\\job"};
    for (const std::string& path : noExtensions) {
        SCOPED_TRACE(path);
        Job other(LayersOfVectors({{1}}));
        other.file->SetFileName(path);
        ExpectPlatformError([&] { other.Open(); }, kMissing, NoDorviText(path));
        // This is 2^64 - 1, the value of std::string::npos where size_t has 64 bits, logged as the
        // position when no dot is found.
        EXPECT_TRUE(LogHas(", posExt = 18446744073709551615\n"));
        EXPECT_FALSE(LogHas("Dorvi file: "));
        EXPECT_FALSE(other.reader->IsFileOpen());
    }
}

TEST(DorviReader, MissingFileBesideTheJobRaisesWithTheJobPath)
{
    Job job(LayersOfVectors({{1}}));
    // The message names the job, not the file that was looked for; that name is found in the log
    // alone.
    ExpectPlatformError([&] { job.Open(); }, kMissing, NoDorviText(job.jobPath));
    EXPECT_TRUE(LogHas("Dorvi file: " + job.scratch.File("job_PT.dorvi")));
}

TEST(DorviReader, PackageGivesItsFirstDorviEntryExtractedBesideIt)
{
    const std::string first = DorviFile{{Block({WithValues({{2.0f}})})}}.str();
    const std::string second = DorviFile{{Block({WithValues({{3.0f}})})}}.str();
    for (const std::string name : {"job.3mf", "job.3MF"}) {
        SCOPED_TRACE(name);
        // The values tell which entry was taken: 1.5 for x.DORVI, 2.0 for b.dorvi, 3.0 for
        // a.dorvi. Getting 2.0 shows that the entry's extension is matched case-sensitively,
        // although the package's own extension is not, and that the order in the archive decides,
        // not the alphabet.
        Package package({{"x.DORVI", OneValue().str()}, {"b.dorvi", first}, {"a.dorvi", second}}, name);
        // An earlier extraction is replaced.
        TestSupport::WriteFile(package.scratch.File("criticality.dorvi"), "old");
        PackageJob job(package);
        job.Open();
        // The extracted file has a fixed name, whatever the entry was called, and holds the
        // entry's bytes unchanged.
        EXPECT_EQ(TestSupport::ReadFile(package.scratch.File("criticality.dorvi")), first);
        job.reader->LoadLayer(job.Layer(0));
        EXPECT_EQ(job.Values(0, 0), (std::vector<std::vector<float>>{{2.0f}}));
    }
}

TEST(DorviReader, PackageWithoutDorviEntryRaisesWithThePackagePath)
{
    // The upper-case entry does not count as a criticality file, so this package is treated as
    // having none.
    Package package({{"x.DORVI", OneValue().str()}, {"3D/3dmodel.model", "<model/>"}});
    PackageJob job(package);
    ExpectPlatformError([&] { job.Open(); }, kMissing, "File " + package.path + " does not contain a dorvi-file");
    // The search has to fail before a target file is created, or an empty one would be left beside
    // the package.
    EXPECT_FALSE(TestSupport::FileExists(package.scratch.File("criticality.dorvi")));
}

TEST(DorviReader, FailedExtractionKeepsTheEarlierFileAndLeavesNoPartialOne)
{
    Package package({});
    // Replaces the empty archive that the Package constructor wrote at the same path.
    TestSupport::WriteZipWithBrokenFirstEntry(package.path, "a.dorvi");
    TestSupport::WriteFile(package.scratch.File("criticality.dorvi"), "earlier");

    PackageJob job(package);
    try {
        job.Open();
        // The checks on code and message sit in the handler, so without this line the test would
        // pass that part when nothing is thrown.
        ADD_FAILURE() << "a broken entry was extracted";
    } catch (const TVX::Error::Exception& e) {
        EXPECT_EQ(e.GetCode(), TestSupport::kZipReadFailed);
        EXPECT_EQ(e.GetMessage(), "Eror retrieving file from 3mf-file");
    }
    EXPECT_EQ(TestSupport::ReadFile(package.scratch.File("criticality.dorvi")), "earlier");
    // The listing is sorted because directory order is not guaranteed. Comparing the complete
    // list, not just one name, also reveals a temporary file left behind under any other name.
    auto names = TestSupport::ListDirectory(package.scratch.Path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"criticality.dorvi", "job.3mf"}));
    EXPECT_FALSE(job.reader->IsFileOpen());
}

// ---------------------------------------------------------------------------
// The header

TEST(DorviReader, HeaderThatDoesNotFitTheFileOrPathRaisesItsMessage)
{
    // 12 bytes: V, one K and one float, 4 bytes each. The unchanged file of two blocks therefore
    // has 12 header bytes, 16 bytes of sizes and 24 bytes of data, 52 in all.
    const std::string block = Block({WithValues({{1.0f}})});
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    // Each case starts from a fresh valid file and changes one thing, so the message belongs to
    // that change. Counts and sizes not set by the change are derived from the blocks when the
    // file is written.
    auto file = [&](auto change) {
        DorviFile dorvi({block, block});
        change(dorvi);
        return dorvi.str();
    };
    const std::string sizeText = "File size does not match data segment size";
    // The cases follow the header's order: magic, data type, layer count, sizes. A file that ends
    // early gives the message of the first field it lacks. The literals with zero bytes need their
    // explicit length, or the string would stop at the first zero. In "sizes overflow" the sizes
    // are 2^64 - 1 and 2 * 12 + 1 = 25; their 64-bit sum wraps to 24, exactly the data present, so
    // comparing a plain sum would accept the file.
    const Case cases[] = {
        {"empty file", "", "Invalid Dorvi file, Dorvi file must start with 0x1234"},
        {"wrong magic", file([](DorviFile& f) { f.magic = 0x4321; }),
         "Invalid Dorvi file, Dorvi file must start with 0x1234"},
        {"magic only", std::string("\x34\x12\0\0", 4), "Unknown data type specified"},
        {"data type 6", file([](DorviFile& f) { f.dataType = 6; }), "Unknown data type specified"},
        {"no layer count", std::string("\x34\x12\0\0\4\0\0\0", 8),
         "Number of layers specified in Dorvi file doesn't match the number of layer in the path"},
        {"layer count mismatch", file([](DorviFile& f) { f.layerCount = 3; }),
         "Number of layers specified in Dorvi file doesn't match the number of layer in the path"},
        {"one byte too many", file([](DorviFile& f) { f.trailing = "x"; }), sizeText},
        {"one byte too few", file([&](DorviFile& f) { f.blocks[1].pop_back(); f.sizes = {{block.size(), block.size()}}; }),
         sizeText},
        {"sizes cut short", file([](DorviFile& f) { f.blocks.clear(); f.layerCount = 2; f.sizes = {{0}}; }), sizeText},
        {"size past the file", file([&](DorviFile& f) { f.sizes = {{block.size(), 1u << 30}}; }), sizeText},
        {"sizes overflow", file([&](DorviFile& f) { f.sizes = {{~0ull, 2 * block.size() + 1}}; }), sizeText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two layers, matching the two blocks of the unchanged file; the layer count of 3 in one
        // case is wrong against this.
        Job job(LayersOfVectors({{1}, {1}}));
        job.WriteDorvi(c.bytes);
        // No layer is loaded here: the whole header, including the sum of the sizes, is checked
        // while opening.
        ExpectPlatformError([&] { job.Open(); }, kFailed, c.message);
    }
}

TEST(DorviReader, AcceptedDataTypesOtherThanFloatAreReadAsFloatAndReported)
{
    // Needed for the assertion to be expected as a report below, while the call itself carries on
    // and delivers the value.
    CheckingLevel checking(1);
    Job job(LayersOfVectors({{1}}));
    DorviFile dorvi = OneValue();
    // 5 passes the header check, unlike 6, but the block is still decoded as 32-bit floats, which
    // is why 1.5 comes back unchanged.
    dorvi.dataType = 5;
    job.WriteDorvi(dorvi.str());
    job.Open();
    job.reader->LoadLayer(job.Layer(0));
    EXPECT_EQ(job.Values(0, 0), (std::vector<std::vector<float>>{{1.5f}}));
    EXPECT_TRUE(Reported("Assertion failed(m_nDataType == dataType::float32_1): only a single float32 is implemented "
                         "for the prototype"));
}

TEST(DorviReader, PathWithoutLayersIsRejected)
{
    Job job(Content{});
    // The file states 0 layers, which equals the path's 0, so the layer count check cannot reject
    // it; the empty path needs a check of its own.
    job.WriteDorvi(DorviFile{}.str());
    ExpectPlatformError([&] { job.Open(); }, kFailed, "Path is empty");
}

// ---------------------------------------------------------------------------
// Values

TEST(DorviReader, ValuesAttachPerVectorAndSequencesWithoutValuesKeepTheirRecord)
{
    Job job(LayersOfVectors({{2, 3, 1}, {1}}));
    // The first record has K = 1 and K = 0, the second has three times K = 0, and the third has K
    // = -4, which is followed by no values. The empty string gives layer 1 a size of 0 in the
    // table.
    job.WriteDorvi(DorviFile{{Block({WithValues({{0.5f}, {}}), NoValues(3),
                                     SequenceRecord{1, {{{}, -4}}}}),
                              ""}}
                       .str());
    CriticalityValues earlier(1);
    IToolPathCriticality* pEarlier = CreateToolPathCriticality(earlier);
    // Set before loading, so that the test can tell a record left alone from one that was cleared
    // or replaced.
    job.Sequence(0, 1)->SetCriticality(pEarlier);
    job.Open();

    job.reader->LoadLayer(job.Layer(0));
    // The vector without values keeps its empty place, so that positions in the record still match
    // the vectors of the sequence.
    EXPECT_EQ(job.Values(0, 0), (std::vector<std::vector<float>>{{0.5f}, {}}));
    EXPECT_EQ(job.Sequence(0, 1)->GetCriticality(), pEarlier);  // all K = 0
    EXPECT_EQ(job.Sequence(0, 2)->GetCriticality(), nullptr);   // negative K
    job.reader->LoadLayer(job.Layer(1));                        // size 0
    EXPECT_FALSE(job.AnyRecord(1));

    // Loading again gives a new record with the same values.
    IToolPathCriticality* pFirst = job.Sequence(0, 0)->GetCriticality();
    job.reader->LoadLayer(job.Layer(0));
    EXPECT_NE(job.Sequence(0, 0)->GetCriticality(), pFirst);
    EXPECT_EQ(job.Values(0, 0), (std::vector<std::vector<float>>{{0.5f}, {}}));
}

TEST(DorviReader, LayerWithoutSequencesHasThemMadeByTheJobsReaderFirst)
{
    // With true the fake family leaves the layers without sequences until its own reader is asked
    // for them.
    Job job(LayersOfVectors({{1}, {2}}), "job.wza", true);
    job.WriteDorvi(DorviFile{{Block({WithValues({{1.0f}})}), Block({WithValues({{2.0f, 3.0f}, {4.0f}})})}}.str());
    job.Open();
    // Opening must not create the sequences; the header check needs just the number of layers.
    ASSERT_TRUE(job.Layer(1)->GetSequences().empty());
    job.reader->LoadLayer(job.Layer(1));
    // One call, for the requested layer. Layer 0 stays without sequences, as the last check
    // confirms.
    EXPECT_EQ(job.log.loadLayers, 1);
    EXPECT_EQ(job.Values(1, 0), (std::vector<std::vector<float>>{{2.0f, 3.0f}, {4.0f}}));
    EXPECT_TRUE(job.Layer(0)->GetSequences().empty());
}

TEST(DorviReader, LayersAreFoundWhateverTheirNumberSays)
{
    Job job(LayersOfVectors({{1}, {1}, {1}}));
    job.WriteDorvi(DorviFile{{Block({WithValues({{1.0f}})}), Block({WithValues({{2.0f}})}),
                              Block({WithValues({{3.0f}})})}}
                       .str());
    job.Open();
    // Index 3 lies outside the three layers and index 0 would point to the wrong block. The reader
    // has to find the layer's position in the path by the layer itself.
    job.Layer(0)->SetIndex(3);
    job.Layer(2)->SetIndex(0);
    // Out of order on purpose: each block has to be reached by its own offset, not by reading on
    // from the previous one. The value n + 1 then shows which block a layer received.
    for (std::size_t n : {2u, 0u, 1u}) job.reader->LoadLayer(job.Layer(n));
    for (std::size_t n = 0; n < 3; ++n) {
        EXPECT_EQ(job.Values(n, 0), (std::vector<std::vector<float>>{{static_cast<float>(n + 1)}}));
    }
}

// ---------------------------------------------------------------------------
// Blocks that do not fit their layer

TEST(DorviReader, BlockThatDoesNotFitItsLayerAttachesNothingAndRaises)
{
    const SequenceRecord two = WithValues({{1.0f}, {2.0f}});
    const SequenceRecord three = WithValues({{1.0f}, {2.0f}, {3.0f}});
    const std::string sequenceText =
        "Mismatch between number of path sequences for layer and number of Dorvi sequences for layer";
    const std::string vectorText =
        "Mismatch between number of vectors for sequence and number of Dorvi vectors for sequence";
    // The two records take 20 and 28 bytes. Without the last 4 of these 48 bytes, the third vector
    // of the second record still says K = 1 but has no value.
    std::string truncated = Block({two, three});
    truncated.resize(truncated.size() - 4);
    struct Case {
        const char* name;
        std::string block;
        std::string message;
    };
    // The message depends on what is met first. A block that ends exactly after two records is a
    // sequence mismatch, but two stray bytes there are an unfinished V and make the block
    // unreadable. A V that differs from the path is reported before its values are read, so
    // 0xffffffff gives the vector message. The huge K stands behind a matching V = 2 and is
    // therefore stopped by the block's end.
    const Case cases[] = {
        {"vector count differs", Block({two, WithValues({{1.0f}, {2.0f}}), two}), vectorText},
        {"records for 2 of 3 sequences", Block({two, three}), sequenceText},
        {"one record more", Block({two, three, two, two}), sequenceText},
        {"value record cut short", truncated, kBadBlock},
        {"vector count cut short", Block({two, three}) + std::string(2, '\0'), kBadBlock},
        {"hostile K", Block({two, three, SequenceRecord{2, {{{}, 0x7fffffff}, {}}}}), kBadBlock},
        {"hostile V", Block({two, three, SequenceRecord{0xffffffffu, {}}}), vectorText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Job job(LayersOfVectors({{2, 3, 2}, {1}}));
        // The size table is built from the altered block, so the header is consistent and opening
        // succeeds; the mismatch shows when the layer is loaded.
        job.WriteDorvi(DorviFile{{c.block, Block({WithValues({{7.0f}})})}}.str());
        job.Open();
        const auto start = std::chrono::steady_clock::now();
        ExpectPlatformError([&] { job.reader->LoadLayer(job.Layer(0)); }, kFailed, c.message);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        // In each case the first record fits its sequence, yet it must not be attached: a layer
        // gets its records after the whole block was accepted, or none.
        EXPECT_FALSE(job.AnyRecord(0));
        // The failed read leaves the stream usable for the next layer.
        job.reader->LoadLayer(job.Layer(1));
        EXPECT_EQ(job.Values(1, 0), (std::vector<std::vector<float>>{{7.0f}}));
    }
}

TEST(DorviReader, BlockCutShortByTheFileChangingRaisesAndLaterLayersStillLoad)
{
    Job job(LayersOfVectors({{1}, {1}}));
    const DorviFile dorvi{{Block({WithValues({{1.0f}})}), Block({WithValues({{2.0f}})})}};
    job.WriteDorvi(dorvi.str());
    job.Open();
    job.reader->LoadLayer(job.Layer(0));
    // The file shrinks behind the open reader.
    job.WriteDorvi(dorvi.str().substr(0, dorvi.str().size() - 2));
    ExpectPlatformError([&] { job.reader->LoadLayer(job.Layer(1)); }, kFailed, kBadBlock);
    // A short read sets the stream's error state, which would make this load fail too unless the
    // reader clears it.
    job.reader->LoadLayer(job.Layer(0));
    EXPECT_EQ(job.Values(0, 0), (std::vector<std::vector<float>>{{1.0f}}));
}

// ---------------------------------------------------------------------------
// Layers and states the reader cannot serve

TEST(DorviReader, LayerOutsideTheOpenedPathIsRejected)
{
    Job job(LayersOfVectors({{1}}));
    job.WriteDorvi(OneValue().str());
    Job other(LayersOfVectors({{1}}));
    // The layer is valid here; what is missing is the call to Open, which has to come before any
    // load.
    ExpectPlatformError([&] { job.reader->LoadLayer(job.Layer(0)); }, kFailed, "Dorvi file is not open");
    job.Open();
    // This layer has the same shape and position as the job's own, so it can be told apart by
    // identity alone.
    ExpectPlatformError([&] { job.reader->LoadLayer(other.Layer(0)); }, kFailed,
                        "Layer is not part of the path the dorvi file was opened for");
    ExpectPlatformError([&] { job.reader->LoadLayer(nullptr); }, kFailed, "No layer given to load dorvi data for");
    EXPECT_FALSE(other.AnyRecord(0));

    // A layer added after the header was read has no entry in its table.
    IToolPathLayer* pAdded = CreateToolPathLayer();
    // The changed list has to be set on the path again. The added layer is then part of the path
    // at position 1, so it passes the membership check and fails at the table, which has one
    // entry, for position 0.
    LayerList layers = job.file->GetPath()->GetLayers();
    layers.push_back(pAdded);
    job.file->GetPath()->SetLayers(layers);
    ExpectPlatformError([&] { job.reader->LoadLayer(pAdded); }, kFailed,
                        "Layer 1 is beyond the 1 layers of the dorvi file");
}

TEST(DorviReader, ReopenAndCloseWithoutOpenNeitherLeakNorFail)
{
    // Taken before the job and the reader exist. The inner scope destroys both before the count is
    // compared, so whatever they still hold at the end shows up as a difference.
    const auto before = CppMemory::LiveCount();
    {
        CheckingLevel checking(1);
        Job job(LayersOfVectors({{1}}));
        job.WriteDorvi(OneValue().str());
        // Closing a reader that is not open gives a report and no exception, and the reader can
        // still be opened afterwards.
        job.reader->Close();
        EXPECT_TRUE(Reported("Precondition violation(m_pDorviFile != nullptr): Must be open to be closed"));
        job.Open();
        // The second opening is reported too, but leaves the reader open and able to load. A file
        // object lost on the way would show in the live count at the end.
        job.Open();
        EXPECT_TRUE(Reported("Precondition violation(m_pDorviFile == nullptr): Open only once"));
        EXPECT_TRUE(job.reader->IsFileOpen());
        job.reader->LoadLayer(job.Layer(0));
        EXPECT_EQ(job.Values(0, 0), (std::vector<std::vector<float>>{{1.5f}}));
        job.reader->Close();
        EXPECT_FALSE(job.reader->IsFileOpen());
        // After closing, the reader refuses layers with the same message as before it was ever
        // opened.
        ExpectPlatformError([&] { job.reader->LoadLayer(job.Layer(0)); }, kFailed, "Dorvi file is not open");
    }
    EXPECT_EQ(CppMemory::LiveCount(), before);
}

TEST(DorviReader, DeliversNoPointsAndStaysOpenAfterOpenFile)
{
    CheckingLevel checking(1);
    std::unique_ptr<IPathReader> reader(CreateDorviReader());
    EXPECT_FALSE(reader->IsFileOpen());
    // The file has to stay open because LoadLayer reads each block on demand, long after OpenFile
    // has returned.
    EXPECT_FALSE(reader->CloseAfterOpenFile());
    EXPECT_FALSE(reader->Uses3DPoints());
    // The null layer is accepted: the point methods return an empty result and report, without
    // needing a layer or an open file.
    EXPECT_TRUE(reader->ReadPath(nullptr).empty());
    EXPECT_TRUE(reader->ReadPath3D(nullptr).empty());
    reader->Load3DPoints(nullptr);
    const std::string text = "Assertion failed(false): Dorvi file does not contain points, path inclusive points must "
                             "already be loaded when dorvi is loaded, see DorviReader::LoadLayer";
    // Comparing the whole list demands exactly four reports with this text, so an additional or
    // different report fails the test as well.
    EXPECT_EQ(TestSupport::ReportTexts(), std::vector<std::string>(4, text));
}
