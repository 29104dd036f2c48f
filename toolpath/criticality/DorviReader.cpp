/*
 * Finds the dorvi file that belongs to a job, checks its header against the job's path, and
 * attaches the stored float values to the path's sequences one layer at a time. OpenFile has to
 * come first: it clears old state, resolves the file name, opens the stream and builds the table
 * of block sizes and offsets. LoadLayer then uses that table to read one block, parses it
 * completely into pending records and hands these to the sequences as criticality objects. The
 * stream, the path pointer and the table are shared between these steps, so the stream has to be
 * open whenever a layer is loaded.
 */
#include "Mfg_AM_Shared_DorviReader.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/DBC.h"
#include "foundation/Errors.h"
#include "foundation/FileHandlerInternal.h"
#include "toolpath/model/ToolPath.h"
#include "quorv/Cfi.h"
#include "quorv/EnvironmentVariable.h"
#include "quorv/Syslog.h"
#include "quorv/ZipFile.h"

#define TESSSHARED_COMPONENT "Mfg_AM_Shared_DorviReader"

namespace TVX::Mfg::AM::Shared {

namespace {

// The file, little-endian throughout:
//   u32 magic 0x1234, u32 data type, u32 layer count L, L x u64 block sizes,
//   then the non-empty blocks back to back in layer order.
// A block holds, per sequence of the layer in order: u32 vector count V,
// then V value records of an i32 count K and K float32 values (none for
// K <= 0).
namespace dataType {
// Signed so that it compares directly with m_nDataType, whereas last is unsigned and is compared
// with the raw header field.
constexpr std::int32_t float32_1 = 4;
constexpr std::uint32_t last = 5;
} // namespace dataType

constexpr std::uint32_t kMagic = 0x1234;
// Three u32 fields: magic, data type and layer count. The size table starts at this offset, so a
// file with 3 layers has its first block at 12 + 3 * 8 = 36.
constexpr std::uint64_t kFixedHeaderBytes = 12;
constexpr std::uint64_t kLayerSizeBytes = 8;
constexpr std::size_t kCountBytes = 4;
constexpr std::size_t kValueBytes = 4;

constexpr const char* kPathEmpty = "Path is empty";
constexpr const char* kNoDorviFile =
    "The dorvi-file (for job file %s) does not exist.\nUse the 'Analyse Path' command to generate the file.";
constexpr const char* kNoDorviInPackage = "File %s does not contain a dorvi-file";
constexpr const char* kOpenFailed = "Eror opening dorvi file";
constexpr const char* kBadMagic = "Invalid Dorvi file, Dorvi file must start with 0x1234";
constexpr const char* kBadDataType = "Unknown data type specified";
constexpr const char* kLayerCountMismatch =
    "Number of layers specified in Dorvi file doesn't match the number of layer in the path";
constexpr const char* kSizeMismatch = "File size does not match data segment size";
constexpr const char* kVectorCountMismatch =
    "Mismatch between number of vectors for sequence and number of Dorvi vectors for sequence";
constexpr const char* kSequenceCountMismatch =
    "Mismatch between number of path sequences for layer and number of Dorvi sequences for layer";
constexpr const char* kLayerVectorMismatch =
    "Mismatch between number of path vectors and number of Dorvi vectors for the complete layer";
constexpr const char* kBadBlock = "Eror reading dorvi data for given layer";
constexpr const char* kNotOpen = "Dorvi file is not open";
constexpr const char* kNoLayer = "No layer given to load dorvi data for";
constexpr const char* kForeignLayer = "Layer is not part of the path the dorvi file was opened for";
// Both arguments have to be passed as unsigned long long to match %llu; RequireLayerIndex casts
// them for that reason.
constexpr const char* kLayerBeyondTable = "Layer %llu is beyond the %llu layers of the dorvi file";
constexpr const char* kNoPoints = "Dorvi file does not contain points, path inclusive points must already be loaded "
                                  "when dorvi is loaded, see DorviReader::LoadLayer";
constexpr const char* kExtractedName = "criticality.dorvi";

/// Read once per process: with "0" count mismatches are logged, not raised.
bool IsLenient()
{
    static const TVX::System::EnvironmentVariable checkingLevel("ZORB_CHECKING_LEVEL");
    // An unset variable means strict checking, and so does a set value other than exactly "0".
    // Because the result is static, changing the variable after the first call has no effect.
    static const bool bLenient = checkingLevel.IsSet() && checkingLevel.GetValue() == TVX::UString("0");
    return bLenient;
}

std::uint32_t DecodeU32(const unsigned char* pBytes)
{
    // The bytes are combined by shifts, so the result does not depend on the host's byte order: 34
    // 12 00 00 gives 0x1234. Each byte is widened to unsigned before shifting, since a promoted
    // signed int would overflow for a top byte of 0x80 or more.
    return static_cast<std::uint32_t>(pBytes[0]) | static_cast<std::uint32_t>(pBytes[1]) << 8 |
           static_cast<std::uint32_t>(pBytes[2]) << 16 | static_cast<std::uint32_t>(pBytes[3]) << 24;
}

std::uint64_t DecodeU64(const unsigned char* pBytes)
{
    return static_cast<std::uint64_t>(DecodeU32(pBytes)) | static_cast<std::uint64_t>(DecodeU32(pBytes + 4)) << 32;
}

/// The position of the job's extension dot in the whole path; only the
/// file-name part is searched. npos when the name has none.
std::size_t FindExtension(const std::string& path)
{
    const std::size_t nameStart = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    // A dot before the last separator belongs to a directory. In "C:/jobs.v2/part" the dot is at 7
    // and the last separator at 10, so the result is npos and not a cut through the directory
    // name.
    if (dot == std::string::npos || (nameStart != std::string::npos && dot < nameStart)) return std::string::npos;
    return dot;
}

/// Reads a layer block with every count checked against the bytes left.
class BlockCursor {
public:
    BlockCursor(const char* pData, std::size_t size)
        : m_pNext(reinterpret_cast<const unsigned char*>(pData)), m_nRemaining(size)
    {
    }
    bool AtEnd() const { return m_nRemaining == 0; }
    std::size_t Remaining() const { return m_nRemaining; }

