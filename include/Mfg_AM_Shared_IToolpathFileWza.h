#pragma once
// The WZA laser-melting job file: the job header data beyond the common
// toolpath file, and the factories of the WZA file object and its reader.
// Lengths in the file are millimetres.
#include <cstdint>

#include "Mfg_AM_Shared_Export.h"
#include "Mfg_AM_Shared_IToolpathFile.h"
#include "quorv/Memory.h"
#include "quorv/UString.h"

namespace TVX::Mfg::AM::Shared {

/// One opaque vendor structure of the job header, copied in and out whole.
struct StructureHeader {
    /// File offset of the structure's tag where it was read.
    std::uint64_t m_position = 0;
    /// Bytes of content as the file declared them.
    std::uint32_t m_size = 0;
    /// Vendor word that precedes the size in the file; carried unchanged.
    std::uint32_t m_leadingWord = 0;
    TVX::vector<std::uint8_t> m_data;
};

struct WzaPart {
    TVX::UString m_name;
    std::uint32_t m_number = 0;
};

using WzaPartList = TVX::vector<WzaPart>;

/// Flag bits of the job header that mark a present structure.
namespace WzaFlag {
constexpr std::uint8_t Mons = 1u << 2;
constexpr std::uint8_t Pfs = 1u << 3;
constexpr std::uint8_t Meta = 1u << 4;
constexpr std::uint8_t Ms = 1u << 5;
} // namespace WzaFlag

/// The WZA-only header data of a WZA file object; reached from its
/// IToolpathFile by dynamic_cast. Deleting through either interface
/// destroys the whole file object.
class TESSSHARED_API IToolpathFileWza {
public:
    virtual ~IToolpathFileWza() = default;
    virtual void SetNotes(const TVX::UString& notes) = 0;
    virtual TVX::UString GetNotes() const = 0;
    /// Each Set*Structure also marks the structure present in the flags,
    /// so that it is written.
    virtual void SetMsStructure(const StructureHeader& structure) = 0;
    virtual StructureHeader GetMsStructure() const = 0;
    virtual void SetMetaStructure(const StructureHeader& structure) = 0;
    virtual StructureHeader GetMetaStructure() const = 0;
    virtual void SetPfsStructure(const StructureHeader& structure) = 0;
    virtual StructureHeader GetPfsStructure() const = 0;
    virtual void SetMonsStructure(const StructureHeader& structure) = 0;
    virtual StructureHeader GetMonsStructure() const = 0;
    /// Whether the flags mark the structure present (whatever it holds).
    virtual bool HasMonsStructure() const = 0;
    virtual bool HasPfsStructure() const = 0;
    virtual bool HasMetaStructure() const = 0;
    virtual bool HasMsStructure() const = 0;
    virtual std::uint32_t GetMachineIdentifier() const = 0;
    /// The machine of the identifier; empty for one the format does not know.
    virtual TVX::UString GetMachineName() const = 0;
    /// The header flags byte as read or set (bits 0, 1, 6, 7 carried as is).
    virtual std::uint8_t GetFlags() const = 0;
    virtual WzaPartList GetParts() const = 0;
};

/// A new, empty WZA file object with a metric toolpath; the caller owns it.
TESSSHARED_API IToolpathFile* CreateTrumpfWzaFile();
/// A new WZA reader bound to no file; the caller owns it.
TESSSHARED_API IPathReader* CreateTrumpfWzaReader();

} // namespace TVX::Mfg::AM::Shared
