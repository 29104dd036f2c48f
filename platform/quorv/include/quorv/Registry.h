#pragma once
// The platform's registry of the interfaces that libraries publish. A
// library registers each of its interfaces under its module name and a key
// when it is loaded; other libraries ask for an interface by module and key.
#include <string>

#include "quorv/Error.h"

namespace TVX::System {

/// One registration, held for the life of the object: a library keeps one
/// per published interface among its globals, so the interface is
/// registered when the library is loaded and withdrawn when it is unloaded.
class QUORV_API LibraryCallbackRegistrant {
public:
    /// Registers pInterface (not owned) with RegisterInterface.
    LibraryCallbackRegistrant(const char* module, const char* key, void* pInterface);
    /// Withdraws the registration.
    ~LibraryCallbackRegistrant();
    LibraryCallbackRegistrant(const LibraryCallbackRegistrant&) = delete;
    LibraryCallbackRegistrant& operator=(const LibraryCallbackRegistrant&) = delete;

    /// Publishes pInterface under (module, key), replacing an earlier one.
    static void RegisterInterface(const char* module, const char* key, void* pInterface);
    /// Withdraws what (module, key) published; nothing when there is none.
    static void UnregisterInterface(const char* module, const char* key);

    /// The interface that module published under key. A module that has
    /// published nothing yet is first loaded through the platform loader
    /// (LocateLibrary, then LDR_load_image), which runs its registrations.
    /// Null when the module cannot be found or publishes nothing under key;
    /// a module that is found but cannot be loaded raises the loader's error.
    static void* GetInterfaceInternal(const char* module, const char* key);

private:
    std::string m_module;
    std::string m_key;
};

} // namespace TVX::System
