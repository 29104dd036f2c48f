#pragma once
// Why a file the tools were given cannot be read or written, in the words
// of the system or of the library's content detection: the reason the
// tools put beside the library's own message.
#include <vector>
#include <string>

#include "InputKind.h"

namespace Inspect {

/// Why no file can be written at path as the system shows it without
/// trying: its folder missing or no folder, or path itself a folder; empty
/// otherwise.
std::string WriteReason(const std::string& path);

/// Why path is not read as one of kinds: the content detection's reason
/// for a file of no kind (missing, a folder, empty, a damaged zip archive,
/// ...), or what the file holds instead; empty when it is of one of kinds
/// (then the library's message is the reason).
std::string KindReason(const std::string& path, const std::vector<InputKind>& kinds);

/// What a file of kind holds, as a reason says it: "a WZA job", ...
const char* KindDescription(InputKind kind);

/// "path: message (reason)"; without the parenthesis when reason is empty
/// or message already says it.
std::string AboutFile(const std::string& path, const std::string& message, const std::string& reason);

} // namespace Inspect
