#pragma once
// What a file holds, told by its content rather than its name.
#include <string>

#include "Mfg_AM_Shared_Export.h"

namespace TVX::Mfg::AM::Shared {

enum class FileKind {
    Unknown,
    Wza,             ///< "VyNDRAKE" job file
    Cli,             ///< "$$HEADERSTART" slice file, ASCII or binary
    Toolpath3mf,     ///< zip with a "Toolpath.model" part
    BuildPackage3mf, ///< zip with a ".model" part and no toolpath model
    KitFile,         ///< the toolpath kit's "MWKITBIN" file
    Toolpath3mfx,    ///< zip whose root model part relates toolpath-extension layer parts
};

/// The kind of the file at path, from its first bytes and, for a zip, its
/// directory, its root relationships and its root model part's
/// relationships (read as every package part is, within the bounds its size
/// justifies). Unknown for a file that cannot be opened or read, or holds
/// none of these; then pReason, when given, says why. Never raises.
TESSSHARED_API FileKind DetectFileKind(const std::string& path, std::string* pReason = nullptr);

} // namespace TVX::Mfg::AM::Shared
