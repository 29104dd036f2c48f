/*
 * Writes a tool path as a WZA job in one forward pass: file header, job header, layer blocks, hash
 * text. Sizes stand before the content they count, so PrepareContent first brings in missing
 * points and plans the layer and data sizes, and WriteContent measures the header before writing
 * it. Assertions then compare the bytes put out with the planned sizes and the cursor. WritePoints
 * records where points begin, and ContentCommitted passes those positions to the sequences. The
 * three steps must run in that order, with the path unchanged in between.
 */
#include "toolpath/wza/TrumpfWzaWriter.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "foundation/DBC.h"
#include "foundation/Errors.h"
#include "toolpath/model/ToolPath.h"
#include "toolpath/wza/TrumpfWza.h"
#include "toolpath/wza/TrumpfWzaReader.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_TrumpfWzaWriter"

namespace TVX::Mfg::AM::Shared {

namespace {

using namespace WzaFormat;
constexpr std::int32_t kBlockWord = 123;
// Fixed text of 32 characters that closes the file; it does not depend on the content. WriteHash
// returns 32, so the two must change together.
constexpr const char* kHash = "HASHHASHHASHHASHHASHHASHHASHHASH";
// 'S', 'P', 'F' with their singles, then the point code and count.
constexpr std::uint64_t kProfileBytes = 15;
constexpr std::uint64_t kPointHeaderBytes = 5;

// Counts one byte beyond the characters, so an empty text still takes 1 byte. HeaderSize and
// WriteHeader both rely on WriteText putting out exactly this many.
std::uint64_t TextBytes(const TVX::UString& text) { return text.size() + 1; }

/// A sequence whose points lie on disk still: not loaded, not taken over
/// from another file, with coordinates to read.
bool NeedsPoints(IToolPathSequence& sequence)
{
    if (sequence.IsLoaded3DPoints() || sequence.GetNumberFloats() == 0) return false;
    auto* pOwn = dynamic_cast<ToolPathSequence*>(&sequence);
    return !(pOwn && pOwn->KeepsPoints());
}

/// x and y of each point times scale, as little-endian singles at pOut.
void NarrowPoints(const TVX::Math::Point3* pPoints, std::size_t nPoints, double scale, char* pOut)
{
    for (std::size_t n = 0; n < nPoints; ++n) {
        const float xy[2] = {static_cast<float>(pPoints[n].x * scale), static_cast<float>(pPoints[n].y * scale)};
        // Copied as bytes because the output position need not be aligned for a float: the points
        // follow instructions of 5 bytes each. z is dropped; the reader takes it from the layer.
        std::memcpy(pOut + n * kPointBytes, xy, sizeof xy);
    }
}

// The sizes are planned from this count, while WritePoints writes the point vector itself, so both
// must agree for a loaded sequence.
std::uint64_t PointCount(IToolPathSequence& sequence) { return sequence.GetNumber3DPoints(); }

bool SameFile(const TVX::UString& a, const TVX::UString& b)
{
    // Compares the files themselves, so two spellings of one path match. With the error argument a
    // missing file does not throw but counts as a different file.
    std::error_code error;
    const bool bSame = std::filesystem::equivalent(a.str(), b.str(), error);
    return !error && bSame;
}

} // namespace

TrumpfWza* TrumpfWzaWriter::GetWzaFile() const
{
    // Null when the file object is of another type. PrepareContent, WriteContent and
    // ContentCommitted test for that; the methods WriteContent calls dereference the result
    // directly.
    return dynamic_cast<TrumpfWza*>(GetFile());
}

// ---------------------------------------------------------------------------
// Before the output is opened

void TrumpfWzaWriter::LoadMissingPoints(TrumpfWza& wza)
{
    auto* pReader = dynamic_cast<TrumpfWzaReader*>(wza.GetReaderIfAny());
    // Without a reader that has read a file there is nothing to load from; PlanLayer then raises
    // for a sequence that has vectors but no loaded points.
    if (!pReader || !pReader->HasRead()) return;
    for (IToolPathLayer* pLayer : wza.GetPath()->GetLayers()) {
        if (!pLayer) continue;
        for (IToolPathSequence* pSequence : pLayer->GetSequences()) {
            if (pSequence && NeedsPoints(*pSequence)) {
                // The call takes the whole layer, so the first sequence in need is enough to
                // trigger it and the search of this layer ends.
                wza.LoadMissingPoints(pLayer);
                break;
            }
        }
    }
}

// Sums what WriteLayer will put after its header, and rejects unusable sequences before anything
// is written. A sequence of 3 points has 15 + 5 + 3 * 8 = 44 bytes of instructions, plus 11 for
// the tag, word and size of its block, so it adds 55.
std::uint32_t TrumpfWzaWriter::PlanLayer(IToolPathLayer& layer)
{
    std::uint64_t layerBlockSize = 0;
    for (IToolPathSequence* pSequence : layer.GetSequences()) {
        // WriteLayer skips null sequences too; counting one here would make the planned size too
        // large.
        if (!pSequence) continue;
        if (!pSequence->GetProfile()) MFG_RAISE(ErrorCode::Failed, "Sequence without profile");
        if (pSequence->GetNumberVectors() > 0 && !pSequence->IsLoaded3DPoints()) {
            MFG_RAISE(ErrorCode::Failed, "Sequence points are not loaded");
        }
        const std::uint64_t nPoints = ConvertToUnit32(PointCount(*pSequence));
        const std::uint64_t sequenceSize = ConvertToUnit32(kProfileBytes + kPointHeaderBytes + kPointBytes * nPoints);
        layerBlockSize += sequenceSize + kBlockHeaderBytes;
    }
    return ConvertToUnit32(layerBlockSize);
}

void TrumpfWzaWriter::PrepareContent()
{
    TrumpfWza* pWza = GetWzaFile();
    if (!pWza || !pWza->GetPath()) MFG_RAISE(ErrorCode::Failed, "Not a wza file");
    IToolPath* pPath = pWza->GetPath();
    LoadMissingPoints(*pWza);
    // The file holds millimetres. A path in inches is scaled up on the way out, so x = 2 is
    // written as 50.8; the reader divides by the same factor.
    m_lengthScale = pPath->UseMetricUnitSystem() ? 1.0 : kMillimetresPerInch;
    ConvertToUnit32(pPath->GetNumberLayers());
    m_layerBlockSizes.clear();
    m_layerBlockSizes.reserve(pPath->GetNumberLayers());
    m_dataSize = 0;
    for (IToolPathLayer* pLayer : pPath->GetLayers()) {
        // A null layer still gets an entry, of 0, so that entry n stays the size for layer n when
        // WriteData looks it up by index.
        const std::uint32_t layerBlockSize = pLayer ? PlanLayer(*pLayer) : 0;
        m_layerBlockSizes.push_back(layerBlockSize);
        m_dataSize += layerBlockSize + kLayerHeaderBytes;
    }
    ExpectBytes(m_dataSize);
    // ContentCommitted matches positions to sequences by order alone, so entries left from an
    // earlier write would shift every later match.
    m_pointPositions.clear();
}

// ---------------------------------------------------------------------------
// The file

void TrumpfWzaWriter::WriteContent()
{
    DBC_PRECONDITION(this->IsFileOpen());
    DBC_PRECONDITION(this->GetWzaFile() != nullptr && this->GetWzaFile()->GetPath() != nullptr);
    TrumpfWza* pWza = GetWzaFile();
    if (!pWza || !pWza->GetPath()) MFG_RAISE(ErrorCode::Failed, "Not a wza file");
    // Must come before HeaderSize, so that the defaults are part of the header that is measured
    // and then written.
    if (pWza->GetMachineName().empty()) pWza->FillDefaults();
    const std::uint32_t sizeHeader = ConvertToUnit32(HeaderSize());
    WriteFileHeader(sizeHeader);
    WriteHeader(sizeHeader);
    WriteData();
    WriteHash();
    // Taken after the hash, so it is the full length of the file; ContentCommitted passes it on to
    // the reader.
    pWza->SetFileSize(GetCursorPosition());
}

// Must mirror WriteHeader field by field, since the result is stored before the header exists. Job
// name "job", no structures, one part "a" and empty notes give 4 + 13 + 12 + 6 + 1 = 36.
std::uint64_t TrumpfWzaWriter::HeaderSize()
{
    TrumpfWza& wza = *GetWzaFile();
    std::uint64_t size = TextBytes(wza.GetJobName()) + 8 + 4 + 1;
    for (const WzaStructureSlot* pSlot = TrumpfWza::StructuresBegin(); pSlot != TrumpfWza::StructuresEnd(); ++pSlot) {
        if ((wza.*pSlot->has)()) size += std::char_traits<char>::length(pSlot->tag) + 8 + (wza.*pSlot->get)().m_data.size();
    }
    // Slice height, layer count and part count, 4 bytes each.
    size += 4 + 4 + 4;
    for (const auto& part : wza.GetParts()) size += 4 + TextBytes(part.m_name);
    return size + TextBytes(wza.GetNotes());
}

// Puts out 16 bytes: 8 of magic, 4 of version and 4 of header size. The stored header size does
// not include these 16.
std::uint64_t TrumpfWzaWriter::WriteFileHeader(std::uint32_t sizeHeader)
{
    WriteFixedString(kMagic);
    DBC_ASSERT_C(this->GetCursorPosition() == 8, "Current bit must be 8");
    WriteInt32(kVersion);
    DBC_ASSERT_C(this->GetCursorPosition() == 12, "Current bit must be 12");
    // The size is known beforehand, so the header is written forward.
    WriteInt32(static_cast<std::int32_t>(sizeHeader));
    DBC_ASSERT_AS(GetCursorPosition() == static_cast<std::int64_t>(GetWzaFile()->GetPosHeader()),
                  "this->GetCursorPosition() == this->GetWzaFile()->GetPosHeader()", "Current bit must be 16");
    return 16;
}

std::uint64_t TrumpfWzaWriter::WriteHeader(std::uint32_t sizeHeader)
{
    TrumpfWza& wza = *GetWzaFile();
    const auto posHeader = static_cast<std::int64_t>(wza.GetPosHeader());
    std::uint64_t headerSize = 0;
    // Holds headerSize by reference, so the bytes of a field must be added before the next check.
    const auto checkPosition = [&] {
        DBC_ASSERT_AS(GetCursorPosition() == posHeader + static_cast<std::int64_t>(headerSize),
                      "this->GetCursorPosition() == this->GetWzaFile()->GetPosHeader() + headerSize", "");
    };

    const TVX::UString jobName = wza.GetJobName();
    DBC_ASSERT(! jobName.empty());
    WriteText(jobName);
    headerSize += TextBytes(jobName);
    checkPosition();
    WriteDouble(wza.GetHeaderValue());
    WriteInt32(static_cast<std::int32_t>(wza.GetMachineIdentifier()));
    WriteByte(wza.GetFlags());
    headerSize += 8 + 4 + 1;
    checkPosition();
    for (const WzaStructureSlot* pSlot = TrumpfWza::StructuresBegin(); pSlot != TrumpfWza::StructuresEnd(); ++pSlot) {
        if ((wza.*pSlot->has)()) headerSize += WriteStructure((wza.*pSlot->get)(), pSlot->tag);
    }
    checkPosition();
    // Scaled like the points, so heights and coordinates share one unit in the file.
    WriteFloat(static_cast<float>(wza.GetSliceHeight() * m_lengthScale));
    WriteInt32(static_cast<std::int32_t>(ConvertToUnit32(wza.GetPath()->GetNumberLayers())));
    headerSize += 4 + 4;
    headerSize += WriteParts();
    checkPosition();
    const TVX::UString notes = wza.GetNotes();
    WriteText(notes);
    headerSize += TextBytes(notes);

    wza.SetSizeHeader(ConvertToUnit32(headerSize));
    DBC_ASSERT_AS(headerSize == sizeHeader && GetCursorPosition() == posHeader + static_cast<std::int64_t>(sizeHeader),
                  "this->GetCursorPosition() == this->GetWzaFile()->GetPosHeader() + this->GetWzaFile()->GetSizeHeader()",
                  "Incorrect header size");
    // The data section starts with its own 8-byte size, and the data position lies behind it. A
    // header of 36 bytes ends at 16 + 36 = 52, which gives 60.
    wza.SetPosData(static_cast<std::uint64_t>(GetCursorPosition()) + 8);
    return headerSize;
}

// Writes the tag without a terminator, two 4-byte words and the content. A 4-character tag with
// 100 bytes of content returns 112, the amount HeaderSize counts for it.
std::uint64_t TrumpfWzaWriter::WriteStructure(const StructureHeader& structureHeader, const TVX::UString& structureType)
{
    DBC_PRECONDITION(this->GetFile() != nullptr && structureHeader.m_size > 0 && ! structureType.empty());
    const std::int64_t position = GetCursorPosition();
    // The size field follows the bytes, whatever the record declared.
    const std::uint32_t contentSize = ConvertToUnit32(structureHeader.m_data.size());
    WriteFixedString(structureType);
    WriteInt32(static_cast<std::int32_t>(structureHeader.m_leadingWord));
    WriteInt32(static_cast<std::int32_t>(contentSize));
    if (contentSize > 0) {
        const TVX::vector<char> bytes(structureHeader.m_data.begin(), structureHeader.m_data.end());
        WriteCharBuffer(bytes);
    }
    const std::uint64_t size = contentSize + 8 + structureType.size();
    DBC_ASSERT_AS(GetCursorPosition() == position + static_cast<std::int64_t>(size),
                  "this->GetCursorPosition() == structureHeader.m_position + size", "");
    return size;
}

std::uint64_t TrumpfWzaWriter::WriteParts()
{
    const WzaPartList partVec = GetWzaFile()->GetParts();
    DBC_ASSERT(! partVec.empty());
    WriteInt32(static_cast<std::int32_t>(ConvertToUnit32(partVec.size())));
    std::uint64_t size = 4;
    for (const auto& part : partVec) {
        WriteInt32(static_cast<std::int32_t>(part.m_number));
        WriteText(part.m_name);
        size += 4 + TextBytes(part.m_name);
    }
    return size;
}

std::uint64_t TrumpfWzaWriter::WriteData()
{
    TrumpfWza& wza = *GetWzaFile();
    // Already known from PrepareContent, so there is no need to come back and patch it after the
    // layers.
    WriteInt64(static_cast<std::int64_t>(m_dataSize));
    DBC_ASSERT_AS(GetCursorPosition() == static_cast<std::int64_t>(wza.GetPosData()),
                  "this->GetCursorPosition() == this->GetWzaFile()->GetPosData()", "");
    IToolPath* pPath = wza.GetPath();
    std::uint64_t dataSize = 0;
    for (std::uint64_t n = 0; n < pPath->GetNumberLayers(); ++n) {
        dataSize += WriteLayer(pPath->GetLayer(n), m_layerBlockSizes[n]);
    }
    wza.SetSizeData(dataSize);
    DBC_ASSERT_AS(dataSize == m_dataSize &&
                      GetCursorPosition() == static_cast<std::int64_t>(wza.GetPosData() + wza.GetSizeData()),
                  "this->GetCursorPosition() == this->GetWzaFile()->GetPosData() + this->GetWzaFile()->GetSizeData()",
                  "");
    return dataSize;
}

// The stored size leaves out the 7 bytes of tag and size, while the returned count includes them.
// Sequences of 3 and 1 points store 55 + 39 = 94 and return 101.
std::uint64_t TrumpfWzaWriter::WriteLayer(IToolPathLayer* pLayer, std::uint32_t layerBlockSize)
{
    DBC_PRECONDITION(pLayer != nullptr);
    const std::int64_t layerStartPosition = GetCursorPosition();
    WriteFixedString("SLC");
    WriteInt32(static_cast<std::int32_t>(layerBlockSize));
    std::uint64_t written = 0;
    if (pLayer) {
        for (IToolPathSequence* pSequence : pLayer->GetSequences()) {
            if (pSequence) written += WriteSequence(pSequence);
        }
    }
    const std::int64_t cursorEndPosition = GetCursorPosition();
    DBC_ASSERT_AS(written == layerBlockSize &&
                      cursorEndPosition == layerStartPosition + static_cast<std::int64_t>(layerBlockSize + kLayerHeaderBytes),
                  "cursorEndPosition == layerStartPosition + layerBlockSize", "");
    return written + kLayerHeaderBytes;
}

std::uint64_t TrumpfWzaWriter::WriteSequence(IToolPathSequence* pSequence)
{
    DBC_PRECONDITION(pSequence != nullptr);
    // The same formula as in PlanLayer; a change to one needs the other. The stored size covers
    // the instructions only, not the block header.
    const std::uint64_t sequenceSize = kProfileBytes + kPointHeaderBytes + kPointBytes * PointCount(*pSequence);
    WriteFixedString("WRZ");
    WriteInt32(kBlockWord);
    const std::int64_t sequenceSizePosition = GetCursorPosition();
    WriteInt32(static_cast<std::int32_t>(sequenceSize));
    const std::uint64_t written = WriteSequenceInstructions(pSequence);
    DBC_ASSERT_AS(written == sequenceSize &&
                      GetCursorPosition() == sequenceSizePosition + static_cast<std::int64_t>(sequenceSize) + 4,
                  "cursorEndPosition == sequenceSizePosition + sequenceSize + 4", "");
    return written + kBlockHeaderBytes;
}

std::uint64_t TrumpfWzaWriter::WriteSequenceInstructions(IToolPathSequence* pSequence)
{
    DBC_PRECONDITION(pSequence != nullptr);
    IToolPathProfile* pProfile = pSequence->GetProfile();
    if (!pProfile) MFG_RAISE(ErrorCode::Failed, "Sequence without profile");
    // The profile is repeated for each sequence, even when it equals the previous one, because the
    // planned size always includes its 15 bytes.
    const std::uint64_t written = WriteProfile(*pProfile);
    return written + WritePoints(pSequence);
}

std::uint64_t TrumpfWzaWriter::WriteProfile(IToolPathProfile& profile)
{
    WriteInstruction('S', static_cast<float>(profile.GetSpeed()));
    WriteInstruction('P', static_cast<float>(profile.GetLaserPower()));
    WriteInstruction('F', static_cast<float>(profile.GetDiameter()));
    return kProfileBytes;
}

std::uint64_t TrumpfWzaWriter::WriteInstruction(char code, float value)
{
    WriteByte(static_cast<std::uint8_t>(code));
    WriteFloat(value);
    return 5;
}

std::uint64_t TrumpfWzaWriter::WritePoints(IToolPathSequence* pSequence)
{
    auto* pOwn = dynamic_cast<ToolPathSequence*>(pSequence);
    // A ToolPathSequence lends its own points without a copy. For other sequences the copy must
    // live as long as the reference below.
    const PointVector copied = pOwn ? PointVector() : pSequence->GetAllPoints();
    const PointVector& points = pOwn ? pOwn->Points() : copied;
    DBC_PRECONDITION(! points.empty());
    WriteByte(pSequence->IsVectorMode() ? 'H' : 'M');
    WriteInt32(static_cast<std::int32_t>(ConvertToUnit32(points.size())));
    // Taken after the count, because the reader steps back 4 bytes from this position to check it.
    // With the code at 100 the count is at 101 and the points begin at 105.
    m_pointPositions.push_back(static_cast<std::uint64_t>(GetCursorPosition()));
    // Each point is narrowed once, straight into the output buffer.
    const TVX::Math::Point3* pPoint = points.data();
    // The buffer may offer less room than asked for, so the points go out in runs of whole points.
    for (std::size_t nLeft = points.size(); nLeft > 0;) {
        char* pRoom = nullptr;
        const std::size_t nPoints = WriteInPlace(nLeft * kPointBytes, kPointBytes, pRoom) / kPointBytes;
        // Without room nLeft would never fall and the loop would not end.
        if (nPoints == 0) break;
        NarrowPoints(pPoint, nPoints, m_lengthScale, pRoom);
        pPoint += nPoints;
        nLeft -= nPoints;
    }
    return kPointHeaderBytes + kPointBytes * points.size();
}

std::uint64_t TrumpfWzaWriter::WriteHash()
{
    WriteFixedString(kHash);
    return 32;
}

// ---------------------------------------------------------------------------
// After the target was replaced

void TrumpfWzaWriter::ContentCommitted()
{
    TrumpfWza* pWza = GetWzaFile();
    auto* pReader = pWza ? dynamic_cast<TrumpfWzaReader*>(pWza->GetReaderIfAny()) : nullptr;
    // When the job was written to another file, the reader still refers to its source, where the
    // old positions remain right.
    if (!pReader || !pReader->HasRead() || !SameFile(pReader->GetSourceName(), pWza->GetFileName())) return;
    std::size_t nWritten = 0;
    for (IToolPathLayer* pLayer : pWza->GetPath()->GetLayers()) {
        if (!pLayer) continue;
        for (IToolPathSequence* pSequence : pLayer->GetSequences()) {
            if (!pSequence || nWritten >= m_pointPositions.size()) continue;
            // Follows the order of writing. A sequence of another type gets no position here but
            // still uses up its entry, or those after it would receive the wrong one.
            if (auto* pOwn = dynamic_cast<ToolPathSequence*>(pSequence)) pOwn->SetPosition(m_pointPositions[nWritten]);
            ++nWritten;
        }
    }
    // The reader's Open raises when the file size differs from the recorded one, so the new size
    // must be recorded along with the new positions.
    pReader->FileRewritten(pWza->GetFileSize());
}

} // namespace TVX::Mfg::AM::Shared
