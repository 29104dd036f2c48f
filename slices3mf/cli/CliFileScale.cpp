#include "slices3mf/cli/CliFileScale.h"

#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>

namespace TVX::Mfg::AM::Shared::Cli {

namespace {

/// A text of at least this many characters may have a shorter neighbour
/// that reads back as well (a quotient one step off a short decimal).
constexpr std::ptrdiff_t kLongText = 16;

/// Steps from the quotient tried in turn, nearest first.
constexpr int kSteps[] = {1, -1, 2, -2};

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

float Step(float value, int steps)
{
    return StepBy<float, std::int32_t>(value, steps);
}

} // namespace

FileScale::FileScale(double units) : m_units(units), m_reciprocal(1.0 / units), m_bUnit(units == 1.0) {}

char* FileScale::FormatAscii(char* out, double length) const
{
    if (m_bUnit) return Print(out, length);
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

double FileScale::AsciiValue(double length) const
{
    char text[kMaxNumberChars];
    const char* end = FormatAscii(text, length);
    double value = 0.0;
    std::from_chars(text, end, value);
    return value;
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

} // namespace TVX::Mfg::AM::Shared::Cli
