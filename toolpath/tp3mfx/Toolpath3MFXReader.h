#pragma once
// The reader of toolpath-extension packages. Opening reads the root model
// part's toolpath resource into the toolpath: its profiles (with their names
// as metadata) and its layers without sequences. A layer part is read only
// when its layer's sequences or points are asked for.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Mfg_AM_Shared_IToolpathFile.h"
#include "quorv/Memory.h"
#include "quorv/UString.h"
#include "quorv/ZipFile.h"

namespace TVX::Mfg::AM::Shared {

namespace Tp3mfx {
struct ResourceRecord;
class PackageIndex;
class LaserUse;
} // namespace Tp3mfx

class Toolpath3MFXReader : public IPathReader {
public:
    TVX_PLATFORM_NEW_DELETE
    Toolpath3MFXReader();
    ~Toolpath3MFXReader() override;
    Toolpath3MFXReader(const Toolpath3MFXReader&) = delete;
    Toolpath3MFXReader& operator=(const Toolpath3MFXReader&) = delete;

    /// Reads the package's toolpath resource into the file's toolpath,
    /// replacing what it held; the toolpath and this reader are left as
    /// they were when it raises 4300113 (or the zip's code).
    void OpenFile(IToolpathFile* pToolpathFile) override;
    /// Opens the package for reading layer parts.
    void Open() override;
    void Close() override;
    bool IsFileOpen() const override;
    /// Gives a layer without sequences the sequences of its part, without
    /// points; the layer at its position whose height matches within 1e-6,
    /// else an empty list.
    void LoadLayer(IToolPathLayer* pLayer) override;
    /// Points come per layer (LoadPoints): reports and returns none.
    TVX::vector<float> ReadPath(IToolPathSequence* pSequence) override;
    bool CloseAfterOpenFile() const override { return true; }
    bool Uses3DPoints() const override { return false; }
    /// Points come per layer (LoadPoints): reports and returns none.
    PointVector ReadPath3D(IToolPathSequence* pSequence) override;
    /// Same as LoadPoints.
    void Load3DPoints(IToolPathLayer* pLayer) override;

    // Internal.
    /// Reads the layer's part once: a layer without sequences gets them with
    /// their points, one with sequences gets the points its sequences lack.
    /// The layer is loaded whole or, when it raises, as it was.
    void LoadPoints(IToolPathLayer& layer);
    /// LoadPoints of every layer, on up to nThreads threads (this one among
    /// them), each with the package open for itself. When any layer fails,
    /// no layer holds points and the error of the first failing layer in
    /// layer order is raised.
    void LoadEveryLayer(const LayerList& layers, unsigned nThreads);
    /// Takes the parts of the package as it now is, after it was written
    /// anew from the toolpath this reader filled: the toolpath is left as it
    /// is, and layers read from then on are read from the new parts.
    void Rebind();
    void SetIgnoreModifiers(bool bIgnore) { m_bIgnoreModifiers = bIgnore; }
    const TVX::vector<std::string>& GetDroppedModifiers() const { return m_droppedModifiers; }
    void SetIgnoreLasers(bool bIgnore) { m_bIgnoreLasers = bIgnore; }
    /// The profiles' dropped laser assignments from the opening, then the
    /// segments' of each layer part read so far.
    TVX::vector<std::string> GetDroppedLasers() const;

private:
    struct LayerPart {
        TVX::System::CFI::ZipFile::Entry entry;
        std::string partName;
        double z;
    };
    struct Contents;

    void ReadPackage(const TVX::UString& packagePath, Contents& contents);
    /// The resource's profiles, each with its name as a metadata record.
    void TakeProfiles(const Tp3mfx::ResourceRecord& resource, Contents& contents);
    /// The resource's layers without sequences, each with its related part.
    void TakeLayers(const Tp3mfx::ResourceRecord& resource, const TVX::System::CFI::ZipFile& package,
                    const Tp3mfx::PackageIndex& index, const std::string& modelPart, Contents& contents);
    /// The part of the layer at its position with its height; null for none.
    const LayerPart* FindPart(const IToolPathLayer& layer) const;
    /// Reads the part from pPackage, or with the package open for the call.
    template <class Sink>
    void ReadLayer(const LayerPart& part, Sink& sink, const TVX::System::CFI::ZipFile* pPackage);
    void LoadPointsFrom(IToolPathLayer& layer, const TVX::System::CFI::ZipFile* pPackage);

    TVX::UString m_packagePath;
    std::unique_ptr<TVX::System::CFI::ZipFile> m_pPackage;
    std::vector<LayerPart> m_layerParts;
    std::unordered_map<std::string, std::size_t> m_profileByUuid;
    /// Toolpath units per device unit.
    double m_scale = 1.0;
    bool m_bIgnoreModifiers = false;
    TVX::vector<std::string> m_droppedModifiers;
    bool m_bIgnoreLasers = false;
    /// The resource's lasers and what was dropped of them; shared by the
    /// threads of a whole-job load.
    std::unique_ptr<Tp3mfx::LaserUse> m_pLasers;
};

} // namespace TVX::Mfg::AM::Shared
