/*
 * Joins paths, creates directories and resolves functions from libraries loaded at run time. A
 * dynamic load goes in three steps, each needing the one before: locate the library, load its
 * image, look up the symbol. Failures of the load and lookup steps end in one shared raise helper,
 * so they carry the same error code and differ only in their text.
 */
#include "Mfg_AM_Shared_Utils.h"
#include "foundation/DBC.h"
#include "foundation/Errors.h"

#include "quorv/Cfi.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_Utils"

namespace TVX::Mfg::AM::Shared::Utils {

namespace {

const char* const kLibraryNotLoaded = "%s library could not be loaded.";
const char* const kApiNotFound = "Cannot find API %s.";

/// Notes, then raises 4045005 for name; in place of captured when the
/// loader raised, so the handler's record travels with the new error.
[[noreturn]] void RaiseLoadFailure(const char* noteFormat, const char* format, const TVX::UString& name,
                                   const TVX::Error::Exception* captured = nullptr)
{
    // Both formats must hold exactly one %s, since the name is the only argument passed to them.
    ERROR_note(TESSSHARED_COMPONENT, __LINE__, noteFormat, name.utf8_str());
    if (captured) MFG_RAISE_IN_PLACE_OF(*captured, ErrorCode::LibraryLoad, format, name.utf8_str());
    MFG_RAISE(ErrorCode::LibraryLoad, format, name.utf8_str());
}

[[noreturn]] void RaiseLibraryNotLoaded(const TVX::UString& name, const TVX::Error::Exception* captured = nullptr)
{
    RaiseLoadFailure("Cannot load library %s\n", kLibraryNotLoaded, name, captured);
}

[[noreturn]] void RaiseApiNotFound(const TVX::UString& name, const TVX::Error::Exception* captured = nullptr)
{
    RaiseLoadFailure("Cannot find API %s\n", kApiNotFound, name, captured);
}

} // namespace

TVX::UString ComposeFilePathName(const TVX::UString& directory, const TVX::UString& name)
{
    TVX::UString path = directory;
    // The separator is added whatever the parts hold: "out" and "a.cli" give "out", separator,
    // "a.cli", and an empty directory gives a path that starts with the separator.
    path.append(CFI_path_separator());
    path.append(name);
    return path;
}

void CreateDirectoryA(const TVX::UString& path)
{
    // Any result other than CFI_SUCCESS, not just a missing directory, goes on to the creation
    // attempt.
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
        TVX::Error::Exception error = MFG_CAPTURE(caught);
        error.Acknowledge();
        RaiseLibraryNotLoaded(path, &error);
    }
    // Covers a loader that returns null without raising. Being outside the try, this raise is not
    // caught and wrapped a second time.
    if (libHandle == nullptr) RaiseLibraryNotLoaded(path);
    return libHandle;
}

EntryPoint GetAPIAddress(const TVX::UString& apiName, TVX::System::Loader::Module* module)
{
    DBC_PRECONDITION(!apiName.empty());
    EntryPoint functionAddress = nullptr;
    try {
        // A null module skips the lookup and leaves the address null, so it is reported as an API
        // that was not found.
        if (module != nullptr) functionAddress = LDR_FindSymbol(module, apiName.utf8_str(), 4);
        DBC_ASSERT(functionAddress != nullptr);
    } catch (const std::exception& caught) {
        TVX::Error::Exception error = MFG_CAPTURE(caught);
        error.Acknowledge();
        RaiseApiNotFound(apiName, &error);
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
    // Reached only when both steps succeeded, so a raise leaves the caller's pointer unchanged.
    // With a null function the call just checks that the library loads and has the entry.
    if (function) *function = entry;
}

} // namespace TVX::Mfg::AM::Shared::Utils
