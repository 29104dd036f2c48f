#include "toolpath/file/LayerPoints.h"

#include "toolpath/model/Allocation.h"
#include "toolpath/model/ToolPathSequence.h"

namespace TVX::Mfg::AM::Shared {

LayerLoadedInScope::LayerLoadedInScope(IToolpathFile& file, IToolPathLayer& layer) : m_layer(layer)
{
    IToolPath& path = *file.GetPath();
    try {
        if (layer.GetSequences().empty() && path.GetReader()) {
            m_bSequencesMade = true;
            path.Load3DPoints(&layer);
        }
        if (layer.IsLoaded3DPoints() || !HasPointsOnDisk(layer)) return;
        for (auto* pSequence : layer.GetSequences()) {
            if (pSequence && pSequence->GetNumberVectors() > 0) m_loaded.push_back(pSequence);
        }
        file.Load3DPoints(&layer);
    } catch (...) {
        Release();
        throw;
    }
}

LayerLoadedInScope::~LayerLoadedInScope()
{
    Release();
}

void LayerLoadedInScope::Release()
{
    if (m_bSequencesMade) {
        SequenceList made;
        made.swap(m_layer.GetSequences());
        DeleteAll(made);
        return;
    }
    for (auto* pSequence : m_loaded) {
        if (auto* pOwn = dynamic_cast<ToolPathSequence*>(pSequence)) {
            pOwn->ReleasePoints();
        } else {
            pSequence->Unload3DPoints();
        }
    }
}

} // namespace TVX::Mfg::AM::Shared
