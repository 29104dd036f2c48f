// The lists change hands whole: layers, sequences and points are moved,
// never copied.
#include "Mfg_AM_Shared_ToolpathTransfer.h"

#include "toolpath/file/LayerPoints.h"
#include "toolpath/model/ToolPathSequence.h"

namespace TVX::Mfg::AM::Shared {

namespace {

/// The points were read from another file: they stay with their sequences.
void KeepPoints(const LayerList& layers)
{
    for (auto* pLayer : layers) {
        if (!pLayer) continue;
        for (auto* pSequence : pLayer->GetSequences()) {
            if (auto* pOwn = dynamic_cast<ToolPathSequence*>(pSequence)) pOwn->SetKeepsPoints(true);
        }
    }
}

template <class List>
void DeleteAll(const List& list)
{
    for (auto* pItem : list) delete pItem;
}

} // namespace

void MoveToolpath(IToolpathFile& source, IToolpathFile& target)
{
    IToolPath* pFrom = source.GetPath();
    IToolPath* pTo = target.GetPath();
    if (!pFrom || !pTo || pFrom == pTo) return;
    for (auto* pLayer : pFrom->GetLayers()) {
        if (pLayer) LoadWholeLayer(source, *pLayer);
    }

    const LayerList layers = pFrom->GetLayers();
    const ProfileList profiles = pFrom->GetProfiles();
    const MetaDataList metaData = pFrom->GetMetaData();
    pFrom->SetLayers(LayerList());
    pFrom->SetProfiles(ProfileList());
    pFrom->SetMetaData(MetaDataList());

    // The target's former lists are its own to delete: layers (with their
    // sequences) before the records they refer to.
    const LayerList formerLayers = pTo->GetLayers();
    const ProfileList formerProfiles = pTo->GetProfiles();
    const MetaDataList formerMetaData = pTo->GetMetaData();
    pTo->SetLayers(layers);
    pTo->SetProfiles(profiles);
    pTo->SetMetaData(metaData);
    pTo->SetUseMetricUnitSystem(pFrom->UseMetricUnitSystem());
    KeepPoints(layers);
    DeleteAll(formerLayers);
    DeleteAll(formerProfiles);
    DeleteAll(formerMetaData);
}

} // namespace TVX::Mfg::AM::Shared
