// The numbers a CLI file holds for lengths: ASCII texts that read back as
// the length exactly and are short, binary values that read back as the
// nearest 32-bit real.
#include "slices3mf/cli/CliFileScale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using TVX::Math::Point3;
using TVX::Mfg::AM::Shared::Cli::FileScale;
using TVX::Mfg::AM::Shared::Cli::kMaxNumberChars;

constexpr double kAllUnits[] = {1.0, 0.01, 0.005, 0.001, 0.1, 25.4, 0.0254, 3.0, 1e-6, 1e6};

std::string Shortest(double value)
{
    char text[kMaxNumberChars];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string Format(const FileScale& scale, double length)
{
    char text[kMaxNumberChars];
    return std::string(text, scale.FormatAscii(text, length));
}

double Parse(const std::string& text)
{
    double value = std::numeric_limits<double>::quiet_NaN();
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

/// value moved by steps representable doubles (down for negative steps).
double Step(double value, int steps)
{
    for (; steps > 0; --steps) value = std::nextafter(value, HUGE_VAL);
    for (; steps < 0; ++steps) value = std::nextafter(value, -HUGE_VAL);
    return value;
}

/// The shortest text of the values within two steps of the quotient whose
/// product with units is exactly length; empty when none is.
std::string ShortestExactNearQuotient(double units, double length)
{
    std::string best;
    for (int steps = -2; steps <= 2; ++steps) {
        const double candidate = Step(length / units, steps);
        const std::string text = Shortest(candidate);
        if (units * candidate == length && (best.empty() || text.size() < best.size())) best = text;
    }
    return best;
}

/// Lengths as readers and hosts give them: file values of a few decimals
/// times the units, arbitrary reals, and values at the edges of the range
/// the texts are guessed in.
std::vector<double> SampleLengths(double units)
{
    std::vector<double> lengths;
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> spread(-2e5, 2e5);
    for (int i = 0; i < 4000; ++i) {
        lengths.push_back(units * (std::round(spread(random)) / 1000.0));
        lengths.push_back(spread(random) * units);
        lengths.push_back(spread(random) * 1e-10);
    }
    for (const double value : {0.0, -0.0, 1e-8, 9.999999e-9, 1e15, 9.99999999999999e14, 123456789012345.6, 1e-300,
                               1e300, 5e-324, 0.1, 0.3, -2.5}) {
        lengths.push_back(value);
        lengths.push_back(units * value);
    }
    return lengths;
}

TEST(CliFileScaleAscii, TextsReadBackExactlyAndAreAsShortAsTheShortestExactNeighbour)
{
    for (const double units : kAllUnits) {
        const FileScale scale(units);
        for (const double length : SampleLengths(units)) {
            const std::string text = Format(scale, length);
            if (units == 1.0) {
                EXPECT_EQ(text, Shortest(length));
                continue;
            }
            const std::string reference = ShortestExactNearQuotient(units, length);
            if (reference.empty()) continue;
            EXPECT_EQ(units * Parse(text), length) << "units " << units << " text " << text;
            // Texts under 16 characters are taken as soon as found, as short.
            EXPECT_TRUE(text.size() <= reference.size() || (text.size() < 16 && reference.size() < 16))
                << "units " << units << " length " << Shortest(length) << ": " << text << " against " << reference;
        }
    }
}

TEST(CliFileScaleAscii, FileValuesOfFewDecimalsKeepTheirShortestText)
{
    for (const double units : kAllUnits) {
        const FileScale scale(units);
        for (int i = -30000; i < 30000; i += 13) {
            const double value = i / 1000.0;
            EXPECT_EQ(Format(scale, units * value), Shortest(value)) << "units " << units;
        }
    }
}

TEST(CliFileScaleAscii, GuessesOfARunGiveTheTextsOfFormatAscii)
{
    for (const double units : kAllUnits) {
        const FileScale scale(units);
        const std::vector<double> lengths = SampleLengths(units);
        std::vector<Point3> points;
        for (std::size_t i = 0; i + 1 < lengths.size(); i += 2) points.emplace_back(lengths[i], lengths[i + 1], 0.0);
        std::vector<double> guesses(2 * points.size());
        scale.AsciiGuesses(points.data(), points.size(), guesses.data());
        for (std::size_t i = 0; i < points.size(); ++i) {
            char text[kMaxNumberChars];
            EXPECT_EQ(std::string(text, scale.PutAscii(text, guesses[2 * i], points[i].x)), Format(scale, points[i].x));
            EXPECT_EQ(std::string(text, scale.PutAscii(text, guesses[2 * i + 1], points[i].y)),
                      Format(scale, points[i].y));
        }
    }
}

TEST(CliFileScaleAscii, LengthsBeyondTheDoublesOverTheUnitsStayInfinite)
{
    const FileScale scale(1e-6);
    EXPECT_EQ(Format(scale, 1e304), "inf");
    EXPECT_EQ(Format(scale, -1e304), "-inf");
}

float Single(const char* bytes)
{
    const std::uint32_t bits = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[0])) |
                               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[1])) << 8 |
                               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2])) << 16 |
                               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[3])) << 24;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::uint32_t BitsOf(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

/// Units finer and coarser than the 32-bit reals, where values further
/// than a step from the quotient are looked for.
constexpr double kBinaryUnits[] = {1.0, 0.01, 0.001, 0.1, 25.4, 1.0 / 3.0, 1e-7, 1e5, 1.0000001, 0.99999997};

TEST(CliFileScaleBinary, PointsDoneTogetherGetTheBinaryCoordinateOfEach)
{
    for (const bool bSingle : {true, false})
    for (const double units : kBinaryUnits) {
        const FileScale scale(units, bSingle);
        std::vector<double> lengths = SampleLengths(units);
        // Lengths within the 32-bit reals whose quotient is not.
        for (const double length : {1e35, -1e35, 3e38, 1e38, -2e38}) lengths.insert(lengths.begin() + 1001, length);
        std::vector<Point3> points;
        for (std::size_t i = 0; i + 1 < lengths.size(); i += 2) points.emplace_back(lengths[i], lengths[i + 1], 0.0);
        // Runs of every length from one point, so that a point needing the
        // search falls in runs of its own and among others.
        for (const std::size_t run : {std::size_t(1), std::size_t(2), std::size_t(7), points.size()}) {
            std::vector<char> bytes(8 * points.size(), '\x55');
            for (std::size_t first = 0; first < points.size(); first += run) {
                const std::size_t n = std::min(run, points.size() - first);
                scale.PutBinaryPoints(points.data() + first, n, bytes.data() + 8 * first);
            }
            for (std::size_t i = 0; i < points.size(); ++i) {
                EXPECT_EQ(BitsOf(Single(&bytes[8 * i])), BitsOf(scale.BinaryCoordinate(points[i].x)))
                    << "units " << units;
                EXPECT_EQ(BitsOf(Single(&bytes[8 * i + 4])), BitsOf(scale.BinaryCoordinate(points[i].y)))
                    << "units " << units;
            }
        }
    }
}

TEST(CliFileScaleBinary, ValuesReadBackAsTheNearest32BitRealWhereTheUnitsReachIt)
{
    for (const double units : kBinaryUnits) {
        const FileScale scale(units);
        const std::vector<double> lengths = SampleLengths(units);
        for (const double length : lengths) {
            const float nearest = static_cast<float>(length);
            if (!std::isfinite(nearest) || !std::isfinite(static_cast<float>(length / units))) continue;
            const float value = scale.BinaryValue(length);
            const float readBack = static_cast<float>(units * static_cast<double>(value));
            // Some value at most two steps from the quotient reads back as
            // nearest: then the one chosen does too.
            bool bReachable = false;
            float candidate = static_cast<float>(length / units);
            for (int steps = 0; steps < 2; ++steps) candidate = std::nextafter(candidate, -HUGE_VALF);
            for (int steps = -2; steps <= 2; ++steps, candidate = std::nextafter(candidate, HUGE_VALF)) {
                bReachable |= static_cast<float>(units * static_cast<double>(candidate)) == nearest;
            }
            if (bReachable) {
                EXPECT_EQ(readBack, nearest) << "units " << units << " length " << Shortest(length);
            }
        }
    }
}

TEST(CliFileScaleBinary, AnAsciiFilesNumbersKeepTheirValueTo32Bits)
{
    for (const double units : kAllUnits) {
        const FileScale scale(units);
        for (const double length : SampleLengths(units)) {
            const double number = Parse(Format(scale, length));
            if (!std::isfinite(static_cast<float>(number)) || units * number != length) continue;
            EXPECT_EQ(BitsOf(scale.BinaryNumber(length)), BitsOf(static_cast<float>(number)))
                << "units " << units << " length " << Shortest(length);
        }
    }
}

/// 32-bit file values of a binary file and the lengths a reader makes of
/// them: the products with the units rounded to 32 bits.
TEST(CliFileScaleSingleSource, TextsAreTheShortestOfThe32BitValuesAndReadBackAsThem)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> spread(-3e4f, 3e4f);
    for (const double units : kAllUnits) {
        const FileScale scale(units, true);
        for (int i = 0; i < 3000; ++i) {
            const float value = i % 3 == 0 ? std::round(spread(random)) : spread(random);
            const double length = static_cast<float>(units * static_cast<double>(value));
            const float fileValue = scale.BinaryCoordinate(length);
            ASSERT_EQ(static_cast<float>(units * static_cast<double>(fileValue)), length) << "units " << units;
            // Where two values give one length, the shorter text is taken:
            // a whole number comes back as itself.
            if (i % 3 == 0) EXPECT_EQ(fileValue, value) << "units " << units;
            char text[kMaxNumberChars];
            const std::string written(text, scale.PutAscii(text, fileValue, length));
            char shortest[kMaxNumberChars];
            EXPECT_EQ(written, std::string(shortest, std::to_chars(shortest, shortest + sizeof shortest, fileValue).ptr));
            // Read back as an ASCII file's number and written as binary:
            // the same 32-bit value.
            const FileScale ascii(units);
            EXPECT_EQ(BitsOf(ascii.BinaryNumber(units * Parse(written))), BitsOf(fileValue))
                << "units " << units << " text " << written;
        }
    }
}

} // namespace
