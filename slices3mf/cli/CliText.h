#pragma once
// The pieces of CLI text lines and the numbers in them, read in the classic
// locale with the standard conversions' errors.
#include <cstdint>
#include <istream>
#include <string>

#include "quorv/Memory.h"

namespace TVX {
namespace Mfg {
namespace AM {
namespace Shared {

namespace Cli {

using Pieces = TVX::vector<std::string>;

/// The standard length error of a vector asked for a negative count.
[[noreturn]] void ThrowTooLong();
/// A signed 32-bit decimal from the start of piece, as std::stoi reads it.
int ToInt(const std::string& piece);
/// A double from the start of piece, as std::stod reads it.
double ToReal(const std::string& piece);
/// Splits text at every delimiter into pieces, reusing their storage. Text
/// without the delimiter gives no pieces; an empty last piece is dropped.
void Split(const std::string& text, char delimiter, Pieces& pieces);
/// An item count of a geometry line; a negative one keeps the container's
/// length error.
std::int64_t ToCount(const std::string& piece);
/// The value piece of a keyword line; a missing or empty one is refused.
const std::string& RequireValue(const Pieces& pieces);
/// The next line without its line feed and a carriage return before it.
bool ReadTextLine(std::istream& in, std::string& line);

} // namespace Cli

} // namespace Shared
} // namespace AM
} // namespace Mfg
} // namespace TVX
