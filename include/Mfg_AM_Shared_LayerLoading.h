#pragma once
// Loading a layer of a toolpath file as a host does: its sequences first
// (readers that make them on demand), then the points still on disk.
#include "Mfg_AM_Shared_Export.h"
#include "Mfg_AM_Shared_IToolpath.h"
#include "Mfg_AM_Shared_IToolpathFile.h"

namespace TVX::Mfg::AM::Shared {

/// True when a sequence of the layer has vectors but no points loaded.
TESSSHARED_API bool HasPointsOnDisk(IToolPathLayer& layer);

/// Has the file's toolpath make the layer's sequences when it has none yet.
TESSSHARED_API void LoadLayerSequences(IToolpathFile& file, IToolPathLayer& layer);

/// The layer's sequences (made first by readers that make them on demand)
/// and all their points, from the file that holds them.
TESSSHARED_API void LoadWholeLayer(IToolpathFile& file, IToolPathLayer& layer);

} // namespace TVX::Mfg::AM::Shared
