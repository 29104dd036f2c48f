/*
 * Turns one layer part into a flat block of points plus one index range per segment, and builds or
 * refills a layer's sequences from that block. ReadSegments fills the block at height 0, and the
 * height comes in only when points are copied out, so layers at different heights can share one
 * reading. MakeSequences creates sequences for a layer; for a layer that has them already,
 * SequencesLackingPoints yields a list that runs parallel to the shapes, with null for entries to
 * skip. That list goes either to GivePoints or to PointsAside followed by HandPointsOver.
 */
#include "toolpath/tp3mfx/LayerSegments.h"

#include "foundation/Errors.h"
#include "toolpath/model/ToolPathSequence.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Toolpath3MFX"

namespace TVX::Mfg::AM::Shared::Tp3mfx {

namespace {

using TVX::System::CFI::ZipFile;

/// Appends every segment to the block, its points after those before it.
class SegmentRecorder : public SegmentSink {
public:
    explicit SegmentRecorder(LayerSegments& segments) : m_segments(segments) {}
    bool WantsPoints() const override { return true; }
    void Segment(std::size_t nProfile, std::size_t nMetaData, bool bContinuous, std::uint64_t nVectors,
                 PointVector& points) override
    {
        PointVector& block = m_segments.points;
        // The range is recorded before the points are appended, while block.size() is still the
        // index of the segment's first point: with 3 points in the block, a segment of 4 gets
        // first 3 and count 4, and the next one starts at 7.
        m_segments.shapes.push_back({nProfile, nMetaData, bContinuous, nVectors, block.size(), points.size()});
        block.insert(block.end(), points.begin(), points.end());
    }
    void SegmentPart(const std::string& uuid) override
    {
        std::vector<PartRun>& runs = m_segments.partRuns;
        // Only neighbours share a run: parts A, A, B, A give the runs 2 of A, 1 of B and 1 of A,
        // which keeps the order of the shapes.
        if (runs.empty() || runs.back().uuid != uuid) runs.push_back({0, uuid});
        ++runs.back().nSegments;
    }

private:
    LayerSegments& m_segments;
};

/// Fills a sequence's storage with the shape's points at height z.
void CopyPoints(const PointVector& block, const SegmentShape& shape, PointVector& storage, double z)
{
    for (std::size_t n = shape.first; n < shape.first + shape.count; ++n) {
        storage.emplace_back(block[n].x, block[n].y, z);
    }
}

ToolPathSequence& Own(IToolPathSequence* pSequence)
{
    // The cast is unchecked, so the list must come from SequencesLackingPoints, which admits a
    // pointer only after a dynamic_cast.
    return static_cast<ToolPathSequence&>(*pSequence);
}

[[noreturn]] void RaiseMismatch(const IToolPathLayer& layer)
{
    MFG_RAISE(ErrorCode::Failed, "Cannot read layer %llu: its part no longer holds the layer's sequences",
              static_cast<unsigned long long>(layer.GetIndex()));
}

} // namespace

void ReadSegments(const ZipFile& package, const ZipFile::Entry& entry, const std::string& partName,
                  const LayerContext& context, LayerSegments& segments)
{
    segments.shapes.clear();
    segments.partRuns.clear();
    segments.points.clear();
    segments.droppedLasers.clear();
    segments.notCarried.Clear();
    SegmentRecorder recorder(segments);
    try {
        ReadLayerPart(package, entry, partName, context, 0.0, recorder, segments.droppedLasers, segments.notCarried);
    } catch (...) {
        // The reading may fail after some segments were recorded, and those would pass for a
        // complete, shorter part.
        segments.shapes.clear();
        segments.partRuns.clear();
        segments.points.clear();
        segments.droppedLasers.clear();
        segments.notCarried.Clear();
        throw;
    }
}

OwnedList<IToolPathSequence> MakeSequences(const std::vector<SegmentShape>& shapes, const PointVector* pPoints,
                                           IToolPathLayer& layer)
{
    OwnedList<IToolPathSequence> sequences;
    sequences.reserve(shapes.size());
    for (const SegmentShape& shape : shapes) {
        auto pSequence = std::make_unique<ToolPathSequence>();
        pSequence->SetData(shape.nMetaData, shape.nProfile, sequences.size(), shape.nVectors);
        pSequence->SetVectorMode(!shape.bContinuous);
        if (pPoints) {
            pSequence->SetLayer(&layer);
            pSequence->LoadPoints(shape.count, shape.bContinuous, [&](PointVector& storage, double z) {
                CopyPoints(*pPoints, shape, storage, z);
            });
        }
        sequences.push_back(std::move(pSequence));
    }
    return sequences;
}

std::vector<IToolPathSequence*> SequencesLackingPoints(const std::vector<SegmentShape>& shapes, IToolPathLayer& layer)
{
    const SequenceList& sequences = layer.GetSequences();
    if (sequences.size() != shapes.size()) RaiseMismatch(layer);
    std::vector<IToolPathSequence*> lacking(sequences.size(), nullptr);
    for (std::size_t n = 0; n < sequences.size(); ++n) {
        auto* pSequence = dynamic_cast<ToolPathSequence*>(sequences[n]);
        const SegmentShape& shape = shapes[n];
        // Vector mode is the opposite of continuous, so equal flags mean a mismatch.
        if (!pSequence || pSequence->GetNumberVectors() != shape.nVectors || pSequence->IsVectorMode() == shape.bContinuous) {
            RaiseMismatch(layer);
        }
        if (pSequence->GetNumber3DPoints() == 0 && !pSequence->KeepsPoints()) lacking[n] = pSequence;
    }
    return lacking;
}

void GivePoints(const LayerSegments& segments, const std::vector<IToolPathSequence*>& lacking)
{
    std::size_t n = 0;
    try {
        for (; n < lacking.size(); ++n) {
            if (!lacking[n]) continue;
            const SegmentShape& shape = segments.shapes[n];
            Own(lacking[n]).LoadPoints(shape.count, shape.bContinuous, [&](PointVector& storage, double z) {
                CopyPoints(segments.points, shape, storage, z);
            });
        }
    } catch (...) {
        // Entry n is the one that failed, so only those before it are released: after a failure at
        // 3, the listed ones among 0 to 2.
        for (std::size_t k = 0; k < n; ++k) {
            if (lacking[k]) Own(lacking[k]).ReleasePoints();
        }
        throw;
    }
}

std::vector<PointVector> PointsAside(const LayerSegments& segments, const std::vector<IToolPathSequence*>& lacking)
{
    std::vector<PointVector> aside(lacking.size());
    for (std::size_t n = 0; n < lacking.size(); ++n) {
        if (!lacking[n]) continue;
        const SegmentShape& shape = segments.shapes[n];
        aside[n].reserve(shape.count);
        CopyPoints(segments.points, shape, aside[n], lacking[n]->GetLayer()->GetZ());
    }
    return aside;
}

void HandPointsOver(const std::vector<IToolPathSequence*>& lacking, std::vector<PointVector>& points,
                    std::vector<IToolPathSequence*>& given)
{
    for (std::size_t n = 0; n < lacking.size(); ++n) {
        if (!lacking[n]) continue;
        PointVector& aside = points[n];
        const bool bContinuous = !lacking[n]->IsVectorMode();
        // Listed before the loading, so a sequence is in given even when its own loading fails,
        // and a failing push_back leaves no sequence with points the caller does not know of.
        given.push_back(lacking[n]);
        Own(lacking[n]).LoadPoints(aside.size(), bContinuous, [&aside](PointVector& storage, double) { storage.swap(aside); });
    }
}

} // namespace TVX::Mfg::AM::Shared::Tp3mfx
