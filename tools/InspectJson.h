#pragma once
// A small streaming JSON writer; numbers are written at full double
// precision, as the shortest text that reads back exactly.
#include <ostream>
#include <string>
#include <vector>

namespace Inspect {

class Json {
public:
    explicit Json(std::ostream& out) : m_out(out) {}

    Json& BeginObject();
    Json& EndObject();
    Json& BeginArray();
    Json& EndArray();
    /// The key of the next value inside an object.
    Json& Key(const std::string& key);

    Json& Value(double number);
    Json& Value(long long number);
    Json& Value(int number) { return Value(static_cast<long long>(number)); }
    Json& Value(unsigned number) { return Value(static_cast<long long>(number)); }
    Json& Value(std::size_t number) { return Value(static_cast<long long>(number)); }
    Json& Value(bool flag);
    Json& Value(const std::string& text);
    Json& Value(const char* text) { return Value(std::string(text)); }
    Json& Null();

    /// Convenience: a key and its value.
    template <class T>
    Json& Field(const std::string& key, const T& value)
    {
        Key(key);
        return Value(value);
    }

private:
    void Separate();
    std::ostream& m_out;
    std::vector<bool> m_first;
    bool m_afterKey = false;
};

std::string Quote(const std::string& text);

} // namespace Inspect
