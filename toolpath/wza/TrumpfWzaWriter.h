#pragma once
// Writes a WZA file object and its toolpath as a WZA job file in one
// forward pass: every size is known before it is written. Lengths are
// written in millimetres, converted from a toolpath in inches.
#include <cstdint>

#include "toolpath/file/BinaryWriter.h"
#include "Mfg_AM_Shared_IToolpathFileWza.h"

namespace TVX::Mfg::AM::Shared {

class TrumpfWza;

class TrumpfWzaWriter : public BinaryWriter {
public:
    TVX_PLATFORM_NEW_DELETE
    /// The whole file at the open output; the sizes were planned before.
    void WriteContent() override;
    /// The bound file as a WZA file object; null for any other.
    TrumpfWza* GetWzaFile() const;

    std::uint64_t WriteFileHeader(std::uint32_t sizeHeader);
    std::uint64_t WriteHeader(std::uint32_t sizeHeader);
    std::uint64_t WriteStructure(const StructureHeader& structureHeader, const TVX::UString& structureType);
    std::uint64_t WriteParts();
    std::uint64_t WriteData();
    std::uint64_t WriteLayer(IToolPathLayer* pLayer, std::uint32_t layerBlockSize);
    std::uint64_t WriteSequence(IToolPathSequence* pSequence);
    std::uint64_t WriteSequenceInstructions(IToolPathSequence* pSequence);
    std::uint64_t WriteProfile(IToolPathProfile& profile);
    std::uint64_t WriteInstruction(char code, float value);
    std::uint64_t WritePoints(IToolPathSequence* pSequence);
    std::uint64_t WriteHash();

protected:
    /// Loads every point the output needs, checks every sequence has a
    /// profile and points, and plans the block sizes; raises before
    /// anything is written.
    void PrepareContent() override;
    /// Points the sequences at their new places when the file they were
    /// read from is the one just replaced.
    void ContentCommitted() override;

private:
    std::uint64_t HeaderSize();
    void LoadMissingPoints(TrumpfWza& wza);
    std::uint32_t PlanLayer(IToolPathLayer& layer);

    double m_lengthScale = 1.0;
    TVX::vector<std::uint32_t> m_layerBlockSizes;
    std::uint64_t m_dataSize = 0;
    /// Where each sequence's points were written, in layer and sequence order.
    TVX::vector<std::uint64_t> m_pointPositions;
};

} // namespace TVX::Mfg::AM::Shared
