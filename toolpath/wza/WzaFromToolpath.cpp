// A foreign toolpath is lent to a new WZA file object for one write: its
// layers, profiles and metadata are handed over as lists of the same
// objects (with empty layers in the gaps) and taken back afterwards, so
// that no point is copied and the caller's toolpath stays as it was.
#include "Mfg_AM_Shared_WzaFromToolpath.h"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Mfg_AM_Shared_IToolpathFileWza.h"
#include "foundation/Errors.h"
#include "toolpath/file/LayerPoints.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_WzaFromToolpath"

namespace TVX::Mfg::AM::Shared {

namespace {

constexpr double kForeignHeaderValue = 1.0;
/// How far a layer may stand from its multiple of the slice height, as a
/// share of the slice height: heights rounded to a device unit of a
/// fortieth of the layer (1 µm on 20 µm layers) still count as multiples.
constexpr double kHeightTolerance = 0.025;
/// Bounds the empty layers that fill the gaps of a toolpath of n layers:
/// the job holds at most 16 n + 1024 layers.
constexpr std::uint64_t kMostLayersPerLayer = 16;
constexpr std::uint64_t kMostEmptyLayers = 1024;

template <class... Values>
std::string Formatted(const char* format, Values... values)
{
    char text[160];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

/// The smallest rise from one layer to the next; a single layer's own
/// thickness, or its height when it has none.
double SliceHeightOf(const LayerList& layers, const TVX::UString& name)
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
        MFG_RAISE(ErrorCode::Failed, "The layers of %s have no slice height a WZA job can hold", name.utf8_str());
    }
    return height;
}

/// The slice height that places the layers best: starting from the smallest
/// rise, each layer in turn is given its nearest multiple and the height is
/// fitted to all of them so far (least squares through zero). Heights that
/// were rounded to a device unit thus come back to the layer height they
/// were made from; heights that are exact multiples keep it.
double FittedSliceHeight(const LayerList& layers, double smallestRise)
{
    double height = smallestRise;
    double sumKZ = 0.0;
    double sumKK = 0.0;
    for (const auto* pLayer : layers) {
        if (!pLayer) continue;
        const double multiple = std::round(pLayer->GetZ() / height);
        if (!(multiple >= 1.0) || !std::isfinite(multiple)) continue;
        sumKZ += multiple * pLayer->GetZ();
        sumKK += multiple * multiple;
        const double fitted = sumKZ / sumKK;
        if (fitted > 0.0 && std::isfinite(fitted)) height = fitted;
    }
    return height;
}

std::string LayerName(const IToolPathLayer& layer)
{
    return Formatted("layer %llu at %.9g mm", static_cast<unsigned long long>(layer.GetIndex()), layer.GetZ());
}

/// What keeps a layer from its place in the job, empty when nothing does:
/// standing between multiples, below the first, not above the layer placed
/// before it (at multiple previous), or beyond the most multiples the job
/// may hold.
std::string Misplacement(const IToolPathLayer* pLayer, double sliceHeight, const IToolPathLayer* pPrevious,
                         std::uint64_t previous, double most)
{
    if (!pLayer) return "a missing layer";
    const double ratio = pLayer->GetZ() / sliceHeight;
    const double multiple = std::round(ratio);
    const std::string layer = LayerName(*pLayer) + " ";
    if (!std::isfinite(ratio)) return layer + "has no place";
    if (std::fabs(ratio - multiple) > kHeightTolerance) return layer + Formatted("stands at %.6g slice heights", ratio);
    if (!(multiple >= 1.0)) return layer + "lies below the first slice height";
    if (pPrevious && multiple <= double(previous)) return layer + "is not above " + LayerName(*pPrevious);
    if (multiple > most) return layer + Formatted("would be slice %.0f of a job that may hold %.0f", multiple, most);
    return std::string();
}

/// Each layer's place in the job at one slice height, counted in slice
/// heights from 1, and the first two layers out of place with the count of
/// all of them.
struct Placement {
    std::vector<std::uint64_t> multiples;
    std::vector<std::string> misplaced;
    std::size_t nMisplaced = 0;
};

Placement Place(const LayerList& layers, double sliceHeight)
{
    constexpr std::size_t kNamedMisplacements = 2;
    const double most = double(kMostLayersPerLayer * layers.size() + kMostEmptyLayers);
    Placement placement;
    placement.multiples.reserve(layers.size());
    const IToolPathLayer* pPrevious = nullptr;
    std::uint64_t previous = 0;
    for (const auto* pLayer : layers) {
        std::string misplacement = Misplacement(pLayer, sliceHeight, pPrevious, previous, most);
        if (!misplacement.empty()) {
            if (++placement.nMisplaced <= kNamedMisplacements) placement.misplaced.push_back(std::move(misplacement));
            continue;
        }
        pPrevious = pLayer;
        previous = static_cast<std::uint64_t>(std::round(pLayer->GetZ() / sliceHeight));
        placement.multiples.push_back(previous);
    }
    return placement;
}

/// The job's slice height and each layer's place in the job: the height
/// fitted to the layers, or the smallest rise where the fit leaves layers
/// out of place. Raises when layers stand out of place at the smallest rise
/// too, naming it and the first two of them.
std::pair<double, std::vector<std::uint64_t>> JobLayers(const LayerList& layers, const TVX::UString& name)
{
    const double smallestRise = SliceHeightOf(layers, name);
    const double fitted = FittedSliceHeight(layers, smallestRise);
    Placement placement = Place(layers, fitted);
    if (placement.nMisplaced == 0) return {fitted, std::move(placement.multiples)};
    placement = Place(layers, smallestRise);
    if (placement.nMisplaced == 0) return {smallestRise, std::move(placement.multiples)};
    std::string detail = placement.misplaced.front();
    if (placement.misplaced.size() > 1) detail += ", " + placement.misplaced.back();
    if (placement.nMisplaced > placement.misplaced.size()) {
        detail += Formatted(" (%zu layers in all)", placement.nMisplaced);
    }
    MFG_RAISE(ErrorCode::Failed,
              "The layers of %s do not stand at whole multiples of one slice height, as a WZA job needs: the slice "
              "height is %.9g mm, %s",
              name.utf8_str(), smallestRise, detail.c_str());
}

/// Lends a toolpath's layers, profiles and metadata to a job's toolpath for
/// as long as it lives, the layers at their multiples of the slice height
/// with empty layers of its own in the gaps and numbered from 1. Gives
/// everything back as it was: the job's toolpath is left empty, the
/// layers belong to their toolpath again with their former indices.
class LentToolpath {
public:
    LentToolpath(IToolPath& source, IToolPath& job, const std::vector<std::uint64_t>& multiples, double sliceHeight)
        : m_source(source), m_job(job)
    {
        const LayerList& layers = source.GetLayers();
        LayerList placed;
        placed.reserve(multiples.empty() ? 0 : multiples.back());
        m_indices.reserve(layers.size());
        for (std::size_t n = 0; n < layers.size(); ++n) {
            while (placed.size() + 1 < multiples[n]) placed.push_back(NewEmptyLayer(placed.size() + 1, sliceHeight));
            placed.push_back(layers[n]);
            m_indices.push_back(layers[n]->GetIndex());
        }
        try {
            m_job.SetLayers(placed);
            m_job.SetProfiles(source.GetProfiles());
            m_job.SetMetaData(source.GetMetaData());
        } catch (...) {
            GiveBack();
            throw;
        }
        m_job.SetUseMetricUnitSystem(source.UseMetricUnitSystem());
        for (std::size_t n = 0; n < placed.size(); ++n) placed[n]->SetIndex(n + 1);
    }

