/*
 * Cuts CLI text into lines, keywords, values and numbers. LineScanner reads blocks and hands out
 * views, SplitKeywordLine narrows a line to keyword and value, and ValuePieces walks the value;
 * these views all point into the scanner's buffer and must be used before its next call. Split and
 * ReadTextLine do the same work with copied strings. Numbers go through from_chars, whose error
 * codes become the exceptions of stoi and stod.
 */
#include "slices3mf/cli/CliText.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "foundation/Errors.h"
#include "slices3mf/cli/CliKeywords.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_CliSliceReader"

namespace TVX::Mfg::AM::Shared::Cli {

namespace {

// The white space that stoi and stod skip in the classic locale; from_chars skips none, so
// NumberStart does it.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/// Where the number of a piece starts: white space and one '+' skipped
/// (nullptr for a sign that from_chars would misread).
const char* NumberStart(const char* p, const char* end, bool& bFallback)
{
    while (p < end && IsBlank(*p)) ++p;
    bFallback = false;
    if (p < end && *p == '+') {
        ++p;
        // With the plus dropped, from_chars would read "+-5" as -5, where stoi refuses it.
        if (p < end && (*p == '+' || *p == '-')) return nullptr;
    }
    const char* digits = (p < end && *p == '-') ? p + 1 : p;
    // stod reads "0x1F" as 31, while from_chars would stop after the zero and return 0. ToReal
    // acts on this flag; ToInt ignores it, since a decimal stoi also stops at the x.
    if (end - digits >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) bFallback = true;
    return p;
}

} // namespace

[[noreturn]] void ThrowTooLong()
{
    throw std::length_error("vector<T> too long");
}

int ToInt(const std::string& piece)
{
    return ToInt(std::string_view(piece));
}

int ToInt(std::string_view piece)
{
    bool bFallback = false;
    const char* end = piece.data() + piece.size();
    const char* p = NumberStart(piece.data(), end, bFallback);
    int value = 0;
    // Text after the number is ignored, so "12abc" gives 12. A null start is turned into the same
    // error as a piece without digits.
    const auto result = p ? std::from_chars(p, end, value) : std::from_chars_result{end, std::errc::invalid_argument};
    if (result.ec == std::errc::result_out_of_range) throw std::out_of_range("stoi argument out of range");
    if (result.ec != std::errc()) throw std::invalid_argument("invalid stoi argument");
    return value;
}

double ToReal(const std::string& piece)
{
    return ToReal(std::string_view(piece));
}

double ToReal(std::string_view piece)
{
    bool bFallback = false;
    const char* end = piece.data() + piece.size();
    const char* p = NumberStart(piece.data(), end, bFallback);
    if (bFallback) {
        try {
            return std::stod(std::string(piece));
        } catch (const std::out_of_range&) {
            // Thrown again with fixed text, so the message is the same as on the from_chars path
            // below.
            throw std::out_of_range("stod argument out of range");
        } catch (const std::invalid_argument&) {
            throw std::invalid_argument("invalid stod argument");
        }
    }
    double value = 0.0;
    const auto result = p ? std::from_chars(p, end, value) : std::from_chars_result{end, std::errc::invalid_argument};
    if (result.ec == std::errc::result_out_of_range) throw std::out_of_range("stod argument out of range");
    if (result.ec != std::errc()) throw std::invalid_argument("invalid stod argument");
    return value;
}

// Existing strings are overwritten in place, so text must not be an element of pieces. "a,,b,"
// gives "a", an empty piece and "b".
void Split(const std::string& text, char delimiter, Pieces& pieces)
{
    std::size_t count = 0;
    auto put = [&](std::size_t start, std::size_t length) {
        if (count < pieces.size()) {
            pieces[count].assign(text, start, length);
        } else {
            pieces.emplace_back(text, start, length);
        }
        ++count;
    };
    if (text.find(delimiter) != std::string::npos) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = text.find(delimiter, start);
            if (end == std::string::npos) {
                if (start < text.size()) put(start, text.size() - start);
                break;
            }
            put(start, end - start);
            start = end + 1;
        }
    }
    pieces.resize(count);
}

std::int64_t ToCount(const std::string& piece)
{
    return ToCount(std::string_view(piece));
}

std::int64_t ToCount(std::string_view piece)
{
    const int n = ToInt(piece);
    if (n < 0) ThrowTooLong();
    return n;
}

const std::string& RequireValue(const Pieces& pieces)
{
    // Needs at least the keyword in pieces, because the error message is given pieces[0].
    if (pieces.size() < 2 || pieces[1].empty()) MFG_RAISE(ErrorCode::Failed, kMissingValue, pieces[0].c_str());
    return pieces[1];
}

