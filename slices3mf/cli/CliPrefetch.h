#pragma once
// Fetching polylines ahead of a pass over a layer's list: each polyline
// and its points lie in memory of their own, and a pass that waits for
// each in turn spends more time waiting than working.
#include <cstddef>

#include "Mfg_AM_Shared_Polyline.h"

namespace TVX::Mfg::AM::Shared::Cli {

/// Asks the processor to bring address into its cache; a hint only.
inline void Prefetch(const void* address)
{
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

/// Called before polyline index of polylines is used: the polyline a few
/// further on is fetched, and the points of the one just after it, whose
/// polyline was fetched before. Null entries are passed over.
inline void FetchAhead(const PolylineVector& polylines, std::size_t index)
{
    constexpr std::size_t kPolylinesAhead = 16;
    constexpr std::size_t kPointsAhead = 8;
    if (index + kPolylinesAhead < polylines.size()) Prefetch(polylines[index + kPolylinesAhead]);
    if (index + kPointsAhead < polylines.size()) {
        if (const IPolyline* pPolyline = polylines[index + kPointsAhead]) Prefetch(pPolyline->GetPoints().data());
    }
}

} // namespace TVX::Mfg::AM::Shared::Cli
