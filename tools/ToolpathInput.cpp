#include "ToolpathInput.h"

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

} // namespace

std::string BuildKitFile(const std::string& package, const std::string& binFile)
{
    Utils::CreateDirectoryA(FileHandler::GetParentDirectory(binFile));
    TVX::Mfg::AM::MW::ILibrary* pLibrary = GetMWLibrary();
    if (!pLibrary) throw std::runtime_error("the toolpath kit libtessmw is not available");
    const std::unique_ptr<TVX::Mfg::AM::MW::IBuildProcessor> processor = pLibrary->CreateBuildProcessor(binFile);
    if (!processor) throw std::runtime_error("the toolpath kit made no build processor for " + binFile);
    ProcessBuildTray3MF(processor.get(), package, binFile);
    return binFile;
}

ToolpathInput ReadToolpathInput(const std::string& path, InputKind kind, bool bLoadAll, const ExtensionOptions& extension)
{
    ToolpathInput input;
    std::string source = path;
    if (kind == InputKind::BuildPackage3mf) {
        input.kitFolder = std::make_unique<TVX::System::CFI::TemporaryDirectory>();
        source = BuildKitFile(path, input.kitFolder->Join("OutputFile.bin").str());
    }
    if (kind == InputKind::KitFile || kind == InputKind::BuildPackage3mf) input.kitFile = source;
    input.file.reset(NewFileOf(kind));
    if (!input.file) ERROR_raise(__FILE__, __LINE__, kFailed, "%s holds no toolpath", path.c_str());
    if (auto* pExtension = dynamic_cast<IToolpathFile3MFX*>(input.file.get())) {
        pExtension->SetIgnoreModifiers(extension.bIgnoreModifiers);
        pExtension->SetIgnoreLasers(extension.bIgnoreLasers);
    }
    input.file->ReadFile(source, bLoadAll);
    return input;
}

} // namespace Inspect
