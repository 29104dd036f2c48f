/*
 * Connects the general toolpath file to the kit: it supplies an MwPathReader as the reader and
 * passes requests for a layer's points on to it. The reader must have opened the file before
 * points can be loaded.
 */
#include "kitbridge/MwPathFile.h"
#include "foundation/DBC.h"
#include "kitbridge/MwPathReader.h"
#include "toolpath/model/ToolPathLayer.h"
#include "Mfg_AM_Shared_MwPathFile.h"
#include "toolpath/model/Allocation.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_MwPathFile"

namespace TVX::Mfg::AM::Shared {

MwPathFile::~MwPathFile() = default;

IPathReader* MwPathFile::CreateReader()
{
    DBC_PRECONDITION_AS(GetReaderIfAny() == nullptr, "m_reader == nullptr", "");
    // The new reader has no file yet; its OpenFile ties it to one.
    return new MwPathReader();
}

void MwPathFile::Load3DPoints(IToolPathLayer* pLayer)
{
    DBC_PRECONDITION(pLayer != nullptr && ! pLayer->IsLoaded3DPoints());
    DBC_PRECONDITION_AS(PathOfLayer(pLayer) == this->GetPath(), "pLayer != nullptr && pLayer->GetPath() == this->GetPath()",
                        "");
    DBC_PRECONDITION_C(this->GetReader() != nullptr && this->GetReader()->IsFileOpen(),
                       "Module Works file cannot be close (yet?  loading all data?)");
    // Loaded points are never loaded again: the kit would append them.
    if (!pLayer || pLayer->IsLoaded3DPoints()) return;
    // The points go straight into the layer, for all its sequences together; nothing is returned.
    this->GetReader()->Load3DPoints(pLayer);
}

IToolpathFile* CreateMwPathFile()
{
    IToolpathFile* pToolpathFile = NewOrNull<MwPathFile>();
    // A null from NewOrNull goes to the caller, who has to test for it.
    if (!pToolpathFile) return nullptr;
    DBC_ASSERT_C(pToolpathFile->GetPath() != nullptr && pToolpathFile->GetPath()->UseMetricUnitSystem(),
                 "By default a metric path is created");
    return pToolpathFile;
}

} // namespace TVX::Mfg::AM::Shared
