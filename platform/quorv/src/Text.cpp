/*
 * Decodes UTF-8 one character at a time and converts wide strings to UTF-8. Malformed input does
 * not fail: it becomes the replacement character U+FFFD, and decoding moves on by one byte.
 * TEXT_to_rune and TEXT_skip_characters share Decode, so they agree on where characters begin.
 */
#include "quorv/Text.h"

#include <cstdint>
#include <string>

namespace {

constexpr int kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

/// The character at text and the bytes it takes (0 at the terminator).
int Decode(const char* text, int& length)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const unsigned char lead = bytes[0];
    // Set before any check, so each rejected sequence counts as one byte and decoding can resume
    // at the next.
    length = lead == 0 ? 0 : 1;
    if (lead < 0x80) return lead;
    int count = 0;
    int value = 0;
    int minimum = 0;
    // The lead byte gives the number of continuation bytes, the first value bits and the smallest
    // value allowed for that length. For E2 82 AC the value goes from 0x2 to 0x82 to 0x20AC.
    if ((lead & 0xE0) == 0xC0) { count = 1; value = lead & 0x1F; minimum = 0x80; }
    else if ((lead & 0xF0) == 0xE0) { count = 2; value = lead & 0x0F; minimum = 0x800; }
    else if ((lead & 0xF8) == 0xF0) { count = 3; value = lead & 0x07; minimum = 0x10000; }
    else return kReplacement;
    // The terminator is no continuation byte, so this stops at it.
    for (int i = 1; i <= count; ++i) {
        if (!IsContinuation(bytes[i])) return kReplacement;
        value = (value << 6) | (bytes[i] & 0x3F);
    }
    // Rejects overlong forms, such as C0 80 for 0, as well as surrogates and values beyond the
    // Unicode range.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kReplacement;
    length = count + 1;
    return value;
}

// Does no checking of its own: the caller must already have replaced lone surrogates and values
// above 0x10FFFF.
void Encode(std::string& out, unsigned value)
{
    if (value < 0x80) {
        out.push_back(static_cast<char>(value));
    } else if (value < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (value >> 6)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else if (value < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (value >> 12)));
        out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (value >> 18)));
        out.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    }
}

bool IsHighSurrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

} // namespace

// Returns 0 both for null and for an empty string.
int TEXT_to_rune(const char* text)
{
    if (!text) return 0;
    int length = 0;
    return Decode(text, length);
}

const char* TEXT_skip_characters(const char* text, int count)
{
    if (!text) return text;
    for (int i = 0; i < count; ++i) {
        int length = 0;
        Decode(text, length);
        // Length 0 marks the terminator, so a count larger than the text stops at its end.
        if (length == 0) break;
        text += length;
    }
    return text;
}

TVX::UString ToMByte(const wchar_t* text)
{
    std::string out;
    if (!text) return TVX::UString();
    for (const wchar_t* p = text; *p; ++p) {
        const auto unit = static_cast<unsigned>(static_cast<std::uint32_t>(*p));
        // p[1] can be read because *p is not the terminator; at worst it is the terminator itself,
        // which is no low surrogate.
        if (IsHighSurrogate(unit) && IsLowSurrogate(static_cast<unsigned>(p[1]))) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            Encode(out, 0x10000 + ((unit - 0xD800) << 10) + (static_cast<unsigned>(p[1]) - 0xDC00));
            ++p;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit) || unit > 0x10FFFF) {
            Encode(out, kReplacement);
        } else {
            Encode(out, unit);
        }
    }
    return TVX::UString(std::move(out));
}
