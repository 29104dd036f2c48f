// CLI files written from contour and hatch maps read back as what was
// written, and appear whole at their path or not at all.
#include "Mfg_AM_Shared_CliSliceWriter.h"
#include "Mfg_AM_Shared_CliSliceReader.h"
#include "SliceFixtures.h"
#include "TestSupport.h"

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <ostream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
namespace S = TVX::Mfg::AM::Shared;
using namespace SliceFixtures;
using TestSupport::Bytes;
using TestSupport::ExpectPlatformError;
using TestSupport::ListDirectory;
using TestSupport::ReadFile;
using TestSupport::ScratchDirectory;
using TestSupport::WriteFile;

constexpr int kFailed = 4300113;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

/// A polyline as it was written or read: x, y (z is the layer's) and solid.
struct Shape {
    std::vector<std::pair<double, double>> xy;
    bool solid;
    bool operator==(const Shape& other) const { return xy == other.xy && solid == other.solid; }
};
using ShapeMap = std::map<double, std::vector<Shape>>;

void PrintTo(const Shape& shape, std::ostream* out)
{
    *out << (shape.solid ? "solid" : "open");
    for (const auto& p : shape.xy) *out << " (" << std::setprecision(17) << p.first << ", " << p.second << ")";
}

/// Contour and hatch maps that own their polylines.
class Slices {
public:
    Slices() = default;
    Slices(const Slices&) = delete;
    Slices& operator=(const Slices&) = delete;
    ~Slices()
    {
        ReleaseAll(contours);
        ReleaseAll(hatches);
    }
    Slices& Contour(double height, std::vector<std::pair<double, double>> xy, bool solid = true)
    {
        contours[height].push_back(Make(height, xy, solid));
        return *this;
    }
    Slices& Hatch(double height, double x1, double y1, double x2, double y2)
    {
        hatches[height].push_back(Make(height, {{x1, y1}, {x2, y2}}, false));
        return *this;
    }
    /// A height with an empty list in the contour map.
    Slices& EmptyLayer(double height)
    {
        contours[height];
        return *this;
    }

    S::HeightPolylineMap contours;
    S::HeightPolylineMap hatches;

private:
    static S::IPolyline* Make(double height, const std::vector<std::pair<double, double>>& xy, bool solid)
    {
        S::Point3Vector points;
        for (const auto& p : xy) points.emplace_back(p.first, p.second, height);
        return S::CreatePolyline(points, solid);
    }
};

/// The shapes of a map's polylines at each height; every point is expected
/// to carry its layer's height.
ShapeMap Shapes(const S::HeightPolylineMap& map)
{
    ShapeMap shapes;
    for (const auto& [height, polylines] : map) {
        auto& out = shapes[height];
        for (const S::IPolyline* p : polylines) {
            Shape shape{{}, p->IsSolid()};
            for (const auto& point : p->GetPoints()) {
                shape.xy.emplace_back(point.x, point.y);
                EXPECT_EQ(point.z, height);
            }
            out.push_back(shape);
        }
    }
    return shapes;
}

/// What reading a CLI file gives.
struct ReadBack {
    bool ascii = false;
    double units = 0.0;
    int declaredLayers = 0;
    std::vector<TVX::Math::Point3> extremes;
    ShapeMap contours;
    ShapeMap hatches;
};

ReadBack Read(const std::string& path)
{
    auto reader = S::CreateCliReader(path);
    auto& cli = dynamic_cast<S::CliSliceReader&>(*reader);
    ReadBack result;
    result.ascii = cli.IsCLIFileASCII();
    result.units = cli.GetUnitOfCliFile();
    result.declaredLayers = cli.GetNumberOfLayers();
    for (const auto& point : cli.GetMeshedObjectExtremePoints()) result.extremes.push_back(point);
    S::HeightPolylineMap contours = cli.GetMapForOnlyPolylines();
    S::HeightPolylineMap hatches = cli.GetMapForHatches();
    result.contours = Shapes(contours);
    result.hatches = Shapes(hatches);
    ReleaseAll(contours);
    ReleaseAll(hatches);
    return result;
}

/// value rounded to the nearest 32-bit real; through memory, since a
/// vectorised loop may drop the rounding.
double Single(double value)
{
    volatile float rounded = static_cast<float>(value);
    return rounded;
}

/// What a binary reader makes of a length written as the 32-bit real
/// nearest to its number in an ASCII file (length over units).
double BinaryReadBack(double length, double units)
{
    return Single(units * Single(length / units));
}

