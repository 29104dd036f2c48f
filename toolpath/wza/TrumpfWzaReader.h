#pragma once
// Reads WZA job files. Opening reads the job header and the structure of
// every layer (its sequences with profile, vector count and where their
// points lie); a sequence's points are read only when they are asked for.
// Every size and count of the file is checked against the file's size
// before it is used.
#include <cstdint>
#include <memory>

#include "toolpath/file/BinaryReader.h"
#include "toolpath/model/ToolPathSequence.h"
#include "toolpath/wza/TrumpfWza.h"
#include "Mfg_AM_Shared_IToolpathFileWza.h"
#include "ztmath/Math.h"

namespace TVX::Mfg::AM::Shared {

class ProfileTripleIndex;

class TrumpfWzaReader : public BinaryReader {
public:
    /// Reads the layer blocks of the data section in OpenFile's place: the
    /// same sequences, profiles and errors as ReadLayerBlocks.
    class DataReader {
    public:
        virtual void ReadLayers(const LayerList& layers, std::uint64_t dataEnd) = 0;

    protected:
        virtual ~DataReader() = default;
    };

    TVX_PLATFORM_NEW_DELETE
    TrumpfWzaReader();
    ~TrumpfWzaReader() override;

    /// Binds the reader to a WZA file object and reads all but the points;
    /// the stream is left open. Raises 4300113 for any other file object
    /// and for a malformed file.
    void OpenFile(IToolpathFile* pToolpathFile) override;
    /// Reopens the file that was read; raises 4300113 when its size has
    /// changed since it was read.
    void Open() override;
    /// The layers of the bound file were read at open, so this only checks
    /// that the layer is one of them.
    void LoadLayer(IToolPathLayer* pLayer) override;
    /// One sequence's points as x, y floats, in millimetres or, for a path
    /// in inches, in inches. The stream must be open.
    TVX::vector<float> ReadPath(IToolPathSequence* pSequence) override;
    /// The points ReadPath reads, widened and at the layer's z, written
    /// straight from the stream's window into the sequence, which holds none
    /// yet. The stream must be open.
    void LoadPoints(ToolPathSequence& sequence);

    TrumpfWza* GetFile() const { return m_pWza; }
    std::uint32_t GetSliceCount() const { return m_sliceCount; }
    void SetSliceCount(std::uint32_t sliceCount) { m_sliceCount = sliceCount; }

    /// What reads the data section in the next OpenFile; null: the reader.
    void SetDataReader(DataReader* pDataReader) { m_pDataReader = pDataReader; }
    /// The layer blocks from the cursor on, one per layer, in order.
    void ReadLayerBlocks(const LayerList& layers, std::uint64_t dataEnd);
    /// The profile index of a sequence made while speed, laser power and
    /// diameter are current (which they stay), as OpenFile gives it.
    std::uint64_t ProfileIndexOf(double speed, double laserPower, double diameter);
    /// The values of the last 'S', 'P' and 'F' read (0 before any).
    struct ProfileValues {
        double speed;
        double laserPower;
        double diameter;
    };
    ProfileValues GetProfileValues() const { return {m_speed, m_laserPower, m_diameter}; }
    void SetProfileValues(double speed, double laserPower, double diameter);
    /// True once OpenFile has read a file.
    bool HasRead() const { return m_bRead; }
    /// The bound file was replaced by a rewrite of the same job; later
    /// reads expect its new size.
    void FileRewritten(std::int64_t fileSize) { m_recordedSize = fileSize; }
    /// The size of the file the sequences' positions refer to.
    std::uint64_t GetRecordedSize() const { return static_cast<std::uint64_t>(m_recordedSize); }
    /// Whether coordinates are divided by 25.4 on their way into the path.
    bool ReadsInches() const;

