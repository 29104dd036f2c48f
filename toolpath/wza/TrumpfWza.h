#pragma once
// The WZA job file object: the common toolpath file plus the WZA job header
// (machine, flags, parts, notes, vendor structures) and the layout values
// that reading and writing establish. Lengths are millimetres.
#include <cstdint>

#include "Mfg_AM_Shared_IToolpathFileWza.h"
#include "toolpath/file/ToolpathFile.h"

namespace TVX::Mfg::AM::Shared {

/// Layout constants shared by the reader and the writer.
namespace WzaFormat {
constexpr const char* kMagic = "VyNDRAKE";
constexpr std::int32_t kVersion = 2000;
constexpr std::uint64_t kDataSizeBytes = 8;
constexpr std::uint64_t kTrailerBytes = 32;
/// "SLC" and the block size.
constexpr std::uint64_t kLayerHeaderBytes = 7;
/// "WRZ", the word the reader ignores and the instruction length.
constexpr std::uint64_t kBlockHeaderBytes = 11;
/// x and y as singles.
constexpr std::uint64_t kPointBytes = 8;
constexpr double kMillimetresPerInch = 25.4;
} // namespace WzaFormat

class TrumpfWza;

/// One of the four vendor structures: its tag and its accessors.
struct WzaStructureSlot {
    const char* tag;
    bool (TrumpfWza::*has)() const;
    StructureHeader (TrumpfWza::*get)() const;
    void (TrumpfWza::*set)(const StructureHeader&);
};

/// What the points of every sequence of path take in memory once loaded.
std::size_t PointStorageBytes(IToolPath& path);

class TrumpfWza : public ToolpathFile, public IToolpathFileWza {
public:
    TVX_PLATFORM_NEW_DELETE
    TrumpfWza() = default;
    ~TrumpfWza() override;

    /// Job name, notes, a header value above 0, a known machine, a slice
    /// height above 0 and at least one part.
    bool IsValid() override;
    IPathWriter* CreateWriter() override;
    IPathReader* CreateReader() override;

    void SetNotes(const TVX::UString& notes) override { m_notes = notes; }
    TVX::UString GetNotes() const override { return m_notes; }
    void SetMsStructure(const StructureHeader& structure) override;
    StructureHeader GetMsStructure() const override { return m_msStructure; }
    void SetMetaStructure(const StructureHeader& structure) override;
    StructureHeader GetMetaStructure() const override { return m_metaStructure; }
    void SetPfsStructure(const StructureHeader& structure) override;
    StructureHeader GetPfsStructure() const override { return m_pfsStructure; }
    void SetMonsStructure(const StructureHeader& structure) override;
    StructureHeader GetMonsStructure() const override { return m_monsStructure; }
    bool HasMonsStructure() const override { return (m_flags & WzaFlag::Mons) != 0; }
    bool HasPfsStructure() const override { return (m_flags & WzaFlag::Pfs) != 0; }
    bool HasMetaStructure() const override { return (m_flags & WzaFlag::Meta) != 0; }
    bool HasMsStructure() const override { return (m_flags & WzaFlag::Ms) != 0; }
    std::uint32_t GetMachineIdentifier() const override { return m_machineIdentifier; }
    TVX::UString GetMachineName() const override { return MachineNameFromIdentifier(m_machineIdentifier); }
    std::uint8_t GetFlags() const override { return m_flags; }
    WzaPartList GetParts() const override { return m_parts; }

    std::uint64_t GetPosHeader() const { return m_posHeader; }
    std::uint32_t GetSizeHeader() const { return m_sizeHeader; }
    void SetSizeHeader(std::uint32_t sizeHeader) { m_sizeHeader = sizeHeader; }
    std::uint64_t GetPosData() const { return m_posData; }
    void SetPosData(std::uint64_t posData) { m_posData = posData; }
    std::uint64_t GetSizeData() const { return m_sizeData; }
    void SetSizeData(std::uint64_t sizeData) { m_sizeData = sizeData; }
    void SetMachineIdentifier(std::uint32_t machineIdentifier) { m_machineIdentifier = machineIdentifier; }
    /// The machine table's name; empty for any other identifier.
    static TVX::UString MachineNameFromIdentifier(std::uint32_t machineIdentifier);
    void SetFlags(std::uint8_t flags) { m_flags = flags; }
    void SetParts(const WzaPartList& parts) { m_parts = parts; }
    /// Takes the list over without copying it.
    void SetParts(WzaPartList&& parts) { m_parts = std::move(parts); }
    std::uint64_t GetNumberParts() const { return m_parts.size(); }
    /// Notes, machine, slice height and parts, each only where missing.
    void FillDefaults();
    /// The threads ReadFile with all layers uses for this file; 0 (the
    /// default) takes WzaParallelLoader::ConfiguredThreads().
    void SetLoadThreads(unsigned nThreads) { m_nLoadThreads = nThreads; }
    /// MS, META, PFS, MONS: the order of the structures in the header.
    static const WzaStructureSlot* StructuresBegin();
    static const WzaStructureSlot* StructuresEnd();

protected:
    /// With all layers, on several threads when the machine has them: the
    /// layers and their points are read side by side (WzaParallelLoader),
    /// with the outcome of reading the structure first and loading layer by
    /// layer after.
    void ReadContents(IPathReader& reader, bool bLoadAllLayers) override;
    /// The reader's own sequences get their points straight from its window.
    void LoadSequencePoints(IPathReader& reader, IToolPathSequence& sequence) override;

private:
    static constexpr std::uint64_t kPosHeader = 16;

    const std::uint64_t m_posHeader = kPosHeader;
    std::uint32_t m_sizeHeader = 0;
    std::uint64_t m_posData = 0;
    std::uint64_t m_sizeData = 0;
    std::uint32_t m_machineIdentifier = 0;
    std::uint8_t m_flags = 0;
    WzaPartList m_parts;
    TVX::UString m_notes;
    StructureHeader m_msStructure;
    StructureHeader m_metaStructure;
    StructureHeader m_pfsStructure;
    StructureHeader m_monsStructure;
    unsigned m_nLoadThreads = 0;
};

} // namespace TVX::Mfg::AM::Shared
