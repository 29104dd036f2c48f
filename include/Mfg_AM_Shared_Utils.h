#pragma once
// Run-time library loading and path helpers.
#include "Mfg_AM_Shared_Export.h"
#include "quorv/Loader.h"
#include "quorv/UString.h"

namespace TVX::Mfg::AM::Shared::Utils {

/// An entry point of a library loaded at run time.
typedef int (*EntryPoint)(void*);

/// directory + the platform's path separator + name; nothing is tested.
TESSSHARED_API TVX::UString ComposeFilePathName(const TVX::UString& directory, const TVX::UString& name);

/// Creates the directory unless it exists; raises 4300104
/// "Cannot create directory: %s" when that fails.
TESSSHARED_API void CreateDirectoryA(const TVX::UString& path);

/// Locates and loads libraryName and stores its entry point functionName in
/// *function. Raises 4045005 when the library or the entry point cannot be had.
TESSSHARED_API void DynamicLoadFunction(const TVX::UString& libraryName, const TVX::UString& functionName,
                                        EntryPoint* function);

/// The entry point apiName of module; raises 4045005 "Cannot find API %s."
/// when it is missing.
TESSSHARED_API EntryPoint GetAPIAddress(const TVX::UString& apiName, TVX::System::Loader::Module* module);

/// Loads the library at path; raises 4045005 "%s library could not be loaded."
/// when it cannot be loaded.
TESSSHARED_API TVX::System::Loader::Module* LoadDll(const TVX::UString& path);

} // namespace TVX::Mfg::AM::Shared::Utils
