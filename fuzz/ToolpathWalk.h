#pragma once
// Uses a read toolpath the way a host does: every vector of every layer,
// the sequences' and layers' times and the layers' boxes.
#include "Mfg_AM_Shared_IToolpath.h"

namespace Fuzz {

inline void WalkToolpath(TVX::Mfg::AM::Shared::IToolPath& path)
{
    for (auto* pLayer : path.GetLayers()) {
        if (!pLayer) continue;
        for (auto* pSequence : pLayer->GetSequences()) {
            if (!pSequence || !pSequence->IsLoaded3DPoints()) continue;
            auto iterator = pSequence->GetVectorIterator();
            while (iterator->HasNext()) iterator->Next();
            pSequence->GetTime();
        }
        pLayer->GetTime();
        pLayer->GetBox();
    }
}

} // namespace Fuzz
