#include "quorv/Registry.h"

#include <map>
#include <mutex>
#include <utility>

#include "quorv/Loader.h"

namespace TVX::System {

namespace {

using Key = std::pair<std::string, std::string>;

std::mutex g_registryMutex;

// Never destroyed: libraries withdraw their registrations while the process
// ends, in an order the platform does not control.
std::map<Key, void*>& Interfaces()
{
    static auto* interfaces = new std::map<Key, void*>();
    return *interfaces;
}

std::string Text(const char* text) { return text ? text : ""; }

bool HasPublished(const std::string& module)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    // Pairs sort by module first and the empty key sorts lowest, so this lands on the module's
    // first entry if it has one. With only "geom" and "mesh" present, "grid" lands on "mesh" and
    // the name check rejects it.
    const auto at = Interfaces().lower_bound(Key(module, std::string()));
    return at != Interfaces().end() && at->first.first == module;
}

void* Find(const Key& key)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    const auto at = Interfaces().find(key);
    return at == Interfaces().end() ? nullptr : at->second;
}

} // namespace

LibraryCallbackRegistrant::LibraryCallbackRegistrant(const char* module, const char* key, void* pInterface)
    : m_module(Text(module)), m_key(Text(key))
{
    RegisterInterface(module, key, pInterface);
}

LibraryCallbackRegistrant::~LibraryCallbackRegistrant()
{
    UnregisterInterface(m_module.c_str(), m_key.c_str());
}

void LibraryCallbackRegistrant::RegisterInterface(const char* module, const char* key, void* pInterface)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    // A later registration of the same pair replaces the earlier pointer.
    Interfaces()[Key(Text(module), Text(key))] = pInterface;
}

void LibraryCallbackRegistrant::UnregisterInterface(const char* module, const char* key)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    Interfaces().erase(Key(Text(module), Text(key)));
}

// Returns null for an empty module name, a library that cannot be located, or a missing key. A
// module that has published anything is not loaded again, even if the wanted key is absent. Load
// errors may be raised from here, depending on the loader's failure mode.
void* LibraryCallbackRegistrant::GetInterfaceInternal(const char* module, const char* key)
{
    const Key wanted(Text(module), Text(key));
    if (wanted.first.empty()) return nullptr;
    // Loading runs the module's registrations, which take the lock: it is
    // not held while the loader runs.
    if (!HasPublished(wanted.first)) {
        const UString path = SearchServices::LocateLibrary(wanted.first.c_str(), 0);
        if (path.empty()) return nullptr;
        LDR_load_image(path.utf8_str(), 0x11);
    }
    return Find(wanted);
}

} // namespace TVX::System