    ~LentToolpath() { GiveBack(); }

    LentToolpath(const LentToolpath&) = delete;
    LentToolpath& operator=(const LentToolpath&) = delete;

private:
    IToolPathLayer* NewEmptyLayer(std::size_t nMultiple, double sliceHeight)
    {
        std::unique_ptr<IToolPathLayer> pLayer(CreateToolPathLayer());
        if (!pLayer) throw std::bad_alloc();
        pLayer->SetZ(double(nMultiple) * sliceHeight);
        pLayer->SetThickness(sliceHeight);
        m_emptyLayers.push_back(std::move(pLayer));
        return m_emptyLayers.back().get();
    }

    void GiveBack() noexcept
    {
        m_job.SetLayers(LayerList());
        m_job.SetProfiles(ProfileList());
        m_job.SetMetaData(MetaDataList());
        const LayerList& layers = m_source.GetLayers();
        for (std::size_t n = 0; n < layers.size(); ++n) {
            if (!layers[n]) continue;
            layers[n]->SetPath(&m_source);
            if (n < m_indices.size()) layers[n]->SetIndex(m_indices[n]);
        }
    }

    IToolPath& m_source;
    IToolPath& m_job;
    /// The lent layers' own indices, in the source's order.
    std::vector<std::uint64_t> m_indices;
    std::vector<std::unique_ptr<IToolPathLayer>> m_emptyLayers;
};

} // namespace

void WriteWzaFromToolpath(IToolpathFile& source, const TVX::UString& jobName, const TVX::UString& path)
{
    if (dynamic_cast<IToolpathFileWza*>(&source)) {
        source.WriteFile(path);
        return;
    }
    IToolPath* pSource = source.GetPath();
    if (!pSource) MFG_RAISE(ErrorCode::Failed, "%s holds no toolpath", source.GetFileName().utf8_str());
    for (auto* pLayer : pSource->GetLayers()) {
        if (pLayer) LoadWholeLayer(source, *pLayer);
    }
    const LayerList& layers = pSource->GetLayers();
    std::unique_ptr<IToolpathFile> job(CreateTrumpfWzaFile());
    if (!job) throw std::bad_alloc();
    job->SetJobName(jobName);
    job->SetHeaderValue(kForeignHeaderValue);
    double sliceHeight = 0.0;
    std::vector<std::uint64_t> multiples;
    if (!layers.empty()) {
        std::tie(sliceHeight, multiples) = JobLayers(layers, source.GetFileName());
        job->SetSliceHeight(static_cast<float>(sliceHeight));
    }
    const LentToolpath lent(*pSource, *job->GetPath(), multiples, sliceHeight);
    job->WriteFile(path);
}

} // namespace TVX::Mfg::AM::Shared
