#pragma once
// The one implementation of ILayer.
#include "Mfg_AM_Shared_Layer.h"

namespace TVX::Mfg::AM::Shared {

class Layer final : public ILayer {
public:
    TVX_PLATFORM_NEW_DELETE

    /// Copies polylines and owns every polyline in it from now on.
    Layer(double height, const PolylineVector& polylines);
    ~Layer() override;
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    double GetHeight() const override;
    PolylineVector GetPolylines() const override;

private:
    double m_height;
    PolylineVector m_polylines;
};

} // namespace TVX::Mfg::AM::Shared
