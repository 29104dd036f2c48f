/*
 * Looks up the kit's library interface in the platform's registry, under a key joining the module
 * name and the interface's type name with "#". Exceptions derived from std::exception are captured
 * and rethrown.
 */
#include "Mfg_AM_Shared_MwBuildProcessor.h"
#include "foundation/DBC.h"
#include "foundation/Errors.h"
#include "foundation/FileHandlerInternal.h"

#include <typeinfo>

#include "tessmw/Kit.h"
#include "quorv/Registry.h"
#include "quorv/TypeName.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_MwBuildProcessor"

namespace TVX::Mfg::AM::Shared {

MW::ILibrary* GetMWLibrary()
{
    MW::ILibrary* pLibrary = nullptr;
    try {
        const TVX::UString typeName = TVX::System::TypeName(typeid(MW::ILibrary));
        const PlatformText key(SM_sprintf("%s#%s", MW::kModuleName, typeName.utf8_str()));
        // The static_cast tests nothing at run time; only the type name in the key ties the result
        // to MW::ILibrary.
        pLibrary = static_cast<MW::ILibrary*>(
            TVX::System::LibraryCallbackRegistrant::GetInterfaceInternal(MW::kModuleName, key.c_str()));
    } catch (const std::exception& caught) {
        MFG_CAPTURE(caught).Rethrow();
    }
    DBC_POSTCONDITION(pLibrary != nullptr);
    return pLibrary;
}

} // namespace TVX::Mfg::AM::Shared
