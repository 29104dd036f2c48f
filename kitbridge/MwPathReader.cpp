/*
 * Reads a kit bin file through two kit objects, a build processor that loads the file and a path
 * reader made from it. OpenFile stores the toolpath file, has Open make both objects, then lets
 * the kit fill the toolpath. Points come later, a layer at a time, through Load3DPoints, which
 * needs the kit path reader to be open. Close drops both objects.
 */
#include "kitbridge/MwPathReader.h"
#include "foundation/DBC.h"
#include "foundation/Errors.h"
#include "kitbridge/KitCalls.h"
#include "Mfg_AM_Shared_MwBuildProcessor.h"
#include "Mfg_AM_Shared_MwPathFile.h"
#include "toolpath/model/Allocation.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_MwPathReader"

namespace TVX::Mfg::AM::Shared {

MwPathReader::~MwPathReader() = default;

void MwPathReader::SetFile(IToolpathFile* toolpathFile)
{
    m_toolpathFile = toolpathFile;
    DBC_POSTCONDITION(toolpathFile != nullptr);
}

TVX::UString MwPathReader::FileName() const
{
    // Without a file the name is empty, so error messages can be built in any state.
    return m_toolpathFile ? m_toolpathFile->GetFileName() : TVX::UString();
}

void MwPathReader::OpenFile(IToolpathFile* pToolpathFile)
{
    DBC_PRECONDITION(pToolpathFile != nullptr && pToolpathFile->GetPath() != nullptr);
    DBC_PRECONDITION_C(this->GetFile() == nullptr, "Open only once");
    // A reader serves one file: once a file is set, a further call returns without opening
    // anything.
    if (!pToolpathFile || this->GetFile() != nullptr) return;
    // Must come before Open, which takes the file name from the stored file.
    SetFile(pToolpathFile);
    DBC_PRECONDITION(this->GetFile()->GetPath() != nullptr);
    IToolPath* pPath = this->GetFile()->GetPath();
    if (!pPath) return;
    pPath->SetFormatFlag(false);
    Open();
    // Runs only after Open has taken over both kit objects; a failed load raises before this and
    // leaves the toolpath to the caller without the kit's data.
    if (m_pPathReader) m_pPathReader->LoadPath(pPath);
}

void MwPathReader::Open()
{
    DBC_PRECONDITION(m_toolpathFile != nullptr && ! this->GetFile()->GetFileName().empty());
    DBC_PRECONDITION_C(m_pBuildProcessor == nullptr && m_pPathReader == nullptr, "Only open once");
    if (!m_toolpathFile || m_pBuildProcessor || m_pPathReader) return;
    const TVX::UString fileName = FileName();
    MW::ILibrary* pMwLibrary = GetMWLibrary();
    DBC_ASSERT(pMwLibrary != nullptr);
    // Both kit objects are taken only once the file is loaded, so a failed
    // open leaves the reader closed.
    std::unique_ptr<MW::IBuildProcessor> processor = CreateKitProcessor(pMwLibrary, fileName);
    // The processor must have loaded the bin file before a path reader is made from it.
    if (!processor->Load()) MFG_RAISE(ErrorCode::Failed, KitMessage::kNotLoaded, fileName.utf8_str());
    std::unique_ptr<MW::KitPathReader> pathReader(processor->CreatePathReader());
    if (!pathReader) MFG_RAISE(ErrorCode::Failed, KitMessage::kNoPathReader, fileName.utf8_str());
    m_pBuildProcessor = std::move(processor);
    m_pPathReader = std::move(pathReader);
}

void MwPathReader::Close()
{
    DBC_PRECONDITION_C(m_pPathReader != nullptr, "Must be open to be closed");
    // The kit path reader refers to its processor's meshes.
    m_pPathReader.reset();
    m_pBuildProcessor.reset();
}

// Checks its arguments only and loads nothing: the kit is given the whole toolpath in OpenFile.
void MwPathReader::LoadLayer(IToolPathLayer* pLayer)
{
    DBC_PRECONDITION(pLayer != nullptr);
    DBC_PRECONDITION(this->GetFile() != nullptr);
    DBC_PRECONDITION_AS(pLayer == nullptr || pLayer->GetSequences().empty(), "pLayer->GetSequences().empty()",
                        "Only load once");
}

TVX::vector<float> MwPathReader::ReadPath(IToolPathSequence* pSequence)
{
    DBC_PRECONDITION(this->GetFile() != nullptr && pSequence != nullptr);
    DBC_ASSERT_C(false, "Not implemented for MW, can only use 3D points at the moment");
    return TVX::vector<float>();
}

// Gives no points for a single sequence; they are had for a whole layer through Load3DPoints.
PointVector MwPathReader::ReadPath3D(IToolPathSequence*)
{
    return PointVector();
}

void MwPathReader::Load3DPoints(IToolPathLayer* pLayer)
{
    DBC_PRECONDITION(pLayer != nullptr);
    if (!pLayer) return;
    // The kit path reader is null before a successful Open and again after Close, so both cases
    // raise here.
    if (!m_pPathReader) MFG_RAISE(ErrorCode::Failed, KitMessage::kNotOpen, FileName().utf8_str());
    m_pPathReader->Load3DPoints(pLayer);
}

IPathReader* CreateMwPathReader()
{
    // The reader starts without a file and closed; OpenFile must follow before points are asked
    // for.
    return NewOrNull<MwPathReader>();
}

} // namespace TVX::Mfg::AM::Shared