/// What a file of encoding is expected to give back for the written shapes:
/// every height of either map in both maps; for binary, coordinates and
/// heights from the 32-bit reals nearest to their numbers, and every
/// polyline not solid.
ShapeMap Expected(const S::HeightPolylineMap& written, const S::HeightPolylineMap& other, S::CliEncoding encoding,
                  double units)
{
    ShapeMap shapes = Shapes(written);
    for (const auto& entry : other) shapes[entry.first];
    if (encoding == S::CliEncoding::Ascii) return shapes;
    ShapeMap binary;
    for (auto& [height, list] : shapes) {
        auto& out = binary[units * Single(height / units)];
        for (Shape shape : list) {
            for (auto& p : shape.xy) p = {BinaryReadBack(p.first, units), BinaryReadBack(p.second, units)};
            shape.solid = false;
            out.push_back(shape);
        }
    }
    return binary;
}

/// Lengths as a reader gives them from file values v: units times v.
std::vector<std::pair<double, double>> Scaled(double units, std::vector<std::pair<double, double>> values)
{
    for (auto& v : values) v = {units * v.first, units * v.second};
    return values;
}

/// The geometry bytes of a binary file: what follows "$$HEADEREND".
std::string BinaryGeometry(const std::string& file)
{
    const std::size_t end = file.find("$$HEADEREND");
    return end == std::string::npos ? std::string() : file.substr(end + 11);
}

