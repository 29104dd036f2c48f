#pragma once
// Records a reader makes and owns until it hands them to the toolpath in
// one step, so that a failed read leaves nothing half handed over.
#include <memory>
#include <vector>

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

} // namespace TVX::Mfg::AM::Shared
