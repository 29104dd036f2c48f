// A foreign toolpath's job header: the job name is IN's name without its
// extension, the header value 1, notes and machine left empty (the WZA
// writer then fills its own defaults), the slice height the smallest rise
// between layers, which must stand at whole multiples of it (missing heights
// become empty layers), and the unit system the toolpath's.
#include "ConvertToWza.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "Mfg_AM_Shared_FileHandler.h"
#include "Mfg_AM_Shared_IToolpathFileWza.h"
#include "Mfg_AM_Shared_ToolpathTransfer.h"
#include "Mfg_AM_Shared_Utils.h"
#include "ConvertInput.h"
#include "quorv/Error.h"

namespace Convert {

namespace {

using namespace TVX::Mfg::AM::Shared;
using Inspect::InputKind;

constexpr int kFailed = 4300113;
constexpr double kForeignHeaderValue = 1.0;
/// How far a layer may stand from its multiple of the slice height, as a
/// share of the slice height.
constexpr double kHeightTolerance = 1e-3;
/// Bounds the empty layers that fill the gaps of a toolpath of n layers:
/// the job holds at most 16 n + 1024 layers.
constexpr std::uint64_t kMostLayersPerLayer = 16;
constexpr std::uint64_t kMostEmptyLayers = 1024;

/// The smallest rise from one layer to the next; a single layer's own
/// thickness, or its height when it has none.
double SliceHeightOf(const LayerList& layers, const std::string& in)
{
    double height = std::numeric_limits<double>::infinity();
    for (std::size_t n = 1; n < layers.size(); ++n) {
        const double rise = layers[n] && layers[n - 1] ? layers[n]->GetZ() - layers[n - 1]->GetZ() : 0.0;
        if (rise > 0.0) height = std::min(height, rise);
    }
    if (layers.size() == 1 && layers.front()) {
        height = layers.front()->GetThickness() > 0.0 ? layers.front()->GetThickness() : layers.front()->GetZ();
    }
    if (!(height > 0.0) || !std::isfinite(height)) {
        ERROR_raise(__FILE__, __LINE__, kFailed, "The layers of %s have no slice height a WZA job can hold",
                    in.c_str());
    }
    return height;
}

IToolPathLayer* NewEmptyLayer(double z, double thickness)
{
    IToolPathLayer* pLayer = CreateToolPathLayer();
    if (!pLayer) throw std::bad_alloc();
    pLayer->SetZ(z);
    pLayer->SetThickness(thickness);
    return pLayer;
}

/// Puts every layer at its multiple of the slice height, with empty layers
/// where the toolpath has none, and numbers them from 1. Raises, before
/// anything changes, when a layer stands between multiples or not above the
/// layer before it, or when the empty layers would outnumber the toolpath's
/// own many times over.
void PlaceLayers(IToolPath& path, double sliceHeight, const std::string& in)
{
    std::vector<std::uint64_t> multiples;
    std::uint64_t previous = 0;
    for (const auto* pLayer : path.GetLayers()) {
        const double ratio = pLayer ? pLayer->GetZ() / sliceHeight : 0.0;
        const double multiple = std::round(ratio);
        if (!(multiple >= 1.0) || std::fabs(ratio - multiple) > kHeightTolerance || multiple <= double(previous) ||
            multiple > double(kMostLayersPerLayer * path.GetLayers().size() + kMostEmptyLayers)) {
            ERROR_raise(__FILE__, __LINE__, kFailed,
                        "The layers of %s do not stand at whole multiples of one slice height, as a WZA job needs",
                        in.c_str());
        }
        previous = static_cast<std::uint64_t>(multiple);
        multiples.push_back(previous);
    }
    LayerList placed;
    std::vector<std::unique_ptr<IToolPathLayer>> added;
    for (std::size_t n = 0; n < multiples.size(); ++n) {
        while (placed.size() + 1 < multiples[n]) {
            added.emplace_back(NewEmptyLayer(double(placed.size() + 1) * sliceHeight, sliceHeight));
            placed.push_back(added.back().get());
        }
        placed.push_back(path.GetLayers()[n]);
    }
    for (std::size_t n = 0; n < placed.size(); ++n) placed[n]->SetIndex(n + 1);
    path.SetLayers(placed);
    for (auto& pLayer : added) pLayer.release();
}

void SetForeignHeader(IToolpathFile& wza, const std::string& in)
{
    wza.SetJobName(FileHandler::GetFileNameWithoutExt(in));
    wza.SetHeaderValue(kForeignHeaderValue);
    IToolPath& path = *wza.GetPath();
    if (path.GetLayers().empty()) return;
    const double sliceHeight = SliceHeightOf(path.GetLayers(), in);
    PlaceLayers(path, sliceHeight, in);
    wza.SetSliceHeight(static_cast<float>(sliceHeight));
}

} // namespace

void ConvertToWza(const Options& options, InputKind kind)
{
    // Without a bar to follow, the readers load every layer in their own
    // fastest way (the WZA job on several threads).
    const bool bLoadAll = !ProgressBar::CanShow(options.bQuiet);
    if (kind == InputKind::Wza) {
        std::unique_ptr<IToolpathFile> job(CreateTrumpfWzaFile());
        job->ReadFile(options.in, bLoadAll);
        ProgressBar progress(job->GetPath()->GetNumberLayers(), options.bQuiet);
        LoadLayers(*job, progress);
        job->WriteFile(options.out);
        return;
    }
    Inspect::ToolpathInput input = ReadWholeToolpath(options, kind);
    std::unique_ptr<IToolpathFile> job(CreateTrumpfWzaFile());
    MoveToolpath(*input.file, *job);
    SetForeignHeader(*job, options.in);
    job->WriteFile(options.out);
}

} // namespace Convert
