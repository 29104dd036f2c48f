/*
 * Gathers the layers of one run. Polylines move by swapping from the recorder to the run, so each
 * has one owner at a time, whose destructor frees what was not handed on.
 */
#include "slices3mf/cli/CliLayerRuns.h"

namespace TVX::Mfg::AM::Shared::Cli {

LayerRun::~LayerRun()
{
    for (Layer& layer : layers) {
        FreePolylines(layer.polylines);
        FreePolylines(layer.hatches);
    }
}

LayerRecorder::~LayerRecorder()
{
    FreePolylines(polylines);
    FreePolylines(hatches);
}

void LayerRecorder::Begin(double layerHeight)
{
    // Flush comes before the new height is set, or the previous layer would be recorded under it.
    Flush();
    height = layerHeight;
    m_bPending = true;
}

void LayerRecorder::ReplaceHatches(PolylineVector replacement)
{
    FreePolylines(hatches);
    hatches.swap(replacement);
}

void LayerRecorder::Flush()
{
    if (!m_bPending) return;
    // Made first, so a failure leaves the lists with the recorder.
    LayerRun::Layer& layer = m_run.layers.emplace_back();
    layer.height = height;
    layer.polylines.swap(polylines);
    layer.hatches.swap(hatches);
    m_bPending = false;
}

} // namespace TVX::Mfg::AM::Shared::Cli
