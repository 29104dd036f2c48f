// Sums a toolpath's vectors layer by layer; no second copy of any point.
#include "Mfg_AM_Shared_ToolpathSummary.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "toolpath/file/LayerPoints.h"

namespace TVX::Mfg::AM::Shared {

namespace {

double Distance(const TVX::Math::Point3& a, const TVX::Math::Point3& b)
{
    return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
}

double DistanceXY(const TVX::Math::Point3& a, const TVX::Math::Point3& b) { return std::hypot(b.x - a.x, b.y - a.y); }

/// What one sequence marks and where, with the jumps to its vectors.
struct SequenceFigures {
    std::uint64_t vectors = 0;
    double markedLength = 0.0;
    double jumpLength = 0.0;
};

/// The jumps of one layer so far: from each vector's end to the next
/// vector's start, across its sequences.
struct LayerJumps {
    /// Where the last vector ended, if bHasEnd: not before the layer's
    /// first vector, nor after vectors counted without their points.
    bool bHasEnd = false;
    TVX::Math::Point3 lastEnd;
    double length = 0.0;
    bool bKnown = true;
};

class SummaryBuilder {
public:
    explicit SummaryBuilder(IToolPath& path) : m_path(path)
    {
        for (std::uint64_t n = 0; n < path.GetProfiles().size(); ++n) {
            ProfileSummary entry;
            entry.index = n;
            if (const IToolPathProfile* pProfile = path.GetProfiles()[n]) {
                entry.speed = pProfile->GetSpeed();
                entry.power = pProfile->GetLaserPower();
            }
            m_summary.profiles.push_back(entry);
        }
        m_unseenProfiles.assign(m_summary.profiles.size(), false);
    }

    void AddLayer(IToolPathLayer& layer)
    {
        ++m_summary.layers;
        AddZ(layer.GetZ());
        LayerJumps jumps;
        for (auto* pSequence : layer.GetSequences()) {
            if (pSequence) AddSequence(*pSequence, jumps);
        }
        // A layer's time counts every vector of it, or it is not known.
        const double time = HasPointsOnDisk(layer) ? -1.0 : layer.GetTime();
        m_summary.layerTimes.push_back(time >= 0.0 ? time : -1.0);
        m_summary.layerJumpLengths.push_back(jumps.bKnown ? jumps.length : -1.0);
        m_bJumpsKnown = m_bJumpsKnown && jumps.bKnown;
        m_summary.jumpLength += jumps.length;
    }

    ToolpathSummary Finish()
    {
        double total = 0.0;
        bool bTimeKnown = !m_bUntimedLength;
        for (std::size_t n = 0; n < m_summary.profiles.size(); ++n) {
            ProfileSummary& entry = m_summary.profiles[n];
            const bool bAllSeen = !m_unseenProfiles[n];
            entry.exposureTime = entry.speed > 0.0 && bAllSeen ? entry.markedLength / entry.speed : -1.0;
            if (!bAllSeen) {
                bTimeKnown = false;
            } else if (entry.exposureTime >= 0.0) {
                total += entry.exposureTime;
            } else if (entry.markedLength > 0.0) {
                bTimeKnown = false;
            }
        }
        m_summary.exposureTime = bTimeKnown ? total : -1.0;
        if (!m_bJumpsKnown) m_summary.jumpLength = -1.0;
        return std::move(m_summary);
    }

private:
    void AddZ(double z)
    {
        m_summary.zMin = m_summary.bHasZ ? std::min(m_summary.zMin, z) : z;
        m_summary.zMax = m_summary.bHasZ ? std::max(m_summary.zMax, z) : z;
        m_summary.bHasZ = true;
    }

    void AddToBox(const TVX::Math::Point3& point)
    {
        ToolpathSummary& s = m_summary;
        s.xMin = s.bHasBox ? std::min(s.xMin, point.x) : point.x;
        s.yMin = s.bHasBox ? std::min(s.yMin, point.y) : point.y;
        s.xMax = s.bHasBox ? std::max(s.xMax, point.x) : point.x;
        s.yMax = s.bHasBox ? std::max(s.yMax, point.y) : point.y;
        s.bHasBox = true;
    }

