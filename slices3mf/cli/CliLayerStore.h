#pragma once
// The lists of the CLI layer being read, on their way to the reader's maps.
#include <set>

#include "Mfg_AM_Shared_CliSliceReader.h"

namespace TVX::Mfg::AM::Shared {

/// The lists of the layer being read. They reach the reader's maps once,
/// when the layer ends (or the parse stops); a layer's entry exists from its
/// first line on. Polylines not yet stored are released on destruction.
class CliSliceReader::LayerStore {
public:
    explicit LayerStore(CliSliceReader& reader) : m_reader(reader) {}
    ~LayerStore()
    {
        FreePolylines(polylines);
        FreePolylines(hatches);
    }
    LayerStore(const LayerStore&) = delete;
    LayerStore& operator=(const LayerStore&) = delete;

    /// A new layer at height (finite); the previous one is stored.
    void Begin(double layerHeight)
    {
        Flush();
        height = layerHeight;
        m_bPending = true;
    }
    /// The current layer has had a line or command.
    void Touch() { m_bPending = true; }
    void ReplaceHatches(PolylineVector replacement)
    {
        FreePolylines(hatches);
        hatches.swap(replacement);
    }
    /// A whole layer read elsewhere: its lists are taken over and stored.
    void Store(double layerHeight, PolylineVector& layerPolylines, PolylineVector& layerHatches)
    {
        Flush();
        height = layerHeight;
        polylines.swap(layerPolylines);
        hatches.swap(layerHatches);
        m_bPending = true;
        Flush();
    }
    void Flush()
    {
        if (!m_bPending) return;
        // A height stored earlier in this parse was filled by this parse;
        // its polylines are in no other hands yet.
        const bool bReplacesOwn = !m_stored.insert(height).second;
        m_reader.StoreLayer(height, polylines, hatches, bReplacesOwn);
        m_bPending = false;
    }

    double height = 0.0;
    PolylineVector polylines;
    PolylineVector hatches;

private:
    CliSliceReader& m_reader;
    bool m_bPending = false;
    std::set<double> m_stored;
};

namespace Cli {

/// A layer height becomes a map key, so it must be a finite number.
double RequireFiniteHeight(double height);

} // namespace Cli

} // namespace TVX::Mfg::AM::Shared
