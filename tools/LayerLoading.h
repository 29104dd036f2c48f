#pragma once
// Loading a layer of a toolpath file as a host does, through the library's
// exported loads (Mfg_AM_Shared_LayerLoading.h).
#include "Mfg_AM_Shared_IToolpathFile.h"
#include "Mfg_AM_Shared_LayerLoading.h"

namespace Inspect {

/// True when a sequence of the layer has vectors but no points loaded.
inline bool HasUnloadedVectors(TVX::Mfg::AM::Shared::IToolPathLayer& layer)
{
    return TVX::Mfg::AM::Shared::HasPointsOnDisk(layer);
}

/// Has the toolpath make the layer's sequences when it has none yet.
inline void LoadSequences(TVX::Mfg::AM::Shared::IToolpathFile& file, TVX::Mfg::AM::Shared::IToolPathLayer& layer)
{
    TVX::Mfg::AM::Shared::LoadLayerSequences(file, layer);
}

/// The layer's sequences and then every point still on disk.
inline void LoadWholeLayer(TVX::Mfg::AM::Shared::IToolpathFile& file, TVX::Mfg::AM::Shared::IToolPathLayer& layer)
{
    TVX::Mfg::AM::Shared::LoadWholeLayer(file, layer);
}

} // namespace Inspect
