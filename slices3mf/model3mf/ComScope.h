#pragma once
// lib3MF's calls need COM initialised on the calling thread; the library
// initialises it for the span of one call and leaves the thread as it was.
#include "quorv/Com.h"

namespace TVX::Mfg::AM::Shared::_3MF {

/// COM initialised on the calling thread for one scope; uninitialised at
/// its end only when this scope's initialisation succeeded.
class ComScope {
public:
    ComScope() : m_bInitialised(CoInitialize(nullptr) >= 0) {}
    ~ComScope()
    {
        if (m_bInitialised) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool m_bInitialised;
};

} // namespace TVX::Mfg::AM::Shared::_3MF
