#pragma once
// Reading one layer block of a WZA data section: its header ("SLC" and the
// block size), then its instruction blocks, each 'H' or 'M' making one
// sequence. Written once for the reader's own stream and for the workers of
// the whole-job load, which read layers side by side. Every size is checked
// against the block it lies in before it is used.
//
// A source reads the file at a cursor: Position() (-1 once a read came
// short), SetCursorPosition, ReadByte, ReadInt32, ReadFloat,
// ReadFixedString and ReadsComplete, as BinaryReader does. The profiles
// take the values of 'S', 'P' and 'F' (Set) and give each new sequence its
// profile index (Index). Errors and reports are the reader's.
#include <cstdint>
#include <new>

#include "toolpath/wza/TrumpfWzaReader.h"

namespace TVX::Mfg::AM::Shared::WzaLayerBlock {

inline const TVX::UString kLayerTag("SLC");
inline const TVX::UString kBlockTag("WRZ");

/// Owns new sequences until they are handed over.
class PendingSequences {
public:
    PendingSequences() = default;
    PendingSequences(PendingSequences&& other) noexcept : m_list(std::move(other.m_list)) { other.m_list.clear(); }
    PendingSequences& operator=(PendingSequences&& other) noexcept
    {
        Delete();
        m_list = std::move(other.m_list);
        other.m_list.clear();
        return *this;
    }
    ~PendingSequences() { Delete(); }
    SequenceList& Items() { return m_list; }
    SequenceList Release()
    {
        SequenceList list = std::move(m_list);
        m_list.clear();
        return list;
    }
    void Delete()
    {
        for (auto* pItem : m_list) delete pItem;
        m_list.clear();
    }

private:
    SequenceList m_list;
};

template <class Source>
std::uint64_t Cursor(Source& source)
{
    const std::int64_t cursor = source.Position();
    if (cursor < 0) TrumpfWzaReader::RaiseSizeMismatch();
    return static_cast<std::uint64_t>(cursor);
}

/// Raises unless n more bytes at the cursor lie before end.
template <class Source>
void RequireRoom(Source& source, std::uint64_t n, std::uint64_t end)
{
    const std::uint64_t cursor = Cursor(source);
    if (cursor > end || n > end - cursor) TrumpfWzaReader::RaiseSizeMismatch();
}

/// The header of the layer block at the cursor; its block size, which fits
/// before dataEnd. The cursor is left at the block's first instruction block.
template <class Source>
std::uint32_t ReadHeader(Source& source, std::uint64_t dataEnd)
{
    RequireRoom(source, WzaFormat::kLayerHeaderBytes, dataEnd);
    source.ReadFixedString(kLayerTag);
    const auto blockSize = static_cast<std::uint32_t>(source.ReadInt32());
    RequireRoom(source, blockSize, dataEnd);
    return blockSize;
}

template <class Source, class Profiles>
void ReadPointInstruction(Source& source, Profiles& profiles, std::uint8_t code, std::uint64_t blockEnd,
                          SequenceList& sequences)
{
    RequireRoom(source, 4, blockEnd);
    const auto nPoints = static_cast<std::uint32_t>(source.ReadInt32());
    const std::uint64_t position = Cursor(source);
    RequireRoom(source, WzaFormat::kPointBytes * nPoints, blockEnd);
    IToolPathSequence* pSequence = CreateToolPathSequence();
    if (!pSequence) throw std::bad_alloc();
    sequences.push_back(pSequence);
    const bool bContinuous = code == 'M';
    if (bContinuous) pSequence->SetVectorMode(false);
    // An 'M' without points has no vectors, like one with a single point.
    const std::uint64_t nVectors = bContinuous ? (nPoints > 0 ? nPoints - 1u : 0u) : nPoints / 2u;
    pSequence->SetData(0, profiles.Index(), position, nVectors);
    source.SetCursorPosition(position + WzaFormat::kPointBytes * nPoints);
}

template <class Source, class Profiles>
void ReadInstruction(Source& source, Profiles& profiles, std::uint64_t blockEnd, SequenceList& sequences)
{
    const std::uint8_t code = source.ReadByte();
    switch (code) {
    case 'S':
    case 'P':
    case 'F':
        RequireRoom(source, 4, blockEnd);
        profiles.Set(code, static_cast<double>(source.ReadFloat()));
        break;
    case 'G':
        RequireRoom(source, 4, blockEnd);
        source.ReadInt32();
        break;
    case 'C':
        break;
    case 'H':
    case 'M':
        ReadPointInstruction(source, profiles, code, blockEnd, sequences);
        break;
    default:
        TrumpfWzaReader::RaiseUnknownCode(code);
    }
}

template <class Source, class Profiles>
void ReadInstructionBlock(Source& source, Profiles& profiles, std::uint64_t layerEnd, SequenceList& sequences)
{
    RequireRoom(source, WzaFormat::kBlockHeaderBytes, layerEnd);
    source.ReadFixedString(kBlockTag);
    source.ReadInt32();
    const auto lengthOfInstructions = static_cast<std::uint32_t>(source.ReadInt32());
    RequireRoom(source, lengthOfInstructions, layerEnd);
    const std::uint64_t cursor = Cursor(source);
    const std::uint64_t blockEnd = cursor + lengthOfInstructions;
    while (Cursor(source) < blockEnd) ReadInstruction(source, profiles, blockEnd, sequences);
    TrumpfWzaReader::CheckBlockEnd(Cursor(source), cursor + lengthOfInstructions);
}

/// The instruction blocks from the cursor up to layerEnd, appended to
/// sequences (which the caller owns).
template <class Source, class Profiles>
void ReadBody(Source& source, Profiles& profiles, std::uint64_t layerEnd, SequenceList& sequences)
{
    while (Cursor(source) < layerEnd) ReadInstructionBlock(source, profiles, layerEnd, sequences);
    if (!source.ReadsComplete()) TrumpfWzaReader::RaiseSizeMismatch();
}

} // namespace TVX::Mfg::AM::Shared::WzaLayerBlock
