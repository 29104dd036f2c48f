#include "Mfg_AM_Shared_Toggles.h"

#include "quorv/L10N.h"
#include "quorv/Toggles.h"

namespace TVX::Toggles {

namespace {

// A toggle registered for as long as the library is loaded; its destructor
// runs at unload and unregisters before the toggle itself is destroyed.
class RegisteredToggle {
public:
    explicit RegisteredToggle(const char* name)
    {
        m_toggle.SetName(TVX::UString(name));
        m_toggle.SetType(TVX::UString("NonProduction"));
        FeatureToggleManager::GetInstance().RegisterFeatureToggle(&m_toggle);
    }
    ~RegisteredToggle() { FeatureToggleManager::GetInstance().UnRegisterFeatureToggle(&m_toggle); }
    RegisteredToggle(const RegisteredToggle&) = delete;
    RegisteredToggle& operator=(const RegisteredToggle&) = delete;

    bool IsOn() const { return m_toggle.GetState() == TVX::UString("On"); }

private:
    FeatureToggle m_toggle;
};

// Registered at load under the library's name; left registered at unload.
// The registrant has a trivial destructor, so no exit routine is run for it.
[[maybe_unused]] const TVX::System::L10N::LibraryRegistrant g_registrant("libtessshared");

} // namespace

const char* const MfgAM_Keep3MFWhilePrinting::MFGAM_KEEP3MFWHILEPRINTING_NAME = "MfgAM_Keep3MFWhilePrinting";
const char* const MfgAM_VantricBP::MFGAM_VANTRICBP_NAME = "MfgAM_VantricBP";

bool MfgAM_Keep3MFWhilePrinting::IsEnabled()
{
    static RegisteredToggle toggle(MFGAM_KEEP3MFWHILEPRINTING_NAME);
    return toggle.IsOn();
}

bool MfgAM_VantricBP::IsEnabled()
{
    static RegisteredToggle toggle(MFGAM_VANTRICBP_NAME);
    return toggle.IsOn();
}

} // namespace TVX::Toggles
