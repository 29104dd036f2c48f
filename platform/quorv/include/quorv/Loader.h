#pragma once
// Run-time library loading.
#include "quorv/UString.h"
#include <string>
#include <vector>

namespace TVX::System::Loader {
/// A loaded library; owned by the platform, never unloaded through it.
struct Module;
} // namespace TVX::System::Loader

namespace TVX::System::SearchServices {
/// The full path of lib<name>.so (or of name itself when it is a path or
/// already a file name) found beside the platform library or in a directory
/// of the search path; empty when not found. A name that already starts with
/// "lib" is not given a second prefix ("libtessmw" and "tessmw" both find
/// libtessmw.so).
UString LocateLibrary(const char* name, int status);
void SetSearchPath(const std::vector<std::string>& directories);
} // namespace TVX::System::SearchServices

typedef int (*LDR_EntryPoint)(void*);

/// Loads a library; raises 4045001 when it cannot be loaded (a test can make
/// it answer null instead).
TVX::System::Loader::Module* LDR_load_image(const char* path, int flags);
/// Finds an entry point; raises 4045002 when missing.
LDR_EntryPoint LDR_FindSymbol(TVX::System::Loader::Module* module, const char* name, int flags);
