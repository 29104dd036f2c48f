/*
 * Writes JSON straight to a stream, with no document held in memory. Each value or key first
 * passes through Separate, which decides on the comma from a stack with one flag per open object
 * or array. Begin calls push a flag and End calls pop it, so they must be paired by the caller;
 * nothing here checks the nesting. Strings go through Quote, which escapes them and validates
 * their UTF-8.
 */
#include "InspectJson.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace Inspect {

namespace {

/// The length of the well-formed UTF-8 sequence that starts at text[n], or
/// 0 when the bytes there are not one.
std::size_t Utf8Length(const std::string& text, std::size_t n)
{
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(n);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only start over-long forms,
    // so none of them is accepted as a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The narrowed second byte shuts out over-long forms after 0xE0 and 0xF0, surrogates after
        // 0xED, and codes above U+10FFFF after 0xF4.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The length is tested first, so a sequence cut off by the end of the text is refused before
    // its missing bytes are read.
    if (n + length > text.size() || byte(n + 1) < low || byte(n + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(n + i) < 0x80 || byte(n + i) > 0xBF) return 0;
    }
    return length;
}

void AppendEscaped(std::string& quoted, unsigned char c)
{
    // An escape takes six characters and the terminator, seven bytes in all.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
    quoted += buffer;
}

} // namespace

/// Texts from files are bytes: a byte that is not part of well-formed UTF-8
/// is written as the character of the same code, so the output stays JSON.
std::string Quote(const std::string& text)
{
    std::string quoted = "\"";
    for (std::size_t n = 0; n < text.size(); ++n) {
        const auto c = static_cast<unsigned char>(text[n]);
        switch (c) {
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        case '\t': quoted += "\\t"; break;
        default:
            if (c < 0x20) {
                AppendEscaped(quoted, c);
            } else if (c < 0x80) {
                quoted.push_back(static_cast<char>(c));
            } else if (const std::size_t length = Utf8Length(text, n)) {
                quoted.append(text, n, length);
                // The loop's own increment steps over the last byte: a three-byte character adds 2
                // here and 1 there.
                n += length - 1;
            } else {
                AppendEscaped(quoted, c);
            }
        }
    }
    return quoted + "\"";
}

void Json::Separate()
{
    // The comma, if one was due, was written before the key. In {"a":1,"b":2} the value 1 only
    // clears this flag, and the comma comes when Key("b") finds the object's flag already false.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    // The stack is empty at the top level, where no comma is written.
    if (!m_first.empty()) {
        if (!m_first.back()) m_out << ',';
        m_first.back() = false;
    }
}

Json& Json::BeginObject()
{
    Separate();
    m_out << '{';
    m_first.push_back(true);
    return *this;
}

Json& Json::EndObject()
{
    m_out << '}';
    // The enclosing level's flag is current again; it was set to false when this object began, so
    // the next sibling gets its comma.
    m_first.pop_back();
    return *this;
}

Json& Json::BeginArray()
{
    Separate();
    m_out << '[';
    m_first.push_back(true);
    return *this;
}

Json& Json::EndArray()
{
    m_out << ']';
    m_first.pop_back();
    return *this;
}

Json& Json::Key(const std::string& key)
{
    Separate();
    m_out << Quote(key) << ':';
    m_afterKey = true;
    return *this;
}

Json& Json::Value(double number)
{
    Separate();
    // JSON has no notation for infinity or NaN.
    if (!std::isfinite(number)) {
        m_out << "null";
        return *this;
    }
    // The shortest text that reads back as exactly this double.
    char buffer[32];
    // The longest such text has 24 characters, so the buffer suffices. No terminator is written,
    // hence the length taken from result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    m_out.write(buffer, result.ptr - buffer);
    return *this;
}

Json& Json::Value(long long number)
{
    Separate();
    m_out << number;
    return *this;
}

Json& Json::Value(bool flag)
{
    Separate();
    m_out << (flag ? "true" : "false");
    return *this;
}

Json& Json::Value(const std::string& text)
{
    Separate();
    m_out << Quote(text);
    return *this;
}

Json& Json::Null()
{
    Separate();
    m_out << "null";
    return *this;
}

} // namespace Inspect