    /// Loads a sequence's points from source, which reads the bound file at
    /// a cursor (this reader, or a worker's window on the same file): the
    /// count stored before the points is checked against the sequence, then
    /// every x, y pair becomes one point in the sequence's own storage.
    template <class Source>
    static void LoadSequencePoints(Source& source, ToolPathSequence& sequence, std::uint64_t fileSize, bool bInches);
    /// "File size does not match with the data".
    [[noreturn]] static void RaiseSizeMismatch();
    /// "Unknown instruction code %c", a code that does not print by its value.
    [[noreturn]] static void RaiseUnknownCode(std::uint8_t code);
    /// Reports an instruction block whose instructions did not end at its end.
    static void CheckBlockEnd(std::uint64_t cursorEnd, std::uint64_t blockEnd);

private:
    /// How many points ReadPath reads for a sequence whose stored point
    /// count is nStored; raises when the count or the points do not fit.
    static std::uint64_t CheckedPointCount(const IToolPathSequence& sequence, std::uint32_t nStored,
                                           std::uint64_t fileSize);
    /// Appends nPoints points of x, y singles at z.
    static void AppendPoints(const char* pBytes, std::size_t nPoints, double z, bool bInches, PointVector& points);
    /// Moves the cursor to the sequence's points: how many to read.
    template <class Source>
    static std::uint64_t SeekPoints(Source& source, const IToolPathSequence& sequence, std::uint64_t fileSize);
    void ResetState();
    void ReadFileHeader();
    void ReadHeader();
    void ReadStructure(const TVX::UString& tag, std::uint64_t headerEnd, StructureHeader& structure);
    void ReadParts(std::uint64_t headerEnd);
    void ReadData();
    LayerList CreateLayers();
    class CurrentProfile;
    void ReadLayerBlock(IToolPathLayer* pLayer, std::uint64_t dataEnd);
    std::uint64_t GetProfileIndex();
    std::uint64_t AddProfile();
    /// Raises unless n more bytes at the cursor lie before end.
    void RequireRoom(std::uint64_t n, std::uint64_t end);
    std::uint64_t Cursor() const;
    void RequireBoundTo(IToolPath* pPath) const;

    std::uint32_t m_sliceCount = 0;
    double m_speed = 0.0;
    double m_laserPower = 0.0;
    double m_diameter = 0.0;
    /// Distinct (diameter, laser power, speed) triples as x, y, z, in the
    /// order they were met; position n is the path's profile m_profileBase + n.
    TVX::vector<TVX::Math::Point3> m_profileTriples;
    std::unique_ptr<ProfileTripleIndex> m_pTripleIndex;
    std::uint64_t m_profileBase = 0;
    /// Triples looked up lately, with their profile indices.
    struct RecentTriple {
        TVX::Math::Point3 triple;
        std::uint64_t nProfile = 0;
    };
    static constexpr std::size_t kRecentTriples = 8;
    RecentTriple m_recent[kRecentTriples];
    std::size_t m_nRecent = 0;
    std::size_t m_nNextRecent = 0;
    TrumpfWza* m_pWza = nullptr;
    DataReader* m_pDataReader = nullptr;
    std::int64_t m_recordedSize = 0;
    bool m_bRead = false;
};

template <class Source>
std::uint64_t TrumpfWzaReader::SeekPoints(Source& source, const IToolPathSequence& sequence, std::uint64_t fileSize)
{
    if (sequence.GetNumberFloats() == 0) return 0;
    // The point count stands just before the points; it tells an 'M'
    // without points from one with a single point, and shows a file that
    // changed under the reader.
    const std::uint64_t position = sequence.GetPosition();
    if (position < 4) RaiseSizeMismatch();
    source.SetCursorPosition(position - 4);
    return CheckedPointCount(sequence, static_cast<std::uint32_t>(source.ReadInt32()), fileSize);
}

template <class Source>
void TrumpfWzaReader::LoadSequencePoints(Source& source, ToolPathSequence& sequence, std::uint64_t fileSize,
                                         bool bInches)
{
    const std::uint64_t nPoints = SeekPoints(source, sequence, fileSize);
    sequence.LoadPoints(static_cast<std::size_t>(nPoints), !sequence.IsVectorMode(), [&](PointVector& points, double z) {
        for (std::uint64_t nLeft = nPoints; nLeft > 0;) {
            const char* pBytes = nullptr;
            const std::size_t nBytes = source.ReadInPlace(nLeft * WzaFormat::kPointBytes, WzaFormat::kPointBytes, pBytes);
            if (nBytes == 0) RaiseSizeMismatch();
            AppendPoints(pBytes, nBytes / WzaFormat::kPointBytes, z, bInches, points);
            nLeft -= nBytes / WzaFormat::kPointBytes;
        }
    });
}

} // namespace TVX::Mfg::AM::Shared
