// Loads the shared library at run time, as the host does, to see the toggles
// register on first query and unregister at unload.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "quorv/L10N.h"
#include "quorv/Toggles.h"

namespace {

using Manager = TVX::Toggles::FeatureToggleManager;

// Owns one dlopen handle for the length of a scope. RTLD_NOW resolves undefined functions during
// the load, so an unresolvable one shows up as a null handle in the constructor and not as a crash
// in a later call.
class LoadedLibrary {
public:
    LoadedLibrary() : m_handle(dlopen(TESSSHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL)) {}
    ~LoadedLibrary() { Unload(); }
    // Clearing the handle makes a second call do nothing, so a test can unload early to inspect
    // the log and the destructor still runs without closing twice.
    void Unload()
    {
        if (m_handle) dlclose(m_handle);
        m_handle = nullptr;
    }
    // The symbol must be a mangled name of a function that takes nothing and returns bool, since
    // the cast can't check it. A missing symbol records a failure and answers false, so the test
    // goes on instead of calling through null.
    bool Query(const char* symbol)
    {
        auto fn = reinterpret_cast<bool (*)()>(dlsym(m_handle, symbol));
        EXPECT_NE(fn, nullptr) << symbol;
        return fn ? fn() : false;
    }
    // dlsym gives the address of the pointer variable, not of the text, hence the extra
    // dereference.
    const char* Name(const char* symbol)
    {
        auto p = static_cast<const char* const*>(dlsym(m_handle, symbol));
        return p ? *p : nullptr;
    }
    void* handle() const { return m_handle; }

private:
    void* m_handle;
};

// In these mangled names the number before an identifier is its length: 15 for MfgAM_VantricBP, 26
// for MfgAM_Keep3MFWhilePrinting. Renaming a toggle means changing both the text and the count.
const char* const kVantricIsEnabled = "_ZN3TVX7Toggles15MfgAM_VantricBP9IsEnabledEv";
const char* const kKeepIsEnabled = "_ZN3TVX7Toggles26MfgAM_Keep3MFWhilePrinting9IsEnabledEv";
const char* const kVantricName = "_ZN3TVX7Toggles15MfgAM_VantricBP20MFGAM_VANTRICBP_NAMEE";
const char* const kKeepName = "_ZN3TVX7Toggles26MfgAM_Keep3MFWhilePrinting31MFGAM_KEEP3MFWHILEPRINTING_NAMEE";

std::vector<std::string> Log() { return Manager::GetInstance().GetLog(); }

TEST(FeatureToggles, AnswerOnlyOnAndRegisterOnceUntilUnload)
{
    Manager::GetInstance().ClearLog();
    LoadedLibrary library;
    ASSERT_NE(library.handle(), nullptr) << dlerror();

    EXPECT_STREQ(library.Name(kVantricName), "MfgAM_VantricBP");
    EXPECT_STREQ(library.Name(kKeepName), "MfgAM_Keep3MFWhilePrinting");

    // The match is exact: empty, lower case and a trailing blank all count as off. With the query
    // after the loop this makes five queries, yet the log below holds a single register entry.
    for (const char* state : {"", "on", "Off", "On "}) {
        Manager::GetInstance().SetState("MfgAM_VantricBP", state);
        EXPECT_FALSE(library.Query(kVantricIsEnabled)) << "state '" << state << "'";
    }
    Manager::GetInstance().SetState("MfgAM_VantricBP", "On");
    EXPECT_TRUE(library.Query(kVantricIsEnabled));
    EXPECT_EQ(Log(), std::vector<std::string>{"register MfgAM_VantricBP NonProduction"});

    library.Unload();
    EXPECT_EQ(Log(), (std::vector<std::string>{"register MfgAM_VantricBP NonProduction",
                                               "unregister MfgAM_VantricBP", "destroy MfgAM_VantricBP"}));
}

TEST(FeatureToggles, UnloadWithoutQueryTouchesNoManager)
{
    Manager::GetInstance().ClearLog();
    {
        // The inner scope ends the library before the log is read, so an entry written during
        // unloading would be seen too.
        LoadedLibrary library;
        ASSERT_NE(library.handle(), nullptr) << dlerror();
    }
    EXPECT_TRUE(Log().empty());
}

TEST(FeatureToggles, EachLoadRegistersTheLibraryForLocalisation)
{
    LoadedLibrary library;
    ASSERT_NE(library.handle(), nullptr) << dlerror();
    Manager::GetInstance().SetState("MfgAM_Keep3MFWhilePrinting", "On");
    EXPECT_TRUE(library.Query(kKeepIsEnabled));
    const auto modules = TVX::System::L10N::LibraryRegistrant::RegisteredModules();
    EXPECT_NE(std::find(modules.begin(), modules.end(), "libtessshared"), modules.end());
}

} // namespace
