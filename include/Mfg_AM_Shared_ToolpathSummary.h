#pragma once
// The figures of a laser job that a host shows before a build: counts,
// extent, marked and jump lengths and exposure times per profile, and the
// jump lengths per layer.
#include <cstdint>
#include <vector>

#include "Mfg_AM_Shared_Export.h"
#include "Mfg_AM_Shared_IToolpath.h"
#include "Mfg_AM_Shared_IToolpathFile.h"

namespace TVX::Mfg::AM::Shared {

/// What the sequences of one profile mark. Lengths are in the toolpath's
/// unit, times in seconds (speeds are per second).
struct ProfileSummary {
    /// Position in the toolpath's profile list.
    std::uint64_t index = 0;
    double speed = 0.0;
    double power = 0.0;
    /// Summed length of the vectors whose points were counted.
    double markedLength = 0.0;
    /// Summed x-y distance of the jumps to the vectors of the profile: from
    /// the end of each vector of a layer to the start of the next one, in
    /// the same sequence or the next sequence of the layer (a continuous
    /// line does not jump within itself). The jump into a layer's first
    /// vector, and those next to vectors counted without their points, are
    /// not known and not counted.
    double jumpLength = 0.0;
    /// markedLength over speed; -1.0 when the speed is not above 0, or
    /// when a sequence of the profile was counted without its points.
    double exposureTime = 0.0;
};

struct ToolpathSummary {
    std::uint64_t layers = 0;
    std::uint64_t sequences = 0;
    /// A continuous sequence of n points marks n - 1 vectors; one in vector
    /// mode marks its points in pairs (an odd last point marks nothing).
    /// A sequence whose points are not loaded counts the vectors its file
    /// gave it and no points.
    std::uint64_t vectors = 0;
    std::uint64_t points = 0;
    /// False for a toolpath without layers: zMin and zMax are then 0.
    bool bHasZ = false;
    double zMin = 0.0;
    double zMax = 0.0;
    /// False when no vector was marked: the box is then all 0.
    bool bHasBox = false;
    double xMin = 0.0;
    double yMin = 0.0;
    double xMax = 0.0;
    double yMax = 0.0;
    /// One entry per profile of the toolpath, in list order.
    std::vector<ProfileSummary> profiles;
    /// Each layer's own time (IToolPathLayer::GetTime), in layer order:
    /// -1.0 for a layer that has none, and for one that was counted without
    /// the points of some of its vectors.
    std::vector<double> layerTimes;
    /// The profiles' exposure times summed; -1.0 when some marked length
    /// has no time (no profile, or a speed not above 0) or some vectors
    /// were counted without their points.
    double exposureTime = 0.0;
    /// Each layer's summed jumps (see ProfileSummary::jumpLength, those to
    /// vectors of no listed profile included), in layer order: -1.0 for a
    /// layer counted without the points of some of its vectors.
    std::vector<double> layerJumpLengths;
    /// The layers' jump lengths summed; -1.0 when one of them is not known.
    double jumpLength = 0.0;
};

/// The summary of the points the toolpath holds now; nothing is loaded, so
/// the times of what is not loaded are not known.
TESSSHARED_API ToolpathSummary SummarizeToolpath(IToolPath& path);

/// The summary of the file's whole toolpath. Layers are taken one at a time:
/// a layer without sequences has its toolpath load them, and one that holds
/// no points has the file load them; what was loaded for a layer is
/// released again once it is counted (sequences made for it deleted,
/// points given back with their storage), so memory stays at one layer
/// whatever the job's size. A layer that held only some of its points is
/// counted as it is, its time and its profiles' times not known. Errors of
/// the loads pass to the caller.
TESSSHARED_API ToolpathSummary SummarizeToolpathFile(IToolpathFile& file);

} // namespace TVX::Mfg::AM::Shared
