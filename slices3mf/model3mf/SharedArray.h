#pragma once
// A read-only array that several owners share: every placement of one mesh
// holds the mesh's triangles and vertices through one of these, so a mesh
// placed a thousand times is held once.
#include <cstddef>
#include <memory>
#include <utility>

#include "quorv/Memory.h"

namespace TVX::Mfg::AM::Shared::_3MF {

template <class T>
class SharedArray {
public:
    /// Empty.
    SharedArray() : m_values(Empty()) {}
    /// Takes values over.
    explicit SharedArray(TVX::vector<T>&& values)
        : m_values(std::make_shared<const TVX::vector<T>>(std::move(values)))
    {
    }

    /// The values; valid while any holder of this array lives.
    const TVX::vector<T>& Values() const { return *m_values; }
    operator const TVX::vector<T>&() const { return *m_values; }
    bool empty() const { return m_values->empty(); }
    std::size_t size() const { return m_values->size(); }
    const T* data() const { return m_values->data(); }
    const T& operator[](std::size_t index) const { return (*m_values)[index]; }
    auto begin() const { return m_values->begin(); }
    auto end() const { return m_values->end(); }

private:
    /// One empty array for every holder that has none.
    static const std::shared_ptr<const TVX::vector<T>>& Empty()
    {
        static const std::shared_ptr<const TVX::vector<T>> empty = std::make_shared<const TVX::vector<T>>();
        return empty;
    }

    std::shared_ptr<const TVX::vector<T>> m_values;
};

} // namespace TVX::Mfg::AM::Shared::_3MF
