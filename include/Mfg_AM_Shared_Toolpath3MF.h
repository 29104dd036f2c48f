#pragma once
// The 3MF toolpath file and its reader, for the host.
#include "Mfg_AM_Shared_Export.h"
#include "Mfg_AM_Shared_IToolpathFile.h"

namespace TVX::Mfg::AM::Shared {

/// A new 3MF toolpath file with an empty metric toolpath; its reader reads
/// the package's "Toolpath.model" and "Toolpath.tpbin". The caller owns it.
TESSSHARED_API IToolpathFile* CreateMaterialisePath3MF();

/// A new reader of 3MF toolpath packages that the caller owns.
TESSSHARED_API IPathReader* Create3MFPathReader();

} // namespace TVX::Mfg::AM::Shared
