#pragma once
// Allocation of the model's objects on the platform allocator, and release
// of the lists that own them.
#include <new>
#include <utility>

namespace TVX::Mfg::AM::Shared {

/// A new T, or null when the allocator has no room: the model's factories
/// answer null rather than throw.
template <class T, class... Arguments>
T* NewOrNull(Arguments&&... arguments)
{
    try {
        return new T(std::forward<Arguments>(arguments)...);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

/// Deletes every item of an owning list and empties it.
template <class List>
void DeleteAll(List& list)
{
    for (auto* pItem : list) delete pItem;
    list.clear();
}

} // namespace TVX::Mfg::AM::Shared
