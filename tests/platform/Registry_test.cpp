#include "quorv/Registry.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "quorv/Loader.h"
#include "quorv/TypeName.h"

using TVX::System::LibraryCallbackRegistrant;
using TVX::System::SearchServices::LocateLibrary;

namespace TVX::Sample {
class IThing {
public:
    virtual ~IThing() = default;
};
} // namespace TVX::Sample

TEST(Registry, LoadsAModuleThatRegisteredNothingYetAndFindsWhatItPublishes)
{
    // Nothing in this test loads the module first: the lookup does, and the plugin's static object
    // registers the address of its 42 during loading.
    void* pInterface = LibraryCallbackRegistrant::GetInterfaceInternal("libregistryplugin", "answer");
    ASSERT_NE(pInterface, nullptr);
    EXPECT_EQ(*static_cast<int*>(pInterface), 42);
    EXPECT_EQ(LibraryCallbackRegistrant::GetInterfaceInternal("libregistryplugin", "other"), nullptr);
}

TEST(Registry, AMissingModuleOrAnEmptyNameGivesNull)
{
    EXPECT_EQ(LibraryCallbackRegistrant::GetInterfaceInternal("libno-such-module", "answer"), nullptr);
    EXPECT_EQ(LibraryCallbackRegistrant::GetInterfaceInternal("", "answer"), nullptr);
    EXPECT_EQ(LibraryCallbackRegistrant::GetInterfaceInternal(nullptr, nullptr), nullptr);
}

TEST(Registry, AModuleThatIsFoundButCannotBeLoadedRaisesTheLoadersError)
{
    TestSupport::ScratchDirectory directory;
    // The file has a library's name but not its content, so it is located and then refused by the
    // loader. That raises, whereas a module that cannot be located gives null.
    TestSupport::WriteFile(directory.File("libbrokenmodule.so"), "not a library");
    TVX::System::SearchServices::SetSearchPath({directory.Path()});
    try {
        LibraryCallbackRegistrant::GetInterfaceInternal("libbrokenmodule", "answer");
        // Reached only when the lookup returns without raising, which would otherwise let the test
        // pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const TVX::Error::Exception& e) {
        EXPECT_EQ(e.GetCode(), 4045001);
    }
    TVX::System::SearchServices::SetSearchPath({});
}

TEST(Registry, ARegistrantPublishesForItsLifeAndALaterRegistrationReplaces)
{
    int first = 1, second = 2;
    {
        LibraryCallbackRegistrant registration("libregistered-here", "key", &first);
        EXPECT_EQ(LibraryCallbackRegistrant::GetInterfaceInternal("libregistered-here", "key"), &first);
        // The later registration takes over the key while the registrant still lives. Its
        // destructor withdraws the key all the same, so the lookup after the block finds neither
        // first nor second.
        LibraryCallbackRegistrant::RegisterInterface("libregistered-here", "key", &second);
        EXPECT_EQ(LibraryCallbackRegistrant::GetInterfaceInternal("libregistered-here", "key"), &second);
    }
    // Withdrawn, and a module of that name cannot be found to load it again.
    EXPECT_EQ(LibraryCallbackRegistrant::GetInterfaceInternal("libregistered-here", "key"), nullptr);
}

TEST(Registry, LibrariesAreLocatedWithOrWithoutTheirPrefix)
{
    const TVX::UString withPrefix = LocateLibrary("libregistryplugin", 0);
    EXPECT_FALSE(withPrefix.empty());
    EXPECT_EQ(LocateLibrary("registryplugin", 0), withPrefix);
    EXPECT_EQ(LocateLibrary("libregistryplugin.so", 0), withPrefix);
    EXPECT_TRUE(LocateLibrary(".so", 0).empty());
    EXPECT_TRUE(withPrefix.ends_with("/libregistryplugin.so")) << withPrefix;
}

TEST(TypeName, SpellsTheWordClassAndTheQualifiedName)
{
    EXPECT_EQ(TVX::System::TypeName(typeid(TVX::Sample::IThing)), TVX::UString("class TVX::Sample::IThing"));
}
