#pragma once
// Attribute values of the toolpath schemas' integer and number types, read
// as XSD reads them: whitespace (space, tab, carriage return, line feed)
// around the value is collapsed away, one leading sign is allowed.
#include <cstdint>

namespace TVX::Mfg::AM::Shared::Tp3mfx {

/// The whole text as a 64-bit integer; false for anything else.
bool ParseInteger(const char* text, std::int64_t& value);
/// The whole text as a finite number in XML notation; false otherwise.
bool ParseNumber(const char* text, double& value);

} // namespace TVX::Mfg::AM::Shared::Tp3mfx
