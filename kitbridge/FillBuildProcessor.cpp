#include "Mfg_AM_Shared_MwBuildProcessor.h"
#include "foundation/DBC.h"
#include "kitbridge/BuildProcessorFiller.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_MwBuildProcessor"

namespace TVX::Mfg::AM::Shared {

TVX::UString FillBuildProcessor(const Model::IBuildTray* pBuildTray, double tolerance)
{
    DBC_PRECONDITION(pBuildTray != nullptr);
    // The filler, and with it the processor, ends with this call.
    BuildProcessorFiller filler(pBuildTray, tolerance);
    return filler.Fill();
}

} // namespace TVX::Mfg::AM::Shared
