#pragma once
// The platform string: a sequence of UTF-8 bytes. Sizes and indices count
// bytes, which is one per character for ASCII text.
#include <cstddef>
#include <string>
#include <ostream>

namespace TVX {

class UStringFormatter;

class UString {
public:
    UString() = default;
    UString(const char* text) : m_text(text ? text : "") {}
    UString(const char* text, std::size_t length) : m_text(text, length) {}
    UString(const std::string& text) : m_text(text) {}
    UString(std::string&& text) : m_text(std::move(text)) {}

    /// Narrow UTF-8 text, valid while the string is unchanged.
    const char* utf8_str() const { return m_text.c_str(); }
    const std::string& str() const { return m_text; }

    std::size_t size() const { return m_text.size(); }
    bool empty() const { return m_text.empty(); }
    char at(std::size_t index) const { return m_text.at(index); }
    char operator[](std::size_t index) const { return m_text[index]; }

    UString& append(const UString& other) { m_text.append(other.m_text); return *this; }
    UString& append(char c) { m_text.push_back(c); return *this; }
    UString& operator+=(const UString& other) { return append(other); }

    bool ends_with(const UString& suffix) const;
    bool starts_with(const UString& prefix) const;
    /// Equal ignoring ASCII letter case.
    bool equal_i(const UString& other) const;

    /// Starts a formatted text: each call of the formatter fills the next "%s".
    static UStringFormatter format(const UString& pattern);

    friend bool operator==(const UString& a, const UString& b) { return a.m_text == b.m_text; }
    friend bool operator!=(const UString& a, const UString& b) { return a.m_text != b.m_text; }
    friend bool operator<(const UString& a, const UString& b) { return a.m_text < b.m_text; }
    friend UString operator+(const UString& a, const UString& b) { return UString(a.m_text + b.m_text); }
    friend std::ostream& operator<<(std::ostream& os, const UString& s) { return os << s.m_text; }

    /// Orders by the bytes of the UTF-8 text.
    struct BytewiseComparator {
        bool operator()(const UString& a, const UString& b) const { return a.m_text < b.m_text; }
    };

private:
    std::string m_text;
};

class UStringFormatter {
public:
    explicit UStringFormatter(const UString& pattern) : m_pattern(pattern.str()) {}
    /// Replaces the next "%s" by the argument; without one the argument is dropped.
    UStringFormatter& arg(const UString& value);
    UStringFormatter& operator()(const UString& value) { return arg(value); }
    UString str() const { return UString(m_pattern); }
    operator UString() const { return str(); }

private:
    std::string m_pattern;
    std::size_t m_next = 0;
};

} // namespace TVX
