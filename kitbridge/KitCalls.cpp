/*
 * Wraps two kit calls so that a null result becomes an error naming the bin file, which spares
 * callers a null test of their own.
 */
#include "kitbridge/KitCalls.h"

#include "foundation/Errors.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_MwBuildProcessor"

namespace TVX::Mfg::AM::Shared {

std::unique_ptr<MW::IBuildProcessor> CreateKitProcessor(MW::ILibrary* pLibrary, const TVX::UString& binFile)
{
    // GetMWLibrary's result may be passed on untested: null ends here.
    if (!pLibrary) MFG_RAISE(ErrorCode::Failed, KitMessage::kNoLibrary, binFile.utf8_str());
    std::unique_ptr<MW::IBuildProcessor> processor = pLibrary->CreateBuildProcessor(binFile);
    if (!processor) MFG_RAISE(ErrorCode::Failed, KitMessage::kNoProcessor, binFile.utf8_str());
    return processor;
}

void AddKitMesh(MW::IBuildProcessor& processor, const TVX::vector<std::uint32_t>& indices,
                const TVX::vector<double>& vertices, bool bSupport, const TVX::UString& name,
                const TVX::UString& binFile)
{
    MW::KitMesh* pMesh = processor.AddMesh(indices, vertices, bSupport, name);
    if (!pMesh) MFG_RAISE(ErrorCode::Failed, KitMessage::kNoMesh, name.utf8_str(), binFile.utf8_str());
    // Reached only with a mesh in hand, so OnAdded follows each successful AddMesh exactly once.
    // The pointer is not kept or deleted here.
    pMesh->OnAdded();
}

} // namespace TVX::Mfg::AM::Shared
