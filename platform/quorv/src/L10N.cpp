/*
 * Collects module names in a list made on first use and never destroyed, so registrants can run
 * during static initialisation; readers get a copy taken under the mutex.
 */
#include "quorv/L10N.h"
#include <mutex>

namespace TVX::System::L10N {
namespace {
std::mutex g_mutex;
std::vector<std::string>& Modules()
{
    static auto* modules = new std::vector<std::string>();
    return *modules;
}
} // namespace

LibraryRegistrant::LibraryRegistrant(const char* moduleName)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Modules().push_back(moduleName ? moduleName : "");
}

std::vector<std::string> LibraryRegistrant::RegisteredModules()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return Modules();
}

} // namespace TVX::System::L10N
