#include "slices3mf/cli/CliText.h"

#include <charconv>
#include <stdexcept>

#include "foundation/Errors.h"
#include "slices3mf/cli/CliKeywords.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_CliSliceReader"

namespace TVX {
namespace Mfg {
namespace AM {
namespace Shared {

namespace Cli {

namespace {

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
        if (p < end && (*p == '+' || *p == '-')) return nullptr;
    }
    const char* digits = (p < end && *p == '-') ? p + 1 : p;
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
    bool bFallback = false;
    const char* end = piece.data() + piece.size();
    const char* p = NumberStart(piece.data(), end, bFallback);
    int value = 0;
    const auto result = p ? std::from_chars(p, end, value) : std::from_chars_result{end, std::errc::invalid_argument};
    if (result.ec == std::errc::result_out_of_range) throw std::out_of_range("stoi argument out of range");
    if (result.ec != std::errc()) throw std::invalid_argument("invalid stoi argument");
    return value;
}

double ToReal(const std::string& piece)
{
    bool bFallback = false;
    const char* end = piece.data() + piece.size();
    const char* p = NumberStart(piece.data(), end, bFallback);
    if (bFallback) {
        try {
            return std::stod(piece);
        } catch (const std::out_of_range&) {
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
    const int n = ToInt(piece);
    if (n < 0) ThrowTooLong();
    return n;
}

const std::string& RequireValue(const Pieces& pieces)
{
    if (pieces.size() < 2 || pieces[1].empty()) MFG_RAISE(ErrorCode::Failed, kMissingValue, pieces[0].c_str());
    return pieces[1];
}

bool ReadTextLine(std::istream& in, std::string& line)
{
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

} // namespace Cli

} // namespace Shared
} // namespace AM
} // namespace Mfg
} // namespace TVX
