#pragma once
// A layer part read once: the shape of each of its segments and all their
// points in one block, from which every layer naming the part gets its
// sequences and their points without reading the part again.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Mfg_AM_Shared_IToolpath.h"
#include "quorv/ZipFile.h"
#include "toolpath/file/OwnedRecords.h"
#include "toolpath/tp3mfx/LayerPart.h"

namespace TVX::Mfg::AM::Shared::Tp3mfx {

struct SegmentShape {
    std::size_t nProfile = 0;
    std::size_t nMetaData = 0;
    bool bContinuous = false;
    std::uint64_t nVectors = 0;
    /// Its points in the block: [first, first + count).
    std::size_t first = 0;
    std::size_t count = 0;
};

/// Segments one after the other of one part (a build item's UUID).
struct PartRun {
    std::uint64_t nSegments = 0;
    std::string uuid;
};

struct LayerSegments {
    std::vector<SegmentShape> shapes;
    /// The part of each shape in turn.
    std::vector<PartRun> partRuns;
    /// x and y in toolpath units; each layer's points take the layer's height.
    PointVector points;
    /// The segments whose laser assignment was dropped, by laser; listed as
    /// dropped once a layer is given them.
    std::map<std::int64_t, std::uint64_t> droppedLasers;
    /// What the part holds that the toolpath cannot.
    NotCarried notCarried;
};

/// Reads the part into segments, replacing what they held (their storage is
/// reused). Raises what ReadLayerPart raises, segments then left empty.
void ReadSegments(const TVX::System::CFI::ZipFile& package, const TVX::System::CFI::ZipFile::Entry& entry,
                  const std::string& partName, const LayerContext& context, LayerSegments& segments);

/// New sequences of layer, one per shape; with pPoints (the block the shapes
/// index) each gets its points at the layer's height.
OwnedList<IToolPathSequence> MakeSequences(const std::vector<SegmentShape>& shapes, const PointVector* pPoints,
                                           IToolPathLayer& layer);

/// The layer's own sequences that lack their points, matched one by one
/// with the shapes (null for a sequence that holds or keeps its points).
/// Raises 4300113 when the layer's sequences are not the part's segments.
std::vector<IToolPathSequence*> SequencesLackingPoints(const std::vector<SegmentShape>& shapes, IToolPathLayer& layer);

/// Gives each listed sequence its segment's points from the block, at the
/// layer's height; when that fails, the sequences this call gave points
/// lose them again.
void GivePoints(const LayerSegments& segments, const std::vector<IToolPathSequence*>& lacking);

/// The points each listed sequence is to get, at its layer's height, held
/// aside until they are handed over with HandPointsOver.
std::vector<PointVector> PointsAside(const LayerSegments& segments, const std::vector<IToolPathSequence*>& lacking);
/// Gives each listed sequence the points held aside for it, adding it to
/// given, so that the caller can take the points back from every sequence
/// it gave some when a later one fails.
void HandPointsOver(const std::vector<IToolPathSequence*>& lacking, std::vector<PointVector>& points,
                    std::vector<IToolPathSequence*>& given);

} // namespace TVX::Mfg::AM::Shared::Tp3mfx
