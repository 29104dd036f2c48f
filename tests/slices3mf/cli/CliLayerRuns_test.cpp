// CLI files large enough to be read in many runs of layers side by side:
// whatever the number of threads the process runs with, the reader holds
// the points, order, errors and contract reports of one pass over the file.
#include "Mfg_AM_Shared_CliSliceReader.h"
#include "SliceFixtures.h"
#include "TestSupport.h"

#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/OrderedWork.h"
#include "quorv/Memory.h"
#include "quorv/Testing.h"

namespace {

namespace S = TVX::Mfg::AM::Shared;
using namespace SliceFixtures;
using TestSupport::CheckingLevel;
using TestSupport::ExpectPlatformError;
using TestSupport::ReportTexts;
using TestSupport::ScratchDirectory;
using TestSupport::WriteFile;
using TVX::Math::Point3;

using PointMap = std::map<double, std::vector<S::Point3Vector>>;
const auto Take = TakePoints;

/// An ASCII file of many layers of a few polylines and hatch lines each,
/// with what its maps must hold. Values are multiples of 1/4, read exactly.
/// Every 97th layer repeats the height of the layer 500 before it, which
/// then keeps only the later lists.
struct ManyLayersAscii {
    std::vector<std::string> lines;
    PointMap polylines;
    PointMap hatches;

    explicit ManyLayersAscii(int nLayers)
    {
        for (int layer = 1; layer <= nLayers; ++layer) {
            const int height = layer % 97 == 0 && layer > 500 ? layer - 500 : layer;
            const double z = 0.25 * height;
            lines.push_back("$$LAYER/" + std::to_string(z));
            auto& contours = polylines[z];
            auto& segments = hatches[z];
            contours.clear();
            segments.clear();
            for (int k = 0; k < 3; ++k) {
                const int n = 2 + (layer + k) % 17;
                std::string line = "$$POLYLINE/" + std::to_string(k) + ",2," + std::to_string(n);
                S::Point3Vector points;
                for (int i = 0; i < n; ++i) {
                    line += "," + std::to_string(0.25 * i) + "," + std::to_string(0.5 * layer + k);
                    points.emplace_back(0.25 * i, 0.5 * layer + k, z);
                }
                lines.push_back(line);
                contours.push_back(points);
            }
            // Two hatch lines in a layer add up.
            for (int part = 0; part < 2; ++part) {
                std::string line = "$$HATCHES/1," + std::to_string(1 + layer % 5);
                for (int h = 0; h < 1 + layer % 5; ++h) {
                    const double y = h + 0.5 * part;
                    line += ",0," + std::to_string(y) + "," + std::to_string(0.75 * layer) + "," + std::to_string(y);
                    segments.push_back(S::Point3Vector{Point3(0, y, z), Point3(0.75 * layer, y, z)});
                }
                lines.push_back(line);
            }
        }
    }
    std::string File() const { return AsciiCli({"$$UNITS/1", "$$LAYERS/1"}, lines); }
};

/// A binary file of many layers, built as the test asks for each layer.
template <class Layer>
BinaryCli ManyLayersBinary(int nLayers, Layer&& layer)
{
    BinaryCli cli;
    for (int n = 1; n <= nLayers; ++n) {
        cli.LayerLong(0.5f * n);
        for (int k = 0; k < 4; ++k) {
            std::vector<std::pair<float, float>> xy;
            for (int i = 0; i < 3 + (n + k) % 29; ++i) xy.emplace_back(0.125f * i, 0.25f * n + k);
            cli.PolylineLong(xy);
        }
        layer(n, cli);
    }
    return cli;
}

/// Hatches of n segments in layer.
std::vector<std::vector<float>> Segments(int layer, int n)
{
    std::vector<std::vector<float>> segments;
    for (int h = 0; h < n; ++h) segments.push_back({0.0f, 1.0f * h, 0.5f * layer, 1.0f * h});
    return segments;
}

class CliLayerRunsTest : public ::testing::Test {
protected:
    std::string Write(const std::string& bytes)
    {
        const std::string path = m_scratch.File("runs" + std::to_string(m_files++) + ".cli");
        WriteFile(path, bytes);
        return path;
    }
    /// What the binary parse step reads from the whole file in memory: the
    /// maps and reports of one pass over the commands.
    struct OnePass {
        PointMap polylines;
        PointMap hatches;
        std::vector<std::string> reports;
        std::string error;
    };
    OnePass ReadFromMemory(const std::string& path, const std::string& bytes)
    {
        return ReadBinary(path, [&](S::CliSliceReader& reader) {
            reader.ReadGeometryDataFromBinaryFile(static_cast<std::int32_t>(bytes.find("$$HEADEREND") + 11),
                                                  static_cast<std::int64_t>(bytes.size()), bytes.data());
        });
    }
    /// The same through the reader's own parse step on the file.
    OnePass ReadFromFile(const std::string& path)
    {
        return ReadBinary(path, [](S::CliSliceReader& reader) { reader.ReadBinaryCLIFile(); });
    }
    /// What read leaves in a reader of path whose header was read.
    template <class Read>
    static OnePass ReadBinary(const std::string& path, Read&& read)
    {
        OnePass pass;
        S::CliSliceReader reader(path);
        reader.ReadHeaderCard();
        const CheckingLevel checking(1);
        try {
            read(reader);
        } catch (const TVX::Error::Exception& e) {
            pass.error = e.GetMessage();
        }
        pass.reports = ReportTexts();
        pass.polylines = Take(reader.GetMapForOnlyPolylines());
        pass.hatches = Take(reader.GetMapForHatches());
        return pass;
    }
    static void ExpectSame(const OnePass& read, const OnePass& expected)
    {
        EXPECT_EQ(read.error, expected.error);
        EXPECT_EQ(read.reports, expected.reports);
        EXPECT_EQ(read.polylines, expected.polylines);
        EXPECT_EQ(read.hatches, expected.hatches);
    }

