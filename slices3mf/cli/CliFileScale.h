#pragma once
// Lengths as the numbers a CLI file holds for them: divided by the file's
// unit factor, chosen so that the reader's product with the factor gives
// the length back.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "slices3mf/cli/CliSinglePrecision.h"
#include "ztmath/Math.h"

namespace TVX::Mfg::AM::Shared::Cli {

/// Room FileScale::FormatAscii needs for one number.
inline constexpr std::size_t kMaxNumberChars = 32;

class FileScale {
public:
    /// units: positive and finite (checked by the caller). bSingleSource:
    /// the lengths are a binary CLI reader's (each coordinate a 32-bit file
    /// value times the units, rounded to 32 bits), and the file numbers are
    /// those 32-bit values again; else lengths of double precision.
    explicit FileScale(double units, bool bSingleSource = false);

    double Units() const { return m_units; }
    bool IsSingleSource() const { return m_bSingle; }

    /// Writes at out (room for kMaxNumberChars) the shortest text of the
    /// file value whose product with the units is exactly length, looked
    /// for within two steps of the quotient; when none there has that
    /// product (units that are no power of two skip some lengths), the one
    /// whose product is closest. Classic-locale digits; returns the end.
    char* FormatAscii(char* out, double length) const;
    /// The coordinate texts of an ASCII file, in two passes for runs of
    /// numbers: AsciiGuesses finds, without printing, the x and y of n
    /// points as values whose text PutAscii may write (2 n of them at
    /// guesses, NaN where it found none); PutAscii then writes the text of a
    /// length from its guess: that of FormatAscii, or for a single-precision
    /// source the shortest text of the 32-bit BinaryValue.
    void AsciiGuesses(const TVX::Math::Point3* points, std::size_t n, double* guesses) const;
    char* PutAscii(char* out, double guess, double length) const;
    /// The text of a height in an ASCII file: that of FormatAscii, or for a
    /// single-precision source the shortest text of the 32-bit BinaryHeight.
    char* PutAsciiHeight(char* out, double height) const;
    /// The values that PutAscii and PutAsciiHeight write, as a reader parses them.
    double AsciiValue(double length) const;
    double AsciiHeightValue(double height) const;

    /// The 32-bit file value of a coordinate in a binary file: BinaryValue
    /// for a single-precision source, else BinaryNumber.
    float BinaryCoordinate(double length) const
    {
        return m_bSingle ? ShortestAlike(BinaryValue(length)) : BinaryNumber(length);
    }
    /// Of value and its neighbours that a reader makes the same length of
    /// (units below 1 give two 32-bit values one length), the one of
    /// shortest text, value on a tie: the number a file most likely held,
    /// found again from the length alone.
    float ShortestAlike(float value) const;
    /// The 32-bit real nearest to the number FormatAscii writes for length
    /// (found without printing; the quotient's where that number is not
    /// found near it), so that the numbers of an ASCII file keep their
    /// value to 32 bits.
    float BinaryNumber(double length) const;

    /// The 32-bit file value whose product with the units, rounded to 32
    /// bits as the reader rounds it, is the 32-bit real nearest to length;
    /// when no value within two steps of the quotient gives that one, the
    /// value that gives the closest.
    float BinaryValue(double length) const
    {
        // The product with the reciprocal is a first guess only; the choice
        // below makes it exact.
        const float quotient = RoundToSingle(m_bUnit ? length : length * m_reciprocal);
        // A quotient beyond the 32-bit reals stays infinite, for the caller
        // to refuse.
        if (m_bUnit || !std::isfinite(quotient)) return quotient;
        // The quotient or its neighbour towards nearest reads back as
        // nearest, or the two read back on either side of it when the units
        // skip it; then the closer one is taken. Which one it is varies from
        // point to point, so it is chosen without a branch.
        const float nearest = RoundToSingle(length);
        const float readBack = ReadBack(quotient);
        const std::int32_t quotientBits = Bits(quotient);
        // The bits of a real are a sign and a magnitude: up is one more for
        // a positive real, one less for a negative one.
        const bool bUp = readBack < nearest;
        const std::uint32_t step = bUp != (quotientBits < 0) ? 1u : ~0u;
        const float next = FromBits(static_cast<std::int32_t>(static_cast<std::uint32_t>(quotientBits) + step));
        const float nextReadBack = ReadBack(next);
        const double offQuotient = static_cast<double>(readBack) - static_cast<double>(nearest);
        const double offNext = static_cast<double>(nextReadBack) - static_cast<double>(nearest);
        // Both on one side of nearest: units finer than the 32-bit reals,
        // where a value further on may read back as nearest.
        if (offQuotient * offNext > 0.0) return BinaryNeighbour(quotient, nearest, length);
        const double missQuotient = std::fabs(static_cast<double>(readBack) - length);
        const double missNext = std::fabs(static_cast<double>(nextReadBack) - length);
        const std::int32_t mask =
            -(static_cast<std::int32_t>(readBack != nearest) & static_cast<std::int32_t>(missNext <= missQuotient));
        return FromBits((quotientBits & ~mask) | (Bits(next) & mask));
    }
    /// The BinaryCoordinate of the x and y of each of n points, as 8 n bytes
    /// of little-endian 32-bit reals at out. For a single-precision source Where the processor allows, points
    /// are done two coordinates at once, and the rare run with a value
    /// further off than the quotient's neighbour is done again one by one.
    void PutBinaryPoints(const TVX::Math::Point3* points, std::size_t n, char* out) const;
    /// The 32-bit file value of a height (the reader does not round heights
    /// to 32 bits): for a single-precision source the 32-bit real nearest to
    /// height over the units, else BinaryNumber.
    float BinaryHeight(double height) const
    {
        return m_bSingle ? RoundToSingle(m_bUnit ? height : height / m_units) : BinaryNumber(height);
    }

private:
    /// A coordinate as the reader computes it from a binary file value.
    float ReadBack(float value) const { return RoundToSingle(m_units * static_cast<double>(value)); }
    static std::int32_t Bits(float value)
    {
        std::int32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    }
    static float FromBits(std::int32_t bits)
    {
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    /// The value near the quotient with a short text whose product with the
    /// units is exactly length, or NaN.
    double AsciiGuess(double length) const;
    /// FormatAscii without a guess: the quotient and its neighbours printed.
    char* SearchAscii(char* out, double length) const;
    static void PutLittleEndian(const float (&xy)[2], char* out);
    float BinaryNeighbour(float quotient, float nearest, double length) const;
    /// The value within two steps of quotient whose product is closest to length.
    double Closest(double quotient, double length) const;

    double m_units;
    double m_reciprocal;
    /// Units of exactly 1 leave every length as it is.
    bool m_bUnit;
    bool m_bSingle;
};

} // namespace TVX::Mfg::AM::Shared::Cli
