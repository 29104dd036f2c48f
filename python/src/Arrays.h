#pragma once
// Read-only NumPy arrays over storage the library holds: no copy, and the
// array's base keeps the storage's owner alive for as long as the array
// (or a view of it) lives.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <memory>
#include <utility>

namespace TVX::Mfg::AM::Shared::Python {

namespace py = pybind11;

/// Shares ownership of whatever holds the storage an array refers to.
using Owner = std::shared_ptr<const void>;

/// A capsule that holds one more reference to owner.
inline py::capsule OwnerCapsule(Owner owner)
{
    return py::capsule(new Owner(std::move(owner)), [](void* pOwner) { delete static_cast<Owner*>(pOwner); });
}

inline void MakeReadOnly(py::array& array)
{
    py::detail::array_proxy(array.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
}

/// A read-only C-ordered array of shape over data, which base (a Python
/// object that keeps the storage alive) becomes the base of. Empty when
/// data is null.
template <class T, std::size_t N>
py::array ViewOf(const T* data, const std::array<py::ssize_t, N>& shape, py::handle base)
{
    std::array<py::ssize_t, N> strides;
    py::ssize_t stride = sizeof(T);
    for (std::size_t n = N; n-- > 0;) {
        strides[n] = stride;
        stride *= shape[n];
    }
    static const T none{};
    const bool empty = data == nullptr || stride == 0;
    std::array<py::ssize_t, N> usedShape = shape;
    if (empty) usedShape[0] = 0;
    py::array array(py::dtype::of<T>(), usedShape, strides, empty ? &none : data, base);
    MakeReadOnly(array);
    return array;
}

/// The same, with a capsule that shares the ownership of owner as base.
template <class T, std::size_t N>
py::array ViewOf(const T* data, const std::array<py::ssize_t, N>& shape, Owner owner)
{
    return ViewOf(data, shape, py::handle(OwnerCapsule(std::move(owner))));
}

/// A read-only array that takes the vector over (no copy).
template <class Vector, std::size_t N>
py::array ArrayTakingOver(Vector&& values, const std::array<py::ssize_t, N>& shape)
{
    auto pValues = std::make_shared<std::decay_t<Vector>>(std::forward<Vector>(values));
    return ViewOf(pValues->data(), shape, pValues);
}

} // namespace TVX::Mfg::AM::Shared::Python
