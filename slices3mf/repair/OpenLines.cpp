#include "Mfg_AM_Shared_FixPolyline.h"

namespace TVX::Mfg::AM::Shared {

PolylineVector TakeOpenLines(PolylineVector& polylines, bool bClosedLinesAreContours)
{
    PolylineVector lines;
    std::size_t kept = 0;
    for (IPolyline* pPolyline : polylines) {
        const bool bLine =
            pPolyline != nullptr && !pPolyline->IsSolid() && !(bClosedLinesAreContours && pPolyline->IsClosed());
        if (bLine) {
            lines.push_back(pPolyline);
        } else {
            polylines[kept++] = pPolyline;
        }
    }
    polylines.resize(kept);
    return lines;
}

} // namespace TVX::Mfg::AM::Shared
