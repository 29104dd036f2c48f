// Merging the layers of another toolpath into this one.
#include "toolpath/model/ToolPath.h"

#include <algorithm>
#include <limits>
#include <map>
#include <new>
#include <vector>

#include "foundation/DBC.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Toolpath"

namespace TVX::Mfg::AM::Shared {

/// Maps the metadata records of incoming toolpaths onto this toolpath's
/// list, so that every moved sequence keeps its kind.
class MetaDataRemap {
public:
    // Only a reference is kept, so each record appended here lands directly in the toolpath's own
    // list, which must outlive this object.
    explicit MetaDataRemap(MetaDataList& target) : m_target(target) {}

    /// Puts the "hatching" record first when this toolpath had none, so its
    /// own sequences (hatching by default) stay hatching.
    void PrepareTarget(const LayerList& ownLayers)
    {
        // A list that already has records is left alone, because the toolpath's own sequences
        // index into it. For an empty list the new record takes index 0, and the loop points the
        // toolpath's own sequences there.
        if (!m_target.empty()) return;
        m_target.push_back(NewRecord({kHatching}));
        for (auto* pLayer : ownLayers) {
            if (!pLayer) continue;
            for (auto* pSequence : pLayer->GetSequences()) {
                if (auto* pOwn = dynamic_cast<ToolPathSequence*>(pSequence)) pOwn->SetMetaDataIndex(0);
            }
        }
    }

    /// The index here for the sequence's record in pSource.
    std::uint64_t Map(const ToolPathSequence& sequence, IToolPath* pSource)
    {
        // A source without records treats its sequences as hatching (see IsHatching), so they get
        // the hatching record here, whatever index they carried.
        if (!pSource || pSource->GetMetaData().empty()) return IndexOf({kHatching});
        const MetaDataList& source = pSource->GetMetaData();
        // The largest 64-bit value lies beyond the end of the list, so IsOfType answers false for
        // every type string.
        const std::uint64_t nIndex = sequence.GetMetaDataIndex();
        // A sequence that named no record keeps naming none.
        if (nIndex >= source.size() || !source[nIndex]) return std::numeric_limits<std::uint64_t>::max();
        IToolPathMetaData* pRecord = source[nIndex];
        // The cache is keyed by the record's address, so sequences sharing a source record skip
        // the search. Two source records with equal type strings still end on one index, because
        // IndexOf compares contents.
        const auto known = m_known.find(pRecord);
        if (known != m_known.end()) return known->second;
        const std::uint64_t nMapped = IndexOf(pRecord->GetTypeStrings());
        m_known.emplace(pRecord, nMapped);
        return nMapped;
    }

private:
    static IToolPathMetaData* NewRecord(const TypeStrings& typeStrings)
    {
        IToolPathMetaData* pRecord = CreateToolPathMetaData();
        if (!pRecord) throw std::bad_alloc();
        for (const auto& typeString : typeStrings) pRecord->AddTypeString(typeString);
        return pRecord;
    }

    // Finds a record with exactly the same strings in the same order, or appends one. With
    // {"hatching"}, {"border"} in the target, {"border"} gives 1 and {"border", "faceup"} is
    // appended as 2. Appending leaves the indices handed out earlier valid.
    std::uint64_t IndexOf(const TypeStrings& typeStrings)
    {
        for (std::size_t nIndex = 0; nIndex < m_target.size(); ++nIndex) {
            if (m_target[nIndex] && m_target[nIndex]->GetTypeStrings() == typeStrings) return nIndex;
        }
        m_target.push_back(NewRecord(typeStrings));
        return m_target.size() - 1;
    }

