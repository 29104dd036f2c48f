/*
 * Repairs the polylines of one slice in place: unusable entries go out, open pieces are joined,
 * and the closed contours are nested and oriented. Afterwards polylines holds the valid closed
 * contours and rejected has gained what could not be used, handed back unreleased; single points
 * are freed on the way. The stages in Fix depend on their order, since the later ones dereference
 * the pointers that the first one filters, and nesting expects closed input.
 */
#include "Mfg_AM_Shared_FixPolyline.h"

#include <unordered_set>

#include "foundation/DBC.h"
#include "foundation/Errors.h"
#include "slices3mf/repair/OpenPolylineJoiner.h"
#include "slices3mf/slices/ContourPolygon.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_FixPolyline"

namespace TVX::Mfg::AM::Shared {

using namespace Repair;

namespace {

constexpr const char* kSinglePointMessage = "ERROR: polyline contains single point only";
constexpr const char* kNonClosedMessage = "ERROR: slice returned an non-closed polyline";

/// The working object of one repair.
class PolylineFixer {
public:
    ~PolylineFixer() = default;
    bool Fix(PolylineVector& polylines, PolylineVector& rejected, ILogger* pLogger);

private:
    void Log(const char* message) const;
    /// Releases polylines of fewer than two points (logged) and moves dots
    /// of two equal points to rejected.
    void RemoveInvalidPolylines(PolylineVector& polylines, PolylineVector& rejected) const;

    ContourPolygonVector m_roots;
    ILogger* m_pLogger = nullptr;
};

void PolylineFixer::Log(const char* message) const
{
    if (m_pLogger != nullptr) m_pLogger->Log(message, ErrorCode::ContourRepair);
}

/// Drops null entries, repeats and entries already rejected, so that no
/// polyline is released or handed back twice.
void RemoveBadEntries(PolylineVector& polylines, const PolylineVector& rejected)
{
    // Seeding the set with rejected and null lets one insert test cover all three cases: polylines
    // {A, null, B, A} with rejected {B} shrinks to {A}.
    std::unordered_set<const IPolyline*> seen(rejected.begin(), rejected.end());
    seen.insert(nullptr);
    std::size_t kept = 0;
    for (IPolyline* polyline : polylines) {
        if (seen.insert(polyline).second) polylines[kept++] = polyline;
    }
    polylines.resize(kept);
}

void PolylineFixer::RemoveInvalidPolylines(PolylineVector& polylines, PolylineVector& rejected) const
{
    // kept never passes the read position, so survivors move forward without overwriting an entry
    // still to be read.
    std::size_t kept = 0;
    for (IPolyline* pPolyline : polylines) {
        DBC_ASSERT(pPolyline != nullptr);
        const int count = pPolyline->GetNumberOfPoints();
        if (count < 2) {
            Log(kSinglePointMessage);
            FreePolyline(pPolyline);
        } else if (count == 2 && IsEqual(GetStartPoint(pPolyline), GetEndPoint(pPolyline))) {
            rejected.push_back(pPolyline);
        } else {
            polylines[kept++] = pPolyline;
        }
    }
    polylines.resize(kept);
}

/// Moves the polylines that are not closed to open, in order.
void CollectOpenPolylines(PolylineVector& polylines, PolylineVector& open)
{
    std::size_t kept = 0;
    for (IPolyline* polyline : polylines) {
        if (polyline->IsClosed()) {
            polylines[kept++] = polyline;
        } else {
            open.push_back(polyline);
        }
    }
    polylines.resize(kept);
}

bool PolylineFixer::Fix(PolylineVector& polylines, PolylineVector& rejected, ILogger* pLogger)
{
    DBC_PRECONDITION(pLogger != nullptr);
    m_pLogger = pLogger;
    RemoveBadEntries(polylines, rejected);
    RemoveInvalidPolylines(polylines, rejected);
    PolylineVector open;
    CollectOpenPolylines(polylines, open);
    if (!open.empty()) {
        // New closed contours are appended to polylines, and open keeps just the pieces that could
        // not be closed, which is why it is tested again.
        ConnectOpenPolylines(open, polylines);
        if (!open.empty()) {
            DBC_ASSERT(m_pLogger != nullptr);
            Log(kNonClosedMessage);
        }
    }
    NestAndOrientContours(m_roots, polylines, rejected);
    // Appended after nesting, so rejected lists dots, then invalid contours, then open pieces,
    // behind whatever it held on entry. Entries present on entry also make the result false, while
    // freed single points do not.
    rejected.insert(rejected.end(), open.begin(), open.end());
    return rejected.empty();
}

} // namespace

bool PolylineFixing(PolylineVector& polylines, PolylineVector& rejected, ILogger* pLogger)
{
    PolylineFixer fixer;
    return fixer.Fix(polylines, rejected, pLogger);
}

} // namespace TVX::Mfg::AM::Shared
