#pragma once
// Texts from files are bytes: they reach Python as str, decoded as UTF-8
// with the bytes that are not kept as surrogates, so nothing is lost.
#include <pybind11/pybind11.h>

#include <string>

namespace TVX::Mfg::AM::Shared::Python {

inline pybind11::str TextOf(const std::string& bytes)
{
    PyObject* text = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "surrogateescape");
    if (!text) throw pybind11::error_already_set();
    return pybind11::reinterpret_steal<pybind11::str>(text);
}

} // namespace TVX::Mfg::AM::Shared::Python
