#include "WriteHooks.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <utility>

#include <dlfcn.h>

namespace {

std::mutex g_hooksMutex;
std::function<void(const std::string&)> g_beforeNextNewName;
std::atomic<bool> g_bHardLinksRefused{false};

/// The replacement file's temporary and backup names hold ".~".
bool IsReplacementFilesOwnName(const std::string& name)
{
    const auto slash = name.find_last_of('/');
    return name.find(".~", slash == std::string::npos ? 0 : slash) != std::string::npos;
}

void RunBeforeNewNameAction(const std::string& name)
{
    if (IsReplacementFilesOwnName(name)) return;
    std::function<void(const std::string&)> action;
    {
        std::lock_guard<std::mutex> lock(g_hooksMutex);
        action.swap(g_beforeNextNewName);
    }
    if (action) action(name);
}

} // namespace

void TVX::Testing::BeforeNextNewName(std::function<void(const std::string& name)> action)
{
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    g_beforeNextNewName = std::move(action);
}

void TVX::Testing::RefuseHardLinks(bool bRefused)
{
    g_bHardLinksRefused = bRefused;
}

/// link(2) of a test program that uses the hooks, in place of the C
/// library's for the libraries it loads.
extern "C" __attribute__((visibility("default"))) int link(const char* from, const char* to)
{
    RunBeforeNewNameAction(to);
    if (g_bHardLinksRefused) {
        errno = EPERM;
        return -1;
    }
    using Link = int (*)(const char*, const char*);
    static const Link real = reinterpret_cast<Link>(dlsym(RTLD_NEXT, "link"));
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    return real(from, to);
}
