#pragma once
// Reads a kit bin file through the kit: a kit build processor loads the
// file, and the processor's path reader fills the toolpath's layers when the
// file is opened and a layer's 3-D points when they are asked for.
#include <memory>

#include "Mfg_AM_Shared_IToolpathFile.h"
#include "tessmw/Kit.h"

namespace TVX::Mfg::AM::Shared {

class MwPathReader : public IPathReader {
public:
    TVX_PLATFORM_NEW_DELETE
    MwPathReader() = default;
    /// The kit path reader goes before the processor that made it.
    ~MwPathReader() override;
    MwPathReader(const MwPathReader&) = delete;
    MwPathReader& operator=(const MwPathReader&) = delete;

    /// Once per reader: remembers the file, opens it and has the kit fill
    /// its toolpath. A second call reports "Open only once" and changes
    /// nothing.
    void OpenFile(IToolpathFile* pToolpathFile) override;
    /// Makes a processor for the file's name, loads the bin file and takes
    /// the processor's path reader; raises 4300113 when any of them fails,
    /// holding nothing then. On an open reader it reports and changes
    /// nothing.
    void Open() override;
    /// Releases the kit path reader, then the processor; the file stays.
    void Close() override;
    bool IsFileOpen() const override { return m_pBuildProcessor != nullptr; }
    /// The kit made every layer's sequences at open: nothing to do.
    void LoadLayer(IToolPathLayer* pLayer) override;
    /// Kit files give 3-D points only: reports and returns nothing.
    TVX::vector<float> ReadPath(IToolPathSequence* pSequence) override;
    /// False: the kit's file stays open for loading points.
    bool CloseAfterOpenFile() const override { return false; }
    bool Uses3DPoints() const override { return true; }
    /// Points come a whole layer at a time (Load3DPoints): nothing.
    PointVector ReadPath3D(IToolPathSequence* pSequence) override;
    /// Has the kit load the layer's points; raises 4300113 on a reader that
    /// is not open.
    void Load3DPoints(IToolPathLayer* pLayer) override;

    IToolpathFile* GetFile() const { return m_toolpathFile; }
    void SetFile(IToolpathFile* toolpathFile);

private:
    TVX::UString FileName() const;

    IToolpathFile* m_toolpathFile = nullptr;
    // Destroyed in reverse order: the kit path reader first.
    std::unique_ptr<MW::IBuildProcessor> m_pBuildProcessor;
    std::unique_ptr<MW::KitPathReader> m_pPathReader;
};

} // namespace TVX::Mfg::AM::Shared
