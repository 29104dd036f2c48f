/*
 * Implements prefix, suffix and case-insensitive comparison, and fills "%s" placeholders from left
 * to right.
 */
#include "quorv/UString.h"
#include <cctype>

namespace TVX {

bool UString::ends_with(const UString& suffix) const
{
    // The size test comes first because the subtraction would wrap for a longer suffix.
    return suffix.size() <= size() &&
           m_text.compare(size() - suffix.size(), suffix.size(), suffix.m_text) == 0;
}

bool UString::starts_with(const UString& prefix) const
{
    return prefix.size() <= size() && m_text.compare(0, prefix.size(), prefix.m_text) == 0;
}

bool UString::equal_i(const UString& other) const
{
    if (size() != other.size()) return false;
    for (std::size_t i = 0; i < size(); ++i) {
        const auto a = static_cast<unsigned char>(m_text[i]);
        const auto b = static_cast<unsigned char>(other.m_text[i]);
        if (std::tolower(a) != std::tolower(b)) return false;
    }
    return true;
}

UStringFormatter UString::format(const UString& pattern)
{
    return UStringFormatter(pattern);
}

UStringFormatter& UStringFormatter::arg(const UString& value)
{
    const std::size_t at = m_pattern.find("%s", m_next);
    if (at == std::string::npos) return *this;
    m_pattern.replace(at, 2, value.str());
    // Continues behind the inserted text, so a "%s" inside a value is not filled. For "%s-%s" and
    // "ab" the search resumes at 2 and finds the next one at 3.
    m_next = at + value.size();
    return *this;
}

} // namespace TVX