std::string Shortest(double value)
{
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

class CliWriterTest : public ::testing::Test {
protected:
    ScratchDirectory m_scratch;
    const std::string m_path = m_scratch.File("slices.cli");
};

// Round trips

struct RoundTripCase {
    const char* name;
    S::CliEncoding encoding;
    double units;
};

class CliWriterRoundTrip : public CliWriterTest, public ::testing::WithParamInterface<RoundTripCase> {};

/// Layers with closed contours both ways, an open line, an open solid
/// polyline, an empty layer, a layer of hatches only and a layer below zero.
void FillMixedLayers(Slices& slices, double u)
{
    slices.Contour(u * 10, Scaled(u, {{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}}))
        .Contour(u * 10, Scaled(u, {{20, 20}, {80, 20}, {80, 80}, {20, 80}, {20, 20}}))
        .Contour(u * 10, Scaled(u, {{-12.345, 7.5}, {3.25, -0.001}, {1e-7, 123456.789}}), false)
        .Hatch(u * 10, u * 1.5, u * 2.5, u * 98.5, u * 2.5)
        .Hatch(u * 10, u * 1.5, u * 5.25, u * 98.5, u * 5.25)
        .EmptyLayer(u * 20)
        .Contour(u * 30, Scaled(u, {{0.1, 0.2}, {0.3, 0.4}}), true)
        .Hatch(u * 40, u * 0, u * 0, u * 0.1, u * 0.7)
        .Contour(u * -5, Scaled(u, {{1, 2}, {3, 4}, {5, 6}}), false);
}

TEST_P(CliWriterRoundTrip, ReadingBackGivesTheLayersPolylinesAndHatchesWritten)
{
    const RoundTripCase& c = GetParam();
    Slices slices;
    FillMixedLayers(slices, c.units);
    S::WriteCliFile(m_path, slices.contours, slices.hatches, c.units, c.encoding);

    const ReadBack back = Read(m_path);
    EXPECT_EQ(back.ascii, c.encoding == S::CliEncoding::Ascii);
    EXPECT_EQ(back.units, c.units);
    EXPECT_EQ(back.declaredLayers, 5);
    EXPECT_EQ(back.contours, Expected(slices.contours, slices.hatches, c.encoding, c.units));
    EXPECT_EQ(back.hatches, Expected(slices.hatches, slices.contours, c.encoding, c.units));
    EXPECT_EQ(ListDirectory(m_scratch.Path()), std::vector<std::string>{"slices.cli"});
}

TEST_P(CliWriterRoundTrip, AFileReadBackAndWrittenAgainIsTheSameFile)
{
    const RoundTripCase& c = GetParam();
    Slices slices;
    FillMixedLayers(slices, c.units);
    S::WriteCliFile(m_path, slices.contours, slices.hatches, c.units, c.encoding);
    const std::string first = ReadFile(m_path);

    auto reader = S::CreateCliReader(m_path);
    auto& cli = dynamic_cast<S::CliSliceReader&>(*reader);
    S::HeightPolylineMap contours = cli.GetMapForOnlyPolylines();
    S::HeightPolylineMap hatches = cli.GetMapForHatches();
    const std::string again = m_scratch.File("again.cli");
    S::WriteCliFile(again, contours, hatches, cli.GetUnitOfCliFile(), c.encoding);
    ReleaseAll(contours);
    ReleaseAll(hatches);
    if (c.encoding == S::CliEncoding::Ascii) {
        EXPECT_EQ(ReadFile(again), first);
    } else {
        // Directions are not read from binary files: every contour comes
        // back as an open line.
        EXPECT_EQ(Read(again).contours, Read(m_path).contours);
        EXPECT_EQ(Read(again).hatches, Read(m_path).hatches);
    }
}

INSTANTIATE_TEST_SUITE_P(Encodings, CliWriterRoundTrip,
                         ::testing::Values(RoundTripCase{"AsciiUnitsOne", S::CliEncoding::Ascii, 1.0},
                                           RoundTripCase{"AsciiHundredths", S::CliEncoding::Ascii, 0.01},
                                           RoundTripCase{"AsciiFiveThousandths", S::CliEncoding::Ascii, 0.005},
                                           RoundTripCase{"AsciiInches", S::CliEncoding::Ascii, 25.4},
                                           RoundTripCase{"BinaryUnitsOne", S::CliEncoding::Binary, 1.0},
                                           RoundTripCase{"BinaryHundredths", S::CliEncoding::Binary, 0.01},
                                           RoundTripCase{"BinaryInches", S::CliEncoding::Binary, 25.4}),
                         [](const auto& info) { return std::string(info.param.name); });

/// The mixed layers in file values of units, written as source.cli.
std::string WriteMixedSource(const ScratchDirectory& scratch, double units, S::CliEncoding encoding)
{
    Slices slices;
    FillMixedLayers(slices, units);
    const std::string source = scratch.File("source.cli");
    S::WriteCliFile(source, slices.contours, slices.hatches, units, encoding);
    return source;
}

/// The maps a reader makes of the file at path, written at target with its
/// own units; the polylines are released.
void Rewrite(const std::string& path, const std::string& target, S::CliEncoding encoding,
             S::CliValuePrecision precision)
{
    auto reader = S::CreateCliReader(path);
    auto& cli = dynamic_cast<S::CliSliceReader&>(*reader);
    S::HeightPolylineMap contours = cli.GetMapForOnlyPolylines();
    S::HeightPolylineMap hatches = cli.GetMapForHatches();
    S::WriteCliFile(target, contours, hatches, cli.GetUnitOfCliFile(), encoding, precision);
    ReleaseAll(contours);
    ReleaseAll(hatches);
}

TEST_P(CliWriterRoundTrip, ABinaryFileWrittenAsItsSingleValuesIsAFixedPointThroughEitherEncoding)
{
    const std::string source = WriteMixedSource(m_scratch, GetParam().units, S::CliEncoding::Binary);
    const auto single = S::CliValuePrecision::Single;
    const std::string binary = m_scratch.File("binary.cli"), again = m_scratch.File("again.cli");
    const std::string text = m_scratch.File("text.cli"), back = m_scratch.File("back.cli");
    // Directions are not read from binary files: the first pass makes every
    // open polyline an open line, and the second keeps them.
    Rewrite(source, binary, S::CliEncoding::Binary, single);
    Rewrite(binary, again, S::CliEncoding::Binary, single);
    EXPECT_EQ(ReadFile(again), ReadFile(binary));
    Rewrite(binary, text, S::CliEncoding::Ascii, single);
    Rewrite(text, back, S::CliEncoding::Binary, S::CliValuePrecision::Double);
    EXPECT_EQ(ReadFile(back), ReadFile(binary));
    // The texts are those of the 32-bit values: "$$LAYER/10", not the
    // double the reader widened them to.
    EXPECT_NE(ReadFile(text).find("$$LAYER/10\n"), std::string::npos);
    // The first pass kept the source's lengths.
    EXPECT_EQ(Read(binary).contours, Read(source).contours);
    EXPECT_EQ(Read(binary).hatches, Read(source).hatches);
}

struct OverrideCase {
    const char* name;
    double sourceUnits;
    double units;
    S::CliEncoding encoding;
};

class CliWriterUnitsOverride : public CliWriterTest, public ::testing::WithParamInterface<OverrideCase> {};

TEST_P(CliWriterUnitsOverride, LayersReadFromOneFileAndWrittenWithOtherUnitsReadBackAsTheSameLengths)
{
    const OverrideCase& c = GetParam();
    const std::string source = WriteMixedSource(m_scratch, c.sourceUnits, S::CliEncoding::Ascii);
    auto reader = S::CreateCliReader(source);
    auto& cli = dynamic_cast<S::CliSliceReader&>(*reader);
    S::HeightPolylineMap contours = cli.GetMapForOnlyPolylines();
    S::HeightPolylineMap hatches = cli.GetMapForHatches();
    S::WriteCliFile(m_path, contours, hatches, c.units, c.encoding);
    const ReadBack back = Read(m_path);
    EXPECT_EQ(back.units, c.units);
    EXPECT_EQ(back.contours, Expected(contours, hatches, c.encoding, c.units));
    EXPECT_EQ(back.hatches, Expected(hatches, contours, c.encoding, c.units));
    ReleaseAll(contours);
    ReleaseAll(hatches);
}

INSTANTIATE_TEST_SUITE_P(
    Units, CliWriterUnitsOverride,
    ::testing::Values(OverrideCase{"HundredthsToOneAscii", 0.01, 1.0, S::CliEncoding::Ascii},
                      OverrideCase{"OneToHalvesAscii", 1.0, 0.5, S::CliEncoding::Ascii},
                      OverrideCase{"HundredthsToThousandthsBinary", 0.01, 0.001, S::CliEncoding::Binary},
                      OverrideCase{"InchesToMillimetresBinary", 25.4, 1.0, S::CliEncoding::Binary}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliWriterTest, AsciiFileHasTheHeaderAndOneLinePerLayerPolylineAndHatchSet)
{
    const double u = 0.005;
    Slices slices;
    slices.Contour(u * 10, Scaled(u, {{100, 200}, {300, 400}}), true)
        .Hatch(u * 10, 0, 0, u * 10, 0)
        .Hatch(u * 10, 0, u * 5, u * 10, u * 5)
        .Contour(u * 20, Scaled(u, {{-100, 0}, {1, 1}}), false);
    S::WriteCliFile(m_path, slices.contours, slices.hatches, u, S::CliEncoding::Ascii);
    EXPECT_EQ(ReadFile(m_path), "$$HEADERSTART\n$$ASCII\n$$UNITS/0.005\n$$VERSION/200\n$$LAYERS/2\n"
                                "$$DIMENSION/-0.5,0,0.05,1.5,2,0.1\n$$HEADEREND\n$$GEOMETRYSTART\n"
                                "$$LAYER/10\n$$POLYLINE/1,1,2,100,200,300,400\n$$HATCHES/1,2,0,0,10,0,0,5,10,5\n"
                                "$$LAYER/20\n$$POLYLINE/1,2,2,-100,0,1,1\n$$GEOMETRYEND\n");
}

TEST_F(CliWriterTest, BinaryFileHasTheLongCommandsInLittleEndian)
{
    Slices slices;
    slices.Contour(1.5, {{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}}) // clockwise
        .Contour(1.5, {{0.1, 0.2}, {0.3, 0.4}}, false)
        .Hatch(1.5, 0, 1, 2, 1)
        .EmptyLayer(3);
    S::WriteCliFile(m_path, slices.contours, slices.hatches, 0.5, S::CliEncoding::Binary);
    const std::string file = ReadFile(m_path);
    EXPECT_EQ(file.substr(0, file.find("$$HEADEREND")),
              "$$HEADERSTART\n$$BINARY\n$$UNITS/0.5\n$$VERSION/200\n$$LAYERS/2\n$$DIMENSION/0,0,1.5,2,2,3\n");
    Bytes expected;
    expected.u16(127).f32(3.0f);
    expected.u16(130).i32(1).i32(0).i32(5).f32(0).f32(0).f32(0).f32(4).f32(4).f32(4).f32(4).f32(0).f32(0).f32(0);
    expected.u16(130).i32(1).i32(2).i32(2).f32(0.2f).f32(0.4f).f32(0.6f).f32(0.8f);
    expected.u16(132).i32(1).i32(1).f32(0).f32(2).f32(4).f32(2);
    expected.u16(127).f32(6.0f);
    EXPECT_EQ(BinaryGeometry(file), expected.str());
}

struct DirectionCase {
    const char* name;
    std::vector<std::pair<double, double>> xy;
    bool solid;
    int dir;
};

class CliWriterDirection : public CliWriterTest, public ::testing::WithParamInterface<DirectionCase> {};

TEST_P(CliWriterDirection, AContourGetsTheDirectionOfItsWindingOrAnOpenLine)
{
    const DirectionCase& c = GetParam();
    Slices slices;
    slices.Contour(1, c.xy, c.solid);
    const std::string text = "1," + std::to_string(c.dir) + "," + std::to_string(c.xy.size());
    S::WriteCliFile(m_path, slices.contours, slices.hatches, 1, S::CliEncoding::Ascii);
    EXPECT_NE(ReadFile(m_path).find("$$POLYLINE/" + text), std::string::npos) << ReadFile(m_path);
    EXPECT_EQ(Read(m_path).contours.at(1).at(0).solid, c.solid);

    S::WriteCliFile(m_path, slices.contours, slices.hatches, 1, S::CliEncoding::Binary);
    const std::string geometry = BinaryGeometry(ReadFile(m_path));
    ASSERT_GE(geometry.size(), 20u);
    EXPECT_EQ(geometry.substr(6, 14),
              Bytes().u16(130).i32(1).i32(c.dir).i32(static_cast<std::int32_t>(c.xy.size())).str());
}

INSTANTIATE_TEST_SUITE_P(
    Windings, CliWriterDirection,
    ::testing::Values(DirectionCase{"ClockwiseIsInternal", {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}, true, 0},
                      DirectionCase{"CounterClockwiseIsExternal", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, true, 1},
                      DirectionCase{"OpenSolidIsExternal", {{0, 0}, {1, 0}, {1, 1}}, true, 1},
                      DirectionCase{"NotSolidIsAnOpenLine", {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}, false, 2},
                      DirectionCase{"NoPoints", {}, false, 2},
                      // Twice the area of these squares lies just above and
                      // just below the winding test's 1e-05.
                      DirectionCase{"TinyClockwiseJustAboveTheThresholdIsInternal",
                                    {{0, 0}, {0, 0.00224}, {0.00224, 0.00224}, {0.00224, 0}, {0, 0}}, true, 0},
                      DirectionCase{"TinyClockwiseJustBelowTheThresholdIsExternal",
                                    {{0, 0}, {0, 0.00223}, {0.00223, 0.00223}, {0.00223, 0}, {0, 0}}, true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliWriterTest, DirectionsAgreeWithTheWindingTestOfEachContourNearItsThreshold)
{
    // Rings of many points, both ways round, with twice their area from
    // just under to just over the threshold, away from the origin so that
    // the sum rounds.
    Slices slices;
    std::vector<bool> clockwise;
    for (int k = 0; k < 200; ++k) {
        // Twice the area of a regular 60-gon is 60 r^2 sin(2 pi / 60).
        const double twiceArea = 1e-05 * (1 + (k - 100) * 1e-7);
        const double radius = std::sqrt(twiceArea / (60 * std::sin(6.283185307179586 / 60)));
        std::vector<std::pair<double, double>> xy;
        for (int i = 0; i <= 60; ++i) {
            const double angle = (k % 2 ? -1 : 1) * 6.283185307179586 * (i % 60) / 60;
            xy.emplace_back(1234.5 + radius * std::cos(angle), -987.25 + radius * std::sin(angle));
        }
        slices.Contour(1, xy);
        clockwise.push_back(S::Utils::IsCurveClockwise(slices.contours.at(1).back()));
    }
    ASSERT_NE(std::count(clockwise.begin(), clockwise.end(), true), 0);
    ASSERT_NE(std::count(clockwise.begin(), clockwise.end(), false), 0);
    S::WriteCliFile(m_path, slices.contours, slices.hatches, 1, S::CliEncoding::Ascii);
    const std::string file = ReadFile(m_path);
    std::size_t at = 0;
    for (std::size_t k = 0; k < clockwise.size(); ++k) {
        at = file.find("$$POLYLINE/1,", at);
        ASSERT_NE(at, std::string::npos);
        at += 13;
        EXPECT_EQ(file[at], clockwise[k] ? '0' : '1') << "contour " << k;
    }
}

TEST_F(CliWriterTest, NumbersKeepTheShortestTextOfTheSourceValues)
{
    for (const double units : {0.01, 0.005, 0.001, 0.1, 25.4, 0.0254, 3.0}) {
        std::vector<std::pair<double, double>> values;
        for (int i = -20000; i < 20000; i += 7) values.emplace_back(i / 1000.0, (i + 3) / 100.0);
        Slices slices;
        slices.Contour(units * 2.5, Scaled(units, values), false);
        S::WriteCliFile(m_path, slices.contours, slices.hatches, units, S::CliEncoding::Ascii);
        std::string line = "$$POLYLINE/1,2," + std::to_string(values.size());
        for (const auto& v : values) line += "," + Shortest(v.first) + "," + Shortest(v.second);
        const std::string file = ReadFile(m_path);
        EXPECT_NE(file.find("$$LAYER/2.5\n" + line + "\n"), std::string::npos) << "units " << units;
    }
}

TEST_F(CliWriterTest, APolylineLongerThanTheOutputBufferIsWrittenWhole)
{
    std::vector<std::pair<double, double>> xy;
    for (int i = 0; i < 150000; ++i) xy.emplace_back(i * 0.1, 1.0 / (i + 1));
    Slices slices;
    slices.Contour(0.5, xy, false);
    for (const auto encoding : {S::CliEncoding::Ascii, S::CliEncoding::Binary}) {
        S::WriteCliFile(m_path, slices.contours, slices.hatches, 1, encoding);
        EXPECT_EQ(Read(m_path).contours, Expected(slices.contours, slices.hatches, encoding, 1));
    }
}

TEST_F(CliWriterTest, EmptyMapsGiveAFileWithoutLayers)
{
    const S::HeightPolylineMap none;
    S::WriteCliFile(m_path, none, none, 0.01, S::CliEncoding::Ascii);
    EXPECT_EQ(ReadFile(m_path),
              "$$HEADERSTART\n$$ASCII\n$$UNITS/0.01\n$$VERSION/200\n$$LAYERS/0\n$$HEADEREND\n$$GEOMETRYSTART\n");
    EXPECT_TRUE(Read(m_path).contours.empty());
    S::WriteCliFile(m_path, none, none, 0.01, S::CliEncoding::Binary);
    EXPECT_EQ(ReadFile(m_path), "$$HEADERSTART\n$$BINARY\n$$UNITS/0.01\n$$VERSION/200\n$$LAYERS/0\n$$HEADEREND");
    EXPECT_TRUE(Read(m_path).contours.empty());
}

TEST_F(CliWriterTest, HatchesAloneGiveLayersWithoutContours)
{
    Slices slices;
    slices.Hatch(0.2, 0, 0, 1, 0).Hatch(0.1, 0, 1, 1, 1).Hatch(0.1, 0, 2, 1, 2);
    for (const auto encoding : {S::CliEncoding::Ascii, S::CliEncoding::Binary}) {
        S::WriteCliFile(m_path, slices.contours, slices.hatches, 1, encoding);
        const ReadBack back = Read(m_path);
        EXPECT_EQ(back.hatches, Expected(slices.hatches, slices.contours, encoding, 1));
        EXPECT_EQ(back.contours, Expected(slices.contours, slices.hatches, encoding, 1));
        EXPECT_EQ(back.declaredLayers, 2);
    }
}

TEST_F(CliWriterTest, TheDimensionHoldsTheExtremesOfPointsAndHeightsInMillimetres)
{
    const double u = 0.1;
    Slices slices;
    slices.Contour(u * 3, Scaled(u, {{-10, 40}, {20, -30}})).Hatch(u * 9, u * 50, 0, u * -20, u * 10).EmptyLayer(u * -1);
    S::WriteCliFile(m_path, slices.contours, slices.hatches, u, S::CliEncoding::Ascii);
    const ReadBack back = Read(m_path);
    ASSERT_EQ(back.extremes.size(), 2u);
    EXPECT_EQ(back.extremes[0], TVX::Math::Point3(-2, -3, -0.1));
    EXPECT_EQ(back.extremes[1], TVX::Math::Point3(5, 4, 0.9));
}

// Refused writes

TEST_F(CliWriterTest, InvalidUnitsAreRefusedAndNoFileIsMade)
{
    Slices slices;
    slices.Contour(1, {{0, 0}, {1, 1}});
    for (const double units : {0.0, -1.0, kInf, kNaN}) {
        for (const auto encoding : {S::CliEncoding::Ascii, S::CliEncoding::Binary}) {
            char text[64];
            std::snprintf(text, sizeof text, "Invalid CLI units %g", units);
            ExpectPlatformError([&] { S::WriteCliFile(m_path, slices.contours, slices.hatches, units, encoding); },
                                kFailed, text);
        }
    }
    EXPECT_TRUE(ListDirectory(m_scratch.Path()).empty());
}

struct RefusedCase {
    const char* name;
    S::CliEncoding encoding;
    double units;
    void (*fill)(Slices&);
    const char* message;
};

class CliWriterRefused : public CliWriterTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(CliWriterRefused, GeometryTheFileCannotHoldLeavesTheOldFileWhole)
{
    const RefusedCase& c = GetParam();
    WriteFile(m_path, "old content");
    Slices slices;
    c.fill(slices);
    ExpectPlatformError([&] { S::WriteCliFile(m_path, slices.contours, slices.hatches, c.units, c.encoding); },
                        kFailed, c.message);
    EXPECT_EQ(ReadFile(m_path), "old content");
    EXPECT_EQ(ListDirectory(m_scratch.Path()), std::vector<std::string>{"slices.cli"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliWriterRefused,
    ::testing::Values(
        RefusedCase{"NullPolyline", S::CliEncoding::Ascii, 1,
                    [](Slices& s) { s.contours[0.5].push_back(nullptr); }, "A polyline at height 0.5 is null"},
        RefusedCase{"NullHatch", S::CliEncoding::Binary, 1, [](Slices& s) { s.hatches[0.5].push_back(nullptr); },
                    "A polyline at height 0.5 is null"},
        // Polylines are looked at ahead of their turn: a null one far down
        // a long list is refused in its turn like the others.
        RefusedCase{"NullAmongManyContours", S::CliEncoding::Binary, 1,
                    [](Slices& s) {
                        for (int i = 0; i < 40; ++i) s.Contour(0.5, {{0, 0}, {1.0 * i, 1}});
                        S::FreePolyline(s.contours[0.5][20]);
                        s.contours[0.5][20] = nullptr;
                    },
                    "A polyline at height 0.5 is null"},
        RefusedCase{"NullAmongManyHatches", S::CliEncoding::Ascii, 1,
                    [](Slices& s) {
                        for (int i = 0; i < 40; ++i) s.Hatch(0.5, 0, i, 1, i);
                        s.hatches[0.5].push_back(nullptr);
                        for (int i = 0; i < 40; ++i) s.Hatch(0.5, 0, i, 1, i);
                    },
                    "A polyline at height 0.5 is null"},
        RefusedCase{"NaNPoint", S::CliEncoding::Ascii, 1, [](Slices& s) { s.Contour(2, {{0, 0}, {kNaN, 1}}); },
                    "A point at height 2 is not finite"},
        RefusedCase{"InfiniteHatchPoint", S::CliEncoding::Binary, 1, [](Slices& s) { s.Hatch(2, 0, 0, 1, -kInf); },
                    "A point at height 2 is not finite"},
        RefusedCase{"InfiniteHeight", S::CliEncoding::Ascii, 1, [](Slices& s) { s.Contour(kInf, {{0, 0}}); },
                    "Layer height inf is not a finite number"},
        RefusedCase{"NaNHeight", S::CliEncoding::Binary, 1, [](Slices& s) { s.Hatch(kNaN, 0, 0, 1, 1); },
                    "Layer height nan is not a finite number"},
        RefusedCase{"HatchOfThreePoints", S::CliEncoding::Ascii, 1,
                    [](Slices& s) {
                        S::Point3Vector points = Points({{0, 0}, {1, 0}, {2, 0}}, 1);
                        s.hatches[1].push_back(S::CreatePolyline(points, false));
                    },
                    "A hatch segment at height 1 has 3 points, not 2"},
        RefusedCase{"BeyondSinglePrecision", S::CliEncoding::Binary, 1, [](Slices& s) { s.Contour(1, {{1e39, 0}}); },
                    "The length 9.9999999999999994e+38 cannot be written to a binary CLI file with units 1"},
        RefusedCase{"BeyondSinglePrecisionAfterUnits", S::CliEncoding::Binary, 1e-10,
                    [](Slices& s) { s.Hatch(1e-10, 0, 0, 1e30, 0); },
                    "The length 1e+30 cannot be written to a binary CLI file with units 1e-10"},
        RefusedCase{"BeyondDoubleAfterUnits", S::CliEncoding::Ascii, 1e-300,
                    [](Slices& s) { s.Contour(0, {{0, 1e300}}); },
                    "The length 1.0000000000000001e+300 cannot be written to an ASCII CLI file with units 1e-300"},
        RefusedCase{"HeightsOneSinglePrecisionApart", S::CliEncoding::Binary, 1,
                    [](Slices& s) { s.EmptyLayer(1.0).EmptyLayer(1.0 + 1e-12); },
                    "The layers at heights 1 and 1.0000000000010001 would be one layer in the CLI file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliWriterTest, AFolderThatCannotTakeTheFileIsReportedAndNothingIsMade)
{
    Slices slices;
    slices.Contour(1, {{0, 0}, {1, 1}});
    const std::string missing = m_scratch.File("missing/slices.cli");
    ExpectPlatformError([&] { S::WriteCliFile(missing, slices.contours, slices.hatches, 1, S::CliEncoding::Ascii); },
                        kFailed, "Cannot create the CLI file " + missing + ": No such file or directory");
    WriteFile(m_scratch.File("plain"), "x");
    const std::string underFile = m_scratch.File("plain/slices.cli");
    ExpectPlatformError([&] { S::WriteCliFile(underFile, slices.contours, slices.hatches, 1, S::CliEncoding::Binary); },
                        kFailed, "Cannot create the CLI file " + underFile + ": Not a directory");
    EXPECT_EQ(ListDirectory(m_scratch.Path()), std::vector<std::string>{"plain"});
}

TEST_F(CliWriterTest, AFolderAtThePathIsNotReplaced)
{
    fs::create_directory(m_path);
    WriteFile(m_path + "/inside", "kept");
    Slices slices;
    slices.Contour(1, {{0, 0}, {1, 1}});
    try {
        S::WriteCliFile(m_path, slices.contours, slices.hatches, 1, S::CliEncoding::Ascii);
        ADD_FAILURE() << "a folder was replaced";
    } catch (const TVX::Error::Exception& e) {
        EXPECT_EQ(e.GetCode(), kFailed);
        EXPECT_EQ(e.GetMessage().rfind("Cannot write the CLI file " + m_path + ": ", 0), 0u) << e.GetMessage();
    }
    EXPECT_EQ(ReadFile(m_path + "/inside"), "kept");
    EXPECT_EQ(ListDirectory(m_scratch.Path()), std::vector<std::string>{"slices.cli"});
}

/// Writes slices as a binary file at path in a process whose files cannot
/// grow past limit bytes; exits 0 when that raised the write error.
[[noreturn]] void WriteWithFilesLimited(const std::string& path, const Slices& slices, rlim_t limit)
{
    const rlimit bytes{limit, limit};
    setrlimit(RLIMIT_FSIZE, &bytes);
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        S::WriteCliFile(path, slices.contours, slices.hatches, 1, S::CliEncoding::Binary);
    } catch (const TVX::Error::Exception& e) {
        const bool bExpected =
            e.GetCode() == kFailed && e.GetMessage() == "Cannot write the CLI file " + path + ": File too large";
        std::exit(bExpected ? 0 : 1);
    }
    std::exit(2);
}

TEST_F(CliWriterTest, AWriteThatFailsPartWayLeavesTheOldFileWholeAndNoNewFile)
{
    WriteFile(m_path, "old content");
    std::vector<std::pair<double, double>> xy;
    for (int i = 0; i < 400000; ++i) xy.emplace_back(i * 0.25, i * 0.5);
    Slices slices;
    slices.Contour(1, xy, false);
    // In a child whose files may not grow past 64 KiB, the second buffer's
    // write fails as a full disk would.
    EXPECT_EXIT(WriteWithFilesLimited(m_path, slices, 64 << 10), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadFile(m_path), "old content");
    EXPECT_EQ(ListDirectory(m_scratch.Path()), std::vector<std::string>{"slices.cli"});
}

// Replacing files

TEST_F(CliWriterTest, AnExistingFileIsReplacedAndKeepsItsMode)
{
    WriteFile(m_path, "old content");
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(m_path, mode);
    Slices slices;
    slices.Contour(1, {{0, 0}, {1, 1}});
    S::WriteCliFile(m_path, slices.contours, slices.hatches, 1, S::CliEncoding::Binary);
    EXPECT_EQ(fs::status(m_path).permissions() & fs::perms::mask, mode);
    EXPECT_EQ(Read(m_path).contours, Expected(slices.contours, slices.hatches, S::CliEncoding::Binary, 1));
    EXPECT_EQ(ListDirectory(m_scratch.Path()), std::vector<std::string>{"slices.cli"});
}

TEST_F(CliWriterTest, ALinkAtThePathStaysAndTheFileItNamesIsReplaced)
{
    fs::create_directory(m_scratch.File("store"));
    const std::string real = m_scratch.File("store/real.cli");
    WriteFile(real, "old content");
    fs::create_symlink(real, m_path);
    Slices slices;
    slices.Contour(1, {{0, 0}, {1, 1}});
    S::WriteCliFile(m_path, slices.contours, slices.hatches, 1, S::CliEncoding::Ascii);
    EXPECT_TRUE(fs::is_symlink(m_path));
    EXPECT_EQ(fs::read_symlink(m_path), real);
    EXPECT_EQ(Read(real).contours, Expected(slices.contours, slices.hatches, S::CliEncoding::Ascii, 1));
    EXPECT_EQ(ListDirectory(m_scratch.File("store")), std::vector<std::string>{"real.cli"});
}

} // namespace
