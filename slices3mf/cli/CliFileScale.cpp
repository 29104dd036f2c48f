#include "slices3mf/cli/CliFileScale.h"

#include "slices3mf/cli/CliBinaryLanes.h"

#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>


namespace TVX::Mfg::AM::Shared::Cli {

namespace {

/// A text of at least this many characters may have a shorter neighbour
/// that reads back as well (a quotient one step off a short decimal).
constexpr std::ptrdiff_t kLongText = 16;

/// Steps from the quotient tried in turn, nearest first.
constexpr int kSteps[] = {1, -1, 2, -2};
constexpr int kMostSteps = 2;

char* Print(char* out, double value)
{
    return std::to_chars(out, out + kMaxNumberChars, value).ptr;
}

/// The real steps representable values above value (below for negative
/// steps): the bits of a finite real, read as a sign and a magnitude, count
/// its place among the reals. Steps past the largest finite value give an
/// infinity or a NaN, which no caller takes for a file value.
template <class Real, class Bits>
Real StepBy(Real value, int steps)
{
    static_assert(sizeof(Real) == sizeof(Bits));
    constexpr Bits kSign = std::numeric_limits<Bits>::min();
    Bits bits;
    std::memcpy(&bits, &value, sizeof bits);
    Bits place = bits >= 0 ? bits : kSign - bits;
    place += steps;
    bits = place >= 0 ? place : kSign - place;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double Step(double value, int steps)
{
    return StepBy<double, std::int64_t>(value, steps);
}

/// The place of a finite double among the doubles (see StepBy).
std::int64_t Place(double value)
{
    std::int64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits >= 0 ? bits : std::numeric_limits<std::int64_t>::min() - bits;
}

/// Significant digits that every double keeps through its text and back.
constexpr int kSafeDigits = 15;

/// The powers of ten from 1e-8 to 1e22; those from 1e0 up are exact.
constexpr int kLeastPower = -8;
constexpr double kPowersOfTen[] = {1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0,  1e1,  1e2,
                                   1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                                   1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

double PowerOfTen(int exponent)
{
    return kPowersOfTen[exponent - kLeastPower];
}

/// Magnitudes from kLeastSafe up to kMostSafe round to kSafeDigits digits
/// with powers of ten from the table.
constexpr double kLeastSafe = 1e-8;
constexpr double kMostSafe = 1e15;

/// value (kLeastSafe <= |value| < kMostSafe) rounded to kSafeDigits
/// significant digits, as the double nearest to that decimal: a guess at a
/// short text near value, found without printing. The scaling is not
/// exact, so the guess can be a digit off; callers check what it gives.
/// Branch-free, so that runs of values are done in one pipelined pass.
double RoundToSafeDigits(double value)
{
    const double magnitude = std::fabs(value);
    std::int64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int binaryExponent = static_cast<int>(bits >> 52) - 1023;
    // floor(binaryExponent * log10(2)), then one more when magnitude
    // reaches the next power of ten.
    int decimalExponent = (binaryExponent * 78913) >> 18;
    decimalExponent += static_cast<int>(magnitude >= PowerOfTen(decimalExponent + 1));
    const double scale = PowerOfTen(kSafeDigits - 1 - decimalExponent);
    // Adding and taking away 2^52 rounds a smaller value to an integer.
    constexpr double kRounding = 4503599627370496.0;
    const double digits = (magnitude * scale + kRounding) - kRounding;
    return std::copysign(digits / scale, value);
}

/// The shortest text that reads back as value when read as a 32-bit real.
char* PrintSingle(char* out, float value)
{
    return std::to_chars(out, out + kMaxNumberChars, value).ptr;
}

double Parse(const char* text, const char* end)
{
    double value = 0.0;
    std::from_chars(text, end, value);
    return value;
}

} // namespace

FileScale::FileScale(double units, bool bSingleSource)
    : m_units(units), m_reciprocal(1.0 / units), m_bUnit(units == 1.0), m_bSingle(bSingleSource)
{
}


double FileScale::AsciiGuess(double length) const
{
    if (m_bUnit) return length;
    const double quotient = length / m_units;
    // Mostly the quotient is short, or a step or two from a short text that
    // reads back as well; rounded to the digits a double keeps, it gives
    // that text without printing the long one. Out of range (infinities
    // and NaN too), the guess is made of 1 and not taken.
    const double magnitude = std::fabs(quotient);
    const bool bSafe = magnitude >= kLeastSafe && magnitude < kMostSafe;
    const double rounded = RoundToSafeDigits(bSafe ? quotient : 1.0);
    const bool bTaken =
        bSafe && m_units * rounded == length && std::abs(Place(rounded) - Place(quotient)) <= kMostSteps;
    return bTaken ? rounded : std::numeric_limits<double>::quiet_NaN();
}

void FileScale::AsciiGuesses(const TVX::Math::Point3* points, std::size_t n, double* guesses) const
{
    if (m_bSingle) {
        for (std::size_t i = 0; i < n; ++i) {
            guesses[2 * i] = BinaryCoordinate(points[i].x);
            guesses[2 * i + 1] = BinaryCoordinate(points[i].y);
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        guesses[2 * i] = AsciiGuess(points[i].x);
        guesses[2 * i + 1] = AsciiGuess(points[i].y);
    }
}

char* FileScale::FormatAscii(char* out, double length) const
{
    return PutAscii(out, AsciiGuess(length), length);
}

char* FileScale::PutAscii(char* out, double guess, double length) const
{
    if (m_bSingle) return PrintSingle(out, static_cast<float>(guess));
    if (m_bUnit) return Print(out, length);
    if (guess == guess) {
        char* end = Print(out, guess);
        if (end - out < kLongText) return end;
    }
    return SearchAscii(out, length);
}

char* FileScale::SearchAscii(char* out, double length) const
{
    const double quotient = length / m_units;
    // A quotient beyond the doubles stays infinite, for the caller to refuse.
    if (!std::isfinite(quotient)) return Print(out, quotient);
    const bool bExact = m_units * quotient == length;
    char* end = bExact ? Print(out, quotient) : out;
    if (bExact && end - out < kLongText) return end;
    char text[kMaxNumberChars];
    for (const int steps : kSteps) {
        const double candidate = Step(quotient, steps);
        if (m_units * candidate != length) continue;
        char* candidateEnd = Print(text, candidate);
        if (end == out || candidateEnd - text < end - out) {
            std::memcpy(out, text, static_cast<std::size_t>(candidateEnd - text));
            end = out + (candidateEnd - text);
            // Texts this short lie further apart than the candidates do.
            if (end - out < kLongText) break;
        }
    }
    return end == out ? Print(out, Closest(quotient, length)) : end;
}

double FileScale::Closest(double quotient, double length) const
{
    double best = quotient;
    for (const int steps : kSteps) {
        const double candidate = Step(quotient, steps);
        if (std::fabs(m_units * candidate - length) < std::fabs(m_units * best - length)) best = candidate;
    }
    return best;
}

char* FileScale::PutAsciiHeight(char* out, double height) const
{
    return m_bSingle ? PrintSingle(out, BinaryHeight(height)) : FormatAscii(out, height);
}

double FileScale::AsciiValue(double length) const
{
    char text[kMaxNumberChars];
    return Parse(text, m_bSingle ? PrintSingle(text, BinaryCoordinate(length)) : FormatAscii(text, length));
}

double FileScale::AsciiHeightValue(double height) const
{
    char text[kMaxNumberChars];
    return Parse(text, PutAsciiHeight(text, height));
}

float FileScale::ShortestAlike(float value) const
{
    if (m_bUnit || !std::isfinite(value)) return value;
    const float readBack = ReadBack(value);
    float best = value;
    std::ptrdiff_t bestLength = -1;
    for (const int direction : {1, -1}) {
        for (int steps = 1; steps <= kMostSteps; ++steps) {
            const float candidate = StepBy<float, std::int32_t>(value, direction * steps);
            if (!std::isfinite(candidate) || ReadBack(candidate) != readBack) break;
            char text[kMaxNumberChars];
            if (bestLength < 0) bestLength = PrintSingle(text, value) - text;
            const std::ptrdiff_t length = PrintSingle(text, candidate) - text;
            if (length < bestLength) {
                best = candidate;
                bestLength = length;
            }
        }
    }
    return best;
}

float FileScale::BinaryNumber(double length) const
{
    const double quotient = m_bUnit ? length : length / m_units;
    const float nearest = RoundToSingle(quotient);
    if (!std::isfinite(quotient)) return nearest;
    // The number FormatAscii writes lies within two steps of the quotient:
    // where all of those round alike, it rounds as the quotient does, and
    // only near the middle between two 32-bit reals is it looked for.
    if (RoundToSingle(Step(quotient, -kMostSteps)) == nearest && RoundToSingle(Step(quotient, kMostSteps)) == nearest) {
        return nearest;
    }
    const double guess = AsciiGuess(length);
    if (guess == guess) return RoundToSingle(guess);
    char text[kMaxNumberChars];
    return RoundToSingle(Parse(text, FormatAscii(text, length)));
}

float FileScale::BinaryNeighbour(float quotient, float nearest, double length) const
{
    // The product grows with the file value, so only one side can reach
    // nearest; past it, the values only move away.
    const int direction = ReadBack(quotient) < nearest ? 1 : -1;
    float best = quotient;
    for (int steps = 1; steps <= 2; ++steps) {
        const float candidate = Step(quotient, direction * steps);
        const float readBack = ReadBack(candidate);
        if (readBack == nearest) return candidate;
        if (std::fabs(readBack - length) < std::fabs(ReadBack(best) - length)) best = candidate;
        if ((readBack > nearest) == (direction > 0)) break;
    }
    return best;
}

void FileScale::PutBinaryPoints(const TVX::Math::Point3* points, std::size_t n, char* out) const
{
    const bool bLanes = m_bSingle ? !m_bUnit && PutBinaryValuesInLanes(points, n, m_units, m_reciprocal, out)
                                  : PutBinaryNumbersInLanes(points, n, m_units, out);
    if (!bLanes) {
        for (std::size_t i = 0; i < n; ++i) {
            const float xy[2] = {BinaryCoordinate(points[i].x), BinaryCoordinate(points[i].y)};
            PutLittleEndian(xy, out + 8 * i);
        }
        return;
    }
    if (!m_bSingle) return;
    // The lanes give BinaryValue; each then becomes its ShortestAlike.
    for (std::size_t i = 0; i < 2 * n; ++i) {
        std::uint32_t bits = 0;
        for (int k = 0; k < 4; ++k) bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(out[4 * i + k])) << (8 * k);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        const float alike = ShortestAlike(value);
        std::memcpy(&bits, &alike, sizeof bits);
        for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<char>((bits >> (8 * k)) & 0xFF);
    }
}

void FileScale::PutLittleEndian(const float (&xy)[2], char* out)
{
    for (const float value : xy) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (int n = 0; n < 4; ++n) *out++ = static_cast<char>((bits >> (8 * n)) & 0xFF);
    }
}


} // namespace TVX::Mfg::AM::Shared::Cli
