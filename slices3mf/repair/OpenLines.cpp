/*
 * Splits a list of polylines in two by moving pointers; both lists keep the original order, and no
 * polyline is copied or freed.
 */
#include "Mfg_AM_Shared_FixPolyline.h"

namespace TVX::Mfg::AM::Shared {

namespace {

// A null pointer does not count as an open line, so it stays in polylines.
bool IsOpenLine(const IPolyline* pPolyline, bool bClosedLinesAreContours)
{
    return pPolyline != nullptr && !pPolyline->IsSolid() && !(bClosedLinesAreContours && pPolyline->IsClosed());
}

} // namespace

PolylineVector TakeOpenLines(PolylineVector& polylines, bool bClosedLinesAreContours)
{
    // Room first, so that nothing raises once polylines is being changed.
    std::size_t count = 0;
    for (const IPolyline* pPolyline : polylines) count += IsOpenLine(pPolyline, bClosedLinesAreContours) ? 1 : 0;
    PolylineVector lines;
    lines.reserve(count);
    std::size_t kept = 0;
    for (IPolyline* pPolyline : polylines) {
        if (IsOpenLine(pPolyline, bClosedLinesAreContours)) {
            lines.push_back(pPolyline);
        } else {
            // The write position never passes the element being read, so no unread pointer is
            // overwritten.
            polylines[kept++] = pPolyline;
        }
    }
    polylines.resize(kept);
    return lines;
}

} // namespace TVX::Mfg::AM::Shared