    MetaDataList& m_target;
    std::map<const IToolPathMetaData*, std::uint64_t> m_known;
};

// One planned replacement: nIncoming is a slot in the incoming list, nPosition a slot in this
// toolpath's layers. Slots stay meaningful while MoveLayer exchanges the pointers in them.
struct ToolPath::PlannedMove {
    std::size_t nIncoming;
    std::size_t nPosition;
};

namespace {

bool SourcesHaveMetaData(const LayerList& incoming)
{
    return std::any_of(incoming.begin(), incoming.end(), [](IToolPathLayer* pLayer) {
        IToolPath* pSource = PathOfLayer(pLayer);
        return pSource && !pSource->GetMetaData().empty();
    });
}

} // namespace

// Fills a layer through the toolpath it came from: first its sequences through that toolpath's
// reader, then points still missing through its file. Sources that are not a ToolPath are left as
// they are.
void ToolPath::LoadIncoming(IToolPathLayer* pLayer)
{
    auto* pSource = dynamic_cast<ToolPath*>(PathOfLayer(pLayer));
    if (!pSource) return;
    if (pLayer->GetSequences().empty() && pSource->GetReader()) pSource->Load3DPoints(pLayer);
    auto* pLayerImpl = dynamic_cast<ToolPathLayer*>(pLayer);
    const bool bNeedsPoints = pLayerImpl ? !pLayerImpl->IsCompletelyLoaded() : !pLayer->IsLoaded3DPoints();
    if (bNeedsPoints && pSource->GetFile()) pSource->GetFile()->Load3DPoints(pLayer);
}

// Gives the sequence an index into this toolpath's profiles, reusing a matching profile or adding
// a copy, so the source keeps its own. It must run while the layer still belongs to its source,
// because GetProfile resolves the old index through the layer's path.
void ToolPath::RemapProfile(ToolPathSequence& sequence)
{
    IToolPathProfile* pProfile = sequence.GetProfile();
    if (!pProfile) return;
    std::uint64_t nIndex = 0;
    IToolPathProfile* pFound = FindProfile(pProfile);
    if (!pFound || !GetProfileIndex(pFound, nIndex)) {
        IToolPathProfile* pCopy = CreateToolPathProfile();
        if (!pCopy) throw std::bad_alloc();
        pCopy->SetSpeed(pProfile->GetSpeed());
        pCopy->SetLaserPower(pProfile->GetLaserPower());
        pCopy->SetDiameter(pProfile->GetDiameter());
        AddProfile(pCopy);
        // Taking the last index relies on AddProfile having appended the copy.
        nIndex = m_profiles.size() - 1;
    }
    sequence.SetProfileIndex(nIndex);
}

void ToolPath::MoveLayer(const PlannedMove& move, MetaDataRemap& metaData, LayerList& vecLayers, bool bRemapMetaData)
{
    IToolPathLayer* pIncoming = vecLayers[move.nIncoming];
    IToolPath* pSource = PathOfLayer(pIncoming);
    for (auto* pSequence : pIncoming->GetSequences()) {
        auto* pOwn = dynamic_cast<ToolPathSequence*>(pSequence);
        if (!pOwn) continue;
        RemapProfile(*pOwn);
        if (bRemapMetaData) pOwn->SetMetaDataIndex(metaData.Map(*pOwn, pSource));
        pOwn->SetKeepsPoints(true);
    }
    // The path changes only after the loop above, which looks up profiles and metadata in the
    // source toolpath.
    pIncoming->SetPath(this);
    IToolPathLayer* pFound = m_vecLayers[move.nPosition];
    const std::uint64_t layerIndex = pFound->GetIndex();
    DBC_ASSERT(layerIndex > 0);
    // Layer indices count from 1, so position 4 becomes index 5. Index and thickness follow the
    // replaced layer's place in this stack, and the thickness must be read before that layer is
    // deleted.
    pIncoming->SetIndex(move.nPosition + 1);
    pIncoming->SetThickness(pFound->GetThickness());
    // If two incoming layers were planned for the same position, the later one replaces and
    // deletes the earlier one here.
    delete pFound;
    m_vecLayers[move.nPosition] = pIncoming;
    // Emptying the slot marks the change of owner: the cleanup in MergeLayers must not delete a
    // layer that now belongs to this toolpath.
    vecLayers[move.nIncoming] = nullptr;
    pIncoming->GetBox();
}

// Every incoming layer that will move is loaded (sequences and points, from
// its own file) before anything changes, so a failed read leaves both
// toolpaths as they were. Moved sequences keep their points for good: their
// file positions belong to the other file.
void ToolPath::MergeLayers(LayerList& vecLayers)
{
    if (&vecLayers == &m_vecLayers) return;

    // This toolpath's layers do not change while the moves are planned: one
    // index serves every incoming layer.
    const LayerHeightIndex heights(m_vecLayers);
    std::vector<PlannedMove> moves;
    for (std::size_t nIncoming = 0; nIncoming < vecLayers.size(); ++nIncoming) {
        IToolPathLayer* pIncoming = vecLayers[nIncoming];
        if (!pIncoming || PathOfLayer(pIncoming) == this) continue;
        const auto nPosition = heights.Find(m_vecLayers, pIncoming->GetZ());
        if (!nPosition) continue;
        LoadIncoming(pIncoming);
        if (pIncoming->GetSequences().empty()) continue;
        moves.push_back({nIncoming, *nPosition});
    }

    LayerList moving;
    for (const auto& move : moves) moving.push_back(vecLayers[move.nIncoming]);
    const bool bRemapMetaData = !m_metaData.empty() || SourcesHaveMetaData(moving);
    MetaDataRemap metaData(m_metaData);
    if (bRemapMetaData && !moves.empty()) metaData.PrepareTarget(m_vecLayers);
    for (const auto& move : moves) MoveLayer(move, metaData, vecLayers, bRemapMetaData);
    if (!moves.empty()) ForgetHeightIndex();

    for (auto* pLeft : vecLayers) {
        if (PathOfLayer(pLeft) != this) delete pLeft;
    }
    vecLayers.clear();
    DBC_POSTCONDITION(vecLayers.empty());
}

} // namespace TVX::Mfg::AM::Shared
