#include "toolpath/file/LayerPoints.h"

#include "toolpath/file/ToolpathFile.h"
#include "toolpath/model/Allocation.h"
#include "toolpath/model/ToolPathSequence.h"
#include "toolpath/tp3mf/ToolPathReader.h"
#include "toolpath/tp3mfx/Toolpath3MFXReader.h"
#include "toolpath/wza/TrumpfWzaReader.h"

namespace TVX::Mfg::AM::Shared {

namespace {

/// The points that a layer holding some of them still lacks, where the
/// file's reader can add them: one that reads sequence by sequence (the
/// file's own load without its contract, which asks for a layer without
/// points), or the toolpath extension's, which completes a layer. A kit
/// file's cannot: the kit would add the layer's points again.
void LoadRest(IToolpathFile& file, IToolPathLayer& layer)
{
    IPathReader* pReader = file.GetReader();
    if (auto* pExtension = dynamic_cast<Toolpath3MFXReader*>(pReader)) {
        pExtension->LoadPoints(layer);
        return;
    }
    auto* pOwn = dynamic_cast<ToolpathFile*>(&file);
    const bool bBySequence = dynamic_cast<TrumpfWzaReader*>(pReader) || dynamic_cast<ToolPathReader*>(pReader);
    if (pOwn && bBySequence) pOwn->LoadMissingPoints(&layer);
}

} // namespace

LayerLoadedInScope::LayerLoadedInScope(IToolpathFile& file, IToolPathLayer& layer) : m_layer(layer)
{
    IToolPath& path = *file.GetPath();
    try {
        if (layer.GetSequences().empty() && path.GetReader()) {
            m_bSequencesMade = true;
            path.Load3DPoints(&layer);
        }
        if (!HasPointsOnDisk(layer)) return;
        const bool bHeldNone = !layer.IsLoaded3DPoints();
        for (auto* pSequence : layer.GetSequences()) {
            if (pSequence && pSequence->GetNumberVectors() > 0 && !pSequence->IsLoaded3DPoints()) {
                m_loaded.push_back(pSequence);
            }
        }
        if (bHeldNone) {
            file.Load3DPoints(&layer);
        } else {
            LoadRest(file, layer);
        }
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
