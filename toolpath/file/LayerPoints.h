#pragma once
// Whether a layer still has points to fetch from its file, and fetching them.
#include <vector>

#include "Mfg_AM_Shared_IToolpath.h"
#include "Mfg_AM_Shared_IToolpathFile.h"
#include "Mfg_AM_Shared_LayerLoading.h"

namespace TVX::Mfg::AM::Shared {

/// A layer's sequences and points, fetched for as long as the scope lasts,
/// so that a walk over a whole job holds one layer's points at a time,
/// whatever the job's size. A layer without sequences has its toolpath make
/// them; the points its sequences lack are loaded from the file (for a
/// layer that held some already, such as one merged from another toolpath,
/// where the file's reader can add the rest: not a kit file's). When the
/// scope ends, the sequences it made are deleted again and the points it
/// loaded are given back with their storage (Unload3DPoints keeps that for
/// a later load of the same layer, which a walk never makes); what the
/// layer held before stays as it was. IsComplete tells whether every
/// vector's points are there.
class LayerLoadedInScope {
public:
    LayerLoadedInScope(IToolpathFile& file, IToolPathLayer& layer);
    ~LayerLoadedInScope();
    LayerLoadedInScope(const LayerLoadedInScope&) = delete;
    LayerLoadedInScope& operator=(const LayerLoadedInScope&) = delete;

    /// Every sequence with vectors holds its points.
    bool IsComplete() const { return !HasPointsOnDisk(m_layer); }

private:
    void Release();

    IToolPathLayer& m_layer;
    bool m_bSequencesMade = false;
    /// The sequences whose points were loaded here.
    std::vector<IToolPathSequence*> m_loaded;
};

} // namespace TVX::Mfg::AM::Shared