    // Leaves both value and the position untouched when fewer than four bytes remain.
    bool ReadCount(std::uint32_t& value)
    {
        if (m_nRemaining < kCountBytes) return false;
        value = DecodeU32(m_pNext);
        Advance(kCountBytes);
        return true;
    }
    /// Appends nValues floats to values, or skips them when values is null.
    bool ReadValues(std::size_t nValues, TVX::vector<float>* pValues)
    {
        // Dividing the remaining bytes avoids the product nValues * kValueBytes, which could
        // overflow for a large count. With 10 bytes left at most 2 floats are accepted. The check
        // also comes before the resize, so a count too large for the block causes no allocation.
        if (nValues > m_nRemaining / kValueBytes) return false;
        if (pValues) {
            pValues->resize(nValues);
            for (std::size_t n = 0; n < nValues; ++n) {
                const std::uint32_t bits = DecodeU32(m_pNext + n * kValueBytes);
                // Copies the bit pattern into the float; a cast would convert the integer's
                // numeric value instead.
                std::memcpy(&(*pValues)[n], &bits, sizeof bits);
            }
        }
        Advance(nValues * kValueBytes);
        return true;
    }

private:
    void Advance(std::size_t nBytes)
    {
        // Has no check of its own: callers must have compared nBytes with m_nRemaining, otherwise
        // the unsigned subtraction wraps and later bounds checks pass wrongly.
        m_pNext += nBytes;
        m_nRemaining -= nBytes;
    }
    // Points into the caller's buffer without owning it, so the block has to outlive the cursor.
    const unsigned char* m_pNext;
    std::size_t m_nRemaining;
};

[[noreturn]] void RaiseBadBlock() { MFG_RAISE(ErrorCode::Failed, kBadBlock); }

/// One line of the mismatch trace; flushed so that it survives a crash of
/// the host that follows.
template <class T>
void LogLine(const char* text, const T& value)
{
    TVX::syslog << text << value << std::endl;
}

} // namespace

class DorviReader : public IPathReader {
public:
    TVX_PLATFORM_NEW_DELETE
    DorviReader() = default;
    ~DorviReader() override = default;
    DorviReader(const DorviReader&) = delete;
    DorviReader& operator=(const DorviReader&) = delete;

