/*
 * Tests the reader of toolpaths stored in 3MF packages, mostly through a file object that holds
 * such a reader. The data arrives in three steps: ReadFile fills profiles, metadata and layers,
 * loading through the path builds a layer's sequences, and loading through the file reads their
 * points from the extracted blob. Fixture writes a package and drives these steps, while
 * TemporaryBase watches the private directory that keeps the blob. Other tests damage packages or
 * files on disk and check the error, the state left behind and the release of memory and
 * directories.
 */
#include "toolpath/tp3mf/ToolPathReader.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Mfg_AM_Shared_Toolpath3MF.h"
#include "toolpath/file/ToolpathFile.h"
#include "TestSupport.h"
#include "ToolpathFixtures.h"
#include "ToolpathPackage.h"
#include "quorv/Memory.h"

using namespace TVX::Mfg::AM::Shared;
using ToolpathFixtures::Reported;
using ToolpathPackage::Floats;
using ToolpathPackage::Package;
using TestSupport::CheckingLevel;
using TestSupport::ExpectPlatformError;
using TestSupport::ScratchDirectory;

namespace {

/// A package written into a scratch directory and a 3MF file to read it.
struct Fixture {
    // The order of declaration matters: packagePath is built from directory, and destruction runs
    // backwards, so the file and its reader go before the directory that holds the package.
    ScratchDirectory directory;
    std::string packagePath = directory.File("job.3mf");
    std::unique_ptr<IToolpathFile> file{CreateMaterialisePath3MF()};

