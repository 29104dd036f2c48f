#include "Mfg_AM_Shared_MwBuildProcessor.h"
#include "foundation/DBC.h"
#include "foundation/Errors.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_MwBuildProcessor"

namespace TVX {
namespace Mfg {
namespace AM {
namespace Shared {

void ProcessBuildTray3MF(MW::IBuildProcessor* pBuildProcessor, const TVX::UString& path3MF,
                         const TVX::UString& outputPath)
{
    (void)outputPath;
    DBC_PRECONDITION(pBuildProcessor != nullptr && !path3MF.empty());
    DBC_PRECONDITION_C(!path3MF.empty() && path3MF.ends_with( ".3mf"),
                       "only 3mf files can be processed here, MW bin file cannot use ProcessBuildTray");
    MFG_RAISE(ErrorCode::Failed, "ProcessBuildTray3MF needs the 3MF build model");
}

} // namespace Shared
} // namespace AM
} // namespace Mfg
} // namespace TVX
