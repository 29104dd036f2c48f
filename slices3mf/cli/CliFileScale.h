#pragma once
// Lengths as the numbers a CLI file holds for them: divided by the file's
// unit factor, chosen so that the reader's product with the factor gives
// the length back.
#include <cmath>
#include <cstddef>

#include "slices3mf/cli/CliSinglePrecision.h"

namespace TVX::Mfg::AM::Shared::Cli {

/// Room FileScale::FormatAscii needs for one number.
inline constexpr std::size_t kMaxNumberChars = 32;

class FileScale {
public:
    /// units: positive and finite (checked by the caller).
    explicit FileScale(double units);

    double Units() const { return m_units; }

    /// Writes at out (room for kMaxNumberChars) the shortest text of the
    /// file value whose product with the units is exactly length, looked
    /// for within two steps of the quotient; when none there has that
    /// product (units that are no power of two skip some lengths), the one
    /// whose product is closest. Classic-locale digits; returns the end.
    char* FormatAscii(char* out, double length) const;
    /// The value that FormatAscii writes.
    double AsciiValue(double length) const;

    /// The 32-bit file value whose product with the units, rounded to 32
    /// bits as the reader rounds it, is the 32-bit real nearest to length;
    /// when no value within two steps of the quotient gives that one, the
    /// value that gives the closest.
    float BinaryValue(double length) const
    {
        const float quotient = RoundToSingle(m_bUnit ? length : length / m_units);
        // A quotient beyond the 32-bit reals stays infinite, for the caller to refuse.
        if (m_bUnit || !std::isfinite(quotient)) return quotient;
        const float nearest = RoundToSingle(length);
        return ReadBack(quotient) == nearest ? quotient : BinaryNeighbour(quotient, nearest, length);
    }
    /// The 32-bit file value nearest to height over the units (the reader
    /// does not round heights to 32 bits).
    float BinaryHeight(double height) const { return RoundToSingle(m_bUnit ? height : height / m_units); }

private:
    /// A coordinate as the reader computes it from a binary file value.
    float ReadBack(float value) const { return RoundToSingle(m_units * static_cast<double>(value)); }
    float BinaryNeighbour(float quotient, float nearest, double length) const;
    /// The value within two steps of quotient whose product is closest to length.
    double Closest(double quotient, double length) const;

    double m_units;
    /// Units of exactly 1 leave every length as it is.
    bool m_bUnit;
};

} // namespace TVX::Mfg::AM::Shared::Cli
