// The kit's library interface and its registration with the platform,
// made when libtessmw is loaded.
#include <string>

#include "BuildProcessor.h"
#include "Recorder.h"
#include "quorv/Registry.h"
#include "quorv/TypeName.h"

namespace TVX::Mfg::AM::MW {

namespace {

// Has no state of its own, so one static object can serve all callers; a processor it makes
// belongs to the caller.
class Library : public ILibrary {
public:
    std::unique_ptr<IBuildProcessor> CreateBuildProcessor(const TVX::UString& binFile) override
    {
        RecordCall("CreateBuildProcessor " + binFile.str());
        if (Fails(Testing::Failure::CreateBuildProcessor)) return nullptr;
        return std::make_unique<BuildProcessor>(binFile);
    }
};

Library g_library;
// Objects in one source file are initialised in the order of their definitions, so the library and
// the key must stay above the registration that uses them.
const std::string g_key = std::string(kModuleName) + "#" + TVX::System::TypeName(typeid(ILibrary)).str();
const TVX::System::LibraryCallbackRegistrant g_registration(kModuleName, g_key.c_str(),
                                                            static_cast<ILibrary*>(&g_library));

} // namespace

namespace Testing {

// Uses the same module, key and object as the registration made at load, so restoring puts back
// the same library.
void SetRegistered(bool bRegistered)
{
    if (bRegistered) {
        TVX::System::LibraryCallbackRegistrant::RegisterInterface(kModuleName, g_key.c_str(),
                                                                  static_cast<ILibrary*>(&g_library));
    } else {
        TVX::System::LibraryCallbackRegistrant::UnregisterInterface(kModuleName, g_key.c_str());
    }
}

} // namespace Testing
} // namespace TVX::Mfg::AM::MW
