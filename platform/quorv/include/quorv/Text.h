#pragma once
// Characters of the platform's UTF-8 text, and wide text back to it.
#include "quorv/UString.h"

/// The code point of the character that text starts with; 0 at the
/// terminator. A byte that does not start a well-formed UTF-8 sequence
/// (a stray continuation byte, an overlong form, a surrogate, a value above
/// U+10FFFF, a sequence cut short) is one character U+FFFD. Never reads past
/// the terminator.
int TEXT_to_rune(const char* text);
/// text advanced by count characters as TEXT_to_rune counts them, stopping
/// at the terminator.
const char* TEXT_skip_characters(const char* text, int count);
/// Zero-terminated wide text as UTF-8. A unit may be a UTF-16 code unit (a
/// surrogate pair makes one character) or a whole code point; a lone
/// surrogate or a value above U+10FFFF becomes U+FFFD.
TVX::UString ToMByte(const wchar_t* text);
