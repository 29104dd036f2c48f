#pragma once
// The binding of each area of the library, one source each; Module.cpp
// calls them in this order.
#include <pybind11/pybind11.h>

namespace TVX::Mfg::AM::Shared::Python {

namespace py = pybind11;

/// read_toolpath, write_wza, build and the toolpath's classes.
void BindToolpath(py::module_& module);
/// read_cli and the slice classes, with a layer's repair.
void BindCli(py::module_& module);
/// read_3mf and the build model's classes.
void BindModel3mf(py::module_& module);

} // namespace TVX::Mfg::AM::Shared::Python
