#pragma once
// Slice layers: one height of a sliced part with the polylines at it.
#include <map>
#include <memory>
#include <vector>

#include "Mfg_AM_Shared_Export.h"
#include "Mfg_AM_Shared_Polyline.h"

namespace TVX::Mfg::AM::Shared {

/// Layer height (ascending, exact key comparison) to the polylines at it.
using HeightPolylineMap = std::map<double, PolylineVector>;

class ILayer {
public:
    /// Releases the layer's polylines.
    virtual ~ILayer() = default;
    /// The height as its maker passed it (for CLI files already in units).
    virtual double GetHeight() const = 0;
    /// A new vector of the layer's polylines in order. The layer keeps
    /// ownership: the caller neither releases them nor uses them after the
    /// layer is destroyed.
    virtual PolylineVector GetPolylines() const = 0;
};

using LayerVector = std::vector<std::unique_ptr<ILayer>>;

/// One layer per map entry, in ascending height order; each takes over the
/// polylines of its entry. The map is not changed and still names them.
/// An empty map gives no layers (a contract report, nothing raised).
TESSSHARED_API LayerVector CreateLayers(const HeightPolylineMap& mapHeightToPolylines);

} // namespace TVX::Mfg::AM::Shared