bool ReadTextLine(std::istream& in, std::string& line)
{
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

namespace {

// The buffer's least size once reading has begun; Refill enlarges it when less than half of this
// is free.
constexpr std::size_t kScanBytes = 1 << 20;

} // namespace

LineScanner::LineScanner(std::istream& in) : m_pIn(&in) {}

// Counting starts at begin, so Offset gives positions in the file rather than in the range.
LineScanner::LineScanner(const TVX::System::CFI::PositionedFile& file, std::uint64_t begin, std::uint64_t end)
    : m_pFile(&file), m_fileEnd(end), m_nPassed(begin)
{
}

bool LineScanner::Next(std::string_view& line)
{
    std::size_t nSearched = 0;
    const char* pFeed = nullptr;
    for (;;) {
        const std::size_t nHeld = m_end - m_begin;
        const char* pBegin = m_buffer.data() + m_begin;
        // Only bytes added since the last search are scanned, so a line spanning several refills
        // is not searched again from its start.
        if (nHeld > nSearched) pFeed = static_cast<const char*>(std::memchr(pBegin + nSearched, '\n', nHeld - nSearched));
        if (pFeed) break;
        // Refilling moves what is held to the front of the buffer.
        nSearched = nHeld;
        if (!Refill()) break;
    }
    const char* pBegin = m_buffer.data() + m_begin;
    const std::size_t nHeld = m_end - m_begin;
    // Only a source with no bytes left ends the scan: a lone line feed gives an empty line and
    // true, and a last line without a line feed is still handed out.
    if (!pFeed && nHeld == 0) return false;
    std::size_t nLine = pFeed ? static_cast<std::size_t>(pFeed - pBegin) : nHeld;
    // Advancing before the carriage return is trimmed keeps Offset exact: for "ab\r\ncd" the first
    // call gives "ab" and leaves Offset at 4.
    m_begin += pFeed ? nLine + 1 : nLine;
    if (nLine > 0 && pBegin[nLine - 1] == '\r') --nLine;
    line = std::string_view(pBegin, nLine);
    return true;
}

bool LineScanner::Refill()
{
    // Moves the unread bytes to the front, overwriting lines handed out earlier. Adding m_begin to
    // m_nPassed before it is zeroed leaves Offset unchanged.
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_nPassed += m_begin;
        m_begin = 0;
    }
    // Leaves at least half of kScanBytes free, so a read of 0 bytes means the end and not a full
    // buffer. With 700 KiB held in 1 MiB, the buffer grows to 2 MiB.
    if (m_buffer.size() - m_end < kScanBytes / 2) m_buffer.resize(std::max(kScanBytes, 2 * m_buffer.size()));
    const std::size_t nRead = ReadSource(m_buffer.size() - m_end);
    m_end += nRead;
    return nRead > 0;
}

std::size_t LineScanner::ReadSource(std::size_t n)
{
    if (m_pIn) {
        // A short read sets the stream's fail state but still delivers its bytes through gcount;
        // the following call stops here.
        if (!*m_pIn) return 0;
        m_pIn->read(m_buffer.data() + m_end, static_cast<std::streamsize>(n));
        return static_cast<std::size_t>(std::max<std::streamsize>(m_pIn->gcount(), 0));
    }
    const std::uint64_t offset = m_nPassed + m_end;
    if (offset >= m_fileEnd) return 0;
    const auto nWanted = static_cast<std::size_t>(std::min<std::uint64_t>(n, m_fileEnd - offset));
    // nWanted is already clipped to the range, so fewer bytes are a failed read and not the end.
    if (m_pFile->ReadAt(offset, m_buffer.data() + m_end, nWanted) != static_cast<std::int64_t>(nWanted)) {
        MFG_RAISE(ErrorCode::Failed, kReadFailed);
    }
    return nWanted;
}

bool SplitKeywordLine(std::string_view line, std::string_view& keyword, std::string_view& value)
{
    const std::size_t slash = line.find('/');
    if (slash == std::string_view::npos) return false;
    keyword = line.substr(0, slash);
    value = line.substr(slash + 1);
    // Without a second slash, find gives npos and substr keeps the whole rest. "$$UNITS/0.5/x"
    // gives "$$UNITS" and "0.5".
    value = value.substr(0, value.find('/'));
    return true;
}

bool ValuePieces::HasAtLeast(std::size_t n) const
{
    if (n == 0) return true;
    // n pieces need n - 1 commas (at least one), and after the last of them
    // a piece or a further comma: an empty last piece does not count.
    const std::size_t nCommas = std::max<std::size_t>(n - 1, 1);
    std::size_t nFound = 0;
    for (std::size_t at = 0; at < m_value.size(); ++at) {
        if (m_value[at] != ',' || ++nFound < nCommas) continue;
        // For n = 3, "1,2," fails because nothing follows its second comma, while "1,2,3" passes.
        // For n = 1 the first comma is enough.
        return n == 1 || at + 1 < m_value.size();
    }
    return false;
}

std::size_t ValuePieces::Count() const
{
    const auto nCommas = static_cast<std::size_t>(std::count(m_value.begin(), m_value.end(), ','));
    // As in Split, a value without a comma has no pieces: "5" counts 0, "5," counts 1 and "1,2,"
    // counts 2.
    if (nCommas == 0) return 0;
    return nCommas + 1 - (m_value.back() == ',' ? 1 : 0);
}

std::string_view ValuePieces::Next()
{
    // An empty piece in the middle looks the same as the end, so callers need HasAtLeast or Count
    // to know how many pieces to take.
    if (m_p == m_end) return {};
    const auto* pComma = static_cast<const char*>(std::memchr(m_p, ',', static_cast<std::size_t>(m_end - m_p)));
    const char* pPieceEnd = pComma ? pComma : m_end;
    const std::string_view piece(m_p, static_cast<std::size_t>(pPieceEnd - m_p));
    m_p = pComma ? pComma + 1 : m_end;
    return piece;
}

} // namespace TVX::Mfg::AM::Shared::Cli
