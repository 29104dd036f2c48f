/*
 * Opens a toolpath of a given kind as a file object that has already been read. ReadToolpathInput
 * first sends a build package through BuildKitFile, which has the toolpath kit save a kit file in
 * a temporary folder, and from there treats it like a kit file. NewFileOf picks the reader for the
 * kind, and LowestVertexNoted watches the meshes on their way to the kit to measure how deep they
 * reach below zero.
 */
#include "ToolpathInput.h"

#include <algorithm>
#include <stdexcept>

#include "Mfg_AM_Shared_FileHandler.h"
#include "Mfg_AM_Shared_IToolpathFileWza.h"
#include "Mfg_AM_Shared_MwBuildProcessor.h"
#include "Mfg_AM_Shared_MwPathFile.h"
#include "Mfg_AM_Shared_Toolpath3MF.h"
#include "Mfg_AM_Shared_Toolpath3MFX.h"
#include "Mfg_AM_Shared_Utils.h"
#include "quorv/Error.h"
#include "tessmw/Kit.h"

namespace Inspect {

namespace {

using namespace TVX::Mfg::AM::Shared;

constexpr int kFailed = 4300113;

// The caller owns the result, which is null for a kind without a toolpath. A build package shares
// the kit file's reader because it has been converted by the time it is read.
IToolpathFile* NewFileOf(InputKind kind)
{
    switch (kind) {
    case InputKind::Wza: return CreateTrumpfWzaFile();
    case InputKind::Toolpath3mf: return CreateMaterialisePath3MF();
    case InputKind::Toolpath3mfx: return CreateToolpath3MFXFile();
    case InputKind::KitFile:
    case InputKind::BuildPackage3mf: return CreateMwPathFile();
    default: return nullptr;
    }
}

namespace MW = TVX::Mfg::AM::MW;

/// The kit's processor, noting the lowest vertex of the meshes it is given.
class LowestVertexNoted : public MW::IBuildProcessor {
public:
    explicit LowestVertexNoted(MW::IBuildProcessor& processor) : m_processor(processor) {}

    MW::KitMesh* AddMesh(const TVX::vector<std::uint32_t>& indices, const TVX::vector<double>& vertices,
                         bool bSupport, const TVX::UString& name) override
    {
        // The vertices are flat x, y, z triples, so index 2 and every third one after it is a z.
        // Starting from 0.0, m_lowest never rises above the platform: heights 1.5 and -0.4 leave
        // -0.4.
        for (std::size_t n = 2; n < vertices.size(); n += 3) m_lowest = std::min(m_lowest, vertices[n]);
        return m_processor.AddMesh(indices, vertices, bSupport, name);
    }
    bool Save() override { return m_processor.Save(); }
    bool Load() override { return m_processor.Load(); }
    bool SaveAs(const TVX::UString& path) override { return m_processor.SaveAs(path); }
    MW::KitPathReader* CreatePathReader() override { return m_processor.CreatePathReader(); }

    double Lowest() const { return m_lowest; }

private:
    MW::IBuildProcessor& m_processor;
    double m_lowest = 0.0;
};

} // namespace

double BuildKitFile(const std::string& package, const std::string& binFile)
{
    Utils::CreateDirectoryA(FileHandler::GetParentDirectory(binFile));
    MW::ILibrary* pLibrary = GetMWLibrary();
    if (!pLibrary) throw std::runtime_error("the toolpath kit libtessmw is not available");
    const std::unique_ptr<MW::IBuildProcessor> processor = pLibrary->CreateBuildProcessor(binFile);
    if (!processor) throw std::runtime_error("the toolpath kit made no build processor for " + binFile);
    // Wraps the kit's processor, so processor has to outlive noted, which holds just a reference
    // to it.
    LowestVertexNoted noted(*processor);
    ProcessBuildTray3MF(&noted, package, binFile);
    // The sign is turned to make a depth: a lowest vertex at -0.4 returns 0.4.
    return -noted.Lowest();
}

ToolpathInput ReadToolpathInput(const std::string& path, InputKind kind, bool bLoadAll, const ExtensionOptions& extension)
{
    ToolpathInput input;
    std::string source = path;
    if (kind == InputKind::BuildPackage3mf) {
        // The folder is handed to input, so the kit file in it remains for as long as the caller
        // keeps the result.
        input.kitFolder = std::make_unique<TVX::System::CFI::TemporaryDirectory>();
        source = input.kitFolder->Join("OutputFile.bin").str();
        input.depthUnderPlatform = BuildKitFile(path, source);
    }
    if (kind == InputKind::KitFile || kind == InputKind::BuildPackage3mf) input.kitFile = source;
    input.file.reset(NewFileOf(kind));
    if (!input.file) ERROR_raise(__FILE__, __LINE__, kFailed, "%s holds no toolpath", path.c_str());
    // The cast succeeds just for a reader with the extension interface; other kinds ignore the
    // options. They are set before ReadFile because they govern how the package is read.
    if (auto* pExtension = dynamic_cast<IToolpathFile3MFX*>(input.file.get())) {
        pExtension->SetIgnoreModifiers(extension.bIgnoreModifiers);
        pExtension->SetIgnoreLasers(extension.bIgnoreLasers);
    }
    input.file->ReadFile(source, bLoadAll);
    return input;
}

} // namespace Inspect
