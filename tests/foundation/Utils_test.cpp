/*
 * Exercises the helpers that join paths, create directories and load libraries, and pins the error
 * code, message, notes and assertion reports of each failure. The loader's failure mode and the
 * checking level are set through guard objects that last for one test body. The parameterised
 * suite runs the same failures twice, once with a loader that raises and once with one that
 * returns null, and expects the caller to see the same error either way. The later tests look at
 * what differs beneath: the trace left by a raised loader error and the assertion left by a null
 * one.
 */
#include "Mfg_AM_Shared_Utils.h"
#include "TestSupport.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "quorv/Cfi.h"

namespace {

namespace U = TVX::Mfg::AM::Shared::Utils;
using namespace TestSupport;

// The destructor sets Raise and not the mode found on entry, so Raise is the state between tests,
// and a guard nested in another would leave Raise for the rest of the outer scope.
class LoaderFailureMode {
public:
    explicit LoaderFailureMode(TVX::Testing::LoaderFailure mode) { TVX::Testing::SetLoaderFailure(mode); }
    ~LoaderFailureMode() { TVX::Testing::SetLoaderFailure(TVX::Testing::LoaderFailure::Raise); }
};

TEST(ComposeFilePathName, JoinsWithThePlatformSeparatorUnchecked)
{
    EXPECT_EQ(U::ComposeFilePathName("/tmp/build", "OutputFile.bin").str(), "/tmp/build/OutputFile.bin");
    // The separator is added whatever the directory ends with, so "/tmp/" gives a double slash,
    // and an empty directory gives a path at the root.
    EXPECT_EQ(U::ComposeFilePathName("/tmp/", "a").str(), "/tmp//a");
    EXPECT_EQ(U::ComposeFilePathName("", "a").str(), "/a");
}

TEST(CreateDirectoryA, CreatesOnceAndRaisesWhenImpossible)
{
    ScratchDirectory scratch;
    const std::string dir = scratch.File("made");
    U::CreateDirectoryA(dir);
    EXPECT_EQ(CFI_ask_directory_exist(dir.c_str()), CFI_SUCCESS);
    // A directory that already exists is no error, so the second call passes silently.
    U::CreateDirectoryA(dir);

    // The parent "no" does not exist and is not created on the way, which makes this path
    // impossible to create.
    const std::string orphan = scratch.File("no/parent");
    ExpectPlatformError([&] { U::CreateDirectoryA(orphan); }, 4300104, "Cannot create directory: " + orphan);
}

TEST(DynamicLoadFunction, FindsAndCallsEntryPoint)
{
    U::EntryPoint entry = nullptr;
    U::DynamicLoadFunction("testplugin", "PluginEntry", &entry);
    ASSERT_NE(entry, nullptr);
    // The plugin returns 42 for a non-null argument and 7 for null, so 42 also proves that the
    // argument arrives.
    int argument = 0;
    EXPECT_EQ(entry(&argument), 42);
}

// One way for the loader to fail. The name becomes part of the test's name, so it has to be unique
// and made of letters, digits or underscores.
struct LoaderCase {
    TVX::Testing::LoaderFailure mode;
    const char* name;
};

class LoaderFailures : public ::testing::TestWithParam<LoaderCase> {};

TEST_P(LoaderFailures, MissingLibraryNotesThenRaises)
{
    LoaderFailureMode mode(GetParam().mode);
    CheckingLevel checking(0);
    ExpectPlatformError([] { U::LoadDll("/nonexistent/libnothing.so"); }, 4045005,
                        "/nonexistent/libnothing.so library could not be loaded.");
    // This has to be fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(TVX::Testing::Notes().empty());
    EXPECT_EQ(TVX::Testing::Notes().back().text, "Cannot load library /nonexistent/libnothing.so\n");
    EXPECT_EQ(TVX::Testing::Notes().back().file, "Mfg_AM_Shared_Utils");
}

TEST_P(LoaderFailures, MissingSymbolRaisesCannotFindApi)
{
    LoaderFailureMode mode(GetParam().mode);
    CheckingLevel checking(0);
    U::EntryPoint entry = nullptr;
    ExpectPlatformError([&] { U::DynamicLoadFunction("testplugin", "NoSuchEntry", &entry); }, 4045005,
                        "Cannot find API NoSuchEntry.");
    EXPECT_EQ(TVX::Testing::Notes().back().text, "Cannot find API NoSuchEntry\n");
    // A failed lookup leaves the caller's pointer null, so nothing stale can be called.
    EXPECT_EQ(entry, nullptr);
}

// When the search finds no file, the located name is empty and trips the assertion. The error then
// falls back on the name that was asked for, so its message still says which library is missing.
TEST_P(LoaderFailures, UnlocatedLibraryIsNamedByItsName)
{
    LoaderFailureMode mode(GetParam().mode);
    CheckingLevel checking(1);
    U::EntryPoint entry = nullptr;
    ExpectPlatformError([&] { U::DynamicLoadFunction("nothing_here", "Entry", &entry); }, 4045005,
                        "nothing_here library could not be loaded.");
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"Assertion failed(!libName.empty()): "});
}

