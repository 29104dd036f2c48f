#pragma once
// A CLI file's geometry read in runs of whole layers side by side. Each run
// is read by itself into a record of what its layers would store, with the
// contract reports met on the way and the error that ended it; the records
// are then stored in file order on the calling thread, reports made and
// the first error raised as they are in one pass over the file.
#include <cstddef>
#include <exception>
#include <vector>

#include "foundation/DBC.h"
#include "foundation/OrderedWork.h"
#include "Mfg_AM_Shared_Polyline.h"

namespace TVX::Mfg::AM::Shared::Cli {

/// What one run of layers gave. The polylines of layers not yet stored are
/// released on destruction.
struct LayerRun {
    struct Layer {
        double height = 0.0;
        PolylineVector polylines;
        PolylineVector hatches;
    };
    LayerRun() = default;
    ~LayerRun();
    LayerRun(const LayerRun&) = delete;
    LayerRun& operator=(const LayerRun&) = delete;

    std::vector<Layer> layers;
    std::vector<DBC::KeptReport> reports;
    std::exception_ptr error;
};

/// The layer store of one run: what the reader's layer store does, with
/// each layer's lists going to the run.
class LayerRecorder {
public:
    explicit LayerRecorder(LayerRun& run) : m_run(run) {}
    ~LayerRecorder();
    LayerRecorder(const LayerRecorder&) = delete;
    LayerRecorder& operator=(const LayerRecorder&) = delete;

    /// A new layer at height (finite); the previous one is recorded.
    void Begin(double layerHeight);
    /// The current layer has had a line or command.
    void Touch() { m_bPending = true; }
    void ReplaceHatches(PolylineVector replacement);
    void Flush();

    double height = 0.0;
    PolylineVector polylines;
    PolylineVector hatches;

private:
    LayerRun& m_run;
    bool m_bPending = false;
};

/// Reads runs 0 to nRuns - 1 with read(n, recorder) on up to nThreads
/// threads, then hands their layers to store (Store(height, polylines,
/// hatches)) in order. The reports of each run are made before its layers
/// are stored; the error of the first run that failed is raised once the
/// layers it read are stored, and nothing of the later runs is kept.
template <class LayerStore, class ReadRun>
void ReadLayerRuns(std::size_t nRuns, unsigned nThreads, LayerStore& store, ReadRun&& read)
{
    std::vector<LayerRun> runs(nRuns);
    OrderedWork::Run(
        nRuns, nThreads, [] { return 0; },
        [&](std::size_t n, int&) {
            LayerRun& run = runs[n];
            const DBC::ReportKeeper keeper(run.reports);
            try {
                LayerRecorder recorder(run);
                read(n, recorder);
            } catch (...) {
                run.error = std::current_exception();
            }
            return !run.error;
        });
    for (LayerRun& run : runs) {
        DBC::ReportKept(run.reports);
        for (LayerRun::Layer& layer : run.layers) store.Store(layer.height, layer.polylines, layer.hatches);
        if (run.error) std::rethrow_exception(run.error);
    }
}

} // namespace TVX::Mfg::AM::Shared::Cli
