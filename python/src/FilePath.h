#pragma once
// File names from Python: str, bytes or any os.PathLike, handed to the
// library as the bytes the file system sees (os.fsencode).
#include <pybind11/pybind11.h>

#include <string>

namespace TVX::Mfg::AM::Shared::Python {

inline std::string FilePathOf(const pybind11::object& path)
{
    PyObject* encoded = nullptr;
    if (!PyUnicode_FSConverter(path.ptr(), &encoded)) throw pybind11::error_already_set();
    const auto bytes = pybind11::reinterpret_steal<pybind11::bytes>(encoded);
    return std::string(bytes);
}

/// A file name the library gives, as os.fsdecode gives it.
inline pybind11::str FilePathText(const std::string& path)
{
    PyObject* text = PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size()));
    if (!text) throw pybind11::error_already_set();
    return pybind11::reinterpret_steal<pybind11::str>(text);
}

} // namespace TVX::Mfg::AM::Shared::Python
