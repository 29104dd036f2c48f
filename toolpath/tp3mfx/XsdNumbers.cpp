/*
 * Converts attribute text to integers and doubles with std::from_chars, which ignores the locale.
 * Both parsers trim the text through Collapsed, convert it, and succeed when the conversion used
 * up what was left.
 */
#include "toolpath/tp3mfx/XsdNumbers.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace TVX::Mfg::AM::Shared::Tp3mfx {

namespace {

bool IsXsdSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/// The value between its surrounding whitespace, without a leading '+'
/// (which from_chars does not take); empty for no digits to read.
std::string_view Collapsed(const char* text)
{
    std::string_view value(text);
    while (!value.empty() && IsXsdSpace(value.front())) value.remove_prefix(1);
    while (!value.empty() && IsXsdSpace(value.back())) value.remove_suffix(1);
    // Turns " +5 " into "5"; "++5" keeps one sign and fails in from_chars.
    if (!value.empty() && value.front() == '+') {
        value.remove_prefix(1);
        // "+-1" is no number.
        if (!value.empty() && value.front() == '-') return {};
    }
    return value;
}

} // namespace

bool ParseInteger(const char* text, std::int64_t& value)
{
    if (!text) return false;
    const std::string_view digits = Collapsed(text);
    if (digits.empty()) return false;
    const char* end = digits.data() + digits.size();
    const auto result = std::from_chars(digits.data(), end, value);
    // For "12a" the conversion stops at the "a", so the result is false although value already
    // holds 12.
    return result.ec == std::errc() && result.ptr == end;
}

bool ParseNumber(const char* text, double& value)
{
    if (!text) return false;
    const std::string_view digits = Collapsed(text);
    if (digits.empty()) return false;
    const char* end = digits.data() + digits.size();
    const auto result = std::from_chars(digits.data(), end, value, std::chars_format::general);
    // from_chars also reads "inf" and "nan", which isfinite turns down.
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

} // namespace TVX::Mfg::AM::Shared::Tp3mfx
