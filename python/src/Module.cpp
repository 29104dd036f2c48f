// The extension module tessshared._tessshared; the package's __init__
// exports its names.
#include <pybind11/pybind11.h>

#include "Bindings.h"
#include "LibraryCall.h"

PYBIND11_MODULE(_tessshared, module)
{
    namespace Python = TVX::Mfg::AM::Shared::Python;
    module.doc() = "Toolpaths, slices and 3MF build models of libtessshared, with NumPy arrays of their points.";
    Python::RegisterErrors(module);
    Python::BindToolpath(module);
    Python::BindCli(module);
    Python::BindModel3mf(module);
}