INSTANTIATE_TEST_SUITE_P(LoaderAnswers, LoaderFailures,
                         ::testing::Values(LoaderCase{TVX::Testing::LoaderFailure::Raise, "raises"},
                                           LoaderCase{TVX::Testing::LoaderFailure::ReturnNull, "null"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoaderFailures, RaisedErrorCarriesTheRecordOfTheHandlerThatCaughtTheLoaders)
{
    LoaderFailureMode mode(TVX::Testing::LoaderFailure::Raise);
    U::EntryPoint entry = nullptr;
    U::DynamicLoadFunction("testplugin", "PluginEntry", &entry);
    // A module that loads properly is needed here, so that the second failure comes from the
    // symbol lookup and not from the load.
    auto* module = U::LoadDll(TVX::System::SearchServices::LocateLibrary("testplugin", 0));
    const std::vector<std::function<void()>> failures = {
        [] { U::LoadDll("/nonexistent/libnothing.so"); },
        [module] { U::GetAPIAddress("Missing", module); },
    };
    for (const auto& failure : failures) {
        // The exception is caught by hand because the test has to look into its trace, beyond the
        // code and message.
        try {
            failure();
            ADD_FAILURE() << "expected an error";
        } catch (const TVX::Error::Exception& e) {
            EXPECT_EQ(e.GetCode(), 4045005);
            // The raise, then the catch site of the loader's own error.
            ASSERT_EQ(e.GetTrace().size(), 2u) << e.GetMessage();
            const TVX::Error::TraceRecord& raise = e.GetTrace()[0];
            const TVX::Error::TraceRecord& handler = e.GetTrace()[1];
            EXPECT_EQ(raise.file, "Mfg_AM_Shared_Utils");
            EXPECT_EQ(handler.file, "Mfg_AM_Shared_Utils");
            EXPECT_EQ(handler.number, 0);
            // Differing lines show that the two records come from two places in the same source
            // file and are not one record entered twice.
            EXPECT_NE(handler.line, raise.line);
        }
    }
}

TEST(GetAPIAddress, NullSymbolReportsAssertionBeforeRaising)
{
    // With ReturnNull the null address itself reaches the check, so the assertion is reported
    // first and the error raised after it.
    LoaderFailureMode mode(TVX::Testing::LoaderFailure::ReturnNull);
    U::EntryPoint entry = nullptr;
    U::DynamicLoadFunction("testplugin", "PluginEntry", &entry);
    CheckingLevel checking(1);
    auto* module = U::LoadDll(TVX::System::SearchServices::LocateLibrary("testplugin", 0));
    ExpectPlatformError([&] { U::GetAPIAddress("Missing", module); }, 4045005, "Cannot find API Missing.");
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"Assertion failed(functionAddress != nullptr): "});
}

} // namespace
