#pragma once
// One layer part of a planar toolpath, streamed into sequences: a hatch
// segment becomes a sequence of vector pairs, a polyline a continuous one,
// and a loop a continuous one that returns to its first point.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "Mfg_AM_Shared_IToolpath.h"
#include "quorv/ZipFile.h"
#include "toolpath/tp3mfx/NotCarried.h"

namespace TVX::Mfg::AM::Shared::Tp3mfx {

class LaserUse;

/// What a layer part's references and coordinates resolve against.
struct LayerContext {
    /// The toolpath's profile positions by profile UUID.
    const std::unordered_map<std::string, std::size_t>* pProfileByUuid = nullptr;
    /// Toolpath units per device unit.
    double scale = 1.0;
    /// The lasers segments resolve against, refused or dropped as it
    /// decides; null: laser attributes are not looked at.
    LaserUse* pLasers = nullptr;
    /// The kinds the toolpath declares in the library's own namespace; a
    /// segment names one by position from 1 and is of none (metadata
    /// position nKinds) without it. false: a segment is of its profile's
    /// kind, the toolpath's metadata being one record per profile.
    bool bKinds = false;
    std::size_t nKinds = 0;
};

/// Receives one sequence per segment, in document order.
class SegmentSink {
public:
    virtual ~SegmentSink() = default;
    /// false: only the vector counts are wanted, and no points are made.
    virtual bool WantsPoints() const = 0;
    /// One segment: its profile and metadata positions, layout and vectors,
    /// and with WantsPoints its points at the layer's height, to take over.
    virtual void Segment(std::size_t nProfile, std::size_t nMetaData, bool bContinuous, std::uint64_t nVectors,
                         PointVector& points) = 0;
    /// The UUID the part of the segment that follows declares, as written;
    /// empty for a part declared without one.
    virtual void SegmentPart(const std::string& /*uuid*/) {}
};

/// Reads the part at height z. Raises 4300113 "Cannot read <part>, line N:
/// ..." for a segment of a type other than hatch, polyline and loop, a
/// profile or part id the layer does not declare, a profile UUID the
/// toolpath does not declare, coordinates that are not integers or come to
/// no finite single-precision value at the scale, a kind the toolpath does
/// not declare, segments with fewer
/// points than their type needs, a laserindex or lasersync naming no
/// declared laser or sync group, and a segment on a laser other than the
/// default unless the lasers are ignored; then the segments' laser
/// assignment is dropped and counted, by laser, in droppedLasers (which the
/// reading fills only once the part is read whole). What the part holds
/// that the toolpath cannot is counted in notCarried, filled the same way.
void ReadLayerPart(const TVX::System::CFI::ZipFile& package, const TVX::System::CFI::ZipFile::Entry& entry,
                   const std::string& partName, const LayerContext& context, double z, SegmentSink& sink,
                   std::map<std::int64_t, std::uint64_t>& droppedLasers, NotCarried& notCarried);

} // namespace TVX::Mfg::AM::Shared::Tp3mfx
