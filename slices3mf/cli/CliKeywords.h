/*
 * Holds the keywords that header lines are compared with and the texts that errors are raised
 * with. Some of the texts are format strings, so their placeholders and the arguments at the
 * raising place must change together.
 */
#pragma once
// The keywords of CLI files and the messages of the CLI reader's errors.
#include <cstddef>

namespace TVX::Mfg::AM::Shared::Cli {

inline constexpr const char* kHeaderStart = "$$HEADERSTART";
inline constexpr const char* kHeaderEnd = "$$HEADEREND";
// The length of kHeaderEnd, to be changed along with it: ReadHeaderLine compares a line with the
// keyword only at this length, and with a wrong number would read on into the binary data.
inline constexpr std::size_t kHeaderEndLength = 11;
inline constexpr const char* kGeometryStart = "$$GEOMETRYSTART";
inline constexpr const char* kOpenFailed = "Error in opening the file";
inline constexpr const char* kNoHeaderStart = "Could not find $$HEADERSTART Tag";
inline constexpr const char* kNoHeaderEnd = "Could not find $$HEADEREND Tag";
inline constexpr const char* kNoGeometryStart = "Could not find $$GEOMETRYSTART Tag";
inline constexpr const char* kWrongOrientation = "Incorrect Orientation Value. Should be 0 or 1 or 2";
inline constexpr const char* kWrongCommand = "Wrong Command Index";
inline constexpr const char* kMissingValue = "Missing value in %s line";
inline constexpr const char* kTooFewValues = "Too few values in %s line";
inline constexpr const char* kHeightNotFinite = "Layer height is not a finite number";
inline constexpr const char* kTooLarge = "CLI file too large: 2 GB or more";
inline constexpr const char* kReadFailed = "Error in reading the file";
inline constexpr const char* kTruncated = "Truncated command %d in CLI file";
inline constexpr const char* kCountTooLarge = "Count of command %d exceeds the remaining data of the CLI file";

} // namespace TVX::Mfg::AM::Shared::Cli
