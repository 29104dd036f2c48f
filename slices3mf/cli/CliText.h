#pragma once
// The pieces of CLI text lines and the numbers in them, read in the classic
// locale with the standard conversions' errors.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

#include "quorv/Memory.h"
#include "quorv/PositionedFile.h"

namespace TVX::Mfg::AM::Shared::Cli {

using Pieces = TVX::vector<std::string>;

/// The standard length error of a vector asked for a negative count.
[[noreturn]] void ThrowTooLong();
/// A signed 32-bit decimal from the start of piece, as std::stoi reads it.
int ToInt(const std::string& piece);
int ToInt(std::string_view piece);
/// A double from the start of piece, as std::stod reads it.
double ToReal(const std::string& piece);
double ToReal(std::string_view piece);
/// Splits text at every delimiter into pieces, reusing their storage. Text
/// without the delimiter gives no pieces; an empty last piece is dropped.
void Split(const std::string& text, char delimiter, Pieces& pieces);
/// An item count of a geometry line; a negative one keeps the container's
/// length error.
std::int64_t ToCount(const std::string& piece);
std::int64_t ToCount(std::string_view piece);
/// The value piece of a keyword line; a missing or empty one is refused.
const std::string& RequireValue(const Pieces& pieces);
/// The next line without its line feed and a carriage return before it.
bool ReadTextLine(std::istream& in, std::string& line);

/// The lines of a stream, or of a range of a file read at its offsets,
/// read in large pieces and handed out where they lie in the scanner's
/// buffer: the lines ReadTextLine gives, each valid until the next call.
/// The buffer grows to the longest line.
class LineScanner {
public:
    explicit LineScanner(std::istream& in);
    /// The bytes of file from begin up to end; a failed read raises 4300113.
    LineScanner(const TVX::System::CFI::PositionedFile& file, std::uint64_t begin, std::uint64_t end);
    bool Next(std::string_view& line);
    /// Where the next line starts: the bytes handed out so far, line feeds
    /// included, counted from the start of the stream or of the file.
    std::uint64_t Offset() const { return m_nPassed + m_begin; }

private:
    /// Reads on after the bytes not yet handed out; false at the end.
    bool Refill();
    /// Appends up to n bytes of the source at m_end; the bytes read.
    std::size_t ReadSource(std::size_t n);

    std::istream* m_pIn = nullptr;
    const TVX::System::CFI::PositionedFile* m_pFile = nullptr;
    std::uint64_t m_fileEnd = 0;
    TVX::vector<char> m_buffer;
    std::uint64_t m_nPassed = 0; // bytes before the buffer's first
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};

/// A line split at '/' as Split splits it: the keyword before the first
/// '/' and the value up to the next one (empty when there is none); false
/// for a line without '/'.
bool SplitKeywordLine(std::string_view line, std::string_view& keyword, std::string_view& value);

/// The pieces of a value split at ',' as Split gives them, read in order
/// where they lie.
class ValuePieces {
public:
    explicit ValuePieces(std::string_view value) : m_value(value), m_p(value.data()), m_end(value.data() + value.size()) {}
    /// Whether the value has at least n pieces, found without reading it all.
    bool HasAtLeast(std::size_t n) const;
    /// The number of pieces, found by reading the whole value.
    std::size_t Count() const;
    /// A bound on the pieces: a value of n bytes holds at most n + 1.
    std::size_t MostPieces() const { return m_value.size() + 1; }
    /// The next piece; empty once every piece was taken.
    std::string_view Next();
    /// The next piece read as ToReal reads it; a plain decimal number is
    /// read where it lies, without finding the piece's end first.
    double NextReal()
    {
        // A number never holds a ',', so reading up to the value's end reads
        // what reading up to the piece's end would.
        const char* pDigits = (m_p < m_end && *m_p == '-') ? m_p + 1 : m_p;
        if (pDigits < m_end && *pDigits >= '0' && *pDigits <= '9' &&
            !(*pDigits == '0' && pDigits + 1 < m_end && (pDigits[1] == 'x' || pDigits[1] == 'X'))) {
            double value = 0.0;
            const auto result = std::from_chars(m_p, m_end, value);
            if (result.ec == std::errc()) {
                const char* p = result.ptr;
                while (p < m_end && *p != ',') ++p;
                m_p = p < m_end ? p + 1 : m_end;
                return value;
            }
        }
        return ToReal(Next());
    }

private:
    std::string_view m_value;
    const char* m_p;
    const char* m_end;
};

} // namespace TVX::Mfg::AM::Shared::Cli
