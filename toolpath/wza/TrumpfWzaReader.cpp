/*
 * Reads a WZA job file into a TrumpfWza and later fetches the points of its sequences. OpenFile
 * checks the sizes at the front, fills the header values, creates the layers and reads their
 * blocks, or leaves the blocks to a delegated data reader. ReadPath and LoadPoints fetch points
 * afterwards from the same file. Speed, laser power and diameter are running state of the stream,
 * and GetProfileIndex turns them into an index into the path's profiles.
 */
#include "toolpath/wza/TrumpfWzaReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "foundation/DBC.h"
#include "foundation/Errors.h"
#include "toolpath/wza/ProfileTripleIndex.h"
#include "toolpath/model/ToolPath.h"
#include "toolpath/wza/TrumpfWza.h"
#include "toolpath/wza/WzaLayerBlock.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_TrumpfWzaReader"

namespace TVX::Mfg::AM::Shared {

namespace {

using namespace WzaFormat;
// A part number and the zero byte of an empty name.
constexpr std::uint64_t kSmallestPartBytes = 5;
// A float, so the conversions below divide in single precision and ReadPath and AppendPoints give
// the same values.
constexpr float kInch = static_cast<float>(kMillimetresPerInch);
const char* const kSizeMismatch = "File size does not match with the data";

/// Owns new sequences or layers until they are handed over.
template <class List>
class PendingList {
public:
    ~PendingList()
    {
        for (auto* pItem : m_list) delete pItem;
    }
    List& Items() { return m_list; }
    // The destructor deletes what is still in the list, so this relies on a moved-from List being
    // empty; otherwise items that now have another owner would be deleted.
    List Release() { return std::move(m_list); }

private:
    List m_list;
};

template <class T>
T* Require(T* pMade)
{
    if (!pMade) throw std::bad_alloc();
    return pMade;
}

} // namespace

void TrumpfWzaReader::RaiseSizeMismatch()
{
    MFG_RAISE(ErrorCode::Failed, kSizeMismatch);
}

TrumpfWzaReader::TrumpfWzaReader() : m_pTripleIndex(new ProfileTripleIndex()) {}

TrumpfWzaReader::~TrumpfWzaReader() = default;

void TrumpfWzaReader::ResetState()
{
    m_sliceCount = 0;
    m_speed = 0.0;
    m_laserPower = 0.0;
    m_diameter = 0.0;
    m_profileTriples.clear();
    m_pTripleIndex->Clear();
    // Zeroing the count is enough to forget m_recent, since GetProfileIndex looks at the first
    // m_nRecent entries only.
    m_nRecent = 0;
    m_nNextRecent = 0;
    m_profileBase = 0;
    m_recordedSize = 0;
    m_bRead = false;
}

std::uint64_t TrumpfWzaReader::Cursor() const
{
    return WzaLayerBlock::Cursor(*this);
}

void TrumpfWzaReader::RequireRoom(std::uint64_t n, std::uint64_t end)
{
    WzaLayerBlock::RequireRoom(*this, n, end);
}

void TrumpfWzaReader::OpenFile(IToolpathFile* pToolpathFile)
{
    DBC_PRECONDITION_AS(pToolpathFile && pToolpathFile->GetPath(),
                        "pToolpathFile != nullptr && pToolpathFile->GetPath() != nullptr", "");
    DBC_PRECONDITION_AS(m_pWza == nullptr, "this->GetFile() == nullptr", "Open only once");
    auto* pWza = dynamic_cast<TrumpfWza*>(pToolpathFile);
    if (!pWza || !pWza->GetPath()) MFG_RAISE(ErrorCode::Failed, "Not a wza file");
    ResetState();
    if (IsFileOpen()) Close();
    // Bound before anything is read, because the header steps store into m_pWza. Nothing in
    // OpenFile unbinds it, in keeping with the precondition of opening once.
    m_pWza = pWza;
    SetFile(pWza);
    DBC_PRECONDITION(this->GetFile()->GetPath() != nullptr);
    pWza->GetPath()->SetFormatFlag(false);
    // The base class's Open is named directly, as there is no recorded size yet for this class's
    // Open to compare with.
    BinaryReader::Open();
    // The file object's size follows later opens and writes; this one stays
    // the size of the file that was read.
    m_recordedSize = GetOpenedSize();
    // A path that already holds 3 profiles gives the first new triple index 3.
    m_profileBase = pWza->GetPath()->GetProfiles().size();
    ReadFileHeader();
    ReadHeader();
    ReadData();
    // Set last: from here on Open refuses a file whose size has changed.
    m_bRead = true;
    DBC_POSTCONDITION(this->IsFileOpen());
}

// Reopens the file for later point reads. Positions kept in the sequences hold only for the file
// that was read, so a different size closes it again and raises.
void TrumpfWzaReader::Open()
{
    if (!m_pWza) MFG_RAISE(ErrorCode::Failed, "No wza file bound to the reader");
    BinaryReader::Open();
    if (m_bRead && GetOpenedSize() != m_recordedSize) {
        Close();
        RaiseSizeMismatch();
    }
}

void TrumpfWzaReader::ReadFileHeader()
{
    DBC_PRECONDITION(this->IsFileOpen());
    SetCursorPosition(0);
    ReadFixedString(kMagic);
    DBC_ASSERT_C(this->GetCursorPosition() == 8, "Current bit must be 8");
    const std::int32_t version = ReadInt32();
    DBC_ASSERT_C((int) this->GetCursorPosition() == 12, "Current bit must be 12");
    if (version != kVersion) MFG_RAISE(ErrorCode::Failed, "Version number must be 2000");
    const auto sizeHeader = static_cast<std::uint32_t>(ReadInt32());
    m_pWza->SetSizeHeader(sizeHeader);
    DBC_ASSERT_AS(GetCursorPosition() == static_cast<std::int64_t>(m_pWza->GetPosHeader()),
                  "this->GetCursorPosition() == this->GetFile()->GetPosHeader()", "Current bit must be 16");

    const auto fileSize = static_cast<std::uint64_t>(m_recordedSize);
    // With a header of 100 bytes the data starts at 16 + 100 + 8 = 124. The sum is made in 64
    // bits, so a header size near 2^32 does not wrap.
    const std::uint64_t posData = m_pWza->GetPosHeader() + sizeHeader + kDataSizeBytes;
    if (!ReadsComplete() || posData + kTrailerBytes > fileSize) RaiseSizeMismatch();
    SetCursorPosition(m_pWza->GetPosHeader() + sizeHeader);
    const auto sizeData = static_cast<std::uint64_t>(ReadInt64());
    m_pWza->SetSizeData(sizeData);
    m_pWza->SetPosData(Cursor());
    // In a file of 1156 bytes the data size must be exactly 1156 - 124 - 32 = 1000. The test above
    // keeps this unsigned subtraction from going below zero.
    if (!ReadsComplete() || sizeData != fileSize - posData - kTrailerBytes) RaiseSizeMismatch();
}

void TrumpfWzaReader::ReadHeader()
{
    DBC_PRECONDITION(this->GetFile() != nullptr && this->GetFile()->GetPosHeader() != 0 &&
                     this->GetFile()->GetSizeHeader() != 0 && this->GetFile()->GetPath() != nullptr);
    const std::uint64_t headerEnd = m_pWza->GetPosHeader() + m_pWza->GetSizeHeader();
    const auto readText = [&](std::uint64_t position) {
        TVX::UString text = ReadText(static_cast<std::int64_t>(position), static_cast<std::int64_t>(headerEnd));
        if (!LastTextTerminated()) RaiseSizeMismatch();
        return text;
    };

    m_pWza->SetJobName(readText(m_pWza->GetPosHeader()));
    RequireRoom(8 + 4 + 1, headerEnd);
    m_pWza->SetHeaderValue(ReadDouble());
    const auto machine = static_cast<std::uint32_t>(ReadInt32());
    m_pWza->SetMachineIdentifier(machine);
    if (m_pWza->GetMachineName().empty()) {
        MFG_RAISE(ErrorCode::Failed, "Unknown machine identifier %d", static_cast<int>(machine));
    }
    // The flags decide which structures follow and so must be set before the loop below. With only
    // the MS and PFS bits set, MS and PFS are read in that order and the other slots take no
    // bytes.
    m_pWza->SetFlags(ReadByte());

    for (const WzaStructureSlot* pSlot = TrumpfWza::StructuresBegin(); pSlot != TrumpfWza::StructuresEnd(); ++pSlot) {
        if (!(m_pWza->*pSlot->has)()) continue;
        StructureHeader header;
        ReadStructure(pSlot->tag, headerEnd, header);
        (m_pWza->*pSlot->set)(header);
    }

    RequireRoom(4 + 4, headerEnd);
    float sliceHeight = ReadFloat();
    DBC_ASSERT_AS(static_cast<double>(sliceHeight) > 10E-6, "EQ_is_gt( (double) sliceHeight, 0.0, 10E-6 )", "");
    // The file's height is in millimetres: 0.0508 becomes 0.002 for a path in inches.
    if (!m_pWza->GetPath()->UseMetricUnitSystem()) sliceHeight /= kInch;
    m_pWza->SetSliceHeight(sliceHeight);
    SetSliceCount(static_cast<std::uint32_t>(ReadInt32()));
    DBC_ASSERT(this->GetSliceCount() > 0);
    // A layer takes at least its 7 header bytes, so 1000 layers need 7000 bytes of data. Checked
    // here, before CreateLayers allocates that many.
    if (static_cast<std::uint64_t>(m_sliceCount) * kLayerHeaderBytes > m_pWza->GetSizeData()) RaiseSizeMismatch();

    ReadParts(headerEnd);
    m_pWza->SetNotes(readText(Cursor()));
    if (!ReadsComplete()) RaiseSizeMismatch();
    DBC_ASSERT_AS(Cursor() + 8 == m_pWza->GetPosData(), "cursor + 8 == this->GetFile()->GetPosData()",
                  "End of reading the header. The cursor should point to the data section now");
}

void TrumpfWzaReader::ReadStructure(const TVX::UString& tag, std::uint64_t headerEnd, StructureHeader& structure)
{
    DBC_PRECONDITION(this->GetFile() != nullptr);
    structure = StructureHeader();
    structure.m_position = Cursor();
    RequireRoom(tag.size() + 8, headerEnd);
    ReadFixedString(tag);
    structure.m_leadingWord = static_cast<std::uint32_t>(ReadInt32());
    structure.m_size = static_cast<std::uint32_t>(ReadInt32());
    if (structure.m_size == 0) return;
    // The size comes from the file, so it must fit in the header before a buffer is made for it.
    RequireRoom(structure.m_size, headerEnd);
    TVX::vector<char> bytes(structure.m_size);
    ReadCharBuffer(bytes);
    structure.m_data.assign(bytes.begin(), bytes.end());
    // For META with 20 bytes of data this is 4 + 8 + 20 = 32 bytes past the tag's start.
    SetCursorPosition(structure.m_position + tag.size() + 8 + structure.m_size);
}

void TrumpfWzaReader::ReadParts(std::uint64_t headerEnd)
{
    DBC_PRECONDITION(this->GetFile() != nullptr);
    RequireRoom(4, headerEnd);
    const std::int32_t count = ReadInt32();
    if (count < 0) RaiseSizeMismatch();
    // 1000 parts need at least 5000 bytes, so a count too big for the header is refused before
    // reserve.
    RequireRoom(static_cast<std::uint64_t>(count) * kSmallestPartBytes, headerEnd);
    WzaPartList parts;
    parts.reserve(static_cast<std::size_t>(count));
    for (std::int32_t n = 0; n < count; ++n) {
        RequireRoom(4, headerEnd);
        WzaPart part;
        part.m_number = static_cast<std::uint32_t>(ReadInt32());
        part.m_name = ReadText(static_cast<std::int64_t>(Cursor()), static_cast<std::int64_t>(headerEnd));
        if (!LastTextTerminated()) RaiseSizeMismatch();
        parts.push_back(std::move(part));
    }
    m_pWza->SetParts(std::move(parts));
}

LayerList TrumpfWzaReader::CreateLayers()
{
    DBC_PRECONDITION(this->GetFile()->GetPath() != nullptr);
    const float sliceHeight = m_pWza->GetSliceHeight();
    PendingList<LayerList> layers;
    // With the room reserved, push_back does not reallocate, so a new layer cannot be lost between
    // its creation and its place in the list.
    layers.Items().reserve(m_sliceCount);
    for (std::uint32_t n = 1; n <= m_sliceCount; ++n) {
        IToolPathLayer* pLayer = Require(CreateToolPathLayer());
        layers.Items().push_back(pLayer);
        // Multiplied from the layer number rather than summed up, so rounding errors do not add up
        // from layer to layer. Layer 1 lies one slice height up, not at 0.
        const float z = sliceHeight * static_cast<float>(n);
        pLayer->SetZ(static_cast<double>(z));
        pLayer->SetIndex(n);
        pLayer->SetThickness(static_cast<double>(sliceHeight));
    }
    return layers.Release();
}

void TrumpfWzaReader::ReadData()
{
    DBC_PRECONDITION(this->GetFile() != nullptr && this->GetFile()->GetPath() != nullptr &&
                     this->GetFile()->GetPosData() != 0 && this->GetFile()->GetSizeData() != 0);
    IToolPath* pPath = m_pWza->GetPath();
    // Kept apart from the path's full list, because the data section has blocks for these layers
    // only.
    const LayerList created = CreateLayers();
    // Layers already in the path (a caller that did not empty it) stay first.
    LayerList layers = pPath->GetLayers();
    layers.insert(layers.end(), created.begin(), created.end());
    pPath->SetLayers(layers);
    DBC_POSTCONDITION(this->GetFile()->GetPath()->GetNumberLayers() == this->GetSliceCount());

    SetCursorPosition(m_pWza->GetPosData());
    const std::uint64_t dataEnd = m_pWza->GetPosData() + m_pWza->GetSizeData();
    if (m_pDataReader) {
        m_pDataReader->ReadLayers(created, dataEnd);
    } else {
        ReadLayerBlocks(created, dataEnd);
    }
}

/// The profile values of the reader's stream as they are read.
class TrumpfWzaReader::CurrentProfile {
public:
    explicit CurrentProfile(TrumpfWzaReader& reader) : m_reader(reader) {}
    // A code other than 'S' and 'P' sets the diameter, so the caller must pass profile codes only.
    // The values live in the reader, so a speed set in one layer still holds in the next, and the
    // layers have to be read in file order.
    void Set(std::uint8_t code, double value)
    {
        (code == 'S' ? m_reader.m_speed : code == 'P' ? m_reader.m_laserPower : m_reader.m_diameter) = value;
    }
    std::uint64_t Index() { return m_reader.GetProfileIndex(); }

private:
    TrumpfWzaReader& m_reader;
};

void TrumpfWzaReader::ReadLayerBlocks(const LayerList& layers, std::uint64_t dataEnd)
{
    for (IToolPathLayer* pLayer : layers) ReadLayerBlock(pLayer, dataEnd);
}

void TrumpfWzaReader::ReadLayerBlock(IToolPathLayer* pLayer, std::uint64_t dataEnd)
{
    DBC_PRECONDITION(pLayer != nullptr);
    DBC_PRECONDITION(this->GetFile() != nullptr);
    DBC_PRECONDITION_C(pLayer->GetSequences().empty(), "Only load once");
    const std::uint32_t blockSize = WzaLayerBlock::ReadHeader(*this, dataEnd);
    if (blockSize == 0) return;
    const std::uint64_t layerEnd = Cursor() + blockSize;
    WzaLayerBlock::PendingSequences sequences;
    CurrentProfile profiles(*this);
    WzaLayerBlock::ReadBody(*this, profiles, layerEnd, sequences.Items());
    // Handed over once the whole body is read, so a block that raises leaves the layer empty.
    pLayer->SetSequences(sequences.Release());
}

void TrumpfWzaReader::RaiseUnknownCode(std::uint8_t code)
{
    // A byte that prints as nothing, or as a line break, is named by its value.
    if (code > 0x20 && code < 0x7F) MFG_RAISE(ErrorCode::Failed, "Unknown instruction code %c", static_cast<char>(code));
    MFG_RAISE(ErrorCode::Failed, "Unknown instruction code \\x%02X", static_cast<unsigned>(code));
}

void TrumpfWzaReader::CheckBlockEnd(std::uint64_t cursorEnd, std::uint64_t blockEnd)
{
    DBC_ASSERT_AS(cursorEnd == blockEnd, "cursorEnd == cursor + lengthOfInstructions", "");
}

std::uint64_t TrumpfWzaReader::ProfileIndexOf(double speed, double laserPower, double diameter)
{
    SetProfileValues(speed, laserPower, diameter);
    return GetProfileIndex();
}

void TrumpfWzaReader::SetProfileValues(double speed, double laserPower, double diameter)
{
    m_speed = speed;
    m_laserPower = laserPower;
    m_diameter = diameter;
}

std::uint64_t TrumpfWzaReader::GetProfileIndex()
{
    // Diameter, power and speed stand as x, y and z; AddProfile must file its triples in the same
    // order.
    const TVX::Math::Point3 triple(m_diameter, m_laserPower, m_speed);
    // A job uses few profiles: the first match of values met lately is the
    // one found then, since triples are only appended.
    for (std::size_t n = 0; n < m_nRecent; ++n) {
        if (m_recent[n].triple == triple) return m_recent[n].nProfile;
    }
    const std::optional<std::size_t> found = m_pTripleIndex->Find(triple, m_profileTriples);
    const std::uint64_t nProfile = found ? m_profileBase + *found : AddProfile();
    m_recent[m_nNextRecent] = {triple, nProfile};
    // m_recent is a ring: once kRecentTriples entries are in, the next one overwrites the oldest.
    m_nNextRecent = (m_nNextRecent + 1) % kRecentTriples;
    m_nRecent = std::min(m_nRecent + 1, kRecentTriples);
    return nProfile;
}

std::uint64_t TrumpfWzaReader::AddProfile()
{
    DBC_PRECONDITION(this->GetFile()->GetPath() != nullptr);
    IToolPathProfile* pProfile = Require(CreateToolPathProfile());
    pProfile->SetLaserPower(m_laserPower);
    pProfile->SetSpeed(m_speed);
    pProfile->SetDiameter(m_diameter);
    try {
        m_pWza->GetPath()->AddProfile(pProfile);
    } catch (...) {
        // The path has not taken the profile if AddProfile throws, so it is freed here.
        delete pProfile;
        throw;
    }
    // Listed only after the path has accepted the profile, so position plus m_profileBase stays
    // its index in the path. That holds as long as nobody else adds profiles to the path while
    // this reader does.
    m_profileTriples.emplace_back(m_diameter, m_laserPower, m_speed);
    const std::size_t position = m_profileTriples.size() - 1;
    m_pTripleIndex->Add(m_profileTriples.back(), position);
    return m_profileBase + position;
}

void TrumpfWzaReader::RequireBoundTo(IToolPath* pPath) const
{
    if (!m_pWza) MFG_RAISE(ErrorCode::Failed, "No wza file bound to the reader");
    // A layer of another path would carry positions that mean nothing in this file.
    if (!pPath || pPath != m_pWza->GetPath()) MFG_RAISE(ErrorCode::Failed, "Not part of the wza file read");
}

void TrumpfWzaReader::LoadLayer(IToolPathLayer* pLayer)
{
    DBC_PRECONDITION(pLayer != nullptr);
    DBC_PRECONDITION(this->GetFile() != nullptr);
    // Only checks the layer; its points come one sequence at a time through LoadPoints.
    RequireBoundTo(PathOfLayer(pLayer));
}

bool TrumpfWzaReader::ReadsInches() const
{
    return m_pWza && !m_pWza->GetPath()->UseMetricUnitSystem();
}

// Checks a sequence against the stored point count and returns how many points to read. In vector
// mode a vector takes two points, so 7 stored points fit 3 vectors and the odd one is ignored.
// Otherwise the vectors are joined: 4 vectors need 5 points, and without vectors a single point
// may stand alone.
std::uint64_t TrumpfWzaReader::CheckedPointCount(const IToolPathSequence& sequence, std::uint32_t nStored,
                                                 std::uint64_t fileSize)
{
    const std::uint64_t nVectors = sequence.GetNumberVectors();
    std::uint64_t nPoints = sequence.GetNumberFloats() / 3;
    if (sequence.IsVectorMode()) {
        if (nStored / 2u != nVectors) RaiseSizeMismatch();
    } else if (nVectors == 0 && nStored <= 1) {
        nPoints = nStored;
    } else if (nStored != nVectors + 1) {
        RaiseSizeMismatch();
    }
    const std::uint64_t position = sequence.GetPosition();
    // Testing the position first keeps the subtraction from wrapping, and dividing avoids an
    // overflowing product. With 80 bytes left, 10 points fit.
    if (nPoints > 0 && (position > fileSize || nPoints > (fileSize - position) / kPointBytes)) RaiseSizeMismatch();
    return nPoints;
}

// The caller must provide nPoints * 8 bytes at pBytes. z is appended as given, so it must already
// be in the path's unit; 25.4 in x becomes 1 with bInches.
void TrumpfWzaReader::AppendPoints(const char* pBytes, std::size_t nPoints, double z, bool bInches,
                                   PointVector& points)
{
    // Singles lie unaligned in the file; each is copied out, then widened
    // exactly.
    float xy[2];
    if (bInches) {
        for (std::size_t n = 0; n < nPoints; ++n, pBytes += kPointBytes) {
            std::memcpy(xy, pBytes, sizeof xy);
            points.emplace_back(static_cast<double>(xy[0] / kInch), static_cast<double>(xy[1] / kInch), z);
        }
        return;
    }
    for (std::size_t n = 0; n < nPoints; ++n, pBytes += kPointBytes) {
        std::memcpy(xy, pBytes, sizeof xy);
        points.emplace_back(static_cast<double>(xy[0]), static_cast<double>(xy[1]), z);
    }
}

TVX::vector<float> TrumpfWzaReader::ReadPath(IToolPathSequence* pSequence)
{
    DBC_PRECONDITION(this->GetFile() != nullptr && pSequence != nullptr);
    // A null sequence becomes a null path here, which RequireBoundTo refuses before pSequence is
    // used below.
    RequireBoundTo(pSequence ? PathOfLayer(pSequence->GetLayer()) : nullptr);
    if (pSequence->GetNumberFloats() == 0) return {};
    if (!IsFileOpen()) MFG_RAISE(ErrorCode::Failed, "Eror opening wza file");
    const std::uint64_t nPoints = SeekPoints(*this, *pSequence, GetRecordedSize());
    if (nPoints == 0) return {};
    TVX::vector<float> points2D(static_cast<std::size_t>(nPoints * 2));
    ReadPoints2D(points2D);
    if (!ReadsComplete()) RaiseSizeMismatch();
    DBC_POSTCONDITION_AS(points2D.size() == nPoints * 2, "points2D.size() == pSequence->GetNumberFloats() / 3 * 2", "");
    if (ReadsInches()) {
        for (float& value : points2D) value /= kInch;
    }
    return points2D;
}

void TrumpfWzaReader::LoadPoints(ToolPathSequence& sequence)
{
    DBC_PRECONDITION(this->GetFile() != nullptr);
    RequireBoundTo(PathOfLayer(sequence.GetLayer()));
    // An empty sequence needs no bytes, so it may be loaded while the file is closed.
    if (sequence.GetNumberFloats() != 0 && !IsFileOpen()) MFG_RAISE(ErrorCode::Failed, "Eror opening wza file");
    LoadSequencePoints(*this, sequence, GetRecordedSize(), ReadsInches());
}

IPathReader* CreateTrumpfWzaReader()
{
    try {
        return new TrumpfWzaReader();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace TVX::Mfg::AM::Shared
