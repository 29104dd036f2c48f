#pragma once
// Whether a layer still has points to fetch from its file, and fetching them.
#include "Mfg_AM_Shared_IToolpath.h"
#include "Mfg_AM_Shared_IToolpathFile.h"

namespace TVX::Mfg::AM::Shared {

/// True when a sequence of the layer has vectors but no points loaded.
inline bool HasPointsOnDisk(IToolPathLayer& layer)
{
    for (const auto* pSequence : layer.GetSequences()) {
        if (pSequence && pSequence->GetNumberVectors() > 0 && !pSequence->IsLoaded3DPoints()) return true;
    }
    return false;
}

/// The layer's sequences (made first by readers that make them on demand)
/// and all their points, from the file that holds them.
inline void LoadWholeLayer(IToolpathFile& file, IToolPathLayer& layer)
{
    if (layer.GetSequences().empty()) file.GetPath()->Load3DPoints(&layer);
    if (HasPointsOnDisk(layer)) file.Load3DPoints(&layer);
}

} // namespace TVX::Mfg::AM::Shared
