#pragma once
// The kit path file: a toolpath file without a writer whose reader is an
// MwPathReader, and which has the kit load a layer's points whole.
#include "toolpath/file/ToolpathFile.h"

namespace TVX::Mfg::AM::Shared {

class MwPathFile : public ToolpathFile {
public:
    TVX_PLATFORM_NEW_DELETE
    MwPathFile() = default;
    ~MwPathFile() override;

    /// Read-only: no writer.
    IPathWriter* CreateWriter() override { return nullptr; }
    /// Hands the layer to the open reader, which has the kit load it. A
    /// layer whose points are loaded is reported and left as it is.
    void Load3DPoints(IToolPathLayer* pLayer) override;
    IPathReader* CreateReader() override;
};

} // namespace TVX::Mfg::AM::Shared
