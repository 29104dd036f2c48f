#include "InspectJson.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace Inspect {

std::string Quote(const std::string& text)
{
    std::string quoted = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        case '\t': quoted += "\\t"; break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                quoted += buffer;
            } else {
                quoted.push_back(static_cast<char>(c));
            }
        }
    }
    return quoted + "\"";
}

void Json::Separate()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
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
    if (!std::isfinite(number)) {
        m_out << "null";
        return *this;
    }
    // The shortest text that reads back as exactly this double.
    char buffer[32];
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