    IToolpathFile& Read(const Package& package)
    {
        package.Write(packagePath);
        // The layers have no sequences yet after this; tests ask for them with Sequences, and for
        // points with the file's Load3DPoints.
        file->ReadFile(packagePath, false);
        return *file;
    }
    IToolPath& Path() { return *file->GetPath(); }
    // Uses at, so a layer the reader did not make throws instead of reading past the list.
    IToolPathLayer& Layer(std::size_t n) { return *Path().GetLayers().at(n); }
    /// The layer's sequences, built on demand.
    SequenceList& Sequences(std::size_t n)
    {
        // The path's Load3DPoints builds the sequences but not their points, which take a call of
        // the file's own Load3DPoints afterwards.
        Path().Load3DPoints(&Layer(n));
        return Layer(n).GetSequences();
    }
};

/// Points the TMPDIR of this test process at a scratch directory, so the
/// reader's private directories can be watched.
class TemporaryBase {
public:
    // The base directory is made before this body runs, so its place does not depend on the
    // changed TMPDIR. A test must create this object before the package is read, because that is
    // when the reader makes its private directory.
    TemporaryBase()
    {
        const char* previous = std::getenv("TMPDIR");
        // Copied at once, since setenv may invalidate the pointer that getenv gave.
        if (previous) m_previous = previous;
        m_bHadPrevious = previous != nullptr;
        setenv("TMPDIR", m_base.Path().c_str(), 1);
    }
    ~TemporaryBase()
    {
        // An unset variable and an empty one are different states, so the flag decides what to
        // restore and not the string.
        if (m_bHadPrevious) {
            setenv("TMPDIR", m_previous.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    std::vector<std::string> Entries() const { return TestSupport::ListDirectory(m_base.Path()); }
    const std::string& Path() const { return m_base.Path(); }

private:
    ScratchDirectory m_base;
    std::string m_previous;
    bool m_bHadPrevious = false;
};

/// Two layers at 0.03 and 0.06 with two sequences each.
Package TwoLayers()
{
    // Tests rely on the layout of the blob: floats counting up from 0, four to a vector and four
    // bytes each. The sequences of 1, 2 and 3 vectors start at bytes 0, 16 and 48, so their first
    // floats are 0, 4 and 12. The last sequence has no vectors, and the blob is 96 bytes long.
    Package package;
    package.profiles = {{0.1, 200.0, 1000.0}, {0.08, 150.5, 750.25}};
    package.metaData = {{"hatching"}, {"border", "faceup"}};
    package.AddLayer(0.03, {1, 2});
    package.AddLayer(0.06, {3, 0});
    package.layers[0].sequences[1].nProfile = 1;
    package.layers[1].sequences[0].nMetaData = 1;
    return package;
}

/// TwoLayers whose last sequence starts far beyond the blob's end.
Package WithASequenceBeyondTheBlob()
{
    // The last sequence asks for one vector at byte 4096 of a 96-byte blob. The package can still
    // be read and the sequence built, because the position is checked when points are read.
    Package package = TwoLayers();
    package.layers[1].sequences[1] = {0, 0, 4096, 1u};
    return package;
}

/// A plain text summary of everything the reader put into the file.
std::string Summary(IToolpathFile& file)
{
    // The stream's default of six digits hides the rounding in computed thicknesses, so 0.06 less
    // 0.03 prints as 0.03.
    std::ostringstream text;
    IToolPath& path = *file.GetPath();
    text << "flag " << path.GetFormatFlag() << " metric " << path.UseMetricUnitSystem() << "\n";
    for (auto* pProfile : path.GetProfiles()) {
        text << "profile " << pProfile->GetDiameter() << " " << pProfile->GetLaserPower() << " " << pProfile->GetSpeed()
             << "\n";
    }
    for (auto* pRecord : path.GetMetaData()) {
        text << "metadata";
        for (const auto& type : pRecord->GetTypeStrings()) text << " " << type;
        text << "\n";
    }
    for (auto* pLayer : path.GetLayers()) {
        // The first call builds the sequences, the second reads the points into them.
        path.Load3DPoints(pLayer);
        file.Load3DPoints(pLayer);
        text << "layer " << pLayer->GetIndex() << " " << pLayer->GetZ() << " " << pLayer->GetThickness() << "\n";
        for (auto* pSequence : pLayer->GetSequences()) {
            text << " sequence " << GetMetaDataIndex(pSequence) << " " << pSequence->GetNumberVectors() << ":";
            for (float value : pSequence->Get2DPoints()) text << " " << value;
            text << "\n";
        }
    }
    return text.str();
}

} // namespace

// ---------------------------------------------------------------------------
// Profiles, metadata and layers

TEST(ToolPathReader, ReadsProfilesMetaDataAndLayersWithoutSequences)
{
    Fixture f;
    // Cleared beforehand, so the check below proves that reading sets the flag and does not merely
    // find it set.
    f.file->GetPath()->SetFormatFlag(false);
    f.Read(TwoLayers());
    IToolPath& path = f.Path();
    EXPECT_TRUE(path.GetFormatFlag());
    EXPECT_TRUE(path.UseMetricUnitSystem());
    ASSERT_EQ(path.GetProfiles().size(), 2u);
    EXPECT_DOUBLE_EQ(path.GetProfiles()[1]->GetDiameter(), 0.08);
    EXPECT_DOUBLE_EQ(path.GetProfiles()[1]->GetLaserPower(), 150.5);
    EXPECT_DOUBLE_EQ(path.GetProfiles()[1]->GetSpeed(), 750.25);
    ASSERT_EQ(path.GetMetaData().size(), 2u);
    EXPECT_EQ(path.GetMetaData()[1]->GetTypeStrings(), (TypeStrings{"border", "faceup"}));
    ASSERT_EQ(path.GetNumberLayers(), 2u);
    // Layer indexes count from 1, while positions in the list count from 0.
    EXPECT_EQ(f.Layer(0).GetIndex(), 1u);
    EXPECT_EQ(f.Layer(1).GetIndex(), 2u);
    EXPECT_TRUE(f.Layer(0).GetSequences().empty());
    EXPECT_FALSE(f.file->GetReader()->IsFileOpen());
}

TEST(ToolPathReader, ThicknessIsTheGapToTheNextLayerAndTheLastRepeatsTheGapBelow)
{
    struct Case {
        std::vector<double> heights;
        std::vector<double> thicknesses;
    };
    // Asked of a fresh layer, so the test holds whatever thickness a new layer starts with. The
    // temporary owner frees that layer at the end of the statement.
    const double initial = std::unique_ptr<IToolPathLayer>(CreateToolPathLayer())->GetThickness();
    // Heights of 0, 0.05 and 0.15 leave gaps of 0.05 and 0.1; the top layer has nothing above it
    // and takes the 0.1 from below. A lone layer has no gap on either side and keeps its initial
    // value.
    const std::vector<Case> cases = {
        {{0.03, 0.06}, {0.03, 0.03}},
        {{0.0, 0.05, 0.15}, {0.05, 0.1, 0.1}},
        // Below zero too: a previous layer is a fact, not a height.
        {{-0.01, 0.02, 0.05}, {0.03, 0.03, 0.03}},
        {{-0.1, -0.05, 0.0}, {0.05, 0.05, 0.05}},
        {{0.5}, {initial}},
    };
    for (const auto& c : cases) {
        Fixture f;
        Package package;
        for (double z : c.heights) package.AddLayer(z);
        f.Read(package);
        ASSERT_EQ(f.Path().GetNumberLayers(), c.heights.size());
        for (std::size_t n = 0; n < c.heights.size(); ++n) {
            EXPECT_EQ(f.Layer(n).GetIndex(), n + 1);
            // The thicknesses are differences of doubles, so a small margin allows for rounding.
            EXPECT_NEAR(f.Layer(n).GetThickness(), c.thicknesses[n], 1e-12) << "layer " << n << " of case at "
                                                                               << c.heights[0];
        }
    }
}

TEST(ToolPathReader, ASingleLayerIsReportedAndKeepsItsInitialThickness)
{
    // With checking on, the failed assertion becomes a report the test can look up. It does not
    // throw, so the read completes.
    CheckingLevel checking(1);
    Fixture f;
    Package package;
    package.AddLayer(0.5);
    f.Read(package);
    EXPECT_TRUE(Reported("Assertion failed(vecLayers.size() >= 2): layer thickness undefined, not enough layers defined"));
}

// ---------------------------------------------------------------------------
// Sequences on demand

TEST(ToolPathReader, LoadLayerMatchesTheLayersElementWithinTheHeightTolerance)
{
    struct Case {
        double z;
        std::size_t nSequences;
    };
    // The element stays at 0.06 while the layer is moved. A shift of 0.0000005 still matches and
    // one of 0.000002 does not, so the tolerance lies between the two.
    for (const Case& c : {Case{0.06, 2}, Case{0.0600005, 2}, Case{0.0599995, 2}, Case{0.060002, 0}}) {
        Fixture f;
        f.Read(TwoLayers());
        f.Layer(1).SetZ(c.z);
        EXPECT_EQ(f.Sequences(1).size(), c.nSequences) << "at " << c.z;
    }
}

TEST(ToolPathReader, LoadLayerGivesNoSequencesToALayerWhosePositionHasNoElement)
{
    // Index 0 names no position; 3 and beyond lie past the two elements.
    for (std::uint64_t nIndex : {0ull, 3ull, 0xFFFFFFFFFFFFFFFFull}) {
        Fixture f;
        f.Read(TwoLayers());
        // The indexes are unsigned, so 0 less one wraps to the largest value and the largest plus
        // one wraps to 0. Both ends are tried for that reason.
        f.Layer(1).SetIndex(nIndex);
        EXPECT_TRUE(f.Sequences(1).empty()) << "index " << nIndex;
        EXPECT_EQ(f.Sequences(0).size(), 2u);
    }
}

TEST(ToolPathReader, TwoLayersAtOneHeightEachGetTheirOwnSequences)
{
    Fixture f;
    Package package;
    package.AddLayer(0.03, {1});
    package.AddLayer(0.03, {2, 3});
    f.Read(package);
    // Height alone would fit either element for both layers. The counts of 1 and 2 show that the
    // layer's position decides.
    EXPECT_EQ(f.Sequences(0).size(), 1u);
    EXPECT_EQ(f.Sequences(1).size(), 2u);
}

TEST(ToolPathReader, SequencesCarryTheirIndexesPositionAndVectorCount)
{
    Fixture f;
    f.Read(TwoLayers());
    SequenceList& first = f.Sequences(0);
    ASSERT_EQ(first.size(), 2u);
    // One vector of four 4-byte floats comes before this sequence, hence 16.
    EXPECT_EQ(first[1]->GetPosition(), 16u);
    EXPECT_EQ(first[1]->GetNumberVectors(), 2u);
    EXPECT_EQ(first[1]->GetProfile(), f.Path().GetProfiles()[1]);
    EXPECT_TRUE(first[1]->IsVectorMode());
    SequenceList& second = f.Sequences(1);
    EXPECT_EQ(GetMetaDataIndex(second[0]), 1u);
    // A count of zero is valid: the sequence exists and has no vectors.
    EXPECT_EQ(second[1]->GetNumberVectors(), 0u);
}

TEST(ToolPathReader, ASecondLoadLayerChangesNothing)
{
    Fixture f;
    f.Read(TwoLayers());
    // Kept as a pointer, because a rebuilt list could have equal content and yet hold new objects.
    IToolPathSequence* pFirst = f.Sequences(0)[0];
    f.Path().Load3DPoints(&f.Layer(0));
    EXPECT_EQ(f.Layer(0).GetSequences()[0], pFirst);
}

TEST(ToolPathReader, LoadLayerLeavesAStreamTheHostOpenedOpen)
{
    // Checking is on so that closing a closed stream would leave the report looked for at the end.
    CheckingLevel checking(1);
    Fixture f;
    f.Read(TwoLayers());
    IPathReader& reader = *f.file->GetReader();
    reader.Open();
    // The stream was opened by the caller, so LoadLayer has to leave it open for the ReadPath that
    // follows.
    reader.LoadLayer(&f.Layer(0));
    EXPECT_TRUE(reader.IsFileOpen());
    EXPECT_EQ(reader.ReadPath(f.Layer(0).GetSequences()[0]).size(), 4u);
    reader.Close();
    // Closed, LoadLayer does not try to close it again.
    reader.LoadLayer(&f.Layer(1));
    EXPECT_FALSE(Reported("Precondition violation(m_pBinaryFloatBlob != nullptr): Must be open to be closed"));
}

TEST(ToolPathReader, CommentsAndAttributesInsideTheGroupsAreSkipped)
{
    Fixture f;
    Package package = TwoLayers();
    package.profilesGroupExtra = "<!-- laser settings -->";
    package.metaDataGroupsExtra = "<!-- kinds -->";
    package.layerGroupExtra = "<!-- layers -->";
    package.model = [&] {
        std::string xml = package.ModelXml();
        // Inserts after the first occurrence, which must exist: npos plus a length wraps to a
        // small offset, and the text would land near the start without an error.
        auto insert = [&](const std::string& after, const std::string& text) {
            xml.insert(xml.find(after) + after.size(), text);
        };
        insert("<tp:profilesgroup", " id=\"1\"");
        insert("<tp:metadatagroups", " id=\"2\"");
        insert("<tp:metadatagroup>", "<!-- one kind -->");
        insert("<tp:sequence metadata_id=\"0\" profile_id=\"0\">", "<!-- data -->");
        // This is 0.03 written with 17 significant digits. The search text has to match the
        // generated form exactly.
        insert("<tp:layer tp:z=\"0.029999999999999999\">", "<!-- sequences -->");
        return xml;
    }();
    f.Read(package);
    EXPECT_EQ(f.Path().GetProfiles().size(), 2u);
    EXPECT_EQ(f.Path().GetMetaData().size(), 2u);
    EXPECT_EQ(f.Path().GetMetaData()[0]->GetTypeStrings(), (TypeStrings{"hatching"}));
    ASSERT_EQ(f.Sequences(0).size(), 2u);
    EXPECT_EQ(f.Sequences(0)[0]->GetNumberVectors(), 1u);
}

TEST(ToolPathReader, ResultsAreTheSameAtEveryCheckingLevel)
{
    // A blob reference without attributes and a stray element in the layer
    // group are reported when checking, never read.
    Package package = TwoLayers();
    package.blobReference = "<tp:bin/>";
    package.layerGroupExtra = "<!-- note --><tp:note/>";
    // The checking level serves as the index, so the loop has to keep to 0 and 1.
    std::string atLevel[2];
    for (int level : {0, 1}) {
        CheckingLevel checking(level);
        Fixture f;
        f.Read(package);
        atLevel[level] = Summary(*f.file);
        if (level == 1) {
            EXPECT_TRUE(Reported("Precondition violation(layer.second.get<std::string>(\"<xmlattr>.ref\") == "
                                 "\"/3D/Toolpaths/Toolpath.tpbin\"): Unexpected tpbin definition"));
            EXPECT_TRUE(Reported("Precondition violation(layer.first == \"tp:bin\"): Unexpected format: the layergroup "
                                 "only has one none tp:layer child, the tp:bin"));
        }
    }
    EXPECT_EQ(atLevel[0], atLevel[1]);
    // Equality would also hold for two summaries that are wrong in the same way, so one line of
    // known content is checked as well.
    EXPECT_NE(atLevel[0].find("layer 2 0.06 0.03"), std::string::npos) << atLevel[0];
}

// ---------------------------------------------------------------------------
// Points

TEST(ToolPathReader, ReadPathReadsFourFloatsPerVectorFromThePosition)
{
    Fixture f;
    Package package;
    package.blob = Floats({0, 0, 0, 0, 0, 0, 0, 0});
    // The eight zeros fill bytes 0 to 31, and 0.5 to 11.5 follow. The sequence starts at byte 32
    // and takes 3 vectors, that is 12 floats, which make 6 points.
    for (int n = 0; n < 12; ++n) package.blob += Floats({static_cast<float>(n) + 0.5f});
    package.AddLayer(0.03);
    package.AddLayer(0.06);
    package.layers[0].sequences.push_back({0, 0, 32, 3u});
    f.Read(package);
    IToolPathSequence* pSequence = f.Sequences(0).at(0);
    f.file->Load3DPoints(&f.Layer(0));
    ASSERT_EQ(pSequence->GetNumber3DPoints(), 6u);
    EXPECT_EQ(pSequence->GetNumberVectors(), 3u);
    // The last point takes the last two floats, 10.5 and 11.5. Its z is the layer's height, as the
    // blob holds x and y only.
    const TVX::Math::Point3* pLast = pSequence->GetPoint(5);
    EXPECT_FLOAT_EQ(static_cast<float>(pLast->x), 10.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(pLast->y), 11.5f);
    EXPECT_DOUBLE_EQ(pLast->z, 0.03);
    EXPECT_FALSE(f.file->GetReader()->IsFileOpen());
}

TEST(ToolPathReader, ASequenceWithoutCountHasNoVectorsAndReadsNothing)
{
    Fixture f;
    Package package;
    package.AddLayer(0.03, {1});
    package.AddLayer(0.06);
    package.layers[0].sequences[0].count.reset();
    package.layers[0].sequences[0].nMetaData = 0;
    f.Read(package);
    IToolPathSequence* pSequence = f.Sequences(0).at(0);
    // A missing count is read as zero and not treated as an error, so ReadPath below returns
    // nothing even with the blob open.
    EXPECT_EQ(pSequence->GetNumberVectors(), 0u);
    EXPECT_EQ(pSequence->GetPosition(), 0u);
    IPathReader& reader = *f.file->GetReader();
    reader.Open();
    EXPECT_TRUE(reader.ReadPath(pSequence).empty());
    reader.Close();
}

TEST(ToolPathReader, ReadPathAcceptsOnlyRangesInsideTheBlobsWholeFloats)
{
    struct Case {
        std::uint64_t nPosition;
        unsigned count;
        bool bAccepted;
    };
    // 18 bytes: four whole floats and two bytes that belong to none.
    const std::vector<Case> cases = {
        {15, 0, true}, {16, 0, false}, {0, 1, true}, {4, 1, false}, {2, 1, false}, {0xFFFFFFFFu, 1, false},
    };
    // The position must lie below 16, and the position plus 16 bytes per vector must not pass 16.
    // At 15 without vectors both hold; at 16 the first fails. From 2 one vector would end at 18,
    // inside the file but beyond its whole floats. 0xFFFFFFFF plus 16 would wrap to 15 in 32 bits
    // and seem to fit.
    for (const auto& c : cases) {
        Fixture f;
        Package package;
        package.blob = Floats({1, 2, 3, 4}) + std::string(2, '\x7f');
        package.AddLayer(0.03);
        package.AddLayer(0.06);
        package.layers[0].sequences.push_back({0, 0, c.nPosition, c.count});
        f.Read(package);
        IToolPathSequence* pSequence = f.Sequences(0).at(0);
        IPathReader& reader = *f.file->GetReader();
        reader.Open();
        if (c.bAccepted) {
            EXPECT_EQ(reader.ReadPath(pSequence).size(), 4u * c.count) << "at " << c.nPosition;
        } else {
            ExpectPlatformError([&] { reader.ReadPath(pSequence); }, 4300113,
                                "ToolPathReader::ReadPath : Position not within binary file");
        }
        reader.Close();
    }
}

TEST(ToolPathReader, AReadAfterARejectedOneStillReadsTheRightFloats)
{
    Fixture f;
    f.Read(WithASequenceBeyondTheBlob());
    SequenceList& sequences = f.Sequences(1);
    IPathReader& reader = *f.file->GetReader();
    reader.Open();
    // The rejected read must leave the open stream usable. The next one asks for the 3 vectors at
    // byte 48, whose first float is 12.
    EXPECT_THROW(reader.ReadPath(sequences[1]), TVX::Error::Exception);
    const TVX::vector<float> floats = reader.ReadPath(sequences[0]);
    ASSERT_EQ(floats.size(), 12u);
    EXPECT_FLOAT_EQ(floats[0], 12.0f);
    reader.Close();
}

TEST(ToolPathReader, AShortReadDoesNotPoisonTheNextRead)
{
    Fixture f;
    // Created before the read, so that the reader's private directory appears under it, and after
    // the fixture, so that the fixture's own directory does not.
    TemporaryBase temporary;
    f.Read(TwoLayers());
    SequenceList& first = f.Sequences(0);
    SequenceList& second = f.Sequences(1);
    IPathReader& reader = *f.file->GetReader();
    reader.Open();
    // The extracted blob shrinks behind the open reader, so the read of the
    // second layer's floats comes up short.
    const std::vector<std::string> privateDirectories = temporary.Entries();
    // Guards the index used next and shows that the reader made a single private directory.
    ASSERT_EQ(privateDirectories.size(), 1u);
    const std::string blob = temporary.Path() + "/" + privateDirectories[0] + "/Toolpath.tpbin";
    // Forty bytes keep the first sequence whole, at bytes 0 to 15, but end before byte 48, where
    // the second layer's floats start.
    TestSupport::WriteFile(blob, TestSupport::ReadFile(blob).substr(0, 40));
    ExpectPlatformError([&] { reader.ReadPath(second[0]); }, 4300113,
                        "ToolPathReader::ReadPath : Position not within binary file");
    // Reads through the same open stream, where an error state left by the failed read would spoil
    // the result.
    const TVX::vector<float> floats = reader.ReadPath(first[0]);
    EXPECT_EQ(floats, (TVX::vector<float>{0, 1, 2, 3}));
    reader.Close();
}

TEST(ToolPathReader, AFailingLoadClosesTheBlobItOpened)
{
    Fixture f;
    f.Read(WithASequenceBeyondTheBlob());
    // Building the sequences works; the bad position comes to light only when the points are
    // loaded.
    f.Sequences(1);
    EXPECT_THROW(f.file->Load3DPoints(&f.Layer(1)), TVX::Error::Exception);
    // Load3DPoints opened the blob itself, so it has to close it when an exception passes through
    // as well.
    EXPECT_FALSE(f.file->GetReader()->IsFileOpen());
}

TEST(ToolPathReader, PointsComeFromThePackageReadEvenAfterItIsReplaced)
{
    Fixture f;
    f.Read(TwoLayers());
    Package other = TwoLayers();
    // Zeros of the same length, so that reading the wrong blob would not fail but would give 0
    // where 12 is expected.
    other.blob = std::string(other.blob.size(), '\0');
    other.Write(f.packagePath);
    // Neither the replaced package nor the new file name may matter, since the blob was extracted
    // when the package was read.
    f.file->SetFileName(f.directory.File("elsewhere.3mf"));
    f.Sequences(1);
    f.file->Load3DPoints(&f.Layer(1));
    const TVX::vector<float> floats = f.Layer(1).GetSequences()[0]->Get2DPoints();
    ASSERT_EQ(floats.size(), 12u);
    EXPECT_FLOAT_EQ(floats[0], 12.0f);
}

TEST(ToolPathReader, ReadingWithLoadAllLayersLoadsNoPointsAndLeavesTheBlobClosed)
{
    Fixture f;
    TwoLayers().Write(f.packagePath);
    // Sequences are built on demand, so even with the load-all flag set the layers come back
    // empty.
    f.file->ReadFile(f.packagePath, true);
    EXPECT_FALSE(f.file->GetReader()->IsFileOpen());
    EXPECT_TRUE(f.Layer(0).GetSequences().empty());
}

// ---------------------------------------------------------------------------
// The package and the files on disk

TEST(ToolPathReader, PartsAreFoundByTheirSuffixAndTheLastEntryWins)
{
    struct Case {
        std::string modelEntry;
        std::string blobEntry;
        bool bFound;
    };
    // The folder does not count, only how the entry's name ends: the last two cases contain the
    // right name but carry one letter too many. A missing model gives the same message as a
    // missing blob.
    for (const Case& c : {Case{"Toolpath.model", "Toolpath.tpbin", true},
                          Case{"a/b/c/Toolpath.model", "x/Toolpath.tpbin", true},
                          Case{"3D/Toolpaths/Toolpath.models", "3D/Toolpaths/Toolpath.tpbin", false},
                          Case{"3D/Toolpaths/Toolpath.model", "3D/Toolpaths/Toolpath.tpbinx", false}}) {
        Fixture f;
        Package package = TwoLayers();
        package.modelEntry = c.modelEntry;
        package.blobEntry = c.blobEntry;
        package.Write(f.packagePath);
        if (c.bFound) {
            f.file->ReadFile(f.packagePath, false);
            EXPECT_EQ(f.Path().GetNumberLayers(), 2u) << c.modelEntry;
        } else {
            ExpectPlatformError([&] { f.file->ReadFile(f.packagePath, false); }, 4300113,
                                "Eror retrieving binary file (.tpbin) for path points");
        }
    }

    Fixture f;
    // The earlier pair is a decoy. Its layers start at 0.1, and its 4-byte blob is too short for
    // the sequence read below from byte 16. The height of 0.03 and the float 4 show that both
    // parts come from the later entries.
    Package early;
    early.AddLayer(0.1);
    early.AddLayer(0.2);
    Package late = TwoLayers();
    TestSupport::WriteZip(f.packagePath, {{"old/Toolpath.model", early.ModelXml()},
                                          {"old/Toolpath.tpbin", std::string(4, '\0')},
                                          {"3D/Toolpath.model", late.ModelXml()},
                                          {"3D/Toolpath.tpbin", late.blob}});
    f.file->ReadFile(f.packagePath, false);
    EXPECT_DOUBLE_EQ(f.Layer(0).GetZ(), 0.03);
    f.Sequences(0);
    f.file->Load3DPoints(&f.Layer(0));
    EXPECT_EQ(f.Layer(0).GetSequences()[1]->Get2DPoints().at(0), 4.0f);
}

TEST(ToolPathReader, NothingIsWrittenBesideThePackageAndTheUsersFilesStayAsTheyWere)
{
    Fixture f;
    TemporaryBase temporary;
    TestSupport::WriteFile(f.directory.File("ToolpathModel.xml"), "the user's model");
    // The reader uses this very name in its private directory, so extracting beside the package
    // would overwrite the file.
    TestSupport::WriteFile(f.directory.File("Toolpath.tpbin"), "the user's blob");
    // Written in sorted order, because the listing is sorted before it is compared.
    const std::vector<std::string> before = {"Toolpath.tpbin", "ToolpathModel.xml", "job.3mf"};
    f.Read(TwoLayers());
    f.Sequences(0);
    f.file->Load3DPoints(&f.Layer(0));
    auto sorted = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(sorted(TestSupport::ListDirectory(f.directory.Path())), before);
    EXPECT_EQ(TestSupport::ReadFile(f.directory.File("ToolpathModel.xml")), "the user's model");
    EXPECT_EQ(TestSupport::ReadFile(f.directory.File("Toolpath.tpbin")), "the user's blob");
    // While the reader lives it keeps the blob, and only the blob, apart.
    const std::vector<std::string> privateDirectories = temporary.Entries();
    ASSERT_EQ(privateDirectories.size(), 1u);
    EXPECT_EQ(TestSupport::ListDirectory(temporary.Path() + "/" + privateDirectories[0]),
              std::vector<std::string>{"Toolpath.tpbin"});
    // Deleting the file takes its reader along, and with it the private directory.
    f.file.reset();
    EXPECT_TRUE(temporary.Entries().empty());
}

TEST(ToolPathReader, AnErrorRaisedInPlaceOfACaughtOneKeepsItsHandlersRecord)
{
    Fixture f;
    Package package = TwoLayers();
    package.model = "<model><resources>";
    package.Write(f.packagePath);
    try {
        f.file->ReadFile(f.packagePath, false);
        ADD_FAILURE() << "expected an error";
    } catch (const TVX::Error::Exception& e) {
        // Raised by the model's reading in place of the XML parser's error,
        // the place that caught the parser's error, then the two handlers it
        // passed on its way out.
        std::vector<std::string> files;
        for (const auto& record : e.GetTrace()) files.push_back(record.file);
        EXPECT_EQ(files, (std::vector<std::string>{"Mfg_AM_Shared_ToolpathReader", "Mfg_AM_Shared_ToolpathReader",
                                                   "Mfg_AM_Shared_ToolpathReader", "Mfg_AM_Shared_ToolpathFile"}));
        ASSERT_EQ(e.GetTrace().size(), 4u);
        // The first two records name the same source, so only the line tells the raise from the
        // place that caught the parser's error.
        EXPECT_NE(e.GetTrace()[1].line, e.GetTrace()[0].line);
    }
}

TEST(ToolPathReader, ABrokenPackageRaisesAndLeavesNothingBehind)
{
    // Each breakIt alters an otherwise valid two-layer package, so the message can be put down to
    // that change.
    struct Case {
        const char* name;
        std::function<void(Package&)> breakIt;
        std::string message;  // the start of the message
    };
    const std::vector<Case> cases = {
        {"no blob", [](Package& p) { p.blobEntry.clear(); },
         "Eror retrieving binary file (.tpbin) for path points"},
        {"no model", [](Package& p) { p.modelEntry.clear(); },
         "Eror retrieving binary file (.tpbin) for path points"},
        {"bad XML", [](Package& p) { p.model = "<model><resources>"; }, "Eror reading Toolpath.model xml-file"},
        {"elements nested far deeper than the format goes",
         [](Package& p) {
             // Code that recurses once per level could run out of stack at this depth. The model
             // has to be refused with an ordinary error instead.
             const std::size_t nDepth = 100000;
             std::string deep;
             for (std::size_t n = 0; n < nDepth; ++n) deep += "<a>";
             for (std::size_t n = 0; n < nDepth; ++n) deep += "</a>";
             p.layerGroupExtra = deep;
         },
         "Eror reading Toolpath.model xml-file"},
        {"a document type declaration",
         [](Package& p) {
             // Placed ahead of the root element, where XML allows a document type declaration.
             std::string model = p.ModelXml();
             model.insert(model.find("<model"), "<!DOCTYPE model [<!ENTITY e \"x\">]>");
             p.model = model;
         },
         "Eror reading Toolpath.model xml-file"},
        {"no profiles group", [](Package& p) { p.bWithProfilesGroup = false; },
         "Toolpath.model does not contain any profilegroup data"},
        {"empty profiles group", [](Package& p) { p.profiles.clear(); },
         "Toolpath.model does not contain any profilegroup data"},
        {"only a comment among the profiles",
         [](Package& p) {
             // A comment is a node too, so a group that holds nothing else must still count as
             // empty.
             p.profiles.clear();
             p.profilesGroupExtra = "<!-- none -->";
         },
         "Toolpath.model does not contain any profilegroup data"},
        {"no metadata groups", [](Package& p) { p.bWithMetaDataGroups = false; },
         "Toolpath.model does not contain any metadata"},
        {"empty metadata groups", [](Package& p) { p.metaData.clear(); },
         "Toolpath.model does not contain any metadata"},
        {"profile without speed", [](Package& p) { p.profilesGroupExtra = "<tp:profile diameter=\"1\" laserpower=\"2\"/>"; },
         "Toolpath.model is not a valid toolpath: No such node (<xmlattr>.speed)"},
        {"height that is no number", [](Package& p) { p.layerGroupExtra = "<tp:layer tp:z=\"high\"/>"; },
         "Toolpath.model is not a valid toolpath: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture and the watched base are new for each case, so nothing left by one can reach
        // the next.
        Fixture f;
        TemporaryBase temporary;
        Package package = TwoLayers();
        c.breakIt(package);
        package.Write(f.packagePath);
        try {
            f.file->ReadFile(f.packagePath, false);
            ADD_FAILURE() << "expected an error";
        } catch (const TVX::Error::Exception& e) {
            EXPECT_EQ(e.GetCode(), 4300113);
            // Only the start is compared, because some messages go on with the text of the
            // underlying error.
            EXPECT_EQ(e.GetMessage().substr(0, c.message.size()), c.message);
        }
        // A failed read must leave an empty toolpath, a closed blob, no file beside the package
        // and no private directory. A half-filled toolpath could pass for a small valid one.
        EXPECT_EQ(f.Path().GetNumberLayers(), 0u);
        EXPECT_TRUE(f.Path().GetProfiles().empty());
        EXPECT_TRUE(f.Path().GetMetaData().empty());
        EXPECT_FALSE(f.file->GetReader()->IsFileOpen());
        EXPECT_EQ(TestSupport::ListDirectory(f.directory.Path()), std::vector<std::string>{"job.3mf"});
        EXPECT_TRUE(temporary.Entries().empty());
    }
}

TEST(ToolPathReader, AFailedExtractionKeepsTheZipsCodeAndLeavesNothingBehind)
{
    Fixture f;
    TemporaryBase temporary;
    // The blob is the entry that cannot be extracted, and the model beside it is intact, so the
    // error can be put down to the extraction.
    TestSupport::WriteZipWithBrokenFirstEntry(f.packagePath, "3D/Toolpaths/Toolpath.tpbin",
                                              {{"3D/Toolpaths/Toolpath.model", TwoLayers().ModelXml()}});
    try {
        f.file->ReadFile(f.packagePath, false);
        ADD_FAILURE() << "a broken entry was extracted";
    } catch (const TVX::Error::Exception& e) {
        // The code comes from the zip, while the message is the reader's own.
        EXPECT_EQ(e.GetCode(), TestSupport::kZipReadFailed);
        EXPECT_EQ(e.GetMessage(), "Eror retrieving file from 3mf-file");
    }
    EXPECT_EQ(f.Path().GetNumberLayers(), 0u);
    EXPECT_EQ(TestSupport::ListDirectory(f.directory.Path()), std::vector<std::string>{"job.3mf"});
    EXPECT_TRUE(temporary.Entries().empty());
}

TEST(ToolPathReader, AFileThatIsNoZipRaisesTheZipsError)
{
    Fixture f;
    TestSupport::WriteFile(f.packagePath, "not a zip archive");
    try {
        f.file->ReadFile(f.packagePath, false);
        ADD_FAILURE() << "expected an error";
    } catch (const TVX::Error::Exception& e) {
        // Only the code is checked here; the wording of the message is left open.
        EXPECT_EQ(e.GetCode(), 4300113);
    }
}

TEST(ToolPathReader, ABrokenSequenceRaisesFromLoadLayer)
{
    Fixture f;
    Package package = TwoLayers();
    package.model = [&] {
        std::string xml = package.ModelXml();
        // This is the first sequence of the first layer, at byte 0 with one vector. Without pos
        // the model is still well-formed XML, so ReadFile succeeds and the error waits until the
        // layer is loaded.
        const std::string data = "<tp:bin pos=\"0\" count=\"1\"/>";
        xml.replace(xml.find(data), data.size(), "<tp:bin count=\"1\"/>");
        return xml;
    }();
    f.Read(package);
    ExpectPlatformError([&] { f.Path().Load3DPoints(&f.Layer(0)); }, 4300113,
                        "Error reading sequence data from Toolpath.model");
    // The failure stays with its layer, which gets no sequences, while the other layer still loads
    // both of its own.
    EXPECT_TRUE(f.Layer(0).GetSequences().empty());
    EXPECT_EQ(f.Sequences(1).size(), 2u);
}

// ---------------------------------------------------------------------------
// The file object with its reader

TEST(ToolPathReader, ReadingAgainReplacesTheToolpathWithoutLeaking)
{
    // Counted before the fixture exists and again after it is gone, so objects of the first
    // toolpath that the second read dropped without freeing would show.
    const auto before = TVX::Memory::CppMemory::LiveCount();
    {
        Fixture f;
        f.Read(TwoLayers());
        f.Sequences(0);
        // Differs from the first package in its counts, so 3 layers, 1 profile and 1 sequence can
        // come only from the second read.
        Package other;
        other.AddLayer(1.0, {1});
        other.AddLayer(2.0);
        other.AddLayer(3.0);
        const std::string otherPath = f.directory.File("other.3mf");
        other.Write(otherPath);
        f.file->ReadFile(otherPath, false);
        EXPECT_EQ(f.Path().GetNumberLayers(), 3u);
        EXPECT_EQ(f.Path().GetProfiles().size(), 1u);
        EXPECT_EQ(f.Sequences(0).size(), 1u);
    }
    EXPECT_EQ(TVX::Memory::CppMemory::LiveCount(), before);
}

TEST(ToolPathReader, OpenFileOnAFilledToolpathReplacesItsRecords)
{
    const auto before = TVX::Memory::CppMemory::LiveCount();
    {
        Fixture f;
        f.Read(TwoLayers());
        // A second reader, apart from the file's own, works on the same file object. Declared
        // after the fixture, it is destroyed first.
        std::unique_ptr<IPathReader> reader(Create3MFPathReader());
        reader->OpenFile(f.file.get());
        EXPECT_TRUE(reader->IsFileOpen());
        // Two of each and not four: OpenFile replaces the records and does not add to them.
        EXPECT_EQ(f.Path().GetNumberLayers(), 2u);
        EXPECT_EQ(f.Path().GetProfiles().size(), 2u);
        // OpenFile left the blob open, and LoadLayer closes it here. A stream opened with Open is
        // treated differently and stays open.
        reader->LoadLayer(&f.Layer(0));
        EXPECT_FALSE(reader->IsFileOpen());
        EXPECT_EQ(f.Layer(0).GetSequences().size(), 2u);
    }
    EXPECT_EQ(TVX::Memory::CppMemory::LiveCount(), before);
}

TEST(ToolPathReader, AFailedOpenFileLeavesTheReaderAndToolpathAsTheyWere)
{
    Fixture f;
    f.Read(TwoLayers());
    Package broken = TwoLayers();
    broken.metaData.clear();
    const std::string brokenPath = f.directory.File("broken.3mf");
    broken.Write(brokenPath);
    // OpenFile takes the package's path from the file object, so this points it at the broken one.
    f.file->SetFileName(brokenPath);
    EXPECT_THROW(f.file->GetReader()->OpenFile(f.file.get()), TVX::Error::Exception);
    ASSERT_EQ(f.Path().GetMetaData().size(), 2u);
    // The reader must still work from the first package, with its model for the sequences and its
    // blob for the float 12.
    ASSERT_EQ(f.Sequences(1).size(), 2u);
    f.file->Load3DPoints(&f.Layer(1));
    EXPECT_FLOAT_EQ(f.Layer(1).GetSequences()[0]->Get2DPoints().at(0), 12.0f);
}

TEST(ToolPathReader, DeletingAReaderWithAnOpenBlobReleasesEverything)
{
    const auto before = TVX::Memory::CppMemory::LiveCount();
    {
        Fixture f;
        TemporaryBase temporary;
        // Written and named without ReadFile, so the file's own reader makes no private directory
        // and the count of 1 below belongs to the separate reader.
        TwoLayers().Write(f.packagePath);
        f.file->SetFileName(f.packagePath);
        std::unique_ptr<IPathReader> reader(Create3MFPathReader());
        reader->OpenFile(f.file.get());
        EXPECT_TRUE(reader->IsFileOpen());
        EXPECT_EQ(temporary.Entries().size(), 1u);
        // Deleted with the blob still open, which has to release the stream and remove the
        // directory.
        reader.reset();
        EXPECT_TRUE(temporary.Entries().empty());
    }
    EXPECT_EQ(TVX::Memory::CppMemory::LiveCount(), before);
}

TEST(ToolPathReader, FactoriesAndUnsupportedOperationsReportAsTheyShould)
{
    CheckingLevel checking(1);
    std::unique_ptr<IToolpathFile> file(CreateMaterialisePath3MF());
    EXPECT_TRUE(file->GetPath()->UseMetricUnitSystem());
    EXPECT_EQ(file->GetPath()->GetNumberLayers(), 0u);
    // The path and the file must share one reader, as sequences are loaded through the first and
    // points through the second.
    EXPECT_EQ(file->GetPath()->GetReader(), file->GetReader());
    EXPECT_NE(dynamic_cast<ToolPathReader*>(file->GetReader()), nullptr);
    // Creating the file object reports nothing, whereas Create3MFPathReader below reports at each
    // call.
    EXPECT_TRUE(TestSupport::ReportTexts().empty());

    // Run twice to show that the report is not limited to the first reader created.
    for (int n = 0; n < 2; ++n) {
        TVX::Testing::ClearReports();
        std::unique_ptr<IPathReader> reader(Create3MFPathReader());
        EXPECT_TRUE(Reported("Assertion failed(false): Materialise has changed the format, this reader must be "
                             "rewritten. Latest changes never tested."));
        EXPECT_TRUE(reader->CloseAfterOpenFile());
        EXPECT_FALSE(reader->Uses3DPoints());
        // Cleared again, so the list compared below holds the reports of the next two calls alone.
        TVX::Testing::ClearReports();
        // Null is accepted by both calls: each adds one report, and neither throws.
        EXPECT_TRUE(reader->ReadPath3D(nullptr).empty());
        reader->Load3DPoints(nullptr);
        EXPECT_EQ(TestSupport::ReportTexts(),
                  (std::vector<std::string>{"Assertion failed(false): Load 2d points",
                                            "Assertion failed(false): Load 2d points"}));
    }
}

TEST(ToolPathReader, APlainFileHasNoWriter)
{
    Fixture f;
    f.Read(TwoLayers());
    ExpectPlatformError([&] { f.file->WriteFile(f.directory.File("out.3mf")); }, 4300113, "No writer created yet");
    // A refused write must neither take over the new name nor create the output file.
    EXPECT_EQ(f.file->GetFileName().str(), f.packagePath);
    EXPECT_FALSE(TestSupport::FileExists(f.directory.File("out.3mf")));
}
