// The entry point of the 3MF library: lib3MF's own model factory, which the
// Debian build of lib3MF contains but does not export under this name.
#include "Model/COM/NMR_COMInterface_ModelFactory.h"

/// A new model factory in *ppFactory, owned by the caller, who deletes it.
/// 0 on success; lib3MF's pointer error for a null argument, its generic
/// failure when the factory cannot be made.
extern "C" int NMRCreateModelFactory(NMR::ILib3MFModelFactory** ppFactory)
{
    if (!ppFactory) return static_cast<int>(LIB3MF_POINTER);
    *ppFactory = nullptr;
    try {
        *ppFactory = new CCOMObject<NMR::CCOMModelFactory>();
    } catch (...) {
        return static_cast<int>(LIB3MF_FAIL);
    }
    return 0;
}
