#pragma once
// The toolpath kit's path file: the kit's bin file (for instance the one
// FillBuildProcessor saves) read into a toolpath through the kit.
#include "Mfg_AM_Shared_Export.h"
#include "Mfg_AM_Shared_IToolpathFile.h"

namespace TVX::Mfg::AM::Shared {

/// A new kit path file with an empty metric toolpath; the caller owns it.
/// It has no writer. ReadFile opens the bin file through a kit build
/// processor, and the kit fills the layers with their sequences; the kit
/// loads a layer's points (Load3DPoints, or every layer's with ReadFile's
/// load-all flag). The reader stays open until the file is destroyed.
/// Raises 4300113 when the kit is not available or the bin file cannot be
/// loaded (missing, not a kit file, damaged).
TESSSHARED_API IToolpathFile* CreateMwPathFile();

/// A new kit path reader bound to no file; the caller owns it.
TESSSHARED_API IPathReader* CreateMwPathReader();

} // namespace TVX::Mfg::AM::Shared