    void OpenFile(IToolpathFile* pToolpathFile) override;
    void Open() override;
    void Close() override;
    bool IsFileOpen() const override { return m_pDorviFile && m_pDorviFile->is_open(); }
    void LoadLayer(IToolPathLayer* pLayer) override;
    TVX::vector<float> ReadPath(IToolPathSequence* pSequence) override;
    // The stream must stay open after OpenFile, because LoadLayer reads its block from it on
    // demand.
    bool CloseAfterOpenFile() const override { return false; }
    bool Uses3DPoints() const override;
    PointVector ReadPath3D(IToolPathSequence* pSequence) override;
    void Load3DPoints(IToolPathLayer* pLayer) override;

private:
    /// The values of one sequence, read and checked, not yet attached.
    struct PendingRecord {
        // Index into the layer's sequence list. It is taken in ParseBlock and used again in
        // Attach, so the list must not change between the two.
        std::size_t nSequence;
        CriticalityValues values;
    };
    using PendingRecords = std::vector<PendingRecord>;

    /// Back to the state of a new reader.
    void Reset();
    void ResolveFileName(const TVX::UString& file);
    bool FindFileIn3MF(const TVX::UString& package);
    void ReadHeader();
    // Reads the next four bytes at the stream's current position and returns the given substitute
    // on a short read. Calls therefore have to follow the field order of the file.
    std::uint32_t ReadHeaderField(std::uint32_t missing);
    void ReadLayerTable(std::uint32_t numLayers);
    std::int64_t FindLayerIndex(IToolPathLayer* pLayer);
    std::size_t RequireLayerIndex(IToolPathLayer* pLayer);
    std::vector<char> ReadBlock(std::size_t nLayerIndex);
    PendingRecords ParseBlock(std::size_t nLayerIndex, IToolPathLayer& layer, const std::vector<char>& block) const;
    static bool ReadValueRecords(BlockCursor& cursor, std::uint32_t numVectors, CriticalityValues* pValues);
    static void Attach(IToolPathLayer& layer, PendingRecords& records);

