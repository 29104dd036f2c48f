// The numbers a CLI file holds for lengths: ASCII texts that read back as
// the length exactly and are short, binary values that read back as the
// nearest 32-bit real.
#include "slices3mf/cli/CliFileScale.h"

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

} // namespace
