#pragma once
// Whether a layer still has points to fetch from its file.
#include "Mfg_AM_Shared_IToolpath.h"

namespace TVX::Mfg::AM::Shared {

/// True when a sequence of the layer has vectors but no points loaded.
inline bool HasPointsOnDisk(IToolPathLayer& layer)
{
    for (const auto* pSequence : layer.GetSequences()) {
        if (pSequence && pSequence->GetNumberVectors() > 0 && !pSequence->IsLoaded3DPoints()) return true;
    }
    return false;
}

} // namespace TVX::Mfg::AM::Shared
