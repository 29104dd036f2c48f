#pragma once
// Loading a layer of a toolpath file as a host does: its sequences first
// (readers that make them on demand), then the points still on disk.
#include "Mfg_AM_Shared_IToolpathFile.h"

namespace Inspect {

/// True when a sequence of the layer has vectors but no points loaded.
inline bool HasUnloadedVectors(TVX::Mfg::AM::Shared::IToolPathLayer& layer)
{
    for (const auto* pSequence : layer.GetSequences()) {
        if (pSequence && pSequence->GetNumberVectors() > 0 && !pSequence->IsLoaded3DPoints()) return true;
    }
    return false;
}

/// Has the toolpath make the layer's sequences when it has none yet.
inline void LoadSequences(TVX::Mfg::AM::Shared::IToolpathFile& file, TVX::Mfg::AM::Shared::IToolPathLayer& layer)
{
    if (layer.GetSequences().empty()) file.GetPath()->Load3DPoints(&layer);
}

/// The layer's sequences and then every point still on disk.
inline void LoadWholeLayer(TVX::Mfg::AM::Shared::IToolpathFile& file, TVX::Mfg::AM::Shared::IToolPathLayer& layer)
{
    LoadSequences(file, layer);
    if (HasUnloadedVectors(layer)) file.Load3DPoints(&layer);
}

} // namespace Inspect
