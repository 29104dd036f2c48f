#pragma once
// Contour repair of one slice: degenerate polylines are dropped, open pieces
// whose ends meet are joined into closed contours, and the closed contours
// are nested and oriented by depth (outermost counter-clockwise, x right and
// y up). Invalid contours and pieces that cannot be closed are rejected.
#include <cstdint>

#include "Mfg_AM_Shared_Export.h"
#include "Mfg_AM_Shared_Polyline.h"

namespace TVX::Mfg::AM::Shared {

/// The message sink of the repair, implemented by the caller. It has the
/// host's layout: six operations of the host's own come first, so that Log
/// is the seventh virtual operation, and the destructor follows Log. The
/// library never calls the first six and does not know their form; they are
/// placeholders that keep Log in its slot.
class ILogger {
public:
    virtual void HostOperation1() {}
    virtual void HostOperation2() {}
    virtual void HostOperation3() {}
    virtual void HostOperation4() {}
    virtual void HostOperation5() {}
    virtual void HostOperation6() {}
    /// One message: a NUL-terminated English text and its code (always
    /// 4304706 from the repair). The result is ignored.
    virtual int Log(const char* message, std::int32_t code) = 0;
    virtual ~ILogger() = default;
};

/// Repairs the contours of one slice.
///
/// polylines: in, the slice's polylines, whose ownership passes to the
/// repair; out, the usable closed contours, oriented by nesting depth (the
/// input's closed contours first, then those joined from open pieces).
/// rejected: out, the polylines that cannot be used (dots of two coinciding
/// points, invalid contours, pieces left open). It is expected empty;
/// entries already in it stay there and count for the result.
/// pLogger: receives "ERROR: polyline contains single point only" for each
/// polyline of fewer than two points and "ERROR: slice returned an
/// non-closed polyline" once when pieces stay open; null logs nothing (a
/// contract report).
///
/// Null entries, repeated pointers and pointers already in rejected are
/// dropped from polylines first. Polylines of fewer than two points, pieces
/// joined into new contours and pieces with an end that meets no other end
/// are released. Afterwards the caller owns everything in both vectors.
/// Returns true when rejected is empty.
TESSSHARED_API bool PolylineFixing(PolylineVector& polylines, PolylineVector& rejected, ILogger* pLogger);

/// Moves the open lines of a slice out of polylines, in order, and returns
/// them: the polylines that are not solid (a CLI file's direction 2, which
/// are lines of their own and not pieces of contours). polylines keeps the
/// contours, the input of PolylineFixing. bClosedLinesAreContours: the
/// polylines of a binary CLI file are all read as not solid (the reader does
/// not read directions there), so its closed ones are taken for contours and
/// stay. Null entries stay in polylines (the repair drops them).
TESSSHARED_API PolylineVector TakeOpenLines(PolylineVector& polylines, bool bClosedLinesAreContours);

/// Why PolylineFixing rejects a polyline that it handed back in rejected, as
/// a fixed English text: "two coinciding points", "an open piece that no
/// joining closed" or, for a closed contour, what the contour check found
/// ("self-intersections", "too few points for a ring", ...). Null for a
/// null polyline and for a contour that the check finds valid. The polyline
/// is not changed (the check runs on a copy of its points).
TESSSHARED_API const char* RejectionReason(const IPolyline* polyline);

} // namespace TVX::Mfg::AM::Shared
