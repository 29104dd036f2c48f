/*
 * Checks a reader of CLI slice files, both text and binary, by writing small files to a scratch
 * folder, parsing them and comparing the layers, polylines, hatches or errors that come out. The
 * bytes come from the AsciiCli and BinaryCli builders or from literals and go through
 * CreateCliReader, which parses at once; the tests then look at the maps keyed by height or call
 * Read for layers. The maps share plain pointers to polylines, so parsed geometry has to be
 * released exactly once, through Read, Take or ReleaseAll. Bodies run inside ExpectNoLeak prove
 * that balance on success and on error. Some tests skip the factory and call the binary parse
 * steps on a block of memory.
 */
#include "Mfg_AM_Shared_CliSliceReader.h"
#include "SliceFixtures.h"
#include "TestSupport.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>

#include <gtest/gtest.h>

#include "quorv/Memory.h"
#include "quorv/Syslog.h"

namespace {

namespace S = TVX::Mfg::AM::Shared;
using namespace SliceFixtures;
using TestSupport::CheckingLevel;
using TestSupport::ExpectPlatformError;
using TestSupport::ReportTexts;
using TestSupport::ScratchDirectory;
using TestSupport::WriteFile;
using TVX::Math::Point3;

// A unit of 1 leaves coordinates and heights as they are written, so expected values can be read
// straight from the geometry lines. The layer count of 2 is not enforced: tests use this header
// with one, two or three heights.
const std::vector<std::string> kHeader = {"$$UNITS/1", "$$LAYERS/2"};

// Gives each test its own folder and file counter, plus helpers to parse bytes, reach the concrete
// reader and balance the count of live objects.
class CliReaderTest : public ::testing::Test {
protected:
    // The counter gives each call a fresh name (slice0.cli, slice1.cli), so a test can hold
    // several readers without one file overwriting another.
    std::string Write(const std::string& bytes)
    {
        const std::string path = m_scratch.File("slice" + std::to_string(m_files++) + ".cli");
        WriteFile(path, bytes);
        return path;
    }
    // Malformed input throws from here, since the factory parses before it returns. Tests that
    // need to tell file writing from parsing call Write first and pass the path on.
    std::unique_ptr<S::ISliceReader> Open(const std::string& bytes) { return S::CreateCliReader(Write(bytes)); }
    // The factory returns the interface, while the maps and header getters belong to the concrete
    // class. Casting to a reference throws std::bad_cast on a wrong type, so no null check is
    // needed; the result is valid as long as the pointer passed in keeps its reader.
    static S::CliSliceReader& Cli(const std::unique_ptr<S::ISliceReader>& reader)
    {
        return dynamic_cast<S::CliSliceReader&>(*reader);
    }
    /// The points of every polyline at each height, then releases them.
    static std::map<double, std::vector<S::Point3Vector>> Take(S::HeightPolylineMap map)
    {
        return TakePoints(std::move(map));
    }
    // The body must release all it creates, readers and layers included, before it returns,
    // because the count is compared right after it. A lower count fails as well as a higher one.
    // An exception that leaves the body skips the comparison, so expected errors are caught inside
    // it.
    void ExpectNoLeak(const std::function<void()>& body)
    {
        const auto live = TVX::Memory::CppMemory::LiveCount();
        body();
        EXPECT_EQ(TVX::Memory::CppMemory::LiveCount(), live);
    }