    // Kept by Close, so that a later Open can reopen the same file while the path and layer table
    // are still in place.
    TVX::UString m_dorviBinFileName;
    // Not owned: the path has to stay alive for as long as layers are loaded through this reader.
    IToolPath* m_pPath = nullptr;
    std::unique_ptr<std::ifstream> m_pDorviFile;
    std::uint64_t m_fileSize = 0;
    // -1 until a header has been read.
    std::int32_t m_nDataType = -1;
    // Runs parallel to m_vecLayerSizes, one entry per layer. Offsets count from m_dataPosition,
    // not from the start of the file, and are 0 for an empty block.
    TVX::vector<std::uint64_t> m_vecLayerOffsets;
    TVX::vector<std::uint64_t> m_vecLayerSizes;
    std::uint64_t m_dataPosition = 0;
    /// Position of each layer object in the path's list, for layers whose
    /// own index does not tell it; rebuilt when the list has changed.
    std::unordered_map<const IToolPathLayer*, std::size_t> m_layerPositions;
};

// The caller receives ownership of the new reader, which has no file until OpenFile is called on
// it.
IPathReader* CreateDorviReader() { return new DorviReader(); }

void DorviReader::Reset()
{
    m_pDorviFile.reset();
    m_dorviBinFileName = TVX::UString();
    m_pPath = nullptr;
    m_fileSize = 0;
    m_nDataType = -1;
    m_vecLayerOffsets.clear();
    m_vecLayerSizes.clear();
    m_dataPosition = 0;
    m_layerPositions.clear();
}

void DorviReader::OpenFile(IToolpathFile* pToolpathFile)
{
    DBC_PRECONDITION(pToolpathFile != nullptr && pToolpathFile->GetPath() != nullptr &&
                     ! pToolpathFile->GetFileName().empty());
    DBC_PRECONDITION_C(m_pDorviFile == nullptr, "Open only once");
    try {
        // A reader opened before starts afresh rather than keeping a stream
        // and a table that belong to another file.
        Reset();
        // Has to follow Reset, which sets the path pointer back to null.
        m_pPath = pToolpathFile ? pToolpathFile->GetPath() : nullptr;
        DBC_PRECONDITION(m_pPath != nullptr);
        if (!m_pPath) MFG_RAISE(ErrorCode::Failed, kPathEmpty);
        const TVX::UString jobFile = pToolpathFile->GetFileName();
        TVX::syslog << "DorviReader::OpenFile: Job file: " << jobFile << "\n";
        // A path without layers is refused before a dorvi file is searched for or extracted.
        if (m_pPath->GetNumberLayers() == 0) MFG_RAISE(ErrorCode::Failed, kPathEmpty);
        ResolveFileName(jobFile);
        Open();
        // Needs both the path set above and the stream from Open, since the layer count in the
        // file is compared with that of the path.
        ReadHeader();
    } catch (const std::exception& caught) {
        MFG_CAPTURE(caught).Rethrow();
    }
    DBC_POSTCONDITION(this->IsFileOpen());
}

// Sets m_dorviBinFileName in one of two ways. For a 3MF package the file is extracted from the
// archive; for another job file it is expected beside the job under a derived name. In both cases
// the file must exist, otherwise MissingAnalysisFile is raised.
void DorviReader::ResolveFileName(const TVX::UString& file)
{
    DBC_PRECONDITION(! file.empty());
    if (file.ends_with(".3MF") || file.ends_with(".3mf")) {
        if (!FindFileIn3MF(file)) MFG_RAISE(ErrorCode::MissingAnalysisFile, kNoDorviInPackage, file.utf8_str());
        return;
    }
    m_dorviBinFileName = file;
    const std::size_t posExtension = FindExtension(file.str());
    TVX::syslog << "Job file: " << file << ", posExt = " << static_cast<std::uint64_t>(posExtension) << "\n";
    if (posExtension == std::string::npos) MFG_RAISE(ErrorCode::MissingAnalysisFile, kNoDorviFile, file.utf8_str());
    DBC_ASSERT(m_dorviBinFileName.size() > posExtension);
    // The extension is replaced together with its dot: "jobs/part.abc" becomes
    // "jobs/part_PT.dorvi".
    m_dorviBinFileName = TVX::UString(file.str().substr(0, posExtension) + "_PT.dorvi");
    TVX::syslog << "Dorvi file: " << m_dorviBinFileName << "\n";
    if (CFI_ask_file_exist(m_dorviBinFileName.utf8_str()) != CFI_SUCCESS) {
        MFG_RAISE(ErrorCode::MissingAnalysisFile, kNoDorviFile, file.utf8_str());
    }
}

bool DorviReader::FindFileIn3MF(const TVX::UString& package)
{
    // Stays open for the whole function because ExtractZipEntry reads the entry through it.
    const TVX::System::CFI::ZipFile zip(package);
    PlatformText directory;
    if (CFI_split_filespec(package.utf8_str(), -1, directory.Out(), nullptr) != CFI_SUCCESS) return false;
    for (const auto& entry : zip.GetEntries()) {
        if (!entry.name.ends_with(".dorvi")) continue;
        // The extraction replaces an earlier file only once the new one is
        // complete, and raises its own error when it fails.
        m_dorviBinFileName = FileHandler::ExtractZipEntry(directory.c_str(), kExtractedName, &zip, entry.name);
        // The first matching entry wins; further .dorvi entries in the package are ignored.
        break;
    }
    // Without a matching entry the name is still empty, as Reset left it, and the result is false.
    // This relies on Reset having run before the search.
    return !m_dorviBinFileName.empty() && CFI_ask_file_exist(m_dorviBinFileName.utf8_str()) == CFI_SUCCESS;
}

void DorviReader::Open()
{
    DBC_PRECONDITION_C(m_pDorviFile == nullptr, "Only open once");
    DBC_PRECONDITION(! m_dorviBinFileName.empty());
    if (IsFileOpen()) return;
    // Binary mode matters: text mode on Windows translates line-end bytes and would upset the byte
    // counts and offsets this reader depends on.
    m_pDorviFile.reset(new std::ifstream(m_dorviBinFileName.utf8_str(), std::ios::in | std::ios::binary));
    if (!m_pDorviFile->is_open()) {
        // Dropped before raising, so that m_pDorviFile is null again and a later Open meets its
        // precondition.
        m_pDorviFile.reset();
        MFG_RAISE(ErrorCode::Failed, kOpenFailed);
    }
}

// Releases the stream and nothing else. After a following Open, LoadLayer can go on with the table
// already read, without reading the header again.
void DorviReader::Close()
{
    DBC_PRECONDITION_C(m_pDorviFile != nullptr, "Must be open to be closed");
    if (!m_pDorviFile) return;
    m_pDorviFile->close();
    m_pDorviFile.reset();
}

std::uint32_t DorviReader::ReadHeaderField(std::uint32_t missing)
{
    unsigned char bytes[kCountBytes];
    m_pDorviFile->read(reinterpret_cast<char*>(bytes), sizeof bytes);
    return m_pDorviFile->gcount() == static_cast<std::streamsize>(sizeof bytes) ? DecodeU32(bytes) : missing;
}

void DorviReader::ReadHeader()
{
    DBC_PRECONDITION_C(m_pPath != nullptr, "Without path dorvi data is useless");
    DBC_PRECONDITION_C(m_pDorviFile != nullptr && m_pDorviFile->is_open(), "Dorvi file must be opened");
    if (!m_pPath || !IsFileOpen()) MFG_RAISE(ErrorCode::Failed, kNotOpen);

    // Clears flags left by earlier reads, since a stream in a failed state would not carry out the
    // seek.
    m_pDorviFile->clear();
    m_pDorviFile->seekg(0, std::ios::end);
    const std::streamoff end = m_pDorviFile->tellg();
    // tellg returns -1 on failure, which becomes a size of 0. The cast alone would turn it into a
    // huge size that passes the check in ReadLayerTable.
    m_fileSize = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    m_pDorviFile->clear();
    m_pDorviFile->seekg(0, std::ios::beg);

    // A field the file is too short for counts as missing: the magic as 0,
    // the data type and layer count as the largest value.
    const std::uint32_t magic = ReadHeaderField(0);
    if (magic != kMagic) MFG_RAISE(ErrorCode::Failed, kBadMagic);
    // The substitute for a missing field is above dataType::last, so a file that ends here fails
    // the range check below.
    const std::uint32_t type = ReadHeaderField(std::numeric_limits<std::uint32_t>::max());
    m_nDataType = static_cast<std::int32_t>(type);
    if (type > dataType::last) MFG_RAISE(ErrorCode::Failed, kBadDataType);
    DBC_ASSERT_C(m_nDataType == dataType::float32_1, "only a single float32 is implemented for the prototype");
    const std::uint32_t numLayers = ReadHeaderField(std::numeric_limits<std::uint32_t>::max());
    // Equal counts are what allow a position in the path's layer list to be used as an index into
    // the block table.
    if (numLayers != m_pPath->GetNumberLayers()) MFG_RAISE(ErrorCode::Failed, kLayerCountMismatch);
    ReadLayerTable(numLayers);
}

// Expects the stream just behind the layer count and both vectors empty, since entries are
// appended. Example: 3 layers with sizes 100, 0 and 40 need a file of 36 + 140 = 176 bytes. The
// offsets become 0, 0 and 100, and the third block starts at byte 136.
void DorviReader::ReadLayerTable(std::uint32_t numLayers)
{
    m_dataPosition = kFixedHeaderBytes + kLayerSizeBytes * numLayers;
    // Checked before the buffer is allocated, so the table can never be larger than the file
    // itself.
    if (m_dataPosition > m_fileSize) MFG_RAISE(ErrorCode::Failed, kSizeMismatch);
    std::vector<unsigned char> sizes(static_cast<std::size_t>(kLayerSizeBytes * numLayers));
    m_pDorviFile->read(reinterpret_cast<char*>(sizes.data()), static_cast<std::streamsize>(sizes.size()));
    if (m_pDorviFile->gcount() != static_cast<std::streamsize>(sizes.size())) {
        MFG_RAISE(ErrorCode::Failed, kSizeMismatch);
    }
    const std::uint64_t dataBytes = m_fileSize - m_dataPosition;
    m_vecLayerOffsets.reserve(numLayers);
    m_vecLayerSizes.reserve(numLayers);
    std::uint64_t offset = 0;
    for (std::uint32_t n = 0; n < numLayers; ++n) {
        const std::uint64_t size = DecodeU64(sizes.data() + n * kLayerSizeBytes);
        // Compared with what is left, so the running sum never overflows.
        if (size > dataBytes - offset) MFG_RAISE(ErrorCode::Failed, kSizeMismatch);
        m_vecLayerSizes.push_back(size);
        m_vecLayerOffsets.push_back(size == 0 ? 0 : offset);
        offset += size;
    }
    // The blocks have to fill the file exactly; bytes left after the last block are refused as
    // well.
    if (offset != dataBytes) MFG_RAISE(ErrorCode::Failed, kSizeMismatch);
}

// Returns the zero-based position of the layer in the path, or -1 if it is null or not in the
// list. The layer's own number is tried first and trusted only if the list holds this very object
// there. With number 3, entry 2 must be pLayer.
std::int64_t DorviReader::FindLayerIndex(IToolPathLayer* pLayer)
{
    DBC_PRECONDITION(m_pPath != nullptr);
    if (!m_pPath || !pLayer) return -1;
    const LayerList& layers = m_pPath->GetLayers();
    // Readers number layers from 1 in list order, which answers at once.
    const std::uint64_t nNumber = pLayer->GetIndex();
    if (nNumber > 0 && nNumber <= layers.size() && layers[nNumber - 1] == pLayer) {
        return static_cast<std::int64_t>(nNumber - 1);
    }
    auto found = m_layerPositions.find(pLayer);
    // A cached position counts only while the list still holds the same pointer there, so
    // inserted, removed or reordered layers are noticed and lead to a rebuild.
    if (found == m_layerPositions.end() || found->second >= layers.size() || layers[found->second] != pLayer) {
        m_layerPositions.clear();
        for (std::size_t n = 0; n < layers.size(); ++n) m_layerPositions.emplace(layers[n], n);
        found = m_layerPositions.find(pLayer);
        if (found == m_layerPositions.end()) return -1;
    }
    return static_cast<std::int64_t>(found->second);
}

// Turns a layer into an index that is valid for m_vecLayerSizes and m_vecLayerOffsets, or raises.
// LoadLayer and ReadBlock use the result without further bounds checks.
std::size_t DorviReader::RequireLayerIndex(IToolPathLayer* pLayer)
{
    if (!m_pPath || !IsFileOpen()) MFG_RAISE(ErrorCode::Failed, kNotOpen);
    if (!pLayer) MFG_RAISE(ErrorCode::Failed, kNoLayer);
    if (PathOfLayer(pLayer) != m_pPath) MFG_RAISE(ErrorCode::Failed, kForeignLayer);
    const std::int64_t nLayerIndex = FindLayerIndex(pLayer);
    const std::int64_t numLayers = static_cast<std::int64_t>(m_pPath->GetNumberLayers());
    DBC_ASSERT(nLayerIndex >= 0 && nLayerIndex < numLayers);
    if (nLayerIndex < 0) MFG_RAISE(ErrorCode::Failed, kForeignLayer);
    const auto nIndex = static_cast<std::size_t>(nLayerIndex);
    // The counts were equal when the header was read, but the path may have gained layers since
    // then.
    if (nIndex >= m_vecLayerSizes.size()) {
        MFG_RAISE(ErrorCode::Failed, kLayerBeyondTable, static_cast<unsigned long long>(nIndex),
                  static_cast<unsigned long long>(m_vecLayerSizes.size()));
    }
    return nIndex;
}

// Parsing finishes before anything is attached, so a damaged or mismatching block raises without
// changing criticality data on the layer. Calls move the shared stream position and may rebuild
// the position cache, so two loads on one reader must not overlap.
void DorviReader::LoadLayer(IToolPathLayer* pLayer)
{
    DBC_PRECONDITION(pLayer != nullptr);
    DBC_PRECONDITION(m_pPath != nullptr);
    DBC_PRECONDITION(this->IsFileOpen());
    const std::size_t nLayerIndex = RequireLayerIndex(pLayer);
    // An empty block means there is nothing to attach. Returning here also avoids loading the
    // layer's points, and criticality already set on its sequences stays.
    if (m_vecLayerSizes[nLayerIndex] == 0) return;
    // The sequences come from the job's own file, never from this one.
    if (pLayer->GetSequences().empty()) m_pPath->Load3DPoints(pLayer);
    const std::vector<char> block = ReadBlock(nLayerIndex);
    PendingRecords records = ParseBlock(nLayerIndex, *pLayer, block);
    Attach(*pLayer, records);
}

std::vector<char> DorviReader::ReadBlock(std::size_t nLayerIndex)
{
    // The header bounded every block by the file's size.
    const std::uint64_t size = m_vecLayerSizes[nLayerIndex];
    std::vector<char> block(static_cast<std::size_t>(size));
    m_pDorviFile->clear();
    // The seek is absolute, so layers can be loaded in any order and more than once.
    m_pDorviFile->seekg(static_cast<std::streamoff>(m_dataPosition + m_vecLayerOffsets[nLayerIndex]), std::ios::beg);
    m_pDorviFile->read(block.data(), static_cast<std::streamsize>(block.size()));
    if (m_pDorviFile->gcount() != static_cast<std::streamsize>(block.size())) {
        // Resets the end-of-file and fail flags of the short read before raising, so that they do
        // not linger on the stream.
        m_pDorviFile->clear();
        RaiseBadBlock();
    }
    return block;
}

// Reads the V records of one sequence. With a null pValues the bytes are checked and skipped,
// which keeps the cursor in step for the next sequence. The result tells whether at least one
// vector had values.
bool DorviReader::ReadValueRecords(BlockCursor& cursor, std::uint32_t numVectors, CriticalityValues* pValues)
{
    // Each value record takes at least its count's bytes.
    if (numVectors > cursor.Remaining() / kCountBytes) RaiseBadBlock();
    if (pValues) pValues->resize(numVectors);
    bool bAnyValue = false;
    for (std::uint32_t nVector = 0; nVector < numVectors; ++nVector) {
        std::uint32_t bits = 0;
        if (!cursor.ReadCount(bits)) RaiseBadBlock();
        std::int32_t nValues = 0;
        std::memcpy(&nValues, &bits, sizeof nValues);
        // The vector's entry stays empty but keeps its place, so index n in pValues still belongs
        // to vector n.
        if (nValues <= 0) continue;
        bAnyValue = true;
        if (!cursor.ReadValues(static_cast<std::size_t>(nValues), pValues ? &(*pValues)[nVector] : nullptr)) {
            RaiseBadBlock();
        }
    }
    return bAnyValue;
}

// Walks block and sequence list in step. For sequences of 2 and 1 vectors, a block of V=2, K=1,
// 0.5, K=0, V=1, K=1, 0.25 takes 28 bytes. It yields {{0.5}, {}} for sequence 0 and {{0.25}} for
// sequence 1, with a total of 3 vectors.
DorviReader::PendingRecords DorviReader::ParseBlock(std::size_t nLayerIndex, IToolPathLayer& layer,
                                                    const std::vector<char>& block) const
{
    const bool bLenient = IsLenient();
    const SequenceList& sequences = layer.GetSequences();
    const std::size_t numSequences = sequences.size();
    BlockCursor cursor(block.data(), block.size());
    PendingRecords records;
    std::size_t nSequence = 0;
    std::uint64_t nTotalVectors = 0;
    for (;;) {
        if (cursor.AtEnd() && nSequence == numSequences) break;
        // One side has ended before the other. When a lenient run reaches the end of the block
        // early, the records parsed so far are kept and the remaining sequences get none.
        if (cursor.AtEnd() || nSequence == numSequences) {
            if (!bLenient) MFG_RAISE(ErrorCode::Failed, kSequenceCountMismatch);
            LogLine("Dorvi: Layer = ", static_cast<std::uint64_t>(nLayerIndex));
            LogLine("Number segments path = ", static_cast<std::uint64_t>(numSequences));
            LogLine("Number segments dorvi = ", static_cast<std::uint64_t>(nSequence));
            break;
        }
        std::uint32_t numVectors = 0;
        if (!cursor.ReadCount(numVectors)) RaiseBadBlock();
        DBC_ASSERT(numVectors > 0);
        nTotalVectors += numVectors;
        const IToolPathSequence* pSequence = sequences[nSequence];
        // A null sequence counts as having no vectors; bFits tests the pointer as well, so no
        // record is ever made for it.
        const std::uint64_t nPathVectors = pSequence ? pSequence->GetNumberVectors() : 0;
        // A record whose length differs from the sequence is read past,
        // never attached.
        const bool bFits = pSequence != nullptr && numVectors == nPathVectors;
        if (!bFits) {
            if (!bLenient) MFG_RAISE(ErrorCode::Failed, kVectorCountMismatch);
            TVX::syslog << "Dorvi: Layer = " << static_cast<std::uint64_t>(nLayerIndex)
                        << " Segment = " << static_cast<std::uint64_t>(nSequence) << std::endl;
            LogLine("Number vector path = ", nPathVectors);
            LogLine("Number vector dorvi = ", static_cast<std::uint64_t>(numVectors));
        }
        DBC_ASSERT_C(m_nDataType == dataType::float32_1,
                     "only a single float32 is implemented for the prototype, see implementation below on float");
        CriticalityValues values;
        // The read comes first in the condition because it must run even when the record does not
        // fit. A sequence whose vectors all lack values yields no record, so Attach leaves its
        // criticality alone.
        if (ReadValueRecords(cursor, numVectors, bFits ? &values : nullptr) && bFits) {
            records.push_back({nSequence, std::move(values)});
        }
        ++nSequence;
    }
    if (!bLenient && layer.GetNumberVectors() != nTotalVectors) MFG_RAISE(ErrorCode::Failed, kLayerVectorMismatch);
    if (!cursor.AtEnd()) RaiseBadBlock();
    return records;
}

void DorviReader::Attach(IToolPathLayer& layer, PendingRecords& records)
{
    // Every record is made before the first is handed over, so a failure
    // leaves the layer as it was.
    std::vector<std::unique_ptr<IToolPathCriticality>> made;
    // With the capacity reserved, emplace_back does not allocate, so a new object cannot be lost
    // before its unique_ptr takes it.
    made.reserve(records.size());
    for (auto& record : records) {
        IToolPathCriticality* pCriticality = CreateToolPathCriticality(record.values);
        if (!pCriticality) throw std::bad_alloc();
        made.emplace_back(pCriticality);
    }
    SequenceList& sequences = layer.GetSequences();
    // release gives up ownership as each object is passed to its sequence. The sequence pointers
    // are not null, because ParseBlock makes records for existing sequences only.
    for (std::size_t n = 0; n < records.size(); ++n) sequences[records[n].nSequence]->SetCriticality(made[n].release());
}

// This reader supplies values for points that are already there, so the point-reading members of
// the interface assert. Where execution continues past the assertion, the result is empty.
TVX::vector<float> DorviReader::ReadPath(IToolPathSequence*)
{
    DBC_ASSERT_C(false, kNoPoints);
    return {};
}

bool DorviReader::Uses3DPoints() const
{
    DBC_ASSERT_C(false, kNoPoints);
    return false;
}

PointVector DorviReader::ReadPath3D(IToolPathSequence*)
{
    DBC_ASSERT_C(false, kNoPoints);
    return {};
}

void DorviReader::Load3DPoints(IToolPathLayer*)
{
    // Layer points come from m_pPath->Load3DPoints, which LoadLayer calls when a layer has no
    // sequences yet, and not from this member.
    DBC_ASSERT_C(false, kNoPoints);
}

} // namespace TVX::Mfg::AM::Shared
