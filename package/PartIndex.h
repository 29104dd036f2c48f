#pragma once
// The parts of an opened package by their names, indexed once.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quorv/UString.h"
#include "quorv/ZipFile.h"

namespace TVX::Mfg::AM::Shared::Package {

/// The entries of a package, found by part name as OPC compares part
/// names: without regard to ASCII case, the leading "/" of the part name
/// standing for the archive's root (part "/3D/3dmodel.model" is entry
/// "3D/3dmodel.model"). Part names are the decoded ones ResolvePartName
/// gives.
class PartIndex {
public:
    explicit PartIndex(const TVX::System::CFI::ZipFile& package);

    /// The entry of an absolute part name, the one of exactly that name
    /// when several differ only in case; null when the package has none.
    const TVX::System::CFI::ZipFile::Entry* Find(std::string_view partName) const;
    /// The first entry in archive order whose name ends with suffix, case
    /// as written; null when there is none.
    const TVX::System::CFI::ZipFile::Entry* FirstEndingWith(std::string_view suffix) const;
    const std::vector<TVX::System::CFI::ZipFile::Entry>& Entries() const { return m_entries; }

    /// The most bytes the entry may yield: what it occupies in the archive
    /// times the highest expansion a genuine part reaches (deflate reaches
    /// about 1000:1 on repeated text, real XML parts stay far below 256:1),
    /// and at least 1 MiB, which any small part may expand to harmlessly.
    /// A small package so cannot make a reader parse more than it carries.
    static std::uint64_t ReadLimit(const TVX::System::CFI::ZipFile::Entry& entry);

private:
    std::vector<TVX::System::CFI::ZipFile::Entry> m_entries;
    /// Entry positions by case-folded part name, in archive order.
    std::unordered_multimap<std::string, std::size_t> m_byName;
};

} // namespace TVX::Mfg::AM::Shared::Package
