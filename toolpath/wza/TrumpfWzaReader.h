#pragma once
// Reads WZA job files. Opening reads the job header and the structure of
// every layer (its sequences with profile, vector count and where their
// points lie); a sequence's points are read only when they are asked for.
// Every size and count of the file is checked against the file's size
// before it is used.
#include <cstdint>
#include <memory>

#include "toolpath/file/BinaryReader.h"
#include "Mfg_AM_Shared_IToolpathFileWza.h"
#include "ztmath/Math.h"

namespace TVX {
namespace Mfg {
namespace AM {
namespace Shared {

class TrumpfWza;
class ProfileTripleIndex;

class TrumpfWzaReader : public BinaryReader {
public:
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

    TrumpfWza* GetFile() const { return m_pWza; }
    std::uint32_t GetSliceCount() const { return m_sliceCount; }
    void SetSliceCount(std::uint32_t sliceCount) { m_sliceCount = sliceCount; }

    /// True once OpenFile has read a file.
    bool HasRead() const { return m_bRead; }
    /// The bound file was replaced by a rewrite of the same job; later
    /// reads expect its new size.
    void FileRewritten(std::int64_t fileSize) { m_recordedSize = fileSize; }

private:
    void ResetState();
    void ReadFileHeader();
    void ReadHeader();
    void ReadStructure(const TVX::UString& tag, std::uint64_t headerEnd, StructureHeader& structure);
    void ReadParts(std::uint64_t headerEnd);
    void ReadData();
    LayerList CreateLayers();
    void ReadLayerBlock(IToolPathLayer* pLayer, std::uint64_t dataEnd);
    void ReadInstructionBlock(std::uint64_t layerEnd, SequenceList& sequences);
    void ReadInstruction(std::uint64_t blockEnd, SequenceList& sequences);
    void ReadPointInstruction(std::uint8_t code, std::uint64_t blockEnd, SequenceList& sequences);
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
    TrumpfWza* m_pWza = nullptr;
    std::int64_t m_recordedSize = 0;
    bool m_bRead = false;
};

} // namespace Shared
} // namespace AM
} // namespace Mfg
} // namespace TVX
