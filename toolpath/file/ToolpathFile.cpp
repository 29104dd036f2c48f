/*
 * Fills a toolpath through a reader that is made on first use. ReadFile clears former contents,
 * lets the reader open the file and, if asked, loads every layer's points at once; otherwise
 * Load3DPoints fetches them later, layer by layer. Both ways end in LoadMissingPoints, which
 * closes the stream only if it opened it, so a caller that opens the reader first keeps one stream
 * across many layers. Failed steps close what they opened and pass the first error on.
 */
#include "toolpath/file/ToolpathFile.h"

#include <vector>

#include "foundation/DBC.h"
#include "foundation/Errors.h"
#include "Mfg_AM_Shared_Toolpath3MF.h"
#include "toolpath/tp3mf/ToolPathReader.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_ToolpathFile"

namespace TVX::Mfg::AM::Shared {

namespace {

/// Closes a stream on the way out of a failed step without hiding the error.
void CloseQuietly(IPathReader& reader)
{
    try {
        if (reader.IsFileOpen()) reader.Close();
    } catch (const std::exception&) {
        // The error that brought us here is the one the caller gets.
    }
}

} // namespace

ToolpathFile::ToolpathFile() : m_path(new ToolPath(this)) {}

ToolpathFile::~ToolpathFile() = default;

IPathReader* ToolpathFile::GetReader()
{
    if (!m_reader) SetReader(CreateReader());
    return m_reader.get();
}

void ToolpathFile::SetReader(IPathReader* pReader)
{
    m_reader.reset(pReader);
}

IPathReader* ToolpathFile::CreateReader()
{
    DBC_PRECONDITION(m_reader == nullptr);
    return new ToolPathReader();
}

IPathWriter* ToolpathFile::CreateWriter()
{
    DBC_ASSERT_C(false, "No writer created yet");
    return nullptr;
}

IPathReader* ToolpathFile::RequireReader()
{
    IPathReader* pReader = GetReader();
    // Null when a file kind's CreateReader supplies none.
    if (!pReader) MFG_RAISE(ErrorCode::Failed, "No reader created yet");
    return pReader;
}

void ToolpathFile::PrepareForRead()
{
    const bool bHoldsAnything = m_path->GetNumberLayers() > 0 || !m_path->GetProfiles().empty() ||
                                !m_path->GetMetaData().empty();
    // A reader stored through SetReader survives only a first read into an empty toolpath. In the
    // other cases it is deleted here and the next GetReader makes a new one.
    if (m_bReadBefore || bHoldsAnything) {
        m_path->Clear();
        m_reader.reset();
    }
    // Set before the read is tried, so a failed read also makes the next one start afresh.
    m_bReadBefore = true;
}

void ToolpathFile::ReadFile(const TVX::UString& fileName, bool loadAllLayers)
{
    DBC_PRECONDITION(this->GetReader() != nullptr && this->GetPath() != nullptr && ! fileName.empty());
    DBC_PRECONDITION_C(this->GetPath()->GetNumberLayers() == 0, "Path must be empty when reading from file");
    PrepareForRead();
    IPathReader* pReader = nullptr;
    bool bWasOpen = false;
    try {
        m_fileName = fileName;
        // Fetched only after PrepareForRead, which may delete the reader; a pointer taken earlier
        // would dangle.
        pReader = RequireReader();
        bWasOpen = pReader->IsFileOpen();
        ReadContents(*pReader, loadAllLayers);
        if (pReader->CloseAfterOpenFile()) pReader->Close();
    } catch (const std::exception& caught) {
        // Captured before closing, since a failing close raises and swallows an exception of its
        // own. A stream that was open before the call stays open.
        TVX::Error::Exception error = MFG_CAPTURE(caught);
        if (pReader && !bWasOpen) CloseQuietly(*pReader);
        error.Rethrow();
    }
}

void ToolpathFile::Load3DPoints(IToolPathLayer* pLayer)
{
    DBC_PRECONDITION(pLayer != nullptr && ! pLayer->IsLoaded3DPoints());
    DBC_PRECONDITION_AS(PathOfLayer(pLayer) == this->GetPath(), "pLayer->GetPath() == this->GetPath()", "");
    DBC_PRECONDITION(this->GetReader() != nullptr);
    LoadMissingPoints(pLayer);
}

void ToolpathFile::ReadContents(IPathReader& reader, bool bLoadAllLayers)
{
    reader.OpenFile(this);
    if (bLoadAllLayers) LoadAllLayers();
}

void ToolpathFile::LoadAllLayers()
{
    // One stream for every layer, not one opened and closed per layer.
    IPathReader* pReader = GetReader();
    // With the stream open, LoadMissingPoints neither opens nor closes it: 500 layers cost one
    // Open, not 500. A stream that OpenFile left open is used as it is and not closed here.
    const bool bOpenHere = pReader && !pReader->IsFileOpen() && m_path->GetNumberLayers() > 0;
    if (bOpenHere) pReader->Open();
    try {
        for (auto* pLayer : m_path->GetLayers()) {
            if (pLayer && !pLayer->GetSequences().empty()) this->Load3DPoints(pLayer);
        }
    } catch (const std::exception&) {
        if (bOpenHere) CloseQuietly(*pReader);
        throw;
    }
    if (bOpenHere) pReader->Close();
}

void ToolpathFile::LoadSequencePoints(IPathReader& reader, IToolPathSequence& sequence)
{
    if (reader.Uses3DPoints()) {
        sequence.Set3DPoints(reader.ReadPath3D(&sequence), true);
    } else {
        TVX::vector<float> floats = reader.ReadPath(&sequence);
        // The sequence's vector mode must be settled before its points are loaded, as it decides
        // the second argument.
        sequence.Set2DPoints(ConvertToDouble(floats), !sequence.IsVectorMode());
    }
}

void ToolpathFile::LoadMissingPoints(IToolPathLayer* pLayer)
{
    IPathReader* pReader = pLayer ? GetReader() : nullptr;
    if (!pReader) return;
    const bool bWasOpen = pReader->IsFileOpen();
    bool bOpenedHere = false;
    const SequenceList& sequences = pLayer->GetSequences();
    std::size_t nTried = 0;
    std::vector<bool> loadedHere(sequences.size(), false);
    try {
        for (; nTried < sequences.size(); ++nTried) {
            IToolPathSequence* pSequence = sequences[nTried];
            // Sequences that hold points are skipped, so a partly loaded layer gets only what it
            // lacks.
            if (!pSequence || pSequence->GetNumber3DPoints() != 0) continue;
            auto* pOwn = dynamic_cast<ToolPathSequence*>(pSequence);
            // Such points came from another file, so this file's reader is not asked for them,
            // even when the sequence is empty.
            if (pOwn && pOwn->KeepsPoints()) continue;
            // Opening waits for the first sequence that needs reading; a layer with nothing
            // missing never touches the file.
            if (!bWasOpen && !bOpenedHere) {
                pReader->Open();
                bOpenedHere = true;
            }
            // Marked before the read, so that a sequence that fails halfway is emptied too.
            loadedHere[nTried] = true;
            LoadSequencePoints(*pReader, *pSequence);
        }
    } catch (const std::exception&) {
        // A layer is loaded whole or not at all.
        for (std::size_t n = 0; n <= nTried && n < sequences.size(); ++n) {
            // If sequence 0 already had points, 1 was loaded and 2 failed, then 1 and 2 are
            // emptied and 0 keeps its points.
            if (loadedHere[n]) sequences[n]->Unload3DPoints();
        }
        if (bOpenedHere) CloseQuietly(*pReader);
        throw;
    }
    if (bOpenedHere) pReader->Close();
}

void ToolpathFile::WriteFile(const TVX::UString& fileName)
{
    DBC_PRECONDITION(this->GetPath() != nullptr && ! fileName.empty());
    // The writer takes its target from the file name.
    const TVX::UString previousName = m_fileName;
    // The new name stays after a successful write; a failure puts the former one back.
    m_fileName = fileName;
    std::unique_ptr<IPathWriter> writer(CreateWriter());
    DBC_ASSERT(writer != nullptr);
    if (!writer) {
        m_fileName = previousName;
        MFG_RAISE(ErrorCode::Failed, "No writer created yet");
    }
    try {
        writer->Write(this);
    } catch (const std::exception&) {
        m_fileName = previousName;
        throw;
    }
}

void ToolpathFile::MergeLayers(IToolpathFile* pToolpathFile)
{
    DBC_PRECONDITION(pToolpathFile != nullptr && this->GetPath() != nullptr);
    // A null file, this file itself or a toolpath of another implementation leaves the layers
    // unchanged, without an error.
    if (!pToolpathFile || pToolpathFile == this) return;
    auto* pOther = dynamic_cast<ToolPath*>(pToolpathFile->GetPath());
    if (!pOther || pOther == m_path.get()) return;
    m_path->MergeLayers(pOther->GetLayers());
}

IToolpathFile* CreateMaterialisePath3MF()
{
    IToolpathFile* pToolpathFile = new ToolpathFile();
    DBC_ASSERT_C(pToolpathFile->GetPath() != nullptr && pToolpathFile->GetPath()->UseMetricUnitSystem(),
                 "By default a metric path is created");
    // The caller owns the returned file.
    return pToolpathFile;
}

} // namespace TVX::Mfg::AM::Shared
