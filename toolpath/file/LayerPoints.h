#pragma once
// Whether a layer still has points to fetch from its file, and fetching them.
#include "Mfg_AM_Shared_IToolpath.h"
#include "Mfg_AM_Shared_IToolpathFile.h"
#include "Mfg_AM_Shared_LayerLoading.h"

namespace TVX::Mfg::AM::Shared {

/// A layer's sequences and points, fetched for as long as the scope lasts,
/// so that a walk over a whole job holds one layer's points at a time: what
/// the scope fetched is unloaded when it ends, what was loaded before stays.
class LayerLoadedInScope {
public:
    LayerLoadedInScope(IToolpathFile& file, IToolPathLayer& layer) : m_layer(layer)
    {
        IToolPath& path = *file.GetPath();
        const bool bSequencesHere = layer.GetSequences().empty() && path.GetReader();
        if (bSequencesHere) path.Load3DPoints(&layer);
        const bool bPointsHere = HasPointsOnDisk(layer) && !layer.IsLoaded3DPoints();
        if (bPointsHere) file.Load3DPoints(&layer);
        m_bFetched = bSequencesHere || bPointsHere;
    }
    ~LayerLoadedInScope()
    {
        if (m_bFetched) m_layer.Unload3DPoints();
    }
    LayerLoadedInScope(const LayerLoadedInScope&) = delete;
    LayerLoadedInScope& operator=(const LayerLoadedInScope&) = delete;

private:
    IToolPathLayer& m_layer;
    bool m_bFetched = false;
};

} // namespace TVX::Mfg::AM::Shared