    ScratchDirectory m_scratch;
    int m_files = 0;
};

TEST_F(CliLayerRunsTest, AsciiLayersOfManyRunsKeepTheirPointsOrderAndLaterHeights)
{
    const ManyLayersAscii file(3000);
    const auto live = TVX::Memory::CppMemory::LiveCount();
    {
        auto reader = S::CreateCliReader(Write(file.File()));
        auto& cli = dynamic_cast<S::CliSliceReader&>(*reader);
        EXPECT_EQ(Take(cli.GetMapForOnlyPolylines()), file.polylines);
        EXPECT_EQ(Take(cli.GetMapForHatches()), file.hatches);
    }
    EXPECT_EQ(TVX::Memory::CppMemory::LiveCount(), live);
}

TEST_F(CliLayerRunsTest, AsciiFileOfOneLargeLayerAndOfGeometryBeforeTheFirstLayer)
{
    ManyLayersAscii file(2000);
    // Without its layer lines every line belongs to height 0.
    std::vector<std::string> lines;
    for (const std::string& line : file.lines) {
        if (line.rfind("$$LAYER/", 0) != 0) lines.push_back(line);
    }
    lines.push_back("$$LAYER/7");
    lines.push_back("$$POLYLINE/1,2,1,3,4");
    auto reader = S::CreateCliReader(Write(AsciiCli({"$$UNITS/1", "$$LAYERS/1"}, lines)));
    auto& cli = dynamic_cast<S::CliSliceReader&>(*reader);
    const PointMap read = Take(cli.GetMapForOnlyPolylines());
    ASSERT_EQ(read.size(), 2u);
    ASSERT_EQ(read.at(0.0).size(), 3u * 2000);
    // In file order: the point count of each polyline is 2 + (layer + k) % 17.
    for (std::size_t n = 0; n < read.at(0.0).size(); ++n) {
        EXPECT_EQ(read.at(0.0)[n].size(), 2 + (n / 3 + 1 + n % 3) % 17) << n;
    }
    EXPECT_EQ(read.at(7.0), (std::vector<S::Point3Vector>{{Point3(3, 4, 7)}}));
    Take(cli.GetMapForHatches());
}

struct FailureCase {
    const char* name;
    int firstBadLayer;
    std::string firstBadLine;
    std::string laterBadLine;
    bool bPlatformError;
    std::string message;
};

TEST_F(CliLayerRunsTest, AsciiErrorIsThatOfTheFirstFailingLayerWithTheLayersBeforeItStored)
{
    const std::vector<FailureCase> cases = {
        {"orientation then missing height", 700, "$$POLYLINE/1,3,1,0,0", "$$LAYER/", true,
         "Incorrect Orientation Value. Should be 0 or 1 or 2"},
        {"missing height then orientation", 700, "$$LAYER/", "$$POLYLINE/1,3,1,0,0", true, "Missing value in $$LAYER line"},
        {"number then too few values", 1500, "$$HATCHES/1,1,0,x,1,1", "$$HATCHES/1,2,0,0", false, "stod"},
        {"too few values late", 2999, "$$POLYLINE/1,1,5,0,0", "", true, "Too few values in $$POLYLINE line"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        ManyLayersAscii file(3000);
        std::vector<std::string> lines;
        int layer = 0;
        for (const std::string& line : file.lines) {
            if (line.rfind("$$LAYER/", 0) == 0) ++layer;
            lines.push_back(line);
            if (line.rfind("$$LAYER/", 0) == 0 && layer == c.firstBadLayer) lines.push_back(c.firstBadLine);
            if (line.rfind("$$LAYER/", 0) == 0 && layer == c.firstBadLayer + 800 && !c.laterBadLine.empty()) {
                lines.push_back(c.laterBadLine);
            }
        }
        const std::string path = Write(AsciiCli({"$$UNITS/1", "$$LAYERS/1"}, lines));
        const auto live = TVX::Memory::CppMemory::LiveCount();
        if (c.bPlatformError) {
            ExpectPlatformError([&] { S::CreateCliReader(path); }, 4300113, c.message);
        } else {
            EXPECT_THROW(S::CreateCliReader(path), std::invalid_argument);
        }
        EXPECT_EQ(TVX::Memory::CppMemory::LiveCount(), live);

        // Called by itself, the parse step leaves the layers read before the
        // failure in the maps: every layer before the failing one, and that
        // one up to its failing line.
        {
            S::CliSliceReader reader(path);
            reader.ReadHeaderCard();
            EXPECT_ANY_THROW(reader.ReadASCIICLIFile());
            const PointMap polylines = Take(reader.GetMapForOnlyPolylines());
            Take(reader.GetMapForHatches());
            const double failing = 0.25 * c.firstBadLayer;
            EXPECT_EQ(polylines.rbegin()->first, failing);
            for (const auto& [height, contours] : polylines) {
                // A height that a layer after the failing one repeats holds
                // its first layer's lists.
                const int repeatedBy = static_cast<int>(height * 4) + 500;
                if (repeatedBy % 97 == 0 && repeatedBy <= 3000 && repeatedBy > c.firstBadLayer) continue;
                if (height < failing) {
                    EXPECT_EQ(contours, file.polylines.at(height)) << height;
                }
            }
            // The failing line comes right after its layer line.
            EXPECT_TRUE(polylines.at(failing).empty());
        }
        EXPECT_EQ(TVX::Memory::CppMemory::LiveCount(), live);
    }
}

TEST_F(CliLayerRunsTest, AsciiContractReportsAreThoseOfOnePass)
{
    // Solid contours that are not closed are reported, one report each.
    ManyLayersAscii file(2500);
    int nOpen = 0;
    for (std::string& line : file.lines) {
        if (line.rfind("$$POLYLINE/0,2,", 0) == 0 && (++nOpen % 50 == 0)) line[13] = '1';
    }
    const std::string path = Write(file.File());
    const CheckingLevel checking(1);
    auto reader = S::CreateCliReader(path);
    const std::vector<std::string> reports = ReportTexts();
    EXPECT_EQ(reports.size(), static_cast<std::size_t>(nOpen / 50));
    for (const std::string& report : reports) EXPECT_NE(report.find("Solid contours must be closed"), std::string::npos);
    Take(dynamic_cast<S::CliSliceReader&>(*reader).GetMapForPolylines());
}

TEST_F(CliLayerRunsTest, BinaryRunsGiveTheMapsAndReportsOfOnePassOverMemory)
{
    // A second hatches command in layers 5 and 2300, hatches without
    // segments in layer 1200: three reports, in file order.
    const BinaryCli cli = ManyLayersBinary(3000, [](int n, BinaryCli& file) {
        file.HatchesLong(Segments(n, n == 1200 ? 0 : 1 + n % 7));
        if (n == 5 || n == 2300) file.HatchesLong(Segments(n + 1, 2));
    });
    const std::string path = Write(cli.str());
    const OnePass expected = ReadFromMemory(path, cli.str());
    ASSERT_EQ(expected.reports.size(), 3u);
    EXPECT_EQ(expected.polylines.size(), 3000u);
    const auto live = TVX::Memory::CppMemory::LiveCount();
    ExpectSame(ReadFromFile(path), expected);
    EXPECT_EQ(TVX::Memory::CppMemory::LiveCount(), live);
}

TEST_F(CliLayerRunsTest, BinaryErrorIsThatOfTheFirstFailingLayer)
{
    struct BinaryCase {
        const char* name;
        std::function<void(int, BinaryCli&)> layer;
        std::string message;
    };
    const std::vector<BinaryCase> cases = {
        {"wrong index, later count too large",
         [](int n, BinaryCli& file) {
             if (n == 900) file.Raw().u16(126).u16(0);
             if (n == 2100) file.Raw().u16(130).i32(1).i32(1).i32(1 << 30);
         },
         "Wrong Command Index"},
        {"layer height not finite, later wrong index",
         [](int n, BinaryCli& file) {
             if (n == 1700) file.LayerLong(std::numeric_limits<float>::infinity());
             if (n == 2500) file.Raw().u16(200).u16(0);
         },
         "Layer height is not a finite number"},
        {"truncated at the end",
         [](int n, BinaryCli& file) {
             if (n == 3000) file.Raw().u16(132).i32(1);
         },
         "Truncated command 132 in CLI file"},
    };
    for (const BinaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BinaryCli cli = ManyLayersBinary(3000, c.layer);
        const std::string path = Write(cli.str());
        const OnePass expected = ReadFromMemory(path, cli.str());
        EXPECT_EQ(expected.error, c.message);
        const auto live = TVX::Memory::CppMemory::LiveCount();
        ExpectSame(ReadFromFile(path), expected);
        ExpectPlatformError([&] { S::CreateCliReader(path); }, 4300113, c.message);
        EXPECT_EQ(TVX::Memory::CppMemory::LiveCount(), live);
    }
}

/// Positioned reads over an offset fail while it lives.
class FailedReads {
public:
    explicit FailedReads(std::uint64_t offset) { TVX::Testing::FailPositionedReadsOver({offset}); }
    ~FailedReads() { TVX::Testing::FailPositionedReadsOver({}); }
    FailedReads(const FailedReads&) = delete;
    FailedReads& operator=(const FailedReads&) = delete;
};

TEST_F(CliLayerRunsTest, ReadsThatFailInARunRaiseTheReadErrorAndKeepNothing)
{
    // One thread reads the file as a stream, which the failing reads do
    // not reach.
    const bool bRuns = S::OrderedWork::ConfiguredThreads() > 1;
    const BinaryCli binary = ManyLayersBinary(3000, [](int n, BinaryCli& file) { file.HatchesLong(Segments(n, 2)); });
    for (const std::string& bytes : {ManyLayersAscii(3000).File(), binary.str()}) {
        const std::string path = Write(bytes);
        const auto live = TVX::Memory::CppMemory::LiveCount();
        for (const std::uint64_t offset : {std::uint64_t{5}, bytes.size() / 3, bytes.size() - 1}) {
            SCOPED_TRACE(offset);
            const FailedReads failing(offset);
            if (bRuns) {
                ExpectPlatformError([&] { S::CreateCliReader(path); }, 4300113, "Error in reading the file");
            } else {
                EXPECT_FALSE(S::CreateCliReader(path)->Read(S::CONTOUR_TYPE::POLYLINES).empty());
            }
            EXPECT_EQ(TVX::Memory::CppMemory::LiveCount(), live);
        }
    }
}

} // namespace
