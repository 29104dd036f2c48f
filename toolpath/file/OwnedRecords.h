#pragma once
// Records a reader makes and owns until it hands them to the toolpath in
// one step, so that a failed read leaves nothing half handed over.
#include <memory>
#include <vector>

#include "Mfg_AM_Shared_IToolpath.h"
#include "quorv/Memory.h"

namespace TVX::Mfg::AM::Shared {

template <class Record>
using OwnedList = std::vector<std::unique_ptr<Record>>;

/// Hands the records over: the list of plain pointers that a toolpath
/// takes, the owned list left empty.
template <class Record>
TVX::vector<Record*> Release(OwnedList<Record>& owned)
{
    TVX::vector<Record*> records;
    records.reserve(owned.size());
    for (auto& pRecord : owned) records.push_back(pRecord.release());
    owned.clear();
    return records;
}

/// Deletes the records a toolpath held before it took new ones.
template <class Record>
void DeleteFormer(const TVX::vector<Record*>& records)
{
    for (Record* pRecord : records) delete pRecord;
}

/// Gives the toolpath a reader's profiles, metadata records and layers in
/// place of those it held, which are deleted; the owned lists are left empty.
inline void HandOverRecords(IToolPath& path, OwnedList<IToolPathProfile>& profiles,
                            OwnedList<IToolPathMetaData>& metaData, OwnedList<IToolPathLayer>& layers)
{
    const ProfileList formerProfiles = path.GetProfiles();
    const MetaDataList formerMetaData = path.GetMetaData();
    const LayerList formerLayers = path.GetLayers();
    path.SetFormatFlag(true);
    path.SetProfiles(Release(profiles));
    path.SetMetaData(Release(metaData));
    path.SetLayers(Release(layers));
    DeleteFormer(formerProfiles);
    DeleteFormer(formerMetaData);
    DeleteFormer(formerLayers);
}

} // namespace TVX::Mfg::AM::Shared
