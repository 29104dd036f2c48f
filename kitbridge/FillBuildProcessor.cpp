#include "Mfg_AM_Shared_MwBuildProcessor.h"
#include "foundation/DBC.h"
#include "kitbridge/BuildProcessorFiller.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_MwBuildProcessor"

namespace TVX {
namespace Mfg {
namespace AM {
namespace Shared {

TVX::UString FillBuildProcessor(const Model::IBuildTray* pBuildTray, double tolerance)
{
    DBC_PRECONDITION(pBuildTray != nullptr);
    // The filler, and with it the processor, ends with this call.
    BuildProcessorFiller filler(pBuildTray, tolerance);
    return filler.Fill();
}

} // namespace Shared
} // namespace AM
} // namespace Mfg
} // namespace TVX