    /// Counts the vector and the jump to it from where the layer's last
    /// vector ended.
    void AddVector(SequenceFigures& figures, LayerJumps& jumps, const TVX::Math::Point3& start,
                   const TVX::Math::Point3& end)
    {
        ++figures.vectors;
        figures.markedLength += Distance(start, end);
        if (jumps.bHasEnd) {
            const double jump = DistanceXY(jumps.lastEnd, start);
            figures.jumpLength += jump;
            jumps.length += jump;
        }
        jumps.bHasEnd = true;
        jumps.lastEnd = end;
        AddToBox(start);
        AddToBox(end);
    }

    SequenceFigures WalkPoints(IToolPathSequence& sequence, LayerJumps& jumps)
    {
        SequenceFigures figures;
        const std::uint64_t nPoints = sequence.GetNumber3DPoints();
        const std::uint64_t step = sequence.IsVectorMode() ? 2 : 1;
        for (std::uint64_t n = 1; n < nPoints; n += step) {
            AddVector(figures, jumps, *sequence.GetPoint(n - 1), *sequence.GetPoint(n));
        }
        return figures;
    }

    /// The profile's position in the summary, if the toolpath lists it.
    std::optional<std::size_t> ProfilePosition(IToolPathSequence& sequence)
    {
        std::uint64_t nProfile = 0;
        IToolPathProfile* pProfile = sequence.GetProfile();
        if (pProfile && m_path.GetProfileIndex(pProfile, nProfile) && nProfile < m_summary.profiles.size()) {
            return static_cast<std::size_t>(nProfile);
        }
        return std::nullopt;
    }

    void AddSequence(IToolPathSequence& sequence, LayerJumps& jumps)
    {
        ++m_summary.sequences;
        if (!sequence.IsLoaded3DPoints()) {
            m_summary.vectors += sequence.GetNumberVectors();
            // Vectors whose length was not seen: their profile's time is not
            // known, nor are the layer's jumps to them and from them.
            if (sequence.GetNumberVectors() == 0) return;
            jumps.bHasEnd = false;
            jumps.bKnown = false;
            if (const std::optional<std::size_t> nProfile = ProfilePosition(sequence)) {
                m_unseenProfiles[*nProfile] = true;
            } else {
                m_bUntimedLength = true;
            }
            return;
        }
        m_summary.points += sequence.GetNumber3DPoints();
        const SequenceFigures figures = WalkPoints(sequence, jumps);
        m_summary.vectors += figures.vectors;
        if (const std::optional<std::size_t> nProfile = ProfilePosition(sequence)) {
            m_summary.profiles[*nProfile].markedLength += figures.markedLength;
            m_summary.profiles[*nProfile].jumpLength += figures.jumpLength;
        } else if (figures.markedLength > 0.0) {
            m_bUntimedLength = true;
        }
    }

    IToolPath& m_path;
    ToolpathSummary m_summary;
    /// Per profile: a sequence of it was counted without its points.
    std::vector<bool> m_unseenProfiles;
    bool m_bUntimedLength = false;
    bool m_bJumpsKnown = true;
};

} // namespace

ToolpathSummary SummarizeToolpath(IToolPath& path)
{
    SummaryBuilder builder(path);
    for (auto* pLayer : path.GetLayers()) {
        if (pLayer) builder.AddLayer(*pLayer);
    }
    return builder.Finish();
}

ToolpathSummary SummarizeToolpathFile(IToolpathFile& file)
{
    IToolPath& path = *file.GetPath();
    SummaryBuilder builder(path);
    for (auto* pLayer : path.GetLayers()) {
        if (!pLayer) continue;
        const LayerLoadedInScope loaded(file, *pLayer);
        builder.AddLayer(*pLayer);
    }
    return builder.Finish();
}

} // namespace TVX::Mfg::AM::Shared
