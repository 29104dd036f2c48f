#pragma once
// What a file holds, told by its content rather than its name: the
// library's detection (Mfg_AM_Shared_FileKind.h).
#include <string>

#include "Mfg_AM_Shared_FileKind.h"

namespace Inspect {

using InputKind = TVX::Mfg::AM::Shared::FileKind;

/// The kind of the file at path; Unknown also for a file that cannot be
/// opened or read.
inline InputKind DetectInputKind(const std::string& path)
{
    return TVX::Mfg::AM::Shared::DetectFileKind(path);
}

/// True for the kinds that are read as a toolpath file.
bool IsToolpathKind(InputKind kind);

} // namespace Inspect
