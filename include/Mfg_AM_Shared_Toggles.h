#pragma once
// The library's feature toggles. Each is registered with the platform's
// toggle manager on its first query and unregistered when the library unloads.
#include "Mfg_AM_Shared_Export.h"

namespace TVX::Toggles {

class TESSSHARED_API MfgAM_Keep3MFWhilePrinting {
public:
    /// True when the toggle's state is "On".
    static bool IsEnabled();
    static const char* const MFGAM_KEEP3MFWHILEPRINTING_NAME;
    MfgAM_Keep3MFWhilePrinting& operator=(const MfgAM_Keep3MFWhilePrinting&) { return *this; }
    MfgAM_Keep3MFWhilePrinting& operator=(MfgAM_Keep3MFWhilePrinting&&) { return *this; }

private:
    MfgAM_Keep3MFWhilePrinting() = default;
};

class TESSSHARED_API MfgAM_VantricBP {
public:
    /// True when the toggle's state is "On".
    static bool IsEnabled();
    static const char* const MFGAM_VANTRICBP_NAME;
    MfgAM_VantricBP& operator=(const MfgAM_VantricBP&) { return *this; }
    MfgAM_VantricBP& operator=(MfgAM_VantricBP&&) { return *this; }

private:
    MfgAM_VantricBP() = default;
};

} // namespace TVX::Toggles
