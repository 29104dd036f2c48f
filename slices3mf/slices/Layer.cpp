/*
 * Pairs a height with raw polyline pointers and frees those polylines on destruction. CreateLayers
 * hands each map entry to one layer, so the map's holder must not free them too.
 */
#include "slices3mf/slices/Layer.h"

#include "foundation/DBC.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Layer"

namespace TVX::Mfg::AM::Shared {

Layer::Layer(double height, const PolylineVector& polylines) : m_height(height), m_polylines(polylines) {}

Layer::~Layer()
{
    FreePolylines(m_polylines);
}

double Layer::GetHeight() const
{
    return m_height;
}

// The vector is a copy, but its pointers are valid only while the layer lives.
PolylineVector Layer::GetPolylines() const
{
    return m_polylines;
}

LayerVector CreateLayers(const HeightPolylineMap& mapHeightToPolylines)
{
    DBC_PRECONDITION(!mapHeightToPolylines.empty());
    LayerVector layers;
    layers.reserve(mapHeightToPolylines.size());
    for (const auto& [height, polylines] : mapHeightToPolylines) {
        layers.push_back(std::unique_ptr<ILayer>(new Layer(height, polylines)));
    }
    DBC_POSTCONDITION(!layers.empty());
    return layers;
}

} // namespace TVX::Mfg::AM::Shared