    ScratchDirectory m_scratch;
    // Number of files written so far, used as the suffix of the next name.
    int m_files = 0;
};

TEST_F(CliReaderTest, AsciiPolylineIsScaledByTheUnits)
{
    // The polyline value holds an id, the direction, the point count and then x,y pairs. With
    // units 0.005 the points 100,200 and 300,400 become 0.5,1 and 1.5,2, and layer 10 lies at
    // 0.05. Direction 1 makes the polyline solid.
    auto reader = Open(AsciiCli({"$$UNITS/0.005", "$$LAYERS/1"}, {"$$LAYER/10", "$$POLYLINE/1,1,2,100,200,300,400"}));
    EXPECT_TRUE(Cli(reader).IsCLIFileASCII());
    EXPECT_EQ(Cli(reader).GetUnitOfCliFile(), 0.005);
    EXPECT_EQ(Cli(reader).GetNumberOfLayers(), 1);
    S::LayerVector layers = reader->Read(S::CONTOUR_TYPE::POLYLINES);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_DOUBLE_EQ(layers[0]->GetHeight(), 0.05);
    const S::PolylineVector polylines = layers[0]->GetPolylines();
    ASSERT_EQ(polylines.size(), 1u);
    EXPECT_TRUE(polylines[0]->IsSolid());
    const double z = 0.005 * 10;
    // The expected values are written as the same products of unit and file value, so the points
    // can be compared exactly, without a tolerance.
    EXPECT_EQ(polylines[0]->GetPoints(), (S::Point3Vector{Point3(0.005 * 100, 0.005 * 200, z), Point3(0.005 * 300, 0.005 * 400, z)}));
    EXPECT_DOUBLE_EQ(polylines[0]->GetPoint(1)->y, 2.0);
}

TEST_F(CliReaderTest, CarriageReturnsReadLikeLineFeeds)
{
    // Layer 2 holds no geometry but still has to get a map entry, which the final size check of 2
    // relies on.
    const std::vector<std::string> geometry = {"$$LAYER/1", "$$POLYLINE/1,2,2,1,2,3,4", "$$HATCHES/1,1,0,0,5,5",
                                               "$$LAYER/2", "$$GEOMETRYEND"};
    auto lf = Open(AsciiCli({"$$UNITS/0.5", "$$LAYERS/2", "$$DIMENSION/1,2,3,4,5,6"}, geometry));
    auto crlf = Open(AsciiCli({"$$UNITS/0.5", "$$LAYERS/2", "$$DIMENSION/1,2,3,4,5,6"}, geometry, "\r\n"));
    EXPECT_TRUE(Cli(crlf).IsCLIFileASCII());
    EXPECT_EQ(Cli(crlf).GetMeshedObjectExtremePoints(), Cli(lf).GetMeshedObjectExtremePoints());
    EXPECT_EQ(Cli(lf).GetMeshedObjectExtremePoints(), (S::Point3Vector{Point3(1, 2, 3), Point3(4, 5, 6)}));
    // Take releases the polylines it reads, so the result is kept for both checks below instead of
    // being taken a second time.
    const auto polylines = Take(Cli(lf).GetMapForOnlyPolylines());
    EXPECT_EQ(Take(Cli(crlf).GetMapForOnlyPolylines()), polylines);
    EXPECT_EQ(Take(Cli(crlf).GetMapForHatches()), Take(Cli(lf).GetMapForHatches()));
    EXPECT_EQ(polylines.size(), 2u);
}

TEST_F(CliReaderTest, HeaderValuesAndDimension)
{
    // Later header lines win over earlier ones: units end at 0.25 and the format at binary. Text
    // after the number (" mm") and a leading plus sign are accepted, and a line without a keyword
    // is passed over. A dimension with five values instead of six yields no extreme points.
    auto reader = Open("$$HEADERSTART\n$$UNITS/2\n$$UNITS/0.25 mm\n$$LAYERS/+7\n$$DIMENSION/1,2,3,4,5\n"
                       "$$ASCII\n$$BINARY\nno keyword\n$$HEADEREND");
    EXPECT_FALSE(Cli(reader).IsCLIFileASCII());
    EXPECT_EQ(Cli(reader).GetUnitOfCliFile(), 0.25);
    EXPECT_EQ(Cli(reader).GetNumberOfLayers(), 7);
    EXPECT_TRUE(Cli(reader).GetMeshedObjectExtremePoints().empty());
}

// One malformed file and the platform error it must raise. The geometry lines are appended to a
// valid start, so a header case can leave them empty.
struct ErrorCase {
    const char* name;
    std::vector<std::string> header;
    std::vector<std::string> geometry;
    const char* message;
};

// Line errors must surface as the platform exception with its exact text, and polylines and
// hatches built before the bad line must be released on the way out.
TEST_F(CliReaderTest, MalformedAsciiLinesRaiseAndLeakNothing)
{
    // The huge counts are chosen to overflow 32-bit arithmetic: 2147483647 points need 4294967294
    // values, and 1073741824 hatches need 4 * 1073741824 = 2^32, which would wrap to 0 and look
    // satisfied. In "polyline pieces short" three points need six values but five follow. An
    // infinite height stays non-finite whatever the default unit is, as infinity times zero is
    // NaN.
    const std::vector<ErrorCase> cases = {
        {"dir 3", kHeader, {"$$POLYLINE/1,3,2,0,0,1,1"}, "Incorrect Orientation Value. Should be 0 or 1 or 2"},
        {"dir -1", kHeader, {"$$POLYLINE/1,-1,0"}, "Incorrect Orientation Value. Should be 0 or 1 or 2"},
        {"huge polyline count", kHeader, {"$$POLYLINE/1,1,2147483647,0,0"}, "Too few values in $$POLYLINE line"},
        {"polyline pieces short", kHeader, {"$$POLYLINE/1,1,3,0,0,1,1,2"}, "Too few values in $$POLYLINE line"},
        {"polyline without count", kHeader, {"$$POLYLINE/1,1"}, "Too few values in $$POLYLINE line"},
        {"polyline without value", kHeader, {"$$POLYLINE/"}, "Too few values in $$POLYLINE line"},
        {"huge hatch count", kHeader, {"$$HATCHES/1,1073741824,0,0,1,1"}, "Too few values in $$HATCHES line"},
        {"hatch value without comma", kHeader, {"$$HATCHES/5"}, "Too few values in $$HATCHES line"},
        {"empty layer value", kHeader, {"$$LAYER/"}, "Missing value in $$LAYER line"},
        {"empty units", {"$$UNITS/", "$$LAYERS/1"}, {}, "Missing value in $$UNITS line"},
        {"empty layers", {"$$UNITS/1", "$$LAYERS/"}, {}, "Missing value in $$LAYERS line"},
        {"NaN height", kHeader, {"$$LAYER/nan"}, "Layer height is not a finite number"},
        {"overflowing height", {"$$UNITS/1e300", "$$LAYERS/1"}, {"$$LAYER/1e300"}, "Layer height is not a finite number"},
        {"height without units", {"$$LAYERS/1"}, {"$$LAYER/inf"}, "Layer height is not a finite number"},
        {"zero units", {"$$UNITS/0", "$$LAYERS/1"}, {}, "Invalid $$UNITS value 0"},
        {"negative units", {"$$UNITS/-0.5", "$$LAYERS/1"}, {}, "Invalid $$UNITS value -0.5"},
        {"infinite units", {"$$UNITS/inf", "$$LAYERS/1"}, {}, "Invalid $$UNITS value inf"},
        {"NaN units", {"$$UNITS/nan", "$$LAYERS/1"}, {}, "Invalid $$UNITS value nan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // By the time the bad line is reached, one layer is complete and a second is being filled,
        // so the leak check covers both finished and pending geometry.
        std::vector<std::string> geometry = {"$$LAYER/1", "$$POLYLINE/1,1,4,0,0,1,0,1,1,0,0", "$$HATCHES/1,1,0,0,1,1",
                                             "$$LAYER/2", "$$POLYLINE/1,2,2,0,0,1,1"};
        geometry.insert(geometry.end(), c.geometry.begin(), c.geometry.end());
        const std::string path = Write(AsciiCli(c.header, geometry));
        ExpectNoLeak([&] { ExpectPlatformError([&] { S::CreateCliReader(path); }, 4300113, c.message); });
    }
}

// Text that is no number, or one out of range, leaves the reader as a standard exception with the
// message checked here, not as the platform error used for structural faults.
TEST_F(CliReaderTest, NumbersThatDoNotParseRaiseTheStandardErrors)
{
    struct Case {
        std::vector<std::string> header;
        std::vector<std::string> geometry;
        std::string what;
    };
    // 99999999999 exceeds the int maximum of 2147483647 and 1e999 exceeds the range of double. In
    // "1,,1" the direction is an empty piece, which fails as an invalid integer instead of being
    // skipped.
    const std::vector<Case> cases = {
        {{"$$UNITS/abc"}, {}, "invalid stod argument"},
        {{"$$LAYERS/x"}, {}, "invalid stoi argument"},
        {{"$$LAYERS/99999999999"}, {}, "stoi argument out of range"},
        {kHeader, {"$$LAYER/1e999"}, "stod argument out of range"},
        {kHeader, {"$$POLYLINE/1,1,1,0,y"}, "invalid stod argument"},
        {kHeader, {"$$POLYLINE/1,,1,0,0"}, "invalid stoi argument"},
    };
    for (const auto& c : cases) {
        const std::string path = Write(AsciiCli(c.header, c.geometry));
        ExpectNoLeak([&] {
            try {
                S::CreateCliReader(path);
                // Reached when nothing was thrown, which is a failure too.
                ADD_FAILURE() << c.what;
            } catch (const TVX::Error::Exception& e) {
                ADD_FAILURE() << e.GetMessage();
            } catch (const std::exception& e) {
                EXPECT_EQ(std::string(e.what()), c.what);
            }
        });
    }
    // A negative count is neither a platform error nor an empty item: it ends in
    // std::length_error, and the polyline already read for layer 1 must still be released.
    for (const char* line : {"$$POLYLINE/1,1,-1", "$$HATCHES/1,-2"}) {
        const std::string path = Write(AsciiCli(kHeader, {"$$LAYER/1", "$$POLYLINE/1,2,2,0,0,1,1", line}));
        ExpectNoLeak([&] { EXPECT_THROW(S::CreateCliReader(path), std::length_error) << line; });
    }
}

TEST_F(CliReaderTest, HeaderAndFrameErrors)
{
    // Tags must match the whole line, so a trailing space after $$HEADERSTART counts as a missing
    // tag. $$GEOMETRYSTART has to follow $$HEADEREND directly; even one blank line between them is
    // refused. The last case has four more bytes after the unknown index 126, which makes it an
    // error; the same index as the very last two bytes is accepted in BinaryTailsAndHeaderEnd.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"$$HEADERSTAR\n$$HEADEREND\n", "Could not find $$HEADERSTART Tag"},
        {"$$HEADERSTART \n$$HEADEREND\n", "Could not find $$HEADERSTART Tag"},
        {"", "Could not find $$HEADERSTART Tag"},
        {"$$HEADERSTART\n$$ASCII\n$$UNITS/1\n$$LAYERS/1\n", "Could not find $$HEADEREND Tag"},
        {"$$HEADERSTART\n$$ASCII\n$$UNITS/1\n$$LAYERS/1\n$$HEADEREND\n\n$$GEOMETRYSTART\n",
         "Could not find $$GEOMETRYSTART Tag"},
        {"$$HEADERSTART\n$$ASCII\n$$HEADEREND\n", "Could not find $$GEOMETRYSTART Tag"},
        {BinaryCli().LayerShort(1).Raw().u16(126).u16(0).u16(0).str(), "Wrong Command Index"},
    };
    for (const auto& c : cases) {
        const std::string path = Write(c.first);
        const std::string& message = c.second;
        ExpectNoLeak([&] { ExpectPlatformError([&] { S::CreateCliReader(path); }, 4300113, message); });
    }
    ExpectPlatformError([&] { S::CreateCliReader(m_scratch.File("missing.cli")); }, 4300113, "Error in opening the file");
    // A folder opens as a stream here and would fail only when read.
    const std::string folder = m_scratch.File("folder.cli");
    std::filesystem::create_directory(folder);
    ExpectPlatformError([&] { S::CreateCliReader(folder); }, 4300113, "Error in opening the file");
}

TEST_F(CliReaderTest, ReadOnlyFileReads)
{
    const std::string path = Write(AsciiCli(kHeader, {"$$LAYER/1", "$$POLYLINE/1,2,2,0,0,1,1"}));
    // Mode 0444 takes the write permission from everyone, so a reader that asked for write access
    // would fail here for an ordinary user.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(S::CreateCliReader(path)->Read(S::CONTOUR_TYPE::POLYLINES).size(), 1u);
    // Whoever may write anyway (root) cannot write the running program: it
    // opens for reading, and fails only as the file that it is not.
    const char* const running = "/proc/self/exe";
    // The check runs just where opening for writing fails and opening for reading works;
    // elsewhere, for example without /proc, it is skipped. An error about the header tag shows
    // that the file was opened and its content was looked at.
    if (!std::fstream(running, std::ios::in | std::ios::out | std::ios::binary) &&
        std::ifstream(running, std::ios::binary)) {
        ExpectPlatformError([&] { S::CreateCliReader(running); }, 4300113, "Could not find $$HEADERSTART Tag");
    }
}

TEST_F(CliReaderTest, FilesOf2GBOrMoreAreRefusedBeforeTheirGeometryIsRead)
{
    // 2^31 = 2147483648 is one more than the largest std::int32_t, the type of the offsets handed
    // to the parse steps, so positions in such a file could not be represented.
    const char* const tooLarge = "CLI file too large: 2 GB or more";
    // A sparse file: a binary header, then zeros up to 2^31 bytes.
    const std::string path = Write("$$HEADERSTART\n$$BINARY\n$$UNITS/1\n$$LAYERS/1\n$$HEADEREND");
    std::error_code error;
    // Growing the file this way needs hardly any disk space where sparse files are supported. If
    // the file system refuses the size, the file part of the test is skipped and the checks on
    // memory still run.
    std::filesystem::resize_file(path, std::uintmax_t(1) << 31, error);
    if (!error) {
        ExpectNoLeak([&] { ExpectPlatformError([&] { S::CreateCliReader(path); }, 4300113, tooLarge); });
    }
    std::filesystem::remove(path, error);

    // The parse steps on memory check the size they are given first.
    S::CliSliceReader reader(Write(BinaryCli().str()));
    // The block is just 14 bytes long while the size passed below claims 2^31. The refusal
    // therefore has to come before any step relies on that size, or it would read past the block.
    const std::string block = TestSupport::Bytes().u16(130).i32(1).i32(1).i32(0).str();
    const std::int64_t huge = std::int64_t(1) << 31;
    std::int32_t offset = 2;
    ExpectPlatformError([&] { reader.ReadGeometryDataFromBinaryFile(0, huge, block.data()); }, 4300113, tooLarge);
    ExpectPlatformError([&] { reader.ReadPolylineDataFromBinaryFile(130, 0, offset, huge, block.data()); }, 4300113,
                        tooLarge);
    ExpectPlatformError([&] { reader.ReadHatchesDataFromBinaryFile(132, 0, offset, huge, block.data()); }, 4300113,
                        tooLarge);
    // A refused call must leave the caller's offset where it was.
    EXPECT_EQ(offset, 2);
}

// Hatches are stored under the layer they were read in, several $$HATCHES lines of a layer add up,
// and the contour type passed to Read decides which polylines the layers receive.
TEST_F(CliReaderTest, LayersKeepTheirOwnHatchesAndContourTypesChooseTheMaps)
{
    const std::string bytes = AsciiCli(kHeader, {"$$LAYER/0.1", "$$POLYLINE/1,2,2,0,0,1,1", "$$POLYLINE/2,2,2,5,5,6,6",
                                                 "$$HATCHES/1,1,0,0,9,0", "$$HATCHES/2,1,0,1,9,1", "$$LAYER/0.2",
                                                 "$$HATCHES/3,2,0,0,10,0,0,5,10,5"});
    {
        auto reader = Open(bytes);
        const auto map = Cli(reader).GetMapForPolylines();
        const auto only = Cli(reader).GetMapForOnlyPolylines();
        const auto hatches = Cli(reader).GetMapForHatches();
        // The combined map lists the contours of a height first and its hatches after them: 2 + 2
        // = 4 entries at 0.1. The comparisons below are of pointers, so the maps must refer to the
        // same objects, not to equal copies.
        ASSERT_EQ(map.at(0.1).size(), 4u);
        EXPECT_EQ(map.at(0.1)[0], only.at(0.1)[0]);
        EXPECT_EQ(map.at(0.1)[1], only.at(0.1)[1]);
        EXPECT_EQ(map.at(0.1)[2], hatches.at(0.1)[0]);
        EXPECT_EQ(map.at(0.1)[3], hatches.at(0.1)[1]);
        EXPECT_EQ(hatches.at(0.2).size(), 2u);
        // A layer with hatches alone still has an entry among the contours, with an empty list.
        EXPECT_TRUE(only.at(0.2).empty());
        EXPECT_EQ(hatches.at(0.2)[1]->GetPoints(), (S::Point3Vector{Point3(0, 5, 0.2), Point3(10, 5, 0.2)}));
        EXPECT_FALSE(hatches.at(0.2)[1]->IsSolid());
        // The returned layers are dropped at once, which releases the polylines that the three
        // maps above point to. Those maps must not be used after this.
        reader->Read(S::CONTOUR_TYPE::POLYLINES);
    }
    struct Case {
        S::CONTOUR_TYPE type;
        std::vector<std::size_t> counts;
    };
    // Counts per layer, lowest height first. ONLY_POLYLINES still returns the layer at 0.2 with no
    // polylines, whereas the value 3 selects nothing and returns no layers at all.
    const std::vector<Case> cases = {{S::CONTOUR_TYPE::POLYLINES, {4, 2}},
                                     {S::CONTOUR_TYPE::ONLY_POLYLINES, {2, 0}},
                                     {S::CONTOUR_TYPE::HATCHES, {2, 2}},
                                     {static_cast<S::CONTOUR_TYPE>(3), {}}};
    for (const auto& c : cases) {
        auto reader = Open(bytes);
        CheckingLevel checking(0);
        S::LayerVector layers = reader->Read(c.type);
        std::vector<std::size_t> counts;
        for (const auto& layer : layers) counts.push_back(layer->GetPolylines().size());
        EXPECT_EQ(counts, c.counts);
        // Read hands over just the polylines of the chosen type. The other kind stays with the
        // reader's maps and is released by hand here, or everything is when no layer was returned.
        if (c.type == S::CONTOUR_TYPE::ONLY_POLYLINES) ReleaseAll(Cli(reader).GetMapForHatches());
        if (c.type == S::CONTOUR_TYPE::HATCHES) ReleaseAll(Cli(reader).GetMapForOnlyPolylines());
        if (c.counts.empty()) ReleaseAll(Cli(reader).GetMapForPolylines());
    }
}

TEST_F(CliReaderTest, LayerEntriesAreMadeByTheFirstLineAndReplacedByLaterLayers)
{
    // $$GEOMETRYEND does not stop the reading, as the layers after it are still stored. Heights 0,
    // 1 and 2 give three entries although the header announces two layers.
    ExpectNoLeak([&] {
        // A keyword-less line at height 0.0; layer 1 comes again, empty,
        // and replaces (and releases) the first.
        auto reader = Open(AsciiCli(kHeader, {"", "$$GEOMETRYEND", "$$LAYER/1", "$$POLYLINE/1,2,2,0,0,1,1",
                                              "$$HATCHES/1,1,0,0,1,1", "$$LAYER/2", "$$POLYLINE/1,2,2,0,0,1,1",
                                              "$$LAYER/1"}));
        const auto only = Cli(reader).GetMapForOnlyPolylines();
        const auto hatches = Cli(reader).GetMapForHatches();
        ASSERT_EQ(only.size(), 3u);
        EXPECT_TRUE(only.at(0.0).empty());
        EXPECT_TRUE(only.at(1.0).empty());
        EXPECT_TRUE(hatches.at(1.0).empty());
        EXPECT_EQ(only.at(2.0).size(), 1u);
        EXPECT_EQ(hatches.size(), 3u);
        reader->Read(S::CONTOUR_TYPE::POLYLINES);
    });
    // With no geometry lines at all, not even the entry at height 0.0 appears.
    auto empty = Open(AsciiCli(kHeader, {}));
    EXPECT_TRUE(Cli(empty).GetMapForPolylines().empty());
}

// The same geometry written both ways must give equal heights and equal points, apart from the
// binary coordinates being rounded to float after scaling.
TEST_F(CliReaderTest, AsciiAndBinaryTwinsAgreeUpToSinglePrecisionRounding)
{
    const double units = 0.1;
    // These values are exact in binary and in the six decimals that std::to_string prints, so the
    // text and the float bytes start from the same numbers. Differences can then come from the
    // scaling alone: 0.1 * 30.25 has no exact float, for instance.
    const std::vector<std::pair<float, float>> contour = {{0, 0}, {0, 12.5f}, {30.25f, 12.5f}, {0, 0}};
    const std::vector<float> hatch = {1.5f, 2, 7.75f, 2};
    std::vector<std::string> geometry;
    BinaryCli binary("0.1", "2");
    // The heights are written in falling order on purpose; the maps sort by height, so both can be
    // walked side by side below.
    for (float z : {3.0f, 1.5f}) {
        geometry.push_back("$$LAYER/" + std::to_string(z));
        std::string line = "$$POLYLINE/1,1," + std::to_string(contour.size());
        for (const auto& p : contour) line += "," + std::to_string(p.first) + "," + std::to_string(p.second);
        geometry.push_back(line);
        geometry.push_back("$$HATCHES/1,1," + std::to_string(hatch[0]) + "," + std::to_string(hatch[1]) + "," +
                           std::to_string(hatch[2]) + "," + std::to_string(hatch[3]));
        binary.LayerLong(z).PolylineLong(contour).HatchesLong({hatch});
    }
    auto ascii = Open(AsciiCli({"$$UNITS/0.1", "$$LAYERS/2"}, geometry));
    auto bin = Open(binary.str());
    EXPECT_FALSE(Cli(bin).IsCLIFileASCII());
    const auto asciiMap = Cli(ascii).GetMapForPolylines();
    const auto binaryMap = Cli(bin).GetMapForPolylines();
    ASSERT_EQ(asciiMap.size(), 2u);
    ASSERT_EQ(binaryMap.size(), 2u);
    for (auto a = asciiMap.begin(), b = binaryMap.begin(); a != asciiMap.end(); ++a, ++b) {
        // Heights are compared exactly across the formats, because the binary reader keeps them in
        // double precision.
        EXPECT_EQ(a->first, b->first);
        ASSERT_EQ(a->second.size(), 2u);
        ASSERT_EQ(b->second.size(), 2u);
        // The solid flag differs between the two readers for this contour, so it is checked
        // separately and not as part of the twins' equality.
        EXPECT_TRUE(a->second[0]->IsSolid());
        EXPECT_FALSE(b->second[0]->IsSolid());
        for (std::size_t k = 0; k < 2; ++k) {
            const auto& pa = a->second[k]->GetPoints();
            const auto& pb = b->second[k]->GetPoints();
            ASSERT_EQ(pa.size(), pb.size());
            for (std::size_t i = 0; i < pa.size(); ++i) {
                // Index 0 is the contour and index 1 the hatch, as contours come first in the
                // combined map. The hatch is a flat list x1,y1,x2,y2, so point 1 is at elements 2
                // and 3, giving 7.75,2.
                const double vx = k == 0 ? contour[i].first : hatch[2 * i];
                const double vy = k == 0 ? contour[i].second : hatch[2 * i + 1];
                EXPECT_EQ(pa[i].x, units * vx);
                EXPECT_EQ(pa[i].y, units * vy);
                EXPECT_EQ(pb[i].x, static_cast<double>(static_cast<float>(units * vx)));
                EXPECT_EQ(pb[i].y, static_cast<double>(static_cast<float>(units * vy)));
                EXPECT_EQ(pa[i].z, a->first);
                EXPECT_EQ(pb[i].z, b->first);
            }
        }
    }
    ascii->Read(S::CONTOUR_TYPE::POLYLINES);
    bin->Read(S::CONTOUR_TYPE::POLYLINES);
}

// Pins the rounding with literal values. In binary, 3.0 * 0.1f is about 0.3000000045 and becomes
// the float 0.30000001192092896; in text, 3.0 * 0.1 stays the double 0.30000000000000004. The
// height 0.01 * 50 is compared as an unrounded double.
TEST_F(CliReaderTest, BinaryRoundsCoordinatesButNotHeights)
{
    auto bin = Open(BinaryCli("0.01").LayerShort(50).str());
    EXPECT_EQ(Cli(bin).GetMapForPolylines().begin()->first, 0.01 * 50);
    auto scaled = Open(BinaryCli("3.0").LayerShort(1).PolylineLong({{0.1f, 0}}).PolylineShort({{7, 9}}).str());
    const auto map = Cli(scaled).GetMapForOnlyPolylines();
    EXPECT_EQ(map.at(3.0)[0]->GetPoint(0)->x, 0.30000001192092896);
    EXPECT_EQ(map.at(3.0)[1]->GetPoints(), (S::Point3Vector{Point3(21, 27, 3)}));
    // There is no $$LAYER line here, so the polyline is filed under height 0.0.
    auto ascii = Open(AsciiCli({"$$UNITS/3.0", "$$LAYERS/1"}, {"$$POLYLINE/1,2,1,0.1,0"}));
    EXPECT_EQ(Cli(ascii).GetMapForOnlyPolylines().at(0.0)[0]->GetPoint(0)->x, 0.30000000000000004);
    ReleaseAll(map);
    ascii->Read(S::CONTOUR_TYPE::POLYLINES);
}

TEST_F(CliReaderTest, UnitsThatCannotScaleAreRefusedInBinaryFilesToo)
{
    // A unit of 0 would collapse all heights and coordinates to 0, so the header check has to
    // apply before binary geometry is accepted as well.
    ExpectPlatformError([&] { Open(BinaryCli("0").LayerShort(1).str()); }, 4300113, "Invalid $$UNITS value 0");
}

// Short coordinates are 16 bits wide and the command does not say whether they are signed. The
// reader decides from $$DIMENSION: a negative x or y in either corner means signed, otherwise they
// are read as unsigned.
TEST_F(CliReaderTest, ShortBinaryCoordinatesAreSignedWhenTheDimensionReachesBelowZero)
{
    // The two casts produce the 16-bit pattern that a signed writer would store, for example 65436
    // for -100.
    const auto bits = [](int value) { return static_cast<std::uint16_t>(static_cast<std::int16_t>(value)); };
    // Repeats the reader's arithmetic: scale in double, then round to float. Without the same
    // rounding the exact comparisons below would fail.
    const auto at = [](int value) { return static_cast<double>(static_cast<float>(0.01 * value)); };
    struct Case {
        std::vector<std::string> header;
        bool bSigned;
    };
    // The second case is negative in y alone, and the third lists the larger corner first, so both
    // coordinates and both corners have to be examined. Without a dimension the values stay
    // unsigned.
    const std::vector<Case> cases = {
        {{"$$DIMENSION/-1.5,-1.5,0,1.5,1.5,0.5"}, true},
        {{"$$DIMENSION/0,-0.25,0,1.5,1.5,0.5"}, true},
        {{"$$DIMENSION/1.5,1.5,0.5,-1.5,0,0"}, true},
        {{"$$DIMENSION/0,0,0,700,700,1"}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header.empty() ? "no dimension" : c.header[0]);
        // A part centred on the origin, in hundredths of a millimetre.
        auto reader = Open(BinaryCli("0.01", "1", c.header)
                               .LayerShort(5)
                               .PolylineShort({{bits(-100), bits(50)}, {bits(100), bits(-150)}})
                               .HatchesShort({{bits(-100), bits(-100), bits(100), bits(100)}})
                               .str());
        // The height is left as a double because it is also the map key; rounding it to float
        // would make the lookups with at(z) throw.
        const double z = 0.01 * 5;
        // Read as unsigned, the same bits give 65536 - 100 = 65436 and 65536 - 150 = 65386.
        const int minus100 = c.bSigned ? -100 : 65436;
        const int minus150 = c.bSigned ? -150 : 65386;
        const auto contours = Take(Cli(reader).GetMapForOnlyPolylines());
        ASSERT_EQ(contours.at(z).size(), 1u);
        EXPECT_EQ(contours.at(z)[0],
                  (S::Point3Vector{Point3(at(minus100), at(50), z), Point3(at(100), at(minus150), z)}));
        const auto hatches = Take(Cli(reader).GetMapForHatches());
        ASSERT_EQ(hatches.at(z).size(), 1u);
        EXPECT_EQ(hatches.at(z)[0],
                  (S::Point3Vector{Point3(at(minus100), at(minus100), z), Point3(at(100), at(100), z)}));
    }
}

// The contour is a triangle with a side of length 4 on x = -4 and its tip at x = 1e15; the
// repeated last point adds no area. The area is 4 * (1e15 + 4) / 2 = 2e15 + 8, well within the
// tolerance of 1e9. Products such as 1e15 * 1e8 = 1e23 do not fit 64-bit integers, so the result
// has to come from doubles.
TEST_F(CliReaderTest, ContourOverflowingTheIntegerValidityCheckHasAnAreaFromDoubles)
{
    auto reader = Open(AsciiCli(kHeader, {"$$LAYER/1", "$$POLYLINE/1,1,5,-4,-4,-4,0,1e15,-1e8,-4,-4,-4,-4"}));
    S::LayerVector layers = reader->Read(S::CONTOUR_TYPE::POLYLINES);
    ASSERT_EQ(layers.size(), 1u);
    const S::PolylineVector polylines = layers[0]->GetPolylines();
    ASSERT_EQ(polylines.size(), 1u);
    EXPECT_NEAR(polylines[0]->GetArea(), 2e15, 1e9);
}

TEST_F(CliReaderTest, BinaryTailsAndHeaderEnd)
{
    // An index in the last two bytes and a single trailing byte end the data.
    auto tail = Open(BinaryCli().LayerShort(1).Raw().u16(126).str());
    EXPECT_EQ(Cli(tail).GetMapForPolylines().size(), 1u);
    auto odd = Open(BinaryCli().LayerShort(1).Raw().u8(0x7f).str());
    EXPECT_EQ(Cli(odd).GetMapForPolylines().size(), 1u);
    // Without "$$HEADEREND" the reader is empty.
    auto headless = Open("$$HEADERSTART\n$$BINARY\n$$UNITS/1\n");
    EXPECT_TRUE(Cli(headless).GetMapForPolylines().empty());
    // Geometry bytes that look like header lines are not header lines.
    BinaryCli looksLikeText("1", "1");
    // The text is exactly 12 bytes long, the size of the three short points (3 * 2 * 2 bytes) that
    // the command announces. A header search running on into the geometry would change the layer
    // count from 1 to 7.
    looksLikeText.Raw().u16(129).u16(1).u16(1).u16(3).text("\n$$LAYERS/7\n");
    auto text = Open(looksLikeText.str());
    EXPECT_EQ(Cli(text).GetNumberOfLayers(), 1);
    EXPECT_EQ(Cli(text).GetMapForOnlyPolylines().at(0.0).at(0)->GetNumberOfPoints(), 3);
    text->Read(S::CONTOUR_TYPE::POLYLINES);
}

// Unlike text files, where hatch lines add up, a binary layer keeps the last hatches command. The
// two segments of the first one must be released, which the leak check confirms.
TEST_F(CliReaderTest, SecondBinaryHatchesCommandReplacesTheFirst)
{
    // At this level the failed assertion is recorded as a report and parsing goes on, so both the
    // text and the resulting map can be checked.
    CheckingLevel checking(1);
    ExpectNoLeak([&] {
        auto reader = Open(BinaryCli().LayerShort(1).HatchesShort({{0, 0, 1, 1}, {2, 2, 3, 3}}).HatchesLong({{5, 5, 6, 6}}).str());
        EXPECT_EQ(ReportTexts(), std::vector<std::string>{"Assertion failed(vecHatches.empty()): There must be only one HATCHES tag per layer"});
        const auto hatches = Cli(reader).GetMapForHatches();
        ASSERT_EQ(hatches.at(1.0).size(), 1u);
        EXPECT_EQ(hatches.at(1.0)[0]->GetPoints(), (S::Point3Vector{Point3(5, 5, 1), Point3(6, 6, 1)}));
        reader->Read(S::CONTOUR_TYPE::POLYLINES);
    });
}

// A count must be compared with the bytes left in the file before points are reserved for it;
// otherwise a few bytes could ask for gigabytes.
TEST_F(CliReaderTest, HostileBinaryCountsAreRefusedQuickly)
{
    struct Case {
        const char* name;
        // Appends the faulty command to a file that already holds valid geometry.
        std::function<void(TestSupport::Bytes&)> command;
        const char* message;
    };
    // With 8 bytes per point, 0x7FFFFFFF points need 17179869176 bytes, which would wrap to -8 in
    // 32 bits and pass a simple size comparison. 0xFFFF short points need 262140 bytes while 4
    // remain. The "cut" cases end within the fixed fields: command 130 has 6 of its 12 bytes,
    // command 127 has 2 of 4.
    const std::vector<Case> cases = {
        {"129 count 0xFFFF", [](auto& b) { b.u16(129).u16(1).u16(1).u16(0xFFFF).u32(0); },
         "Count of command 129 exceeds the remaining data of the CLI file"},
        {"130 count 0x7FFFFFFF", [](auto& b) { b.u16(130).i32(1).i32(1).i32(0x7FFFFFFF).f32(1).f32(2); },
         "Count of command 130 exceeds the remaining data of the CLI file"},
        {"131 count 0xFFFF", [](auto& b) { b.u16(131).u16(1).u16(0xFFFF).u32(0); },
         "Count of command 131 exceeds the remaining data of the CLI file"},
        {"132 count 0x7FFFFFFF", [](auto& b) { b.u16(132).i32(1).i32(0x7FFFFFFF).u32(0); },
         "Count of command 132 exceeds the remaining data of the CLI file"},
        {"130 fields cut", [](auto& b) { b.u16(130).i32(1).u16(0); }, "Truncated command 130 in CLI file"},
        {"132 fields cut", [](auto& b) { b.u16(132).u16(1); }, "Truncated command 132 in CLI file"},
        {"127 cut", [](auto& b) { b.u16(127).u16(0); }, "Truncated command 127 in CLI file"},
        {"128 cut", [](auto& b) { b.u16(128).u8(1); }, "Truncated command 128 in CLI file"},
        {"NaN height", [](auto& b) { b.u16(127).f32(std::numeric_limits<float>::quiet_NaN()); },
         "Layer height is not a finite number"},
        {"infinite height", [](auto& b) { b.u16(127).f32(std::numeric_limits<float>::infinity()); },
         "Layer height is not a finite number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BinaryCli file;
        // A finished polyline and hatch precede the faulty command, so each refusal also has
        // geometry to release.
        file.LayerShort(1).PolylineLong({{0, 0}, {1, 1}}).HatchesShort({{0, 0, 1, 1}});
        c.command(file.Raw());
        const std::string path = Write(file.str());
        ExpectNoLeak([&] { ExpectPlatformError([&] { S::CreateCliReader(path); }, 4300113, c.message); });
    }
}

/// A binary file of several megabytes: layers of every command form with
/// item counts that vary, so commands of all sizes meet the read chunk
/// boundaries, and one polyline longer than a chunk. Records what the
/// reader must give (coordinates are exact in single precision, units 1).
struct LargeBinaryFile {
    BinaryCli cli;
    std::map<double, std::vector<S::Point3Vector>> polylines;
    std::map<double, std::vector<S::Point3Vector>> hatches;

    explicit LargeBinaryFile(std::size_t minimumBytes)
    {
        // The layer number is also the height. It has to stay below 32768, the height of the long
        // polyline added at the end, or that entry would overwrite an earlier one in the expected
        // maps.
        for (std::uint16_t layer = 1; cli.str().size() < minimumBytes; ++layer) {
            const double z = layer;
            cli.LayerShort(layer);
            auto& contours = polylines[z];
            for (int k = 0; k < 6; ++k) {
                std::vector<std::pair<float, float>> xyLong;
                std::vector<std::pair<std::uint16_t, std::uint16_t>> xyShort;
                S::Point3Vector expectLong, expectShort;
                // Yields 1 to 23 points: layer 1 with k = 0 gives 1 + 7 = 8, layer 3 with k = 2
                // gives 1 + 23 % 23 = 1. The changing lengths shift where the following commands
                // start.
                for (int i = 0; i < 1 + (layer * 7 + k) % 23; ++i) {
                    // Steps of 0.25 and 0.5 are exact in float, so the expected doubles match
                    // without rounding.
                    xyLong.emplace_back(0.25f * i, 0.5f * layer + k);
                    expectLong.emplace_back(0.25 * i, 0.5 * layer + k, z);
                    xyShort.emplace_back(static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(layer + k));
                    expectShort.emplace_back(i, layer + k, z);
                }
                cli.PolylineLong(xyLong).PolylineShort(xyShort);
                contours.push_back(expectLong);
                contours.push_back(expectShort);
            }
            std::vector<std::vector<float>> segments;
            // Taking the reference creates the entry, so layers divisible by 11, which get a
            // command with zero segments, are expected with an empty list.
            auto& expect = hatches[z];
            for (int h = 0; h < layer % 11; ++h) {
                segments.push_back({0.0f, 1.0f * h, 0.75f * layer, 1.0f * h});
                expect.push_back(S::Point3Vector{Point3(0, h, z), Point3(0.75 * layer, h, z)});
            }
            if (layer % 2) {
                cli.HatchesLong(segments);
            } else {
                std::vector<std::vector<std::uint16_t>> shortSegments;
                for (const auto& s : segments) {
                    shortSegments.push_back({static_cast<std::uint16_t>(s[0]), static_cast<std::uint16_t>(s[1]),
                                             static_cast<std::uint16_t>(layer), static_cast<std::uint16_t>(s[3])});
                }
                // Short values cannot hold fractions, so even layers end their segments at x =
                // layer instead of 0.75 * layer; layer 2 ends at 2, not 1.5. The expectation is
                // adjusted to match.
                for (auto& e : expect) e[1].x = layer;
                cli.HatchesShort(shortSegments);
            }
        }
        // Longer than a read chunk.
        const double z = 0.5 * 0x10000;
        cli.LayerLong(static_cast<float>(z));
        std::vector<std::pair<float, float>> xy;
        S::Point3Vector expect;
        // 140000 points of 8 bytes make 1120000 bytes in a single command. Wrapping x after 4096
        // steps keeps the coordinates small and exact.
        for (int i = 0; i < 140000; ++i) {
            xy.emplace_back(0.125f * (i % 4096), 0.5f * (i / 4096));
            expect.emplace_back(0.125 * (i % 4096), 0.5 * (i / 4096), z);
        }
        cli.PolylineLong(xy);
        polylines[z] = {expect};
        // The last layer has no hatches command, yet the reader must list its height among the
        // hatches.
        hatches[z] = {};
    }
};

// Reading from the file piece by piece and parsing one block in memory must give the same
// geometry, whatever command happens to straddle a boundary.
TEST_F(CliReaderTest, LargeBinaryFilesReadAcrossChunksAsFromMemory)
{
    const LargeBinaryFile file(2u << 20);
    const std::string path = Write(file.cli.str());
    ExpectNoLeak([&] {
        auto reader = Open(file.cli.str());
        EXPECT_EQ(Take(Cli(reader).GetMapForOnlyPolylines()), file.polylines);
        EXPECT_EQ(Take(Cli(reader).GetMapForHatches()), file.hatches);

        // The parse step over the whole file in memory gives the same.
        const std::string& bytes = file.cli.str();
        // The tag is 11 characters long, and binary geometry begins with the byte right after it,
        // with no line break between.
        const auto offset = static_cast<std::int32_t>(bytes.find("$$HEADEREND") + 11);
        S::CliSliceReader memory(path);
        // The header has to be read first, as the parse step scales with the units found there.
        memory.ReadHeaderCard();
        memory.ReadGeometryDataFromBinaryFile(offset, static_cast<std::int64_t>(bytes.size()), bytes.data());
        EXPECT_EQ(Take(memory.GetMapForOnlyPolylines()), file.polylines);
        EXPECT_EQ(Take(memory.GetMapForHatches()), file.hatches);
    });
}

TEST_F(CliReaderTest, BinaryParseStepsOnMemoryCheckTheirBounds)
{
    CheckingLevel checking(0);
    S::CliSliceReader reader(Write(BinaryCli("2").str()));
    reader.ReadHeaderCard();
    // Command 130 with two points (index already passed over at offset 2).
    TestSupport::Bytes block;
    // Layout: index 130 at 0, three fields from 2, two points from 14 to 30, index 132 at 30, two
    // fields from 32, one segment from 40 to 56.
    block.u16(130).i32(1).i32(1).i32(2).f32(1).f32(2).f32(3).f32(4).u16(132).i32(1).i32(1);
    block.f32(1).f32(1).f32(2).f32(2);
    const std::string& bytes = block.str();
    const auto size = static_cast<std::int64_t>(bytes.size());
    std::int32_t offset = 2;
    // The caller owns the returned polyline. The height 5.0 is taken as already scaled: the unit 2
    // doubles the point 1,2 to 2,4 but leaves z at 5.
    const PolylinePtr polyline(reader.ReadPolylineDataFromBinaryFile(130, 5.0, offset, size, bytes.data()));
    ASSERT_NE(polyline, nullptr);
    EXPECT_EQ(polyline->GetPoints(), (S::Point3Vector{Point3(2, 4, 5), Point3(6, 8, 5)}));
    EXPECT_EQ(offset, 30);
    // Steps over the index of command 132, because the parse steps expect the offset to stand just
    // behind it.
    offset += 2;
    S::PolylineVector segments = reader.ReadHatchesDataFromBinaryFile(132, 5.0, offset, size, bytes.data());
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0]->GetPoints(), (S::Point3Vector{Point3(2, 2, 5), Point3(4, 4, 5)}));
    EXPECT_EQ(offset, size);
    S::FreePolylines(segments);

