#include "Mfg_AM_Shared_Utils.h"
#include "foundation/DBC.h"
#include "foundation/Errors.h"

#include "quorv/Cfi.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Utils"

namespace TVX {
namespace Mfg {
namespace AM {
namespace Shared {
namespace Utils {

namespace {

const char* const kLibraryNotLoaded = "%s library could not be loaded.";
const char* const kApiNotFound = "Cannot find API %s.";

[[noreturn]] void RaiseLibraryNotLoaded(const TVX::UString& name)
{
    ERROR_note(TESSSHARED_COMPONENT, __LINE__, "Cannot load library %s\n", name.utf8_str());
    MFG_RAISE(ErrorCode::LibraryLoad, kLibraryNotLoaded, name.utf8_str());
}

[[noreturn]] void RaiseApiNotFound(const TVX::UString& name)
{
    ERROR_note(TESSSHARED_COMPONENT, __LINE__, "Cannot find API %s\n", name.utf8_str());
    MFG_RAISE(ErrorCode::LibraryLoad, kApiNotFound, name.utf8_str());
}

} // namespace

TVX::UString ComposeFilePathName(const TVX::UString& directory, const TVX::UString& name)
{
    TVX::UString path = directory;
    path.append(CFI_path_separator());
    path.append(name);
    return path;
}

void CreateDirectoryA(const TVX::UString& path)
{
    if (CFI_ask_directory_exist(path.utf8_str()) == CFI_SUCCESS) return;
    if (CFI_create_directory(path.utf8_str()) != CFI_SUCCESS) {
        MFG_RAISE(ErrorCode::DirectoryCreation, "Cannot create directory: %s", path.utf8_str());
    }
}

TVX::System::Loader::Module* LoadDll(const TVX::UString& path)
{
    TVX::System::Loader::Module* libHandle = nullptr;
    try {
        libHandle = LDR_load_image(path.utf8_str(), 0x11);
        DBC_ASSERT(libHandle);
    } catch (const std::exception& caught) {
        MFG_CAPTURE(caught).Acknowledge();
        RaiseLibraryNotLoaded(path);
    }
    if (libHandle == nullptr) RaiseLibraryNotLoaded(path);
    return libHandle;
}

EntryPoint GetAPIAddress(const TVX::UString& apiName, TVX::System::Loader::Module* module)
{
    DBC_PRECONDITION(!apiName.empty());
    EntryPoint functionAddress = nullptr;
    try {
        if (module != nullptr) functionAddress = LDR_FindSymbol(module, apiName.utf8_str(), 4);
        DBC_ASSERT(functionAddress != nullptr);
    } catch (const std::exception& caught) {
        MFG_CAPTURE(caught).Acknowledge();
        RaiseApiNotFound(apiName);
    }
    if (functionAddress == nullptr) RaiseApiNotFound(apiName);
    return functionAddress;
}

void DynamicLoadFunction(const TVX::UString& libraryName, const TVX::UString& functionName, EntryPoint* function)
{
    DBC_PRECONDITION(!libraryName.empty());
    DBC_PRECONDITION(!functionName.empty());
    const TVX::UString libName = TVX::System::SearchServices::LocateLibrary(libraryName.utf8_str(), 0);
    DBC_ASSERT(!libName.empty());
    // A library that cannot be located is named by the name asked for.
    if (libName.empty()) RaiseLibraryNotLoaded(libraryName);
    TVX::System::Loader::Module* libHandle = LoadDll(libName);
    DBC_ASSERT(libHandle != nullptr);
    const EntryPoint entry = GetAPIAddress(functionName, libHandle);
    if (function) *function = entry;
}

} // namespace Utils
} // namespace Shared
} // namespace AM
} // namespace Mfg
} // namespace TVX
