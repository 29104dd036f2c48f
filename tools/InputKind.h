#pragma once
// What a file holds, told by its content rather than its name.
#include <string>

namespace Inspect {

enum class InputKind {
    Unknown,
    Wza,             ///< "VyNDRAKE" job file
    Cli,             ///< "$$HEADERSTART" slice file, ASCII or binary
    Toolpath3mf,     ///< zip with a "Toolpath.model" part
    BuildPackage3mf, ///< zip with a ".model" part and no toolpath model
    KitFile,         ///< the toolpath kit's "MWKITBIN" file
    Toolpath3mfx,    ///< zip whose model part relates toolpath-extension layer parts
};

/// The kind of the file at path; Unknown also for a file that cannot be
/// opened or read. Reads the first bytes, and a zip's directory only.
InputKind DetectInputKind(const std::string& path);

/// True for the kinds that are read as a toolpath file.
bool IsToolpathKind(InputKind kind);

} // namespace Inspect