    // One byte short of the points, or an offset outside the block.
    ExpectNoLeak([&] {
        std::int32_t at = 2;
        // The points end at byte 30, so a size of 29 lacks one byte.
        ExpectPlatformError([&] { reader.ReadPolylineDataFromBinaryFile(130, 0, at, 29, bytes.data()); }, 4300113,
                            "Count of command 130 exceeds the remaining data of the CLI file");
        at = 32;
        ExpectPlatformError([&] { reader.ReadHatchesDataFromBinaryFile(132, 0, at, size - 1, bytes.data()); },
                            4300113, "Count of command 132 exceeds the remaining data of the CLI file");
        // Both sides of the valid range are tried: -1, and 57 for a block of 56 bytes.
        for (std::int32_t outside : {-1, static_cast<std::int32_t>(size + 1)}) {
            at = outside;
            ExpectPlatformError([&] { reader.ReadPolylineDataFromBinaryFile(130, 0, at, size, bytes.data()); },
                                4300113, "Truncated command 130 in CLI file");
        }
    });
}

// The two commands treat a negative count differently. A polyline ends in std::length_error, while
// hatches report a failed assertion, store nothing and let the reading continue, so layer 2 still
// gets its entry.
TEST_F(CliReaderTest, NegativeBinaryCounts)
{
    BinaryCli negative130;
    negative130.LayerShort(1).PolylineLong({{0, 0}}).Raw().u16(130).i32(1).i32(1).i32(-1);
    const std::string path = Write(negative130.str());
    ExpectNoLeak([&] { EXPECT_THROW(S::CreateCliReader(path), std::length_error); });

    CheckingLevel checking(1);
    BinaryCli negative132;
    negative132.LayerShort(1).Raw().u16(132).i32(1).i32(-5);
    negative132.LayerShort(2);
    auto reader = Open(negative132.str());
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"Assertion failed(!vecHatches.empty()): "});
    EXPECT_EQ(Cli(reader).GetMapForHatches().size(), 2u);
}

