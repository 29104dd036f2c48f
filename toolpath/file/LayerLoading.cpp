/*
 * Loads a layer in two steps: its sequences from the toolpath if it has none, then the points from
 * the file if a sequence with vectors lacks them.
 */
#include "Mfg_AM_Shared_LayerLoading.h"

namespace TVX::Mfg::AM::Shared {

bool HasPointsOnDisk(IToolPathLayer& layer)
{
    for (const auto* pSequence : layer.GetSequences()) {
        if (pSequence && pSequence->GetNumberVectors() > 0 && !pSequence->IsLoaded3DPoints()) return true;
    }
    return false;
}

void LoadLayerSequences(IToolpathFile& file, IToolPathLayer& layer)
{
    if (layer.GetSequences().empty()) file.GetPath()->Load3DPoints(&layer);
}

void LoadWholeLayer(IToolpathFile& file, IToolPathLayer& layer)
{
    // Must come first, since a layer without sequences reports no points on disk.
    LoadLayerSequences(file, layer);
    if (HasPointsOnDisk(layer)) file.Load3DPoints(&layer);
}

} // namespace TVX::Mfg::AM::Shared
