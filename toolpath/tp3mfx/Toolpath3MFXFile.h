#pragma once
// The toolpath-extension file object: the common toolpath file with the
// reader's modifier and laser options and the writer's device unit.
#include "Mfg_AM_Shared_Toolpath3MFX.h"
#include "toolpath/file/ToolpathFile.h"

namespace TVX::Mfg::AM::Shared {

class Toolpath3MFXFile : public ToolpathFile, public IToolpathFile3MFX {
public:
    TVX_PLATFORM_NEW_DELETE
    Toolpath3MFXFile() = default;
    ~Toolpath3MFXFile() override;

    IPathReader* CreateReader() override;
    IPathWriter* CreateWriter() override;
    /// Reads the layer's part once for its sequences and points.
    void Load3DPoints(IToolPathLayer* pLayer) override;
    /// Writes the toolpath; written over the package it was read from, the
    /// layers not loaded yet are read from the new package from then on.
    void WriteFile(const TVX::UString& fileName) override;

    void SetIgnoreModifiers(bool bIgnore) override { m_bIgnoreModifiers = bIgnore; }
    bool GetIgnoreModifiers() const override { return m_bIgnoreModifiers; }
    TVX::vector<std::string> GetDroppedModifiers() const override;
    void SetIgnoreLasers(bool bIgnore) override { m_bIgnoreLasers = bIgnore; }
    bool GetIgnoreLasers() const override { return m_bIgnoreLasers; }
    TVX::vector<std::string> GetDroppedLasers() const override;
    TVX::vector<std::string> GetNotCarried() const override;
    std::string GetDroppedGeometry() const override;
    /// Values not above 0 (or not finite) are reported and ignored.
    void SetUnitFactor(double unitFactor) override;
    double GetUnitFactor() const override { return m_unitFactor; }

    // Internal.
    /// The threads a whole-job load and the read-ahead of layers use; 0
    /// (the default) takes the reader's count for the package.
    void SetLoadThreads(unsigned nThreads);

protected:
    /// Opens with the modifier and laser options; with bLoadAllLayers every layer
    /// part is read once, into sequences with their points, on the threads of
    /// the toolpath extension's whole-job load.
    void ReadContents(IPathReader& reader, bool bLoadAllLayers) override;

private:
    bool m_bIgnoreModifiers = false;
    bool m_bIgnoreLasers = false;
    double m_unitFactor = 0.001;
    unsigned m_nLoadThreads = 0;
};

} // namespace TVX::Mfg::AM::Shared
