/*
 * Finds shared libraries by name and loads them through dlopen. LocateLibrary applies a redirect,
 * then tries the directory of its own binary and the set search path, in that order.
 * LDR_load_image turns a path into a Module, in which LDR_FindSymbol looks up names. A failed load
 * or lookup raises an error or returns null, depending on the mode set by SetLoaderFailure.
 */
#include "quorv/Loader.h"
#include "quorv/Error.h"
#include "quorv/Testing.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>

namespace TVX::System {
namespace Loader {
struct Module {
    void* handle = nullptr;
};
} // namespace Loader

namespace {

std::mutex g_searchMutex;
std::vector<std::string> g_searchPath;
std::map<std::string, std::string> g_redirects;
std::atomic<int> g_failure{static_cast<int>(Testing::LoaderFailure::Raise)};
std::atomic<int> g_loadImageCalls{0};

bool IsFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Asks which file holds the code of LocateLibrary, so the result does not come from the search
// path; "." stands in when the file or its directory is not known.
std::string OwnDirectory()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&SearchServices::LocateLibrary), &info) == 0 || !info.dli_fname) return ".";
    const std::string path = info.dli_fname;
    const auto at = path.find_last_of('/');
    return at == std::string::npos ? "." : path.substr(0, at);
}

std::vector<std::string> SearchDirectories()
{
    std::vector<std::string> directories{OwnDirectory()};
    // LocateLibrary must have let go of this mutex before it calls here, as the mutex is not
    // recursive.
    std::lock_guard<std::mutex> lock(g_searchMutex);
    directories.insert(directories.end(), g_searchPath.begin(), g_searchPath.end());
    return directories;
}

bool ReturnsNull()
{
    return g_failure == static_cast<int>(Testing::LoaderFailure::ReturnNull);
}

} // namespace

namespace SearchServices {

UString LocateLibrary(const char* name, int)
{
    if (!name || !*name) return UString();
    std::string text = name;
    {
        std::lock_guard<std::mutex> lock(g_searchMutex);
        const auto redirect = g_redirects.find(text);
        // The replacement is treated like a name passed in: it may be a path, a bare name, or
        // empty, which finds nothing.
        if (redirect != g_redirects.end()) text = redirect->second;
    }
    if (text.empty()) return UString();
    // A name with a slash is taken as a path and is not searched for.
    if (text.find('/') != std::string::npos) return IsFile(text) ? UString(text) : UString();
    const bool isFileName = std::filesystem::path(text).extension() == ".so";
    // A module is named with or without its "lib" prefix.
    const bool hasPrefix = text.compare(0, 3, "lib") == 0;
    // "foo" and "libfoo" both become "libfoo.so", while "foo.so" is taken as it is.
    const std::string fileName = isFileName ? text : (hasPrefix ? text : "lib" + text) + ".so";
    for (const auto& directory : SearchDirectories()) {
        const std::string candidate = directory + "/" + fileName;
        if (IsFile(candidate)) return UString(candidate);
    }
    return UString();
}

void SetSearchPath(const std::vector<std::string>& directories)
{
    std::lock_guard<std::mutex> lock(g_searchMutex);
    g_searchPath = directories;
}

} // namespace SearchServices
} // namespace TVX::System

namespace TVX::Testing {
void SetLoaderFailure(LoaderFailure mode) { System::g_failure = static_cast<int>(mode); }
int LoadImageCalls() { return System::g_loadImageCalls; }
void RedirectLibrary(const std::string& name, const std::string& replacement)
{
    std::lock_guard<std::mutex> lock(System::g_searchMutex);
    // Redirecting a name to itself removes its redirect.
    if (replacement == name) System::g_redirects.erase(name);
    else System::g_redirects[name] = replacement;
}
} // namespace TVX::Testing

TVX::System::Loader::Module* LDR_load_image(const char* path, int)
{
    ++TVX::System::g_loadImageCalls;
    // RTLD_NOW makes unresolved functions fail here instead of at their first call.
    void* handle = path && *path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!handle) {
        if (TVX::System::ReturnsNull()) return nullptr;
        ERROR_raise("Loader", __LINE__, 4045001, "Cannot load image %s", path ? path : "");
    }
    // Modules stay loaded for the life of the process, as on the platform.
    static std::mutex modulesMutex;
    static std::vector<TVX::System::Loader::Module*>* modules = new std::vector<TVX::System::Loader::Module*>();
    std::lock_guard<std::mutex> lock(modulesMutex);
    for (auto* module : *modules) {
        if (module->handle == handle) {
            // dlopen gives the same handle for a library already loaded and counts one more
            // reference. This drops that reference, so a library keeps one Module however often it
            // is loaded.
            dlclose(handle);
            return module;
        }
    }
    modules->push_back(new TVX::System::Loader::Module{handle});
    return modules->back();
}

LDR_EntryPoint LDR_FindSymbol(TVX::System::Loader::Module* module, const char* name, int)
{
    // A null module, a null name and a symbol whose address is null all count as not found.
    void* symbol = module && module->handle && name ? dlsym(module->handle, name) : nullptr;
    if (!symbol) {
        if (TVX::System::ReturnsNull()) return nullptr;
        ERROR_raise("Loader", __LINE__, 4045002, "Cannot find symbol %s", name ? name : "");
    }
    return reinterpret_cast<LDR_EntryPoint>(symbol);
}