TEST_F(CliReaderTest, MissingBinaryFileIsLoggedAndChangesNothing)
{
    const std::string path = Write(BinaryCli().LayerShort(4).PolylineShort({{1, 1}}).str());
    auto reader = S::CreateCliReader(path);
    // Holds the same pointers as the reader. The comparison after the failed read thus shows that
    // the polylines were not replaced by new ones.
    const auto before = Cli(reader).GetMapForPolylines();
    ASSERT_EQ(std::remove(path.c_str()), 0);
    // Emptied first, so that the text checked below can come from the repeated read alone.
    TVX::Testing::ClearSyslog();
    Cli(reader).ReadBinaryCLIFile();
    EXPECT_EQ(TVX::Testing::SyslogText(), "Unable to open file");
    EXPECT_EQ(Cli(reader).GetMapForPolylines(), before);
    reader->Read(S::CONTOUR_TYPE::POLYLINES);
}

// Copying a reader copies pointers, not polylines, and moving empties the source's maps and
// extreme points while its unit stays readable.
TEST_F(CliReaderTest, CopiesShareAndMovesTakeOver)
{
    auto reader = Open(AsciiCli({"$$UNITS/2", "$$LAYERS/3", "$$DIMENSION/0,0,0,1,1,1"}, {"$$POLYLINE/1,2,2,0,0,1,1"}));
    S::CliSliceReader copy(Cli(reader));
    EXPECT_EQ(copy.GetMapForPolylines(), Cli(reader).GetMapForPolylines());
    S::CliSliceReader moved(std::move(copy));
    EXPECT_TRUE(copy.GetMapForPolylines().empty());
    EXPECT_TRUE(copy.GetMeshedObjectExtremePoints().empty());
    EXPECT_EQ(copy.GetUnitOfCliFile(), 2.0);
    EXPECT_EQ(moved.GetNumberOfLayers(), 3);
    EXPECT_EQ(moved.GetMapForPolylines(), Cli(reader).GetMapForPolylines());
    // Three readers were involved but the polyline exists once, so it is released through one of
    // them. Reading the first reader afterwards would touch a released object.
    moved.Read(S::CONTOUR_TYPE::POLYLINES);
}

} // namespace
