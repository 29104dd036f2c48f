#include "toolpath/file/ReaderOpenInScope.h"

#include <exception>

#include "Mfg_AM_Shared_LayerLoading.h"

namespace TVX::Mfg::AM::Shared {

void ReaderOpenInScope::Before(IToolPathLayer& layer)
{
    IPathReader* pReader = m_file.GetReader();
    if (m_pOpened || !pReader || pReader->IsFileOpen() || !HasPointsOnDisk(layer)) return;
    pReader->Open();
    m_pOpened = pReader;
}

ReaderOpenInScope::~ReaderOpenInScope()
{
    if (!m_pOpened) return;
    try {
        if (m_pOpened->IsFileOpen()) m_pOpened->Close();
    } catch (const std::exception&) {
        // A close that fails loses nothing read; the walk's own outcome stands.
    }
}

} // namespace TVX::Mfg::AM::Shared
